/*
 * Lets dialog code reach Qt widgets by number and treat their contents as text. The free functions
 * pick the Qt property that fits the widget's type; the map's methods look up the id and hand the
 * widget to them, with integers travelling as text. An id without a widget is harmless: writes do
 * nothing, and reads give empty text, 0 or unchecked. The map holds plain pointers and does not
 * notice when a widget is deleted.
 */
#include "platform/ui/ControlMap.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

namespace {
QString Q(const CString& s) {
    return QString::fromUtf8(s.c_str());
}
CString C(const QString& s) {
    return CString(s.toUtf8().toStdString());
}
}  // namespace

// A spin box reads text that is no number as 0 and then clamps it: with a range of 1 to 10, "abc"
// shows 1. Types not listed get a window title.
void SetWindowText(QWidget* w, const CString& text) {
    if (!w) return;
    QString t = Q(text);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        pe->setPlainText(t);
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        te->setPlainText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(t);
    else if (auto* sb = qobject_cast<QSpinBox*>(w))
        sb->setValue(t.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) {
            c->setEditText(t);
        } else {
            int i = c->findText(t);
            // Without an exact match the index is -1, which clears the selection.
            c->setCurrentIndex(i);
        }
    } else {
        w->setWindowTitle(t);
    }
}

CString GetWindowText(const QWidget* w) {
    if (!w) return CString();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return C(e->text());
    if (auto* l = qobject_cast<const QLabel*>(w)) return C(l->text());
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return C(b->text());
    if (auto* pe = qobject_cast<const QPlainTextEdit*>(w)) return C(pe->toPlainText());
    if (auto* te = qobject_cast<const QTextEdit*>(w)) return C(te->toPlainText());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return C(g->title());
    // Uses the value and not the displayed text, so a prefix or suffix does not get in the way of
    // GetDlgItemInt.
    if (auto* sb = qobject_cast<const QSpinBox*>(w)) return C(QString::number(sb->value()));
    if (auto* c = qobject_cast<const QComboBox*>(w)) return C(c->currentText());
    return C(w->windowTitle());
}

void EnableWindow(QWidget* w, bool enable) {
    if (w) w->setEnabled(enable);
}

QWidget* CControlMap::RegisterControl(int id, QWidget* control) {
    // Registering an id again replaces the earlier control.
    m_controls[id] = control;
    if (control && control->objectName().isEmpty()) control->setObjectName(QString("ctl%1").arg(id));
    return control;
}

QWidget* CControlMap::GetDlgItem(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CControlMap::SetDlgItemText(int id, const CString& text) {
    SetWindowText(GetDlgItem(id), text);
}

CString CControlMap::GetDlgItemText(int id) const {
    return GetWindowText(GetDlgItem(id));
}

void CControlMap::SetDlgItemInt(int id, int value) {
    SetDlgItemText(id, CString(std::to_string(value)));
}

// Surrounding blanks are allowed: " 12 " gives 12, while "12a" or empty text gives 0 with ok
// false. Pass ok to tell a real 0 from a failure.
int CControlMap::GetDlgItemInt(int id, bool* ok) const {
    bool good = false;
    int v = Q(GetDlgItemText(id)).trimmed().toInt(&good);
    if (ok) *ok = good;
    return good ? v : 0;
}

void CControlMap::CheckDlgButton(int id, int check) {
    QWidget* w = GetDlgItem(id);
    // Tested first because a check box is also a QAbstractButton and would lose its third state in
    // the other branch.
    if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        // Stays on afterwards, so the user's clicks can reach the partial state too.
        if (check == BST_INDETERMINATE) cb->setTristate(true);
        cb->setCheckState(check == BST_CHECKED         ? Qt::Checked
                          : check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // setChecked has no effect on a button that is not checkable.
        b->setCheckable(true);
        b->setChecked(check != BST_UNCHECKED);
    }
}

int CControlMap::IsDlgButtonChecked(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        switch (cb->checkState()) {
            case Qt::Checked:
                return BST_CHECKED;
            case Qt::PartiallyChecked:
                return BST_INDETERMINATE;
            default:
                return BST_UNCHECKED;
        }
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void CControlMap::EnableDlgItem(int id, bool enable) {
    EnableWindow(GetDlgItem(id), enable);
}

bool CControlMap::IsDlgItemEnabled(int id) const {
    QWidget* w = GetDlgItem(id);
    // Qt reports a widget as disabled while its parent is, so this can be false even after
    // EnableDlgItem(id, true).
    return w && w->isEnabled();
}

void CControlMap::ShowDlgItem(int id, bool show) {
    if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}
