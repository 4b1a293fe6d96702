#pragma once

#include <vector>

#include "platform/base/String.h"
#include "platform/ui/CmdTarget.h"

class CDocTemplate;
class CView;

// The framework's document: path and title, the modified flag, its views and the template that made it.
class CDocument : public CCmdTarget {
public:
    // File Close: asks to save a modified document, then closes it with all its windows.
    CDocument();
    ~CDocument() override;

    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(const CString& path, bool addToRecent = true);
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const CString& title);
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const CString& path);
    virtual bool OnSaveDocument(const CString& path);
    // Closes every view's frame and then the document (which deletes it through its template).
    virtual void OnCloseDocument();
    // Asks to save a modified document; false keeps it open: for Cancel, and when the save that the
    // user asked for failed or was itself cancelled.
    virtual bool SaveModified();
    // The File Save command: saves to the document's path, or asks for one when it has none. True only
    // when the file was written.
    virtual bool DoFileSave();
    // Saves under path, asking for a name when path is empty; with replace the document takes the new
    // name after a successful write. True only when the file was written.
    virtual bool DoSave(const CString& path, bool replace = true);
    virtual bool CanCloseFrame() { return SaveModified(); }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    void UpdateAllViews(CView* sender, long hint = 0);

protected:
    CString m_strPathName;
    CString m_strTitle;
    bool m_bModified = false;

private:
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_views;
    bool m_bClosing = false;
    friend class CDocTemplate;
};
