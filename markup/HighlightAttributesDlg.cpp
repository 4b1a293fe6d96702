/*
 * Edits a highlighter's colour word and width, with m_nColor and m_nSize holding the current
 * state. The control handlers change one of these and then call UpdateData(false), which redraws
 * the slider, size field and custom swatch from them. The size field is the only control read
 * back, by UpdateData(true).
 */
#include "markup/HighlightAttributesDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "markup/LayerRules.h"
#include "markup/MarkupControls.h"

bool CHighlightAttributesDlg::OnInitDialog() {
    setWindowTitle("Highlight Attributes");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int i = 0; i < 9; ++i) {
        auto* swatch = new CColorSwatch(this);
        swatch->SetColor(kSwatchColors[i]);
        grid->addWidget(RegisterControl(kSwatchIds[i], swatch), i / 3, i % 3);
        const unsigned colour = kSwatchColors[i];
        connect(swatch, &QToolButton::clicked, this, [this, colour] {
            m_nColor = colour;
            UpdateData(false);
        });
    }
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(10, 1000);
    layout->addWidget(new QLabel("Size", this));
    layout->addWidget(RegisterControl(kSlider, slider));
    auto* edit = new QLineEdit(this);
    layout->addWidget(RegisterControl(kSizeEdit, edit));
    m_pCustom = new CColorSwatch(this);
    layout->addWidget(new QLabel("Custom", this));
    layout->addWidget(RegisterControl(kCustom, m_pCustom));
    layout->addLayout(MakeOkCancelRow());
    connect(slider, &QSlider::valueChanged, this, [this](int v) {
        if (!m_bInitialized) return;
        m_nSize = v;
        UpdateData(false);
    });
    connect(edit, &QLineEdit::textEdited, this, [this] {
        UpdateData(true);
        UpdateData(false);
    });
    connect(m_pCustom, &QToolButton::clicked, this, [this] {
        unsigned chosen = m_nColor & 0xFFFFFF;
        if (!ChooseColorWord(this, chosen)) return;
        // The mask above reduces the colour to its 24 colour bits for the chooser; this puts back
        // the transparent bit that the nine swatches also carry.
        m_nColor = chosen | 0x8000000u;
        UpdateData(false);
    });
    UpdateData(false);
    m_bInitialized = true;
    return true;
}

bool CHighlightAttributesDlg::UpdateData(bool save) {
    if (save) {
        m_nSize = std::abs(ParseTypedWidth(GetDlgItemText(kSizeEdit).str()));
        return true;
    }
    auto* slider = GetDlgItemAs<QSlider>(kSlider);
    const bool was = m_bInitialized;
    // Clearing the flag stops the slider's handler from writing the clamped position into m_nSize.
    // A typed 1500 puts the slider at 1000 but stays 1500.
    m_bInitialized = false;
    slider->setValue(std::clamp(m_nSize, 10, 1000));
    m_bInitialized = was;
    // Rewriting only a differing text leaves the cursor alone while the user types.
    if (GetDlgItemText(kSizeEdit).str() != std::to_string(m_nSize)) SetDlgItemInt(kSizeEdit, m_nSize);
    m_pCustom->SetColor(m_nColor);
    return true;
}

void CHighlightAttributesDlg::OnOK() {
    UpdateData(true);
    CDialog::OnOK();
}
