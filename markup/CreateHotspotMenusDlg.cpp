/*
 * Loads the hotspot menu settings from the profile, lets the user change them and writes them back
 * on OK. m_options holds the settings, and UpdateData moves them between it and the controls.
 * While columns or margins are edited, PlaceSample moves the sample text to where the first cell
 * of the grid would put it. The sample's text block also carries the colours, font and sizes that
 * OnOK stores, so the caller sets m_pSample and m_editSample before the dialog is initialised.
 * Batch use goes through the same initialisation and the same OnOK without showing the dialog
 * modally.
 */
#include "markup/CreateHotspotMenusDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdlib>

#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

namespace {

constexpr const char* kSection = "Create Hotspot Menus";

// Text that does not start with a number gives 0, as atof does.
double Number(const CString& text) {
    return std::atof(text.c_str());
}

// Six decimals, so 0.75 is shown and stored as "0.750000".
CString Text(double value) {
    return StringPrintf("%lf", value).c_str();
}

}  // namespace

CCreateHotspotMenusDlg::CCreateHotspotMenusDlg(CTW2Doc1* document, bool batch, QWidget* parent)
    : CDialog(IDD, parent), m_pDocument(document), m_bBatch(batch) {}

int CCreateHotspotMenusDlg::Run() {
    if (!m_bBatch) return DoModal();
    // Initialisation has to come before OnOK, which takes its values from the controls and options
    // that OnInitDialog fills from the profile.
    EnsureInitialized();
    OnOK();
    return GetResult();
}

bool CCreateHotspotMenusDlg::OnInitDialog() {
    setWindowTitle("Create Hotspot Menus");
    CHotspotMenuOptions& o = m_options;
    // Held to the same 1 to 20 as the spin box below, whatever number the profile contains.
    o.columns = std::clamp(GetProfileInt(kSection, "Number of Columns", 3), 1, 20);
    o.includeSubfolders = GetProfileInt(kSection, "Include Subfolders", 1) != 0;
    o.linksToFoldersOnly = GetProfileInt(kSection, "Link To Folders Only", 1) != 0;
    o.returnLinks = GetProfileInt(kSection, "Return Links", 1) != 0;
    o.marginLeft = Number(GetProfileString(kSection, "Margin Left", "0.75"));
    o.marginRight = Number(GetProfileString(kSection, "Margin Right", "0.75"));
    o.marginTop = Number(GetProfileString(kSection, "Margin Top", "3.0"));
    o.marginBottom = Number(GetProfileString(kSection, "Margin Bottom", "0.5"));
    // 1 fills columns first; any other stored number is read as 0, rows first.
    o.rowOrColumnFirst = GetProfileInt(kSection, "Row or Column First", 0) == 1 ? 1 : 0;
    CPageNode* page = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
    // Pixels over dpi give the page size in inches: 2550 by 3300 at 300 dpi is 8.5 by 11. Without
    // a page, an image size or a resolution the members keep their defaults of 8.5 and 11.
    int w = 0, h = 0, dpi = 0;
    if (page && m_pDocument->GetPageImageSize(page, w, h, dpi) && dpi > 0)
        m_pageWidth = double(w) / dpi, m_pageHeight = double(h) / dpi;

    auto* layout = new QVBoxLayout(this);
    for (auto [id, text] : {std::pair<int, const char*>{kIncludeSubfolders, "Include Subfolders"},
                            {kFoldersOnly, "Link ONLY to Folders ( no page links )"},
                            {kReturnLinks, "Create Multi-Level Return Links"}})
        layout->addWidget(RegisterControl(id, new QCheckBox(text, this)));
    auto* grid = new QGridLayout;
    auto* columns = new QSpinBox(this);
    columns->setRange(1, 20);
    grid->addWidget(new QLabel("Columns", this), 0, 0);
    grid->addWidget(RegisterControl(kColumns, columns), 0, 1);
    auto* margins = new QGroupBox("Margins", this);
    auto* mg = new QGridLayout(margins);
    int row = 0;
    for (auto [id, text] : {std::pair<int, const char*>{kLeft, "Left"},
                            {kRight, "Right"},
                            {kTop, "Top"},
                            {kBottom, "Bottom"}}) {
        mg->addWidget(new QLabel(text, margins), row, 0);
        auto* edit = new QLineEdit(margins);
        mg->addWidget(RegisterControl(id, edit), row++, 1);
        // The bottom margin plays no part in PlaceSample, so its field is not connected;
        // UpdateData(true) picks it up with the others.
        if (id != kBottom)
            connect(edit, &QLineEdit::textEdited, this, [this] {
                UpdateData(true);
                PlaceSample();
            });
    }
    grid->addWidget(margins, 1, 0, 1, 2);
    layout->addLayout(grid);
    layout->addWidget(RegisterControl(kRowsFirst, new QRadioButton("Fill Row First", this)));
    layout->addWidget(RegisterControl(kColumnsFirst, new QRadioButton("Fill Column First", this)));
    layout->addWidget(AddButton(kChangeStyle, new QPushButton("Change Color && Style", this)));
    layout->addLayout(MakeOkCancelRow());
    // Connected only after setRange, which can itself change the value and send the signal before
    // the other controls exist.
    connect(columns, &QSpinBox::valueChanged, this, [this] {
        UpdateData(true);
        PlaceSample();
    });
    OnCommand(kChangeStyle, [this] {
        if (m_editSample && m_pSample) m_editSample(m_pSample);
        PlaceSample();
    });
    EnableDlgItem(kChangeStyle, bool(m_editSample));

    if (m_pSample) {
        // An existing text block of the sample is reused, so a new one is made only when the
        // entity has none.
        auto* text = dynamic_cast<CTextBlock*>(m_pSample->GetBlock(kTextBlock));
        if (!text) text = static_cast<CTextBlock*>(m_pSample->NewBlock(kTextBlock));
        text->SetBoxFlag(true);
        text->SetText("Sample " + (page ? page->GetTitle() : std::string()));
        // The default letter size is 2% of the page's shorter side: 0.17 on a page of 8.5 by 11. A
        // size stored in the profile takes precedence.
        const double shorter = m_pageWidth > m_pageHeight ? m_pageHeight : m_pageWidth;
        const CString size = Text(0.02 * shorter);
        text->SetJustification(GetProfileInt(kSection, "Justification", 1));
        text->SetForegroundColor(GetProfileInt(kSection, "Text Foreground Color", 0));
        text->SetBackgroundColor(GetProfileInt(kSection, "Text Background Color", 0x40ffffff));
        text->SetCharHeight(Number(GetProfileString(kSection, "Text Height", size.c_str())));
        text->SetCharWidth(Number(GetProfileString(kSection, "Text Width", size.c_str())));
        text->SetLineSpacing(Number(GetProfileString(kSection, "Text Line Spacing", "1.50")));
        text->SetFontName(GetProfileString(kSection, "Text Font Name", "Arial").str());
    }
    UpdateData(false);
    // Placed after the style has been set and the options loaded, because the anchor depends on
    // the letter height, the justification and the margins.
    PlaceSample();
    return true;
}

void CCreateHotspotMenusDlg::PlaceSample() {
    auto* text = m_pSample ? dynamic_cast<CTextBlock*>(m_pSample->GetBlock(kTextBlock)) : nullptr;
    if (!text) return;
    const CHotspotMenuOptions& o = m_options;
    // Width of one grid column: with a page width of 8.5, margins of 0.75 and 3 columns it is (8.5
    // - 0.75 - 0.75) / 3 = 2.33. The lower bound of 1 keeps the division defined.
    const double cw = (m_pageWidth - o.marginLeft - o.marginRight) / std::max(1, o.columns);
    const int j = text->GetJustification();
    // The anchor sits at the cell's right edge for justification 2, at its middle for 3 and at its
    // left edge otherwise. With the numbers above that is x = 3.08, 1.92 or 0.75.
    const double x = j == 2 ? o.marginLeft + cw : j == 3 ? o.marginLeft + 0.5 * cw : o.marginLeft;
    // Page y grows upwards from the top edge, so places on the page are negative: a top margin of
    // 3.0 and a letter height of 0.17 give y = -3.17.
    text->SetAnchor(CVector3(x, -o.marginTop - text->GetCharHeight(), 0));
    if (m_pDocument && m_pDocument->GetView()) m_pDocument->GetView()->Repaint();
}

bool CCreateHotspotMenusDlg::UpdateData(bool save) {
    CHotspotMenuOptions& o = m_options;
    auto* columns = GetDlgItemAs<QSpinBox>(kColumns);
    if (save) {
        o.includeSubfolders = IsDlgButtonChecked(kIncludeSubfolders) != 0;
        o.linksToFoldersOnly = IsDlgButtonChecked(kFoldersOnly) != 0;
        o.returnLinks = IsDlgButtonChecked(kReturnLinks) != 0;
        o.columns = columns->value();
        o.marginLeft = std::clamp(Number(GetDlgItemText(kLeft)), 0.0, 100.0);
        o.marginRight = std::clamp(Number(GetDlgItemText(kRight)), 0.0, 100.0);
        o.marginTop = std::clamp(Number(GetDlgItemText(kTop)), 0.0, 100.0);
        o.marginBottom = Number(GetDlgItemText(kBottom));
        o.rowOrColumnFirst = IsDlgButtonChecked(kColumnsFirst) ? 1 : 0;
    } else {
        CheckDlgButton(kIncludeSubfolders, o.includeSubfolders);
        CheckDlgButton(kFoldersOnly, o.linksToFoldersOnly);
        CheckDlgButton(kReturnLinks, o.returnLinks);
        // setValue would otherwise send valueChanged, whose handler calls UpdateData(true). That
        // would read the margin fields before they are filled below and overwrite the loaded
        // margins with 0.
        const QSignalBlocker quiet(columns);
        columns->setValue(o.columns);
        SetDlgItemText(kLeft, Text(o.marginLeft));
        SetDlgItemText(kRight, Text(o.marginRight));
        SetDlgItemText(kTop, Text(o.marginTop));
        SetDlgItemText(kBottom, Text(o.marginBottom));
        CheckDlgButton(o.rowOrColumnFirst ? kColumnsFirst : kRowsFirst, 1);
    }
    return true;
}

void CCreateHotspotMenusDlg::OnOK() {
    // The controls are created in OnInitDialog, so there is nothing to read before it has run.
    if (IsInitialized()) UpdateData(true);
    CHotspotMenuOptions& o = m_options;
    auto* text = m_pSample ? dynamic_cast<CTextBlock*>(m_pSample->GetBlock(kTextBlock)) : nullptr;
    // The letter height is handed on as a share of the page height: 0.17 on a page 11 high gives
    // about 0.0155. Without a sample or a page height the share is 0.02.
    o.heightFraction = text && m_pageHeight > 0 ? text->GetCharHeight() / m_pageHeight : 0.02;
    WriteProfileInt(kSection, "Number of Columns", o.columns);
    WriteProfileInt(kSection, "Include Subfolders", o.includeSubfolders);
    WriteProfileInt(kSection, "Link To Folders Only", o.linksToFoldersOnly);
    WriteProfileInt(kSection, "Return Links", o.returnLinks);
    WriteProfileString(kSection, "Margin Left", Text(o.marginLeft).c_str());
    WriteProfileString(kSection, "Margin Right", Text(o.marginRight).c_str());
    WriteProfileString(kSection, "Margin Top", Text(o.marginTop).c_str());
    WriteProfileString(kSection, "Margin Bottom", Text(o.marginBottom).c_str());
    WriteProfileInt(kSection, "Row or Column First", o.rowOrColumnFirst);
    // The style keys are written only when there is a sample, so a run without one leaves the
    // stored style as it was.
    if (text) {
        WriteProfileInt(kSection, "Justification", text->GetJustification());
        WriteProfileInt(kSection, "Text Foreground Color", text->GetForegroundColor());
        WriteProfileInt(kSection, "Text Background Color", text->GetBackgroundColor());
        WriteProfileString(kSection, "Text Height", Text(text->GetCharHeight()).c_str());
        WriteProfileString(kSection, "Text Width", Text(text->GetCharWidth()).c_str());
        WriteProfileString(kSection, "Text Line Spacing", Text(text->GetLineSpacing()).c_str());
        WriteProfileString(kSection, "Text Font Name", text->GetFontName().c_str());
    }
    EndDialog(IDOK);
}
