#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Collections.h"
#include "platform/base/String.h"
#include "platform/ui/CmdTarget.h"

class CDocument;
class CView;
class CMDIChildWnd;
class CMDIFrameWnd;

// Makes the document, the child frame and the view of one kind of document; the framework's run-time classes
// become three factory functions.
class CDocTemplate : public CCmdTarget {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<CMDIChildWnd*(CMDIFrameWnd* mainFrame)>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nResourceId; }

    // The template's document string: window title, new-document name, file type name, filter name,
    // extension, registry type id and type name, separated by "\n".
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    void SetDocStrings(const CString& strings) { m_strDocStrings = strings; }
    // The part at the index, empty when there is none.
    CString GetDocString(DocStringIndex index) const;

    // New (empty path) or open; the document, its frame and view exist only when this returns non-null.
    virtual CDocument* OpenDocumentFile(const CString& path, bool makeVisible = true);
    // The documents of this template, oldest first.
    // A position is one past the document's index, null for none.
    POSITION GetFirstDocPosition() const { return m_docs.empty() ? nullptr : ToPosition(1); }
    CDocument* GetNextDoc(POSITION& pos) const;
    int GetDocumentCount() const { return static_cast<int>(m_docs.size()); }
    bool HasDocument(const CDocument* doc) const;
    // Takes a document whose last view closed: it is deleted.
    void RemoveDocument(CDocument* doc);
    void CloseAllDocuments(bool endSession);

    void SetMainFrame(CMDIFrameWnd* frame) { m_pMainFrame = frame; }
    CMDIFrameWnd* GetMainFrame() const { return m_pMainFrame; }

private:
    static POSITION ToPosition(std::intptr_t n) { return reinterpret_cast<POSITION>(n); }
    static std::intptr_t FromPosition(POSITION p) { return reinterpret_cast<std::intptr_t>(p); }

    UINT m_nResourceId;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::vector<std::unique_ptr<CDocument>> m_docs;
    CMDIFrameWnd* m_pMainFrame = nullptr;
    CString m_strDocStrings;
};

using CMultiDocTemplate = CDocTemplate;
