/*
 * Drives the main frame's collaboration features through a real frame and reads the results back
 * from menus, control bars, profile values, files and recorded messages. The fixture puts an
 * answerer in place first and then starts the program, so that message boxes and file choices are
 * met by queued answers. Tests load small menus written as resource text, let the frame react to
 * the change, and compare the File and Options popups as lists of ids. Dialogs are replaced by
 * lambdas given to SetDocServiceDialogs, and these must be set before the command that uses them
 * runs. Two tests need no program and call the link functions directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "app/frame/CollabLink.h"
#include "app/tests/AppTestSupport.h"
#include "foundation/security/DocScrambler.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/BarIds.h"
#include "resources/CommandIds.h"

namespace fs = std::filesystem;

namespace {

// Matches the whole popup title, ampersand included, so "File" would not find "&File". The result
// is null when no title matches, and callers look the popup up again after each menu load instead
// of keeping the pointer.
QMenu* Popup(CMainFrame& frame, const char* text) {
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu() && a->text() == text) return a->menu();
    return nullptr;
}

// The menu as ids, 0 for a separator.
std::vector<UINT> Ids(QMenu* menu) {
    // An action without a numeric id also reads as 0, because an empty QVariant converts to 0, so
    // it would look like a separator in the expected lists.
    std::vector<UINT> ids;
    for (QAction* a : menu->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toUInt());
    return ids;
}

// A failed ASSERT leaves only this helper, not the test that called it. The text needs an END for
// each of its own popups; the END that closes the menu is added here.
void LoadTestMenu(CMainFrame& frame, UINT id, const char* text) {
    ASSERT_TRUE(CResourceTable::Instance().LoadMenusText(QString("MENU %1\n%2END\n").arg(id).arg(text)))
        << CResourceTable::Instance().Error().toStdString();
    ASSERT_TRUE(frame.LoadFrameMenu(id));
    QCoreApplication::processEvents();  // the frame adds its collaboration entries after a menu change
}

class CollabTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the program goes first and can still reach the
    // answerer while it shuts down. Moving program above scope would let it start without the
    // queued answers.
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    Program program;
    CMainFrame& frame = *program.frame;
};

}  // namespace

TEST_F(CollabTest, ProjectsItemGoesBelowOpenOnce) {
    // The load already handles pending events, so the two direct calls below must also cope with
    // an entry that may be there.
    LoadTestMenu(frame, 9901,
                 "POPUP &File\n ITEM 57600 &New\\tCtrl+N\n ITEM 57601 &Open...\\tCtrl+O\n SEPARATOR\n"
                 " ITEM 57665 E&xit\nEND\n");
    frame.InsertHubProjectsMenuItem();
    frame.InsertHubProjectsMenuItem();
    QMenu* file = Popup(frame, "&File");
    ASSERT_TRUE(file);
    // The new entry stands at position 2, straight after Open at position 1 and before the
    // separator, and appears once in spite of the repeated calls.
    EXPECT_EQ(Ids(file), (std::vector<UINT>{57600, 57601, ID_MANAGE_PROJECTS, 0, 57665}));
    // Positions count from 0, and -1 stands for no match.
    EXPECT_EQ(CMainFrame::FindMenuItemByText(file, "Zembrix Hub Projects...\tAlt+C"), 2);
    EXPECT_EQ(CMainFrame::FindMenuItemByText(file, "&Open...\tCtrl+O"), 1);
    // Whole texts only: without its key hint or with another case the item is not the same.
    EXPECT_EQ(CMainFrame::FindMenuItemByText(file, "&Open..."), -1);
    EXPECT_EQ(CMainFrame::FindMenuItemByText(file, "&open...\tCtrl+O"), -1);

    // A File menu without Open gets nothing.
    LoadTestMenu(frame, 9902, "POPUP &File\n ITEM 57665 E&xit\nEND\n");
    EXPECT_EQ(Ids(Popup(frame, "&File")), (std::vector<UINT>{57665}));
}

TEST_F(CollabTest, FileMenuGetsTheEntriesThatFitTheDocument) {
    // The document must be open first, since without one the File menu gets no such entries, as
    // the next test shows.
    ASSERT_TRUE(program.Open());
    struct Case {
        const char* name;
        const char* file;
        std::vector<UINT> expected;
    };
    // In the first case Open brings in the projects entry, and the copy entry is followed by a
    // separator and the send entry. An entry 34170 that is already there stops the send entry from
    // being added. When its text says Return, an export entry follows it, unless the menu has one
    // further down, as in the last case.
    const Case cases[] = {
        {"copy only",
         " ITEM 57601 &Open...\\tCtrl+O\n ITEM 34054 Copy Document for Off-line Viewing...\n ITEM 57665 "
         "E&xit\n",
         {57601, ID_MANAGE_PROJECTS, 34054, 0, ID_SEND_TO_HUB, 57665}},
        {"send present",
         " ITEM 34054 Copy Document for Off-line Viewing...\n ITEM 34170 Send Document to Zembrix Hub...\n",
         {34054, 34170}},
        {"return without export",
         " ITEM 34170 Return Document to Zembrix Hub...\n ITEM 57665 E&xit\n",
         {34170, ID_EXPORT_HUB_DOCUMENT, 57665}},
        {"return with export",
         " ITEM 34170 Return Document to Zembrix Hub...\n ITEM 57665 E&xit\n"
         " ITEM 34211 Export Zembrix Hub Document\n",
         {34170, 57665, 34211}},
    };
    // Raised before use, so the four cases load as menus 9911 to 9914 and none replaces the text
    // of another.
    UINT id = 9910;
    for (const Case& c : cases) {
        LoadTestMenu(frame, ++id, (std::string("POPUP &File\n") + c.file + "END\n").c_str());
        frame.UpdateCollabMenuItems();  // a second call adds nothing more
        EXPECT_EQ(Ids(Popup(frame, "&File")), c.expected) << c.name;
    }
}

TEST_F(CollabTest, NoDocumentNoFileEntriesButTheOptionsItemOnTheMainMenus) {
    const char* menu =
        "POPUP &File\n ITEM 34054 Copy Document for Off-line Viewing...\nEND\n"
        "POPUP &Options\n ITEM 33923 General\nEND\n";
    // The number decides here: the same text loaded as 9920 further down gets no collaboration
    // entry under Options.
    LoadTestMenu(frame, IDR_OPTIONS_MENU_754, menu);
    frame.UpdateCollabMenuItems();
    EXPECT_EQ(Ids(Popup(frame, "&File")), (std::vector<UINT>{34054}));
    QMenu* options = Popup(frame, "&Options");
    EXPECT_EQ(Ids(options), (std::vector<UINT>{33923, ID_OPTIONS_COLLAB}));
    EXPECT_EQ(options->actions().back()->text(), "Zembrix Hub");

    // Other menus with an Options menu do not get it.
    LoadTestMenu(frame, 9920, menu);
    EXPECT_EQ(Ids(Popup(frame, "&Options")), (std::vector<UINT>{33923}));

    // The program's own menus do, once, whenever the frame loads them.
    ASSERT_TRUE(frame.LoadFrameMenu(IDR_MAINFRAME));
    QCoreApplication::processEvents();
    // The event handling above has already given the frame its chance to add the entry, so this
    // call checks that a repeat leaves the count at 1.
    frame.UpdateCollabMenuItems();
    std::vector<UINT> ids = Ids(Popup(frame, "&Options"));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ID_OPTIONS_COLLAB), 1);
    EXPECT_EQ(ids.back(), ID_OPTIONS_COLLAB);
}

TEST_F(CollabTest, OrderingLayoutsKeepTheWindowMaximised) {
    frame.ShowOrderMenu();  // no document: nothing changes
    EXPECT_EQ(frame.GetMenuId(), IDR_MAINFRAME);

    CDocument* doc = program.Open();
    ASSERT_TRUE(doc);
    CMDIChildWnd* child = doc->GetFirstView()->GetParentFrame();
    // Maximised before the layout changes, so that IsZoomed afterwards tells whether the state
    // survived. The second half restores the window first and expects the opposite.
    child->MDIMaximize();
    frame.ShowOrderMenu();
    EXPECT_EQ(frame.GetMenuId(), IDR_ORDER_MENU);
    EXPECT_TRUE(child->IsZoomed());
    EXPECT_TRUE(frame.ShoppingCartBar().IsVisible());
    EXPECT_FALSE(frame.DownloadBar().IsVisible());
    for (CControlBar* b : std::initializer_list<CControlBar*>{
             &frame.FileBar(), &frame.ToolsBar(), &frame.MarkUpBar(), &frame.InfoBar(), &frame.ScaleBar()})
        EXPECT_FALSE(b->IsVisible());
    EXPECT_TRUE(frame.PageBar().IsVisible());
    QMenu* file = Popup(frame, "&File");
    ASSERT_TRUE(file);
    // No collaboration entry appears although a document is open: this menu has neither Open nor
    // the entries 34054 and 34170 that the additions depend on.
    EXPECT_EQ(Ids(file), (std::vector<UINT>{34065, 34066, 34067, 34068, 34070, 57665}));

    child->MDIRestore();
    frame.ShowDownloadOrderMenu();
    EXPECT_FALSE(child->IsZoomed());
    EXPECT_FALSE(frame.ShoppingCartBar().IsVisible());
    EXPECT_TRUE(frame.DownloadBar().IsVisible());
}

TEST_F(CollabTest, UpdatingAProjectWritesItsScrambledLinkFileAndOpensIt) {
    CString selection;
    // Stands in for the projects dialog: it hands back the project id through its argument, and
    // the result 3 leads to a file that starts with "UPDAT ".
    frame.SetDocServiceDialogs({.collabProjects = [](CString& s) {
        s = "1234";
        return 3;
    }});
    frame.OnManageProjects();
    CString path = GetProgramDirectory() + "temp1234.zemFR";
    std::string bytes = zem::testing::ReadFile(path.str());
    // The first six characters, a five-letter word and a space, are stored readable. Stopping here
    // on a mismatch also keeps the substr(6) below from running on a file that is too short.
    ASSERT_EQ(bytes.substr(0, 6), "UPDAT ");
    std::string link = bytes.substr(6);
    // Works in place on the buffer and keeps its length. The header has to be cut off first,
    // because only the part after it is scrambled.
    CDocScrambler("2011", "").Apply(link.data(), link.size());
    // The text ends right after "mostrecent~", the form a link has when the two optional fields
    // are not both given.
    EXPECT_EQ(link, "http://" + GetApp()->GetCollabServerAddress().str() + "\r\nCOLLAB~1234~mostrecent~");
    EXPECT_TRUE(frame.FindOpenDocument(path));
}

TEST(CollabLink, TextCarriesTheOptionalFieldsOnlyTogether) {
    // With both "A" and "B" the line ends in "~v2~A~B~". If either is empty the other is dropped
    // too, so a reader does not meet one field alone.
    EXPECT_EQ(BuildCollabLinkText("hub", "77", "v2", "A", "B"), "http://hub\r\nCOLLAB~77~v2~A~B~");
    EXPECT_EQ(BuildCollabLinkText("hub", "77", "v2", "A", ""), "http://hub\r\nCOLLAB~77~v2~");
    EXPECT_EQ(BuildCollabLinkText("hub", "77", "v2", "", "B"), "http://hub\r\nCOLLAB~77~v2~");
    std::string file = BuildCollabLinkFile("QUEST", "abc");
    // Six header characters and the three of "abc" make 9, so scrambling adds no bytes.
    ASSERT_EQ(file.size(), 9u);
    EXPECT_EQ(file.substr(0, 6), "QUEST ");
    EXPECT_NE(file.substr(6), "abc");  // scrambled
}

TEST(CollabLink, ProjectIdsThatCannotBecomeFileNamesAreRefused) {
    struct Case {
        const char* id;
        bool valid;
    };
    // The id becomes part of a file name, hence no separators, dots, colons, blanks or line ends.
    // Windows device names are refused in either case, yet "COM" without a digit passes because it
    // is not a device.
    const Case cases[] = {
        {"1234", true},     {"Job-42_a", true}, {"", false},       {"..", false},
        {"../1234", false}, {"a/b", false},     {"a\\b", false},   {"CON", false},
        {"nul", false},     {"com1", false},    {"LPT9", false},   {"COM", true},
        {"12 34", false},   {"x.zemFR", false}, {"1234\n", false}, {"C:1234", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidProjectId(c.id), c.valid) << c.id;
    // Digits alone are fine, as "1234" shows, so it is the length of 65 that is refused here.
    EXPECT_FALSE(IsValidProjectId(CString(std::string(65, '7'))));
}

TEST_F(CollabTest, AnInvalidProjectIdWritesNothing) {
    // Subtracting iterators is not possible for a directory, so distance walks it to the end and
    // gives the number of entries directly in the folder.
    auto before =
        std::distance(fs::directory_iterator(GetProgramDirectory().str()), fs::directory_iterator());
    EXPECT_FALSE(frame.OpenCollabProjectLink("../../evil", "mostrecent", "", "", "UPDAT", nullptr));
    // The id is a valid one this time; the call is refused because of the word "RUN".
    EXPECT_FALSE(frame.OpenCollabProjectLink("1234", "mostrecent", "", "", "RUN", nullptr));
    auto after = std::distance(fs::directory_iterator(GetProgramDirectory().str()), fs::directory_iterator());
    EXPECT_EQ(after, before);
    ASSERT_FALSE(answerer.messages.empty());
    // Find gives the position or -1, so any value from 0 up means that the words occur somewhere
    // in the message.
    EXPECT_GE(answerer.messages[0].text.Find("not valid"), 0);
    EXPECT_EQ(GetApp()->CountOpenDocuments(), 0);
}

TEST_F(CollabTest, ResetToolbarVisibilityWritesTheDefaults) {
    // Both values start as the opposite of their defaults, so a reset that wrote nothing would
    // leave Measure at YES and File at NO and fail.
    GetApp()->WriteProfileString("Toolbar Visibility", "Measure", "YES");
    GetApp()->WriteProfileString("Toolbar Visibility", "File", "NO");
    frame.OnResetToolbarVisibility();
    const char* const expected[][2] = {{"PageBar", "YES"}, {"InfoBar", "NO"},       {"ScaleBar", "YES"},
                                       {"File", "YES"},    {"Edit", "NO"},          {"View", "YES"},
                                       {"Zoom", "YES"},    {"Measure", "NO"},       {"Modify", "YES"},
                                       {"Hotspot", "YES"}, {"Annotation", "YES"},   {"MarkUp", "YES"},
                                       {"PrintBar", "NO"}, {"Authentication", "NO"}};
    // A name the reset did not write reads back as "?" and matches neither YES nor NO.
    for (const auto& row : expected)
        EXPECT_EQ(GetApp()->GetProfileString("Toolbar Visibility", row[0], "?"), row[1]) << row[0];
}

TEST_F(CollabTest, ProjectCommandsWithoutTheirDialogsSayTheyAreNotAvailable) {
    frame.ExecuteCommand(ID_MANAGE_PROJECTS);
    frame.ExecuteCommand(ID_MY_PROJECTS);
    frame.ExecuteCommand(ID_SPECIAL_FUNCTIONS);
    frame.ExecuteCommand(ID_CONVERT_PREDECESSOR);
    // Fatal, because the loop below would pass without checking anything if no message had come.
    // Each of the four commands must report once.
    ASSERT_EQ(answerer.messages.size(), 4u);
    for (const auto& m : answerer.messages) EXPECT_GE(m.text.Find("not available yet"), 0) << m.text.str();
}

TEST_F(CollabTest, MyProjectsJumpsToTheChosenDocument) {
    // The content is a single letter, so the test covers the jump to the chosen path and not the
    // reading of a real document.
    fs::path doc =
        zem::testing::WriteFile(zem::testing::TestEnvironment::Root() / "Jobs" / "Tower.zemFR", "x");
    frame.SetDocServiceDialogs({.myProjects = [&](CString& s) {
        s = doc.string();
        return IDOK;
    }});
    frame.ExecuteCommand(ID_MY_PROJECTS);
    EXPECT_TRUE(frame.FindOpenDocument(doc.string()));
}

namespace {

// Holds one file for each rule of the conversion: a plain one, one in a subfolder with its
// extension in capitals, one of another type, and one whose new name is already taken.
// Constructing it writes the files again; removing them is left to the test.
struct ConversionTree {
    fs::path root = zem::testing::TestEnvironment::Root() / "old";
    ConversionTree() {
        zem::testing::WriteFile(root / "a.twd", "A");
        zem::testing::WriteFile(root / "sub" / "b.TWD", "B");
        zem::testing::WriteFile(root / "notes.pdf", "P");
        zem::testing::WriteFile(root / "d.twd", "D");
        zem::testing::WriteFile(root / "d.zemFR", "saved work");
    }
};

}  // namespace

TEST_F(CollabTest, PredecessorConversionConvertsTheTreeAndDeletesOnlyWhatWasSaved) {
    for (bool deleteOriginals : {true, false}) {
        ConversionTree tree;
        std::vector<std::string> converted;
        // Acts as a successful save: it notes the target relative to the tree, with forward
        // slashes on every platform, and writes the file so that the new document really exists.
        frame.SetDocServiceDialogs({.convertToCurrent = [&](CDocument*, const CString& target) {
            converted.push_back(fs::path(target.str()).lexically_relative(tree.root).generic_string());
            zem::testing::WriteFile(target.str(), "converted");
            return true;
        }});
        answerer.messages.clear();
        // Both answers must be queued before the command, which asks while it runs: whether to
        // delete the originals, and which folder to convert.
        answerer.QueueMessageAnswer(deleteOriginals ? IDYES : IDNO);
        answerer.QueueFileAnswer(CString(tree.root.string()));
        frame.OnConvertPredecessorDocuments();
        // The file d is missing because d.zemFR exists, and notes.pdf because of its type. The
        // upper-case b.TWD is converted like the others.
        EXPECT_EQ(converted, (std::vector<std::string>{"a.zemFR", "sub/b.zemFR"}));
        EXPECT_EQ(fs::exists(tree.root / "a.twd"), !deleteOriginals);
        EXPECT_EQ(fs::exists(tree.root / "sub" / "b.TWD"), !deleteOriginals);
        // An existing document of the new name is never written over, and its original stays.
        EXPECT_EQ(zem::testing::ReadFile(tree.root / "d.zemFR"), "saved work");
        EXPECT_TRUE(fs::exists(tree.root / "d.twd"));
        EXPECT_EQ(GetApp()->CountOpenDocuments(), 0);
        // The next pass needs a new tree; an a.zemFR left over from this one would make a.twd
        // count as already converted.
        fs::remove_all(tree.root);
    }
}

TEST_F(CollabTest, AFailedSaveKeepsThePredecessorFile) {
    ConversionTree tree;
    // Reports a failed save. Deletion is answered with yes below, so the originals can only
    // survive because the result is respected.
    frame.SetDocServiceDialogs({.convertToCurrent = [](CDocument*, const CString&) { return false; }});
    answerer.QueueMessageAnswer(IDYES);
    answerer.QueueFileAnswer(CString(tree.root.string()));
    frame.OnConvertPredecessorDocuments();
    EXPECT_TRUE(fs::exists(tree.root / "a.twd"));
    EXPECT_TRUE(fs::exists(tree.root / "sub" / "b.TWD"));

    // Cancelling the folder choice converts nothing.
    bool called = false;
    frame.SetDocServiceDialogs(
        {.convertToCurrent = [&](CDocument*, const CString&) { return called = true; }});
    // No folder is queued this time, which acts as a cancelled choice. The files of the tree are
    // still there, so a conversion would have had something to work on.
    answerer.QueueMessageAnswer(IDYES);
    frame.OnConvertPredecessorDocuments();
    EXPECT_FALSE(called);
}

namespace {

// A document of the document class with one page, for the enable rules that look at pages.
class PagedDoc : public CTW2Doc1 {
public:
    // The base class has to set up the document first, as the page goes into its model. A root
    // that is already there is used again, and a failure of the base is passed on.
    bool OnNewDocument() override {
        if (!CTW2Doc1::OnNewDocument()) return false;
        CPageNode* root =
            GetDocumentModel()->GetRoot() ? GetDocumentModel()->GetRoot() : GetDocumentModel()->CreateRoot();
        CPageNode* position = nullptr;
        root->InsertNewPage(position, kPageKind, "Page 1", kInsertLastChild);
        return true;
    }
};

}  // namespace

TEST_F(CollabTest, OptionCommandsFollowTheCurrentDocument) {
    struct Case {
        UINT id;
        // The states are listed in the order the test goes through them. Scale units, for example,
        // change to true once there is a page, while page properties also need a selection.
        bool noDocument, plainDocument, pagedDocument, pagedWithSelection;
    };
    const Case cases[] = {
        {ID_OPTIONS_IMAGE, false, true, true, true},
        {ID_OPTIONS_MAGNIFIER, false, true, true, true},
        {ID_DOCUMENT_INFORMATION, false, true, true, true},
        {ID_OPTIONS_PRINT_BANNER, false, true, true, true},
        {ID_OPTIONS_PAGE_PROPERTIES, false, false, false, true},
        {ID_OPTIONS_SCALE_UNITS, false, false, true, true},
        {ID_OPTIONS_HOTSPOTS, true, true, true, true},
        {ID_PROJECTS_LOCATION, true, true, true, true},
        {ID_OPTIONS_COLLAB, true, true, true, true},
        {ID_TUTORIAL, true, true, true, true},
        {ID_MANAGE_PROJECTS, true, true, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(frame.UpdateCommand(c.id), c.noDocument) << c.id;
    CDocument* plain = program.Open();
    for (const Case& c : cases) EXPECT_EQ(frame.UpdateCommand(c.id), c.plainDocument) << c.id;
    // Closed before the paged document opens, so that the plain one cannot remain the current
    // document.
    plain->OnCloseDocument();

    // The application takes ownership of the template; the pointer returned is used only to finish
    // setting it up and to open the document.
    CDocTemplate* paged = GetApp()->AddDocTemplate(std::make_unique<CDocTemplate>(
        177, [] { return std::make_unique<PagedDoc>(); }, [](CMDIFrameWnd*) { return new CMDIChildWnd; },
        [] { return new CPlainView; }));
    paged->SetMainFrame(&frame);
    frame.show();
    CDocument* doc = paged->OpenDocumentFile("");
    ASSERT_TRUE(doc);
    frame.MDIClient()->setActiveSubWindow(doc->GetFirstView()->GetParentFrame());
    // The two remaining rounds say nothing if another document is current, so the test stops here
    // in that case.
    ASSERT_EQ(frame.GetCurrentDocument(), doc);
    bool selection = false;
    // The lambda refers to the variable, so setting it to true below changes the answer without
    // installing the dialogs again.
    frame.SetDocServiceDialogs({.pageTreeHasNonRootSelection = [&](CDocument*) { return selection; }});
    for (const Case& c : cases) EXPECT_EQ(frame.UpdateCommand(c.id), c.pagedDocument) << c.id;
    selection = true;
    for (const Case& c : cases) EXPECT_EQ(frame.UpdateCommand(c.id), c.pagedWithSelection) << c.id;
}
