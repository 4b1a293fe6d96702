/*
 * A property page for toolbar visibility and screen behaviour, filled from the profile and from a
 * host that stands for the running frame. The constructor builds and registers the controls,
 * OnInitDialog loads them and then sets m_bReady, and OnApply does nothing until that has
 * happened. The buttons and the spin control change only what the page shows; OnApply stores the
 * values and drives the host. The host may be null, and with no document open the bar boxes are
 * read from and written to the profile alone.
 */
#include "options/OptionScreen.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "markup/MarkupControls.h"
#include "options/OptionsRules.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

// The key names the bar both to the host and under "Toolbar Visibility", so changing one loses the
// stored setting. It often differs from the caption: "Zoom" is shown as "Navigation" and "PageBar"
// as "Document Explorer". The order must match the captions array in the constructor, which is
// paired with this table by index.
const COptionScreen::Bar COptionScreen::kBars[14] = {{kFile, "File"},
                                                     {kView, "View"},
                                                     {kNavigation, "Zoom"},
                                                     {kMeasure, "Measure"},
                                                     {kSelection, "Modify"},
                                                     {kHotspots, "Hotspot"},
                                                     {kTakeOff, "Annotation"},
                                                     {kMarkUp, "MarkUp"},
                                                     {kPrint, "PrintBar"},
                                                     {kScaleBar, "ScaleBar"},
                                                     {kAuthentication, "Authentication"},
                                                     {kStatusBar, "StatusBar"},
                                                     {kExplorer, "PageBar"},
                                                     {kInfoWindow, "InfoBar"}};

namespace {

bool YesSetting(const char* section, const char* key, const char* def) {
    return options::IsYesText(GetProfileString(section, key, def).str());
}

void WriteYes(const char* section, const char* key, bool on) {
    WriteProfileString(section, key, on ? "YES" : "NO");
}

// The bars' defaults where "Toolbar Visibility" has no value yet, as the frame reads them.
const char* StoredDefault(const char* key) {
    // The key is compared as a std::string because comparing two char pointers would compare
    // addresses.
    for (const char* off : {"InfoBar", "Measure", "PrintBar", "Authentication"})
        if (std::string(key) == off) return "NO";
    return "YES";
}

}  // namespace

COptionScreen::COptionScreen(std::unique_ptr<IScreenOptionsHost> host)
    : CPropertyPage(IDD, "Screen"), m_pHost(std::move(host)) {
    auto* layout = new QHBoxLayout(this);
    auto* bars = new QGroupBox("Toolbars");
    auto* bl = new QVBoxLayout(bars);
    const char* captions[14] = {"File",
                                "View",
                                "Navigation",
                                "Free Measuring",
                                "Object Selection",
                                "Hotspots",
                                "TakeOff",
                                "MarkUp",
                                "Print",
                                "Scale Bar",
                                "Authentication",
                                "Status Bar",
                                "Document Explorer",
                                "Information Window"};
    // Table and captions are walked with the same index, so a new bar needs an entry at the same
    // place in both, and the counts of 14 raised here and in the table.
    for (int i = 0; i < 14; ++i) bl->addWidget(RegisterControl(kBars[i].id, new QCheckBox(captions[i])));
    bl->addWidget(RegisterControl(kScrollBars, new QCheckBox("Scroll Bars")));
    auto* buttons = new QHBoxLayout;
    for (auto [id, text] :
         {std::pair{kAll, "All"}, std::pair{kNone, "None"}, std::pair{kDefault, "Default Configuration"}}) {
        auto* b = new QPushButton(text);
        buttons->addWidget(RegisterControl(id, b));
    }
    bl->addLayout(buttons);
    // GetDlgItemAs finds a control by its id, so the buttons must be registered before they are
    // connected.
    connect(GetDlgItemAs<QPushButton>(kAll), &QPushButton::clicked, this, [this] { SetAllBars(true); });
    connect(GetDlgItemAs<QPushButton>(kNone), &QPushButton::clicked, this, [this] { SetAllBars(false); });
    connect(GetDlgItemAs<QPushButton>(kDefault), &QPushButton::clicked, this,
            [this] { DefaultConfiguration(); });
    layout->addWidget(bars);

    auto* screen = new QGroupBox("Screen");
    auto* sl = new QVBoxLayout(screen);
    const struct {
        int id;
        const char* text;
    } checks[] = {{kWheelZoom, "Mouse Wheel Zoom"},
                  {kZoomOnCenter, "Mouse Zoom on Center"},
                  {kCrosshairs, "Crosshairs"},
                  {kSkipMissing, "Skip over missing pages."},
                  {kZoom200, "Maximum Zoom 200%"},
                  {kCombine, "Combine Page Up/Down && Scroll Up/Down"},
                  {kGlobalZoom, "Keep Zoom State from Page to Page"},
                  {kWatermark, "Preview Watermark"},
                  {kAutoScroll, "Document Explorer Auto Scroll"}};
    for (const auto& c : checks) sl->addWidget(RegisterControl(c.id, new QCheckBox(c.text)));
    connect(GetDlgItemAs<QCheckBox>(kAutoScroll), &QCheckBox::toggled, this, [this] { UpdateEnables(); });
    auto* indentRow = new QHBoxLayout;
    indentRow->addWidget(new QLabel("Indent"));
    auto* indent = new QLineEdit;
    indent->setAccessibleName("Auto scroll indent");
    indentRow->addWidget(RegisterControl(kIndent, indent));
    auto* spin = new CSpinButton;
    indentRow->addWidget(RegisterControl(kIndentSpin, spin));
    connect(spin, &CSpinButton::Stepped, this, [this](int step) { StepIndent(step); });
    sl->addLayout(indentRow);
    sl->addStretch();
    layout->addWidget(screen);
}

COptionScreen::~COptionScreen() = default;

// Three sources decide a bar's box. The status bar is asked of the host even without a document,
// since it does not depend on one; other bars are asked of the host only when a document is open,
// and otherwise come from the profile. In all cases doc being true implies that host is not null.
bool COptionScreen::OnInitDialog() {
    IScreenOptionsHost* host = m_pHost.get();
    const bool doc = host && host->HasDocument();
    for (const Bar& b : kBars) {
        bool on;
        if (std::string(b.key) == "StatusBar")
            on = host ? host->IsBarVisible(b.key) : true;
        else if (doc)
            on = host->IsBarVisible(b.key);
        else  // without a document the bars wait hidden; the boxes show what a document will get
            on = YesSetting("Toolbar Visibility", b.key, StoredDefault(b.key));
        CheckDlgButton(b.id, on ? 1 : 0);
    }
    CheckDlgButton(kScrollBars, host && host->GetScrollBars() ? 1 : 0);
    CheckDlgButton(kWheelZoom, GetProfileInt("Screen Options", "Mouse Wheel Zoom", 1) ? 1 : 0);
    CheckDlgButton(kWatermark, GetProfileInt("General Options", "Preview Watermark", 1) ? 1 : 0);
    CheckDlgButton(kZoomOnCenter, YesSetting("Screen Options", "Zoom on Center", "NO"));
    CheckDlgButton(kCrosshairs, YesSetting("Screen Options", "Crosshairs", "NO"));
    CheckDlgButton(kSkipMissing, YesSetting("Screen Options", "Skip Missing Pages", "NO"));
    CheckDlgButton(kZoom200, YesSetting("Screen Options", "Zoom Scale 200", "NO"));
    CheckDlgButton(kCombine, YesSetting("Screen Options", "Combine Page and Scroll", "YES"));
    CheckDlgButton(kAutoScroll, YesSetting("Screen Options", "DE Auto Scroll", "YES"));
    // A stored value outside the range is pulled in, so 25 shows as 10 and the page does not open
    // with a number that OnKillActive would refuse.
    SetDlgItemInt(kIndent, std::clamp(GetProfileInt("Screen Options", "DE Auto Scroll Indent", 0), 0, 10));
    CheckDlgButton(kGlobalZoom, GetProfileInt("Screen Options", "Global Zoom State", 0) ? 1 : 0);
    // The status bar box only displays the state; the user cannot click it, and OnApply does not
    // show or hide that bar.
    GetDlgItem(kStatusBar)->setEnabled(false);
    // Called directly because toggled fires only on a change: a stored "NO" leaves the new,
    // unchecked box as it was, and the indent controls would stay enabled.
    UpdateEnables();
    m_bReady = true;
    return true;
}

void COptionScreen::UpdateEnables() {
    const bool on = IsDlgButtonChecked(kAutoScroll) != 0;
    GetDlgItem(kIndent)->setEnabled(on);
    GetDlgItem(kIndentSpin)->setEnabled(on);
}

// Stepping stops at the ends instead of wrapping: 10 plus 1 stays 10, and 0 minus 1 stays 0.
void COptionScreen::StepIndent(int step) {
    SetDlgItemInt(kIndent, std::clamp(GetDlgItemInt(kIndent) + step, 0, 10));
}

void COptionScreen::SetAllBars(bool on) {
    for (const Bar& b : kBars) CheckDlgButton(b.id, on ? 1 : 0);
    CheckDlgButton(kScrollBars, on ? 1 : 0);
}

// A bar missing from the default list is switched off, except the status bar, which stays on
// unless the list says otherwise. The scroll bar box is left alone. The flag makes OnApply write
// the list to the profile as well.
void COptionScreen::DefaultConfiguration() {
    for (const Bar& b : kBars) {
        bool on = std::string(b.key) == "StatusBar";
        for (const auto& [key, value] : options::DefaultToolbarConfiguration())
            if (std::string(key) == b.key) on = std::string(value) == "YES";
        CheckDlgButton(b.id, on ? 1 : 0);
    }
    m_bDefaultChosen = true;
}

// Returning false keeps the user on this page. Text that is not a number fails through ok, and a
// number such as 11 through the range; both get the message and the focus back in the field.
bool COptionScreen::OnKillActive() {
    bool ok = false;
    const int v = GetDlgItemInt(kIndent, &ok);
    if (ok && v >= 0 && v <= 10) return true;
    CUiService::Instance().MessageBox("Please enter an integer between 0 and 10.",
                                      MB_OK | MB_ICONEXCLAMATION);
    GetDlgItem(kIndent)->setFocus();
    return false;
}

bool COptionScreen::OnApply() {
    if (!m_bReady) return true;
    IScreenOptionsHost* host = m_pHost.get();
    const bool doc = host && host->HasDocument();
    const bool view = host && host->HasView();
    auto box = [this](int id) { return IsDlgButtonChecked(id) != 0; };

    // Stored before the host re-applies the toolbars below. The loop at the end then writes the
    // final state over these values for the bars in kBars, apart from the status bar, so boxes
    // changed after choosing the defaults still count.
    if (m_bDefaultChosen)
        for (const auto& [key, value] : options::DefaultToolbarConfiguration())
            WriteProfileString("Toolbar Visibility", key, value);
    WriteProfileInt("Screen Options", "Mouse Wheel Zoom", box(kWheelZoom) ? 1 : 0);
    WriteProfileInt("General Options", "Preview Watermark", box(kWatermark) ? 1 : 0);
    WriteProfileInt("Collab", "Toolbars", 1);
    if (doc) host->ReapplyToolbarVisibility();
    WriteYes("Screen Options", "Zoom on Center", box(kZoomOnCenter));

    if (doc) {
        // In preview the boxes are not applied; the host shows its own set of bars, and the loop
        // at the end stores what is then visible.
        if (host->InPreview()) {
            host->ShowPreviewBars();
        } else {
            for (const Bar& b : kBars)
                if (std::string(b.key) != "Authentication" && std::string(b.key) != "StatusBar")
                    host->ShowBar(b.key, box(b.id));
        }
    }
    if (host && host->GetScrollBars() != box(kScrollBars)) host->SetScrollBars(box(kScrollBars));

    const bool crosshairs = box(kCrosshairs);
    // Must be read before the next line overwrites it; the comparison near the end uses it to
    // repaint the view only when the crosshairs setting has changed.
    const bool crosshairsBefore = YesSetting("Screen Options", "Crosshairs", "NO");
    WriteYes("Screen Options", "Crosshairs", crosshairs);
    WriteYes("Screen Options", "Skip Missing Pages", box(kSkipMissing));
    WriteYes("Screen Options", "Zoom Scale 200", box(kZoom200));
    WriteYes("Screen Options", "Combine Page and Scroll", box(kCombine));
    WriteYes("Screen Options", "DE Auto Scroll", box(kAutoScroll));
    // Clamped again so that the stored value is in range even if OnKillActive did not run before
    // this call.
    WriteProfileInt("Screen Options", "DE Auto Scroll Indent", std::clamp(GetDlgItemInt(kIndent), 0, 10));
    WriteProfileInt("Screen Options", "Global Zoom State", box(kGlobalZoom) ? 1 : 0);
    if (host) host->TakeScreenSettings();
    if (doc) host->RefreshZoomRange();
    if (doc) WriteProfileString("View", "Placement", host->IsViewMaximized() ? "MAXIMIZED" : "NORMAL");

    if (host) {
        // Asked only after the bars have been shown or hidden, so the place matches the applied
        // choice. A docked bar stores its extent plus a margin, for example 200 as 204 on both
        // sides, and a floating one its rectangle. A hidden bar writes nothing, which keeps its
        // last stored place.
        const IScreenOptionsHost::BarPlace page = host->GetBarPlace("PageBar");
        if (page.visible && page.docked) {
            WriteProfileInt("Dialogbars", "Left", page.extent + 4);
            WriteProfileInt("Dialogbars", "Right", page.extent + 4);
        } else if (page.visible) {
            WriteProfileString("Pagebar", "Float", "YES");
            WriteProfileInt("Pagebar", "top", page.top);
            WriteProfileInt("Pagebar", "left", page.left);
            WriteProfileInt("Pagebar", "bottom", page.bottom);
            WriteProfileInt("Pagebar", "right", page.right);
        }
        const IScreenOptionsHost::BarPlace info = host->GetBarPlace("InfoBar");
        if (info.visible && info.docked) {
            WriteProfileInt("Dialogbars", "Bottom", info.extent + 6);
        } else if (info.visible) {
            WriteProfileString("Infobar", "Float", "YES");
            WriteProfileInt("Infobar", "top", info.top);
            WriteProfileInt("Infobar", "left", info.left);
            WriteProfileInt("Infobar", "bottom", info.bottom);
            WriteProfileInt("Infobar", "right", info.right);
        }
    }

    // With a document the bars now show the choice (or the preview's set); without one the boxes are kept
    // for the next document, which is the user's choice either way.
    for (const Bar& b : kBars) {
        const std::string key = b.key;
        if (key == "StatusBar") continue;
        // "View" is stored as YES whatever its box says. For the rest, a document makes the host's
        // actual state count rather than the box, which matters for "Authentication", skipped by
        // the ShowBar loop above.
        const bool on = key == "View" ? true : doc ? host->IsBarVisible(b.key) : box(b.id);
        WriteYes("Toolbar Visibility", b.key, on);
    }
    // The frame's re-application arranges the bars for the view again, which would undo the boxes just
    // applied; it ran once before them.
    if (view && crosshairs != crosshairsBefore) host->RepaintView();
    if (host) host->RepaintFrame();
    return true;
}
