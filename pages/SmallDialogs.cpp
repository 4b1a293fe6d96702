/*
 * Three modal question boxes that share one pattern: the constructor keeps the caller's texts,
 * OnInitDialog builds the controls and fills them from the members, and the caller reads the
 * answer afterwards. For the text entry and the page choice, UpdateData carries the value between
 * member and control in both directions. The question box has no value of its own; its answer is
 * the button that closed it.
 */
#include "pages/SmallDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CEnterStringDlg::CEnterStringDlg(const CString& initial, const CString& caption, QWidget* parent, bool masked)
    : CDialog(IDD, parent), m_strText(initial), m_strCaption(caption), m_bMasked(masked) {}

bool CEnterStringDlg::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromStdString(m_strCaption.str()), this);
    // Without a caption the label is hidden, so no blank line stands above the entry.
    label->setVisible(!m_strCaption.IsEmpty());
    layout->addWidget(RegisterControl(kLabel, label));
    auto* edit = new QLineEdit(this);
    label->setBuddy(edit);
    // Masking changes only what is drawn; m_strText receives the plain text.
    if (m_bMasked) edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(RegisterControl(kEdit, edit));
    layout->addLayout(MakeOkCancelRow());
    // The caller's caption always replaces "Enter", also when it is empty.
    setWindowTitle(QString::fromStdString(m_strCaption.str()));
    SetDlgItemText(kEdit, m_strText);
    return true;
}

// true copies the entry into m_strText, false copies m_strText into the entry.
bool CEnterStringDlg::UpdateData(bool save) {
    if (save)
        m_strText = GetDlgItemText(kEdit);
    else
        SetDlgItemText(kEdit, m_strText);
    return true;
}

CQuestionDlg::CQuestionDlg(const CString& question, const CString& okText, const CString& cancelText,
                           QWidget* parent)
    : CDialog(IDD, parent), m_strQuestion(question), m_strOk(okText), m_strCancel(cancelText) {}

bool CQuestionDlg::OnInitDialog() {
    setWindowTitle("Question?");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    // Reserves three lines of text, so a short question does not make the box shrink below that.
    text->setMinimumHeight(3 * text->fontMetrics().height());
    layout->addWidget(RegisterControl(kQuestion, text));
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(this);
    ok->setDefault(true);
    // Equal stretch factors share the row's width between the two answers, whatever the length of
    // their texts.
    row->addWidget(AddButton(IDOK, ok), 1);
    row->addWidget(AddButton(IDCANCEL, new QPushButton(this)), 1);
    layout->addLayout(row);
    SetDlgItemText(kQuestion, m_strQuestion);
    SetDlgItemText(IDOK, m_strOk);
    SetDlgItemText(IDCANCEL, m_strCancel);
    return true;
}

// Selected pages are the default as soon as there are some: a count of 3 gives choice 1, a count
// of 0 gives choice 0.
CApplyToPagesDlg::CApplyToPagesDlg(int selectedCount, QWidget* parent)
    : CDialog(IDD, parent), m_nChoice(selectedCount > 0 ? 1 : 0), m_nSelectedCount(selectedCount) {}

bool CApplyToPagesDlg::OnInitDialog() {
    setWindowTitle(m_strCaption.IsEmpty() ? QString("Apply to which pages?")
                                          : QString::fromStdString(m_strCaption.str()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RegisterControl(kLabel, new QLabel(this)));
    // Each custom text is a reference to a member the caller may set before the dialog runs; an
    // empty one falls back to the standard text.
    const struct {
        int id;
        const char* text;
        const CString& custom;
    } radios[] = {{kCurrentPage, "Current Page", m_strCurrentPage},
                  {kSelectedPages, "Selected Pages", m_strSelectedPages},
                  {kAllPages, "All Pages", m_strAllPages}};
    for (const auto& r : radios)
        layout->addWidget(RegisterControl(
            r.id, new QRadioButton(
                      r.custom.IsEmpty() ? QString(r.text) : QString::fromStdString(r.custom.str()), this)));
    layout->addLayout(MakeOkCancelRow());
    // The label is shown as the caller set it, empty when unset.
    SetDlgItemText(kLabel, m_strLabel);
    // Without selected pages this answer cannot be clicked, which matches the constructor's
    // default.
    EnableDlgItem(kSelectedPages, m_nSelectedCount > 0);
    // Needs the radio buttons registered above, as it checks them by id.
    UpdateData(false);
    return true;
}

bool CApplyToPagesDlg::UpdateData(bool save) {
    // The position in this array is the value of m_nChoice, so the order must stay current,
    // selected, all.
    const int ids[] = {kCurrentPage, kSelectedPages, kAllPages};
    if (save) {
        // When no button is checked, m_nChoice keeps its value.
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(ids[i]) == BST_CHECKED) m_nChoice = i;
    } else {
        for (int i = 0; i < 3; ++i) CheckDlgButton(ids[i], i == m_nChoice ? BST_CHECKED : BST_UNCHECKED);
    }
    return true;
}
