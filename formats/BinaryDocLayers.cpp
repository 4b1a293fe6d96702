// Layer, entity and property block records of the tagged binary format.
#include <cstring>

#include "formats/BinaryDocFormat.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

namespace {

// Converts the layers of a page between the document model and the byte stream, three levels deep:
// a layer holds entities and an entity holds blocks. ReadLayer and WriteLayer handle a layer's
// head and optional chunks, then pass its entities to ReadEntity and WriteEntity, which in turn
// call ReadBlock and WriteBlock. Counts stored ahead of entities, blocks and points drive the
// reading loops, so both directions must agree on the order and width of the fields. Layer
// attributes go through one table that serves both directions. An unexpected tag where the layout
// is fixed throws ZV_ERR_CORRUPT.
constexpr std::uint32_t TAG_Layr = MakeTag("Layr");
constexpr std::uint32_t TAG_Ents = MakeTag("Ents");
constexpr std::uint32_t TAG_Pas = MakeTag(".Pas");
constexpr std::uint32_t TAG_LDS = MakeTag(".LDS");
constexpr std::uint32_t TAG_Ent = MakeTag("Ent_");
// This tag has two roles: in the place of an entity it marks a record that ReadEntity drops, and
// inside an action block it introduces the reference text.
constexpr std::uint32_t TAG_HUO = MakeTag(".HUO");
constexpr std::uint32_t TAG_nSR = MakeTag("nSR_");
constexpr std::uint32_t TAG_PLIN = MakeTag("PLIN");
constexpr std::uint32_t TAG_PARO = MakeTag("PARO");
constexpr std::uint32_t TAG_TEXT = MakeTag("TEXT");
constexpr std::uint32_t TAG_CARC = MakeTag("CARC");
constexpr std::uint32_t TAG_HSA = MakeTag(".HSA");
constexpr std::uint32_t TAG_HSAC = MakeTag("HSAC");
constexpr std::uint32_t TAG_IMAG = MakeTag("IMAG");
constexpr std::uint32_t TAG_ATT = MakeTag(".ATT");

// The kind selects both the CLayer accessor and the stored form: Flag, Color and Style take four
// bytes, Size an eight-byte double and Text a string.
enum class AttrType { Flag, Color, Style, Size, Text };

// One row ties a chunk tag to a CLayer attribute. Reader and writer both walk the table, so a new
// row takes effect in both directions. Tags must stay unique, because the reader stops at the
// first match.
struct AttributeChunk {
    std::uint32_t tag;
    int id;
    AttrType type;
};

// In the order the writer writes them.
constexpr AttributeChunk kAttributeChunks[] = {
    {MakeTag(".bSA"), kAttrSaveAttributes, AttrType::Flag},
    {MakeTag(".ULA"), kAttrUseLayerAttributes, AttrType::Flag},
    {MakeTag(".bAS"), kAttrSymbolAutoSize, AttrType::Flag},
    {MakeTag(".bUF"), kAttrUnderForeground, AttrType::Flag},
    {MakeTag(".bDF"), kAttrFill, AttrType::Flag},
    {MakeTag(".bDL"), kAttrDrawLines, AttrType::Flag},
    {MakeTag(".bW="), kAttrWidthEqualsHeight, AttrType::Flag},
    {MakeTag(".crF"), kAttrFillColor, AttrType::Color},
    {MakeTag(".crL"), kAttrLineColor, AttrType::Color},
    {MakeTag(".crH"), kAttrHighlightColor, AttrType::Color},
    {MakeTag(".crN"), kAttrNoteColor, AttrType::Color},
    {MakeTag(".crT"), kAttrTextColor, AttrType::Color},
    {MakeTag(".crB"), kAttrTextBackground, AttrType::Color},
    {MakeTag(".crS"), kAttrSymbolColor, AttrType::Color},
    {MakeTag(".nLS"), kAttrLineStyle, AttrType::Style},
    {MakeTag(".nLW"), kAttrLineWidth, AttrType::Style},
    {MakeTag(".nHW"), kAttrHighlightSize, AttrType::Style},
    {MakeTag(".nJ_"), kAttrJustification, AttrType::Style},
    {MakeTag(".nS_"), kAttrSymbol, AttrType::Style},
    {MakeTag(".dTH"), kAttrTextHeight, AttrType::Size},
    {MakeTag(".dTW"), kAttrTextWidth, AttrType::Size},
    {MakeTag(".dTL"), kAttrLineSpacing, AttrType::Size},
    {MakeTag(".dSS"), kAttrSymbolSize, AttrType::Size},
    {MakeTag(".csF"), kAttrFontName, AttrType::Text},
    {MakeTag(".crA"), kAttrArrowColor, AttrType::Color},
    {MakeTag(".nAS"), kAttrArrowSize, AttrType::Color},
    {MakeTag(".nAT"), kAttrArrowType, AttrType::Color},
};

// What a reader leaves in an attribute the record does not mention: a new layer's value.
const CLayer& ReaderDefaults() {
    // Built on the first call and shared from then on, so comparing a whole table of attributes
    // does not construct a layer for each row.
    static const CLayer layer("", true, 0);
    return layer;
}

// Decides which chunks the writer may leave out. Sizes are compared exactly, so a text height that
// differs from the default by the smallest step is still written.
bool SameAsDefault(const CLayer* layer, const AttributeChunk& a) {
    const CLayer& d = ReaderDefaults();
    switch (a.type) {
        case AttrType::Flag:
            return layer->GetFlagAttribute(a.id) == d.GetFlagAttribute(a.id);
        case AttrType::Color:
            return layer->GetColorAttribute(a.id) == d.GetColorAttribute(a.id);
        case AttrType::Style:
            return layer->GetStyleAttribute(a.id) == d.GetStyleAttribute(a.id);
        case AttrType::Size:
            return layer->GetSizeAttribute(a.id) == d.GetSizeAttribute(a.id);
        case AttrType::Text:
            return layer->GetTextAttribute(a.id) == d.GetTextAttribute(a.id);
    }
    return true;
}

}  // namespace

// Reads one layer record into the page. The position matters as well as the name: up to position 2
// a record may stand for a built-in layer, while a layer called "Hotspots" at position 3 is added
// as an ordinary one.
void CBinaryDocFormat::ReadLayer(CPageNode* page, int position) {
    bool savedDigest = m_digestFlag;
    if (position == 2) m_digestFlag = false;  // the "Printer Extents" record is outside the digests

    std::uint32_t tag = ReadTag();
    // Chunks that IsOptionalTag accepts may stand ahead of the layer and are skipped by value;
    // another tag here means the stream is out of step.
    while (tag != TAG_Layr) {
        if (!IsOptionalTag(tag)) throw ZV_ERR_CORRUPT;
        SkipChunkValue();
        tag = ReadTag();
    }
    bool visible = ReadByte() != 0;
    std::string name = ReadText();

    CLayer* target = nullptr;
    bool foreground = false;
    if (position <= 2 && name == "Hotspots") {
        target = page->GetHotspotsLayer();
    } else if (position <= 2 && name == "Printer Extents") {
        target = page->GetPrinterExtentsLayer();
    } else if (position <= 2 && name == "Foreground") {
        // The foreground has no CLayer behind it, so target stays null and the visibility byte
        // just read is not applied to anything.
        foreground = true;
    }
    if (!target && !foreground) {
        target = page->AddLayer(name, visible, 0);
        if (!target) throw ZV_ERR_OUT_OF_MEMORY;
    }
    // A record without ".bSA" leaves the layer's own value: set for a new layer, clear for the
    // built-in ones.
    if (target) target->SetVisible(visible);

    if (foreground) {
        // A foreground record carries no attributes, password or signature: the entity chunk must
        // follow its name directly, as WriteForegroundLayer writes it.
        tag = ReadTag();
        if (tag != TAG_Ents) throw ZV_ERR_CORRUPT;
    } else {
        // The optional chunks may come in any order, since TAG_Ents alone ends the loop.
        for (tag = ReadTag(); tag != TAG_Ents; tag = ReadTag()) {
            if (tag == TAG_Pas) {
                target->SetTextAttribute(kAttrPassword, ReadText());
            } else if (tag == TAG_LDS) {
                // This word is read only to move past it; the signature's fields are read one by
                // one after it.
                ReadU32();
                CDigitalSignature* signature = target->CreateSignature(CSignatureFields{});
                if (!signature) throw ZV_ERR_OUT_OF_MEMORY;
                ReadSignatureFields(*signature);
            } else {
                // An unknown chunk is skipped by its value, which lets a file with additional
                // attributes still load. ReadLayerAttribute sets the flag only on a match, so it
                // has to start out false for each chunk.
                bool handled = false;
                ReadLayerAttribute(target, tag, handled);
                if (!handled) SkipChunkValue();
            }
        }
    }
    std::uint32_t entities = ReadU32();
    // With no layer to receive them, entities in a foreground record are an error. The check also
    // guarantees that ReadEntity gets a non-null layer in the loop below.
    if (!target && entities != 0) throw ZV_ERR_CORRUPT;
    for (std::uint32_t i = 0; i < entities; ++i) ReadEntity(target);
    m_digestFlag = savedDigest;
}

// Looks the tag up in the table and stores the value in the layer. If no row matches, nothing is
// consumed from the stream and handled is left as it was, so the caller must skip the value
// itself.
void CBinaryDocFormat::ReadLayerAttribute(CLayer* layer, std::uint32_t tag, bool& handled) {
    for (const AttributeChunk& a : kAttributeChunks) {
        if (a.tag != tag) continue;
        // Set before the length is checked, because a value of the wrong length is consumed here
        // too and the caller must not skip a second time.
        handled = true;
        if (a.type == AttrType::Text) {
            layer->SetTextAttribute(a.id, ReadText());
            return;
        }
        std::uint32_t length = ReadU32();
        std::uint32_t expected = a.type == AttrType::Size ? 8 : 4;
        // A length that does not suit the kind drops the value but keeps the stream in step: a
        // color chunk of 8 bytes is skipped whole and the layer keeps its present color.
        if (length != expected) {
            Skip(length);
            return;
        }
        switch (a.type) {
            case AttrType::Flag:
                layer->SetFlagAttribute(a.id, ReadU32() != 0);
                break;
            case AttrType::Color:
                layer->SetColorAttribute(a.id, ReadI32());
                break;
            case AttrType::Style:
                layer->SetStyleAttribute(a.id, ReadI32());
                break;
            case AttrType::Size:
                layer->SetSizeAttribute(a.id, ReadDouble());
                break;
            case AttrType::Text:
                break;
        }
        return;
    }
}

// Writes the attribute chunks that ReadLayerAttribute takes back. A value equal to that of a new
// layer is left out, because the reader starts from the same value.
void CBinaryDocFormat::WriteLayerAttributes(const CLayer* layer) {
    bool save = layer->GetFlagAttribute(kAttrSaveAttributes);
    // A user layer that does not save its attributes says so, or it would read back saving them.
    // Such a layer still keeps the attributes it has after ".bSA" 0. A built-in layer reads back
    // clear without the chunk, so it writes one only when there is something to keep.
    bool builtIn = layer->IsHotspotsLayer() || layer->IsPrinterExtents();
    if (!save && builtIn) {
        // The save flag itself does not count here: it is already known to be clear, which is what
        // a built-in layer has without the chunk.
        bool any = false;
        for (const AttributeChunk& a : kAttributeChunks)
            if (a.id != kAttrSaveAttributes && !SameAsDefault(layer, a)) any = true;
        if (!any) return;
    }
    for (const AttributeChunk& a : kAttributeChunks) {
        // Once this loop is reached, the save flag is written even at its default. A user layer
        // whose only change is a line width of 3 gets ".bSA", then ".nLW" with length 4 and value
        // 3.
        if (a.id != kAttrSaveAttributes && SameAsDefault(layer, a)) continue;
        WriteTag(a.tag);
        switch (a.type) {
            case AttrType::Flag:
                WriteU32(4);
                WriteU32(layer->GetFlagAttribute(a.id) ? 1 : 0);
                break;
            case AttrType::Color:
                WriteU32(4);
                WriteI32(layer->GetColorAttribute(a.id));
                break;
            case AttrType::Style:
                WriteU32(4);
                WriteI32(layer->GetStyleAttribute(a.id));
                break;
            case AttrType::Size:
                WriteU32(8);
                WriteDouble(layer->GetSizeAttribute(a.id));
                break;
            case AttrType::Text:
                WriteText(layer->GetTextAttribute(a.id));
                break;
        }
    }
}

// Writes one layer record in the order ReadLayer needs: visibility and name first, the optional
// chunks next, and the entities last, because their tag ends the chunk loop in the reader.
void CBinaryDocFormat::WriteLayer(CLayer* layer, int position, int itemPosition) {
    bool savedDigest = m_digestFlag;
    bool savedPage = m_pageDigestOn;
    // Mirrors ReadLayer, which clears the flag at the same position, so both directions leave the
    // same record out.
    if (position == 2) m_digestFlag = false;
    WriteTag(TAG_Layr);
    WriteByte(layer->IsVisible() ? 1 : 0);
    WriteText(layer->GetName());
    WriteLayerAttributes(layer);
    std::string password = layer->GetTextAttribute(kAttrPassword);
    // An empty password gets no chunk, so a layer without one has no trace of it in the record.
    if (!password.empty()) {
        WriteTag(TAG_Pas);
        WriteText(password);
    }
    if (const CDigitalSignature* signature = layer->GetSignature()) {
        WriteTag(TAG_LDS);
        WriteSignatureRecord(*signature);
    }
    WriteTag(TAG_Ents);
    // Entities marked as not saved must be left out of the count as well as the output, because
    // the reader expects exactly this many records. With five entities, two of them marked, the
    // count is 3 and three records follow.
    std::uint32_t kept = 0;
    for (const auto& entity : layer->GetEntities())
        if (!entity->IsNotSaved()) ++kept;
    WriteU32(kept);
    for (const auto& entity : layer->GetEntities())
        if (!entity->IsNotSaved()) WriteEntity(entity.get(), itemPosition + 1);
    // Both flags return to their values on entry, so nothing done for this layer carries over to
    // the next record.
    m_digestFlag = savedDigest;
    m_pageDigestOn = savedPage;
}

// Writes a layer record for the page image itself, taking the visibility from the item. The entity
// count must stay 0, since ReadLayer rejects a foreground with entities.
void CBinaryDocFormat::WriteForegroundLayer(const CPageImage* item) {
    WriteTag(TAG_Layr);
    WriteByte(item->IsVisible() ? 1 : 0);
    WriteText("Foreground");
    WriteTag(TAG_Ents);
    WriteU32(0);
}

// Reads one entity and its blocks into the layer, which must not be null. One call uses up one
// unit of the layer's entity count, even when it adds no entity.
void CBinaryDocFormat::ReadEntity(CLayer* layer) {
    std::uint32_t tag = ReadTag();
    if (tag == TAG_HUO) {
        ReadTextBytes();  // a record of older files that holds no entity
        return;
    }
    if (tag != TAG_Ent) throw ZV_ERR_CORRUPT;
    std::int32_t type = ReadI32();
    ReadU32();  // the layer's position, for information only
    double scale = ReadDouble();
    // The entity joins the layer before its blocks are read, so an error further on leaves it
    // there with only the blocks read so far.
    CEntity* entity = layer->NewEntity(type);
    if (!entity) throw ZV_ERR_OUT_OF_MEMORY;
    entity->SetCreationScale(scale);
    if (ReadTag() != TAG_nSR) throw ZV_ERR_CORRUPT;
    std::uint32_t blocks = ReadU32();
    for (std::uint32_t i = 0; i < blocks; ++i) ReadBlock(entity);
}

// Writes one entity in the fixed order ReadEntity expects. The position is the same for all
// entities of a layer, and the reader discards it.
void CBinaryDocFormat::WriteEntity(const CEntity* entity, int position) {
    WriteTag(TAG_Ent);
    WriteI32(entity->GetType());
    WriteI32(position);
    WriteDouble(entity->GetCreationScale());
    WriteTag(TAG_nSR);
    WriteU32(static_cast<std::uint32_t>(entity->GetBlockCount()));
    for (const auto& block : entity->GetBlocks()) WriteBlock(block.get());
}

namespace {

// Adds a block of the given kind to the entity and returns it as its concrete type. The kind and
// the template argument must belong together: a mismatch makes the cast give null and throws the
// same error as a failed creation.
template <class Block>
Block* NewBlockOf(CEntity* entity, int kind) {
    auto* block = dynamic_cast<Block*>(entity->NewBlock(kind));
    if (!block) throw ZV_ERR_OUT_OF_MEMORY;
    return block;
}

}  // namespace

// Reads one block, choosing its layout by the tag. The calls below follow the stored order of the
// fields, so moving a setter also moves its read and shifts everything after it; WriteBlock must
// change in step.
void CBinaryDocFormat::ReadBlock(CEntity* entity) {
    std::uint32_t tag = ReadTag();
    // An arrow is a point list with three more fields at the end, so both share this branch
    // through the point list type.
    if (tag == TAG_PLIN || tag == TAG_PARO) {
        auto* block = tag == TAG_PLIN ? NewBlockOf<CPointListBlock>(entity, kPointListBlock)
                                      : NewBlockOf<CArrowBlock>(entity, kArrowBlock);
        block->SetFilled(ReadU32() != 0);
        block->SetStroked(ReadU32() != 0);
        block->SetFillColor(ReadI32());
        block->SetStrokeColor(ReadI32());
        block->SetStyleWord(ReadI32());
        block->SetMarkerStyle(ReadI32());
        block->SetStrokeWidth(ReadDouble());
        std::uint32_t m = ReadU32();
        // Checked before anything is allocated: each point takes 24 bytes.
        RequireBytes(static_cast<std::uint64_t>(m) * 24);
        std::vector<CVector3>& points = block->GetPoints();
        points.resize(m);
        for (CVector3& p : points) p = ReadPoint();
        if (tag == TAG_PARO) {
            // The cast is valid because this tag made NewBlockOf create a CArrowBlock above.
            auto* arrow = static_cast<CArrowBlock*>(block);
            arrow->SetArrowType(ReadI32());
            arrow->SetArrowStyle(ReadI32());
            arrow->SetArrowSize(ReadDouble());
        }
    } else if (tag == TAG_TEXT) {
        auto* block = NewBlockOf<CTextBlock>(entity, kTextBlock);
        block->SetUpVector(ReadPoint());
        block->SetDirection(ReadPoint());
        block->SetAnchor(ReadPoint());
        for (int i = 0; i < 5; ++i) block->GetFrame()[i] = ReadPoint();
        block->SetCharHeight(ReadDouble());
        block->SetCharWidth(ReadDouble());
        block->SetLineSpacing(ReadDouble());
        block->SetJustification(ReadI32());
        block->SetForegroundColor(ReadI32());
        block->SetBackgroundColor(ReadI32());
        block->SetReserved1(ReadI32());
        block->SetReserved2(ReadI32());
        block->SetAngle(ReadI32());
        block->SetReserved3(ReadI32());
        block->SetWeight(ReadI32());
        // Flags take four bytes in the stream, and any nonzero value counts as set.
        block->SetBoxFlag(ReadU32() != 0);
        block->SetItalic(ReadU32() != 0);
        block->SetUnderline(ReadU32() != 0);
        block->SetStrikeOut(ReadU32() != 0);
        block->SetFontName(ReadText());
        block->SetText(ReadText());
    } else if (tag == TAG_CARC) {
        auto* block = NewBlockOf<CArcBlock>(entity, kArcBlock);
        // Two flags share one word: bit 1 is stroked and bit 2 is full circle, so 3 sets both. The
        // fill flag has a word of its own.
        std::uint32_t flags = ReadU32();
        block->SetStroked((flags & 1) != 0);
        block->SetFullCircle((flags & 2) != 0);
        block->SetFilled(ReadU32() != 0);
        block->SetStrokeColor(ReadI32());
        block->SetFillColor(ReadI32());
        block->SetStyleWord(ReadI32());
        block->SetStrokeWidth(ReadDouble());
        block->SetTolerance(ReadDouble());
        // Only parameters 2 to 4 are stored, and the index passed to SetArcParam starts at 2 to
        // match.
        for (int i = 2; i <= 4; ++i) block->SetArcParam(i, ReadDouble());
        block->SetFirstPoint(ReadPoint());
        block->SetSecondPoint(ReadPoint());
        block->SetThirdPoint(ReadPoint());
    } else if (tag == TAG_HSA || tag == TAG_HSAC) {
        auto* block = NewBlockOf<CActionBlock>(entity, kActionBlock);
        block->SetZoomFlag(ReadU32() != 0);
        block->SetZoomCorner1(ReadPoint());
        block->SetZoomCorner2(ReadPoint());
        block->SetActionType(ReadI32());
        block->SetActionValue(ReadI32());
        block->SetDocumentFlag(ReadU32() != 0);
        block->SetDocumentPath(ReadText());
        block->SetCommandFlag(ReadU32() != 0);
        block->SetCommandText(ReadText());
        block->SetSoundFlag(ReadU32() != 0);
        block->SetSoundFile(ReadText());
        block->SetProgramCommand(ReadI32());
        // Only the ".HSA" form goes on with a tagged reference text. An "HSAC" record ends at the
        // program command, and looking for more would eat into the next record.
        if (tag == TAG_HSA) {
            if (ReadTag() != TAG_HUO) throw ZV_ERR_CORRUPT;
            block->SetReferenceText(ReadText());
        }
        // The block is handed to the model only after its fields are complete, so a record that
        // breaks off earlier is not registered. Without a model the block is still read.
        if (m_model) m_model->AddPendingAction(block);
    } else if (tag == TAG_IMAG) {
        NewBlockOf<CImageBlock>(entity, kImageBlock)->SetImageFile(ReadText());
    } else if (tag == TAG_ATT) {
        auto* block = NewBlockOf<CAttachmentBlock>(entity, kAttachmentBlock);
        ReadU32();  // the length of the rest; the fields say it again
        block->SetPosition(ReadPoint());
        block->SetAttachFlag(ReadU32() != 0);
        block->SetFileName(ReadText());
        std::uint32_t d = ReadU32();
        // The size comes from the stream, so it is checked against the available bytes before a
        // buffer of that size is allocated.
        RequireBytes(d);
        // SetData takes its size as an int, so a larger value would turn negative in the cast
        // below.
        if (d > 0x7FFFFFFFu) throw ZV_ERR_CORRUPT;
        std::vector<std::uint8_t> data(d);
        if (d) ReadBytes(data.data(), d);
        block->SetData(data.data(), static_cast<int>(d));
    } else {
        // Blocks have no common length field, so an unknown one cannot be stepped over the way an
        // unknown layer chunk can.
        throw ZV_ERR_CORRUPT;
    }
}

// Writes one block as ReadBlock expects it. GetKind decides both the tag and the static casts, so
// a block's kind must match its real class.
void CBinaryDocFormat::WriteBlock(const CEntityBlock* any) {
    switch (any->GetKind()) {
        case kPointListBlock:
        case kArrowBlock: {
            const auto* block = static_cast<const CPointListBlock*>(any);
            bool arrow = any->GetKind() == kArrowBlock;
            WriteTag(arrow ? TAG_PARO : TAG_PLIN);
            WriteU32(block->GetFill() ? 1 : 0);
            WriteU32(block->IsStroked() ? 1 : 0);
            WriteI32(block->GetFillColor());
            WriteI32(block->GetStrokeColor());
            WriteI32(block->GetStyleWord());
            WriteI32(block->GetMarkerStyle());
            WriteDouble(block->GetStrokeWidth());
            WriteU32(static_cast<std::uint32_t>(block->GetPoints().size()));
            for (const CVector3& p : block->GetPoints()) WritePoint(p);
            if (arrow) {
                const auto* a = static_cast<const CArrowBlock*>(any);
                WriteI32(a->GetArrowType());
                WriteI32(a->GetArrowStyle());
                WriteDouble(a->GetArrowSize());
            }
            break;
        }
        case kTextBlock: {
            const auto* block = static_cast<const CTextBlock*>(any);
            WriteTag(TAG_TEXT);
            WritePoint(block->GetUpVector());
            WritePoint(block->GetDirection());
            WritePoint(block->GetAnchor());
            for (int i = 0; i < 5; ++i) WritePoint(block->GetFrame()[i]);
            WriteDouble(block->GetCharHeight());
            WriteDouble(block->GetCharWidth());
            WriteDouble(block->GetLineSpacing());
            WriteI32(block->GetJustification());
            WriteI32(block->GetForegroundColor());
            WriteI32(block->GetBackgroundColor());
            WriteI32(block->GetReserved1());
            WriteI32(block->GetReserved2());
            WriteI32(block->GetAngle());
            WriteI32(block->GetReserved3());
            WriteI32(block->GetWeight());
            WriteU32(block->GetBoxFlag() ? 1 : 0);
            WriteU32(block->IsItalic() ? 1 : 0);
            WriteU32(block->IsUnderline() ? 1 : 0);
            WriteU32(block->IsStrikeOut() ? 1 : 0);
            WriteText(block->GetFontName());
            WriteText(block->GetText());
            break;
        }
        case kArcBlock: {
            const auto* block = static_cast<const CArcBlock*>(any);
            WriteTag(TAG_CARC);
            // Packs the two flags as ReadBlock unpacks them: a full circle without a stroke gives
            // 2.
            WriteU32((block->IsStroked() ? 1u : 0u) | (block->IsFullCircle() ? 2u : 0u));
            WriteU32(block->GetFill() ? 1 : 0);
            WriteI32(block->GetStrokeColor());
            WriteI32(block->GetFillColor());
            WriteI32(block->GetStyleWord());
            WriteDouble(block->GetStrokeWidth());
            WriteDouble(block->GetTolerance());
            for (int i = 2; i <= 4; ++i) WriteDouble(block->GetArcParam(i));
            WritePoint(block->GetFirstPoint());
            WritePoint(block->GetSecondPoint());
            WritePoint(block->GetThirdPoint());
            break;
        }
        case kActionBlock: {
            const auto* block = static_cast<const CActionBlock*>(any);
            // Action blocks go out in the ".HSA" form only, which obliges this case to end with
            // the reference tag and text, even if the text is empty.
            WriteTag(TAG_HSA);
            WriteU32(block->GetZoomFlag() ? 1 : 0);
            WritePoint(block->GetZoomCorner1());
            WritePoint(block->GetZoomCorner2());
            WriteI32(block->GetActionType());
            // With program command 4 the action value is replaced by 0, so a block holding command
            // 4 and value 17 reads back with value 0.
            WriteI32(block->GetProgramCommand() == 4 ? 0 : block->GetActionValue());
            WriteU32(block->GetDocumentFlag() ? 1 : 0);
            WriteText(block->GetDocumentPath());
            WriteU32(block->GetCommandFlag() ? 1 : 0);
            WriteText(block->GetCommandText());
            WriteU32(block->GetSoundFlag() ? 1 : 0);
            WriteText(block->GetSoundFile());
            WriteI32(block->GetProgramCommand());
            WriteTag(TAG_HUO);
            WriteText(block->GetReferenceText());
            break;
        }
        case kImageBlock:
            WriteTag(TAG_IMAG);
            WriteText(static_cast<const CImageBlock*>(any)->GetImageFile());
            break;
        case kAttachmentBlock: {
            const auto* block = static_cast<const CAttachmentBlock*>(any);
            // The sum covers the position (24), the flag (4), the name with its length (4 plus the
            // name), the data size (4) and the data. An 8-byte name with 100 bytes of data gives
            // 144.
            std::uint64_t rest = 24 + 4 + 4 + block->GetFileName().size() + 4 +
                                 static_cast<std::uint64_t>(block->GetDataSize());
            // The length field has 32 bits. Checking before the tag goes out means that a block
            // too large leaves no partial record of its own.
            if (rest > 0xFFFFFFFFu) throw ZV_ERR_ARGUMENT;
            WriteTag(TAG_ATT);
            WriteU32(static_cast<std::uint32_t>(rest));
            WritePoint(block->GetPosition());
            WriteU32(block->GetAttachFlag() ? 1 : 0);
            WriteText(block->GetFileName());
            WriteU32(static_cast<std::uint32_t>(block->GetDataSize()));
            if (block->GetDataSize() > 0)
                WriteBytes(block->GetData(), static_cast<std::size_t>(block->GetDataSize()));
            break;
        }
        default:
            // Thrown before anything of the block is written, although the entity's head and block
            // count are already in the stream.
            throw ZV_ERR_NOT_SUPPORTED;
    }
}
