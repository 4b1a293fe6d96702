#pragma once

#include "platform/ui/Dialog.h"

// "Copy Pages ?": what Save As does with page files that may lie outside the chosen folder. Each button
// ends the dialog with its own id.
class CCopyPagesDlg : public CDialog {
public:
    static constexpr UINT IDD = 889;
    enum : int { kRetainStructure = 1636, kConsolidate = 1635, kDoNotCopy = 1637, kCancelSave = 1638 };
    explicit CCopyPagesDlg(QWidget* parent = nullptr);
    // False when the new place is on another device: the document cannot be saved there without its files.
    bool m_bCopyOptional = true;

protected:
    bool OnInitDialog() override;
};

class CTW2Doc1;
class CString;
// Save As's question and what follows it (new path, old path): the button chosen; 0 when the dialog was
// closed otherwise. Copy failures and files left as they were are told to the user.
int AskAndCopyPages(CTW2Doc1& doc, const CString& newPath, const CString& oldPath);
