/*
 * Holds what the block kinds share: the table of draw functions, the point arithmetic for turning
 * and scaling, and the feeding of a block into a SHA-1 digest. Drawing and digesting both go by
 * the block's kind number: Draw looks up a registered function, while AddToDigest passes to
 * HashEntityBlock, which casts to the class of that kind and feeds its fields one after another.
 * The draw table is the one piece of state here; it is shared by all blocks and must be filled
 * before a block can draw. The digest depends on the order and width of each value fed, so the
 * sequences below are a format in themselves.
 */
#include "model/library/EntityBlock.h"

#include <atomic>

#include "foundation/ErrorCodes.h"
#include "foundation/security/DigestFeed.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"

namespace {

// Indexed directly by kind, so slot 0 stays unused. The slots start out null, and being atomic
// they can be set and read from different threads.
std::atomic<BlockDrawHook> g_drawHooks[8];

void HashPoint(CSha1& d, const CVector3& p) {
    HashInt64(d, p.x);
    HashInt64(d, p.y);
    HashInt64(d, p.z);
}

// Also serves the arrow block, which feeds its own fields after these. The point count goes in
// ahead of the points, so the digest marks where a list of varying length ends.
void HashPointList(CSha1& d, const CPointListBlock& b) {
    HashInt32(d, b.GetFill());
    HashInt32(d, b.IsStroked());
    HashInt32(d, static_cast<std::uint32_t>(b.GetFillColor()));
    HashInt32(d, static_cast<std::uint32_t>(b.GetStrokeColor()));
    HashInt32(d, static_cast<std::uint32_t>(b.GetStyleWord()));
    HashInt32(d, static_cast<std::uint32_t>(b.GetMarkerStyle()));
    HashInt64(d, b.GetStrokeWidth());
    HashInt32(d, static_cast<std::uint32_t>(b.GetPointCount()));
    for (const CVector3& p : b.GetPoints()) HashPoint(d, p);
}

}  // namespace

const char* BlockKindTag(int kind) {
    // The empty entry at 0 lets kinds 1 to 7 index the table unshifted; a new kind needs an entry
    // here and a wider range test below.
    static const char* const tags[] = {"", "PLIN", "PARO", "TEXT", "CARC", ".HSA", "IMAG", ".ATT"};
    return kind >= 1 && kind <= 7 ? tags[kind] : "";
}

void SetBlockDrawHook(int kind, BlockDrawHook hook) {
    if (kind >= 1 && kind <= 7) g_drawHooks[kind] = hook;
}

BlockDrawHook GetBlockDrawHook(int kind) {
    return kind >= 1 && kind <= 7 ? g_drawHooks[kind].load() : nullptr;
}

// The function is read once into a local, so the null test and the call use the same pointer even
// if another thread replaces the hook in between.
void CEntityBlock::Draw(CDC* dc, CTW2View1* view) {
    if (BlockDrawHook hook = GetBlockDrawHook(GetKind())) hook(*this, dc, view);
}

void CEntityBlock::AddToDigest(CSha1& digest) const {
    HashEntityBlock(digest, *this);
}

CVector3 ScalePointAbout(const CVector3& p, double sx, double sy, double sz, double cx, double cy,
                         double cz) {
    // With the centre at the origin and one factor for all axes, the general formula reduces to a
    // plain scaling of the point. Otherwise each axis scales its distance from the centre: x = 10,
    // cx = 4 and sx = 0.5 give 4 + 6 * 0.5 = 7.
    if (cx == 0 && cy == 0 && cz == 0 && sx == sy && sx == sz) return p.Scale(sx);
    return {cx + (p.x - cx) * sx, cy + (p.y - cy) * sy, cz + (p.z - cz) * sz};
}

// Turns about the origin in the xy plane and keeps z. With c = 0 and s = 1 the point (1, 0) goes
// to (0, -1), so a positive sine turns clockwise when y points up.
CVector3 RotatePoint(const CVector3& p, double c, double s) {
    return {c * p.x + s * p.y, -s * p.x + c * p.y, p.z};
}

// The casts rely on GetKind matching the real class of the block. Adding, dropping or reordering a
// field in a case changes the digest of every block of that kind, and with it the digest of the
// layer that holds the block.
void HashEntityBlock(CSha1& d, const CEntityBlock& block) {
    switch (block.GetKind()) {
        case kPointListBlock:
            HashPointList(d, static_cast<const CPointListBlock&>(block));
            return;
        case kArrowBlock: {
            const auto& b = static_cast<const CArrowBlock&>(block);
            HashPointList(d, b);
            HashInt32(d, static_cast<std::uint32_t>(b.GetArrowType()));
            HashInt32(d, static_cast<std::uint32_t>(b.GetArrowStyle()));
            HashInt64(d, b.GetArrowSize());
            return;
        }
        case kTextBlock: {
            const auto& b = static_cast<const CTextBlock&>(block);
            HashPoint(d, b.GetUpVector());
            HashPoint(d, b.GetDirection());
            HashPoint(d, b.GetAnchor());
            HashInt64(d, b.GetCharHeight());
            HashInt64(d, b.GetCharWidth());
            HashInt64(d, b.GetLineSpacing());
            // The order inside the braces is the order of feeding, so it matters as much as the
            // order of the statements around it.
            for (int v : {b.GetJustification(), b.GetForegroundColor(), b.GetBackgroundColor(),
                          b.GetReserved1(), b.GetReserved2(), b.GetAngle(), b.GetReserved3(), b.GetWeight()})
                HashInt32(d, static_cast<std::uint32_t>(v));
            for (bool f : {b.GetBoxFlag(), b.IsItalic(), b.IsUnderline(), b.IsStrikeOut()}) HashInt32(d, f);
            HashString(d, b.GetFontName());
            HashString(d, b.GetText());
            return;
        }
        case kArcBlock: {
            const auto& b = static_cast<const CArcBlock&>(block);
            HashInt32(d, b.IsStroked());
            HashInt32(d, b.IsFullCircle());
            HashInt32(d, b.GetFill());
            HashInt32(d, static_cast<std::uint32_t>(b.GetStrokeColor()));
            HashInt32(d, static_cast<std::uint32_t>(b.GetFillColor()));
            HashInt32(d, static_cast<std::uint32_t>(b.GetStyleWord()));
            HashInt64(d, b.GetStrokeWidth());
            HashInt64(d, b.GetTolerance());
            for (int i = 2; i <= 4; ++i) HashInt64(d, b.GetArcParam(i));
            HashPoint(d, b.GetFirstPoint());
            HashPoint(d, b.GetSecondPoint());
            HashPoint(d, b.GetThirdPoint());
            return;
        }
        case kActionBlock: {
            const auto& b = static_cast<const CActionBlock&>(block);
            // A block without an entity counts as not belonging to a note.
            const bool note = b.GetEntity() && b.GetEntity()->GetType() == kNote;
            HashInt32(d, b.GetZoomFlag());
            HashPoint(d, b.GetZoomCorner1());
            HashPoint(d, b.GetZoomCorner2());
            HashInt32(d, static_cast<std::uint32_t>(b.GetActionType()));
            // For a note the action value is fed as 0, so a change to it leaves the digest alone:
            // a value of 12 goes in as 0 on a note and as 12 on another entity type. The field is
            // still fed, which keeps the sequence the same length for both.
            HashInt32(d, note ? 0u : static_cast<std::uint32_t>(b.GetActionValue()));
            HashInt32(d, b.GetDocumentFlag());
            HashString(d, b.GetDocumentPath());
            HashInt32(d, b.GetCommandFlag());
            HashString(d, b.GetCommandText());
            HashInt32(d, b.GetSoundFlag());
            HashString(d, b.GetSoundFile());
            HashInt32(d, static_cast<std::uint32_t>(b.GetProgramCommand()));
            HashString(d, b.GetReferenceText());
            return;
        }
        case kImageBlock: {
            const auto& b = static_cast<const CImageBlock&>(block);
            HashString(d, b.GetImageFile());
            // The file is fed as well as its stored name, so the digest can depend on the picture
            // itself. An empty path, which an empty name gives, leaves just the name.
            const std::string path = b.ResolveImagePath();
            if (!path.empty()) d.HashFile(path);
            return;
        }
        case kAttachmentBlock: {
            const auto& b = static_cast<const CAttachmentBlock&>(block);
            HashPoint(d, b.GetPosition());
            HashInt32(d, b.GetAttachFlag());
            HashString(d, b.GetFileName());
            HashInt32(d, static_cast<std::uint32_t>(b.GetDataSize()));
            // GetData returns null for an empty attachment, so the bytes are fed just when there
            // are some; the size before them tells the two cases apart.
            if (b.GetDataSize() > 0) HashBytes(d, b.GetData(), static_cast<std::size_t>(b.GetDataSize()));
            return;
        }
        default:
            throw ZV_ERR_NOT_SUPPORTED;
    }
}
