#pragma once

#include "platform/ui/Dialog.h"

class CEntity;
class CPageNode;
class CTW2View1;

// "Define Hotspot Jump and Zoom": a small window over the view's top right corner while the user pages
// and zooms to a hotspot's target; its buttons store that page (and zoom) and take the user back to where
// the definition started.
class CDefineHotspotJumpZoomDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 750;
    enum : int { kSavePageOnly = 3 };
    // A new hotspot (edit false) goes again when the definition is cancelled.
    CDefineHotspotJumpZoomDlg(CTW2View1* view, CEntity* hotspot, bool edit);

    // The page tree's "Define hotspot jump to this page.": the page is the target, the zoom stays.
    void DefineJumpToPage(CPageNode* page);
    CEntity* GetHotspot() const { return m_pHotspot; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;  // Save Page and Zoom
    void OnCancel() override;

private:
    void SavePage(CPageNode* target, bool withZoom);
    void ReturnToStart();
    void Finish();
    CTW2View1* m_pView;
    CEntity* m_pHotspot;
    bool m_bEdit;
    CPageNode* m_pStartPage = nullptr;
    CRect m_startRect;  // the visible image pixels when the definition started
};
