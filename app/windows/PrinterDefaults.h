#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <functional>

#include "platform/base/String.h"

class QPrinter;
class QWidget;

// The program's own print settings: the printer it prints to, the paper and the orientation. Printing and
// Print Setup work on these, and changing them never touches the desktop's default printer or its CUPS
// options. Paper is described by the Windows paper codes that stored documents and older settings use.
class CPrinterDefaults {
public:
    static constexpr int kCustomPaper = 256;  // a paper given only by its width and length

    struct Settings {
        QString printerName;
        // Print Setup's print-to-file: jobs go to this PDF file (then numbered ones beside it).
        QString outputFile;
        int orientation = 1;  // 1 portrait, 2 landscape
        int paperCode = 1;
        int paperWidth = 2159;   // tenths of a millimetre, portrait
        int paperLength = 2794;  // tenths of a millimetre, portrait
        int horizontalDpi = 300, verticalDpi = 300;
        int printableWidth = 0, printableHeight = 0;  // device pixels, portrait
    };

    // The application's one set; read from the desktop's default printer on first use.
    static CPrinterDefaults& Application();

    // Replaces what the first use would read (tests, and a printer chosen in Print Setup).
    void SetSettings(const Settings& s) {
        m_settings = s;
        m_state = State::Ready;
    }
    const Settings& GetSettings() {
        Load();
        return m_settings;
    }
    void SetUnavailable() { m_state = State::Unavailable; }
    // Whether there is a printer, read as on first use but without telling the user when there is none.
    bool IsAvailable();
    // Forgets the settings; the next use reads the desktop's default printer again.
    void Reset() {
        m_state = State::Unread;
        m_bToldUnavailable = false;
    }

    // 1 or 2 set the orientation, -1 orientation, -2 paper code, -3 width, -4 length (tenths of a mm), any
    // other value turns the orientation over; -1 when no printer is there.
    short QueryPrinterDefaults(short request);
    // Paper in inches, oriented like the printer; untouched when no printer is there.
    void GetPrinterPaperSize(double& width, double& height, double minWidth, double minHeight);
    void GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY);
    static int FindSmallestFittingPaper(double width, double height);

    // The standard paper table: width and height in inches of codes 1 to 60; false for any other code.
    static bool PaperOfCode(int code, double& width, double& height);
    // The page size of a paper code (invalid for the two codes without a size and for unknown codes).
    static QPageSize PageSizeOfCode(int code);
    // The lowest standard code of that page size, else kCustomPaper.
    static int CodeOfPageSize(const QPageSize& size);

    // Puts these settings on a printer before a print dialog or a job.
    void ApplyTo(QPrinter& printer);
    // Takes what the user chose in a print dialog back into the program's settings.
    void TakeFrom(const QPrinter& printer);

    // Runs the print dialog on the program's settings (no page range, no selection); false on cancel or
    // when no printer is there. Tests put a chooser in its place; what it leaves on the printer is taken.
    using Chooser = std::function<bool(QPrinter&)>;
    static void SetChooserForTests(Chooser chooser);
    bool ChoosePrinter(QPrinter& printer, QWidget* parent = nullptr);

private:
    enum class State { Unread, Ready, Unavailable };
    // False (after telling the user, once per the do-not-show-again box) when there is no printer.
    bool Load();
    void Read();

    State m_state = State::Unread;
    Settings m_settings;
    bool m_bToldUnavailable = false;
};
