// Every dialog of the program, shown as a user meets it: no two of its labels and controls lie over each
// other, and it is wide enough for its whole title.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/SampleProgram.h"
#include "app/windows/CustomizeToolbarsDlg.h"
#include "app/windows/InformationDlg.h"
#include "app/windows/MessageDlg.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/OptionsUnitsOfMeasure.h"
#include "app/windows/ScaleFactorDlgs.h"
#include "app/windows/ZipMenuDlg.h"
#include "markup/AnnotationPropertiesDlg.h"
#include "markup/ArrowAttributesDlg.h"
#include "markup/CalloutAttributesDlg.h"
#include "markup/ColorChooserDlg.h"
#include "markup/ColorLayersDlg.h"
#include "markup/CompareDlg.h"
#include "markup/CreateHotspotMenusDlg.h"
#include "markup/CreateMenuPagesDlg.h"
#include "markup/EnterTextDlg.h"
#include "markup/FindNotesDlg.h"
#include "markup/HighlightAttributesDlg.h"
#include "markup/HotspotActionDlg.h"
#include "markup/HotspotColorDlg.h"
#include "markup/LayerAttributeSheet.h"
#include "markup/LayerTemplatesDlg.h"
#include "markup/ListViewLayers.h"
#include "markup/NoteEditorDlg.h"
#include "markup/SynchronizeLayersDlg.h"
#include "model/document/AuthenticationDialogs.h"
#include "model/document/CopyOfflineDlg.h"
#include "model/document/CopyPagesDlg.h"
#include "model/document/EnterPasswordDlg.h"
#include "model/document/ImageOperationDlgs.h"
#include "model/document/SecureDocumentDlg.h"
#include "model/document/UnprotectPagesDlg.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "pages/CreateImageDlg.h"
#include "pages/InsertDialogs.h"
#include "pages/OrderPagesInfoDlg.h"
#include "pages/PageSearchReplaceDlg.h"
#include "pages/ProgressDlg.h"
#include "pages/SelectQueryDlg.h"
#include "pages/SlideShowDlg.h"
#include "pages/SmallDialogs.h"
#include "pages/SortPagesDlg.h"
#include "pages/UserSortDlg.h"
#include "pages/UtilityDialogs.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ScreenFit.h"
#include "view/CalibrationDlg.h"
#include "view/CountingSymbolPropertiesDlg.h"
#include "view/EditSymbolDlg.h"
#include "view/SetPrintMarginsDlg.h"

namespace {

// What a user reads or works: the outermost of these in the dialog's tree (a combo's own edit and a list's
// scroll bars belong to it).
bool IsControl(const QWidget* w) {
    // qobject_cast also accepts derived classes, so a check box or radio button counts through
    // QAbstractButton. Plain containers such as group boxes match none of these, and
    // CollectControls looks inside them instead.
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QProgressBar*>(w);
}

// Names a control in a failure message by class, object name, text and place. Only labels and
// buttons give a text, cut to 30 characters; for other controls the quotes stay empty. The caller
// passes the rectangle, so the place is printed in the dialog's coordinates and not in those of
// the control's parent.
std::string Describe(const QWidget* w, const QRect& r) {
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " \"" +
           text.left(30).toStdString() + "\" at " + std::to_string(r.x()) + "," + std::to_string(r.y()) +
           " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// Walks the widget tree depth first and appends the outermost controls to `out`. It does not go
// below a control, so the inner parts of a combo or list are never compared with their owner.
// Child windows and whatever is hidden within the dialog are skipped with everything under them,
// which is why a sheet's pages must be made active one by one to be read.
void CollectControls(QWidget* dialog, QWidget* parent, std::vector<QWidget*>& out) {
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(dialog)) continue;
        if (IsControl(w)) {
            // A control without any area cannot cover another one, so it is left out, and its
            // children are not searched either.
            if (w->width() > 0 && w->height() > 0) out.push_back(w);
        } else {
            CollectControls(dialog, w, out);
        }
    }
}

// What is wrong with the dialog's layout as shown, one line a fault.
std::vector<std::string> LayoutFaults(QWidget& dialog) {
    // Works on the geometry at the time of the call, so the dialog must already be shown and laid
    // out. An empty result means no fault.
    std::vector<std::string> faults;
    std::vector<QWidget*> controls;
    CollectControls(&dialog, &dialog, controls);
    std::vector<QRect> rects;
    // Controls can sit in different containers, each with its own origin. Mapping every corner to
    // the dialog makes the rectangles comparable; rects[i] belongs to controls[i].
    for (QWidget* c : controls) rects.emplace_back(c->mapTo(&dialog, QPoint(0, 0)), c->size());
    // Starting j at i + 1 takes each pair once and never compares a control with itself. Controls
    // that only touch pass: one at x 10 with width 80 covers pixels 10 to 89, so a neighbour at x
    // 90 does not intersect it.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (rects[i].intersects(rects[j]))
                faults.push_back(Describe(controls[i], rects[i]) + " lies over " +
                                 Describe(controls[j], rects[j]));
    // A width equal to what the title needs is enough; only a narrower dialog is a fault.
    if (dialog.width() < TitleBarWidth(dialog.windowTitle()))
        faults.push_back("width " + std::to_string(dialog.width()) + " cuts the title \"" +
                         dialog.windowTitle().toStdString() + "\" (needs " +
                         std::to_string(TitleBarWidth(dialog.windowTitle())) + ")");
    return faults;
}

// Each line is put after a line break and an indent, so the list starts below the message it is
// appended to. No lines give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

// Shows the dialog (modeless, as a user would see it), reads its faults and closes it again.
std::vector<std::string> ShownFaults(CDialog& dialog) {
    // Modeless showing returns at once, so the test can go on to read the layout. The events are
    // processed first because Qt delivers layout and resize work through them.
    dialog.CreateModeless();
    QCoreApplication::processEvents();
    std::vector<std::string> faults = LayoutFaults(dialog);
    if (auto* sheet = dynamic_cast<CPropertySheet*>(&dialog))
        for (int i = 1; i < sheet->GetPageCount(); ++i) {
            // The reading before the loop covers the page the sheet opens with, so the loop begins
            // at index 1; a sheet of three pages is read again for 1 and 2. Events run after each
            // change so that the new page is laid out. A title that is cut is reported once per
            // page.
            sheet->SetActivePage(i);
            QCoreApplication::processEvents();
            for (const std::string& f : LayoutFaults(dialog))
                faults.push_back("page " + std::to_string(i) + ": " + f);
        }
    // The dialog is only hidden here, since it is passed by reference and its owner destroys it.
    dialog.hide();
    return faults;
}

// A fixed store that gives the scale organizing dialog two rows to show: index 0 is titled "1:50"
// and any other index "1:100". Swapping does nothing, as the layout test never reorders them.
struct Scales : IScaleButtonStore {
    int GetScaleButtonCount() const override { return 2; }
    CString GetScaleButtonTitle(int index) const override { return index ? "1:100" : "1:50"; }
    void SwapScaleButtons(int, int) override {}
};

using Factory = std::function<std::unique_ptr<CDialog>(SampleProgram&)>;
// One row of the table: the name marks the case in failure messages, and `make` builds a new
// dialog on each call from the program it is given.
struct DialogCase {
    const char* name;
    Factory make;
};

// Makes a factory for a dialog that needs nothing from the sample program. D has to be named,
// while the argument types are deduced. The arguments are copied into the lambda, so the factory
// stays usable after Make returns and can be called more than once. Dialogs that need the
// document, view, frame or tree have their own lambda in the table.
template <class D, class... A>
Factory Make(A... args) {
    return [=](SampleProgram&) { return std::unique_ptr<CDialog>(std::make_unique<D>(args...)); };
}

const std::vector<DialogCase>& Dialogs() {
    // Built on the first call and kept for the rest of the run. It holds factories only: no dialog
    // exists until `make` is called, and the lambdas get the program as a parameter, so no entry
    // keeps a pointer into a program that has ended.
    static const std::vector<DialogCase> cases = {
        {"page password", Make<CEnterPasswordDlg>(CString("secret"), static_cast<CPageNode*>(nullptr))},
        {"make secure",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CMakeSecureDocumentDlg(p.doc)); }},
        {"generate previews", Make<CGeneratePreviewsDlg>(200)},
        {"brand images", Make<CBrandImagesDlg>()},
        {"burn annotations", Make<CBurnAnnotationsDlg>()},
        {"copy offline",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CCopyOfflineDlg(p.doc)); }},
        {"validity symbols", Make<CValiditySymbolsDlg>()},
        {"signature object",
         [](SampleProgram& p) {
             return std::unique_ptr<CDialog>(new CSelectSignatureObjectDlg(p.doc, false, false, CString()));
         }},
        {"unprotect pages",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CUnprotectPagesDlg(p.doc)); }},
        {"copy pages", Make<CCopyPagesDlg>()},
        {"message", Make<CMessageDlg>(CString("The pages were copied."), 0)},
        {"edit unit", Make<CEditUnitsOfMeasureDlg>()},
        {"information", Make<CInformationDlg>(CString("Some information"))},
        {"zip menu", Make<CZipMenuDlg>()},
        {"customize toolbars",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CCustomizeToolbarsDlg(p.frame.get())); }},
        {"custom scale factor", Make<CDefineCustomScaleFactorDlg>(CString("Custom"))},
        {"edit scale factor", Make<CEditScaleFactorDlg>()},
        {"highlight attributes", Make<CHighlightAttributesDlg>()},
        {"hotspot action",
         [](SampleProgram& p) {
             return std::unique_ptr<CDialog>(
                 new CDefineHotspotActionDlg(p.doc, static_cast<CEntity*>(nullptr)));
         }},
        {"hotspot menus",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CCreateHotspotMenusDlg(p.doc, false)); }},
        {"layer templates", Make<CLayerTemplatesDlg>()},
        {"hotspot colour", Make<CHotspotColorDlg>(static_cast<CEntity*>(nullptr))},
        {"colour chooser", Make<CColorChooserDlg>(0x0000FFu)},
        {"menu pages", Make<CCreateMenuPagesDlg>()},
        {"note picker", Make<CNotePickerDlg>(CString("word"), CString("Notes"))},
        {"synchronize layers", Make<CSynchronizeLayersDlg>()},
        {"all layer attributes", Make<CSetAllLayerAttributesDlg>()},
        {"annotation properties", Make<CAnnotationPropertiesDlg>()},
        {"callout attributes", Make<CEditCalloutAttributesDlg>()},
        {"colour layers",
         [](SampleProgram& p) {
             return std::unique_ptr<CDialog>(new CColorLayersDlg(p.doc->GetCurrentPage()));
         }},
        {"compare",
         [](SampleProgram& p) {
             // The same page serves as both sides of the comparison, as only the dialog's layout
             // is looked at.
             CPageNode* page = p.doc->GetCurrentPage();
             return std::unique_ptr<CDialog>(new CCompareDlg(page, page, p.doc));
         }},
        {"arrow attributes", Make<CArrowAttributesDlg>()},
        {"enter text line", Make<CEnterTextLineDlg>()},
        {"enter text", Make<CEnterTextDlg>()},
        {"find notes", [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CFindNotesDlg(p.doc)); }},
        {"markup summary filters", Make<CMarkUpSummaryFiltersDlg>()},
        {"print margins",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CSetPrintMarginsDlg(p.doc, p.view)); }},
        {"calibration",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CCalibrationDlg(p.view)); }},
        {"edit symbol", Make<CEditSymbolDlg>()},
        {"counting symbol", Make<CCountingSymbolPropertiesDlg>()},
        {"progress", Make<CProgressDlg>()},
        {"user sort", Make<CUserSortDlg>(std::string("/nonexistent/sort.txt"))},
        {"save reminder", Make<CFileSaveReminderDlg>()},
        {"special functions", Make<CSpecialFunctionsDlg>()},
        {"destination directory", Make<CDestinationDirectoryDlg>(CString("/tmp"))},
        {"choose map", [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CChooseMapDlg(p.doc)); }},
        {"quantity", Make<CQuantityDlg>()},
        {"organize scales",
         [](SampleProgram&) {
             // The dialog is handed a reference to the store. Being static, the store outlives the
             // factory call and the dialog made by it.
             static Scales scales;
             return std::unique_ptr<CDialog>(new COrganizeScalesDlg(scales));
         }},
        {"enter string", Make<CEnterStringDlg>(CString("start"), CString("Enter The Page Title"))},
        {"question", Make<CQuestionDlg>(CString("Keep the pages?"), CString("Keep"), CString("Discard"))},
        {"apply to pages", Make<CApplyToPagesDlg>(2)},
        {"create image", Make<CCreateImageDlg>(CString("/tmp/new.tif"))},
        {"select query",
         Make<CSelectQueryDlg>(std::vector<std::pair<CString, CString>>{{"Doors", "SELECT * FROM Doors"}})},
        {"slide show",
         [](SampleProgram& p) {
             // The empty list of pages shows the dialog without anything to play, which is enough
             // for its layout.
             return std::unique_ptr<CDialog>(new CSlideShowDlg(p.doc, std::vector<CPageNode*>{}));
         }},
        {"sort pages", Make<CSortPagesDlg>()},
        {"order pages info", Make<COrderPagesInfoDlg>()},
        {"duplicate file reference",
         [](SampleProgram& p) {
             return std::unique_ptr<CDialog>(new CDuplicateFileReferenceDlg(p.doc, "/tmp/page.tif", true));
         }},
        {"project location", Make<CProjectLocationMethodDlg>()},
        {"open directory options", Make<COpenDirectoryOptionsDlg>()},
        {"folders from list",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CInsertFoldersFromListDlg(p.tree)); }},
        {"search and replace",
         [](SampleProgram& p) { return std::unique_ptr<CDialog>(new CPageSearchReplaceDlg(p.doc, p.tree)); }},
    };
    return cases;
}

}  // namespace

TEST(DialogLayout, EveryDialogShowsItsLabelsApartAndItsWholeTitle) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    // One program serves all the cases. Faults are reported with EXPECT, so a bad dialog does not
    // keep the later ones from being examined, and the trace names the case even if the failure is
    // raised deeper down.
    for (const DialogCase& c : Dialogs()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDialog> dialog = c.make(p);
        const std::vector<std::string> faults = ShownFaults(*dialog);
        EXPECT_TRUE(faults.empty()) << c.name << ":" << Joined(faults);
        // The dialog goes before the program settles, so the next case starts with this one
        // already destroyed.
        dialog.reset();
        p.Settle();
    }
}

// The property sheets as their commands build them, every page of each in turn.
TEST(DialogLayout, EveryPageOfTheSheetsShowsItsLabelsApart) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    std::vector<std::string> faults;
    // Counts the sheets that really came up. Without it, a sheet that never opened would leave
    // `faults` empty and the test would pass.
    int sheets = 0;
    // Runs while a sheet is open: it reads every page, puts the sheet's title before each fault
    // and answers with Cancel. It captures by reference, so `faults` and `sheets` must live as
    // long as the answers may be called.
    auto check = [&](CDialog& d) {
        ++sheets;
        for (const std::string& f : ShownFaults(d))
            faults.push_back(d.windowTitle().toStdString() + ": " + f);
        return IDCANCEL;
    };
    // Both answers are registered before any sheet is launched, because the launches below rely on
    // them to examine and close the sheet.
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, check);
    p.answerer.AnswerDialog(IDD_LAYER_ATTRIBUTE_SHEET, check);

    COptionsContext context;
    context.frame = p.frame.get();
    context.document = p.doc;
    context.firstView = context.currentView = p.view;
    context.hasPages = true;
    COptionsSheetLauncher launcher;
    // The options sheet is launched twice, once with each value of `tools`, always with 0 as the
    // first argument.
    for (bool tools : {false, true}) launcher.Show(0, tools, context);
    auto* layers = p.frame->findChild<CListViewLayers*>();
    ASSERT_NE(layers, nullptr);
    ShowLayerAttributes(*layers, -1);
    // Two launches of the options sheet and one of the layer attributes make three.
    EXPECT_EQ(sheets, 3);
    EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// A note near the corner of the screen, its page view reaching beyond it: the note window lies on the screen
// when it opens and again when it follows the note (a scroll or zoom places note windows anew while they are
// shown).
TEST(DialogLayout, ANoteWindowStaysOnTheScreenBesideItsNote) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame half off the screen, as a user may drag it.
    p.frame->showNormal();
    // The frame's top left corner goes to the middle of the screen. With a free area of 1000 by
    // 800 it starts near 500,400 and reaches to about 1400,1100, beyond the right and lower edges.
    p.frame->setGeometry(QRect(area.center(), QSize(900, 700)));
    p.Settle();
    // A point 30 pixels in from the screen's lower right corner, turned into view coordinates for
    // the click. There is little room to the right of it or below, so a note window placed there
    // without regard to the screen would stick out.
    const QPoint corner = p.view->mapFromGlobal(area.bottomRight()) - QPoint(30, 30);
    // If the view ended above this point, the click would miss it and no note would be made, so
    // the test stops here with a clear reason.
    ASSERT_LT(corner.y(), p.view->height()) << "the view reaches below the screen";
    p.doc->ShowToolbarsForTool(28);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, corner);
    p.Settle();
    // The new note is recognized by having a window in this view; notes without one are passed
    // over. If several had one, the last would be taken.
    CEntity* note = nullptr;
    for (CEntity* e : EntitiesOfType(p.doc->GetCurrentPage(), kNote))
        if (p.view->GetNoteWindow(e)) note = e;
    ASSERT_NE(note, nullptr);
    CNoteEditorDlg* dlg = p.view->GetNoteWindow(note);
    ASSERT_TRUE(dlg->isVisible());
    // frameGeometry includes the title bar and borders, so the whole window has to fit, not just
    // its contents. Touching the edge of the area is allowed.
    EXPECT_TRUE(area.contains(dlg->frameGeometry())) << "opened";
    // Nothing has moved since the window opened, so this tests the repositioning itself: it must
    // keep to the screen just as the first placing did.
    p.view->RepositionNoteWindows();
    EXPECT_TRUE(area.contains(dlg->frameGeometry())) << "followed its note";
}
