/*
 * Implements a page as a node of a tree that owns its child pages and its drawn items. The
 * constructor puts three items first, the hotspots layer, the foreground image and the printer
 * extents, and other methods count on those places. Pages move between trees as unique_ptr, while
 * parent link, own place, indent and document are kept in step by the insert and detach methods.
 * Item changes raise the markup revision; tree changes are reported to the document. Work on
 * entities is passed on to the layers.
 */
#include "model/library/PageNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

#include "foundation/ErrorCodes.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/Sha1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/LibraryLock.h"
#include "model/library/NativePath.h"
#include "model/library/PathParts.h"

namespace {
// Includes the hotspots layer, which IsUserLayer leaves out; the counting methods below differ by
// this choice.
bool IsMarkupLayer(const CPageItem& item) {
    return item.GetKind() == kLayerItem && !item.IsPrinterExtents();
}
bool IsUserLayer(const CPageItem& item) {
    return IsMarkupLayer(item) && !item.IsHotspotsLayer();
}
}  // namespace

// The order of the three calls fixes the item indexes 0, 1 and 2. AddLayer and AddImageItem turn a
// failed allocation into null, so it is thrown again here. The attachment is made last, when the
// page already has its items.
CPageNode::CPageNode(int kind, const std::string& title) : m_kind(kind), m_title(title) {
    CLayer* hotspots = AddLayer("Hotspots", true, kHotspotsItem);
    CPageImage* foreground = AddImageItem("", 0, true, kForegroundItem);
    CLayer* extents = AddLayer("Printer Extents", false, kPrinterExtentsItem);
    if (!hotspots || !foreground || !extents) throw ZV_ERR_OUT_OF_MEMORY;
    hotspots->SetFlagAttribute(kAttrSaveAttributes, false);
    extents->SetFlagAttribute(kAttrSaveAttributes, false);
    if (PageDataFactory factory = GetPageDataFactory()) m_viewData = factory(this);
}

// Allocates on first use; the const form below answers with a shared default object and leaves the
// page as it is.
CExternalCoordinates& CPageNode::GetExternalCoordinates() {
    if (!m_externalCoordinates) m_externalCoordinates = std::make_unique<CExternalCoordinates>();
    return *m_externalCoordinates;
}

const CExternalCoordinates& CPageNode::GetExternalCoordinates() const {
    static const CExternalCoordinates unset;
    return m_externalCoordinates ? *m_externalCoordinates : unset;
}

// Assign copies the children through this same constructor, so the whole subtree is copied before
// the outermost Finish runs. The id, the document and the place in a tree are not taken over.
CPageNode::CPageNode(const CPageNode& other) : m_kind(other.m_kind) {
    CDeferredTargetLinks links;
    Assign(other);
    links.Finish();
}

// The loop runs over m_incomingLinks itself, so DropTargetPage must not change that list. The raw
// pointers to a layer and an entity are cleared before the items that own them are destroyed, and
// the attachment goes last.
CPageNode::~CPageNode() {
    // Actions that jump here must not keep pointing at a page that is gone.
    for (CActionBlock* action : m_incomingLinks) action->DropTargetPage();
    m_incomingLinks.clear();
    m_imageHashRecord.reset();
    m_dataHashRecord.reset();
    m_activeLayer = nullptr;
    m_lastAddedEntity = nullptr;
    m_items.clear();
    m_children.clear();
    m_viewData.reset();
}

// The children of other are added after those already here. Assigning a page to itself only counts
// a change; going on would delete the very items to be copied.
CPageNode& CPageNode::Assign(const CPageNode& other) {
    NoteMarkupChange();
    if (&other == this) return *this;
    // A source at indent 0 passes on its children and the index of its active layer, but neither
    // its fields nor its items.
    if (other.m_indent != 0) {
        m_imageHashRecord.reset();
        m_dataHashRecord.reset();
        m_title = other.m_title;
        m_indent = other.m_indent;
        m_kind = other.m_kind;
        m_rotation = other.m_rotation;
        m_reserved1 = other.m_reserved1;
        m_reserved2 = other.m_reserved2;
        m_imageSize = other.m_imageSize;
        m_entitiesInPixels = other.m_entitiesInPixels;
        m_usePageScale = other.m_usePageScale;
        m_dsFlag = other.m_dsFlag;
        m_shpFlag = other.m_shpFlag;
        m_scale = other.m_scale;
        m_imageResolution = other.m_imageResolution;
        m_linearUnit = other.m_linearUnit;
        m_secondaryLinearUnit = other.m_secondaryLinearUnit;
        m_areaUnit = other.m_areaUnit;
        m_secondaryAreaUnit = other.m_secondaryAreaUnit;
        m_primaryConversion = other.m_primaryConversion;
        m_secondaryConversion = other.m_secondaryConversion;
        m_primarySecondaryConversion = other.m_primarySecondaryConversion;
        m_useOwnColours = other.m_useOwnColours;
        m_backgroundColour = other.m_backgroundColour;
        m_foregroundColour = other.m_foregroundColour;
        m_externalCoordinates = other.m_externalCoordinates
                                    ? std::make_unique<CExternalCoordinates>(*other.m_externalCoordinates)
                                    : nullptr;
        m_viewData.reset();
        if (other.m_viewData) m_viewData = other.m_viewData->Clone(this);
        DeleteItems();
        // Cloning in list order keeps the indexes equal on both pages, which the search for the
        // active layer below depends on. AppendItem sets the page of each clone to this one.
        for (const auto& item : other.m_items) AppendItem(item->Clone());
        // The copied entities keep their ids; new ones on this page must not repeat them.
        int highest = 0;
        for (const auto& item : m_items)
            if (item->GetKind() == kLayerItem)
                for (const auto& e : static_cast<const CLayer&>(*item).GetEntities())
                    highest = std::max(highest, e->GetId());
        // With copied ids up to 7, a counter at 3 rises to 8, while one at 12 stays.
        m_nextEntityId = std::max(m_nextEntityId, highest + 1);
    }
    // The active layer is carried over by index, because the pointer belongs to the other page.
    // GetLayerAt gives null when the place here is missing or holds an image.
    const int active = other.m_activeLayer ? other.FindItemIndex(other.m_activeLayer) : -1;
    m_activeLayer = active >= 0 ? GetLayerAt(active) : nullptr;
    for (const auto& child : other.m_children) {
        auto copy = std::make_unique<CPageNode>(*child);
        // InsertPage sets the child's parent, indent and document, and turns this page into a
        // folder kind.
        InsertPage(copy, kInsertLastChild);
    }
    return *this;
}

// Accepts null, so a caller can ask for a label without testing the page first.
const char* CPageNode::KindLabel(const CPageNode* page) {
    if (!page) return "none";
    switch (page->m_kind) {
        case kPageKind:
            return "Page";
        case kFolderKind:
            return "Folder";
        case kExternalDocumentKind: {
            // The page suffix is cut off first, or it would spoil the extension: "A.PDF;PG3" gives
            // ".PDF", which is then lowered for the comparison.
            std::string ext = CPathParts(page->GetImageFile(true)).extension;
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            return ext == ".pdf" ? "Adobe PDF" : "External Doc";
        }
        case kZemFolderKind:
            return "ZemFolder";
        case kPdfTiffPageKind:
            return "Zembrix PDF";
        case kExternalDocumentFolderKind:
            return "ExDocFolder";
        case kPdfTiffFolderKind:
            return "Zembrix PDF";
        default:
            return "unknown";
    }
}

// --- identifiers

std::uint32_t CPageNode::GetId() {
    // An id is given out on first request. A page without a document has nobody to allocate one
    // and keeps answering kNoPageId until it has.
    if (m_id == kNoPageId && m_document) m_document->AllocatePageId(this);
    return m_id;
}

// Tells the documents the old id along with the change, so m_id is saved before it is overwritten.
void CPageNode::SetId(std::uint32_t id) {
    const std::uint32_t old = m_id;
    m_id = id;
    if (m_document) m_document->NotePageIdChanged(this, old);
    const CPageNode* top = this;
    while (top->m_parent) top = top->m_parent;
    // The page's own document link can be null or differ from that of the tree it stands in. The
    // second document is told only if it really holds this tree as its root and was not told
    // above.
    if (top->m_document && top->m_document != m_document && top->m_document->GetRoot() == top)
        top->m_document->NotePageIdChanged(this, old);
}

// Without take this only looks at the next id and takes no lock. With take the old value is
// returned and the counter moves on, from 5 to 6 for example; the lock keeps two threads from
// getting the same id.
int CPageNode::NextEntityId(bool take) {
    if (!take) return m_nextEntityId;
    std::lock_guard<std::mutex> hold(LibraryLock());
    return m_nextEntityId++;
}

// Must run while the page is linked to its parent, since the climb to the top finds the document
// that owns the tree.
void CPageNode::NoteTreeChanged() const {
    if (m_document) m_document->NoteTreeChanged();
    const CPageNode* top = this;
    while (top->m_parent) top = top->m_parent;
    if (top->m_document && top->m_document != m_document && top->m_document->GetRoot() == top)
        top->m_document->NoteTreeChanged();
}

// --- items

CPageItem* CPageNode::GetItem(int i) const {
    // An index outside the list gives null, which is what ends the item walks below.
    return i >= 0 && i < GetItemCount() ? m_items[static_cast<std::size_t>(i)].get() : nullptr;
}

CLayer* CPageNode::GetLayerAt(int i) const {
    CPageItem* item = GetItem(i);
    return item && item->GetKind() == kLayerItem ? static_cast<CLayer*>(item) : nullptr;
}

// Compares addresses, not contents; -1 means that the item is not on this page, and null is never
// found.
int CPageNode::FindItemIndex(const CPageItem* item) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item) return static_cast<int>(i);
    return -1;
}

// The foreground image stands second, after the hotspots layer.
CPageImage* CPageNode::GetPageImage() const {
    CPageItem* item = GetItem(1);
    return item && item->GetKind() == kPageImageItem ? static_cast<CPageImage*>(item) : nullptr;
}

CPageItem* CPageNode::GetFirstItem(int& position) const {
    position = 0;
    return GetItem(position);
}

// The position stops at the item count, so further calls keep giving null and GetPrevItem from
// there gives the last item.
CPageItem* CPageNode::GetNextItem(int& position) const {
    if (position < GetItemCount()) ++position;
    return GetItem(position);
}

CPageItem* CPageNode::GetLastItem(int& position) const {
    position = GetItemCount() - 1;
    return GetItem(position);
}

// The position stops at -1, from where GetNextItem gives the first item.
CPageItem* CPageNode::GetPrevItem(int& position) const {
    if (position >= 0) --position;
    return GetItem(position);
}

// Whatever is not a page image counts as a layer. Each insertion passes 1 and each deletion -1, so
// that both counters match the list.
void CPageNode::CountItem(const CPageItem& item, int delta) {
    NoteMarkupChange();
    if (item.GetKind() == kPageImageItem)
        m_imageCount += delta;
    else
        m_layerCount += delta;
}

CPageItem* CPageNode::AppendItem(std::unique_ptr<CPageItem> item) {
    return InsertItemAfter(nullptr, std::move(item));
}

// A null or unknown after appends the item; after index 2, it goes to index 3. The returned
// pointer stays valid when the list grows, because the list holds owning pointers and not the
// items themselves.
CPageItem* CPageNode::InsertItemAfter(const CPageItem* after, std::unique_ptr<CPageItem> item) {
    if (!item) return nullptr;
    CPageItem* added = item.get();
    added->SetPage(this);
    CountItem(*added, 1);
    const int at = after ? FindItemIndex(after) : -1;
    if (at < 0)
        m_items.push_back(std::move(item));
    else
        m_items.insert(m_items.begin() + at + 1, std::move(item));
    return added;
}

// The pointers that lead into the item are cleared before the erase, which destroys it. The layer
// of the last added entity has to be asked for while that entity still exists.
void CPageNode::DeleteItemAt(int index) {
    CPageItem* item = GetItem(index);
    if (!item) return;
    CountItem(*item, -1);
    if (m_activeLayer == item) m_activeLayer = nullptr;
    if (m_lastAddedEntity && m_lastAddedEntity->GetLayer() == item) m_lastAddedEntity = nullptr;
    m_items.erase(m_items.begin() + index);
}

void CPageNode::RemoveItem(const CPageItem* item) {
    const int at = FindItemIndex(item);
    if (at >= 0) DeleteItemAt(at);
}

// Sets both counters to zero directly instead of counting down item by item.
void CPageNode::DeleteItems() {
    NoteMarkupChange();
    m_activeLayer = nullptr;
    m_lastAddedEntity = nullptr;
    m_items.clear();
    m_layerCount = 0;
    m_imageCount = 0;
}

// Gives 0 when swapped and -1 for a bad index. An index below 3 would move an item whose place
// GetPageImage and FindDefaultLayer rely on.
int CPageNode::SwapItems(int a, int b) {
    NoteMarkupChange();
    if (a < 0 || b < 0 || a >= GetItemCount() || b >= GetItemCount()) return -1;
    std::swap(m_items[static_cast<std::size_t>(a)], m_items[static_cast<std::size_t>(b)]);
    return 0;
}

// The page owns the new layer; the result is null when memory runs out.
CLayer* CPageNode::AddLayer(const std::string& name, bool visible, int flags) {
    try {
        return static_cast<CLayer*>(AppendItem(std::make_unique<CLayer>(name, visible, flags)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CLayer* CPageNode::AddLayerCopy(const CLayer& source, const std::string& prefix) {
    CLayer* layer = AddLayer("", true, 0);
    if (!layer) return nullptr;
    layer->Assign(source);
    // Set again after Assign, because the assignment of the base class copies the page pointer
    // along with the other fields.
    layer->SetPage(this);
    // The copies took their ids from the source's page; they belong to this page now.
    for (const auto& entity : layer->GetEntities()) {
        // Dropping the old id first makes EnsureId ask for a new one, and the layer must already
        // point to this page for that.
        entity->SetId(-1);
        entity->EnsureId();
    }
    layer->RelinkActionTargets(source);
    if (!prefix.empty()) layer->SetName(std::string(prefix).append(layer->GetName()));
    return layer;
}

CPageImage* CPageNode::AddImageItem(const std::string& file, int colour, bool visible, int flags) {
    try {
        auto image = std::make_unique<CPageImage>(file, colour, visible, flags);
        image->SetName((flags & kForegroundItem) ? "Foreground" : "Image");
        return static_cast<CPageImage*>(AppendItem(std::move(image)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// An item that is not on this page is refused here; InsertItemAfter alone would append the image
// instead.
CPageImage* CPageNode::InsertImageItemAfter(const CPageItem* item, const std::string& file, int colour,
                                            bool visible) {
    if (FindItemIndex(item) < 0) return nullptr;
    try {
        return static_cast<CPageImage*>(
            InsertItemAfter(item, std::make_unique<CPageImage>(file, colour, visible, 0)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Leaves out transient images, which m_imageCount includes.
int CPageNode::CountImageItems() const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const auto& i) {
        return i->GetKind() == kPageImageItem && !i->IsTransient();
    }));
}

int CPageNode::CountMarkupLayers() const {
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [](const auto& i) { return IsUserLayer(*i); }));
}

// Counts the hotspots layer too, unlike HasMarkupEntities. Two entities on that layer and none
// elsewhere give 2 here and false there.
int CPageNode::CountMarkupEntities() const {
    int count = 0;
    for (const auto& item : m_items)
        if (IsMarkupLayer(*item)) count += static_cast<const CLayer&>(*item).GetEntityCount();
    return count;
}

bool CPageNode::HasMarkupEntities() const {
    for (const auto& item : m_items)
        if (IsUserLayer(*item) && static_cast<const CLayer&>(*item).GetEntityCount() > 0) return true;
    return false;
}

// The name must match exactly, including case, and the first layer in list order wins. Empty text
// finds nothing, even if a layer has no name.
CLayer* CPageNode::FindLayerByName(const std::string& text, bool) const {
    if (text.empty()) return nullptr;
    for (const auto& item : m_items)
        if (item->GetKind() == kLayerItem && item->GetName() == text) return static_cast<CLayer*>(item.get());
    return nullptr;
}

// The foreground image and the printer extents count as present without a search; any other image
// counts as missing. A layer needs the same name here plus equal content, but two layers that both
// have a password are taken as equivalent without comparing what they hold.
bool CPageNode::HasEquivalentLayer(const CPageItem& item) const {
    if (item.IsForegroundImage() || item.IsPrinterExtents()) return true;
    if (item.GetKind() != kLayerItem) return false;
    const auto& layer = static_cast<const CLayer&>(item);
    for (const auto& mine : m_items) {
        if (!IsMarkupLayer(*mine) || mine->GetName() != layer.GetName()) continue;
        const auto& other = static_cast<const CLayer&>(*mine);
        if ((other.HasPassword() && layer.HasPassword()) || other.CompareContent(layer) == 1) return true;
    }
    return false;
}

// The print area is a rectangle on the printer extents layer; null when that layer or the
// rectangle is missing.
CEntity* CPageNode::GetPrintAreaEntity() const {
    CLayer* extents = GetPrinterExtentsLayer();
    return extents ? extents->FindEntityOfType(kRectangle, 1) : nullptr;
}

// --- active layer

CLayer* CPageNode::GetActiveLayer() const {
    // A layer that gets a password while active is hidden from callers, but the pointer stays, so
    // it is active again once the password is gone.
    return m_activeLayer && !m_activeLayer->HasPassword() ? m_activeLayer : nullptr;
}

// Null or a layer with a password selects the first usable layer instead, and null remains if
// there is none.
void CPageNode::SetActiveLayer(CLayer* layer) {
    NoteMarkupChange();
    m_activeLayer = layer && !layer->HasPassword() ? layer : FindDefaultLayer(false);
}

// Skips the three fixed items. With six items the loop looks at 3, 4, 5, or from the end at 5, 4,
// 3; with three or fewer it does not run. Images are passed over, as GetLayerAt gives null for
// them.
CLayer* CPageNode::FindDefaultLayer(bool fromEnd) const {
    const int count = GetItemCount();
    for (int k = 0; k < count - 3; ++k) {
        CLayer* layer = GetLayerAt(fromEnd ? count - 1 - k : 3 + k);
        if (layer && !layer->HasPassword()) return layer;
    }
    return nullptr;
}

// --- tree

CPageNode* CPageNode::GetFirstChild(CPageNode*& position) const {
    // The position in a child walk is the child page itself, so it must not be deleted before the
    // next step.
    position = m_children.empty() ? nullptr : m_children.front().get();
    return position;
}

CPageNode* CPageNode::GetNextChild(CPageNode*& position) const {
    // A page that has meanwhile moved to another parent ends the walk, instead of leading it into
    // the other list.
    if (position) position = position->m_parent == this ? position->GetNextSibling() : nullptr;
    return position;
}

CPageNode* CPageNode::FindChildPosition(const CPageNode* child) const {
    return child && child->m_parent == this ? const_cast<CPageNode*>(child) : nullptr;
}

// m_selfInParent has meaning only while m_parent is set, so the parent is tested first here and in
// GetNextSibling.
CPageNode* CPageNode::GetPreviousSibling() const {
    if (!m_parent || m_selfInParent == m_parent->m_children.begin()) return nullptr;
    return std::prev(m_selfInParent)->get();
}

CPageNode* CPageNode::GetNextSibling() const {
    if (!m_parent) return nullptr;
    auto next = std::next(m_selfInParent);
    return next == m_parent->m_children.end() ? nullptr : next->get();
}

// The page itself is not counted: two children, one of them with three of its own, give 1 + 3 + 1
// = 5.
int CPageNode::CountDescendants() const {
    int count = 0;
    for (const auto& child : m_children) count += 1 + child->CountDescendants();
    return count;
}

// Starts at the parent, so a page is not its own ancestor; null gives false.
bool CPageNode::IsAncestorOf(const CPageNode* node) const {
    for (const CPageNode* p = node ? node->m_parent : nullptr; p; p = p->m_parent)
        if (p == this) return true;
    return false;
}

// Called when a page gets a child. The folder kind keeps the family of the page's kind, and a page
// that is already a folder stays what it is.
void CPageNode::TurnIntoFolder() {
    if (m_kind == kZemFolderKind) return;  // already a folder, of its own kind
    if (m_kind == kExternalDocumentKind || m_kind == kExternalDocumentFolderKind)
        m_kind = kExternalDocumentFolderKind;
    else if (m_kind == kPdfTiffPageKind || m_kind == kPdfTiffFolderKind)
        m_kind = kPdfTiffFolderKind;
    else
        m_kind = kFolderKind;
}

// The parent and the place are stored before the change is reported, because NoteTreeChanged
// climbs through m_parent to find the document. The place must stay valid while siblings come and
// go.
CPageNode* CPageNode::InsertChild(ChildList::iterator where, std::unique_ptr<CPageNode> page) {
    CPageNode* added = page.get();
    added->m_parent = this;
    added->m_selfInParent = m_children.insert(where, std::move(page));
    added->NoteTreeChanged();
    return added;
}

// Reports the change while the page is still linked. The owner is moved out before the erase,
// which would otherwise delete this page. A page without a parent gives null.
std::unique_ptr<CPageNode> CPageNode::TakeFromParent() {
    if (!m_parent) return nullptr;
    NoteTreeChanged();
    std::unique_ptr<CPageNode> owned = std::move(*m_selfInParent);
    m_parent->m_children.erase(m_selfInParent);
    m_parent = nullptr;
    return owned;
}

// The caller's pointer is emptied only on success, so a refused page stays with the caller. A page
// cannot go below itself or its own descendant, which would close the tree into a ring. The
// sibling modes need a parent, so they fail on a root, and a page that still belongs to another
// document must be detached first.
CPageNode* CPageNode::InsertPage(std::unique_ptr<CPageNode>& page, int mode) {
    if (!page || page.get() == this || page->IsAncestorOf(this)) return nullptr;
    if (!m_parent && (mode == kInsertBefore || mode == kInsertAfter)) return nullptr;
    if (page->m_document && page->m_document != m_document) return nullptr;
    page->SetDocumentRecursive(m_document);
    // Null makes the page choose its default layer, whatever was active before.
    page->SetActiveLayer(nullptr);
    CPageNode* parent;
    ChildList::iterator where;
    switch (mode) {
        case kInsertBefore:
        case kInsertAfter:
            parent = m_parent;
            where = mode == kInsertBefore ? m_selfInParent : std::next(m_selfInParent);
            page->m_indent = m_indent;
            break;
        case kInsertFirstChild:
        case kInsertLastChild:
            parent = this;
            where = mode == kInsertFirstChild ? m_children.begin() : m_children.end();
            // A child lies one level deeper: below a page at indent 1 it gets 2, while a sibling
            // gets 1.
            page->m_indent = m_indent + 1;
            TurnIntoFolder();
            break;
        default:
            return nullptr;
    }
    // Once a document has a page, its initial page is at least 1.
    if (m_document && m_document->GetInitialPage() < 1) m_document->SetInitialPage(1);
    return parent->InsertChild(where, std::move(page));
}

CPageNode* CPageNode::InsertPage(CPageNode*& position, std::unique_ptr<CPageNode>& page, int mode) {
    position = InsertPage(page, mode);
    return position;
}

// Both a failed allocation and an error thrown by the page's constructor end as null. If
// InsertPage refuses the page, the local pointer deletes it. The id is allocated after the
// insertion, when the page knows its document.
CPageNode* CPageNode::InsertNewPage(CPageNode*& position, int kind, const std::string& title, int mode) {
    position = nullptr;
    try {
        auto page = std::make_unique<CPageNode>(kind, title);
        CPageNode* added = InsertPage(page, mode);
        if (added && added->m_document) added->m_document->AllocatePageId(added);
        position = added;
    } catch (const std::bad_alloc&) {
    } catch (ZV_ERR) {
    }
    return position;
}

// A null target means the root of the page's document, and the page then moves below it.
CPageNode* CPageNode::MoveTo(CPageNode* target, int mode) {
    if (!target) target = m_document ? m_document->GetRoot() : nullptr;
    // Everything is checked before the node leaves its place.
    if (!target || !m_parent || mode < kInsertBefore || mode > kInsertAfter) return nullptr;
    if (!target->m_parent && (mode == kInsertBefore || mode == kInsertAfter)) return nullptr;
    // Moving a page below itself or its own descendant would cut that part off from the tree.
    if (target == this || IsAncestorOf(target)) return nullptr;
    // From here until InsertChild, self is the only owner of this node, so no step between may
    // return early. The target's place is read after the removal, so it already describes the
    // shortened list.
    std::unique_ptr<CPageNode> self = TakeFromParent();
    SetDocumentRecursive(target->m_document);
    CPageNode* parent = target;
    ChildList::iterator where;
    if (mode == kInsertBefore || mode == kInsertAfter) {
        parent = target->m_parent;
        where = mode == kInsertBefore ? target->m_selfInParent : std::next(target->m_selfInParent);
        m_indent = target->m_indent;
    } else {
        where = mode == kInsertFirstChild ? target->m_children.begin() : target->m_children.end();
        m_indent = target->m_indent + 1;
        target->TurnIntoFolder();
    }
    return parent->InsertChild(where, std::move(self));
}

// Takes the whole page tree out of loaded, root included, and puts it here. The mode and parent
// are checked first, because loaded loses its root in the process.
CPageNode* CPageNode::InsertDocumentPages(CPageNode*& position, CDocumentModel& loaded, int mode) {
    position = nullptr;
    if (!loaded.GetRoot() || mode < kInsertBefore || mode > kInsertAfter) return nullptr;
    if (!m_parent && (mode == kInsertBefore || mode == kInsertAfter)) return nullptr;
    const std::uint32_t largest = m_document ? m_document->GetMaxPageId() : 1;
    // Moves the loaded ids above the ones in use: with a largest id of 10 and a smallest loaded id
    // of 1 the offset is 11, so the smallest becomes 12.
    loaded.OffsetPageIds(largest - loaded.GetMinPageId() + 2);
    // Detaching also clears the root's document link, without which InsertPage would refuse a page
    // of another document.
    std::unique_ptr<CPageNode> root = loaded.GetRoot()->DetachFromParent();
    position = InsertPage(root, mode);
    if (position) position->SetDocumentRecursive(m_document);
    return position;
}

// Runs from the end so that an erase does not shift the indexes still to be visited.
void CPageNode::DropTransientItems() {
    for (int i = GetItemCount() - 1; i >= 0; --i)
        if (m_items[static_cast<std::size_t>(i)]->IsTransient()) DeleteItemAt(i);
    for (const auto& child : m_children) child->DropTransientItems();
}

// Hands the page to the caller, whether a document held it as root or a parent held it as child;
// null means that neither did. Descendants keep their document link until SetDocumentRecursive is
// called.
std::unique_ptr<CPageNode> CPageNode::DetachFromParent() {
    // What is only shown on a page does not travel with it (into the undo history or elsewhere).
    DropTransientItems();
    std::unique_ptr<CPageNode> owned;
    // The root test needs m_document, so it comes before the link is cleared.
    if (m_document && m_document->GetRoot() == this) owned = m_document->ReleaseRoot();
    m_document = nullptr;
    // The own document link is already null here, so TakeFromParent reports the change through the
    // top of the tree.
    if (m_parent) owned = TakeFromParent();
    return owned;
}

// No member may be touched after the reset. A page that neither a document nor a parent holds is
// detached but not deleted.
void CPageNode::RemoveAndDelete() {
    std::unique_ptr<CPageNode> owned = DetachFromParent();
    owned.reset();  // this node is gone after this line when it was held
}

// A page without children reports no change.
void CPageNode::DeleteChildren() {
    if (m_children.empty()) return;
    NoteTreeChanged();
    m_children.clear();
}

// Gives the number of descendants updated, without the page itself.
int CPageNode::SetDocumentRecursive(CDocumentModel* document) {
    m_document = document;
    int count = 0;
    for (auto& child : m_children) count += 1 + child->SetDocumentRecursive(document);
    return count;
}

// --- passwords

int CPageNode::AddPassword(const std::string& text) {
    // A password already in the list is not added twice, so removing it once is enough.
    if (!FindPassword(text)) m_passwords.push_back(text);
    return GetPasswordCount();
}

// Gives the place counted from 1, so that 0 can mean "not found". The second password gives 2 here
// but is read with GetPassword(1).
int CPageNode::FindPassword(const std::string& text) const {
    for (std::size_t i = 0; i < m_passwords.size(); ++i)
        if (m_passwords[i] == text) return static_cast<int>(i) + 1;
    return 0;
}

std::string CPageNode::GetPassword(int i) const {
    return i >= 0 && i < GetPasswordCount() ? m_passwords[static_cast<std::size_t>(i)] : std::string();
}

// Returns how many are left; text that is not in the list changes nothing.
int CPageNode::RemovePassword(const std::string& text) {
    if (const int at = FindPassword(text)) m_passwords.erase(m_passwords.begin() + (at - 1));
    return GetPasswordCount();
}

int CPageNode::ClearPasswords() {
    m_passwords.clear();
    return 0;
}

// --- image file and title

std::string CPageNode::StripPageSuffix(const std::string& text) {
    // Cuts at the first ";PG": "plan.tif;PG3" becomes "plan.tif".
    const std::size_t at = text.find(";PG");
    return at == std::string::npos ? text : text.substr(0, at);
}

// The first image in list order decides, even if its name is empty; a page without images gives
// empty text.
std::string CPageNode::GetImageFile(bool stripSuffix) const {
    for (const auto& item : m_items) {
        if (item->GetKind() != kPageImageItem) continue;
        const std::string& file = static_cast<const CPageImage&>(*item).GetImageFileName();
        return stripSuffix ? StripPageSuffix(file) : file;
    }
    return {};
}

// Gives the same file to all images of the page. The digest is taken afterwards, since it reads
// the name just stored.
void CPageNode::SetImageFile(const std::string& text, bool updateDigest) {
    NoteMarkupChange();
    for (auto& item : m_items)
        if (item->GetKind() == kPageImageItem) static_cast<CPageImage&>(*item).SetImageFileName(text);
    if (updateDigest) UpdateImageDigest();
}

// The index only has to be in range; the name comes from GetImageFile whichever item it points to.
// Without a document the name is returned unresolved.
std::string CPageNode::GetItemImagePath(int i, bool stripSuffix, int flag) const {
    if (i < 0 || i >= GetItemCount()) return {};
    const std::string file = GetImageFile(stripSuffix);
    return m_document ? m_document->ResolveRelativePath(file, flag) : file;
}

// The title wins; without one, the image name is shown in angle brackets if asked for.
std::string CPageNode::GetDisplayTitle(bool withImageName) const {
    if (!m_title.empty()) return m_title;
    if (!withImageName) return {};
    std::string shown(1, '<');
    shown.append(CPathParts(GetImageFile(true)).name).push_back('>');
    return shown;
}

// --- digests

void CPageNode::SetImageDigest(const unsigned char* bytes) {
    // The caller must supply 20 readable bytes, the length of a SHA-1 digest.
    std::copy(bytes, bytes + 20, m_imageDigest);
}

// All zeros stand for "no digest", the state that UpdateImageDigest leaves when the file cannot be
// read.
bool CPageNode::IsImageDigestEmpty() const {
    return std::all_of(std::begin(m_imageDigest), std::end(m_imageDigest),
                       [](unsigned char b) { return b == 0; });
}

namespace {
// Writes to digest only on success. Without a model there is no document folder, so a relative
// path is taken from the working directory.
bool DigestImageFile(const std::string& path, const CDocumentModel* model, unsigned char* digest) {
    if (path.empty()) return false;
    CSha1 sha;
    if (!sha.HashFile(ResolveNativeFile(path, model ? model->GetPath() : std::string()))) return false;
    sha.Final();
    sha.CopyDigest(digest);
    return true;
}
}  // namespace

// Without a document nothing is touched, and a digest stored earlier stays.
bool CPageNode::UpdateImageDigest() {
    if (!m_document) return false;
    unsigned char digest[20];
    if (!DigestImageFile(GetItemImagePath(0, true, 0), m_document, digest)) {
        // A file that cannot be read has no digest, rather than the digest of nothing.
        std::fill(std::begin(m_imageDigest), std::end(m_imageDigest), 0);
        return false;
    }
    SetImageDigest(digest);
    return true;
}

// Gives 1 for the same content, -1 for different content and 0 when the file cannot be read, so a
// missing file is not reported as changed.
int CPageNode::CompareImageDigest() const {
    unsigned char digest[20];
    if (!DigestImageFile(GetItemImagePath(0, true, 0), m_document, digest)) return 0;
    return std::equal(digest, digest + 20, m_imageDigest) ? 1 : -1;
}

std::string CPageNode::DigestToString(const unsigned char* bytes) {
    // The result holds the raw bytes, not hexadecimal text. The length is passed because a zero
    // byte may occur anywhere in a digest.
    return std::string(reinterpret_cast<const char*>(bytes), 20);
}

// The record is made once and owned by the page; the pointer is good until DeleteHashRecords,
// Assign or the destructor drops it.
CDigestRecord* CPageNode::CreateHashRecordIH() {
    if (!m_imageHashRecord) m_imageHashRecord = std::make_unique<CDigestRecord>();
    return m_imageHashRecord.get();
}

CDigestRecord* CPageNode::CreateHashRecordDH() {
    if (!m_dataHashRecord) m_dataHashRecord = std::make_unique<CDigestRecord>();
    return m_dataHashRecord.get();
}

void CPageNode::DeleteHashRecords() {
    m_imageHashRecord.reset();
    m_dataHashRecord.reset();
}

// --- entities of all layers

void CPageNode::RotateEntities(double c, double s, const CVector3& centre) {
    // The hotspots and printer extents layers turn as well, so they keep their position relative
    // to the markup.
    for (auto& item : m_items)
        if (item->GetKind() == kLayerItem)
            static_cast<CLayer&>(*item).RotateEntities(c, s, centre.x, centre.y, centre.z, 0);
}

void CPageNode::ScaleEntities(const CVector3& factors, const CVector3& centre) {
    for (auto& item : m_items)
        if (item->GetKind() == kLayerItem)
            static_cast<CLayer&>(*item).ScaleEntities(factors.x, factors.y, factors.z, centre.x, centre.y,
                                                      centre.z);
}

void CPageNode::TranslateEntities(const CVector3& offset) {
    for (auto& item : m_items)
        if (item->GetKind() == kLayerItem)
            static_cast<CLayer&>(*item).MoveEntities(offset.x, offset.y, offset.z);
}

// Writing the test as !(x > 0) also stops a NaN, which x <= 0 would let through.
void CPageNode::DivideEntitiesByResolution() {
    // Before the image is loaded the resolution is -1: dividing would turn the page over.
    if (!(m_imageResolution > 0) || !std::isfinite(m_imageResolution)) return;
    for (auto& item : m_items)
        if (item->GetKind() == kLayerItem) static_cast<CLayer&>(*item).DivideEntitiesBy(m_imageResolution);
}

// Refuses a scale that is zero, negative, infinite or NaN on either side of the division. From 2
// to 5 the factor is 2.5: a point at (4, 0) goes to (10, 0), and an entity scale of 1 becomes 2.5.
bool CPageNode::ChangeScale(double newScale) {
    const auto usable = [](double s) { return std::isfinite(s) && s > 0; };
    if (!usable(newScale) || !usable(m_scale)) return false;
    if (newScale == m_scale) return true;
    const double f = newScale / m_scale;
    ScaleEntities({f, f, f}, {0, 0, 0});
    // An entity's own scale is in the same units per image inch as the page's: it follows, so that markup
    // drawn before a calibration or a unit change measures in the page's new scale and unit, and markup
    // made at a scale of its own keeps its proportion to the page.
    for (auto& item : m_items)
        if (item->GetKind() == kLayerItem)
            for (const auto& e : static_cast<CLayer&>(*item).GetEntities())
                if (e->GetCreationScale() > 0) e->SetCreationScale(e->GetCreationScale() * f);
    // Stored last, because the factor is made from the old scale.
    m_scale = newScale;
    return true;
}

// Layers are searched in list order, hotspots included, and the first match ends the search.
CEntity* CPageNode::FindNoteBySummary(const std::string& text) const {
    for (const auto& item : m_items)
        if (IsMarkupLayer(*item))
            if (CEntity* note = static_cast<const CLayer&>(*item).FindNoteBySummary(text)) return note;
    return nullptr;
}

// Appends to the list without clearing it, so one list can gather replies from several pages.
void CPageNode::CollectNoteReplies(const CEntity* note, std::vector<CEntity*>& list) const {
    for (const auto& item : m_items)
        if (IsMarkupLayer(*item)) static_cast<const CLayer&>(*item).CollectNoteReplies(note, list);
}

// Gives 0 when no layer reports a higher number.
int CPageNode::GetMaxNoteNumber() const {
    int largest = 0;
    for (const auto& item : m_items)
        if (IsMarkupLayer(*item))
            largest = std::max(largest, static_cast<const CLayer&>(*item).GetMaxNoteNumber());
    return largest;
}

// Stays at -2 until a layer gives 1 or -1. After that the lowest state counts, so 1, 1, -1 ends as
// -1, and one failed layer is enough to show on the page.
int CPageNode::GetLayerSignatureState() const {
    int result = -2;
    for (const auto& item : m_items) {
        if (!IsMarkupLayer(*item)) continue;
        const auto& layer = static_cast<const CLayer&>(*item);
        const int state = layer.GetSignature() ? layer.CheckSignatureDigest() : 0;
        if (result == -2) {
            if (state == 1 || state == -1) result = state;
        } else if (state < result) {
            result = state;
        }
    }
    return result;
}

// Throws for a type that is not a hotspot type or when no layer can be made.
CEntity* CPageNode::CreateHotspotEntity(int type) {
    if (!IsHotspotType(type)) throw ZV_ERR_ARGUMENT;
    CLayer* layer = GetActiveLayer();
    if (!layer) {
        char name[32];
        // The number is one more than the count of layers without the fixed ones: with two of them
        // the name is "HS~-Layer3".
        std::snprintf(name, sizeof name, "HS~-Layer%d", CountMarkupLayers() + 1);
        layer = AddLayer(name, true, 0);
        if (!layer) throw ZV_ERR_OUT_OF_MEMORY;
        // Made active so that the next hotspot lands on the same layer instead of making another.
        SetActiveLayer(layer);
    }
    return layer->NewEntity(type);
}

// m_linkSlot is the action's index in the list of the page it is linked to, so no search is
// needed. On another page the slot may be too large or belong to a different action, hence both
// tests.
bool CPageNode::HasIncomingLink(const CActionBlock* action) const {
    return action && action->m_linkSlot < m_incomingLinks.size() &&
           m_incomingLinks[action->m_linkSlot] == action;
}

void CPageNode::AddIncomingLink(CActionBlock* action) {
    // An action listed by a page it does not jump to could not be found there again to be removed.
    if (!action || action->GetTargetPage() != this || HasIncomingLink(action)) return;
    // The slot is the index the action is about to get, so it is read before the list grows.
    action->m_linkSlot = m_incomingLinks.size();
    m_incomingLinks.push_back(action);
}

void CPageNode::RemoveIncomingLink(CActionBlock* action) {
    if (!HasIncomingLink(action)) return;
    // The last action takes the place of the one removed.
    CActionBlock* last = m_incomingLinks.back();
    // Removing A from A, B, C leaves C, B, and the slot of C becomes 0. The order of the links is
    // not kept, but no other slot has to change. If the action is itself the last, it is only
    // popped.
    m_incomingLinks[action->m_linkSlot] = last;
    last->m_linkSlot = action->m_linkSlot;
    m_incomingLinks.pop_back();
}

// Collects, for this page and its descendants, the actions that jump to them from an entity whose
// page belongs to a document.
void CPageNode::RelinkIncomingLinks(std::vector<CActionBlock*>& list) {
    // Works on a copy, so that a change of m_incomingLinks during ResolveTargetPage cannot upset
    // the loop.
    const std::vector<CActionBlock*> links(m_incomingLinks.begin(), m_incomingLinks.end());
    for (CActionBlock* action : links) {
        if (!action->GetTargetPage()) action->ResolveTargetPage();
        // After resolving, an action may point to another page or to none; it is then left out
        // here.
        if (action->GetTargetPage() != this) continue;
        const CEntity* entity = action->GetEntity();
        const CLayer* layer = entity ? entity->GetLayer() : nullptr;
        const CPageNode* page = layer ? layer->GetPage() : nullptr;
        if (page && page->GetDocument()) list.push_back(action);
    }
    for (auto& child : m_children) child->RelinkIncomingLinks(list);
}
