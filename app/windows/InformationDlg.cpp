/*
 * Builds a dialog around one editable text box and carries its text to a printer or the clipboard.
 * The text is held both in m_strText and in the box, and UpdateData moves it one way or the other.
 * Print, copy and add first pull the box's content, so that the user's edits go out too. They then
 * end the dialog with IDCANCEL, except an add that finds no text on the clipboard.
 */
#include "app/windows/InformationDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/windows/PrinterDefaults.h"

CInformationDlg::CInformationDlg(const CString& text, QWidget* parent)
    : CDialog(IDD, parent), m_strText(text) {
    setWindowTitle("Information");
    auto* layout = new QVBoxLayout(this);
    auto* edit = new QPlainTextEdit(this);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    RegisterControl(IDC_INFO_TEXT, edit);
    layout->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton(IDC_INFO_PRINT, new QPushButton("Print", this)));
    buttons->addWidget(AddButton(IDC_INFO_COPY, new QPushButton("Copy to Clipboard", this)));
    buttons->addWidget(AddButton(IDC_INFO_ADD, new QPushButton("Add to Clipboard", this)));
    buttons->addStretch();
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Close", this)));
    layout->addLayout(buttons);
    resize(520, 400);

    OnCommand(IDC_INFO_PRINT, [this] { OnPrint(); });
    OnCommand(IDC_INFO_COPY, [this] { OnCopy(); });
    OnCommand(IDC_INFO_ADD, [this] { OnAdd(); });
}

bool CInformationDlg::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool CInformationDlg::UpdateData(bool save) {
    if (save)
        m_strText = GetDlgItemText(IDC_INFO_TEXT);
    else
        SetDlgItemText(IDC_INFO_TEXT, m_strText);
    return true;
}

// Before initialisation only the member changes, and OnInitDialog fills the box from it;
// afterwards the box is overwritten at once, edits included.
void CInformationDlg::SetText(const CString& text) {
    m_strText = text;
    if (IsInitialized()) UpdateData(false);
}

// CR and LF each end a piece, and dropping empty pieces makes CR LF count as one break:
// "a\r\n\r\nb" gives "a" and "b". After a final break start equals the size, where substr still
// works and yields an empty piece.
std::vector<CString> CInformationDlg::PrintLines(const CString& text) {
    std::vector<CString> lines;
    const std::string s = text.GetString();
    size_t start = 0;
    while (start <= s.size()) {
        const size_t end = s.find_first_of("\r\n", start);
        const std::string line = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void CInformationDlg::OnPrint(QPrinter* given) {
    UpdateData(true);
    // Stays 0 when the user cancels or the painter cannot start; an empty text still counts as one
    // page.
    m_nPrintedPages = 0;
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = given;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!CPrinterDefaults::Application().ChoosePrinter(*own, this))
            printer = nullptr;
        else
            printer = own.get();
    }
    if (printer) {
        printer->setDocName("Information");
        QPainter painter;
        if (painter.begin(printer)) {
            const QFont font("Courier", 10);
            painter.setFont(font);
            // Measured against the printer, so that line heights are in the same device pixels as
            // the page height.
            const QFontMetrics metrics(font, printer);
            const int lineHeight = metrics.height();
            const int pageHeight = printer->pageLayout().paintRectPixels(printer->resolution()).height();
            m_nPrintedPages = 1;
            int y = 0;
            for (const CString& line : PrintLines(m_strText)) {
                // A long report goes on to further pages instead of being cut off at the first.
                if (y > 0 && y + lineHeight > pageHeight) {
                    printer->newPage();
                    ++m_nPrintedPages;
                    y = 0;
                }
                painter.drawText(QPoint(0, y + metrics.ascent()), QString::fromUtf8(line.GetString()));
                y += lineHeight;
            }
            painter.end();
        }
    }
    EndDialog(IDCANCEL);
}

void CInformationDlg::OnCopy() {
    UpdateData(true);
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(QString::fromUtf8(m_strText.GetString()));
    EndDialog(IDCANCEL);
}

void CInformationDlg::OnAdd() {
    UpdateData(true);
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        EndDialog(IDCANCEL);
        return;
    }
    const QString held = clipboard->text();
    if (held.isNull() || held.isEmpty()) return;  // nothing to add to: the dialog stays
    clipboard->setText(held + QString::fromUtf8(kAddSeparator) + QString::fromUtf8(m_strText.GetString()));
    EndDialog(IDCANCEL);
}
