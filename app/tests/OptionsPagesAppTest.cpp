// The General and Screen options pages opened from their menu entries, on the sample document and with no
// document open: the settings read back, and what the user sees change in the view and the frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QSlider>

#include "app/tests/SampleProgram.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "markup/ColorChooserDlg.h"
#include "options/OptionScreen.h"
#include "options/OptionsAnnotation.h"
#include "options/OptionsGeneral.h"
#include "options/OptionsHotspots.h"
#include "options/OptionsInfoPages.h"
#include "options/OptionsMarkUp.h"
#include "options/OptionsScaleToGray.h"
#include "platform/base/Profile.h"
#include "resources/CommandIds.h"
#include "view/EntityDraw.h"

namespace {

// Finds a page of the options sheet by its template id, whichever tab is in front, or returns null
// when the sheet has no such page. The cast is unchecked, so d must be a property sheet.
CPropertyPage* PageOf(CDialog& d, UINT templateId) {
    auto& sheet = static_cast<CPropertySheet&>(d);
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        if (sheet.GetPage(i)->GetTemplateId() == templateId) {
            // A page whose tab has not been shown may not have its controls yet; this makes sure
            // of them before a test reaches for a slider or button.
            sheet.GetPage(i)->EnsureInitialized();
            return sheet.GetPage(i);
        }
    return nullptr;
}

// Counts the pixels whose red, green and blue each lie less than 8 from the wanted colour; alpha
// is ignored. For a channel value of 0x40, which is 64, the values 57 to 71 count.
int PixelsNear(const QImage& shot, QRgb colour) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            n += std::abs(qRed(c) - qRed(colour)) < 8 && std::abs(qGreen(c) - qGreen(colour)) < 8 &&
                 std::abs(qBlue(c) - qBlue(colour)) < 8;
        }
    return n;
}

std::string Setting(const char* section, const char* key) {
    return GetProfileString(section, key, "<none>").str();
}

}  // namespace

TEST(OptionsPagesApp, GeneralFromItsMenuSetsTheRadiusAndABackgroundTheViewPaints) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    QAction* general = MenuItem(*p.frame, "&Options", ID_OPTIONS_GENERAL);
    ASSERT_NE(general, nullptr);
    ASSERT_TRUE(general->isEnabled());
    // All three channels are equal, so the colour is the same number whether red or blue comes
    // first, and the Qt colour can stand beside the stored 0x404040 without swapping.
    const QRgb darkGrey = qRgb(0x40, 0x40, 0x40);
    // The sample page may hold some dark grey already, so the check at the end compares with this
    // count and not with zero.
    const int greyBefore = PixelsNear(p.view->grab().toImage(), darkGrey);

    // Both answers must be in place before the menu entry is triggered. The sheet's answer clicks
    // the background button, which brings up the colour chooser while the sheet is still open, and
    // this answer then picks the colour.
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        static_cast<CColorChooserDlg&>(d).SetColor(0x404040);
        return IDOK;
    });
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        CPropertyPage* page = PageOf(d, COptionsGeneral::IDD);
        // Cancelling when the page is missing leaves the settings alone, so the checks after the
        // trigger fail instead of the handler using a null page.
        if (!page) return IDCANCEL;
        page->GetDlgItemAs<QSlider>(COptionsGeneral::kTrapRadius)->setValue(2);  // "Large"
        page->GetDlgItemAs<QAbstractButton>(COptionsGeneral::kBackground)->click();
        return IDOK;
    });
    general->trigger();
    p.Settle();

    // The slider's position is what gets stored, while the view holds the radius that
    // TrapRadiusForClass makes of it.
    EXPECT_EQ(GetProfileInt("General Options", "Trap Radius", -1), 2);
    EXPECT_EQ(GetProfileInt("General Options", "Background Color", -1), 0x404040);
    EXPECT_EQ(p.view->GetTrapRadius(), TrapRadiusForClass(2));
    EXPECT_EQ(p.doc->m_crDefaultBackground, 0x404040u);
    p.view->repaint();
    const int greyAfter = PixelsNear(p.view->grab().toImage(), darkGrey);
    // The margin of 1000 pixels calls for a painted area and not a few changed edge pixels.
    EXPECT_GT(greyAfter, greyBefore + 1000) << "the page's white shows in the new background colour";
}

TEST(OptionsPagesApp, ScreenFromItsMenuHidesTheTakeOffToolbarAndStoresIt) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    // The bar has to be visible at the start, since the click below toggles the box and would
    // otherwise show the bar.
    ASSERT_TRUE(p.frame->TakeOffBar().IsVisible());
    QAction* screen = MenuItem(*p.frame, "&Options", ID_OPTIONS_SCREEN);
    ASSERT_NE(screen, nullptr);
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        CPropertyPage* page = PageOf(d, COptionScreen::IDD);
        if (!page) return IDCANCEL;
        EXPECT_TRUE(page->IsDlgButtonChecked(COptionScreen::kTakeOff));
        page->GetDlgItemAs<QAbstractButton>(COptionScreen::kTakeOff)->click();
        return IDOK;
    });
    screen->trigger();
    p.Settle();
    EXPECT_FALSE(p.frame->TakeOffBar().IsVisible());
    // The file bar was not touched: it must stay visible, and its state is stored as well, as YES.
    EXPECT_TRUE(p.frame->FileBar().IsVisible());
    // The take-off bar's visibility is kept under the key "Annotation".
    EXPECT_EQ(Setting("Toolbar Visibility", "Annotation"), "NO");
    EXPECT_EQ(Setting("Toolbar Visibility", "File"), "YES");
}

// Uses Program, with its answerer supplied separately by Answered, to get a frame without the
// sample document. The two menu entries must work there and store their settings with no view to
// apply them to.
TEST(OptionsPagesApp, WithNoDocumentGeneralAndScreenStillStoreWhatTheUserSet) {
    Answered a;
    Program p;
    QAction* general = MenuItem(*p.frame, "&Options", ID_OPTIONS_GENERAL);
    QAction* screen = MenuItem(*p.frame, "&Options", ID_OPTIONS_SCREEN);
    ASSERT_NE(general, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(general->isEnabled());
    // One answer serves both menu entries: the page in front decides which controls are changed.
    // Because it looks at the active page and does not use PageOf, an entry that opened on the
    // wrong page would leave its settings unstored and fail the checks.
    a.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        // Each menu entry opens the sheet on its own page; the user changes that one.
        CPropertyPage* active = static_cast<CPropertySheet&>(d).GetActivePage();
        if (active && active->GetTemplateId() == COptionsGeneral::IDD) {
            active->SetDlgItemInt(COptionsGeneral::kHistory, 10);
            active->SetDlgItemInt(COptionsGeneral::kMeasureWidth, 3);
        }
        if (active && active->GetTemplateId() == COptionScreen::IDD)
            active->GetDlgItemAs<QAbstractButton>(COptionScreen::kFile)->click();
        return IDOK;
    });
    general->trigger();
    screen->trigger();
    EXPECT_EQ(GetProfileInt("History", "Max Pages", -1), 10);
    EXPECT_EQ(GetProfileInt("General Options", "Measure Width", -1), 3);
    EXPECT_EQ(Setting("Toolbar Visibility", "File"), "NO");
}

TEST(OptionsPagesApp, MarkUpFromToolPreferencesStoresAFilledWideHeadedArrowInItsColour) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    QAction* markup = MenuItem(*p.frame, "Tool &Preferences", ID_OPTIONS_MARKUP);
    ASSERT_NE(markup, nullptr);
    ASSERT_TRUE(markup->isEnabled());
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        static_cast<CColorChooserDlg&>(d).SetColor(0x00AA00);
        return IDOK;
    });
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        CPropertyPage* page = PageOf(d, COptionsMarkUp::IDD);
        if (!page) return IDCANCEL;
        page->GetDlgItemAs<QSlider>(COptionsMarkUp::kHead)->setValue(15);
        // Clicking the preview opens the colour chooser, which the answer above fills with
        // 0x00AA00. Red and blue are both zero there, so the order of the channels makes no
        // difference.
        page->GetDlgItemAs<QAbstractButton>(COptionsMarkUp::kArrowPreview)->click();
        EXPECT_TRUE(page->IsDlgButtonChecked(COptionsMarkUp::kFilled));
        return IDOK;
    });
    markup->trigger();
    p.Settle();
    const int style = GetProfileInt("MarkUp Tools", "Arrow Type", 0);
    // The expected style is built with the same packing function: the head code 15 comes from the
    // slider, and the other arguments are what the page stores when its remaining controls are
    // left alone. The next check unpacks the head code again.
    EXPECT_EQ(style, PackArrowStyle(15, 8, 0, 0, 1, 0, 0));
    EXPECT_EQ(ArrowStyleHeadCode(style), 15);
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Arrow Color", 0), 0x00AA00);
    EXPECT_EQ(GetProfileInt("MarkUp Tools", "Highlight Size", 0), -200);  // untouched, kept
}

TEST(OptionsPagesApp, HotspotsFromToolPreferencesStoresTheChoiceAndTheDefaultColour) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    QAction* hotspots = MenuItem(*p.frame, "Tool &Preferences", ID_OPTIONS_HOTSPOTS);
    ASSERT_NE(hotspots, nullptr);
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        static_cast<CColorChooserDlg&>(d).SetColor(0x0080FF);
        return IDOK;
    });
    // The answer cancels on the wrong page, which would also leave the settings unstored; this
    // flag tells that failure from a page that does not store.
    bool shown = false;
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        CPropertyPage* active = static_cast<CPropertySheet&>(d).GetActivePage();
        if (!active || active->GetTemplateId() != COptionsHotspots::IDD) return IDCANCEL;
        shown = true;
        active->GetDlgItemAs<QAbstractButton>(COptionsHotspots::kChoices[2])->click();
        // The swatches are counted from 0 but stored from 1, so kSwatches[6] ends up under "Color
        // 7". The choice above is stored by its index, 2.
        active->GetDlgItemAs<QAbstractButton>(COptionsHotspots::kSwatches[6])->click();
        return IDOK;
    });
    hotspots->trigger();
    p.Settle();
    EXPECT_TRUE(shown) << "the sheet did not open on the Hotspots page";
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Hotspot Color", -1), 2);
    EXPECT_EQ(GetProfileInt("Hotspot Options", "Color 7", -1), 0x0080FF);
}

TEST(OptionsPagesApp, MagnifierAndInformationWindowFromTheirMenusReachTheView) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    QAction* magnifier = MenuItem(*p.frame, "&Options", ID_OPTIONS_MAGNIFIER);
    QAction* info = MenuItem(*p.frame, "Tool &Preferences", ID_OPTIONS_INFO_WINDOW);
    ASSERT_NE(magnifier, nullptr);
    ASSERT_NE(info, nullptr);
    // Records the page in front at each opening, so the comparison below checks both which pages
    // came up and their order.
    std::vector<UINT> shown;
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        CPropertyPage* active = static_cast<CPropertySheet&>(d).GetActivePage();
        if (!active) return IDCANCEL;
        shown.push_back(active->GetTemplateId());
        if (active->GetTemplateId() == COptionsMagnifier::IDD)
            active->GetDlgItemAs<QSlider>(COptionsMagnifier::kWindowSize)->setValue(300);
        if (active->GetTemplateId() == COptionsInfoWindow::IDD)
            active->SetDlgItemInt(COptionsInfoWindow::kPrecision, 3);
        return IDOK;
    });
    magnifier->trigger();
    info->trigger();
    p.Settle();
    EXPECT_EQ(shown, (std::vector<UINT>{COptionsMagnifier::IDD, COptionsInfoWindow::IDD}));
    EXPECT_EQ(GetProfileInt("Magnifier Options", "Window Size", -1), 300);
    // A setting has to arrive twice, in the profile and in the running view's settings, so a page
    // that stores without telling the view is caught.
    EXPECT_EQ(p.view->Settings().magnifierWindowSize, 300);
    EXPECT_EQ(GetProfileInt("Info Window", "Precision", -1), 3);
    EXPECT_EQ(p.view->Settings().precision, 3);
    // The view derives its number format from the precision: 3 gives three decimals.
    EXPECT_EQ(p.view->Settings().quantityFormat, CString("%0.3lf"));
}

TEST(OptionsPagesApp, ImageFromItsMenuShowsTheRampInTheStatusBarAndTheViewTakesTheSkew) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    QAction* image = MenuItem(*p.frame, "&Options", ID_OPTIONS_IMAGE);
    ASSERT_NE(image, nullptr);
    std::string status;
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        CPropertyPage* active = static_cast<CPropertySheet&>(d).GetActivePage();
        if (!active || active->GetTemplateId() != COptionsScaleToGray::IDD) return IDCANCEL;
        active->GetDlgItemAs<QSlider>(COptionsScaleToGray::kSkew)->setValue(5);
        // The text is read inside the answer, while the sheet is still open, because it is shown
        // in response to moving the slider and later messages may replace it.
        status = p.frame->GetStatusBarActive().GetPaneText(0).str();
        return IDOK;
    });
    image->trigger();
    p.Settle();
    // rfind with position 0 can match just at the front, so this asks whether the text starts with
    // the ramp's first entry.
    EXPECT_EQ(status.rfind("(127,127,127)  (", 0), 0u) << status;
    EXPECT_EQ(GetProfileInt("Screen Options", "Skew for Scale to Gray", -1), 5);
    // The slider's whole number is stored as it is, while the view works with a tenth of it: 5
    // becomes 0.5.
    EXPECT_DOUBLE_EQ(p.view->Settings().grayRampFactor, 0.5);
}

// OK writes the page back even when nothing was changed, so the stored values must survive being
// read into the controls and written out again.
TEST(OptionsPagesApp, TakeOffFromToolPreferencesOkWithoutChangesKeepsTheStoredDefaults) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    WriteProfileInt("Annotation", "Line Color", 0x080000FF);
    WriteProfileString("Annotation", "Line Thickness", "-3.000000");
    WriteProfileInt("Annotation", "Polygon Sides", 6);
    QAction* takeoff = MenuItem(*p.frame, "Tool &Preferences", ID_OPTIONS_TAKEOFF);
    ASSERT_NE(takeoff, nullptr);
    ASSERT_TRUE(takeoff->isEnabled());
    UINT shown = 0;
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        CPropertyPage* active = static_cast<CPropertySheet&>(d).GetActivePage();
        shown = active ? active->GetTemplateId() : 0;
        return IDOK;
    });
    takeoff->trigger();
    p.Settle();
    EXPECT_EQ(shown, UINT(COptionsAnnotation::IDD));
    EXPECT_EQ(GetProfileInt("Annotation", "Polygon Sides", -1), 6);
    // The test never stored an arrow size and the default asked for here is empty, so this text
    // shows that the page did write on OK.
    EXPECT_EQ(GetProfileString("Annotation", "Arrow Size", ""), CString("0.000000"));
    // Checks the one bit 0x08000000 of the colour written above, which must not be lost on the way
    // through the page; the colour part is left out of the comparison.
    EXPECT_EQ(GetProfileInt("Annotation", "Line Color", -1) & 0x08000000, 0x08000000);
}
