/*
 * Builds a property page, fills it from the host and from the "Annotation" profile section, and
 * hands the edited values back to both. The constructor only creates and wires the controls;
 * OnInitDialog loads them and then sets m_bReady, without which OnWidthChanged and OnApply do
 * nothing. Line style and width depend on each other: stepping to a style other than Solid forces
 * width 0, and entering a nonzero width forces Solid. OnKillActive refuses a bad side count, and
 * OnApply stores the switches before it notifies the host.
 */
#include "options/OptionsAnnotation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "markup/MarkupControls.h"
#include "options/OptionsRules.h"
#include "platform/base/Profile.h"
#include "platform/base/String.h"
#include "platform/ui/UiService.h"

namespace {
// Indexed by m_nStyle, so the order is that of the line style numbers 0 to 4. The modulus in the
// style spin handler and the clamp in SetStyle rely on five entries.
const char* kStyleNames[5] = {"Solid", "Dash", "Dot", "Dash-Dot", "Dash-Dot-Dot"};
}

COptionsAnnotation::COptionsAnnotation(std::unique_ptr<ITakeOffOptionsHost> host)
    : CPropertyPage(IDD, "TakeOff"), m_pHost(std::move(host)) {
    auto* layout = new QGridLayout(this);
    int row = 0;
    // Adds one labelled colour row and moves row on. The click handler captures s by value because
    // it outlives this call.
    auto swatch = [&](int id, const char* name) {
        auto* s = new CColorSwatch;
        s->setAccessibleName(name);
        layout->addWidget(new QLabel(name), row, 0);
        layout->addWidget(RegisterControl(id, s), row++, 1);
        connect(s, &QToolButton::clicked, this, [this, s] {
            unsigned word = s->GetColor();
            // Only the low 24 bits go into the swatch. The flag 0x08000000 lies above them and is
            // carried by the Transparent box alone.
            if (ChooseColorWord(this, word)) s->SetColor(word & 0xFFFFFF);
        });
    };
    swatch(kLineColor, "Color");
    layout->addWidget(RegisterControl(kTransparent, new QCheckBox("Transparent")), row++, 0);
    layout->addWidget(RegisterControl(kFill, new QCheckBox("&Fill Color")), row, 0);
    auto* fill = new CColorSwatch;
    fill->setAccessibleName("Fill Color");
    layout->addWidget(RegisterControl(kFillColor, fill), row++, 1);
    connect(fill, &QToolButton::clicked, this, [this, fill] {
        unsigned word = fill->GetColor();
        if (ChooseColorWord(this, word)) fill->SetColor(word & 0xFFFFFF);
    });
    auto* preview = new CLineStylePreview;
    preview->setMinimumSize(80, 20);
    layout->addWidget(RegisterControl(kStyleButton, preview), row, 0);
    auto* styleSpin = new CSpinButton;
    layout->addWidget(RegisterControl(kStyleSpin, styleSpin), row, 1);
    layout->addWidget(RegisterControl(kStyleName, new QLabel(kStyleNames[0])), row++, 2);
    connect(styleSpin, &CSpinButton::Stepped, this, [this](int step) {
        // Adding 5 keeps the remainder from going negative on a step down: from Solid, (0 - 1 + 5)
        // % 5 gives 4, Dash-Dot-Dot, and a step up from 4 gives 10 % 5 = 0.
        SetStyle((m_nStyle + step + 5) % 5);
        if (m_nStyle != 0) SetDlgItemInt(kWidth, 0);
    });
    auto* width = new QLineEdit;
    width->setAccessibleName("Width");
    layout->addWidget(new QLabel("Width"), row, 0);
    layout->addWidget(RegisterControl(kWidth, width), row, 1);
    auto* widthSpin = new CSpinButton;
    layout->addWidget(RegisterControl(kWidthSpin, widthSpin), row++, 2);
    connect(widthSpin, &CSpinButton::Stepped, this, [this](int step) {
        // Writing the field from code does not emit textEdited, so the handler is called directly
        // to clamp the new width and settle the style.
        SetDlgItemInt(kWidth, GetDlgItemInt(kWidth) + step);
        OnWidthChanged();
    });
    connect(width, &QLineEdit::textEdited, this, [this] { OnWidthChanged(); });
    auto* sides = new QLineEdit;
    sides->setAccessibleName("Sides");
    layout->addWidget(new QLabel("Sides"), row, 0);
    layout->addWidget(RegisterControl(kSides, sides), row++, 1);
    auto* size = new QLineEdit;
    size->setAccessibleName("Size");
    layout->addWidget(new QLabel("Size"), row, 0);
    layout->addWidget(RegisterControl(kSize, size), row++, 1);
    auto* digitize = new QCheckBox("Digitize Size");
    layout->addWidget(RegisterControl(kDigitize, digitize), row++, 0);
    connect(digitize, &QCheckBox::toggled, this, [this](bool on) { GetDlgItem(kSize)->setEnabled(!on); });
    layout->addWidget(RegisterControl(kHorizontal, new QCheckBox("Horizontal Base")), row++, 0);
    const struct {
        int id;
        const char* text;
    } checks[] = {{kSegmentLengths, "Show Segment Lengths"},
                  {kAngleLock, "Angle Lock\nHold Alt key\nto override."},
                  {kRClickEdit, "Right-click to\nEdit Annotation"},
                  {kRClickSelect, "Right-click to\nSelect Tool"},
                  {kDoubleClick, "Double-click to\nEdit Annotation"},
                  {kSynchronize, "Synchronize"}};
    int r = 0;
    for (const auto& c : checks) layout->addWidget(RegisterControl(c.id, new QCheckBox(c.text)), r++, 3);
    // No code on this page enables these two again. The stored right-click value is still loaded
    // and written back, while the double-click box is cleared on load and stored as 0.
    GetDlgItem(kRClickEdit)->setEnabled(false);
    GetDlgItem(kDoubleClick)->setEnabled(false);
}

// Keeps m_nStyle, the preview and the name in step. The clamp protects the index into kStyleNames
// when the host supplies a number outside 0 to 4.
void COptionsAnnotation::SetStyle(int style) {
    m_nStyle = std::clamp(style, 0, 4);
    static_cast<CLineStylePreview*>(GetDlgItem(kStyleButton))->SetStyle(m_nStyle);
    SetDlgItemText(kStyleName, kStyleNames[m_nStyle]);
}

// Runs for typed edits and width steps. Text that does not read as a number is left alone so that
// typing can go on; a readable 2500 is rewritten as 2000.
void COptionsAnnotation::OnWidthChanged() {
    if (!m_bReady) return;
    bool ok = false;
    const int typed = GetDlgItemInt(kWidth, &ok);
    if (!ok) return;
    const int width = std::clamp(typed, 0, 2000);
    if (width != typed) SetDlgItemInt(kWidth, width);
    // A wide line is always solid; the pen styles draw only one pixel wide.
    if (width != 0) SetStyle(0);
}

bool COptionsAnnotation::OnInitDialog() {
    const ITakeOffOptionsHost::Attributes a =
        m_pHost ? m_pHost->CurrentAttributes() : ITakeOffOptionsHost::Attributes{};
    static_cast<CColorSwatch*>(GetDlgItem(kLineColor))->SetColor(unsigned(a.lineColor) & 0xFFFFFF);
    // The box starts from the colour, so that OK without a change keeps a see-through line see-through.
    CheckDlgButton(kTransparent, (unsigned(a.lineColor) & 0x08000000u) ? 1 : 0);
    static_cast<CColorSwatch*>(GetDlgItem(kFillColor))->SetColor(unsigned(a.fillColor) & 0xFFFFFF);
    CheckDlgButton(kFill, a.fill);
    SetStyle(a.lineStyle);
    // OnApply hands the width over as a negative thickness, so the sign is dropped for display: -5
    // shows as 5.
    SetDlgItemInt(kWidth, static_cast<int>(std::fabs(a.thickness)));
    SetDlgItemInt(kSides, GetProfileInt("Annotation", "Polygon Sides", 3));
    const double size = std::atof(GetProfileString("Annotation", "Polygon Size", "0").c_str());
    SetDlgItemText(kSize, CString(StringPrintf("%lf", size)));
    // A size of zero stands for digitizing. It ticks the box, and OnApply turns the ticked box
    // back into 0.0, so the choice survives a round trip.
    CheckDlgButton(kDigitize, size == 0.0);
    GetDlgItem(kSize)->setEnabled(size != 0.0);
    CheckDlgButton(kHorizontal,
                   options::IsYesText(GetProfileString("Annotation", "Polygon Horizontal", "YES").str()));
    CheckDlgButton(kSynchronize, GetProfileInt("Annotation", "Synchronize", 1) != 0);
    CheckDlgButton(kAngleLock, GetProfileInt("Annotation", "Angle Lock", 0) != 0);
    CheckDlgButton(kRClickEdit, GetProfileInt("Annotation", "RClick Edit", 0) != 0);
    CheckDlgButton(kRClickSelect, GetProfileInt("Annotation", "RClick Select Tool", 0) != 0);
    CheckDlgButton(kSegmentLengths, GetProfileInt("Annotation", "Show Segment Lengths", 0) != 0);
    CheckDlgButton(kDoubleClick, 0);
    m_bReady = true;
    return true;
}

// Text that is no number fails like a number out of range: 2 and 33 both bring up the message, and
// the focus returns to the field.
bool COptionsAnnotation::OnKillActive() {
    bool ok = false;
    const int sides = GetDlgItemInt(kSides, &ok);
    if (ok && sides >= 3 && sides <= 32) return true;
    CUiService::Instance().MessageBox("Please enter an integer between 3 and 32.",
                                      MB_OK | MB_ICONEXCLAMATION);
    GetDlgItem(kSides)->setFocus();
    return false;
}

bool COptionsAnnotation::OnApply() {
    // A page that was never initialised holds only blank controls, and storing them would
    // overwrite the saved settings.
    if (!m_bReady) return true;
    WriteProfileInt("Annotation", "Synchronize", IsDlgButtonChecked(kSynchronize) ? 1 : 0);
    WriteProfileInt("Annotation", "Double Click Edit", 0);
    WriteProfileInt("Annotation", "RClick Edit", IsDlgButtonChecked(kRClickEdit) ? 1 : 0);
    WriteProfileInt("Annotation", "RClick Select Tool", IsDlgButtonChecked(kRClickSelect) ? 1 : 0);
    WriteProfileInt("Annotation", "Angle Lock", IsDlgButtonChecked(kAngleLock) ? 1 : 0);
    const bool lengths = IsDlgButtonChecked(kSegmentLengths) != 0;
    // Compared with the host's current value before the new one is stored. TakeEditingSwitches
    // receives only this flag, so the switches themselves are written to the profile first.
    const bool changed = m_pHost && m_pHost->HasView() && m_pHost->GetShowSegmentLengths() != lengths;
    WriteProfileInt("Annotation", "Show Segment Lengths", lengths ? 1 : 0);
    if (m_pHost && m_pHost->HasView()) m_pHost->TakeEditingSwitches(changed);

    ITakeOffOptionsHost::Attributes a;
    a.lineColor = int(static_cast<CColorSwatch*>(GetDlgItem(kLineColor))->GetColor() & 0xFFFFFF);
    if (IsDlgButtonChecked(kTransparent)) a.lineColor |= 0x08000000;
    a.fillColor = int(static_cast<CColorSwatch*>(GetDlgItem(kFillColor))->GetColor());
    a.fill = IsDlgButtonChecked(kFill) != 0;
    a.lineStyle = m_nStyle;
    // Clamped again so that the range holds whatever the field contains; 5 is handed over as -5
    // and 0 stays 0.
    a.thickness = -std::abs(std::clamp(GetDlgItemInt(kWidth), 0, 2000));
    const double size = IsDlgButtonChecked(kDigitize) ? 0.0 : std::atof(GetDlgItemText(kSize).c_str());
    const int sides = std::clamp(GetDlgItemInt(kSides), 3, 32);
    // The page does not edit the arrows; the stored value is handed back.
    const int arrows = GetProfileInt("Annotation", "Arrows", 0);
    if (m_pHost)
        m_pHost->SaveAnnotationSettings(a, arrows, 0.0, sides, size, IsDlgButtonChecked(kHorizontal) != 0);
    if (m_pHost && m_pHost->HasView()) m_pHost->RefreshInfoWindow();
    return true;
}
