/*
 * Checks the information window's grid: filling it, copying it as text, exporting it as a
 * spreadsheet file, printing it and reacting to double clicks and commands. Cells are written at a
 * current position that SetCell moves along and NextRow moves down, and the copy, export and print
 * tests all start from a grid filled that way. Copy gives the text as shown, separated by tabs,
 * while export quotes cells and rewrites formulas. The file opener and the options opener are
 * shared by all views, so the tests that replace them put them back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPrinter>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/windows/InfoView.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/TestAnswerer.h"

namespace {
// Gives a marker text when the file can't be opened, so a missing file isn't taken for an empty
// export.
CString ReadAll(const CString& path) {
    QFile f(QString::fromUtf8(path.GetString()));
    if (!f.open(QIODevice::ReadOnly)) return CString("<unreadable>");
    return CString(f.readAll().toStdString());
}

// Counts page objects by searching the raw bytes of the PDF, or gives -1 if it can't be opened.
int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray data = f.readAll();
    int pages = 0;
    // "/Type /Page" is 11 characters long. An "s" right after it means "/Type /Pages", the page
    // tree's own node, which is not a page.
    for (qsizetype i = data.indexOf("/Type /Page"); i >= 0; i = data.indexOf("/Type /Page", i + 1))
        if (data.mid(i + 11, 1) != "s") ++pages;
    return pages;
}

// Records the paths given to the file opener and answers for it. The opener holds a pointer to
// this object, so the guard must not be copied or moved, and the destructor has to take the opener
// out again.
struct OpenerGuard {
    std::vector<CString> opened;
    bool answer = true;  // whether a program took the file
    OpenerGuard() {
        CInfoView::SetFileOpener([this](const CString& p) {
            opened.push_back(p);
            return answer;
        });
    }
    ~OpenerGuard() { CInfoView::SetFileOpener(nullptr); }
};
}  // namespace

TEST(InfoView, CellsFillRowsAndGrowTheGrid) {
    CInfoView view;
    view.ClearGrid();
    for (int i = 0; i < 25; ++i) view.SetCell("c");
    // Writing starts in row 1 and wraps after 20 columns: 25 cells fill row 1 and columns 0 to 4
    // of row 2, leaving the position at column 5. Row 0 stays empty.
    EXPECT_EQ(view.GetCurrentRow(), 2);
    EXPECT_EQ(view.GetCurrentColumn(), 5);
    EXPECT_EQ(view.GetGrid()->item(1, 19)->text(), "c");
    EXPECT_EQ(view.GetGrid()->item(2, 4)->text(), "c");
    EXPECT_EQ(view.GetGrid()->item(0, 0), nullptr);

    while (view.GetCurrentRow() < 49) view.NextRow(1);
    // From row 49, the last of 50, three rows on is row 52, so the grid has to grow to 53 rows.
    view.NextRow(3);
    EXPECT_EQ(view.GetGrid()->rowCount(), 53);
    EXPECT_EQ(view.GetCurrentRow(), 52);
    EXPECT_EQ(view.GetCurrentColumn(), 0);

    view.ClearGrid();
    EXPECT_EQ(view.GetGrid()->rowCount(), 50);
    EXPECT_EQ(view.GetGrid()->columnCount(), 20);
    EXPECT_EQ(view.GetCurrentRow(), 1);
}

TEST(InfoView, ColumnsWidenButNeverShrinkAndCellsKeepTheirFormat) {
    CInfoView view;
    view.ClearGrid();
    const int before = view.GetGrid()->columnWidth(0);
    view.SetCell("A rather long measurement description, total length", false, true, true, false);
    const int widened = view.GetGrid()->columnWidth(0);
    EXPECT_GT(widened, before);
    view.NextRow(1);
    view.SetCell("x");
    // The short text needs less room, but the column keeps the width the long one gave it.
    EXPECT_EQ(view.GetGrid()->columnWidth(0), widened);
    const QFont font = view.GetGrid()->item(1, 0)->font();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(view.GetGrid()->item(2, 0)->font().bold());
}

TEST(InfoView, CopyAllAndSelectedTexts) {
    CInfoView view;
    view.ClearGrid();
    // Copying all takes row 0 up to the current row, each ended by a line break, so a cleared grid
    // gives two empty lines.
    EXPECT_EQ(std::string(view.GetGridText(true)), "\r\n\r\n");

    view.SetCell("12 - Line");
    view.SetCell("");
    view.SetCell("3.5 ft");
    view.NextRow(1);
    view.SetCell("13 - Arc");
    view.NextRow(1);
    // The empty cell in the middle keeps its tab, while unused columns at the end of a row add
    // none. The last NextRow leaves an empty current row, hence the extra line break.
    EXPECT_EQ(std::string(view.GetGridText(true)), "\r\n12 - Line\t\t3.5 ft\r\n13 - Arc\r\n\r\n");

    QTableWidget* grid = view.GetGrid();
    grid->setSelectionMode(QAbstractItemView::MultiSelection);
    grid->setRangeSelected(QTableWidgetSelectionRange(1, 2, 1, 2), true);
    grid->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 0), true);
    // Rows without a selected cell are left out, and the columns before a selected cell leave no
    // tabs.
    EXPECT_EQ(std::string(view.GetGridText(false)), "3.5 ft\r\n13 - Arc\r\n");

    view.OnCmdMsg(CInfoView::ID_INFO_COPY_SELECTED, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), "3.5 ft\r\n13 - Arc\r\n");
    view.OnCmdMsg(CInfoView::ID_INFO_COPY_ALL, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), "\r\n12 - Line\t\t3.5 ft\r\n13 - Arc\r\n\r\n");
}

TEST(InfoView, ExportQuotesAndDefusesCells) {
    CInfoView view;
    view.ClearGrid();
    // Plain numbers, negative ones too, stay numbers; every other text a spreadsheet would run is defused.
    const char* cells[] = {"plain", "a,b",  "say \"hi\"", "=SUM(A1)", "+1",
                           "-2",    "@cmd", "two\nlines", "-2+A1"};
    for (const char* c : cells) view.SetCell(c);
    // An apostrophe in front makes a cell plain text. "+1" and "-2" are whole numbers and go
    // without it, but "-2+A1" only begins like one. Commas, quotes and line breaks put the cell in
    // quotes, with inner quotes doubled.
    EXPECT_EQ(std::string(view.GetExportText(true, ',')),
              "\r\nplain,\"a,b\",\"say \"\"hi\"\"\",'=SUM(A1),+1,-2,'@cmd,\"two\nlines\",'-2+A1\r\n");
    // A formula cell of our own goes as a formula, in A1 form; in a selected export it stays text.
    view.ClearGrid();
    view.SetCell("4");
    view.NextRow(1);
    view.SetCell("6");
    view.NextRow(1);
    view.SetFormulaCell("=sum(R[-2]C:R[-1]C)");
    view.SetCell("=sum(R[-2]C:R[-1]C)");
    // The formula sits in grid row 3, which is spreadsheet row 4, so two and one rows up are A2
    // and A3. The same text set with SetCell is not a formula cell and gets the apostrophe.
    EXPECT_EQ(std::string(view.GetExportText(true, ',')),
              "\r\n4\r\n6\r\n=sum(A2:A3),'=sum(R[-2]C:R[-1]C)\r\n");
    // With a semicolon list separator a comma needs no quotes, but the semicolon does.
    view.ClearGrid();
    view.SetCell("1,5");
    view.SetCell("a;b");
    EXPECT_EQ(std::string(view.GetExportText(true, ';')), "\r\n1,5;\"a;b\"\r\n");
}

TEST(InfoView, ExportWritesInfoCsvInThePrivateFolderAndOpensIt) {
    OpenerGuard opener;
    CInfoView view;
    view.ClearGrid();
    view.SetCell("=1+1");
    const CString first = view.Export(true);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(std::string(first), std::string(CPlatformDirs::TempFolder().GetString()) + "Info.csv");
    EXPECT_EQ(std::string(ReadAll(first)), "\r\n'=1+1\r\n");
    struct stat st {};
    ASSERT_EQ(stat(CPlatformDirs::TempFolder().GetString(), &st), 0);
    // Neither the group nor others may have any permission on the folder.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // The next export replaces it.
    view.SetCell("second");
    const CString second = view.Export(true);
    EXPECT_EQ(std::string(second), std::string(first));
    // The grid was not cleared, so the new cell follows the first one in the same row.
    EXPECT_EQ(std::string(ReadAll(second)), "\r\n'=1+1,second\r\n");
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(std::string(opener.opened[0]), std::string(first));

    // Nothing selected: an empty file, still opened.
    const CString empty = view.Export(false);
    // An export of nothing has no line break either, unlike one of all cells.
    EXPECT_EQ(std::string(ReadAll(empty)), "");
    EXPECT_EQ(opener.opened.size(), 3u);
}

TEST(InfoView, AnExportNoProgramOpensIsSaidAndCanBeSavedElsewhere) {
    OpenerGuard opener;
    opener.answer = false;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    QTemporaryDir dir;
    const CString elsewhere = CString(dir.filePath("takeoff.csv").toStdString());
    CInfoView view;
    view.ClearGrid();
    view.SetCell("12-Walls");
    view.SetCell("40.5");
    // Yes: saved where the user says.
    answerer.QueueMessageAnswer(IDYES);
    answerer.QueueFileAnswer(elsewhere);
    EXPECT_EQ(std::string(view.Export(true)), std::string(elsewhere));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(std::string(answerer.messages[0].text).find("No program is set up to open spreadsheet files"),
              std::string::npos);
    // The low four bits hold the message box's buttons; the icon bits are masked off.
    EXPECT_EQ(answerer.messages[0].type & 0xF, UINT(MB_YESNO));
    EXPECT_EQ(std::string(ReadAll(elsewhere)), "\r\n12-Walls,40.5\r\n");
    // No: the file stays only in the private folder, and nothing else is asked.
    answerer.QueueMessageAnswer(IDNO);
    EXPECT_EQ(std::string(view.Export(true)),
              std::string(CPlatformDirs::TempFolder().GetString()) + "Info.csv");
    EXPECT_EQ(answerer.messages.size(), 2u);
    // One attempt for each export: the copy saved elsewhere is not handed to the opener.
    EXPECT_EQ(opener.opened.size(), 2u);
}

// A cell set with SetExportedCell shows its first text in the grid and exports its second, a
// number the spreadsheet can add up. Copying keeps a single column, while export puts the number
// first and the shown text in a new column after it, which moves Bearing from column C to D.
TEST(InfoView, LengthsInFeetAndInchesExportAsFeetWithTheirTextInAColumnOfTheirOwn) {
    CInfoView view;
    view.ClearGrid();
    // A heading, two rows and their sum, then a block of its own without lengths.
    view.SetCell("Line", false, true);
    view.SetExportedCell("Feet-Inches", "Feet", true);
    view.SetCell("Bearing", false, true);
    view.NextRow(1);
    view.SetCell("7-Walls");
    // Half an inch is 0.5 / 12 = 0.04167 feet.
    view.SetExportedCell("40'-0 1/2\"", "40.04167");
    view.SetCell("N 90 E");
    view.NextRow(1);
    view.SetCell("8-Walls");
    view.SetExportedCell("2'-6\"", "2.50000");
    view.NextRow(1);
    view.SetCell("Totals");
    // In grid row 4, spreadsheet row 5, this becomes B3:B4. The feet have to stay in column B for
    // the sum to add numbers and not their texts.
    view.SetFormulaCell("=sum(R[-2]C:R[-1]C)");
    view.NextRow(2);
    view.SetCell("Door Total");
    view.SetCell("4");
    EXPECT_EQ(
        std::string(view.GetGridText(true)),
        "\r\nLine\tFeet-Inches\tBearing\r\n7-Walls\t40'-0 1/2\"\tN 90 E\r\n8-Walls\t2'-6\"\r\n"
        "Totals\t=sum(R[-2]C:R[-1]C)\r\n\r\nDoor Total\t4\r\n");
    EXPECT_EQ(
        std::string(view.GetExportText(true, ',')),
        "\r\nLine,Feet,Feet-Inches,Bearing\r\n7-Walls,40.04167,\"40'-0 1/2\"\"\",N 90 E\r\n"
        "8-Walls,2.50000,\"2'-6\"\"\"\r\nTotals,=sum(B3:B4)\r\n\r\nDoor Total,4\r\n");
}

TEST(InfoView, ExportIntoAFolderThatCannotTakeItSaysSoAndOpensNothing) {
    OpenerGuard opener;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    const CString folder = CPlatformDirs::TempFolder() + "missing/";
    CInfoView view;
    view.ClearGrid();
    EXPECT_TRUE(view.Export(true, folder).IsEmpty());
    ASSERT_EQ(answerer.messages.size(), 1u);
    // rfind with position 0 can match only at the start, so the message has to begin with this
    // text.
    EXPECT_EQ(std::string(answerer.messages[0].text).rfind("Could not open " + std::string(folder), 0), 0u);
    EXPECT_TRUE(opener.opened.empty());
}

// The bound is low because the rows on a page depend on the fonts: two pages would need about 150
// rows each.
TEST(InfoView, PrintGoesOverAsManyPagesAsTheRowsNeed) {
    QTemporaryDir dir;
    CInfoView view;
    view.ClearGrid();
    for (int i = 0; i < 300; ++i) {
        view.SetCell("row");
        view.NextRow(1);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("info.pdf"));
    ASSERT_TRUE(view.Print(true, &printer));
    EXPECT_GE(PdfPages(dir.filePath("info.pdf")), 3);
}

TEST(InfoView, EntityIdOfARowAndTheDoubleClick) {
    // The id is the number at the start of the text, after optional spaces. Text without one, a
    // negative number and 0 all give 0, which stands for no entity.
    const std::pair<const char*, int> cases[] = {{"12 - Polyline", 12}, {"7", 7},      {" 40-x", 40},
                                                 {"Polyline", 0},       {"-5 - x", 0}, {"0 - Line", 0}};
    for (const auto& [text, id] : cases) EXPECT_EQ(CInfoView::EntityIdOfCell(text), id) << text;

    CInfoView view;
    std::vector<int> toggled;
    view.SetEntityToggler([&](int id) { toggled.push_back(id); });
    view.ClearGrid();
    view.SetCell("12 - Polyline");
    view.SetCell("34 - not column 0");
    view.NextRow(1);
    view.SetCell("Total");
    // Just the first click toggles: the next is outside column 0 though its text starts with 34,
    // "Total" has no id, and row 5 has no cell at all.
    view.OnRowDoubleClicked(1, 0);
    view.OnRowDoubleClicked(1, 1);
    view.OnRowDoubleClicked(2, 0);
    view.OnRowDoubleClicked(5, 0);
    EXPECT_EQ(toggled, std::vector<int>{12});
}

TEST(InfoView, OptionsCommandOpensTheInformationWindowPage) {
    std::vector<std::tuple<int, bool, int>> calls;
    CInfoView::SetOptionsOpener(
        [&](int page, bool tool, int value) { calls.emplace_back(page, tool, value); });
    CInfoView view;
    view.OnCmdMsg(CInfoView::ID_INFO_OPTIONS, nullptr);
    // Taken out before the checks, since the opener refers to calls and a failed ASSERT would
    // return with it still set.
    CInfoView::SetOptionsOpener(nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_tuple(6, true, 0));
}
