#pragma once

// The small dialogs other parts of the application open: save reminder, special functions, destination
// directory, choose map, quantity and organize scales; and the font face list callbacks.

#include <functional>
#include <vector>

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

// "Destination Directory": the caller sets the message, runs it and after OK reads the directory; Browse
// picks a folder with the system's folder browser.
class CDestinationDirectoryDlg : public CDialog {
public:
    static constexpr UINT IDD = 927;
    static constexpr int kMessage = 1474, kDirectory = 1745, kBrowse = 1686;
    static constexpr const char* kBrowseTitle = "Select the destination directory.";
    explicit CDestinationDirectoryDlg(const CString& directory, QWidget* parent = nullptr);

    CString m_strDirectory;
    CString m_strMessage;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void OnBrowse();
};

class CTW2Doc1;
class CPageNode;

// "Choose Map": modeless, at the top right of the screen; lists candidate pages by title, and double click
// or Select makes the chosen one current. The window frees itself when closed.
class CChooseMapDlg : public CDialog {
public:
    static constexpr UINT IDD = 682;
    static constexpr int kPages = 1266;
    static constexpr int kScreenMargin = 50;
    explicit CChooseMapDlg(CTW2Doc1* document);
    ~CChooseMapDlg() override;

    // 0-based page positions in document order; the first entry is selected.
    void FillPageList(const std::vector<int>& positions);
    CPageNode* GetSelectedPage() const;

    // How a chosen page becomes current; the owner view sets it, otherwise the document's page tree
    // selects the page.
    std::function<void(CPageNode*)> m_selectPage;
    // Called once when the window goes away, so that the owner view drops its pointer.
    std::function<void()> m_onDestroyed;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnDblClkList();
    void MakeCurrent(CPageNode* page);
    void Destroy(int result);
    CTW2Doc1* m_pDocument;
};

// "Quantity": a whole number from 1 to 10000, typed or stepped with the arrows beside the edit.
class CQuantityDlg : public CDialog {
public:
    static constexpr UINT IDD = 882;
    static constexpr int kText = 1610, kEdit = 1611, kSpin = 1612, kSpinUp = 16121, kSpinDown = 16122;
    static constexpr int kMin = 1, kMax = 10000;
    explicit CQuantityDlg(QWidget* parent = nullptr);

    int m_nQuantity = 1;
    // The up-down control's notification: delta -1 is the up arrow.
    void OnDeltaPosSpin(int delta);

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The app's scale buttons as the organizer sees them ("Scale Factors" in the settings).
class IScaleButtonStore {
public:
    virtual ~IScaleButtonStore() = default;
    virtual int GetScaleButtonCount() const = 0;
    virtual CString GetScaleButtonTitle(int index) const = 0;
    // Out-of-range indexes change nothing.
    virtual void SwapScaleButtons(int a, int b) = 0;
};

// "Organize Scales": Move Up / Move Down reorder the scale buttons, each move stored at once; moving past an
// end rotates the whole list.
class COrganizeScalesDlg : public CDialog {
public:
    static constexpr UINT IDD = 887;
    static constexpr int kScales = 1266, kMoveUp = 1627, kMoveDown = 1628;
    COrganizeScalesDlg(IScaleButtonStore& store, QWidget* parent = nullptr);

    void FillList();

protected:
    bool OnInitDialog() override;

private:
    void OnMoveUp();
    void OnMoveDown();
    void Select(int index);
    int Selected() const;
    IScaleButtonStore& m_store;
};

class QListWidget;
class QComboBox;

// Font enumeration callbacks: each installed face name is listed once, compared without regard to case.
// They return 1 so that the enumeration goes on.
int AddFontFaceToListBox(const CString& faceName, QListWidget* list);
int AddFontFaceToComboBox(const CString& faceName, QComboBox* combo);
// Runs the callback over the faces the system has installed.
void EnumFontFaces(const std::function<int(const CString&)>& callback);
