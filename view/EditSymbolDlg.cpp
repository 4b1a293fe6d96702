/*
 * Builds a form around one symbol and its description and carries both strings in and out through
 * the public members. OnInitDialog reads the members, so they must be set before it runs; typing
 * refreshes the preview and the description, and UpdateData(true) stores both fields only after
 * the length check.
 */
#include "view/EditSymbolDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/base/Profile.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/UiService.h"

CEditSymbolDlg::CEditSymbolDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle("Edit Symbol");
}

bool CEditSymbolDlg::OnInitDialog() {
    const QString face = QString::fromUtf8(GetProfileString("Symbols", "Font Name", "Symbol").c_str());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* symbol = new QLineEdit(this);
    auto* appearance = new QLineEdit(this);
    appearance->setReadOnly(true);
    QFont font(MapFontFamily(face));
    font.setPointSize(20);
    appearance->setFont(font);
    form->addRow("Symbol:", RegisterControl(kSymbol, symbol));
    form->addRow("Font:", RegisterControl(kFontName, new QLabel(face, this)));
    form->addRow("Appearance:", RegisterControl(kAppearance, appearance));
    form->addRow("Description:", RegisterControl(kDescription, new QLineEdit(this)));
    layout->addLayout(form);
    layout->addLayout(MakeOkCancelRow());
    symbol->setText(QString::fromUtf8(m_strSymbol.c_str()));
    // Only the preview is converted for a symbol face; the symbol field keeps the characters as
    // stored.
    appearance->setText(IsSymbolFont(face) ? SymbolFontToUnicode(symbol->text()) : symbol->text());
    SetDlgItemText(kDescription, m_strDescription);
    // Only the user's typing copies the symbol: the description given at the start stays.
    connect(symbol, &QLineEdit::textEdited, this, [this] { OnSymbolTyped(); });
    symbol->setFocus();
    return true;
}

void CEditSymbolDlg::OnSymbolTyped() {
    const CString text = GetDlgItemText(kSymbol);
    const QString face = QString::fromUtf8(GetProfileString("Symbols", "Font Name", "Symbol").c_str());
    const QString t = QString::fromUtf8(text.c_str());
    SetDlgItemText(kAppearance,
                   CString((IsSymbolFont(face) ? SymbolFontToUnicode(t) : t).toUtf8().constData()));
    // Each edit of the symbol replaces the whole description, so a different description has to be
    // typed after the symbol.
    SetDlgItemText(kDescription, text);
}

bool CEditSymbolDlg::UpdateData(bool save) {
    // OnInitDialog has already filled the fields, so the loading direction has nothing to do.
    if (!save) return true;
    const CString symbol = GetDlgItemText(kSymbol);
    // The length is counted in UTF-16 units, not UTF-8 bytes: five Greek letters pass although
    // they take ten bytes.
    if (QString::fromUtf8(symbol.c_str()).size() > kMaxSymbolLength) {
        CUiService::Instance().MessageBox("Please enter no more than 5 characters.",
                                          MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_strSymbol = symbol;
    m_strDescription = GetDlgItemText(kDescription);
    return true;
}
