/*
 * Shows a hotspot's colour look and sizes and hands the choices back through public members. The
 * caller sets m_nMode before the dialog initialises, because OnInitDialog uses it to choose its
 * source: the blocks of the selected entity or the saved "Hotspot Options" settings. OnInitDialog
 * loads the palette, builds the controls, fills the members and at last has UpdateData copy them
 * to the controls; UpdateData(true) takes the way back. ClassifyHotspotColor turns a stored colour
 * word into the choice number that the radio buttons work with.
 */
#include "markup/HotspotColorDlg.h"

#include "markup/HotspotColors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/base/String.h"

namespace {

// Adds the three channel differences, giving 0 to 765. Bits 24-31 are masked off, so flag bits do
// not count. Pure red 255 against pure green 65280 gives 255 + 255 + 0 = 510.
int Distance(int a, int b) {
    return std::abs((a & 0xFF) - (b & 0xFF)) + std::abs((a >> 8 & 0xFF) - (b >> 8 & 0xFF)) +
           std::abs((a >> 16 & 0xFF) - (b >> 16 & 0xFF));
}

// Any case of "yes" counts; every other text, the empty one included, means no.
bool IsYes(const CString& s) {
    return s.CompareNoCase("YES") == 0;
}

// Red sits in the low byte, so 65280 becomes "rgb(0, 255, 0)".
QString Colour(int rgb) {
    return QString("background-color: rgb(%1, %2, %3)")
        .arg(rgb & 0xFF)
        .arg(rgb >> 8 & 0xFF)
        .arg(rgb >> 16 & 0xFF);
}

}  // namespace

// The flag bits are tested before the RGB part, bit 29 first: a word that follows the default
// colour gives 8 whatever RGB it carries.
int ClassifyHotspotColor(int colorWord, const int userColors[6]) {
    const unsigned word = unsigned(colorWord);
    if (word & 0x20000000u) return 8;
    if (word & 0x40000000u) return 0;
    if (word & 0x80000000u) return 1;
    const int rgb = colorWord & 0xFFFFFF;
    int best = 0, bestDistance = Distance(rgb, userColors[0]);
    // An exact match ends the search early. With the built-in colours, 0x0000F0 is 15 away from
    // 255, so index 0 wins and the result is 2.
    for (int i = 0; i < 6 && bestDistance > 0; ++i) {
        const int d = Distance(rgb, userColors[i]);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best + 2;
}

CHotspotColorDlg::CHotspotColorDlg(CEntity* selected, QWidget* parent)
    : CDialog(IDD, parent), m_pSelected(selected) {}

// A null or empty label hides the check box together with its edit field, so one call sets up no,
// one or two sizes. The four controls must be registered before this runs.
void CHotspotColorDlg::SetSizeBoxes(const char* first, const char* second) {
    const bool one = first && *first, two = second && *second;
    SetDlgItemText(kFixed1, one ? first : "");
    SetDlgItemText(kFixed2, two ? second : "");
    ShowDlgItem(kFixed1, one);
    ShowDlgItem(kSize1, one);
    ShowDlgItem(kFixed2, two);
    ShowDlgItem(kSize2, two);
}

bool CHotspotColorDlg::OnInitDialog() {
    setWindowTitle("Hotspot Color");
    // Red is the low byte here too: 0xFFBF7F is red 127, green 191, blue 255.
    static const int defaults[6] = {255, 65280, 0xFFBF7F, 0x7FBFDF, 0xDFDF00, 0xFF3FFF};
    // Loaded before any control is built, since the swatches and the classification below read
    // m_colors.
    for (int i = 0; i < 6; ++i)
        m_colors[i] = GetProfileInt("Hotspot Options", StringPrintf("Color %d", i + 1).c_str(), defaults[i]);
    m_colors[6] = GetDefaultHotspotColor();

    auto* layout = new QHBoxLayout(this);
    auto* colours = new QGroupBox("Color", this);
    auto* grid = new QGridLayout(colours);
    auto* group = new QButtonGroup(this);
    // A negative swatch id means a choice without a colour face. Otherwise the offset from
    // kSwatch1 is the index into m_colors: 1017 - 1011 = 6 is the default colour.
    auto addChoice = [&](int id, const char* text, int row, int swatch) {
        auto* radio = new QRadioButton(text, colours);
        group->addButton(radio);
        grid->addWidget(RegisterControl(id, radio), row, 0);
        if (swatch >= 0) {
            auto* face = new QPushButton(colours);
            face->setFixedSize(40, 16);
            face->setFlat(true);
            face->setStyleSheet(Colour(m_colors[swatch - kSwatch1]));
            // A click on the colour face passes to its radio button, so either one selects the
            // colour.
            connect(face, &QPushButton::clicked, radio, &QRadioButton::click);
            grid->addWidget(RegisterControl(swatch, face), row, 1);
        }
    };
    addChoice(kTransparent, "&Transparent", 0, -1);
    addChoice(kButton, "&Button", 1, -1);
    for (int i = 0; i < 6; ++i)
        addChoice(kColor1 + i, StringPrintf("Color &%d", i + 1).c_str(), 2 + i, kSwatch1 + i);
    addChoice(kDefault, "Default", 8, kSwatch1 + 6);
    layout->addWidget(colours);

    auto* right = new QVBoxLayout;
    auto* apply = new QGroupBox(this);
    auto* applyLayout = new QVBoxLayout(apply);
    auto* applyGroup = new QButtonGroup(this);
    // These get no text yet, because the wording depends on the mode and is set further down.
    for (int id : {kThisObject, kAllOnPage, kSelectedPages, kAllPages}) {
        auto* radio = new QRadioButton(apply);
        applyGroup->addButton(radio);
        applyLayout->addWidget(RegisterControl(id, radio));
    }
    right->addWidget(apply);
    // The fixed sizes are shown but, as the tool options keep them, not changed here.
    auto* sizes = new QGridLayout;
    sizes->addWidget(RegisterControl(kFixed1, new QCheckBox(this)), 0, 0);
    sizes->addWidget(RegisterControl(kSize1, new QLineEdit(this)), 0, 1);
    sizes->addWidget(RegisterControl(kFixed2, new QCheckBox(this)), 1, 0);
    sizes->addWidget(RegisterControl(kSize2, new QLineEdit(this)), 1, 1);
    for (int id : {kFixed1, kFixed2, kSize1, kSize2}) EnableDlgItem(id, false);
    right->addLayout(sizes);
    auto* change = new QPushButton("Change Action", this);
    right->addWidget(AddButton(kChangeAction, change));
    right->addStretch();
    right->addLayout(MakeOkCancelRow());
    layout->addLayout(right);
    OnCommand(kChangeAction, [this] {
        // Set before OnOK ends the dialog, so that the caller finds the flag on return.
        m_bChangeAction = true;
        OnOK();
    });

    const int type = m_pSelected ? m_pSelected->GetType() : 0;
    if (m_nMode == 29 && (type == kRoundHotspot || type == kRectangularHotspot || type == kPolylineHotspot)) {
        m_bFixed1 = m_bFixed2 = false;
        if (type == kRoundHotspot) {
            auto* arc = dynamic_cast<CArcBlock*>(m_pSelected->GetBlock(kArcBlock));
            // Without an arc block the word is 0, black with no flags, and the nearest user colour
            // is taken. With the built-in colours, 1 and 2 are both 255 away, so the choice is 2,
            // colour 1.
            m_nColorChoice = ClassifyHotspotColor(arc ? arc->GetStrokeColor() : 0, m_colors);
            SetSizeBoxes("Diameter", nullptr);
            // The rim lies on the first point and the centre is the third.
            const double r = arc ? std::hypot(arc->GetFirstPoint().x - arc->GetThirdPoint().x,
                                              arc->GetFirstPoint().y - arc->GetThirdPoint().y)
                                 : 0.0;
            // The field shows the diameter: a rim point (3, 4) around a centre (0, 0) has radius 5
            // and shows as 10.000000.
            m_strSize1 = StringPrintf("%lf", 2 * r).c_str();
            m_strSize2 = "";
        } else {
            auto* list = dynamic_cast<CPointListBlock*>(m_pSelected->GetBlock(kPointListBlock));
            m_nColorChoice = ClassifyHotspotColor(list ? list->GetStrokeColor() : 0, m_colors);
            if (type == kRectangularHotspot) {
                SetSizeBoxes("Width", "Height");
                if (list) {
                    // Points 0 and 2 serve as opposite corners; the difference keeps its sign.
                    m_strSize1 = StringPrintf("%lf", list->GetPoint(2).x - list->GetPoint(0).x).c_str();
                    m_strSize2 = StringPrintf("%lf", list->GetPoint(2).y - list->GetPoint(0).y).c_str();
                }
            } else {
                // A polyline hotspot has no button look.
                if (m_nColorChoice == 1) m_nColorChoice = 2;
                SetSizeBoxes(nullptr, nullptr);
                EnableDlgItem(kButton, false);
            }
        }
        // The label is put together from three parts, for example "All Objects on THIS page."
        const struct {
            int id;
            const char* first;
            const char* ending;
        } texts[] = {{kThisObject, "This ", " ONLY."},
                     {kAllOnPage, "All ", "s on THIS page."},
                     {kSelectedPages, "All ", "s on SELECTED pages."},
                     {kAllPages, "All ", "s on ALL pages."}};
        for (const auto& t : texts) {
            EnableDlgItem(t.id, true);
            SetDlgItemText(t.id, CString(t.first) + "Object" + t.ending);
        }
    } else {
        // A tool's defaults concern hotspots still to be drawn, so just one target remains and
        // there is no existing action to change.
        for (int id : {kAllOnPage, kAllPages, kSelectedPages}) {
            EnableDlgItem(id, false);
            SetDlgItemText(id, "");
        }
        EnableDlgItem(kThisObject, true);
        SetDlgItemText(kThisObject, "New Hotspots");
        EnableDlgItem(kChangeAction, false);
        auto text = [](const char* key, const char* fallback) {
            return CString(GetProfileString("Hotspot Options", key, fallback).c_str());
        };
        if (m_nMode == 11) {
            m_nColorChoice = GetProfileInt("Hotspot Options", "Hotspot Color", 8);
            SetSizeBoxes("Diameter", nullptr);
            m_bFixed1 = IsYes(text("Diameter Fixed", "NO"));
            m_strSize1 = text("Diameter Value", "0.0");
        } else if (m_nMode == 10) {
            m_nColorChoice = GetProfileInt("Hotspot Options", "Hotspot Color", 8);
            SetSizeBoxes("Width", "Height");
            m_bFixed1 = IsYes(text("Rect X Fixed", "NO"));
            m_strSize1 = text("Rect X Value", "0.0");
            m_bFixed2 = IsYes(text("Rect Y Fixed", "NO"));
            m_strSize2 = text("Rect Y Value", "0.0");
        } else if (m_nMode == 30) {
            m_nColorChoice = GetProfileInt("Hotspot Options", "Hotspot Color", 8);
            SetSizeBoxes(nullptr, nullptr);
            EnableDlgItem(kButton, false);
        } else {
            // In any other mode no target is enabled, and the colour choice stays as the caller
            // set it.
            EnableDlgItem(kThisObject, false);
            SetSizeBoxes(nullptr, nullptr);
        }
    }
    // Must come last: it reads the members filled above and checks a target only if its button is
    // enabled by now.
    UpdateData(false);
    return true;
}

// With save the controls go into the members, otherwise the members into the controls. A group
// with no button checked leaves its member unchanged.
bool CHotspotColorDlg::UpdateData(bool save) {
    auto idOf = [](int choice) {
        if (choice == 0) return int(kTransparent);
        if (choice == 1) return int(kButton);
        if (choice >= 2 && choice <= 7) return kColor1 + choice - 2;
        if (choice == 8) return int(kDefault);
        return -1;
    };
    // The position is the value of m_nApplyTo, so 2 means selected pages and 3 all pages, although
    // their ids run the other way round.
    static const int applyIds[4] = {kThisObject, kAllOnPage, kSelectedPages, kAllPages};
    if (save) {
        for (int c = 0; c <= 8; ++c)
            if (IsDlgButtonChecked(idOf(c))) m_nColorChoice = c;
        for (int i = 0; i < 4; ++i)
            if (IsDlgButtonChecked(applyIds[i])) m_nApplyTo = i;
        m_strSize1 = GetDlgItemText(kSize1);
        m_strSize2 = GetDlgItemText(kSize2);
        m_bFixed1 = IsDlgButtonChecked(kFixed1) != 0;
        m_bFixed2 = IsDlgButtonChecked(kFixed2) != 0;
    } else {
        // A choice outside 0 to 8, such as the initial -1, maps to id -1 and checks no colour.
        if (idOf(m_nColorChoice) > 0) CheckDlgButton(idOf(m_nColorChoice), 1);
        if (m_nApplyTo >= 0 && m_nApplyTo < 4 && IsDlgItemEnabled(applyIds[m_nApplyTo]))
            CheckDlgButton(applyIds[m_nApplyTo], 1);
        SetDlgItemText(kSize1, m_strSize1);
        SetDlgItemText(kSize2, m_strSize2);
        CheckDlgButton(kFixed1, m_bFixed1);
        CheckDlgButton(kFixed2, m_bFixed2);
    }
    return true;
}
