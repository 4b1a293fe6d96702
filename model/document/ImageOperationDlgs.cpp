/*
 * Builds the preview, branding and burning dialogs and does the small calculations behind them.
 * Each constructor lays out the controls and registers them by id, OnInitDialog fills them, and
 * UpdateData(true) copies the choices back into the public members for the caller to read. The
 * preview and burning dialogs start from the members a caller has set, whereas the branding dialog
 * loads its values from the profile and writes them back on OK. The images themselves are not
 * touched here.
 */
#include "model/document/ImageOperationDlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "platform/base/Profile.h"

namespace {

// Ordered from smallest to largest preview: index 0 gives 1/25 (4 %), index 4 gives 1/8 (12.5 %)
// and index 11 full size.
constexpr int kDivisors[12] = {25, 17, 13, 10, 8, 7, 6, 5, 4, 3, 2, 1};

// Qt makes radio buttons with the same parent exclude one another, so the parent passed here
// decides which choices belong together.
QRadioButton* AddRadio(CControlMap& map, QWidget* parent, QLayout* layout, int id, const char* text) {
    auto* radio = new QRadioButton(text, parent);
    map.RegisterControl(id, radio);
    layout->addWidget(radio);
    return radio;
}

CString Format3(double value) {
    CString text;
    text.Format("%0.3lf", value);
    return text;
}

}  // namespace

int PreviewSizeDivisor(int sizeIndex) {
    // An index outside the table takes the nearest end: -1 acts as 0 and 12 as 11. The divisor is
    // therefore at least 1 and PreviewSizeFraction cannot divide by zero.
    return kDivisors[sizeIndex < 0 ? 0 : sizeIndex > 11 ? 11 : sizeIndex];
}

double PreviewSizeFraction(int sizeIndex) {
    return 1.0 / PreviewSizeDivisor(sizeIndex);
}

int PreviewDarknessPercent(int darkness) {
    // Any value other than 0 and 1 falls through to 0 percent.
    return darkness == 0 ? 25 : darkness == 1 ? 12 : 0;
}

// ---- Generate Preview Images ------------------------------------------------------------------------------

CGeneratePreviewsDlg::CGeneratePreviewsDlg(int imageResolution, QWidget* parent)
    : CDialog(IDD, parent), m_nImageResolution(imageResolution) {
    setWindowTitle("Generate Preview Images");
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QGroupBox("Pages to Generate", this);
    auto* pagesLayout = new QVBoxLayout(pages);
    AddRadio(*this, pages, pagesLayout, kCurrentPage, "Current Page");
    AddRadio(*this, pages, pagesLayout, kSelectedPages, "Selected Pages");
    AddRadio(*this, pages, pagesLayout, kBookmarkedPages, "Bookmarked Pages");
    AddRadio(*this, pages, pagesLayout, kAllPages, "All Pages");
    layout->addWidget(pages);

    auto* size = new QGroupBox("Preview Size", this);
    auto* sizeLayout = new QGridLayout(size);
    auto* sizeGroup = new QButtonGroup(size);
    auto* slider = AddRadio(*this, size, sizeLayout, kSliderSize, "");
    sizeGroup->addButton(slider);
    // AddRadio has already put the button in the next free cell; adding it again with a row and
    // column moves it to its place.
    sizeLayout->addWidget(slider, 0, 0);
    m_pSlider = new QSlider(Qt::Horizontal, size);
    // Ends at index 10, which is half size; full size is chosen with its own radio button.
    m_pSlider->setRange(0, 10);
    m_pSlider->setTickInterval(2);
    m_pSlider->setTickPosition(QSlider::TicksBelow);
    RegisterControl(kSlider, m_pSlider);
    sizeLayout->addWidget(m_pSlider, 0, 1, 1, 3);
    auto* labels = new QHBoxLayout;
    labels->addWidget(new QLabel("Small", size));
    labels->addStretch();
    labels->addWidget(new QLabel("Med", size));
    labels->addStretch();
    labels->addWidget(new QLabel("Large", size));
    sizeLayout->addLayout(labels, 1, 1, 1, 3);
    auto* percent = new QLineEdit(size);
    percent->setReadOnly(true);
    RegisterControl(kPercent, percent);
    sizeLayout->addWidget(percent, 0, 4);
    auto* full = AddRadio(*this, size, sizeLayout, kFullSize, "Full Size");
    sizeGroup->addButton(full);
    sizeLayout->addWidget(full, 2, 0, 1, 2);
    sizeLayout->addWidget(new QLabel("Resolution:", size), 3, 0);
    auto* resolution = new QLineEdit(size);
    RegisterControl(kResolution, resolution);
    sizeLayout->addWidget(resolution, 3, 1);
    sizeLayout->addWidget(new QLabel("DPI", size), 3, 2);
    layout->addWidget(size);

    auto* darkness = new QGroupBox("Darkness", this);
    auto* darknessLayout = new QHBoxLayout(darkness);
    AddRadio(*this, darkness, darknessLayout, kLight, "Light");
    AddRadio(*this, darkness, darknessLayout, kMedium, "Medium");
    AddRadio(*this, darkness, darknessLayout, kHeavy, "Heavy");
    layout->addWidget(darkness);
    layout->addLayout(MakeOkCancelRow());

    // During a drag the value changes are ignored and the size is shown once on release. Changes
    // by key or wheel come without the slider being held down and are shown at once.
    connect(m_pSlider, &QSlider::sliderReleased, this, [this] { ShowSliderSize(); });
    connect(m_pSlider, &QSlider::valueChanged, this, [this] {
        if (!m_pSlider->isSliderDown()) ShowSliderSize();
    });
    connect(slider, &QRadioButton::clicked, this, [this] { ShowSliderSize(); });
    connect(full, &QRadioButton::clicked, this, [this] { ShowFullSize(); });
    // textEdited is sent for the user's typing and not for text set by the program, so a
    // correction written into the field does not start another round.
    connect(resolution, &QLineEdit::textEdited, this, [this] { ResolutionEdited(); });
}

bool CGeneratePreviewsDlg::OnInitDialog() {
    static const int scopes[4] = {kCurrentPage, kSelectedPages, kBookmarkedPages, kAllPages};
    static const int darkness[3] = {kLight, kMedium, kHeavy};
    // A member outside its range selects the first choice instead of reading past the array.
    CheckDlgButton(scopes[m_nScope < 0 || m_nScope > 3 ? 0 : m_nScope], 1);
    CheckDlgButton(darkness[m_nDarkness < 0 || m_nDarkness > 2 ? 0 : m_nDarkness], 1);
    // setValue sends valueChanged when the value differs. The flag holds ShowSliderSize back
    // meanwhile, so the branch below alone decides which size is shown.
    m_bShowing = true;
    m_pSlider->setValue(m_nSlider);
    m_bShowing = false;
    if (m_nFullSize)
        ShowFullSize();
    else
        ShowSliderSize();
    return true;
}

// Fills resolution and percentage from the slider and selects its radio button. With 300 DPI and
// index 4 the fraction is 1/8, so the fields show 37 (37.5 truncated) and "12.50%".
void CGeneratePreviewsDlg::ShowSliderSize() {
    if (m_bShowing) return;
    const double fraction = PreviewSizeFraction(m_pSlider->value());
    SetDlgItemInt(kResolution, static_cast<int>(m_nImageResolution * fraction));
    CString text;
    text.Format("%0.2lf%%", fraction * 100);
    SetDlgItemText(kPercent, text);
    CheckDlgButton(kSliderSize, 1);
    CheckDlgButton(kFullSize, 0);
}

void CGeneratePreviewsDlg::ShowFullSize() {
    SetDlgItemInt(kResolution, m_nImageResolution);
    SetDlgItemText(kPercent, "100%");
    CheckDlgButton(kFullSize, 1);
    CheckDlgButton(kSliderSize, 0);
}

void CGeneratePreviewsDlg::ResolutionEdited() {
    // The percentage below divides by the image resolution, so an image without one leaves the
    // fields as they are.
    if (m_nImageResolution <= 0) return;
    int value = GetDlgItemInt(kResolution);
    // Keeps the entry between 1 and the image's own resolution: with 300 DPI, 150 shows "50.00%",
    // and 400 is rewritten to 300 and shows "100.00%".
    const int clamped = value < 1 ? 1 : value > m_nImageResolution ? m_nImageResolution : value;
    if (clamped != value) SetDlgItemInt(kResolution, clamped);
    CString text;
    text.Format("%0.2lf%%", 100.0 * clamped / m_nImageResolution);
    SetDlgItemText(kPercent, text);
}

bool CGeneratePreviewsDlg::UpdateData(bool save) {
    // Only saving is handled; OnInitDialog does the filling.
    if (!save) return true;
    static const int scopes[4] = {kCurrentPage, kSelectedPages, kBookmarkedPages, kAllPages};
    // The position in the array is the value of m_nScope, so the order must match the one in
    // OnInitDialog. If no button is checked, the former value stays.
    for (int i = 0; i < 4; ++i)
        if (IsDlgButtonChecked(scopes[i])) m_nScope = i;
    m_nDarkness = IsDlgButtonChecked(kHeavy) ? 2 : IsDlgButtonChecked(kMedium) ? 1 : 0;
    // Stored even with full size chosen, so a reader must look at m_nFullSize first.
    m_nSlider = m_pSlider->value();
    m_nFullSize = IsDlgButtonChecked(kFullSize) ? 1 : 0;
    return true;
}

// ---- Brand Images -----------------------------------------------------------------------------------------

double BrandHeightFraction(const CString& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An unmoved end pointer means that no number was read. strtod also accepts "inf" and "nan",
    // which take the lower limit here; text after a number is ignored, so "0.02x" gives 0.02.
    if (end == text.c_str() || !std::isfinite(value) || value < 0.005) return 0.005;
    return value > 0.1 ? 0.1 : value;
}

CString ClampBrandHeightField(double value) {
    // Written as a negated comparison so that NaN, for which each comparison is false, also
    // becomes 0.001. An entry of 0.25 comes back as "0.100".
    if (!(value >= 0.001)) value = 0.001;
    if (value >= 0.1) value = 0.1;
    return Format3(value);
}

void ParseBrandLocations(const CString& text, bool places[9]) {
    // The array is cleared first, so nothing of its former content remains. "048" sets the two
    // outer corners and the centre, and a repeated digit changes nothing.
    for (int i = 0; i < 9; ++i) places[i] = false;
    for (char c : text.str())
        if (c >= '0' && c <= '8') places[c - '0'] = true;
}

CString FormatBrandLocations(const bool places[9]) {
    // Digits come out in rising order without repeats, so "840" read and written again becomes
    // "048". No place gives an empty text.
    std::string digits;
    for (int i = 0; i < 9; ++i)
        if (places[i]) digits += char('0' + i);
    return CString(digits.c_str());
}

CBrandImagesDlg::CBrandImagesDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle("Brand Images");
    auto* layout = new QVBoxLayout(this);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel("Brand Text:", this));
    auto* text = new QLineEdit(this);
    RegisterControl(kText, text);
    textRow->addWidget(text);
    layout->addLayout(textRow);
    auto* heightRow = new QHBoxLayout;
    auto* height = new QLineEdit(this);
    RegisterControl(kHeight, height);
    heightRow->addWidget(height);
    auto* spin = new QSpinBox(this);
    // The arrows only: each step moves the height by 0.001.
    spin->setRange(-1000000, 1000000);
    spin->setFixedWidth(18);
    RegisterControl(kSpin, spin);
    heightRow->addWidget(spin);
    auto* note = new QLabel(
        "The height of the brand text is a fraction of the page height.  Usually, 0.02 ( 2% ) will fit the "
        "text withing the drawing border.",
        this);
    note->setWordWrap(true);
    heightRow->addWidget(note, 1);
    layout->addLayout(heightRow);

    auto* pages = new QGroupBox("Pages to Brand", this);
    auto* pagesLayout = new QVBoxLayout(pages);
    AddRadio(*this, pages, pagesLayout, kCurrentPage, "Current Page");
    AddRadio(*this, pages, pagesLayout, kAllPages, "All Pages");
    AddRadio(*this, pages, pagesLayout, kSelectedPages, "Selected Pages");
    layout->addWidget(pages);
    auto* places = new QGroupBox("Location of Brand ( One or more )", this);
    auto* grid = new QGridLayout(places);
    static const char* const names[9] = {"Upper Left",  "Upper Middle", "Upper Right",
                                         "Center Left", "Dead Center",  "Center Right",
                                         "Lower Left",  "Lower Middle", "Lower Right"};
    // One index ties together the name, the control id, the grid cell and the digit saved in the
    // profile. Index 5 is "Center Right" in row 1, column 2, so reordering one of the arrays alone
    // would mix up the places.
    for (int i = 0; i < 9; ++i) {
        auto* box = new QCheckBox(names[i], places);
        RegisterControl(kPlaceIds[i], box);
        grid->addWidget(box, i / 3, i % 3);
    }
    layout->addWidget(places);
    layout->addLayout(MakeOkCancelRow());

    int last = 0;
    // The lambda keeps its own copy of last between calls, which is why it is mutable. Only the
    // difference counts: the up arrow from 0 to 1 calls Spin(-1), which raises the height.
    connect(spin, &QSpinBox::valueChanged, this, [this, last](int value) mutable {
        Spin(last - value);
        last = value;
    });
    connect(height, &QLineEdit::editingFinished, this, [this] {
        // Until OnInitDialog has filled the field, there is no height to correct.
        if (!m_bInitialized) return;
        SetDlgItemText(kHeight, ClampBrandHeightField(std::strtod(GetDlgItemText(kHeight).c_str(), nullptr)));
    });
}

void CBrandImagesDlg::Spin(int steps) {
    // Text that is not a number counts as 0. From "0.02", Spin(-1) gives 0.021 and Spin(3) gives
    // 0.017.
    const double value = std::strtod(GetDlgItemText(kHeight).c_str(), nullptr) - steps * 0.001;
    // Rounding to whole thousandths removes the binary remainder of the steps before the limits
    // are applied.
    SetDlgItemText(kHeight, ClampBrandHeightField(std::round(value * 1000) / 1000));
}

bool CBrandImagesDlg::OnInitDialog() {
    // Overwrites the members, so values set by a caller before the dialog opens do not last.
    // Without a saved location, "1" selects Upper Middle.
    m_strText = GetProfileString("Brand Images", "Text", "");
    m_strHeight = GetProfileString("Brand Images", "Height Percentage", "0.02");
    ParseBrandLocations(GetProfileString("Brand Images", "Location", "1"), m_places);
    // The pages are not kept in the profile; each opening starts with the current page.
    m_nPages = 0;
    SetDlgItemText(kText, m_strText);
    SetDlgItemText(kHeight, m_strHeight);
    for (int i = 0; i < 9; ++i) CheckDlgButton(kPlaceIds[i], m_places[i] ? 1 : 0);
    CheckDlgButton(kCurrentPage, 1);
    // Set last, which turns on the correction of the height when editing ends.
    m_bInitialized = true;
    return true;
}

bool CBrandImagesDlg::UpdateData(bool save) {
    if (!save) return true;
    m_strText = GetDlgItemText(kText);
    // Kept as text, just as the field shows it; BrandHeightFraction turns such a text into a
    // number with its own, higher minimum of 0.005.
    m_strHeight = GetDlgItemText(kHeight);
    m_nPages = IsDlgButtonChecked(kAllPages) ? 1 : IsDlgButtonChecked(kSelectedPages) ? 2 : 0;
    for (int i = 0; i < 9; ++i) m_places[i] = IsDlgButtonChecked(kPlaceIds[i]) != 0;
    return true;
}

void CBrandImagesDlg::OnOK() {
    // Must come first, because the profile is written from the members and not from the controls.
    UpdateData(true);
    WriteProfileString("Brand Images", "Text", m_strText.c_str());
    WriteProfileString("Brand Images", "Height Percentage", m_strHeight.c_str());
    WriteProfileString("Brand Images", "Location", FormatBrandLocations(m_places).c_str());
    CDialog::OnOK();
}

// ---- Burn Annotations -------------------------------------------------------------------------------------

CBurnAnnotationsDlg::CBurnAnnotationsDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle("Burn Annotations");
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QGroupBox("Pages to do the burn", this);
    auto* pagesLayout = new QVBoxLayout(pages);
    AddRadio(*this, pages, pagesLayout, kCurrentPage, "Current Page");
    AddRadio(*this, pages, pagesLayout, kAllPages, "All Pages");
    AddRadio(*this, pages, pagesLayout, kSelectedPages, "Selected Pages");
    layout->addWidget(pages);
    // A second group box gives these buttons another parent, so choosing annotations leaves the
    // choice of pages alone.
    auto* which = new QGroupBox("Annotations to burn", this);
    auto* whichLayout = new QVBoxLayout(which);
    AddRadio(*this, which, whichLayout, kSelectedAnnotations, "Selected Annotations");
    AddRadio(*this, which, whichLayout, kAllOnPage, "All on page");
    layout->addWidget(which);
    layout->addLayout(MakeOkCancelRow());
}

bool CBurnAnnotationsDlg::OnInitDialog() {
    // The position is the value of m_nPages, and UpdateData must return the same numbers: 0
    // current, 1 all, 2 selected.
    static const int pages[3] = {kCurrentPage, kAllPages, kSelectedPages};
    CheckDlgButton(pages[m_nPages < 0 || m_nPages > 2 ? 0 : m_nPages], 1);
    // Any nonzero value selects "All on page"; UpdateData gives it back as 1.
    CheckDlgButton(m_nAnnotations ? kAllOnPage : kSelectedAnnotations, 1);
    return true;
}

bool CBurnAnnotationsDlg::UpdateData(bool save) {
    if (!save) return true;
    // The current page is what remains when neither other button is checked.
    m_nPages = IsDlgButtonChecked(kAllPages) ? 1 : IsDlgButtonChecked(kSelectedPages) ? 2 : 0;
    m_nAnnotations = IsDlgButtonChecked(kAllOnPage) ? 1 : 0;
    return true;
}
