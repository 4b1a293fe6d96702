/*
 * Builds small dialogs in code, checks what the user enters and hands the result back through
 * public fields, profile settings, a callback or a store interface. Each OnInitDialog creates the
 * controls and registers them under numeric ids; the other methods reach them by those ids, so it
 * has to run before them. Where a dialog overrides UpdateData, false copies the fields to the
 * controls and true copies the controls to the fields, refusing bad numbers. The page chooser also
 * schedules its own deletion and tells its owner. The font helpers at the end are free functions:
 * an enumerator passes family names to a callback that fills a list or a combo box.
 */
#include "pages/UtilityDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <utility>

#include "model/document/PasswordHash.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

CFileSaveReminderDlg::CFileSaveReminderDlg(QWidget* parent) : CDialog(IDD, parent) {}

// A message set by the caller before opening is kept. The reminder flag and the minutes are read
// from the settings here, so values given to those two fields beforehand are lost.
bool CFileSaveReminderDlg::OnInitDialog() {
    setWindowTitle("File Save Reminder");
    auto* grid = new QGridLayout(this);
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    grid->addWidget(RegisterControl(kMessage, text), 0, 0, 3, 1);
    grid->addWidget(AddButton(IDOK, new QPushButton("SAVE NOW", this)), 0, 1);
    grid->addWidget(AddButton(kSaveAsNow, new QPushButton("Save As Now", this)), 1, 1);
    grid->addWidget(AddButton(IDCANCEL, new QPushButton("Save Later", this)), 2, 1);
    auto* row = new QHBoxLayout;
    auto* remind = new QCheckBox("Remind me again in", this);
    row->addWidget(RegisterControl(kRemind, remind));
    auto* minutes = new QLineEdit(this);
    minutes->setMaximumWidth(48);
    row->addWidget(RegisterControl(kMinutes, minutes));
    row->addWidget(new QLabel("minutes.", this));
    row->addStretch();
    grid->addLayout(row, 3, 0, 1, 2);
    connect(remind, &QCheckBox::clicked, this, [this] { OnRemindAgain(); });
    // Save As Now leaves through Close like the other two buttons, so it too is held back while
    // the minutes are out of range.
    OnCommand(kSaveAsNow, [this] { Close(kSaveAsNow); });

    m_bReminderOn = GetProfileInt("General Options", "Enable Reminder", 0) != 0;
    m_nMinutes = GetProfileInt("General Options", "Reminder Minutes", kDefaultMinutes);
    // The default text quotes the interval, so it can only be built once m_nMinutes has been read:
    // 15 gives "at least 15 minutes".
    if (m_strMessage.IsEmpty())
        m_strMessage =
            StringPrintf("It has been at least %d minutes since you saved this document!", m_nMinutes);
    UpdateData(false);
    EnableDlgItem(kMinutes, m_bReminderOn != 0);
    SetDlgItemText(IDCANCEL, m_bReminderOn ? "Save Later" : "Cancel");
    QApplication::beep();
    return true;
}

// When saving, the minutes are checked even if the reminder is off and their edit is disabled. A
// refused value such as 61 leaves m_nMinutes as it was, though m_bReminderOn has already been
// taken from the check box.
bool CFileSaveReminderDlg::UpdateData(bool save) {
    if (!save) {
        SetDlgItemText(kMessage, m_strMessage);
        CheckDlgButton(kRemind, m_bReminderOn ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemInt(kMinutes, m_nMinutes);
        return true;
    }
    m_bReminderOn = IsDlgButtonChecked(kRemind) == BST_CHECKED;
    bool ok = false;
    const int minutes = GetDlgItemInt(kMinutes, &ok);
    if (!ok || minutes < 1 || minutes > 60) {
        AfxMessageBox("Please enter an integer between 1 and 60.", MB_OK);
        return false;
    }
    m_nMinutes = minutes;
    return true;
}

// Keeps the edit and the button's caption in step with the check box. Nothing is stored yet; that
// waits for Close.
void CFileSaveReminderDlg::OnRemindAgain() {
    const bool on = IsDlgButtonChecked(kRemind) == BST_CHECKED;
    m_bReminderOn = on;
    EnableDlgItem(kMinutes, on);
    SetDlgItemText(IDCANCEL, on ? "Save Later" : "Cancel");
}

// The common way out for all three buttons. A refused value returns before anything is written or
// ended, so the window stays open and the settings stay as they were. Cancelling stores the
// settings too; only the result code tells the caller which button it was.
void CFileSaveReminderDlg::Close(int result) {
    if (!UpdateData(true)) return;
    WriteProfileInt("General Options", "Enable Reminder", m_bReminderOn ? 1 : 0);
    WriteProfileInt("General Options", "Reminder Minutes", m_nMinutes);
    EndDialog(result);
}

void CFileSaveReminderDlg::OnOK() {
    Close(IDOK);
}

void CFileSaveReminderDlg::OnCancel() {
    Close(IDCANCEL);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// The lambda takes unsigned char because toupper is undefined for negative values other than EOF,
// and a plain char can be negative for bytes above 127.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}
}  // namespace

// The code is put in upper case before hashing, because hashes cannot be compared without regard
// to case. OnOK does the same to the typed text; if the two ever differ, stored records stop
// matching.
std::string CSpecialFunctionsDlg::MakeAccessRecord(const std::string& code) {
    return CPasswordHash::Hash(Upper(code));
}

CSpecialFunctionsDlg::CSpecialFunctionsDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool CSpecialFunctionsDlg::OnInitDialog() {
    setWindowTitle("Special Functions");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Select a Function to Start", this), 0, 0);
    grid->addWidget(new QLabel("Enter the Password", this), 0, 1);
    auto* list = new QComboBox(this);
    list->addItems({"Select a Function", kConvertText});
    list->setCurrentIndex(0);
    list->view()->setMinimumWidth(324);
    grid->addWidget(RegisterControl(kFunctions, list), 1, 0);
    auto* code = new QLineEdit(this);
    code->setEchoMode(QLineEdit::Password);
    grid->addWidget(RegisterControl(kCode, code), 1, 1);
    grid->addLayout(MakeOkCancelRow(), 2, 0, 1, 2);
    // Connected only after the list is filled, so filling it does not run the handler. textEdited
    // fires for the user's typing and not for setText, while currentIndexChanged also fires when
    // code changes the selection.
    connect(list, &QComboBox::currentIndexChanged, this, [this] { OnSelectionChange(); });
    connect(code, &QLineEdit::textEdited, this, [this] { OnSelectionChange(); });
    EnableDlgItem(kCode, false);
    EnableDlgItem(IDOK, false);
    return true;
}

// Goes by the entry's text and not its index, so the order of the list may change freely.
bool CSpecialFunctionsDlg::ConvertChosen() const {
    return EqualsNoCase(GetDlgItemText(kFunctions).str(), kConvertText);
}

// Runs after a change of function and after each edit of the code. Without a function chosen it
// wipes the code, so a half typed one does not come back when the function is picked again.
void CSpecialFunctionsDlg::OnSelectionChange() {
    m_strCode = GetDlgItemText(kCode);
    if (!ConvertChosen()) {
        m_strCode.Empty();
        SetDlgItemText(kCode, m_strCode);
        EnableDlgItem(kCode, false);
        EnableDlgItem(IDOK, false);
        return;
    }
    EnableDlgItem(kCode, true);
    // The code is checked on OK only, so the button tells nothing about it.
    EnableDlgItem(IDOK, !m_strCode.IsEmpty());
}

// Ends the dialog only when a function is chosen, a well-formed record is configured and the typed
// code matches it. Any failure returns with the dialog still open and m_nResultCommand untouched.
void CSpecialFunctionsDlg::OnOK() {
    m_strCode = GetDlgItemText(kCode);
    if (!ConvertChosen()) return;
    const std::string record = GetProfileString("Special Functions", "Access Code", "").str();
    if (!CPasswordHash::IsRecord(record)) {
        AfxMessageBox("No access code is configured for the special functions on this installation.", MB_OK);
        return;
    }
    if (!CPasswordHash::Verify(Upper(m_strCode.str()), record)) {
        AfxMessageBox("The password is not correct.", MB_OK);
        // Emptying the edit from code does not raise textEdited, so OnSelectionChange does not run
        // and OK has to be disabled here by hand.
        SetDlgItemText(kCode, "");
        m_strCode.Empty();
        EnableDlgItem(IDOK, false);
        return;
    }
    // The dialog starts nothing itself; the caller finds the command to run in this field, and -1
    // means none.
    m_nResultCommand = int(kConvertCommand);
    EndDialog(IDOK);
}

void CSpecialFunctionsDlg::OnCancel() {
    m_nResultCommand = -1;
    EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------------------------------------------------

CDestinationDirectoryDlg::CDestinationDirectoryDlg(const CString& directory, QWidget* parent)
    : CDialog(IDD, parent), m_strDirectory(directory) {}

bool CDestinationDirectoryDlg::OnInitDialog() {
    setWindowTitle("Destination Directory");
    auto* box = new QVBoxLayout(this);
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    // Keeps room for five lines in the label's own font, however short the message is.
    text->setMinimumSize(400, text->fontMetrics().lineSpacing() * 5);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->addWidget(RegisterControl(kMessage, text));
    auto* row = new QHBoxLayout;
    row->addWidget(RegisterControl(kDirectory, new QLineEdit(this)), 1);
    row->addWidget(AddButton(kBrowse, new QPushButton("Browse", this)));
    box->addLayout(row);
    box->addLayout(MakeOkCancelRow());
    OnCommand(kBrowse, [this] { OnBrowse(); });
    UpdateData(false);
    return true;
}

// Nothing is checked here, so saving succeeds with any directory text, even an empty one.
bool CDestinationDirectoryDlg::UpdateData(bool save) {
    if (save) {
        m_strDirectory = GetDlgItemText(kDirectory);
        m_strMessage = GetDlgItemText(kMessage);
    } else {
        SetDlgItemText(kDirectory, m_strDirectory);
        SetDlgItemText(kMessage, m_strMessage);
    }
    return true;
}

void CDestinationDirectoryDlg::OnBrowse() {
    // The folder browser opens where the edit points now; a cancelled browser changes nothing.
    const CString chosen = CUiService::Instance().BrowseForFolder(kBrowseTitle, GetDlgItemText(kDirectory));
    if (chosen.IsEmpty()) return;
    // The UpdateData(false) below writes both fields back to the controls, so the message is
    // fetched first to survive it. The directory fetched here is replaced at once by the chosen
    // one.
    UpdateData(true);
    m_strDirectory = chosen;
    UpdateData(false);
}

// ---------------------------------------------------------------------------------------------------------

CChooseMapDlg::CChooseMapDlg(CTW2Doc1* document) : CDialog(IDD, nullptr), m_pDocument(document) {
    // Destroy schedules the deletion, so closing the window must not delete it as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// Covers a window that is deleted without going through Destroy. The exchange empties
// m_onDestroyed before the call, so after Destroy there is nothing left to call and the owner is
// told once.
CChooseMapDlg::~CChooseMapDlg() {
    if (m_onDestroyed) std::exchange(m_onDestroyed, nullptr)();
}

bool CChooseMapDlg::OnInitDialog() {
    setWindowTitle("Choose Map");
    auto* box = new QVBoxLayout(this);
    auto* list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    box->addWidget(RegisterControl(kPages, list));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    auto* select = new QPushButton("Select", this);
    select->setDefault(true);
    row->addWidget(AddButton(IDOK, select));
    row->addStretch();
    box->addLayout(row);
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnDblClkList(); });
    resize(340, 210);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Puts the right edge kScreenMargin from the screen's right: on a screen 1920 wide
        // starting at 0, a window 340 wide gets x = 1920 - 340 - 50 = 1530.
        move(area.x() + area.width() - width() - kScreenMargin, area.y() + kScreenMargin);
    }
    return true;
}

// May be called before the window is shown, since EnsureInitialized creates the list first. Old
// entries are removed before the document is looked at, so without a document or model the list
// ends up empty.
void CChooseMapDlg::FillPageList(const std::vector<int>& positions) {
    EnsureInitialized();
    auto* list = GetDlgItemAs<QListWidget>(kPages);
    list->clear();
    CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    if (!model) return;
    const int count = model->GetPageCount();
    for (int p : positions) {
        // A position the document no longer has is left out rather than shown as the first page.
        if (p < 0 || p >= count) continue;
        // Positions count from 0 but GetPageByIndex counts from 1: position 0 asks for index 1,
        // and the last valid position, count - 1, asks for count.
        CPageNode* page = model->GetPageByIndex(p + 1);
        if (!page) continue;
        auto* entry = new QListWidgetItem(QString::fromStdString(page->GetDisplayTitle(false)), list);
        // The pointer is stored as void* made from a CPageNode*, and GetSelectedPage casts it back
        // to that same type; the two must be changed together.
        entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(page)));
    }
    if (list->count() > 0) list->setCurrentRow(0);
}

// Null when no row is current, as with an empty list; MakeCurrent accepts that and does nothing.
CPageNode* CChooseMapDlg::GetSelectedPage() const {
    const auto* list = GetDlgItemAs<QListWidget>(kPages);
    const QListWidgetItem* entry = list ? list->currentItem() : nullptr;
    return entry ? static_cast<CPageNode*>(entry->data(Qt::UserRole).value<void*>()) : nullptr;
}

// The owner's m_selectPage takes the place of the document's own selection; the two are not both
// run.
void CChooseMapDlg::MakeCurrent(CPageNode* page) {
    if (!page) return;
    if (m_selectPage)
        m_selectPage(page);
    else if (m_pDocument)
        m_pDocument->UpdatePageInTree(page, TRUE);
}

// Unlike Select, a double click leaves the window open, so several pages can be tried in turn.
void CChooseMapDlg::OnDblClkList() {
    MakeCurrent(GetSelectedPage());
}

// Runs from the window's own button handlers, so the object is freed with deleteLater, once
// control is back in the event loop, and not under the running code. The owner is told before
// that, while the object still exists.
void CChooseMapDlg::Destroy(int result) {
    EndDialog(result);
    hide();
    if (m_onDestroyed) std::exchange(m_onDestroyed, nullptr)();
    deleteLater();
}

// The selection is read before the dialog ends, and the page is made current before Destroy tells
// the owner that the window is gone.
void CChooseMapDlg::OnOK() {
    CPageNode* page = GetSelectedPage();
    EndDialog(IDOK);
    MakeCurrent(page);
    Destroy(IDOK);
}

void CChooseMapDlg::OnCancel() {
    Destroy(IDCANCEL);
}

// ---------------------------------------------------------------------------------------------------------

CQuantityDlg::CQuantityDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool CQuantityDlg::OnInitDialog() {
    setWindowTitle("Quantity");
    auto* box = new QVBoxLayout(this);
    auto* text = new QLabel("Enter the item quantity.", this);
    text->setAlignment(Qt::AlignCenter);
    box->addWidget(RegisterControl(kText, text));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    // Key presses go to the widget with the focus, so the edit itself is watched to let the Up and
    // Down keys step the number.
    edit->installEventFilter(this);
    row->addWidget(RegisterControl(kEdit, edit), 1);
    auto* spin = new QWidget(this);
    auto* arrows = new QVBoxLayout(spin);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto* up = new QToolButton(spin);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(spin);
    down->setArrowType(Qt::DownArrow);
    arrows->addWidget(RegisterControl(kSpinUp, up));
    arrows->addWidget(RegisterControl(kSpinDown, down));
    row->addWidget(RegisterControl(kSpin, spin));
    box->addLayout(row);
    box->addLayout(MakeOkCancelRow());
    connect(up, &QToolButton::clicked, this, [this] { OnDeltaPosSpin(-1); });
    connect(down, &QToolButton::clicked, this, [this] { OnDeltaPosSpin(1); });
    UpdateData(false);
    return true;
}

// A refused entry leaves m_nQuantity at the last good value, which OnDeltaPosSpin can step from.
// The message spells out the limits, so it has to change along with kMin and kMax.
bool CQuantityDlg::UpdateData(bool save) {
    if (!save) {
        SetDlgItemInt(kEdit, m_nQuantity);
        return true;
    }
    bool ok = false;
    const int quantity = GetDlgItemInt(kEdit, &ok);
    if (!ok || quantity < kMin || quantity > kMax) {
        AfxMessageBox("Please enter an integer between 1 and 10000.", MB_OK);
        return false;
    }
    m_nQuantity = quantity;
    return true;
}

void CQuantityDlg::OnDeltaPosSpin(int delta) {
    // Steps from the number in the edit when it is one; otherwise from the last good quantity.
    bool ok = false;
    const int typed = GetDlgItemInt(kEdit, &ok);
    if (ok && typed >= kMin && typed <= kMax) m_nQuantity = typed;
    // The delta is subtracted because up arrives as -1: from 7, up gives 7 - (-1) = 8 and down
    // gives 6. The clamp stops at the ends without wrapping, so up from 10000 stays there.
    m_nQuantity = std::clamp(m_nQuantity - delta, kMin, kMax);
    UpdateData(false);
}

// Returning true swallows the arrow key, so the edit does not handle it as well. Other keys and
// events go on to the base class.
bool CQuantityDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GetDlgItem(kEdit) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            OnDeltaPosSpin(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------------

COrganizeScalesDlg::COrganizeScalesDlg(IScaleButtonStore& store, QWidget* parent)
    : CDialog(IDD, parent), m_store(store) {}

bool COrganizeScalesDlg::OnInitDialog() {
    setWindowTitle("Organize Scales");
    auto* row = new QHBoxLayout(this);
    auto* list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(RegisterControl(kScales, list), 1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddButton(kMoveUp, new QPushButton("Move Up", this)));
    buttons->addWidget(AddButton(kMoveDown, new QPushButton("Move Down", this)));
    buttons->addStretch();
    auto* done = new QPushButton("Done", this);
    done->setDefault(true);
    buttons->addWidget(AddButton(IDOK, done));
    row->addLayout(buttons);
    OnCommand(kMoveUp, [this] { OnMoveUp(); });
    OnCommand(kMoveDown, [this] { OnMoveDown(); });
    FillList();
    return true;
}

// Rebuilds the list from the store and selects the first row, so a caller that wants another row
// selected has to set it afterwards, as Select does.
void COrganizeScalesDlg::FillList() {
    auto* list = GetDlgItemAs<QListWidget>(kScales);
    list->clear();
    const int n = m_store.GetScaleButtonCount();
    for (int i = 0; i < n; ++i) {
        auto* entry = new QListWidgetItem(m_store.GetScaleButtonTitle(i).c_str(), list);
        entry->setData(Qt::UserRole, i);
    }
    if (n > 0) list->setCurrentRow(0);
}

int COrganizeScalesDlg::Selected() const {
    return GetDlgItemAs<QListWidget>(kScales)->currentRow();
}

void COrganizeScalesDlg::Select(int index) {
    FillList();
    GetDlgItemAs<QListWidget>(kScales)->setCurrentRow(index);
}

// Moving the first button up sends it to the end by neighbour swaps, which keeps the others in
// order: A B C D becomes B A C D, B C A D, then B C D A, and row 3 is selected. With a single
// button no swap is made and row 0 stays selected.
void COrganizeScalesDlg::OnMoveUp() {
    const int s = Selected();
    const int n = m_store.GetScaleButtonCount();
    if (s < 0 || n == 0) return;
    int next = s - 1;
    if (s == 0) {
        for (int i = 0; i + 1 < n; ++i) m_store.SwapScaleButtons(i, i + 1);
        next = n - 1;
    } else {
        m_store.SwapScaleButtons(s, s - 1);
    }
    Select(next);
}

// The mirror of OnMoveUp: moving the last button down carries it to the front, so A B C D becomes
// A B D C, A D B C, then D A B C, with row 0 selected.
void COrganizeScalesDlg::OnMoveDown() {
    const int s = Selected();
    const int n = m_store.GetScaleButtonCount();
    if (s < 0 || n == 0) return;
    int next = s + 1;
    if (s + 1 >= n) {
        for (int i = n - 1; i > 0; --i) m_store.SwapScaleButtons(i, i - 1);
        next = 0;
    } else {
        m_store.SwapScaleButtons(s, s + 1);
    }
    Select(next);
}

// ---------------------------------------------------------------------------------------------------------

int AddFontFaceToListBox(const CString& faceName, QListWidget* list) {
    // Rows are compared one by one without regard to case. A name already listed is skipped but
    // still returns 1, so a duplicate does not end the enumeration.
    const QString face = faceName.c_str();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(face, Qt::CaseInsensitive) == 0) return 1;
    list->addItem(face);
    return 1;
}

int AddFontFaceToComboBox(const CString& faceName, QComboBox* combo) {
    const QString face = faceName.c_str();
    // MatchFixedString ignores case unless MatchCaseSensitive is added, so duplicates are judged
    // as in the list box version.
    if (combo->findText(face, Qt::MatchFixedString) < 0) combo->addItem(face);
    return 1;
}

// Stops early when the callback returns 0, and runs through all families otherwise.
void EnumFontFaces(const std::function<int(const CString&)>& callback) {
    for (const QString& family : QFontDatabase::families())
        if (!callback(CString(family.toStdString()))) return;
}
