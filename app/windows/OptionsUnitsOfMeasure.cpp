/*
 * Builds an options page for measuring units, page scale and measuring cursor, and applies the
 * choices to existing pages or to the stored defaults for new ones. Initialise loads the members
 * from the profile and the current page, Recompute derives names and conversion factors from the
 * chosen positions, and FillControls shows them. ReadControls goes the other way and must run
 * before Recompute where the user may have changed something, because Recompute ends by
 * overwriting the controls. Unit changes are written to the profile first and then reloaded
 * through Initialise. OnApply runs the chain and passes existing pages to ApplyToPage.
 */
#include "app/windows/OptionsUnitsOfMeasure.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/frame/MainFrame.h"
#include "app/frame/ScaleBar.h"
#include "app/startup/AppScaleButtons.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/ScaleFactorDlgs.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "view/TW2View1.h"

using measure::FormatC;
using measure::kUnitsSection;

namespace {

// OnApply writes unit names here and unit positions to kUnitsSection under the same four keys, so
// the two must remain different sections or one value would overwrite the other.
constexpr const char* kNewPagesSection = "Units of Measure";
// The name a unit carries between AddUnit and its first edit. CEditUnitsOfMeasureDlg::UpdateData
// refuses it, so the user has to type another name before the unit is accepted.
constexpr const char* kUndefined = "<Undefined>";

// The six fields of a preset record edited in "Edit Scale Factor"; the drawing length's unit is always
// inches.
bool EditInScaleFactorDialog(std::vector<std::string>& fields, QWidget* parent) {
    // Makes sure fields[0] to fields[5] exist whatever length the caller passed. On Cancel the
    // texts stay as they were given.
    fields.resize(6);
    CEditScaleFactorDlg dialog(parent);
    dialog.m_strTitle = fields[0];
    dialog.m_strCalculated = fields[1];
    dialog.m_strDrawingLength = fields[2];
    dialog.m_strRealLength = fields[4];
    dialog.m_strRealUnit = fields[5];
    if (CUiService::Instance().RunModal(dialog) != IDOK) return false;
    fields = {dialog.m_strTitle.str(),         dialog.m_strCalculated.str(),
              dialog.m_strDrawingLength.str(), "Inches",
              dialog.m_strRealLength.str(),    dialog.m_strRealUnit.str()};
    return true;
}

// The static inside the function gives one editor shared by all instances of the page, created on
// first use. Handing out a reference lets SetScaleRecordEditor replace it, and AddScale and
// EditScale call whichever editor is held at that moment.
COptionsUnitsOfMeasure::ScaleRecordEditor& RecordEditor() {
    static COptionsUnitsOfMeasure::ScaleRecordEditor editor = EditInScaleFactorDialog;
    return editor;
}

// Gives null when there is no application object or no main frame. Callers test GetScaleBox() as
// well before they use the bar.
CScaleBar* FrameScaleBar() {
    CTarnwell2App* app = GetApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? &frame->ScaleBarControls() : nullptr;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    return QString::fromStdString(a).compare(b, Qt::CaseInsensitive) == 0;
}

// The colour button: a swatch of the cursor colour with a sunken edge.
class CColorSwatch : public QPushButton {
public:
    explicit CColorSwatch(QWidget* parent) : QPushButton(parent) { setMinimumSize(40, 22); }
    // Packed with red in the lowest byte, then green, then blue: 255 is pure red and 65280 (255 <<
    // 8) pure green. ChooseColor unpacks and packs in the same order, and the two must stay in
    // step.
    int color = 255;

protected:
    // Replaces the button's painting completely: the base class is not called, so neither a
    // caption nor a pressed look is drawn.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A one-pixel outline from drawRect reaches one pixel beyond the rectangle's width and
        // height, hence 2 off the far sides and 1 off the near ones. In a button 40 wide the
        // rectangle starts at 1 and is 37 wide, the outline covers pixels 1 to 38, and one pixel
        // stays free on each side.
        const QRect r = rect().adjusted(1, 1, -2, -2);
        p.fillRect(r, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(r);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// One unit

CEditUnitsOfMeasureDlg::CEditUnitsOfMeasureDlg(QWidget* parent) : CDialog(IDD, parent) {}

// Caption, unit label, prompt, name and conversion are read here once, so the caller has to set
// them before DoModal. UpdateData(false) comes last because it writes into edit fields that must
// already be registered.
bool CEditUnitsOfMeasureDlg::OnInitDialog() {
    setWindowTitle(Q(m_strCaption.str()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter the unit name here.", this));
    layout->addWidget(RegisterControl(kName, new QLineEdit(this)));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("One", this));
    row->addWidget(new QLabel("=", this));
    row->addWidget(RegisterControl(kConversion, new QLineEdit(this)));
    row->addWidget(RegisterControl(kLabel, new QLabel(this)));
    layout->addLayout(row);
    layout->addWidget(RegisterControl(kPrompt, new QLabel(this)));
    layout->addLayout(MakeOkCancelRow());
    SetDlgItemText(kLabel, m_strUnitLabel);
    SetDlgItemText(kPrompt, m_strPrompt);
    UpdateData(false);
    return true;
}

// With save false it copies the members to the edit fields; with save true it checks the typed
// texts and copies them back. The members change only after both checks pass, so a refused entry
// leaves the earlier values in place.
bool CEditUnitsOfMeasureDlg::UpdateData(bool save) {
    if (!save) {
        SetDlgItemText(kName, m_strUnitName);
        SetDlgItemText(kConversion, m_strConversion);
        return true;
    }
    const std::string name = GetDlgItemText(kName).str();
    const std::string conversion = GetDlgItemText(kConversion).str();
    if (name.empty() || name == kUndefined || conversion.empty()) {
        CUiService::Instance().MessageBox(
            "Both the Unit Name and Conversion value\nmust be defined and complete!", MB_OK);
        return false;
    }
    // The table's records are "name,factor": a comma would split the name, and a factor that is not a
    // number above 0 would turn every page converted to the unit into infinities.
    std::string why = measure::CheckRecordName(name);
    // An empty text means no objection. The number is checked only when the name has passed, so
    // the user gets one message at a time.
    if (why.empty()) why = measure::CheckPositiveNumber(conversion, "conversion");
    if (!why.empty()) {
        CUiService::Instance().MessageBox(CString(why), MB_OK);
        return false;
    }
    m_strUnitName = name;
    m_strConversion = conversion;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The page

void COptionsUnitsOfMeasure::SetScaleRecordEditor(ScaleRecordEditor editor) {
    // An empty function puts the built-in dialog back, so the stored editor can be called without
    // a test.
    RecordEditor() = editor ? std::move(editor) : ScaleRecordEditor(EditInScaleFactorDialog);
}

COptionsUnitsOfMeasure::COptionsUnitsOfMeasure(const COptionsContext& context)
    : CPropertyPage(IDD, "Measurement Scale and Units") {
    // The casts give null for a document or view of another type. The rest of the page tests both
    // pointers and then works from the profile alone.
    m_pDocument = dynamic_cast<CTW2Doc1*>(context.document);
    m_pView = dynamic_cast<CTW2View1*>(context.currentView);
    // Falls back to the first view when the current one is missing or of another type, so OnApply
    // still has a view to refresh.
    if (!m_pView) m_pView = dynamic_cast<CTW2View1*>(context.firstView);
}

// The controls must exist before Initialise fills them. The focus set at the end reaches
// eventFilter, which enables the unit buttons for the Primary Linear box.
bool COptionsUnitsOfMeasure::OnInitDialog() {
    BuildControls();
    Initialise();
    if (QWidget* box = GetDlgItem(kPrimaryLinear)) box->setFocus();
    return true;
}

void COptionsUnitsOfMeasure::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* units = new QGroupBox("Units of Measure", this);
    auto* grid = new QGridLayout(units);
    // Makes the four unit boxes and the "Apply to" box, the ones whose focus matters to
    // eventFilter. The scale box is created separately and has no filter.
    const auto combo = [this](int id) {
        auto* box = new QComboBox(this);
        RegisterControl(id, box);
        box->installEventFilter(this);
        return box;
    };
    grid->addWidget(new QLabel("Primary", units), 0, 0);
    grid->addWidget(new QLabel("Linear Units", units), 1, 0);
    grid->addWidget(combo(kPrimaryLinear), 1, 1);
    grid->addWidget(new QLabel("Area Units", units), 2, 0);
    grid->addWidget(combo(kPrimaryArea), 2, 1);
    grid->addWidget(RegisterControl(kDisplay, new QCheckBox("Display", units)), 0, 2);
    grid->addWidget(new QLabel("Secondary", units), 0, 3);
    grid->addWidget(combo(kSecondaryLinear), 1, 3);
    grid->addWidget(combo(kSecondaryArea), 2, 3);
    auto* buttons = new QHBoxLayout;
    for (auto [id, text] : {std::pair<int, const char*>{kAdd, "Add"}, {kEdit, "Edit"}, {kRemove, "Remove"}}) {
        auto* b = new QPushButton(text, units);
        RegisterControl(id, b);
        buttons->addWidget(b);
        // A plain copy for the lambda, because before C++20 a structured binding cannot be
        // captured.
        const int command = id;
        connect(b, &QPushButton::clicked, this, [this, command] { OnCmdMsg(UINT(command), nullptr); });
    }
    grid->addLayout(buttons, 3, 0, 1, 4);
    grid->addWidget(RegisterControl(kLink, new QCheckBox("Link Linear Units to Area Units", units)), 4, 0, 1,
                    4);
    layout->addWidget(units);

    auto* scale = new QGroupBox("Measurement Scale", this);
    auto* scaleRow = new QHBoxLayout(scale);
    auto* scales = new QComboBox(scale);
    RegisterControl(kScales, scales);
    scaleRow->addWidget(scales);
    for (auto [id, text] : {std::pair<int, const char*>{kAddScale, "Add Scale"},
                            {kEditScale, "Edit Scale"},
                            {kRemoveScale, "Remove Scale"},
                            {kOrganize, "Organize"}}) {
        auto* b = new QPushButton(text, scale);
        RegisterControl(id, b);
        scaleRow->addWidget(b);
        const int command = id;
        connect(b, &QPushButton::clicked, this, [this, command] { OnCmdMsg(UINT(command), nullptr); });
    }
    layout->addWidget(scale);

    layout->addWidget(RegisterControl(kSurvey, new QCheckBox("Survey Notation", this)));
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(new QLabel("Apply these settings to:", this));
    applyRow->addWidget(combo(kApplyTo));
    layout->addLayout(applyRow);

    auto* cursor = new QGroupBox("Cursor Information", this);
    auto* cursorGrid = new QGridLayout(cursor);
    cursorGrid->addWidget(RegisterControl(kCursorNone, new QRadioButton("None", cursor)), 0, 0);
    cursorGrid->addWidget(RegisterControl(kCursorOpaque, new QRadioButton("Opaque", cursor)), 0, 1);
    cursorGrid->addWidget(RegisterControl(kCursorTransparent, new QRadioButton("Transparent", cursor)), 0, 2);
    cursorGrid->addWidget(new QLabel("Color", cursor), 1, 0);
    auto* swatch = new CColorSwatch(cursor);
    RegisterControl(kColor, swatch);
    cursorGrid->addWidget(swatch, 1, 1);
    connect(swatch, &QPushButton::clicked, this, [this] { ChooseColor(); });
    cursorGrid->addWidget(new QLabel("Height", cursor), 2, 0);
    auto* height = new QLineEdit(cursor);
    height->setReadOnly(true);
    RegisterControl(kHeight, height);
    cursorGrid->addWidget(height, 2, 1);
    auto* spin = new QSpinBox(cursor);
    spin->setRange(-1, 1);  // only its arrows count: each step is a delta
    spin->setValue(0);
    spin->setMaximumWidth(18);
    RegisterControl(kHeightSpin, spin);
    cursorGrid->addWidget(spin, 2, 2);
    // Turns the spin box into a pair of arrows. The up arrow gives value 1, OnHeightSpin gets -1
    // and subtracts it, so a height of 15 becomes 16; the down arrow gives 14.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin](int value) {
        if (value == 0) return;
        OnHeightSpin(-value);
        // Going back to 0 leaves room for another step in either direction; without it the second
        // click on the same arrow would meet the end of the range and do nothing. The blocker
        // keeps this reset from emitting a further valueChanged.
        const QSignalBlocker block(spin);
        spin->setValue(0);
    });
    cursorGrid->addWidget(new QLabel("(Opaque not available with Quick Magnifier)", cursor), 3, 0, 1, 3);
    layout->addWidget(cursor);
    layout->addStretch();

    const auto unitBox = [this](int id, int box) {
        // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so
        // FillControls can set the boxes without starting OnUnitChosen again. The number passed is
        // the box index 0 to 3 that m_nFocused and m_names use too.
        connect(GetDlgItemAs<QComboBox>(id), &QComboBox::activated, this, [this, box] { OnUnitChosen(box); });
    };
    unitBox(kPrimaryLinear, 0);
    unitBox(kPrimaryArea, 1);
    unitBox(kSecondaryLinear, 2);
    unitBox(kSecondaryArea, 3);
    // Reads first so that the new state of the check box reaches m_bDisplaySecondary; Recompute
    // then enables or disables the two secondary boxes by it.
    connect(GetDlgItemAs<QCheckBox>(kDisplay), &QCheckBox::clicked, this, [this] {
        ReadControls();
        Recompute();
        DisableUnitButtons();
    });
    // Binds the ids that the click handlers above send through OnCmdMsg to the methods that do the
    // work. A new button needs both halves.
    OnCommand(kAdd, [this] { AddUnit(); });
    OnCommand(kEdit, [this] { EditUnit(); });
    OnCommand(kRemove, [this] { RemoveUnit(); });
    OnCommand(kAddScale, [this] { AddScale(); });
    OnCommand(kEditScale, [this] { EditScale(); });
    OnCommand(kRemoveScale, [this] { RemoveScale(); });
    OnCommand(kOrganize, [this] { Organize(); });
}

// Tracks which unit box Add, Edit and Remove refer to. Events are only observed here and still go
// on to the base class.
bool COptionsUnitsOfMeasure::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const int boxes[] = {kPrimaryLinear, kPrimaryArea, kSecondaryLinear, kSecondaryArea};
        for (int i = 0; i < 4; ++i)
            if (watched == GetDlgItem(boxes[i])) OnUnitBoxFocus(i);
        // Leaving the unit boxes for "Apply to" ends the choice of a unit, so its buttons go off
        // until a unit box gets the focus again.
        if (watched == GetDlgItem(kApplyTo)) DisableUnitButtons();
    }
    return CPropertyPage::eventFilter(watched, event);
}

// Loads everything from the profile and the current page, and runs again after a unit is added,
// edited or removed. Choices on the page that were not applied are then replaced by the stored
// ones; m_nApplyTo is not reloaded and so keeps its value.
void COptionsUnitsOfMeasure::Initialise() {
    // OnApply and OnHeightSpin return early until this is set, so a page whose controls were never
    // built neither reads them nor writes settings.
    m_bInitialised = true;
    m_bSurvey = EqualsNoCase(GetProfileString("General Options", "Survey Notation", "YES").str(), "YES");

    m_linearNames.clear();
    m_linearFactors.clear();
    m_areaNames.clear();
    m_areaFactors.clear();
    for (const measure::CUnitOfMeasure& u : measure::ReadLinearUnits()) {
        m_linearNames.push_back(u.name);
        m_linearFactors.push_back(u.factor);
    }
    for (const measure::CUnitOfMeasure& u : measure::ReadAreaUnits()) {
        m_areaNames.push_back(u.name);
        m_areaFactors.push_back(u.factor);
    }
    // Primary and secondary boxes list the same names in the same order as the vectors, so a box
    // index is also a position in the names and factors.
    for (int id : {int(kPrimaryLinear), int(kSecondaryLinear)}) {
        auto* box = GetDlgItemAs<QComboBox>(id);
        box->clear();
        for (const std::string& n : m_linearNames) box->addItem(Q(n));
    }
    for (int id : {int(kPrimaryArea), int(kSecondaryArea)}) {
        auto* box = GetDlgItemAs<QComboBox>(id);
        box->clear();
        for (const std::string& n : m_areaNames) box->addItem(Q(n));
    }

    CPageNode* page = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
    // The scale box selects the preset the page's scale comes from, else the custom entry, which holds the
    // page's own ratio.
    FillScaleBox(0);
    if (page) {
        // The first fill was needed to load m_scaleRatios, whose last two entries are the custom
        // ratio and the "Define" entry. With 7 presets the size is 9 and custom is 7. The second
        // fill then builds the box again with the matching entry selected.
        const int custom = int(m_scaleRatios.size()) - 2;
        FillScaleBox(measure::MatchingScaleEntry(m_scaleRatios, m_scaleRatios[size_t(custom)], custom));
    }

    m_bLink = GetProfileInt(kUnitsSection, "Link Linear to Area", 1) != 0;
    // A position below 0 becomes 0 and one past the end becomes the last. The inner max keeps the
    // upper bound at 0 for an empty list, since std::clamp must not be given an upper bound below
    // the lower one.
    const auto clampTo = [](int position, size_t count) {
        return std::clamp(position, 0, std::max(0, int(count) - 1));
    };
    if (page) {
        m_nPrimaryLinear =
            clampTo(measure::ResolveLinearUnit(page->GetLinearUnitName()).index, m_linearNames.size());
        m_nPrimaryArea = clampTo(measure::ResolveAreaUnit(page->GetAreaUnitName()).index, m_areaNames.size());
        m_nSecondaryLinear = clampTo(measure::ResolveLinearUnit(page->GetSecondaryLinearUnitName()).index,
                                     m_linearNames.size());
        m_nSecondaryArea =
            clampTo(measure::ResolveAreaUnit(page->GetSecondaryAreaUnitName()).index, m_areaNames.size());
        m_bDisplaySecondary = page->GetDsFlag();
    } else {
        // Without a current page the stored default positions apply, the same keys that OnApply
        // writes for new pages.
        m_nPrimaryLinear = clampTo(GetProfileInt(kUnitsSection, "Primary Linear", 0), m_linearNames.size());
        m_nPrimaryArea = clampTo(GetProfileInt(kUnitsSection, "Primary Area", 0), m_areaNames.size());
        m_nSecondaryLinear =
            clampTo(GetProfileInt(kUnitsSection, "Secondary Linear", 1), m_linearNames.size());
        m_nSecondaryArea = clampTo(GetProfileInt(kUnitsSection, "Secondary Area", 2), m_areaNames.size());
        m_bDisplaySecondary = GetProfileInt(kUnitsSection, "Display Secondary", 0) != 0;
    }

    auto* apply = GetDlgItemAs<QComboBox>(kApplyTo);
    apply->clear();
    // OnApply switches on the index of this box, so the order of the texts has to match
    // kActivePage, kWholeDocument, kSelectedPages and kNewPages.
    for (const char* t : {"Active Page", "Whole Document", "Selected Pages", "New Pages"}) apply->addItem(t);

    m_nCursorType = GetProfileInt(kUnitsSection, "Cursor Type", 0);
    const bool magnifier = GetProfileInt("Magnifier Options", "Enable Magnifier", 1) != 0;
    EnableDlgItem(kCursorOpaque, !magnifier);
    // Type 1 is opaque, which is disabled while the magnifier is on, so a stored 1 is shown as 2,
    // transparent. Types 0 and 2 stay as they are.
    if (magnifier && m_nCursorType == 1) m_nCursorType = 2;
    m_nCursorHeight = GetProfileInt(kUnitsSection, "Cursor Height", 15);
    m_nCursorColor = GetProfileInt(kUnitsSection, "Cursor Color", 255);
    Recompute();
    DisableUnitButtons();
}

// Rebuilds the scale box and m_scaleRatios together, entry for entry: the presets first, then the
// custom ratio, then "Define Custom Value". Other methods find the last two by counting back from
// the end, so nothing may be added after them.
void COptionsUnitsOfMeasure::FillScaleBox(int select) {
    auto* box = GetDlgItemAs<QComboBox>(kScales);
    box->clear();
    m_scaleRatios.clear();
    const int count = GetProfileInt(measure::kScaleSection, "Number of Buttons", 7);
    for (int i = 0; i < count; ++i) {
        const measure::CScaleFactorEntry e = measure::ReadScaleFactorEntry(i);
        box->addItem(Q(e.title));
        m_scaleRatios.push_back(e.ratio);
    }
    // The page's own scale, when it is no preset's.
    CPageNode* page = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
    // The page stores a scale that depends on its linear unit, so the unit's factor is needed to
    // get the ratio. Without a page the custom entry shows 1.
    const double ratio =
        page ? measure::RatioFromScale(page->GetScale(),
                                       measure::ResolveLinearUnit(page->GetLinearUnitName()).factor)
             : 1.0;
    box->addItem(Q(FormatC("%lg (Custom)", ratio)));
    m_scaleRatios.push_back(ratio);
    box->addItem("Define Custom Value");
    // A filler that keeps the ratios as long as the box. ApplyToPage and OnApply leave this last
    // entry out when they look up a ratio.
    m_scaleRatios.push_back(1.0);
    // The box holds at least two entries here, so the range is valid even with no presets, and a
    // position that no longer exists moves to the last entry.
    m_nScale = std::clamp(select, 0, box->count() - 1);
    box->setCurrentIndex(m_nScale);
}

// Derives the four names and three conversion factors from the current positions, then refreshes
// the controls. ApplyToPage, EditUnit and RemoveUnit rely on the results, so it has to run after a
// position changes and before they are used.
void COptionsUnitsOfMeasure::Recompute() {
    EnableDlgItem(kSecondaryLinear, m_bDisplaySecondary);
    EnableDlgItem(kSecondaryArea, m_bDisplaySecondary);
    // A combo box without entries reports -1, and a position may lie past the end of its list;
    // both give a placeholder text instead of an invalid access.
    const auto nameAt = [](const std::vector<std::string>& names, int position) {
        return position >= 0 && position < int(names.size()) ? names[size_t(position)]
                                                             : std::string("<undefined>");
    };
    m_names[0] = nameAt(m_linearNames, m_nPrimaryLinear);
    m_names[1] = nameAt(m_areaNames, m_nPrimaryArea);
    m_names[2] = nameAt(m_linearNames, m_nSecondaryLinear);
    m_names[3] = nameAt(m_areaNames, m_nSecondaryArea);
    const measure::CConversionFactors f = measure::ConversionFactorsFromIndexes(
        m_nPrimaryLinear, m_nPrimaryArea, m_nSecondaryLinear, m_nSecondaryArea);
    // Kept as text with 15 decimals. ApplyToPage parses these texts and OnApply writes them to the
    // profile, so existing pages and new pages get the same rounded factors.
    m_strArea = FormatC("%0.15lf", f.area);
    m_strSecondaryArea = FormatC("%0.15lf", f.secondaryArea);
    m_strLinear = FormatC("%0.15lf", f.secondaryLinear);
    FillControls();
}

// Writes the members to the controls and overwrites whatever stands there. Since setCurrentIndex
// does not emit activated and setting a check box does not emit clicked, no handler runs in
// response.
void COptionsUnitsOfMeasure::FillControls() {
    GetDlgItemAs<QComboBox>(kPrimaryLinear)->setCurrentIndex(m_nPrimaryLinear);
    GetDlgItemAs<QComboBox>(kPrimaryArea)->setCurrentIndex(m_nPrimaryArea);
    GetDlgItemAs<QComboBox>(kSecondaryLinear)->setCurrentIndex(m_nSecondaryLinear);
    GetDlgItemAs<QComboBox>(kSecondaryArea)->setCurrentIndex(m_nSecondaryArea);
    CheckDlgButton(kDisplay, m_bDisplaySecondary ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kLink, m_bLink ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kSurvey, m_bSurvey ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItemAs<QComboBox>(kScales)->setCurrentIndex(m_nScale);
    GetDlgItemAs<QComboBox>(kApplyTo)->setCurrentIndex(m_nApplyTo);
    CheckDlgButton(kCursorNone, m_nCursorType == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kCursorOpaque, m_nCursorType == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kCursorTransparent, m_nCursorType == 2 ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(kHeight, m_nCursorHeight);
    if (auto* swatch = dynamic_cast<CColorSwatch*>(GetDlgItem(kColor))) {
        swatch->color = m_nCursorColor;
        swatch->update();
    }
}

// Copies the controls to the members. Cursor height and colour are left out because they live in
// the members only: their controls just display them.
void COptionsUnitsOfMeasure::ReadControls() {
    m_nPrimaryLinear = GetDlgItemAs<QComboBox>(kPrimaryLinear)->currentIndex();
    m_nPrimaryArea = GetDlgItemAs<QComboBox>(kPrimaryArea)->currentIndex();
    m_nSecondaryLinear = GetDlgItemAs<QComboBox>(kSecondaryLinear)->currentIndex();
    m_nSecondaryArea = GetDlgItemAs<QComboBox>(kSecondaryArea)->currentIndex();
    m_bDisplaySecondary = IsDlgButtonChecked(kDisplay) == BST_CHECKED;
    m_bLink = IsDlgButtonChecked(kLink) == BST_CHECKED;
    m_bSurvey = IsDlgButtonChecked(kSurvey) == BST_CHECKED;
    m_nScale = GetDlgItemAs<QComboBox>(kScales)->currentIndex();
    m_nApplyTo = GetDlgItemAs<QComboBox>(kApplyTo)->currentIndex();
    // If no button of the group is checked, the earlier type stays.
    if (IsDlgButtonChecked(kCursorNone) == BST_CHECKED) m_nCursorType = 0;
    if (IsDlgButtonChecked(kCursorOpaque) == BST_CHECKED) m_nCursorType = 1;
    if (IsDlgButtonChecked(kCursorTransparent) == BST_CHECKED) m_nCursorType = 2;
}

// With linking on, choosing a unit also selects a matching unit in the other box of the same pair.
// The match is made by name, so it depends on how the units are called and on their order in the
// list.
void COptionsUnitsOfMeasure::OnUnitChosen(int box) {
    ReadControls();
    if (m_bLink) {
        // Takes the first name that contains the text, with case respected: "Feet" is found in
        // "Sq. Feet", while "Meters" is not found in "Centimeters". Gives -1 when nothing fits.
        const auto firstContaining = [](const std::vector<std::string>& names, const std::string& text) {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i].find(text) != std::string::npos) return int(i);
            return -1;
        };
        // "Feet-Inches" would not occur inside an area name such as "Sq. Feet", so only its "Feet"
        // part is searched for.
        const auto linearSearch = [](const std::string& name) {
            return name == "Feet-Inches" ? std::string("Feet") : name;
        };
        // Drops the four characters of a leading "Sq. ", so "Sq. Meters" looks for "Meters" among
        // the linear names. A name without that prefix, such as "Acres", is searched for whole.
        const auto areaSearch = [](const std::string& name) {
            return name.rfind("Sq. ", 0) == 0 ? name.substr(4) : name;
        };
        const auto nameAt = [](const std::vector<std::string>& names, int position) {
            return position >= 0 && position < int(names.size()) ? names[size_t(position)] : std::string();
        };
        // The chosen box leads the other box of its pair: primary or secondary, linear and area.
        if (box >= 0 && box <= 3) {
            const bool area = box == 1 || box == 3;
            // References to the members of the chosen pair, so that the assignment below changes
            // the page's state directly.
            int& linear = box < 2 ? m_nPrimaryLinear : m_nSecondaryLinear;
            int& areaPosition = box < 2 ? m_nPrimaryArea : m_nSecondaryArea;
            const int found =
                area ? firstContaining(m_linearNames, areaSearch(nameAt(m_areaNames, areaPosition)))
                     : firstContaining(m_areaNames, linearSearch(nameAt(m_linearNames, linear)));
            // The box the user chose stays put and only its partner moves. When no name matches,
            // the partner keeps its unit as well.
            if (found >= 0) (area ? linear : areaPosition) = found;
        }
    }
    Recompute();
}

void COptionsUnitsOfMeasure::OnUnitBoxFocus(int box) {
    // Remains set when the focus moves on to a button, so Add, Edit and Remove act on the unit box
    // that had it last.
    m_nFocused = box;
    EnableDlgItem(kAdd, true);
    const bool any = box == 0 ? !m_linearNames.empty() : !m_areaNames.empty();
    EnableDlgItem(kEdit, any);
    EnableDlgItem(kRemove, any);
}

void COptionsUnitsOfMeasure::DisableUnitButtons() {
    for (int id : {int(kAdd), int(kEdit), int(kRemove)}) EnableDlgItem(id, false);
}

// Returns a reference to the position that belongs to m_nFocused, with Primary Linear for any
// value other than 1, 2 or 3. The position is only as fresh as the last ReadControls.
int& COptionsUnitsOfMeasure::FocusedPosition() {
    switch (m_nFocused) {
        case 1:
            return m_nPrimaryArea;
        case 2:
            return m_nSecondaryLinear;
        case 3:
            return m_nSecondaryArea;
        default:
            return m_nPrimaryLinear;
    }
}

QWidget* COptionsUnitsOfMeasure::FocusedBox() const {
    const int boxes[] = {kPrimaryLinear, kPrimaryArea, kSecondaryLinear, kSecondaryArea};
    return GetDlgItem(boxes[std::clamp(m_nFocused, 0, 3)]);
}

// Edits the unit selected in the last focused box, writes its record to the profile and reloads
// the page. The result is true only for OK, which AddUnit uses to decide whether to keep its new
// entry. Without a caption the dialog gets the one for changing a unit.
bool COptionsUnitsOfMeasure::EditUnit(const char* caption) {
    ReadControls();
    const bool area = FocusedIsArea();
    const int position = FocusedPosition();
    const std::vector<double>& factors = area ? m_areaFactors : m_linearFactors;
    // An empty box gives -1. No dialog opens then, and AddUnit treats the result like a cancelled
    // one.
    if (position < 0 || position >= int(factors.size())) return false;
    CEditUnitsOfMeasureDlg dlg(this);
    dlg.m_strCaption = caption ? caption
                       : area  ? "Change an Area Unit of Measure"
                               : "Change a Linear Unit of Measure";
    dlg.m_strPrompt =
        area ? "Enter the conversion\nto Sq. Meters\nhere." : "Enter the conversion\nto Meters\nhere.";
    dlg.m_strUnitLabel = area ? "Sq. Meters" : "Meters";
    // Brings m_names up to date with the positions just read; the dialog's unit name is taken from
    // there.
    Recompute();
    dlg.m_strUnitName = CString(m_names[m_nFocused]);
    const double factor = factors[size_t(position)];
    // Area units are stored as the side of a square in metres, not as an area, so the factor is
    // squared for display: a stored 2 is shown as 4.000000 square metres.
    dlg.m_strConversion = CString(FormatC("%lf", area ? factor * factor : factor));
    const bool ok = dlg.DoModal() == IDOK;
    if (ok) {
        const std::string name = dlg.m_strUnitName.str(), conversion = dlg.m_strConversion.str();
        std::string value;
        if (area) {
            double squareMetres = 0;
            measure::ParseNumber(conversion, squareMetres);
            // The reverse of the squaring above: 4 square metres typed in are stored as 2.000000.
            // Both places must change together, or each edit would alter the unit. UpdateData has
            // already made sure that the value is above 0.
            value = name + "," + FormatC("%lf", std::sqrt(squareMetres));
        } else {
            value = name + "," + conversion;
        }
        // Positions count from 0 and record keys from 1, so the unit at position 0 is stored under
        // LinearUnits1 or AreaUnits1.
        WriteProfileString(kUnitsSection,
                           FormatC(area ? "AreaUnits%d" : "LinearUnits%d", position + 1).c_str(),
                           CString(value));
        Initialise();
    }
    if (QWidget* box = FocusedBox()) box->setFocus();
    return ok;
}

// Makes room for a unit first and then lets EditUnit fill it in. The larger count is written
// before the dialog opens because EditUnit ends with Initialise, which reads the list from the
// profile and has to find the new record there.
void COptionsUnitsOfMeasure::AddUnit() {
    const bool area = FocusedIsArea();
    const char* countKey = area ? "Number of Area Units" : "Number of Linear Units";
    const int count = GetProfileInt(kUnitsSection, countKey, 0);
    WriteProfileInt(kUnitsSection, countKey, count + 1);
    std::vector<std::string>& names = area ? m_areaNames : m_linearNames;
    std::vector<double>& factors = area ? m_areaFactors : m_linearFactors;
    // Brings both lists to the stored count so that the new entry lands exactly at that position.
    // With a count of 5 it gets position 5, and EditUnit stores it as record 6.
    names.resize(size_t(count));
    factors.resize(size_t(count), 1.0);
    names.push_back(kUndefined);
    factors.push_back(1.0);
    for (int id : area ? std::vector<int>{kPrimaryArea, kSecondaryArea}
                       : std::vector<int>{kPrimaryLinear, kSecondaryLinear})
        GetDlgItemAs<QComboBox>(id)->addItem(kUndefined);
    const int boxes[] = {kPrimaryLinear, kPrimaryArea, kSecondaryLinear, kSecondaryArea};
    // EditUnit takes the position from the box through ReadControls, so the new entry has to be
    // selected before the call.
    GetDlgItemAs<QComboBox>(boxes[m_nFocused])->setCurrentIndex(count);
    // The new unit is edited like any other; a cancelled dialog takes it away again.
    if (!EditUnit(area ? "Create a new Area Unit of Measure" : "Create a new Linear Unit of Measure")) {
        // Restores the earlier count and reloads, which also drops the placeholder from the lists
        // and both boxes.
        WriteProfileInt(kUnitsSection, countKey, count);
        Initialise();
    }
}

// Deletes the selected unit by moving later records down one place, as the numbered keys must run
// without a gap. ReadControls and Recompute come first so that the question names the unit now
// selected.
void COptionsUnitsOfMeasure::RemoveUnit() {
    ReadControls();
    Recompute();
    const bool area = FocusedIsArea();
    const int p = FocusedPosition();
    const std::string name = m_names[m_nFocused];
    if (CUiService::Instance().MessageBox(CString("Are you sure you want to remove " + name + "?"),
                                          MB_YESNO) != IDYES)
        return;
    const char* countKey = area ? "Number of Area Units" : "Number of Linear Units";
    const char* entry = area ? "AreaUnits%d" : "LinearUnits%d";
    const int c = GetProfileInt(kUnitsSection, countKey, 0);
    // Record p + 1 is the one removed. With c = 5 and p = 1, records 3, 4 and 5 are copied to 2, 3
    // and 4 and the count becomes 4. The old record 5 stays in the profile but lies beyond the
    // count.
    for (int k = p + 1; k <= c - 1; ++k) {
        CString value = GetProfileString(kUnitsSection, FormatC(entry, k + 1).c_str(), "");
        // A missing record is replaced by a placeholder with factor 1.0, so the shifted list keeps
        // a complete name and factor at that place.
        if (value.IsEmpty()) value = "<Undefined>,1.0";
        WriteProfileString(kUnitsSection, FormatC(entry, k).c_str(), value);
    }
    WriteProfileInt(kUnitsSection, countKey, c - 1);
    // Only true when the last unit was removed: its stored position would now point past the end.
    // With c = 5 and p = 4 the position becomes 3, the new last unit.
    if (p > c - 2) {
        static const char* const keys[] = {"Primary Linear", "Primary Area", "Secondary Linear",
                                           "Secondary Area"};
        WriteProfileInt(kUnitsSection, keys[m_nFocused], c - 2);
    }
    Initialise();
}

namespace {

// A preset record is six comma-separated fields: a comma in the title would shift every later field, and a
// ratio that is not a number above 0 would give the page no usable scale.
bool RecordFieldsUsable(const std::vector<std::string>& fields) {
    std::string why =
        fields.empty() ? std::string("The scale has no title.") : measure::CheckRecordName(fields[0]);
    if (why.empty()) why = measure::CheckPositiveNumber(fields.size() > 1 ? fields[1] : "", "scale factor");
    if (why.empty()) return true;
    CUiService::Instance().MessageBox(CString(why), MB_OK);
    return false;
}

}  // namespace

void COptionsUnitsOfMeasure::AddScale() {
    CTarnwell2App* app = GetApp();
    if (!app) return;
    // The preset is created empty first so that its index n exists for WriteScaleButton. If the
    // editor is cancelled or its fields are refused, the same index is deleted again.
    const int n = app->AddScaleButton("", "", "", "", "", "");
    std::vector<std::string> fields(6);
    fields[3] = "Inches";
    if (!RecordEditor()(fields, this) || !RecordFieldsUsable(fields)) {
        app->DeleteScaleButton(n);
        return;
    }
    // An editor may have returned a shorter list; this keeps fields[5] valid below.
    fields.resize(6);
    app->WriteScaleButton(n, CString(fields[0]), CString(fields[1]), CString(fields[2]), "Inches",
                          CString(fields[4]), CString(fields[5]));
    // The new preset is listed, but the choice stays where the user left it: selecting it would have OK
    // apply it to the page without the user having chosen it. The entries after the presets move one down.
    auto* box = GetDlgItemAs<QComboBox>(kScales);
    // With 7 presets, entry 7 is the custom ratio and 8 is "Define Custom Value". After the
    // addition they are 8 and 9, so a selection of 7 becomes 8, while a selected preset such as 2
    // stays 2.
    const int previous = box->currentIndex(), presets = box->count() - 2;
    RefillScaleBoxes(previous < presets ? previous : previous + 1);
}

void COptionsUnitsOfMeasure::EditScale() {
    CTarnwell2App* app = GetApp();
    if (!app) return;
    const int n = GetDlgItemAs<QComboBox>(kScales)->currentIndex();
    // The entries after the presets have no stored record to edit, so the method ends here for
    // them and for an empty selection.
    if (n < 0 || n >= GetProfileInt(measure::kScaleSection, "Number of Buttons", 0)) return;
    CString f[6];
    app->ReadScaleButton(n, f[0], f[1], f[2], f[3], f[4], f[5]);
    std::vector<std::string> fields;
    for (const CString& s : f) fields.push_back(s.str());
    if (!RecordEditor()(fields, this) || !RecordFieldsUsable(fields)) return;
    fields.resize(6);
    app->WriteScaleButton(n, CString(fields[0]), CString(fields[1]), CString(fields[2]), "Inches",
                          CString(fields[4]), CString(fields[5]));
    RefillScaleBoxes(0);
}

void COptionsUnitsOfMeasure::RemoveScale() {
    CTarnwell2App* app = GetApp();
    if (!app) return;
    if (CUiService::Instance().MessageBox("Confirm scale factor deletion.", MB_OKCANCEL) != IDOK) return;
    const int n = GetDlgItemAs<QComboBox>(kScales)->currentIndex();
    app->DeleteScaleButton(n);
    RefillScaleBoxes(n);
    auto* box = GetDlgItemAs<QComboBox>(kScales);
    if (n >= box->count()) FillScaleBox(0);
}

void COptionsUnitsOfMeasure::Organize() {
    // The toolbar's own "Organize Scales", which refills its box afterwards.
    if (CScaleBar* bar = FrameScaleBar(); bar && bar->GetScaleBox()) {
        bar->OrganizeScales(this);
    } else if (CTarnwell2App* app = GetApp()) {
        // With no toolbar box available, the dialog works on the application's own presets through
        // this adapter.
        CAppScaleButtons store(*app);
        COrganizeScalesDlg dlg(store, this);
        CUiService::Instance().RunModal(dlg);
    }
    // The list in this box was read before the dialog ran, so it is rebuilt from the stored
    // presets.
    FillScaleBox(0);
}

// Brings the toolbar's scale box and this page's box into line with the stored presets. The
// toolbar is refilled first and then told the current page's scale again, so that it shows the
// page's scale after the refill.
void COptionsUnitsOfMeasure::RefillScaleBoxes(int select) {
    if (CScaleBar* bar = FrameScaleBar(); bar && bar->GetScaleBox()) {
        bar->FillScaleButtons();
        if (CPageNode* page = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr)
            bar->ShowScale(page->GetScale());
    }
    FillScaleBox(select);
}

void COptionsUnitsOfMeasure::DefineCustomValue() {
    // The toolbar's custom entry is defined once for every page the settings go to; cancelled, the pages
    // keep their scales.
    const int define = int(m_scaleRatios.size()) - 1;
    // Runs only when the last entry is selected. With 7 presets that is 8, and the custom entry is
    // 7.
    if (m_nScale != define) return;
    CScaleBar* bar = FrameScaleBar();
    if (!bar || !bar->GetScaleBox() || !bar->DefineCustomValue(this)) return;
    auto* box = GetDlgItemAs<QComboBox>(kScales);
    // The value goes into the custom entry just before "Define Custom Value", and the selection
    // moves there. ApplyToPage uses ratios only below the last entry, so without this move the new
    // value would be ignored. If the definition is cancelled, the selection stays on the last
    // entry and no page is rescaled.
    m_scaleRatios[size_t(define - 1)] = bar->GetCustomEntryRatio();
    box->setItemText(define - 1, bar->GetCustomEntryText());
    m_nScale = define - 1;
    box->setCurrentIndex(m_nScale);
}

void COptionsUnitsOfMeasure::ChooseColor() {
    const QColor now(m_nCursorColor & 0xFF, (m_nCursorColor >> 8) & 0xFF, (m_nCursorColor >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(now, this);
    // QColorDialog returns an invalid colour on Cancel, and the old one is kept.
    if (!chosen.isValid()) return;
    // Red in the low byte, green shifted by 8, blue by 16: red 255 with green 128 gives 255 +
    // 32768 = 33023.
    m_nCursorColor = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
    FillControls();
}

void COptionsUnitsOfMeasure::OnHeightSpin(int delta) {
    if (!m_bInitialised) return;
    // FillControls below writes all members back to the controls, so choices made since the last
    // read have to be collected first or they would be undone.
    ReadControls();
    // Subtracts because the spin handler passes its step with the sign reversed. The height stays
    // between 5 and 25, so a step up from 25 changes nothing.
    m_nCursorHeight = std::clamp(m_nCursorHeight - delta, 5, 25);
    FillControls();
}

// Converts one page to the chosen unit, then sets its scale, then its names and factors. It uses
// the results of ReadControls and Recompute, so OnApply has to call both beforehand. The unit
// comes first because the early return must leave the page untouched.
void COptionsUnitsOfMeasure::ApplyToPage(CPageNode& page) const {
    // A unit whose factor is unusable cannot convert the markup: the page is left as it is rather than
    // given a unit name its coordinates are not in.
    if (m_nPrimaryLinear < 0 || m_nPrimaryLinear >= int(m_linearNames.size())) return;
    if (!measure::ApplyLinearUnit(page, m_nPrimaryLinear)) return;
    // The preset's ratio, given in the chosen unit; "Define Custom Value" leaves the scale.
    const int define = int(m_scaleRatios.size()) - 1;
    // Any entry before the last counts, the custom one included, so its ratio goes to each page
    // the settings are applied to.
    if (m_nScale >= 0 && m_nScale < define) {
        const double unit = m_linearFactors[size_t(m_nPrimaryLinear)];
        const double scale = measure::ScaleFromRatio(m_scaleRatios[size_t(m_nScale)], unit);
        // An infinite, NaN, zero or negative scale is not applied; the page then still gets the
        // new unit names and factors below.
        if (std::isfinite(scale) && scale > 0) measure::RescalePage(page, scale);
    }
    page.SetLinearUnitName(m_names[0]);
    page.SetAreaUnitName(m_names[1]);
    page.SetSecondaryLinearUnitName(m_names[2]);
    page.SetSecondaryAreaUnitName(m_names[3]);
    page.SetPrimaryConversion(measure::ReadNumber(m_strArea));
    page.SetSecondaryConversion(measure::ReadNumber(m_strSecondaryArea));
    page.SetPrimarySecondaryConversion(measure::ReadNumber(m_strLinear));
    page.SetDsFlag(m_bDisplaySecondary);
}

// Stores the settings and applies them to the chosen target, then refreshes the view. The order at
// the start matters: ReadControls supplies the positions, Recompute the names and factors, and
// DefineCustomValue may still change the selected scale before any page is touched.
bool COptionsUnitsOfMeasure::OnApply() {
    if (!m_bInitialised) return true;
    ReadControls();
    Recompute();
    DefineCustomValue();
    WriteProfileString("General Options", "Survey Notation", m_bSurvey ? "YES" : "NO");

    IDocumentHost* host = GetDocumentHost();
    CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    CPageNode* current = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
    // Applies the settings to a list of pages and reports progress when there is a host. An empty
    // list skips the loop, so the division by count is not reached with 0.
    const auto applyAll = [&](const std::vector<CPageNode*>& pages, bool byTitle) {
        const int count = int(pages.size());
        for (int k = 1; k <= count; ++k) {
            CPageNode* page = pages[size_t(k - 1)];
            if (host) {
                // The text first: the meter's paint shows it with the meter while the loop runs.
                host->SetStatusText(byTitle ? CString(FormatC("Setting Scale and Units on page '%s'",
                                                              page->GetDisplayTitle(true).c_str()))
                                            : CString(FormatC("Setting Scale and Units on page %d", k)),
                                    0, 0);
                // Integer percent: three pages give 33, 66 and 100. The -1 after the loop follows
                // the last page, outside the 0 to 100 range.
                host->SetStatusProgress(k * 100 / count);
            }
            ApplyToPage(*page);
        }
        if (host) host->SetStatusProgress(-1);
    };
    switch (m_nApplyTo) {
        case kActivePage:
            if (current) ApplyToPage(*current);
            break;
        case kWholeDocument:
            if (model) {
                // Only the page's scale and units change: no page image has to be read for it.
                std::vector<CPageNode*> pages;
                // The model counts its pages from 1, so the loop includes GetPageCount() itself.
                for (int k = 1; k <= model->GetPageCount(); ++k) pages.push_back(model->GetPageByIndex(k));
                applyAll(pages, false);
            }
            break;
        case kSelectedPages:
            if (m_pDocument)
                if (auto* tree = dynamic_cast<IPageTreeSelection*>(m_pDocument->GetPageTreeView())) {
                    std::vector<CPageNode*> pages;
                    tree->GetSelectedPages(pages);
                    applyAll(pages, true);
                }
            break;
        // Touches no existing page: positions, names, factors and scale go to the profile as
        // defaults.
        case kNewPages: {
            static const char* const positions[] = {"Primary Linear", "Primary Area", "Secondary Linear",
                                                    "Secondary Area"};
            const int values[] = {m_nPrimaryLinear, m_nPrimaryArea, m_nSecondaryLinear, m_nSecondaryArea};
            for (int i = 0; i < 4; ++i) {
                WriteProfileInt(kUnitsSection, positions[i], values[i]);
                WriteProfileString(kNewPagesSection, positions[i], CString(m_names[i]));
            }
            WriteProfileInt(kUnitsSection, "Display Secondary", m_bDisplaySecondary ? 1 : 0);
            WriteProfileString(kNewPagesSection, "Primary Conversion", CString(m_strArea));
            WriteProfileString(kNewPagesSection, "Secondary Conversion", CString(m_strSecondaryArea));
            WriteProfileString(kNewPagesSection, "Primary to Secondary Conversion", CString(m_strLinear));
            WriteProfileInt(kNewPagesSection, "Display Secondary", m_bDisplaySecondary ? 1 : 0);
            // The preset chosen is the new pages' scale; without one they take the current page's.
            const int define = int(m_scaleRatios.size()) - 1;
            // 0.0 marks that there is no page to take a scale from. Unless the selected entry
            // supplies one, the test below then leaves the stored "Page Scale" as it is.
            double scale = current ? current->GetScale() : 0.0;
            if (m_nScale >= 0 && m_nScale < define && m_nPrimaryLinear >= 0 &&
                m_nPrimaryLinear < int(m_linearFactors.size()))
                scale = measure::ScaleFromRatio(m_scaleRatios[size_t(m_nScale)],
                                                m_linearFactors[size_t(m_nPrimaryLinear)]);
            if (std::isfinite(scale) && scale > 0)
                WriteProfileString(kNewPagesSection, "Page Scale", CString(FormatC("%lf", scale)));
            break;
        }
    }
    // New-page defaults live in the profile, so that choice does not mark the document as
    // modified.
    if (m_pDocument && m_nApplyTo != kNewPages) m_pDocument->MarkModified(true);

    // Written whichever target was chosen, because linking and cursor settings belong to the
    // user's profile and not to a page.
    WriteProfileInt(kUnitsSection, "Link Linear to Area", m_bLink ? 1 : 0);
    WriteProfileInt(kUnitsSection, "Cursor Type", m_nCursorType);
    WriteProfileInt(kUnitsSection, "Cursor Height", m_nCursorHeight);
    WriteProfileInt(kUnitsSection, "Cursor Color", m_nCursorColor);
    if (m_pView) {
        // The view takes the cursor and survey settings straight from the members, so the change
        // shows at once without the profile being read again.
        m_pView->SetMeasureOptions(m_bSurvey, m_nCursorType, m_nCursorHeight, m_nCursorColor);
        m_pView->UpdateVisibleArea();
        m_pView->Repaint();
        // The info window is skipped only when a host is present and reports its bar as hidden.
        if (!host || host->IsBarVisible(DocBar::InfoBar)) m_pView->UpdateInfoWindow();
    }
    // The current page may have been rescaled above, so the host is given its scale as it is now.
    if (CPageNode* shown = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr; host && shown)
        host->ShowScale(shown->GetScale());
    return true;
}
