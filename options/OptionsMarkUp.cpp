/*
 * Builds the mark-up page, loads it from the profile, keeps linked controls in step during editing
 * and writes the profile on Apply. Colour words carry flags above their 24 colour bits, so the
 * arrow, highlight and text background words are kept in members while the swatches show only the
 * colour. The arrow sliders, the multi-vertex switch and the height edit change a second control
 * only once m_bReady is set, near the end of OnInitDialog, so loading does not disturb a stored
 * combination. The host packs the arrow word and passes live values to an open document or view.
 */
#include "options/OptionsMarkUp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "markup/MarkupControls.h"
#include "options/OptionsRules.h"
#include "platform/base/Profile.h"
#include "platform/base/String.h"

// A block arrow pointing up in the arrow's colour, drawn as the page's values stand.
class CArrowPreview : public QToolButton {
public:
    // RefreshArrow copies the page's values in here and asks for a repaint. The member width is
    // the arrow's line width and hides QWidget::width().
    int head = 7, shaft = 8, width = 0;
    bool filled = true;
    unsigned colour = 255;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        // A one-pixel outline drawn on the full rectangle would put its right and bottom edges
        // outside the widget, hence the -1.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // The colour word has red in its low byte, then green, then blue, so the initial 255 is
        // pure red.
        const QColor c(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
        // Worked for the 60 pixel height the page sets: the head is 60 / 4 = 15 long, head 7 gives
        // a half width of 8 / 8 * 15 = 15, and shaft 8 gives 8 / 16 * 15 = 7.5. With shaft 0 both
        // sides of the shaft meet in one line.
        const double length = height() / 4.0;
        const double headHalf = (head + 1) / 8.0 * length;
        const double shaftHalf = shaft / 16.0 * headHalf;
        const double cx = width_() / 2.0;
        QPolygonF arrow;
        arrow << QPointF(cx, 2) << QPointF(cx + headHalf, 2 + length) << QPointF(cx + shaftHalf, 2 + length)
              << QPointF(cx + shaftHalf, height() - 2) << QPointF(cx - shaftHalf, height() - 2)
              << QPointF(cx - shaftHalf, 2 + length) << QPointF(cx - headHalf, 2 + length);
        if (filled) {
            p.setPen(QPen(c, 1));
            p.setBrush(c);
        } else {
            // The preview pen stays between 1 and 3 pixels: width 0 still draws a visible outline,
            // and width 20 does not cover the small picture.
            p.setPen(QPen(c, std::max(1, std::min(width, 3))));
            p.setBrush(Qt::NoBrush);
        }
        p.drawPolygon(arrow);
    }

private:
    // Needed because the field named width hides the widget's own method inside this class.
    int width_() const { return QWidget::width(); }
};

// Each word has 0x08 in its top byte above the 24-bit colour. A click on a preset takes the whole
// word, while the swatches are given only the low 24 bits.
const COptionsMarkUp::Preset COptionsMarkUp::kHighlightPresets[9] = {
    {1699, 0x0866FFFF}, {1700, 0x08FF66FF}, {1701, 0x08FFFF66}, {1460, 0x089966FF}, {1703, 0x0899FF66},
    {1462, 0x08FFCC99}, {1705, 0x0899CCFF}, {1706, 0x08FF99CC}, {1707, 0x08CCCCCC}};

namespace {

QLineEdit* Edit(const char* name) {
    auto* e = new QLineEdit;
    e->setAccessibleName(name);
    e->setMaximumWidth(80);
    return e;
}

// atof reads a leading number and gives 0 when there is none, so an empty or unreadable edit
// counts as 0 before the callers apply their limits.
double Number(const CString& text) {
    return std::atof(text.c_str());
}

const char* kCloudNames[3] = {"Small Cloud", "Medium Cloud", "Large Cloud"};

}  // namespace

COptionsMarkUp::COptionsMarkUp(std::unique_ptr<IMarkUpOptionsHost> host)
    : CPropertyPage(IDD, "MarkUp"), m_pHost(std::move(host)) {
    auto* layout = new QGridLayout(this);

    // Arrow
    auto* arrow = new QGroupBox("Arrow");
    auto* al = new QGridLayout(arrow);
    m_pHead = new QSlider(Qt::Horizontal);
    m_pHead->setRange(0, 15);
    m_pHead->setAccessibleName("Style");
    m_pShaft = new QSlider(Qt::Horizontal);
    m_pShaft->setRange(0, 15);
    m_pShaft->setAccessibleName("Shaft Size");
    al->addWidget(new QLabel("Style"), 0, 0);
    al->addWidget(RegisterControl(kHead, m_pHead), 0, 1);
    al->addWidget(new QLabel("Shaft Size"), 1, 0);
    al->addWidget(RegisterControl(kShaft, m_pShaft), 1, 1);
    al->addWidget(new QLabel("Line Width"), 2, 0);
    al->addWidget(RegisterControl(kLineWidth, Edit("Line Width")), 2, 1);
    auto* widthSpin = new CSpinButton;
    al->addWidget(RegisterControl(kLineWidthSpin, widthSpin), 2, 2);
    al->addWidget(new QLabel("Arrow\nSize"), 3, 0);
    al->addWidget(RegisterControl(kArrowSize, Edit("Arrow Size")), 3, 1);
    auto* sizeSpin = new CSpinButton;
    al->addWidget(RegisterControl(kArrowSizeSpin, sizeSpin), 3, 2);
    al->addWidget(RegisterControl(kFilled, new QCheckBox("Filled")), 4, 0);
    al->addWidget(RegisterControl(kMultiVertex, new QCheckBox("Multi-Vertex")), 4, 1);
    al->addWidget(RegisterControl(kTransparent, new QCheckBox("Transparent")), 5, 0);
    m_pArrow = new CArrowPreview;
    m_pArrow->setFixedSize(40, 60);
    m_pArrow->setAccessibleName("Arrow Color");
    al->addWidget(RegisterControl(kArrowPreview, m_pArrow), 0, 3, 5, 1);
    layout->addWidget(arrow, 0, 0);
    // valueChanged is also emitted when code sets the slider, so OnInitDialog reaches these two
    // handlers while it loads; they return at once until m_bReady is set.
    connect(m_pHead, &QSlider::valueChanged, this, [this] { OnHeadMoved(); });
    connect(m_pShaft, &QSlider::valueChanged, this, [this] { OnShaftMoved(); });
    connect(GetDlgItemAs<QCheckBox>(kMultiVertex), &QCheckBox::toggled, this, [this] { OnMultiVertex(); });
    connect(GetDlgItemAs<QCheckBox>(kFilled), &QCheckBox::toggled, this, [this] { RefreshArrow(); });
    // textEdited comes only from the user's typing. The spin handler below sets the text itself
    // and therefore has to call RefreshArrow too.
    connect(GetDlgItemAs<QLineEdit>(kLineWidth), &QLineEdit::textEdited, this, [this] { RefreshArrow(); });
    connect(widthSpin, &CSpinButton::Stepped, this, [this](int step) {
        // 4095 is the most that 12 bits hold, matching the 0xFFF mask with which OnInitDialog
        // takes the width out of the arrow word.
        SetDlgItemInt(kLineWidth, std::clamp(GetDlgItemInt(kLineWidth) + step, 0, 4095));
        RefreshArrow();
    });
    connect(sizeSpin, &CSpinButton::Stepped, this, [this](int step) {
        // The same limits as OnApply puts on a typed size, so a stepped value is stored unchanged.
        SetDlgItemInt(kArrowSize, std::clamp(GetDlgItemInt(kArrowSize) + step, 4, 4095));
    });
    connect(m_pArrow, &QToolButton::clicked, this, [this] {
        unsigned word = m_nArrowColor & 0xFFFFFF;
        if (ChooseColorWord(this, word)) {
            // The picker works on the 24 colour bits alone; the top byte of the member is carried
            // over.
            m_nArrowColor = (m_nArrowColor & 0xFF000000u) | (word & 0xFFFFFF);
            RefreshArrow();
        }
    });

    // Text
    auto* text = new QGroupBox("Text");
    auto* tl = new QGridLayout(text);
    const struct {
        int id;
        const char* caption;
        int value;
    } justify[] = {{kLeft, "L", 1}, {kCentre, "C", 3}, {kRight, "R", 2}};
    auto* jl = new QHBoxLayout;
    for (const auto& j : justify) {
        auto* b = new QToolButton;
        b->setText(j.caption);
        b->setCheckable(true);
        jl->addWidget(RegisterControl(j.id, b));
        // The handler outlives the local table, so it captures a copy of the value instead of a
        // reference to the entry.
        const int value = j.value;
        connect(b, &QToolButton::clicked, this, [this, value] { SetJustification(value); });
    }
    tl->addLayout(jl, 0, 0, 1, 3);
    // Adds one row with a label, an edit and a spin button, and returns the spin so that each
    // caller can connect its own limits. The lambda captures by reference and is used only inside
    // the constructor.
    auto real = [&](int row, const char* label, int id, int spinId) {
        tl->addWidget(new QLabel(label), row, 0);
        tl->addWidget(RegisterControl(id, Edit(label)), row, 1);
        auto* spin = new CSpinButton;
        tl->addWidget(RegisterControl(spinId, spin), row, 2);
        return spin;
    };
    connect(real(1, "Height", kHeight, kHeightSpin), &CSpinButton::Stepped, this,
            [this](int s) { StepReal(kHeight, s, 0.05, 500); });
    tl->addWidget(RegisterControl(kWidthIsHeight, new QCheckBox("Width = Height")), 2, 0, 1, 3);
    connect(real(3, "Width", kWidth, kWidthSpin), &CSpinButton::Stepped, this,
            [this](int s) { StepReal(kWidth, s, 0.05, 500); });
    connect(real(4, "Spacing", kSpacing, kSpacingSpin), &CSpinButton::Stepped, this,
            [this](int s) { StepReal(kSpacing, s, 0.05, 20); });
    // textChanged, unlike textEdited, also reports text set by StepReal, so the width follows the
    // height's spin button as well as typing.
    connect(GetDlgItemAs<QLineEdit>(kHeight), &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_bReady && IsDlgButtonChecked(kWidthIsHeight)) GetDlgItemAs<QLineEdit>(kWidth)->setText(t);
    });
    // Ticking copies the height over the width and locks the width controls. Clearing the box only
    // unlocks them, so the width starts from the height it last showed.
    connect(GetDlgItemAs<QCheckBox>(kWidthIsHeight), &QCheckBox::toggled, this, [this](bool on) {
        if (on) SetDlgItemText(kWidth, GetDlgItemText(kHeight));
        GetDlgItem(kWidth)->setEnabled(!on);
        GetDlgItem(kWidthSpin)->setEnabled(!on);
    });
    auto* font = new QComboBox;
    font->setAccessibleName("Font");
    tl->addWidget(new QLabel("Font"), 5, 0);
    tl->addWidget(RegisterControl(kFont, font), 5, 1, 1, 2);
    auto* border = new QComboBox;
    border->setAccessibleName("Callout Border");
    for (const char* b : {"None", "Box", "Small Cloud", "Medium Cloud", "Large Cloud"}) border->addItem(b);
    tl->addWidget(new QLabel("Callout Border"), 6, 0);
    tl->addWidget(RegisterControl(kCalloutBorder, border), 6, 1, 1, 2);
    const struct {
        int id;
        const char* label;
    } textColours[] = {{kTextForeground, "Foreground"}, {kTextBackground, "Background color"}};
    int row = 7;
    for (const auto& c : textColours) {
        auto* swatch = new CColorSwatch;
        swatch->setAccessibleName(c.label);
        tl->addWidget(new QLabel(c.label), row, 0);
        tl->addWidget(RegisterControl(c.id, swatch), row++, 1);
        connect(swatch, &QToolButton::clicked, this, [this, swatch] {
            unsigned word = swatch->GetColor();
            if (ChooseColorWord(this, word)) swatch->SetColor(word & 0xFFFFFF);
        });
    }
    tl->addWidget(RegisterControl(kHasBackground, new QCheckBox("Background")), row, 0);
    layout->addWidget(text, 0, 1);

    // Cloud
    auto* cloud = new QGroupBox("Cloud");
    auto* cl = new QGridLayout(cloud);
    cl->addWidget(new QLabel("Texture"), 0, 0);
    cl->addWidget(RegisterControl(kFluff, Edit("Texture")), 0, 1);
    auto* fluffSpin = new CSpinButton;
    cl->addWidget(RegisterControl(kFluffSpin, fluffSpin), 0, 2);
    connect(fluffSpin, &CSpinButton::Stepped, this, [this](int s) { StepReal(kFluff, s, 0.05, 1.0); });
    cl->addWidget(RegisterControl(kCloudLabel, new QLabel(kCloudNames[1])), 1, 0, 1, 2);
    auto* cloudSpin = new CSpinButton;
    cl->addWidget(RegisterControl(kCloudSpin, cloudSpin), 1, 2);
    connect(cloudSpin, &CSpinButton::Stepped, this, [this](int s) {
        // Adding 3 before the remainder keeps a step down from going negative: from 0 with step -1
        // the result is 2 % 3 = 2, and from 2 with step 1 it is 5 % 3 = 2 + 1 - 3 = 0 after
        // wrapping.
        m_nCloudSize = (m_nCloudSize + s + 3) % 3;
        ShowCloud();
    });
    layout->addWidget(cloud, 1, 0);

    // Highlighter
    auto* highlight = new QGroupBox("Highlighter");
    auto* hl = new QGridLayout(highlight);
    int i = 0;
    for (const Preset& p : kHighlightPresets) {
        auto* swatch = new CColorSwatch;
        swatch->SetColor(p.colour & 0xFFFFFF);
        hl->addWidget(RegisterControl(p.id, swatch), i / 5, i % 5);
        const unsigned colour = p.colour;
        connect(swatch, &QToolButton::clicked, this, [this, colour] {
            // The custom swatch is set along with the member so that it shows the colour OnApply
            // will store.
            m_nHighlightColor = colour;
            static_cast<CColorSwatch*>(GetDlgItem(kHighlightCustom))->SetColor(colour & 0xFFFFFF);
        });
        ++i;
    }
    auto* custom = new CColorSwatch;
    custom->setAccessibleName("Highlight color");
    hl->addWidget(RegisterControl(kHighlightCustom, custom), 2, 0);
    connect(custom, &QToolButton::clicked, this, [this, custom] {
        unsigned word = m_nHighlightColor & 0xFFFFFF;
        if (ChooseColorWord(this, word)) {
            // Changes only the colour and keeps the top byte, so after a preset a custom colour
            // still carries that preset's 0x08.
            m_nHighlightColor = (m_nHighlightColor & 0xFF000000u) | (word & 0xFFFFFF);
            custom->SetColor(word & 0xFFFFFF);
        }
    });
    m_pHighlight = new QSlider(Qt::Horizontal);
    m_pHighlight->setRange(10, 1000);
    m_pHighlight->setAccessibleName("Highlight size");
    hl->addWidget(RegisterControl(kHighlightSlider, m_pHighlight), 2, 1, 1, 3);
    hl->addWidget(RegisterControl(kHighlightSize, Edit("Highlight size")), 2, 4);
    // sliderMoved is emitted for dragging and not for setValue, so loading the page does not mark
    // the size as touched. The same holds for textEdited on the edit below.
    connect(m_pHighlight, &QSlider::sliderMoved, this, [this](int v) {
        m_bHighlightSizeTouched = true;
        SetDlgItemInt(kHighlightSize, v);
    });
    connect(GetDlgItemAs<QLineEdit>(kHighlightSize), &QLineEdit::textEdited, this, [this] {
        m_bHighlightSizeTouched = true;
        // The typed number moves the slider with its signals blocked. The slider stops at 10 or
        // 1000, while the edit keeps the text as typed.
        QSignalBlocker block(m_pHighlight);
        m_pHighlight->setValue(GetDlgItemInt(kHighlightSize));
    });
    layout->addWidget(highlight, 1, 1);

    // Notes and report
    auto* notes = new QGroupBox("Note Attributes");
    auto* nl = new QGridLayout(notes);
    auto* sizes = new QComboBox;
    sizes->setAccessibleName("Font Size");
    nl->addWidget(new QLabel("Font Size"), 0, 0);
    nl->addWidget(RegisterControl(kNoteFontSize, sizes), 0, 1);
    auto* flag = new CColorSwatch;
    flag->setAccessibleName("Note color");
    nl->addWidget(new QLabel("Color"), 1, 0);
    nl->addWidget(RegisterControl(kNoteFlag, flag), 1, 1);
    connect(flag, &QToolButton::clicked, this, [this, flag] {
        unsigned word = flag->GetColor();
        if (ChooseColorWord(this, word)) flag->SetColor(options::LightenNoteColor(word));
    });
    layout->addWidget(notes, 2, 0);
    auto* report = new QGroupBox("MarkUp Report");
    auto* rl = new QVBoxLayout(report);
    for (auto [id, caption] : {std::pair{kReportNotes, "Notes"}, std::pair{kReportText, "Text"},
                               std::pair{kReportSummary, "Annotation Summary"}}) {
        auto* box = new QCheckBox(caption);
        rl->addWidget(RegisterControl(id, box));
        // A structured binding cannot be captured by a lambda before C++20, so the id is copied
        // into a plain variable first.
        const int boxId = id;
        // clicked is not emitted when code checks a box, so the box OnReportSwitch ticks itself
        // does not call it again.
        connect(box, &QCheckBox::clicked, this, [this, boxId] { OnReportSwitch(boxId); });
    }
    layout->addWidget(report, 2, 1);
}

COptionsMarkUp::~COptionsMarkUp() = default;

// The member holds the value to store, and the three buttons are set from it together. Clicking
// the button that is already down would release it, and this call presses it again. The numbering
// is left 1, right 2, centre 3, which differs from the order on the page.
void COptionsMarkUp::SetJustification(int value) {
    m_nJustification = value;
    CheckDlgButton(kLeft, value == 1);
    CheckDlgButton(kCentre, value == 3);
    CheckDlgButton(kRight, value == 2);
}

// Moves the edit by 0.05 per step, limits the result and writes it with two decimals: "0.25" with
// step 1 becomes "0.30", and at the lower limit 0.05 a step down leaves "0.05".
void COptionsMarkUp::StepReal(int edit, int step, double low, double high) {
    if (!m_bReady) return;
    const double v = std::clamp(Number(GetDlgItemText(edit)) + 0.05 * step, low, high);
    SetDlgItemText(edit, CString(StringPrintf("%0.2lf", v)));
}

void COptionsMarkUp::ShowCloud() {
    SetDlgItemText(kCloudLabel, kCloudNames[std::clamp(m_nCloudSize, 0, 2)]);
}

// Pulls all five values from the controls and the colour member, so callers need not say which one
// changed. update() schedules the repaint instead of painting at once.
void COptionsMarkUp::RefreshArrow() {
    m_pArrow->head = m_pHead->value();
    m_pArrow->shaft = m_pShaft->value();
    m_pArrow->width = GetDlgItemInt(kLineWidth);
    m_pArrow->filled = IsDlgButtonChecked(kFilled) != 0;
    m_pArrow->colour = m_nArrowColor & 0xFFFFFF;
    m_pArrow->update();
}

// The new size depends on both the current size and the new head, so moving the slider may also
// replace a size the user typed.
void COptionsMarkUp::OnHeadMoved() {
    if (!m_bReady) return;
    SetDlgItemInt(kArrowSize, options::ArrowSizeForHead(GetDlgItemInt(kArrowSize), m_pHead->value()));
    RefreshArrow();
}

void COptionsMarkUp::OnShaftMoved() {
    if (!m_bReady) return;
    // A multi-vertex arrow is a line arrow.
    if (m_pShaft->value() > 0) CheckDlgButton(kMultiVertex, 0);
    RefreshArrow();
}

// Ticking the box sets the shaft to 0, which can lead into OnShaftMoved; a shaft of 0 leaves the
// tick alone there, so the two handlers settle. Loading must not come through here, or a stored
// shaft would be lost when the switch is set after it.
void COptionsMarkUp::OnMultiVertex() {
    if (!m_bReady) return;
    if (IsDlgButtonChecked(kMultiVertex)) m_pShaft->setValue(0);
    RefreshArrow();
}

void COptionsMarkUp::OnReportSwitch(int id) {
    // One section at least stays in the report.
    if (IsDlgButtonChecked(kReportNotes) || IsDlgButtonChecked(kReportText) ||
        IsDlgButtonChecked(kReportSummary))
        return;
    // Clearing the last box ticks another one: the summary stands in for notes or text, and notes
    // stand in for the summary.
    CheckDlgButton(id == kReportSummary ? kReportNotes : kReportSummary, 1);
}

bool COptionsMarkUp::OnInitDialog() {
    const char* s = "MarkUp Tools";
    SetJustification(std::clamp(GetProfileInt(s, "Justification", 1), 1, 3));
    GetDlgItemAs<QComboBox>(kCalloutBorder)
        ->setCurrentIndex(std::clamp(GetProfileInt(s, "Callout Border", 1), 0, 4));
    SetDlgItemText(kFluff, GetProfileString(s, "Cloud Fluff Radius", "0.25"));
    // The profile holds 5, 6 or 7 for the three cloud sizes and the page 0, 1 or 2. The default 6
    // gives 1, the medium cloud; other stored values are brought to the nearest end.
    m_nCloudSize = std::clamp(GetProfileInt(s, "Cloud Tool Font", 6) - 5, 0, 2);
    ShowCloud();
    static_cast<CColorSwatch*>(GetDlgItem(kTextForeground))
        ->SetColor(unsigned(GetProfileInt(s, "Text Foreground Color", 0)) & 0xFFFFFF);
    m_nTextBackground = unsigned(GetProfileInt(s, "Text Background Color", 0x40FFFFFF));
    static_cast<CColorSwatch*>(GetDlgItem(kTextBackground))->SetColor(m_nTextBackground & 0xFFFFFF);
    // The flag 0x40000000 means no background, so the box is its opposite. The default 0x40FFFFFF
    // shows a white swatch with the box cleared.
    CheckDlgButton(kHasBackground, (m_nTextBackground & 0x40000000u) ? 0 : 1);
    SetDlgItemText(kHeight, GetProfileString(s, "Text Height", "0.25"));
    const bool same = GetProfileInt(s, "Width equals Height", 1) != 0;
    CheckDlgButton(kWidthIsHeight, same);
    // The height has to be in its edit already, since the width is copied from there when the two
    // are equal.
    SetDlgItemText(kWidth, same ? GetDlgItemText(kHeight) : GetProfileString(s, "Text Width", "0.25"));
    // Set here as well as in the toggled handler, because a box that already has the wanted state
    // emits no toggled signal.
    GetDlgItem(kWidth)->setEnabled(!same);
    GetDlgItem(kWidthSpin)->setEnabled(!same);
    SetDlgItemText(kSpacing, GetProfileString(s, "Text Line Spacing", "1.50"));
    auto* font = GetDlgItemAs<QComboBox>(kFont);
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    const QString stored = QString::fromStdString(GetProfileString(s, "Text Font Name", "Arial").str());
    if (!families.contains(stored)) families.prepend(stored);  // kept as stored, though not installed
    font->addItems(families);
    font->setCurrentText(stored);

    // The arrow word has the head in bits 0-3, the shaft in bits 4-7 and the line width in bits
    // 16-27; bit 30 is filled and bit 31 multi-vertex. The default 0x40000087 reads as head 7,
    // shaft 8, width 0, filled and not multi-vertex.
    const int style = GetProfileInt(s, "Arrow Type", 0x40000087);
    m_pHead->setValue(style & 0xF);
    m_pShaft->setValue((style >> 4) & 0xF);
    SetDlgItemInt(kLineWidth, (style >> 16) & 0xFFF);
    CheckDlgButton(kFilled, (style & 0x40000000) ? 1 : 0);
    // Bit 31 is the sign bit of the stored int, so it is tested on the unsigned value.
    CheckDlgButton(kMultiVertex, (unsigned(style) & 0x80000000u) ? 1 : 0);
    m_nArrowColor = unsigned(GetProfileInt(s, "Arrow Color", 255));
    CheckDlgButton(kTransparent, (m_nArrowColor & 0x08000000u) ? 1 : 0);
    SetDlgItemInt(kArrowSize, GetProfileInt(s, "Arrow Size", 300));
    m_nHighlightColor = unsigned(GetProfileInt(s, "Highlight Color", 0x0866FFFF));
    static_cast<CColorSwatch*>(GetDlgItem(kHighlightCustom))->SetColor(m_nHighlightColor & 0xFFFFFF);
    // The stored size may lie outside the slider's range 10..1000. With the default -200 the
    // slider rests at 10 while the edit shows -200, and the member keeps the number for OnApply to
    // write back.
    m_nStoredHighlightSize = GetProfileInt(s, "Highlight Size", -200);
    m_pHighlight->setValue(m_nStoredHighlightSize);
    SetDlgItemInt(kHighlightSize, m_nStoredHighlightSize);
    CheckDlgButton(kReportNotes, GetProfileInt("MarkUp Report", "Notes", 1) ? 1 : 0);
    CheckDlgButton(kReportText, GetProfileInt("MarkUp Report", "Text", 1) ? 1 : 0);
    CheckDlgButton(kReportSummary, GetProfileInt("MarkUp Report", "Document Summary", 0) ? 1 : 0);

    auto* sizes = GetDlgItemAs<QComboBox>(kNoteFontSize);
    const std::vector<int> offered = options::NoteFontSizes(m_pHost ? m_pHost->ViewDeviceWidth() : 0);
    for (int size : offered) sizes->addItem(QString::number(size));
    // The stored size is capped at the last one offered, and back() is read only when the list has
    // entries. A size that is not in the list falls back to "10", and then to the first entry.
    const int note = std::min(GetProfileInt(s, "Note Font Size", 10), offered.empty() ? 10 : offered.back());
    int at = sizes->findText(QString::number(note));
    if (at < 0) at = sizes->findText("10");
    sizes->setCurrentIndex(std::max(at, 0));
    static_cast<CColorSwatch*>(GetDlgItem(kNoteFlag))
        ->SetColor(unsigned(GetProfileInt(s, "Note Flag Color", 0xA0FFFF)) & 0xFFFFFF);
    // From here on the handlers act. The preview is drawn once explicitly, as the slider handlers
    // skipped it during loading.
    m_bReady = true;
    RefreshArrow();
    return true;
}

bool COptionsMarkUp::OnApply() {
    // Without the loaded values the page would store blank edits and cleared boxes over the user's
    // settings.
    if (!m_bReady) return true;
    const char* s = "MarkUp Tools";
    WriteProfileInt(s, "Justification", m_nJustification);
    if (m_pHost && m_pHost->HasDocument()) m_pHost->RefreshTextToolCursor();
    WriteProfileInt(s, "Callout Border", GetDlgItemAs<QComboBox>(kCalloutBorder)->currentIndex());
    // The limited radius is written back to the edit first, so the page, the profile and the view
    // agree on it after Apply.
    const double fluff = options::ClampFluffRadius(Number(GetDlgItemText(kFluff)));
    SetDlgItemText(kFluff, CString(StringPrintf("%0.2lf", fluff)));
    WriteProfileString(s, "Cloud Fluff Radius", StringPrintf("%0.2lf", fluff).c_str());
    WriteProfileInt(s, "Cloud Tool Font", m_nCloudSize + 5);
    if (m_pHost && m_pHost->HasView()) m_pHost->SetCloudFluffRadius(fluff);

    WriteProfileInt(s, "Text Foreground Color",
                    int(static_cast<CColorSwatch*>(GetDlgItem(kTextForeground))->GetColor()));
    unsigned background = static_cast<CColorSwatch*>(GetDlgItem(kTextBackground))->GetColor() & 0xFFFFFF;
    // The mask leaves out the 24 colour bits and the no-background flag, which come from the
    // swatch and the check box. With 0x40FFFFFF stored and the box now ticked, the result is
    // 0x00FFFFFF.
    background |= m_nTextBackground & ~0x40FFFFFFu;  // bits the page does not edit stay
    if (!IsDlgButtonChecked(kHasBackground)) background |= 0x40000000u;
    WriteProfileInt(s, "Text Background Color", int(background));
    WriteProfileString(s, "Text Height", GetDlgItemText(kHeight).c_str());
    WriteProfileInt(s, "Width equals Height", IsDlgButtonChecked(kWidthIsHeight) ? 1 : 0);
    WriteProfileString(s, "Text Width", GetDlgItemText(kWidth).c_str());
    WriteProfileString(s, "Text Line Spacing", GetDlgItemText(kSpacing).c_str());
    WriteProfileString(s, "Text Font Name",
                       GetDlgItemAs<QComboBox>(kFont)->currentText().toStdString().c_str());

    // Starts from the colour alone and adds only the transparent flag, so that flag follows the
    // check box and not the word that was loaded.
    unsigned colour = m_nArrowColor & 0xFFFFFF;
    if (IsDlgButtonChecked(kTransparent)) colour |= 0x08000000u;
    WriteProfileInt(s, "Arrow Color", int(colour));
    WriteProfileInt(s, "Arrow Size", std::clamp(GetDlgItemInt(kArrowSize), 4, 4095));
    // Only the host knows how to pack the arrow word. Without one the stored arrow type is left as
    // it was, though the arrow's colour and size are still written.
    if (m_pHost)
        WriteProfileInt(
            s, "Arrow Type",
            m_pHost->PackArrowStyle(m_pHead->value(), m_pShaft->value(),
                                    std::clamp(GetDlgItemInt(kLineWidth), 0, 4095),
                                    IsDlgButtonChecked(kMultiVertex) != 0, IsDlgButtonChecked(kFilled) != 0));
    WriteProfileInt(s, "Highlight Color", int(m_nHighlightColor));
    // A stored size stays as it was unless the user moved the slider or typed one.
    WriteProfileInt(s, "Highlight Size",
                    m_bHighlightSizeTouched ? GetDlgItemInt(kHighlightSize) : m_nStoredHighlightSize);
    WriteProfileInt("MarkUp Report", "Notes", IsDlgButtonChecked(kReportNotes) ? 1 : 0);
    WriteProfileInt("MarkUp Report", "Text", IsDlgButtonChecked(kReportText) ? 1 : 0);
    // One box stands for three keys that are always stored alike; OnInitDialog reads back only
    // "Document Summary".
    const int summary = IsDlgButtonChecked(kReportSummary) ? 1 : 0;
    for (const char* key : {"Document Summary", "Page Summary", "Layer Summary"})
        WriteProfileInt("MarkUp Report", key, summary);
    WriteProfileInt(s, "Note Font Size", GetDlgItemAs<QComboBox>(kNoteFontSize)->currentText().toInt());
    WriteProfileInt(s, "Note Flag Color", int(static_cast<CColorSwatch*>(GetDlgItem(kNoteFlag))->GetColor()));
    // The page has no control for this colour. Reading and rewriting it keeps a stored value and
    // puts the default 0xCCFFFF into the profile when there is none.
    WriteProfileInt(s, "Note Body Color", GetProfileInt(s, "Note Body Color", 0xCCFFFF));
    return true;
}
