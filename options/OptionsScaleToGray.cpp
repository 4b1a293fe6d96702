/*
 * Shows and saves the image options: scale to grey with its colour ramp, image conversion and the
 * default seal. The constructor builds and registers the controls, OnInitDialog fills them from
 * the profile, and OnApply writes them back and passes some of them to the host if it has a view.
 * The slider and the two base colours are the source for ShowRamp, which recomputes the swatches
 * after each change. OnInitDialog must run before OnApply, since m_bReady guards the saving, and
 * OnKillActive checks the seal size text.
 */
#include "options/OptionsScaleToGray.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "markup/MarkupControls.h"
#include "options/OptionsRules.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/String.h"
#include "platform/ui/UiService.h"

namespace {

// Qt makes radio buttons under one parent a single exclusive set unless they are in button groups.
// The seal box holds three separate choices, so each needs its own group or checking a date would
// clear the burn choice.
QRadioButton* AddRadio(CPropertyPage* page, QButtonGroup* group, QLayout* layout, int id, const char* text) {
    auto* r = new QRadioButton(text);
    group->addButton(r);
    layout->addWidget(page->RegisterControl(id, r));
    return r;
}

}  // namespace

COptionsScaleToGray::COptionsScaleToGray(std::unique_ptr<IImageOptionsHost> host, bool selectSeal)
    : CPropertyPage(IDD, "Image"), m_pHost(std::move(host)), m_bSelectSeal(selectSeal) {
    auto* layout = new QGridLayout(this);
    auto* grey = new QGroupBox("Scale To Gray");
    auto* gl = new QGridLayout(grey);
    gl->addWidget(RegisterControl(kEnable, new QCheckBox("Enable Scale To Gray")), 0, 0, 1, 5);
    m_pSkew = new QSlider(Qt::Horizontal);
    // Slider units are tenths of the skew, 0.0 to 5.0. The upper end matches the clamp in
    // OnInitDialog and the point where the middle ramp weight in ComputeGreyRamp reaches 0.
    m_pSkew->setRange(0, 50);
    m_pSkew->setTickInterval(5);
    m_pSkew->setTickPosition(QSlider::TicksBelow);
    m_pSkew->setAccessibleName("Skew");
    gl->addWidget(RegisterControl(kSkew, m_pSkew), 1, 0, 1, 4);
    auto* skewText = new QLineEdit;
    skewText->setReadOnly(true);
    skewText->setAccessibleName("Skew value");
    gl->addWidget(RegisterControl(kSkewText, skewText), 1, 4);
    const struct {
        int id;
        const char* name;
    } swatches[] = {{kForeground, "Foreground"},
                    {kDark, "Ramp dark"},
                    {kMiddle, "Ramp middle"},
                    {kLight, "Ramp light"},
                    {kBackground, "Background"}};
    int col = 0;
    for (const auto& s : swatches) {
        auto* swatch = new CColorSwatch;
        swatch->setAccessibleName(s.name);
        gl->addWidget(RegisterControl(s.id, swatch), 2, col++);
    }
    connect(static_cast<CColorSwatch*>(GetDlgItem(kForeground)), &QToolButton::clicked, this, [this] {
        // The picker opens on the displayed foreground, which below skew 1.0 is already mixed with
        // the background, whereas an accepted colour is stored as the unmixed base.
        unsigned word = ::options::ComputeGreyRamp(m_pSkew->value(), m_nForeground, m_nBackground).foreground;
        if (ChooseColorWord(this, word)) {
            m_nForeground = word & 0xFFFFFF;
            ShowRamp();
        }
    });
    connect(static_cast<CColorSwatch*>(GetDlgItem(kBackground)), &QToolButton::clicked, this, [this] {
        unsigned word = m_nBackground;
        if (ChooseColorWord(this, word)) {
            m_nBackground = word & 0xFFFFFF;
            ShowRamp();
        }
    });
    connect(m_pSkew, &QSlider::valueChanged, this, [this] { ShowRamp(); });
    connect(GetDlgItemAs<QCheckBox>(kEnable), &QCheckBox::toggled, this, [this] { ShowRamp(); });
    layout->addWidget(grey, 0, 0, 1, 2);

    auto* convert = new QGroupBox("Image Conversion");
    auto* cl = new QVBoxLayout(convert);
    auto* cg = new QButtonGroup(this);
    AddRadio(this, cg, cl, kConversion[0], "ASK before converting.");
    AddRadio(this, cg, cl, kConversion[1], "NEVER convert to a Zembrix format.");
    AddRadio(this, cg, cl, kConversion[2], "ALWAYS convert to a Zembrix format.");
    auto* colour = new QCheckBox("Convert Color TIFFs");
    // Hidden yet registered, so OnInitDialog and OnApply still find it and carry the stored
    // setting through a save.
    colour->hide();
    cl->addWidget(RegisterControl(kConvertColor, colour));
    layout->addWidget(convert, 1, 0);

    auto* seals = new QGroupBox("Seals");
    auto* sl = new QVBoxLayout(seals);
    auto* hg = new QButtonGroup(this);
    AddRadio(this, hg, sl, kHowToGet[0], "Select a seal image every time.");
    AddRadio(this, hg, sl, kHowToGet[1], "Always use the following seal image.");
    for (int id : kHowToGet)
        connect(GetDlgItemAs<QRadioButton>(id), &QRadioButton::toggled, this, [this] { UpdateEnables(); });
    auto* fileRow = new QHBoxLayout;
    auto* file = new QLineEdit;
    file->setAccessibleName("Seal image");
    fileRow->addWidget(RegisterControl(kSealFile, file));
    auto* select = new QPushButton("Select Image");
    fileRow->addWidget(RegisterControl(kSelectImage, select));
    connect(select, &QPushButton::clicked, this, [this] { SelectSeal(); });
    sl->addLayout(fileRow);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel("Seal Size"));
    auto* size = new QLineEdit;
    size->setAccessibleName("Seal Size");
    sizeRow->addWidget(RegisterControl(kSealSize, size));
    sizeRow->addWidget(new QLabel("Sheet\nInches"));
    sl->addLayout(sizeRow);
    auto* dg = new QButtonGroup(this);
    AddRadio(this, dg, sl, kDate[0], "No Date");
    AddRadio(this, dg, sl, kDate[1], "Automatic Date");
    AddRadio(this, dg, sl, kDate[2], "Enter Date");
    auto* bg = new QButtonGroup(this);
    AddRadio(this, bg, sl, kBurn[0], "Burn into image.");
    AddRadio(this, bg, sl, kBurn[1], "Seal as overlay.");
    // Qt sends clicked for user action but not for setChecked, unlike toggled, so checking the
    // radio that way does not swap the seal file name.
    connect(GetDlgItemAs<QRadioButton>(kBurn[0]), &QRadioButton::clicked, this,
            [this] { SwitchSealKind(true); });
    connect(GetDlgItemAs<QRadioButton>(kBurn[1]), &QRadioButton::clicked, this,
            [this] { SwitchSealKind(false); });
    sl->addWidget(RegisterControl(kConfirm, new QCheckBox("Confirm Seal Placement")));
    layout->addWidget(seals, 1, 1);
}

// Everything is derived afresh from the slider and the base colours, so callers change those and
// then call this; no swatch colour is ever read back.
void COptionsScaleToGray::ShowRamp() {
    const ::options::GreyRamp ramp =
        ::options::ComputeGreyRamp(m_pSkew->value(), m_nForeground, m_nBackground);
    const bool on = IsDlgButtonChecked(kEnable) != 0;
    static_cast<CColorSwatch*>(GetDlgItem(kForeground))->SetColor(ramp.foreground);
    static_cast<CColorSwatch*>(GetDlgItem(kBackground))->SetColor(ramp.background);
    const std::pair<int, unsigned> steps[] = {
        {kLight, ramp.light}, {kMiddle, ramp.middle}, {kDark, ramp.dark}};
    for (auto [id, c] : steps) {
        // The ramp shows only while scale to grey is on.
        static_cast<CColorSwatch*>(GetDlgItem(id))->SetColor(on ? c : 0x7F7F7F);
        GetDlgItem(id)->setVisible(on);
    }
    SetDlgItemText(kSkewText, CString(StringPrintf("%1.1lf", m_pSkew->value() / 10.0)));
    // Held back until the page is loaded, because signals sent while the controls are being filled
    // also lead here, with the colours not yet read.
    if (m_bReady && m_pHost) m_pHost->SetStatusText(ramp.StatusText());
}

void COptionsScaleToGray::UpdateEnables() {
    const bool always = IsDlgButtonChecked(kHowToGet[1]) != 0;
    GetDlgItem(kSealFile)->setEnabled(always);
    GetDlgItem(kSelectImage)->setEnabled(always);
}

void COptionsScaleToGray::SelectSeal() {
    // The burn choice decides which file type is listed first and the starting pattern, so the
    // radios must be set before this runs.
    const bool burn = IsDlgButtonChecked(kBurn[0]) != 0;
    const CString filter = burn ? "DSO Files (*.dso)|*.dso|JPEG Images (*.jpg)|*.jpg|All Files (*.*)|*.*||"
                                : "JPEG Images (*.jpg)|*.jpg|All Files (*.*)|*.*||";
    const CString chosen = CUiService::Instance().GetOpenFileName(
        "Select Seal Image", filter, CPlatformDirs::ProgramFolder() + (burn ? "*.dso" : "*.jpg"));
    // An empty answer or a name with no file behind it leaves the field as it was.
    if (!chosen.IsEmpty() && std::filesystem::exists(chosen.str())) SetDlgItemText(kSealFile, chosen);
}

// Does nothing unless a fixed seal is in use and named. With "a.jpg" in the field, choosing burn
// looks for "a.dso" beside it; if that is absent the field is emptied, and OnApply then stores
// "How To Get" as 0.
void COptionsScaleToGray::SwitchSealKind(bool burn) {
    if (!IsDlgButtonChecked(kHowToGet[1])) return;
    const std::string file = GetDlgItemText(kSealFile).str();
    if (file.empty()) return;
    // Burned seals are signature object files, overlays JPEG pictures: the same name of the other kind.
    std::filesystem::path other(file);
    other.replace_extension(burn ? ".dso" : ".jpg");
    SetDlgItemText(kSealFile, std::filesystem::exists(other) ? CString(other.string()) : CString());
}

bool COptionsScaleToGray::OnInitDialog() {
    m_pSkew->setValue(std::clamp(GetProfileInt("Screen Options", "Skew for Scale to Gray", 12), 0, 50));
    CheckDlgButton(kEnable,
                   ::options::IsYesText(GetProfileString("Screen Options", "Scale to Gray", "YES").str()));
    m_nBackground = unsigned(GetProfileInt("General Options", "Background Color", 0xFFFFFF)) & 0xFFFFFF;
    m_nForeground = unsigned(GetProfileInt("General Options", "Foreground Color", 0)) & 0xFFFFFF;
    // The profile holds -1, 0 or 1 for ask, never and always; adding 1 gives the index into
    // kConversion. With nothing stored, -1 becomes 0, which is ask.
    const int conversion = std::clamp(GetProfileInt("Image Options", "Conversion", -1) + 1, 0, 2);
    CheckDlgButton(kConversion[conversion], 1);
    CheckDlgButton(kConvertColor, GetProfileInt("Image Options", "Convert Color", 1) ? 1 : 0);
    const CString seal = GetProfileString("Seals", "Default", "");
    SetDlgItemText(kSealFile, seal);
    // Without a stored choice, the presence of a default seal decides: a name selects the fixed
    // seal, none selects asking every time.
    CheckDlgButton(kHowToGet[std::clamp(GetProfileInt("Seals", "How To Get", seal.IsEmpty() ? 0 : 1), 0, 1)],
                   1);
    CheckDlgButton(kDate[std::clamp(GetProfileInt("Seals", "Date", 1), 0, 2)], 1);
    // The number is an index into kBurn, so 0 means burned into the image and 1 means overlay,
    // whatever the key name suggests. OnApply writes it the same way.
    CheckDlgButton(kBurn[std::clamp(GetProfileInt("Seals", "Burn", 0), 0, 1)], 1);
    // OnApply stores six decimals; %g drops the trailing zeros, so "1.500000" is shown as 1.5.
    SetDlgItemText(kSealSize,
                   CString(StringPrintf("%g", std::atof(GetProfileString("Seals", "Size", "1.5").c_str()))));
    // The stored flag is inverted: 0, also the default, means the confirmation is wanted and the
    // box is checked.
    CheckDlgButton(kConfirm, GetProfileInt("ZemMessage", "Confirm Seal Placement", 0) == 0);
    UpdateEnables();
    // Must be set before ShowRamp, or the status text would not be sent for the loaded values.
    m_bReady = true;
    // Needed although the slider and check box signals call it too: those come before the colours
    // are read, and a slider set to the value it already has sends no signal.
    ShowRamp();
    // Comes last because SelectSeal reads the burn radio and overwrites the seal field, both of
    // which the loading above sets.
    if (m_bSelectSeal) SelectSeal();
    return true;
}

bool COptionsScaleToGray::OnKillActive() {
    char* end = nullptr;
    const std::string text = GetDlgItemText(kSealSize).str();
    std::strtod(text.c_str(), &end);
    // The number must take up the whole text. For "1.5 in" the conversion stops at the blank and
    // for "abc" at the first letter, so both are refused; empty text would reach the terminator
    // and so has its own test.
    if (!text.empty() && end && *end == '\0') return true;
    CUiService::Instance().MessageBox("Please enter a number.", MB_OK | MB_ICONEXCLAMATION);
    GetDlgItem(kSealSize)->setFocus();
    return false;
}

bool COptionsScaleToGray::OnApply() {
    // Saving from controls that were never filled would overwrite the stored settings with their
    // initial states.
    if (!m_bReady) return true;
    // True only with a host present, so the later calls guarded by it need no null test of their
    // own.
    const bool view = m_pHost && m_pHost->HasView();
    WriteProfileInt("Image Options", "Convert Color", IsDlgButtonChecked(kConvertColor) ? 1 : 0);
    const bool grey = IsDlgButtonChecked(kEnable) != 0;
    WriteProfileString("Screen Options", "Scale to Gray", grey ? "YES" : "NO");
    if (view) m_pHost->SetScaleToGray(grey);
    WriteProfileInt("Screen Options", "Skew for Scale to Gray", m_pSkew->value());
    WriteProfileInt("General Options", "Foreground Color", int(m_nForeground));
    WriteProfileInt("General Options", "Background Color", int(m_nBackground));
    // The base colours are sent, not the mixed foreground of the swatch; the skew goes to the host
    // separately below.
    if (view) m_pHost->SetDocumentColors(m_nForeground, m_nBackground);
    int conversion = 0;
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(kConversion[i])) conversion = i;
    // Undoes the shift made in OnInitDialog: index 0, 1 or 2 is stored as -1, 0 or 1.
    WriteProfileInt("Image Options", "Conversion", conversion - 1);
    if (view) m_pHost->SetConversion(conversion - 1);
    const CString seal = GetDlgItemText(kSealFile);
    WriteProfileString("Seals", "Default", seal.c_str());
    WriteProfileString("Seals", "Size",
                       StringPrintf("%lf", std::atof(GetDlgItemText(kSealSize).c_str())).c_str());
    // A fixed seal needs a name, so an empty field stores 0 even while the second radio is
    // checked.
    WriteProfileInt("Seals", "How To Get", seal.IsEmpty() ? 0 : (IsDlgButtonChecked(kHowToGet[1]) ? 1 : 0));
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(kDate[i])) WriteProfileInt("Seals", "Date", i);
    WriteProfileInt("Seals", "Burn", IsDlgButtonChecked(kBurn[1]) ? 1 : 0);
    WriteProfileInt("ZemMessage", "Confirm Seal Placement", IsDlgButtonChecked(kConfirm) ? 0 : 1);
    if (view) {
        m_pHost->SetSkew(m_pSkew->value());
        // Repainting comes after the grey switch, colours, conversion and skew have been handed
        // over, so one redraw can take in all of them.
        m_pHost->RepaintView();
    }
    return true;
}
