#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/library/EntityBlock.h"

class CDocumentModel;
class CPageNode;

// Kind 5: the action of a hotspot; for notes and replies their author, text and date. It never draws
// and no transform changes it.
class CActionBlock : public CEntityBlock {
public:
    CActionBlock() = default;
    // A copy of the stored fields; it has no target page and is registered nowhere. The copy of a
    // note's action has the target value 0.
    CActionBlock(const CActionBlock& other);
    CActionBlock& operator=(const CActionBlock&) = delete;
    ~CActionBlock() override;

    std::unique_ptr<CEntityBlock> Clone() const override { return CloneBlock(*this); }
    void Draw(CDC*, CTW2View1*) override {}
    int GetKind() const override { return kActionBlock; }

    // Copies the stored fields of another action (not its target page).
    void Assign(const CActionBlock& other);

    // Makes the page the target: moves this action from the old target's incoming links to the new
    // one's, gives the page an id when it has none and stores it; null clears the target (value -1).
    // Returns the stored target value.
    int SetTargetPage(CPageNode* page);
    // Finds the target from the stored position (1-based, converted to an id link) or id, through
    // block -> entity -> layer -> page -> document; null when a link is missing or nothing is found.
    CPageNode* ResolveTargetPage();
    // While a CDeferredTargetLinks is open on this thread, an id link is looked up and listed at its
    // target later, by that (true). False leaves the action to ResolveTargetPage.
    bool ResolveTargetPageDeferred();
    CPageNode* GetTargetPage() const { return m_targetPage; }
    std::uint32_t GetTargetPageId() const;  // 0 without a target page
    // Forgets the target without touching its page (the page is going away).
    void DropTargetPage() { Set(m_targetPage, nullptr); }

    int GetActionType() const { return m_linkType; }  // 0 none, 1 by position, 2 by page id
    void SetActionType(int type) { Set(m_linkType, type); }
    int GetActionValue() const { return m_targetValue; }
    void SetActionValue(int value) { Set(m_targetValue, value); }

    bool GetZoomFlag() const { return m_zoomFlag; }
    void SetZoomFlag(bool f) { Set(m_zoomFlag, f); }
    const CVector3& GetZoomCorner1() const { return m_zoomCornerA; }
    const CVector3& GetZoomCorner2() const { return m_zoomCornerB; }
    void SetZoomCorner1(const CVector3& p) { Set(m_zoomCornerA, p); }
    void SetZoomCorner2(const CVector3& p) { Set(m_zoomCornerB, p); }

    bool GetDocumentFlag() const { return m_documentFlag; }
    void SetDocumentFlag(bool f) { Set(m_documentFlag, f); }
    const std::string& GetDocumentPath() const { return m_documentPath; }
    void SetDocumentPath(const std::string& s) { Set(m_documentPath, s); }
    bool GetCommandFlag() const { return m_commandFlag; }
    void SetCommandFlag(bool f) { Set(m_commandFlag, f); }
    const std::string& GetCommandText() const { return m_commandText; }
    void SetCommandText(const std::string& s) { Set(m_commandText, s); }
    bool GetSoundFlag() const { return m_soundFlag; }
    void SetSoundFlag(bool f) { Set(m_soundFlag, f); }
    const std::string& GetSoundFile() const { return m_soundFile; }
    void SetSoundFile(const std::string& s) { Set(m_soundFile, s); }
    int GetProgramCommand() const { return m_programCommand; }
    void SetProgramCommand(int c) { Set(m_programCommand, c); }
    const std::string& GetReferenceText() const { return m_referenceText; }
    void SetReferenceText(const std::string& s) { Set(m_referenceText, s); }

    // The same fields as a note or reply sees them.
    const std::string& GetAuthor() const { return m_documentPath; }
    std::string GetAuthorName() const;  // the author before its first "::"
    const std::string& GetText() const { return m_commandText; }
    const std::string& GetDate() const { return m_soundFile; }
    // The author is kept as "name::discipline"; a discipline of "<none>" or none at all leaves the name.
    void SetAuthorName(const char* name);
    void SetDiscipline(const char* discipline);
    std::string GetDiscipline() const;  // the author after its first "::"

private:
    friend class CDeferredTargetLinks;
    bool m_zoomFlag = false;
    CVector3 m_zoomCornerA;  // its z holds the scale of a set-scale command
    CVector3 m_zoomCornerB;
    int m_linkType = 0;
    int m_targetValue = 0;
    CPageNode* m_targetPage = nullptr;
    friend class CPageNode;
    friend class CDocumentModel;  // lists resolved actions at their targets in one pass
    std::size_t m_linkSlot = 0;  // where the target page lists this action
    bool m_documentFlag = false;
    std::string m_documentPath;
    bool m_commandFlag = false;
    std::string m_commandText;
    bool m_soundFlag = false;
    std::string m_soundFile;
    int m_programCommand = 0;  // 1 page bar, 2 exit, 3 set scale, 4 note window
    std::string m_referenceText;
};

// While a whole page tree is copied, the copied actions find their targets as they are added, but
// looking each up and listing it at its target at once would visit the id table and the targets in
// random order (a cache miss per action in a large document). The outermost of these on a thread
// collects the actions that link by id and, before anything else is linked and at Finish, looks them up
// and lists them id by id, each target's in the order they came, as doing it one by one would. Without
// Finish (an exception) the collected actions stay without target: they belong to the copy that is
// being undone.
class CDeferredTargetLinks {
public:
    CDeferredTargetLinks();
    CDeferredTargetLinks(const CDeferredTargetLinks&) = delete;
    CDeferredTargetLinks& operator=(const CDeferredTargetLinks&) = delete;
    ~CDeferredTargetLinks();
    void Finish();

private:
    friend class CActionBlock;
    struct Pending {
        std::uint32_t id;
        CDocumentModel* model;
        CActionBlock* action;
    };
    static CDeferredTargetLinks* Active();
    void Resolve();
    bool m_outermost;
    std::vector<Pending> m_pending;
};
