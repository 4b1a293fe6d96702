#pragma once

// The main frame's side of printing: the device of the program's print settings (a PDF file chosen in
// Print Setup, else the printer through lp), the unattended print waiting, the busy and cancel flags.

#include "printing/PrintHost.h"

class CMainFrame;

class CFramePrintHost : public IPrintHost {
public:
    explicit CFramePrintHost(CMainFrame& frame) : m_frame(frame) {}

    std::unique_ptr<IPrintDevice> OpenPrintDevice(QString& error) override;
    bool TakeUnattendedPrint(CUnattendedPrint& job) override;
    void SetPrintBusy(bool busy) override;
    bool TakeQuitRequest() override;
    void SetPrintStatus(const QString& text) override;
    void ReportPrintProblem(const QString& text, bool unattended) override;
    bool PrintExternalFile(const QString& path, QString& error) override;
    bool RunPrintSetup() override;

    // The next print run takes this in place of the Print dialog (a batch "print" line, /print).
    void SetUnattendedPrint(const CUnattendedPrint& job) {
        m_unattended = job;
        m_bUnattended = true;
    }
    // Tests print on a device of their own.
    using DeviceFactory = std::function<std::unique_ptr<IPrintDevice>(QString&)>;
    static void SetDeviceFactoryForTests(DeviceFactory factory);

private:
    CMainFrame& m_frame;
    CUnattendedPrint m_unattended;
    bool m_bUnattended = false;
    bool m_bQuitAfterRun = false;
};
