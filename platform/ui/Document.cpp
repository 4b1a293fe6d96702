/*
 * Holds the shared behaviour of a document: its path and title, the question to save, and the
 * order in which its windows, views and the document itself go away. Saving runs from SaveModified
 * or the File Save command through DoFileSave to DoSave, which calls the virtual OnSaveDocument
 * for the actual writing. The list of views links the document to its windows: title changes and
 * updates go out through it, and closing empties it before the template deletes the document.
 */
#include "platform/ui/Document.h"

#include <algorithm>
#include <filesystem>

#include "platform/ui/DocTemplate.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

CDocument::CDocument() {
    OnCommand(ID_FILE_CLOSE, [this] {
        if (SaveModified()) OnCloseDocument();  // may delete this
    });
}

CDocument::~CDocument() {
    for (CView* v : m_views) v->AttachDocument(nullptr);
}

// The title becomes the file name with its extension: "/data/plan.txt" gives "plan.txt". An empty
// path gives an empty title and is kept out of the recent files.
void CDocument::SetPathName(const CString& path, bool addToRecent) {
    m_strPathName = path;
    std::filesystem::path p(path.str());
    SetTitle(CString(p.filename().string()));
    if (addToRecent && AfxGetApp() && !path.IsEmpty()) AfxGetApp()->AddToRecentFileList(path);
}

void CDocument::SetTitle(const CString& title) {
    m_strTitle = title;
    for (CView* v : m_views)
        if (CMDIChildWnd* f = v->GetParentFrame()) f->setWindowTitle(QString::fromUtf8(title.c_str()));
}

bool CDocument::OnNewDocument() {
    m_strPathName.Empty();
    m_bModified = false;
    return true;
}

bool CDocument::OnOpenDocument(const CString&) {
    m_bModified = false;
    return true;
}

bool CDocument::OnSaveDocument(const CString&) {
    m_bModified = false;
    return true;
}

bool CDocument::SaveModified() {
    if (!m_bModified) return true;
    CString name = m_strTitle.IsEmpty() ? CString("Untitled") : m_strTitle;
    int answer = AfxMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDCANCEL) return false;
    // A failed or cancelled save returns false and so stops the close; answering No goes on with
    // the modified flag still set.
    if (answer == IDYES) return DoFileSave();
    return true;
}

bool CDocument::DoFileSave() {
    return DoSave(m_strPathName, true);
}

bool CDocument::DoSave(const CString& path, bool replace) {
    CString target = path;
    if (target.IsEmpty()) {
        CString proposed = m_strTitle.IsEmpty() ? CString("Untitled") : m_strTitle;
        target = CUiService::Instance().GetSaveFileName("Save As", "All Files (*.*)|*.*||", proposed);
        if (target.IsEmpty()) return false;  // the user cancelled the name
    }
    if (!OnSaveDocument(target)) return false;
    if (replace) SetPathName(target);
    return true;
}

void CDocument::OnCloseDocument() {
    if (m_bClosing) return;
    m_bClosing = true;
    // A copy, because RemoveView shortens m_views while the loop runs.
    std::vector<CView*> views = m_views;
    for (CView* v : views) {
        if (CMDIChildWnd* f = v->GetParentFrame()) {
            // Taking the view out of the frame first leaves two separate objects, each with its
            // own deferred deletion.
            f->SetView(nullptr);
            f->deleteLater();
        }
        RemoveView(v);
        v->AttachDocument(nullptr);
        v->deleteLater();
    }
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);  // deletes this
}

void CDocument::AddView(CView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDocument::RemoveView(CView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

// A null sender updates every view. The loop walks the live list, so OnUpdate must not add or
// remove views.
void CDocument::UpdateAllViews(CView* sender, long hint) {
    for (CView* v : m_views)
        if (v != sender) v->OnUpdate(sender, hint);
}
