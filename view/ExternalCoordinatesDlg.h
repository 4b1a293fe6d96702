#pragma once

// The modeless dialog "External Coordinates": two reference points A and B as whole image pixels and as
// outside coordinates, picked on the page with the external coordinates tool or typed, and registered to
// the page shown. At most one is open; it deletes itself when its window goes.

#include <QPointer>

#include "measure/ExternalRegistration.h"
#include "model/library/Vector3.h"
#include "platform/ui/Dialog.h"

class CTW2View1;
class CTW2Doc1;
class QPushButton;

class CExternalCoordinatesDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 754 };
    enum Control {
        kOutsideAX = 1372,
        kOutsideAY = 1373,
        kOutsideBX = 1374,
        kOutsideBY = 1203,
        kImageAX = 1375,
        kImageAY = 1376,
        kImageBX = 1377,
        kImageBY = 1204,
        kExtractA = 1366,
        kExtractB = 1370,
        kLocateA = 1368,
        kLocateB = 1371,
        kRegister = 1367,
    };

    // The open dialog, or null.
    static CExternalCoordinatesDlg* Current();
    // Command 33992: opens the dialog once (remembering the tool that was current) and makes the external
    // coordinates tool current.
    static CExternalCoordinatesDlg* Open(CTW2View1* view);

    int GetPickMode() const { return m_nPickMode; }
    void SetPickMode(int mode);
    // A click of the external coordinates tool: Extract copies the clicked point's page coordinates into
    // A's or B's outside fields, Locate its image pixel into A's or B's image fields.
    void Pick(CPoint imagePixel, const CVector3& pagePoint);
    // Register: refuses what is no number and points on one spot, with a message.
    bool Register();
    // Whether the pick buttons act (they do not while another tool has taken over).
    void EnableModeButtons(bool enable);
    int GetRememberedTool() const { return m_nRememberedTool; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    explicit CExternalCoordinatesDlg(CTW2View1* view);
    ~CExternalCoordinatesDlg() override;
    void Fill(const measure::CReferencePoints& points);
    void PaintModeButtons();
    CTW2Doc1* Document() const;

    QPointer<CTW2View1> m_pView;
    int m_nPickMode = kExtractA;
    int m_nRememberedTool = 0;
    bool m_bModeButtonsEnabled = true;
};
