// The page view's calibration dialog, and the proportional corner of image overlays.
#include <cmath>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ImageBlock.h"
#include "view/CalibrationDlg.h"
#include "view/EntityDraw.h"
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

CPoint CTW2View1::KeepAspectRatio(int x, int y, int ax, int ay, const CImageBlock* imageBlock) {
    IDocumentHost* host = GetDocumentHost();
    if (host && (host->IsCtrlDown() || host->IsShiftDown())) return CPoint(x, y);
    const int bw = imageBlock ? std::abs(GetPictureWidth(*imageBlock)) : 0;
    const int bh = imageBlock ? std::abs(GetPictureHeight(*imageBlock)) : 0;
    CPageViewData* data = CurrentData();
    const int rotation = data ? data->GetRotation() : 0;
    const bool turned = rotation == 1 || rotation == 3;
    const double w = turned ? bh : bw, h = turned ? bw : bh;
    // Without a bitmap there are no proportions to keep.
    if (!(w > 0) || !(h > 0)) return CPoint(x, y);
    const double d = std::fabs(double(y) - double(ay));
    const double t = std::trunc(d * w / h);
    if (!std::isfinite(t) || std::fabs(t) > 1e9) return CPoint(x, y);
    const int corner = ax + (x >= ax ? 1 : -1) * static_cast<int>(t);
    m_lastConstrained = CPoint(corner, y);
    return m_lastConstrained;
}
