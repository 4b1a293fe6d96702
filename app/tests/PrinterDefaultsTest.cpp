/*
 * Checks how CPrinterDefaults keeps a program's own printer settings: most tests fill them through
 * SetSettings and read them back as query codes, inches or pixels. The static lookups between
 * paper codes, paper sizes and Qt page sizes are checked on their own. The later tests pass the
 * settings to a QPrinter and back again, and take the path with no printer, where a dialog is
 * raised and answered by the test.
 */
#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>

#include "app/startup/Tarnwell2App.h"
#include "app/windows/PrinterDefaults.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestAnswerer.h"

namespace {
// Width and length are tenths of a millimetre, so 2100 by 2970 is A4; left at 0, the size has to
// come from the paper code. Orientation 1 is portrait and 2 landscape, while the printable pixels
// are given for portrait.
CPrinterDefaults::Settings Paper(int code, int orientation, int width = 0, int length = 0) {
    CPrinterDefaults::Settings s;
    s.printerName = "Plotter";
    s.paperCode = code;
    s.orientation = orientation;
    s.paperWidth = width;
    s.paperLength = length;
    s.horizontalDpi = s.verticalDpi = 600;
    s.printableWidth = 4800;
    s.printableHeight = 6400;
    return s;
}
}  // namespace

TEST(PrinterDefaults, QueriesAndOrientationChanges) {
    CPrinterDefaults d;
    d.SetSettings(Paper(9, 1, 2100, 2970));
    EXPECT_EQ(d.QueryPrinterDefaults(-1), 1);
    EXPECT_EQ(d.QueryPrinterDefaults(-2), 9);
    EXPECT_EQ(d.QueryPrinterDefaults(-3), 2100);
    EXPECT_EQ(d.QueryPrinterDefaults(-4), 2970);
    // A query of 0 flips the stored orientation and returns the new one, so 1 becomes 2 and then 1
    // again. The order of these calls matters, because 1 and 2 also store what they are given.
    EXPECT_EQ(d.QueryPrinterDefaults(0), 2);
    EXPECT_EQ(d.QueryPrinterDefaults(0), 1);
    EXPECT_EQ(d.QueryPrinterDefaults(2), 2);
    EXPECT_EQ(d.QueryPrinterDefaults(-1), 2);
    EXPECT_EQ(d.QueryPrinterDefaults(1), 1);
}

TEST(PrinterDefaults, PaperSizeFollowsTheOrientation) {
    CPrinterDefaults d;
    double w = -1, h = -1;
    d.SetSettings(Paper(9, 2));
    // No size is stored here, so A4's 8.268 by 11.693 comes from code 9, with the sides swapped
    // for landscape.
    d.GetPrinterPaperSize(w, h, 0, 0);
    EXPECT_DOUBLE_EQ(w, 11.693);
    EXPECT_DOUBLE_EQ(h, 8.268);
    // A custom paper smaller than the minimum becomes the smallest standard paper that holds the minimum.
    d.SetSettings(Paper(CPrinterDefaults::kCustomPaper, 1, 2159, 2794));
    d.GetPrinterPaperSize(w, h, 11, 17);
    EXPECT_DOUBLE_EQ(w, 11);
    EXPECT_DOUBLE_EQ(h, 17);
    // Without a minimum the custom size itself comes back: 2159 / 254 = 8.5 and 2794 / 254 = 11
    // inches.
    d.GetPrinterPaperSize(w, h, 0, 0);
    EXPECT_NEAR(w, 8.5, 1e-3);
    EXPECT_NEAR(h, 11, 1e-3);

    int hr = 0, vr = 0, dx = 0, dy = 0;
    d.SetSettings(Paper(1, 2));
    d.GetPrinterResolution(hr, vr, dx, dy);
    EXPECT_EQ(hr, 6400);
    EXPECT_EQ(vr, 4800);
    EXPECT_EQ(dx, 600);
}

TEST(PrinterDefaults, SmallestFittingPaper) {
    // A paper fits either way round, so 17x11 and 11x17 both give 3, and 0 means nothing is large
    // enough. 8.2x11.6 is too long for Letter's 11 inches but just fits A4.
    const std::tuple<double, double, int> cases[] = {{17, 11, 3},  {11, 17, 3},    {40, 50, 0},
                                                     {8.5, 11, 1}, {8.2, 11.6, 9}, {30, 40, 26}};
    for (const auto& [w, h, code] : cases)
        EXPECT_EQ(CPrinterDefaults::FindSmallestFittingPaper(w, h), code) << w << "x" << h;
}

TEST(PrinterDefaults, PaperCodesMapToPageSizes) {
    const std::pair<int, QPageSize::PageSizeId> cases[] = {
        {1, QPageSize::Letter}, {5, QPageSize::Legal},  {8, QPageSize::A3},
        {9, QPageSize::A4},     {11, QPageSize::A5},    {3, QPageSize::Tabloid},
        {24, QPageSize::AnsiC}, {25, QPageSize::AnsiD}, {26, QPageSize::AnsiE}};
    for (const auto& [code, id] : cases) {
        EXPECT_EQ(CPrinterDefaults::PageSizeOfCode(code).id(), id) << code;
        EXPECT_EQ(CPrinterDefaults::CodeOfPageSize(QPageSize(id)), code) << code;
    }
    EXPECT_FALSE(CPrinterDefaults::PageSizeOfCode(48).isValid());
    EXPECT_FALSE(CPrinterDefaults::PageSizeOfCode(61).isValid());
    for (int code = 1; code <= 60; ++code) {
        if (code == 48 || code == 49) continue;
        double w = 0, h = 0;
        ASSERT_TRUE(CPrinterDefaults::PaperOfCode(code, w, h));
        const QSizeF inches = CPrinterDefaults::PageSizeOfCode(code).size(QPageSize::Inch);
        // Short side is compared with short side, so the two tables may list a paper in different
        // orientations.
        EXPECT_NEAR(std::min(inches.width(), inches.height()), std::min(w, h), 0.1) << code;
        EXPECT_NEAR(std::max(inches.width(), inches.height()), std::max(w, h), 0.1) << code;
    }
    EXPECT_EQ(CPrinterDefaults::CodeOfPageSize(QPageSize(QSizeF(123, 77), QPageSize::Millimeter)),
              CPrinterDefaults::kCustomPaper);
}

TEST(PrinterDefaults, ChangesStayInTheProgramsOwnSettings) {
    const QString systemDefault = QPrinterInfo::defaultPrinterName();
    CPrinterDefaults d;
    d.SetSettings(Paper(9, 1, 2100, 2970));
    d.QueryPrinterDefaults(2);
    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets the test run without a real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    d.ApplyTo(printer);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), systemDefault);

    // And what a print dialog chose comes back into them.
    printer.setPageSize(QPageSize(QPageSize::Legal));
    printer.setPageOrientation(QPageLayout::Portrait);
    d.TakeFrom(printer);
    EXPECT_EQ(d.QueryPrinterDefaults(-2), 5);
    EXPECT_EQ(d.QueryPrinterDefaults(-1), 1);
    // Legal is 8.5 by 14 inches, and 14 * 254 = 3556; the tolerance of 1 absorbs rounding.
    EXPECT_NEAR(d.QueryPrinterDefaults(-3), 2159, 1);
    EXPECT_NEAR(d.QueryPrinterDefaults(-4), 3556, 1);
}

TEST(PrinterDefaults, NoPrinterSaysSoOnceTheBoxIsTicked) {
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    int shown = 0;
    answerer.AnswerDialog(793, [&](CDialog& dlg) {
        ++shown;
        EXPECT_EQ(std::string(dlg.GetDlgItemText(1474)), "Unable to get printer defaults!");
        dlg.CheckDlgButton(1475, BST_CHECKED);
        return IDOK;
    });
    CPrinterDefaults d;
    d.SetUnavailable();
    double w = 7, h = 9;
    EXPECT_EQ(d.QueryPrinterDefaults(-1), -1);
    // The second request without a printer leaves both outputs as they were and shows no second
    // dialog, the box having been ticked in the first.
    d.GetPrinterPaperSize(w, h, 0, 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(shown, 1);
}
