// The Layers tab in the program's frame on the sample document: adding and renaming a layer through its
// label editor, making it active, hiding a layer, the line bar, synchronising with one undo step, moving
// the selection onto another layer, locking, and all of it read back after saving and reopening.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/tests/SampleProgram.h"
#include "foundation/security/DigitalSignature.h"
#include "markup/ColorChooserDlg.h"
#include "markup/LayerAttributeSheet.h"
#include "markup/LayerAttributes.h"
#include "markup/LayerTemplates.h"
#include "markup/LayerTemplatesDlg.h"
#include "markup/ListViewLayers.h"
#include "markup/SynchronizeLayersDlg.h"
#include "model/document/Authentication.h"
#include "model/document/EnterPasswordDlg.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "platform/ui/PropertySheet.h"

namespace {

using red_ink::RedIn;
using red_ink::RedLine;

// Base of the tests below, each of which builds its own instance. The helpers reach the list
// through pane without checking it, so a test must assert that pane is not null before it calls
// them.
struct LayersProgram : SampleProgram {
    CListViewLayers* pane = nullptr;
    LayersProgram() : SampleProgram(40) {
        // The cast gives null both when no document was opened and when the document's list view
        // is of another type, so one check of pane in the test covers both cases.
        pane = doc ? dynamic_cast<CListViewLayers*>(doc->GetLayerListView()) : nullptr;
        // The Layers tab shown, as a user clicks it.
        if (QTabWidget* tabs = frame->PageBar().GetTabControl()) tabs->setCurrentIndex(1);
        Settle();
    }
    QListWidget* List() const { return pane->GetList(); }
    // The point is in viewport coordinates. The y is the middle of the row, and the caller's x
    // decides which part of the row is hit: the tests use 8 for the tick box, 20 for the colour
    // swatches and 60 for the label.
    QPoint RowPoint(int row, int x) const {
        const QRect r = List()->visualItemRect(List()->item(row));
        return QPoint(x, r.center().y());
    }
    // Compares the whole text with case, takes the first match and returns -1 when no row has it.
    int RowOf(const std::string& name) const {
        for (int i = 0; i < List()->count(); ++i)
            if (List()->item(i)->text().toStdString() == name) return i;
        return -1;
    }
    // Right-clicks a row and picks the command from the pane's own menu.
    bool Choose(int row, UINT id) {
        bool chosen = false;
        // A std::function rather than a plain lambda, because pick has to call itself again from
        // the timer. It is captured by reference, so it must still exist when a queued retry runs.
        std::function<void(int)> pick = [&](int tries) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                // The popup may not be up yet, so the search is repeated every 10 ms. Starting
                // from 50 tries that is about half a second, after which Choose reports false.
                if (tries > 0) QTimer::singleShot(10, [&pick, tries] { pick(tries - 1); });
                return;
            }
            // The command is matched by the id stored in the action's data, not by its text. A
            // disabled item is passed over like a missing one, so Choose returns false for both.
            for (QAction* a : menu->actions())
                if (a->data().toInt() == int(id) && a->isEnabled()) {
                    // The menu is closed before the trigger so that a dialog opened by the command
                    // does not come up under an active popup. The result is set first too, since
                    // the trigger may run a whole dialog before it returns.
                    menu->close();
                    chosen = true;
                    a->trigger();
                    return;
                }
            menu->close();
        };
        // Queued before the event is sent: if the pane runs its menu in a loop of its own,
        // sendEvent does not return until the menu closes, and only a timer set beforehand can act
        // inside that loop.
        QTimer::singleShot(0, [&pick] { pick(50); });
        const QPoint at = RowPoint(row, 60);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(List()->viewport(), &event);
        Settle();
        return chosen;
    }
    // Grabs the viewport rather than the list widget because visualItemRect is given in viewport
    // coordinates. RGB32 makes each pixel opaque, so it can be compared directly with a qRgb
    // value.
    QImage RowShot(int row) const {
        const QImage shot = List()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shot.copy(List()->visualItemRect(List()->item(row)));
    }
    // Looks only at the current page and stops at the first item with the name. If that item is
    // not a layer the result is null, even if a layer of the same name follows. The page keeps
    // ownership.
    CLayer* LayerNamed(const std::string& name) const {
        for (const auto& it : doc->GetCurrentPage()->GetItems())
            if (it->GetName() == name) return dynamic_cast<CLayer*>(it.get());
        return nullptr;
    }
};

// A colour word (red in the low byte) as the screen shows it.
QRgb Screen(unsigned word) {
    // The shift binds tighter than the mask, so each byte is moved down before it is cut out. For
    // example 0xFF0000 has 0 in the low and middle bytes and 255 in the high one, which gives pure
    // blue.
    return qRgb(int(word & 0xFF), int(word >> 8 & 0xFF), int(word >> 16 & 0xFF));
}

// Counts exact matches only. Blended pixels at the edges of text are left out, which is why
// callers compare the result with a generous lower limit and not with an exact number.
int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

TEST(LayerListPane, AddRenameActivateAndHideThroughThePane) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    ASSERT_GE(p.List()->count(), 3);
    // Taken before the add. As a new layer is appended, this old count is also the index its row
    // must have.
    const int rows = p.List()->count();
    // The menu's own Add Layer item, as the right button opens it on the first row.
    std::unique_ptr<QMenu> menu = p.pane->CreateContextMenu(0);
    QAction* add = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == int(CListViewLayers::kAddLayer)) add = a;
    ASSERT_TRUE(add && add->isEnabled());
    // The action is triggered on a menu that was built but never shown, so this path needs none of
    // the popup polling in Choose.
    add->trigger();
    p.Settle();
    ASSERT_EQ(p.List()->count(), rows + 1);
    QLineEdit* editor = p.pane->GetLabelEditor();
    ASSERT_FALSE(editor->isHidden());
    // Counted after the add, so the new layer is included: if the page now has four markup layers,
    // the editor must propose "Layer 4".
    const int markup = p.doc->GetCurrentPage()->CountMarkupLayers();
    EXPECT_EQ(editor->text().toStdString(), "Layer " + std::to_string(markup));
    // With the proposed name selected, the typed text replaces it instead of being added to it.
    // Return then ends the edit.
    editor->selectAll();
    QTest::keyClicks(editor, "Walls");
    QTest::keyClick(editor, Qt::Key_Return);
    p.Settle();
    const int walls = p.RowOf("Walls");
    ASSERT_EQ(walls, rows);
    EXPECT_TRUE(p.doc->IsModified());

    // Another user layer becomes active by a double click; the row shows the active colour, bold and
    // underlined.
    p.doc->GetCurrentPage()->SetActiveLayer(nullptr);
    // The page has no active layer at this point, so the check that follows can only pass if the
    // double click itself made Walls active.
    QTest::mouseDClick(p.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowPoint(walls, 60));
    p.Settle();
    EXPECT_EQ(p.doc->GetCurrentPage()->GetActiveLayer(), p.LayerNamed("Walls"));
    // A selected row would be painted with the selection's colours, so the selection is dropped
    // before the picture is taken.
    p.List()->clearSelection();
    p.Settle();
    const QImage active = p.RowShot(walls);
    // A third of the row's area is enough to prove a filled background while leaving room for the
    // tick box, the swatches and the text. A row of 200 by 18 pixels would need more than 1200
    // matching ones.
    EXPECT_GT(CountColour(active, Screen(CListViewLayers::kActive)), active.width() * active.height() / 3);
    // The underline: a long run of text-coloured pixels across one line of the row.
    int longest = 0;
    // Searches the lower half only and starts at x 40, beyond the tick box and the swatches.
    // Letter strokes give short dark runs that reset at each gap, whereas an underline runs on
    // below the whole word.
    for (int y = active.height() / 2; y < active.height(); ++y) {
        int run = 0;
        for (int x = 40; x < active.width(); ++x) {
            const bool dark = qGray(active.pixel(x, y)) < 100;
            run = dark ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GT(longest, 20);

    // Unticking the row of the layer with the red line takes the line off the screen.
    CEntity* line = RedLine(p.view, QPoint(150, 200), QPoint(450, 200));
    ASSERT_NE(line, nullptr);
    // The row is looked up from the line's own layer, so the test does not depend on which layer
    // the drawing went to.
    const int row = p.pane->FindLayerItem(line->GetLayer());
    ASSERT_GT(row, 2);
    // The box leaves 10 pixels around a line that runs from x 150 to 450 at y 200. The line is 300
    // pixels long, so more than 200 red pixels means that it is really drawn.
    const QRect area(140, 190, 320, 20);
    ASSERT_GT(RedIn(p.view, area), 200);
    QTest::mouseClick(p.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowPoint(row, 8));
    p.Settle();
    EXPECT_FALSE(line->GetLayer()->IsVisible());
    EXPECT_EQ(RedIn(p.view, area), 0);
}

TEST(LayerListPane, LineBarFollowsTheActiveLayerAndSynchronisingIsOneUndoStep) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    CLayer* layer = p.pane->AddLayer(false);
    ASSERT_NE(layer, nullptr);
    layer->SetFlagAttribute(kAttrUseLayerAttributes, true);
    // Three blue lines drawn before the layer turns red.
    std::vector<CEntity*> lines;
    // The three heights all fall inside the area measured below, which covers y 140 to 359, so a
    // single count of red pixels speaks for all the lines.
    for (int y : {150, 250, 350}) {
        CEntity* e = RedLine(p.view, QPoint(150, y), QPoint(450, y));
        ASSERT_EQ(e->GetLayer(), layer);
        // Colour words keep red in the low byte, so 0xFF0000 is blue. It is set on each line's own
        // block, which gives a start with no red at all in the area.
        static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->SetStrokeColor(0xFF0000);
        lines.push_back(e);
    }
    const QRect area(140, 140, 320, 220);
    ASSERT_EQ(RedIn(p.view, area), 0);

    // The colour through the line bar's colour dialog, the width typed into its box.
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        // The first line edit is only a fallback. The loop moves on to an edit whose text starts
        // with '#', the one that holds the colour as hex digits.
        auto* hex = static_cast<CColorChooserDlg&>(d).GetChooser()->findChild<QLineEdit*>();
        for (QLineEdit* e : static_cast<CColorChooserDlg&>(d).GetChooser()->findChildren<QLineEdit*>())
            if (e->text().startsWith('#')) hex = e;
        hex->selectAll();
        QTest::keyClicks(hex, "#ff0000");
        // Tab takes the focus out of the box, so the typed colour is committed before the dialog
        // is closed with OK.
        QTest::keyClick(hex, Qt::Key_Tab);
        return IDOK;
    });
    auto* colour = p.frame->findChild<QToolButton*>("ctl34240");
    auto* width = p.frame->findChild<QLineEdit*>("ctl34241");
    ASSERT_TRUE(colour && width);
    QTest::mouseClick(colour, Qt::LeftButton);
    p.Settle();
    // The same red as the "#ff0000" typed above, in the document's byte order.
    EXPECT_EQ(layer->GetColorAttribute(kAttrLineColor), 0x0000FF);
    width->selectAll();
    // The letters must not spoil the number: the layer gets width 4, and after the bar is
    // refreshed from the layer the box shows just "4".
    QTest::keyClicks(width, "4abc");
    EXPECT_EQ(layer->GetStyleAttribute(kAttrLineWidth), 4);
    p.host.RefreshBar(DocBar::LineBar);
    EXPECT_EQ(width->text().toStdString(), "4");
    const QImage bar = colour->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(CountColour(bar, qRgb(255, 0, 0)), 20);

    // Synchronize Layers Now, current page and layer: the older lines turn red; Undo and Redo swap.
    p.answerer.AnswerDialog(CSynchronizeLayersDlg::IDD, [](CDialog& d) {
        d.CheckDlgButton(CSynchronizeLayersDlg::kCurrentPage, BST_CHECKED);
        d.CheckDlgButton(CSynchronizeLayersDlg::kCurrentLayer, BST_CHECKED);
        return IDOK;
    });
    // The count before the command doubles as the index of the step it adds, which is how the
    // step's name is read below.
    const int undo = p.doc->GetUndoList().GetCount();
    ASSERT_TRUE(p.Choose(p.pane->FindLayerItem(layer), CListViewLayers::kSynchronizeNow));
    // Each line is 300 pixels long, so three red ones give about 900 pixels. The limit of 600 is
    // more than two lines of single pixel width could reach, yet allows for some loss.
    EXPECT_GT(RedIn(p.view, area), 600);
    ASSERT_EQ(p.doc->GetUndoList().GetCount(), undo + 1);
    EXPECT_EQ(p.doc->GetUndoList().GetTransactionName(undo).str(), "Synchronize Layers");
    // A single undo has to bring all three lines back to blue. If each line had its own step, red
    // would remain in the area.
    p.doc->GetUndoList().ExecuteLast();
    p.Settle();
    EXPECT_EQ(RedIn(p.view, area), 0);
    p.doc->GetRedoList().ExecuteLast();
    p.Settle();
    EXPECT_GT(RedIn(p.view, area), 600);

    // Saved and read back: the layer's attributes and the synchronised colours.
    ASSERT_TRUE(p.doc->OnFileSave());
    CDocumentModel model;
    // A second model is loaded from the saved path, so the checks below read what the file holds
    // and not the objects still in memory.
    ASSERT_EQ(model.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    CPageNode* page = model.GetPageByIndex(p.doc->GetDocumentModel()->GetPageIndex(p.doc->GetCurrentPage()));
    // The layer is found by its position in the page, and the comparison of names then confirms
    // that it is the same one.
    CLayer* saved = page->GetLayerAt(layer->GetIndexInPage());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetName(), layer->GetName());
    EXPECT_EQ(saved->GetColorAttribute(kAttrLineColor), 0x0000FF);
    EXPECT_EQ(saved->GetStyleAttribute(kAttrLineWidth), 4);
    ASSERT_EQ(saved->GetEntityCount(), 3);
    // The mask drops the top byte, so only the three colour bytes are compared.
    for (const auto& e : saved->GetEntities())
        EXPECT_EQ(static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetStrokeColor() & 0xFFFFFF,
                  0x0000FF);
}

TEST(LayerListPane, ChangeLayerUndoesWholeAndLockedLayersAskForTheirPassword) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    CLayer* first = p.pane->AddLayer(false);
    CEntity* line = RedLine(p.view, QPoint(150, 200), QPoint(450, 200));
    ASSERT_EQ(line->GetLayer(), first);
    CLayer* target = p.pane->AddLayer(false);
    target->SetName("Walls");
    AppData(p.doc->GetCurrentPage())->AddToSelection(line);
    const int row = p.pane->FindLayerItem(target);
    // This clears the selected rows of the list. The page's own selection, which holds the line to
    // be moved, is a separate thing and stays.
    p.List()->clearSelection();
    ASSERT_TRUE(p.Choose(row, CListViewLayers::kChangeLayer));
    EXPECT_EQ(first->GetEntityCount(), 0);
    ASSERT_EQ(target->GetEntityCount(), 1);
    // One step must do both halves of the move: put the line back into the first layer and take it
    // out of the target. A step that covered only one half would leave a count wrong.
    p.doc->GetUndoList().ExecuteLast();
    p.Settle();
    EXPECT_EQ(first->GetEntityCount(), 1);
    EXPECT_EQ(target->GetEntityCount(), 0);

    // Lock asks twice; a second entry that differs cannot confirm.
    int asked = 0;
    // One handler answers all three password questions of this test, and asked tells them apart: 1
    // is the new password, 2 its repetition, 3 the question raised by the double click.
    p.answerer.AnswerDialog(IDD_ENTER_PASSWORD, [&](CDialog& d) {
        auto& dialog = static_cast<CEnterPasswordDlg&>(d);
        ++asked;
        if (asked <= 2) {
            EXPECT_TRUE(dialog.Accepts("s3cret"));
            // On the first question a different word is still acceptable, as nothing has been
            // chosen yet. On the second only "s3cret" may pass, so "s3cre" must be refused.
            EXPECT_EQ(dialog.Accepts("s3cre"), asked == 1);
            d.SetDlgItemText(IDC_PASSWORD_ENTRY, "s3cret");
            return IDOK;
        }
        return IDCANCEL;  // the double click's question
    });
    p.List()->clearSelection();
    // The row is selected as well as right-clicked, so the selection and the clicked row name the
    // same layer.
    p.List()->item(row)->setSelected(true);
    ASSERT_TRUE(p.Choose(row, CListViewLayers::kLockLayers));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(target->HasPassword());
    p.List()->clearSelection();
    p.Settle();
    const QImage locked = p.RowShot(row);
    EXPECT_GT(CountColour(locked, Screen(CListViewLayers::kLocked)), locked.width() * locked.height() / 3);
    QTest::mouseDClick(p.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowPoint(row, 60));
    p.Settle();
    // The double click on the locked layer asked once more, and as that question was cancelled the
    // layer must not have become active.
    EXPECT_EQ(asked, 3);
    EXPECT_NE(p.doc->GetCurrentPage()->GetActiveLayer(), target);

    // Saved and opened again: the name, the password and the moved line are there.
    const CString path = p.doc->GetPathName();
    ASSERT_TRUE(p.doc->OnFileSave());
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    CPageNode* page = model.GetPageByIndex(p.doc->GetDocumentModel()->GetPageIndex(p.doc->GetCurrentPage()));
    // Without this flag the loop would pass silently if the saved page had no layer called Walls.
    bool found = false;
    for (const auto& it : page->GetItems())
        if (auto* l = dynamic_cast<CLayer*>(it.get()); l && l->GetName() == "Walls") {
            found = true;
            EXPECT_EQ(l->GetTextAttribute(kAttrPassword), "s3cret");
        }
    EXPECT_TRUE(found);
}

// What the attribute sheet showed when it opened.
struct SheetSeen {
    // The tab texts in tab order. They are collected inside the dialog's handler and compared only
    // after the sheet has closed.
    std::vector<std::string> tabs;
    // Caption of the page in front on opening, read before any edit can change it.
    std::string active;
    std::string afterNext;
};

TEST(LayerListPane, AttributeSheetOpensOnTheClickedLayerAndAppliesWhatWasEdited) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    CLayer* first = p.pane->AddLayer(false);
    CLayer* doors = p.pane->AddLayer(false);
    doors->SetName("Doors");
    // SetName changes the layer; the row is then brought in step with it, so the list shows
    // "Doors" before the sheet opens.
    p.pane->RenameRow(doors);
    const int firstWidth = first->GetStyleAttribute(kAttrLineWidth);
    const bool used = doors->GetFlagAttribute(kAttrUseLayerAttributes);
    // Cleared so that the later check of the modified state can be met only by what the sheet
    // applies.
    p.doc->MarkModified(false);

    SheetSeen seen;
    p.answerer.AnswerDialog(IDD_LAYER_ATTRIBUTE_SHEET, [&seen](CDialog& d) {
        auto& sheet = static_cast<CPropertySheet&>(d);
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            seen.tabs.push_back(sheet.GetTab(i)->text().toStdString());
        CPropertyPage* page = sheet.GetActivePage();
        seen.active = page->GetCaption().str();
        auto* name = page->GetDlgItemAs<QLineEdit>(CLayerAttributes::kName);
        name->selectAll();
        QTest::keyClicks(name, "Walls");
        auto* width = page->GetDlgItemAs<QLineEdit>(CLayerAttributes::kLineWidth);
        width->selectAll();
        QTest::keyClicks(width, "7");
        // The click flips the box, whatever its state was, so the test expects the opposite of the
        // value stored in used rather than a fixed one.
        QTest::mouseClick(page->GetDlgItemAs<QCheckBox>(CLayerAttributes::kUseAttributes), Qt::LeftButton);
        // Next from the last tab wraps round to the first.
        QTest::mouseClick(page->GetDlgItemAs<QPushButton>(CLayerAttributes::kNext), Qt::LeftButton);
        seen.afterNext = sheet.GetActivePage()->GetCaption().str();
        return IDOK;
    });
    // A click on the row's colour swatches.
    const int row = p.pane->FindLayerItem(doors);
    QTest::mouseClick(p.List()->viewport(), Qt::LeftButton, Qt::NoModifier, p.RowPoint(row, 20));
    p.Settle();

    // The expected tabs are rebuilt from the page: its layers in page order, without the Hotspots
    // layer and the printer extents. Doors was added last, so it is the last tab, and Next from it
    // wraps.
    std::vector<std::string> users;
    for (const auto& it : p.doc->GetCurrentPage()->GetItems())
        if (auto* l = dynamic_cast<CLayer*>(it.get()); l && !l->IsHotspotsLayer() && !l->IsPrinterExtents())
            users.push_back(l->GetName());
    users.back() = "Doors";  // the tab showed the name the layer had then
    EXPECT_EQ(seen.tabs, users);
    EXPECT_EQ(seen.active, "Doors");
    EXPECT_EQ(seen.afterNext, seen.tabs.front());
    EXPECT_EQ(doors->GetName(), "Walls");
    EXPECT_EQ(p.List()->item(row)->text().toStdString(), "Walls");
    EXPECT_EQ(doors->GetStyleAttribute(kAttrLineWidth), 7);
    EXPECT_NE(doors->GetFlagAttribute(kAttrUseLayerAttributes), used);
    EXPECT_EQ(first->GetStyleAttribute(kAttrLineWidth), firstWidth);
    EXPECT_TRUE(p.doc->IsModified());

    // On a page whose active layer is locked the command adds a layer and opens the sheet on it.
    p.doc->GetCurrentPage()->SetActiveLayer(first);
    // Writing the password attribute directly locks the layer without going through the two
    // password questions.
    first->SetTextAttribute(kAttrPassword, "pw");
    const int rows = p.List()->count();
    std::string opened, lockText;
    // Starts as true so that a missing tab fails the test. It becomes false only once the locked
    // layer's tab is found, and any enabled control turns it back to true.
    bool anyEnabled = true;
    p.answerer.AnswerDialog(IDD_LAYER_ATTRIBUTE_SHEET, [&](CDialog& d) {
        auto& sheet = static_cast<CPropertySheet&>(d);
        opened = sheet.GetActivePage()->GetCaption().str();
        // The locked layer's tab: its page says so and every control is disabled.
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            if (sheet.GetPage(i)->GetCaption().str() == first->GetName()) {
                QTest::mouseClick(sheet.GetTab(i), Qt::LeftButton);
                CPropertyPage* page = sheet.GetActivePage();
                lockText = page->GetDlgItemText(CLayerAttributes::kLockText).str();
                anyEnabled = false;
                // The text that announces the lock is left out of the check, since it is a label
                // and its enabled state does not matter here.
                for (const auto& [id, control] : page->Controls())
                    if (id != CLayerAttributes::kLockText) anyEnabled |= control->isEnabled();
            }
        return IDCANCEL;
    });
    ASSERT_TRUE(p.Choose(p.pane->FindLayerItem(first), CListViewLayers::kSetLayerAttributes));
    // The sheet was cancelled, yet the added layer stays: the new row stands at index rows and has
    // the name the sheet opened on.
    ASSERT_EQ(p.List()->count(), rows + 1);
    EXPECT_EQ(opened, p.List()->item(rows)->text().toStdString());
    EXPECT_EQ(opened.rfind("Layer", 0), 0u);
    EXPECT_EQ(lockText, "Layer is LOCKED");
    EXPECT_FALSE(anyEnabled);
}

TEST(LayerListPane, SetAllSwitchesTheFlagsOfEveryLayerOfEveryPage) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    p.pane->AddLayer(false)->SetFlagAttribute(kAttrUseLayerAttributes, true);
    // Walks the pages and their items afresh on each call. The order is the same each time as long
    // as no layer is added or removed, which lets saved be matched by index further down.
    auto layers = [&p] {
        std::vector<CLayer*> all;
        CPageIterator it(p.doc->GetDocumentModel());
        for (CPageNode* page = it.Current(); page; page = it.Next().Current())
            for (const auto& item : page->GetItems())
                if (auto* l = dynamic_cast<CLayer*>(item.get())) all.push_back(l);
        return all;
    };
    // All flags are switched on first, so an untouched box can be seen to leave them on and a
    // cleared box to switch each of them off.
    for (CLayer* l : layers()) l->SetFlagAttribute(kAttrUseLayerAttributes, true);
    std::vector<bool> saved;
    for (CLayer* l : layers()) saved.push_back(l->GetFlagAttribute(kAttrSaveAttributes));

    // Both left in their third state: nothing changes.
    p.answerer.AnswerDialog(CSetAllLayerAttributesDlg::IDD, [](CDialog& d) {
        d.CheckDlgButton(CSetAllLayerAttributesDlg::kAllPages, BST_CHECKED);
        return IDOK;
    });
    // Row 3 is only the place where the menu is opened. How far the command reaches is decided by
    // the "All Pages" choice in the dialog.
    ASSERT_TRUE(p.Choose(3, CListViewLayers::kUseSaveLayerAttributes));
    for (CLayer* l : layers()) EXPECT_TRUE(l->GetFlagAttribute(kAttrUseLayerAttributes));

    // "All Pages", "Use Layer Attributes" clicked round from its third state to off.
    p.answerer.AnswerDialog(CSetAllLayerAttributesDlg::IDD, [](CDialog& d) {
        QTest::mouseClick(d.GetDlgItemAs<QRadioButton>(CSetAllLayerAttributesDlg::kAllPages), Qt::LeftButton);
        auto* use = d.GetDlgItemAs<QCheckBox>(CSetAllLayerAttributesDlg::kUseAttributes);
        EXPECT_EQ(use->checkState(), Qt::PartiallyChecked);
        // A box with three states goes from partially checked to checked and then to unchecked, so
        // two clicks are needed to reach off.
        QTest::mouseClick(use, Qt::LeftButton);
        QTest::mouseClick(use, Qt::LeftButton);
        EXPECT_EQ(use->checkState(), Qt::Unchecked);
        return IDOK;
    });
    ASSERT_TRUE(p.Choose(3, CListViewLayers::kUseSaveLayerAttributes));
    size_t i = 0;
    bool hotspots = false;
    for (CLayer* l : layers()) {
        EXPECT_FALSE(l->GetFlagAttribute(kAttrUseLayerAttributes)) << l->GetName();
        // The box for saving attributes was left in its third state, so each layer must still have
        // the value recorded before the dialogs.
        EXPECT_EQ(l->GetFlagAttribute(kAttrSaveAttributes), saved[i++]);
        hotspots |= l->IsHotspotsLayer();
    }
    // Proves that the walk really met a Hotspots layer, so the command reached more than the
    // user's own layers.
    EXPECT_TRUE(hotspots);
    EXPECT_GT(layers().size(), 6u);
}

TEST(LayerListPane, TemplatesSavedFromTheSheetAreRestoredOnceByExactNameAndDeleted) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    CLayer* walls = p.pane->AddLayer(false);
    walls->SetName("Walls");
    walls->SetStyleAttribute(kAttrLineWidth, 9);
    // The template is written by the button itself. Cancelling the sheet afterwards does not take
    // it back, as the names read from the file show.
    p.answerer.AnswerDialog(IDD_LAYER_ATTRIBUTE_SHEET, [](CDialog& d) {
        CPropertyPage* page = static_cast<CPropertySheet&>(d).GetActivePage();
        QTest::mouseClick(page->GetDlgItemAs<QPushButton>(CLayerAttributes::kSaveTemplate), Qt::LeftButton);
        return IDCANCEL;
    });
    ASSERT_TRUE(p.Choose(p.pane->FindLayerItem(walls), CListViewLayers::kSetLayerAttributes));
    ASSERT_EQ(ReadLayerTemplateNames(LayerTemplatesFile()), std::vector<std::string>{"Walls"});

    std::vector<std::string> listed;
    // Notes the listed names, then selects all before pressing Restore, which works on the
    // selected templates. The handler stays in place after use, so the second run below needs no
    // new one.
    auto restore = [&](CDialog& d) {
        auto* list = d.GetDlgItemAs<QListWidget>(CLayerTemplatesDlg::kList);
        listed.clear();
        for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text().toStdString());
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(CLayerTemplatesDlg::kSelectAll), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(CLayerTemplatesDlg::kRestore), Qt::LeftButton);
        return IDCANCEL;
    };
    // The page has a layer of that name: nothing is added.
    p.answerer.AnswerDialog(CLayerTemplatesDlg::IDD, restore);
    const int rows = p.List()->count();
    ASSERT_TRUE(p.Choose(3, CListViewLayers::kLayerTemplates));
    EXPECT_EQ(listed, std::vector<std::string>{"Walls"});
    EXPECT_EQ(p.List()->count(), rows);
    // Only "walls" in lower case: a layer Walls joins the page and its row, with the saved width.
    walls->SetName("walls");
    // Names are compared with case, so "walls" no longer counts as the template's layer and the
    // restore goes through. LayerNamed is just as strict and therefore finds the restored layer,
    // not the renamed one.
    ASSERT_TRUE(p.Choose(3, CListViewLayers::kLayerTemplates));
    ASSERT_EQ(p.List()->count(), rows + 1);
    EXPECT_EQ(p.List()->item(rows)->text().toStdString(), "Walls");
    CLayer* restored = p.LayerNamed("Walls");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetStyleAttribute(kAttrLineWidth), 9);
    // A template carries attributes only; no entities come with the restored layer.
    EXPECT_EQ(restored->GetEntityCount(), 0);
    EXPECT_TRUE(p.doc->IsModified());

    // Onto pages marked in the page tree, by the "Selected Pages" choice: two pages with their image get one
    // layer Walls each; a folder, which has no image, gets none.
    std::vector<CPageNode*> withImage;
    CPageNode* folder = nullptr;
    CPageIterator it(p.doc->GetDocumentModel());
    for (CPageNode* page = it.Current(); page; page = it.Next().Current()) {
        const CPageViewData* data = GetPageViewData(page);
        // The current page is skipped because it already has a layer Walls, and untitled pages
        // because the tree is clicked by title.
        if (page == p.doc->GetCurrentPage() || page->GetTitle().empty()) continue;
        // Takes the first two pages with an image. A third one fails this test for size and also
        // the next one, which accepts only a page without an image, so it is passed over.
        if (data && data->IsImageFilePresent() && withImage.size() < 2)
            withImage.push_back(page);
        else if (!folder && (!data || !data->IsImageFilePresent()))
            folder = page;
    }
    ASSERT_EQ(withImage.size(), 2u);
    ASSERT_NE(folder, nullptr);
    p.Click(withImage[0]->GetTitle());
    // Control adds to the pages already marked, where a plain click would start a new selection.
    p.Click(withImage[1]->GetTitle(), Qt::ControlModifier);
    p.Click(folder->GetTitle(), Qt::ControlModifier);
    std::vector<CPageNode*> marked;
    p.tree->GetSelectedPages(marked);
    ASSERT_EQ(marked.size(), 3u);
    p.answerer.AnswerDialog(CLayerTemplatesDlg::IDD, [](CDialog& d) {
        QTest::mouseClick(d.GetDlgItemAs<QRadioButton>(CLayerTemplatesDlg::kSelectedPages), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(CLayerTemplatesDlg::kSelectAll), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(CLayerTemplatesDlg::kRestore), Qt::LeftButton);
        return IDCANCEL;
    });
    ASSERT_TRUE(p.Choose(3, CListViewLayers::kLayerTemplates));
    for (CPageNode* page : marked) {
        int named = 0;
        // Each match adds one, so a layer restored twice onto the same page would show up as 2 and
        // fail.
        for (const auto& item : page->GetItems()) named += item->GetName() == "Walls";
        EXPECT_EQ(named, page == folder ? 0 : 1) << page->GetTitle();
    }

    // Delete asks first; No keeps the template, Yes takes it out of the list.
    for (int answer : {IDNO, IDYES}) {
        p.answerer.QueueMessageAnswer(answer);
        p.answerer.AnswerDialog(CLayerTemplatesDlg::IDD, [&listed](CDialog& d) {
            QTest::mouseClick(d.GetDlgItemAs<QPushButton>(CLayerTemplatesDlg::kSelectAll), Qt::LeftButton);
            QTest::mouseClick(d.GetDlgItemAs<QPushButton>(CLayerTemplatesDlg::kDelete), Qt::LeftButton);
            // The list is read after Delete was pressed and answered, so it shows the dialog's
            // entries as they stand after the answer: one for No, none for Yes.
            listed.clear();
            auto* list = d.GetDlgItemAs<QListWidget>(CLayerTemplatesDlg::kList);
            for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text().toStdString());
            return IDCANCEL;
        });
        ASSERT_TRUE(p.Choose(3, CListViewLayers::kLayerTemplates));
        EXPECT_EQ(p.answerer.messages.back().text.str(),
                  "Are you sure you want to\ndelete these Layer Templates?");
        EXPECT_EQ(listed.size(), answer == IDNO ? 1u : 0u);
    }
    EXPECT_TRUE(ReadLayerTemplateNames(LayerTemplatesFile()).empty());
}

}  // namespace

// Delete Layers takes the selected rows from the last to the first and selects the row where the last one
// taken stood: the lowest of them.
TEST(LayerListPane, DeleteLayersSelectsTheRowOfTheLowestDeletedLayer) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    std::vector<CLayer*> added;
    for (int i = 0; i < 4; ++i) added.push_back(p.pane->AddLayer(false));
    for (CLayer* layer : added) ASSERT_NE(layer, nullptr);
    p.Settle();
    // The two rows have one layer between them, so the lowest deleted row can be told from the
    // highest. With first at 5, row 7 goes and then row 5; the second layer moves from 6 to 5 and
    // must be selected.
    const int first = p.pane->FindLayerItem(added[0]), third = p.pane->FindLayerItem(added[2]);
    ASSERT_GT(first, 2);
    ASSERT_EQ(third, first + 2);
    p.List()->clearSelection();
    p.List()->item(first)->setSelected(true);
    p.List()->item(third)->setSelected(true);
    p.answerer.QueueMessageAnswer(IDYES);
    p.pane->OnCommand(CListViewLayers::kDeleteLayers);
    p.Settle();
    EXPECT_EQ(p.pane->FindLayerItem(added[0]), -1);
    EXPECT_EQ(p.pane->FindLayerItem(added[2]), -1);
    const QList<QListWidgetItem*> selected = p.List()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    // The second layer added now stands where the first stood.
    EXPECT_EQ(p.pane->ItemAt(p.List()->row(selected.front())), added[1]);
}

TEST(LayerListPane, RowsShowTheAuthenticationStateOfTheirLayerWhileTheTreeShowsIt) {
    LayersProgram p;
    ASSERT_NE(p.pane, nullptr);
    // A layer never signed, one whose signature matches, one edited after signing, one never digested.
    std::vector<CLayer*> layers;
    for (int i = 0; i < 4; ++i) layers.push_back(p.pane->AddLayer(false));
    for (CLayer* layer : layers) ASSERT_NE(layer, nullptr);
    CSignatureFields fields;
    fields.Id = "Office";
    // Starts at 1 so that layer 0 stays without a signature. Layers 1 and 2 then get a digest,
    // while layer 3 has a signature but no digest and so counts as unknown.
    for (int i = 1; i < 4; ++i) ASSERT_NE(layers[i]->CreateSignature(fields), nullptr);
    ASSERT_EQ(layers[1]->UpdateSignatureDigest(), 1);
    ASSERT_EQ(layers[2]->UpdateSignatureDigest(), 1);
    // An entity added after signing.
    auto* points = static_cast<CPointListBlock*>(layers[2]->NewEntity(kPolyline)->NewBlock(kPointListBlock));
    points->AddPoint({1, 1, 0});
    points->AddPoint({40, 40, 0});
    // The points came in after the digest was taken, so it no longer matches; -1 is the answer for
    // that.
    ASSERT_EQ(layers[2]->CheckSignatureDigest(), -1);
    ASSERT_NE(p.doc->GetDocumentModel()->CreateSignature(fields), nullptr);
    p.List()->clearSelection();
    p.Settle();

    // The square sits where the swatches were, 18 pixels from the label's left edge.
    auto square = [&](int row) {
        const QImage shot = p.RowShot(row);
        return shot.pixel(16 + 8, shot.height() / 2);
    };
    const int plain = p.pane->FindLayerItem(layers[0]);
    ASSERT_GT(plain, 2);
    // The pixel is remembered while the swatches are still shown, to prove later that turning the
    // display off brings the same picture back.
    const QRgb swatch = square(plain);

    ASSERT_TRUE(p.frame->ExecuteCommand(ID_SHOW_AUTHENTICATION));
    p.Settle();
    ASSERT_TRUE(p.doc->GetShowAuthentication());
    const struct {
        int row;
        unsigned colour;
    } rows[] = {
        {0, CListViewLayers::kUnsigned},  // the "Hotspots" row is no signed layer either
        {plain, CListViewLayers::kUnsigned},
        {p.pane->FindLayerItem(layers[1]), CListViewLayers::kSignatureValid},
        {p.pane->FindLayerItem(layers[2]), CListViewLayers::kSignatureBroken},
        {p.pane->FindLayerItem(layers[3]), CListViewLayers::kSignatureUnknown},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const QImage shot = p.RowShot(r.row);
        EXPECT_EQ(shot.pixel(16 + 8, shot.height() / 2), Screen(r.colour));
        // A point near the top left corner, at x 17 and y 2, shows that the whole square is filled
        // and not only its middle.
        EXPECT_EQ(shot.pixel(16 + 1, 2), Screen(r.colour));
        // The square ends before the name.
        EXPECT_NE(shot.pixel(16 + 20, 2), Screen(r.colour));
    }

    // Turned off again, the swatches come back.
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_SHOW_AUTHENTICATION));
    p.Settle();
    ASSERT_FALSE(p.doc->GetShowAuthentication());
    EXPECT_EQ(square(plain), swatch);
    EXPECT_NE(square(p.pane->FindLayerItem(layers[1])), Screen(CListViewLayers::kSignatureValid));
}
