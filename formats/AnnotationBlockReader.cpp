/*
 * Reads a "TWANN" file and adds its layers, with their drawing entities, to the document's pages.
 * The text part, up to the end marker, lists the layers of each page number with an offset and a
 * count into the binary part behind it. ReadLoaded goes through pages and list lines, and
 * ReadLayer walks the records of one layer: ReadRecord decodes a record into m_state, and Dispatch
 * makes an entity from that state. Colour, widths, units and anchor stay in m_state until a later
 * record replaces them, so records and layers must be handled in file order.
 */
#include "formats/AnnotationBlockReader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "formats/TextHelpers.h"
#include "foundation/LogFile.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/TextEncoding.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr std::string_view kEndOfBlock = ";ENDOFBLOCK";

bool IsBreak(char c) {
    return c == '\n' || c == '\r' || c == '\x1A';
}

// A decimal number by the C rules, held to 64 bits.
long long ParseLong(std::string_view s) {
    return ParseDecimalText(s, 1LL << 40);
}

// Brings an angle into one turn: fmod keeps the sign, so -pi/2 stays negative and becomes 3 pi/2
// by the addition. An infinite or NaN angle comes out as NaN, which the caller has to catch.
double Wrap(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    return a;
}

// Styles 1 and 2 change places, 3 stays 3, and any other value gives 0.
int ArrowTypeOf(int style) {
    return style == 1 ? 2 : style == 2 ? 1 : style == 3 ? 3 : 0;
}

}  // namespace

void CAnnotationBlockReader::SetUp(int, const char*) {}

void CAnnotationBlockReader::Write(const char*, CDocumentModel*) {
    throw ZV_ERR_NOT_SUPPORTED;
}

void CAnnotationBlockReader::Read(const char* path, CDocumentModel*, int) {
    LoadWholeFile(path);
    // A file that is not an annotation block file is a damaged one, not an empty one.
    if (m_size < 5 || std::memcmp(m_buffer, "TWANN", 5) != 0) throw ZV_ERR_CORRUPT;
    ReadLoaded();
    FreeBuffer();
}

void CAnnotationBlockReader::ReadLoaded() {
    const auto* bytes = reinterpret_cast<const char*>(m_buffer);
    // m_search and the views cut from it point into the loaded buffer, so they must not be used
    // after FreeBuffer.
    m_search = std::string_view(bytes ? bytes : "", bytes ? m_size : 0);
    const std::size_t zero = m_search.find('\0');
    // Text ends at the first zero byte. Bytes behind it that happen to spell a key or the end
    // marker are not matched.
    if (zero != npos) m_search = m_search.substr(0, zero);
    const std::size_t end = m_search.find(kEndOfBlock);
    // Without the end of the text part there is no binary part to read layers from.
    m_haveBase = end != npos;
    if (!m_haveBase) return;
    // The marker has 11 characters and one more byte is passed over: a marker at 100 puts the
    // binary part at 112. Layer offsets count from here.
    m_base = end + 12;
    IndexEntries();
    // Reset once per file, not per layer: a colour or the units per inch set in one layer still
    // hold in the next, also on another page.
    m_state = State{};
    m_skippedLayers = 0;
    std::vector<std::string_view> lines;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        CPageNode* page = m_pages[i];
        if (!page) continue;
        m_scale = page->GetScale();
        // Page numbers in the text part start at 1, indexes in m_pages at 0. A page without a key
        // is passed over.
        if (!GetEntryList(static_cast<int>(i) + 1, lines)) continue;
        for (std::string_view line : lines) {
            long long offset = 0;
            long long count = 0;
            std::string name;
            ParseLayerLine(line, offset, count, name);
            // The layer is added before its records are read, so a line with an unusable offset or
            // count still leaves an empty layer with its name.
            CLayer* layer = page->AddLayer(name, true, 0);
            if (!layer) throw ZV_ERR_OUT_OF_MEMORY;
            ReadLayer(layer, page, offset, count);
        }
    }
}

void CAnnotationBlockReader::IndexEntries() {
    // One pass over the text part: the first key of each page number. The number must end the key
    // and the key begin a line, so "ENTRY 1" is not found inside "ENTRY 12".
    m_entries.clear();
    constexpr std::string_view kKey = "ENTRY ";
    std::size_t at = 0;
    while ((at = m_search.find(kKey, at)) != npos) {
        const std::size_t start = at;
        at += kKey.size();
        // The search position already stands behind the key, so skipping a candidate here cannot
        // loop on the same spot.
        if (start > 0 && !IsBreak(m_search[start - 1])) continue;
        std::size_t end = at;
        while (end < m_search.size() && m_search[end] >= '0' && m_search[end] <= '9') ++end;
        if (end == at || (end < m_search.size() && !IsBreak(m_search[end]))) continue;
        // Twelve digits also stay below the bound ParseLong passes on: 999999999999 against
        // 1099511627776.
        if (end - at > 12) continue;  // no page has such a number
        // emplace keeps the first entry when a page number occurs twice. The stored position is
        // the one just behind the digits, which is a line break or the end of the text.
        m_entries.emplace(ParseLong(m_search.substr(at, end - at)), end);
    }
}

// Returns false only if the page has no key; a key with nothing after it gives true and no lines.
// The lines are views into m_search, not copies.
bool CAnnotationBlockReader::GetEntryList(int n, std::vector<std::string_view>& lines) {
    lines.clear();
    if (m_entries.empty() && m_haveBase) IndexEntries();
    const auto it = m_entries.find(n);
    if (it == m_entries.end()) return false;
    // The list starts after the key's line break and stops one character before "ENDOFLIST".
    const std::size_t start = it->second + 1;
    // A key that ends the text is stored at m_search.size(), so start lies one past it and substr
    // would throw.
    if (start > m_search.size()) return true;
    std::size_t stop = m_search.find("ENDOFLIST", start);
    if (stop == npos)
        stop = m_search.size();
    else if (stop > start)
        stop -= 1;
    else
        stop = start;
    const std::string_view list = m_search.substr(start, stop - start);
    std::size_t from = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!IsBreak(list[i])) continue;
        lines.push_back(list.substr(from, i - from));
        from = i + 1;
    }
    // The last line has lost its break above, so the loop does not deliver it; it is added here.
    if (from < list.size()) lines.push_back(list.substr(from));
    return true;
}

// Splits at single blanks: "a b c 120 340 My layer" gives offset 120, count 340 and the name "My
// layer". Two blanks in a row count as an empty word between them.
void CAnnotationBlockReader::ParseLayerLine(std::string_view line, long long& offset, long long& count,
                                            std::string& name) {
    offset = 0;
    count = 0;
    name.clear();
    // Three words that are not used, the offset, the count, then the name (blanks included).
    std::size_t at = 0;
    std::string_view words[5];
    for (int i = 0; i < 5; ++i) {
        const std::size_t blank = line.find(' ', at);
        words[i] = line.substr(std::min(at, line.size()), blank == npos ? npos : blank - at);
        // The line ends early: the remaining words stay empty, and npos records that there is no
        // name.
        if (blank == npos) {
            at = npos;
            break;
        }
        at = blank + 1;
    }
    offset = ParseLong(words[3]);
    count = ParseLong(words[4]);
    if (at != npos && at <= line.size()) name = Utf8FromStoredText(line.substr(at));
}

// Copies bytes as they lie in the file, in the machine's own byte order; memcpy is needed because
// fields may be unaligned. The length is compared with the bytes left, not added to the position,
// so the test cannot overflow. On failure the position does not move.
bool CAnnotationBlockReader::ReadField(void* destination, std::size_t length) {
    if (m_readPosition > m_size || length > m_size - m_readPosition) return false;
    std::memcpy(destination, m_buffer + m_readPosition, length);
    m_readPosition += length;
    return true;
}

// Reads up to a zero byte and steps over it. Text without a zero byte before the end of the file
// fails and leaves both the position and the text unchanged.
bool CAnnotationBlockReader::ReadText(std::string& text) {
    if (m_readPosition >= m_size) return false;
    const auto* start = reinterpret_cast<const char*>(m_buffer + m_readPosition);
    const void* zero = std::memchr(start, 0, m_size - m_readPosition);
    if (!zero) return false;
    const std::size_t length = static_cast<const char*>(zero) - start;
    std::string raw(start, length);
    m_readPosition += length + 1;
    // A line feed and carriage return pair becomes one carriage return.
    std::string joined;
    joined.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n' && i + 1 < raw.size() && raw[i + 1] == '\r') {
            joined += '\r';
            ++i;
        } else {
            joined += raw[i];
        }
    }
    text = Utf8FromStoredText(joined);
    return true;
}

// Reads a two-byte code and the fields that belong to it. kEnd means that the bytes ran out, and
// some fields of m_state may then already be overwritten; kRead means a whole record; kIgnored
// means an unknown code.
CAnnotationBlockReader::Record CAnnotationBlockReader::ReadRecord(int& code) {
    std::uint16_t word = 0;
    if (!ReadField(&word, 2)) return Record::kEnd;
    code = word;
    State& s = m_state;
    auto i32 = [this](std::int32_t& v) { return ReadField(&v, 4); };
    auto skip = [this](std::size_t n) {
        if (m_readPosition > m_size || n > m_size - m_readPosition) return false;
        m_readPosition += n;
        return true;
    };
    auto corners = [&] { return i32(s.x1) && i32(s.y1) && i32(s.x2) && i32(s.y2); };
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    double real = 0;
    switch (code) {
        case 10:
        case 11:
        case 12:
        case 13:
        case 16:
        case 18:
            return skip(2) && corners() ? Record::kRead : Record::kEnd;
        case 14:
            if (!(skip(2) && corners() && ReadField(&u16, 2))) return Record::kEnd;
            s.n = u16;
            return Record::kRead;
        case 15: {
            if (!(skip(2) && ReadField(&u16, 2))) return Record::kEnd;
            // Each point takes 8 bytes, so a count of 3 needs 24. Testing this before the resize
            // keeps the allocation within what the file can hold.
            s.n = u16;
            // Every loop is bounded by the bytes left.
            if (static_cast<std::size_t>(s.n) * 8 > m_size - m_readPosition) return Record::kEnd;
            s.points.resize(static_cast<std::size_t>(s.n));
            for (Point& p : s.points)
                if (!(i32(p.x) && i32(p.y))) return Record::kEnd;
            // The first and last points also go into the corner fields, and equal ones mark the
            // line as closed. With no points the old flag stays, but Dispatch then draws nothing.
            if (!s.points.empty()) {
                s.x1 = s.points.front().x;
                s.y1 = s.points.front().y;
                s.x2 = s.points.back().x;
                s.y2 = s.points.back().y;
                s.closed = s.x1 == s.x2 && s.y1 == s.y2;
            }
            return Record::kRead;
        }
        case 17:
            // Unlike the other shapes, this record has no two bytes to skip before its corners.
            return corners() && ReadText(s.text) ? Record::kRead : Record::kEnd;
        case 19:
            if (!(skip(2) && i32(s.x1) && i32(s.y1) && ReadField(&s.radius, 8) &&
                  ReadField(&s.startAngle, 8) && ReadField(&s.sweepAngle, 8)))
                return Record::kEnd;
            return Record::kRead;
        case 21:
            if (!(skip(2) && i32(s.anchorX) && i32(s.anchorY) && ReadText(s.text))) return Record::kEnd;
            // Stays set for the rest of the file, so later records with code 17 are placed at the
            // latest anchor and not at their own corners.
            s.haveAnchor = true;
            return Record::kRead;
        case 40:
            if (!ReadField(&u32, 4)) return Record::kEnd;
            s.colour = u32;
            return Record::kRead;
        case 41:
        case 47:
            // The value is read only to move past it; nothing is stored.
            return ReadField(&u16, 2) ? Record::kRead : Record::kEnd;
        case 42:
            if (!ReadField(&real, 8)) return Record::kEnd;
            s.lineWidth = real;
            return Record::kRead;
        case 43:
            if (!ReadField(&u16, 2)) return Record::kEnd;
            s.fill = u16 != 0;
            return Record::kRead;
        case 44:
            if (!ReadField(&u32, 4)) return Record::kEnd;
            s.fillColour = u32;
            return Record::kRead;
        case 45:
            if (!ReadField(&real, 8)) return Record::kEnd;
            s.textHeight = real;
            return Record::kRead;
        case 46:
            if (!ReadField(&u16, 2)) return Record::kEnd;
            s.arrowStyle = u16;
            return Record::kRead;
        case 0x4550:
            // 12 bytes, two bytes, a word, four longs, the units per inch, a long.
            if (!(skip(32) && ReadField(&u32, 4) && skip(4))) return Record::kEnd;
            s.unitsPerInch = u32;
            return Record::kRead;
        default:
            // Only the code has been consumed, so the next call takes the two bytes that follow as
            // a code.
            return Record::kIgnored;
    }
}

// Gives the direction from the first point to the second, growing from +x towards +y, and stores
// their distance in m_state.radius. For (0,0) and (3,4) the radius is 5, dy is the larger side, b
// = acos(4/5) = 0.6435, and the result is pi/2 - b = 0.9273.
double CAnnotationBlockReader::AngleOfSecondPoint() {
    const State& s = m_state;
    // Widening before the subtraction avoids overflow when the two 32-bit coordinates are far
    // apart.
    const double dx = std::fabs(static_cast<double>(s.x2) - s.x1);
    const double dy = std::fabs(static_cast<double>(s.y2) - s.y1);
    const double r = std::sqrt(dx * dx + dy * dy);
    m_state.radius = r;
    if (r == 0) return 0;
    const bool useA = dx > dy;
    // Rounding can push the quotient slightly above 1, where acos would give NaN.
    const double a = std::acos(std::min(1.0, dx / r));
    const double b = std::acos(std::min(1.0, dy / r));
    const bool right = s.x2 > s.x1;
    const bool down = s.y2 > s.y1;
    double angle = 0;
    if (right && down)
        angle = useA ? a : kPi / 2 - b;
    else if (right)
        angle = useA ? kTwoPi - a : 3 * kPi / 2 + b;
    else if (down)
        angle = useA ? kPi - a : kPi / 2 + b;
    else
        angle = useA ? kPi + a : 3 * kPi / 2 - b;
    // The angle lies in [0, 2 pi): a point straight to the right is at 0, not at 2 pi.
    return angle >= kTwoPi ? angle - kTwoPi : angle;
}

// Expects an angle from 0 to 2 pi. It is folded into the first quarter, the lengths are cut to
// whole file units, and the signs are put back last. For 2 pi/3 and distance 101, reference is
// pi/3, the lengths 50.5 and 87.47 become 50 and 87, and the result is (-50, 87).
void CAnnotationBlockReader::PolarOffset(double angle, double distance, double& dx, double& dy) {
    double reference = angle;
    if (angle < kPi / 2)
        reference = angle;
    else if (angle < kPi)
        reference = kPi - angle;
    else if (angle <= 3 * kPi / 2)
        reference = angle - kPi;
    else
        reference = kTwoPi - angle;
    dx = std::trunc(distance * std::cos(reference));
    dy = std::trunc(distance * std::sin(reference));
    if (angle >= kPi / 2 && angle <= 3 * kPi / 2) dx = -dx;
    if (angle >= kPi) dy = -dy;
}

// Makes one entity from the current state, or none for codes that only change it. False tells
// ReadLayer to give up the layer; because it stops at once, the skipped count rises by one per
// layer.
bool CAnnotationBlockReader::Dispatch(int code, CLayer* layer, CPageNode* page) {
    const bool drawing = (code >= 10 && code <= 17) || code == 19 || code == 21;
    if (!drawing) return true;
    State& s = m_state;
    if (s.unitsPerInch == 0) {
        // Page points need the units per inch of a header record.
        ++m_skippedLayers;
        CLogFile::Printf("TW: annotation layer \"%s\" has no units per inch; its drawing is skipped",
                         layer->GetName().c_str());
        return false;
    }
    const double u = s.unitsPerInch;
    const double scale = m_scale;
    // File units become inches and then page units, and y changes sign. With u = 100 and scale =
    // 72, the point (250, 50) becomes (180, -36, 0).
    auto at = [&](double x, double y) { return CVector3(x / u * scale, -(y / u * scale), 0); };
    auto applyCurrent = [&](CPointListBlock* b) {
        b->SetStrokeColor(static_cast<int>(s.colour));
        b->SetStrokeWidth(s.lineWidth);
        b->SetFilled(s.fill);
        b->SetFillColor(static_cast<int>(s.fillColour));
    };
    const double x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
    switch (code) {
        case 10: {
            // The cast is unchecked, here and in the cases below: the block kind passed to
            // NewBlock and the class must be changed together.
            auto* b = static_cast<CArrowBlock*>(layer->NewEntity(kLine)->NewBlock(kArrowBlock));
            b->AddPoint(at(x1, y1));
            b->AddPoint(at(x2, y2));
            b->SetStrokeColor(static_cast<int>(s.colour));
            b->SetStrokeWidth(s.lineWidth);
            b->SetArrowType(ArrowTypeOf(s.arrowStyle));
            break;
        }
        case 11:
        case 12: {
            auto* b = static_cast<CPointListBlock*>(layer->NewEntity(kPolyline)->NewBlock(kPointListBlock));
            // Four corners in turn, with the first repeated to close the outline.
            for (const CVector3& p : {at(x1, y1), at(x1, y2), at(x2, y2), at(x2, y1), at(x1, y1)})
                b->AddPoint(p);
            applyCurrent(b);
            break;
        }
        case 13:
        case 14: {
            const int corners = code == 13 ? 3 : s.n;
            if (corners <= 0) break;  // no corner, no entity
            // Must come before s.radius is read, since the call sets it. The first point is the
            // centre and the second is a corner.
            const double theta = AngleOfSecondPoint();
            const double r = s.radius;
            auto* b = static_cast<CPointListBlock*>(layer->NewEntity(kPolyline)->NewBlock(kPointListBlock));
            if (code == 13) {
                // Uses the stored corner itself at both ends, so the outline closes exactly; only
                // the other two corners are computed, a third of a turn apart.
                b->AddPoint(at(x2, y2));
                for (int k = 1; k <= 2; ++k) {
                    double dx = 0, dy = 0;
                    PolarOffset(Wrap(theta + k * kTwoPi / 3), r, dx, dy);
                    b->AddPoint(at(x1 + dx, y1 + dy));
                }
                b->AddPoint(at(x2, y2));
            } else {
                // Starts one step past the second point, and the last k comes back to its
                // direction. Four corners with theta 0 lie at pi/2, pi, 3 pi/2 and 0; repeating
                // the first then gives five points.
                for (int k = 1; k <= corners; ++k) {
                    double dx = 0, dy = 0;
                    PolarOffset(Wrap(theta + k * kTwoPi / corners), r, dx, dy);
                    b->AddPoint(at(x1 + dx, y1 + dy));
                }
                b->AddPoint(b->GetPoint(0));
            }
            applyCurrent(b);
            break;
        }
        case 15: {
            if (s.points.empty() || s.n == 0) break;
            auto* b = static_cast<CArrowBlock*>(layer->NewEntity(kPolyline)->NewBlock(kArrowBlock));
            for (const Point& p : s.points) b->AddPoint(at(p.x, p.y));
            b->SetStrokeColor(static_cast<int>(s.colour));
            b->SetStrokeWidth(s.lineWidth);
            b->SetFillColor(static_cast<int>(s.fillColour));
            // The fill flag is passed on only for a closed line; an open one keeps the setting the
            // block was created with.
            if (s.closed) b->SetFilled(s.fill);
            b->SetArrowType(ArrowTypeOf(s.arrowStyle));
            break;
        }
        case 16: {
            auto* b = static_cast<CArcBlock*>(layer->NewEntity(kArc)->NewBlock(kArcBlock));
            // Point 1 goes where code 19 puts its centre, and both ends of the arc are point 2.
            b->SetThirdPoint(at(x1, y1));
            b->SetFirstPoint(at(x2, y2));
            b->SetSecondPoint(at(x2, y2));
            b->SetStrokeColor(static_cast<int>(s.colour));
            b->SetStrokeWidth(s.lineWidth);
            b->SetFilled(s.fill);
            b->SetFillColor(static_cast<int>(s.fillColour));
            break;
        }
        case 19: {
            double dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
            const double start = Wrap(s.startAngle);
            // Wrap turns an infinite or NaN angle into NaN; 0 takes its place here, as for such a
            // radius, so that no NaN reaches the entity's coordinates.
            PolarOffset(std::isfinite(start) ? start : 0, std::isfinite(s.radius) ? s.radius : 0, dx1, dy1);
            const double end = Wrap(s.startAngle + s.sweepAngle);
            PolarOffset(std::isfinite(end) ? end : 0, std::isfinite(s.radius) ? s.radius : 0, dx2, dy2);
            auto* b = static_cast<CArcBlock*>(layer->NewEntity(kArc)->NewBlock(kArcBlock));
            const CVector3 p1 = at(x1 + dx1, y1 + dy1);
            const CVector3 p2 = at(x1 + dx2, y1 + dy2);
            b->SetThirdPoint(at(x1, y1));
            // Swapping the ends by the sign of the sweep makes first to second run the same way
            // round in both cases. Start 0 with sweep pi/2 puts the first point at pi/2 and the
            // second at 0.
            if (s.sweepAngle < 0) {
                b->SetFirstPoint(p1);
                b->SetSecondPoint(p2);
            } else {
                b->SetFirstPoint(p2);
                b->SetSecondPoint(p1);
            }
            b->SetStrokeColor(static_cast<int>(s.colour));
            b->SetStrokeWidth(s.lineWidth);
            b->SetFillColor(static_cast<int>(s.fillColour));
            break;
        }
        case 17:
        case 21: {
            auto* b = static_cast<CTextBlock*>(layer->NewEntity(kText)->NewBlock(kTextBlock));
            // A text record that comes before any anchor stands at its own first corner.
            CVector3 anchor = s.haveAnchor ? at(s.anchorX, s.anchorY) : at(x1, y1);
            b->SetText(s.text);
            b->SetForegroundColor(static_cast<int>(s.colour));
            b->SetCharHeight(s.textHeight * 0.5494505494505494);
            b->SetLineSpacing(1.7);
            b->SetWeight(400);
            const double h = 0.8 * s.textHeight;
            const CVector3 up = b->GetUpVector();
            const CVector3 direction = b->GetDirection();
            // Keeps the table index within 0 to 3: a rotation of 5 counts as 1.
            const int rotation = page->GetRotation() & 3;
            static const int kAngles[4] = {0, 900, 1800, 2700};
            b->SetAngle(kAngles[rotation]);
            // Moves the anchor by 0.8 of the text height, along an axis chosen by the page
            // rotation. With height 10, up vector (0, 1, 0) and rotation 0, the move is (0, -8,
            // 0).
            const CVector3 move =
                rotation == 0   ? CVector3(-h * up.x, -h * up.y, -h * up.z)
                : rotation == 1 ? CVector3(h * direction.x, h * direction.y, h * direction.z)
                : rotation == 2 ? CVector3(h * up.x, h * up.y, h * up.z)
                                : CVector3(-h * direction.x, -h * direction.y, -h * direction.z);
            anchor = CVector3(anchor.x + move.x, anchor.y + move.y, anchor.z + move.z);
            b->SetAnchor(anchor);
            break;
        }
        default:
            break;
    }
    return true;
}

void CAnnotationBlockReader::ReadLayer(CLayer* layer, CPageNode* page, long long offset, long long count) {
    // An offset outside the file reads nothing; neither does a count of 0 or less.
    if (count <= 0 || offset < 0) return;
    // Added as unsigned 64-bit values and compared with the size before narrowing, so a huge
    // offset cannot wrap round to a valid position.
    const unsigned long long position =
        static_cast<unsigned long long>(m_base) + static_cast<unsigned long long>(offset);
    if (position >= m_size) return;
    m_readPosition = static_cast<std::size_t>(position);
    int code = 0;
    Record record = ReadRecord(code);
    if (record == Record::kEnd) return;
    // The count is measured from behind the first record, which is therefore handled whatever its
    // own length is.
    const std::size_t afterFirst = m_readPosition;
    if (record == Record::kRead && !Dispatch(code, layer, page)) return;
    for (;;) {
        record = ReadRecord(code);
        if (record == Record::kEnd) return;
        // A record that ends at or past the count is not drawn, though it has already changed
        // m_state. With count 20, a code 10 record of 2 + 2 + 16 = 20 bytes right after the first
        // one ends the layer.
        if (static_cast<long long>(m_readPosition - afterFirst) >= count) return;
        if (record == Record::kRead && !Dispatch(code, layer, page)) return;
    }
}
