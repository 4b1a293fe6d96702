/*
 * Lets the user pick a counting symbol, its size and its colour. The symbols come from a function
 * held in Symbols(), and two lists show them row for row, so one index serves both. The starting
 * values come from a text if one is set, else from a layer, else from the profile. UpdateData
 * checks the size and fixes the chosen symbol; OnOK then writes to the layer if there is one, and
 * otherwise the choice stays in the members.
 */
#include "view/CountingSymbolPropertiesDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "markup/ColorChooserDlg.h"
#include "measure/UnitsOfMeasure.h"
#include "model/library/Layer.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/UiService.h"

// One list source shared by every dialog of this class. It has to be set before a dialog opens,
// since OnInitDialog calls it once and shows empty lists without it.
CCountingSymbolPropertiesDlg::SymbolList& CCountingSymbolPropertiesDlg::Symbols() {
    static SymbolList list;
    return list;
}

CCountingSymbolPropertiesDlg::CCountingSymbolPropertiesDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle("Counting Symbol Properties");
}

bool CCountingSymbolPropertiesDlg::OnInitDialog() {
    if (Symbols()) m_symbols = Symbols()();
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Description", this), 0, 0);
    grid->addWidget(new QLabel("Symbol", this), 0, 1);
    m_pDescriptions = new QListWidget(this);
    m_pSymbolList = new QListWidget(this);
    RegisterControl(kDescriptions, m_pDescriptions);
    RegisterControl(kSymbols, m_pSymbolList);
    const QString face = QString::fromUtf8(GetProfileString("Symbols", "Font Name", "Symbol").c_str());
    QFont font(MapFontFamily(face));
    font.setPointSize(20);
    m_pSymbolList->setFont(font);
    for (QListWidget* list : {m_pDescriptions, m_pSymbolList})
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both lists are filled in the order of m_symbols, which makes a row number an index into it.
    // A symbol without a label is described by its own text.
    for (const auto& [text, label] : m_symbols) {
        const QString t = QString::fromUtf8(text.c_str());
        m_pSymbolList->addItem(IsSymbolFont(face) ? SymbolFontToUnicode(t) : t);
        m_pDescriptions->addItem(QString::fromUtf8((label.empty() ? text : label).c_str()));
    }
    grid->addWidget(m_pDescriptions, 1, 0);
    grid->addWidget(m_pSymbolList, 1, 1);
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Size", this));
    row->addWidget(RegisterControl(kSize, new QLineEdit(this)));
    m_pColor = new QPushButton("Color", this);
    // Keeps Enter in the size box from pressing the Color button.
    m_pColor->setAutoDefault(false);
    row->addWidget(AddButton(kColor, m_pColor));
    OnCommand(kColor, [this] { ChooseColor(); });
    layout->addLayout(row);
    layout->addLayout(MakeOkCancelRow());
    // A row chosen in either list is chosen in both.
    connect(m_pDescriptions, &QListWidget::currentRowChanged, this, [this](int r) { SelectRow(r); });
    connect(m_pSymbolList, &QListWidget::currentRowChanged, this, [this](int r) { SelectRow(r); });

    const int count = static_cast<int>(m_symbols.size());
    if (m_pText) {
        // The symbol is the part before the quantity: "A <Qty=5>" gives "A". Without that mark
        // find returns npos and the whole text is used.
        const std::string name = m_pText->GetText().substr(0, m_pText->GetText().find(" <Qty="));
        m_nIndex = 0;
        // With equal symbols the last match wins; with no match the first row stays chosen.
        for (int i = 0; i < count; ++i)
            if (m_symbols[size_t(i)].first == name) m_nIndex = i;
        m_nColor = m_pText->GetForegroundColor();
        m_strSize = measure::FormatC("%lf", m_pText->GetCharHeight());
    } else if (m_pLayer) {
        m_nIndex = m_pLayer->GetStyleAttribute(kAttrSymbol);
        m_nColor = m_pLayer->GetColorAttribute(kAttrSymbolColor);
        m_strSize = measure::FormatC("%0.2lf", m_pLayer->GetSizeAttribute(kAttrSymbolSize));
    } else {
        m_nIndex = GetProfileInt("Symbols", "Selected Symbol", 0);
        m_nColor = GetProfileInt("Symbols", "Color", 0);
        m_strSize = GetProfileString("Symbols", "Size", "0.25").str();
    }
    // A stored index may not fit the present list, so it falls back to the first row. With an
    // empty list, SelectRow gets -1 and does nothing.
    if (m_nIndex < 0 || m_nIndex >= count) m_nIndex = 0;
    SelectRow(count > 0 ? m_nIndex : -1);
    SetDlgItemText(kSize, m_strSize.c_str());
    PaintColor();
    return true;
}

// Setting the other list's row calls this method again through its signal; the comparison with the
// current row ends that exchange. Qt reports -1 when no row is current, and the last choice is
// then kept.
void CCountingSymbolPropertiesDlg::SelectRow(int row) {
    if (row < 0) return;
    m_nIndex = row;
    for (QListWidget* list : {m_pDescriptions, m_pSymbolList})
        if (list && list->currentRow() != row) list->setCurrentRow(row);
}

void CCountingSymbolPropertiesDlg::SetColor(int colour) {
    m_nColor = colour;
    PaintColor();
}

void CCountingSymbolPropertiesDlg::PaintColor() {
    if (m_pColor)
        m_pColor->setStyleSheet(QString("QPushButton { background: %1; border: 2px inset #808080; }")
                                    .arg(CColorChooserDlg::ToQColor(unsigned(m_nColor)).name()));
}

void CCountingSymbolPropertiesDlg::ChooseColor() {
    CColorChooserDlg dialog(unsigned(m_nColor), this);
    if (CUiService::Instance().RunModal(dialog) == IDOK) SetColor(int(dialog.GetColor()));
}

// Refuses a size that is not a number above 0 and returns false, which makes OnOK leave the dialog
// open. The symbol becomes "#" when the index fits no entry, as with an empty list.
bool CCountingSymbolPropertiesDlg::UpdateData(bool save) {
    if (!save) return true;
    m_strSize = GetDlgItemText(kSize).str();
    double size = 0;
    if (!measure::ParseNumber(m_strSize, size) || !(size > 0)) {
        CUiService::Instance().MessageBox("The size must be a number above 0.", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_strSymbol = m_nIndex >= 0 && m_nIndex < int(m_symbols.size()) ? m_symbols[size_t(m_nIndex)].first : "#";
    return true;
}

void CCountingSymbolPropertiesDlg::OnOK() {
    if (!UpdateData(true)) return;
    // The layer stores the symbol as its index, not its text, so a later reading depends on the
    // list keeping its order.
    if (m_pLayer) {
        m_pLayer->SetStyleAttribute(kAttrSymbol, m_nIndex);
        m_pLayer->SetColorAttribute(kAttrSymbolColor, m_nColor);
        m_pLayer->SetSizeAttribute(kAttrSymbolSize, measure::ReadNumber(m_strSize));
    }
    EndDialog(IDOK);
}
