/*
 * Connects printing to the main frame: it turns the stored printer settings into a print device,
 * supplies unattended jobs and shows progress and problems. A quit requested during a run is
 * carried in m_bQuitAfterRun from TakeQuitRequest to SetPrintBusy(false), which then closes the
 * frame. The device factory for tests is shared by the whole process and goes before the printer
 * settings.
 */
#include "app/frame/FramePrintHost.h"

#include <QDir>
#include <QTimer>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/PrinterDefaults.h"
#include "foundation/LogFile.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/UiService.h"
#include "printing/PdfPrintDevice.h"

namespace {
// Held in a function-local static, so it is constructed on first use and one setting applies to
// every host.
CFramePrintHost::DeviceFactory& TestFactory() {
    static CFramePrintHost::DeviceFactory factory;
    return factory;
}
}  // namespace

void CFramePrintHost::SetDeviceFactoryForTests(DeviceFactory factory) {
    TestFactory() = std::move(factory);
}

std::unique_ptr<IPrintDevice> CFramePrintHost::OpenPrintDevice(QString& error) {
    if (TestFactory()) return TestFactory()(error);
    CPrinterDefaults& defaults = CPrinterDefaults::Application();
    if (!defaults.IsAvailable()) {
        error = "There is no printer to print to: choose a printer or a PDF file in File > Print Setup.";
        return nullptr;
    }
    const CPrinterDefaults::Settings& s = defaults.GetSettings();
    CPrintPaper paper;
    QPageSize size = CPrinterDefaults::PageSizeOfCode(s.paperCode);
    // A code without a valid page size falls back to the stored dimensions in tenths of a
    // millimetre: 2100 by 2970 gives 210 by 297 mm.
    if (!size.isValid())
        size = QPageSize(QSizeF(s.paperWidth / 10.0, s.paperLength / 10.0), QPageSize::Millimeter);
    paper.size = size;
    paper.orientation = s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    paper.dpi = s.horizontalDpi > 0 ? s.horizontalDpi : 300;
    // The printer's unprintable border, half on each side, as the print area reckons with it.
    QSizeF inches = size.size(QPageSize::Inch);
    if (s.orientation == 2) inches.transpose();
    const bool landscape = s.orientation == 2;
    // Dots become inches, with width and height swapped for landscape to match the transposed
    // paper. On paper 8.5 inches wide, 2400 dots at 300 dpi are 8 inches, leaving a marginX of
    // 0.25. An area that is zero or larger than the paper leaves the margin at its default.
    const double printableW = (landscape ? s.printableHeight : s.printableWidth) / double(paper.dpi);
    const double printableH = (landscape ? s.printableWidth : s.printableHeight) / double(paper.dpi);
    if (printableW > 0 && printableW <= inches.width()) paper.marginX = (inches.width() - printableW) / 2;
    if (printableH > 0 && printableH <= inches.height()) paper.marginY = (inches.height() - printableH) / 2;
    // An output file wins over a printer name, so printing to PDF needs no printer.
    if (!s.outputFile.isEmpty()) return std::make_unique<CPdfPrintDevice>(paper, s.outputFile);
    if (s.printerName.isEmpty()) {
        error = "There is no printer to print to: choose a printer or a PDF file in File > Print Setup.";
        return nullptr;
    }
    const QString folder = QString::fromStdString(CPlatformDirs::TempFolder().str());
    return std::make_unique<CLpPrintDevice>(paper, s.printerName, QDir(folder).filePath("print-job.pdf"));
}

bool CFramePrintHost::TakeUnattendedPrint(CUnattendedPrint& job) {
    // A job stored in the host goes before the command line's and is handed out once.
    if (m_bUnattended) {
        job = m_unattended;
        m_bUnattended = false;
        return true;
    }
    CTarnwell2App* app = GetApp();
    if (!app || !app->GetSwitches().m_bPrint) return false;
    const CCommandLineSwitches& s = app->GetSwitches();
    job.pages = QString::fromStdString(s.m_strPrintRanges.str());
    // Copy counts below 1 become 1.
    job.copies = s.m_nPrintCopies < 1 ? 1 : s.m_nPrintCopies;
    job.collate = s.m_nPrintCollate == 1;
    job.reverse = s.m_nPrintReverse == 1;
    job.scale = s.m_dPrintScale;
    return true;
}

void CFramePrintHost::SetPrintBusy(bool busy) {
    if (CTarnwell2App* app = GetApp()) app->SetBusy(busy);
    m_frame.setEnabled(!busy);
    if (!busy && m_bQuitAfterRun) {
        m_bQuitAfterRun = false;
        // The close is queued for the event loop, so the caller returns first; with the frame as
        // context, it is dropped if the frame is destroyed before.
        QTimer::singleShot(0, &m_frame, [frame = &m_frame] { frame->close(); });
    }
}

bool CFramePrintHost::TakeQuitRequest() {
    CTarnwell2App* app = GetApp();
    if (!app || !app->IsCancelRequested()) return false;
    // The cancel flag is cleared here because m_bQuitAfterRun now remembers the request until the
    // run ends.
    app->ClearCancel();
    m_bQuitAfterRun = true;
    return true;
}

void CFramePrintHost::SetPrintStatus(const QString& text) {
    m_frame.SetStatusText(CString(text.toStdString()), 0, 256);
}

// The log and status bar get the text in both cases; an unattended run skips the message box,
// which would wait for an answer.
void CFramePrintHost::ReportPrintProblem(const QString& text, bool unattended) {
    CLogFile::WriteLine(text.toStdString().c_str());
    SetPrintStatus(text);
    if (!unattended)
        CUiService::Instance().MessageBox(CString(text.toStdString()), MB_OK | MB_ICONEXCLAMATION);
}

bool CFramePrintHost::PrintExternalFile(const QString& path, QString& error) {
    return CLpPrintDevice::PrintFile(CPrinterDefaults::Application().GetSettings().printerName, path, error);
}

bool CFramePrintHost::RunPrintSetup() {
    if (CTarnwell2App* app = GetApp()) app->OnFilePrintSetup();
    return true;
}
