/*
 * Builds two note filter dialogs on one shared base, which offers kinds of markup, a word, a time
 * span and disciplines. Both first create the controls with BuildFilters and then fill them from
 * the profile with LoadFilters; that order matters because loading works on registered controls.
 * The search dialog turns its controls into a CNoteSearch on each press of Find Next, passes it to
 * a callback, then shows the entity found and moves out of its way. The summary dialog gathers its
 * answers into members once, on OK. Each dialog keeps its settings in its own profile section.
 */
#include "markup/FindNotesDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "markup/NoteEditorDlg.h"
#include "markup/TimeSpan.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"

namespace {

std::string DisciplinesFile() {
    return (std::filesystem::path(CPlatformDirs::ProgramFolder().str()) / "Disciplines.txt").string();
}

}  // namespace

// A list position is one less than the key's number: position 0 is Discipline01. A key without a
// value still adds an empty name, so later positions do not shift, which matters because searches
// store positions rather than names. A missing Number counts as 0 and gives an empty list.
std::vector<CString> ReadDisciplines() {
    std::vector<CString> names;
    const std::string file = DisciplinesFile();
    const int n = GetPrivateProfileInt("Disciplines", "Number", 0, file.c_str());
    for (int i = 1; i < n && i < 1000; ++i)
        names.push_back(GetPrivateProfileString("Disciplines", StringPrintf("Discipline%02d", i).c_str(), "",
                                                file.c_str(), 101));
    return names;
}

// The order is relied on elsewhere: Reset in the summary dialog picks index 5 for "1 day", and
// LoadFilters takes the first entry that fits the stored text. A new entry placed before "1 day"
// means changing that index too.
const std::vector<const char*>& CNoteFilterDlg::Periods() {
    static const std::vector<const char*> periods = {"30 minutes", "1 hour",  "3 hours", "6 hours",
                                                     "12 hours",   "1 day",   "2 days",  "4 days",
                                                     "1 week",     "2 weeks", "1 month", "3 months"};
    return periods;
}

CNoteFilterDlg::CNoteFilterDlg(UINT templateId, QWidget* parent) : CDialog(templateId, parent) {}

// Installs a QVBoxLayout as the dialog's layout; the derived dialogs cast layout() back to that
// type to add their button rows, so it has to stay one. The ids collected in m_kindIds are the
// boxes KeepOneKind watches.
void CNoteFilterDlg::BuildFilters(const std::vector<std::pair<int, const char*>>& kinds) {
    auto* layout = new QVBoxLayout(this);
    auto* boxes = new QHBoxLayout;
    for (const auto& [id, text] : kinds) {
        auto* box = new QCheckBox(text, this);
        boxes->addWidget(RegisterControl(id, box));
        m_kindIds.push_back(id);
        // The clicked signal comes from the user and not from setChecked, so ticking a box from
        // code does not start this check.
        connect(box, &QCheckBox::clicked, this, [this] { KeepOneKind(); });
    }
    layout->addLayout(boxes);
    auto* grid = new QGridLayout;
    // Adds one "any" or "this" choice over two grid rows: the first radio button at row, the
    // second at row + 1 with its control beside it. Callers therefore step the row by 2. Each pair
    // needs its own QButtonGroup, because radio buttons with the same parent would otherwise
    // exclude each other across all three choices.
    auto pair = [&](int row, int first, const char* a, int second, const char* b, QWidget* control, int id) {
        auto* group = new QButtonGroup(this);
        auto* r1 = new QRadioButton(a, this);
        auto* r2 = new QRadioButton(b, this);
        group->addButton(r1);
        group->addButton(r2);
        grid->addWidget(RegisterControl(first, r1), row, 0);
        grid->addWidget(RegisterControl(second, r2), row + 1, 0);
        grid->addWidget(RegisterControl(id, control), row + 1, 1);
        for (QRadioButton* r : {r1, r2}) connect(r, &QRadioButton::toggled, this, [this] { FollowRadios(); });
    };
    pair(0, kAnyWord, "Any word or phrase.", kThisWord, "This word or phrase:", new QLineEdit(this), kWord);
    auto* period = new QComboBox(this);
    // Editable, so a span that is not in the list can be typed; its text is parsed when the search
    // is made.
    period->setEditable(true);
    for (const char* p : Periods()) period->addItem(p);
    pair(2, kAnyTime, "At any time.", kInTheLast, "In the last:", period, kPeriod);
    auto* list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const CString& name : ReadDisciplines()) list->addItem(QString::fromStdString(name.str()));
    pair(4, kAnyDiscipline, "Any discipline.", kTheseDisciplines, "These disciplines:  (click to select)",
         list, kDisciplines);
    layout->addLayout(grid);
}

// Each kind carries its control id, its profile key and the value used when that key is absent.
// The stored flags pick one radio button in each pair, and any value other than 1 means the "any"
// side.
void CNoteFilterDlg::LoadFilters(const char* section,
                                 const std::vector<std::pair<int, std::pair<const char*, int>>>& kinds) {
    for (const auto& [id, setting] : kinds)
        CheckDlgButton(id, GetProfileInt(section, setting.first, setting.second));
    const bool word = GetProfileInt(section, "With Word", 0) == 1;
    CheckDlgButton(word ? kThisWord : kAnyWord, 1);
    if (word) SetDlgItemText(kWord, GetProfileString(section, "Word", ""));
    const bool since = GetProfileInt(section, "Since", 0) == 1;
    CheckDlgButton(since ? kInTheLast : kAnyTime, 1);
    const QString period = QString::fromStdString(GetProfileString(section, "In The Last", "1 day").str());
    auto* combo = GetDlgItemAs<QComboBox>(kPeriod);
    // The first entry that begins with the stored text wins, in any letter case: "1 w" selects "1
    // week" at index 8. Text that fits no entry, such as "45 minutes", goes into the edit field as
    // it stands.
    int match = -1;
    for (int i = 0; i < combo->count() && match < 0; ++i)
        if (combo->itemText(i).startsWith(period, Qt::CaseInsensitive)) match = i;
    if (match >= 0)
        combo->setCurrentIndex(match);
    else
        combo->setEditText(period);
    CheckDlgButton(GetProfileInt(section, "With Discipline", 0) == 1 ? kTheseDisciplines : kAnyDiscipline, 1);
    FollowRadios();
}

// Enables each input only while its own radio button is on. It reads all three pairs each time, so
// it can be called after a change to any of them.
void CNoteFilterDlg::FollowRadios() {
    EnableDlgItem(kWord, IsDlgButtonChecked(kThisWord) != 0);
    EnableDlgItem(kPeriod, IsDlgButtonChecked(kInTheLast) != 0);
    EnableDlgItem(kDisciplines, IsDlgButtonChecked(kTheseDisciplines) != 0);
}

// Runs after the click has taken effect. Unticking the last kind ticks Notes, so unticking Notes
// when it stands alone brings it straight back.
void CNoteFilterDlg::KeepOneKind() {
    // "Summary Header" is no kind of markup.
    for (int id : m_kindIds)
        if (IsDlgButtonChecked(id)) return;
    CheckDlgButton(kNotes, 1);
}

// Zero-based rows, each followed by a comma: rows 0 and 2 give "0,2,". No selection gives an empty
// text. The numbers hold only as long as the order of the disciplines file stays the same.
CString CNoteFilterDlg::ChosenPositions() const {
    CString text;
    auto* list = GetDlgItemAs<QListWidget>(kDisciplines);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) text += StringPrintf("%d,", i).c_str();
    return text;
}

std::vector<CString> CNoteFilterDlg::ChosenNames() const {
    std::vector<CString> names;
    auto* list = GetDlgItemAs<QListWidget>(kDisciplines);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) names.emplace_back(list->item(i)->text().toStdString());
    return names;
}

// --- Find Notes

CFindNotesDlg::CFindNotesDlg(CTW2Doc1* document, QWidget* parent)
    : CNoteFilterDlg(IDD, parent), m_pDocument(document) {}

bool CFindNotesDlg::OnInitDialog() {
    setWindowTitle("Find Notes & Attachments");
    BuildFilters({{kNotes, "Notes"}, {kAttachments, "Attachments"}, {kText, "Text"}});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* next = new QPushButton("Find Next", this);
    next->setDefault(true);
    buttons->addWidget(AddButton(kFindNext, next));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Done", this)));
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    OnCommand(kFindNext, [this] { FindNext(); });
    LoadFilters("Search Notes",
                {{kNotes, {"Notes", 1}}, {kAttachments, {"Attachments", 1}}, {kText, {"Text", 0}}});
    return true;
}

// The word, minutes and discipline list are filled in whichever radio buttons are on; withWord,
// since and withDiscipline tell whether they were chosen.
CNoteSearch CFindNotesDlg::GetSearch() const {
    CNoteSearch s;
    s.notes = IsDlgButtonChecked(kNotes) != 0;
    s.attachments = IsDlgButtonChecked(kAttachments) != 0;
    s.text = IsDlgButtonChecked(kText) != 0;
    s.withWord = IsDlgButtonChecked(kThisWord) != 0;
    s.word = GetDlgItemText(kWord);
    s.since = IsDlgButtonChecked(kInTheLast) != 0;
    s.minutes = ParseTimeSpanMinutes(GetDlgItemText(kPeriod).str());
    s.withDiscipline = IsDlgButtonChecked(kTheseDisciplines) != 0;
    s.disciplineList = ChosenPositions();
    return s;
}

// With "Any discipline." chosen only the flag is written, so the list stored earlier stays in the
// profile.
void CFindNotesDlg::StoreDisciplineChoice() {
    const bool these = IsDlgButtonChecked(kTheseDisciplines) != 0;
    WriteProfileInt("Search Notes", "With Discipline", these ? 1 : 0);
    if (these) WriteProfileString("Search Notes", "Discipline List", ChosenPositions().c_str());
}

// An unset callback is treated like a search without a result, and a missing document gives the
// same message. The dialog stays open, so the button can be pressed again.
void CFindNotesDlg::FindNext() {
    StoreDisciplineChoice();
    CEntity* found = m_findNote ? m_findNote(GetSearch()) : nullptr;
    if (!found || !m_pDocument) {
        CUiService::Instance().MessageBox("No Annotation was found.", MB_OK);
        return;
    }
    GoToFound(*m_pDocument, found);
    // Has to follow GoToFound, since it looks for a note window that is already visible.
    StandBesideNoteWindow(found);
}

// Does nothing for an entity that has no layer or whose layer has no page. With a page tree the
// page change goes through the tree; without one the page is made current and then shown.
void CFindNotesDlg::GoToFound(CTW2Doc1& doc, CEntity* found) {
    CLayer* layer = found ? found->GetLayer() : nullptr;
    CPageNode* page = layer ? layer->GetPage() : nullptr;
    if (!page) return;
    if (doc.GetPageTreeView()) {
        doc.UpdatePageInTree(page, 1);
    } else {
        doc.SetCurrentPage(page);
        doc.ShowPageInView(page);
    }
    const int type = found->GetType();
    // For other types, such as text, showing the page is all that happens; open note windows and
    // the selection are left alone.
    if (type != kNote && type != kNoteReply && type != kAttachment) return;
    // Every open note window closes first, through the document's list of open notes.
    const std::vector<CEntity*> open = doc.m_openNoteWindows;
    // Walks a copy of the document's list, so the loop stays valid if closing a window changes the
    // list itself.
    for (CEntity* note : open) {
        if (doc.GetView()) doc.GetView()->CloseNoteWindow(note);
        doc.NoteWindowClosed(note);
    }
    CPageViewData* data = AppData(page);
    if (data && data->GetSelectionCount() > 0) {
        data->ClearSelection();
        if (doc.GetView()) doc.GetView()->Repaint();
    }
    // An attachment is only selected on the page, while a note or reply has its hotspot action
    // run.
    if (type == kAttachment) {
        if (data) data->AddToSelection(found);
        if (doc.GetView()) doc.GetView()->Repaint();
    } else {
        doc.ExecuteHotspotAction(found);
    }
    if (doc.GetView() && doc.GetView()->GetWindow()) doc.GetView()->GetWindow()->setFocus();
}

// Tries left of the note window, then right, then below, with a gap of 8. For a note at x 300, 400
// wide, and a dialog 350 wide, left gives 300 - 350 - 8 = -58, which is off a screen starting at
// 0. Right gives 699 + 8 = 707, ending at 1057: that fits a screen 1920 wide, but on one 1024 wide
// the dialog goes below and keeps its own x.
void CFindNotesDlg::StandBesideNoteWindow(const CEntity* note) {
    // The note just opened is what the user came for: this dialog steps aside when it covers its window.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<CNoteEditorDlg*>(w);
        if (!window || !window->isVisible() || window->GetNote() != note) continue;
        const QRect noteRect = window->frameGeometry(), mine = frameGeometry();
        if (!noteRect.intersects(mine)) return;
        const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect();
        QPoint at(noteRect.left() - mine.width() - 8, mine.top());
        if (screen.isValid() && at.x() < screen.left()) at.setX(noteRect.right() + 8);
        if (screen.isValid() && at.x() + mine.width() > screen.right())
            at = QPoint(mine.left(), noteRect.bottom() + 8);
        move(at);
        return;
    }
}

// The "Done" button carries IDCANCEL, so closing the dialog is what saves the settings. The period
// is stored as its text, not as minutes, because LoadFilters matches it against the list entries.
void CFindNotesDlg::OnCancel() {
    StoreDisciplineChoice();
    const CNoteSearch s = GetSearch();
    WriteProfileInt("Search Notes", "With Word", s.withWord);
    WriteProfileString("Search Notes", "Word", s.word.c_str());
    WriteProfileInt("Search Notes", "Since", s.since);
    WriteProfileString("Search Notes", "In The Last", GetDlgItemText(kPeriod).c_str());
    WriteProfileInt("Search Notes", "Attachments", s.attachments);
    WriteProfileInt("Search Notes", "Notes", s.notes);
    WriteProfileInt("Search Notes", "Text", s.text);
    CDialog::OnCancel();
}

// --- MarkUp Summary Filters

CMarkUpSummaryFiltersDlg::CMarkUpSummaryFiltersDlg(QWidget* parent) : CNoteFilterDlg(IDD, parent) {}

bool CMarkUpSummaryFiltersDlg::OnInitDialog() {
    setWindowTitle("MarkUp Summary Filters");
    BuildFilters({{kNotes, "Notes"},
                  {kAttachments, "Attachments"},
                  {kText, "Text"},
                  {int(kAnnotations), "Annotations"}});
    // Registered apart from BuildFilters, so this box is not in m_kindIds and does not count as a
    // chosen kind.
    auto* header = new QCheckBox("Summary Header", this);
    layout()->addWidget(RegisterControl(kHeader, header));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton(kReset, new QPushButton("Reset", this)));
    buttons->addStretch();
    auto* create = new QPushButton("Create Report", this);
    create->setDefault(true);
    buttons->addWidget(AddButton(IDOK, create));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    // Changes the controls only; the profile keeps its old values until OnOK writes the new ones.
    OnCommand(kReset, [this] {
        CheckDlgButton(kAnyWord, 1);
        CheckDlgButton(kAnyTime, 1);
        GetDlgItemAs<QComboBox>(kPeriod)->setCurrentIndex(5);  // "1 day"
        for (int id : {int(kNotes), int(kAttachments), int(kText), kAnnotations, kHeader})
            CheckDlgButton(id, 1);
        FollowRadios();
    });
    const char* section = "MarkUp Summary Filters";
    LoadFilters(section, {{kNotes, {"Notes", 1}},
                          {kAttachments, {"Attachments", 1}},
                          {kText, {"Text", 1}},
                          {kAnnotations, {"Annotations", 1}},
                          {kHeader, {"Header", 1}}});
    return true;
}

// Leaves the answers in the dialog's members for the caller to read and writes the settings to the
// profile before the base class closes the dialog.
void CMarkUpSummaryFiltersDlg::OnOK() {
    const char* section = "MarkUp Summary Filters";
    m_search.notes = IsDlgButtonChecked(kNotes) != 0;
    m_search.attachments = IsDlgButtonChecked(kAttachments) != 0;
    m_search.text = IsDlgButtonChecked(kText) != 0;
    m_bAnnotations = IsDlgButtonChecked(kAnnotations) != 0;
    m_bHeader = IsDlgButtonChecked(kHeader) != 0;
    m_search.withWord = IsDlgButtonChecked(kThisWord) != 0;
    m_search.word = GetDlgItemText(kWord);
    m_search.since = IsDlgButtonChecked(kInTheLast) != 0;
    m_search.minutes = ParseTimeSpanMinutes(GetDlgItemText(kPeriod).str());
    m_search.withDiscipline = IsDlgButtonChecked(kTheseDisciplines) != 0;
    m_search.disciplineList = ChosenPositions();
    WriteProfileInt(section, "With Word", m_search.withWord);
    WriteProfileString(section, "Word", m_search.word.c_str());
    WriteProfileInt(section, "With Discipline", m_search.withDiscipline);
    if (m_search.withDiscipline) {
        const std::vector<CString> names = ChosenNames();
        // Appends, so names already in the vector stay in front of the ones chosen now.
        m_disciplineNames.insert(m_disciplineNames.end(), names.begin(), names.end());
    }
    WriteProfileInt(section, "Since", m_search.since);
    WriteProfileString(section, "In The Last", GetDlgItemText(kPeriod).c_str());
    WriteProfileInt(section, "Notes", m_search.notes);
    WriteProfileInt(section, "Attachments", m_search.attachments);
    WriteProfileInt(section, "Text", m_search.text);
    WriteProfileInt(section, "Annotations", m_bAnnotations);
    WriteProfileInt(section, "Header", m_bHeader);
    CDialog::OnOK();
}
