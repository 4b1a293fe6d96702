/*
 * Moves the user between documents, forward by the target stored in the current document and back
 * through a stack of recorded jumps. A target is made absolute against the source document's
 * folder, matched with an open document or an existing file, opened if need be and activated, and
 * then the wanted page is shown. When a jump is recorded, the source's page history and address
 * are pushed as one text entry. Going back pops such entries, and pushes them again if no document
 * of the chosen address is open afterwards.
 */
#include <QMdiArea>
#include <filesystem>

#include "app/frame/DocServices.h"
#include "app/startup/Tarnwell2App.h"
#include "foundation/LogFile.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/util/SplitPath.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"

namespace {

namespace fs = std::filesystem;

// Works on a copy that is trimmed, put in upper case and given forward slashes, so leading blanks,
// mixed case and backslashes after the colon still count as a web address.
bool IsHttpAddress(const CString& path) {
    CString p = path;
    p.Trim();
    p.MakeUpper();
    p.Replace('\\', '/');
    return p.Left(7) == "HTTP://" || p.Left(8) == "HTTPS://";
}

bool HasDrive(const CString& path) {
    const std::string& s = path.str();
    // The cast matters: isalpha is undefined for negative values, which bytes above 127 have where
    // char is signed.
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

CString DocumentPath(CDocument* doc) {
    auto* d = dynamic_cast<CTW2Doc1*>(doc);
    // The path kept by the document class itself comes first; the framework's path is used when
    // that one is empty. A null document gives an empty path.
    if (d && !d->m_strPath.IsEmpty()) return d->m_strPath;
    return doc ? doc->GetPathName() : CString();
}

// Where a jump left from: the remote address of a document opened from a server, else its path.
CString DocumentAddress(CDocument* doc) {
    auto* d = dynamic_cast<CTW2Doc1*>(doc);
    if (d && d->m_bRemote && !d->m_strRemoteUrl.IsEmpty()) return d->m_strRemoteUrl;
    return DocumentPath(doc);
}

// The document's absolute form of a jump target: one with a drive, a colon or a root is kept, any other is
// taken from the document's folder.
CString AbsoluteJumpPath(CDocument* doc, const CString& path) {
    // The test for any colon also keeps web addresses as they are.
    if (path.IsEmpty() || HasDrive(path) || path.Find(':') >= 0) return path;
    if (path[0] == '/' || path[0] == '\\') return path;
    CString base = DocumentPath(doc);
    // The later of the two separators counts, so mixed paths work. For a document "C:\jobs\a.zem"
    // and the target "b.zem" the cut is 7, Left(8) gives "C:\jobs\" and the result is
    // "C:\jobs\b.zem".
    int cut = std::max(base.ReverseFind('/'), base.ReverseFind('\\'));
    // A document without a folder, such as one with no path yet, cannot serve as a base, so the
    // target stays relative.
    if (cut < 0) return path;
    return base.Left(cut + 1) + path;
}

// The file a stored path names on this system (separators, case-insensitive components), or "" when none.
CString ExistingFile(const CString& path) {
    if (path.IsEmpty() || IsHttpAddress(path)) return CString();
    CString native(ResolveNativeFile(path.str(), ""));
    std::error_code ec;
    // Returns the resolved spelling rather than the caller's, so the result can be compared with
    // the paths of open documents.
    return fs::is_regular_file(fs::path(native.str()), ec) ? native : CString();
}

// A missing predecessor or current document may exist under the other family's extensions.
CString FindAlternativeDocument(const CString& path) {
    static const char* const current[] = {".zemFR", ".zemTK", ".zemMU", ".zemEV", ".zemRP", ".zemTO", ".zem"};
    CSplitPath split(path);
    std::vector<const char*> tries;
    // The order of the list decides which file wins. ".TWD" tries the seven current extensions;
    // ".zemTK" tries ".TWD" first and then the other six. An extension of neither family leaves
    // the list empty, and nothing is found.
    if (split.m_strExt.CompareNoCase(".TWD") == 0) {
        tries.assign(std::begin(current), std::end(current));
    } else if (split.m_strExt.GetLength() >= 4 && split.m_strExt.Left(4).CompareNoCase(".zem") == 0) {
        tries.push_back(".TWD");
        for (const char* ext : current)
            if (split.m_strExt.CompareNoCase(ext) != 0) tries.push_back(ext);
    }
    for (const char* ext : tries) {
        CString found = ExistingFile(split.WithExtension(ext));
        if (!found.IsEmpty()) return found;
    }
    return CString();
}

// Null for a null document or one that has no view, so callers test the result before activating
// it.
CMDIChildWnd* FrameOf(CDocument* doc) {
    CView* first = doc ? doc->GetFirstView() : nullptr;
    return first ? first->GetParentFrame() : nullptr;
}

void ShowPage(CDocument* doc, int page) {
    auto* d = dynamic_cast<CTW2Doc1*>(doc);
    if (!d || !d->GetDocumentModel()) return;
    // An index for which the model gives no page leaves the document as it is.
    if (CPageNode* p = d->GetDocumentModel()->GetPageByIndex(page)) d->UpdatePageInTree(p, 0);
}

// Every open document, in the order of the templates' lists.
std::vector<CDocument*> OpenDocuments() {
    std::vector<CDocument*> docs;
    CTarnwell2App* app = GetApp();
    // Without an app object the loop never runs and the list is empty.
    for (int i = 0; app && i < app->GetDocTemplateCount(); ++i) {
        CDocTemplate* t = app->GetDocTemplate(i);
        for (POSITION pos = t->GetFirstDocPosition(); pos;) docs.push_back(t->GetNextDoc(pos));
    }
    return docs;
}

}  // namespace

CDocument* CMainFrame::FindOpenDocument(const CString& path) const {
    // Without this test an empty target would match an open document that has no path yet.
    if (path.IsEmpty()) return nullptr;
    for (CDocument* doc : OpenDocuments())
        if (DocumentPath(doc).CompareNoCase(path) == 0) return doc;
    return nullptr;
}

void CMainFrame::RecordJumpSource(CDocument* document) {
    CString list;
    auto* doc = dynamic_cast<CTW2Doc1*>(document);
    const CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    if (doc) {
        CPageNode* entry = nullptr;
        // Drains the document's page history into the text. Each entry taken goes in front of the
        // earlier ones: if 5 is taken and then 2, the list reads "2|5|".
        while (doc->TakeLastHistoryEntry(entry))
            list = CString(StringPrintf("%d|", model ? model->GetPageIndex(entry) : -1)) + list;
    }
    int current = doc && model ? model->GetPageIndex(doc->GetCurrentPage()) : -1;
    // The current page goes in front of the visits. With page 7 current the example becomes
    // "7|2|5|", and the entry pushed is "7|2|5|*" followed by the address. A document without a
    // model gives -1.
    list = CString(StringPrintf("%d|", current)) + list;
    Services().jumpHistory.Push(list + "*" + DocumentAddress(document));
}

void CMainFrame::JumpToDocument(CDocument* source, const CString& path, BOOL closeSource, BOOL record) {
    if (path.IsEmpty()) return;
    CLogFile::WriteLine(("Jump to " + path).c_str());
    m_nPendingJumpPage = -1;
    int page = 0;
    CString target = path;
    auto* doc = dynamic_cast<CTW2Doc1*>(source);
    if (source) {
        // Copied before the document's jump fields are cleared further down.
        if (doc) page = doc->m_nJumpPageId;
        m_nPendingJumpPage = page;
        target = AbsoluteJumpPath(source, path);
    }
    CDocument* open = FindOpenDocument(target);
    if (!open) {
        // A second lookup under the file's real spelling, since the stored path may use other
        // separators or case than the open document's path.
        CString existing = ExistingFile(target);
        if (!existing.IsEmpty()) {
            target = existing;
            open = FindOpenDocument(target);
        }
    }
    // False when the target is the source itself, so a jump within one document never closes it.
    bool leaving = closeSource && source && open != source;
    // Unsaved work is asked about before the document is left; Cancel keeps everything as it was.
    if (leaving && !source->SaveModified()) return;
    if (source) {
        if (record) RecordJumpSource(source);
        if (doc) {
            // Uses up the stored target, so the same jump is not still waiting in the document
            // afterwards.
            doc->m_nJumpPageId = -1;
            doc->m_strJumpDocument.Empty();
        }
    }
    // An open target is shown as it is rather than closed and read again.
    if (!open) open = GetApp() ? GetApp()->OpenDocumentFile(target) : nullptr;
    if (!open) return;  // the open path has said why
    if (CMDIChildWnd* child = FrameOf(open)) MDIClient()->setActiveSubWindow(child);
    // Closed only after the target is open and active, so a failed open leaves the source in
    // place.
    if (leaving) source->OnCloseDocument();
    // Page 0 and -1 ask for no page turn; the target stays on the page it shows.
    if (page > 0) ShowPage(open, page);
}

BOOL CMainFrame::OpenJumpTarget(BOOL record, BOOL close) {
    CDocument* document = GetCurrentDocument();
    auto* doc = dynamic_cast<CTW2Doc1*>(document);
    CMDIChildWnd* child = FrameOf(document);
    // Read before any window changes, because it decides at which of two points below the old
    // document is left.
    bool maximized = child && child->IsZoomed();
    // With a current document of another class, the target already held by the frame is used
    // instead.
    if (doc) {
        m_strPendingJump = doc->m_strJumpDocument;
        m_nPendingJumpPage = doc->m_nJumpPageId;
    }
    if (m_strPendingJump.IsEmpty()) return FALSE;
    if (document && !document->SaveModified()) return FALSE;

    // A working copy; the failure message below quotes the target as it was stored.
    CString pending = m_strPendingJump;
    if (doc && doc->m_bRemote && !HasDrive(pending) && !IsHttpAddress(pending)) {
        CString remote = doc->m_strRemoteUrl;
        int slash = remote.ReverseFind('/');
        // For a document opened from a server, a relative target replaces the last part of the
        // address: "set/a.zem" with target "b.zem" gives "set/b.zem".
        if (slash >= 0) pending = remote.Left(slash + 1) + pending;
    }
    CString path = document ? AbsoluteJumpPath(document, pending) : pending;
    if (!IsHttpAddress(path)) {
        CString existing = ExistingFile(path);
        // Tried only when the exact file is missing. If this finds nothing either, the path goes
        // on unchanged to the open call.
        if (existing.IsEmpty()) existing = FindAlternativeDocument(path);
        if (!existing.IsEmpty()) path = existing;
    }

    CDocument* open = FindOpenDocument(path);
    bool leaving = close && document && open != document;
    auto leave = [&] {
        // Recording reads the document, so it has to come before the close.
        if (record && document) RecordJumpSource(document);
        if (leaving) document->OnCloseDocument();
    };
    if (!maximized) leave();
    if (!open) open = GetApp() ? GetApp()->OpenDocumentFile(path) : nullptr;
    if (!open) {
        AfxMessageBox("Couldn't open " + m_strPendingJump + "\nJump to Document Aborted!", MB_OK);
        return FALSE;
    }
    if (CMDIChildWnd* c = FrameOf(open)) MDIClient()->setActiveSubWindow(c);
    // From a maximised window the old document closes only now, so the new window stays maximised.
    if (maximized) leave();
    ShowPage(open, m_nPendingJumpPage);
    return TRUE;
}

void CMainFrame::JumpToRecentEntry(int n) {
    if (n < 0) return;
    CStringStack& history = Services().jumpHistory;
    CStringArray kept;
    // Copies the entries about to be popped, so that they can be put back if the jump fails.
    history.CopyRecent(kept, n + 1);
    if (kept.IsEmpty()) return;
    CString chosen;
    // Pops n + 1 entries and keeps the last: n = 0 takes the newest, n = 2 drops the two newest
    // and uses the third. An empty stack ends the loop early.
    for (int i = 0; i <= n; ++i)
        if (history.Pop(chosen) == 0) break;
    CJumpEntry entry = CJumpEntry::Parse(chosen);
    CDocument* current = GetCurrentDocument();
    if (auto* doc = dynamic_cast<CTW2Doc1*>(current)) {
        // JumpToDocument takes the page from its source document, so the entry's page is placed
        // there first.
        doc->m_nJumpPageId = entry.page;
        doc->m_strJumpDocument = entry.address;
    }
    // The source is closed but not recorded; otherwise going back would itself add an entry to the
    // history.
    JumpToDocument(current, entry.address, TRUE, FALSE);
    // The jump went through when a document of the entry's address is open now.
    CDocument* now = nullptr;
    CString existing = ExistingFile(entry.address);
    for (CDocument* d : OpenDocuments())
        if (!now && (DocumentAddress(d).CompareNoCase(entry.address) == 0 ||
                     (!existing.IsEmpty() && DocumentPath(d).CompareNoCase(existing) == 0)))
            now = d;
    if (now) {
        // Gives the reopened document the page visits that were taken from it when the jump was
        // recorded.
        if (auto* doc = dynamic_cast<CTW2Doc1*>(now))
            for (int v : entry.visits)
                if (doc->GetDocumentModel())
                    if (CPageNode* page = doc->GetDocumentModel()->GetPageByIndex(v))
                        doc->AddHistoryEntry(page);
        return;
    }
    // No such document is open, so the popped entries return to the stack, the last element of the
    // copy being pushed last.
    for (const CString& text : kept) history.Push(text);
}
