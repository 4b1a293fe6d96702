/*
 * Runs the options sheet launcher against small stand-alone documents and views and checks which
 * pages it offers, which tab it opens on and what it does when the sheet ends. RunSheet shows the
 * sheet through a test answerer, whose handler copies the captions and the active page into a
 * plain record before the sheet closes. The tests then compare that record with the launcher's own
 * table of positions. Page factories and the banner editor are set through static functions and
 * shared by all launchers, so the tests that set them undo this at their end.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "app/windows/OptionsSheetLauncher.h"
#include "platform/ui/Document.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/TestAnswerer.h"
#include "platform/ui/View.h"

namespace {
class CPlainView : public CView {
public:
    void OnDraw(CDC*) override {}
};

// What RunSheet saw while the sheet was open. An activeTab of -1 means that the handler never ran.
struct Sheet {
    std::vector<CString> captions;
    int activeTab = -1;
    CString activeText;
};

// Runs the sheet through the answerer and reports its tabs and the page it opened on.
Sheet RunSheet(COptionsSheetLauncher& launcher, int index, bool tool, const COptionsContext& c,
               int answer = IDCANCEL) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    Sheet seen;
    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        auto& sheet = static_cast<CPropertySheet&>(d);
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            seen.captions.push_back(sheet.GetPage(i)->GetCaption());
        seen.activeTab = sheet.GetActiveIndex();
        // Takes the first label on the page, if there is one; a page without labels leaves
        // activeText empty, which a test below relies on.
        if (auto* label = sheet.GetActivePage()->findChild<QLabel*>())
            seen.activeText = CString(label->text().toStdString());
        // Ends the dialog with the banner result itself, as the button would, instead of just
        // returning it as an ordinary answer.
        if (answer == COptionsSheetLauncher::kEditBannerResult)
            d.EndDialog(answer);  // the banner page's button
        return answer;
    });
    launcher.Show(index, tool, c);
    return seen;
}

// Turns the captions into standard strings, so that they can be compared with a V list and printed
// by googletest on failure.
std::vector<std::string> S(const std::vector<CString>& v) {
    std::vector<std::string> out;
    for (const CString& s : v) out.emplace_back(s.GetString());
    return out;
}
using V = std::vector<std::string>;
}  // namespace

TEST(OptionsSheetLauncher, PagesForEachMoment) {
    CDocument doc;
    CPlainView view;
    COptionsContext none;
    COptionsContext full;
    full.document = &doc;
    full.firstView = &view;
    full.hasPages = true;
    COptionsSheetLauncher launcher;

    // Page 9, the print banner, is not offered without a document: its position is -1 and the
    // sheet falls back to the first tab. Page 18 sits at tab 4, "PDF Files", counted from 0.
    Sheet s = RunSheet(launcher, 9, false, none);
    EXPECT_EQ(S(s.captions), (V{"General", "Screen", "User Information", "Internet", "PDF Files",
                                "Search and Replace", "Zembrix Projects Location", "Collaboration"}));
    EXPECT_EQ(s.activeTab, 0);
    EXPECT_EQ(launcher.Positions()[9], -1);
    EXPECT_EQ(launcher.Positions()[18], 4);

    s = RunSheet(launcher, 13, true, full);
    EXPECT_EQ(S(s.captions), (V{"Counting Symbols", "Information Window", "Measurement Scale and Units",
                                "TakeOff", "MarkUp", "Hotspots"}));
    EXPECT_EQ(s.activeTab, 4);
    EXPECT_EQ(launcher.Positions()[13], 4);
    // Page 0 belongs to the general sheet and not to the tool sheet, so the positions must
    // describe the sheet shown last and not keep entries from the run before.
    EXPECT_EQ(launcher.Positions()[0], -1);

    // The page tree's root selected: no page-properties page, unless it is asked for by 1001.
    s = RunSheet(launcher, 7, false, full);
    EXPECT_EQ(s.activeTab, 0);
    EXPECT_EQ(launcher.Positions()[7], -1);
    s = RunSheet(launcher, COptionsSheetLauncher::kPagePropertiesRequest, false, full);
    EXPECT_EQ(s.captions[static_cast<size_t>(s.activeTab)], CString("Page Properties"));
    EXPECT_EQ(launcher.Positions()[7], s.activeTab);
    full.treeItemSelectedNotRoot = true;
    s = RunSheet(launcher, 7, false, full);
    EXPECT_EQ(launcher.Positions()[7], s.activeTab);
    EXPECT_EQ(S(s.captions), (V{"General", "Screen", "User Information", "Image", "Internet", "PDF Files",
                                "Page Properties", "Print Banner", "Document Information", "Magnifier",
                                "Search and Replace", "Zembrix Projects Location", "Collaboration"}));
}

TEST(OptionsSheetLauncher, RegisteredPagesAreUsedAndMissingOnesSaySo) {
    COptionsSheetLauncher launcher;
    int made = 0;
    // The factory is called while the sheet is being built and gets the caller's context, which is
    // why value is set to 3 before the run.
    COptionsSheetLauncher::RegisterPage(6, [&](const COptionsContext& c) {
        ++made;
        EXPECT_EQ(c.value, 3);
        return std::make_unique<CPropertyPage>(4321, "Information Window");
    });
    COptionsContext c;
    c.value = 3;
    Sheet s = RunSheet(launcher, 6, true, c);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.activeTab, 1);
    // The registered page is a bare one without a label, so empty text shows that it took the
    // place of the built-in page. Page 5 has nothing registered here and shows its notice instead.
    EXPECT_TRUE(s.activeText.IsEmpty());
    s = RunSheet(launcher, 5, true, c);
    EXPECT_NE(std::string(s.activeText).find("Counting Symbols options are not available yet"),
              std::string::npos);
    COptionsSheetLauncher::RestoreBuiltInPage(6);
}

// While calibration is open, Show must return 0, raise one message and never bring up the sheet,
// even though the document and view are there.
TEST(OptionsSheetLauncher, CalibrationDialogOpenStopsTheSheet) {
    CDocument doc;
    CPlainView view;
    COptionsContext c;
    c.document = &doc;
    c.firstView = &view;
    c.calibrationOpen = true;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    COptionsSheetLauncher launcher;
    EXPECT_EQ(launcher.Show(0, false, c), 0);
    EXPECT_TRUE(answerer.dialogs.empty());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(std::string(answerer.messages[0].text),
              "The Calibration diaolog box must be closed\nbefore opening the options dialogs!");
}

TEST(OptionsSheetLauncher, EditBannerEndingGoesToTheDocument) {
    CDocument doc;
    COptionsContext c;
    c.document = &doc;
    int edits = 0;
    COptionsSheetLauncher::SetBannerEditor([&](const COptionsContext& ctx) {
        EXPECT_EQ(ctx.document, &doc);
        ++edits;
    });
    COptionsSheetLauncher launcher;
    // Of these three runs just the first may call the editor: the second ends with OK, and the
    // third ends with the banner result but has no document to edit.
    RunSheet(launcher, 9, false, c, COptionsSheetLauncher::kEditBannerResult);
    RunSheet(launcher, 9, false, c, IDOK);
    RunSheet(launcher, 9, false, COptionsContext{}, COptionsSheetLauncher::kEditBannerResult);
    // The editor holds doc and edits by reference, so it must be taken out before they go out of
    // scope.
    COptionsSheetLauncher::SetBannerEditor(nullptr);
    EXPECT_EQ(edits, 1);
}
