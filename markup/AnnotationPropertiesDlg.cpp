/*
 * Lets the user edit an annotation's colours, line width, line style and switches, with members as
 * the source of truth and widgets as their mirror. The switch and spin handlers all make the same
 * round: UpdateData(true) reads the widgets, a rule function adjusts m_look, and Refresh writes
 * the result back. The two colours and the style are never read from widgets; only SetAttributes
 * and the handlers change them. Values passed to SetAttributes before OnInitDialog are the ones
 * first shown.
 */
#include "markup/AnnotationPropertiesDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "markup/MarkupControls.h"

void CAnnotationPropertiesDlg::SetAttributes(unsigned lineColor, unsigned fillColor, bool lineOn, bool fillOn,
                                             bool transparent, int width, int style) {
    m_nLineColor = lineColor;
    m_nFillColor = fillColor;
    // Filled by position, so the order width, style, lineOn, fillOn must stay in step with
    // CLineLook.
    m_look = {width, style, lineOn, fillOn};
    m_bTransparent = transparent;
}

bool CAnnotationPropertiesDlg::OnInitDialog() {
    setWindowTitle("Annotation Properties");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    auto* lineOn = new QCheckBox("Line Color", this);
    auto* fillOn = new QCheckBox("&Fill Color", this);
    m_pLine = new CColorSwatch(this);
    m_pFill = new CColorSwatch(this);
    grid->addWidget(RegisterControl(kLineOn, lineOn), 0, 0);
    grid->addWidget(RegisterControl(kLineSwatch, m_pLine), 0, 1);
    grid->addWidget(RegisterControl(kFillOn, fillOn), 1, 0);
    grid->addWidget(RegisterControl(kFillSwatch, m_pFill), 1, 1);
    grid->addWidget(RegisterControl(kTransparent, new QCheckBox("Transparent", this)), 2, 0);
    grid->addWidget(new QLabel("Width", this), 3, 0);
    auto* width = new QLineEdit(this);
    width->setFixedWidth(50);
    auto* widthSpin = new CSpinButton(this);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(RegisterControl(kWidth, width));
    widthRow->addWidget(RegisterControl(kWidthSpin, widthSpin));
    grid->addLayout(widthRow, 3, 1);
    grid->addWidget(new QLabel("Line Style", this), 4, 0);
    m_pPreview = new CLineStylePreview(this);
    auto* styleSpin = new CSpinButton(this);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(RegisterControl(kStylePreview, m_pPreview));
    styleRow->addWidget(RegisterControl(kStyleSpin, styleSpin));
    grid->addLayout(styleRow, 4, 1);
    grid->addWidget(RegisterControl(kStyleName, new QLabel("Solid", this)), 5, 1);
    layout->addLayout(MakeOkCancelRow());

    // Qt emits clicked for a user's click and not for setChecked, so writing the box back in
    // Refresh does not start this handler again.
    connect(lineOn, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        OnLineSwitched(m_look);
        Refresh();
    });
    connect(fillOn, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        OnFillSwitched(m_look);
        Refresh();
    });
    // Does not call Refresh, because that would rewrite the width field while the user is typing
    // in it. Only the style's preview and name are shown again, as the width rule receives the
    // whole look.
    connect(width, &QLineEdit::textEdited, this, [this] {
        if (!m_bInitialized) return;
        UpdateData(true);
        OnLineWidthChanged(m_look);
        m_pPreview->SetStyle(m_look.style);
        SetDlgItemText(kStyleName, LineStyleName(m_look.style));
    });
    connect(widthSpin, &CSpinButton::Stepped, this, [this](int step) {
        UpdateData(true);
        SpinLineWidth(m_look, step);
        Refresh();
    });
    connect(styleSpin, &CSpinButton::Stepped, this, [this](int step) {
        UpdateData(true);
        SpinLineStyle(m_look, step, m_bCloudTool);
        Refresh();
    });
    connect(m_pLine, &QToolButton::clicked, this, [this] {
        // The chooser gets the 24 colour bits alone; the transparent bit is added afterwards from
        // the check box itself, since m_bTransparent may lag behind it. Choosing 0x00FF00 with the
        // box ticked stores 0x800FF00.
        unsigned chosen = m_nLineColor & 0xFFFFFF;
        if (!ChooseColorWord(this, chosen)) return;
        m_nLineColor = chosen | (IsDlgButtonChecked(kTransparent) == BST_CHECKED ? 0x8000000u : 0u);
        m_pLine->SetColor(m_nLineColor);
    });
    connect(m_pFill, &QToolButton::clicked, this, [this] {
        unsigned chosen = m_nFillColor;
        if (!ChooseColorWord(this, chosen)) return;
        m_nFillColor = chosen;
        m_pFill->SetColor(m_nFillColor);
    });
    Refresh();
    m_bInitialized = true;
    // The layout is complete here but the dialog is not yet shown, so the placer is given
    // sizeHint() and not the current size.
    if (m_placer) move(m_placer(sizeHint()));
    return true;
}

void CAnnotationPropertiesDlg::Refresh() {
    UpdateData(false);
}

bool CAnnotationPropertiesDlg::UpdateData(bool save) {
    if (save) {
        m_look.lineOn = IsDlgButtonChecked(kLineOn) == BST_CHECKED;
        m_look.fillOn = IsDlgButtonChecked(kFillOn) == BST_CHECKED;
        m_bTransparent = IsDlgButtonChecked(kTransparent) == BST_CHECKED;
        m_look.width = ParseTypedWidth(GetDlgItemText(kWidth).str());
        return true;
    }
    CheckDlgButton(kLineOn, m_look.lineOn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kFillOn, m_look.fillOn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kTransparent, m_bTransparent ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(kWidth, m_look.width);
    SetDlgItemText(kStyleName, LineStyleName(m_look.style));
    m_pPreview->SetStyle(m_look.style);
    m_pLine->SetColor(m_nLineColor);
    m_pFill->SetColor(m_nFillColor);
    return true;
}

void CAnnotationPropertiesDlg::OnOK() {
    UpdateData(true);
    // The upper bound is applied only on OK, so a parsed width of 2500 is kept while editing and
    // becomes 2000 here.
    m_look.width = std::clamp(m_look.width, 0, 2000);
    CDialog::OnOK();
}
