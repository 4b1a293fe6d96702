/*
 * Builds the page in its constructor, fills it from the profile in OnInitDialog and writes it back
 * in OnApply. One index ties the parts together: choice i is the radio kChoices[i], and from
 * choice 2 on its colour is the swatch kSwatches[i - 2]. The first six swatch colours are profile
 * values, while the seventh goes through GetDefaultHotspotColor and SetDefaultHotspotColor. A
 * picked colour changes only its swatch until OnApply stores it and updates the view.
 */
#include "options/OptionsHotspots.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "markup/HotspotColors.h"
#include "markup/MarkupControls.h"
#include "options/OptionsRules.h"
#include "platform/base/Profile.h"

COptionsHotspots::COptionsHotspots(std::unique_ptr<IHotspotOptionsHost> host)
    : CPropertyPage(IDD, "Hotspots"), m_pHost(std::move(host)) {
    auto* layout = new QVBoxLayout(this);
    auto* colours = new QGroupBox("Default Hotspot Color");
    auto* grid = new QGridLayout(colours);
    auto* group = new QButtonGroup(this);
    const char* captions[9] = {"&Transparent", "&Button",  "Color &1", "Color &2",     "Color &3",
                               "Color &4",     "Color &5", "Color &6", "Default Color"};
    for (int i = 0; i < 9; ++i) {
        auto* radio = new QRadioButton(captions[i]);
        group->addButton(radio, i);
        grid->addWidget(RegisterControl(kChoices[i], radio), i, 0);
        // Choice 0 has no sample and choice 1 a disabled button, so the swatches lag the radios by
        // two: row 2 takes kSwatches[0] and is named colour 1, row 8 takes kSwatches[6] and is
        // named colour 7.
        if (i == 1) {
            auto* plain = new QPushButton;
            plain->setEnabled(false);
            plain->setFixedSize(40, 20);
            grid->addWidget(RegisterControl(1009, plain), i, 1);
        } else if (i >= 2) {
            auto* swatch = new CColorSwatch;
            swatch->setAccessibleName(QString("Hotspot color %1").arg(i - 1));
            grid->addWidget(RegisterControl(kSwatches[i - 2], swatch), i, 1);
            connect(swatch, &QToolButton::clicked, this, [this, swatch] {
                unsigned word = swatch->GetColor();
                if (ChooseColorWord(this, word)) swatch->SetColor(word & 0xFFFFFF);
            });
        }
    }
    layout->addWidget(colours);
    layout->addWidget(RegisterControl(kShowTransparent, new QCheckBox("Show Transparent Hotspots")));
    layout->addWidget(RegisterControl(
        kAutoAction, new QCheckBox("Automatically activate hotspot action dialog during hotspot creation.")));
    layout->addStretch();
}

bool COptionsHotspots::OnInitDialog() {
    CheckDlgButton(kAutoAction,
                   options::IsYesText(GetProfileString("Hotspot", "Auto Define Action", "YES").str()));
    // The key must keep exactly this spelling, the same as in OnApply, or the stored switch is no
    // longer found.
    CheckDlgButton(kShowTransparent,
                   options::IsYesText(GetProfileString("Hotspot", "Show Tansparent Hotspots", "NO").str()));
    int choice = GetProfileInt("Hotspot Options", "Hotspot Color", 8);
    // The value indexes kChoices, so a stored -1 or 9 falls back to choice 8 instead of reading
    // outside the array.
    if (choice < 0 || choice > 8) choice = 8;
    CheckDlgButton(kChoices[choice], 1);
    for (int i = 0; i < 6; ++i) {
        CString key;
        key.Format("Color %d", i + 1);
        static_cast<CColorSwatch*>(GetDlgItem(kSwatches[i]))
            ->SetColor(unsigned(GetProfileInt("Hotspot Options", key.c_str(), kDefaults[i])) & 0xFFFFFF);
    }
    static_cast<CColorSwatch*>(GetDlgItem(kSwatches[6]))
        ->SetColor(unsigned(GetDefaultHotspotColor()) & 0xFFFFFF);
    m_bReady = true;
    return true;
}

bool COptionsHotspots::OnApply() {
    // Before OnInitDialog has run the controls hold no settings, and storing them would overwrite
    // the profile with unchecked boxes.
    if (!m_bReady) return true;
    const bool transparent = IsDlgButtonChecked(kShowTransparent) != 0;
    WriteProfileString("Hotspot", "Auto Define Action", IsDlgButtonChecked(kAutoAction) ? "YES" : "NO");
    WriteProfileString("Hotspot", "Show Tansparent Hotspots", transparent ? "YES" : "NO");
    const bool view = m_pHost && m_pHost->HasView();
    if (view) m_pHost->SetShowTransparentHotspots(transparent);
    // What is stored is the index 0..8 and not the radio's control id, as OnInitDialog expects.
    for (int i = 0; i < 9; ++i)
        if (IsDlgButtonChecked(kChoices[i])) WriteProfileInt("Hotspot Options", "Hotspot Color", i);
    for (int i = 0; i < 6; ++i) {
        CString key;
        key.Format("Color %d", i + 1);
        WriteProfileInt("Hotspot Options", key.c_str(),
                        int(static_cast<CColorSwatch*>(GetDlgItem(kSwatches[i]))->GetColor()));
    }
    const int colour7 = int(static_cast<CColorSwatch*>(GetDlgItem(kSwatches[6]))->GetColor());
    // Compared before the new colour is set, since afterwards both sides would be equal and the
    // view would never repaint.
    const bool changed = GetDefaultHotspotColor() != colour7;
    SetDefaultHotspotColor(colour7);
    if (view && changed) m_pHost->RepaintView();
    return true;
}
