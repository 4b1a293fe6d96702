/*
 * Runs four dialogs used while inserting files and folders: settling a file reference that would
 * be a duplicate, choosing how the project location is set, choosing how menu pages are made for a
 * directory, and editing a stored list of folder names before inserting them. Each builds its
 * controls in OnInitDialog and moves values through UpdateData, where true reads the controls into
 * members and false fills the controls. Radio clicks record the choice, set the checks again and
 * then refresh what depends on it. The location method and the folder list live in the profile
 * between runs.
 */
#include "pages/InsertDialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>
#include <string>

#include "model/document/DocumentHost.h"
#include "model/document/InsertFiles.h"
#include "model/document/TW2Doc1.h"
#include "model/util/SplitPath.h"
#include "pages/SmallDialogs.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Qt does not let the checked button of an exclusive group be unchecked from code, which the
// dialogs need to do. With exclusion off, a click on a checked button turns it off, so each click
// handler has to set the checks again.
QRadioButton* Radio(CDialog& dialog, QLayout* layout, const char* text) {
    auto* radio = new QRadioButton(text, &dialog);
    radio->setAutoExclusive(false);  // the dialog keeps the group's one choice itself
    layout->addWidget(radio);
    return radio;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Duplicate File Reference

CDuplicateFileReferenceDlg::CDuplicateFileReferenceDlg(CTW2Doc1* document, const CString& path,
                                                       bool singleFile, QWidget* parent)
    : CDialog(IDD, parent), m_bSingleFile(singleFile), m_pDocument(document), m_strPath(path) {}

bool CDuplicateFileReferenceDlg::OnInitDialog() {
    setWindowTitle("Duplicate File Reference");
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(this);
    message->setWordWrap(true);
    layout->addWidget(RegisterControl(kMessage, message));
    layout->addWidget(new QLabel("Duplicate file references are not allowed!", this));
    layout->addWidget(new QLabel("What do you want to do?", this));
    auto* grid = new QGridLayout;
    struct Row {
        int radio;
        const char* text;
        int edit, note;
    } rows[] = {{kRename, "Rename the inserted file as:", kNewName, kNameInUse},
                {kNewSubfolder, "Insert the file in this new subdirectory:", kSubfolder, kSubfolderInUse},
                {kSkipFile, "Don't insert this file.", 0, 0},
                {kSkipAll, "Don't insert ANY files.  ( If you are trying to insert more than one. )", 0, 0}};
    int line = 0;
    for (const Row& row : rows) {
        auto* radio = new QRadioButton(row.text, this);
        radio->setAutoExclusive(false);
        grid->addWidget(RegisterControl(row.radio, radio), line, 0, 1, 2);
        // The choice is the distance of the radio's id from kRename: 0 renames, 1 uses a
        // subfolder, 2 skips this file, 3 skips all. The loops over kRename + i need these four
        // ids to stay consecutive and in this order.
        const int choice = row.radio - kRename;
        connect(radio, &QRadioButton::clicked, this, [this, choice] {
            m_nChoice = choice;
            Reevaluate();
        });
        ++line;
        // Only the first two rows have a field and a note; they take a second grid line, which is
        // why the line counter moves on again here.
        if (row.edit) {
            auto* edit = new QLineEdit(this);
            grid->addWidget(RegisterControl(row.edit, edit), line, 0);
            grid->addWidget(RegisterControl(row.note, new QLabel(this)), line, 1);
            // textEdited fires for typing but not for text set from code, so filling the fields in
            // UpdateData(false) leaves the choice alone, while typing in a field selects its row.
            connect(edit, &QLineEdit::textEdited, this, [this, choice] {
                m_nChoice = choice;
                Reevaluate();
            });
            ++line;
        }
    }
    layout->addLayout(grid);
    layout->addLayout(MakeOkCancelRow());

    CUiService::Instance().WarningTone();
    // Names are proposed only where the caller has set none, and only with a document to ask.
    if (m_strNewName.IsEmpty() && m_pDocument) m_strNewName = m_pDocument->MakeUniqueFileName(m_strPath);
    if (m_strSubfolder.IsEmpty() && m_pDocument)
        m_strSubfolder = m_pDocument->MakeUniqueSubfolderFileName(m_strPath);
    // No choice is made for the user: -1 leaves all four radios clear and OK disabled until one is
    // picked.
    m_nChoice = -1;
    UpdateData(false);
    ShowDlgItem(kSkipAll, !m_bSingleFile);
    SetDlgItemText(IDCANCEL, m_bSingleFile ? "Cancel" : "Abort All");
    // This must follow UpdateData(false), since it starts by reading the fields back; run earlier,
    // it would replace the proposed names with empty text.
    Reevaluate();
    return true;
}

// Reading back takes only the two names. The radios are not read, because m_nChoice is set by the
// click and edit handlers and is the one record of the choice.
bool CDuplicateFileReferenceDlg::UpdateData(bool save) {
    if (save) {
        m_strNewName = GetDlgItemText(kNewName);
        m_strSubfolder = GetDlgItemText(kSubfolder);
        return true;
    }
    SetDlgItemText(kMessage, m_strMessage);
    SetDlgItemText(kNewName, m_strNewName);
    SetDlgItemText(kSubfolder, m_strSubfolder);
    for (int i = 0; i < 4; ++i) CheckDlgButton(kRename + i, i == m_nChoice ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

// Builds the path the copy would get, next to the document. With the document's folder
// "/jobs/plant" and the file "/in/a1.tif", a new name "a2" gives "/jobs/plant/a2.tif" and a
// subfolder "new" gives "/jobs/plant/new/a1.tif". The extension is added from the source file, and
// choices 2 and 3 give an empty path.
CString CDuplicateFileReferenceDlg::TargetFor(int choice) const {
    const CSplitPath doc(m_pDocument ? m_pDocument->GetDocumentBasePath() : CString());
    const CSplitPath file(m_strPath);
    std::string folder = NativeSeparators((doc.m_strDrive + doc.m_strDir).str());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (choice == 0) return CString((folder + m_strNewName.str() + file.m_strExt.str()).c_str());
    if (choice == 1)
        return CString(
            (folder + m_strSubfolder.str() + "/" + file.m_strFName.str() + file.m_strExt.str()).c_str());
    return CString();
}

bool CDuplicateFileReferenceDlg::IsTargetFree(int choice) const {
    const CString name = choice == 0 ? m_strNewName : m_strSubfolder;
    // A typed name is one file or folder name: it never leads out of the document's folder.
    if (name.IsEmpty() || SafeNameComponent(name) != name) return false;
    const CString target = TargetFor(choice);
    std::error_code ec;
    // The path must be unknown to the document as well as absent from the disk, since a reference
    // can exist without its file and a file without a reference. Without a document the answer is
    // false.
    return m_pDocument && !m_pDocument->IsFileReferenced(target) &&
           !fs::exists(NativeSeparators(target.str()), ec);
}

// Brings the whole dialog in line with m_nChoice and the typed names. It runs after each click and
// each edit, and again when OnOK finds that the target can't be used.
void CDuplicateFileReferenceDlg::Reevaluate() {
    UpdateData(true);
    for (int i = 0; i < 4; ++i) CheckDlgButton(kRename + i, i == m_nChoice ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kNameInUse, CString());
    SetDlgItemText(kSubfolderInUse, CString());
    // Starting from false keeps OK disabled when nothing is chosen. The two skip choices need no
    // name and enable it at once.
    bool ok = false;
    if (m_nChoice == 0) {
        ok = IsTargetFree(0);
        // An empty name also disables OK, but without a note, as there is no name to complain
        // about.
        if (!m_strNewName.IsEmpty() && !ok) SetDlgItemText(kNameInUse, "Filename is in use!");
    } else if (m_nChoice == 1) {
        ok = IsTargetFree(1);
        if (!m_strSubfolder.IsEmpty() && !ok)
            SetDlgItemText(kSubfolderInUse, "Filename in sub-dir is in use!");
    } else if (m_nChoice == 2 || m_nChoice == 3) {
        ok = true;
    }
    EnableDlgItem(IDOK, ok);
}

void CDuplicateFileReferenceDlg::OnOK() {
    UpdateData(true);
    if (m_nChoice == 0 || m_nChoice == 1) {
        // The disk may have changed since the last edit, so the target is checked once more. A
        // success here also proves that m_pDocument is not null, which the lines below rely on.
        if (!IsTargetFree(m_nChoice)) return Reevaluate();
        m_strCopyPath = TargetFor(m_nChoice);
        std::string reason;
        const std::string source = NativeSeparators(m_pDocument->GetAbsolutePath(m_strPath).str());
        // Never over a file that is there: the name was free when checked, and stays so or the copy stops.
        if (!CopyFileNoClobber(source, NativeSeparators(m_strCopyPath.str()), false, reason)) {
            AfxMessageBox(
                CString("The file could not be copied to\r\n") + m_strCopyPath + "\r\n\r\n" +
                    (reason == "exists" ? CString("A file of that name exists.") : CString(reason.c_str())),
                MB_OK);
            // m_strCopyPath stays filled only after a copy that worked. On failure it is emptied
            // and the dialog stays open for another name.
            m_strCopyPath.Empty();
            return Reevaluate();
        }
    } else if (m_nChoice < 0) {
        return;
    }
    // The skip choices come straight here and also end with IDOK, so the result code alone does
    // not tell whether a file was copied; m_nChoice does.
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------------------
// Choose how to establish the Project Location

CProjectLocationMethodDlg::CProjectLocationMethodDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool CProjectLocationMethodDlg::OnInitDialog() {
    setWindowTitle("Choose how to establish the Project Location");
    auto* layout = new QVBoxLayout(this);
    const struct {
        int radio;
        const char* text;
        int edit;
    } rows[] = {{kProjectsDirectory, "Use the Zembrix Projects directory.", kProjectsName},
                {kFirstPageDirectory, "Use the directory of the first inserted page.", kFirstPageName},
                {kBrowse, "Browse for location now.", 0}};
    // The counter gives each row its method number, captured by value in the handler: 0 for the
    // projects directory, 1 for the first page's directory, 2 for browsing. UpdateData lists the
    // radios in the same order.
    int method = 0;
    for (const auto& row : rows) {
        QRadioButton* radio = Radio(*this, layout, row.text);
        RegisterControl(row.radio, radio);
        connect(radio, &QRadioButton::clicked, this, [this, method] {
            m_nMethod = method;
            UpdateData(false);
            OnMethodChange();
        });
        if (row.edit) {
            auto* line = new QHBoxLayout;
            line->addWidget(new QLabel("Project Name", this));
            line->addWidget(RegisterControl(row.edit, new QLineEdit(this)), 1);
            layout->addLayout(line);
        }
        ++method;
    }
    layout->addLayout(MakeOkCancelRow());
    // The method used last time is offered again, with 0 for a first run.
    m_nMethod = GetProfileInt("Choose Project Location", "Method", 0);
    UpdateData(false);
    OnMethodChange();
    return true;
}

bool CProjectLocationMethodDlg::UpdateData(bool save) {
    const int radios[] = {kProjectsDirectory, kFirstPageDirectory, kBrowse};
    if (save) {
        m_strProjectsName = GetDlgItemText(kProjectsName);
        m_strFirstPageName = GetDlgItemText(kFirstPageName);
        // m_nMethod changes only if a radio is found checked; with none checked it keeps its
        // earlier value.
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(radios[i]) == BST_CHECKED) m_nMethod = i;
        return true;
    }
    SetDlgItemText(kProjectsName, m_strProjectsName);
    SetDlgItemText(kFirstPageName, m_strFirstPageName);
    for (int i = 0; i < 3; ++i) CheckDlgButton(radios[i], i == m_nMethod ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

// Only the name field belonging to the chosen method can be edited; method 2 disables both.
void CProjectLocationMethodDlg::OnMethodChange() {
    UpdateData(true);
    EnableDlgItem(kProjectsName, m_nMethod == 0);
    EnableDlgItem(kFirstPageName, m_nMethod == 1);
}

void CProjectLocationMethodDlg::OnOK() {
    UpdateData(true);
    // Only the method number is remembered for next time, not the project names. Method 2 opens no
    // file dialog here; the number is simply left in m_nMethod.
    WriteProfileInt("Choose Project Location", "Method", m_nMethod);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------------------
// Open Directory Options

COpenDirectoryOptionsDlg::COpenDirectoryOptionsDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool COpenDirectoryOptionsDlg::OnInitDialog() {
    setWindowTitle("Open Directory Options");
    auto* layout = new QVBoxLayout(this);
    const struct {
        int id;
        const char* text;
    } radios[] = {{kNoMenuPages, "DO NOT Create Hotspot Menu Pages"},
                  {kCreateMenuPages, "Create Hotspot Menu Pages"},
                  {kUseFile, "Use this file for all Hotspot Menu Pages"}};
    int choice = 0;
    for (const auto& r : radios) {
        QRadioButton* radio = Radio(*this, layout, r.text);
        RegisterControl(r.id, radio);
        connect(radio, &QRadioButton::clicked, this, [this, choice] {
            m_nMenuPages = choice;
            // The checks must be right before UpdateControls runs, because it reads them back into
            // m_nMenuPages. Setting them one by one also leaves the file field and the Overwrite
            // box untouched.
            CheckDlgButton(kNoMenuPages, choice == 0);
            CheckDlgButton(kCreateMenuPages, choice == 1);
            CheckDlgButton(kUseFile, choice == 2);
            UpdateControls();
        });
        ++choice;
    }
    auto* fileRow = new QHBoxLayout;
    auto* file = new QLineEdit(this);
    fileRow->addWidget(RegisterControl(kFile, file), 1);
    fileRow->addWidget(AddButton(kBrowse, new QPushButton("Browse", this)));
    layout->addLayout(fileRow);
    layout->addWidget(RegisterControl(kOverwrite, new QCheckBox("Overwrite", this)));
    layout->addLayout(MakeOkCancelRow());
    // textChanged fires for text set from code too. Without the flag, filling the file field in
    // UpdateData(false) would run UpdateControls early and read the Overwrite box before it had
    // been set, losing the caller's m_bOverwrite.
    connect(file, &QLineEdit::textChanged, this, [this] {
        if (m_bInitialized) UpdateControls();
    });
    OnCommand(kBrowse, [this] { OnBrowse(); });
    UpdateData(false);
    m_bInitialized = true;
    UpdateControls();
    return true;
}

bool COpenDirectoryOptionsDlg::UpdateData(bool save) {
    const int radios[] = {kNoMenuPages, kCreateMenuPages, kUseFile};
    if (save) {
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(radios[i]) == BST_CHECKED) m_nMenuPages = i;
        m_strFile = GetDlgItemText(kFile);
        m_bOverwrite = IsDlgButtonChecked(kOverwrite) == BST_CHECKED;
        return true;
    }
    for (int i = 0; i < 3; ++i) CheckDlgButton(radios[i], i == m_nMenuPages ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kFile, m_strFile);
    CheckDlgButton(kOverwrite, m_bOverwrite ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

void COpenDirectoryOptionsDlg::UpdateControls() {
    UpdateData(true);
    EnableDlgItem(kFile, m_nMenuPages == 2);
    EnableDlgItem(kBrowse, m_nMenuPages == 2);
    // OK is refused in one case only: choice 2 with an empty file field. The text is not checked
    // to name an existing file.
    EnableDlgItem(IDOK, !(m_nMenuPages == 2 && m_strFile.IsEmpty()));
    static const char* const texts[] = {"REMOVE any existing menu pages.",
                                        "RECREATE any existing menu pages.",
                                        "REPLACE any existing menu pages."};
    EnableDlgItem(kOverwrite, true);
    // The Overwrite caption says what the box means for the current choice: 0 removes existing
    // menu pages, 1 recreates them, 2 replaces them. An index outside 0 to 2 falls back to the
    // first text.
    SetDlgItemText(kOverwrite, texts[m_nMenuPages >= 0 && m_nMenuPages <= 2 ? m_nMenuPages : 0]);
}

void COpenDirectoryOptionsDlg::OnBrowse() {
    CFileDialogRequest request;
    // The filter is a run of label and pattern pairs split by "|", closed by "||"; a new type
    // needs both parts and should also join the first group.
    request.filter =
        "All image files|*.cal; *.gp4; *.c4; *.tif; *.jpg; *.bmp; *.rst; *.zsd|CALS (*.cal; *.rst)|*.cal; "
        "*.rst|TIFF (Fax Encoded) (*.gp4)|*.gp4|C4 JEDMICS (*.c4)|*.c4|TIFF (1 bit or grayscale) "
        "(*.tif)|*.tif|JPEG (*.jpg)|*.jpg|BMP (*.bmp)|*.bmp|All files (*.*)|*.*||";
    CFileDialogState state;
    // A cancelled file dialog leaves the field and the choice as they were.
    if (!CUiService::Instance().RunFileDialog(request, state)) return;
    SetDlgItemText(kFile, state.fileName);
    UpdateControls();
}

// ---------------------------------------------------------------------------------------------------------
// Insert Folders from List

CInsertFoldersFromListDlg::CInsertFoldersFromListDlg(CTreeViewPages* tree, QWidget* parent)
    : CDialog(IDD, parent), m_pTree(tree) {}

bool CInsertFoldersFromListDlg::OfferDefaultList() {
    IDocumentHost* host = GetDocumentHost();
    const CString question = "Your folder list is empty!\n\nDo you want to use the default list?";
    // Without a document host a plain Yes/No box asks the same question, and both answers are
    // compared with IDYES.
    const int answer =
        host ? host->MessageWithCheck(question, "Default Folder List", 1) : AfxMessageBox(question, MB_YESNO);
    // After any other answer nothing is written, so Count stays 0 and the question comes up at the
    // next opening.
    if (answer != IDYES) return false;
    static const char* const names[] = {"General",    "Civil",         "Environmental",
                                        "Geotech",    "Architectural", "Structural",
                                        "Mechanical", "Electrical",    "Specifications"};
    // The nine names go to the keys Folder0 to Folder8, the form that ReadList expects; the loop
    // bound and the Count written below must both match the table.
    for (int i = 0; i < 9; ++i)
        WriteProfileString("Folder List", StringPrintf("Folder%d", i).c_str(), names[i]);
    WriteProfileInt("Folder List", "Count", 9);
    return true;
}

std::vector<CString> CInsertFoldersFromListDlg::ReadList() {
    std::vector<CString> names;
    const int count = GetProfileInt("Folder List", "Count", 0);
    for (int i = 0; i < count; ++i) {
        CString name = GetProfileString("Folder List", StringPrintf("Folder%d", i).c_str(), "");
        // Empty entries are dropped, so the result can be shorter than Count: with Count 3 and an
        // empty Folder1, two names come back.
        if (!name.IsEmpty()) names.push_back(name);
    }
    return names;
}

bool CInsertFoldersFromListDlg::OnInitDialog() {
    setWindowTitle("Insert Folders from List");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Rows stay in the order in which they were added, which is also the order saved, and editing
    // a title can't move its row.
    list->setSortingEnabled(false);
    list->installEventFilter(this);
    left->addWidget(RegisterControl(kList, list));
    auto* scope = new QHBoxLayout;
    for (auto [id, text] : {std::pair<int, const char*>{kAll, "All"}, {kSelected, "Selected"}}) {
        QRadioButton* radio = Radio(*this, scope, text);
        RegisterControl(id, radio);
        const int value = id == kAll ? 0 : 1;
        connect(radio, &QRadioButton::clicked, this, [this, value] {
            m_nScope = value;
            UpdateData(false);
        });
    }
    left->addLayout(scope);
    auto* menuPages = new QCheckBox("Menu Pages", this);
    left->addWidget(RegisterControl(kMenuPages, menuPages));
    // The box is hidden but still registered, so UpdateData can carry m_bMenuPages through it
    // unchanged.
    menuPages->hide();
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    auto* insert = new QPushButton("Insert", this);
    insert->setDefault(true);
    buttons->addWidget(AddButton(IDOK, insert));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    buttons->addWidget(AddButton(kAddFolder, new QPushButton("Add Folder", this)));
    buttons->addWidget(AddButton(kRemove, new QPushButton("Remove", this)));
    buttons->addWidget(AddButton(kEditTitle, new QPushButton("Edit Title", this)));
    buttons->addWidget(AddButton(kSaveList, new QPushButton("Save List", this)));
    buttons->addStretch();
    layout->addLayout(buttons);
    OnCommand(kAddFolder, [this] { OnAddFolder(); });
    OnCommand(kRemove, [this] { OnRemove(); });
    OnCommand(kEditTitle, [this] { OnEditTitle(); });
    OnCommand(kSaveList, [this] { SaveList(); });

    // The offer comes before ReadList because accepted defaults are written to the profile and
    // reach the list only by being read from there.
    if (GetProfileInt("Folder List", "Count", 0) == 0) OfferDefaultList();
    for (const CString& name : ReadList()) list->addItem(QString::fromStdString(name.str()));
    // The list now matches the profile. From here on the enabled state of Save List doubles as the
    // mark for unsaved changes, which OnOK checks.
    EnableDlgItem(kSaveList, false);
    UpdateData(false);
    insert->setFocus();
    return true;
}

bool CInsertFoldersFromListDlg::UpdateData(bool save) {
    if (save) {
        // If neither radio is checked, the scope falls back to 0, the whole list.
        m_nScope = IsDlgButtonChecked(kSelected) == BST_CHECKED ? 1 : 0;
        m_bMenuPages = IsDlgButtonChecked(kMenuPages) == BST_CHECKED;
        return true;
    }
    CheckDlgButton(kAll, m_nScope == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kSelected, m_nScope == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kMenuPages, m_bMenuPages ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

bool CInsertFoldersFromListDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only the user's own move into the list chooses "Selected"; the focus the dialog gets as it opens does
    // not, or a straight Insert would insert one entry instead of the list.
    if (event->type() == QEvent::FocusIn && watched == GetDlgItem(kList)) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        if (why == Qt::MouseFocusReason || why == Qt::TabFocusReason || why == Qt::BacktabFocusReason ||
            why == Qt::ShortcutFocusReason) {
            m_nScope = 1;
            UpdateData(false);
        }
    }
    // The event is only observed, then passed on, so the list still handles its focus as usual.
    return CDialog::eventFilter(watched, event);
}

void CInsertFoldersFromListDlg::SaveList() {
    UpdateData(true);
    auto* list = GetDlgItemAs<QListWidget>(kList);
    for (int i = 0; i < list->count(); ++i)
        WriteProfileString("Folder List", StringPrintf("Folder%d", i).c_str(),
                           list->item(i)->text().toStdString().c_str());
    // Count is what limits a later read. Going from nine names to seven leaves Folder7 and Folder8
    // in the profile, but ReadList stops at Folder6.
    WriteProfileInt("Folder List", "Count", list->count());
    EnableDlgItem(kSaveList, false);
}

void CInsertFoldersFromListDlg::OnAddFolder() {
    CEnterStringDlg entry("Folder", "Enter the Folder Name", this);
    if (entry.DoModal() != IDOK) return;
    // The new name goes to the end of the list and is not selected, so an insert with the
    // "Selected" scope leaves it out unless the user picks it.
    GetDlgItemAs<QListWidget>(kList)->addItem(QString::fromStdString(entry.m_strText.str()));
    EnableDlgItem(kSaveList, true);
}

void CInsertFoldersFromListDlg::OnRemove() {
    auto* list = GetDlgItemAs<QListWidget>(kList);
    bool removed = false;
    // Going from the end keeps the remaining indexes valid. With rows 1 and 2 selected, taking row
    // 1 first would move the other into its place and a forward loop would step past it.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (!list->item(i)->isSelected()) continue;
        // takeItem only detaches the item and hands it to the caller, so it must be deleted here.
        delete list->takeItem(i);
        removed = true;
    }
    if (removed) EnableDlgItem(kSaveList, true);
}

void CInsertFoldersFromListDlg::OnEditTitle() {
    auto* list = GetDlgItemAs<QListWidget>(kList);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (!item->isSelected()) continue;
        CEnterStringDlg entry(item->text().toStdString().c_str(), "Edit the Folder Name", this);
        // Each selected row gets its own prompt; cancelling one keeps that title and goes on to
        // the next.
        if (entry.DoModal() != IDOK) continue;
        item->setText(QString::fromStdString(entry.m_strText.str()));
        EnableDlgItem(kSaveList, true);
    }
}

void CInsertFoldersFromListDlg::OnOK() {
    // Unsaved edits are stored before the insert, for the whole list even when only selected names
    // are inserted. Cancel does not pass through here.
    if (IsDlgItemEnabled(kSaveList)) SaveList();
    UpdateData(true);
    auto* list = GetDlgItemAs<QListWidget>(kList);
    std::vector<CString> names;
    for (int i = 0; i < list->count(); ++i)
        if (m_nScope == 0 || list->item(i)->isSelected())
            names.push_back(list->item(i)->text().toStdString().c_str());
    // Nothing to insert, or no place to insert it: the dialog closes and nothing changes.
    if (m_pTree && !names.empty()) m_pTree->InsertFoldersFromList(names);
    EndDialog(IDOK);
}
