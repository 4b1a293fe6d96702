/*
 * Creates documents together with their frame and view, and owns the open documents in a list.
 * OpenDocumentFile builds and links the three, loads the content and only then shows the frame; on
 * failure it takes everything apart again. Positions handed to GetNextDoc are indexes into the
 * list counted from 1, which leaves null free to mean the end.
 */
#include "platform/ui/DocTemplate.h"

#include <algorithm>

#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"

CDocTemplate::CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : m_nResourceId(resourceId),
      m_makeDocument(std::move(document)),
      m_makeFrame(std::move(frame)),
      m_makeView(std::move(view)) {}

CDocTemplate::~CDocTemplate() = default;

// Picks one field of a string separated by newlines. For "A\nB\nC" and index 1, start moves to 2
// and end is 3, which gives "B". Too large an index gives an empty string, and the last field
// needs no newline after it.
CString CDocTemplate::GetDocString(DocStringIndex index) const {
    int start = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        start = m_strDocStrings.Find('\n', start);
        if (start < 0) return CString();
        ++start;
    }
    int end = m_strDocStrings.Find('\n', start);
    return end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
}

CDocument* CDocTemplate::OpenDocumentFile(const CString& path, bool makeVisible) {
    if (!m_makeDocument) return nullptr;
    std::unique_ptr<CDocument> doc = m_makeDocument();
    if (!doc) return nullptr;
    doc->m_pDocTemplate = this;
    CDocument* raw = doc.get();
    // Listed before it is loaded, so HasDocument already finds it while OnNewDocument or
    // OnOpenDocument runs.
    m_docs.push_back(std::move(doc));

    CMDIChildWnd* frame = m_makeFrame && m_pMainFrame ? m_makeFrame(m_pMainFrame) : nullptr;
    CView* view = m_makeView ? m_makeView() : nullptr;
    if (view) view->AttachDocument(raw);
    if (frame && view) frame->SetView(view);

    bool ok = path.IsEmpty() ? raw->OnNewDocument() : raw->OnOpenDocument(path);
    if (!ok) {
        if (frame) {
            // The view is detached before the frame goes, then deleted on its own; the document
            // they were showing is removed last.
            frame->SetView(nullptr);
            delete frame;
        }
        delete view;
        RemoveDocument(raw);
        return nullptr;
    }
    if (!path.IsEmpty()) raw->SetPathName(path);
    if (frame && m_pMainFrame) {
        m_pMainFrame->AddChildFrame(frame);
        if (makeVisible) frame->show();
    }
    if (view) view->OnInitialUpdate();
    return raw;
}

// With two documents, position 1 yields the first and moves on to 2, which yields the second and
// sets null. A position out of range yields null and ends the walk.
CDocument* CDocTemplate::GetNextDoc(POSITION& pos) const {
    std::intptr_t n = FromPosition(pos);
    std::intptr_t count = static_cast<std::intptr_t>(m_docs.size());
    if (n <= 0 || n > count) {
        pos = nullptr;
        return nullptr;
    }
    CDocument* doc = m_docs[static_cast<size_t>(n - 1)].get();
    pos = n < count ? ToPosition(n + 1) : nullptr;
    return doc;
}

bool CDocTemplate::HasDocument(const CDocument* doc) const {
    return std::any_of(m_docs.begin(), m_docs.end(), [doc](const auto& d) { return d.get() == doc; });
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
    auto it = std::find_if(m_docs.begin(), m_docs.end(), [doc](const auto& d) { return d.get() == doc; });
    if (it == m_docs.end()) return;
    // Ownership is moved out first, so the document is destroyed when the function ends, after the
    // list has already dropped it.
    std::unique_ptr<CDocument> owned = std::move(*it);
    m_docs.erase(it);
}

void CDocTemplate::CloseAllDocuments(bool) {
    while (!m_docs.empty()) {
        size_t before = m_docs.size();
        m_docs.back()->OnCloseDocument();
        // Closing may already have removed the document through RemoveDocument. If the count has
        // not changed, the entry is dropped here so that the loop comes to an end.
        if (m_docs.size() == before) m_docs.pop_back();
    }
}
