#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/library/PageAttachment.h"
#include "model/library/PageItem.h"
#include "model/library/SignatureSeam.h"
#include "model/library/Vector3.h"

class CActionBlock;
class CDigestRecord;
class CDocumentModel;
class CEntity;
class CLayer;

// Page kinds (the same codes in every document format).
enum PageKind : int {
    kPageKind = 0,
    kFolderKind = 1,
    kExternalDocumentKind = 2,
    kZemFolderKind = 3,
    kPdfTiffPageKind = 4,
    kExternalDocumentFolderKind = 5,
    kPdfTiffFolderKind = 8,
};

// Insertion modes of InsertPage and MoveTo.
enum InsertMode : int { kInsertBefore = 1, kInsertFirstChild = 2, kInsertLastChild = 3, kInsertAfter = 4 };

inline constexpr std::uint32_t kNoPageId = 0xFFFFFFFFu;  // a page without identifier (-1)

// Reference points of a page in an external (survey) coordinate system.
struct CExternalCoordinates {
    CVector3 pagePointA{0, 0, -1};
    CVector3 pagePointB{-1, 0, 0};
    CVector3 externalPointA;
    CVector3 externalPointB;
    double rotation = 0.0;  // radians, 0 to 2 pi
    std::vector<CVector3> areaPoints;

    bool IsSet() const { return pagePointA.x > -1 && pagePointB.x > -1; }
};

// One node of a page tree: a page, a folder or an external document. It owns its children, its items,
// its two signature hash records and the application's page data.
class CPageNode {
public:
    using ChildList = std::list<std::unique_ptr<CPageNode>>;

    CPageNode(int kind, const std::string& title);
    CPageNode(const CPageNode& other);  // no identifier, no page data, then Assign
    CPageNode& operator=(const CPageNode&) = delete;
    virtual ~CPageNode();

    CPageNode& Assign(const CPageNode& other);

    // Plain fields.
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { SetMarkupField(m_kind, kind); }
    static const char* KindLabel(const CPageNode* page);
    bool IsExternalDocument() const {
        return m_kind == kExternalDocumentKind || m_kind == kExternalDocumentFolderKind;
    }
    bool IsZembrixPdfPage() const { return m_kind == kPdfTiffPageKind || m_kind == kPdfTiffFolderKind; }
    // Kinds whose node holds the pages that follow it one level deeper in a flat page list.
    bool IsFolderLike() const {
        return m_kind == kFolderKind || m_kind == kZemFolderKind || m_kind == kExternalDocumentFolderKind ||
               m_kind == kPdfTiffFolderKind;
    }
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { SetMarkupField(m_title, title); }
    int GetIndent() const { return m_indent; }
    void SetIndent(int indent) { SetMarkupField(m_indent, indent); }
    int GetRotation() const { return m_rotation; }
    void SetRotation(int rotation) { SetMarkupField(m_rotation, rotation); }
    int GetReserved1() const { return m_reserved1; }
    void SetReserved1(int v) { SetMarkupField(m_reserved1, v); }
    int GetReserved2() const { return m_reserved2; }
    void SetReserved2(int v) { SetMarkupField(m_reserved2, v); }
    int GetLayerCount() const { return m_layerCount; }
    int GetImageCount() const { return m_imageCount; }
    int GetImageSize() const { return m_imageSize; }
    void SetImageSize(int v) { SetMarkupField(m_imageSize, v); }
    bool GetEntitiesInPixels() const { return m_entitiesInPixels; }
    void SetEntitiesInPixels(bool f) { SetMarkupField(m_entitiesInPixels, f); }
    bool GetUsePageScale() const { return m_usePageScale; }
    void SetUsePageScale(bool f) { SetMarkupField(m_usePageScale, f); }
    bool GetDsFlag() const { return m_dsFlag; }
    void SetDsFlag(bool f) { SetMarkupField(m_dsFlag, f); }
    bool GetShpFlag() const { return m_shpFlag; }  // ".Shp": stored outside the digests
    void SetShpFlag(bool f) { SetMarkupField(m_shpFlag, f); }
    double GetScale() const { return m_scale; }
    void SetScale(double scale) { SetMarkupField(m_scale, scale); }
    double GetImageResolution() const { return m_imageResolution; }
    // The outline of the area of the site this page is the map of (page points; a polygon when it has more
    // than three points, its last point closing it), for the point zoom's choice of maps.
    const std::vector<CVector3>& GetMapOutline() const { return m_mapOutline; }
    void SetMapOutline(std::vector<CVector3> outline) { m_mapOutline = std::move(outline); }
    void SetImageResolution(double r) { SetMarkupField(m_imageResolution, r); }
    const std::string& GetLinearUnitName() const { return m_linearUnit; }
    void SetLinearUnitName(const std::string& s) { SetMarkupField(m_linearUnit, s); }
    const std::string& GetSecondaryLinearUnitName() const { return m_secondaryLinearUnit; }
    void SetSecondaryLinearUnitName(const std::string& s) { SetMarkupField(m_secondaryLinearUnit, s); }
    const std::string& GetAreaUnitName() const { return m_areaUnit; }
    void SetAreaUnitName(const std::string& s) { SetMarkupField(m_areaUnit, s); }
    const std::string& GetSecondaryAreaUnitName() const { return m_secondaryAreaUnit; }
    void SetSecondaryAreaUnitName(const std::string& s) { SetMarkupField(m_secondaryAreaUnit, s); }
    double GetPrimaryConversion() const { return m_primaryConversion; }
    void SetPrimaryConversion(double v) { SetMarkupField(m_primaryConversion, v); }
    double GetSecondaryConversion() const { return m_secondaryConversion; }
    void SetSecondaryConversion(double v) { SetMarkupField(m_secondaryConversion, v); }
    double GetPrimarySecondaryConversion() const { return m_primarySecondaryConversion; }
    void SetPrimarySecondaryConversion(double v) { SetMarkupField(m_primarySecondaryConversion, v); }
    bool GetUseOwnColors() const { return m_useOwnColours; }
    void SetUseOwnColors(bool f) { SetMarkupField(m_useOwnColours, f); }
    int GetBackgroundColor() const { return m_backgroundColour; }
    void SetBackgroundColor(int c) { SetMarkupField(m_backgroundColour, c); }
    int GetForegroundColor() const { return m_foregroundColour; }
    void SetForegroundColor(int c) { SetMarkupField(m_foregroundColour, c); }
    // The page's own coordinates are made on the first call for writing; until then it reads the unset ones.
    CExternalCoordinates& GetExternalCoordinates();
    const CExternalCoordinates& GetExternalCoordinates() const;
    double GetCoordinateRotation() const { return GetExternalCoordinates().rotation; }
    void SetCoordinateRotation(double r) { SetMarkupField(GetExternalCoordinates().rotation, r); }
    CVector3 GetPagePointA() const { return GetExternalCoordinates().pagePointA; }
    CVector3 GetPagePointB() const { return GetExternalCoordinates().pagePointB; }
    CVector3 GetExternalPointA() const { return GetExternalCoordinates().externalPointA; }
    CVector3 GetExternalPointB() const { return GetExternalCoordinates().externalPointB; }
    CEntity* GetLastAddedEntity() const { return m_lastAddedEntity; }
    void SetLastAddedEntity(CEntity* e) { m_lastAddedEntity = e; }
    CDocumentModel* GetDocument() const { return m_document; }
    CPageAttachment* GetViewData() const { return m_viewData.get(); }
    void SetViewData(std::unique_ptr<CPageAttachment> data) { m_viewData = std::move(data); }

    // Identifiers.
    // Takes an identifier from the document when the page has none and belongs to one.
    std::uint32_t GetId();
    std::uint32_t PeekId() const { return m_id; }  // the stored value, kNoPageId when none
    void SetId(std::uint32_t id);
    int NextEntityId(bool take);
    void SetNextEntityId(int next) { SetMarkupField(m_nextEntityId, next); }

    // Items.
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CPageItem* GetItem(int i) const;
    CLayer* GetLayerAt(int i) const;
    int FindItemIndex(const CPageItem* item) const;
    CPageImage* GetPageImage() const;
    CLayer* GetHotspotsLayer() const { return GetLayerAt(0); }
    CLayer* GetPrinterExtentsLayer() const { return GetLayerAt(2); }
    const std::vector<std::unique_ptr<CPageItem>>& GetItems() const { return m_items; }
    CPageItem* GetFirstItem(int& position) const;
    CPageItem* GetNextItem(int& position) const;
    CPageItem* GetLastItem(int& position) const;
    CPageItem* GetPrevItem(int& position) const;
    CPageItem* AppendItem(std::unique_ptr<CPageItem> item);
    CPageItem* InsertItemAfter(const CPageItem* after, std::unique_ptr<CPageItem> item);  // null: at the end
    void DeleteItemAt(int index);
    void RemoveItem(const CPageItem* item);
    void DeleteItems();
    int SwapItems(int a, int b);
    // Removes the items that are only shown (a compare overlay), here and on every child page.
    void DropTransientItems();
    CLayer* AddLayer(const std::string& name, bool visible, int flags);
    CLayer* AddLayerCopy(const CLayer& source, const std::string& prefix);
    CPageImage* AddImageItem(const std::string& file, int colour, bool visible, int flags);
    CPageImage* InsertImageItemAfter(const CPageItem* item, const std::string& file, int colour,
                                     bool visible);
    int CountImageItems() const;
    int CountMarkupLayers() const;
    int CountMarkupEntities() const;
    bool HasMarkupEntities() const;
    CLayer* FindLayerByName(const std::string& text, bool exact = true) const;
    bool HasEquivalentLayer(const CPageItem& item) const;
    CEntity* GetPrintAreaEntity() const;

    // Active layer.
    CLayer* GetActiveLayer() const;
    CLayer* GetStoredActiveLayer() const { return m_activeLayer; }  // even when it has a password
    void SetActiveLayer(CLayer* layer);
    CLayer* FindDefaultLayer(bool fromEnd) const;

    // Tree. A position is a child node; null designates no entry (what refused operations return).
    CPageNode* GetParent() const { return m_parent; }
    const ChildList& GetChildPages() const { return m_children; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CPageNode* GetFirstChild(CPageNode*& position) const;
    CPageNode* GetNextChild(CPageNode*& position) const;
    CPageNode* FindChildPosition(const CPageNode* child) const;
    CPageNode* GetPositionInParent() const { return m_parent ? const_cast<CPageNode*>(this) : nullptr; }
    CPageNode* GetPreviousSibling() const;
    CPageNode* GetNextSibling() const;
    int CountDescendants() const;
    bool IsAncestorOf(const CPageNode* node) const;
    // Puts the children in the given order (each a child of this node, each once); children left out
    // keep their order after them.
    void ArrangeChildren(const std::vector<CPageNode*>& order);

    // Inserts before this node, as its first or last child, or after it. On success the page is taken
    // over and its position returned; a refused insertion returns null and leaves the page with the caller.
    CPageNode* InsertPage(std::unique_ptr<CPageNode>& page, int mode);
    CPageNode* InsertPage(CPageNode*& position, std::unique_ptr<CPageNode>& page, int mode);
    CPageNode* InsertNewPage(CPageNode*& position, int kind, const std::string& title, int mode);
    // Moves this node with its subtree next to or below target (the document's root when null).
    // Refused (null) for a target inside the moved subtree, an unknown mode, or before/after a root.
    CPageNode* MoveTo(CPageNode* target, int mode);
    // Brings the pages of another document file in as one folder; the second form takes an already
    // loaded document, which is left without a root.
    CPageNode* InsertDocumentPages(CPageNode*& position, const std::string& path, int mode);
    CPageNode* InsertDocumentPages(CPageNode*& position, CDocumentModel& loaded, int mode);
    // Takes the node out of its parent (or out of its document when it is the root) and hands over
    // its ownership; null when neither held it.
    std::unique_ptr<CPageNode> DetachFromParent();
    // Detaches and deletes a node held by a parent or a document; a free node is left to its holder.
    void RemoveAndDelete();
    void DeleteChildren();
    int SetDocumentRecursive(CDocumentModel* document);

    // Passwords (exact comparison).
    int AddPassword(const std::string& text);
    int FindPassword(const std::string& text) const;  // 1-based, 0 when absent
    std::string GetPassword(int i) const;
    int GetPasswordCount() const { return static_cast<int>(m_passwords.size()); }
    int RemovePassword(const std::string& text);
    int ClearPasswords();

    // Image file and title.
    std::string GetImageFile(bool stripSuffix) const;
    void SetImageFile(const std::string& text, bool updateDigest);
    std::string GetItemImagePath(int i, bool stripSuffix, int flag) const;
    static std::string StripPageSuffix(const std::string& text);
    std::string GetDisplayTitle(bool withImageName) const;

    // Image digest (all zero: none).
    const unsigned char* GetImageDigest() const { return m_imageDigest; }
    void SetImageDigest(const unsigned char* bytes);
    bool IsImageDigestEmpty() const;
    // Stores the SHA-1 of the image file; false (the digest cleared) when the file cannot be read.
    bool UpdateImageDigest();
    // 1 equal, -1 different, 0 when the file cannot be read.
    int CompareImageDigest() const;
    static std::string DigestToString(const unsigned char* bytes);

    // Signature hash records ("IH" image, "DH" data), owned by the page.
    CDigestRecord* GetHashRecordIH() const { return m_imageHashRecord.get(); }
    CDigestRecord* GetHashRecordDH() const { return m_dataHashRecord.get(); }
    CDigestRecord* CreateHashRecordIH();  // the existing one when there is one
    CDigestRecord* CreateHashRecordDH();
    void DeleteHashRecords();

    // Entities of all layers.
    void RotateEntities(double c, double s, const CVector3& centre = {});
    void ScaleEntities(const CVector3& factors, const CVector3& centre);
    void TranslateEntities(const CVector3& offset);
    void DivideEntitiesByResolution();
    // Rescales every entity by newScale / scale; refused (false) for a scale that is zero, negative
    // or not finite, old or new.
    bool ChangeScale(double newScale);
    CEntity* FindNoteBySummary(const std::string& text) const;
    void CollectNoteReplies(const CEntity* note, std::vector<CEntity*>& list) const;
    int GetMaxNoteNumber() const;
    int GetLayerSignatureState() const;
    void AddSignature(const CSignatureFields& record);
    CEntity* CreateHotspotEntity(int type);

    // Hotspot actions of the document that jump to this page. Only the page an action targets lists
    // it, so each action knows its place in the list: adding, finding and removing it cost the same
    // however many actions jump here, and a list of thousands needs no allocation per action.
    void AddIncomingLink(CActionBlock* action);
    void RemoveIncomingLink(CActionBlock* action);
    bool HasIncomingLink(const CActionBlock* action) const;
    const std::vector<CActionBlock*>& GetIncomingLinks() const { return m_incomingLinks; }
    void ReserveIncomingLinks(std::size_t more) { m_incomingLinks.reserve(m_incomingLinks.size() + more); }
    void RelinkIncomingLinks(std::vector<CActionBlock*>& list);

private:
    friend class CDocumentModel;
    CPageNode* InsertChild(ChildList::iterator where, std::unique_ptr<CPageNode> page);
    std::unique_ptr<CPageNode> TakeFromParent();
    void NoteTreeChanged() const;
    void TurnIntoFolder();
    void CountItem(const CPageItem& item, int delta);

    unsigned char m_imageDigest[20] = {};
    int m_kind;  // beside the digest: no padding after either
    std::unique_ptr<CDigestRecord> m_imageHashRecord;
    std::unique_ptr<CDigestRecord> m_dataHashRecord;
    std::string m_title;
    std::vector<std::string> m_passwords;
    int m_indent = 1;
    int m_rotation = 0;
    int m_reserved1 = 0;
    int m_reserved2 = 0;
    int m_layerCount = 0;
    int m_imageCount = 0;
    int m_imageSize = 0;
    bool m_entitiesInPixels = false;
    bool m_usePageScale = false;
    bool m_dsFlag = false;
    bool m_shpFlag = false;
    CLayer* m_activeLayer = nullptr;
    double m_scale = 1.0;
    double m_imageResolution = -1.0;
    std::vector<CVector3> m_mapOutline;
    std::string m_linearUnit = "Inches";
    std::string m_secondaryLinearUnit = "Inches";
    std::string m_areaUnit = "Sq. Inches";
    std::string m_secondaryAreaUnit = "Sq. Inches";
    double m_primaryConversion = 1.0;
    double m_secondaryConversion = 1.0;
    double m_primarySecondaryConversion = 1.0;
    bool m_useOwnColours = false;
    int m_backgroundColour = 0xFFFFFF;
    int m_foregroundColour = 0;
    // Null until set: a large document's pages mostly have none (128 bytes a page).
    std::unique_ptr<CExternalCoordinates> m_externalCoordinates;
    // What a walk of the tree reads of each page, kept together: one cache line per page.
    std::uint32_t m_id = kNoPageId;
    int m_nextEntityId = 1;  // beside the id: no padding after either
    CPageNode* m_parent = nullptr;
    ChildList::iterator m_selfInParent;  // valid while m_parent is set
    CDocumentModel* m_document = nullptr;
    ChildList m_children;
    std::vector<std::unique_ptr<CPageItem>> m_items;
    std::unique_ptr<CPageAttachment> m_viewData;
    CEntity* m_lastAddedEntity = nullptr;
    std::vector<CActionBlock*> m_incomingLinks;
};

// The application data of a page; null for a null page or without a factory.
inline CPageAttachment* AppData(const CPageNode* page) {
    return page ? page->GetViewData() : nullptr;
}
