// Hotspot actions of a document and the files its pages and attachments name: page jumps, programs run
// only after the user confirmed them, files and addresses handed to the desktop, sounds, the command
// words, document jumps, attachments in a private folder, page numbers and bookmarks.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "DocumentTestSupport.h"
#include "model/document/ExternalLauncher.h"
#include "model/library/ActionBlock.h"
#include "model/library/ImageBlock.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/WinApp.h"

namespace {
namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// Records what the document asks of the desktop; programs are found only where the test says.
class RecordingLauncher : public IExternalLauncher {
public:
    bool RunProgram(const CString& program, const std::vector<CString>& arguments) override {
        std::string line = "run " + program.str();
        for (const CString& a : arguments) line += " [" + a.str() + "]";
        events.push_back(line);
        if (onEvent) onEvent();
        return startable;
    }
    bool Open(const CString& pathOrUrl) override {
        events.push_back("open " + pathOrUrl.str());
        if (onEvent) onEvent();
        return true;
    }
    CString FindProgram(const CString& name) override {
        auto it = programs.find(name.str());
        return it == programs.end() ? CString() : CString(it->second.c_str());
    }
    std::vector<std::string> events;
    std::map<std::string, std::string> programs;
    std::function<void()> onEvent;
    bool startable = true;
};

// A host whose frame jumps and opens note windows.
class JumpingHost : public RecordingHost {
public:
    bool JumpToDocument(CTW2Doc1* from, const CString& path, bool closeCurrent, bool record) override {
        jumps.push_back(path.str());
        jumpedFrom = from;
        closed = closeCurrent;
        recorded = record;
        return true;
    }
    bool OpenNoteWindow(CTW2Doc1*, CEntity* note) override {
        notes.push_back(note);
        return true;
    }
    bool ShowInternalHtmlWindow(CTW2Doc1*, const CString& path) override {
        internal.push_back(path.str());
        return true;
    }
    bool ApplyLinearUnit(int index) override {
        units.push_back(index);
        return true;
    }
    void ShowScale(double scale) override { scales.push_back(scale); }
    std::vector<int> units;
    std::vector<double> scales;
    std::vector<std::string> jumps;
    std::vector<CEntity*> notes;
    std::vector<std::string> internal;
    CTW2Doc1* jumpedFrom = nullptr;
    bool closed = false, recorded = false;
};

class RecordingApp : public CWinApp {
public:
    RecordingApp() : CWinApp("Zembrix 6") {}
    CDocument* OpenDocumentFile(const CString& path) override {
        opened.push_back(path.str());
        return nullptr;
    }
    std::vector<std::string> opened;
};

class HotspotActionTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        SetDocumentHost(&jumping);
        SetExternalLauncher(&launcher);
        folder = TestEnvironment::TempFolder() / "job";
        fs::create_directories(folder);
        doc = MakeDocument(3);
        doc->GetDocumentModel()->SetPath((folder / "plans.zemFR").string());
    }
    void TearDown() override {
        doc.reset();
        SetExternalLauncher(nullptr);
        DocumentTest::TearDown();
    }
    // A hotspot on page 1 with an empty action.
    CActionBlock* NewHotspot(CEntity** made = nullptr, int type = kRectangularHotspot) {
        CEntity* e = UserLayer(Page(*doc, 1))->NewEntity(type);
        if (made) *made = e;
        return static_cast<CActionBlock*>(e->NewBlock(kActionBlock));
    }
    std::string Program(const std::string& name) {
        const fs::path p = WriteFile(folder / name, "#!/bin/sh\n");
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }
    std::string Status() { return jumping.status[0]; }

    JumpingHost jumping;
    RecordingLauncher launcher;
    fs::path folder;
    std::unique_ptr<CTW2Doc1> doc;
};

}  // namespace

TEST_F(HotspotActionTest, HotspotActionJumpsToItsPageThenPlaysItsSound) {
    doc->CreatePanes();
    auto* tree = static_cast<FakePageTree*>(doc->GetPageTreeView());
    CPageNode* target = Page(*doc, 3);
    CEntity* hotspot = nullptr;
    CActionBlock* action = NewHotspot(&hotspot);
    action->SetTargetPage(target);
    action->SetZoomFlag(true);
    action->SetZoomCorner1({10, 20, 0});
    action->SetZoomCorner2({300, 400, 0});
    action->SetSoundFlag(true);
    action->SetSoundFile("chime.wav");
    WriteFile(folder / "chime.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    launcher.programs["paplay"] = "/usr/bin/paplay";
    CPageNode* shownWhenPlayed = nullptr;
    launcher.onEvent = [&] { shownWhenPlayed = tree->selected; };
    const int undoBefore = doc->GetUndoList().GetCount();

    EXPECT_TRUE(doc->ExecuteHotspotAction(hotspot));
    EXPECT_EQ(tree->selected, target);
    EXPECT_EQ(shownWhenPlayed, target);
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    // The zoom rectangle waits for the page display.
    EXPECT_TRUE(doc->m_bPendingZoomRect);
    EXPECT_EQ(doc->m_pendingZoomRect[0], 10);
    EXPECT_EQ(doc->m_pendingZoomRect[3], 400);
    ASSERT_EQ(launcher.events.size(), 1u);
    EXPECT_EQ(launcher.events[0], "run /usr/bin/paplay [" + (folder / "chime.wav").string() + "]");
    // A sound plays without a question: no document-named program runs.
    EXPECT_TRUE(answerer.messages.empty());

    // Something that is no sound file is reported, not played.
    WriteFile(folder / "notes.txt", "plain text");
    action->SetTargetPage(nullptr);
    action->SetZoomFlag(false);
    action->SetSoundFile("notes.txt");
    launcher.events.clear();
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_TRUE(launcher.events.empty());
    EXPECT_EQ(Status(), "notes.txt failed! This may not be a sound file.");
}

TEST_F(HotspotActionTest, ASoundThatCannotBePlayedSaysWhy) {
    CEntity* hotspot = nullptr;
    CActionBlock* action = NewHotspot(&hotspot);
    action->SetSoundFlag(true);
    WriteFile(folder / "chime.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    WriteFile(folder / "notes.txt", "plain text");
    struct Case {
        const char* file;
        const char* paplay;  // where the players are found, nullptr for not installed
        const char* aplay;
        bool startable;
        std::string played;  // the launcher's record, empty for nothing
        const char* status;  // the status line, nullptr when the sound played
    };
    const std::string wav = (folder / "chime.wav").string();
    const Case cases[] = {
        {"chime.wav", nullptr, nullptr, true, "",
         "chime.wav cannot be played: no sound player was found (install paplay or aplay)."},
        {"chime.wav", nullptr, "/usr/bin/aplay", true, "run /usr/bin/aplay [" + wav + "]", nullptr},
        {"chime.wav", "/usr/bin/paplay", nullptr, false, "run /usr/bin/paplay [" + wav + "]",
         "chime.wav cannot be played: the sound player /usr/bin/paplay could not be started."},
        {"notes.txt", nullptr, nullptr, true, "", "notes.txt failed! This may not be a sound file."},
        {"notes.txt", "/usr/bin/paplay", nullptr, true, "",
         "notes.txt failed! This may not be a sound file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.paplay ? " paplay" : "") + (c.aplay ? " aplay" : ""));
        launcher.programs.clear();
        if (c.paplay) launcher.programs["paplay"] = c.paplay;
        if (c.aplay) launcher.programs["aplay"] = c.aplay;
        launcher.startable = c.startable;
        launcher.events.clear();
        jumping.status[0].clear();
        action->SetSoundFile(c.file);
        doc->ExecuteHotspotAction(hotspot);
        EXPECT_EQ(launcher.events,
                  c.played.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.played});
        EXPECT_EQ(Status(), c.status ? c.status : "");
    }
}

TEST_F(HotspotActionTest, HotspotActionCommandTextsRunOnlyConfirmedPrograms) {
    const std::string viewer = Program("viewer");
    const std::string sheet = WriteFile(folder / "sheet.pdf", "%PDF-1.4").string();
    launcher.programs["gimp"] = "/usr/bin/gimp";
    struct Case {
        const char* text;
        int answer;            // the answer to the confirmation; 0: no question may be asked
        std::string expected;  // the launcher's record, empty for nothing
        const char* status;    // part of the status line when nothing ran
    };
    const Case cases[] = {
        {"\"viewer\" \"sheet.pdf\"", IDYES, "run " + viewer + " [" + sheet + "]", nullptr},
        {"viewer,sheet.pdf", IDYES, "run " + viewer + " [" + sheet + "]", nullptr},
        {"viewer, sheet.pdf", IDNO, "", nullptr},
        {"viewer", IDYES, "run " + viewer, nullptr},
        // A bare program name is looked for on the search path.
        {"gimp,sheet.pdf", IDYES, "run /usr/bin/gimp [" + sheet + "]", nullptr},
        // A document opens with the desktop; its own program needs no parameters and no question.
        {"sheet.pdf", 0, "open " + sheet, nullptr},
        {"https://plans.example.com/a?b=1", 0, "open https://plans.example.com/a?b=1", nullptr},
        {"mailto:estimator@example.com", 0, "open mailto:estimator@example.com", nullptr},
        {"file:///etc/passwd", 0, "", "Only web and mail addresses"},
        {"javascript:alert(1)", 0, "", "Only web and mail addresses"},
        {"missing.exe,sheet.pdf", 0, "", "was not found"},
        {"sub\\tool.exe", 0, "", "was not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto other = MakeDocument(1);  // a fresh document: nothing confirmed yet
        other->GetDocumentModel()->SetPath((folder / "plans.zemFR").string());
        CEntity* hotspot = UserLayer(Page(*other, 1))->NewEntity(kRectangularHotspot);
        auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
        action->SetCommandFlag(true);
        action->SetCommandText(c.text);
        launcher.events.clear();
        answerer.messages.clear();
        jumping.status[0].clear();
        if (c.answer) answerer.QueueMessageAnswer(c.answer);

        other->ExecuteHotspotAction(hotspot);
        if (c.expected.empty())
            EXPECT_TRUE(launcher.events.empty());
        else
            EXPECT_EQ(launcher.events, std::vector<std::string>{c.expected});
        if (c.answer) {
            // The user saw the exact program and its argument.
            ASSERT_EQ(answerer.messages.size(), 1u);
            const std::string& question = answerer.messages[0].text.str();
            const bool onPath = std::string(c.text).find("gimp") != std::string::npos;
            EXPECT_NE(question.find(onPath ? "/usr/bin/gimp" : viewer), std::string::npos) << question;
            if (std::string(c.text).find("sheet") != std::string::npos) {
                EXPECT_NE(question.find(sheet), std::string::npos) << question;
            }
            EXPECT_EQ(answerer.messages[0].type & MB_YESNO, UINT(MB_YESNO));
        } else {
            EXPECT_TRUE(answerer.messages.empty());
        }
        if (c.status) {
            EXPECT_NE(Status().find(c.status), std::string::npos) << Status();
        }
    }
}

TEST_F(HotspotActionTest, HotspotActionConfirmationIsRememberedPerDocument) {
    const std::string viewer = Program("viewer");
    CEntity* hotspot = nullptr;
    CActionBlock* action = NewHotspot(&hotspot);
    action->SetCommandFlag(true);
    action->SetCommandText("viewer,a.pdf");
    // The question's default answer is No.
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_TRUE(launcher.events.empty());
    answerer.messages.clear();
    answerer.QueueMessageAnswer(IDYES);
    doc->ExecuteHotspotAction(hotspot);
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(launcher.events.size(), 2u);

    // Other arguments are another command: asked again.
    action->SetCommandText("viewer,b.pdf");
    answerer.QueueMessageAnswer(IDNO);
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_EQ(answerer.messages.size(), 2u);
    EXPECT_EQ(launcher.events.size(), 2u);

    // A document opened from a server never runs what it names, not even a confirmed program.
    doc->m_bRemote = TRUE;
    action->SetCommandText("viewer,a.pdf");
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_EQ(launcher.events.size(), 2u);
    EXPECT_EQ(answerer.messages.size(), 2u);
}

TEST_F(HotspotActionTest, HotspotActionCommandTextSplitting) {
    struct Case {
        const char* text;
        const char* file;
        const char* parameter;
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\viewer.exe\" \"plans\\A-101.pdf\"", "C:\\Program Files\\viewer.exe",
         "plans\\A-101.pdf"},
        {"viewer.exe,A-101.pdf,extra", "viewer.exe", "A-101.pdf,extra"},
        {"\"one,two\"", "\"one", "two\""},
        {"report.xls", "report.xls", ""},
    };
    for (const Case& c : cases) {
        CString file, parameter;
        CTW2Doc1::SplitCommandText(c.text, file, parameter);
        EXPECT_EQ(file.str(), c.file) << c.text;
        EXPECT_EQ(parameter.str(), c.parameter) << c.text;
    }
}

TEST_F(HotspotActionTest, HotspotActionCommandWords) {
    CEntity* hotspot = nullptr;
    CActionBlock* action = NewHotspot(&hotspot);
    CPageNode* page = Page(*doc, 1);
    doc->SetCurrentPage(page);

    // 1 turns the page bar over.
    action->SetProgramCommand(1);
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_TRUE(jumping.IsBarVisible(DocBar::PageBar));
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_FALSE(jumping.IsBarVisible(DocBar::PageBar));

    // 3 has the scale toolbar apply the unit, then sets the scale, which rescales the page's markup, and
    // has the toolbar show it.
    const char* linear[] = {"Inches,0.0254", "Feet-Inches,0.3048", "Feet,0.3048"};
    WriteProfileInt("Units of Measure Options", "Number of Linear Units", 3);
    for (int i = 0; i < 3; ++i)
        WriteProfileString("Units of Measure Options", StringPrintf("LinearUnits%d", i + 1).c_str(),
                           linear[i]);
    struct Case {
        const char* unit;
        double scale;
        std::vector<int> appliedUnits;
        double expectedScale;
        std::vector<double> shownScales;
    };
    const Case cases[] = {
        {"", 48, {}, 48, {48}},    // no unit: only the scale
        {"feet", 0, {2}, 48, {}},  // no scale: only the unit, found by the table's rule
        {"Feet", 96, {2}, 96, {96}},
        {"", std::nan(""), {}, 96, {}},  // a scale that is no number is not applied
    };
    CEntity* line = UserLayer(page)->NewEntity(kLine);
    auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    points->AddPoint({1, 1, 0});
    action->SetProgramCommand(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedScale);
        jumping.units.clear();
        jumping.scales.clear();
        action->SetReferenceText(c.unit);
        action->SetZoomCorner1({0, 0, c.scale});
        doc->ExecuteHotspotAction(hotspot);
        EXPECT_EQ(jumping.units, c.appliedUnits);
        EXPECT_EQ(jumping.scales, c.shownScales);
        EXPECT_EQ(page->GetLinearUnitName(), "Inches");  // the toolbar, not the action, changes it
        EXPECT_DOUBLE_EQ(page->GetScale(), c.expectedScale);
        EXPECT_DOUBLE_EQ(points->GetPoint(0).x, c.expectedScale);
    }
    // A page stored with scale 0 is taken as 1.0 first, so its markup stays finite.
    page->SetScale(0.0);
    points->SetPoint(0, 2, 2, 0);
    action->SetReferenceText("");
    action->SetZoomCorner1({0, 0, 5});
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_DOUBLE_EQ(page->GetScale(), 5.0);
    EXPECT_DOUBLE_EQ(points->GetPoint(0).x, 10.0);
    page->SetScale(96.0);

    // 4 opens the note window, and closes it on the next click.
    CEntity* note = UserLayer(page)->NewEntity(kNote);
    static_cast<CActionBlock*>(note->NewBlock(kActionBlock))->SetProgramCommand(4);
    doc->ExecuteHotspotAction(note);
    EXPECT_TRUE(doc->IsNoteWindowOpen(note));
    doc->ExecuteHotspotAction(note);
    EXPECT_FALSE(doc->IsNoteWindowOpen(note));
    EXPECT_EQ(jumping.notes.size(), 1u);

    // A frame without note windows says so.
    RecordingHost plain;
    SetDocumentHost(&plain);
    doc->ExecuteHotspotAction(note);
    EXPECT_FALSE(doc->IsNoteWindowOpen(note));
    EXPECT_NE(plain.status[0].find("not available"), std::string::npos);
    SetDocumentHost(&jumping);

    // An unknown word does nothing, and an entity without an action is no hotspot.
    action->SetProgramCommand(9);
    EXPECT_TRUE(doc->ExecuteHotspotAction(hotspot));
    EXPECT_FALSE(doc->ExecuteHotspotAction(line));
}

TEST_F(HotspotActionTest, HotspotActionJumpsToAnotherDocument) {
    CEntity* hotspot = nullptr;
    CActionBlock* action = NewHotspot(&hotspot);
    action->SetDocumentFlag(true);
    action->SetDocumentPath("..\\civil\\C-200.zemFR");
    action->SetActionValue(17);
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_EQ(doc->m_strJumpDocument.str(), "..\\civil\\C-200.zemFR");
    EXPECT_EQ(doc->m_nJumpPageId, 17);
    ASSERT_EQ(jumping.jumps.size(), 1u);
    EXPECT_EQ(jumping.jumpedFrom, doc.get());
    EXPECT_TRUE(jumping.closed);
    EXPECT_TRUE(jumping.recorded);

    // On a server the path is an address.
    doc->m_bRemote = TRUE;
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_EQ(jumping.jumps.back(), "../civil/C-200.zemFR");

    RecordingHost plain;
    SetDocumentHost(&plain);
    doc->ExecuteHotspotAction(hotspot);
    EXPECT_NE(plain.status[0].find("needs the program's window"), std::string::npos);
    SetDocumentHost(&jumping);
}

TEST_F(HotspotActionTest, HotspotActionAttachmentsOpenFromAPrivateFolder) {
    CEntity* entity = UserLayer(Page(*doc, 1))->NewEntity(kAttachment);
    auto* attached = static_cast<CAttachmentBlock*>(entity->NewBlock(kAttachmentBlock));
    // The name a document gives may point anywhere; the file there must stay as it is.
    const fs::path named = WriteFile(folder / "spec.txt", "the user's own file");
    attached->SetFileName(("..\\job\\" + named.filename().string()).c_str());
    const std::string contents = "carried in the document";
    attached->SetData(contents.data(), int(contents.size()));

    ASSERT_TRUE(doc->OpenAttachment(entity));
    ASSERT_EQ(launcher.events.size(), 1u);
    const fs::path written = launcher.events[0].substr(5);
    EXPECT_EQ(written.parent_path(), fs::path(CPlatformDirs::TempFolder().str()) / "attachments");
    EXPECT_EQ(written.filename(), "spec.txt");
    EXPECT_EQ(ReadFile(written), contents);
    EXPECT_EQ(ReadFile(named), "the user's own file");
    struct stat st {};
    ASSERT_EQ(::stat(written.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(written.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Opened again: a new file beside the first, which stays as it was.
    WriteFile(written, "changed by the user");
    ASSERT_TRUE(doc->OpenAttachment(entity));
    const fs::path second = launcher.events[1].substr(5);
    EXPECT_EQ(second.filename(), "spec_2.txt");
    EXPECT_EQ(ReadFile(written), "changed by the user");

    // A name that tries to leave the folder stays inside it.
    attached->SetFileName("..");
    ASSERT_TRUE(doc->OpenAttachment(entity));
    EXPECT_EQ(fs::path(launcher.events[2].substr(5)).parent_path(), written.parent_path());

    // Without contents the named file opens as it is; a missing one is reported.
    CEntity* plain = UserLayer(Page(*doc, 1))->NewEntity(kAttachment);
    auto* reference = static_cast<CAttachmentBlock*>(plain->NewBlock(kAttachmentBlock));
    reference->SetFileName("spec.txt");
    EXPECT_TRUE(doc->OpenAttachment(plain));
    EXPECT_EQ(launcher.events.back(), "open " + named.string());
    reference->SetFileName("gone.txt");
    EXPECT_FALSE(doc->OpenAttachment(plain));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text.str(), "gone.txt not found!");
    // A program is never opened, nor a desktop entry that would start one.
    reference->SetFileName(Program("setup.sh"));
    EXPECT_FALSE(doc->OpenAttachment(plain));
    reference->SetFileName(WriteFile(folder / "viewer.Desktop", "[Desktop Entry]\nExec=sh\n").string());
    EXPECT_FALSE(doc->OpenAttachment(plain));
    EXPECT_NE(Status().find("is a program"), std::string::npos);
    EXPECT_EQ(launcher.events.size(), 4u);
}

TEST_F(HotspotActionTest, HotspotActionExternalPageFilesAndPrinting) {
    RecordingApp app;
    const std::string pdf = WriteFile(folder / "specs" / "Div-03.pdf", "%PDF-1.4").string();
    doc->OpenExternalPageFile("specs\\Div-03.pdf;PG2");
    EXPECT_EQ(launcher.events, std::vector<std::string>{"open " + pdf});

    doc->OpenExternalPageFile("..\\job\\civil.zemFR");
    doc->OpenExternalPageFile("old.TWD");
    EXPECT_EQ(app.opened,
              (std::vector<std::string>{(folder / "civil.zemFR").string(), (folder / "old.TWD").string()}));

    // The internal window when the setting asks for it.
    WriteProfileInt("General Options", "Internal Window", 1);
    doc->OpenExternalPageFile("specs/Div-03.pdf");
    EXPECT_EQ(jumping.internal, std::vector<std::string>{pdf});
    EXPECT_EQ(launcher.events.size(), 1u);

    // Printing goes to the spooler with the file as its one argument.
    launcher.programs["lp"] = "/usr/bin/lp";
    doc->PrintExternalFile("specs\\Div-03.pdf");
    EXPECT_EQ(launcher.events.back(), "run /usr/bin/lp [" + pdf + "]");
    launcher.programs.clear();
    doc->PrintExternalFile("specs\\Div-03.pdf");
    EXPECT_NE(Status().find("lp is not installed"), std::string::npos);

    EXPECT_EQ(doc->GetImageFileType(""), -1);
    EXPECT_EQ(doc->GetImageFileType("specs\\nothing.tif"), -1);
}

TEST_F(HotspotActionTest, HotspotActionPageNumbersAndBookmarks) {
    // Root: folder 1 (pages 1.1, 1.2), page 2, folder 3 (pages 3.1 to 3.3, the last with a child).
    auto tree = std::make_unique<CTW2Doc1>();
    CPageNode* root = tree->GetDocumentModel()->CreateRoot();
    auto add = [](CPageNode* parent, const std::string& title) {
        CPageNode* position = nullptr;
        return parent->InsertNewPage(position, kPageKind, title, kInsertLastChild);
    };
    CPageNode* f1 = add(root, "f1");
    add(f1, "a");
    add(f1, "b");
    add(root, "p2");
    CPageNode* f3 = add(root, "f3");
    add(f3, "c");
    add(f3, "d");
    CPageNode* e = add(f3, "e");
    add(e, "deep");

    auto labels = [&] {
        std::vector<std::string> all;
        for (int i = 1; i <= tree->GetDocumentModel()->GetPageCount(); ++i)
            all.push_back(AppData(tree->GetDocumentModel()->GetPageByIndex(i))->GetPageLabel().str());
        return all;
    };
    tree->NumberPages(false);
    EXPECT_EQ(labels(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    tree->NumberPages(true);
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"1", "1.1", "1.2", "2", "3", "3.1", "3.2", "3.3", "3.3.1"}));
    EXPECT_TRUE(AppData(root)->GetPageLabel().IsEmpty());

    tree->BookmarkAllPages(1);
    CTypedPtrArray<CPtrArray, CPageNode*> marked;
    tree->GetBookmarkedPages(marked);
    ASSERT_EQ(marked.GetSize(), 9);
    EXPECT_EQ(marked[0], f1);
    EXPECT_EQ(marked[8], tree->GetDocumentModel()->GetPageByIndex(9));
    tree->BookmarkAllPages(0);
    marked.RemoveAll();
    tree->GetBookmarkedPages(marked);
    EXPECT_EQ(marked.GetSize(), 0);
    EXPECT_TRUE(tree->CanMakeFolderDirectories());
}
