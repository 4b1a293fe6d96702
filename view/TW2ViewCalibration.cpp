// The page view's calibration and print margins dialogs, and the proportional corner of image overlays.
#include <cmath>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ImageBlock.h"
#include "view/CalibrationDlg.h"
#include "view/EntityDraw.h"
#include "view/OverlayCorner.h"
#include "view/SetPrintMarginsDlg.h"
#include "view/TW2View1.h"

CCalibrationDlg* CTW2View1::GetCalibrationDlg() const {
    // A dialog that was saved or cancelled is gone for the view at once, before it is deleted.
    auto* dlg = static_cast<CCalibrationDlg*>(m_pCalibrationDlg.data());
    return dlg && !dlg->HasEnded() ? dlg : nullptr;
}

void CTW2View1::OnCalibrate() {
    CTW2Doc1* doc = GetDocument();
    if (GetCalibrationDlg() || !doc || !doc->GetCurrentPage()) return;
    auto* dlg = new CCalibrationDlg(this);  // the view's child: freed with it, or by itself when it closes
    m_pCalibrationDlg = dlg;
    dlg->CreateModeless();
    dlg->CalibrateFromLine(true);
    setFocus();
}

void CTW2View1::OnSetMargins() {
    if (!GetMarginsDlg()) {
        auto* dlg = new CSetPrintMarginsDlg(GetDocument(), this);  // deletes itself when closed
        m_pMarginsDlg = dlg;
        dlg->CreateModeless();
    }
    setFocus();
}

QDialog* CTW2View1::GetMarginsDlg() const {
    auto* dlg = static_cast<CSetPrintMarginsDlg*>(m_pMarginsDlg.data());
    return dlg && !dlg->HasEnded() ? dlg : nullptr;
}

void CTW2View1::SetMeasureOptions(bool survey, int cursorType, int cursorHeight, int cursorColor) {
    m_settings.surveyNotation = m_takeoffModes.survey = survey;
    m_settings.cursorType = cursorType;
    m_settings.cursorHeight = cursorHeight;
    m_settings.cursorColor = cursorColor;
}

bool CTW2View1::CalibrateFromLine(CEntity*) {
    CCalibrationDlg* dlg = GetCalibrationDlg();
    return dlg && dlg->CalibrateFromLine(true);
}

void CTW2View1::RefreshCalibration() {
    if (CCalibrationDlg* dlg = GetCalibrationDlg()) dlg->FollowPageScale();
}

CPoint CTW2View1::KeepAspectRatio(int x, int y, int ax, int ay, const CImageBlock* imageBlock) {
    IDocumentHost* host = GetDocumentHost();
    if (host && (host->IsCtrlDown() || host->IsShiftDown())) return CPoint(x, y);
    const int w = imageBlock ? GetPictureWidth(*imageBlock) : 0;
    const int h = imageBlock ? GetPictureHeight(*imageBlock) : 0;
    // Without a bitmap there are no proportions to keep, and no constrained point to remember.
    if (w == 0 || h == 0) return CPoint(x, y);
    CPageViewData* data = CurrentData();
    m_lastConstrained = OverlayCornerKeepingRatio(x, y, ax, ay, w, h, data ? data->GetRotation() : 0);
    return m_lastConstrained;
}
