/*
 * Lets the user set a page's scale by measuring a drawn line and typing its real length, the value
 * of one inch, a unit or an angle correction. CalibrateFromLine hands the line to the calibration
 * object, which the typing handlers then change; each handler rewrites the other boxes. Changes of
 * scale or unit end in AfterRescale, which records the new state and refreshes the view. The
 * dialog stays tied to the page it was opened on, so handlers check that page before they touch
 * it. Save keeps the result, Cancel takes it back, and both close the dialog.
 */
#include "view/CalibrationDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "measure/Calibration.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/PageViewData.h"
#include "model/document/PendingEntities.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/ui/UiService.h"
#include "view/SurveyBearing.h"
#include "view/TW2View1.h"

namespace {

// The typed text as a number; the first 100 characters count.
bool Typed(const QString& text, double& value) {
    return measure::ParseNumber(text.left(100).toStdString(), value) && std::isfinite(value);
}

std::string Shown(const std::string& unit) {
    return unit == "Feet-Inches" ? std::string("Feet") : unit;
}

}  // namespace

CCalibrationDlg::CCalibrationDlg(CTW2View1* view)
    : CDialog(IDD, view), m_pView(view), m_pDocument(view ? view->GetDocument() : nullptr) {
    setWindowTitle("Calibration");
    // The page is fixed here for the dialog's whole life. Without a page there is no calibration
    // object, and PageStillThere then keeps the handlers from using either.
    m_pPage = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
    if (m_pPage) m_pCalibration = std::make_unique<measure::CCalibration>(*m_pPage);
}

// Defined here because deleting the calibration object needs its complete type.
CCalibrationDlg::~CCalibrationDlg() = default;

bool CCalibrationDlg::PageStillThere() const {
    // The page may have been removed from the document while the dialog stayed open.
    const CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    // Must hold before m_pPage is dereferenced, since a removed page leaves the pointer behind. An
    // index of 0 or less counts as gone.
    return m_pPage && m_pCalibration && model && model->GetPageIndex(m_pPage) > 0;
}

bool CCalibrationDlg::OnItsPage() const {
    // Lines and typing count for the page the dialog was opened on, while it is the page shown.
    return PageStillThere() && m_pDocument->GetCurrentPage() == m_pPage;
}

QLineEdit* CCalibrationDlg::AddEdit(int id) {
    auto* edit = new QLineEdit(this);
    RegisterControl(id, edit);
    return edit;
}

// Builds the controls, registers them under their ids and shows the page's unit and scale. No line
// is taken here, so the length and angle boxes stay empty until CalibrateFromLine runs.
bool CCalibrationDlg::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);

    auto* scale = new QGroupBox("Scale", this);
    auto* scaleRow = new QHBoxLayout(scale);
    scaleRow->addWidget(new QLabel("One\nInch", scale));
    scaleRow->addWidget(new QLabel("=", scale));
    QLineEdit* oneInch = AddEdit(kOneInch);
    scaleRow->addWidget(oneInch);
    auto* units = new QComboBox(this);
    RegisterControl(kUnitList, units);
    scaleRow->addWidget(units);
    layout->addWidget(scale);

    auto* grid = new QGridLayout;
    const struct {
        int label, edit;
        const char* text;
    } lengths[] = {{kHorizontalLabel, kHorizontal, "Horizontal Distance:"},
                   {kVerticalLabel, kVertical, "Vertical Distance:"},
                   {kTotalLabel, kTotal, "Total Length:"}};
    int row = 0;
    grid->addWidget(RegisterControl(kUnitLabel, new QLabel("Units", this)), row++, 1);
    for (const auto& l : lengths) {
        grid->addWidget(RegisterControl(l.label, new QLabel(l.text, this)), row, 0);
        QLineEdit* edit = AddEdit(l.edit);
        grid->addWidget(edit, row++, 1);
        // Copied so the lambda holds its own value; the table is gone once this function returns.
        const int id = l.edit;
        // Only the user's typing recalibrates: the dialog's own rewrites of the box do not.
        connect(edit, &QLineEdit::textEdited, this, [this, id] { OnLengthTyped(id); });
    }
    layout->addLayout(grid);

    auto* angle = new QGroupBox("Angle", this);
    auto* angleGrid = new QGridLayout(angle);
    angleGrid->addWidget(new QLabel("Vector Angle:", angle), 0, 0);
    QLineEdit* vector = AddEdit(kAngle);
    angleGrid->addWidget(vector, 0, 1);
    angleGrid->addWidget(RegisterControl(kAngleLabel, new QLabel("Degrees", angle)), 0, 2);
    angleGrid->addWidget(new QLabel("Correction:", angle), 1, 0);
    QLineEdit* correction = AddEdit(kCorrection);
    correction->setMaxLength(20);
    angleGrid->addWidget(correction, 1, 1);
    layout->addWidget(angle);

    auto* signs = new QCheckBox("Show Negative Signs", this);
    AddButton(kShowSigns, signs);
    layout->addWidget(signs);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddButton(kSave, new QPushButton("Save Calibration", this)));
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setDefault(true);
    buttons->addWidget(AddButton(IDCANCEL, cancel));
    layout->addLayout(buttons);

    connect(oneInch, &QLineEdit::textEdited, this, [this] { OnOneInchTyped(); });
    connect(correction, &QLineEdit::textEdited, this, [this] { OnCorrectionTyped(); });
    connect(vector, &QLineEdit::textEdited, this, [this](const QString& now) { OnAngleTyped(now); });
    // Qt sends activated only for the user's choice, so setting the index from code does not
    // change the page's unit.
    connect(units, &QComboBox::activated, this, [this](int position) { OnUnitChosen(position); });
    OnCommand(kShowSigns, [this] { OnShowSigns(); });
    OnCommand(kSave, [this] { OnSave(); });

    // The unit list holds the table in order; the page's unit is resolved against it.
    for (const measure::CUnitOfMeasure& u : measure::ReadLinearUnits())
        units->addItem(QString::fromStdString(u.name.empty() ? std::string("<undefined>") : u.name));
    if (m_pPage) {
        const measure::CResolvedUnit unit = measure::ResolveLinearUnit(m_pPage->GetLinearUnitName());
        // The inner max keeps the upper bound at 0 when the list is empty, because std::clamp
        // needs bounds in order. An index of -1 selects the first entry.
        units->setCurrentIndex(std::clamp(unit.index, 0, std::max(0, units->count() - 1)));
        // Without a unit table the page's own unit name labels the lengths.
        FillUnitLabels(units->count() ? units->currentText().toStdString() : m_pPage->GetLinearUnitName());
        SetText(kOneInch, measure::FormatC("%lf", m_pPage->GetScale()));
    }
    if (m_pView) {
        adjustSize();
        const CPoint at = m_pView->CenterRectOnCursor(0, 0, width(), height());
        move(at.x, at.y);
    }
    return true;
}

void CCalibrationDlg::SetText(int id, const std::string& text) {
    // setText never counts as an edit, so the typing rules stay out of the dialog's own rewrites.
    SetDlgItemText(id, CString(text));
    // OnAngleTyped compares each edit with the text before it, so a rewrite from code has to be
    // remembered too.
    if (id == kAngle) m_strAngle = text;
}

void CCalibrationDlg::FillUnitLabels(const std::string& unitName) {
    const std::string label = Shown(unitName);
    SetText(kUnitLabel, label);
    SetText(kHorizontalLabel, "Horiz. " + label);
    SetText(kVerticalLabel, "Vert. " + label);
    SetText(kTotalLabel, "Total " + label);
}

std::string CCalibrationDlg::AngleText() const {
    if (!m_pView || !m_pCalibration || !m_pCalibration->HasLine()) return {};
    return m_pView->FormatBearing(m_pCalibration->LineStart(), m_pCalibration->LineEnd(), "", false, false)
        .str();
}

void CCalibrationDlg::FillLengths() {
    using L = measure::CCalibration;
    SetText(kHorizontal, m_pCalibration->LengthText(L::kHorizontal, m_bShowSigns));
    SetText(kVertical, m_pCalibration->LengthText(L::kVertical, m_bShowSigns));
    // The total is asked for without signs, whatever the checkbox says.
    SetText(kTotal, m_pCalibration->LengthText(L::kTotal, false));
}

void CCalibrationDlg::FillTexts() {
    // Only null pointers are tested here. The callers have already made sure through OnItsPage
    // that the page still exists.
    if (!m_pCalibration || !m_pPage) return;
    if (m_pCalibration->HasLine()) {
        FillLengths();
        SetText(kAngle, AngleText());
    }
    SetText(kOneInch, m_pCalibration->OneInchText());
    const bool survey = m_pView && m_pView->Settings().surveyNotation;
    SetText(kAngleLabel, survey ? "Survey Notation" : "Degrees");
    SetText(kCorrection, measure::FormatC("%lf", m_pCalibration->GetCorrectionDegrees()));
    CheckDlgButton(kShowSigns, m_bShowSigns ? BST_CHECKED : BST_UNCHECKED);
}

// Notes the scale and unit the dialog last knew. CalibrateFromLine compares them with the page to
// notice a change made elsewhere, so the dialog's own changes must be recorded as well, or they
// would look foreign and start a new search for a line.
void CCalibrationDlg::RememberPage() {
    if (!m_pPage) return;
    m_dKnownScale = m_pPage->GetScale();
    m_strKnownUnit = m_pPage->GetLinearUnitName();
}

// Makes sure there is a line to measure, then refreshes all boxes. A line already held is kept
// unless search is set or the page's scale or unit has changed since RememberPage. Returns false
// when the page is not the one shown or no line is found, and in the second case tells the user
// what to draw.
bool CCalibrationDlg::CalibrateFromLine(bool search) {
    if (!OnItsPage()) return false;
    if (m_pCalibration->HasLine() &&
        (m_pPage->GetScale() != m_dKnownScale || m_pPage->GetLinearUnitName() != m_strKnownUnit))
        search = true;
    if (search || !m_pCalibration->HasLine()) {
        const CPointListBlock* points = nullptr;
        CPageViewData* data = m_pDocument->GetCurrentPageViewData();
        // The last selected entity comes first, then the last line on the page. If the selected
        // entity is something other than a line, the page's lines are not tried and the search
        // goes on to the entities in progress.
        CEntity* candidate = data ? data->GetSelectedEntity(data->GetSelectionCount() - 1) : nullptr;
        if (!candidate && data) candidate = data->FindLastEntityOfType(kLine);
        if (candidate && candidate->GetType() == kLine) {
            points = dynamic_cast<const CPointListBlock*>(candidate->GetBlock(kPointListBlock));
        } else {
            CPendingEntities& pending = m_pDocument->GetInProgressEntities();
            if (pending.GetCount() >= 2)
                points = dynamic_cast<const CPointListBlock*>(pending.GetAt(pending.GetCount() - 2));
        }
        const int n = points ? points->GetPointCount() : 0;
        if (n < 2) {
            CUiService::Instance().MessageBox(
                n == 1 ? "Complete the line to begin calibration." : "Create a line to begin calibration.",
                MB_OK);
            return false;
        }
        // Only the last two points count, so a list of five points is measured by its fourth and
        // fifth.
        CVector3 a = points->GetPoint(n - 2), b = points->GetPoint(n - 1);
        if (m_pView) {
            // Both ends are adjusted for the view's rotation before the line is taken.
            a = m_pView->AdjustPointForRotation(a);
            b = m_pView->AdjustPointForRotation(b);
        }
        m_pCalibration->TakeLine(a, b);
    }
    FillTexts();
    RememberPage();
    return true;
}

// Brings the dialog up to date after the page's scale was set from outside it.
void CCalibrationDlg::FollowPageScale() {
    if (!OnItsPage()) return;
    // A preset may have brought a unit of its own.
    const measure::CResolvedUnit unit = measure::ResolveLinearUnit(m_pPage->GetLinearUnitName());
    if (auto* units = GetDlgItemAs<QComboBox>(kUnitList); units && units->count())
        units->setCurrentIndex(std::clamp(unit.index, 0, units->count() - 1));
    FillUnitLabels(unit.name);
    // Without a line there is nothing to measure again, and no reason to ask the user for one.
    if (m_pCalibration->HasLine()) {
        // False does not mean the old line is reused: a scale or unit that differs from the
        // remembered one makes the call search again.
        CalibrateFromLine(false);
        return;
    }
    FillTexts();
    RememberPage();
}

void CCalibrationDlg::AfterRescale() {
    RememberPage();
    // Cancel can get here while another page is shown, and that page's entities in progress must
    // not receive this page's scale.
    if (OnItsPage()) m_pDocument->GetInProgressEntities().SetLastScale(m_pPage->GetScale());
    if (m_pView) {
        m_pView->UpdateVisibleArea();
        m_pView->UpdateInfoWindow();
        m_pView->Repaint();
    }
    ShowScaleOnToolbar();
}

void CCalibrationDlg::ShowScaleOnToolbar() const {
    // The toolbar speaks for the page shown, which need not be the dialog's.
    CPageNode* shown = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
    if (IDocumentHost* host = GetDocumentHost(); host && shown) host->ShowScale(shown->GetScale());
}

void CCalibrationDlg::OnLengthTyped(int id) {
    if (!OnItsPage()) return;
    double t = 0;
    // Text that does not read as a number is left alone, so a half-typed value changes nothing
    // until it can be read.
    if (!Typed(GetDlgItemText(id).str().c_str(), t)) return;
    using L = measure::CCalibration;
    const L::Length which = id == kHorizontal ? L::kHorizontal : id == kVertical ? L::kVertical : L::kTotal;
    // A length the calibration refuses leaves the other boxes and the view as they were.
    if (!m_pCalibration->TypeLength(which, t)) return;
    // The other boxes are rewritten; the typed one keeps what the user is typing.
    for (int other : {int(kHorizontal), int(kVertical), int(kTotal)}) {
        if (other == id) continue;
        const L::Length o = other == kHorizontal ? L::kHorizontal
                            : other == kVertical ? L::kVertical
                                                 : L::kTotal;
        SetText(other, m_pCalibration->LengthText(o, o != L::kTotal && m_bShowSigns));
    }
    SetText(kOneInch, m_pCalibration->OneInchText());
    // The unit name is read back from the page after the change rather than taken from the list.
    FillUnitLabels(measure::ResolveLinearUnit(m_pPage->GetLinearUnitName()).name);
    AfterRescale();
}

void CCalibrationDlg::OnOneInchTyped() {
    if (!OnItsPage()) return;
    double t = 0;
    if (!Typed(GetDlgItemText(kOneInch).str().c_str(), t) || !m_pCalibration->TypeOneInch(t)) return;
    // The one-inch box itself is not rewritten, which would disturb the typing; the lengths follow
    // the new scale only when there is a line.
    if (m_pCalibration->HasLine()) FillLengths();
    AfterRescale();
}

void CCalibrationDlg::OnCorrectionTyped() {
    if (!OnItsPage()) return;
    double degrees = 0;
    if (!Typed(GetDlgItemText(kCorrection).str().c_str(), degrees)) return;
    m_pCalibration->SetCorrectionDegrees(degrees);
    // The angle text is formatted anew from the line, and SetText records it as the starting point
    // for the next typed angle.
    SetText(kAngle, AngleText());
}

// Reads the text in the notation AngleText shows: a bearing when survey notation is on, a plain
// number of degrees otherwise. False leaves the caller with nothing to apply.
bool CCalibrationDlg::ReadAngle(const std::string& text, double& degrees) const {
    if (m_pView && m_pView->Settings().surveyNotation) {
        double d = 0, m = 0, s = 0, angle = 0;
        if (!CSurveyBearing::ParseBearing(text, d, m, s, angle)) return false;
        CSurveyBearing::ConvertSurveyAngle(angle);
        degrees = angle;
        return true;
    }
    return measure::ParseNumber(text, degrees) && std::isfinite(degrees);
}

void CCalibrationDlg::OnAngleTyped(const QString& now) {
    const std::string before = m_strAngle, after = now.toStdString();
    // Stored before any return, so the next keystroke is compared with the text just before it
    // even if this one is not used.
    m_strAngle = after;
    if (!OnItsPage()) return;
    double oldDegrees = 0, newDegrees = 0;
    if (!ReadAngle(before, oldDegrees) || !ReadAngle(after, newDegrees)) return;
    // Each keystroke passes on its own difference: going from 45 to 4 and then to 46 turns by the
    // pair 45, 4 and then by the pair 4, 46.
    m_pCalibration->TurnBy(oldDegrees, newDegrees);
    SetText(kCorrection, measure::FormatC("%lf", m_pCalibration->GetCorrectionDegrees()));
}

void CCalibrationDlg::OnUnitChosen(int position) {
    if (!OnItsPage()) return;
    double numbers[3] = {0, 0, 0};
    const int boxes[3] = {kHorizontal, kVertical, kTotal};
    // The typed lengths and the old scale are read before ChangeUnit, because the conversion below
    // needs the values from before the change.
    for (int i = 0; i < 3; ++i) Typed(GetDlgItemText(boxes[i]).str().c_str(), numbers[i]);
    const double before = m_pPage->GetScale();
    if (!m_pCalibration->ChangeUnit(position)) return;
    const double after = m_pPage->GetScale();
    FillUnitLabels(GetDlgItemAs<QComboBox>(kUnitList)->itemText(position).toStdString());
    // The lengths say the same thing in the new unit.
    if (m_pCalibration->HasLine()) {
        FillLengths();
    } else if (before > 0) {
        // Without a line, the typed numbers are converted by the ratio of the scales: if the scale
        // goes from 2 to 24, a typed 10 becomes 120. The test for a positive old scale keeps this
        // from dividing by zero.
        for (int i = 0; i < 3; ++i) SetText(boxes[i], measure::FormatC("%lf", numbers[i] * after / before));
    }
    SetText(kOneInch, m_pCalibration->OneInchText());
    AfterRescale();
}

void CCalibrationDlg::OnShowSigns() {
    m_bShowSigns = !m_bShowSigns;
    // The refresh goes through CalibrateFromLine, so with no line to be found the user is asked to
    // create one.
    CalibrateFromLine(false);
}

void CCalibrationDlg::OnSave() {
    // The page keeps its exact scale: the one-inch text is only a display of it.
    if (PageStillThere()) m_pCalibration->Save();
    ShowScaleOnToolbar();
    EndDialog(IDOK);
    Close();
}

void CCalibrationDlg::OnCancel() {
    // The dialog lives on for a moment after Close, so a second Cancel, or one after Save, can
    // still arrive and must not undo the calibration.
    if (m_bClosing) return;
    if (PageStillThere()) {
        m_pCalibration->Cancel();
        AfterRescale();
    }
    EndDialog(IDCANCEL);
    Close();
}

void CCalibrationDlg::Close() {
    // Set before hiding, so a Cancel that hiding brings about is ignored. deleteLater waits for
    // the event loop, which lets the running handler finish on a live object.
    m_bClosing = true;
    hide();
    // The view's pointer clears itself when the dialog is gone.
    deleteLater();
}
