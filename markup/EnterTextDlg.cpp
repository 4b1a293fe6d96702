/*
 * Edits a text on a page through a one-line form and a full form, showing changes on the page
 * while the dialog is open. Both forms write into the caller's CTextBlock and then call the host's
 * ShowTextChange. The full form serves three uses: editing a text, setting up a new one, and
 * setting a layer's text defaults, where values wait in members and controls until OnOK. It routes
 * its changes through Apply, and keeps a copy of the text so that Cancel can undo an edit. Both
 * forms share the "MarkUp Tools" profile section, so settings stored by one are the starting
 * values of the other.
 */
#include "markup/EnterTextDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/ModelRevision.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/base/String.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/UiService.h"

namespace {

constexpr const char* kSection = "MarkUp Tools";
// A background word holds its colour in the low 24 bits and these flags above it: bit 26 for a
// box, bit 30 for no background, and bit 31 below for the button look.
constexpr int kBox = 1 << 26, kClear = 1 << 30;
// Unsigned because bit 31 does not fit a positive int; code that touches it converts the word to
// unsigned first.
constexpr unsigned kButtonLook = 0x80000000u;

// Gives 0 for text that does not start with a number. Use PositiveSize where that has to be told
// apart from a real size.
double Number(const CString& text) {
    return std::atof(text.c_str());
}

// A size as typed: a number above 0 and nothing after it ("abc", "0" and "-1" are none).
bool PositiveSize(const CString& text, double& value) {
    // The value is written even when the answer is false, so callers pass a scratch variable and
    // copy it only on success.
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // "0.25" and "0.25 " pass, "0.25x" does not. The finite test turns away "inf", "nan" and
    // numbers too large for a double, which strtod accepts.
    return *end == 0 && std::isfinite(value) && value > 0;
}

// The row of the font list that shows the face a stored font name is drawn in: the name itself, or the face
// the program's table and then fontconfig put in for it ("Arial" is drawn in Liberation Sans here). A row may
// carry its foundry ("C059 [UKWN]").
int FontListIndex(const QComboBox& fonts, const QString& stored) {
    const QString mapped = MapFontFamily(stored);
    const QString matched = QFontInfo(QFont(mapped)).family();
    // The names are tried in order over the whole list, so a row with the stored name wins over an
    // earlier row with a substitute. Asking for " [" after the name keeps "Arial" from matching
    // "Arial Black".
    for (const QString& face : {stored, mapped, matched})
        for (int i = 0; i < fonts.count(); ++i) {
            const QString row = fonts.itemText(i);
            if (row.compare(face, Qt::CaseInsensitive) == 0 ||
                row.startsWith(face + " [", Qt::CaseInsensitive))
                return i;
        }
    return -1;
}

double ProfileNumber(const char* key, const char* fallback) {
    return std::atof(GetProfileString(kSection, key, fallback).c_str());
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Rounded(double v) {
    return int(std::lround(v));
}

// Measured in the page plane; z is ignored.
double EdgeLength(const CVector3& a, const CVector3& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Divides the first two edges of the text's frame by the output scale and hands the rounded
// lengths to the host as default size. An edge of 2.0 at a scale of 0.01 gives 200. Both callers
// call ShowTextChange first, so the frame is read after the last change has been shown.
void SaveTextSize(CTextBlock& text, CTextEntryHost& host) {
    const double s = host.OutputScale();
    if (s <= 0) return;
    const CVector3* f = text.GetFrame();
    host.SaveDefaultTextSize(Rounded(EdgeLength(f[0], f[1]) / s), Rounded(EdgeLength(f[1], f[2]) / s));
}

// Red is in the low byte, then green, then blue: 0x0000FF paints the button red.
QWidget* ColourFace(QPushButton* button, int rgb) {
    button->setStyleSheet(QString("background-color: rgb(%1, %2, %3)")
                              .arg(rgb & 0xFF)
                              .arg(rgb >> 8 & 0xFF)
                              .arg(rgb >> 16 & 0xFF));
    return button;
}

}  // namespace

// Returned by reference so that other code can put its own expander in place; until then the text
// is shown as stored. Being local, the static is ready at its first use, whatever the order of
// start-up.
TextShownExpander& ShownTextExpander() {
    static TextShownExpander expander = [](CEntity*, const std::string& text) { return text; };
    return expander;
}

// Takes off at most one full turn, then rounds to tenths: 45.25 gives 453, 370 gives 100, and 360
// itself stays 3600.
int TextAngleTenths(double degrees) {
    if (degrees > 360) degrees -= 360;
    if (degrees < -360) degrees += 360;
    return int(std::lround(degrees * 10));
}

// Screen-relative heights are stored as negative numbers, which is how ShownTextHeight tells them
// from page heights. A height of 0.25 at a scale of 0.01 gives -(0.25 * 1.625 / 0.01) = -40.625.
// The result is never nearer to zero than -1, which is also the answer when there is no usable
// scale.
double ScreenRelativeHeight(double value, double outputScale) {
    if (outputScale <= 0) return -1.0;
    return std::min(-1.0, -(std::fabs(value) * 1.625 / outputScale));
}

// Reverses ScreenRelativeHeight for display: -40.625 at a scale of 0.01 shows as 0.25. Heights of
// 0 and above are page heights already and pass unchanged.
double ShownTextHeight(double stored, double outputScale) {
    return stored < 0 ? std::fabs(stored / 1.625 * outputScale) : stored;
}

// One step is 0.01 and the result stops at 0.01, so stepping down cannot reach a size that
// PositiveSize refuses.
double SteppedSize(double value, int step) {
    return std::max(0.01, value + step * 0.01);
}

// The index is the row of the border list that OnInitDialog fills: None, Box, then Button for a
// labelled hotspot, or the small, medium and large cloud. The row order there and the cases here
// have to stay in step.
int ShapeForBorderIndex(int index, bool labeledHotspot) {
    switch (index) {
        case 1:
            return -3;
        case 2:
            return labeledHotspot ? -4 : 5;
        case 3:
            return 6;
        case 4:
            return 7;
        default:
            return -1;
    }
}

// The reverse of ShapeForBorderIndex. Shapes -4 and 5 share row 2 because that row is Button in
// one list and Small Cloud in the other; an unknown shape shows as None.
int BorderIndexForShape(int shape) {
    switch (shape) {
        case -4:
        case 5:
            return 2;
        case -3:
            return 1;
        case 6:
            return 3;
        case 7:
            return 4;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The one-line form

CEnterTextLineDlg::CEnterTextLineDlg(QWidget* parent) : CDialog(IDD, parent) {}

// Starts the text off with the stored style and places it at the clicked point, then shows it
// once. The style is written to the text block before the first ShowLive, so the page does not
// show it in another style first.
bool CEnterTextLineDlg::OnInitDialog() {
    setWindowTitle("Enter Text");
    auto* layout = new QHBoxLayout(this);
    auto* edit = new QPlainTextEdit(this);
    edit->setMinimumWidth(420);
    // Room for two lines of text, since Ctrl+Enter can add a line.
    edit->setFixedHeight(edit->fontMetrics().height() * 2 + 12);
    layout->addWidget(RegisterControl(kText, edit));
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    buttons->addWidget(AddButton(IDOK, ok));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    buttons->addWidget(AddButton(kMore, new QPushButton("More >>", this)));
    layout->addLayout(buttons);
    // Leaves without running OnOK: nothing is stored in the profile and m_strText keeps its
    // starting value, while the text typed so far is in the text block through ShowLive.
    OnCommand(kMore, [this] { EndDialog(kResultMore); });

    m_bReady = true;
    if (m_pText) {
        m_strText = m_pText->GetText().c_str();
        // The click is in window coordinates and the anchor in page coordinates, so the host
        // converts it.
        if (m_pHost) m_pText->SetAnchor(m_pHost->WindowToPage(m_point.x, m_point.y));
        m_pText->SetJustification(GetProfileInt(kSection, "Justification", 1));
        m_pText->SetForegroundColor(GetProfileInt(kSection, "Text Foreground Color", 0));
        m_pText->SetBackgroundColor(GetProfileInt(kSection, "Text Background Color", 0x40FFFFFF));
        m_pText->SetFontName(GetProfileString(kSection, "Text Font Name", "Arial").str());
        m_pText->SetCharHeight(ProfileNumber("Text Height", "0.25"));
        m_pText->SetCharWidth(ProfileNumber("Text Width", "0.25"));
        m_pText->SetLineSpacing(ProfileNumber("Text Line Spacing", "1.50"));
    }
    edit->setPlainText(QString::fromStdString(m_strText.str()));
    // Connected after the box is filled, so filling it does not count as typing; ShowLive is
    // called once by hand below.
    connect(edit, &QPlainTextEdit::textChanged, this, [this] { ShowLive(); });
    // The edit box would take Enter as a new line itself, so the dialog has to see the key first.
    edit->installEventFilter(this);
    if (m_pHost) {
        // Kept off the place of the text: at the bottom when the click is near the top.
        adjustSize();
        const QRect v = m_pHost->ViewScreenRect();
        const int h = height();
        // With a dialog 80 high, a click at y = 60 is less than 90 and sends the dialog to the
        // bottom of the view; a click at y = 200 leaves it at the top. The height is final only
        // after adjustSize above.
        move(v.left() + 2, m_point.y < h + 10 ? v.bottom() - h - 2 : v.top() + 2);
    }
    ShowLive();
    edit->setFocus();
    return false;
}

// Enter is OK as in any one-line box; Ctrl+Enter starts another line.
bool CEnterTextLineDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == GetDlgItem(kText)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier) {
                GetDlgItemAs<QPlainTextEdit>(kText)->insertPlainText("\n");
            } else {
                ClickButton(IDOK);
            }
            // Reports the key as handled, so the edit box does not add a line of its own after OK
            // or Ctrl+Enter.
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

// Does nothing until the dialog is ready and has an entity, a text and a host. The entity's own
// shape code is passed back, because this form has no border choice.
void CEnterTextLineDlg::ShowLive() {
    if (!m_bReady || !m_pEntity || !m_pText || !m_pHost) return;
    m_pText->SetText(GetDlgItemText(kText).str());
    m_pHost->ShowTextChange(m_pEntity, m_pEntity->GetShapeCode());
}

void CEnterTextLineDlg::OnOK() {
    m_strText = GetDlgItemText(kText);
    WriteProfileString(kSection, "Text", m_strText);
    if (m_pText && m_pHost) {
        m_pText->SetText(m_strText.str());
        // Shape -1, the code of border None, stands in when there is no entity.
        m_pHost->ShowTextChange(m_pEntity, m_pEntity ? m_pEntity->GetShapeCode() : -1);
        SaveTextSize(*m_pText, *m_pHost);
    }
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------------------
// The full form

CEnterTextDlg::CEnterTextDlg(QWidget* parent) : CDialog(IDD, parent) {}

// Creates and registers the controls and lays them out. Apart from the arrow buttons, values and
// signals are left to OnInitDialog, which depends on the use of the dialog.
void CEnterTextDlg::Build() {
    setWindowTitle("Enter Text");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setMinimumSize(420, 70);
    layout->addWidget(RegisterControl(kText, text));

    auto* grid = new QGridLayout;
    int row = 0;
    // Adds one row with a label, a field and two arrows. It captures the row counter by reference,
    // so successive calls fill successive rows.
    auto sized = [&](int id, const char* label, int spinStep) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* edit = new QLineEdit(this);
        grid->addWidget(RegisterControl(id, edit), row, 1);
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        grid->addWidget(up, row, 2);
        grid->addWidget(down, row, 3);
        // The id and step are captured by value because they are parameters of the outer lambda
        // and are gone by the time of the click.
        connect(up, &QToolButton::clicked, this, [this, id, spinStep] { StepSize(id, spinStep); });
        connect(down, &QToolButton::clicked, this, [this, id, spinStep] { StepSize(id, -spinStep); });
        ++row;
        return edit;
    };
    sized(kHeight, "Height:", 1);
    grid->addWidget(RegisterControl(kWidthEqualsHeight, new QCheckBox("Width = Height", this)), row++, 1);
    sized(kWidth, "Width:", 1);
    sized(kSpacing, "Spacing:", 1);
    sized(kAngle, "Angle:", 1);
    grid->addWidget(AddButton(kRotate, new QPushButton("Rotate", this)), row++, 1);
    layout->addLayout(grid);

    auto* faces = new QHBoxLayout;
    for (auto [id, face] : {std::pair<int, const char*>{kBold, "B"},
                            {kItalic, "I"},
                            {kUnderline, "U"},
                            {kLeft, "L"},
                            {kCentre, "C"},
                            {kRight, "R"}}) {
        auto* b = new QPushButton(face, this);
        b->setCheckable(true);
        b->setFixedWidth(32);
        faces->addWidget(AddButton(id, b));
    }
    layout->addLayout(faces);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(new QLabel("Font:", this));
    auto* fonts = new QComboBox(this);
    fonts->addItems(QFontDatabase::families());
    fontRow->addWidget(RegisterControl(kFont, fonts), 1);
    layout->addLayout(fontRow);

    auto* colours = new QHBoxLayout;
    colours->addWidget(AddButton(kForeground, new QPushButton("Foreground", this)));
    colours->addWidget(RegisterControl(kBackground, new QCheckBox("Background", this)));
    colours->addWidget(AddButton(kBackgroundColour, new QPushButton("Color", this)));
    layout->addLayout(colours);

    auto* border = new QGroupBox("Border", this);
    auto* bl = new QHBoxLayout(border);
    auto* borders = new QComboBox(border);
    bl->addWidget(RegisterControl(kBorder, borders));
    layout->addWidget(border);

    auto* apply = new QGroupBox(this);
    auto* al = new QHBoxLayout(apply);
    // The common parent makes the four radio buttons exclusive among themselves. Their captions
    // are set in OnInitDialog, as they differ between editing and new text.
    for (int id : {kThisObject, kAllOnPage, kSelectedPages, kAllPages})
        al->addWidget(RegisterControl(id, new QRadioButton(apply)));
    layout->addWidget(apply);

    auto* hidden = new QHBoxLayout;
    hidden->addWidget(RegisterControl(kOpenFirst, new QCheckBox("Open this dialog box FIRST.", this)));
    hidden->addWidget(RegisterControl(kSaveSettings, new QCheckBox("Save settings on OK.", this)));
    layout->addLayout(hidden);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton(kLess, new QPushButton("Less <<", this)));
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    buttons->addWidget(AddButton(IDOK, ok));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    layout->addLayout(buttons);
}

// Fills the controls in three stages: what depends on the text alone, then one branch for editing,
// for a new text or for a layer's defaults, then the controls common to them. The change signals
// are connected last, so that filling the controls does not write back into the text.
bool CEnterTextDlg::OnInitDialog() {
    m_bReady = true;
    Build();
    const bool layerUse = IsLayerUse();
    auto* edit = GetDlgItemAs<QPlainTextEdit>(kText);
    auto* borders = GetDlgItemAs<QComboBox>(kBorder);
    if (m_pText) {
        // Copied before anything below can alter the text; OnCancel restores from it together with
        // the shape code.
        m_pOriginal = std::make_unique<CTextBlock>(*m_pText);
        m_originalShape = m_pEntity ? m_pEntity->GetShapeCode() : -1;
        // The box shows the expanded text. As textChanged is not yet connected, the stored text
        // stays as it is unless the user types.
        edit->setPlainText(QString::fromStdString(ShownTextExpander()(m_pEntity, m_pText->GetText())));
        const int bg = m_pText->GetBackgroundColor();
        // The background tick is the inverse of the kClear bit: a word of 0x40FFFFFF shows
        // unticked, with white kept as the colour to use once it is ticked.
        CheckDlgButton(kBackground, (bg & kClear) ? 0 : 1);
        m_backgroundRgb = bg & 0xFFFFFF;
        m_foreground = m_pText->GetForegroundColor() & 0xFFFFFF;
        if (m_bLabeledHotspot)
            borders->addItems({"None", "Box", "Button"});
        else
            borders->addItems({"None", "Box", "Small Cloud", "Medium Cloud", "Large Cloud"});
        // The hotspot list has only three rows, so the index is limited to the last one: a large
        // cloud, index 4, would show there as row 2.
        borders->setCurrentIndex(std::min(BorderIndexForShape(m_originalShape), borders->count() - 1));
    } else {
        EnableDlgItem(kText, false);
    }
    ShowDlgItem(kLess, m_bLabeledHotspot);
    EnableDlgItem(kLess, m_bLabeledHotspot);
    if (m_bLabeledHotspot) SetDlgItemText(kLess, "Action");
    EnableDlgItem(kOpenFirst, false);
    ShowDlgItem(kOpenFirst, false);
    ShowDlgItem(kSaveSettings, false);

    CString font;
    bool widthEqualsHeight = true;
    if (m_bEdit && m_pText) {
        const double scale = m_pHost ? m_pHost->OutputScale() : 1.0;
        // A screen-relative height is stored as a negative number and is turned back into the size
        // the user typed.
        m_height = ShownTextHeight(m_pText->GetCharHeight(), scale);
        m_width = m_pText->GetCharWidth();
        m_spacing = m_pText->GetLineSpacing();
        // The text block keeps its angle in tenths of a degree: 450 shows as 45.
        m_angle = m_pText->GetAngle() / 10.0;
        m_justification = m_pText->GetJustification();
        // A width of 0 also counts as equal to the height; OnHeightChanged stores 0 for
        // screen-relative text whose width follows its height.
        widthEqualsHeight = m_pText->GetCharHeight() == m_width || m_width == 0;
        font = m_pText->GetFontName().c_str();
        SetDlgItemText(kHeight, StringPrintf("%0.4lg", m_height).c_str());
        SetDlgItemText(kWidth, StringPrintf("%0.4lg", m_width).c_str());
        SetDlgItemText(kSpacing, StringPrintf("%0.4lg", m_spacing).c_str());
        SetDlgItemText(kAngle, StringPrintf("%0.4lg", m_angle).c_str());
        if (m_bReadOnly || m_bOnPrinterExtents) edit->setReadOnly(true);
        setWindowTitle(m_bLabeledHotspot ? "Edit Labeled Hotspot" : "Edit Text");
        SetDlgItemText(kThisObject, "This Object ONLY.");
        SetDlgItemText(kAllOnPage, "All Objects on this page.");
        SetDlgItemText(kSelectedPages, "All Objects on selected pages.");
        SetDlgItemText(kAllPages, "All Objects on ALL pages.");
        for (int id : {kThisObject, kAllOnPage, kAllPages}) EnableDlgItem(id, !m_bScreenRelative);
        m_bSaveSettings = false;
        EnableDlgItem(kSaveSettings, false);
    } else if (!layerUse) {
        // The starting values come from the active layer if it has its own attributes switched on,
        // and otherwise from the profile.
        CLayer* own = m_pActiveLayer && m_pActiveLayer->GetFlagAttribute(kAttrUseLayerAttributes)
                          ? m_pActiveLayer
                          : nullptr;
        if (m_pText && m_pHost) m_pText->SetAnchor(m_pHost->WindowToPage(m_point.x, m_point.y));
        m_justification =
            own ? own->GetStyleAttribute(kAttrJustification) : GetProfileInt(kSection, "Justification", 1);
        // Text attribute 20 of a layer holds the font name here; the layer branch below and OnOK
        // use the same number.
        font = own ? CString(own->GetTextAttribute(20).c_str())
                   : GetProfileString(kSection, "Text Font Name", "Arial");
        m_angle = 0;
        SetDlgItemText(kAngle, StringPrintf("%0.1lf", m_angle).c_str());
        m_height = own ? own->GetSizeAttribute(kAttrTextHeight) : ProfileNumber("Text Height", "0.25");
        widthEqualsHeight = own ? own->GetFlagAttribute(kAttrWidthEqualsHeight)
                                : GetProfileInt(kSection, "Width equals Height", 1) != 0;
        m_width = widthEqualsHeight ? m_height
                  : own             ? own->GetSizeAttribute(kAttrTextWidth)
                                    : ProfileNumber("Text Width", "0.25");
        m_spacing =
            own ? own->GetSizeAttribute(kAttrLineSpacing) : ProfileNumber("Text Line Spacing", "1.50");
        SetDlgItemText(kHeight, StringPrintf("%lf", m_height).c_str());
        SetDlgItemText(kWidth, StringPrintf("%lf", m_width).c_str());
        SetDlgItemText(kSpacing, StringPrintf("%lf", m_spacing).c_str());
        // The new text takes the starting values now, so what is drawn agrees with the fields
        // before the first edit.
        if (m_pText) {
            m_pText->SetJustification(m_justification);
            m_pText->SetFontName(font.str());
            m_pText->SetAngle(0);
            m_pText->SetCharHeight(m_height);
            m_pText->SetCharWidth(m_width);
            m_pText->SetLineSpacing(m_spacing);
        }
        // The size has to be settled before the dialog is moved. A position kept by the Action
        // button is used again, so the dialog comes back where the user left it.
        if (m_pHost) {
            adjustSize();
            const QRect v = m_pHost->ViewScreenRect();
            if (m_stored.x >= 0)
                move(m_stored.x, m_stored.y);
            else
                move(v.left() + 2, m_point.y < v.height() + 10 ? v.bottom() - height() - 2 : v.top() + 2);
        }
        for (int id : {kAllOnPage, kSelectedPages, kAllPages}) {
            EnableDlgItem(id, false);
            SetDlgItemText(id, "");
        }
        SetDlgItemText(kThisObject, "New Objects");
        // With layer attributes in use, OnOK must not copy this text's style into the profile
        // defaults, so saving is switched off; otherwise it is switched on.
        if (own) {
            m_bSaveSettings = false;
            EnableDlgItem(kSaveSettings, false);
        } else {
            WriteProfileInt(kSection, "SaveSettings", 1);
            m_bSaveSettings = true;
        }
    } else {
        // A layer's defaults have no wording, border, angle or target objects, so those controls
        // are disabled and hidden. The group boxes around the border and the targets are hidden
        // through the parents of their controls.
        for (int id : {kText, kBold, kItalic, kUnderline, kBorder, kAngle, kRotate, kThisObject, kAllOnPage,
                       kSelectedPages, kAllPages}) {
            EnableDlgItem(id, false);
            ShowDlgItem(id, false);
        }
        borders->parentWidget()->hide();
        GetDlgItem(kThisObject)->parentWidget()->hide();
        widthEqualsHeight = m_pLayer->GetFlagAttribute(kAttrWidthEqualsHeight);
        m_height = m_pLayer->GetSizeAttribute(kAttrTextHeight);
        m_width = widthEqualsHeight ? m_height : m_pLayer->GetSizeAttribute(kAttrTextWidth);
        m_spacing = m_pLayer->GetSizeAttribute(kAttrLineSpacing);
        SetDlgItemText(kHeight, StringPrintf("%0.4lg", m_height).c_str());
        SetDlgItemText(kWidth, StringPrintf("%0.4lg", m_width).c_str());
        SetDlgItemText(kSpacing, StringPrintf("%0.4lg", m_spacing).c_str());
        m_foreground = m_pLayer->GetColorAttribute(kAttrTextColor) & 0xFFFFFF;
        const int bg = m_pLayer->GetColorAttribute(kAttrTextBackground);
        CheckDlgButton(kBackground, (bg & kClear) ? 0 : 1);
        m_backgroundRgb = bg & 0xFFFFFF;
        m_justification = m_pLayer->GetStyleAttribute(kAttrJustification);
        font = m_pLayer->GetTextAttribute(20).c_str();
    }
    if (m_pText) {
        // Weight 700 and above counts as bold; the bold button uses the same limit when it
        // switches between 400 and 700.
        CheckDlgButton(kBold, m_pText->GetWeight() >= 700);
        CheckDlgButton(kItalic, m_pText->IsItalic());
        CheckDlgButton(kUnderline, m_pText->IsUnderline());
    }
    // The justification codes are 1 for left, 2 for right and 3 for centre, so they do not follow
    // the order of the buttons.
    CheckDlgButton(kLeft, m_justification == 1);
    CheckDlgButton(kCentre, m_justification == 3);
    CheckDlgButton(kRight, m_justification == 2);
    CheckDlgButton(kWidthEqualsHeight, widthEqualsHeight);
    EnableDlgItem(kWidth, !widthEqualsHeight);
    CheckDlgButton(kThisObject, 1);
    CheckDlgButton(kSaveSettings, m_bSaveSettings);
    auto* fonts = GetDlgItemAs<QComboBox>(kFont);
    // When no row matches, the list keeps the row it is on. This is set before the font signal is
    // connected, so a stored "Arial" is not replaced by the substitute face whose row is shown.
    const int shown = font.IsEmpty() ? -1 : FontListIndex(*fonts, QString::fromStdString(font.str()));
    if (shown >= 0) fonts->setCurrentIndex(shown);
    ColourFace(GetDlgItemAs<QPushButton>(kForeground), m_foreground);
    ColourFace(GetDlgItemAs<QPushButton>(kBackgroundColour), m_backgroundRgb);

    // Every change shows at once.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
        // Read-only text is never written back, even if the box's content changes.
        if (edit->isReadOnly()) return;
        Apply([edit](CTextBlock& t) { t.SetText(edit->toPlainText().toStdString()); });
    });
    // These three switch the text's own state rather than reading the button. The two agree
    // because the buttons were ticked from the text above.
    OnCommand(kBold, [this] { Apply([](CTextBlock& t) { t.SetWeight(t.GetWeight() >= 700 ? 400 : 700); }); });
    OnCommand(kItalic, [this] { Apply([](CTextBlock& t) { t.SetItalic(!t.IsItalic()); }); });
    OnCommand(kUnderline, [this] { Apply([](CTextBlock& t) { t.SetUnderline(!t.IsUnderline()); }); });
    for (auto [id, j] : {std::pair<int, int>{kLeft, 1}, {kCentre, 3}, {kRight, 2}}) {
        // Before C++20 a lambda cannot capture a structured binding, hence the plain copy.
        const int code = j;
        OnCommand(id, [this, code] {
            m_justification = code;
            // The three buttons are separately checkable, so the choice of exactly one is made by
            // hand.
            CheckDlgButton(kLeft, code == 1), CheckDlgButton(kCentre, code == 3),
                CheckDlgButton(kRight, code == 2);
            // For a layer the code only waits in m_justification until OnOK writes it.
            if (!IsLayerUse()) Apply([code](CTextBlock& t) { t.SetJustification(code); });
        });
    }
    connect(fonts, &QComboBox::currentTextChanged, this,
            [this](const QString& f) { Apply([f](CTextBlock& t) { t.SetFontName(f.toStdString()); }); });
    // textEdited is sent for typing but not when the program sets the text. Handlers can therefore
    // fill each other's fields without a loop, and code that sets a field has to call the handler
    // itself.
    connect(GetDlgItemAs<QLineEdit>(kHeight), &QLineEdit::textEdited, this, [this] { OnHeightChanged(); });
    connect(GetDlgItemAs<QLineEdit>(kWidth), &QLineEdit::textEdited, this, [this] {
        m_width = Number(GetDlgItemText(kWidth));
        Apply([this](CTextBlock& t) { t.SetCharWidth(m_width); });
    });
    connect(GetDlgItemAs<QLineEdit>(kSpacing), &QLineEdit::textEdited, this, [this] {
        m_spacing = Number(GetDlgItemText(kSpacing));
        Apply([this](CTextBlock& t) { t.SetLineSpacing(m_spacing); });
    });
    connect(GetDlgItemAs<QLineEdit>(kAngle), &QLineEdit::textEdited, this, [this] { OnAngleChanged(); });
    OnCommand(kRotate, [this] {
        // A quarter turn from the typed angle: 300 becomes 390 and then 30, while 270 becomes 360
        // and stays so.
        double a = Number(GetDlgItemText(kAngle)) + 90;
        if (a > 360) a -= 360;
        SetAngleText(a);
        OnAngleChanged();
    });
    connect(GetDlgItemAs<QCheckBox>(kWidthEqualsHeight), &QCheckBox::clicked, this, [this] {
        EnableDlgItem(kWidth, !IsDlgButtonChecked(kWidthEqualsHeight));
        // Ticking the box runs the height handler, which copies the height into the width field
        // and the text.
        if (IsDlgButtonChecked(kWidthEqualsHeight)) OnHeightChanged();
    });
    // A chooser set by the caller replaces the colour dialog. Either way false means no choice was
    // made, and the handlers below then change nothing.
    auto choose = [this](int& rgb) {
        if (m_chooseColor) return m_chooseColor(rgb);
        const QColor c = QColorDialog::getColor(QColor(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF), this);
        if (!c.isValid()) return false;
        rgb = c.red() | c.green() << 8 | c.blue() << 16;
        return true;
    };
    OnCommand(kForeground, [this, choose] {
        int rgb = m_foreground;
        if (!choose(rgb)) return;
        m_foreground = rgb;
        ColourFace(GetDlgItemAs<QPushButton>(kForeground), rgb);
        if (!IsLayerUse()) Apply([rgb](CTextBlock& t) { t.SetForegroundColor(rgb); });
    });
    OnCommand(kBackgroundColour, [this, choose] {
        int rgb = m_backgroundRgb;
        if (!choose(rgb)) return;
        m_backgroundRgb = rgb;
        ColourFace(GetDlgItemAs<QPushButton>(kBackgroundColour), rgb);
        // Choosing a background colour also switches the background on, so the tick and the kClear
        // bit are changed together. With red chosen, 0x40FFFFFF becomes 0x000000FF; the other flag
        // bits are kept.
        CheckDlgButton(kBackground, 1);
        Apply([rgb](CTextBlock& t) {
            t.SetBackgroundColor((t.GetBackgroundColor() & ~0xFFFFFF & ~kClear) | rgb);
        });
    });
    connect(GetDlgItemAs<QCheckBox>(kBackground), &QCheckBox::clicked, this,
            [this] { OnBackgroundTicked(); });
    // activated is sent only when the user picks a row, so the setCurrentIndex in
    // OnBackgroundTicked does not come back through OnBorderChosen.
    connect(borders, &QComboBox::activated, this, [this] { OnBorderChosen(); });
    OnCommand(kLess, [this] {
        // Kept so that the dialog can open at the same place after the action has been edited.
        m_stored = CPoint(pos().x(), pos().y());
        EndDialog(kResultAction);
    });
    if (m_bOnPrinterExtents) edit->setFocus();
    return true;
}

int CEnterTextDlg::Shape() const {
    const auto* borders = GetDlgItemAs<QComboBox>(kBorder);
    return borders ? ShapeForBorderIndex(borders->currentIndex(), m_bLabeledHotspot) : -1;
}

// The route by which the controls change the text: it alters the text block, then has the host
// show the entity with the shape of the chosen border. Without a text the change is skipped, so
// handlers store what they need in members before they call it.
void CEnterTextDlg::Apply(const std::function<void(CTextBlock&)>& change) {
    if (!m_bReady || !m_pText) return;
    change(*m_pText);
    if (m_pHost && m_pEntity) m_pHost->ShowTextChange(m_pEntity, Shape());
}

void CEnterTextDlg::OnHeightChanged() {
    double typed = 0;
    // Half typed ("", "0.", "abc") the text keeps the last height it could take.
    if (!PositiveSize(GetDlgItemText(kHeight), typed)) return;
    const double scale = m_pHost ? m_pHost->OutputScale() : 1.0;
    // The field keeps the size as typed while m_height takes the stored form, which is negative
    // for screen-relative text: 0.25 at a scale of 0.01 is kept as -40.625.
    m_height = m_bScreenRelative ? ScreenRelativeHeight(typed, scale) : typed;
    const bool same = IsDlgButtonChecked(kWidthEqualsHeight);
    if (same) {
        SetDlgItemText(kWidth, GetDlgItemText(kHeight));
        // Screen-relative text stores a width of 0 for "same as the height", which OnInitDialog
        // reads back as the ticked box.
        m_width = m_bScreenRelative ? 0 : m_height;
    }
    Apply([this, same](CTextBlock& t) {
        t.SetCharHeight(m_height);
        if (same) t.SetCharWidth(m_width);
    });
}

void CEnterTextDlg::SetAngleText(double degrees) {
    SetDlgItemText(kAngle, StringPrintf("%0.1lf", degrees).c_str());
}

void CEnterTextDlg::OnAngleChanged() {
    const int tenths = TextAngleTenths(Number(GetDlgItemText(kAngle)));
    // Taken from the rounded tenths, so the member equals what the text stores: 45.25 typed is
    // kept as 45.3. The field is left as typed so that it does not change under the cursor.
    m_angle = tenths / 10.0;
    Apply([tenths](CTextBlock& t) { t.SetAngle(tenths); });
}

void CEnterTextDlg::StepSize(int id, int step) {
    if (id == kAngle) {
        // The angle goes by whole degrees and against the arrow: up passes step 1 and lowers 10 to
        // 9. From -360 it goes to -361 and is brought back to -1.
        double a = Number(GetDlgItemText(kAngle)) - step;
        if (a > 360) a -= 360;
        if (a < -360) a += 360;
        SetAngleText(a);
        OnAngleChanged();
        return;
    }
    // The result is rounded to two decimals, so 0.254 stepped up shows 0.26. Setting the field
    // sends no textEdited signal, so each branch below passes the new value on itself.
    SetDlgItemText(id, StringPrintf("%0.2lf", SteppedSize(Number(GetDlgItemText(id)), step)).c_str());
    if (id == kHeight) {
        OnHeightChanged();
    } else if (id == kWidth) {
        m_width = Number(GetDlgItemText(kWidth));
        Apply([this](CTextBlock& t) { t.SetCharWidth(m_width); });
    } else {
        m_spacing = Number(GetDlgItemText(kSpacing));
        Apply([this](CTextBlock& t) { t.SetLineSpacing(m_spacing); });
    }
}

void CEnterTextDlg::OnBackgroundTicked() {
    const bool shown = IsDlgButtonChecked(kBackground);
    if (!m_pText) return;
    // Keeps the flag bits and takes the colour from the button's face, so ticking the box brings
    // back the colour last chosen.
    int word = (m_pText->GetBackgroundColor() & ~0xFFFFFF) | m_backgroundRgb;
    if (shown) {
        word &= ~kClear;
    } else {
        // No background also means no button look, since a button needs its face; the box bit
        // stays. White with the button look, 0x80FFFFFF, becomes 0x40FFFFFF.
        word = int((unsigned(word) | unsigned(kClear)) & ~kButtonLook);
        // The border list has to follow the flags: with the button look gone it shows Box or None.
        // This comes before Apply, which takes the shape from the list.
        if (m_bLabeledHotspot) GetDlgItemAs<QComboBox>(kBorder)->setCurrentIndex(word & kBox ? 1 : 0);
    }
    Apply([word](CTextBlock& t) { t.SetBackgroundColor(word); });
}

void CEnterTextDlg::OnBorderChosen() {
    const int index = GetDlgItemAs<QComboBox>(kBorder)->currentIndex();
    // Row 2 is Button only for a labelled hotspot; in the other list, rows from 2 up are clouds.
    const bool button = index >= 2 && m_bLabeledHotspot;
    if (button) CheckDlgButton(kBackground, 1);
    Apply([index, button](CTextBlock& t) {
        // Clouds and None drop both the box and button bits, since a cloud is carried by the shape
        // code alone. From 0x40FFFFFF, Box gives 0x44FFFFFF and Button gives 0x80FFFFFF: the
        // button also clears kClear, which is why the background was ticked above.
        unsigned word = unsigned(t.GetBackgroundColor());
        if (index == 0 || (index >= 2 && !button))
            word &= ~(unsigned(kBox) | kButtonLook);
        else if (index == 1)
            word = (word | unsigned(kBox)) & ~kButtonLook;
        else
            word = (word & ~(unsigned(kBox) | unsigned(kClear))) | kButtonLook;
        t.SetBackgroundColor(int(word));
    });
}

void CEnterTextDlg::OnOK() {
    double size = 0;
    // A size that is no number would shrink the text to a dot: the dialog stays open and says why.
    if (!PositiveSize(GetDlgItemText(kHeight), size)) {
        CUiService::Instance().MessageBox("The Height \"" + GetDlgItemText(kHeight) +
                                              "\" is not a number above 0: please type the text height.",
                                          MB_OK | MB_ICONEXCLAMATION);
        GetDlgItem(kHeight)->setFocus();
        return;
    }
    // The width is checked only when it is typed on its own; when it follows the height, the check
    // above covers it.
    if (!IsDlgButtonChecked(kWidthEqualsHeight) && GetDlgItem(kWidth)->isEnabled() &&
        !PositiveSize(GetDlgItemText(kWidth), size)) {
        CUiService::Instance().MessageBox("The Width \"" + GetDlgItemText(kWidth) +
                                              "\" is not a number above 0: please type the text width.",
                                          MB_OK | MB_ICONEXCLAMATION);
        GetDlgItem(kWidth)->setFocus();
        return;
    }
    const CString text = GetDlgItemText(kText);
    // The target is kept as a number: 0 for this object, 1 for all on the page, 2 for the selected
    // pages and 3 for all pages.
    m_nApplyTo = IsDlgButtonChecked(kAllOnPage)       ? 1
                 : IsDlgButtonChecked(kSelectedPages) ? 2
                 : IsDlgButtonChecked(kAllPages)      ? 3
                                                      : 0;
    const bool widthEqualsHeight = IsDlgButtonChecked(kWidthEqualsHeight);
    WriteProfileString(kSection, "Text", text);
    WriteProfileInt(kSection, "SaveSettings", m_bSaveSettings ? 1 : 0);
    const CString font = GetDlgItemText(kFont);
    if (IsLayerUse()) {
        // For a layer the fields are read here in one go, because the live handlers had no part in
        // writing the layer's attributes.
        m_height = Number(GetDlgItemText(kHeight));
        m_width = widthEqualsHeight ? m_height : Number(GetDlgItemText(kWidth));
        m_spacing = Number(GetDlgItemText(kSpacing));
        m_pLayer->SetSizeAttribute(kAttrTextHeight, m_height);
        m_pLayer->SetSizeAttribute(kAttrTextWidth, m_width);
        m_pLayer->SetSizeAttribute(kAttrLineSpacing, m_spacing);
        // The flag follows the numbers rather than the tick, so a width typed equal to the height
        // counts as tied to it.
        m_pLayer->SetFlagAttribute(kAttrWidthEqualsHeight, m_height == m_width || m_width == 0);
        m_pLayer->SetColorAttribute(kAttrTextColor, m_foreground);
        // The flag bits of the layer's background word are kept and only the colour below them is
        // replaced. Without a tick the button look is dropped as well, the same rule as in
        // OnBackgroundTicked.
        const int top = m_pLayer->GetColorAttribute(kAttrTextBackground) & ~0xFFFFFF;
        const int bg = IsDlgButtonChecked(kBackground)
                           ? ((top | m_backgroundRgb) & ~kClear)
                           : int((unsigned(top | m_backgroundRgb) & ~kButtonLook) | kClear);
        m_pLayer->SetColorAttribute(kAttrTextBackground, bg);
        m_pLayer->SetStyleAttribute(kAttrJustification, m_justification);
        m_pLayer->SetTextAttribute(20, font.str());
    } else if (!m_bEdit && m_pText && m_bSaveSettings && !m_bScreenRelative) {
        // Only a new text with saving on and a page-sized height gets here. An edited text has its
        // changes already through Apply, and its style does not become the default for new ones.
        if (m_pHost && m_pEntity) {
            // Shown once more before its frame is measured for the default size, in the order
            // SaveTextSize relies on.
            m_pHost->ShowTextChange(m_pEntity, Shape());
            SaveTextSize(*m_pText, *m_pHost);
        }
        WriteProfileInt(kSection, "Justification", m_pText->GetJustification());
        WriteProfileInt(kSection, "Text Foreground Color", m_pText->GetForegroundColor());
        // Labelled hotspots keep a background default of their own, so a button look chosen for
        // them does not turn up on plain text.
        WriteProfileInt(kSection, m_bLabeledHotspot ? "LabeledHS Background Color" : "Text Background Color",
                        m_pText->GetBackgroundColor());
        WriteProfileString(kSection, "Text Height", GetDlgItemText(kHeight));
        WriteProfileInt(kSection, "Width equals Height", widthEqualsHeight ? 1 : 0);
        WriteProfileString(kSection, "Text Width", GetDlgItemText(kWidth));
        WriteProfileString(kSection, "Text Line Spacing", GetDlgItemText(kSpacing));
        WriteProfileString(kSection, "Text Font Name", font);
        if (m_pHost) m_pHost->ReapplyToolCursor();
    }
    EndDialog(IDOK);
}

// Puts the text back only when an existing one was edited. For a new text or a layer it just
// returns IDCANCEL, and the layer needs nothing undone because its attributes are written in OnOK
// alone.
void CEnterTextDlg::OnCancel() {
    // What was shown while the dialog was open goes back to how the text was.
    if (m_bEdit && m_pText && m_pOriginal) {
        *m_pText = *m_pOriginal;
        // A copy back is a change of the markup like any other: what the view keeps drawn is made again.
        NoteMarkupChange();
        // The shape is passed separately because the copied text block does not carry it; without
        // it the entity would be shown with the border chosen in the cancelled dialog.
        if (m_pHost && m_pEntity) m_pHost->ShowTextChange(m_pEntity, m_originalShape);
    }
    EndDialog(IDCANCEL);
}
