// Hotspot actions, page numbers and bookmarks of a document.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "model/document/ExternalLauncher.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/NativePath.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiService.h"
#include "platform/ui/WinApp.h"

namespace {
namespace fs = std::filesystem;

// Carries out what a hotspot asks for and keeps page labels, bookmarks and the list of open note
// windows. ExecuteHotspotAction reads the entity's action block and works in a fixed order: page
// jump or zoom, command text, sound, program command, and last the jump to another document.
// Command text passes through RunCommandText, which sorts it into address, document or program,
// and a program starts only after ConfirmProgramRun. Failures are shown as status messages and do
// not stop the steps that follow.
constexpr UINT kExitCommand = 57665;

// The model's path wins when it is set; the framework's path name is the fallback.
std::string DocumentPathOf(const CTW2Doc1& doc) {
    const CDocumentModel* model = doc.GetDocumentModel();
    return model && !model->GetPath().empty() ? model->GetPath() : doc.GetPathName().str();
}

// One execute bit of owner, group or others is enough, whether or not this user may run the file.
// Folders carry such bits as well, so the test for a regular file comes first.
bool IsExecutableFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const fs::perms p = fs::status(path, ec).permissions();
    return (p & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

CString Trimmed(CString text) {
    text.Trim();
    return text;
}

// A sound file the players take: RIFF WAVE, the one kind the program ever played.
bool IsWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[12] = {};
    in.read(header, sizeof header);
    // Bytes 4 to 7 hold the size and are not compared. Fewer than 12 bytes, as from a missing or
    // very short file, also answer no.
    return in.gcount() == 12 && std::string(header, 4) == "RIFF" && std::string(header + 8, 4) == "WAVE";
}

// Without a host the text is dropped.
void ShowLine(const std::string& text) {
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text.c_str(), 0, 256);
}
}  // namespace

void CTW2Doc1::SplitCommandText(const CString& text, CString& file, CString& parameter) {
    file.Empty();
    parameter.Empty();
    const std::string& t = text.str();
    // The quoted form is tried first, so commas inside quotes do not split. In "ab" "cd" with its
    // quotes, the middle is found at 3: the file is the two characters from 1, and the rest from 6
    // loses its last quote to leave cd.
    const size_t quotes = t.size() > 1 ? t.find("\" \"", 1) : std::string::npos;
    if (quotes != std::string::npos) {
        file = t.substr(1, quotes - 1).c_str();
        const std::string rest = t.substr(quotes + 3);
        parameter = rest.empty() ? "" : rest.substr(0, rest.size() - 1).c_str();
        return;
    }
    // Only the first comma divides: "view, a, b" gives the file "view" and the parameter "a, b".
    // Both parts are trimmed, unlike those of the quoted form.
    const size_t comma = t.find(',');
    if (comma != std::string::npos) {
        file = Trimmed(t.substr(0, comma).c_str());
        parameter = Trimmed(t.substr(comma + 1).c_str());
        return;
    }
    // With neither form the whole text is the file, so names with spaces stay in one piece, and
    // the parameter remains empty.
    file = Trimmed(text);
}

BOOL CTW2Doc1::ConfirmProgramRun(const CString& program, const std::vector<CString>& arguments) {
    // The program and its arguments form one key, so an approval covers exactly that combination;
    // the same program with another argument asks again. Approvals live in this document object.
    std::string key = program.str();
    for (const CString& a : arguments) key += '\n' + a.str();
    if (std::find(m_approvedPrograms.begin(), m_approvedPrograms.end(), key) != m_approvedPrograms.end())
        return TRUE;
    std::string text = "The document asks to run this program:\n\n" + program.str() + "\n";
    if (arguments.empty()) {
        text += "\nwithout arguments.";
    } else {
        text += "\nwith the arguments:\n";
        for (const CString& a : arguments) text += a.str() + "\n";
    }
    text += "\nRun it?";
    // No is the default: a stray Enter runs nothing.
    if (CUiService::Instance().MessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return FALSE;
    // Only a yes is remembered; after a no the same hotspot asks again.
    m_approvedPrograms.push_back(key);
    return TRUE;
}

BOOL CTW2Doc1::OpenWithDesktop(const CString& path) {
    // A desktop entry starts the program it describes when opened: it is a program too.
    const std::string& p = path.str();
    // ".desktop" has eight characters. The length is tested first, since size() - 8 would wrap
    // around for a shorter path.
    const bool desktopEntry =
        p.size() >= 8 && CString(p.substr(p.size() - 8).c_str()).CompareNoCase(".desktop") == 0;
    if (IsExecutableFile(p) || desktopEntry) {
        ShowStatusMessage("%s is a program; it is not opened.", path.c_str());
        return FALSE;
    }
    if (!GetExternalLauncher().Open(path)) {
        ShowStatusMessage("%s could not be opened.", path.c_str());
        return FALSE;
    }
    return TRUE;
}

namespace {
// Runs or opens what a hotspot's command text names.
void RunCommandText(CTW2Doc1& doc, const CString& stored) {
    const CString text = Trimmed(stored);
    if (text.IsEmpty()) return;
    IExternalLauncher& launcher = GetExternalLauncher();
    // Addresses are dealt with before anything is treated as a file, so they never reach the
    // splitting and path resolution below.
    if (IsUrl(text)) {
        if (!IsOpenableUrl(text))
            doc.ShowStatusMessage("Only web and mail addresses are opened: %s", text.c_str());
        else if (!launcher.Open(text))
            doc.ShowStatusMessage("%s could not be opened.", text.c_str());
        return;
    }
    if (doc.m_bRemote) {
        // The local copy of a file from the server: opened as a document, never run.
        const CString local = doc.ResolveImageFile(text, "", true);
        // Nothing opens in place of a file that did not come down.
        if (local.IsEmpty() || doc.m_nDownloadFailures > 0) return;
        if (IsExecutableFile(local.str())) {
            doc.ShowStatusMessage("Programs that came from a server are not run: %s", text.c_str());
            return;
        }
        doc.OpenWithDesktop(local);
        return;
    }
    CString file, parameter;
    CTW2Doc1::SplitCommandText(text, file, parameter);
    // A text such as ", x" has a parameter but no file, and does nothing.
    if (file.IsEmpty()) return;
    const std::string documentPath = DocumentPathOf(doc);
    const CString program = ResolveNativeFile(file.str(), documentPath).c_str();
    std::vector<CString> arguments;
    // The parameter is resolved like a file name against the document's folder and handed over as
    // one argument, even if it contains spaces.
    if (!parameter.IsEmpty()) arguments.push_back(ResolveNativeFile(parameter.str(), documentPath).c_str());

    CString runnable;
    std::error_code ec;
    if (IsExecutableFile(program.str())) {
        runnable = program;
    } else if (fs::is_regular_file(program.str(), ec)) {
        // A document opens in its own program, which needs no parameters.
        doc.OpenWithDesktop(program);
        return;
    } else {
        const CSplitPath split(file);
        // Only a bare name is looked up among the installed programs: "viewer" is, "tools/viewer"
        // is not, because a name with a folder means that very file.
        if (split.m_strDrive.IsEmpty() && split.m_strDir.IsEmpty()) runnable = launcher.FindProgram(file);
    }
    if (runnable.IsEmpty()) {
        doc.ShowStatusMessage("%s was not found.", program.c_str());
        return;
    }
    // The question shows the resolved program and arguments, the same values that RunProgram
    // receives, so what is approved is what runs.
    if (!doc.ConfirmProgramRun(runnable, arguments)) return;
    if (!launcher.RunProgram(runnable, arguments))
        doc.ShowStatusMessage("%s could not be started.", runnable.c_str());
}

void PlayHotspotSound(CTW2Doc1& doc, const std::string& stored) {
    const std::string path = ResolveNativeFile(stored, DocumentPathOf(doc));
    IExternalLauncher& launcher = GetExternalLauncher();
    // The file is checked before a player is looked for, so a bad file and a missing player give
    // different messages.
    if (!IsWaveFile(path)) {
        ShowLine(stored + " failed! This may not be a sound file.");
        return;
    }
    // paplay is preferred, and aplay is tried only when it is absent. A paplay that fails to start
    // does not fall back to aplay.
    CString player = launcher.FindProgram("paplay");
    if (player.IsEmpty()) player = launcher.FindProgram("aplay");
    // A sound that is fine but has nothing to play it on says what to install, not that the file is bad.
    if (player.IsEmpty()) {
        ShowLine(stored + " cannot be played: no sound player was found (install paplay or aplay).");
        return;
    }
    if (!launcher.RunProgram(player, {CString(path.c_str())}))
        ShowLine(stored + " cannot be played: the sound player " + player.str() + " could not be started.");
}
}  // namespace

// Returns TRUE once the entity has an action block, even if a single step failed; FALSE means
// there was no action to carry out.
BOOL CTW2Doc1::ExecuteHotspotAction(CEntity* entity) {
    auto* action = entity ? dynamic_cast<CActionBlock*>(entity->GetBlock(kActionBlock)) : nullptr;
    if (!action) return FALSE;
    CPageNode* target = action->GetTargetPage();
    if (target && !IsPageInDocument(target)) {
        // The page it pointed at left the document (cut, or taken back by an undo): the identifier decides.
        target->RemoveIncomingLink(action);
        // The page's link back to the action was removed just before; clearing one side alone
        // would leave the other pointing at a partner that no longer knows it.
        action->DropTargetPage();
        target = nullptr;
    }
    if (!target) target = action->ResolveTargetPage();

    if (target) {
        // Recorded before the page changes, while the current page is still the one being left.
        m_undo.RecordPageJump(TRUE);
        // The zoom rectangle (left and top, then width and height, in image pixels) waits for the page.
        if (action->GetZoomFlag()) {
            const CVector3 at = action->GetZoomCorner1(), size = action->GetZoomCorner2();
            // The rectangle is only stored, because the target is not shown yet; the casts cut
            // fractions, so 10.7 becomes 10.
            SetPendingZoomRect(int(at.x), int(at.y), int(size.x), int(size.y));
        }
        // With a page tree the change goes through the tree, so its selection and the page agree;
        // without one the page is set and shown directly.
        if (m_pPageTree) {
            UpdatePageInTree(target, TRUE);
        } else {
            SetCurrentPage(target);
            ShowPageInView(target);
        }
    } else if (action->GetZoomFlag()) {
        // Also reached when the target page could not be resolved: the rectangle then applies to
        // the page already shown, and at once.
        const CVector3 at = action->GetZoomCorner1(), size = action->GetZoomCorner2();
        ZoomToImageRect(int(at.x), int(at.y), int(size.x), int(size.y));
        if (m_pView) {
            m_pView->UpdateVisibleArea();
            m_pView->Repaint();
        }
    }

    // Command and sound are independent of the jump and of each other, so one hotspot can do all
    // three.
    if (action->GetCommandFlag()) RunCommandText(*this, action->GetCommandText().c_str());
    if (action->GetSoundFlag()) PlayHotspotSound(*this, action->GetSoundFile());

    switch (action->GetProgramCommand()) {
        case 1:
            ToggleBar(DocBar::PageBar);
            break;
        case 2:
            // The command is posted rather than run here, because the rest of this method still
            // uses the document.
            if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
                app->m_pMainWnd->PostCommand(kExitCommand);
            break;
        case 3: {
            // Taken after the jump above, so a hotspot that changes the page as well applies unit
            // and scale to the page then current.
            CPageNode* page = m_pCurrentPage;
            if (!page) break;
            IDocumentHost* host = GetDocumentHost();
            const CString unit = action->GetReferenceText().c_str();
            if (!unit.IsEmpty()) {
                // The unit is changed as the scale toolbar changes it: the scale, the markup and the area
                // unit follow. The unit's metres are no area factor, so that factor is left to the change.
                CString found;
                double factor = 1.0;
                const int index = LoadUnitsOfMeasure(unit, found, factor, -1.0);
                if (!host || !host->ApplyLinearUnit(index))
                    ShowStatusMessage("The unit of measure \"%s\" could not be applied to the page.",
                                      unit.c_str());
                // Resets the unit index kept with the page, whether or not the host could apply
                // the new unit.
                if (CPageViewData* data = AppData(page)) data->unitIndex = -1;
            }
            // The scale is carried in the z of the first zoom corner, which the rectangle does not
            // use. Zero, negative or non-finite values leave the page's scale as it is.
            const double scale = action->GetZoomCorner1().z;
            if (std::isfinite(scale) && scale > 0) {
                // A page stored without a usable scale starts from 1.0, so its markup stays finite.
                if (!std::isfinite(page->GetScale()) || page->GetScale() <= 0) page->SetScale(1.0);
                page->ChangeScale(scale);
                // Shows the page's own value after the change, not the requested one.
                if (host) host->ShowScale(page->GetScale());
            }
            MarkModified(true);
            if (m_pView) {
                m_pView->Repaint();
                m_pView->UpdateInfoWindow();
            }
            break;
        }
        case 4:
            // The same hotspot opens and closes its note: an entity in m_openNoteWindows is
            // closed, another is opened.
            if (IsNoteWindowOpen(entity)) {
                if (m_pView) m_pView->CloseNoteWindow(entity);
                NoteWindowClosed(entity);
            } else {
                IDocumentHost* host = GetDocumentHost();
                // The entity joins the list only when the host reports success, so the list does
                // not name windows that were never opened.
                if (host && host->OpenNoteWindow(this, entity))
                    m_openNoteWindows.push_back(entity);
                else
                    ShowStatusMessage("%s", "Note windows are not available yet.");
            }
            break;
        default:
            break;
    }

    if (action->GetDocumentFlag()) {
        CString path = action->GetDocumentPath().c_str();
        if (m_bRemote) path.Replace("\\", "/");
        // Both members are set before the host is called, so the target path and page id are in
        // place while the jump runs.
        m_strJumpDocument = path;
        m_nJumpPageId = action->GetActionValue();
        IDocumentHost* host = GetDocumentHost();
        if (!host || !host->JumpToDocument(this, path, true, true))
            ShowStatusMessage("%s", "Jumping to another document needs the program's window.");
    }
    return TRUE;
}

void CTW2Doc1::RepositionNoteWindows() {
    if (m_openNoteWindows.empty()) return;
    if (IDocumentHost* host = GetDocumentHost()) host->RepositionNoteWindows(this, m_openNoteWindows);
}

bool CTW2Doc1::IsNoteWindowOpen(const CEntity* note) const {
    return std::find(m_openNoteWindows.begin(), m_openNoteWindows.end(), note) != m_openNoteWindows.end();
}

// Removes the entity wherever it stands in the list and does nothing if it is absent. The list
// holds plain pointers, so an entity has to leave it before it is deleted.
void CTW2Doc1::NoteWindowClosed(CEntity* note) {
    m_openNoteWindows.erase(std::remove(m_openNoteWindows.begin(), m_openNoteWindows.end(), note),
                            m_openNoteWindows.end());
}

// --- page numbers and bookmarks

void CTW2Doc1::NumberPages(bool hierarchical) {
    if (hierarchical) {
        NumberPagesFrom(m_pModel->GetRoot(), 0);
        return;
    }
    // Flat numbering follows the iterator's order and counts only pages with view data, so the
    // labels have no gaps.
    int n = 0;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (CPageViewData* data = AppData(page)) data->pageLabel.Format("%d", ++n);
}

// Parents are labelled before their children, since a child's label starts with the parent's. The
// root gets none, its second child "2", that page's third child "2.3" and the first below it
// "2.3.1". The number n counts from 1 among siblings.
void CTW2Doc1::NumberPagesFrom(CPageNode* page, int n) {
    if (!page) return;
    if (CPageViewData* data = AppData(page)) {
        CPageNode* parent = page->GetParent();
        if (!parent)
            data->pageLabel.Empty();
        else if (!parent->GetParent())
            data->pageLabel.Format("%d", n);
        else
            data->pageLabel.Format("%s.%d", AppData(parent) ? AppData(parent)->pageLabel.c_str() : "", n);
    }
    // A copy of the list: numbering never changes it, but a pane redrawn meanwhile might.
    std::vector<CPageNode*> children;
    for (const auto& child : page->GetChildPages()) children.push_back(child.get());
    int position = 0;
    for (CPageNode* child : children) NumberPagesFrom(child, ++position);
}

// Appends in document order and does not empty the list first, so callers pass a fresh one.
void CTW2Doc1::GetBookmarkedPages(CTypedPtrArray<CPtrArray, CPageNode*>& list) const {
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (const CPageViewData* data = GetPageViewData(page); data && data->bookmarked) list.Add(page);
}

void CTW2Doc1::BookmarkAllPages(int flag) {
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (CPageViewData* data = AppData(page)) data->SetBookmarked(flag);
    // The root's check mark in the tree is set here directly; this needs both the tree and an item
    // already made for the root.
    CPageViewData* root = AppData(m_pModel->GetRoot());
    if (m_pPageTree && root && root->treeItem) m_pPageTree->SetItemCheck(root->treeItem, flag != 0);
}

BOOL CTW2Doc1::CanMakeFolderDirectories() const {
    return !m_pModel->IsEmpty();
}

void CTW2Doc1::OnMakeFolderDirectories() {
    // The folders are made by the page tree.
    if (m_pPageTree) m_pPageTree->RunPaneCommand(34126);
}
