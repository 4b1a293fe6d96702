// The hotspot colour and action dialogs through their controls.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "markup/HotspotActionDlg.h"
#include "markup/HotspotColorDlg.h"
#include "model/library/ActionBlock.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/TestAnswerer.h"

// The size shown is a diameter worked out from two points: from (1, -1) to (4, -5) is 3 across and
// 4 down, so the radius is 5 and the box shows 10. Changing either point changes the expected
// text.
TEST(HotspotColorDlg, TheSelectedHotspotOpensOnItsColourAndSize) {
    CEntity round(kRoundHotspot);
    auto* arc = static_cast<CArcBlock*>(round.NewBlock(kArcBlock));
    arc->SetThirdPoint(CVector3(1, -1, 0));
    arc->SetFirstPoint(CVector3(4, -5, 0));  // 5 from the centre
    arc->SetStrokeColor(0x0000FF00);
    CHotspotColorDlg dlg(&round, nullptr);
    // Mode 29 together with an entity makes the dialog describe that hotspot; the tool modes
    // further down pass no entity and read the settings.
    dlg.m_nMode = 29;
    dlg.EnsureInitialized();
    // The second colour button stands for green, 0x0000FF00, so the match is made on the stroke
    // colour.
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CHotspotColorDlg::kColor1 + 1));
    EXPECT_EQ(dlg.GetDlgItemText(CHotspotColorDlg::kSize1).str(), "10.000000");
    EXPECT_EQ(dlg.GetDlgItemText(CHotspotColorDlg::kFixed1).str(), "Diameter");
    EXPECT_EQ(dlg.GetDlgItemText(CHotspotColorDlg::kAllPages).str(), "All Objects on ALL pages.");
    EXPECT_TRUE(dlg.IsDlgItemEnabled(CHotspotColorDlg::kChangeAction));
    // The user picks transparent, for all objects on this page.
    dlg.CheckDlgButton(CHotspotColorDlg::kTransparent, 1);
    dlg.CheckDlgButton(CHotspotColorDlg::kAllOnPage, 1);
    dlg.ClickButton(IDOK);
    EXPECT_EQ(dlg.GetResult(), IDOK);
    // Transparent is reported as choice 0 and "all on page" as target 1. The caller reads these
    // two members after OK.
    EXPECT_EQ(dlg.m_nColorChoice, 0);
    EXPECT_EQ(dlg.m_nApplyTo, 1);

    // A polyline hotspot drawn as a button opens on Color 1; it has no button look to offer.
    CEntity poly(kPolylineHotspot);
    // The value does not fit a signed int, hence the unsigned literal and the cast. Its top byte
    // 0x80 is the one the text dialog's test finds on a button background.
    static_cast<CPointListBlock*>(poly.NewBlock(kPointListBlock))->SetStrokeColor(int(0x80BFBFBFu));
    CHotspotColorDlg polyDlg(&poly, nullptr);
    polyDlg.m_nMode = 29;
    polyDlg.EnsureInitialized();
    EXPECT_TRUE(polyDlg.IsDlgButtonChecked(CHotspotColorDlg::kColor1));
    EXPECT_FALSE(polyDlg.IsDlgItemEnabled(CHotspotColorDlg::kButton));
}

// The settings have to be written before EnsureInitialized, which reads them while filling the
// controls.
TEST(HotspotColorDlg, AToolsDefaultsComeFromTheSettingsAndOtherModesChooseNothing) {
    WriteProfileInt("Hotspot Options", "Hotspot Color", 4);
    WriteProfileString("Hotspot Options", "Rect X Fixed", "yes");
    WriteProfileString("Hotspot Options", "Rect X Value", "2.5");
    CHotspotColorDlg rect(nullptr, nullptr);
    rect.m_nMode = 10;
    rect.EnsureInitialized();
    // The stored number is not the button's offset: 4 selects the third colour button.
    EXPECT_TRUE(rect.IsDlgButtonChecked(CHotspotColorDlg::kColor1 + 2));
    EXPECT_TRUE(rect.IsDlgButtonChecked(CHotspotColorDlg::kFixed1));
    // A stored size is shown as the text it was saved as, "2.5", whereas a size measured from a
    // hotspot gets six decimals.
    EXPECT_EQ(rect.GetDlgItemText(CHotspotColorDlg::kSize1).str(), "2.5");
    EXPECT_EQ(rect.GetDlgItemText(CHotspotColorDlg::kThisObject).str(), "New Hotspots");
    // Without a selected hotspot the choice concerns hotspots still to be drawn, so there is
    // nothing on the page to apply it to and no action to change.
    EXPECT_FALSE(rect.IsDlgItemEnabled(CHotspotColorDlg::kAllOnPage));
    EXPECT_FALSE(rect.IsDlgItemEnabled(CHotspotColorDlg::kChangeAction));

    CHotspotColorDlg other(nullptr, nullptr);
    other.m_nMode = 17;
    other.EnsureInitialized();
    // The loop relies on the button ids from kColor1 to kDefault being consecutive.
    for (int id = CHotspotColorDlg::kColor1; id <= CHotspotColorDlg::kDefault; ++id)
        EXPECT_FALSE(other.IsDlgButtonChecked(id)) << id;
    EXPECT_FALSE(other.IsDlgButtonChecked(CHotspotColorDlg::kTransparent));
    EXPECT_FALSE(other.IsDlgItemEnabled(CHotspotColorDlg::kThisObject));
}

// Opens an existing action, changes it through the controls and applies it with Enter. The block
// is compared after the dialog has ended.
TEST(DefineHotspotActionDlg, EditOpensOnTheStoredActionAndEnterApplies) {
    // The scale list is built from these settings: the count says how many Button entries to read,
    // numbered from 0. Both have to be in place before the dialog is initialized.
    WriteProfileInt("Scale Factors", "Number of Buttons", 2);
    WriteProfileString("Scale Factors", "Button0", "1 : 1");
    WriteProfileString("Scale Factors", "Button1", "1 : 48");
    CEntity hotspot(kRectangularHotspot);
    auto* block = static_cast<CActionBlock*>(hotspot.NewBlock(kActionBlock));
    // Flag and path together describe a jump to another document; the action type 1 and value 3
    // below add the page to open there.
    block->SetDocumentFlag(true);
    block->SetDocumentPath("Details.zemFR");
    block->SetActionType(1);
    block->SetActionValue(3);
    CDefineHotspotActionDlg dlg(nullptr, &hotspot, nullptr);
    dlg.m_bEdit = true;
    dlg.EnsureInitialized();
    EXPECT_EQ(dlg.windowTitle(), "Edit Hotspot Action");
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CDefineHotspotActionDlg::kJumpDocument));
    // Although an action type is stored, the jump within the document stays unticked, since the
    // document flag decides which of the two boxes is used.
    EXPECT_FALSE(dlg.IsDlgButtonChecked(CDefineHotspotActionDlg::kJumpWithin));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CDefineHotspotActionDlg::kInitialPage));
    EXPECT_EQ(dlg.GetDlgItemText(CDefineHotspotActionDlg::kPageNumber).str(), "3");
    EXPECT_EQ(dlg.GetDlgItemText(CDefineHotspotActionDlg::kDocumentPath).str(), "Details.zemFR");
    auto* scales = dlg.GetDlgItemAs<QListWidget>(CDefineHotspotActionDlg::kScaleList);
    ASSERT_EQ(scales->count(), 2);
    // A row joins the stored name with the computed ratio to three decimals: "1 : 48" gives
    // 48.000.
    EXPECT_EQ(scales->item(1)->text().toStdString(), "1 : 48  is  48.000");
    // Scales can be picked only once the command that uses them is selected, which happens below.
    EXPECT_FALSE(scales->isEnabled());

    // Choosing "Set Measurement Scale" ticks its box and offers the scales; the document jump is unticked.
    auto* commands = dlg.GetDlgItemAs<QListWidget>(CDefineHotspotActionDlg::kCommandList);
    commands->setCurrentRow(2);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CDefineHotspotActionDlg::kExecute));
    EXPECT_TRUE(scales->isEnabled());
    scales->setCurrentRow(1);
    // A real click is used so that the dialog's own handler runs and disables the path box along
    // with the jump.
    QTest::mouseClick(dlg.GetDlgItem(CDefineHotspotActionDlg::kJumpDocument), Qt::LeftButton);
    EXPECT_FALSE(dlg.IsDlgItemEnabled(CDefineHotspotActionDlg::kDocumentPath));
    // Enter in the page number box applies what was entered.
    dlg.show();
    auto* page = dlg.GetDlgItemAs<QLineEdit>(CDefineHotspotActionDlg::kPageNumber);
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(dlg.GetResult(), IDOK);
    // The command is stored as its row plus one: row 2 becomes 3.
    EXPECT_EQ(block->GetProgramCommand(), 3);
    // The chosen scale travels in the z value of the first zoom corner: row 1, "1 : 48", is stored
    // as 48.
    EXPECT_DOUBLE_EQ(block->GetZoomCorner1().z, 48.0);
    EXPECT_FALSE(block->GetDocumentFlag());
    // Unticking the jump clears the flag but leaves the path, so ticking it again later finds the
    // old document.
    EXPECT_EQ(block->GetDocumentPath(), "Details.zemFR") << "the path is kept";
    EXPECT_FALSE(dlg.m_bDefineJump);
}

TEST(DefineHotspotActionDlg, BrowsingForASoundTicksItsBoxAndCancelChangesNothing) {
    CEntity hotspot(kRectangularHotspot);
    auto* block = static_cast<CActionBlock*>(hotspot.NewBlock(kActionBlock));
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The answer has to be queued before Browse is clicked, because the file dialog is answered
    // from this queue.
    answerer.QueueFileAnswer("/tmp/door.wav");
    CDefineHotspotActionDlg dlg(nullptr, &hotspot, nullptr);
    dlg.EnsureInitialized();
    // m_bEdit is left unset here, so the dialog treats the hotspot as a new one.
    EXPECT_TRUE(dlg.IsDlgItemEnabled(CDefineHotspotActionDlg::kAutoActivate)) << "a new hotspot";
    dlg.ClickButton(CDefineHotspotActionDlg::kBrowseSound);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CDefineHotspotActionDlg::kPlaySound));
    EXPECT_EQ(dlg.GetDlgItemText(CDefineHotspotActionDlg::kSound).str(), "/tmp/door.wav");
    dlg.ClickButton(IDCANCEL);
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    // The entry and the tick lived in the controls; the block is written on OK and not while
    // browsing.
    EXPECT_FALSE(block->GetSoundFlag());
    EXPECT_EQ(block->GetSoundFile(), "");
}
