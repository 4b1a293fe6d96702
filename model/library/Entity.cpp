/*
 * Keeps the property blocks of one markup object and the links its action blocks hold with their
 * target pages. The entity owns its blocks in order; new ones enter through AddBlock, which also
 * registers an action with its target page when the entity's layer lies on a page. Removal goes
 * through UnlinkAction first, so a page's incoming links lose the action before it is destroyed. A
 * cached pointer to the first action block has to follow each of these changes. The changing
 * methods call NoteMarkupChange before their own checks, so it is called even when nothing changes
 * in the end.
 */
#include "model/library/Entity.h"

#include <new>

#include "foundation/ErrorCodes.h"
#include "foundation/security/DigestFeed.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

CEntity::CEntity(int type) : m_type(type) {}

CEntity::CEntity(const CEntity& other) : m_type(other.m_type) {
    CopyFrom(other);
}

CEntity::~CEntity() {
    // The blocks are not simply left to the vector's destructor, because their actions must first
    // leave the link lists of their target pages.
    DeleteAllBlocks();
}

void CEntity::CopyFrom(const CEntity& source) {
    NoteMarkupChange();
    // Copying onto itself would otherwise delete the very blocks that are to be cloned.
    if (&source == this) return;
    DeleteAllBlocks();
    m_creationScale = source.m_creationScale;
    m_type = source.m_type;
    // Set before the blocks are cloned, since AddBlock looks at m_layer to decide whether to
    // register a cloned action with its target page. The id and the not-saved mark are not copied.
    m_layer = source.m_layer;
    for (const auto& block : source.m_blocks)
        if (auto copy = block->Clone()) AddBlock(std::move(copy));
}

CEntityBlock* CEntity::NewBlock(int kind) {
    NoteMarkupChange();
    std::unique_ptr<CEntityBlock> block;
    try {
        switch (kind) {
            case kPointListBlock:
                block = std::make_unique<CPointListBlock>();
                break;
            case kArrowBlock:
                block = std::make_unique<CArrowBlock>();
                break;
            case kTextBlock:
                block = std::make_unique<CTextBlock>();
                break;
            case kArcBlock:
                block = std::make_unique<CArcBlock>();
                break;
            case kActionBlock:
                block = std::make_unique<CActionBlock>();
                break;
            case kImageBlock:
                block = std::make_unique<CImageBlock>();
                break;
            case kAttachmentBlock:
                block = std::make_unique<CAttachmentBlock>();
                break;
            default:
                // This is no std::bad_alloc, so it passes the handler below and reaches the caller
                // as the error code.
                throw ZV_ERR_ARGUMENT;
        }
        // Inside the try block, so running out of memory while the block list grows is reported
        // with the same code as a failed block allocation.
        return AddBlock(std::move(block));
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
}

// The block must not be null. The returned pointer stays owned by the entity and is valid until
// the block is deleted.
CEntityBlock* CEntity::AddBlock(std::unique_ptr<CEntityBlock> block) {
    NoteMarkupChange();
    CEntityBlock* added = block.get();
    m_blocks.push_back(std::move(block));
    added->SetEntity(this);
    // Blocks are only appended, so an action already cached stays the first one.
    if (!m_firstAction && added->GetKind() == kActionBlock) m_firstAction = static_cast<CActionBlock*>(added);
    if (added->GetKind() == kActionBlock && m_layer && m_layer->GetPage()) {
        auto* action = static_cast<CActionBlock*>(added);
        // When resolving is deferred, the action is not linked here; the block itself has already
        // been added.
        if (action->ResolveTargetPageDeferred()) return added;
        if (!action->GetTargetPage()) action->ResolveTargetPage();
        if (CPageNode* target = action->GetTargetPage()) target->AddIncomingLink(action);
    }
    return added;
}

CEntityBlock* CEntity::GetBlock(int kind, int n) const {
    for (const auto& block : m_blocks) {
        const int k = block->GetKind();
        // The count goes down only on a match, because && stops early. With a point list, a text
        // and an arrow block, kind kPointListBlock and n = 2 gives the arrow: n drops to 1 at the
        // point list, stays at the text and reaches 0 at the arrow. An n of 0 or less finds
        // nothing.
        if ((k == kind || (kind == kPointListBlock && k == kArrowBlock)) && --n == 0) return block.get();
    }
    return nullptr;
}

CEntityBlock* CEntity::GetBlockAt(int i) const {
    return i >= 0 && i < GetBlockCount() ? m_blocks[static_cast<std::size_t>(i)].get() : nullptr;
}

CEntityBlock* CEntity::GetFirstBlock(int& position) const {
    position = 0;
    return GetBlockAt(position);
}

CEntityBlock* CEntity::GetNextBlock(int& position) const {
    // The position stops at the block count, so further calls after the end keep returning null.
    // With two blocks it runs 0, 1, 2 and then stays at 2.
    if (position < GetBlockCount()) ++position;
    return GetBlockAt(position);
}

void CEntity::UnlinkAction(CEntityBlock* block) {
    // Whatever the entity type: a registered action must not outlive its entry in the target's links.
    if (block->GetKind() != kActionBlock) return;
    auto* action = static_cast<CActionBlock*>(block);
    if (CPageNode* target = action->GetTargetPage()) target->RemoveIncomingLink(action);
}

void CEntity::DeleteBlock(CEntityBlock* block) {
    NoteMarkupChange();
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        if (it->get() != block) continue;
        // Must come before the erase, which destroys the block.
        UnlinkAction(block);
        m_blocks.erase(it);
        // Searched after the erase, so the result is the next action block still in the list, or
        // null.
        if (block == m_firstAction) m_firstAction = static_cast<CActionBlock*>(GetBlock(kActionBlock));
        return;
    }
}

void CEntity::DeleteAllBlocks() {
    NoteMarkupChange();
    for (auto& block : m_blocks) UnlinkAction(block.get());
    m_blocks.clear();
    m_firstAction = nullptr;
}

std::unique_ptr<CEntity> CEntity::DetachFromLayer() {
    NoteMarkupChange();
    if (!m_layer) return nullptr;
    CLayer* layer = m_layer;
    m_layer = nullptr;
    return layer->RemoveEntity(this);
}

bool CEntity::Delete() {
    NoteMarkupChange();
    // Checked before the replies are touched, so a note that its layer does not hold loses none of
    // them.
    if (!m_layer || !m_layer->HoldsEntity(this)) return false;
    if (m_type == kNote) {
        if (CPageNode* page = m_layer->GetPage()) {
            // Gathered into a separate list first, since each Delete below takes an entity out of
            // its layer.
            std::vector<CEntity*> replies;
            page->CollectNoteReplies(this, replies);
            for (CEntity* reply : replies) reply->Delete();
        }
    }
    // From here the local pointer owns this entity, so nothing after the return may use it.
    std::unique_ptr<CEntity> self = m_layer->RemoveEntity(this);
    return self != nullptr;  // destroyed here
}

void CEntity::EnsureId() {
    // An id of 0 or more is kept; without a page the id stays as it is.
    if (m_id < 0 && m_layer && m_layer->GetPage()) m_id = m_layer->GetPage()->NextEntityId(true);
}

int CEntity::GetLayerIndex() const {
    return m_layer ? m_layer->GetIndexInPage() : -1;
}

std::string CEntity::TypeName(int type) {
    static const char* const names[] = {"???",
                                        "Line",
                                        "Polyline",
                                        "Arc",
                                        "Text",
                                        "Point",
                                        "Symbol",
                                        "Note",
                                        "???",
                                        "Rectangle",
                                        "Rectangular Hotspot",
                                        "Round Hotspot",
                                        "Labeled Hotspot",
                                        "Polyline Hotspot",
                                        "Image Overlay",
                                        "Sketch",
                                        "Highlight",
                                        "Attachment",
                                        "Arrow"};
    return type >= 1 && type <= 18 ? names[type] : "???";
}

std::string CEntity::GetTypeName() const {
    return TypeName(m_type);
}

std::string CEntity::GetNoteSummary() const {
    if (m_type != kNote) return {};
    const auto* text = static_cast<const CTextBlock*>(GetBlock(kTextBlock));
    const auto* action = static_cast<const CActionBlock*>(GetBlock(kActionBlock));
    // The two separators are always written: a note with neither text nor action block gives ", ,
    // ".
    std::string summary = text ? text->GetText() : std::string();
    summary += ", ";
    if (action) summary += action->GetAuthor();
    summary += ", ";
    if (action) summary += action->GetDate();
    return summary;
}

int CEntity::GetShapeCode() const {
    const auto* text = static_cast<const CTextBlock*>(GetBlock(kTextBlock));
    if (text) {
        const int bg = text->GetBackgroundColor();
        // Tested before the sign, so a negative colour with bit 26 set, such as -1, gives -3 and
        // not -4.
        if (bg & (1 << 26)) return -3;
        if (bg < 0) return -4;
    }
    for (const auto& block : m_blocks) {
        const int k = block->GetKind();
        if (k != kPointListBlock && k != kArrowBlock) continue;
        const int style = static_cast<const CPointListBlock&>(*block).GetStyleWord();
        // With a text block only styles 5 to 7 count; without one, the first style other than -2
        // does. Point lists of style -2 and then 3 give 3 without text, but -1 with it.
        if (text ? (style >= 5 && style <= 7) : style != -2) return style;
    }
    return -1;
}

CPointListBlock* CEntity::GetShapeBlock(bool onlyBorder) const {
    for (const auto& block : m_blocks) {
        const int k = block->GetKind();
        if (k != kPointListBlock && k != kArrowBlock) continue;
        auto* list = static_cast<CPointListBlock*>(block.get());
        const int style = list->GetStyleWord();
        // Style -2 always qualifies, styles 5 to 7 only when onlyBorder is false; the first match
        // in block order wins.
        if (style == -2 || (!onlyBorder && style >= 5 && style <= 7)) return list;
    }
    return nullptr;
}

bool CEntity::IsHotspotNoteOrAttachment() const {
    return m_type == kNote || IsHotspot() || m_type == kAttachment;
}

void CEntity::MoveBy(double dx, double dy, double dz) {
    NoteMarkupChange();
    for (auto& b : m_blocks) b->MoveBy(dx, dy, dz);
}

void CEntity::RotateBy(double c, double s, double a3, double a4, double a5, double a6) {
    NoteMarkupChange();
    for (auto& b : m_blocks) b->RotateBy(c, s, a3, a4, a5, a6);
}

void CEntity::ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) {
    NoteMarkupChange();
    for (auto& b : m_blocks) b->ScaleBy(sx, sy, sz, cx, cy, cz);
}

void CEntity::NegateX() {
    NoteMarkupChange();
    for (auto& b : m_blocks) b->NegateX();
}

void CEntity::NegateY() {
    NoteMarkupChange();
    for (auto& b : m_blocks) b->NegateY();
}

void CEntity::DivideBy(double divisor) {
    NoteMarkupChange();
    const bool converts = m_type == kNote || IsHotspot() || m_type == kImageOverlay || m_type == kAttachment;
    if (!converts) return;
    for (auto& b : m_blocks) b->DivideBy(divisor);
}

void CEntity::AddToDigest(CSha1& digest) const {
    HashInt32(digest, static_cast<std::uint32_t>(m_type));
    HashInt64(digest, m_creationScale);
    // The block count goes in ahead of the blocks, which follow in list order, so reordering them
    // changes what is hashed. The id, the layer and the not-saved mark are not fed in here.
    HashInt32(digest, static_cast<std::uint32_t>(m_blocks.size()));
    for (const auto& b : m_blocks) HashEntityBlock(digest, *b);
}
