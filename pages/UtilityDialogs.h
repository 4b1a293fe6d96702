#pragma once

// The save reminder and the special functions dialogs.

#include "platform/ui/Dialog.h"

// "File Save Reminder": SAVE NOW (1), Save As Now (3) or Save Later / Cancel (2); the reminder's
// settings are stored whichever closes it, once the minutes are a whole number from 1 to 60.
class CFileSaveReminderDlg : public CDialog {
public:
    static constexpr UINT IDD = 853;
    static constexpr int kMessage = 1474, kRemind = 1535, kMinutes = 1536, kSaveAsNow = 3;
    static constexpr int kDefaultMinutes = 15;  // the frame's timer and the options page use it too
    explicit CFileSaveReminderDlg(QWidget* parent = nullptr);

    int m_bReminderOn = 0;
    int m_nMinutes = 0;
    CString m_strMessage;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnRemindAgain();
    void Close(int result);
};

// "Special Functions": a function to start, behind the installation's access code. The code is kept in the
// settings only as a salted slow hash ("Special Functions"/"Access Code") and is checked when OK is
// pressed; while none is configured no code is accepted.
class CSpecialFunctionsDlg : public CDialog {
public:
    static constexpr UINT IDD = 943;
    static constexpr int kCode = 1779, kFunctions = 1467;
    static constexpr UINT kConvertCommand = 34205;
    static constexpr const char* kConvertText = "Convert TWD Hotspots to ZemFR Hotspots";
    explicit CSpecialFunctionsDlg(QWidget* parent = nullptr);

    CString m_strCode;
    int m_nResultCommand = -1;
    // The record to store for a code (five letters, compared without regard to case).
    static std::string MakeAccessRecord(const std::string& code);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnSelectionChange();
    bool ConvertChosen() const;
};
