/*
 * Builds the general page of an options sheet, loads it from the profile and the host, and writes
 * it back. The constructor wires the controls; OnInitDialog fills them and sets m_bReady last, and
 * until then the text handlers and OnApply do nothing. Edits change only the controls until
 * OnApply, which stores the settings in the profile and pushes values to the host where a host,
 * view or document exists to take them. OnKillActive holds the page while a ranged number is
 * invalid. A Ctrl+Shift click on the hotspot swatch or on Browse toggles switches that are
 * otherwise disabled or hidden.
 */
#include "options/OptionsGeneral.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "markup/HotspotColors.h"
#include "markup/MarkupControls.h"
#include "options/OptionsRules.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {

// Calls back with the modifiers of a click: Ctrl+Shift on two of the page's buttons opens its hidden
// maintenance switches instead.
class CClickModifiers : public QObject {
public:
    // The parent owns the filter. The page passes itself, so the filter and the callback that
    // captures the page go away with it.
    CClickModifiers(QObject* parent, std::function<bool(Qt::KeyboardModifiers)> clicked)
        : QObject(parent), m_clicked(std::move(clicked)) {}
    // Acts on the release, since a button emits clicked from there. When the callback returns true
    // the event stops here, so the button's normal action, such as opening the colour chooser,
    // does not run. Other events, and clicks without both keys, take the usual path.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
            if ((mouse->modifiers() & both) == both && m_clicked(mouse->modifiers())) {
                // The press has already put the button down, and it will not see the swallowed
                // release, so it is raised by hand.
                if (auto* b = qobject_cast<QAbstractButton*>(watched)) b->setDown(false);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(Qt::KeyboardModifiers)> m_clicked;
};

QCheckBox* Check(const char* text) {
    return new QCheckBox(text);
}

}  // namespace

// Creates and connects the controls but loads no settings. Widgets placed in the layouts become
// children of the page or of its group boxes and are freed with them. Controls are registered
// under their id before GetDlgItem looks them up, so the order within a group matters.
COptionsGeneral::COptionsGeneral(std::unique_ptr<IGeneralOptionsHost> host)
    : CPropertyPage(IDD, "General"), m_pHost(std::move(host)) {
    auto* layout = new QGridLayout(this);

    auto* radius = new QGroupBox("Object Selection Radius");
    auto* rl = new QHBoxLayout(radius);
    m_pSlider = new QSlider(Qt::Horizontal);
    m_pSlider->setRange(0, 3);
    m_pSlider->setPageStep(1);
    m_pSlider->setTickPosition(QSlider::TicksBelow);
    m_pSlider->setAccessibleName("Object Selection Radius");
    rl->addWidget(new QLabel("Small"));
    rl->addWidget(RegisterControl(kTrapRadius, m_pSlider));
    rl->addWidget(new QLabel("Huge"));
    m_pPicture = new QLabel;
    m_pPicture->setFixedSize(32, 32);
    rl->addWidget(RegisterControl(kTrapPicture, m_pPicture));
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) { ShowTrapPicture(v); });
    layout->addWidget(radius, 0, 0, 1, 2);

    auto* colours = new QGroupBox("Image Colors");
    auto* cl = new QGridLayout(colours);
    const struct {
        int id;
        const char* label;
    } swatches[] = {{kForeground, "Foreground"},
                    {kBackground, "Background"},
                    {kMeasureColor, "Temporary Objects Color"},
                    {kSelectionColor, "Zoom Window Color"},
                    {kHotspotColor, "Default Hotspot Color"}};
    int row = 0;
    for (const auto& s : swatches) {
        auto* swatch = new CColorSwatch;
        swatch->setAccessibleName(s.label);
        cl->addWidget(new QLabel(s.label), row, 0);
        cl->addWidget(RegisterControl(s.id, swatch), row, 1);
        const int id = s.id;
        if (id != kHotspotColor)
            connect(swatch, &QToolButton::clicked, this, [this, id] {
                unsigned word = Swatch(id);
                if (ChooseColorWord(this, word)) SetSwatch(id, word);
            });
        ++row;
    }
    connect(static_cast<CColorSwatch*>(GetDlgItem(kHotspotColor)), &QToolButton::clicked, this,
            [this] { OnHotspotSwatch(); });
    // Ctrl+Shift on the swatch switches the Suppress Validation box between enabled and disabled.
    // Its tick is left as it is, and OnApply stores the tick without looking at the enabled state.
    GetDlgItem(kHotspotColor)->installEventFilter(new CClickModifiers(this, [this](Qt::KeyboardModifiers) {
        QWidget* box = GetDlgItem(kSuppressValidation);
        box->setEnabled(!box->isEnabled());
        return true;
    }));
    auto* invert = new QPushButton("Invert Colors");
    cl->addWidget(RegisterControl(kInvert, invert), row++, 0, 1, 2);
    connect(invert, &QPushButton::clicked, this, [this] {
        const unsigned fg = Swatch(kForeground);
        SetSwatch(kForeground, Swatch(kBackground));
        SetSwatch(kBackground, fg);
    });
    auto* width = new QLineEdit;
    width->setAccessibleName("Width (pixels)");
    cl->addWidget(new QLabel("Width (pixels)"), row, 0);
    cl->addWidget(RegisterControl(kMeasureWidth, width), row++, 1);
    layout->addWidget(colours, 1, 0);

    auto* scale = new QGroupBox("Default Print Scale");
    auto* sl = new QVBoxLayout(scale);
    auto* scales = new QButtonGroup(this);
    // The control ids double as button ids, and the group keeps the three choices exclusive.
    // toggled fires for the button going off as well as the one going on, so UpdateEnables runs
    // whichever way Other changes.
    for (auto [id, text] : {std::pair{kFitToPage, "Fit to Page"}, std::pair{kOneToOne, "1.0 ( 1:1 )"},
                            std::pair{kOther, "Other"}}) {
        auto* radio = new QRadioButton(text);
        scales->addButton(radio, id);
        sl->addWidget(RegisterControl(id, radio));
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateEnables(); });
    }
    auto* other = new QLineEdit;
    other->setAccessibleName("Other scale");
    sl->addWidget(RegisterControl(kOtherScale, other));
    connect(other, &QLineEdit::textEdited, this, [this] { OnOtherScaleChanged(); });
    layout->addWidget(scale, 1, 1);

    auto* switches = new QGroupBox("Options");
    auto* wl = new QGridLayout(switches);
    const struct {
        int id;
        const char* text;
    } checks[] = {{kOpenFound, "Automatically open\nfile when found"},
                  {kLogFile, "Log File"},
                  {kCheckPageIds, "Check Page IDs"},
                  {kSuppressValidation, "Supress Validation"},
                  {kDupPageRefs, "Allow Duplicate Page References"},
                  {kEscToNav, "Escape goes to Navigation Tool"},
                  {kInternalWindow, "Use Internal Window for External Documents"},
                  {kSingleInstance, "Single Instance Application"},
                  {kSimpleReport, "Simple Text Authentication Report"},
                  {kSplash, "Show Startup Screen"},
                  {kClickRename, "Click to Rename Pages"},
                  {kReloadLast, "Reload Last Document"}};
    int at = 0;
    for (const auto& c : checks) {
        // Two columns filled row by row: the fourth box has at = 3 and lands in row 3 / 2 = 1,
        // column 3 % 2 = 1.
        wl->addWidget(RegisterControl(c.id, Check(c.text)), at / 2, at % 2);
        ++at;
    }
    layout->addWidget(switches, 3, 0, 1, 2);

    auto* background = new QGroupBox("Background Image");
    auto* bl = new QGridLayout(background);
    auto* file = new QLineEdit;
    file->setAccessibleName("File Name");
    bl->addWidget(new QLabel("File Name"), 0, 0);
    bl->addWidget(RegisterControl(kImageFile, file), 0, 1);
    auto* browse = new QPushButton("Browse");
    bl->addWidget(RegisterControl(kBrowse, browse), 0, 2);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // Ctrl+Shift on Browse flips three switches at once: Log File between enabled and disabled,
    // the other two between shown and hidden.
    browse->installEventFilter(new CClickModifiers(this, [this](Qt::KeyboardModifiers) {
        QWidget* log = GetDlgItem(kLogFile);
        log->setEnabled(!log->isEnabled());
        // isHidden tells whether the box itself was hidden, whereas isVisible is also false while
        // a parent is not shown. Passing isHidden to setVisible is therefore a true flip.
        for (int id : {kCheckPageIds, kDupPageRefs}) GetDlgItem(id)->setVisible(GetDlgItem(id)->isHidden());
        return true;
    }));
    auto* show = Check("Show Image");
    show->setTristate(true);
    bl->addWidget(RegisterControl(kShowImage, show), 1, 0, 1, 3);
    layout->addWidget(background, 2, 0);

    auto* timing = new QGroupBox("Reminder and History");
    auto* tl = new QGridLayout(timing);
    auto* remind = Check("Remind me every");
    tl->addWidget(RegisterControl(kReminder, remind), 0, 0);
    connect(remind, &QCheckBox::toggled, this, [this] { UpdateEnables(); });
    auto* minutes = new QLineEdit;
    minutes->setAccessibleName("Reminder minutes");
    tl->addWidget(RegisterControl(kReminderMinutes, minutes), 0, 1);
    tl->addWidget(new QLabel("minutes"), 0, 2);
    tl->addWidget(new QLabel("Navigation History, Maximum Pages"), 1, 0);
    auto* history = new QLineEdit;
    history->setAccessibleName("Maximum Pages");
    tl->addWidget(RegisterControl(kHistory, history), 1, 1);
    auto* spin = new CSpinButton;
    tl->addWidget(RegisterControl(kHistorySpin, spin), 1, 2);
    connect(spin, &CSpinButton::Stepped, this, [this](int step) { StepHistory(step); });
    connect(history, &QLineEdit::textEdited, this, [this] { OnHistoryChanged(); });
    layout->addWidget(timing, 2, 1);
}

COptionsGeneral::~COptionsGeneral() = default;

// Yields 0 when the control is not a swatch; SetSwatch ignores the id in the same case.
unsigned COptionsGeneral::Swatch(int id) const {
    auto* swatch = dynamic_cast<CColorSwatch*>(GetDlgItem(id));
    return swatch ? swatch->GetColor() : 0;
}

void COptionsGeneral::SetSwatch(int id, unsigned colour) {
    if (auto* swatch = dynamic_cast<CColorSwatch*>(GetDlgItem(id))) swatch->SetColor(colour);
}

void COptionsGeneral::ShowTrapPicture(int position) {
    // Pictures of the four radius classes: a circle of the class's size around the cross of a pick.
    QPixmap picture(32, 32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Gives 3, 7, 11 and 15 for positions 0 to 3. The largest circle, with half of its 2-pixel pen
    // outside, reaches 16 from the centre at 16 and just fills the 32-pixel picture.
    const int r = 3 + 4 * std::clamp(position, 0, 3);
    painter.setPen(QPen(Qt::darkGreen, 2));
    painter.drawEllipse(QPoint(16, 16), r, r);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(12, 16, 20, 16);
    painter.drawLine(16, 12, 16, 20);
    // The painter has to let go of the pixmap before the label takes it.
    painter.end();
    m_pPicture->setPixmap(picture);
}

void COptionsGeneral::OnHotspotSwatch() {
    unsigned word = Swatch(kHotspotColor);
    if (ChooseColorWord(this, word)) SetSwatch(kHotspotColor, word);
}

// Makes the two dependent fields follow their controlling buttons. It runs on each toggle and once
// at the end of loading, since toggled is not emitted when a state stays the same.
void COptionsGeneral::UpdateEnables() {
    GetDlgItem(kOtherScale)->setEnabled(IsDlgButtonChecked(kOther) != 0);
    GetDlgItem(kReminderMinutes)->setEnabled(IsDlgButtonChecked(kReminder) != 0);
}

// Lets the filter correct the scale text as it is typed. A false result means there is nothing to
// write back, and the field is left untouched.
void COptionsGeneral::OnOtherScaleChanged() {
    if (!m_bReady || m_bFiltering) return;
    auto* edit = GetDlgItemAs<QLineEdit>(kOtherScale);
    std::string text = edit->text().toStdString();
    int caret = edit->cursorPosition();
    if (!options::FilterScaleText(text, caret)) return;
    m_bFiltering = true;
    edit->setText(QString::fromStdString(text));
    // setText moves the caret to the end, so the filter's position is put back afterwards. Without
    // this, a correction in the middle of the text would throw the user to its end.
    edit->setCursorPosition(caret);
    m_bFiltering = false;
}

// Holds the history count to its range while typing. The field is rewritten only when clamping
// changed the number, so an accepted entry keeps its caret.
void COptionsGeneral::OnHistoryChanged() {
    if (!m_bReady) return;
    bool ok = false;
    const int value = GetDlgItemInt(kHistory, &ok);
    if (!ok) return;  // a lone minus sign while typing
    const int clamped = options::ClampHistoryPages(value);
    if (clamped != value) SetDlgItemInt(kHistory, clamped);
}

// Counts from 0 when the field cannot be read, so a step replaces unreadable text with a number
// that ClampHistoryPages accepts.
void COptionsGeneral::StepHistory(int step) {
    bool ok = false;
    const int value = GetDlgItemInt(kHistory, &ok);
    SetDlgItemInt(kHistory, options::ClampHistoryPages((ok ? value : 0) + step));
}

void COptionsGeneral::OnBrowse() {
    const CString chosen = CUiService::Instance().GetOpenFileName(
        "Background Image", "Bitmap Files (*.bmp)|*.bmp|All files (*.*)|*.*||", GetDlgItemText(kImageFile));
    if (!chosen.IsEmpty()) SetDlgItemText(kImageFile, chosen);
}

bool COptionsGeneral::OnInitDialog() {
    // Cleared first so that text handlers set off while the fields are being filled return early.
    m_bReady = false;
    const int openFound = GetProfileInt("General", "Open Found File", 1);
    const int suppress = GetProfileInt("General", "Suppress Validation", 0);
    const int logFile = GetProfileInt("General", "Log File", 0);
    const int checkIds = GetProfileInt("General", "Check Page IDs", 0);
    const int dupRefs = GetProfileInt("General", "Dup Page Refs", 0);
    CheckDlgButton(kOpenFound, openFound ? 1 : 0);
    CheckDlgButton(kSuppressValidation, suppress ? 1 : 0);
    // A switch that is already on comes up enabled, or shown in the case of the two page boxes
    // below, so it can be turned off without the Ctrl+Shift click. One that is off stays locked
    // until that click.
    GetDlgItem(kSuppressValidation)->setEnabled(suppress != 0);
    CheckDlgButton(kLogFile, logFile ? 1 : 0);
    GetDlgItem(kLogFile)->setEnabled(logFile != 0);
    CheckDlgButton(kCheckPageIds, checkIds ? 1 : 0);
    GetDlgItem(kCheckPageIds)->setVisible(checkIds != 0);
    CheckDlgButton(kDupPageRefs, dupRefs ? 1 : 0);
    GetDlgItem(kDupPageRefs)->setVisible(dupRefs != 0);

    std::string other;
    const options::DefaultScaleChoice choice =
        options::ReadDefaultScale(GetProfileString("Printer", "Default Scale", "1.0").str(), other);
    // The options constants and the page's control ids share names but are separate sets, so the
    // choice is mapped explicitly. Anything but the first two selects Other.
    CheckDlgButton(choice == options::kFitToPage  ? kFitToPage
                   : choice == options::kOneToOne ? kOneToOne
                                                  : kOther,
                   1);
    SetDlgItemText(kOtherScale, other.c_str());

    CheckDlgButton(kEscToNav, GetProfileInt("General Options", "Esc to Nav Tool", 0) ? 1 : 0);
    CheckDlgButton(kInternalWindow, GetProfileInt("General Options", "Internal Window", 0) ? 1 : 0);
    CheckDlgButton(kSingleInstance, GetProfileInt("General Options", "Single Instance App", 1) ? 1 : 0);
    CheckDlgButton(kSimpleReport, GetProfileInt("Authentication", "Simple Report", 0) ? 1 : 0);
    CheckDlgButton(kClickRename, GetProfileInt("General Options", "Click Rename", 0) ? 1 : 0);
    CheckDlgButton(kSplash, GetProfileInt("Splash", "On", 1) ? 1 : 0);
    // Asked of the host, not the profile; with no host the box starts unticked.
    CheckDlgButton(kReloadLast, m_pHost && m_pHost->IsReloadLastDocument() ? 1 : 0);

    SetDlgItemText(kImageFile, GetProfileString("General Options", "Background Image File", "OEMLOGO.bmp"));
    // Values out of range are pulled in first: a stored 5 becomes 2 and shows as the partly ticked
    // state. OnApply maps the three states back to 0, 1 and 2.
    const int showImage = std::clamp(GetProfileInt("General Options", "Display Background Image", 1), 0, 2);
    CheckDlgButton(kShowImage, showImage == 2 ? BST_INDETERMINATE : showImage);
    SetSwatch(kForeground, static_cast<unsigned>(GetProfileInt("General Options", "Foreground Color", 0)));
    SetSwatch(kBackground,
              static_cast<unsigned>(GetProfileInt("General Options", "Background Color", 0xFFFFFF)));
    SetSwatch(kHotspotColor, static_cast<unsigned>(GetDefaultHotspotColor()));
    SetSwatch(kMeasureColor, static_cast<unsigned>(GetProfileInt("General Options", "Measure Color", 204)));
    SetDlgItemInt(kMeasureWidth, GetProfileInt("General Options", "Measure Width", 0));

    m_pSlider->setValue(std::clamp(GetProfileInt("General Options", "Trap Radius", 1), 0, 3));
    // valueChanged is not emitted when the slider already stands at the new value, as with a
    // stored 0 on a fresh slider, so the picture is drawn explicitly.
    ShowTrapPicture(m_pSlider->value());

    CheckDlgButton(kReminder, GetProfileInt("General Options", "Enable Reminder", 0) ? 1 : 0);
    SetDlgItemInt(kReminderMinutes, GetProfileInt("General Options", "Reminder Minutes", 15));
    SetSwatch(kSelectionColor,
              static_cast<unsigned>(GetProfileInt("Annotation", "Object Selection Color", 0x9F00)));
    SetDlgItemInt(kHistory, options::ClampHistoryPages(GetProfileInt("History", "Max Pages", 6)));
    UpdateEnables();
    m_bReady = true;
    return true;
}

// The numbers are tested in table order and the first bad one ends the check: a width of 12 brings
// up the message for 0 to 10, and the focus goes to that field. Text that cannot be read as a
// number fails as well.
bool COptionsGeneral::OnKillActive() {
    // The two numbers with a range keep the page until they pass.
    const struct { int id, low, high; } ranges[] = {{kMeasureWidth, 0, 10}, {kReminderMinutes, 1, 60}};
    for (const auto& r : ranges) {
        bool ok = false;
        const int v = GetDlgItemInt(r.id, &ok);
        if (!ok || v < r.low || v > r.high) {
            CString text;
            text.Format("Please enter an integer between %d and %d.", r.low, r.high);
            CUiService::Instance().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(r.id)->setFocus();
            return false;
        }
    }
    return true;
}

bool COptionsGeneral::OnApply() {
    // Without this, applying a page that was never filled would overwrite the saved settings with
    // blank controls.
    if (!m_bReady) return true;
    IGeneralOptionsHost* host = m_pHost.get();
    // Pushes depend on what the host has at the moment: some need a view, some a document, others
    // just a host. The profile writes below do not depend on these flags.
    const bool view = host && host->HasView();
    const bool doc = host && host->HasDocument();

    const int radius = m_pSlider->value();
    WriteProfileInt("General Options", "Trap Radius", radius);
    if (view) host->SetTrapRadius(radius);
    if (doc) host->RefreshToolCursor();

    WriteProfileInt("General", "Open Found File", IsDlgButtonChecked(kOpenFound) ? 1 : 0);
    WriteProfileInt("General", "Log File", IsDlgButtonChecked(kLogFile) ? 1 : 0);
    WriteProfileInt("General", "Check Page IDs", IsDlgButtonChecked(kCheckPageIds) ? 1 : 0);
    WriteProfileInt("General", "Suppress Validation", IsDlgButtonChecked(kSuppressValidation) ? 1 : 0);
    const bool dup = IsDlgButtonChecked(kDupPageRefs) != 0;
    if (doc) host->SetAllowDuplicatePageRefs(dup);
    WriteProfileInt("General", "Dup Page Refs", dup ? 1 : 0);

    const options::DefaultScaleChoice choice = IsDlgButtonChecked(kFitToPage)  ? options::kFitToPage
                                               : IsDlgButtonChecked(kOneToOne) ? options::kOneToOne
                                                                               : options::kOtherScale;
    WriteProfileString("Printer", "Default Scale",
                       options::DefaultScaleSetting(choice, GetDlgItemText(kOtherScale).str()).c_str());

    const bool esc = IsDlgButtonChecked(kEscToNav) != 0;
    WriteProfileInt("General Options", "Esc to Nav Tool", esc ? 1 : 0);
    if (view) host->SetEscToNavTool(esc);
    WriteProfileInt("General Options", "Internal Window", IsDlgButtonChecked(kInternalWindow) ? 1 : 0);
    WriteProfileInt("General Options", "Single Instance App", IsDlgButtonChecked(kSingleInstance) ? 1 : 0);
    WriteProfileInt("Authentication", "Simple Report", IsDlgButtonChecked(kSimpleReport) ? 1 : 0);
    WriteProfileInt("Splash", "On", IsDlgButtonChecked(kSplash) ? 1 : 0);
    const bool rename = IsDlgButtonChecked(kClickRename) != 0;
    WriteProfileInt("General Options", "Click Rename", rename ? 1 : 0);
    const bool reload = IsDlgButtonChecked(kReloadLast) != 0;
    WriteProfileString("General Options", "Reload Last Document", reload ? "YES" : "NO");
    if (host) {
        host->SetClickRename(rename);
        host->SetReloadLastDocument(reload);
    }

    const CString file = GetDlgItemText(kImageFile);
    const int state = IsDlgButtonChecked(kShowImage);
    const int mode = state == BST_INDETERMINATE ? 2 : state == BST_CHECKED ? 1 : 0;
    WriteProfileString("General Options", "Background Image File", file.c_str());
    WriteProfileInt("General Options", "Display Background Image", mode);
    if (host) host->SetBackgroundImage(file.str(), mode);

    // Stored whether or not a document is open; only the pushes wait for one.
    const COLORREF fg = Swatch(kForeground), bg = Swatch(kBackground), hotspot = Swatch(kHotspotColor);
    // Compared before SetDefaultHotspotColor below replaces the old default; afterwards the two
    // would match and the change would go unnoticed.
    const bool hotspotChanged = static_cast<COLORREF>(GetDefaultHotspotColor()) != hotspot;
    WriteProfileInt("General Options", "Foreground Color", static_cast<int>(fg));
    WriteProfileInt("General Options", "Background Color", static_cast<int>(bg));
    SetDefaultHotspotColor(static_cast<int>(hotspot));
    bool repaint = hotspotChanged;
    // The document's present colours are likewise read before they are replaced. One difference is
    // enough for a repaint, for instance a new background with the foreground and hotspot colours
    // unchanged.
    if (doc && view) {
        COLORREF docFg = 0, docBg = 0xFFFFFF;
        host->GetDocumentColors(docFg, docBg);
        repaint = repaint || docFg != fg || docBg != bg;
        host->SetDocumentColors(fg, bg);
    }
    const int measureColor = static_cast<int>(Swatch(kMeasureColor));
    // Clamped again so that the profile stays within 0 to 10 even if OnKillActive did not check
    // the field first.
    const int measureWidth = std::clamp(GetDlgItemInt(kMeasureWidth), 0, 10);
    WriteProfileInt("General Options", "Measure Color", measureColor);
    WriteProfileInt("General Options", "Measure Width", measureWidth);
    if (view) host->SetMeasure(measureColor, measureWidth);

    WriteProfileInt("General Options", "Enable Reminder", IsDlgButtonChecked(kReminder) ? 1 : 0);
    WriteProfileInt("General Options", "Reminder Minutes",
                    std::clamp(GetDlgItemInt(kReminderMinutes), 1, 60));
    // The call takes no arguments, so the switch and the minutes are written to the profile before
    // it.
    if (host) host->ArmSaveReminder();

    const COLORREF selection = Swatch(kSelectionColor);
    WriteProfileInt("Annotation", "Object Selection Color", static_cast<int>(selection));
    if (view) host->SetSelectionColor(selection);

    const int history = options::ClampHistoryPages(GetDlgItemInt(kHistory));
    WriteProfileInt("History", "Max Pages", history);
    if (host) host->SetHistoryLength(history);
    // Left to the end so that a single repaint comes after the measure and selection settings have
    // been pushed too. The flag tracks the foreground, background and hotspot colours.
    if (view && repaint) host->RepaintView();
    return true;
}
