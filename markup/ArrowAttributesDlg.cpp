/*
 * Edits an arrow's look, which travels as one packed style word plus a colour word and a size.
 * SetValues unpacks the word into members, the handlers keep those members consistent, and
 * StyleWord packs them again. Every handler first reads the widgets with UpdateData(true), applies
 * its rule, then calls Refresh to show the outcome. m_bInitialized keeps the sliders' own change
 * signals out of that round while the code sets them.
 */
#include "markup/ArrowAttributesDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "markup/LayerRules.h"
#include "markup/MarkupControls.h"

void CArrowAttributesDlg::SetValues(int style, unsigned color, int size, bool entityMode) {
    // Bit 31 is a flag, so the word can be negative as an int. For example 0x40030087 unpacks to
    // head 7, shaft 8, line width 3, filled, and not multi-vertex.
    const unsigned s = unsigned(style);
    m_nHead = int(s & 0xF);
    m_nShaft = int(s >> 4 & 0xF);
    m_nLineWidth = int(s >> 16 & 0xFFF);
    m_bFilled = s & 0x40000000u;
    m_bMultiVertex = s & 0x80000000u;
    m_nColor = color;
    m_bTransparent = color & 0x8000000u;
    m_nSize = size;
    m_bEntityMode = entityMode;
}

// Inverse of the unpacking in SetValues. The masks stop a large value from spilling into the next
// field, and bits 8 to 15, 28 and 29 of the incoming word are not carried over. Size and colour
// are not part of the word.
int CArrowAttributesDlg::StyleWord() const {
    unsigned s =
        unsigned(m_nHead & 0xF) | unsigned(m_nShaft & 0xF) << 4 | unsigned(m_nLineWidth & 0xFFF) << 16;
    if (m_bMultiVertex) s |= 0x80000000u;
    if (m_bFilled) s |= 0x40000000u;
    return int(s);
}

bool CArrowAttributesDlg::OnInitDialog() {
    setWindowTitle("Arrow Attributes");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    auto slider = [this](int id) {
        auto* s = new QSlider(Qt::Horizontal, this);
        // Matches the four bits that head and shaft each have in the style word.
        s->setRange(0, 15);
        RegisterControl(id, s);
        return s;
    };
    QSlider* head = slider(kHead);
    QSlider* shaft = slider(kShaft);
    grid->addWidget(new QLabel("Style", this), 0, 0);
    grid->addWidget(head, 0, 1);
    grid->addWidget(RegisterControl(kShaftLabel, new QLabel("Shaft Size", this)), 1, 0);
    grid->addWidget(shaft, 1, 1);
    auto number = [this, grid](int row, const char* label, int edit, int spin) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* line = new QHBoxLayout;
        auto* e = new QLineEdit(this);
        e->setFixedWidth(60);
        auto* s = new CSpinButton(this);
        line->addWidget(RegisterControl(edit, e));
        line->addWidget(RegisterControl(spin, s));
        grid->addLayout(line, row, 1);
        return std::pair<QLineEdit*, CSpinButton*>(e, s);
    };
    auto [width, widthSpin] = number(2, "Line Width", kLineWidth, kLineWidthSpin);
    auto [size, sizeSpin] = number(3, "Arrow\nSize", kSize, kSizeSpin);
    grid->addWidget(RegisterControl(kFilled, new QCheckBox("Filled", this)), 4, 0);
    grid->addWidget(RegisterControl(kTransparent, new QCheckBox("Transparent", this)), 4, 1);
    auto* multi = new QCheckBox("Multi-Vertex", this);
    grid->addWidget(RegisterControl(kMultiVertex, multi), 5, 0);
    grid->addWidget(new QLabel("Color", this), 6, 0);
    m_pPreview = new CColorSwatch(this);
    grid->addWidget(RegisterControl(kPreview, m_pPreview), 6, 1);
    layout->addLayout(MakeOkCancelRow());

    // valueChanged also fires when code moves the slider, hence the guard. A new head size can
    // change the smallest permitted arrow size, so the size is checked again.
    connect(head, &QSlider::valueChanged, this, [this] {
        if (!m_bInitialized) return;
        UpdateData(true);
        m_nSize = ApplyMinimumHead(m_nSize, m_nHead);
        Refresh();
    });
    connect(shaft, &QSlider::valueChanged, this, [this] {
        if (!m_bInitialized) return;
        UpdateData(true);
        // A shaft size and multi-vertex exclude each other, and the latest action wins: moving the
        // shaft above 0 clears the flag here, while ticking the box sets the shaft to 0. In entity
        // mode the flag stays as it was given.
        if (m_bMultiVertex && m_nShaft > 0 && !m_bEntityMode) m_bMultiVertex = false;
        Refresh();
    });
    // textEdited is not emitted by setText, so Refresh can rewrite this field without calling the
    // handler again.
    connect(size, &QLineEdit::textEdited, this, [this] {
        UpdateData(true);
        m_nSize = ApplyMinimumHead(m_nSize, m_nHead);
        Refresh();
    });
    connect(sizeSpin, &CSpinButton::Stepped, this, [this](int step) {
        UpdateData(true);
        m_nSize = ApplyMinimumHead(m_nSize + step, m_nHead);
        Refresh();
    });
    connect(widthSpin, &CSpinButton::Stepped, this, [this](int step) {
        UpdateData(true);
        m_nLineWidth = ClampArrowLineWidth(m_nLineWidth + step);
        Refresh();
    });
    connect(multi, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        if (m_bMultiVertex && m_nShaft > 0) m_nShaft = 0;
        Refresh();
    });
    connect(m_pPreview, &QToolButton::clicked, this, [this] {
        UpdateData(true);
        unsigned chosen = m_nColor & 0xFFFFFF;
        if (!ChooseColorWord(this, chosen)) return;
        m_nColor = chosen | (m_bTransparent ? 0x8000000u : 0u);
        Refresh();
    });
    Refresh();
    m_bInitialized = true;
    return true;
}

void CArrowAttributesDlg::Refresh() {
    UpdateData(false);
}

bool CArrowAttributesDlg::UpdateData(bool save) {
    auto* head = GetDlgItemAs<QSlider>(kHead);
    auto* shaft = GetDlgItemAs<QSlider>(kShaft);
    if (save) {
        m_nHead = head->value();
        m_nShaft = shaft->value();
        m_nLineWidth = ClampArrowLineWidth(ParseTypedWidth(GetDlgItemText(kLineWidth).str()));
        m_nSize = ParseTypedWidth(GetDlgItemText(kSize).str());
        m_bFilled = IsDlgButtonChecked(kFilled) == BST_CHECKED;
        m_bTransparent = IsDlgButtonChecked(kTransparent) == BST_CHECKED;
        m_bMultiVertex = IsDlgButtonChecked(kMultiVertex) == BST_CHECKED;
        return true;
    }
    // setValue emits valueChanged at once, and the handler would read back widgets that are only
    // half filled. With a new head 3 and shaft 5, moving the head first would reload the shaft
    // slider's old 8 over the 5. The earlier flag value is restored, not true, because the first
    // Refresh runs before OnInitDialog has finished.
    const bool was = m_bInitialized;
    m_bInitialized = false;
    head->setValue(m_nHead);
    shaft->setValue(m_nShaft);
    m_bInitialized = was;
    SetDlgItemInt(kLineWidth, m_nLineWidth);
    SetDlgItemInt(kSize, m_nSize);
    CheckDlgButton(kFilled, m_bFilled ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kTransparent, m_bTransparent ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kMultiVertex, m_bMultiVertex ? BST_CHECKED : BST_UNCHECKED);
    EnableDlgItem(kMultiVertex, !m_bEntityMode);
    EnableDlgItem(kShaft, !m_bMultiVertex);
    EnableDlgItem(kShaftLabel, !m_bMultiVertex);
    m_pPreview->SetColor(m_nColor);
    return true;
}

void CArrowAttributesDlg::OnOK() {
    UpdateData(true);
    // Typed text may have changed since the last handler ran, so the minimum is applied to the
    // freshly read size before closing.
    m_nSize = ApplyMinimumHead(m_nSize, m_nHead);
    CDialog::OnOK();
}
