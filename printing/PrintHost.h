#pragma once

// What printing needs of the program around it. The main frame implements it and sets it at its start;
// the page view's print run and the print dialogs reach the frame only through it.

#include <QString>
#include <memory>

#include "printing/PrintDevice.h"

// An unattended print (the /print switch, a batch "print" line): it takes the Print dialog's place.
struct CUnattendedPrint {
    QString pages;  // empty: every page
    int copies = 1;
    bool collate = false, reverse = false;
    // Below 0 each page's own print area and scale, 0 the default print area, above 0 that scale.
    double scale = -1.0;
};

class IPrintHost {
public:
    virtual ~IPrintHost() = default;
    // A device for the program's print settings (a PDF file, or a printer through lp); null with the
    // reason when there is none to print to.
    virtual std::unique_ptr<IPrintDevice> OpenPrintDevice(QString& error) = 0;
    // The unattended print waiting, taken (at most once).
    virtual bool TakeUnattendedPrint(CUnattendedPrint& job) = 0;
    // The run is under way: the application is busy, the main window takes no input.
    virtual void SetPrintBusy(bool busy) = 0;
    // The program is being closed (the application's cancel flag); the run stops as on Cancel. Clears it.
    virtual bool TakeQuitRequest() = 0;
    virtual void SetPrintStatus(const QString& text) = 0;
    // A problem the user is told of once: a message box, or the log while printing unattended.
    virtual void ReportPrintProblem(const QString& text, bool unattended) = 0;
    // A page of an external document: its own file printed as it is.
    virtual bool PrintExternalFile(const QString& path, QString& error) = 0;
    // File > Print Setup; true when the user confirmed.
    virtual bool RunPrintSetup() = 0;
};

void SetPrintHost(IPrintHost* host);
IPrintHost* GetPrintHost();
