/*
 * Implements two pages that load their controls from the profile and store them again on Apply.
 * The information window page is driven by the kSwitches table: the constructor, OnInitDialog and
 * OnApply all walk it, so a switch needs no code of its own beyond its row. The magnifier page
 * also acts on the open view while it is shown, turning the quick magnifier on at initialisation
 * and settling its state on Apply or Cancel. Both pages reach the view only after asking the host
 * whether there is one.
 */
#include "options/OptionsInfoPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "markup/MarkupControls.h"
#include "platform/base/Profile.h"

// In the order Apply stores them; the precision edit stands between the display switches and the groups.
const COptionsInfoWindow::Switch COptionsInfoWindow::kSwitches[20] = {
    {1330, "General Options", "Auto Info Window", 1, "Automatically Open\nInformation Window"},
    {1614, "Info Window", "Resizable Columns", 0, "Resizable Columns"},
    {1615, "Info Window", "Show Layer", 1, "Show Layer Title with ID Tag"},
    {1616, "Info Window", "Show Scale", 0, "Show Object Scale"},
    {1620, "Info Window", "Show Contiguous Info", 0, "Show Contiguous Object Information"},
    {1834, "Info Window", "Show Polyline Info", 1, "Polyline Information"},
    {1837, "Info Window", "Show Polyline Area", 1, "Area"},
    {1836, "Info Window", "Show Polyline Perimeter", 1, "Length of Perimeter"},
    {1835, "Info Window", "Show Polyline Sides", 1, "Number of Sides"},
    {1838, "Info Window", "Show Line Info", 1, "Line Information"},
    {1841, "Info Window", "Show Line Bearing", 1, "Bearing"},
    {1839, "Info Window", "Show Line Length", 1, "Length"},
    {1840, "Info Window", "Show Line RiseRun", 1, "Rise / Run"},
    {1619, "Info Window", "Show Arc Info", 1, "Arc Information"},
    {1845, "Info Window", "Show Arc Area", 1, "Area"},
    {1843, "Info Window", "Show Arc Circumference", 1, "Circumferential Length"},
    {1844, "Info Window", "Show Arc Radius", 1, "Radius"},
    {1842, "Info Window", "Show Count Symbol Info", 1, "Counting Symbols"},
    {1617, "Info Window", "Show Count Items", 0, "Show Individual\nCount Items"},
    {0, nullptr, nullptr, 0, nullptr},
};

COptionsInfoWindow::COptionsInfoWindow(std::unique_ptr<IInfoOptionsHost> host)
    : CPropertyPage(IDD, "Information Window"), m_pHost(std::move(host)) {
    auto* layout = new QGridLayout(this);
    int row = 0;
    for (const Switch& s : kSwitches) {
        // The row with id 0 ends the table. It has null strings, so it must not reach the check
        // box or profile calls.
        if (!s.id) break;
        auto* box = new QCheckBox(s.caption);
        // The caption "Area" stands on two boxes, so the accessible names add which shape is
        // meant. Line breaks in captions become spaces there.
        box->setAccessibleName(QString(s.caption).replace('\n', ' ') + (s.id == 1837   ? " (polyline)"
                                                                        : s.id == 1845 ? " (arc)"
                                                                                       : ""));
        // Ten boxes fill a column before the next begins: box 9 lands in row 9 of column 0 and box
        // 10 in row 0 of column 1. Row 10 stays free for the precision controls.
        layout->addWidget(RegisterControl(s.id, box), row % 10, row / 10);
        ++row;
    }
    auto* precision = new QLineEdit;
    precision->setAccessibleName("Decimal Precision");
    layout->addWidget(new QLabel("Decimal Precision"), 10, 0);
    layout->addWidget(RegisterControl(kPrecision, precision), 10, 1);
    auto* spin = new CSpinButton;
    layout->addWidget(RegisterControl(kPrecisionSpin, spin), 10, 2);
    connect(spin, &CSpinButton::Stepped, this, [this](int step) {
        // Steps from whatever the edit holds at the moment, typed text included, and stops at the
        // limits: 9 plus 1 stays 9. OnApply uses the same range for typed values.
        SetDlgItemInt(kPrecision, std::clamp(GetDlgItemInt(kPrecision) + step, 0, 9));
    });
}

bool COptionsInfoWindow::OnInitDialog() {
    for (const Switch& s : kSwitches)
        if (s.id) CheckDlgButton(s.id, GetProfileInt(s.section, s.key, s.def) ? 1 : 0);
    SetDlgItemInt(kPrecision, GetProfileInt("Info Window", "Precision", 5));
    m_bReady = true;
    return true;
}

bool COptionsInfoWindow::OnApply() {
    // An uninitialised page has every box unchecked, and storing that would switch all the
    // settings off.
    if (!m_bReady) return true;
    for (const Switch& s : kSwitches)
        if (s.id) WriteProfileInt(s.section, s.key, IsDlgButtonChecked(s.id) ? 1 : 0);
    // The view builds its number format from the precision: more than nine places is never meant.
    WriteProfileInt("Info Window", "Precision", std::clamp(GetDlgItemInt(kPrecision), 0, 9));
    if (m_pHost && m_pHost->HasDocument())
        m_pHost->SetInfoColumnsResizable(IsDlgButtonChecked(kResizable) != 0);
    // Has to follow the profile writes, because the host refreshes the information window from the
    // stored precision and switches.
    if (m_pHost && m_pHost->HasView()) m_pHost->RefreshInfoWindow();
    return true;
}

COptionsMagnifier::COptionsMagnifier(std::unique_ptr<IInfoOptionsHost> host)
    : CPropertyPage(IDD, "Magnifier"), m_pHost(std::move(host)) {
    auto* layout = new QGridLayout(this);
    m_pMagnification = new QSlider(Qt::Vertical);
    m_pMagnification->setRange(1, 100);
    m_pMagnification->setAccessibleName("Magnification");
    m_pSize = new QSlider(Qt::Horizontal);
    m_pSize->setRange(50, 400);
    m_pSize->setAccessibleName("Window Size");
    layout->addWidget(new QLabel("Magnification"), 0, 0);
    layout->addWidget(RegisterControl(kMagnification, m_pMagnification), 1, 0);
    layout->addWidget(new QLabel("Window  Size"), 0, 1);
    layout->addWidget(RegisterControl(kWindowSize, m_pSize), 1, 1);
    layout->addWidget(RegisterControl(kEnable, new QCheckBox("Enable \nQuick Magnifier")), 2, 0, 1, 2);
}

bool COptionsMagnifier::OnInitDialog() {
    // QSlider limits the value to the range set in the constructor, so a stored 0 shows as 1 and
    // OnApply would then store 1. The window size is held to 50..400 in the same way.
    m_pMagnification->setValue(GetProfileInt("Magnifier Options", "Magnification", 15));
    m_pSize->setValue(GetProfileInt("Magnifier Options", "Window Size", 200));
    CheckDlgButton(kEnable, GetProfileInt("Magnifier Options", "Enable Magnifier", 1) ? 1 : 0);
    if (m_pHost && m_pHost->HasView()) {
        // The view's state is read before the magnifier is turned on, otherwise OnCancel would
        // have nothing but the page's own "on" to return to.
        m_bWasOn = m_pHost->GetQuickMagnifier();
        m_pHost->SetQuickMagnifier(true);
    }
    m_bReady = true;
    return true;
}

bool COptionsMagnifier::OnApply() {
    if (!m_bReady) return true;
    const bool enabled = IsDlgButtonChecked(kEnable) != 0;
    WriteProfileInt("Magnifier Options", "Magnification", m_pMagnification->value());
    WriteProfileInt("Magnifier Options", "Window Size", m_pSize->value());
    WriteProfileInt("Magnifier Options", "Enable Magnifier", enabled ? 1 : 0);
    const bool view = m_pHost && m_pHost->HasView();
    // Enabling the magnifier does not go together with cursor type 1: that stored type is replaced
    // by 2, both in the profile and in an open view. Other types stay, and so does type 1 when the
    // magnifier is disabled.
    if (enabled && GetProfileInt("Units of Measure Options", "Cursor Type", 0) == 1) {
        WriteProfileInt("Units of Measure Options", "Cursor Type", 2);
        if (view) m_pHost->SetCursorType(2);
    }
    if (view) {
        // The slider and the profile hold whole hundredths while the view takes a fraction, so the
        // default 15 becomes 0.15.
        m_pHost->SetMagnifier(m_pMagnification->value() / 100.0, m_pSize->value());
        m_pHost->SetQuickMagnifier(enabled);
    }
    return true;
}

void COptionsMagnifier::OnCancel() {
    // m_bWasOn is meaningful only after OnInitDialog has read it. Without the m_bReady test,
    // cancelling a page that was never initialised would turn the magnifier off.
    if (m_bReady && m_pHost && m_pHost->HasView()) m_pHost->SetQuickMagnifier(m_bWasOn);
}
