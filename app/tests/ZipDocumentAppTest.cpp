// File > Zip Document... in the program: the dialog's choice packs the selected sheets, zip tools read the
// package, and closing the main window while it zips asks whether to abort.
#include <gtest/gtest.h>

#include <QTimer>

#include "app/tests/SampleProgram.h"
#include "collab/ZipDocumentDlg.h"
#include "model/library/PageIterator.h"

namespace fs = std::filesystem;
using zem::testing::Quote;
using zem::testing::ReadFile;
using zem::testing::Tool;

namespace {

constexpr UINT ID_ZIP_DOCUMENT = 34171;

// Splits at line breaks and drops empty lines; a last line without a break is kept. "a\n\nb" gives
// a and b: the second break is found at its own start, so nothing is pushed for it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The sample program with an answer for the Zip dialog and a record of what that dialog offered
// before it was changed.
struct Zipping : SampleProgram {
    fs::path folder() const { return fs::path(doc->m_strPath.str()).parent_path(); }
    // Gives the path relative to the document's folder, the form in which the package is expected
    // to list its sheets.
    std::string Relative(CPageNode* page) const {
        std::string file = doc->ResolveImageFile(CString(page->GetImageFile(true).c_str()), "", true).str();
        return fs::relative(file, folder()).string();
    }
    // Finds the first page whose title contains the text, or null; a part of the title is enough.
    CPageNode* Page(const std::string& title) const {
        for (CPageIterator it(doc->GetDocumentModel()); CPageNode* p = it.Current(); it.Next())
            if (p->GetTitle().find(title) != std::string::npos) return p;
        return nullptr;
    }
    // Answers the Zip dialog with this file and page choice.
    void AnswerZipDialog(const fs::path& zip, int choice) {
        // The function runs later, when the dialog opens, so the path and choice are captured by
        // value. It notes what was offered first, since the lines after that overwrite it.
        answerer.AnswerDialog(CZipDocumentDlg::IDD, [this, zip, choice](CDialog& d) {
            offeredSelected = d.GetDlgItem(CZipDocumentDlg::kSelectedPages)->isEnabled();
            offeredChoice = d.IsDlgButtonChecked(CZipDocumentDlg::kSelectedPages) ? 1 : 0;
            d.SetDlgItemText(CZipDocumentDlg::kZipFile, zip.c_str());
            // The order gives choice its meaning: 0 is index only, 1 the selected pages, 2 all
            // pages.
            const int ids[3] = {CZipDocumentDlg::kIndexOnly, CZipDocumentDlg::kSelectedPages,
                                CZipDocumentDlg::kAllPages};
            // Sets all three buttons, so that exactly one ends up checked whatever was
            // preselected.
            for (int i = 0; i < 3; ++i) d.CheckDlgButton(ids[i], i == choice);
            return IDOK;
        });
    }
    std::string Status() { return frame->GetStatusBarActive().GetPaneText(0).str(); }
    bool offeredSelected = false;
    // Stays -1 until the dialog has opened, so a later 1 proves both that it was shown and that
    // Selected Pages was preselected.
    int offeredChoice = -1;
};

}  // namespace

TEST(ZipDocumentApp, TwoSelectedSheetsGoIntoThePackageZipToolsRead) {
    Zipping p;
    ASSERT_NE(p.doc, nullptr);
    p.doc->MarkModified(false);
    p.Click("Floor Plan");
    // The Ctrl click adds to the selection; a plain one would replace Floor Plan.
    p.Click("Elevations", Qt::ControlModifier);
    const fs::path zip = fs::path(zem::testing::TestEnvironment::Root()) / "out" / "Selected.zip";
    fs::create_directories(zip.parent_path());
    p.AnswerZipDialog(zip, 1);
    QAction* item = MenuItem(*p.frame, "&File", ID_ZIP_DOCUMENT);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    p.Settle();

    EXPECT_TRUE(p.offeredSelected);
    EXPECT_EQ(p.offeredChoice, 1);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.back().text, "Zip Document Succeeded!\r\n\r\nZipfile: " + zip.string());
    // The document comes first, followed by the sheets. The comparison is by order too, as unzip
    // -Z1 prints one entry name to a line in the order of the package.
    std::vector<std::string> expected{fs::path(p.doc->m_strPath.str()).filename().string()};
    for (const char* title : {"Floor Plan", "Elevations"}) {
        CPageNode* page = p.Page(title);
        ASSERT_NE(page, nullptr);
        expected.push_back(p.Relative(page));
    }
    EXPECT_EQ(Lines(Tool("unzip -Z1 " + Quote(zip))), expected);
    // unzip -t unpacks each entry in memory and compares its checksum.
    EXPECT_NE(Tool("unzip -t " + Quote(zip)).find("No errors detected"), std::string::npos);
    EXPECT_EQ(p.Status(), "Zip is complete!");
}

// A real close of the main window while the zip runs: No goes on, the next close with Yes cancels; the old
// package stays byte for byte and the window stays open.
TEST(ZipDocumentApp, ClosingTheWindowMidZipAsksAndYesKeepsTheOldPackage) {
    Zipping p;
    ASSERT_NE(p.doc, nullptr);
    p.doc->MarkModified(false);
    const fs::path zip = p.folder() / "Sample.zip";
    // Plain text, not a real package, so any write to the file would show.
    zem::testing::WriteFile(zip, "the old package");
    p.AnswerZipDialog(zip, 2);
    QTimer closer;
    int closes = 0;
    // Closes only while the program is busy, so the window is never closed before or after the
    // zip.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (p.app.IsBusy()) {
            ++closes;
            p.frame->close();
        }
    });
    // A timer of 0 ms fires whenever events are processed. It must be started before the trigger,
    // since the zip runs inside that call and has to process events for the timer to get a turn.
    closer.start(0);
    // Answers are used in order: the first close gets No and the zip goes on, the second gets Yes.
    p.answerer.QueueMessageAnswer(IDNO);
    p.answerer.QueueMessageAnswer(IDYES);
    MenuItem(*p.frame, "&File", ID_ZIP_DOCUMENT)->trigger();
    p.Settle();
    closer.stop();

    std::vector<std::string> texts;
    for (const auto& m : p.answerer.messages) texts.push_back(m.text.str());
    const std::string question =
        "The zip process is NOT COMPLETE!\r\n\r\nDo you want to ABORT the zip process NOW?";
    EXPECT_EQ(texts, (std::vector<std::string>{question, question, "Zip Document Failed!"}));
    // There may be more than two closes, but the list above allows only two questions.
    EXPECT_GE(closes, 2);
    EXPECT_EQ(p.Status(), "Zip CANCELED!");
    EXPECT_EQ(ReadFile(zip), "the old package");
    EXPECT_TRUE(p.frame->isVisible());
    // Both flags must be back to rest, or the next long command would start out as busy or
    // cancelled.
    EXPECT_FALSE(p.app.IsBusy());
    EXPECT_FALSE(p.app.IsCancelRequested());
}
