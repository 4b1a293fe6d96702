// The information window's takeoff rows: the page view hands the measuring core its page, its selection and
// the texts only the view knows how to make (feet and inches, bearings, arcs as drawn).
#include "measure/Takeoff.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "view/MeasurementText.h"
#include "view/SurveyBearing.h"
#include "view/TW2View1.h"

namespace {

class CViewTakeoffServices : public measure::ITakeoffServices {
public:
    CViewTakeoffServices(CTW2View1& view, CPageViewData* data, bool survey)
        : m_view(view), m_data(data), m_survey(survey) {}

    std::string FeetInches(double feet) const override { return FormatFeetInches(feet, 16); }
    std::string Bearing(const CVector3& from, const CVector3& to) const override {
        return CSurveyBearing(m_survey).FormatBearing(from, to, "", false, false);
    }
    CVector3 AdjustPoint(const CVector3& p) const override { return m_view.AdjustPointForRotation(p); }
    void ArcToPolyline(const CEntity& arc, CPointListBlock& points) const override {
        m_view.ArcToPolyline(arc, points);
    }
    bool CountingSymbolDescription(const std::string& text, std::string& description) const override {
        IDocumentHost* host = GetDocumentHost();
        CString label;
        if (!host || !host->FindCountingSymbolLabel(CString(text), label)) return false;
        description = label.str();
        return true;
    }
    int JoinSelectedEntities(CPointListBlock& points) const override {
        return m_data ? m_data->JoinSelectedEntities(&m_view, &points) : 0;
    }

private:
    CTW2View1& m_view;
    CPageViewData* m_data;
    bool m_survey;
};

}  // namespace

void CTW2View1::UpdateInfoWindow() {
    CTW2Doc1* doc = GetDocument();
    IDocumentHost* host = GetDocumentHost();
    if (!doc || (host && !host->IsBarVisible(DocBar::InfoBar))) return;
    IInfoPane* grid = doc->GetInfoView();
    if (!grid) return;
    doc->ClearInfoGrid();
    CPageNode* page = doc->GetCurrentPage();
    CPageViewData* data = doc->GetCurrentPageViewData();
    if (!page || !data) return;
    data->CollectMeasuredEntities();
    CViewTakeoffServices services(*this, data, m_takeoffModes.survey);
    measure::CTakeoffWriter writer(*grid, *page, measure::CTakeoffOptions::FromSettings(), m_takeoffModes,
                                   services);
    writer.Write(data->measuredEntities, [data](const CEntity* e) { return data->IsSelected(e); });
}

void CTW2View1::RegisterTakeoffCommands() {
    m_takeoffModes.survey = m_settings.surveyNotation;
    const auto mode = [this](UINT id, bool measure::CTakeoffModes::*flag) {
        OnCommand(id, [this, flag] {
            m_takeoffModes.*flag = !(m_takeoffModes.*flag);
            UpdateInfoWindow();
        });
        OnUpdateCommand(id, [this, flag](CCmdUI* ui) { ui->SetCheck(m_takeoffModes.*flag ? 1 : 0); });
    };
    mode(33969, &measure::CTakeoffModes::coordinates);
    mode(33970, &measure::CTakeoffModes::spreadsheet);
    mode(33971, &measure::CTakeoffModes::survey);

    // Scale Bar (Ctrl+Alt+S) hides and shows the scale toolbar.
    OnCommand(33965, [] {
        IDocumentHost* host = GetDocumentHost();
        if (!host) return;
        const bool show = !host->IsBarVisible(DocBar::ScaleBar);
        host->ShowBar(DocBar::ScaleBar, show);
        WriteProfileInt("Settings", "Display Scale Bar", show ? 1 : 0);
    });
    // Calibrate opens the calibration dialog on the page's last line; Tools > Calibrate first takes up the
    // distance tool, so that the line can be measured while the dialog is open.
    OnCommand(33920, [this] { OnCalibrate(); });
    OnCommand(33934, [this] {
        OnCmdMsg(32804, nullptr);
        OnCalibrate();
    });
    OnUpdateCommand(33965, [](CCmdUI* ui) {
        IDocumentHost* host = GetDocumentHost();
        ui->SetCheck(host && host->IsBarVisible(DocBar::ScaleBar) ? 1 : 0);
    });
}
