// New documents, the project-location rule, the version text, and closing a document.
#include <QApplication>
#include <QWidget>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "model/document/DocFileServices.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/base/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"

namespace fs = std::filesystem;

namespace {

// Sets up an empty document and takes a finished one apart. OnNewDocument resets everything
// through InitNewDocument and, when the profile setting is 5, presses the user to save at once,
// since GetProjectLocation can answer only with a saved path. OnCloseDocument raises m_bClosing,
// settles what still depends on the path, the order and the view, empties panes and trees, and
// calls the base class last. The path helpers let DeleteUnusedProjectFolder recognise a folder it
// may remove.
constexpr const char* kProjectMarker = ".zembrix-project";  // left by the application in folders it made

// Stored paths may carry backslashes, which std::filesystem treats as ordinary characters on this
// platform; without the change parent_path and filename would not split them.
std::string NativePath(const CString& path) {
    std::string p = path.str();
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// Wants the eight characters "Project_" and then at least one digit and nothing but digits:
// "Project_12" passes, "Project_" and "Project_1a" do not.
bool IsProjectFolderName(const std::string& name) {
    if (name.rfind("Project_", 0) != 0 || name.size() == 8) return false;
    for (size_t i = 8; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

// --- version text

double CTW2Doc1::VersionNumber(const CString& text) {
    // The digits after the dot are read by hand, because atof follows the locale's decimal
    // separator. At most two count: "6.02" gives 6 + 2/100, "5.1" gives 5 + 1/10, "5.123" gives
    // 5.12 and "5.x" gives 5. Text without a number gives 0.
    const std::string& s = text.str();
    const size_t dot = s.find('.');
    if (dot == std::string::npos) return std::atof(s.c_str());
    double number = std::atof(s.substr(0, dot).c_str());
    const auto digit = [&](size_t i) {
        return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
    };
    if (digit(dot + 1) && digit(dot + 2))
        number += ((s[dot + 1] - '0') * 10 + (s[dot + 2] - '0')) / 100.0;
    else if (digit(dot + 1))
        number += (s[dot + 1] - '0') / 10.0;
    return number;
}

// Raises old or unreadable versions to a floor: "4.99" and an empty text both become "5.00", while
// "6.02" comes back unchanged.
CString CTW2Doc1::NormalizeVersionText(const CString& text) {
    return VersionNumber(text) < 5.0 ? CString("5.00") : text;
}

// --- new documents

BOOL CTW2Doc1::InitNewDocument() {
    IDocumentHost* host = GetDocumentHost();
    ClearEngineState();
    if (host) host->SetCurrentView(nullptr);
    // Becomes null when the first view does not implement IDocumentView, so users of m_pView test
    // it first.
    m_pView = dynamic_cast<IDocumentView*>(GetFirstView());
    CreatePanes();
    if (host) {
        host->UpdateBarsOfDocument(this);
        host->ShowDocumentTab(0);
    }
    ClearUndoHistory();
    // The page pointers are dropped before the model is replaced, so that they do not outlive the
    // pages they point at. The tree is rebuilt further down, once the new model has its title and
    // version.
    m_pCurrentPage = m_pPreviousPage = nullptr;
    m_pModel->NewDocument();
    SetDocumentTitle("Untitled document");
    m_pModel->SetVersion(NormalizeVersionText("6.02").str());
    RebuildPageTree();
    m_bCurrentImage = TRUE;
    SetLoaded(true);
    if (host) host->UpdateToolbarVisibility();
    UpdateAllViews(nullptr);
    return TRUE;
}

bool CTW2Doc1::OnNewDocument() {
    InitNewDocument();
    if (GetProfileInt("Project Location Options", "Establish Project Location", 0) == 5) {
        const CString text =
            "Before you can add pages to a new document,\r\n"
            "you must establish the initial document location\r\n"
            "by saving the document!\r\n\r\n"
            "Please save the document now!";
        if (IDocumentHost* host = GetDocumentHost())
            host->MessageWithCheck(text, "Save New Document", 0);
        else
            CUiService::Instance().MessageBox(text, MB_OK);
        OnFileSaveAs();
        // Reads the same setting again. If the user cancelled the save, the path is still empty
        // and the question is put a second time; the returned location is not needed here.
        GetProjectLocation(-1);
    }
    return true;
}

// A negative method means "take the one from the profile". Methods other than 4 and 5 give the
// fixed text "YetToBeEstablished", which is no path; 4 and 5 give the document's path, still empty
// when the user declines or cancels the save.
CString CTW2Doc1::GetProjectLocation(int method) {
    if (method < 0) method = GetProfileInt("Project Location Options", "Establish Project Location", 0);
    if (method != 4 && method != 5) return "YetToBeEstablished";
    if (m_strPath.IsEmpty()) {
        const int answer = CUiService::Instance().MessageBox(
            "Before you can add pages to a new document,\r\n"
            "you must establish the initial document location\r\n"
            "by saving the document!\r\n\r\n"
            "Do you want to save the document now?",
            MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) OnFileSaveAs();
    }
    return m_strPath;
}

// --- closing

void CTW2Doc1::DeleteUnusedProjectFolder() {
    // Only a project folder that the program made and that holds nothing of the user's goes: the folder
    // directly below the projects root, named Project_NNNN, with the program's mark and nothing else.
    IDocumentHost* host = GetDocumentHost();
    if (!host || m_strPath.IsEmpty()) return;
    const CString root = host->GetProjectsRoot();
    if (root.IsEmpty()) return;
    std::error_code ec;
    // Both sides are made canonical, so links and ".." are resolved before the parent folder is
    // compared with the root. For a root "projects", "projects/Project_0012/plan" qualifies, and
    // "projects/old/Project_0012/plan" does not.
    const fs::path rootPath = fs::weakly_canonical(fs::path(NativePath(root)), ec);
    if (ec) return;
    const fs::path folder = fs::weakly_canonical(fs::path(NativePath(m_strPath)).parent_path(), ec);
    if (ec || folder.parent_path() != rootPath || !IsProjectFolderName(folder.filename().string())) return;
    if (!fs::is_directory(folder, ec) || !fs::is_regular_file(folder / kProjectMarker, ec)) return;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename() != kProjectMarker) return;
    // A folder that cannot be listed yields an empty loop, which would look like a folder with
    // nothing else in it; the error code tells the two apart.
    if (ec) return;
    // The mark goes first because fs::remove deletes a directory only when it is empty. A file
    // that turns up in between makes the second call fail, and the folder stays.
    fs::remove(folder / kProjectMarker, ec);
    if (!ec) fs::remove(folder, ec);
}

void CTW2Doc1::OnCloseDocument() {
    IDocumentHost* host = GetDocumentHost();
    CDocFileServices& services = DocFileServices();
    m_bClosing = TRUE;
    if (services.closeNoteWindows) services.closeNoteWindows(*this);
    DeleteUnusedProjectFolder();
    // The HTML window shows the current page's external document: it goes with the document.
    if (host && m_pCurrentPage && m_pCurrentPage->IsExternalDocument()) host->CloseHtmlWindow();

    if (m_bOrdering && !m_strOrderAddress.IsEmpty()) {
        m_bOrdering = FALSE;
        if (host) host->UpdateToolbarVisibility();
        const CString name = fs::path(NativePath(m_strPath)).filename().string();
        const CString url = m_strOrderAddress + "?" + "Job=" + EncodeQueryValue(m_strOrderJob) +
                            "&User=" + EncodeQueryValue(m_strOrderUser) +
                            "&Pass=" + EncodeQueryValue(m_strOrderPassword) +
                            "&Doc=" + EncodeQueryValue(name) + "&Pages=0";
        if (host) host->OpenOrderingPage(url);
    } else if (m_bCollab && !m_pModel->GetProjectId().empty()) {
        // Cleared before the bar layout is considered below, which is skipped while m_bCollab is
        // set. A document that took the ordering branch keeps its flag.
        m_bCollab = FALSE;
        if (host) host->UpdateToolbarVisibility();
    }

    CView* view = GetFirstView();
    if (view) {
        CMDIChildWnd* frame = view->GetParentFrame();
        WriteProfileString("View", "Placement", frame && frame->isMaximized() ? "MAXIMIZED" : "NORMAL");
    }
    const bool windowCopy = services.isWindowCopy && services.isWindowCopy(*this);
    CDocTemplate* docTemplate = GetDocTemplate();
    // A document without a template counts as the only one, so its bar layout is not written.
    const bool onlyDocument = !docTemplate || docTemplate->GetDocumentCount() <= 1;
    if (onlyDocument) {
        if (host) host->SetDocumentBarsApplied(5);
    } else if (host && host->IsFrameCreated() && m_bCurrentImage && !windowCopy && !m_bCollab) {
        host->WriteDocumentBarLayout();
    }

    if (host) {
        host->ClearDocumentPanes(this);
        host->SetCurrentView(nullptr);
        // The bars are emptied only if the keyboard focus lies in this document's view or a child
        // of it; closing a document without the focus leaves them as they are.
        QWidget* focus = QApplication::focusWidget();
        if (view && focus && (focus == view || view->isAncestorOf(focus))) host->EmptyDocumentBars();
    }
    ClearPageTree();
    ClearHistory();
    // Only a copy this program made goes with its window, and not one saved since without a question.
    if (windowCopy && !m_strPath.IsEmpty()) DeleteOwnWindowCopy(m_strPath);
    CDocument::OnCloseDocument();  // may delete this
}
