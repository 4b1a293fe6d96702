/*
 * Runs two dialogs that turn a drawing length and a real length into a scale ratio while the user
 * types. Each OnInitDialog registers its controls, loads their texts, fills the unit list and only
 * then connects the change signals. From there Recompute refreshes the ratio, the calculated text,
 * the problem line and the OK button together. On OK, UpdateData checks once more and copies the
 * texts into the members; the custom dialog then stores its record itself, while the edit dialog
 * leaves the values for its caller.
 */
#include "app/windows/ScaleFactorDlgs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "measure/UnitsOfMeasure.h"
#include "platform/base/Profile.h"

namespace {

// The factor of the linear unit at a table position; a missing entry counts 1.0 as the table reads it.
double FactorAt(int position) {
    // The table is read anew on each call, so a position counts in the table as it is now.
    // Position -1, a list without a selection, also gives 1.0.
    const std::vector<measure::CUnitOfMeasure> units = measure::ReadLinearUnits();
    if (position < 0 || position >= int(units.size())) return 1.0;
    return units[size_t(position)].factor;
}

// The resolved position of a unit name, kept inside the list.
int ClampedPosition(const CString& name, int count) {
    // The order of the two limits matters: an unresolved name first becomes 0, and an empty list
    // then brings it down to -1, which callers take as no unit.
    int position = measure::ResolveLinearUnit(name.str()).index;
    if (position < 0) position = 0;
    if (position > count - 1) position = count - 1;
    return position;
}

QLineEdit* RightAligned(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

}  // namespace

// Selects the entry for m_strRealUnit, which must be set beforehand. The flag holds Recompute
// back: once the signal is connected, adding the first item would select it, and Recompute would
// overwrite m_strRealUnit with that name before it is looked up.
void CScaleFactorDlgBase::FillUnitList() {
    auto* list = GetDlgItemAs<QComboBox>(kRealUnit);
    m_bFilling = true;
    list->clear();
    for (const measure::CUnitOfMeasure& u : measure::ReadLinearUnits()) list->addItem(u.name.c_str());
    m_nRealUnit = ClampedPosition(m_strRealUnit, list->count());
    list->setCurrentIndex(m_nRealUnit);
    m_bFilling = false;
}

// Returns the first problem found, so the user sees one message at a time. It reads the texts from
// the controls but the ratio from m_dRatio, so Recompute must have set that for the same texts.
CString CScaleFactorDlgBase::Problem() const {
    double d = 0, v = 0;
    const std::string title = GetDlgItemText(TitleId()).str();
    if (title.find(',') != std::string::npos)
        return "The title cannot hold a comma: the scale is stored as comma-separated fields.";
    // A DrawingLengthId of 0 means the dialog has no such edit, and both drawing length checks are
    // passed over.
    if (DrawingLengthId() != 0 && !measure::ParseNumber(GetDlgItemText(DrawingLengthId()).str(), d))
        return "Enter the drawing length as a number above 0.";
    // Written as a negation so that a value that is not a number fails as well.
    if (DrawingLengthId() != 0 && !(d > 0)) return "The drawing length must be a number above 0.";
    if (!measure::ParseNumber(GetDlgItemText(kRealLength).str(), v))
        return "Enter the real length as a number above 0.";
    if (!(v > 0)) return "The real length must be a number above 0.";
    if (m_dRatio <= 0) return "These lengths give no usable scale factor.";
    return CString();
}

void CScaleFactorDlgBase::Recompute() {
    // Calls made while the unit list is being filled would see a half-built list.
    if (m_bFilling) return;
    double d = 1.0, v = 0.0;
    // Without an edit for it, the drawing length comes from the member, which the custom dialog's
    // constructor sets to 1.0.
    const bool drawingOk = DrawingLengthId() == 0
                               ? measure::ParseNumber(m_strDrawingLength.str(), d)
                               : measure::ParseNumber(GetDlgItemText(DrawingLengthId()).str(), d);
    const bool realOk = measure::ParseNumber(GetDlgItemText(kRealLength).str(), v);
    // Cleared first, so lengths that no longer parse cannot leave the previous ratio behind.
    m_dRatio = 0.0;
    if (drawingOk && realOk && d > 0 && v > 0) {
        const int position = GetDlgItemAs<QComboBox>(kRealUnit)->currentIndex();
        m_nRealUnit = position;
        if (position >= 0)
            m_strRealUnit = GetDlgItemAs<QComboBox>(kRealUnit)->itemText(position).toUtf8().data();
        // Each length goes in with its own unit's factor: for the edit dialog's example, 0.25 with
        // the inch factor and 1.0 with the foot factor.
        m_dRatio = measure::CalculatedScaleRatio(d, DrawingUnitFactor(), v, FactorAt(position));
        if (m_dRatio > 0) {
            m_strCalculated = measure::FormatC(CalculatedFormat(), m_dRatio).c_str();
            SetDlgItemText(kCalculated, m_strCalculated);
        }
    }
    // Comes after the ratio is settled, because Problem also tests m_dRatio.
    const CString problem = Problem();
    SetDlgItemText(kProblem, problem);
    EnableDlgItem(IDOK, problem.IsEmpty());
}

void CScaleFactorDlgBase::RecomputeOnChange(std::initializer_list<int> edits) {
    // The title is among the edits although it does not affect the ratio: a comma typed there must
    // disable OK.
    for (int id : edits)
        connect(GetDlgItemAs<QLineEdit>(id), &QLineEdit::textChanged, this, [this] { Recompute(); });
    connect(GetDlgItemAs<QComboBox>(kRealUnit), &QComboBox::currentIndexChanged, this,
            [this] { Recompute(); });
    // Sets the first state of OK and the problem line, so the texts and the unit list must be in
    // place before this method is called.
    Recompute();
}

// Only saving does work here; the controls are loaded in OnInitDialog. The unit name and the
// calculated text are not copied below because Recompute has already stored them. A remaining
// problem returns false and leaves the title and length members unchanged.
bool CScaleFactorDlgBase::UpdateData(bool save) {
    if (!save) return true;
    Recompute();
    if (!Problem().IsEmpty()) return false;
    m_strTitle = GetDlgItemText(TitleId());
    if (DrawingLengthId() != 0) m_strDrawingLength = GetDlgItemText(DrawingLengthId());
    m_strRealLength = GetDlgItemText(kRealLength);
    return true;
}

// ---------------------------------------------------------------------------------------------------------

CDefineCustomScaleFactorDlg::CDefineCustomScaleFactorDlg(const CString& recordKey, QWidget* parent)
    : CScaleFactorDlgBase(IDD, parent), m_strKey(recordKey) {
    m_strDrawingLength = "1.0";
}

double CDefineCustomScaleFactorDlg::DrawingUnitFactor() {
    return FactorAt(m_nDrawingUnit);
}

bool CDefineCustomScaleFactorDlg::OnInitDialog() {
    setWindowTitle("Define Custom Scale Factor");
    auto* column = new QVBoxLayout(this);
    auto* titleGroup = new QGroupBox("Title", this);
    auto* titleRow = new QVBoxLayout(titleGroup);
    titleRow->addWidget(RegisterControl(kTitle, new QLineEdit(titleGroup)));
    column->addWidget(titleGroup);

    auto* calculation = new QGroupBox("Scale Factor Calculation", this);
    auto* grid = new QGridLayout(calculation);
    grid->addWidget(new QLabel("1 inch  =", calculation), 0, 0);
    grid->addWidget(RegisterControl(kRealLength, RightAligned(calculation)), 0, 1);
    grid->addWidget(RegisterControl(kRealUnit, new QComboBox(calculation)), 0, 2);
    grid->addWidget(new QLabel("Calculated Scale Factor is 1\"  =", calculation), 1, 0, 1, 2);
    grid->addWidget(RegisterControl(kCalculated, new QLabel("Calculated Scale Factor", calculation)), 1, 2);
    column->addWidget(calculation);
    column->addWidget(RegisterControl(kProblem, new QLabel(this)));
    column->addLayout(MakeOkCancelRow());

    // The unit is looked up in the table, and the name is then taken from the entry found, so the
    // name in the record and the factor behind the ratio belong to the same unit even if the
    // lookup fell back to another entry.
    m_strDrawingUnit = "Inches";
    const int count = int(measure::ReadLinearUnits().size());
    m_nDrawingUnit = ClampedPosition(m_strDrawingUnit, count);
    if (m_nDrawingUnit >= 0)
        m_strDrawingUnit = measure::ReadLinearUnits()[size_t(m_nDrawingUnit)].name.c_str();
    if (m_strRealUnit.IsEmpty()) m_strRealUnit = "Inches";
    // The texts go in before the signals are connected, so loading them triggers no recalculation;
    // RecomputeOnChange does a single one at the end.
    SetDlgItemText(kTitle, m_strTitle);
    SetDlgItemText(kRealLength, m_strRealLength);
    FillUnitList();
    RecomputeOnChange({int(kTitle), int(kRealLength)});
    return true;
}

void CDefineCustomScaleFactorDlg::OnOK() {
    if (!UpdateData(true)) return;
    // Field order is title, ratio, drawing length, its unit, real length, its unit. Title Site
    // with a ratio of 120 for 10 Feet is stored as Site,120.000000,1.0,Inches,10,Feet.
    const CString record = m_strTitle + "," + m_strCalculated + "," + m_strDrawingLength + "," +
                           m_strDrawingUnit + "," + m_strRealLength + "," + m_strRealUnit;
    WriteProfileString(measure::kScaleSection, m_strKey.c_str(), record.c_str());
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------------------

CEditScaleFactorDlg::CEditScaleFactorDlg(QWidget* parent) : CScaleFactorDlgBase(IDD, parent) {}

// With an empty unit table, FactorAt would answer 1.0 for the inch, so the constant is used
// instead.
double CEditScaleFactorDlg::DrawingUnitFactor() {
    const int count = int(measure::ReadLinearUnits().size());
    return count > 0 ? FactorAt(ClampedPosition("Inches", count)) : measure::kMetresPerInch;
}

bool CEditScaleFactorDlg::OnInitDialog() {
    setWindowTitle("Edit Scale Factor");
    auto* column = new QVBoxLayout(this);
    auto* titleGroup = new QGroupBox("Scale Title", this);
    auto* titleGrid = new QGridLayout(titleGroup);
    titleGrid->addWidget(RegisterControl(kTitle, new QLineEdit(titleGroup)), 0, 0, 1, 2);
    titleGrid->addWidget(new QLabel("Example:", titleGroup), 1, 0);
    titleGrid->addWidget(new QLabel("1/4\" = 1'", titleGroup), 1, 1);
    column->addWidget(titleGroup);

    auto* calculation = new QGroupBox("Scale Factor Calculation", this);
    auto* grid = new QGridLayout(calculation);
    grid->addWidget(RegisterControl(kDrawingLength, RightAligned(calculation)), 0, 0);
    grid->addWidget(new QLabel("Inches =", calculation), 0, 1);
    grid->addWidget(RegisterControl(kRealLength, RightAligned(calculation)), 0, 2);
    grid->addWidget(RegisterControl(kRealUnit, new QComboBox(calculation)), 0, 3);
    grid->addWidget(new QLabel("Example:  0.25", calculation), 1, 0);
    grid->addWidget(new QLabel("1.0", calculation), 1, 2);
    grid->addWidget(new QLabel("Feet", calculation), 1, 3);
    grid->addWidget(new QLabel("1\"  =", calculation), 2, 0);
    grid->addWidget(RegisterControl(kCalculated, new QLabel("Calculated Scale Factor", calculation)), 2, 1, 1,
                    2);
    grid->addWidget(new QLabel("Inches", calculation), 2, 3);
    column->addWidget(calculation);
    column->addWidget(RegisterControl(kProblem, new QLabel(this)));
    column->addLayout(MakeOkCancelRow());

    SetDlgItemText(kTitle, m_strTitle);
    SetDlgItemText(kDrawingLength, m_strDrawingLength);
    SetDlgItemText(kRealLength, m_strRealLength);
    // Shows the caller's stored ratio text at first. Recompute replaces it as soon as the lengths
    // give a ratio; until then it stays on view.
    if (!m_strCalculated.IsEmpty()) SetDlgItemText(kCalculated, m_strCalculated);
    FillUnitList();
    RecomputeOnChange({int(kTitle), int(kDrawingLength), int(kRealLength)});
    return true;
}
