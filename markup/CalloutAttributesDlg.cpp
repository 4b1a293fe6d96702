/*
 * Edits the look of a callout, meaning its text, border, leader and arrowhead, in one of two
 * modes. When IsEditing() holds, changes go straight to the entity's blocks through ApplyText,
 * ApplyBorder and ApplyArrow, and Cancel restores a copy taken at opening. Otherwise the dialog
 * edits a layer's defaults, which are written only in OnOK. In both modes UpdateData moves values
 * between widgets and members, and m_bFilling silences the change handlers while the widgets are
 * being filled.
 */
#include "markup/CalloutAttributesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "markup/EnterTextDlg.h"
#include "markup/LayerRules.h"
#include "markup/MarkupControls.h"
#include "markup/TextMacros.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {

CString Shown(double v, const char* format) {
    char t[64];
    std::snprintf(t, sizeof t, format, v);
    return CString(t);
}

// strtod yields 0 for empty or non-numeric text and stops at the first character it cannot use, so
// "1.5abc" reads as 1.5.
double Number(const CString& text) {
    return std::strtod(text.str().c_str(), nullptr);
}

// Flag bits that share a word with the 24-bit background colour, so code changing the colour has
// to preserve them and code reading it has to mask them off.
constexpr unsigned kNoBorderFlag = 0x80000000u;
constexpr unsigned kNoBackground = 0x40000000u;
constexpr unsigned kBoxBorder = 0x4000000u;

// Clears both border bits and sets the box bit for border 1 only; clouds get neither, as they are
// made through UpdateBorder. The no-background bit survives. For example 0x80FFFFFF with border 1
// becomes 0x04FFFFFF.
unsigned BorderedBackground(unsigned word, int border) {
    word &= ~(kNoBorderFlag | kBoxBorder);
    return border == 1 ? word | kBoxBorder : word;
}

}  // namespace

// Defined where CEntity is a complete type, which std::unique_ptr needs in order to delete
// m_original.
CEditCalloutAttributesDlg::~CEditCalloutAttributesDlg() = default;

// The order matters: build and register the controls, load the members from the callout or the
// layer, show them, and only then connect the handlers, so the first fill cannot trigger an edit.
bool CEditCalloutAttributesDlg::OnInitDialog() {
    setWindowTitle("Edit Callout Attributes");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setEnabled(IsEditing());
    text->setFixedHeight(60);
    layout->addWidget(RegisterControl(kText, text));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Into the grid it is given: the text's grid and the arrow's each hold their own rows.
    auto number = [this](QGridLayout* into, int row, int column, const char* label, int edit, int spin) {
        into->addWidget(new QLabel(label, this), row, column);
        auto* line = new QHBoxLayout;
        auto* e = new QLineEdit(this);
        e->setFixedWidth(64);
        auto* s = new CSpinButton(this);
        line->addWidget(RegisterControl(edit, e));
        line->addWidget(RegisterControl(spin, s));
        into->addLayout(line, row, column + 1);
        return std::pair<QLineEdit*, CSpinButton*>(e, s);
    };
    auto [height, heightSpin] = number(grid, 0, 0, "Height:", kHeight, kHeightSpin);
    auto [width, widthSpin] = number(grid, 1, 0, "Width:", kWidth, kWidthSpin);
    auto [spacing, spacingSpin] = number(grid, 2, 0, "Spacing:", kSpacing, kSpacingSpin);
    auto* same = new QCheckBox("Width = Height", this);
    grid->addWidget(RegisterControl(kWidthEqualsHeight, same), 3, 1);
    grid->addWidget(new QLabel("Foreground", this), 4, 0);
    grid->addWidget(RegisterControl(kTextColor, new CColorSwatch(this)), 4, 1);
    grid->addWidget(RegisterControl(kBackgroundOn, new QCheckBox("Background", this)), 5, 0);
    grid->addWidget(RegisterControl(kBackColor, new CColorSwatch(this)), 5, 1);
    grid->addWidget(new QLabel("Callout Border", this), 6, 0);
    auto* border = new QComboBox(this);
    for (const char* b : {"None", "Box", "Small Cloud", "Medium Cloud", "Large Cloud"}) border->addItem(b);
    grid->addWidget(RegisterControl(kBorder, border), 6, 1);
    grid->addWidget(new QLabel("Font", this), 7, 0);
    auto* font = new QComboBox(this);
    grid->addWidget(RegisterControl(kFont, font), 7, 1);
    auto* styles = new QHBoxLayout;
    for (auto [id, label] : {std::pair<int, const char*>{kBold, "B"}, {kItalic, "I"}, {kUnderline, "U"}}) {
        auto* b = new QPushButton(label, this);
        b->setCheckable(true);
        b->setEnabled(IsEditing());
        b->setVisible(IsEditing());
        styles->addWidget(RegisterControl(id, b));
    }
    layout->addLayout(styles);

    auto* arrow = new QGridLayout;
    layout->addLayout(arrow);
    arrow->addWidget(new QLabel("Head Size", this), 0, 0);
    auto* head = new QSlider(Qt::Horizontal, this);
    head->setRange(0, 15);
    arrow->addWidget(RegisterControl(kHead, head), 0, 1);
    auto [lineWidth, lineWidthSpin] = number(arrow, 1, 0, "Line Width", kLineWidth, kLineWidthSpin);
    auto [size, sizeSpin] = number(arrow, 2, 0, "Arrow Size", kArrowSize, kArrowSizeSpin);
    arrow->addWidget(RegisterControl(kFilled, new QCheckBox("Filled", this)), 3, 0);
    arrow->addWidget(RegisterControl(kTransparent, new QCheckBox("Transparent", this)), 3, 1);
    arrow->addWidget(new QLabel("Arrow Color", this), 4, 0);
    arrow->addWidget(RegisterControl(kArrowColor, new CColorSwatch(this)), 4, 1);
    layout->addLayout(MakeOkCancelRow());

    // Every face name once, sorted; a face the layer names that is not installed is kept.
    QStringList faces = QFontDatabase::families();
    faces.removeDuplicates();
    faces.sort(Qt::CaseInsensitive);
    font->addItems(faces);
    // A face missing from the list would make findText return -1 and leave the combo without a
    // selection; the next UpdateData(true) would then overwrite m_font with an empty name.
    const QString own = QString::fromUtf8(m_font.c_str());
    if (font->findText(own, Qt::MatchExactly) < 0) font->insertItem(0, own);

    if (IsEditing()) {
        if (m_pLayer) TakeLayerLook();
        // Taken after the layer's look, so that Cancel returns to it.
        m_original = std::make_unique<CEntity>(*m_pEntity);
        ReadEntity();
        // Checked again because ReadEntity has just replaced m_font with the callout's own face.
        if (font->findText(QString::fromUtf8(m_font.c_str()), Qt::MatchExactly) < 0)
            font->insertItem(0, QString::fromUtf8(m_font.c_str()));
        text->setPlainText(QString::fromUtf8(m_text.c_str()));
        ShowStyleButtons();
    } else if (m_pLayer) {
        const CLayer& l = *m_pLayer;
        m_bWidthEqualsHeight = l.GetFlagAttribute(kAttrWidthEqualsHeight);
        m_height = l.GetSizeAttribute(kAttrTextHeight);
        // With the flag set, the layer's stored width is ignored in favour of the height.
        m_width = m_bWidthEqualsHeight ? m_height : l.GetSizeAttribute(kAttrTextWidth);
        m_spacing = l.GetSizeAttribute(kAttrLineSpacing);
        m_nTextColor = unsigned(l.GetColorAttribute(kAttrTextColor));
        const unsigned back = unsigned(l.GetColorAttribute(kAttrTextBackground));
        m_bBackground = !(back & 0x40000000u);
        m_nBackColor = back & 0xFFFFFFu;
        m_font = l.GetTextAttribute(kAttrFontName);
        if (font->findText(QString::fromUtf8(m_font.c_str()), Qt::MatchExactly) < 0)
            font->insertItem(0, QString::fromUtf8(m_font.c_str()));
        // The border choice is kept in the profile and not in the layer. The clamp keeps a stored
        // number within the combo's five entries, 0 to 4.
        m_nBorder = std::clamp(GetProfileInt("MarkUp Tools", "Callout Border", 1), 0, 4);
        // The arrow type is a packed word read through the colour accessor: head in bits 0 to 3,
        // line width in bits 16 to 27, filled in bit 30. For example 0x80020007 gives head 7,
        // width 2, not filled.
        const unsigned style = unsigned(l.GetColorAttribute(kAttrArrowType));
        m_nHead = int(style & 0xF);
        m_nLineWidth = int(style >> 16 & 0xFFF);
        m_bFilled = style & 0x40000000u;
        m_nArrowColor = unsigned(l.GetColorAttribute(kAttrArrowColor));
        m_bTransparent = m_nArrowColor & 0x8000000u;
        m_nArrowSize = l.GetColorAttribute(kAttrArrowSize);
    }
    UpdateData(false);
    m_bInitialized = true;

    // The inner lambda keeps a reference to value after read returns. That works because each
    // caller passes a member of the dialog; a local variable would dangle.
    auto read = [this](QLineEdit* e, double& value) {
        connect(e, &QLineEdit::textEdited, this, [this, &value](const QString& t) {
            if (m_bFilling) return;
            UpdateData(true);
            value = Number(CString(t.toStdString()));
        });
    };
    read(height, m_height);
    read(width, m_width);
    read(spacing, m_spacing);
    if (IsEditing()) {
        // textChanged, unlike textEdited, also fires when code sets the text. Spin relies on this
        // to get its steps applied to the callout, while fills made under m_bFilling are ignored.
        connect(height, &QLineEdit::textChanged, this, [this](const QString& t) {
            if (m_bFilling) return;
            UpdateData(true);
            if (m_bWidthEqualsHeight) {
                m_width = m_height;
                // Without the guard, copying the text into the width field would run that field's
                // handler and apply the text a second time.
                m_bFilling = true;
                SetDlgItemText(kWidth, CString(t.toStdString()));
                m_bFilling = false;
            }
            // The text's anchor depends on the height, so a new height also places the text again;
            // width and spacing changes pass false and leave the anchor alone.
            ApplyText(true);
        });
        for (QLineEdit* e : {width, spacing})
            connect(e, &QLineEdit::textChanged, this, [this] {
                if (m_bFilling) return;
                UpdateData(true);
                ApplyText(false);
            });
        // Editing the text changes its frame, and the leader ends on that frame, so the border
        // step runs to lay out the text and move the leader's end.
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
            if (m_bFilling) return;
            m_text = text->toPlainText().toStdString();
            m_pText->SetText(m_text);
            ApplyBorder();
        });
        connect(font, &QComboBox::currentIndexChanged, this, [this] {
            if (m_bFilling) return;
            UpdateData(true);
            ApplyText(false);
        });
        for (int id : {kBold, kItalic, kUnderline})
            connect(GetDlgItemAs<QPushButton>(id), &QPushButton::clicked, this, [this, id] {
                // Bold, italic and underline have no member in the dialog: the text block holds
                // the state and the buttons are redrawn from it. Only a weight of exactly 400
                // turns into 700; other weights return to 400.
                if (id == kBold) m_pText->SetWeight(m_pText->GetWeight() == 400 ? 700 : 400);
                if (id == kItalic) m_pText->SetItalic(!m_pText->IsItalic());
                if (id == kUnderline) m_pText->SetUnderline(!m_pText->IsUnderline());
                ShowStyleButtons();
                ApplyText(false);
            });
        connect(GetDlgItemAs<QCheckBox>(kBackgroundOn), &QCheckBox::clicked, this, [this] {
            UpdateData(true);
            ApplyText(false);
        });
        for (int id : {kFilled, kTransparent})
            connect(GetDlgItemAs<QCheckBox>(id), &QCheckBox::clicked, this, [this] {
                UpdateData(true);
                ApplyArrow();
            });
        connect(head, &QSlider::valueChanged, this, [this] {
            if (m_bFilling) return;
            UpdateData(true);
            ApplyArrow();
        });
        for (QLineEdit* e : {lineWidth, size})
            connect(e, &QLineEdit::textChanged, this, [this] {
                if (m_bFilling) return;
                UpdateData(true);
                ApplyArrow();
            });
    }
    connect(border, &QComboBox::currentIndexChanged, this, [this] {
        // Without a callout the choice simply stays in the combo until OnOK reads it.
        if (!m_bFilling && IsEditing()) ApplyBorder();
    });
    connect(heightSpin, &CSpinButton::Stepped, this, [this](int s) { Spin(kHeight, m_height, s); });
    connect(widthSpin, &CSpinButton::Stepped, this, [this](int s) { Spin(kWidth, m_width, s); });
    connect(spacingSpin, &CSpinButton::Stepped, this, [this](int s) { Spin(kSpacing, m_spacing, s); });
    // The height's text is copied before UpdateData(false), which then disables the width
    // controls. The text is placed again only when the box was ticked.
    connect(same, &QCheckBox::clicked, this, [this](bool on) {
        UpdateData(true);
        if (on) {
            SetDlgItemText(kWidth, GetDlgItemText(kHeight));
            m_width = m_height;
        }
        UpdateData(false);
        if (IsEditing()) ApplyText(on);
    });
    connect(sizeSpin, &CSpinButton::Stepped, this, [this](int s) {
        UpdateData(true);
        // The minimum for the head comes first and the clamp last, so the result lies between 4
        // and 4095 whatever the minimum rule returns.
        m_nArrowSize = std::clamp(ApplyMinimumHead(m_nArrowSize + s, m_nHead), 4, 4095);
        UpdateData(false);
        if (IsEditing()) ApplyArrow();
    });
    connect(lineWidthSpin, &CSpinButton::Stepped, this, [this](int s) {
        UpdateData(true);
        m_nLineWidth = ClampArrowLineWidth(m_nLineWidth + s);
        UpdateData(false);
        if (IsEditing()) ApplyArrow();
    });
    for (const auto& [id, field] : {std::pair<int, unsigned*>{kTextColor, &m_nTextColor},
                                    {kBackColor, &m_nBackColor},
                                    {kArrowColor, &m_nArrowColor}}) {
        unsigned* member = field;  // a copy: clang 14 cannot capture a structured binding
        // The member's address tells the three swatches apart. The chosen word replaces the whole
        // member, dropping its flag bits, which is harmless to transparency and background since
        // those live in their own booleans.
        connect(GetDlgItemAs<CColorSwatch>(id), &QToolButton::clicked, this, [this, member] {
            // Reads pending edits first, because the UpdateData(false) below rewrites all the
            // fields from the members.
            UpdateData(true);
            unsigned word = *member & 0xFFFFFFu;
            if (!ChooseColorWord(this, word)) return;
            *member = word;
            // Picking a background colour also switches the background on, so that the choice is
            // visible.
            if (member == &m_nBackColor) m_bBackground = true;
            UpdateData(false);
            if (!IsEditing()) return;
            if (member == &m_nArrowColor)
                ApplyArrow();
            else
                ApplyText(false);
        });
    }
    if (IsEditing()) {
        // Brings the text's border bits, the leader's end and the border shape into line with the
        // loaded values before the user changes anything.
        ApplyBorder();
        // Out of the way of the text.
        const QRect view = m_pView->ViewScreenRect();
        // Screen y grows downwards, so a small y means the text is near the top and the dialog
        // goes to the bottom left; otherwise it goes to the top left. With a dialog 400 high, an
        // anchor at y 300 is below the limit of 410 and sends it to the bottom.
        if (m_anchorWindow.y() < QWidget::height() + 10)
            move(view.left() + 2, view.bottom() - QWidget::height() - 2);
        else
            move(view.left() + 2, view.top() + 2);
    }
    return true;
}

// Gives the callout the layer's look. The text is laid out before it is placed at the leader's
// end, and the arrow is rebuilt last, once its style, colour and size are set. Needs a non-null
// m_pLayer.
void CEditCalloutAttributesDlg::TakeLayerLook() {
    const CLayer& l = *m_pLayer;
    CTextBlock& t = *m_pText;
    t.SetCharHeight(l.GetSizeAttribute(kAttrTextHeight));
    t.SetCharWidth(l.GetSizeAttribute(kAttrTextWidth));
    t.SetLineSpacing(l.GetSizeAttribute(kAttrLineSpacing));
    t.SetForegroundColor(l.GetColorAttribute(kAttrTextColor));
    t.SetFontName(l.GetTextAttribute(kAttrFontName));
    const int border = std::clamp(GetProfileInt("MarkUp Tools", "Callout Border", 1), 0, 4);
    t.SetBackgroundColor(int(BorderedBackground(unsigned(l.GetColorAttribute(kAttrTextBackground)), border)));
    m_nBorder = border;
    m_pView->LayOutText(t);
    PlaceTextAtLeaderEnd();
    m_pArrow->SetArrowStyle(l.GetColorAttribute(kAttrArrowType));
    m_pLeader->SetStrokeColor(l.GetColorAttribute(kAttrArrowColor));
    // Arrow sizes are divided by the image resolution and multiplied by the page scale to reach
    // the block's units: 300 at resolution 150 and scale 72 gives 144. A resolution that is not
    // positive counts as 1, which avoids a division by zero. ReadEntity does the reverse.
    const double res = m_pView->ImageResolution();
    m_pArrow->SetArrowSize(l.GetColorAttribute(kAttrArrowSize) / (res > 0 ? res : 1.0) *
                           m_pView->PageScale());
    m_pView->RebuildArrow(*m_pArrow, *m_pLeader);
}

void CEditCalloutAttributesDlg::ReadEntity() {
    const CTextBlock& t = *m_pText;
    // The members get the text with its macros expanded; the block keeps its own text until the
    // user edits the box.
    m_text = ExpandTextMacros(t.GetText()).text;
    const unsigned back = unsigned(t.GetBackgroundColor());
    m_bBackground = !(back & kNoBackground);
    m_nBackColor = back & 0xFFFFFFu;
    m_nTextColor = unsigned(t.GetForegroundColor());
    m_bFilled = m_pLeader->GetFill();
    m_nArrowColor = unsigned(m_pLeader->GetStrokeColor());
    m_bTransparent = m_nArrowColor & 0x8000000u;
    m_font = t.GetFontName();
    // The sign selects the conversion. For example -16.25 with an output scale of 0.5 gives 16.25
    // / 1.625 * 0.5 = 5, while a positive height is taken as it is.
    const double h = t.GetCharHeight();
    // A negative height is a height in pixels.
    m_height = h < 0 ? std::abs(h / 1.625 * m_pView->OutputScale()) : h;
    m_width = t.GetCharWidth();
    m_spacing = t.GetLineSpacing();
    // Compares with the block's raw height and not the converted m_height, because both raw values
    // are in the same form. A width of 0 also counts as equal to the height.
    m_bWidthEqualsHeight = t.GetCharWidth() == h || t.GetCharWidth() == 0;
    if (m_bWidthEqualsHeight) m_width = m_height;
    const double scale = m_pView->PageScale();
    m_nArrowSize = int(m_pArrow->GetArrowSize() * m_pView->ImageResolution() / (scale != 0 ? scale : 1.0));
    const unsigned style = unsigned(m_pArrow->GetArrowStyle());
    m_nHead = int(style & 0xF);
    m_nLineWidth = int(style >> 16 & 0xFFF);
    // For an existing callout the border comes from the entity's shape code, not from the profile
    // setting used for layer defaults.
    m_nBorder = BorderIndexForShape(m_pEntity->GetShapeCode());
}

// Puts the text beyond the leader's last point L, on the side the leader is heading, judged from
// the point P before it. With L.x 100, height 10, the box bit set and no margin, the anchor x is
// 90 for a leader going left and 110 otherwise; without the box bit it is 95 or 105. Subtracting
// half the height from y centres the line on L. Fewer than two points give no direction, so
// nothing moves.
void CEditCalloutAttributesDlg::PlaceTextAtLeaderEnd() {
    CTextBlock& t = *m_pText;
    const int n = m_pArrow->GetPointCount();
    if (n < 2) return;
    // Room for a border shape is added only if the entity already has a shape block.
    const double margin = m_pEntity->GetShapeBlock(false) ? std::abs(m_pView->TextFontHeight(t)) : 0.0;
    const double factor = unsigned(t.GetBackgroundColor()) & kBoxBorder ? 1.0 : 0.5;
    const CVector3 L = m_pArrow->GetPoint(n - 1), P = m_pArrow->GetPoint(n - 2);
    const double h = t.GetCharHeight();
    if (L.x - P.x < 0) {
        t.SetAnchor(CVector3(L.x - (h * factor + margin), L.y - h / 2, L.z));
        t.SetJustification(2);
    } else {
        t.SetAnchor(CVector3(L.x + h * factor + margin, L.y - h / 2, L.z));
        t.SetJustification(1);
    }
    // The anchor and justification have changed, so the layout made earlier no longer fits.
    m_pView->LayOutText(t);
}

void CEditCalloutAttributesDlg::ApplyBorder() {
    // Repainted before and after the change, so that both the area the callout leaves and the one
    // it takes up are redrawn.
    m_pView->RepaintCallout(*m_pEntity);
    UpdateData(true);
    CTextBlock& t = *m_pText;
    t.SetBackgroundColor(int(BorderedBackground(unsigned(t.GetBackgroundColor()), m_nBorder)));
    const bool cloud = m_nBorder >= 2;
    // Must come before GetFrame is read below, since the leader's end is taken from the frame.
    m_pView->LayOutText(t);
    const int n = m_pArrow->GetPointCount();
    if (n >= 2) {
        CVector3 L = m_pArrow->GetPoint(n - 1);
        const CVector3 P = m_pArrow->GetPoint(n - 2);
        // Snaps the leader's end to the frame side that faces the previous point, so the leader
        // does not run through the text. The y value is kept.
        L.x = P.x >= L.x ? t.GetFrame()[2].x : t.GetFrame()[0].x;
        if (cloud) {
            const double margin = std::abs(m_pView->CloudMargin(*m_pEntity, t.GetCharHeight() / 4,
                                                                ShapeForBorderIndex(m_nBorder, false)));
            // Pulls the end back towards P by the cloud's margin. With dx 30, dy 40 and margin 5,
            // d is 50 and the end moves by 3 and 4. When both points coincide d is 0 and the step
            // is skipped, avoiding a division by zero.
            const double dx = P.x - L.x, dy = P.y - L.y, d = std::hypot(dx, dy);
            if (d > 0) L.x += dx / d * margin, L.y += dy / d * margin;
        }
        m_pArrow->SetPoint(n - 1, L.x, L.y, L.z);
    }
    UpdateData(false);
    m_pView->UpdateBorder(*m_pEntity, cloud, ShapeForBorderIndex(m_nBorder, false));
    m_pView->RepaintCallout(*m_pEntity);
}

// Pushes the text members into the block; callers run UpdateData(true) first or have just set the
// members. The place argument asks for a new anchor at the leader's end.
void CEditCalloutAttributesDlg::ApplyText(bool place) {
    CTextBlock& t = *m_pText;
    t.SetCharHeight(m_height);
    t.SetCharWidth(m_bWidthEqualsHeight ? m_height : m_width);
    t.SetLineSpacing(m_spacing);
    t.SetForegroundColor(int(m_nTextColor));
    const unsigned old = unsigned(t.GetBackgroundColor());
    // Keeps the old word's top byte, and with it the border bits, while replacing the colour. Old
    // 0x04FFFFFF with colour 0x00FF00 and the background off becomes 0x4400FF00.
    unsigned word = (old & 0xFF000000u) | (m_nBackColor & 0xFFFFFFu);
    word = m_bBackground ? word & ~kNoBackground : word | kNoBackground;
    t.SetBackgroundColor(int(word));
    t.SetFontName(m_font);
    m_pView->LayOutText(t);
    if (place) PlaceTextAtLeaderEnd();
    m_pView->UpdateBorder(*m_pEntity, m_nBorder >= 2, ShapeForBorderIndex(m_nBorder, false));
    m_pView->RepaintCallout(*m_pEntity);
}

void CEditCalloutAttributesDlg::ApplyArrow() {
    // Bit 31 is set regardless of the old style and the shaft bits stay 0. Head 7, width 2 and
    // filled give 0xC0020007.
    unsigned style = unsigned(m_nHead & 0xF) | unsigned(m_nLineWidth & 0xFFF) << 16 | 0x80000000u;
    if (m_bFilled) style |= 0x40000000u;
    m_pArrow->SetArrowStyle(int(style));
    const double res = m_pView->ImageResolution();
    m_pArrow->SetArrowSize(m_nArrowSize / (res > 0 ? res : 1.0) * m_pView->PageScale());
    const int colour = int((m_nArrowColor & 0xFFFFFFu) | (m_bTransparent ? 0x8000000u : 0u));
    // The cast gives both list elements one type, which the braced list needs for its type to be
    // deduced.
    for (CPointListBlock* b : {static_cast<CPointListBlock*>(m_pArrow), m_pLeader}) {
        b->SetStrokeColor(colour);
        b->SetFillColor(colour);
        b->SetFilled(m_bFilled);
    }
    // The head is drawn without an outline and the line width goes to the leader, negated: a width
    // of 3 is stored as -3. RebuildArrow follows once both blocks have their new values.
    m_pArrow->SetStroked(false);
    m_pLeader->SetStrokeWidth(-m_nLineWidth);
    m_pView->RebuildArrow(*m_pArrow, *m_pLeader);
    m_pView->RepaintCallout(*m_pEntity);
}

void CEditCalloutAttributesDlg::ShowStyleButtons() {
    auto set = [this](int id, bool on) { GetDlgItemAs<QPushButton>(id)->setChecked(on); };
    set(kBold, m_pText->GetWeight() >= 700);
    set(kItalic, m_pText->IsItalic());
    set(kUnderline, m_pText->IsUnderline());
}

void CEditCalloutAttributesDlg::Spin(int edit, double& value, int step) {
    // value refers to a member that this call reloads from its field, so the step starts from what
    // the user last typed.
    UpdateData(true);
    // One step is 0.01 and the floor is 0.01, so stepping down from 0.01 leaves it there.
    value = std::max(0.01, value + step * 0.01);
    // Set outside m_bFilling on purpose: in editing mode the field's textChanged handler then
    // applies the step to the callout. The later UpdateData(false) is silent.
    SetDlgItemText(edit, Shown(value, "%0.2lf"));
    // Needed for layer defaults, where no textChanged handler is connected to carry the height
    // over to the width.
    if (edit == kHeight && m_bWidthEqualsHeight) m_width = m_height;
    UpdateData(false);
}

bool CEditCalloutAttributesDlg::UpdateData(bool save) {
    auto on = [this](int id) { return IsDlgButtonChecked(id) == BST_CHECKED; };
    if (save) {
        m_height = Number(GetDlgItemText(kHeight));
        m_width = Number(GetDlgItemText(kWidth));
        m_spacing = Number(GetDlgItemText(kSpacing));
        m_bWidthEqualsHeight = on(kWidthEqualsHeight);
        m_bBackground = on(kBackgroundOn);
        m_bFilled = on(kFilled);
        m_bTransparent = on(kTransparent);
        // A combo without a selection reports -1, which is taken as entry 0.
        m_nBorder = std::max(0, GetDlgItemAs<QComboBox>(kBorder)->currentIndex());
        m_font = GetDlgItemAs<QComboBox>(kFont)->currentText().toStdString();
        m_nHead = GetDlgItemAs<QSlider>(kHead)->value();
        m_nLineWidth = ClampArrowLineWidth(ParseTypedWidth(GetDlgItemText(kLineWidth).str()));
        m_nArrowSize = std::clamp(ParseTypedWidth(GetDlgItemText(kArrowSize).str()), 4, 4095);
        return true;
    }
    // Setting the combos, sliders and fields emits their change signals at once. Without this flag
    // a handler would read half-filled widgets back into the members and apply them to the
    // callout.
    m_bFilling = true;
    auto tick = [this](int id, bool v) { CheckDlgButton(id, v ? BST_CHECKED : BST_UNCHECKED); };
    SetDlgItemText(kHeight, Shown(m_height, "%0.4lg"));
    SetDlgItemText(kWidth, Shown(m_width, "%0.4lg"));
    SetDlgItemText(kSpacing, Shown(m_spacing, "%0.4lg"));
    tick(kWidthEqualsHeight, m_bWidthEqualsHeight);
    EnableDlgItem(kWidth, !m_bWidthEqualsHeight);
    EnableDlgItem(kWidthSpin, !m_bWidthEqualsHeight);
    tick(kBackgroundOn, m_bBackground);
    tick(kFilled, m_bFilled);
    tick(kTransparent, m_bTransparent);
    GetDlgItemAs<CColorSwatch>(kTextColor)->SetColor(m_nTextColor & 0xFFFFFFu);
    GetDlgItemAs<CColorSwatch>(kBackColor)->SetColor(m_nBackColor & 0xFFFFFFu);
    GetDlgItemAs<CColorSwatch>(kArrowColor)->SetColor(m_nArrowColor & 0xFFFFFFu);
    GetDlgItemAs<QComboBox>(kBorder)->setCurrentIndex(m_nBorder);
    auto* font = GetDlgItemAs<QComboBox>(kFont);
    font->setCurrentIndex(font->findText(QString::fromUtf8(m_font.c_str()), Qt::MatchExactly));
    GetDlgItemAs<QSlider>(kHead)->setValue(m_nHead);
    SetDlgItemInt(kLineWidth, m_nLineWidth);
    SetDlgItemInt(kArrowSize, m_nArrowSize);
    m_bFilling = false;
    return true;
}

void CEditCalloutAttributesDlg::OnOK() {
    // The handlers have already applied the edits to the callout, so accepting has nothing left to
    // write.
    if (IsEditing()) {
        CDialog::OnOK();
        return;
    }
    // A locked layer keeps its attributes; the user is told, and the dialog does not report OK.
    if (m_pLayer && m_pLayer->HasPassword()) {
        CUiService::Instance().MessageBox("This layer is locked: its callout attributes were not changed.",
                                          MB_OK | MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return;
    }
    if (m_pLayer) {
        UpdateData(true);
        CLayer& l = *m_pLayer;
        l.SetSizeAttribute(kAttrTextHeight, m_height);
        l.SetSizeAttribute(kAttrTextWidth, m_width);
        l.SetSizeAttribute(kAttrLineSpacing, m_spacing);
        l.SetFlagAttribute(kAttrWidthEqualsHeight, m_bWidthEqualsHeight);
        l.SetColorAttribute(kAttrTextColor, int(m_nTextColor));
        // Only the colour and the no-background bit are stored. The border goes to the profile
        // below, and TakeLayerLook combines the two again for a callout.
        l.SetColorAttribute(kAttrTextBackground,
                            int((m_nBackColor & 0xFFFFFFu) | (m_bBackground ? 0u : 0x40000000u)));
        l.SetTextAttribute(kAttrFontName, m_font);
        WriteProfileInt("MarkUp Tools", "Callout Border", m_nBorder);
        l.SetColorAttribute(kAttrArrowColor,
                            int((m_nArrowColor & 0xFFFFFFu) | (m_bTransparent ? 0x8000000u : 0u)));
        l.SetColorAttribute(kAttrArrowSize, m_nArrowSize);
        // The dialog does not show the shaft size or bit 31, so both are carried over from the old
        // word. Old 0x80000085 with head 7, width 2 and filled becomes 0xC0020087.
        const unsigned old = unsigned(l.GetColorAttribute(kAttrArrowType));
        unsigned style = unsigned(m_nHead & 0xF) | (old & 0xF0u) | unsigned(m_nLineWidth & 0xFFF) << 16 |
                         (old & 0x80000000u);
        if (m_bFilled) style |= 0x40000000u;
        l.SetColorAttribute(kAttrArrowType, int(style));
    }
    CDialog::OnOK();
}

// Only editing mode has something to undo, since layer defaults are not written before OnOK.
void CEditCalloutAttributesDlg::OnCancel() {
    if (IsEditing() && m_original) {
        // The callout goes back whole, so its saved form is what it was when the dialog opened.
        m_pView->RepaintCallout(*m_pEntity);
        m_pEntity->CopyFrom(*m_original);
        // These pointers were obtained before the entity's content was replaced, so they are
        // cleared and must not be used from here on.
        m_pText = nullptr;
        m_pLeader = nullptr;
        m_pArrow = nullptr;
        m_pView->RepaintCallout(*m_pEntity);
    }
    CDialog::OnCancel();
}
