/*
 * Keeps the toolbar's scale list, scale text and unit list in step with the current page and
 * applies the user's choices to it. A chosen scale is turned from a ratio into a page scale with
 * the factor of the page's unit, applied, and followed by the unit stored with that entry.
 * ShowScale is the way back: it reads the page and sets all three controls, also after a refused
 * change. The setCurrentIndex calls made here do not emit activated, so following the page does
 * not convert it again.
 */
#include "app/frame/ScaleBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <cmath>

#include "app/frame/MainFrame.h"
#include "app/startup/AppScaleButtons.h"
#include "app/windows/ScaleFactorDlgs.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/TW2Doc1.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiService.h"
#include "resources/CommandIds.h"
#include "view/MeasurementText.h"

namespace {

QComboBox* MakeBox(const char* name, const QFont& font) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setFixedWidth(75);
    box->setFont(font);
    box->view()->setMinimumWidth(125);
    return box;
}

}  // namespace

bool CScaleBar::CreateControls(CMainFrame& frame, CToolBar& bar, const QFont& font) {
    m_pFrame = &frame;
    m_pBar = &bar;
    // Puts a control in the place of the button with this id; false if the bar lacks that button
    // or refuses the control.
    const auto place = [&bar](UINT id, QWidget* control) {
        const int i = bar.CommandToIndex(id);
        return i >= 0 && bar.SetButtonControl(i, control) != nullptr;
    };
    m_pScales = MakeBox("ctl34049", font);
    m_pText = new QLabel;
    m_pText->setObjectName("ctl34048");
    m_pText->setFixedWidth(75);
    m_pText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pText->setFont(font);
    m_pUnits = MakeBox("ctl34051", font);
    // Only the user's choices act: the bar's own selections follow the page without converting it.
    QObject::connect(m_pScales, &QComboBox::activated, m_pScales, [this] { OnScaleSelChange(); });
    QObject::connect(m_pUnits, &QComboBox::activated, m_pUnits, [this] { OnUnitSelChange(); });
    bool ok = place(ID_SCALE_SELECTIONS, m_pScales);
    // place stands before ok in the condition, so the remaining controls are still placed when an
    // earlier one failed.
    ok = place(ID_SCALE_FACTOR_TEXT, m_pText) && ok;
    ok = place(ID_SCALE_UNITS, m_pUnits) && ok;
    FillScaleButtons();
    m_pScales->setCurrentIndex(0);
    FillLinearUnits();
    return ok;
}

CTW2Doc1* CScaleBar::CurrentDocument() const {
    return m_pFrame ? dynamic_cast<CTW2Doc1*>(m_pFrame->GetCurrentDocument()) : nullptr;
}

int CScaleBar::PresetCount() const {
    return GetProfileInt(measure::kScaleSection, "Number of Buttons", 7);
}

// The list ends with the custom value and "Define Custom Value". With 7 presets it has 9 entries:
// 0 to 6 are presets, 7 is the custom value and 8 opens the dialog.
int CScaleBar::CustomEntry() const {
    return m_pScales ? m_pScales->count() - 2 : -1;
}

// An index outside the list gives 1.0, a neutral ratio.
double CScaleBar::GetEntryRatio(int entry) const {
    return entry >= 0 && entry < int(m_ratios.size()) ? m_ratios[size_t(entry)] : 1.0;
}

CString CScaleBar::GetScaleText() const {
    return m_pText ? CString(m_pText->text().toUtf8().constData()) : CString();
}

void CScaleBar::FillLinearUnits() {
    if (!m_pUnits) return;
    m_pUnits->clear();
    const int n = GetProfileInt(measure::kUnitsSection, "Number of Linear Units", 0);
    // The profile numbers units from 1 while the box counts from 0, so "LinearUnits1" becomes
    // entry 0.
    for (int i = 1; i <= n; ++i) {
        const std::string entry =
            GetProfileString(measure::kUnitsSection, measure::FormatC("LinearUnits%d", i).c_str(), "").str();
        const std::string name = entry.substr(0, entry.find(','));
        // An empty record still gets an entry; skipping it would shift the later ones against the
        // unit indexes used by ShowScale and ApplyLinearUnit.
        m_pUnits->addItem(QString::fromUtf8(entry.empty() ? "<undefined>" : name.c_str()));
    }
}

void CScaleBar::FillScaleButtons() {
    if (!m_pScales) return;
    m_pScales->clear();
    // m_ratios runs parallel to the list, one ratio per entry including the last, so a list index
    // can be used in it directly. Refilling puts the custom entry back to 1.0.
    m_ratios.clear();
    const int k = PresetCount();
    for (int i = 0; i < k; ++i) {
        const measure::CScaleFactorEntry e = measure::ReadScaleFactorEntry(i);
        m_pScales->addItem(QString::fromUtf8(e.title.c_str()));
        m_ratios.push_back(e.ratio);
    }
    m_pScales->addItem(QString("1.0") + kCustomSuffix);
    m_ratios.push_back(1.0);
    m_pScales->addItem("Define Custom Value");
    m_ratios.push_back(1.0);
}

void CScaleBar::ShowScale(double scale) {
    CTW2Doc1* doc = CurrentDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page || !m_pText) return;
    // Feet and inches get their own text; other units show the number with up to five significant
    // digits, so 2.5 reads ' 1" = 2.5'.
    const std::string text = page->GetLinearUnitName() == "Feet-Inches"
                                 ? " 1\" = " + FormatFeetInches(scale, 16)
                                 : measure::FormatC(" 1\" = %0.5lg", scale);
    m_pText->setText(QString::fromUtf8(text.c_str()));
    SelectScaleEntry(scale);
    const int n = GetProfileInt(measure::kUnitsSection, "Number of Linear Units", 0);
    int unit = measure::ResolveLinearUnit(page->GetLinearUnitName()).index;
    // Keeps the index inside the list. With 5 units, 7 becomes 4 and -1 becomes 0; with no units
    // the result is -1, which selects nothing.
    if (unit > n - 1) unit = n - 1;
    if (unit < 0) unit = n > 0 ? 0 : -1;
    if (m_pUnits) m_pUnits->setCurrentIndex(unit);
}

int CScaleBar::SelectScaleEntry(double scale) {
    CTW2Doc1* doc = CurrentDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page || !m_pScales) return -1;
    // The list holds ratios that do not depend on the unit, so the page's scale is converted with
    // its unit factor before it is compared.
    const double r =
        measure::RatioFromScale(scale, measure::ResolveLinearUnit(page->GetLinearUnitName()).factor);
    const int chosen = measure::MatchingScaleEntry(m_ratios, r, CustomEntry());
    m_pScales->setCurrentIndex(chosen);
    return chosen;
}

CString CScaleBar::GetScaleEntryUnit(int entry) const {
    std::string key;
    // Entry 3 reads the record "Button3" and the custom entry its own record. The last entry has
    // no record and gives an empty unit.
    if (entry >= 0 && entry < PresetCount())
        key = measure::FormatC("Button%d", entry);
    else if (entry == CustomEntry())
        key = kCustomRecordKey;
    if (key.empty()) return CString();
    const std::string value = GetProfileString(measure::kScaleSection, key.c_str(), "").str();
    return measure::ParseScaleFactorEntry(value).realUnit.c_str();
}

void CScaleBar::OnScaleSelChange() {
    CTW2Doc1* doc = CurrentDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    IDocumentView* view = doc ? doc->GetView() : nullptr;
    if (!page || !view || !m_pScales) return;
    int sel = m_pScales->currentIndex();
    if (sel < 0) return;
    const int custom = CustomEntry();
    if (sel == m_pScales->count() - 1) {
        // Cancelling leaves the custom ratio as it was; either way the custom entry becomes the
        // selection and is applied below.
        DefineCustomValue(m_pFrame);
        m_pScales->setCurrentIndex(custom);
        sel = custom;
    }
    const double factor = measure::ResolveLinearUnit(page->GetLinearUnitName()).factor;
    // If the page refuses the scale, ShowScale sets the list back to what the page really has.
    if (!measure::RescalePage(*page, measure::ScaleFromRatio(m_ratios[size_t(sel)], factor))) {
        doc->ShowStatusMessage("%s",
                               "This scale gives the page no usable scale; the page was left as it was.");
        ShowScale(page->GetScale());
        return;
    }
    ShowScale(page->GetScale());
    view->RefreshCalibration();
    // The entry's unit is looked up after the rescale. A negative index makes ApplyLinearUnit use
    // the unit box, which ShowScale has just set from the page.
    const int unit = measure::ResolveLinearUnit(GetScaleEntryUnit(sel).str()).index;
    ApplyLinearUnit(unit);
    if (m_pUnits) m_pUnits->setCurrentIndex(unit);
    // Read again after the unit was applied, so the scale kept for later is the one the page ends
    // up with.
    doc->GetInProgressEntities().SetLastScale(page->GetScale());
    doc->MarkModified(true);
    view->UpdateInfoWindow();
    view->UpdateVisibleArea();
}

bool CScaleBar::DefineCustomValue(QWidget* parent) {
    if (!m_pScales) return false;
    const int custom = CustomEntry();
    CDefineCustomScaleFactorDlg dialog(kCustomRecordKey, parent);
    const QString text = m_pScales->itemText(custom);
    // The dialog gets the title without the suffix, so "1.0" plus suffix arrives as "1.0". The
    // length is counted in bytes, which fits the QString as long as the suffix is plain ASCII.
    dialog.m_strTitle =
        text.left(text.size() - int(std::char_traits<char>::length(kCustomSuffix))).toUtf8().data();
    dialog.m_strRealLength = measure::FormatC("%lg", m_ratios[size_t(custom)]).c_str();
    // Cancel, or a ratio that is not above 0, leaves both the entry and its ratio untouched.
    if (CUiService::Instance().RunModal(dialog) != IDOK || !(dialog.GetRatio() > 0)) return false;
    m_ratios[size_t(custom)] = dialog.GetRatio();
    CString title = dialog.m_strTitle;
    // Without a title the ratio names the entry: 48 gives "48" plus the suffix.
    if (title.IsEmpty()) title = measure::FormatC("%lg", dialog.GetRatio()).c_str();
    m_pScales->setItemText(custom, QString::fromUtf8((title + kCustomSuffix).c_str()));
    return true;
}

QString CScaleBar::GetCustomEntryText() const {
    return m_pScales ? m_pScales->itemText(CustomEntry()) : QString();
}

double CScaleBar::GetCustomEntryRatio() const {
    return GetEntryRatio(CustomEntry());
}

void CScaleBar::OnUnitSelChange() {
    // -1 stands for whatever the unit box shows now.
    ApplyLinearUnit(-1);
}

bool CScaleBar::ApplyLinearUnit(int index) {
    CTW2Doc1* doc = CurrentDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    IDocumentView* view = doc ? doc->GetView() : nullptr;
    if (!page || !view) return false;
    if (index < 0 && m_pUnits) index = m_pUnits->currentIndex();
    // On refusal the page keeps its unit. The message names the wanted one, or an empty name if
    // the index is outside the unit table, and ShowScale resets the box.
    if (!measure::ApplyLinearUnit(*page, index)) {
        const std::vector<measure::CUnitOfMeasure> units = measure::ReadLinearUnits();
        const std::string name = index >= 0 && index < int(units.size()) ? units[size_t(index)].name : "";
        doc->ShowStatusMessage(
            "The unit of measure \"%s\" has no usable conversion factor; the page keeps %s.", name.c_str(),
            page->GetLinearUnitName().c_str());
        ShowScale(page->GetScale());
        return false;
    }
    ShowScale(page->GetScale());
    view->RefreshCalibration();
    doc->MarkModified(true);
    view->Repaint();
    view->UpdateInfoWindow();
    return true;
}

void CScaleBar::OnUsePageScale() {
    CTW2Doc1* doc = CurrentDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return;
    page->SetUsePageScale(!page->GetUsePageScale());
    // The switch is set on the page and also written to the profile as 1 or 0.
    WriteProfileInt("Units of Measure", "Use Page Scale", page->GetUsePageScale() ? 1 : 0);
    doc->MarkModified(true);
    if (IDocumentView* view = doc->GetView()) view->UpdateInfoWindow();
}

void CScaleBar::OnUpdateUsePageScale(CCmdUI* ui) {
    // The command stays enabled without a page; the check mark is then left as it is.
    ui->Enable(true);
    CTW2Doc1* doc = CurrentDocument();
    if (CPageNode* page = doc ? doc->GetCurrentPage() : nullptr)
        ui->SetCheck(page->GetUsePageScale() ? 1 : 0);
}

void CScaleBar::OrganizeScales(QWidget* parent) {
    CTarnwell2App* app = GetApp();
    if (!app) return;
    CAppScaleButtons store(*app);
    COrganizeScalesDlg dialog(store, parent);
    CUiService::Instance().RunModal(dialog);
    // The list is rebuilt whichever way the dialog was closed. That loses the selection, so
    // ShowScale picks the entry for the page's scale again.
    FillScaleButtons();
    CTW2Doc1* doc = CurrentDocument();
    if (CPageNode* page = doc ? doc->GetCurrentPage() : nullptr) ShowScale(page->GetScale());
}
