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

// The correction is applied once and only beyond 3600 tenths: 450 degrees gives 4500 - 3600 = 900,
// and -400 gives -4000 + 3600 = -400. So 720 ends at 3600 and not at 0, and 360 is left as it is.
TEST(TextAngleTenths, OneTurnIsTakenAwayOrAddedBeyondAWholeTurn) {
    const struct {
        double degrees;
        int tenths;
    } cases[] = {{45, 450}, {450, 900}, {-400, -400}, {720, 3600}, {360, 3600}, {-720, -3600}, {12.34, 123}};
    for (const auto& c : cases) EXPECT_EQ(TextAngleTenths(c.degrees), c.tenths) << c.degrees;
}

// A stored height below zero marks a size relative to the screen, a positive one is a plain
// height. The sign is thus part of the stored format, and a sign typed by the user must not reach
// it.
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
        // Rows held at -1 have lost the typed value and a scale of 0 cannot convert back, so just
        // the first two rows make the round trip: 40.625 x 0.01 / 1.625 = 0.25.
        if (c.scale > 0 && c.stored < -1.0) {
            EXPECT_NEAR(ShownTextHeight(c.stored, c.scale), std::fabs(c.typed), 1e-12);
        }
    }
    // A positive height is returned unchanged, whatever the scale.
    EXPECT_DOUBLE_EQ(ShownTextHeight(0.25, 0.01), 0.25);
    const struct {
        double value;
        int step;
        double after;
    } steps[] = {{0.25, 1, 0.26}, {0.25, -1, 0.24}, {0.01, -1, 0.01}, {0.0, -5, 0.01}};
    // One step is 0.01 and the result never falls below 0.01, so 0.0 with five steps down comes
    // out at 0.01 and not at -0.05.
    for (const auto& s : steps) EXPECT_NEAR(SteppedSize(s.value, s.step), s.after, 1e-12) << s.value;
}

// Labeled hotspots and plain texts share the codes for entries 0 and 1 but part at entry 2: -4 for
// a labeled hotspot, 5 for a text. As the codes differ, the way back needs no labeled argument,
// and both give index 2.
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
    // A code outside the table falls back to the first entry.
    EXPECT_EQ(BorderIndexForShape(42), 0);
}

TEST(EnterTextDlg, ButtonOnALabeledHotspotShowsTheBackgroundAndDroppingTheBackgroundDropsTheButton) {
    CEntity hotspot(kLabeledHotspot);
    auto* text = static_cast<CTextBlock*>(hotspot.NewBlock(kTextBlock));
    text->SetText("A-501");
    // With 0x40 in the top byte the background box opens unticked, as the check inside the dialog
    // shows.
    text->SetBackgroundColor(0x40FFFFFF);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CEnterTextDlg dlg;
    // The dialog works directly on the hotspot and its text block, so the handler can read the
    // effect of each control while the dialog is still open.
    dlg.m_pEntity = &hotspot, dlg.m_pText = text, dlg.m_bEdit = true, dlg.m_bLabeledHotspot = true;
    answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Edit Labeled Hotspot");
        EXPECT_EQ(d.GetDlgItemText(CEnterTextDlg::kLess).str(), "Action");
        auto* border = d.GetDlgItemAs<QComboBox>(CEnterTextDlg::kBorder);
        // A labeled hotspot is offered three borders, matching indices 0 to 2 of the labeled rows
        // in the round trip test.
        EXPECT_EQ(border->count(), 3);
        EXPECT_FALSE(d.IsDlgButtonChecked(CEnterTextDlg::kBackground));
        // Two steps down lead from entry 0 to entry 2. Real key presses are used so that the combo
        // box reports the change as it does for a user.
        QTest::keyClick(border, Qt::Key_Down);
        QTest::keyClick(border, Qt::Key_Down);
        EXPECT_EQ(border->currentText().toStdString(), "Button");
        EXPECT_TRUE(d.IsDlgButtonChecked(CEnterTextDlg::kBackground));
        // Compared as unsigned because the getter's value has its top bit set and would be
        // negative as a signed int. Choosing the button has changed the top byte from 0x40 to 0x80
        // and left the colour bytes alone.
        EXPECT_EQ(unsigned(text->GetBackgroundColor()), 0x80FFFFFFu);
        EXPECT_EQ(hotspot.GetShapeCode(), -4);
        QTest::mouseClick(d.GetDlgItemAs<QCheckBox>(CEnterTextDlg::kBackground), Qt::LeftButton);
        // Unticking brings back the 0x40 of the start, and the border returns to entry 0, since
        // the button cannot stay without its background.
        EXPECT_EQ(unsigned(text->GetBackgroundColor()), 0x40FFFFFFu);
        EXPECT_EQ(border->currentIndex(), 0);
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// With a layer set in place of an entity and a text, the same dialog edits the layer's defaults.
// The results are read from the layer after the dialog has closed.
TEST(EnterTextDlg, LayerUseWritesTheLayersTextAttributes) {
    CLayer layer("Notes", true, 0);
    layer.SetSizeAttribute(kAttrTextHeight, 0.25);
    layer.SetSizeAttribute(kAttrTextWidth, 0.25);
    // Width follows height while this flag is set, which is why typing 0.5 into the height box
    // alone must also turn the width from 0.25 into 0.5.
    layer.SetFlagAttribute(kAttrWidthEqualsHeight, true);
    layer.SetColorAttribute(kAttrTextBackground, 0x40FFFFFF);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CEnterTextDlg dlg;
    dlg.m_pLayer = &layer;
    // Read-only locks the text and the angle, while height, background and justification can still
    // be changed.
    dlg.m_bReadOnly = true;
    answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& d) {
        EXPECT_FALSE(d.IsDlgItemEnabled(CEnterTextDlg::kText));
        EXPECT_FALSE(d.IsDlgItemEnabled(CEnterTextDlg::kAngle));
        auto* height = d.GetDlgItemAs<QLineEdit>(CEnterTextDlg::kHeight);
        height->selectAll();
        QTest::keyClicks(height, "0.5");
        // The box opens unticked because of 0x40 in the top byte; ticking it clears that byte and
        // gives 0x00FFFFFF.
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

// A height that is no number above 0 is refused with the reason, and the text keeps the height it had.
TEST(EnterTextDlg, AHeightThatIsNoNumberAboveZeroIsRefusedAndTheTextKeepsItsSize) {
    // The cases cover words, zero, a negative number, a digit behind a letter and no entry at all.
    for (const char* typed : {"abc", "0", "-2", "x1", ""}) {
        SCOPED_TRACE(typed);
        CEntity entity(kText);
        auto* text = static_cast<CTextBlock*>(entity.NewBlock(kTextBlock));
        text->SetText("FOOTING F1");
        text->SetCharHeight(0.25);
        text->SetCharWidth(0.25);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        CEnterTextDlg dlg;
        dlg.m_pEntity = &entity, dlg.m_pText = text, dlg.m_bEdit = true;
        bool refused = false;
        answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& d) {
            auto* height = d.GetDlgItemAs<QLineEdit>(CEnterTextDlg::kHeight);
            height->selectAll();
            // Deletes the old height explicitly: for the last case no keys are typed, and 0.25
            // would otherwise stay in the box and be accepted.
            QTest::keyClick(height, Qt::Key_Delete);
            QTest::keyClicks(height, typed);
            EXPECT_DOUBLE_EQ(text->GetCharHeight(), 0.25) << "nothing shrinks while typing";
            d.ClickButton(IDOK);
            // A refused OK leaves the dialog open, so "not ended" is the sign of the refusal. The
            // handler then cancels to let DoModal return.
            refused = !d.HasEnded();
            return IDCANCEL;
        });
        dlg.DoModal();
        EXPECT_TRUE(refused);
        // Exactly one message means that typing and cancelling raised none of their own.
        ASSERT_EQ(answerer.messages.size(), 1u);
        // Find returns -1 when the words are absent, so any other value means that the reason was
        // given.
        EXPECT_NE(answerer.messages[0].text.Find("is not a number above 0"), -1);
        EXPECT_DOUBLE_EQ(text->GetCharHeight(), 0.25);
    }
}

// A layer's "Arial" is shown as the face the text is really drawn in, not as the first face of the list.
TEST(EnterTextDlg, AStoredFontIsShownAsTheInstalledFaceItIsDrawnIn) {
    // The expected faces have to be installed where the test runs, because the box lists installed
    // faces.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Arial", "Liberation Sans"}, {"Courier New", "Liberation Mono"}, {"DejaVu Serif", "DejaVu Serif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CLayer layer("Notes", true, 0);
        layer.SetSizeAttribute(kAttrTextHeight, 0.25);
        layer.SetTextAttribute(20, c.stored);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        CEnterTextDlg dlg;
        dlg.m_pLayer = &layer;
        std::string shown;
        answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& d) {
            // Copied out while the dialog is open; the comparison follows after DoModal has
            // returned.
            shown = d.GetDlgItemAs<QComboBox>(CEnterTextDlg::kFont)->currentText().toStdString();
            return IDCANCEL;
        });
        dlg.DoModal();
        // A face may be listed with its foundry.
        EXPECT_TRUE(shown == c.shown || shown.rfind(std::string(c.shown) + " [", 0) == 0) << shown;
    }
}
