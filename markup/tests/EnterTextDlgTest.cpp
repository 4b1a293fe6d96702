// The text dialogs' rules without a window, and the full dialog's border, background and layer attributes
// driven through its controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "markup/EnterTextDlg.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/TextBlock.h"
#include "platform/ui/TestAnswerer.h"

TEST(TextAngleTenths, OneTurnIsTakenAwayOrAddedBeyondAWholeTurn) {
    const struct {
        double degrees;
        int tenths;
    } cases[] = {{45, 450}, {450, 900}, {-400, -400}, {720, 3600}, {360, 3600}, {-720, -3600}, {12.34, 123}};
    for (const auto& c : cases) EXPECT_EQ(TextAngleTenths(c.degrees), c.tenths) << c.degrees;
}

TEST(TextHeights, ScreenRelativeHeightsAreNegativeAndShownBackAsTyped) {
    const struct {
        double typed, scale, stored;
    } cases[] = {
        {0.25, 0.01, -40.625},  // 0.25 x 1.625 / 0.01
        {-0.5, 0.02, -40.625},  // the sign typed does not matter
        {0.001, 0.01, -1.0},    // never less than one unit
        {0.25, 0, -1.0},        // no page shown
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ScreenRelativeHeight(c.typed, c.scale), c.stored) << c.typed;
        if (c.scale > 0 && c.stored < -1.0) {
            EXPECT_NEAR(ShownTextHeight(c.stored, c.scale), std::fabs(c.typed), 1e-12);
        }
    }
    EXPECT_DOUBLE_EQ(ShownTextHeight(0.25, 0.01), 0.25);
    const struct {
        double value;
        int step;
        double after;
    } steps[] = {{0.25, 1, 0.26}, {0.25, -1, 0.24}, {0.01, -1, 0.01}, {0.0, -5, 0.01}};
    for (const auto& s : steps) EXPECT_NEAR(SteppedSize(s.value, s.step), s.after, 1e-12) << s.value;
}

TEST(TextBorders, ListIndexAndShapeCodeRoundTrip) {
    const struct {
        int index;
        bool labeled;
        int shape;
    } cases[] = {{0, false, -1}, {1, false, -3}, {2, false, 5}, {3, false, 6},
                 {4, false, 7},  {0, true, -1},  {1, true, -3}, {2, true, -4}};
    for (const auto& c : cases) {
        EXPECT_EQ(ShapeForBorderIndex(c.index, c.labeled), c.shape) << c.index;
        EXPECT_EQ(BorderIndexForShape(c.shape), c.index) << c.shape;
    }
    EXPECT_EQ(BorderIndexForShape(42), 0);
}

TEST(EnterTextDlg, ButtonOnALabeledHotspotShowsTheBackgroundAndDroppingTheBackgroundDropsTheButton) {
    CEntity hotspot(kLabeledHotspot);
    auto* text = static_cast<CTextBlock*>(hotspot.NewBlock(kTextBlock));
    text->SetText("A-501");
    text->SetBackgroundColor(0x40FFFFFF);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CEnterTextDlg dlg;
    dlg.m_pEntity = &hotspot, dlg.m_pText = text, dlg.m_bEdit = true, dlg.m_bLabeledHotspot = true;
    answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Edit Labeled Hotspot");
        EXPECT_EQ(d.GetDlgItemText(CEnterTextDlg::kLess).str(), "Action");
        auto* border = d.GetDlgItemAs<QComboBox>(CEnterTextDlg::kBorder);
        EXPECT_EQ(border->count(), 3);
        EXPECT_FALSE(d.IsDlgButtonChecked(CEnterTextDlg::kBackground));
        QTest::keyClick(border, Qt::Key_Down);
        QTest::keyClick(border, Qt::Key_Down);
        EXPECT_EQ(border->currentText().toStdString(), "Button");
        EXPECT_TRUE(d.IsDlgButtonChecked(CEnterTextDlg::kBackground));
        EXPECT_EQ(unsigned(text->GetBackgroundColor()), 0x80FFFFFFu);
        EXPECT_EQ(hotspot.GetShapeCode(), -4);
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(CEnterTextDlg::kBackground), Qt::LeftButton);
        EXPECT_EQ(unsigned(text->GetBackgroundColor()), 0x40FFFFFFu);
        EXPECT_EQ(border->currentIndex(), 0);
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(EnterTextDlg, LayerUseWritesTheLayersTextAttributes) {
    CLayer layer("Notes", true, 0);
    layer.SetSizeAttribute(kAttrTextHeight, 0.25);
    layer.SetSizeAttribute(kAttrTextWidth, 0.25);
    layer.SetFlagAttribute(kAttrWidthEqualsHeight, true);
    layer.SetColorAttribute(kAttrTextBackground, 0x40FFFFFF);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CEnterTextDlg dlg;
    dlg.m_pLayer = &layer;
    dlg.m_bReadOnly = true;
    answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& d) {
        EXPECT_FALSE(d.IsDlgItemEnabled(CEnterTextDlg::kText));
        EXPECT_FALSE(d.IsDlgItemEnabled(CEnterTextDlg::kAngle));
        auto* height = d.GetDlgItemAs<QLineEdit>(CEnterTextDlg::kHeight);
        height->selectAll();
        QTest::keyClicks(height, "0.5");
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(CEnterTextDlg::kBackground), Qt::LeftButton);
        d.ClickButton(CEnterTextDlg::kRight);
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_DOUBLE_EQ(layer.GetSizeAttribute(kAttrTextHeight), 0.5);
    EXPECT_DOUBLE_EQ(layer.GetSizeAttribute(kAttrTextWidth), 0.5);
    EXPECT_TRUE(layer.GetFlagAttribute(kAttrWidthEqualsHeight));
    EXPECT_EQ(layer.GetColorAttribute(kAttrTextBackground), 0x00FFFFFF);
    EXPECT_EQ(layer.GetStyleAttribute(kAttrJustification), 2);
}
