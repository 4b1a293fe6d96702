// The attribute dialogs of the markup tools in the program's frame, through their openers: the line bar's
// "v" button, the arrow bar's "v" button and the view's highlight command. Each is filled through its
// controls, and the layer, the bars and the markup drawn afterwards show the result.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/tests/SampleProgram.h"
#include "markup/AnnotationPropertiesDlg.h"
#include "markup/ArrowAttributesDlg.h"
#include "markup/ColorChooserDlg.h"
#include "markup/HighlightAttributesDlg.h"
#include "markup/ListViewLayers.h"
#include "markup/MarkupControls.h"
#include "model/library/Layer.h"

namespace {

using red_ink::RedIn;

// Types a colour into the colour dialog's own "#" box.
int PickColour(CDialog& d, const char* hex) {
    for (QLineEdit* e : static_cast<CColorChooserDlg&>(d).GetChooser()->findChildren<QLineEdit*>())
        if (e->text().startsWith('#')) {
            e->selectAll();
            QTest::keyClicks(e, hex);
            QTest::keyClick(e, Qt::Key_Tab);
        }
    return IDOK;
}

int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

QImage Shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

CLayer* NewAttributeLayer(SampleProgram& p) {
    auto* pane = dynamic_cast<CListViewLayers*>(p.doc->GetLayerListView());
    CLayer* layer = pane ? pane->AddLayer(false) : nullptr;
    if (layer) layer->SetFlagAttribute(kAttrUseLayerAttributes, true);
    return layer;
}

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
        for (int i = 0; i < 3; ++i) QTest::mouseClick(spin->Up(), Qt::LeftButton);
        styleName = d.GetDlgItemText(CAnnotationPropertiesDlg::kStyleName).str();
        QTest::mouseClick(d.GetDlgItemAs<QToolButton>(CAnnotationPropertiesDlg::kLineSwatch), Qt::LeftButton);
        return IDOK;
    });
    auto* more = p.frame->findChild<QPushButton*>("ctl34242");
    ASSERT_NE(more, nullptr);
    p.doc->MarkModified(false);
    QTest::mouseClick(more, Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(styleName, "Solid");
    EXPECT_EQ(layer->GetStyleAttribute(kAttrLineWidth), 5);
    EXPECT_EQ(layer->GetStyleAttribute(kAttrLineStyle), 0);
    EXPECT_EQ(layer->GetColorAttribute(kAttrLineColor), 0x0000FF);
    EXPECT_TRUE(p.doc->IsModified());
    EXPECT_EQ(p.frame->findChild<QLineEdit*>("ctl34241")->text().toStdString(), "5");
    EXPECT_GT(CountColour(Shot(p.frame->findChild<QToolButton*>("ctl34240")), qRgb(255, 0, 0)), 20);

    // The rectangle tool's two corners: the new rectangle is drawn red.
    ASSERT_TRUE(p.view->OnCmdMsg(32822, nullptr));
    const QPoint a(200, 200), b(500, 400);
    ASSERT_EQ(RedIn(p.view, QRect(210, 190, 280, 20)), 0);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, b);
    p.Settle();
    ASSERT_EQ(layer->GetEntityCount(), 1);
    EXPECT_GT(RedIn(p.view, QRect(210, 190, 280, 20)), 200);
}

TEST(MarkupAttributeDialogs, ArrowAndHighlightDefaultsKeepTheirRules) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CLayer* layer = NewAttributeLayer(p);
    ASSERT_NE(layer, nullptr);
    p.doc->ShowToolbarsForTool(42);
    p.answerer.AnswerDialog(CArrowAttributesDlg::IDD, [](CDialog& d) {
        QTest::mouseClick(d.GetDlgItemAs<QAbstractButton>(CArrowAttributesDlg::kMultiVertex), Qt::LeftButton);
        EXPECT_FALSE(d.IsDlgItemEnabled(CArrowAttributesDlg::kShaft));
        auto* size = d.GetDlgItemAs<QLineEdit>(CArrowAttributesDlg::kSize);
        size->selectAll();
        QTest::keyClicks(size, "2");
        EXPECT_EQ(d.GetDlgItemText(CArrowAttributesDlg::kSize).str(), "5");  // head 7: at least 40 / 8
        return IDOK;
    });
    auto* more = p.frame->findChild<QPushButton*>("ctl34262");
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    p.Settle();
    const unsigned style = unsigned(layer->GetColorAttribute(kAttrArrowType));
    EXPECT_TRUE(style & 0x80000000u);
    EXPECT_EQ(style >> 4 & 0xF, 0u);  // no shaft on a multi-vertex arrow
    EXPECT_EQ(layer->GetColorAttribute(kAttrArrowSize), 5);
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
    EXPECT_EQ(unsigned(layer->GetColorAttribute(kAttrHighlightColor)), 0x8FFFF66u);
    EXPECT_EQ(layer->GetStyleAttribute(kAttrHighlightSize), -150);
    p.host.RefreshBar(DocBar::HighlightBar);
    EXPECT_EQ(p.frame->findChild<QLineEdit*>("ctl34259")->text().toStdString(), "150");
    EXPECT_GT(CountColour(Shot(p.frame->findChild<QToolButton*>("ctl34260")), qRgb(0x66, 0xFF, 0xFF)), 20);
}

}  // namespace
