#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "model/library/Vector3.h"
#include "platform/base/String.h"
#include "platform/base/Types.h"

class CDocumentModel;
class CLayer;
class CTW2Doc1;

// A page as a transaction remembers it. The pointer is only compared until the page has been found
// alive in its document; the serial of its page data then tells it from a later page at the same
// address.
struct CUndoPageRef {
    CPageNode* page = nullptr;
    std::uint64_t serial = 0;
};

struct CUndoEntityRef {
    CEntity* entity = nullptr;
    int id = -1;
    int type = 0;  // kept for the menu text, which must never look at a stale entity
};

// A page taken out of the document, held by the transaction until it goes back.
struct CDeletedPage {
    std::unique_ptr<CPageNode> page;
    CPageNode* parent = nullptr;
    CPageNode* previous = nullptr;  // null: it was the first child
};

// An entity taken off its layer, held by the transaction until it goes back.
struct CDeletedEntity {
    std::unique_ptr<CEntity> entity;
    CLayer* layer = nullptr;
};

// One undo or redo transaction. Live objects are referred to, never owned; pages and entities that
// were taken out of the document are owned here, so whatever happens to the lists nothing leaks and
// nothing is freed twice.
class CUndoAction {
public:
    enum Kind : int {
        kInsertPages = 1,
        kDeletePages = 2,
        kMoveEntities = 3,
        kDeleteEntities = 4,
        kAddEntities = 5,
        kAddEntity = 6,
        kPageOrder = 7,
        kPageJump = 8,
        kHiddenList = 9,    // the page's hidden objects and selection before a Hide or Reveal
        kEntityLooks = 10,  // the looks entities had before their layers' attributes were copied in
        kChangeLayer = 11,  // entities moved from one layer to another
        kPageTitles = 12,   // the titles pages had before a rename, a replace or a page-list import
    };

    explicit CUndoAction(int kind) : m_nKind(kind) {}
    virtual ~CUndoAction();
    CUndoAction(const CUndoAction&) = delete;
    CUndoAction& operator=(const CUndoAction&) = delete;

    int GetKind() const { return m_nKind; }
    // Number of objects recorded (pages, entities or page-order pairs).
    int GetObjectCount() const;

    struct PageTriple {
        std::unique_ptr<CPageNode> page;
        CUndoPageRef parent;
        CUndoPageRef previous;
    };
    struct EntityOnLayer {
        std::unique_ptr<CEntity> entity;
        CLayer* layer = nullptr;
        CUndoPageRef page;  // the layer's page
    };
    struct LiveEntityOnLayer {
        CUndoEntityRef entity;
        CLayer* layer = nullptr;
    };
    struct EntityLook {
        CUndoEntityRef entity;
        std::unique_ptr<CEntity> look;  // a copy of the entity as it was
    };
    struct LayerMove {
        CUndoEntityRef entity;
        CLayer* from = nullptr;
        CLayer* to = nullptr;
    };

    int m_nKind;
    CUndoPageRef m_pageToShow;               // kinds 1 and 2
    std::vector<CUndoPageRef> m_pages;       // kind 1 inserted pages, kind 8 the page left
    std::vector<PageTriple> m_deletedPages;  // kind 2
    CVector3 m_offset;                       // kind 3
    std::string m_strName;  // kind 3: the command that moved, when it was not a plain move (Align)
    std::vector<CUndoEntityRef> m_entities;                      // kinds 3 and 6
    std::vector<EntityOnLayer> m_deletedEntities;                // kind 4
    std::vector<LiveEntityOnLayer> m_addedEntities;              // kind 5
    std::vector<std::pair<CUndoPageRef, CUndoPageRef>> m_order;  // kind 7: page, parent
    std::vector<CUndoEntityRef> m_selection;                     // kind 9 (m_entities: the hidden list)
    std::vector<int> m_kinds;  // kind 7: each page's kind, since moving a level makes and unmakes folders
    std::vector<EntityLook> m_looks;                             // kind 10
    std::vector<LayerMove> m_layerMoves;                         // kind 11
    std::vector<std::pair<CUndoPageRef, std::string>> m_titles;  // kind 12: page, its title before
};

// The undo list (role 1) or redo list (role 2) of a document, oldest transaction first.
class CUndoManager {
public:
    enum Role : int { kUndoList = 1, kRedoList = 2 };

    CUndoManager();
    ~CUndoManager();
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    void SetRole(int role) { m_nRole = role; }
    int GetRole() const { return m_nRole; }
    void SetDocument(CTW2Doc1* document) { m_pDocument = document; }
    CTW2Doc1* GetDocument() const { return m_pDocument; }
    int GetMaximum() const { return m_nMaximum; }
    void SetMaximum(int maximum) { m_nMaximum = maximum < 1 ? 1 : maximum; }
    BOOL IsEnabled() const { return m_bEnabled; }
    void SetEnabled(BOOL enabled) { m_bEnabled = enabled; }

    int GetCount() const { return static_cast<int>(m_actions.size()); }
    CUndoAction* GetAt(int i) const;

    // Recorders: the new transaction, or null when nothing was recorded. Entities and pages handed
    // over that no transaction takes are deleted here.
    CUndoAction* RecordInsertPages(CPageNode* pageToShow, const std::vector<CPageNode*>& pages,
                                   BOOL userAction);
    CUndoAction* RecordDeletePages(CPageNode* pageToShow, std::vector<CDeletedPage> pages, BOOL userAction);
    CUndoAction* RecordMoveEntities(const std::vector<CEntity*>& entities, const CVector3& offset,
                                    BOOL userAction);
    CUndoAction* RecordMoveEntity(CEntity* entity, const CVector3& offset, BOOL userAction);
    CUndoAction* RecordMoveSelection(const CVector3& offset, BOOL userAction);
    CUndoAction* RecordDeleteEntities(std::vector<CDeletedEntity> entities, BOOL userAction);
    CUndoAction* RecordAddEntities(const std::vector<std::pair<CEntity*, CLayer*>>& entities,
                                   BOOL userAction);
    CUndoAction* RecordAddEntity(CEntity* entity, BOOL userAction);
    CUndoAction* RecordPageOrder(BOOL userAction);
    // The titles as they were before a change; a user's change that left every title as it was records
    // nothing. The root's title is the document's.
    CUndoAction* RecordPageTitles(const std::vector<std::pair<CPageNode*, std::string>>& before,
                                  BOOL userAction);
    CUndoAction* RecordPageJump(BOOL userAction);
    CUndoAction* RecordHiddenList(CPageNode* page, const std::vector<CEntity*>& hidden,
                                  const std::vector<CEntity*>& selection, BOOL userAction);
    // The looks of entities before a change of their attributes (each entity with a copy of itself).
    CUndoAction* RecordEntityLooks(std::vector<std::pair<CEntity*, std::unique_ptr<CEntity>>> looks,
                                   BOOL userAction);
    // Entities that now lie on `to` and came from `from`.
    CUndoAction* RecordChangeLayer(const std::vector<CUndoAction::LayerMove>& moves, BOOL userAction);

    // Executes the newest transaction, recording its inverse on the other list; the count left.
    int ExecuteLast();
    CUndoAction* GetLast() const;
    // Removes the newest transaction. Objects only the transaction holds go with it whatever the
    // argument says, since nothing else could ever free them.
    int RemoveLast(BOOL freeObjects);
    // Removes the newest transaction that records the entity's creation alone, wherever it stands (page
    // jumps may have come after it); false when there is none.
    bool RemoveAddition(const CEntity* entity);
    int RemoveAll();
    // Drops every transaction that no longer refers to anything alive in the document.
    int PurgeStale();

    CString GetTransactionName(int index) const;
    // Without the document a page jump is named without its page.
    static CString GetTransactionName(const CUndoAction* action, int role,
                                      const CTW2Doc1* document = nullptr);
    CString Dump() const;

private:
    CUndoAction* Record(std::unique_ptr<CUndoAction> action, BOOL userAction);
    CUndoManager* OtherList() const;
    void Execute(CUndoAction& action);

    int m_nRole = kUndoList;
    int m_nMaximum = 1000;
    BOOL m_bEnabled = TRUE;
    CTW2Doc1* m_pDocument = nullptr;
    std::vector<std::unique_ptr<CUndoAction>> m_actions;
};
