// The one-click markup tools on the real view: notes, texts, attachments, counting symbols, seals and
// overlay pictures, placed with QTest clicks and checked in the status bar, the grabbed pixels, the undo
// list and the saved document.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ViewTestSupport.h"
#include "markup/EnterTextDlg.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/document/tests/NullPageTree.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "pages/SmallDialogs.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Clock.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

// A tool is driven here the way a user drives it: a fixture writes a page image and a document,
// opens them in a real view, picks a tool by number and sends clicks or commands. Scripted answers
// stand in for message boxes and dialogs, and run while the view waits for them. Results are read
// from the page's entities, the undo count, the settings and the grabbed pixels, often again after
// Save and Open. Click points and pixel areas are window coordinates within this 900 by 700 view.
constexpr int kViewW = 900, kViewH = 700;

// The application's counting symbol list as the frame would give it.
class SymbolHost : public RecordingHost {
public:
    // The index is ignored, so whichever symbol the tool asks for is "X" labelled "Door". The
    // counting test expects that text at the start of each placed symbol.
    bool GetCountingSymbol(int, CString& text, CString& label) override {
        text = "X";
        label = "Door";
        return true;
    }
    // The options sheet pages opened, and what the user does there.
    void ShowOptionsSheet(int logicalPage) override {
        // The page is recorded before the callback runs, so a callback sees its own opening in the
        // list. Calling an empty std::function throws, hence the check for tests that set none.
        sheets.push_back(logicalPage);
        if (onSheet) onSheet();
    }
    // Grows over the whole life of the host; a test that compares it per case has to clear it
    // first.
    std::vector<int> sheets;
    // Runs inside the view's call to the host, so a setting it writes is already there when the
    // view goes on after the sheet.
    std::function<void()> onSheet;
};

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the code
// under test reads the complete file. An existing file is replaced.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A picture the test writes: w by h pixels of pure red.
std::string WriteJpeg(const fs::path& file, int w, int h) {
    // JPEG is lossy, so the red may not come back as exactly 255, 0, 0; CountInk therefore accepts
    // a range of reds. A failed save is reported but the path is still returned.
    QImage red(w, h, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    EXPECT_TRUE(red.save(QString::fromStdString(file.string()), "JPG"));
    return file.string();
}

// A test calls Make first, which ends in Open; from then on doc, view and page are set. Save
// followed by Open is the round trip through the file. googletest builds a new fixture object for
// each test, so the host's records start empty, while the folder on disk is shared and is cleared
// by Make.
class PlaceToolsViewTest : public ::testing::Test {
protected:
    // A blank page of the given size in inches, at the given resolution.
    void Make(int widthInches, int heightInches, int dpi) {
        folder = TestEnvironment::TempFolder() / "place";
        // The folder has the same name in each test, so pictures and documents of an earlier one
        // would still be here and could change what is found beside the document.
        fs::remove_all(folder);
        fs::create_directories(folder);
        TestPage blank;
        // Inches times dots per inch: 17 by 11 at 50 is 850 by 550 pixels, 10 by 8 at 300 is 3000
        // by 2400.
        blank.width = widthInches * dpi, blank.height = heightInches * dpi;
        // The width is widened to size_t before the multiplication, so the product is not computed
        // in int.
        blank.black.assign(size_t(blank.width) * blank.height, 0);
        // Covers just the last three rows, 547 to 549 of a 550 pixel high page, and leaves the
        // rest of the sheet blank for the ink counts.
        blank.Box(0, blank.height - 3, blank.width, blank.height);
        WriteG4Tiff((folder / "sheet.tif").string(), blank, dpi);
        documentPath = (folder / "sheet.zemFR").string();
        WriteDocumentOfImage(documentPath, (folder / "sheet.tif").string());
        // The parameter hides the member of the same name. The member has to be set before Open,
        // which hands it to OpenInView.
        this->dpi = dpi;
        WriteProfileInt("Magnifier Options", "Enable Magnifier", 0);
        // These values are where the expected texts come from: the initials give the note title
        // "AB-1", the name and discipline give the author "Ann Bell::Civil".
        WriteProfileString("User Info", "User Name", "Ann Bell");
        WriteProfileString("User Info", "User Initials", "AB");
        WriteProfileString("User Info", "Discipline", "Civil");
        Open();
    }
    void TearDown() override {
        // The view goes before the document it is attached to. The host pointer is cleared as
        // well, because the host is a member of this fixture and is destroyed with it.
        view.reset();
        doc.reset();
        SetDocumentHost(nullptr);
    }
    // Throws away the document in memory and reads the file again. Changes that were not saved are
    // lost, and entity, block and page pointers taken earlier must not be used afterwards; page
    // itself is set anew.
    void Open() {
        view.reset();
        doc.reset();
        SetDocumentHost(nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenInView(documentPath, kViewW, kViewH, dpi, doc, view, page));
        // At scale 1 a page unit is one inch of the sheet, so 900 pixels at 300 dpi measure 3.0 in
        // page coordinates.
        page->SetScale(1.0);
        SetDocumentHost(&host);
        // One window pixel per image pixel around the image point (200, 200).
        DocumentZoom(doc.get())->SetZoom(0, -1, 400, 300);
        // The zoom was set on the document's zoom object, so the view is updated afterwards;
        // clicks, PageAt and Grab then work with the new mapping.
        view->OnUpdate(nullptr, 0);
        view->UpdateVisibleArea();
    }
    // Writes over the file that Open reads. A failed assertion here leaves only this function, so
    // the test itself runs on.
    void Save() { ASSERT_TRUE(doc->SaveToFile(documentPath.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE)); }
    // One fixed pixel format makes two grabs comparable with == and lets pixel() be read without
    // caring about transparency. QWidget::grab renders the widget without needing it visible on a
    // screen.
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Turns a click point into page coordinates. The scroll offset is added first, and a negative
    // one counts as zero: with x_off 120 a click at 300 becomes 420, with x_off -25 it stays 300.
    CVector3 PageAt(QPoint p) {
        const MapState st = view->GetMapState();
        const CPoint off(std::max(0, st.x_off), std::max(0, st.y_off));
        return view->WindowToPage(p.x() + off.x, p.y() + off.y);
    }
    // Counts dark pixels, or only red ones. The area is clipped to the picture, so one that lies
    // outside gives 0. QRect's right() and bottom() are the last column and row inside it, hence
    // the <= in both loops. Pure red has a gray value of 87, so without redOnly it counts as ink
    // too.
    static int CountInk(const QImage& shot, QRect area, bool redOnly = false) {
        int n = 0;
        for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x) {
                const QRgb c = shot.pixel(x, y);
                if (redOnly ? (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) : qGray(c) < 160) ++n;
            }
        return n;
    }
    // Compared before and after an action: one placement has to be one undo step, however many
    // entities it makes.
    int UndoCount() { return doc->GetUndoList().GetCount(); }

    fs::path folder;
    // Both the source of Open and the target of Save, so the two always work on the same file.
    std::string documentPath;
    int dpi = 50;
    // Declared before doc and view. Members are destroyed in reverse order, so the host outlives
    // both.
    SymbolHost host;
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    // Not owned: it comes from the document opened last and is of no use once doc is replaced.
    CPageNode* page = nullptr;
};

TEST(NoteAuthorTest, TheDisciplineFollowsTheNameUnlessThereIsNone) {
    struct Case {
        const char* discipline;
        const char* author;
    };
    for (const Case& c :
         {Case{"Civil", "Ann Bell::Civil"}, Case{"<none>", "Ann Bell"}, Case{"", "Ann Bell"}}) {
        SCOPED_TRACE(c.discipline);
        CActionBlock action;
        action.SetAuthorName("Someone");
        action.SetDiscipline(c.discipline);
        action.SetAuthorName("Ann Bell");  // a new name keeps the discipline
        EXPECT_EQ(action.GetAuthor(), c.author);
        EXPECT_EQ(action.GetAuthorName(), "Ann Bell");
    }
}

// Places two notes through the note tool. It checks the title, author and date of the first, the
// numbering of the second, and that undo touches only the document in memory, not the file saved
// before.
TEST_F(PlaceToolsViewTest, ANoteIsTitledWithTheNextNumberOfItsAuthorAndStampedWithTheClock) {
    Make(17, 11, 50);
    // The fixed clock holds to the end of the test, so both notes get "03/04/26, 09:05", with a
    // two-digit year and leading zeros.
    CLocalDateTime at;
    at.year = 2026, at.month = 3, at.day = 4, at.hour = 9, at.minute = 5;
    CScopedFixedClock clock(at);
    // The points are 300 pixels apart, which keeps the second click off the first note.
    const QPoint first(300, 250), second(600, 250);
    const QImage before = Grab();
    doc->ShowToolbarsForTool(28);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, first);
    std::vector<CEntity*> notes = EntitiesOfType(page, kNote);
    ASSERT_EQ(notes.size(), 1u);
    // The cast gives null when the block is missing or of another type, so it is asserted before
    // it is used.
    auto* title = dynamic_cast<CTextBlock*>(notes[0]->GetBlock(kTextBlock));
    auto* action = dynamic_cast<CActionBlock*>(notes[0]->GetBlock(kActionBlock));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(title->GetText(), "AB-1");
    EXPECT_EQ(action->GetAuthor(), "Ann Bell::Civil");
    EXPECT_EQ(action->GetDate(), "03/04/26, 09:05");
    EXPECT_EQ(action->GetProgramCommand(), 4);
    // The note is opened at once; its window is not there yet, and the user is told.
    EXPECT_EQ(host.status[0], "TW: Note windows are not available yet.");
    EXPECT_EQ(doc->GetCurrentTool(), 0);
    const QRect around(first.x() - 60, first.y() - 40, 120, 80);
    // Compared with the same area before the click, so only what the note added counts; the 20
    // pixels on top rule out a stray dot.
    EXPECT_GT(CountInk(Grab(), around), CountInk(before, around) + 20);

    // Another author's note and a note AB-7 elsewhere: the next one of this user is AB-8.
    title->SetText("AB-7");
    // The tool fell back to 0 after the first note and has to be picked again. With a single note
    // titled AB-7 on the page, counting notes would give AB-2; only reading the numbers in the
    // titles gives AB-8.
    doc->ShowToolbarsForTool(28);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, second);
    notes = EntitiesOfType(page, kNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(dynamic_cast<CTextBlock*>(notes[1]->GetBlock(kTextBlock))->GetText(), "AB-8");

    // One Undo takes the new note away; the saved document keeps both.
    Save();
    // The undo comes after the save on purpose: memory now holds one note while the file still
    // holds two, so the reopened document shows which of them was read.
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_EQ(EntitiesOfType(page, kNote).size(), 1u);
    Open();
    notes = EntitiesOfType(page, kNote);
    ASSERT_EQ(notes.size(), 2u);
    std::vector<std::string> titles;
    for (CEntity* n : notes) titles.push_back(dynamic_cast<CTextBlock*>(n->GetBlock(kTextBlock))->GetText());
    EXPECT_EQ(titles, (std::vector<std::string>{"AB-7", "AB-8"}));
    EXPECT_EQ(dynamic_cast<CActionBlock*>(notes[1]->GetBlock(kActionBlock))->GetDate(), "03/04/26, 09:05");
}

// The reply is made by calling the view directly, without a tool or a click. The note it answers
// is kept as the reference text "AB-3" in the action block, and there is no text block to hold a
// title.
TEST_F(PlaceToolsViewTest, AReplyHasNoTitleAndOpensNoWindow) {
    Make(17, 11, 50);
    CEntity* reply = view->AddNoteReply(300, 250, "AB-3");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetType(), kNoteReply);
    EXPECT_EQ(reply->GetBlock(kTextBlock), nullptr);
    auto* action = dynamic_cast<CActionBlock*>(reply->GetBlock(kActionBlock));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetReferenceText(), "AB-3");
    // The host is new in this test, so the message could only have come from this reply.
    EXPECT_NE(host.status[0], "TW: Note windows are not available yet.");
}

// Three symbols are placed side by side, and each case leaves its own on the page. The checks
// therefore use the count before the click and the last entity of the list, and the final list
// shows that quantities survive the file.
TEST_F(PlaceToolsViewTest, ACountPlacedWithAltAsksForItsQuantity) {
    // A page 44 inches high: an auto-sized symbol is 2.5 % of it.
    Make(34, 44, 50);
    struct Case {
        const char* name;
        Qt::KeyboardModifiers keys;
        int answer;  // IDOK with quantity 12, or IDCANCEL
        const char* text;
    };
    const Case cases[] = {
        {"plain click", Qt::NoModifier, IDOK, "X"},
        {"Alt, quantity 12", Qt::AltModifier, IDOK, "X <Qty=12>"},
        {"Alt, Cancel: no quantity", Qt::AltModifier, IDCANCEL, "X"},
    };
    QPoint at(300, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        // Runs only if the dialog opens, which a plain click must not cause. The 12 is typed in
        // the Cancel case too, so a quantity taken despite Cancel would show up in the symbol's
        // text.
        answerer.AnswerDialog(CQuantityDlg::IDD, [&](CDialog& dlg) {
            dlg.SetDlgItemText(CQuantityDlg::kEdit, "12");
            return c.answer;
        });
        doc->ShowToolbarsForTool(25);
        const size_t before = EntitiesOfType(page, kSymbol).size();
        const int undo = UndoCount();
        const QImage shot = Grab();
        QTest::mouseClick(view.get(), Qt::LeftButton, c.keys, at);
        // The dialog list shows whether the question was asked at all: once with Alt, never
        // without.
        EXPECT_EQ(answerer.dialogs,
                  c.keys & Qt::AltModifier ? std::vector<UINT>{CQuantityDlg::IDD} : std::vector<UINT>{});
        const std::vector<CEntity*> symbols = EntitiesOfType(page, kSymbol);
        ASSERT_EQ(symbols.size(), before + 1);
        EXPECT_EQ(UndoCount(), undo + 1);
        auto* text = dynamic_cast<CTextBlock*>(symbols.back()->GetBlock(kTextBlock));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), c.text);
        // 2.5 % of 44 inches is 1.1. Half of that, 0.55, is how far the anchor lies below the
        // click.
        EXPECT_NEAR(text->GetCharHeight(), 1.1, 1e-9);
        // Centred on the click: the anchor half the height below it.
        const CVector3 p = PageAt(at);
        EXPECT_NEAR(text->GetAnchor().x, p.x, 1e-9);
        EXPECT_NEAR(text->GetAnchor().y, p.y - 0.55, 0.03);
        EXPECT_EQ(text->GetJustification(), 3);
        const QRect around(at.x() - 60, at.y() - 40, 120, 80);
        EXPECT_GT(CountInk(Grab(), around), CountInk(shot, around));
        // The clicks go to x = 300, 450 and 600. The checked area reaches 60 pixels to either
        // side, so a symbol is not counted in its neighbour's area.
        at += QPoint(150, 0);
    }
    Save();
    Open();
    std::vector<std::string> texts;
    for (CEntity* s : EntitiesOfType(page, kSymbol))
        texts.push_back(dynamic_cast<CTextBlock*>(s->GetBlock(kTextBlock))->GetText());
    EXPECT_EQ(texts, (std::vector<std::string>{"X", "X <Qty=12>", "X"}));
}

// Typing into the text dialogs: what the view shows while the dialog is open, what stays after OK and
// what Cancel leaves.
namespace {

// Built from width and height, because QRect counts its right and bottom edge as inside: left 100
// and right 160 give a width of 60 and a right() of 159.
QRect Bounds(CTW2View1& view, CEntity* e) {
    const CRect r = view.GetEntityWindowBounds(e);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The smallest rectangle holding every dark pixel of the shot inside the area.
QRect InkBox(const QImage& shot, QRect area) {
    // Starts as a null rectangle; uniting it with the first dark pixel gives just that pixel, and
    // each further one stretches it. Without ink it stays null, with height 0. The darkness limit
    // is the one CountInk uses.
    QRect box;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x)
            if (qGray(shot.pixel(x, y)) < 160) box |= QRect(x, y, 1, 1);
    return box;
}

// Finds a dialog control as the given widget type. The check is not fatal, since a function that
// returns a value cannot use ASSERT; the failure names the control's id and null goes back to the
// caller.
template <class T>
T* Control(CDialog& dlg, int id) {
    T* w = dlg.GetDlgItemAs<T>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Works through key events, so the dialog reacts as it does to a user. It also sees the steps in
// between: typing "0.6" passes through an empty field, "0" and "0.".
void Retype(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

}  // namespace

// The two cases that must leave nothing come first, while the page has no text at all, so an empty
// list is proof enough. The text made by the last case is the one that is saved and read back.
TEST_F(PlaceToolsViewTest, TheOneLineBoxPlacesTheTypedTextAndCancelOrNothingTypedLeavesNoTrace) {
    Make(17, 11, 50);
    // NO brings up the one-line box for a new text; the hotspot test below sets YES and gets the
    // full dialog at once.
    WriteProfileString("MarkUp Tools", "Text Full Open", "NO");
    WriteProfileString("MarkUp Tools", "Text Height", "0.3");
    // Starts at zero so that the width read at the end can only have been stored by the placed
    // text.
    WriteProfileString("MarkUp Tools", "TextWidth", "0.0");
    struct Case {
        const char* name;
        const char* typed;
        int button;
        bool made;
    };
    const Case cases[] = {
        {"cancelled", "GONE", IDCANCEL, false},
        {"nothing typed", "", IDOK, false},
        {"typed and OK", "SEE DETAIL 4", IDOK, true},
    };
    const QPoint at(300, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        const QImage before = Grab();
        const int undo = UndoCount();
        // Stays -1 if no text entity exists while the dialog is open, which the check after OK
        // would catch.
        int liveInk = -1;
        // Called from within the mouse click, while the dialog is open. The text entity already
        // exists on the page then, and the button returned decides whether it stays.
        answerer.AnswerDialog(CEnterTextLineDlg::IDD, [&](CDialog& dlg) {
            auto* edit = Control<QPlainTextEdit>(dlg, CEnterTextLineDlg::kText);
            QTest::keyClicks(edit, c.typed);
            // Shown while typing, before OK.
            const std::vector<CEntity*> texts = EntitiesOfType(page, kText);
            if (!texts.empty()) liveInk = CountInk(Grab(), Bounds(*view, texts.back()));
            return c.button;
        });
        doc->ShowToolbarsForTool(24);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(answerer.dialogs, std::vector<UINT>{CEnterTextLineDlg::IDD});
        const std::vector<CEntity*> texts = EntitiesOfType(page, kText);
        if (!c.made) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(UndoCount(), undo);
            // Compares the ink of the whole view, so remains of the live text would be found
            // wherever they were drawn.
            EXPECT_EQ(CountInk(Grab(), QRect(0, 0, kViewW, kViewH)),
                      CountInk(before, QRect(0, 0, kViewW, kViewH)));
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(UndoCount(), undo + 1);
        EXPECT_GT(liveInk, 0);
        auto* text = dynamic_cast<CTextBlock*>(texts[0]->GetBlock(kTextBlock));
        EXPECT_EQ(text->GetText(), "SEE DETAIL 4");
        EXPECT_NEAR(text->GetCharHeight(), 0.3, 1e-9);
        // The frame comes from the view, not from the click. It must hold the click point or lie
        // within 20 pixels of it.
        const QRect frame = Bounds(*view, texts[0]);
        EXPECT_TRUE(frame.contains(at, false) || frame.adjusted(-20, -20, 20, 20).contains(at));
        EXPECT_GT(CountInk(Grab(), frame), CountInk(before, frame) + 50);
        EXPECT_EQ(GetProfileString("MarkUp Tools", "Text", "").str(), "SEE DETAIL 4");
        // The text's size on screen becomes the default box of the next text.
        EXPECT_GT(std::atof(GetProfileString("MarkUp Tools", "TextWidth", "0").c_str()), 0.5);
    }
    Save();
    Open();
    const std::vector<CEntity*> texts = EntitiesOfType(page, kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(dynamic_cast<CTextBlock*>(texts[0]->GetBlock(kTextBlock))->GetText(), "SEE DETAIL 4");
}

// Goes from the one-line box to the full dialog and changes height, angle and border there,
// grabbing the view after each change. The measurements are taken inside the dialog and compared
// after it has closed; the saved document must hold the final values.
TEST_F(PlaceToolsViewTest, TheFullDialogKeepsWhatWasTypedAndShowsHeightAngleAndCloudAsTheyChange) {
    Make(17, 11, 50);
    WriteProfileString("MarkUp Tools", "Text Full Open", "NO");
    WriteProfileString("MarkUp Tools", "Text Height", "0.2");
    WriteProfileInt("MarkUp Tools", "Width equals Height", 1);
    if (CLayer* active = page->GetActiveLayer()) active->SetFlagAttribute(kAttrUseLayerAttributes, false);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(CEnterTextLineDlg::IDD, [&](CDialog& dlg) {
        QTest::keyClicks(Control<QPlainTextEdit>(dlg, CEnterTextLineDlg::kText), "SEE DETAIL");
        // Leaving with kMore instead of OK opens the full dialog, which has to start with the text
        // typed so far.
        return int(CEnterTextLineDlg::kMore);
    });
    const QRect around(100, 100, 500, 400);
    // Filled in by the dialog's answer below, one after the other, each measured in the same area
    // of the view.
    QRect small, tall, turned;
    bool clouded = false;
    answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& dlg) {
        auto* edit = Control<QPlainTextEdit>(dlg, CEnterTextDlg::kText);
        EXPECT_EQ(edit->toPlainText().toStdString(), "SEE DETAIL");
        // Without this the typed " 4" could land at the start of the text that was carried over.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, " 4");
        small = InkBox(Grab(), around);
        Retype(Control<QLineEdit>(dlg, CEnterTextDlg::kHeight), "0.6");
        // Only the height was typed; the width follows it because "Width equals Height" was set to
        // 1 above.
        EXPECT_EQ(dlg.GetDlgItemText(CEnterTextDlg::kWidth).str(), "0.6");
        tall = InkBox(Grab(), around);
        Retype(Control<QLineEdit>(dlg, CEnterTextDlg::kAngle), "45");
        turned = InkBox(Grab(), around);
        // Taken after the turn and before the border changes, so the difference is the border
        // alone.
        const int inkBefore = CountInk(Grab(), around);
        auto* border = Control<QComboBox>(dlg, CEnterTextDlg::kBorder);
        EXPECT_EQ(border->count(), 5);
        // Two steps down reach "Small Cloud". The entity stores shape code 5 for it, which is not
        // its place in the list.
        QTest::keyClick(border, Qt::Key_Down);
        QTest::keyClick(border, Qt::Key_Down);
        EXPECT_EQ(border->currentText().toStdString(), "Small Cloud");
        clouded = CountInk(Grab(), around) > inkBefore + 100;
        return IDOK;
    });
    doc->ShowToolbarsForTool(24);
    // Reset after the tool was picked, so the 24 expected later must have been sent during the
    // placing.
    host.statusResource = -1;
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_EQ(answerer.dialogs, (std::vector<UINT>{CEnterTextLineDlg::IDD, CEnterTextDlg::IDD}));
    EXPECT_EQ(host.statusResource, 24) << "the saved settings bring the text tool's prompt back";
    // Each change was on screen before OK.
    EXPECT_GT(tall.height(), small.height() * 2);
    // A line of text turned by 45 degrees also spreads its length over the height, so it stands
    // far higher than the flat one.
    EXPECT_GT(turned.height(), tall.height() * 2);
    EXPECT_TRUE(clouded);
    const std::vector<CEntity*> texts = EntitiesOfType(page, kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetShapeCode(), 5);
    Save();
    Open();
    const std::vector<CEntity*> back = EntitiesOfType(page, kText);
    ASSERT_EQ(back.size(), 1u);
    auto* text = dynamic_cast<CTextBlock*>(back[0]->GetBlock(kTextBlock));
    EXPECT_EQ(text->GetText(), "SEE DETAIL 4");
    EXPECT_NEAR(text->GetCharHeight(), 0.6, 1e-9);
    // Angles are kept in tenths of a degree: 45 typed is 450 stored.
    EXPECT_EQ(text->GetAngle(), 450);
    EXPECT_EQ(back[0]->GetShapeCode(), 5);
    EXPECT_EQ(GetProfileString("MarkUp Tools", "Text Height", "").str(), "0.6");
}

// Edits one text twice with the same changes, first ending in Cancel and then in OK. Both passes
// start from the same state only if Cancel restored everything, which the dialog's height check at
// the start of the second pass confirms as well.
TEST_F(PlaceToolsViewTest, CancelWhileEditingATextPutsBackWhatItShowedAndOkKeepsTheChange) {
    Make(17, 11, 50);
    WriteProfileString("MarkUp Tools", "Text Full Open", "NO");
    WriteProfileString("MarkUp Tools", "Text Height", "0.2");
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(CEnterTextLineDlg::IDD, [&](CDialog& dlg) {
        QTest::keyClicks(Control<QPlainTextEdit>(dlg, CEnterTextLineDlg::kText), "DOOR 12");
        return IDOK;
    });
    doc->ShowToolbarsForTool(24);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    const std::vector<CEntity*> texts = EntitiesOfType(page, kText);
    ASSERT_EQ(texts.size(), 1u);
    auto* text = dynamic_cast<CTextBlock*>(texts[0]->GetBlock(kTextBlock));
    // With this tool a click on an existing text opens it in the full dialog titled "Edit Text",
    // even though new texts use the one-line box here.
    doc->ShowToolbarsForTool(19);
    const QImage shown = Grab();
    const QRect frame = Bounds(*view, texts[0]);
    // Leaves 150 pixels on each side, because the text grows to three times its height and turns
    // by 90 degrees while it is edited.
    const QRect around = frame.adjusted(-150, -150, 150, 150);
    const QPoint on = frame.center();
    // Cancel has to come first: after OK the text, size and angle differ, and the expected
    // starting height of 0.2 would no longer hold.
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button);
        bool changedLive = false;
        answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& dlg) {
            EXPECT_EQ(dlg.windowTitle().toStdString(), "Edit Text");
            EXPECT_EQ(dlg.GetDlgItemText(CEnterTextDlg::kHeight).str(), "0.2");
            auto* edit = Control<QPlainTextEdit>(dlg, CEnterTextDlg::kText);
            edit->moveCursor(QTextCursor::End);
            QTest::keyClicks(edit, " OPEN");
            Retype(Control<QLineEdit>(dlg, CEnterTextDlg::kHeight), "0.6");
            Retype(Control<QLineEdit>(dlg, CEnterTextDlg::kAngle), "90");
            changedLive = Grab().copy(around) != shown.copy(around);
            return button;
        });
        // Blocks until the answer above has run and the dialog is closed, so the checks that
        // follow see the final state.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, on);
        EXPECT_TRUE(changedLive);
        if (button == IDCANCEL) {
            EXPECT_EQ(text->GetText(), "DOOR 12");
            EXPECT_NEAR(text->GetCharHeight(), 0.2, 1e-9);
            EXPECT_EQ(text->GetAngle(), 0);
            // Pixel for pixel the picture from before the edit, which also catches leftovers of
            // the live drawing that the entity's values would not show.
            EXPECT_TRUE(Grab().copy(around) == shown.copy(around));
        } else {
            EXPECT_EQ(text->GetText(), "DOOR 12 OPEN");
            EXPECT_NEAR(text->GetCharHeight(), 0.6, 1e-9);
            EXPECT_EQ(text->GetAngle(), 900);
        }
    }
    Save();
    Open();
    const std::vector<CEntity*> back = EntitiesOfType(page, kText);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(dynamic_cast<CTextBlock*>(back[0]->GetBlock(kTextBlock))->GetText(), "DOOR 12 OPEN");
}

// Both tools use the same full dialog, but it offers three borders for the hotspot and five for a
// text. The same dialog then serves a third purpose, setting the defaults of a layer.
TEST_F(PlaceToolsViewTest, ALabeledHotspotIsTypedInTheFullDialogAndTheLayersTextDefaultsAreSetThere) {
    Make(17, 11, 50);
    WriteProfileString("MarkUp Tools", "Text Full Open", "YES");
    WriteProfileString("Hotspot", "Auto Define Action", "NO");
    if (CLayer* active = page->GetActiveLayer()) active->SetFlagAttribute(kAttrUseLayerAttributes, false);
    struct Case {
        const char* name;
        int tool;
        int button;
        bool made;
    };
    const Case cases[] = {{"text cancelled", 24, IDCANCEL, false}, {"labeled hotspot", 6, IDOK, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& dlg) {
            EXPECT_EQ(dlg.GetDlgItemAs<QComboBox>(CEnterTextDlg::kBorder)->count(), c.tool == 6 ? 3 : 5);
            QTest::keyClicks(Control<QPlainTextEdit>(dlg, CEnterTextDlg::kText), "A-501");
            return c.button;
        });
        const int undo = UndoCount();
        doc->ShowToolbarsForTool(c.tool);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
        EXPECT_EQ(answerer.dialogs, std::vector<UINT>{CEnterTextDlg::IDD});
        // Holds in both cases: the cancelled text is gone, and the hotspot is an entity type of
        // its own, not a text.
        EXPECT_TRUE(EntitiesOfType(page, kText).empty());
        const std::vector<CEntity*> made = EntitiesOfType(page, kLabeledHotspot);
        EXPECT_EQ(UndoCount(), undo + (c.made ? 1 : 0));
        if (!c.made) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        // The hotspot goes to the hotspots layer, whichever layer is active.
        EXPECT_TRUE(made[0]->GetLayer()->IsHotspotsLayer());
        auto* text = dynamic_cast<CTextBlock*>(made[0]->GetBlock(kTextBlock));
        EXPECT_EQ(text->GetText(), "A-501");
        EXPECT_EQ(GetProfileInt("MarkUp Tools", "LabeledHS Background Color", 0), text->GetBackgroundColor());
    }

    // The text defaults of the layer, from the view's command.
    CLayer* layer = page->GetActiveLayer();
    // A page need not have an active layer; the view then names the layer it would draw on.
    if (!layer) layer = view->GetTargetLayer(page);
    ASSERT_NE(layer, nullptr);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& dlg) {
        Retype(Control<QLineEdit>(dlg, CEnterTextDlg::kHeight), "0.75");
        return IDOK;
    });
    // The command opens the dialog without any entity, and OK writes the typed height into the
    // layer's attribute.
    ASSERT_TRUE(view->OnCmdMsg(34268, nullptr));
    EXPECT_DOUBLE_EQ(layer->GetSizeAttribute(kAttrTextHeight), 0.75);
}

// Each case clicks with the attachment tool and looks at three things together: the entity, the
// file in the document's folder and the question asked. A copy that fails must leave neither an
// entity nor an undo step.
TEST_F(PlaceToolsViewTest, AnAttachmentIsMadeOnlyOnceItsFileIsInTheDocumentsFolder) {
    Make(17, 11, 50);
    const fs::path outside = TestEnvironment::TempFolder() / "place-outside";
    fs::create_directories(outside);
    WriteBytes(outside / "spec.txt", "the new text");
    struct Case {
        const char* name;
        std::string chosen;
        const char* already;  // bytes of a file of that name in the document's folder, or nullptr
        int overwrite;        // the answer to the overwrite question, 0 when none is expected
        bool made;
        const char* left;  // the bytes in the document's folder afterwards
    };
    const Case cases[] = {
        {"copied in", (outside / "spec.txt").string(), nullptr, 0, true, "the new text"},
        {"kept when the user says No", (outside / "spec.txt").string(), "the old text", IDNO, true,
         "the old text"},
        {"replaced when the user says Yes", (outside / "spec.txt").string(), "the old text", IDYES, true,
         "the new text"},
        {"a file that is gone", (outside / "gone.txt").string(), nullptr, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the copy is expected: the chosen file's own name inside the document's folder.
        const fs::path local = folder / fs::path(c.chosen).filename();
        // The copy of the case before would otherwise bring up the overwrite question in a case
        // that expects none.
        fs::remove(local);
        if (c.already) WriteBytes(local, c.already);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        if (c.overwrite) answerer.QueueMessageAnswer(c.overwrite);
        // The entities are taken off through their layer, without the undo command, and the undo
        // list is emptied afterwards. The counts below can then be exact: 0 or 1.
        for (CEntity* e : EntitiesOfType(page, kAttachment)) e->GetLayer()->RemoveEntity(e);
        doc->GetUndoList().RemoveAll();
        view->SetAttachmentFile(CString(c.chosen.c_str()));
        doc->ShowToolbarsForTool(41);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
        const std::vector<CEntity*> made = EntitiesOfType(page, kAttachment);
        EXPECT_EQ(doc->GetCurrentTool(), 0);
        if (!c.made) {
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(UndoCount(), 0);
            ASSERT_EQ(answerer.messages.size(), 1u);
            EXPECT_NE(answerer.messages[0].text.Find("could not be copied"), -1)
                << answerer.messages[0].text.str();
            EXPECT_EQ(host.status[0],
                      "The file could not be brought into the document's folder: nothing was attached.");
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(UndoCount(), 1);
        auto* block = dynamic_cast<CAttachmentBlock*>(made[0]->GetBlock(kAttachmentBlock));
        ASSERT_NE(block, nullptr);
        // Stored as a bare name without a folder. Saying No to the overwrite still attaches, but
        // to the file that was already there.
        EXPECT_EQ(block->GetFileName(), "spec.txt");
        EXPECT_EQ(Bytes(local), c.left);
        EXPECT_EQ(answerer.messages.size(), c.overwrite ? 1u : 0u);
    }
}

// Follows a seal from the chosen picture to the saved page: its size in pixels, the outline under
// the cursor, the placed overlay with its date, and both again after reopening.
TEST_F(PlaceToolsViewTest, ASealKeptAsAnOverlayTakesItsSizeFromThePageResolution) {
    Make(10, 8, 300);
    CLocalDateTime at;
    at.year = 2026, at.month = 3, at.day = 4, at.hour = 9, at.minute = 5;
    CScopedFixedClock clock(at);
    // With 1 the seal stays an overlay on the page; the next test sets 0, which burns it into the
    // page image.
    WriteProfileInt("Seals", "Burn", 1);
    // The height in inches: 1.5 at 300 dpi is 450 pixels. The 600 by 300 picture is twice as wide
    // as high, so it becomes 900 wide.
    WriteProfileString("Seals", "Size", "1.5");
    // 1 stamps the clock's date, 2 asks for one, 0 leaves it out; the tests below use the other
    // two.
    WriteProfileInt("Seals", "Date", 1);
    const std::string jpeg = WriteJpeg(folder / "seal.jpg", 600, 300);

    // Turned a quarter, the picture stands on its side.
    AppData(page)->SetRotation(1);
    ASSERT_TRUE(view->PrepareSealImage(CString(jpeg.c_str())));
    EXPECT_EQ(view->GetSealHeight(), 450);
    EXPECT_EQ(view->GetSealWidth(), 225);
    // The size is worked out when the picture is prepared, so after the rotation is put back the
    // picture has to be prepared again.
    AppData(page)->SetRotation(0);

    ASSERT_TRUE(view->PrepareSealImage(CString(jpeg.c_str())));
    EXPECT_EQ(view->GetSealHeight(), 450);
    EXPECT_EQ(view->GetSealWidth(), 900);
    EXPECT_EQ(doc->GetCurrentTool(), 44);
    EXPECT_TRUE(view->HasSealChosen());

    const QPoint click(450, 300);
    // The outline follows the cursor: 900 by 450 window pixels at one to one, centred on it.
    QMouseEvent move(QEvent::MouseMove, QPointF(click), QPointF(view->mapToGlobal(click)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move at once, so the overlay list is already up to date on the next
    // line.
    QApplication::sendEvent(view.get(), &move);
    const MapState st = view->GetMapState();
    const CPoint off(std::max(0, st.x_off), std::max(0, st.y_off));
    int outlines = 0;
    for (const COverlayItem& item : view->GetOverlay())
        if (item.kind == COverlayItem::kHotspotRect) {
            ++outlines;
            // Overlay items include the scroll offset, unlike mouse positions. Without it the
            // outline runs from 0 to 900 across and from 75 to 525 down.
            EXPECT_EQ(item.values[0], click.x() - 450 + off.x);
            EXPECT_EQ(item.values[1], click.y() - 225 + off.y);
            EXPECT_EQ(item.values[2], click.x() + 450 + off.x);
            EXPECT_EQ(item.values[3], click.y() + 225 + off.y);
        }
    EXPECT_EQ(outlines, 1);
    const QImage outlined = Grab();
    // Three rows around the outline's top edge at y = 75. Out of 700 columns more than 300 red
    // pixels are enough, so the line need not be solid.
    EXPECT_GT(CountInk(outlined, QRect(100, click.y() - 226, 700, 3), true), 300);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    const int undo = UndoCount();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_TRUE(answerer.messages.empty());  // kept as an overlay: nothing to confirm
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(doc->GetCurrentTool(), 0);
    EXPECT_FALSE(view->HasSealChosen());
    std::vector<CEntity*> images = EntitiesOfType(page, kImageOverlay);
    std::vector<CEntity*> texts = EntitiesOfType(page, kText);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    auto* list = dynamic_cast<CPointListBlock*>(images[0]->GetBlock(kPointListBlock));
    ASSERT_NE(list, nullptr);
    // Start values far outside the page, so the first corner replaces all four. The corners may
    // come in any order.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const CVector3& v : list->GetPoints()) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    // 900 by 450 pixels of a 300 dpi page: 3 by 1.5 inches around the click.
    const CVector3 centre = PageAt(click);
    // 0.01 inch is three pixels at 300 dpi.
    EXPECT_NEAR(maxX - minX, 3.0, 0.01);
    EXPECT_NEAR(maxY - minY, 1.5, 0.01);
    EXPECT_NEAR((minX + maxX) / 2, centre.x, 0.01);
    EXPECT_NEAR((minY + maxY) / 2, centre.y, 0.01);
    auto* date = dynamic_cast<CTextBlock*>(texts[0]->GetBlock(kTextBlock));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetText(), "03/04/2026");
    // The date's height is 5 % of the seal's: 0.075 for a seal of 1.5 inches.
    EXPECT_NEAR(date->GetCharHeight(), 1.5 * 0.05, 1e-9);
    EXPECT_LT(date->GetAnchor().y, minY);  // below the picture
    // The red picture is on the screen around the click.
    const QImage shot = Grab();
    EXPECT_GT(CountInk(shot, QRect(click.x() - 20, click.y() - 20, 40, 40), true), 1000);

    Save();
    Open();
    EXPECT_EQ(EntitiesOfType(page, kImageOverlay).size(), 1u);
    ASSERT_EQ(EntitiesOfType(page, kText).size(), 1u);
    EXPECT_EQ(dynamic_cast<CTextBlock*>(EntitiesOfType(page, kText)[0]->GetBlock(kTextBlock))->GetText(),
              "03/04/2026");
}

// The page image file itself changes, so its bytes are read before the click and compared twice:
// different after the burn, and identical again after the undo.
TEST_F(PlaceToolsViewTest, ABurningSealGoesIntoThePageImageAndItsOriginalIsKept) {
    Make(10, 8, 300);
    WriteProfileInt("Seals", "Burn", 0);
    const std::string jpeg = WriteJpeg(folder / "seal.jpg", 600, 300);
    ASSERT_TRUE(view->PrepareSealImage(CString(jpeg.c_str())));
    const std::string image = (folder / "sheet.tif").string();
    const std::string original = zem::testing::ReadFile(image);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // Burning asks for confirmation first. The answer has to be queued before the click, because
    // the question comes up during it.
    answerer.QueueMessageAnswer(IDYES);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(450, 300));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("UNDO IS NOT POSSIBLE!"), -1);
    EXPECT_EQ(host.status[0], "The seal was burnt into 1 page image.");
    // In the image, not on it as markup as well; the original is kept for Undo Burn Annotations.
    EXPECT_TRUE(EntitiesOfType(page, kImageOverlay).empty());
    EXPECT_NE(zem::testing::ReadFile(image), original);
    EXPECT_TRUE(doc->CanUndoBurn());
    doc->OnUndoBurnAnnotations();
    EXPECT_EQ(zem::testing::ReadFile(image), original);
}

TEST_F(PlaceToolsViewTest, OverlayAndSealPicturesThatCannotBeUsedSayWhy) {
    Make(10, 8, 300);
    // Begins with the bytes of a JPEG file but holds no picture, so it passes for a JPEG until it
    // is decoded. The space after the last escape matters: a hex escape takes in all hex digits
    // that follow it.
    WriteBytes(folder / "broken.jpg", std::string("\xFF\xD8\xFF\xE0 not a picture"));
    WriteBytes(folder / "stamp.dso", "not a signature object");
    WriteBytes(folder / "plain.txt", "text");
    struct Case {
        const char* file;
        bool seal;
        const char* message;
    };
    // The same .dso file gives two messages: as an overlay it is refused for its type, as a seal
    // it fails on opening.
    const Case cases[] = {
        {"broken.jpg", false, "Could not open image file. Please choose another image."},
        {"stamp.dso", false, "Only JPEG images may be inserted as image overlays."},
        {"plain.txt", false, "Only JPEG images may be inserted as image overlays."},
        {"broken.jpg", true, "Could not open image file. Please choose another image."},
        {"stamp.dso", true, "Could not open image file. Please choose another image."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.seal ? " as a seal" : " as an overlay"));
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        doc->ShowToolbarsForTool(0);
        const CString path((folder / c.file).string().c_str());
        EXPECT_FALSE(c.seal ? view->PrepareSealImage(path) : view->PrepareOverlayImage(path));
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(answerer.messages[0].text.str(), c.message);
        EXPECT_EQ(doc->GetCurrentTool(), 0);
        // A refused picture must not stay chosen, or the next click could place it.
        EXPECT_EQ(view->GetImageBlock(), nullptr);
    }
    // A good picture is placed by the overlay tool and shows.
    const std::string jpeg = WriteJpeg(folder / "plan.jpg", 200, 100);
    ASSERT_TRUE(view->PrepareOverlayImage(CString(jpeg.c_str())));
    EXPECT_EQ(doc->GetCurrentTool(), 33);
    EXPECT_EQ(view->GetImageBlock()->GetImageFile(), "plan.jpg");
    // The overlay tool needs two clicks. The red is looked for to the lower right of them, where a
    // seal would be centred on its click.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    ASSERT_EQ(EntitiesOfType(page, kImageOverlay).size(), 1u);
    EXPECT_GT(CountInk(Grab(), QRect(310, 310, 40, 40), true), 1000);
}

// Varies where the picture comes from: the stored default, a file dialog, or the options sheet
// opened when no default is set. What counts is whether a seal ends up chosen and the seal tool
// active.
TEST_F(PlaceToolsViewTest, TheSealToolFindsItsPictureFromTheSettingsOrAsks) {
    Make(10, 8, 300);
    const std::string jpeg = WriteJpeg(folder / "stamp.jpg", 600, 300);
    struct Case {
        const char* name;
        const char* defaultSeal;
        int howToGet;
        bool fileAnswer;
        const char* message;  // nullptr: none
        bool sheetSetsDefault;
        bool chosen;
    };
    const Case cases[] = {
        {"the default seal", "stamp.jpg", 1, false, nullptr, false, true},
        {"asked each time", "", 0, true, nullptr, false, true},
        {"asked, and the dialog cancelled", "", 0, false, nullptr, false, false},
        {"no default set yet", "", 1, false, "Please select the seal image file!", false, false},
        {"no default, then set in the options", "", 1, false, "Please select the seal image file!", true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the picture chosen by the case before, which would otherwise make HasSealChosen
        // true from the start.
        view->SetPendingImage(nullptr);
        doc->ShowToolbarsForTool(0);
        // The table only says whether a default exists; the full path is known first at run time
        // and is put in here.
        WriteProfileString("Seals", "Default", c.defaultSeal[0] ? jpeg.c_str() : "");
        WriteProfileInt("Seals", "How To Get", c.howToGet);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        // With no file queued, the file dialog counts as cancelled.
        if (c.fileAnswer) answerer.QueueFileAnswer(CString(jpeg.c_str()));
        answerer.AnswerDialog(CApplyToPagesDlg::IDD, [](CDialog&) { return IDOK; });
        host.sheets.clear();
        // Plays the user who picks a default seal in the options sheet. In the last case the view
        // has to read the setting again after the sheet closes.
        host.onSheet = [&] {
            if (c.sheetSetsDefault) WriteProfileString("Seals", "Default", jpeg.c_str());
        };
        view->SetUpSeal();
        EXPECT_EQ(host.sheets, c.message ? std::vector<int>{3} : std::vector<int>{});
        EXPECT_EQ(view->HasSealChosen(), c.chosen);
        EXPECT_EQ(doc->GetCurrentTool(), c.chosen ? 44 : 0);
        if (c.message) {
            ASSERT_EQ(answerer.messages.size(), 1u);
            EXPECT_EQ(answerer.messages[0].text.str(), c.message);
        } else {
            EXPECT_TRUE(answerer.messages.empty());
        }
    }
}

// The date is asked for while the picture is being prepared, before any click. Cancelling it gives
// up the whole seal, and the picture is not kept without a date.
TEST_F(PlaceToolsViewTest, ASealDateAskedForIsTheOneTyped) {
    Make(10, 8, 300);
    WriteProfileInt("Seals", "Burn", 1);
    WriteProfileInt("Seals", "Date", 2);
    const std::string jpeg = WriteJpeg(folder / "seal.jpg", 600, 300);
    struct Case {
        int button;
        const char* typed;
    };
    for (const Case& c : {Case{IDCANCEL, ""}, Case{IDOK, "12/25/2026"}}) {
        SCOPED_TRACE(c.button);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        answerer.AnswerDialog(CEnterStringDlg::IDD, [&](CDialog& dlg) {
            dlg.SetDlgItemText(CEnterStringDlg::kEdit, c.typed);
            return c.button;
        });
        doc->ShowToolbarsForTool(0);
        EXPECT_EQ(view->PrepareSealImage(CString(jpeg.c_str())), c.button == IDOK);
        if (c.button != IDOK) {
            EXPECT_EQ(doc->GetCurrentTool(), 0);
            EXPECT_FALSE(view->HasSealChosen());
            continue;
        }
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(450, 300));
        ASSERT_EQ(EntitiesOfType(page, kText).size(), 1u);
        EXPECT_EQ(dynamic_cast<CTextBlock*>(EntitiesOfType(page, kText)[0]->GetBlock(kTextBlock))->GetText(),
                  c.typed);
    }
}

// The page tree's selection as the seal placement sees it.
class SealPageTree : public NullPageTree, public IPageTreeSelection {
public:
    void DeselectAll() override { selected.clear(); }
    void SelectAll() override { selected = all; }
    // Hands out only what is selected in the tree; the page shown in the view is not added here.
    void GetSelectedPages(std::vector<CPageNode*>& pages) const override { pages = selected; }
    std::vector<CPageNode*> all, selected;
};

// Applies one seal to several pages with a single click and counts pictures and dates on each
// page. Every case starts from three fresh pages.
TEST_F(PlaceToolsViewTest, TheSealGoesOnThePagesTheUserAppliesItTo) {
    Make(10, 8, 300);
    WriteProfileInt("Seals", "Burn", 1);  // left as an overlay
    WriteProfileInt("Seals", "Date", 1);
    WriteProfileInt("Seals", "How To Get", 1);
    WriteProfileString("Seals", "Default", WriteJpeg(folder / "seal.jpg", 600, 300).c_str());
    SealPageTree tree;
    std::vector<CPageNode*> pages;
    // Three pages of the same sheet; the first is shown, the tree has the third selected.
    auto threePages = [&] {
        // Nothing is saved in this test, so reopening the file drops the seals and pages of the
        // case before.
        Open();
        pages = {page};
        // Moves along with each new page, so that A103 follows A102 and not the first page.
        CPageNode* position = page;
        for (const char* title : {"Sheet A102", "Sheet A103"}) {
            CPageNode* out = nullptr;
            CPageNode* added = position->InsertNewPage(out, kPageKind, title, kInsertAfter);
            ASSERT_NE(added, nullptr);
            added->AddLayer("Markup", true, 0);
            added->SetImageFile((folder / "sheet.tif").string(), false);
            added->SetImageResolution(dpi);
            added->SetScale(1.0);
            position = added;
            pages.push_back(added);
        }
        tree.all = pages;
        tree.selected = {pages[2]};
        // The document was just replaced, so its tree pointer has to be set again. It points at a
        // local object of this test and is cleared at the end, before that object goes.
        doc->m_pPageTree = &tree;
    };
    struct Case {
        const char* name;
        int button;
        int choice;  // -1: leave the dialog's own
        std::vector<size_t> sealed;
    };
    // In the "selected pages" case the dialog keeps its own choice. The tree has only the third
    // page selected, yet the first is sealed as well, because it is the page shown and clicked on.
    const Case cases[] = {
        {"cancelled", IDCANCEL, -1, {}},
        {"current page", IDOK, CApplyToPagesDlg::kCurrentPage, {0}},
        {"selected pages", IDOK, -1, {0, 2}},
        {"all pages", IDOK, CApplyToPagesDlg::kAllPages, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threePages();
        // A failed assertion inside threePages leaves only the lambda, so the number of pages is
        // checked again here.
        ASSERT_EQ(pages.size(), 3u);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        std::string caption;
        answerer.AnswerDialog(CApplyToPagesDlg::IDD, [&](CDialog& dlg) {
            caption = dlg.windowTitle().toStdString();
            if (c.choice >= 0)
                for (int id : {CApplyToPagesDlg::kCurrentPage, CApplyToPagesDlg::kSelectedPages,
                               CApplyToPagesDlg::kAllPages})
                    dlg.CheckDlgButton(id, id == c.choice ? BST_CHECKED : BST_UNCHECKED);
            return c.button;
        });
        ASSERT_TRUE(view->OnCmdMsg(34192, nullptr));
        EXPECT_EQ(caption, "Apply seal to which pages?");
        if (c.button != IDOK) {
            EXPECT_EQ(doc->GetCurrentTool(), 0);
            EXPECT_FALSE(view->HasSealChosen());
        } else {
            ASSERT_EQ(doc->GetCurrentTool(), 44);
            const int undo = UndoCount();
            QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(450, 300));
            // One undo step covers all the pages the seal went on.
            EXPECT_EQ(UndoCount(), undo + 1);
        }
        std::string firstDate;
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(i);
            const bool sealed = std::find(c.sealed.begin(), c.sealed.end(), i) != c.sealed.end();
            EXPECT_EQ(EntitiesOfType(pages[i], kImageOverlay).size(), sealed ? 1u : 0u);
            const auto dates = EntitiesOfType(pages[i], kText);
            ASSERT_EQ(dates.size(), sealed ? 1u : 0u);
            if (sealed) {
                const std::string date = dynamic_cast<CTextBlock*>(dates[0]->GetBlock(kTextBlock))->GetText();
                // No clock is fixed in this test, so only the length of the date is checked, and
                // that the pages of one placement carry the same one.
                EXPECT_EQ(date.size(), 10u) << date;  // today as mm/dd/yyyy
                if (firstDate.empty()) firstDate = date;
                EXPECT_EQ(date, firstDate);
            }
        }
        if (c.button == IDOK) {
            EXPECT_GT(CountInk(Grab(), QRect(430, 290, 40, 20), true), 300);
        }
    }
    doc->m_pPageTree = nullptr;
}

}  // namespace

// Nothing is clicked: preparing the picture is already the moment when the file is copied into the
// document's folder or left where it is.
TEST_F(PlaceToolsViewTest, InASharedProjectTheOverlayAndABurningSealBringTheirPictureIntoTheFolder) {
    Make(10, 8, 300);
    doc->GetDocumentModel()->SetProjectString("P-1234::Tower");
    ASSERT_FALSE(doc->GetProjectId().IsEmpty());
    // Lies beside the document's folder, so a picture found there later can only have been copied.
    const fs::path elsewhere = TestEnvironment::TempFolder() / "place-elsewhere";
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        bool seal;
        int burn;
        bool copied;
    };
    const Case cases[] = {
        {"overlay.jpg", false, 0, true},
        {"burnt.jpg", true, 1, true},
        {"kept.jpg", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfileInt("Seals", "Burn", c.burn);
        // No date, so preparing a seal opens no date question.
        WriteProfileInt("Seals", "Date", 0);
        const std::string outside = WriteJpeg(elsewhere / c.name, 200, 100);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        doc->ShowToolbarsForTool(0);
        const CString path(outside.c_str());
        ASSERT_TRUE(c.seal ? view->PrepareSealImage(path) : view->PrepareOverlayImage(path));
        EXPECT_TRUE(answerer.messages.empty());
        EXPECT_EQ(fs::exists(folder / c.name), c.copied);
        ASSERT_NE(view->GetImageBlock(), nullptr);
        // The picture is named where the document finds it: by name in its folder, else relative to it.
        if (c.copied)
            EXPECT_EQ(view->GetImageBlock()->GetImageFile(), c.name);
        else
            EXPECT_NE(view->GetImageBlock()->GetImageFile().find("place-elsewhere"), std::string::npos);
        // The width of the file written above, which shows that the picture can be loaded under
        // the name it was given.
        EXPECT_EQ(GetPictureWidth(*view->GetImageBlock()), 200);
    }
}
