// The attribute dialogs of the markup tools in the program's frame, through their openers: the line bar's
// "v" button, the arrow bar's "v" button and the view's highlight command. Each is filled through its
// controls, and the layer, the bars and the markup drawn afterwards show the result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/tests/SampleProgram.h"
#include "markup/AnnotationPropertiesDlg.h"
#include "markup/ArrowAttributesDlg.h"
#include "markup/CalloutAttributesDlg.h"
#include "markup/ColorChooserDlg.h"
#include "markup/HighlightAttributesDlg.h"
#include "markup/ListViewLayers.h"
#include "markup/MarkupControls.h"
#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

namespace {

using red_ink::Red;
using red_ink::RedIn;

// Types a colour into the colour dialog's own "#" box.
int PickColour(CDialog& d, const char* hex) {
    // The edit is found by its text, which starts with '#', and not by a name. The cast is
    // unchecked, so this may be used only in an answer for CColorChooserDlg::IDD. IDOK comes back
    // even if no box matched; a miss then shows in the caller's colour checks.
    for (QLineEdit* e : static_cast<CColorChooserDlg&>(d).GetChooser()->findChildren<QLineEdit*>())
        if (e->text().startsWith('#')) {
            // With the old text selected, the typed string replaces it, so the hex argument has to
            // bring its own '#'.
            e->selectAll();
            QTest::keyClicks(e, hex);
            // Tab takes the focus out of the box, the moment at which a line edit reports its
            // editing as finished.
            QTest::keyClick(e, Qt::Key_Tab);
        }
    return IDOK;
}

// Counts exact matches only. Pixels blended at the edge of a line are left out, which is why
// callers compare with a lower bound and not with a full area.
int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

// Format_RGB32 makes pixel() return opaque values, the same form qRgb() builds, so CountColour can
// compare the two directly.
QImage Shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Returns null when the layer list is not a CListViewLayers or gives no layer, so callers assert
// on the result. The markup drawn later in these tests is expected on this layer, and its
// attributes are the ones the dialogs read and write.
CLayer* NewAttributeLayer(SampleProgram& p) {
    auto* pane = dynamic_cast<CListViewLayers*>(p.doc->GetLayerListView());
    CLayer* layer = pane ? pane->AddLayer(false) : nullptr;
    if (layer) layer->SetFlagAttribute(kAttrUseLayerAttributes, true);
    return layer;
}

// Two dialogs are nested here: the "v" button opens the line properties, and the swatch inside
// them opens the colour dialog. Each answer is tied to its dialog's IDD and has to be registered
// before the click, because the click returns only after the modal dialog has closed.
TEST(MarkupAttributeDialogs, LineBarMoreButtonSetsTheLayersLineAndTheNextRectangleShowsIt) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CLayer* layer = NewAttributeLayer(p);
    ASSERT_NE(layer, nullptr);
    layer->SetStyleAttribute(kAttrLineWidth, 2);
    layer->SetStyleAttribute(kAttrLineStyle, 2);  // Dot: the first step of the width makes it Solid
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) { return PickColour(d, "#ff0000"); });
    std::string styleName;
    p.answerer.AnswerDialog(CAnnotationPropertiesDlg::IDD, [&](CDialog& d) {
        auto* spin = d.GetDlgItemAs<CSpinButton>(CAnnotationPropertiesDlg::kWidthSpin);
        // Three steps from the layer's width of 2 give 5, the number expected on the layer and in
        // the bar's box.
        for (int i = 0; i < 3; ++i) QTest::mouseClick(spin->Up(), Qt::LeftButton);
        // The name is copied out while the dialog still exists and is checked after it has closed.
        styleName = d.GetDlgItemText(CAnnotationPropertiesDlg::kStyleName).str();
        QTest::mouseClick(d.GetDlgItemAs<QToolButton>(CAnnotationPropertiesDlg::kLineSwatch), Qt::LeftButton);
        return IDOK;
    });
    auto* more = p.frame->findChild<QPushButton*>("ctl34242");
    ASSERT_NE(more, nullptr);
    // Setting up the layer may have marked the document as modified. Clearing the flag here makes
    // the later IsModified() check speak for the dialog alone.
    p.doc->MarkModified(false);
    QTest::mouseClick(more, Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(styleName, "Solid");
    EXPECT_EQ(layer->GetStyleAttribute(kAttrLineWidth), 5);
    EXPECT_EQ(layer->GetStyleAttribute(kAttrLineStyle), 0);
    // The attribute keeps blue in the high byte and red in the low one, so "#ff0000" is read back
    // as 0x0000FF, while the swatch below is compared in Qt's order.
    EXPECT_EQ(layer->GetColorAttribute(kAttrLineColor), 0x0000FF);
    EXPECT_TRUE(p.doc->IsModified());
    EXPECT_EQ(p.frame->findChild<QLineEdit*>("ctl34241")->text().toStdString(), "5");
    EXPECT_GT(CountColour(Shot(p.frame->findChild<QToolButton*>("ctl34240")), qRgb(255, 0, 0)), 20);

    // The rectangle tool's two corners: the new rectangle is drawn red.
    ASSERT_TRUE(p.view->OnCmdMsg(32822, nullptr));
    const QPoint a(200, 200), b(500, 400);
    // The strip covers x 210 to 489 and y 190 to 209, so it crosses the coming top edge at y 200
    // but misses both vertical sides. No red beforehand means that red found later belongs to the
    // new rectangle.
    ASSERT_EQ(RedIn(p.view, QRect(210, 190, 280, 20)), 0);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, b);
    p.Settle();
    ASSERT_EQ(layer->GetEntityCount(), 1);
    // The edge runs through all 280 columns of the strip, so 200 leaves room for blended pixels.
    EXPECT_GT(RedIn(p.view, QRect(210, 190, 280, 20)), 200);
}

TEST(MarkupAttributeDialogs, ArrowAndHighlightDefaultsKeepTheirRules) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CLayer* layer = NewAttributeLayer(p);
    ASSERT_NE(layer, nullptr);
    // The bars are shown for tool 42, which makes the "v" button ctl34262 open the arrow dialog;
    // for tool 46 the same button opens the callout dialog.
    p.doc->ShowToolbarsForTool(42);
    p.answerer.AnswerDialog(CArrowAttributesDlg::IDD, [](CDialog& d) {
        QTest::mouseClick(d.GetDlgItemAs<QAbstractButton>(CArrowAttributesDlg::kMultiVertex), Qt::LeftButton);
        EXPECT_FALSE(d.IsDlgItemEnabled(CArrowAttributesDlg::kShaft));
        auto* size = d.GetDlgItemAs<QLineEdit>(CArrowAttributesDlg::kSize);
        size->selectAll();
        QTest::keyClicks(size, "2");
        // The typed 2 is already raised to 5 while the dialog is open, before OK.
        EXPECT_EQ(d.GetDlgItemText(CArrowAttributesDlg::kSize).str(), "5");  // head 7: at least 40 / 8
        return IDOK;
    });
    auto* more = p.frame->findChild<QPushButton*>("ctl34262");
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    p.Settle();
    // The word uses its top bit. As an unsigned value it can be shifted and masked without the
    // sign being dragged along.
    const unsigned style = unsigned(layer->GetColorAttribute(kAttrArrowType));
    EXPECT_TRUE(style & 0x80000000u);
    // The shift is done before the mask, so this reads bits 4 to 7. In a word such as 0x400000A7
    // they hold 0xA, a shaft of 10.
    EXPECT_EQ(style >> 4 & 0xF, 0u);  // no shaft on a multi-vertex arrow
    EXPECT_EQ(layer->GetColorAttribute(kAttrArrowSize), 5);
    // The multi-vertex choice reaches beyond the layer: the document's current tool has to be 43
    // afterwards, though the bars were shown for 42.
    EXPECT_EQ(p.doc->GetCurrentTool(), 43);

    p.answerer.AnswerDialog(CHighlightAttributesDlg::IDD, [](CDialog& d) {
        QTest::mouseClick(d.GetDlgItemAs<QAbstractButton>(1701), Qt::LeftButton);
        auto* size = d.GetDlgItemAs<QLineEdit>(CHighlightAttributesDlg::kSizeEdit);
        size->selectAll();
        QTest::keyClicks(size, "150");
        return IDOK;
    });
    ASSERT_TRUE(p.view->OnCmdMsg(34265, nullptr));
    p.Settle();
    // The low 24 bits, FFFF66, are blue, green and red, so the colour is red 0x66 with full green
    // and blue, as the swatch check below expects. The 0x8000000 above them is a flag and not part
    // of the colour.
    EXPECT_EQ(unsigned(layer->GetColorAttribute(kAttrHighlightColor)), 0x8FFFF66u);
    // The typed size is stored negated, 150 as -150, yet the bar has to show it as a positive
    // number.
    EXPECT_EQ(layer->GetStyleAttribute(kAttrHighlightSize), -150);
    // The bar is refreshed before its box and swatch are read, so that both reflect the attributes
    // just written.
    p.host.RefreshBar(DocBar::HighlightBar);
    EXPECT_EQ(p.frame->findChild<QLineEdit*>("ctl34259")->text().toStdString(), "150");
    EXPECT_GT(CountColour(Shot(p.frame->findChild<QToolButton*>("ctl34260")), qRgb(0x66, 0xFF, 0xFF)), 20);
}

// The same dialog runs three times on one layer: cancelled, accepted, and accepted on a locked
// layer. The order matters, since the password set for the last run would block the writes of the
// second.
TEST(MarkupAttributeDialogs, CalloutDefaultsFromTheArrowBarWriteTheLayerOnlyOnOk) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CLayer* layer = NewAttributeLayer(p);
    ASSERT_NE(layer, nullptr);
    // With the tie off, the width box starts enabled with its own 0.3, and the click on the check
    // box later in the test turns the tie on.
    layer->SetFlagAttribute(kAttrWidthEqualsHeight, false);
    layer->SetSizeAttribute(kAttrTextHeight, 0.015);
    layer->SetSizeAttribute(kAttrTextWidth, 0.3);
    layer->SetColorAttribute(kAttrArrowType, 0x400000A7);  // head 7, shaft 10, filled
    layer->SetColorAttribute(kAttrArrowSize, 300);
    layer->SetColorAttribute(kAttrTextBackground, 0xFFFFFF);  // a background drawn
    // Starting from 1 makes the 4 found after OK the dialog's own doing.
    WriteProfileInt("MarkUp Tools", "Callout Border", 1);
    p.doc->ShowToolbarsForTool(46);
    auto* more = p.frame->findChild<QPushButton*>("ctl34262");
    ASSERT_NE(more, nullptr);

    // Cancel leaves the layer as it was, whatever was changed.
    p.answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [](CDialog& d) {
        auto* height = d.GetDlgItemAs<QLineEdit>(CEditCalloutAttributesDlg::kHeight);
        height->selectAll();
        QTest::keyClicks(height, "0.5");
        return IDCANCEL;
    });
    QTest::mouseClick(more, Qt::LeftButton);
    p.Settle();
    // Without this check the unchanged height below would prove nothing, since it would also hold
    // if no dialog had opened.
    ASSERT_EQ(p.answerer.dialogs.back(), CEditCalloutAttributesDlg::IDD);
    EXPECT_DOUBLE_EQ(layer->GetSizeAttribute(kAttrTextHeight), 0.015);

    // The flags start as the opposite of what is expected and the strings start empty, so the
    // checks fail if the answer never runs.
    struct Seen {
        std::string height, width, afterSpin, widthAfterTick;
        bool textEnabled = true, widthEnabled = false;
    } seen;
    p.answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [&seen](CDialog& d) {
        using D = CEditCalloutAttributesDlg;
        seen.height = d.GetDlgItemText(D::kHeight).str();
        seen.width = d.GetDlgItemText(D::kWidth).str();
        // There is no callout behind the dialog here, only the layer's defaults, so its text box
        // has to be disabled. For a drawn callout it is enabled.
        seen.textEnabled = d.IsDlgItemEnabled(D::kText);
        seen.widthEnabled = d.IsDlgItemEnabled(D::kWidth);
        // Spinning the height down from 0.015 stops at 0.01.
        auto* spin = d.GetDlgItemAs<CSpinButton>(D::kHeightSpin);
        // The second click pushes against the lower limit, so the text read afterwards shows the
        // stop and not just a step.
        QTest::mouseClick(spin->Down(), Qt::LeftButton);
        QTest::mouseClick(spin->Down(), Qt::LeftButton);
        seen.afterSpin = d.GetDlgItemText(D::kHeight).str();
        auto* height = d.GetDlgItemAs<QLineEdit>(D::kHeight);
        height->selectAll();
        QTest::keyClicks(height, "0.4");
        // Ticking the box copies the height to the width at once: 0.3 becomes the 0.4 just typed.
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(D::kWidthEqualsHeight), Qt::LeftButton);
        seen.widthAfterTick = d.GetDlgItemText(D::kWidth).str();
        // These clicks toggle, so their outcome depends on the state the dialog loaded from the
        // layer.
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(D::kBackgroundOn), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(D::kTransparent), Qt::LeftButton);
        d.GetDlgItemAs<QComboBox>(D::kBorder)->setCurrentIndex(4);
        auto* width = d.GetDlgItemAs<QLineEdit>(D::kLineWidth);
        width->selectAll();
        QTest::keyClicks(width, "6");
        // The typed 6 becomes 7, which lands in bits 16 to 23 of the arrow word: 0x400000A7 turns
        // into 0x400700A7.
        QTest::mouseClick(d.GetDlgItemAs<CSpinButton>(D::kLineWidthSpin)->Up(), Qt::LeftButton);
        return IDOK;
    });
    QTest::mouseClick(more, Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(seen.height, "0.015");
    EXPECT_EQ(seen.width, "0.3");
    EXPECT_FALSE(seen.textEnabled);
    EXPECT_TRUE(seen.widthEnabled);
    EXPECT_EQ(seen.afterSpin, "0.01");
    EXPECT_EQ(seen.widthAfterTick, "0.4");
    EXPECT_DOUBLE_EQ(layer->GetSizeAttribute(kAttrTextHeight), 0.4);
    EXPECT_DOUBLE_EQ(layer->GetSizeAttribute(kAttrTextWidth), 0.4);
    EXPECT_TRUE(layer->GetFlagAttribute(kAttrWidthEqualsHeight));
    // The choices made with the check boxes are kept as flag bits above the 24 colour bits, so
    // this line and the next mask one bit instead of comparing the whole word.
    EXPECT_TRUE(unsigned(layer->GetColorAttribute(kAttrTextBackground)) & 0x40000000u);
    EXPECT_TRUE(unsigned(layer->GetColorAttribute(kAttrArrowColor)) & 0x8000000u);
    // The shaft of the old word is kept, the line width spun up from the typed 6.
    EXPECT_EQ(unsigned(layer->GetColorAttribute(kAttrArrowType)), 0x400700A7u);
    // The border choice is not read from the layer but from the profile, where it is stored as the
    // index picked in the combo box.
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Callout Border", 0), 4);
    EXPECT_TRUE(p.doc->IsModified());

    // A locked layer: OK says so and closes as cancelled; nothing is written.
    layer->SetTextAttribute(kAttrPassword, "pw");
    // Taken after the accepted run. The answer below toggles kFilled, so a write that got through
    // would change this word.
    const unsigned before = unsigned(layer->GetColorAttribute(kAttrArrowType));
    p.answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [](CDialog& d) {
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(CEditCalloutAttributesDlg::kFilled), Qt::LeftButton);
        return IDOK;
    });
    // Built directly instead of through the bar, because only here can the test see RunModal's
    // result: the answer says IDOK, yet IDCANCEL must come out.
    CEditCalloutAttributesDlg locked;
    locked.m_pLayer = layer;
    EXPECT_EQ(CUiService::Instance().RunModal(locked), IDCANCEL);
    EXPECT_EQ(unsigned(layer->GetColorAttribute(kAttrArrowType)), before);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.back().text.str(),
              "This layer is locked: its callout attributes were not changed.");
}

// Reads in binary so that no line ending is translated and two saves can be compared byte for
// byte. A file that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One callout goes through four dialogs: created and accepted, edited and cancelled, edited and
// accepted, and then a second callout is cancelled at birth. Each stage starts from the state the
// one before it left, so the stages cannot be reordered.
TEST(MarkupAttributeDialogs, ANewCalloutTakesItsTextAndCloudLiveAndCancelledEditsLeaveTheFileAsItWas) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CLayer* layer = NewAttributeLayer(p);
    ASSERT_NE(layer, nullptr);
    // The arrow is red and the text black, so the red counted later comes from the leader or the
    // cloud and not from letters.
    layer->SetColorAttribute(kAttrArrowColor, 0x0000FF);
    layer->SetColorAttribute(kAttrTextColor, 0x000000);
    layer->SetSizeAttribute(kAttrTextHeight, 0.3);
    layer->SetSizeAttribute(kAttrTextWidth, 0.3);
    WriteProfileInt("MarkUp Tools", "Callout Border", 1);
    p.doc->ShowToolbarsForTool(46);

    auto draw = [&p] {
        // Waiting longer than the double click interval keeps the first click from being paired
        // with a click of an earlier drawing, as this runs twice.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
        QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 250));
        QTest::mouseDClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 250));
        // A real double click ends with a release, which the test's double click leaves out.
        QTest::mouseRelease(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 250));
        p.Settle();
    };

    struct Seen {
        QImage box, cloud;
        bool textEnabled = false;
    } seen;
    p.answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [&](CDialog& d) {
        using D = CEditCalloutAttributesDlg;
        auto* text = d.GetDlgItemAs<QPlainTextEdit>(D::kText);
        seen.textEnabled = text->isEnabled();
        QTest::keyClicks(text, "Valve 12");
        p.Settle();
        // Taken once the typed text has been painted and before the border changes, as the
        // baseline for the cloud's red pixels.
        seen.box = Shot(p.view);
        auto* border = d.GetDlgItemAs<QComboBox>(D::kBorder);
        border->setFocus();
        // A key press changes the combo box the way a user does and emits its activated signal,
        // which setCurrentIndex would not.
        QTest::keyClick(border, Qt::Key_End);  // "Large Cloud"
        p.Settle();
        seen.cloud = Shot(p.view);
        return IDOK;
    });
    draw();
    ASSERT_EQ(layer->GetEntityCount(), 1);
    // A plain pointer to an entity the layer owns. It is used again after the dialogs, so it
    // relies on the entity staying in the layer.
    CEntity* callout = layer->GetEntities().front().get();
    auto* text = static_cast<CTextBlock*>(callout->GetBlock(kTextBlock));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(seen.textEnabled);
    EXPECT_EQ(text->GetText(), "Valve 12");
    // Shape code 7 belongs to "Large Cloud"; "Medium Cloud", chosen further down, gives 6.
    EXPECT_EQ(callout->GetShapeCode(), 7);
    EXPECT_FALSE(unsigned(text->GetBackgroundColor()) & 0x4000000u);
    // The leader ends short of the text by the cloud's margin, on the side it comes from.
    auto* leader = static_cast<CArrowBlock*>(callout->GetBlock(kArrowBlock));
    ASSERT_GE(leader->GetPointCount(), 2);
    // The leader was drawn from left to right, window x 200 to 400, so its last point has to lie
    // right of the one before it and left of the text frame.
    const CVector3 end = leader->GetPoint(leader->GetPointCount() - 1);
    EXPECT_LT(end.x, text->GetFrame()[0].x);
    EXPECT_GT(end.x, leader->GetPoint(leader->GetPointCount() - 2).x);
    // The cloud was drawn in the arrow's red while the dialog was still open.
    int newRed = 0;
    // A pixel counts only if it is red now and was not red in the earlier shot. The leader is red
    // in both, so it adds nothing.
    for (int y = 0; y < seen.cloud.height(); ++y)
        for (int x = 0; x < seen.cloud.width(); ++x)
            newRed += Red(seen.cloud.pixel(x, y)) && !Red(seen.box.pixel(x, y));
    EXPECT_GT(newRed, 50);
    EXPECT_TRUE(p.doc->IsModified());
    ASSERT_TRUE(p.doc->OnFileSave());

    // Opened again on the selected callout: the text shows its macros expanded; many changes, then Cancel.
    text->SetText("Valve %DESC%");
    // The macro was set directly on the block, so the document is saved again before its bytes
    // become the reference for the cancelled edit.
    ASSERT_TRUE(p.doc->OnFileSave());
    const std::string withMacro = Bytes(p.doc->GetPathName().str());
    // Command 33949 opens the dialog on the selected callout, so the selection has to come first.
    AppData(p.doc->GetCurrentPage())->AddToSelection(callout);
    std::string shown;
    p.answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [&](CDialog& d) {
        using D = CEditCalloutAttributesDlg;
        shown = d.GetDlgItemAs<QPlainTextEdit>(D::kText)->toPlainText().toStdString();
        QTest::keyClicks(d.GetDlgItemAs<QPlainTextEdit>(D::kText), "!");
        auto* border = d.GetDlgItemAs<QComboBox>(D::kBorder);
        border->setFocus();
        QTest::keyClick(border, Qt::Key_Home);  // "None"
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(D::kBold), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(D::kFilled), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItemAs<CSpinButton>(D::kLineWidthSpin)->Up(), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItemAs<CSpinButton>(D::kHeightSpin)->Up(), Qt::LeftButton);
        return IDCANCEL;
    });
    ASSERT_TRUE(p.view->OnCmdMsg(33949, nullptr));
    p.Settle();
    // %DESC% is shown as the title of the current page, while the block itself keeps the macro.
    EXPECT_EQ(shown, "Valve " + p.doc->GetCurrentPage()->GetTitle());
    ASSERT_EQ(layer->GetEntityCount(), 1);
    ASSERT_TRUE(p.doc->OnFileSave());
    // Equal bytes cover the text, border, bold, fill, line width and height at once, and also show
    // that the expanded text did not replace the macro.
    EXPECT_EQ(Bytes(p.doc->GetPathName().str()), withMacro);

    // OK keeps the edit; the file read back has it.
    p.answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [&](CDialog& d) {
        auto* border = d.GetDlgItemAs<QComboBox>(CEditCalloutAttributesDlg::kBorder);
        border->setFocus();
        // One step up reaches "Medium Cloud" only because the cancelled edit put "Large Cloud"
        // back.
        QTest::keyClick(border, Qt::Key_Up);  // "Medium Cloud"
        return IDOK;
    });
    ASSERT_TRUE(p.view->OnCmdMsg(33949, nullptr));
    p.Settle();
    ASSERT_TRUE(p.doc->OnFileSave());
    EXPECT_NE(Bytes(p.doc->GetPathName().str()), withMacro);
    // A separate model reads the file, so the checks below see what was written and not what is in
    // memory. The page and the layer are found by their positions in the open document.
    CDocumentModel model;
    ASSERT_EQ(model.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    CPageNode* page = model.GetPageByIndex(p.doc->GetDocumentModel()->GetPageIndex(p.doc->GetCurrentPage()));
    CLayer* back = page->GetLayerAt(layer->GetIndexInPage());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetEntityCount(), 1);
    const CEntity& read = *back->GetEntities().front();
    EXPECT_EQ(read.GetShapeCode(), 6);
    // Only the border was changed, so accepting must not write the expanded text over the macro.
    EXPECT_EQ(static_cast<CTextBlock*>(read.GetBlock(kTextBlock))->GetText(), "Valve %DESC%");

    // A new callout whose dialog is cancelled is not kept, nor a step to undo it.
    p.answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [](CDialog& d) {
        QTest::keyClicks(d.GetDlgItemAs<QPlainTextEdit>(CEditCalloutAttributesDlg::kText), "Gone");
        return IDCANCEL;
    });
    const size_t asked = p.answerer.dialogs.size();
    const int undo = p.doc->GetUndoList().GetCount();
    draw();
    // Shows that the second drawing got as far as its dialog; otherwise the unchanged counts below
    // would also hold for clicks that did nothing.
    EXPECT_EQ(p.answerer.dialogs.size(), asked + 1);
    EXPECT_EQ(layer->GetEntityCount(), 1);
    EXPECT_EQ(p.doc->GetUndoList().GetCount(), undo);
}

}  // namespace

TEST(MarkupAttributeDialogs, SetNoteDefaultColorGivesTheLayerTheChosenColourMadeLight) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CLayer* layer = NewAttributeLayer(p);
    ASSERT_NE(layer, nullptr);
    p.doc->MarkModified(false);
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) { return PickColour(d, "#ff0000"); });
    ASSERT_TRUE(p.view->OnCmdMsg(34269, nullptr));
    p.Settle();
    // The channels at 0 are raised to 160 and red stays at 255; with blue in the high byte that
    // makes 0xA0A0FF.
    EXPECT_EQ(unsigned(layer->GetColorAttribute(kAttrNoteColor)), 0xA0A0FFu);  // pure red as (255, 160, 160)
    EXPECT_TRUE(p.doc->IsModified());

    // Cancel keeps the colour.
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        // Black differs from the stored colour, so a cancelled choice that was written anyway
        // would be noticed. The helper's IDOK is dropped in favour of IDCANCEL.
        PickColour(d, "#000000");
        return IDCANCEL;
    });
    ASSERT_TRUE(p.view->OnCmdMsg(34269, nullptr));
    EXPECT_EQ(unsigned(layer->GetColorAttribute(kAttrNoteColor)), 0xA0A0FFu);
}
