// Writing ZEMML documents: one line per element with tab indentation, attributes in a fixed order, and only
// what the reader gives back the same, so that a document written, read and written again is the same file.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "formats/ZemmlFormat.h"
#include "foundation/LogFile.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/TextEncoding.h"

namespace {

// These flags sit in the top byte of a colour word, above its 24 colour bits. ColourAttribute
// writes just the low 24 bits, so a set flag reaches the file through Style.
constexpr unsigned kButtonBit = 0x80000000u;
constexpr unsigned kTransparentBit = 0x40000000u;
constexpr unsigned kDefaultBit = 0x20000000u;

// What a written real reads back as.
double AsWritten(double value) {
    const std::string text = CZemmlFormat::FormatDouble(value);
    double back = 0.0;
    // The scale 1.000004 is formatted as "1.00000" and comes back as exactly 1.0, so
    // WrittenDiffers reports no difference from 1.0 and WritePage leaves the attribute out.
    // 1.000006 becomes "1.00001" and is kept.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    static_cast<void>(end);
    return ec == std::errc() ? back : value;
}

// Differs as the reader will see it (a NaN differs from everything).
bool WrittenDiffers(double value, double reference) {
    return !(AsWritten(value) == reference);
}

// The count must not be negative: the cast would turn -1 into a huge size and append would throw.
// Callers pass 1 to 5.
void Tabs(std::string& out, int n) {
    out.append(static_cast<std::size_t>(n), '\t');
}

// The value goes in unescaped, so it must hold no quote or markup character. Fixed words, numbers
// and ids can come here directly; free text has to pass through TextAttribute.
void Attribute(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// Printable ASCII without the characters that need a reference: written as it is.
bool IsPlain(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Tabs, line breaks and bytes from 0x80 up count as not plain too, which sends them to
        // EscapeText, where the encoding is checked. An empty text is plain.
        if (c < 0x20 || c >= 0x80 || ch == '&' || ch == '"' || ch == '\'' || ch == '<' || ch == '>')
            return false;
    }
    return true;
}

void TextAttribute(std::string& out, const char* name, const std::string& value) {
    // Both routes give the same bytes for plain text, since EscapeText would copy it unchanged;
    // the short route just saves building a second string.
    if (!IsPlain(value)) return Attribute(out, name, CZemmlFormat::EscapeText(value));
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// A text as the reader gets it back: what the file cannot carry is gone. Conditions on texts are tested on
// this, so that a text that comes back empty is not written the first time either.
std::string AsRead(const std::string& text) {
    return CZemmlFormat::DecodeEntities(CZemmlFormat::EscapeText(text));
}

void IntAttribute(std::string& out, const char* name, int value) {
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
    // and its error code can be ignored.
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    static_cast<void>(ec);
    Attribute(out, name, std::string(buffer, end));
}

void RealAttribute(std::string& out, const char* name, double value) {
    out += ' ';
    out += name;
    out += "=\"";
    // The largest double has 309 digits before the point; with a sign, the point and five decimals
    // that makes 316 characters, which fits. The digits must stay the same as those of
    // FormatDouble, because AsWritten predicts through it what this attribute will read back as.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    if (ec == std::errc())
        out.append(buffer, end);
    else
        out += "0.00000";
    out += '"';
}

void ColourAttribute(std::string& out, const char* name, int word) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto w = static_cast<unsigned>(word);
    out += ' ';
    out += name;
    out += "=\"";
    // The low byte comes first and the top byte is dropped: 0x80FF8040 gives "4080ff". FormatColor
    // uses the same order.
    for (int shift : {0, 8, 16}) {
        out += kHex[(w >> (shift + 4)) & 15];
        out += kHex[(w >> shift) & 15];
    }
    out += '"';
}

// One style at most is written, and the first match wins: a word with both the transparent and the
// default bit set gives "transparent". With none of the three bits set there is no attribute at
// all.
void Style(std::string& out, int word) {
    const auto bits = static_cast<unsigned>(word);
    if (bits & kButtonBit)
        Attribute(out, "style", "button");
    else if (bits & kTransparentBit)
        Attribute(out, "style", "transparent");
    else if (bits & kDefaultBit)
        Attribute(out, "style", "default");
}

// "%d" of a value cut toward zero, held to the int range.
int Truncated(double v) {
    // Casting a NaN or an out-of-range double to int is undefined behaviour, so those cases are
    // settled before the cast. NaN gives 0, 3e9 gives 2147483647, and -2.7 reaches the cast and
    // gives -2.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A null result means the page kind has no word of its own; WritePage then leaves the "type"
// attribute out.
const char* PageTypeWord(const CPageNode& page) {
    switch (page.GetKind()) {
        case kFolderKind:
        case kZemFolderKind:  // a folder the format has no word for stays a folder, with its pages
            return "Folder";
        case kExternalDocumentKind:
            return "ExternalDocument";
        case kPdfTiffPageKind:
            return "PDF_TIFF";
        case kExternalDocumentFolderKind:
            return "ExternalDocumentFolder";
        case kPdfTiffFolderKind:
            return "PDF_TIFF_FOLDER";
        default:
            return nullptr;
    }
}

// Arrow blocks pass as well because they are point lists with extra fields, so callers may cast
// either kind to CPointListBlock. Null is accepted and gives false.
bool IsPointList(const CEntityBlock* b) {
    return b && (b->GetKind() == kPointListBlock || b->GetKind() == kArrowBlock);
}

// One list per thread, so writers on different threads do not overwrite each other's warnings.
// Format fills it as its last step, so a Format that throws leaves the list of the earlier run in
// place.
thread_local std::vector<std::string> g_lastWarnings;

}  // namespace

// The reference is to the calling thread's own list, and the next Format that completes on this
// thread replaces its contents. Copy the list if it must outlive that.
const std::vector<std::string>& LastZemmlWriteWarnings() {
    return g_lastWarnings;
}

std::string CZemmlFormat::EscapeText(std::string_view raw) {
    // Stored texts are UTF-8; bytes that are not are taken as Windows-1252, so the file is UTF-8 throughout.
    const std::string text = IsValidUtf8(raw) ? std::string(raw) : Utf8FromStoredText(raw);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        // U+FFFE and U+FFFF are not characters of XML 1.0 either.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // U+FFFE is EF BF BE and U+FFFF is EF BF BF, so masking the last bit of the third byte
            // matches both. Two bytes are skipped here and the loop's own step takes the third.
            i += 2;
            continue;
        }
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\n':
                // An XML parser turns a raw line break inside an attribute value into a space, so
                // a line feed goes out as a character reference, with the number 13.
                out += "&#13;";
                break;
            default:
                // XML 1.0 carries no other control character, not even as a reference: they are left out.
                if (c < 0x20 && ch != '\t' && ch != '\r') break;
                // The break above leaves the switch without appending. Bytes from 0x80 up do
                // arrive here, so the bytes of a multi-byte UTF-8 character are copied unchanged.
                out += ch;
        }
    }
    return out;
}

// std::to_chars ignores the locale, so the decimal separator is a point on every system. 0.1 gives
// "0.10000".
std::string CZemmlFormat::FormatDouble(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    if (ec != std::errc()) return "0.00000";
    return std::string(buffer, end);
}

std::string CZemmlFormat::FormatColor(int word) {
    // Six digits and the terminator need seven bytes. Each part is masked to one byte, so "%02x"
    // cannot print more than two digits.
    char buffer[8];
    const auto w = static_cast<unsigned>(word);
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF);
    return buffer;
}

std::string CZemmlFormat::FormatUnsigned(std::uint32_t value) {
    return std::to_string(value);
}

// The page is taken from m_writingPage, which WritePage sets, so the message names the page being
// written. A warning does not stop the writing; it goes to the log and into m_warnings, which
// Format hands on at the end.
void CZemmlFormat::Warn(const CEntity& entity, const char* why) {
    std::string page;
    if (m_writingPage) {
        page = m_writingPage->GetTitle();
        // A page without a title is named by its image file in angle brackets, so the message
        // still points to a page.
        if (page.empty()) page = "<" + m_writingPage->GetImageFile(true) + ">";
    }
    std::string text = "Not written: a " + entity.GetTypeName() + " on page \"" + page + "\": " + why;
    CLogFile::WriteLine(text.c_str());
    m_warnings.push_back(std::move(text));
}

void CZemmlFormat::Write(const char* path, CDocumentModel* model) {
    if (!path || !model) throw ZV_ERR_ARGUMENT;
    // This stands outside the try block: if the output cannot be started, the exception leaves
    // directly and AbandonOutput is not called.
    BeginOutput(path);
    try {
        // The whole document is built in memory before the first byte is written. A failure in
        // formatting, writing or committing abandons the output and passes the same exception on,
        // so CommitOutput is reached only after the full text went through WriteBytes.
        const std::string text = Format(model);
        WriteBytes(text.data(), text.size());
        CommitOutput();
    } catch (...) {
        AbandonOutput();
        throw;
    }
}

// Pages without an id, or with id 0 (which the format does not store), get a fresh one that no page has.
void CZemmlFormat::PrepareIds() {
    // All ids in use are gathered before any is given out; in a single pass a fresh id could clash
    // with that of a page further down the list.
    std::set<std::uint32_t> used;
    std::uint32_t largest = 0;
    for (CPageNode* page : m_pageList)
        if (page->PeekId() != kNoPageId && page->PeekId() != 0) {
            used.insert(page->PeekId());
            largest = std::max(largest, page->PeekId());
        }
    // With pages holding ids 5, none and 9 and a model counter of 7, the largest is 9, so next is
    // max(7, 10) = 10. The second page gets 10 and the counter is stored as 11.
    std::uint32_t next = std::max<std::uint32_t>(m_model->GetNextPageId(), largest + 1);
    bool changed = false;
    for (CPageNode* page : m_pageList) {
        if (page->PeekId() != kNoPageId && page->PeekId() != 0) continue;
        while (next == 0 || next == kNoPageId || used.count(next)) ++next;
        // This changes the model itself, so formatting a document is not a read-only operation.
        // The loop before it steps over 0, kNoPageId and used ids, which matters once the 32-bit
        // counter has wrapped round.
        page->SetId(next);
        used.insert(next++);
        changed = true;
    }
    // The counter is stored only if an id was given out, and not when it has just reached one of
    // the two values that cannot be an id.
    if (changed && next != 0 && next != kNoPageId) m_model->SetNextPageId(next);
}

std::string CZemmlFormat::Format(CDocumentModel* model) {
    if (!model) throw ZV_ERR_ARGUMENT;
    m_model = model;
    m_warnings.clear();
    m_pageList.clear();
    // The order matters: PrepareIds works on the page list, and WriteDocument needs every id
    // settled beforehand, because a jump on an early page may name a page that is written much
    // later.
    model->CollectPages(&m_pageList, nullptr);
    PrepareIds();
    std::string out;
    out.reserve(4096 + m_pageList.size() * 512);
    WriteDocument(out);
    g_lastWarnings = m_warnings;
    return out;
}

void CZemmlFormat::WriteDocument(std::string& out) {
    out += "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    out += "<ZEMML";
    Attribute(out, "version", "1.0");
    TextAttribute(out, "title", m_model->GetTitle());
    // A document with pages always opens one: -1 reads back as the first page.
    int initial = m_model->GetInitialPage();
    if (initial == -1 && !m_pageList.empty()) initial = 1;
    IntAttribute(out, "initial_page", initial);
    const int zoom = m_model->GetZoomState();
    // Any state other than 1 and 2 is written as "FitAll".
    Attribute(out, "zoom_state", zoom == 1 ? "FitWidth" : zoom == 2 ? "FitHeight" : "FitAll");
    TextAttribute(out, "print_banner", m_model->GetBanner());
    out += ">\n";
    // The root has no element of its own; its children are the top-level pages, at depth 1.
    // Without a root the document simply has no pages.
    if (CPageNode* root = m_model->GetRoot())
        for (const auto& child : root->GetChildPages()) WritePage(out, child.get(), 1);
    out += "</ZEMML>";
}

void CZemmlFormat::WritePage(std::string& out, CPageNode* page, int depth) {
    // Warn reads this, so it must be set before anything on the page is checked. The recursion for
    // child pages overwrites it, which is harmless because that runs after this page is finished.
    m_writingPage = page;
    const char* type = PageTypeWord(*page);
    // Page elements are not nested in the file. Each stands at one tab, and its place in the tree
    // is carried by the "indent" attribute alone, which is left out at depth 1.
    Tabs(out, 1);
    out += "<page";
    TextAttribute(out, "src", page->GetImageFile(false));
    if (!AsRead(page->GetTitle()).empty()) TextAttribute(out, "title", page->GetTitle());
    Attribute(out, "id", FormatUnsigned(page->PeekId()));
    if (page->GetRotation() != 0) IntAttribute(out, "rotate", page->GetRotation());
    if (depth >= 2) IntAttribute(out, "indent", depth);
    if (WrittenDiffers(page->GetScale(), 1.0)) RealAttribute(out, "scale", page->GetScale());
    // The mask keeps flag bits in the top byte from making a black foreground or a white
    // background look changed. Those two defaults are not written.
    if ((page->GetForegroundColor() & 0xFFFFFF) != 0)
        ColourAttribute(out, "color", page->GetForegroundColor());
    if ((page->GetBackgroundColor() & 0xFFFFFF) != 0xFFFFFF)
        ColourAttribute(out, "bkg", page->GetBackgroundColor());
    if (page->GetUseOwnColors()) Attribute(out, "use_page_color", "yes");
    const std::string uom = AsRead(page->GetLinearUnitName());
    if (!uom.empty() && uom != "Inches") TextAttribute(out, "uom", uom);
    if (type) Attribute(out, "type", type);
    out += ">\n";

    // The first image item is the page's "src"; every further one is an "image".
    bool first = true;
    for (const auto& item : page->GetItems()) {
        // Transient images are passed over before the count, so one at the front does not use up
        // the place of the first image. With three lasting images, the second and third get an
        // "image" element.
        if (item->GetKind() != kPageImageItem || item->IsTransient()) continue;
        if (first) {
            first = false;
            continue;
        }
        const auto& image = static_cast<const CPageImage&>(*item);
        Tabs(out, 2);
        out += "<image";
        TextAttribute(out, "src", image.GetImageFileName());
        ColourAttribute(out, "color", image.GetColor());
        out += " />\n";
    }
    // The Hotspots layer is recognised by position: it is item 0, provided that item is a layer.
    // Its hotspots are written straight into the page, without a "layer" element.
    const CPageItem* hotspotsItem = page->GetItemCount() > 0 ? page->GetItem(0) : nullptr;
    const bool hasHotspots = hotspotsItem && hotspotsItem->GetKind() == kLayerItem;
    if (hasHotspots)
        for (const auto& entity : static_cast<const CLayer&>(*hotspotsItem).GetEntities()) {
            if (!entity->IsHotspot()) {
                Warn(*entity, "only hotspots are kept on the Hotspots layer");
                continue;
            }
            WriteHotspot(out, *entity);
        }
    for (int i = 0; i < page->GetItemCount(); ++i) {
        const CPageItem* item = page->GetItem(i);
        // Item 0 is skipped only if it was already handled above as the Hotspots layer. Further
        // hotspot layers and the printer extents layer are left out without a warning.
        if (item->GetKind() != kLayerItem || (hasHotspots && i == 0)) continue;
        if (item->IsHotspotsLayer() || item->IsPrinterExtents()) continue;
        WriteLayer(out, static_cast<const CLayer&>(*item));
    }
    Tabs(out, 1);
    out += "</page>\n";

    // Only folder-like pages hold the pages after them one level deeper; the children of any other page
    // are written beside it, where the reader puts them.
    const int childDepth = page->IsFolderLike() ? depth + 1 : depth;
    // A folder at depth 1 gives its children indent 2. A page at depth 2 that is not folder-like
    // passes 2 on, so its children appear as its siblings.
    for (const auto& child : page->GetChildPages()) WritePage(out, child.get(), childDepth);
}

void CZemmlFormat::WriteHotspot(std::string& out, const CEntity& entity) {
    // A hotspot must have exactly two blocks, the shape first and the action second. With any
    // other count both pointers stay null and the check below fails.
    const CEntityBlock* shape = entity.GetBlockCount() == 2 ? entity.GetBlockAt(0) : nullptr;
    const CEntityBlock* action = entity.GetBlockCount() == 2 ? entity.GetBlockAt(1) : nullptr;
    bool fits = action && action->GetKind() == kActionBlock && shape;
    if (fits) {
        switch (entity.GetType()) {
            case kRectangularHotspot:
            case kPolylineHotspot:
                fits = IsPointList(shape);
                break;
            case kRoundHotspot:
                fits = shape->GetKind() == kArcBlock;
                break;
            case kLabeledHotspot:
                fits = shape->GetKind() == kTextBlock;
                break;
            default:
                fits = false;
        }
    }
    // The check is complete before the first character is written, so a rejected hotspot leaves no
    // half element. The unchecked casts further down rely on it too.
    if (!fits) {
        Warn(entity, "a hotspot needs its shape and its action");
        return;
    }
    Tabs(out, 2);
    out += "<hotspot>\n";
    switch (entity.GetType()) {
        case kRectangularHotspot: {
            const auto& b = static_cast<const CPointListBlock&>(*shape);
            // Points 0 and 2 serve as opposite corners: (1, 2) and (4, 6) give width 3 and height
            // 4. The differences keep their sign, so a rectangle drawn backwards has a negative
            // width or height.
            const CVector3 p0 = b.GetPoint(0);
            const CVector3 p2 = b.GetPoint(2);
            Tabs(out, 3);
            out += "<rect";
            RealAttribute(out, "xorg", p0.x);
            RealAttribute(out, "yorg", p0.y);
            RealAttribute(out, "width", p2.x - p0.x);
            RealAttribute(out, "height", p2.y - p0.y);
            ColourAttribute(out, "strokecolor", b.GetStrokeColor());
            ColourAttribute(out, "fillcolor", b.GetFillColor());
            Style(out, b.GetFillColor());
            out += " />\n";
            break;
        }
        case kRoundHotspot: {
            const auto& a = static_cast<const CArcBlock&>(*shape);
            // The third point is the centre and the first lies on the circle; the second is not
            // stored. Centre (0, 0, 0) and first point (3, 4, 0) give radius 5.
            const CVector3 c = a.GetThirdPoint();
            const CVector3 p = a.GetFirstPoint();
            const double radius =
                std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z));
            Tabs(out, 3);
            out += "<circle";
            RealAttribute(out, "xorg", c.x);
            RealAttribute(out, "yorg", c.y);
            RealAttribute(out, "radius", radius);
            ColourAttribute(out, "strokecolor", a.GetStrokeColor());
            ColourAttribute(out, "fillcolor", a.GetFillColor());
            Style(out, a.GetFillColor());
            out += " />\n";
            break;
        }
        case kPolylineHotspot:
            WritePolygon(out, static_cast<const CPointListBlock&>(*shape), true, true);
            break;
        default:
            // Only kLabeledHotspot gets this far, since the check above turned away every type
            // without a case there.
            WriteText(out, static_cast<const CTextBlock&>(*shape), true);
    }
    WriteAction(out, static_cast<const CActionBlock&>(*action));
    Tabs(out, 2);
    out += "</hotspot>\n";
}

void CZemmlFormat::WriteLayer(std::string& out, const CLayer& layer) {
    Tabs(out, 2);
    out += "<layer";
    TextAttribute(out, "title", layer.GetName());
    Attribute(out, "visible", layer.IsVisible() ? "yes" : "no");
    out += ">\n";
    for (const auto& entity : layer.GetEntities()) {
        // Entities marked as not saved are dropped silently. A layer left with nothing to write
        // still gets its element, so its name and visibility are kept.
        if (entity->IsNotSaved()) continue;
        if (entity->IsHotspot())
            WriteHotspot(out, *entity);
        else
            WriteEntity(out, *entity);
    }
    Tabs(out, 2);
    out += "</layer>\n";
}

void CZemmlFormat::WriteEntity(std::string& out, const CEntity& entity) {
    // The last column says which writer applies and which kind of block the shape must be. A new
    // entity type needs a row here; without one it is skipped without a warning.
    static constexpr struct {
        int type;
        const char* name;
        int shape;  // 1 polygon, 2 arc, 3 text
    } kEntities[] = {
        {kLine, "ent_line", 1},           {kPolyline, "ent_polyline", 1},  {kArc, "ent_arc", 2},
        {kText, "ent_text", 3},           {kPoint, "ent_point", 1},        {kSymbol, "ent_symbol", 3},
        {kRectangle, "ent_rectangle", 1}, {kImageOverlay, "ent_image", 1}, {kSketch, "ent_sketch", 1}};
    const auto* row = std::find_if(std::begin(kEntities), std::end(kEntities),
                                   [&](const auto& e) { return e.type == entity.GetType(); });
    if (row == std::end(kEntities)) return;  // notes, highlights, attachments and arrows have no element

    const CEntityBlock* shape = entity.GetBlockCount() > 0 ? entity.GetBlockAt(0) : nullptr;
    Tabs(out, 3);
    out += '<';
    out += row->name;
    if (entity.GetType() == kImageOverlay) {
        // The overlay's picture and its outline are its first two blocks, in either order.
        const CEntityBlock* b0 = entity.GetBlockCount() > 0 ? entity.GetBlockAt(0) : nullptr;
        const CEntityBlock* b1 = entity.GetBlockCount() > 1 ? entity.GetBlockAt(1) : nullptr;
        const CEntityBlock* image = b0 && b0->GetKind() == kImageBlock   ? b0
                                    : b1 && b1->GetKind() == kImageBlock ? b1
                                                                         : nullptr;
        // If the picture is the first block, the outline is the second. If the picture is second
        // or there is none, the first block is taken as the outline, so an overlay without a
        // picture still keeps its outline.
        shape = image == b0 ? b1 : b0;
        TextAttribute(out, "src", image ? static_cast<const CImageBlock*>(image)->GetImageFile() : "");
        if (!image) Warn(entity, "the overlay has no picture");
    }
    out += ">\n";
    bool written = false;
    if (shape) {
        if (row->shape == 1 && IsPointList(shape)) {
            const auto& b = static_cast<const CPointListBlock&>(*shape);
            // The kind is tested here because WriteArrowPolygon casts to CArrowBlock unchecked. An
            // arrow block in any entity other than a line is written as a plain polygon, without
            // its arrow attributes.
            if (entity.GetType() == kLine && shape->GetKind() == kArrowBlock)
                WriteArrowPolygon(out, b);
            else
                WritePolygon(out, b, false, entity.GetType() == kRectangle);
            written = true;
        } else if (row->shape == 2 && shape->GetKind() == kArcBlock) {
            WriteArc(out, static_cast<const CArcBlock&>(*shape));
            written = true;
        } else if (row->shape == 3 && shape->GetKind() == kTextBlock) {
            WriteText(out, static_cast<const CTextBlock&>(*shape), false);
            written = true;
        }
    }
    // The element is opened and closed either way, so an unsuitable shape leaves an empty element
    // and a warning. An entity with no blocks gives an empty element and no warning here.
    if (!written && shape) Warn(entity, "its shape is not one the format stores");
    Tabs(out, 3);
    out += "</";
    out += row->name;
    out += ">\n";
}

void CZemmlFormat::WritePolygon(std::string& out, const CPointListBlock& block, bool hotspot, bool close) {
    const int tabs = hotspot ? 3 : 4;
    Tabs(out, tabs);
    out += "<polygon";
    ColourAttribute(out, "strokecolor", block.GetStrokeColor());
    if (block.GetFill()) {
        ColourAttribute(out, "fillcolor", block.GetFillColor());
        Style(out, block.GetFillColor());
    } else {
        // Without a fill neither the fill colour nor the style is written, because the style bits
        // are part of the fill colour word.
        Attribute(out, "fill", "no");
    }
    out += ">\n";
    WriteCoords(out, block, hotspot, close);
    Tabs(out, tabs);
    out += "</polygon>\n";
}

void CZemmlFormat::WriteArrowPolygon(std::string& out, const CPointListBlock& block) {
    // The block must really be a CArrowBlock, as the cast checks nothing. The three attributes
    // after the fill are what this element has beyond WritePolygon: stroke width, arrow type and
    // arrow size.
    const auto& arrow = static_cast<const CArrowBlock&>(block);
    Tabs(out, 4);
    out += "<polygon";
    ColourAttribute(out, "strokecolor", block.GetStrokeColor());
    if (block.GetFill()) {
        ColourAttribute(out, "fillcolor", block.GetFillColor());
        Style(out, block.GetFillColor());
    } else {
        Attribute(out, "fill", "no");
    }
    RealAttribute(out, "strokewidth", block.GetStrokeWidth());
    IntAttribute(out, "arrow", arrow.GetArrowType());
    RealAttribute(out, "arrow_size", arrow.GetArrowSize());
    out += ">\n";
    WriteCoords(out, block, false, false);
    Tabs(out, 4);
    out += "</polygon>\n";
}

void CZemmlFormat::WriteCoords(std::string& out, const CPointListBlock& block, bool hotspot, bool close) {
    const int tabs = hotspot ? 4 : 5;
    const auto& points = block.GetPoints();
    auto coord = [&](const CVector3& p) {
        Tabs(out, tabs);
        out += "<coord";
        RealAttribute(out, "x", p.x);
        RealAttribute(out, "y", p.y);
        out += " />\n";
    };
    for (const CVector3& p : points) coord(p);
    // The reader closes these outlines; written closed, they read back as written.
    if (close && !points.empty()) {
        const CVector3& first = points.front();
        const CVector3& last = points.back();
        // The ends are compared as they will read back, so 2.0 and 2.000001 count as equal. A
        // rectangle of four distinct corners gets a fifth coord; read back with five points, it
        // gets no further one. A single point is its own end and is not repeated.
        if (AsWritten(first.x) != AsWritten(last.x) || AsWritten(first.y) != AsWritten(last.y)) coord(first);
    }
}

void CZemmlFormat::WriteArc(std::string& out, const CArcBlock& block) {
    Tabs(out, 4);
    out += "<arc";
    // Unlike a polygon, an arc may have no stroke, and the style bits of its fill colour are not
    // written. A stroke width that would read back as 0 is left out.
    if (block.IsStroked())
        ColourAttribute(out, "strokecolor", block.GetStrokeColor());
    else
        Attribute(out, "stroke", "no");
    if (block.GetFill())
        ColourAttribute(out, "fillcolor", block.GetFillColor());
    else
        Attribute(out, "fill", "no");
    if (WrittenDiffers(block.GetStrokeWidth(), 0.0))
        RealAttribute(out, "strokewidth", block.GetStrokeWidth());
    out += ">\n";
    // Each point carries a title, so its role does not depend on its position among the coord
    // elements.
    const struct {
        const char* title;
        CVector3 p;
    } points[] = {
        {"pntA", block.GetFirstPoint()}, {"pntB", block.GetSecondPoint()}, {"pntC", block.GetThirdPoint()}};
    for (const auto& [title, p] : points) {
        Tabs(out, 5);
        out += "<coord";
        Attribute(out, "title", title);
        RealAttribute(out, "x", p.x);
        RealAttribute(out, "y", p.y);
        out += " />\n";
    }
    Tabs(out, 4);
    out += "</arc>\n";
}

void CZemmlFormat::WriteText(std::string& out, const CTextBlock& block, bool hotspot) {
    Tabs(out, hotspot ? 3 : 4);
    out += "<text";
    TextAttribute(out, "txt", block.GetText());
    RealAttribute(out, "xorg", block.GetAnchor().x);
    RealAttribute(out, "yorg", block.GetAnchor().y);
    RealAttribute(out, "charheight", block.GetCharHeight());
    // The width is written only if it reads back different from both the height and 0. With height
    // 0.2, a width of 0.2 or of 0.000001 is left out.
    const double width = AsWritten(block.GetCharWidth());
    if (width != AsWritten(block.GetCharHeight()) && width != 0.0)
        RealAttribute(out, "charwidth", block.GetCharWidth());
    if (WrittenDiffers(block.GetLineSpacing(), 1.0))
        RealAttribute(out, "linespacing", block.GetLineSpacing());
    if (block.GetAngle() != 0) IntAttribute(out, "angle", block.GetAngle());
    // A justification of 3 is the default and has no attribute; 1 is "left" and every other value
    // is "right". In the same way only a weight of exactly 700 is written as bold.
    if (block.GetJustification() != 3)
        Attribute(out, "justify", block.GetJustification() == 1 ? "left" : "right");
    ColourAttribute(out, "foregroundcolor", block.GetForegroundColor());
    ColourAttribute(out, "backgroundcolor", block.GetBackgroundColor());
    Style(out, block.GetBackgroundColor());
    if (block.GetWeight() == 700) Attribute(out, "bold", "yes");
    if (block.IsItalic()) Attribute(out, "italic", "yes");
    if (block.IsUnderline()) Attribute(out, "underline", "yes");
    const std::string font = AsRead(block.GetFontName());
    if (!font.empty() && font != "Arial") TextAttribute(out, "font", font);
    out += " />\n";
}

void CZemmlFormat::WriteAction(std::string& out, const CActionBlock& action) {
    Tabs(out, 3);
    out += "<action>\n";
    // The page a jump lands on is written by its id; a jump by page number that names no page stays a
    // page number, so it never lands on another page.
    std::uint32_t targetId = 0;
    bool byNumber = false;
    // For type 1 the action value is a zero-based index into the page list: 2 gives the id of the
    // third page. With five pages, 9 names none and stays a page number. For other non-zero types
    // the value is itself an id. A target page pointer takes precedence in both cases.
    const int type = action.GetActionType();
    if (type == 1) {
        if (action.GetTargetPage()) {
            targetId = action.GetTargetPage()->PeekId();
        } else if (action.GetActionValue() >= 0 &&
                   static_cast<std::size_t>(action.GetActionValue()) < m_pageList.size()) {
            targetId = m_pageList[static_cast<std::size_t>(action.GetActionValue())]->PeekId();
        } else if (action.GetActionValue() != 0) {
            byNumber = true;
        }
    } else if (type != 0) {
        targetId = action.GetTargetPage() ? action.GetTargetPage()->PeekId()
                                          : static_cast<std::uint32_t>(action.GetActionValue());
    }
    // An id of 0 can stand for "no jump" because PrepareIds leaves no listed page with id 0.
    const bool jump = byNumber || targetId != 0;
    if (jump) {
        const char* name = byNumber ? "jump_to_page" : "jump_to_id";
        const std::string value =
            byNumber ? std::to_string(action.GetActionValue()) : FormatUnsigned(targetId);
        Tabs(out, 4);
        out += '<';
        out += name;
        Attribute(out, "page", value);
        out += '>';
        if (action.GetZoomFlag()) {
            out += '\n';
            Tabs(out, 5);
            out += "<zoom";
            // Inside a jump the zoom corners are cut to whole numbers, so 4.9 becomes 4. The zoom
            // that stands alone further down keeps five decimals.
            IntAttribute(out, "ax", Truncated(action.GetZoomCorner1().x));
            IntAttribute(out, "ay", Truncated(action.GetZoomCorner1().y));
            IntAttribute(out, "bx", Truncated(action.GetZoomCorner2().x));
            IntAttribute(out, "by", Truncated(action.GetZoomCorner2().y));
            out += " />\n";
            Tabs(out, 4);
        }
        out += "</";
        out += name;
        out += ">\n";
    } else if (action.GetDocumentFlag() && !AsRead(action.GetDocumentPath()).empty()) {
        Tabs(out, 4);
        out += "<jump_to_doc";
        TextAttribute(out, "document", action.GetDocumentPath());
        // The action value is written as unsigned, so -1 comes out as 4294967295.
        Attribute(out, "page", FormatUnsigned(static_cast<std::uint32_t>(action.GetActionValue())));
        out += "></jump_to_doc>\n";
    } else if (action.GetZoomFlag()) {
        // Jump, document and plain zoom exclude each other, in that order of precedence. The
        // command, sound and program command below are independent of them and of one another, so
        // one action may hold several.
        Tabs(out, 4);
        out += "<zoom";
        RealAttribute(out, "ax", action.GetZoomCorner1().x);
        RealAttribute(out, "ay", action.GetZoomCorner1().y);
        RealAttribute(out, "bx", action.GetZoomCorner2().x);
        RealAttribute(out, "by", action.GetZoomCorner2().y);
        out += " />\n";
    }
    if (action.GetCommandFlag() && !AsRead(action.GetCommandText()).empty()) {
        Tabs(out, 4);
        out += "<system_command";
        TextAttribute(out, "command", action.GetCommandText());
        out += "></system_command>\n";
    }
    if (action.GetSoundFlag() && !AsRead(action.GetSoundFile()).empty()) {
        Tabs(out, 4);
        out += "<sound";
        TextAttribute(out, "src", action.GetSoundFile());
        out += "></sound>\n";
    }
    const int command = action.GetProgramCommand();
    // The scale for set_scale is kept in the z of the first zoom corner, which the zoom elements
    // do not use. It is tested as written: 0.000004 would read back as 0, so that command is left
    // out.
    const double scale = action.GetZoomCorner1().z;
    if (command == 1 || command == 2 || (command == 3 && AsWritten(scale) > 0)) {
        Tabs(out, 4);
        out += "<zembrix_command>\n";
        Tabs(out, 5);
        if (command == 1) {
            out += "<toggle_DE />\n";
        } else if (command == 2) {
            out += "<exit_zembrix />\n";
        } else {
            out += "<set_scale";
            RealAttribute(out, "scale", scale);
            out += " />\n";
        }
        Tabs(out, 4);
        out += "</zembrix_command>\n";
    }
    Tabs(out, 3);
    out += "</action>\n";
}
