/*
 * Drives the batch commands against a real application and frame, either as lines of a job file or
 * by calling the command object directly. BatchProgram counts the documents made, answers the
 * questions and holds the list of saved files. Steps such as saving, menu making and directory
 * reading are replaced through the functions in BatchServices(), which the tests set after
 * building the program and its destructor resets. Most checks compare the number of documents made
 * with the number still open, since several commands make a document only to close it again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <filesystem>

#include "app/startup/BatchCommands.h"
#include "app/tests/AppTestSupport.h"
#include "app/windows/FileDialogs.h"
#include "foundation/ErrorCodes.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// The program with its frame shown, making documents of one kind and counting them.
template <class Doc>
struct BatchProgram {
    // The application is declared before the frame, so the frame is destroyed first and the
    // application outlives it.
    CTarnwell2App app;
    std::unique_ptr<CMainFrame> frame;
    CDocTemplate* tmpl = nullptr;
    CStringArray saved;  // the application's saved-document list
    int made = 0;
    std::function<void()> onMake;  // runs as each document is made
    // The scope below refers to this answerer and must therefore be declared after it, so that it
    // is destroyed before it.
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};

    BatchProgram() {
        EXPECT_TRUE(CTarnwell2App::LoadResources());
        app.WriteStartupDefaults();
        frame = std::make_unique<CMainFrame>();
        app.m_pMainWnd = frame.get();
        EXPECT_TRUE(frame->Create());
        // The factory captures this, so the object must stay where it was built. The count and
        // onMake come before the document's constructor, which lets a test see the settings in
        // force at that moment.
        tmpl = app.AddDocTemplate(std::make_unique<CDocTemplate>(
            177,
            [this]() -> std::unique_ptr<CDocument> {
                ++made;
                if (onMake) onMake();
                return std::make_unique<Doc>();
            },
            [](CMDIFrameWnd*) { return new CMDIChildWnd; }, [] { return new CPlainView; }));
        tmpl->SetMainFrame(frame.get());
        frame->show();
        QCoreApplication::processEvents();
    }
    // The services are shared by the whole process, and the tests put in lambdas that refer to
    // their own local variables. Without this reset a later test could call one whose variables
    // are gone.
    ~BatchProgram() { BatchServices() = CBatchServices(); }

    // Each run overwrites the same job.txt. No event loop is running here, and Qt delivers
    // deferred deletions only when asked for by type, so they are flushed by hand before the
    // caller counts what is left.
    void Run(const std::string& text) {
        auto file = zem::testing::TestEnvironment::TempFolder() / "job.txt";
        zem::testing::WriteFile(file, text);
        Commands().RunFile(file.string());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A new command object is made for each call, but each works on the same application and saved
    // list, so results add up over several runs.
    CAppBatchCommands Commands() { return CAppBatchCommands(app, saved); }
    // Null means none as well as two or more, so a check against null proves that exactly one
    // document is open.
    CDocument* Only() const { return tmpl->GetDocumentCount() == 1 ? app.GetFirstDocument() : nullptr; }
    int NotAvailableMessages(const char* feature) const {
        int n = 0;
        for (const auto& m : answerer.messages)
            if (m.text == CString(feature) + " is not available yet in this version.") ++n;
        return n;
    }
};

using PlainProgram = BatchProgram<CPlainDoc>;
using DocProgram = BatchProgram<CTW2Doc1>;

}  // namespace

TEST(BatchCommands, LinesActOnTheCurrentDocumentOfTheProgram) {
    PlainProgram p;
    p.Run("OpenDoc,/jobs/a.zemFR\nSetDocFilename,/jobs/b.twd\nSetDocTitle,Estimate\n");
    CDocument* doc = p.Only();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Estimate");
    EXPECT_EQ(doc->GetPathName(), "/jobs/b.twd");
    EXPECT_EQ(p.frame->GetCurrentDocument(), doc);

    // A document that is closed is gone for the following lines.
    p.Run("closedocument\nSetDocTitle,After\nNewDoc\n");
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 0);
    // Still the one from the first run: the title line made no document to act on, and neither did
    // NewDoc without a value.
    EXPECT_EQ(p.made, 1);
    EXPECT_TRUE(p.answerer.messages.empty());
}

TEST(BatchCommands, ExitEndsTheProgramAndTheRun) {
    PlainProgram p;
    // Three opens tell the outcomes apart: 0 made would mean the exit cut in at once, 3 that it
    // was ignored.
    p.Run("ExitZembrix\nOpenDoc,/jobs/a.zemFR\nOpenDoc,/jobs/b.zemFR\nOpenDoc,/jobs/c.zemFR\n");
    // The exit posted after the first line runs in the pump after the second; nothing runs after it.
    EXPECT_FALSE(p.frame->isVisible());
    EXPECT_EQ(p.made, 1);
}

TEST(BatchCommands, SaveAsZemFRWritesTheTaggedFormatBesideTheDocument) {
    DocProgram p;
    p.Run("OpenDoc\nNewDoc\n");  // no value and no document: nothing
    EXPECT_EQ(p.made, 0);
    p.app.OnFileNew();
    ASSERT_NE(p.Only(), nullptr);
    const auto folder = zem::testing::TestEnvironment::TempFolder();
    // The name has two dots to show that only the last extension is replaced: plan.old.twd becomes
    // plan.old.zemFR, not plan.zemFR.
    const std::string plan = (folder / "plan.old.twd").string();
    p.Run("SetDocFilename," + plan + "\nSaveAsZemFR,2011\n");
    const std::string written = (folder / "plan.old.zemFR").string();
    ASSERT_EQ(p.saved.GetSize(), 1);
    EXPECT_EQ(p.saved[0], written);
    EXPECT_EQ(zem::testing::ReadFile(written).substr(0, 10), "ZX20002011");

    // Through the writer's seam: the kind and code of the tagged binary format.
    struct Saved {
        CString path;
        int kind, code;
    };
    std::vector<Saved> saved;
    // Returning false plays a failed save, while the arguments are recorded for the checks.
    BatchServices().saveToFile = [&](CTW2Doc1&, const CString& path, int kind, int code) {
        saved.push_back({path, kind, code});
        return false;
    };
    // No value is given this time, and the code must still come out as 2011.
    p.Run("SaveAsZemFR\n");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].path, written.c_str());
    EXPECT_EQ(saved[0].kind, 2);
    EXPECT_EQ(saved[0].code, 2011);
    EXPECT_EQ(p.saved.GetSize(), 1);  // a failed save is not listed
}

TEST(BatchCommands, HotspotMenusAreMadeForEachTopFolderInOrder) {
    DocProgram p;
    p.app.OnFileNew();
    auto* doc = dynamic_cast<CTW2Doc1*>(p.Only());
    ASSERT_NE(doc, nullptr);
    CPageNode* root = doc->GetDocumentModel()->GetRoot();
    ASSERT_NE(root, nullptr);
    // The top level mixes what counts and what does not: Cover is a page, while North is of the
    // other folder kind and must be treated like East and West.
    for (auto [kind, title] : {std::pair{kFolderKind, "East"}, std::pair{kPageKind, "Cover"},
                               std::pair{kFolderKind, "West"}, std::pair{kZemFolderKind, "North"}}) {
        auto node = std::make_unique<CPageNode>(kind, title);
        CPageNode* added = root->InsertPage(node, kInsertLastChild);
        // East and West each get a folder inside, which must not receive a menu of its own.
        if (kind == kFolderKind) {
            auto inner = std::make_unique<CPageNode>(kFolderKind, std::string(title) + " inner");
            added->InsertPage(inner, kInsertLastChild);
        }
    }
    // Without a page tree whose pages were shown the page tree's own menus make nothing and say nothing.
    p.Run("CreateHotspotMenus\n");
    EXPECT_EQ(p.NotAvailableMessages("Hotspot menus"), 0);
    EXPECT_TRUE(p.answerer.messages.empty());

    std::vector<std::string> menus;
    BatchServices().createHotspotMenus = [&](CTW2Doc1&, CPageNode* folder, int mode) {
        menus.push_back(folder->GetTitle() + ":" + std::to_string(mode));
    };
    p.Run("CreateHotspotMenus\n");
    // Four nodes stand at the top and two folders below them; without Cover and the inner two,
    // three remain, in the order of insertion and each with mode 1.
    EXPECT_EQ(menus, (std::vector<std::string>{"East:1", "West:1", "North:1"}));
}

TEST(BatchCommands, BatchFileForATreeIsWrittenByANewDocumentThatThenCloses) {
    DocProgram p;
    std::vector<CString> folders;
    BatchServices().writeDirectoryBatchFile = [&](CTW2Doc1&, const CString& folder) {
        folders.push_back(folder);
        return folder + "/tree.txt";
    };
    // No answer is queued yet, so the folder question counts as cancelled. That nothing was made
    // shows that the question comes before the document.
    p.Commands().SaveDirectoryTreeAs();  // cancelled: nothing
    EXPECT_EQ(p.made, 0);
    p.answerer.QueueFileAnswer("/jobs/tree");
    p.Commands().SaveDirectoryTreeAs();
    // The command was called directly and not through Run, so the closed document's deferred
    // deletions have to be flushed here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(folders, (std::vector<CString>{"/jobs/tree"}));
    EXPECT_EQ(p.made, 1);
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 0);
}

TEST(BatchCommands, OpenDirectoryMakesItsDocumentUnderProjectLocationTwo) {
    DocProgram p;
    CProfile& profile = CProfile::Application();
    // 4 plays the user's own setting. It differs from the temporary 2 and from the default 0 used
    // in the reads, so a setting lost or left behind would show.
    profile.WriteProfileInt("Project Location Options", "Establish Project Location", 4);
    // -1 is no value the test stores, so it would reveal a callback that never ran.
    int locationWhileMaking = -1;
    int locationAtNew = -1;
    p.onMake = [&] {
        locationAtNew = profile.GetProfileInt("Project Location Options", "Establish Project Location", 0);
    };
    CBatchServices::OpenDirectoryChoice asked;
    BatchServices().openDirectoryOptions = [&](CBatchServices::OpenDirectoryChoice& choice) {
        choice.directory = "/jobs/tree";
        choice.menuPages = 1;
        return true;
    };
    BatchServices().createProjectFromDirectory = [&](CTW2Doc1&,
                                                     const CBatchServices::OpenDirectoryChoice& c) {
        asked = c;
        // By the time the project is created the setting is back at 4, so the 2 must not be relied
        // on in this step.
        locationWhileMaking =
            profile.GetProfileInt("Project Location Options", "Establish Project Location", 0);
        return CString();  // nothing written: nothing opens
    };
    p.Commands().OpenDirectory();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked.directory, "/jobs/tree");
    EXPECT_EQ(asked.menuPages, 1);
    EXPECT_EQ(locationAtNew, 2);
    EXPECT_EQ(locationWhileMaking, 4);  // 2 only while the empty document was made
    EXPECT_EQ(profile.GetProfileInt("Project Location Options", "Establish Project Location", 0), 4);
    // The one document made is the empty one that did the work, and it is closed again.
    EXPECT_EQ(p.made, 1);
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 0);
}

TEST(BatchCommands, OpenDirectoryConvertsThePdfDocumentsForConvertOneAndForTwoAnsweredYes) {
    DocProgram p;
    CProfile& profile = CProfile::Application();
    const auto folder = zem::testing::TestEnvironment::TempFolder() / "opendir";
    std::filesystem::create_directories(folder);
    const std::string written = (folder / "tree.zemFR").string();
    {
        // A real file is written for OpenDirectory to open, with the same kind 2 and code 2011
        // that SaveAsZemFR uses.
        CDocumentModel model;
        model.CreateRoot();
        ASSERT_EQ(model.Save(written.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
    BatchServices().openDirectoryOptions = [](CBatchServices::OpenDirectoryChoice&) { return true; };
    BatchServices().createProjectFromDirectory = [&](CTW2Doc1&, const CBatchServices::OpenDirectoryChoice&) {
        return CString(written.c_str());
    };
    int finished = 0;
    // The count of these calls is how the test sees whether the conversion was carried out.
    BatchServices().finishOpenDirectory = [&](CTW2Doc1&) { ++finished; };
    // Reports success without writing, so the file made above stays the same for each case.
    BatchServices().saveToFile = [](CTW2Doc1&, const CString&, int, int) { return true; };
    const struct {
        int convert;
        int answer;  // to "convert ALL PDF documents", 0 when it is not asked
        bool converted;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, IDYES, true}, {2, IDNO, false}};
    // The cases share one program, so the messages and the count are cleared in each round to hold
    // only its own.
    for (const auto& c : cases) {
        profile.WriteProfileInt("PDF Options", "Convert", c.convert);
        p.answerer.messages.clear();
        // An answer is queued only where the question is expected, so none is left over for a
        // later case.
        if (c.answer) p.answerer.QueueMessageAnswer(c.answer);
        finished = 0;
        p.Commands().OpenDirectory();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(finished, c.converted ? 1 : 0) << c.convert << " " << c.answer;
        EXPECT_EQ(p.answerer.messages.size(), c.answer ? 1u : 0u) << c.convert;
        if (c.answer) {
            EXPECT_EQ(p.answerer.messages[0].text,
                      "Do you want to convert ALL\r\nPDF documents to TIFF documents?");
        }
        // Closes the opened document so that the next case starts without one; the pointer is null
        // if nothing was opened.
        for (CDocument* d : std::vector<CDocument*>{p.app.GetFirstDocument()})
            if (d) d->OnCloseDocument();
    }
    // Without the options seam the program's own dialog asks; Cancel opens nothing.
    BatchServices().openDirectoryOptions = nullptr;
    p.answerer.dialogs.clear();
    // The cases above have already raised the count, so it is compared with its value now and not
    // with 0.
    const int made = p.made;
    p.Commands().OpenDirectory();
    EXPECT_EQ(p.answerer.dialogs, std::vector<UINT>{867});
    EXPECT_EQ(p.made, made);
}
