/*
 * Checks how the information dialog splits its text for printing, prints it, and copies it to the
 * clipboard. The dialog is driven directly: EnsureInitialized comes before a button is clicked or
 * the text changed, and the outcome is read back from the printed page count, the ended flag, the
 * PDF file or the clipboard.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "app/windows/InformationDlg.h"
#include "app/windows/PrinterDefaults.h"

namespace {
std::vector<std::string> Strings(const std::vector<CString>& lines) {
    std::vector<std::string> out;
    for (const CString& l : lines) out.emplace_back(l.GetString());
    return out;
}
}  // namespace

TEST(InformationDlg, PrintedLinesDropEmptyOnes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Strings(CInformationDlg::PrintLines("one\r\n\r\ntwo")), (V{"one", "two"}));
    // A lone \n or \r also ends a line: the text splits into an empty line, a, b and an empty
    // line, and the empty ones go.
    EXPECT_EQ(Strings(CInformationDlg::PrintLines("\na\rb\n")), (V{"a", "b"}));
    EXPECT_TRUE(CInformationDlg::PrintLines("").empty());
}

TEST(InformationDlg, PrintsEveryLineOverAsManyPagesAsItNeeds) {
    QTemporaryDir dir;
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\r\n";
    CInformationDlg dlg{CString(text)};
    dlg.EnsureInitialized();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("info.pdf"));
    dlg.OnPrint(&printer);
    // 400 lines of 10-point type take more than five Letter or A4 pages, fewer than ten.
    EXPECT_GT(dlg.GetPrintedPages(), 5);
    // Six to nine pages pass, which is about 45 to 67 lines a page.
    EXPECT_LT(dlg.GetPrintedPages(), 10);
    EXPECT_TRUE(dlg.HasEnded());
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    EXPECT_TRUE(QFile::exists(dir.filePath("info.pdf")));
}

TEST(InformationDlg, CancelledPrintStillCloses) {
    // The chooser is set on the class, not on this dialog, so it is put back before the checks.
    // Returning false stands for the user cancelling.
    CPrinterDefaults::SetChooserForTests([](QPrinter&) { return false; });
    CInformationDlg dlg("text");
    dlg.EnsureInitialized();
    dlg.ClickButton(CInformationDlg::IDC_INFO_PRINT);
    CPrinterDefaults::SetChooserForTests(nullptr);
    EXPECT_EQ(dlg.GetPrintedPages(), 0);
    EXPECT_TRUE(dlg.HasEnded());
}

TEST(InformationDlg, CopyAndAddTakeTheEditedText) {
    QClipboard* clipboard = QApplication::clipboard();
    {
        CInformationDlg dlg("old");
        dlg.EnsureInitialized();
        dlg.SetDlgItemText(CInformationDlg::IDC_INFO_TEXT, "edited");
        dlg.ClickButton(CInformationDlg::IDC_INFO_COPY);
        EXPECT_EQ(clipboard->text(), "edited");
        EXPECT_TRUE(dlg.HasEnded());
    }
    {
        clipboard->setText("a");
        CInformationDlg dlg("b");
        dlg.EnsureInitialized();
        dlg.ClickButton(CInformationDlg::IDC_INFO_ADD);
        EXPECT_EQ(clipboard->text(), "a\n-- -- -- -- -- -- -- --\nb");
        EXPECT_TRUE(dlg.HasEnded());
    }
    {
        // With an empty clipboard there is nothing to add to, so the dialog stays open and copies
        // nothing.
        clipboard->clear();
        CInformationDlg dlg("b");
        dlg.EnsureInitialized();
        dlg.ClickButton(CInformationDlg::IDC_INFO_ADD);
        EXPECT_FALSE(dlg.HasEnded());
        EXPECT_TRUE(clipboard->text().isEmpty());
    }
}
