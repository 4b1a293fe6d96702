#pragma once

#include <QWidget>
#include <map>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

// Controls registered under their numeric ids, so that dialog code reads and writes them the way the Parts
// describe (GetDlgItem, SetDlgItemText, CheckDlgButton ...). Text goes to whatever the control shows: a line
// or text edit, a label, a button caption, a combo box's edit field or selected item.
class CControlMap {
public:
    virtual ~CControlMap() = default;

    QWidget* RegisterControl(int id, QWidget* control);
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* GetDlgItemAs(int id) const {
        return qobject_cast<T*>(GetDlgItem(id));
    }

    void SetDlgItemText(int id, const CString& text);
    CString GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value);
    int GetDlgItemInt(int id, bool* ok = nullptr) const;
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    void ShowDlgItem(int id, bool show);

    const std::map<int, QWidget*>& Controls() const { return m_controls; }

private:
    std::map<int, QWidget*> m_controls;
};

// The framework's per-window calls, for a control already in hand.
void SetWindowText(QWidget* w, const CString& text);
CString GetWindowText(const QWidget* w);
void EnableWindow(QWidget* w, bool enable);
