/*
 * Keeps one in-memory set of print settings and answers questions about paper, orientation and
 * resolution from it. The set starts Unread; the first query fills it from the default printer, or
 * from a remembered PDF file when there is no printer, and otherwise marks it Unavailable.
 * ChoosePrinter puts the settings on a printer with ApplyTo, runs the dialog and takes the result
 * back with TakeFrom. Custom paper lengths and the printable area are held as for portrait and
 * turned only when they are read out.
 */
#include "app/windows/PrinterDefaults.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

#include "app/startup/Tarnwell2App.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {
// A code is its table index plus one. Codes 48 and 49 hold 0 by 0, and codes 35 and 39 are wider
// than tall, so width is not reliably the shorter side.
struct Paper {
    double width, height;
};
// Windows paper codes 1 to 60, inches.
constexpr Paper kPapers[60] = {
    {8.5, 11},       {8.5, 11},        {11, 17},        {11, 17},         {8.5, 14},        {5.5, 8.5},
    {7.25, 10.5},    {11.693, 16.535}, {8.268, 11.693}, {8.268, 11.693},  {5.827, 8.268},   {9.843, 13.937},
    {7.165, 10.118}, {8.5, 13},        {8.465, 10.827}, {10, 14},         {11, 17},         {8.5, 11},
    {3.875, 8.875},  {4.125, 9.5},     {4.5, 10.375},   {4.75, 11},       {5, 11.5},        {17, 22},
    {22, 34},        {34, 44},         {4.331, 8.661},  {6.378, 9.016},   {12.756, 18.031}, {9.016, 12.756},
    {4.488, 6.378},  {4.488, 9.016},   {9.843, 13.898}, {6.929, 9.843},   {6.929, 4.921},   {4.331, 9.055},
    {3.875, 7.5},    {3.625, 6.5},     {14.875, 11},    {8.5, 12},        {8.5, 13},        {9.843, 13.898},
    {3.937, 5.827},  {9, 11},          {10, 11},        {11, 15},         {8.661, 8.661},   {0, 0},
    {0, 0},          {9.75, 12},       {9.75, 15},      {11.69, 18},      {9.27, 12.69},    {8.75, 11},
    {8.268, 11.693}, {9.75, 12},       {8.937, 14.016}, {12.008, 19.173}, {8.5, 12.69},     {8.268, 12.992},
};

CPrinterDefaults::Chooser& TestChooser() {
    static CPrinterDefaults::Chooser chooser;
    return chooser;
}

// A point is 1/72 inch and an inch is 254 tenths of a millimetre: 612 points give 8.5 * 254 =
// 2159, the default paper width.
int TenthsOfMm(double points) {
    return static_cast<int>(std::lround(points / 72.0 * 254.0));
}
}  // namespace

CPrinterDefaults& CPrinterDefaults::Application() {
    static CPrinterDefaults defaults;
    return defaults;
}

// Leaves both outputs alone on false. Codes 48 and 49 return true with zero sizes, so true alone
// does not promise a usable paper.
bool CPrinterDefaults::PaperOfCode(int code, double& width, double& height) {
    if (code < 1 || code > 60) return false;
    width = kPapers[code - 1].width;
    height = kPapers[code - 1].height;
    return true;
}

QPageSize CPrinterDefaults::PageSizeOfCode(int code) {
    double w = 0, h = 0;
    if (!PaperOfCode(code, w, h) || w <= 0 || h <= 0) return QPageSize();
    // The table's sizes are rounded to thousandths of an inch; a fuzzy match finds the standard size.
    return QPageSize(QSizeF(w, h), QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
}

// Several codes share a size (1, 2 and 18 are all 8.5 by 11), and the upward search settles on the
// lowest.
int CPrinterDefaults::CodeOfPageSize(const QPageSize& size) {
    if (!size.isValid()) return kCustomPaper;
    for (int code = 1; code <= 60; ++code) {
        const QPageSize candidate = PageSizeOfCode(code);
        if (!candidate.isValid()) continue;
        // Custom sizes all carry the same id, so comparing ids would match the first custom
        // candidate whatever its size; they are compared by their points instead.
        if (size.id() != QPageSize::Custom ? candidate.id() == size.id()
                                           : candidate.sizePoints() == size.sizePoints())
            return code;
    }
    return kCustomPaper;
}

// Picks the paper with the least width and height left over in total, turning the paper when w >=
// h. For 9 by 12, code 30 leaves 0.016 + 0.756 = 0.772 and code 50 leaves 0.75 + 0, so 50 wins;
// code 56 is the same size, but the strict comparison keeps the earlier code. Returns 0 when
// nothing fits.
int CPrinterDefaults::FindSmallestFittingPaper(double w, double h) {
    double best = 1000000;
    int result = 0;
    for (int code = 1; code <= 60; ++code) {
        const Paper& p = kPapers[code - 1];
        const double first = w >= h ? p.height - w : p.width - w;
        const double second = w >= h ? p.width - h : p.height - h;
        if (first >= 0 && second >= 0 && first + second < best) {
            best = first + second;
            result = code;
        }
    }
    return result;
}

void CPrinterDefaults::Read() {
    // Settings given by SetSettings or TakeFrom, and a failed lookup too, stay in force until
    // Reset.
    if (m_state != State::Unread) return;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Print Setup's print-to-file is kept from run to run: an unattended print can write PDF files on a
    // machine without printers.
    const QString file = QString::fromStdString(GetProfileString("Printer", "Output File", "").str());
    if (info.isNull() && !file.isEmpty()) {
        m_settings = Settings();
        // The default paper without margins: 300 * 85 / 10 = 2550 by 300 * 11 = 3300 pixels.
        // Multiplying before dividing keeps the half inch in whole numbers.
        m_settings.printableWidth = m_settings.horizontalDpi * 85 / 10;
        m_settings.printableHeight = m_settings.verticalDpi * 11;
        m_settings.outputFile = file;
        m_state = State::Ready;
    } else if (info.isNull()) {
        m_state = State::Unavailable;
    } else {
        QPrinter printer(info, QPrinter::HighResolution);
        TakeFrom(printer);
        // These two must follow TakeFrom, which sets both fields itself and would drop the
        // remembered file.
        m_settings.printerName = info.printerName();
        m_settings.outputFile = file;
        m_state = State::Ready;
    }
}

bool CPrinterDefaults::IsAvailable() {
    Read();
    return m_state == State::Ready;
}

bool CPrinterDefaults::Load() {
    Read();
    if (m_state == State::Ready) return true;
    // Said once a run: a print-scale step over many pages would otherwise ask again for every page.
    if (m_bToldUnavailable) return false;
    // Set before the box opens, so a call that arrives while it is up returns false at once. Only
    // Reset clears it.
    m_bToldUnavailable = true;
    if (CTarnwell2App* app = GetApp())
        app->MessageWithCheck("Unable to get printer defaults!", "Printer Defaults", 0);
    else
        AfxMessageBox("Unable to get printer defaults!");
    return false;
}

short CPrinterDefaults::QueryPrinterDefaults(short request) {
    if (!Load()) return -1;
    switch (request) {
        case 1:
        case 2:
            m_settings.orientation = request;
            return request;
        case -1:
            return static_cast<short>(m_settings.orientation);
        case -2:
            return static_cast<short>(m_settings.paperCode);
        case -3:
            return static_cast<short>(m_settings.paperWidth);
        case -4:
            return static_cast<short>(m_settings.paperLength);
        default:
            // 3 - 1 = 2 and 3 - 2 = 1, so portrait and landscape change places.
            m_settings.orientation = 3 - m_settings.orientation;
            return static_cast<short>(m_settings.orientation);
    }
}

void CPrinterDefaults::GetPrinterPaperSize(double& width, double& height, double minWidth, double minHeight) {
    if (!Load()) return;
    double w = 0, h = 0;
    // The minimum size counts only for paper without a table code. If that paper is too small, the
    // smallest fitting table paper replaces it; if none fits, the custom size stands.
    if (!PaperOfCode(m_settings.paperCode, w, h)) {
        w = m_settings.paperWidth / 254.0;
        h = m_settings.paperLength / 254.0;
        if (w < minWidth || h < minHeight) {
            const int code = FindSmallestFittingPaper(minWidth, minHeight);
            if (code >= 1) PaperOfCode(code, w, h);
        }
    }
    // Table entries are not all upright: code 35, 6.929 by 4.921, comes out as 4.921 by 6.929 in
    // portrait.
    if ((m_settings.orientation == 1 && w > h) || (m_settings.orientation == 2 && h > w)) std::swap(w, h);
    width = w;
    height = h;
}

// The stored area is portrait, so landscape exchanges the two counts: 2550 by 3300 is reported as
// 3300 by 2550. The outputs keep their values when no printer is there.
void CPrinterDefaults::GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY) {
    if (!Load()) return;
    const bool landscape = m_settings.orientation == 2;
    horzRes = landscape ? m_settings.printableHeight : m_settings.printableWidth;
    vertRes = landscape ? m_settings.printableWidth : m_settings.printableHeight;
    dpiX = m_settings.horizontalDpi;
    dpiY = m_settings.verticalDpi;
}

void CPrinterDefaults::ApplyTo(QPrinter& printer) {
    // Nothing is read here: settings still Unread leave the printer as it came, so a caller that
    // wants the defaults must have them read first.
    if (m_state != State::Ready) return;
    if (!m_settings.printerName.isEmpty()) printer.setPrinterName(m_settings.printerName);
    if (!m_settings.outputFile.isEmpty()) printer.setOutputFileName(m_settings.outputFile);
    QPageSize size = PageSizeOfCode(m_settings.paperCode);
    // Paper without a standard size is rebuilt from the stored lengths, 2159 becoming 215.9 mm.
    // The size goes on upright and the orientation is set separately below.
    if (!size.isValid() && m_settings.paperWidth > 0 && m_settings.paperLength > 0)
        size = QPageSize(QSizeF(m_settings.paperWidth / 10.0, m_settings.paperLength / 10.0),
                         QPageSize::Millimeter);
    if (size.isValid()) printer.setPageSize(size);
    printer.setPageOrientation(m_settings.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void CPrinterDefaults::TakeFrom(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QPageSize size = layout.pageSize();
    m_settings.printerName = printer.printerName();
    // A file name is kept only for PDF output, so choosing a real printer clears an earlier
    // print-to-file.
    m_settings.outputFile =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    m_settings.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    m_settings.paperCode = CodeOfPageSize(size);
    const QSizeF points = size.sizePoints();
    // Taking the shorter side as width keeps the stored pair portrait, as GetPrinterPaperSize and
    // ApplyTo expect.
    m_settings.paperWidth = TenthsOfMm(std::min(points.width(), points.height()));
    m_settings.paperLength = TenthsOfMm(std::max(points.width(), points.height()));
    m_settings.horizontalDpi = m_settings.verticalDpi = printer.resolution();
    const QRect paint = layout.paintRectPixels(printer.resolution());
    // The paint rectangle is turned with the page, so landscape is turned back here;
    // GetPrinterResolution turns it again for its callers.
    m_settings.printableWidth =
        layout.orientation() == QPageLayout::Landscape ? paint.height() : paint.width();
    m_settings.printableHeight =
        layout.orientation() == QPageLayout::Landscape ? paint.width() : paint.height();
    m_state = State::Ready;
}

void CPrinterDefaults::SetChooserForTests(Chooser chooser) {
    TestChooser() = std::move(chooser);
}

bool CPrinterDefaults::ChoosePrinter(QPrinter& printer, QWidget* parent) {
    if (TestChooser()) {
        // The test's answer stands for the dialog's: what it chose is taken as the dialog's choice is.
        ApplyTo(printer);
        // On cancel the program's settings stay as they were, though the printer already carries
        // them from ApplyTo.
        if (!TestChooser()(printer)) return false;
        TakeFrom(printer);
        return true;
    }
    // Without a printer the dialog still offers printing to a PDF file, on the paper it shows.
    Read();
    ApplyTo(printer);
    QPrintDialog dialog(&printer, parent ? parent : CUiService::Instance().DialogParent());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dialog.exec() != QDialog::Accepted) return false;
    TakeFrom(printer);
    // Must follow TakeFrom, which has just set the file name; the next run's Read finds it under
    // this entry.
    WriteProfileString("Printer", "Output File", m_settings.outputFile.toStdString().c_str());
    return true;
}
