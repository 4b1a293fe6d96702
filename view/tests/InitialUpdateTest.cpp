// The view's first display of a document: bars, special documents, command-line actions and pending
// requests, as the main frame sees them through the document host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "formats/DocFormat.h"
#include "foundation/ErrorCodes.h"
#include "model/document/PageViewData.h"
#include "model/document/tests/NullDocumentHost.h"
#include "model/document/tests/NullPageTree.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UiService.h"
#include "platform/ui/WinApp.h"
#include "view/TW2View1.h"

namespace fs = std::filesystem;
using namespace zem::view_test;
using zem::testing::TestEnvironment;

namespace {

// A main frame that records what the view asks of it.
class FrameHost : public NullDocumentHost {
public:
    // --- what the view is given
    CDocumentActions actions;
    int pendingOrders = 0;
    // -1 stands for no pending page, and TakePendingPage goes back to it once the page has been
    // handed out.
    int pendingPage = -1;
    CString pendingText;
    // By default the user confirms the ordering introduction and ticks the box against showing it
    // again.
    int orderInfoAnswer = IDOK;
    bool orderInfoDontShow = true;

    // --- what the view did
    std::vector<UINT> posted;
    // Kept in the order of the calls, so a test can check what followed what, such as the save
    // right after the docking.
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> messages;  // key, text
    // A flag of its own, because clearing actions that were already empty would leave no other
    // trace.
    bool actionsCleared = false;

    // The pair is stored key first, the reverse of the parameter order. Nothing is shown, and the
    // answer is OK.
    int MessageWithCheck(const CString& text, const CString& key, int) override {
        messages.emplace_back(key.str(), text.str());
        return IDOK;
    }
    void DockToolbarsInRows() override { calls.push_back("dock"); }
    void SaveBarState(const CString& profile) override { calls.push_back("save " + profile.str()); }
    void ShowOrderMenu() override { calls.push_back("order menu"); }
    void ShowOrderMenuForDocument() override { calls.push_back("order menu for document"); }
    void UpdateToolbarVisibility() override { calls.push_back("toolbar visibility"); }
    int GetPendingOrderCount() const override { return pendingOrders; }
    void SetPendingOrderCount(int n) override { pendingOrders = n; }
    // Hands the request out once: the values are copied before the reset, so a second call gets -1
    // and an empty text.
    int TakePendingPage(CString& text) override {
        const int n = pendingPage;
        text = pendingText;
        pendingPage = -1;
        pendingText.Empty();
        return n;
    }
    void PostFrameCommand(UINT id) override { posted.push_back(id); }
    // Returns a copy, so a caller can go on reading its actions after ClearDocumentActions has
    // emptied the ones here.
    CDocumentActions GetDocumentActions() const override { return actions; }
    void ClearDocumentActions() override {
        actions = {};
        actionsCleared = true;
    }
    // The tick is reported whatever the answer, so a test can combine Cancel with a ticked box.
    int ShowOrderPagesInfo(bool& dontShowAgain) override {
        calls.push_back("order pages info");
        dontShowAgain = orderInfoDontShow;
        return orderInfoAnswer;
    }

    // Compares whole strings: "order menu for document" does not count as "order menu".
    bool Called(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    bool Posted(UINT id) const { return std::find(posted.begin(), posted.end(), id) != posted.end(); }
};

// Answers every message box with No and records it: the first display asks the user nothing.
class Answerer : public IUiAnswerer {
public:
    std::vector<std::string> boxes;
    int OnMessageBox(const CString& text, const CString&, UINT) override {
        boxes.push_back(text.str());
        return IDNO;
    }
    // Dialogs are cancelled without being recorded; message boxes alone are kept for the check in
    // TearDown.
    int OnModalDialog(CDialog&) override { return IDCANCEL; }
    CString OnFileDialog(bool, const CString&, const CString&, const CString&) override { return CString(); }
    CString OnFolderDialog(const CString&, const CString&) override { return CString(); }
};

class InitialUpdateTest : public ::testing::Test {
protected:
    // The host and the answerer are installed as pointers to fixture members. A test may therefore
    // assign a fresh FrameHost to host without installing it again, since its address stays the
    // same.
    void SetUp() override {
        RegisterPageDataFactories();
        SetDocumentHost(&host);
        CUiService::Instance().InstallAnswerer(&answerer);
    }
    // The view is deleted while its document and the host still exist. The boxes are checked last,
    // so one raised during that deletion fails the test as well.
    void TearDown() override {
        view.reset();
        SetDocumentHost(nullptr);
        CUiService::Instance().InstallAnswerer(nullptr);
        EXPECT_EQ(answerer.boxes, std::vector<std::string>());
    }

    // A document of untitled pages without image files.
    // The fixture keeps every document until its views are gone.
    CTW2Doc1* MakePages(int count) {
        // The vector owns the document and the caller borrows the pointer. It stays valid when the
        // vector grows, because just the unique_ptr moves and not the document.
        CTW2Doc1* doc = docs.emplace_back(std::make_unique<CTW2Doc1>()).get();
        CPageNode* root = doc->GetDocumentModel()->CreateRoot();
        CPageNode* position = nullptr;
        for (int i = 0; i < count; ++i) root->InsertNewPage(position, kPageKind, "", kInsertLastChild);
        // Page indexes count from 1, so this makes the first page current. No file is read here,
        // which is why the loaded state is set by hand.
        doc->SetCurrentPage(doc->GetDocumentModel()->GetPageByIndex(1));
        doc->SetLoaded(true);
        return doc;
    }

    // On a second call the new view is built before the assignment deletes the old one, so the
    // earlier document must still be alive then. Mode 1 is taken as the view's default and not
    // set; another mode is set before the first display, which has to see it.
    void Open(CTW2Doc1* doc, int displayMode = 1) {
        view = std::make_unique<CTW2View1>();
        view->AttachDocument(doc);
        view->resize(400, 300);
        if (displayMode != 1) view->SetDisplayMode(displayMode);
        view->OnInitialUpdate();
    }

    FrameHost host;
    Answerer answerer;
    std::vector<std::unique_ptr<CTW2Doc1>> docs;
    // Declared last and so destroyed first, ahead of the documents, the answerer and the host it
    // may refer to.
    std::unique_ptr<CTW2View1> view;
};

// Collects the indexes in ascending page order, whatever order the marks were made in. It also
// expects the bookmark and the order mark to agree on each page it visits.
std::vector<int> MarkedPages(CTW2Doc1& doc) {
    std::vector<int> marked;
    CDocumentModel* model = doc.GetDocumentModel();
    for (int i = 1; i <= model->GetPageCount(); ++i) {
        const CPageViewData* data = AppData(model->GetPageByIndex(i));
        EXPECT_EQ(data->bookmarked, data->orderMarked) << i;
        if (data->bookmarked) marked.push_back(i);
    }
    return marked;
}

TEST_F(InitialUpdateTest, AnOrderingTextBookmarksThePagesItNumbers) {
    // Each text meets five pages. In "BOOKMARK~1~3~99" the 99 names no page, which leaves 1 and 3;
    // in "BOOKMARK~0~-1~6~x~4" just 4 lies within 1 to 5. "BOOKMAR" is one character short of the
    // keyword and marks nothing.
    struct Case {
        const char* text;
        std::vector<int> marked;
    } cases
        [] =
            {
                {"BOOKMARK~1~3~99", {1, 3}},
                {"bookmark~1~3~99", {1, 3}},
                {"BookMarks~5~2", {2, 5}},  // only the first eight characters are looked at
                {"BOOKMARK~0~-1~6~x~4", {4}},
                {"BOOKMAR~1~2", {}},
                {"ORDER~1", {}},
                {"", {}},
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new document for each case, so marks from the case before cannot add to the result.
        CTW2Doc1* doc = MakePages(5);
        // The return value is the number of pages marked, not of numbers in the text: two for
        // "BOOKMARK~1~3~99".
        EXPECT_EQ(CTW2View1::MarkOrderingBookmarks(doc, c.text), static_cast<int>(c.marked.size()));
        EXPECT_EQ(MarkedPages(*doc), c.marked);
    }
}

TEST_F(InitialUpdateTest, AnOrderingDocumentShowsTheOrderMenuMarksItsPagesAndIntroducesOrderingOnce) {
    CTW2Doc1* doc = MakePages(5);
    doc->m_bOrdering = TRUE;
    doc->m_strBookmarks = "BOOKMARK~1~3~99";
    Open(doc);
    EXPECT_TRUE(host.Called("order menu"));
    EXPECT_FALSE(host.Called("toolbar visibility"));
    EXPECT_EQ(MarkedPages(*doc), (std::vector<int>{1, 3}));
    EXPECT_TRUE(host.Called("order pages info"));
    // The 1 is written because the introduction was confirmed with the box ticked. The second half
    // of the test relies on this entry staying in the profile.
    EXPECT_EQ(GetProfileInt("ZemMessage", "ZemPlans Introduction", 0), 1);

    // Asked not to show it again: the next ordering document goes without it.
    host.calls.clear();
    CTW2Doc1* again = MakePages(2);
    again->m_bOrdering = TRUE;
    Open(again);
    EXPECT_TRUE(host.Called("order menu"));
    EXPECT_FALSE(host.Called("order pages info"));
}

TEST_F(InitialUpdateTest, TheOrderingIntroductionClosedWithCancelIsShownAgainNextTime) {
    // The box against showing it again stays ticked in the host, so this shows that Cancel
    // outweighs the tick: the profile entry is not set.
    host.orderInfoAnswer = IDCANCEL;
    CTW2Doc1* doc = MakePages(1);
    doc->m_bOrdering = TRUE;
    Open(doc);
    EXPECT_TRUE(host.Called("order pages info"));
    EXPECT_EQ(GetProfileInt("ZemMessage", "ZemPlans Introduction", 0), 0);
}

TEST_F(InitialUpdateTest, ACollaborationDocumentAsksForThePagesItLacksOrUpdatesThoseItHas) {
    const fs::path dir = TestEnvironment::TempFolder() / "project";
    fs::create_directories(dir);
    const std::string present = WriteG4Tiff((dir / "a101.tif").string(), MakeDrawing(320, 240), 200);
    // Only the files' presence matters here: no offer to convert a page the document does not load.
    WriteProfileInt("Image Options", "Conversion", 0);
    // With both files present 34207 is posted, whether or not orders are pending. With one
    // missing, pending orders lead to 34195, and without any the order menu for the document is
    // shown instead.
    struct Case {
        bool fileMissing;
        int pendingOrders;
        UINT posted;  // 0: none
        bool orderMenu;
    } cases[] = {
        {false, 0, 34207, false}, {false, 2, 34207, false}, {true, 1, 34195, false},
        {true, 3, 34195, false},  {true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileMissing << " " << c.pendingOrders);
        // Starts the case with empty records. The fields a case needs must be set after this line,
        // or the assignment would wipe them.
        host = FrameHost();
        host.pendingOrders = c.pendingOrders;
        CTW2Doc1* doc = MakePages(2);
        doc->m_bCollab = TRUE;
        CDocumentModel* model = doc->GetDocumentModel();
        model->GetPageByIndex(1)->SetImageFile(present, false);
        // Page 1 has its file in every case, so a single page without one is enough to make the
        // document count as incomplete.
        model->GetPageByIndex(2)->SetImageFile(c.fileMissing ? (dir / "gone.tif").string() : present, false);
        Open(doc);
        // A case with posted 0 equals neither number, so these two lines then require that neither
        // command was posted.
        EXPECT_EQ(host.Posted(34207), c.posted == 34207);
        EXPECT_EQ(host.Posted(34195), c.posted == 34195);
        EXPECT_EQ(host.Called("order menu for document"), c.orderMenu);
        EXPECT_FALSE(host.Called("toolbar visibility"));
    }
}

TEST_F(InitialUpdateTest, AMissingImageOverlayCountsAsAMissingFile) {
    const fs::path dir = TestEnvironment::TempFolder() / "overlay";
    fs::create_directories(dir);
    const std::string present = WriteG4Tiff((dir / "a101.tif").string(), MakeDrawing(320, 240), 200);
    CTW2Doc1* doc = MakePages(1);
    CPageNode* page = doc->GetDocumentModel()->GetPageByIndex(1);
    page->SetImageFile(present, false);
    // The page's own image exists, which gives 1. This is the reference for the 0 after the
    // overlay is added.
    EXPECT_EQ(doc->CheckReferencedFiles(), 1);
    // The overlay's path is never written to disk. The page takes over ownership of the object in
    // the next call.
    auto overlay = std::make_unique<CPageImage>((dir / "colour.tif").string(), 0xFF, true, 0);
    page->AppendItem(std::move(overlay));
    EXPECT_EQ(doc->CheckReferencedFiles(), 0);
}

TEST_F(InitialUpdateTest, ARemoteDocumentOfPreviewsIntroducesItself) {
    // The adjacent literals form one string that is compared in full, so the double spaces between
    // sentences are part of what is expected.
    const std::string introduction =
        "This document contains low resolution \"Preview\" images.  "
        "These images will download quickly because they are small.  "
        "You can use Zembrix to locate the pages that are of interest to you.  "
        "As you identify each page you would like to have in high resolution "
        "you can click on the icon to the left of the page title in the Document Explorer to toggle the "
        "bookmark.  When you have identified all of the pages you want in high resolution, select \"Copy "
        "Document for Off-line viewing...\" under \"File\" on the menu to download the high resolution "
        "images.  Or you can click \"PV\" on the toolbar to view the high resolution images now.";
    // The introduction needs both conditions: a remote document shown in mode 1 and a local one
    // shown in mode 2 go without it.
    struct Case {
        bool remote;
        int mode;
        bool introduced;
    } cases[] = {{true, 2, true}, {true, 1, false}, {false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remote << " " << c.mode);
        host = FrameHost();
        CTW2Doc1* doc = MakePages(1);
        doc->m_bRemote = c.remote;
        Open(doc, c.mode);
        EXPECT_TRUE(host.Called("toolbar visibility"));
        if (c.introduced) {
            // A fatal check, since the lines after it read messages[0], which does not exist in an
            // empty vector.
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].first, "Preview Introduction");
            EXPECT_EQ(host.messages[0].second, introduction);
        } else {
            EXPECT_TRUE(host.messages.empty());
        }
    }
}

TEST_F(InitialUpdateTest, WithoutASavedBarLayoutTheToolbarsAreDockedAndTheLayoutSaved) {
    // A saved count of 0 is treated like a missing entry. The case without an entry must stay
    // first, because the later ones write to the same profile and nothing removes the entry again.
    struct Case {
        int bars;  // -2: never written
        bool docked;
    } cases[] = {{-2, true}, {0, true}, {1, false}, {7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        host = FrameHost();
        if (c.bars != -2) WriteProfileInt("Zembrix-Summary", "Bars", c.bars);
        CTW2Doc1* doc = MakePages(1);
        Open(doc);
        const auto dock = std::find(host.calls.begin(), host.calls.end(), "dock");
        if (c.docked) {
            ASSERT_NE(dock, host.calls.end());
            // Makes sure that an entry follows the docking before dock[1] reads it.
            ASSERT_NE(dock + 1, host.calls.end());
            EXPECT_EQ(dock[1], "save Zembrix");  // the layout saved is the docked one
        } else {
            EXPECT_EQ(dock, host.calls.end());
            EXPECT_FALSE(host.Called("save Zembrix"));
        }
        // The count of saved bars is the frame's to write when it closes.
        if (c.bars == -2) {
            // The default of -1 comes back just when the entry is absent, so this shows that the
            // first display did not write it.
            EXPECT_EQ(GetProfileInt("Zembrix-Summary", "Bars", -1), -1);
        }
    }
}

TEST_F(InitialUpdateTest, SaveAsZemFRWritesACopyBesideTheDocumentAndEndsTheProgram) {
    const fs::path dir = TestEnvironment::Root() / "job";
    fs::create_directories(dir);
    const std::string image = WriteG4Tiff((dir / "a101.tif").string(), MakeDrawing(200, 150), 100);
    const fs::path own = dir / "tower.zemMU";
    {
        // The block ends the life of the document that wrote the file before the test reads the
        // file and opens it again.
        CPageNode* page = nullptr;
        auto made = MakeDocumentWithImage(image, &page);
        page->SetTitle("A-101 Plan");
        ASSERT_TRUE(made->SaveToFile(own.string().c_str(), 2, 2013, FALSE, FALSE, TRUE, FALSE));
    }
    // The bytes are taken before the document is opened, so a change made by opening it would be
    // noticed as well as one made by the copying.
    const std::string original = zem::testing::ReadFile(own);
    // This document comes from a file, so MakePages is not used, but it still goes into docs to
    // outlive the view.
    CTW2Doc1* doc = docs.emplace_back(std::make_unique<CTW2Doc1>()).get();
    ASSERT_TRUE(doc->OnOpenDocument(own.string().c_str()));
    // Has to be set before Open, because the actions are carried out during the first display.
    host.actions.saveAsZemFR = true;
    Open(doc);

    const fs::path copy = dir / "tower.zemFR";
    ASSERT_TRUE(fs::exists(copy));
    // Reads the copy back from disk into a separate model, so the checks concern what was written
    // and not what the open document holds in memory.
    CDocumentModel reread;
    ASSERT_EQ(reread.Load(copy.string().c_str(), nullptr, 0), ZV_OK);
    ASSERT_EQ(reread.GetPageCount(), 1);
    EXPECT_EQ(reread.GetPageByIndex(1)->GetTitle(), "A-101 Plan");
    int type = 0, code = 0;
    reread.GetFormat(type, code);
    // The source was saved with 2013 and the copy reports 2011, so the copy is written in a format
    // of its own and is not a plain duplicate of the file.
    EXPECT_EQ(code, 2011);
    EXPECT_EQ(zem::testing::ReadFile(own), original);  // the document itself is left as it was
    EXPECT_EQ(host.posted, (std::vector<UINT>{ID_APP_EXIT}));
    EXPECT_TRUE(host.actionsCleared);
}

TEST_F(InitialUpdateTest, TheProgramEndsAfterTheActionsEvenWhenTheyFail) {
    // The first case has no action and must not end the program, yet its actions are still
    // cleared. The others post the exit command although the documents made here have no file of
    // their own.
    struct Case {
        CDocumentActions actions;
        bool exits;
    } cases[] = {
        {{}, false},
        {[] {
             CDocumentActions a;
             a.saveAsZemFR = true;  // the document has no file to save beside
             return a;
         }(),
         true},
        {[] {
             CDocumentActions a;
             a.preview = true;
             a.exportPageList = true;
             a.print = true;
             return a;
         }(),
         true},
    };
    for (const Case& c : cases) {
        // Without fresh records, actionsCleared and the posted exit command would carry over from
        // the case before and hide a failure.
        host = FrameHost();
        host.actions = c.actions;
        CTW2Doc1* doc = MakePages(2);
        Open(doc);
        EXPECT_EQ(host.Posted(ID_APP_EXIT), c.exits);
        EXPECT_TRUE(host.actionsCleared);
        EXPECT_FALSE(host.actions.Any());
    }
}

TEST_F(InitialUpdateTest, PendingOrderingRequestsArePostedOnOnce) {
    // Two pending requests lead to one posted command, and the count drops to 0. The second
    // document is opened without setting the count again, so it must post nothing.
    host.pendingOrders = 2;
    CTW2Doc1* doc = MakePages(1);
    Open(doc);
    EXPECT_EQ(host.pendingOrders, 0);
    EXPECT_EQ(host.posted, (std::vector<UINT>{34221}));

    host.posted.clear();
    CTW2Doc1* next = MakePages(1);
    Open(next);
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(InitialUpdateTest, ThePendingPageOfAJumpIsShownAndTaken) {
    // Five pages make 1 to 5 the valid range: 3 and 5 are shown, while -1, 0 and 9 leave the first
    // page current.
    struct Case {
        int pending;
        int shown;
    } cases[] = {{3, 3}, {5, 5}, {-1, 1}, {0, 1}, {9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        host = FrameHost();
        host.pendingPage = c.pending;
        host.pendingText = "c:\\plans\\tower.zemFR";
        CTW2Doc1* doc = MakePages(5);
        Open(doc);
        EXPECT_EQ(doc->GetDocumentModel()->GetPageIndex(doc->GetCurrentPage()), c.shown);
        // Holds for the unusable numbers too: a pending 9 is taken and does not wait for the next
        // document.
        EXPECT_EQ(host.pendingPage, -1);
        EXPECT_TRUE(host.pendingText.IsEmpty());
    }
}

// A page tree that records what the view asks of it; selecting a page makes it the current one.
class RecordingTree : public NullPageTree {
public:
    // The document is borrowed and must outlive the tree; the tests get this by keeping it in
    // docs.
    explicit RecordingTree(CTW2Doc1* doc) : m_doc(doc) {}
    std::vector<int> checkBoxModes;
    std::vector<CPageNode*> currentItems, madeVisible;
    int selectedAll = 0, repaints = 0;

    // Passes the selection on to the document, so a page the view selects through the tree becomes
    // the current one. The other overrides just record.
    void SelectPageItem(CPageNode* page, int) override { m_doc->SetCurrentPage(page); }
    void Repaint() override { ++repaints; }
    void ShowCheckBoxes(int mode) override { checkBoxModes.push_back(mode); }
    void SelectAll() override { ++selectedAll; }
    void EnsurePageVisible(CPageNode* page) override { madeVisible.push_back(page); }
    void SetCurrentItem(CPageNode* page) override { currentItems.push_back(page); }

private:
    CTW2Doc1* m_doc;
};

TEST_F(InitialUpdateTest, ThePageTreeShowsBookmarkBoxesAndMarksTheCurrentPage) {
    // The boxes are left out when the setting is 0 and the document is local. A missing entry
    // counts as visible, and its case comes first because the following ones write the entry.
    struct Case {
        bool remote;
        int visibleSetting;  // -1: never written
        bool boxes;
    } cases[] = {{false, -1, true}, {false, 0, false}, {true, 0, true}, {false, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remote << " " << c.visibleSetting);
        host = FrameHost();
        if (c.visibleSetting >= 0) WriteProfileInt("Bookmarks", "Visible", c.visibleSetting);
        CTW2Doc1* doc = MakePages(3);
        RecordingTree tree(doc);
        doc->m_pPageTree = &tree;
        doc->m_bRemote = c.remote;
        Open(doc);
        // With boxes, exactly one call with mode 1 is expected, even where the setting is 2;
        // without them, no call at all.
        EXPECT_EQ(tree.checkBoxModes, c.boxes ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(tree.currentItems, std::vector<CPageNode*>{doc->GetCurrentPage()});
        // The tree lives just for this round of the loop. The view is deleted and the document's
        // pointer cleared before the tree goes, so neither is left pointing at it.
        view.reset();
        doc->m_pPageTree = nullptr;
    }
}

TEST_F(InitialUpdateTest, ThePendingPageIsScrolledToAndMarkedInThePageTree) {
    host.pendingPage = 2;
    CTW2Doc1* doc = MakePages(3);
    RecordingTree tree(doc);
    doc->m_pPageTree = &tree;
    Open(doc);
    CPageNode* second = doc->GetDocumentModel()->GetPageByIndex(2);
    EXPECT_EQ(doc->GetCurrentPage(), second);
    EXPECT_EQ(tree.madeVisible, std::vector<CPageNode*>{second});
    // Calling back() on an empty vector is undefined, hence the fatal check. Just the last mark is
    // compared, as an earlier one may have been made before the jump.
    ASSERT_FALSE(tree.currentItems.empty());
    EXPECT_EQ(tree.currentItems.back(), second);
    view.reset();
    doc->m_pPageTree = nullptr;
}

TEST_F(InitialUpdateTest, ExportingThePageListSelectsEveryPageFirst) {
    host.actions.exportPageList = true;
    CTW2Doc1* doc = MakePages(3);
    RecordingTree tree(doc);
    doc->m_pPageTree = &tree;
    Open(doc);
    // Exactly one selection of the whole tree is expected, in a document of three pages, and the
    // exit command still follows the export.
    EXPECT_EQ(tree.selectedAll, 1);
    EXPECT_TRUE(host.Posted(ID_APP_EXIT));
    view.reset();
    doc->m_pPageTree = nullptr;
}

// A history pane that keeps the texts it is given.
class TextHistory : public IHistoryPane {
public:
    std::vector<std::pair<CPageNode*, std::string>> entries;
    void Clear() override { entries.clear(); }
    // Stores an empty text, so a page entered through this call instead of AddTitledEntry would
    // fail a test that expects a title.
    void AddEntry(CPageNode* page) override { entries.emplace_back(page, ""); }
    void AddTitledEntry(CPageNode* page, const CString& text) override {
        entries.emplace_back(page, text.str());
    }
    bool TakeLastEntry(CPageNode*&) override { return false; }
    int GetEntryTitles(std::vector<CString>&, int) override { return 0; }
    void GoToEntry(int) override {}
    void Forward() override {}
    void Back() override {}
};

TEST_F(InitialUpdateTest, APageWithoutTitleEntersTheHistoryByItsNumber) {
    CTW2Doc1* doc = MakePages(4);
    CDocumentModel* model = doc->GetDocumentModel();
    // Page 2 alone has a title, so it is the one case to return its own text; the others fall back
    // on their index, as in "Page 3".
    model->GetPageByIndex(2)->SetTitle("S-201 Framing");
    Open(doc);
    struct Case {
        int index;
        const char* text;
    } cases[] = {{3, "Page 3"}, {2, "S-201 Framing"}, {4, "Page 4"}, {1, "Page 1"}};
    for (const Case& c : cases) {
        CPageNode* page = model->GetPageByIndex(c.index);
        EXPECT_EQ(CTW2View1::HistoryEntryText(doc, page).str(), c.text);
    }
    // The history receives the text with the page.
    TextHistory history;
    EXPECT_EQ(CTW2View1::HistoryEntryText(doc, nullptr).str(), "");
    // Installed after the first display, so that nothing entered while opening is in the list.
    doc->m_pHistory = &history;
    view->OnShowPage(true, model->GetPageByIndex(3));
    // With false the page is not entered, which is why a single entry is expected after two calls.
    view->OnShowPage(false, model->GetPageByIndex(2));
    // The history is a local object while the view lives on until TearDown, so the document must
    // let go of it here.
    doc->m_pHistory = nullptr;
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(history.entries[0].first, model->GetPageByIndex(3));
    EXPECT_EQ(history.entries[0].second, "Page 3");
}

// A closing document detaches its view and is gone before the view is deleted.
TEST(PageViewClosing, AViewOutlivingItsDocumentLeavesTheDocumentAlone) {
    // This test runs outside the fixture, so it registers the factories itself and controls the
    // order in which the document and the view go.
    RegisterPageDataFactories();
    auto doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    doc->SetCurrentPage(root->InsertNewPage(position, kPageKind, "", kInsertLastChild));
    auto view = std::make_unique<CTW2View1>();
    view->AttachDocument(doc.get());
    view->resize(200, 100);
    view->OnSize(200, 100);
    view->OnInitialUpdate();
    // Attaching works both ways: the document knows its view too, so the link has to be undone
    // before either of them is deleted.
    ASSERT_EQ(doc->GetView(), view.get());
    // Must come before the document is deleted, or the view would keep a pointer to freed memory
    // for the resize and the paint that follow.
    view->AttachDocument(nullptr);
    doc.reset();
    view->OnSize(300, 200);
    // Grabbing makes the view paint itself, so this covers drawing without a document as well as
    // resizing without one.
    EXPECT_FALSE(view->grab().isNull());
    view.reset();
}

}  // namespace
