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

#include "markup/LayerRules.h"
#include "markup/MarkupControls.h"
#include "model/library/Layer.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {

CString Shown(double v, const char* format) {
    char t[64];
    std::snprintf(t, sizeof t, format, v);
    return CString(t);
}

double Number(const CString& text) {
    return std::strtod(text.str().c_str(), nullptr);
}

}  // namespace

bool CEditCalloutAttributesDlg::OnInitDialog() {
    setWindowTitle("Edit Callout Attributes");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setEnabled(false);
    text->setFixedHeight(60);
    layout->addWidget(RegisterControl(kText, text));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    auto number = [this, grid](int row, int column, const char* label, int edit, int spin) {
        grid->addWidget(new QLabel(label, this), row, column);
        auto* line = new QHBoxLayout;
        auto* e = new QLineEdit(this);
        e->setFixedWidth(64);
        auto* s = new CSpinButton(this);
        line->addWidget(RegisterControl(edit, e));
        line->addWidget(RegisterControl(spin, s));
        grid->addLayout(line, row, column + 1);
        return std::pair<QLineEdit*, CSpinButton*>(e, s);
    };
    auto [height, heightSpin] = number(0, 0, "Height:", kHeight, kHeightSpin);
    auto [width, widthSpin] = number(1, 0, "Width:", kWidth, kWidthSpin);
    auto [spacing, spacingSpin] = number(2, 0, "Spacing:", kSpacing, kSpacingSpin);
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
        b->setEnabled(false);
        b->hide();
        styles->addWidget(RegisterControl(id, b));
    }
    layout->addLayout(styles);

    auto* arrow = new QGridLayout;
    layout->addLayout(arrow);
    arrow->addWidget(new QLabel("Head Size", this), 0, 0);
    auto* head = new QSlider(Qt::Horizontal, this);
    head->setRange(0, 15);
    arrow->addWidget(RegisterControl(kHead, head), 0, 1);
    grid = arrow;
    auto [lineWidth, lineWidthSpin] = number(1, 0, "Line Width", kLineWidth, kLineWidthSpin);
    auto [size, sizeSpin] = number(2, 0, "Arrow Size", kArrowSize, kArrowSizeSpin);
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
    const QString own = QString::fromUtf8(m_font.c_str());
    if (font->findText(own, Qt::MatchExactly) < 0) font->insertItem(0, own);

    if (m_pLayer) {
        const CLayer& l = *m_pLayer;
        m_bWidthEqualsHeight = l.GetFlagAttribute(kAttrWidthEqualsHeight);
        m_height = l.GetSizeAttribute(kAttrTextHeight);
        m_width = m_bWidthEqualsHeight ? m_height : l.GetSizeAttribute(kAttrTextWidth);
        m_spacing = l.GetSizeAttribute(kAttrLineSpacing);
        m_nTextColor = unsigned(l.GetColorAttribute(kAttrTextColor));
        const unsigned back = unsigned(l.GetColorAttribute(kAttrTextBackground));
        m_bBackground = !(back & 0x40000000u);
        m_nBackColor = back & 0xFFFFFFu;
        m_font = l.GetTextAttribute(kAttrFontName);
        if (font->findText(QString::fromUtf8(m_font.c_str()), Qt::MatchExactly) < 0)
            font->insertItem(0, QString::fromUtf8(m_font.c_str()));
        m_nBorder = std::clamp(GetProfileInt("MarkUp Tools", "Callout Border", 1), 0, 4);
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
    connect(heightSpin, &CSpinButton::Stepped, this, [this](int s) { Spin(kHeight, m_height, s); });
    connect(widthSpin, &CSpinButton::Stepped, this, [this](int s) { Spin(kWidth, m_width, s); });
    connect(spacingSpin, &CSpinButton::Stepped, this, [this](int s) { Spin(kSpacing, m_spacing, s); });
    connect(same, &QCheckBox::clicked, this, [this](bool on) {
        UpdateData(true);
        if (on) {
            SetDlgItemText(kWidth, GetDlgItemText(kHeight));
            m_width = m_height;
        }
        UpdateData(false);
    });
    connect(sizeSpin, &CSpinButton::Stepped, this, [this](int s) {
        UpdateData(true);
        m_nArrowSize = std::clamp(ApplyMinimumHead(m_nArrowSize + s, m_nHead), 4, 4095);
        UpdateData(false);
    });
    connect(lineWidthSpin, &CSpinButton::Stepped, this, [this](int s) {
        UpdateData(true);
        m_nLineWidth = ClampArrowLineWidth(m_nLineWidth + s);
        UpdateData(false);
    });
    for (auto [id, member] : {std::pair<int, unsigned*>{kTextColor, &m_nTextColor},
                              {kBackColor, &m_nBackColor},
                              {kArrowColor, &m_nArrowColor}}) {
        connect(GetDlgItemAs<CColorSwatch>(id), &QToolButton::clicked, this, [this, member] {
            UpdateData(true);
            unsigned word = *member & 0xFFFFFFu;
            if (!ChooseColorWord(this, word)) return;
            *member = word;
            UpdateData(false);
        });
    }
    return true;
}

void CEditCalloutAttributesDlg::Spin(int edit, double& value, int step) {
    UpdateData(true);
    value = std::max(0.01, value + step * 0.01);
    SetDlgItemText(edit, Shown(value, "%0.2lf"));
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
        m_nBorder = std::max(0, GetDlgItemAs<QComboBox>(kBorder)->currentIndex());
        m_font = GetDlgItemAs<QComboBox>(kFont)->currentText().toStdString();
        m_nHead = GetDlgItemAs<QSlider>(kHead)->value();
        m_nLineWidth = ClampArrowLineWidth(ParseTypedWidth(GetDlgItemText(kLineWidth).str()));
        m_nArrowSize = std::clamp(ParseTypedWidth(GetDlgItemText(kArrowSize).str()), 4, 4095);
        return true;
    }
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
        l.SetColorAttribute(kAttrTextBackground,
                            int((m_nBackColor & 0xFFFFFFu) | (m_bBackground ? 0u : 0x40000000u)));
        l.SetTextAttribute(kAttrFontName, m_font);
        WriteProfileInt("MarkUp Tools", "Callout Border", m_nBorder);
        l.SetColorAttribute(kAttrArrowColor,
                            int((m_nArrowColor & 0xFFFFFFu) | (m_bTransparent ? 0x8000000u : 0u)));
        l.SetColorAttribute(kAttrArrowSize, m_nArrowSize);
        const unsigned old = unsigned(l.GetColorAttribute(kAttrArrowType));
        unsigned style = unsigned(m_nHead & 0xF) | (old & 0xF0u) | unsigned(m_nLineWidth & 0xFFF) << 16 |
                         (old & 0x80000000u);
        if (m_bFilled) style |= 0x40000000u;
        l.SetColorAttribute(kAttrArrowType, int(style));
    }
    CDialog::OnOK();
}
