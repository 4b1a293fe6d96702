/*
 * Keeps a page layer's entities, its default attributes and the digest of its content. The layer
 * owns its entities, and each one points back to the layer; the page also remembers its newest
 * entity, so adding and deleting here must keep that pointer in step. Attributes are read from one
 * shared set of defaults until a setter gives the layer its own. Methods that alter the layer call
 * NoteMarkupChange first, even when the call then turns out to change nothing. ComputeDigest walks
 * name, attributes and entities in a fixed order, and CompareContent builds on it.
 */
#include "model/library/Layer.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/ErrorCodes.h"
#include "foundation/security/DigestFeed.h"
#include "foundation/security/DigestRecord.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/PageNode.h"

// The integers are indexed by attribute id itself, so the slots of ids kept elsewhere stay 0. The
// doubles are indexed by id minus 16: id 18 is size[2], which starts at 1.5.
struct CLayer::Attributes {
    int ints[28] = {};  // integer attributes by id (7-15, 22-27)
    double size[4] = {0.25, 0.25, 1.5, 0.25};
    std::string fontName = "Arial";
    std::string password;
    Attributes() {
        ints[kAttrFillColor] = 0xDFFFFF;
        ints[kAttrLineColor] = 0xFF;
        ints[kAttrTextColor] = 0xFF;
        ints[kAttrTextBackground] = 0xFFFFFF;
        ints[kAttrSymbolColor] = 0xFF0000;
        ints[kAttrLineStyle] = 0;
        ints[kAttrLineWidth] = 2;
        ints[kAttrJustification] = 3;
        ints[kAttrSymbol] = 0;
        ints[kAttrHighlightColor] = 0x0866FFFF;
        ints[kAttrHighlightSize] = kDefaultHighlightSize;
        ints[kAttrArrowType] = 0x40000087;
        ints[kAttrArrowColor] = 0xFF;
        ints[kAttrArrowSize] = 300;
        ints[kAttrNoteColor] = 0x00A0FFFF;
    }
};

// The shared defaults are const and built on first use; a write has to go through OwnAttr, or it
// would reach every layer without its own set.
const CLayer::Attributes& CLayer::Attr() const {
    static const Attributes defaults;
    return m_attr ? *m_attr : defaults;
}

// A new set starts with the same defaults, so setting one attribute leaves what the others read
// unchanged.
CLayer::Attributes& CLayer::OwnAttr() {
    if (!m_attr) m_attr = std::make_unique<Attributes>();
    return *m_attr;
}

CLayer::CLayer(std::string name, bool visible, int flags)
    : CPageItem(std::move(name), visible, kLayerItem, flags) {}

CLayer::CLayer(const CLayer& other) : CPageItem(std::string(), false, kLayerItem, 0) {
    Assign(other);
}

// The page clears its own pointers when it lets an item go; a copy still naming its source's page may
// outlive that page, so the destructor does not look at it.
CLayer::~CLayer() {
    // Destroys the entities while the signature and attributes still exist; left to the order of
    // the members, they would go last.
    m_entities.clear();
}

std::unique_ptr<CPageItem> CLayer::Clone() const {
    return std::make_unique<CLayer>(*this);
}

// The test for self-assignment must come before the deletion, or a layer assigned to itself would
// lose its entities.
void CLayer::Assign(const CLayer& source) {
    NoteMarkupChange();
    if (&source == this) return;
    // Must run before the base assignment replaces the page pointer, so that the old page, not the
    // source's, drops its pointer to an entity deleted here.
    DeleteAllEntities();
    CPageItem::operator=(source);  // name, visible, kind, page, flags
    for (int i = 0; i < 7; ++i) m_flag[i] = source.m_flag[i];
    // A source on the defaults leaves this layer on them too, so copying does not use up the
    // saving.
    m_attr = source.m_attr ? std::make_unique<Attributes>(*source.m_attr) : nullptr;
    CopySignatureFrom(source);
    for (const auto& entity : source.m_entities) {
        auto copy = std::make_unique<CEntity>(*entity);
        copy->SetLayer(this);
        AddEntity(std::move(copy));
    }
}

// Running out of memory surfaces as the library's own error code rather than as bad_alloc.
CEntity* CLayer::NewEntity(int type) {
    NoteMarkupChange();
    try {
        return AddEntity(std::make_unique<CEntity>(type));
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
}

// The entity must not be null, as it is used without a test. Its back pointer is set here, so
// callers need not do it.
CEntity* CLayer::AddEntity(std::unique_ptr<CEntity> entity) {
    NoteMarkupChange();
    CEntity* added = entity.get();
    added->SetLayer(this);
    added->EnsureId();
    if (m_page) {
        added->SetCreationScale(m_page->GetScale());
        // A copy still being built names its source's page; it is not that page's newest entity.
        if (m_page->FindItemIndex(this) >= 0) m_page->SetLastAddedEntity(added);
    }
    // The raw pointer taken above stays valid: the move hands over ownership without moving the
    // entity, and so does later growth of the vector.
    m_entities.push_back(std::move(entity));
    return added;
}

std::unique_ptr<CEntity> CLayer::RemoveEntity(CEntity* entity) {
    NoteMarkupChange();
    for (auto it = m_entities.begin(); it != m_entities.end(); ++it) {
        if (it->get() != entity) continue;
        // The page must forget the entity here, since the caller may destroy it as soon as it is
        // handed over.
        if (m_page && m_page->GetLastAddedEntity() == entity) m_page->SetLastAddedEntity(nullptr);
        std::unique_ptr<CEntity> taken = std::move(*it);
        m_entities.erase(it);
        return taken;
    }
    return nullptr;
}

void CLayer::DeleteAllEntities() {
    NoteMarkupChange();
    // Asks the newest entity for its layer, so this has to happen before the entities are
    // destroyed. A newest entity in another layer is left alone.
    if (m_page && m_page->GetLastAddedEntity() && m_page->GetLastAddedEntity()->GetLayer() == this)
        m_page->SetLastAddedEntity(nullptr);
    m_entities.clear();
}

CEntity* CLayer::GetEntity(int i) const {
    return i >= 0 && i < GetEntityCount() ? m_entities[static_cast<std::size_t>(i)].get() : nullptr;
}

// Compares addresses and never looks inside the entity passed in.
bool CLayer::HoldsEntity(const CEntity* entity) const {
    for (const auto& e : m_entities)
        if (e.get() == entity) return true;
    return false;
}

CEntity* CLayer::GetFirstEntity(int& position) const {
    position = 0;
    return GetEntity(position);
}

// The cursor stops at the count. With three entities it goes 0, 1, 2, 3 and then stays at 3,
// returning null; GetPrevEntity from there returns the last entity.
CEntity* CLayer::GetNextEntity(int& position) const {
    if (position < GetEntityCount()) ++position;
    return GetEntity(position);
}

// On an empty layer the cursor becomes -1 and the result is null.
CEntity* CLayer::GetLastEntity(int& position) const {
    position = GetEntityCount() - 1;
    return GetEntity(position);
}

CEntity* CLayer::GetPrevEntity(int& position) const {
    // Stops at -1, one before the first entity, so a following GetNextEntity starts again at 0.
    if (position >= 0) --position;
    return GetEntity(position);
}

// Counts from 1 and counts just entities of the type: n = 2 gives the second one in drawing order.
// An n of 0 finds nothing.
CEntity* CLayer::FindEntityOfType(int type, int n) const {
    for (const auto& e : m_entities)
        if (e->GetType() == type && --n == 0) return e.get();
    return nullptr;
}

CEntity* CLayer::FindNoteBySummary(const std::string& text) const {
    for (const auto& e : m_entities)
        if (e->GetType() == kNote && e->GetNoteSummary() == text) return e.get();
    return nullptr;
}

// A reply is tied to its note by text: its reference text must equal the note's summary. Two notes
// with the same summary therefore collect the same replies. Matches are appended, and what the
// list already holds is kept.
void CLayer::CollectNoteReplies(const CEntity* note, std::vector<CEntity*>& list) const {
    if (!note) return;
    const std::string summary = note->GetNoteSummary();
    for (const auto& e : m_entities) {
        if (e->GetType() != kNoteReply) continue;
        const auto* action = static_cast<const CActionBlock*>(e->GetBlock(kActionBlock));
        if (action && action->GetReferenceText() == summary) list.push_back(e.get());
    }
}

int CLayer::GetMaxNoteNumber() const {
    int largest = 0;
    for (const auto& e : m_entities) {
        if (e->GetType() != kNote) continue;
        const auto* text = static_cast<const CTextBlock*>(e->GetBlock(kTextBlock));
        if (!text) continue;
        // The number is what follows the last dash: "A-3-12" gives 12. Text after the dash that
        // does not start with a number reads as 0, so it never raises the result, and a layer
        // without numbered notes returns 0.
        const std::size_t dash = text->GetText().rfind('-');
        if (dash == std::string::npos) continue;
        const int n = std::atoi(text->GetText().c_str() + dash + 1);
        if (n > largest) largest = n;
    }
    return largest;
}

void CLayer::MoveEntities(double dx, double dy, double dz) {
    NoteMarkupChange();
    for (auto& e : m_entities) e->MoveBy(dx, dy, dz);
}

void CLayer::RotateEntities(double c, double s, double a3, double a4, double a5, double a6) {
    NoteMarkupChange();
    for (auto& e : m_entities) e->RotateBy(c, s, a3, a4, a5, a6);
}

void CLayer::ScaleEntities(double sx, double sy, double sz, double cx, double cy, double cz) {
    NoteMarkupChange();
    for (auto& e : m_entities) e->ScaleBy(sx, sy, sz, cx, cy, cz);
}

void CLayer::DivideEntitiesBy(double divisor) {
    NoteMarkupChange();
    for (auto& e : m_entities) e->DivideBy(divisor);
}

// Together with IsStyleId this covers the integer ids exactly once. Despite the name it also
// admits the arrow type (24) and arrow size (26), which therefore go through the colour accessors;
// the highlight size (23) goes through the style ones.
bool CLayer::IsColorId(int id) {
    return (id >= 7 && id <= 11) || id == 22 || (id >= 24 && id <= 27);
}
bool CLayer::IsStyleId(int id) {
    return (id >= 12 && id <= 15) || id == 23;
}

void CLayer::SetFlagAttribute(int id, bool value) {
    NoteMarkupChange();
    if (id >= 0 && id <= 6) m_flag[id] = value;
}
bool CLayer::GetFlagAttribute(int id) const {
    return id >= 0 && id <= 6 ? m_flag[id] : false;
}
void CLayer::SetColorAttribute(int id, int value) {
    NoteMarkupChange();
    // The id is tested before OwnAttr is called, so a wrong id does not cost the layer its own
    // set.
    if (IsColorId(id)) OwnAttr().ints[id] = value;
}
int CLayer::GetColorAttribute(int id) const {
    return IsColorId(id) ? Attr().ints[id] : 0;
}
void CLayer::SetStyleAttribute(int id, int value) {
    NoteMarkupChange();
    if (IsStyleId(id)) OwnAttr().ints[id] = value;
}
int CLayer::GetStyleAttribute(int id) const {
    return IsStyleId(id) ? Attr().ints[id] : 0;
}
void CLayer::SetSizeAttribute(int id, double value) {
    NoteMarkupChange();
    if (id >= 16 && id <= 19) OwnAttr().size[id - 16] = value;
}
double CLayer::GetSizeAttribute(int id) const {
    return id >= 16 && id <= 19 ? Attr().size[id - 16] : 0.0;
}
void CLayer::SetTextAttribute(int id, const std::string& value) {
    NoteMarkupChange();
    if (id == kAttrFontName) OwnAttr().fontName = value;
    if (id == kAttrPassword) OwnAttr().password = value;
}
std::string CLayer::GetTextAttribute(int id) const {
    if (id == kAttrFontName) return Attr().fontName;
    if (id == kAttrPassword) return Attr().password;
    return {};
}
// Looks at the layer's own set alone, since the defaults carry no password.
bool CLayer::HasPassword() const {
    return m_attr && !m_attr->password.empty();
}

// Appends the page index of the item with the same name, then looks again. If "Notes" is also the
// name of item 2 it becomes "Notes-2", and if item 4 has that name, "Notes-2-4". Returns whether
// the name changed; without a page it stays as it is.
bool CLayer::MakeNameUnique() {
    NoteMarkupChange();
    if (!m_page) return false;
    bool changed = false;
    // At most ten suffixes are added; the name is not compared again after the tenth.
    for (int suffixes = 0; suffixes < 10;) {
        int equal = -1;
        for (int i = 0; i < m_page->GetItemCount(); ++i) {
            const CPageItem* item = m_page->GetItem(i);
            if (item != this && item->GetName() == m_name) {
                equal = i;
                break;
            }
        }
        if (equal < 0) return changed;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%d", equal);
        m_name += suffix;
        changed = true;
        ++suffixes;
    }
    return true;
}

// Gives -1 without a page, and also for a copy that names its source's page but is not yet in it.
int CLayer::GetIndexInPage() const {
    return m_page ? m_page->FindItemIndex(this) : -1;
}

// Points the hotspots of a layer copied from another document at pages of this one, matching pages
// by image file. Without a document of its own the layer is left untouched.
void CLayer::RelinkActionTargets(const CLayer& sourceLayer) {
    CDocumentModel* here = m_page ? m_page->GetDocument() : nullptr;
    if (!here) return;
    const CDocumentModel* source = sourceLayer.GetPage() ? sourceLayer.GetPage()->GetDocument() : nullptr;
    for (auto& entity : m_entities) {
        if (!entity->IsHotspot()) continue;
        auto* action = static_cast<CActionBlock*>(entity->GetBlock(kActionBlock));
        if (!action) continue;
        // Read before SetTargetPage is called, because the value still refers to the source
        // document.
        const int value = action->GetActionValue();
        // Type 1 holds a page index in the source document: 3 means its page at index 3, whose
        // image file is then looked up here. The action ends as type 2, so a second run treats its
        // value as a page id and not as an index.
        if (action->GetActionType() == 1) {
            const CPageNode* sourcePage = source ? source->GetPageByIndex(value) : nullptr;
            action->SetTargetPage(sourcePage ? here->FindPageByImageFile(sourcePage->GetImageFile(false))
                                             : nullptr);
            action->SetActionType(2);
        } else if (action->GetActionType() == 2) {
            // Type 2 holds a page id. An id found in this document is used directly; otherwise the
            // source page with that id is matched by image file, and without a match the target is
            // null.
            CPageNode* target = here->FindPageById(static_cast<std::uint32_t>(value));
            if (!target) {
                const CPageNode* sourcePage =
                    source ? source->FindPageById(static_cast<std::uint32_t>(value)) : nullptr;
                target = sourcePage ? here->FindPageByImageFile(sourcePage->GetImageFile(false)) : nullptr;
            }
            action->SetTargetPage(target);
        }
    }
}

void CLayer::ComputeDigest(unsigned char digest[20]) const {
    CSha1 sha;
    HashString(sha, m_name);
    const Attributes& attr = Attr();
    for (bool f : m_flag) HashInt32(sha, f);
    // Stops at id 15, so the highlight, arrow and note defaults (22 to 27) can change without
    // altering the digest.
    for (int id = 7; id <= 15; ++id) HashInt32(sha, static_cast<std::uint32_t>(attr.ints[id]));
    for (double d : attr.size) HashInt64(sha, d);
    HashString(sha, attr.fontName);
    HashInt32(sha, static_cast<std::uint32_t>(m_entities.size()));
    for (const auto& e : m_entities)
        if (!e->IsNotSaved()) e->AddToDigest(sha);
    sha.Final();
    sha.CopyDigest(digest);
}

// Computes both digests afresh and returns what the record's Compare makes of them. The name is
// part of the digest, so layers with equal entities but different names do not match.
int CLayer::CompareContent(const CLayer& other) const {
    unsigned char mine[20], theirs[20];
    ComputeDigest(mine);
    other.ComputeDigest(theirs);
    CDigestRecord record;
    record.SetBytes(mine);
    return record.Compare(theirs);
}
