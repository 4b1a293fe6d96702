/*
 * Runs the main window's collaboration commands, the menu entries that belong to them, the
 * ordering layouts and the batch conversion of ".twd" files. A project id is checked, turned into
 * a scrambled link file in the program directory and then opened like a document, through
 * JumpToDocument or, with none current, OpenJumpTarget. Menu entries are placed relative to
 * existing ones found by their whole text, so the texts built here must match the menus exactly.
 * The project, special function and conversion commands call functions set in m_docDialogs, and
 * while one is unset its command only shows a message and returns.
 */
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/frame/CollabLink.h"
#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "foundation/security/DocScrambler.h"
#include "model/document/TW2Doc1.h"
#include "model/util/SplitPath.h"
#include "platform/base/File.h"
#include "platform/ui/Document.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"
#include "resources/BarIds.h"
#include "resources/CommandIds.h"

namespace {

namespace fs = std::filesystem;

// Actions show only the text before the tab, so the whole text this frame gave an item is kept on
// the action under this property name.
const char* const kMenuTextProperty = "zemMenuText";

// Menu texts are both built and searched with this name, so after a name change an item inserted
// under the old one is no longer matched.
CString ServiceName() {
    return GetApp() ? GetApp()->GetServiceDisplayName() : CString("Zembrix Hub");
}

QString Q(const CString& s) {
    return QString::fromUtf8(s.c_str());
}
CString C(const QString& s) {
    return CString(s.toUtf8().toStdString());
}

// "&Open...\tCtrl+O" gives "&Open..."; a text without a tab comes back whole.
CString BeforeTab(const CString& text) {
    int tab = text.Find('\t');
    return tab < 0 ? text : text.Left(tab);
}

// Searches depth first and returns the first command with the id, or null. The pointer refers into
// the given items and is valid only as long as they are.
const CMenuResourceItem* FindResourceItem(const std::vector<CMenuResourceItem>& items, UINT id) {
    for (const CMenuResourceItem& item : items) {
        if (item.kind == CMenuResourceItem::Kind::Command && item.id == id) return &item;
        if (item.kind == CMenuResourceItem::Kind::Popup)
            if (const CMenuResourceItem* found = FindResourceItem(item.items, id)) return found;
    }
    return nullptr;
}

// An item's whole text as its menu resource wrote it ("&" and the key hint after a tab included). The
// frame's menus keep only the part before the tab, so the hint comes from the resource or from the text
// this frame gave the item itself; an item whose text was changed since keeps only its new text.
CString MenuItemText(QAction* action) {
    if (action->isSeparator()) return CString();
    CString shown = C(action->text());
    CString own = C(action->property(kMenuTextProperty).toString());
    // The stored text counts only while its part before the tab still equals what is shown;
    // otherwise the action was renamed later and the property is out of date.
    if (!own.IsEmpty() && BeforeTab(own) == shown) return own;
    CMDIFrameWnd* frame = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    // Submenus and actions without data carry no command id, so there is nothing to look up in the
    // resource for them.
    bool isCommand = !action->menu() && action->data().isValid();
    if (frame && isCommand) {
        if (const CMenuResourceItem* menu = CResourceTable::Instance().GetMenu(frame->GetMenuId()))
            if (const CMenuResourceItem* item = FindResourceItem(menu->items, action->data().toUInt()))
                if (BeforeTab(item->text) == shown) return item->text;
    }
    return shown;
}

// The comparison is exact and includes the ampersand: "&File" finds the popup, "File" does not.
QMenu* MenuBarPopup(QMenuBar* bar, const char* text) {
    for (QAction* a : bar->actions())
        if (a->menu() && C(a->text()) == text) return a->menu();
    return nullptr;
}

// Puts the action at a position of the menu (at the end when the position is past the last item).
void InsertAt(QMenu* menu, int position, QAction* action) {
    const QList<QAction*> items = menu->actions();
    // Inserting goes before the item now at that position, which moves down by one. A negative
    // position also appends.
    if (position >= 0 && position < items.size())
        menu->insertAction(items[position], action);
    else
        menu->addAction(action);
}

void InsertSeparatorAt(QMenu* menu, int position) {
    const QList<QAction*> items = menu->actions();
    if (position >= 0 && position < items.size())
        menu->insertSeparator(items[position]);
    else
        menu->addSeparator();
}

}  // namespace

// --- collaboration link files ---

bool IsValidProjectId(const CString& id) {
    const std::string& s = id.str();
    if (s.empty() || s.size() > 64) return false;
    // The unsigned char matters, because std::isalnum is undefined for negative values. Dots,
    // slashes and the "~" that divides the link's fields all fail here.
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    // Windows reserves these names for devices, whatever their case.
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : devices)
        if (id.CompareNoCase(d) == 0) return false;
    // Refuses "COM1" or "lpt9"; "COM10" has five characters and passes.
    if (s.size() == 4 &&
        (CString(s.substr(0, 3)).CompareNoCase("COM") == 0 ||
         CString(s.substr(0, 3)).CompareNoCase("LPT") == 0) &&
        std::isdigit(static_cast<unsigned char>(s[3])))
        return false;
    return true;
}

CString BuildCollabLinkText(const CString& serverAddress, const CString& projectId,
                            const CString& versionSelector, const CString& fieldA, const CString& fieldB) {
    CString text = "http://" + serverAddress + "\r\n" + "COLLAB~" + projectId + "~" + versionSelector + "~";
    // The two fields go in as a pair; if either is empty, both are left out.
    if (!fieldA.IsEmpty() && !fieldB.IsEmpty()) text += fieldA + "~" + fieldB + "~";
    return text;
}

// The tag and the space after it stay readable; only the link text is scrambled, in place on a
// copy, so its length does not change.
std::string BuildCollabLinkFile(const CString& kindTag, const CString& linkText) {
    std::string scrambled = linkText.str();
    CDocScrambler scrambler("2011", "");
    scrambler.Apply(scrambled.data(), scrambled.size());
    return kindTag.str() + " " + scrambled;
}

// Id "P1" gives "tempP1.zemFR". Each id has one fixed path, so opening a project again uses the
// same file name.
CString CMainFrame::GetCollabLinkPath(const CString& projectId) const {
    return GetProgramDirectory() + "temp" + projectId + ".zemFR";
}

// Also false for an unknown tag, for a field with a separator in it and when the user keeps
// documentToClose open. True means the link was written and the jump requested; whether the target
// opened is not reported.
bool CMainFrame::OpenCollabProjectLink(const CString& projectId, const CString& versionSelector,
                                       const CString& fieldA, const CString& fieldB, const CString& kindTag,
                                       CDocument* documentToClose) {
    // The id comes from the server or the projects dialog and becomes part of a file name.
    if (!IsValidProjectId(projectId)) {
        AfxMessageBox("The project identifier \"" + projectId + "\" is not valid.",
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (kindTag != "UPDAT" && kindTag != "QUEST") return false;
    // A "~" or a line break inside a field would shift everything after it: the selector "a~b"
    // would read as two fields.
    for (const CString* field : {&versionSelector, &fieldA, &fieldB})
        if (field->Find('~') >= 0 || field->FindOneOf("\r\n") >= 0) return false;
    if (documentToClose) {
        // SaveModified can refuse, so it is asked before anything is closed or written. The
        // pointer is not used again after OnCloseDocument.
        if (!documentToClose->SaveModified()) return false;
        documentToClose->OnCloseDocument();
    }
    CString server = GetApp() ? GetApp()->GetCollabServerAddress() : CString();
    CString link = BuildCollabLinkText(server, projectId, versionSelector, fieldA, fieldB);
    CString path = GetCollabLinkPath(projectId);
    // A failed write arrives as an exception and is turned into false before any jump state is
    // set.
    try {
        WriteFileAtomic(path, BuildCollabLinkFile(kindTag, link));
    } catch (...) {
        return false;  // a link file that cannot be written changes nothing
    }
    // A CTW2Doc1 gets its jump fields filled before the jump starts from it, and another kind of
    // document only passes the path on. With no document, the path waits in the frame's own
    // pending fields, which must be set before OpenJumpTarget.
    if (auto* doc = dynamic_cast<CTW2Doc1*>(GetCurrentDocument())) {
        doc->m_strJumpDocument = path;
        doc->m_nJumpPageId = 0;
        doc->m_bCollab = TRUE;
        JumpToDocument(doc, path, TRUE, FALSE);
    } else if (CDocument* other = GetCurrentDocument()) {
        JumpToDocument(other, path, TRUE, FALSE);
    } else {
        m_strPendingJump = path;
        m_nPendingJumpPage = 0;
        OpenJumpTarget(FALSE, FALSE);
    }
    return true;
}

// --- menus ---

int CMainFrame::FindMenuItemByText(QMenu* menu, const CString& text) {
    // The index counts separators too, so it can serve directly as a position for InsertAt. A null
    // menu and a missing text both give -1.
    if (!menu) return -1;
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator() && MenuItemText(items[i]) == text) return i;
    return -1;
}

void CMainFrame::InsertHubProjectsMenuItem() {
    QMenu* file = MenuBarPopup(menuBar(), "&File");
    if (!file) return;
    CString text = ServiceName() + " Projects...\tAlt+C";
    // Makes repeated calls harmless: an item already present is not inserted again.
    if (FindMenuItemByText(file, text) >= 0) return;
    int open = FindMenuItemByText(file, "&Open...\tCtrl+O");
    if (open < 0) return;
    QAction* a = GetCommandAction(ID_MANAGE_PROJECTS);
    a->setText(Q(BeforeTab(text)));
    // Without the stored text the key hint would be missing from the item's text, and the search
    // above could fail to recognise it on the next call.
    a->setProperty(kMenuTextProperty, Q(text));
    // A shortcut the action already has is kept.
    if (a->shortcut().isEmpty()) a->setShortcut(QKeySequence("Alt+C"));
    InsertAt(file, open + 1, a);
}

// What the File menu already holds decides the change: a Send item means nothing to do, a Return
// item gets the export item below it, and otherwise Send goes below the off-line copy item. With
// none of these the File menu stays as it is.
void CMainFrame::UpdateCollabMenuItems() {
    CString service = ServiceName();
    QMenu* file = MenuBarPopup(menuBar(), "&File");
    if (GetCurrentDocument() && file) {
        CString send = "Send Document to " + service + "...";
        CString ret = "Return Document to " + service + "...";
        CString exportText = "Export " + service + " Document";
        int p = -1;
        if (FindMenuItemByText(file, send) >= 0) {
            // already there
        } else if ((p = FindMenuItemByText(file, ret)) >= 0) {
            if (FindMenuItemByText(file, exportText) < 0) {
                QAction* a = GetCommandAction(ID_EXPORT_HUB_DOCUMENT);
                a->setText(Q(exportText));
                a->setProperty(kMenuTextProperty, Q(exportText));
                InsertAt(file, p + 1, a);
            }
        } else if ((p = FindMenuItemByText(file, "Copy Document for Off-line Viewing...")) >= 0) {
            QAction* a = GetCommandAction(ID_SEND_TO_HUB);
            a->setText(Q(send));
            a->setProperty(kMenuTextProperty, Q(send));
            // The separator must go in first: with the copy item at 4 it takes 5 and Send takes 6.
            // At the end of the menu both are simply appended in this order.
            InsertSeparatorAt(file, p + 1);
            InsertAt(file, p + 2, a);
        }
    }
    // The Options entry needs no open document, only one of these three menus.
    UINT menu = GetMenuId();
    if (menu != IDR_MAINFRAME && menu != IDR_DOCUMENT && menu != IDR_OPTIONS_MENU_754) return;
    QMenu* options = MenuBarPopup(menuBar(), "&Options");
    if (options && FindMenuItemByText(options, service) < 0) {
        QAction* a = GetCommandAction(ID_OPTIONS_COLLAB);
        a->setText(Q(service));
        a->setProperty(kMenuTextProperty, Q(service));
        options->addAction(a);
    }
}

// --- project commands ---

void CMainFrame::OnManageProjects() {
    if (!m_docDialogs.collabProjects) {
        AfxMessageBox(ServiceName() + " projects are not available yet in this version.", MB_OK);
        return;
    }
    CString selection;
    // IDOK means selection holds a path, 3 means it holds a project id whose most recent version
    // is wanted; other results do nothing.
    int result = m_docDialogs.collabProjects(selection);
    if (result == IDOK)
        JumpToDocument(nullptr, selection, FALSE, FALSE);
    else if (result == 3)
        OpenCollabProjectLink(selection, "mostrecent", "", "", "UPDAT", nullptr);
}

void CMainFrame::OnMyProjects() {
    if (!m_docDialogs.myProjects) {
        AfxMessageBox("My Zembrix Projects is not available yet in this version.", MB_OK);
        return;
    }
    CString selection;
    if (m_docDialogs.myProjects(selection) == IDOK) JumpToDocument(nullptr, selection, FALSE, FALSE);
}

void CMainFrame::OnSpecialFunctions() {
    if (!m_docDialogs.specialFunctions) {
        AfxMessageBox("Special Functions are not available yet in this version.", MB_OK);
        return;
    }
    // Only the conversion is carried out here; another chosen id has no effect.
    UINT function = 0;
    if (m_docDialogs.specialFunctions(function) == IDOK && function == ID_CONVERT_PREDECESSOR)
        OnConvertPredecessorDocuments();
}

void CMainFrame::OnResetToolbarVisibility() {
    // The bars are docked without keeping their present visibility, and the table's values are
    // then written to the profile.
    DockToolbarsInRows(false);
    static const char* const table[][2] = {{"PageBar", "YES"}, {"InfoBar", "NO"},       {"ScaleBar", "YES"},
                                           {"File", "YES"},    {"Edit", "NO"},          {"View", "YES"},
                                           {"Zoom", "YES"},    {"Measure", "NO"},       {"Modify", "YES"},
                                           {"Hotspot", "YES"}, {"Annotation", "YES"},   {"MarkUp", "YES"},
                                           {"PrintBar", "NO"}, {"Authentication", "NO"}};
    if (CTarnwell2App* app = GetApp())
        for (const auto& row : table) app->WriteProfileString("Toolbar Visibility", row[0], row[1]);
}

// --- ordering layouts ---

void CMainFrame::ShowOrderMenu() {
    ShowOrderingLayout(false);
}

void CMainFrame::ShowDownloadOrderMenu() {
    ShowOrderingLayout(true);
}

// Both ordering layouts differ only in whether the cart bar or the download bar shows. Without a
// current document nothing changes.
void CMainFrame::ShowOrderingLayout(bool download) {
    CDocument* doc = GetCurrentDocument();
    if (!doc) return;
    CView* first = doc->GetFirstView();
    CMDIChildWnd* child = first ? first->GetParentFrame() : nullptr;
    bool maximized = child && child->IsZoomed();
    // The menu is swapped while the document window is restored, and the window is maximised again
    // only afterwards, so the swap does not happen under a maximised child.
    if (maximized) child->MDIRestore();
    LoadFrameMenu(IDR_ORDER_MENU);
    if (maximized) child->MDIMaximize();
    Show(m_wndCart, !download);
    Show(m_wndDownload, download);
    for (CControlBar* b : std::initializer_list<CControlBar*>{
             &m_wndTools, &m_wndFile, &m_wndView, &m_wndNavigation, &m_wndMeasure, &m_wndSelect,
             &m_wndHotspot, &m_wndTakeOff, &m_wndMarkUp, &m_wndInfoBar, &m_wndMagBar, &m_wndScaleBar,
             &m_wndPrintBar, &m_wndAuth})
        Show(*b, false);
    // A page bar that is already visible is left alone.
    if (!m_wndPageBar.IsVisible()) Show(m_wndPageBar, true);
}

// --- predecessor conversion ---

namespace {

// The extension is given with its dot: ".twd" matches "Plan.TWD".
bool HasExtensionNoCase(const fs::path& p, const char* ext) {
    return CString(p.extension().string()).CompareNoCase(ext) == 0;
}

// Depth first, each folder's entries by name without regard to case.
void CollectPredecessorFiles(const fs::path& folder, std::vector<fs::path>& out) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error code form does not throw: an unreadable folder yields no entries, and an error
    // midway ends the listing with those read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // The iterator's order is unspecified, so sorting makes it predictable. Files and folders sort
    // together: "a.twd", folder "B", "c.twd" gives a, then all of B, then c.
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return CompareNoCase(a.path().filename().string(), b.path().filename().string()) < 0;
    });
    for (const fs::directory_entry& e : entries) {
        std::error_code e2;
        if (e.is_symlink(e2)) continue;  // a link could lead the walk out of the tree or round in a circle
        if (e.is_directory(e2))
            CollectPredecessorFiles(e.path(), out);
        else if (e.is_regular_file(e2) && HasExtensionNoCase(e.path(), ".twd"))
            out.push_back(e.path());
    }
}

}  // namespace

void CMainFrame::OnConvertPredecessorDocuments() {
    if (!m_docDialogs.convertToCurrent) {
        AfxMessageBox("Converting documents is not available yet in this version.", MB_OK);
        return;
    }
    // Asked once for the whole run, before the folder is chosen; cancelling the folder choice ends
    // the command.
    bool deleteOriginals = AfxMessageBox(CString("Do you want to delete the original TWD files\r\n") +
                                             "after they have been converted to zemFR files?\r\n",
                                         MB_YESNO | MB_ICONQUESTION) == IDYES;
    CString root = CUiService::Instance().BrowseForFolder("Select the root directory.");
    if (root.IsEmpty()) return;
    std::vector<fs::path> files;
    // The list is complete before the first conversion, so files created or removed in the loop
    // cannot disturb the walk.
    CollectPredecessorFiles(fs::path(root.str()), files);
    CStringArray kept;
    for (const fs::path& file : files) {
        // A file that cannot be opened for reading is passed over without a message.
        if (!std::ifstream(file, std::ios::binary)) continue;
        CString source(file.string());
        CString target = CSplitPath(source).WithExtension(".zemFR");
        std::error_code ec;
        // A document already saved under the new name is never written over.
        if (fs::exists(fs::path(target.str()), ec)) {
            kept.Add(source);
            continue;
        }
        CDocument* doc = GetApp() ? GetApp()->OpenDocumentFile(source) : nullptr;
        SetStatusText(source, 0, 256);
        if (!doc) continue;
        bool saved = m_docDialogs.convertToCurrent(doc, target);
        // Closed whether or not the save succeeded, and before the removal, since Windows can
        // refuse to delete a file that is still open.
        doc->OnCloseDocument();
        // The original goes only if the user agreed and the conversion reported success. A failed
        // removal leaves it in place silently.
        if (deleteOriginals && saved) fs::remove(file, ec);
    }
    SetStatusText("", 0, 256);
    // Names only the files skipped because their target existed, not those that failed to open or
    // save.
    if (kept.GetSize() > 0) {
        CString text =
            "These documents were not converted because a zemFR document of the same name exists:\n";
        for (const CString& k : kept) text += "\n" + k;
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
}
