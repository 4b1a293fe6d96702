#pragma once

#include <vector>

#include "platform/ui/Dialog.h"

class CActionBlock;
class CEntity;
class CTW2Doc1;
class QTextEdit;

// What a note window needs of the page view that opened it.
class INoteWindowHost {
public:
    virtual ~INoteWindowHost() = default;
    // The note's frame on the screen, and the main window's rectangle there.
    virtual CRect NoteScreenRect(CEntity* note) = 0;
    virtual CRect MainWindowScreenRect() = 0;
    // A new, empty reply of the current user to the note (null when it cannot be made).
    virtual CEntity* AddNoteReply(CEntity* note) = 0;
    // The window is gone; the view and the document forget it.
    virtual void NoteWindowClosed(CEntity* note) = 0;
    // Find Notes (34189) and Find Next (34190) of the document.
    virtual void RunDocumentCommand(UINT id) = 0;
};

// The window of a note: author and date above, the note's text and its replies below, a context menu to
// add and edit replies, and text shortcuts. It deletes itself once closed.
class CNoteEditorDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 916;
    enum : int {
        kBody = 1292,
        kAuthor = 1722,
        kDate = 1393,
        kAddReply = 34180,
        kEditLastReply = 34181,
        kPaste = 34201,
        kTextShortcut = 34191,
        kListShortcuts = 34210,
        kBold = 1727,
    };
    CNoteEditorDlg(CEntity* note, CTW2Doc1* document, INoteWindowHost* host, QWidget* parent);

    // The "X" button and Esc: a reply in edit is stored first and the window stays; otherwise the note's
    // text is stored and the window closes.
    void OnCancel() override;
    // Closing for the document (a page left, a note deleted): whatever is in edit is stored and the window
    // goes.
    void CloseNote();
    void PlaceNearNote();
    CEntity* GetNote() const { return m_pNote; }
    const std::string& GetBodyRtf() const { return m_strBodyRtf; }
    bool IsReplyInEdit() const { return m_pReplyInEdit != nullptr; }
    QTextEdit* Body() const;

    void AddReply();
    void EditLastReply();
    void TextShortcut();
    void ListTextShortcuts();
    std::unique_ptr<QMenu> CreateContextMenu();

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CActionBlock* Action(CEntity* e) const;
    void BuildBody();
    void LayOut();
    bool FinishReplyEdit();
    void StoreNoteText();
    void Close();
    void ReplaceWord(const CString& word, bool useSelection);
    std::vector<CEntity*> Replies() const;
    bool IsNoteLocked() const;

    CEntity* m_pNote;
    CTW2Doc1* m_pDocument;
    INoteWindowHost* m_pHost;
    CString m_strTemplate;
    CEntity* m_pReplyInEdit = nullptr;
    std::string m_strBodyRtf;
    int m_nWidth = 180, m_nHeight = 60, m_nHeaderHeight = 16;
    bool m_bClosing = false;
};

// "Double-click to select a note.": the shortcuts of the template in use, one word and its text a line.
class CNotePickerDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 949;
    static constexpr int kList = 1266;
    CNotePickerDlg(const CString& word, const CString& templateName, QWidget* parent = nullptr);
    CString m_strWord;  // the chosen word after OK

protected:
    bool OnInitDialog() override;

private:
    CString m_strTemplate;
};
