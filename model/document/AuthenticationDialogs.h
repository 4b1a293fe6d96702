#pragma once

// The validity symbols dialog (877) and the signature object dialog (881).

#include <cstdint>
#include <vector>

#include "model/document/Authentication.h"
#include "platform/ui/Dialog.h"

class QShowEvent;

// IDD 877 "Interpretation of Secure Document Validity Symbols"; "More Information" ends it with 1.
class CValiditySymbolsDlg : public CDialog {
public:
    enum : int { IDD = 877, IDC_MORE_INFORMATION = 1, IDC_DONE = 2 };
    explicit CValiditySymbolsDlg(QWidget* parent = nullptr);
    struct Row {
        int symbol;
        const char* text;
    };
    static const std::vector<Row>& Rows();

protected:
    bool OnInitDialog() override;
};

// IDD 881 "Select Digital Signature Object".
class CSelectSignatureObjectDlg : public CDialog {
public:
    enum : int {
        IDD = 881,
        IDC_ENTRIES = 1605,
        IDC_SIGNATORY = 1603,
        IDC_OTHER_INFORMATION = 1604,
        IDC_NOTES = 1598,
        IDC_PASSWORD_CHECK = 1600,
        IDC_PASSWORD = 1203,
        IDC_PICTURE = 1599,
        IDC_FIT = 1601,
        IDC_ZOOM = 1602,
        IDC_STATUS = 1606,  // why an entry cannot be used
    };
    static constexpr const char* kSystemEntry = "System Signature (Hash Only)";

    CSelectSignatureObjectDlg(CTW2Doc1* doc, bool showMode, bool auxiliaryMode, const CString& preselected,
                              QWidget* parent = nullptr);

    // The entries as the list shows them.
    std::vector<CString> Entries() const;
    int OnSelChange();
    void OnFitToWindow();
    void OnZoom();
    void OnPasswordCheck();
    void OnImageClicked(int x, int y);  // relative to the picture control
    // The picture's drawn rectangle inside a control of w by h pixels (x, y, width, height).
    static void FitRectangle(int pictureWidth, int pictureHeight, int w, int h, int rect[4]);

    // Values handed back after OK.
    CString m_strOtherInformation;
    CString m_strSignatoryName;
    CString m_strIdentity;
    int m_nViewChoice = 0;  // 0 fit, 1 zoom
    CString m_strPassword;
    int m_bPassword = 0;
    CString m_strNotes;
    std::vector<std::uint8_t> m_picture;
    int m_zoomCentre[2] = {-1, -1};
    int m_nResult = 0;
    CString m_strFolder;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    // A preselected name ends the dialog by itself; what the user could press then changes nothing.
    void OnOK() override;
    void OnCancel() override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowSignature(int index);
    void LoadEntry(const CString& entry);
    void PaintPicture(QWidget* control);

    CTW2Doc1* m_pDoc;
    bool m_bShowMode;
    bool m_bAuxiliaryMode;
    CString m_strPreselected;
    std::vector<CString> m_entries;
    int m_nAutoResult = 0;
    friend class CSignaturePicture;
};
