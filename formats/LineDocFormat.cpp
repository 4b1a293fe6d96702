/*
 * Reads and writes a document kept as lines of text: a header, a page list, then keyword sections
 * that each end in an ";END" line. Reading descrambles the bytes, checks that no block is cut
 * short, converts to UTF-8 and parses the page list first, because that step fills the page vector
 * and the position from which the sections are searched. Sections name a page by its position in
 * that vector, counted from 1, so reader and writer must number pages alike. Writing builds the
 * whole text in memory before any output begins. Scale and resolution link the file's pixel
 * coordinates, with y downwards, to the model's, with y upwards.
 */
#include "formats/LineDocFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>

#include "formats/AnnotationBlockReader.h"
#include "formats/TextHelpers.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/base/TextEncoding.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr const char* kFolderTitle = "Folder\\nNo Image";  // a backslash and an n, not a line break
constexpr const char* kExternalMark = "%ExternalDocument%";
// ParseAction puts this value in corner 2 and FormatAction tests for it with ==, so both must use
// this constant; a zoom without the mark is converted from page coordinates when written.
constexpr double kZoomMark = -11.0;  // zoom corner 2's z: the format's own four numbers

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Only the text is raised to upper case, and only its ASCII letters, so the prefix must be passed
// in capitals: "stretchie" in the text matches "STRETCHIE", but a lower-case prefix would match
// nothing.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A decimal integer by the C rules (leading blanks, a sign, digits; none gives 0), held to the int range.
int ParseInt(std::string_view s) {
    const long long value = ParseDecimalText(s, 1LL << 32);
    // The clamp works in long long before the cast, so a parsed 3000000000 becomes 2147483647
    // instead of wrapping to a negative number.
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A real in the C locale; text that is not a number gives 0.
double ParseReal(std::string_view s) {
    // std::from_chars takes neither leading blanks nor a plus sign, so both are stepped over here;
    // without that " +1.5" would read as 0.
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double value = 0.0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value);
    // On this error std::from_chars leaves the value as it was, so the result is worked out from
    // the text: a minus after the exponent letter means too small, otherwise too large. "1e-999"
    // gives 0 and "-1e999" gives the most negative double.
    if (ec == std::errc::result_out_of_range) {
        // The C rules give the nearest value that can be held.
        const std::string_view digits = s.substr(i);
        const std::size_t e = digits.find_first_of("eE");
        const bool tiny = e != npos && e + 1 < digits.size() && digits[e + 1] == '-';
        const bool negative = !digits.empty() && digits[0] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
        if (negative) value = -value;
        return value;
    }
    // The end position is ignored on purpose of the rule above: text after the number does no
    // harm, so "12abc" reads as 12.
    static_cast<void>(end);
    return ec == std::errc() ? value : 0.0;
}

void AppendInt(std::string& out, long long value) {
    // The longest long long, with its sign, takes 20 characters, so the conversion cannot run out
    // of room and its error code needs no test.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    static_cast<void>(ec);
    out.append(buffer, end);
}

// "%.5lf" in the C locale.
std::string FormatReal(double value) {
    // The largest double in fixed notation has 309 digits before the point; with a sign, the point
    // and five decimals that is 316 characters, which fits. A smaller buffer would turn large
    // values into the fallback text.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    if (ec != std::errc()) return "0.00000";
    return std::string(buffer, end);
}

// What "%.5lf" writes of a value, read back: the value a round trip through the file keeps.
double AsWritten(double value) {
    // For example 0.123456 is written as "0.12346" and comes back as 0.12346, while 0.000001 comes
    // back as 0. Infinities and NaN pass through unchanged, so callers must test for them.
    return std::isfinite(value) ? ParseReal(FormatReal(value)) : value;
}

// The nearest int: written coordinates round rather than truncate, so a hotspot keeps its size.
int RoundToInt(double v) {
    if (!std::isfinite(v)) return 0;
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. The limits are tested while the
    // value is still a double, because casting a double that does not fit into an int is
    // undefined.
    v = std::round(v);
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A run of separators counts as one, so no field is empty and "a  b" gives two fields. The fields
// are views into the argument, whose text must outlive them.
std::vector<std::string_view> SplitBlanks(std::string_view s, std::string_view separators = " ") {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && separators.find(s[i]) != npos) ++i;
        if (i >= s.size()) break;
        std::size_t j = i;
        while (j < s.size() && separators.find(s[j]) == npos) ++j;
        fields.push_back(s.substr(i, j - i));
        i = j;
    }
    return fields;
}

// Removes every occurrence of the keywords, also those that a removal joins together, so the text
// that is left holds none of them and a writer can put them back unambiguously.
void RemoveAll(std::string& text, std::initializer_list<std::string> keywords) {
    // One pass is not enough: taking ";INDENT2" out of ";IND;INDENT2ENT2" leaves a new ";INDENT2",
    // which the next pass removes. The loop ends because every further pass needs the text to have
    // become shorter.
    for (bool changed = true; changed;) {
        const std::size_t before = text.size();
        for (const std::string& k : keywords) StringReplaceAll(text, k, "");
        changed = text.size() != before;
    }
}

// The bytes of the UTF-8 character at a position (the text is valid UTF-8 once read).
std::size_t CharacterLength(std::string_view s, std::size_t at) {
    // Bytes of the form 10xxxxxx continue a character, so they are counted with the byte before
    // them. The result is at least 1 even at the end of the text, so callers check first that a
    // character is there.
    std::size_t n = 1;
    while (at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::string_view TrimLeadingBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// A line break inside a written value would end its line early: it becomes a blank.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// Tabs become blanks here because ReadPageList turns them into blanks before it looks for a
// separator. Doing it before writing lets WritePageList see such a blank in a reference and choose
// "<|>" instead.
std::string PageLineText(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return text;
}

// Colours hold red in the lowest byte, then green, then blue; the top byte carries style flags.
// 0x20FFFF00 therefore has red 0, green 255 and blue 255.
int Red(int c) {
    return c & 0xFF;
}
int Green(int c) {
    return (c >> 8) & 0xFF;
}
int Blue(int c) {
    return (c >> 16) & 0xFF;
}

// Quarter turns of the page display (the same as the page view's): the stored coordinates of a shown
// page are turned by its rotation, and the file holds them unturned.
CVector3 Unturn(const CVector3& p, int rotation) {
    static const double kCos[4] = {1, 0, -1, 0};
    static const double kSin[4] = {0, 1, 0, -1};
    // The mask folds any rotation into 0 to 3, the range of the tables, and the negated sine below
    // makes the turn the opposite of the display's. The tables hold exact zeros and ones, so
    // quarter turns add no rounding error.
    const int k = rotation & 3;
    return RotatePoint(p, kCos[k], -kSin[k]);
}

// How a page's stored coordinates become the file's pixels: the page scale, the resolution once the
// page has been converted, the rotation the display turned them by.
struct PixelMap {
    double factor = 1.0;
    double scale = 1.0;
    int rotation = 0;

    // A scale of zero or one that is not finite would spoil every division below, so 1 stands in
    // for it. A page whose entities are still in pixels keeps factor 1 and rotation 0, since its
    // points are only the file's numbers times the scale. On a converted page with resolution 100
    // and scale 2, an unturned x of 3 becomes 3 * 100 / 2 = 150.
    explicit PixelMap(const CPageNode& page) {
        scale = page.GetScale();
        if (!std::isfinite(scale) || scale == 0) scale = 1.0;
        if (!page.GetEntitiesInPixels()) {
            const double r = page.GetImageResolution();
            factor = r > 0 && std::isfinite(r) ? r : 1.0;
            rotation = page.GetRotation() & 3;
        }
    }
    // File pixels: x to the right, y downwards.
    double U(const CVector3& p) const { return Unturn(p, rotation).x * factor / scale; }
    // The sign is flipped because the readers store y as -Y times the scale; leaving it out would
    // mirror the page from top to bottom.
    double V(const CVector3& p) const { return -Unturn(p, rotation).y * factor / scale; }
    double Length(double v) const { return std::fabs(v * factor / scale); }
};

struct Bounds {
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool any = false;
    void Add(double u, double v) {
        // The first point sets all four limits. Starting from the zeros instead would stretch a
        // box between (10, 10) and (20, 20) to the origin.
        if (!any) {
            u0 = u1 = u;
            v0 = v1 = v;
            any = true;
            return;
        }
        u0 = std::min(u0, u);
        u1 = std::max(u1, u);
        v0 = std::min(v0, v);
        v1 = std::max(v1, v);
    }
};

// The style of a hotspot line. The format reads a colour as both fill and outline of a filled shape, so
// only a filled shape is written in its colour (the fill's, which is what shows); an outline alone has
// no colour form and is written in the plain style rather than come back as a box over the sheet.
void AppendStyle(std::string& out, int stroke, int fill, bool filled) {
    // The flags come from the colours ReadHotspotBlock assigns: 0x40DFDFDF gives ";TRAN ",
    // 0x80BFBFBF gives ";BUTT ", 0x20FFFF00 gives only a blank, and a filled 0x000000FF gives
    // ";RGBH;255;0;0 ". Transparent wins when both upper flags are set. Every branch ends in a
    // blank, which ParseHotspotLine needs to find where the style stops.
    const unsigned styles = static_cast<unsigned>(stroke) | static_cast<unsigned>(fill);
    if (styles & 0x40000000u) {
        out += ";TRAN ";
    } else if (styles & 0x80000000u) {
        out += ";BUTT ";
    } else if ((fill & 0x20000000) || !filled) {
        out += ' ';
    } else {
        out += ";RGBH;";
        AppendInt(out, Red(fill));
        out += ';';
        AppendInt(out, Green(fill));
        out += ';';
        AppendInt(out, Blue(fill));
        out += ' ';
    }
}

}  // namespace

std::string AnnotationFilePath(const std::string& documentPath) {
    const std::size_t slash = documentPath.find_last_of("/\\");
    const std::size_t nameStart = slash == npos ? 0 : slash + 1;
    const std::size_t dot = documentPath.rfind('.');
    // A dot counts as the start of an extension only inside the file name and not as its first
    // character. "a.b/plan" becomes "a.b/plan.twa" and ".plan" becomes ".plan.twa", while
    // "a.b/plan.txt" becomes "a.b/plan.twa".
    if (dot == npos || dot <= nameStart) return documentPath + ".twa";
    return documentPath.substr(0, dot) + ".twa";
}

CLineDocFormat::CLineDocFormat(int headerCode) {
    SetUp(headerCode, nullptr);
}

// The code is stored last, so an unsupported one throws with the previous code and keystream still
// in place. Code 0 means plain text and 1 scrambled text; the code also decides the first five
// letters that Format writes.
void CLineDocFormat::SetUp(int headerCode, const char*) {
    if (headerCode == 0) {
        m_keystream.Clear();
    } else if (headerCode == 1) {
        SetUpLineFormatKeystream(m_keystream);
    } else {
        throw ZV_ERR_NOT_SUPPORTED;
    }
    m_headerCode = headerCode;
}

// --- line mechanics

bool CLineDocFormat::ReadLine(std::string_view& line) {
    // The cursor is npos once nothing is left. A whole run of line breaks is consumed at once, so
    // blank lines between lines vanish and "a\r\n\r\nb\n" gives "a" and "b". The returned line is
    // a view into m_text and holds only while that string is unchanged.
    line = {};
    if (m_cursor == npos || m_cursor >= m_text.size()) {
        m_cursor = npos;
        return false;
    }
    const std::size_t end = m_text.find_first_of("\r\n", m_cursor);
    if (end == npos) {
        // Text after the last line break is never read.
        m_cursor = npos;
        return false;
    }
    line = std::string_view(m_text).substr(m_cursor, end - m_cursor);
    std::size_t next = end;
    while (next < m_text.size() && (m_text[next] == '\r' || m_text[next] == '\n')) ++next;
    m_cursor = next >= m_text.size() ? npos : next;
    return true;
}

// A prefix is enough, so ";ENDOFBLOCK" closes a section, but "ENDOFLIST", which has no semicolon,
// does not: it closes one page's entry and the section loops handle it themselves.
bool CLineDocFormat::IsEndLine(std::string_view line) {
    return line.empty() || StartsWith(line, ";END");
}

std::size_t CLineDocFormat::FindKeyword(std::string_view keyword) {
    // Only at the start of a line after the page list: a title or an action that holds the keyword
    // does not start the section.
    std::size_t from = m_sections;
    // Every search starts again just after the page list, so sections may come in any order; the
    // writer in fact puts overlays before hotspots while the reader takes hotspots first. When the
    // page list ended with the text, m_sections is npos and nothing is found.
    while (from != npos && from < m_text.size()) {
        const std::size_t at = m_text.find(keyword, from);
        if (at == npos) break;
        if (at == 0 || m_text[at - 1] == '\n' || m_text[at - 1] == '\r') {
            // The cursor is left on the keyword's own line, which is why each section reader calls
            // ReadLine once to drop it before its loop.
            m_cursor = at;
            return at;
        }
        from = at + 1;
    }
    m_cursor = npos;
    return npos;
}

CPageNode* CLineDocFormat::EntryPage(std::string_view line) const {
    // An entry number that names no page leaves every page untouched.
    const int n = ParseInt(line.substr(5));
    // Callers have already matched "ENTRY", so cutting off five characters is within the line.
    // "ENTRY 3" gives the third page at index 2; an entry without a number parses as 0 and gives
    // no page. Testing for values below 1 first keeps a negative number from becoming a huge
    // index.
    if (n < 1 || static_cast<std::size_t>(n) > m_pages.size()) return nullptr;
    return m_pages[static_cast<std::size_t>(n) - 1];
}

// --- reading

namespace {

[[noreturn]] void Refuse(std::string place) {
    // The thrown value is a bare error code, so the explanation travels in the shared failure
    // record and must be stored before the throw.
    CDocReadFailure& failure = CurrentDocReadFailure();
    failure.code = ZV_ERR_CORRUPT;
    failure.place = std::move(place);
    throw ZV_ERR_CORRUPT;
}

std::string Quoted(std::string_view keyword) {
    return "\"" + std::string(keyword) + "\"";
}

}  // namespace

// Throws when the text is cut short and changes nothing. It sees the stored bytes before the
// conversion to UTF-8, so a reported column counts bytes. How strict it is depends on the text: a
// first line with ";VERZX2000" demands closed blocks and a closed configuration block, other text
// is checked for open blocks only if some line begins with ";END".
void CLineDocFormat::CheckWhole(std::string_view raw) const {
    struct Line {
        std::string_view text;
        int number;
    };
    std::vector<Line> lines;
    int number = 1;
    std::size_t at = 0;
    bool cut = false;  // text after the last line break
    while (at < raw.size()) {
        const std::size_t end = raw.find_first_of("\r\n", at);
        if (end == npos) {
            cut = true;
            break;
        }
        lines.push_back({raw.substr(at, end - at), number});
        std::size_t next = end;
        while (next < raw.size() && (raw[next] == '\r' || raw[next] == '\n')) {
            // Counts line breaks as an editor does: in "\r\n" only the "\n" adds one, while a lone
            // "\r" adds one too. Blank lines are not stored, but they are counted, so the numbers
            // in messages still match the file.
            if (raw[next] == '\n' || next + 1 >= raw.size() || raw[next + 1] != '\n') ++number;
            ++next;
        }
        at = next;
    }
    // With no line break at all the whole text is taken as the header. It is refused only if it
    // carries this program's mark; otherwise ReadPageList finds no complete line and sets up an
    // untitled document.
    const std::string_view first = lines.empty() ? raw.substr(at) : lines[0].text;
    const bool ours = first.find(";VERZX2000") != npos;
    if (lines.empty()) {
        if (ours) Refuse("it breaks off in line 1, before the end of its header line");
        return;
    }
    // A scrambled text that descrambles into bytes no text holds was not scrambled by this program.
    if (m_headerCode == 1) {
        // Bytes from 0x80 up pass, since they may belong to UTF-8 or to the 8-bit text, and a tab
        // passes as well. Line breaks cannot appear here because the lines were split at them.
        for (const Line& l : lines)
            for (std::size_t i = 0; i < l.text.size(); ++i) {
                const auto c = static_cast<unsigned char>(l.text[i]);
                if (c < 0x20 && c != '\t')
                    Refuse("line " + std::to_string(l.number) + ", column " + std::to_string(i + 1) +
                           " holds a control character where text was expected (the file was not scrambled "
                           "by this program, or is damaged)");
            }
    }
    bool anyEnd = false;
    for (const Line& l : lines) anyEnd = anyEnd || StartsWith(l.text, ";END");
    // Without any end marker the text is read as the predecessor's readers took it.
    if (!anyEnd && !ours) return;

    static constexpr std::string_view kSections[] = {";CALIBRATION", ";EFFECTIVEAREA", ";HOTSPOTBLOCK",
                                                     ";PAGEOVERLAYS", ";CONFIGURATION"};
    // The page list has no keyword of its own and starts right after the header, so it counts as
    // open from the beginning and the loop below starts at the second stored line.
    std::string_view open = "the page list";
    int openedAt = lines.size() > 1 ? lines[1].number : lines[0].number + 1;
    bool configuration = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view text = lines[i].text;
        // Inside an open block only an end line matters. A title or banner that happens to begin
        // with a section keyword is content and must not open another block.
        if (!open.empty()) {
            if (StartsWith(text, ";END")) {
                // The configuration block counts only once its end line is seen, so one that is
                // cut off does not pass as present.
                configuration = configuration || open == ";CONFIGURATION";
                open = {};
            }
            continue;
        }
        for (std::string_view k : kSections)
            if (StartsWith(text, k)) {
                open = k;
                openedAt = lines[i].number;
                break;
            }
    }
    const int last = lines.back().number + (cut ? 1 : 0);
    if (!open.empty()) {
        const std::string name = open == "the page list" ? std::string(open) : "the block " + Quoted(open);
        Refuse("it breaks off in line " + std::to_string(last) + ": " + name + " that begins in line " +
               std::to_string(openedAt) + " has no \";ENDOFBLOCK\"");
    }
    // Catches a text cut exactly between two blocks: every block that was opened is closed, so
    // only the missing last block shows the loss. WriteConfiguration must therefore write its
    // block even for an empty banner.
    if (ours && !configuration)
        Refuse("it breaks off after line " + std::to_string(last) +
               ": the \";CONFIGURATION\" block that ends "
               "every document this program writes is missing");
}

void CLineDocFormat::Read(const char* path, CDocumentModel* model, int) {
    if (!model) throw ZV_ERR_ARGUMENT;
    LoadWholeFile(path);
    ReadLoaded(model);
    FreeBuffer();

    CAnnotationBlockReader companion;
    // The markup reader gets the pages in file order, so it can run only after ReadLoaded has
    // filled the list. The pages themselves belong to the model.
    companion.SetPageList(m_pages);
    const std::string markup = AnnotationFilePath(path);
    try {
        companion.Read(markup.c_str(), model, 0);
    } catch (ZV_ERR error) {
        // A missing markup file is a normal case, a document without markup, so the read still
        // counts as a success. Every other error is passed on with the same code.
        if (error == ZV_ERR_FILE_NOT_FOUND) return;
        // The document itself read; it is its markup file that is refused, and the user is told which.
        CDocReadFailure& failure = CurrentDocReadFailure();
        // The markup reader's explanation is copied first, because the place is overwritten below
        // with a text that contains it.
        const std::string inner = failure.place;
        failure.code = error;
        failure.place = "its markup file \"" + markup + "\" " +
                        (inner.empty() ? std::string("cannot be read (") + ErrorCodeText(error) + ")"
                                       : "is damaged: " + inner);
        throw;
    }
}

void CLineDocFormat::ReadLoaded(CDocumentModel* model) {
    if (!model) throw ZV_ERR_ARGUMENT;
    if (!model->GetRoot() && !model->CreateRoot()) throw ZV_ERR_OUT_OF_MEMORY;
    m_model = model;
    // The first five bytes are stored unscrambled, as Write does with its five header letters. The
    // two numbers must stay equal, or the keystream would be out of step with the text.
    DescrambleFrom(5);
    try {
        const auto* bytes = reinterpret_cast<const char*>(m_buffer);
        std::string_view raw(bytes ? bytes : "", bytes ? m_size : 0);
        // The text ends at the first zero byte and what follows is ignored. The cut comes before
        // CheckWhole, so a block that loses its end this way is reported as broken off.
        const std::size_t zero = raw.find('\0');
        if (zero != npos) raw = raw.substr(0, zero);
        // The record is cleared before the checks, so a place left by an earlier read cannot be
        // shown for this one.
        CurrentDocReadFailure() = CDocReadFailure();
        CheckWhole(raw);
        // Predecessor text is 8-bit: what is not UTF-8 is Windows-1252.
        m_text = Utf8FromStoredText(raw);
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    // These pointers belong to the previous read or write and must not be matched with the entries
    // of this text.
    m_pages.clear();
    m_cursor = 0;
    ReadPageList(model);
    // The order of these calls matters. The page list comes first because the others look pages up
    // in it, and the calibration comes before hotspots and overlays because both multiply their
    // coordinates by the page's scale as they read them.
    ReadCalibration(model);
    ReadEffectiveArea(model);
    ReadHotspotBlock(model);
    ReadPageOverlays(model);
    ReadConfiguration(model);
}

void CLineDocFormat::ReadPageList(CDocumentModel* model) {
    m_cursor = 0;
    // Until the page list has been read no section can be found, so a text without a complete
    // header line leaves the later readers with nothing to do.
    m_sections = npos;
    std::string_view header;
    if (!ReadLine(header)) {
        model->SetZoomState(0);
        model->SetInitialPage(1);
        model->SetTitle("untitled");
        return;
    }
    // Keywords stand before the first blank; the title after it may hold any text.
    const std::size_t blank = header.find(' ');
    const std::string_view keys = header.substr(0, blank);
    // In these two kinds of header a colon may separate a page's file reference from its title.
    // Elsewhere a colon stays part of the reference.
    const bool colonMode = header == "TWDOC;XFIT" || keys.find(";ZEMPLANS") != npos;
    int zoom = 0;
    if (keys.find(";XFIT") != npos || keys.find(";xfit") != npos)
        zoom = 1;
    else if (keys.find(";YFIT") != npos || keys.find(";yfit") != npos)
        zoom = 2;
    model->SetZoomState(zoom);
    std::size_t jump = keys.find(";JUMP");
    if (jump == npos) jump = keys.find(";jump");
    int initial = 1;
    if (jump != npos) {
        // Both spellings of the keyword have five characters. The number runs to the next
        // semicolon, or to the end of the keywords, so ";JUMP3;XFIT" gives 3.
        std::string_view number = keys.substr(jump + 5);
        number = number.substr(0, number.find_first_of("; "));
        initial = ParseInt(number);
    }
    model->SetInitialPage(initial);
    if (blank == npos || blank + 1 == header.size())
        model->SetTitle("untitled");
    else
        model->SetTitle(std::string(header.substr(blank + 1)));

    // The lines are gathered here and turned into pages in a second loop, so the limits on indent
    // and length are checked for the whole list before the first page enters the model.
    struct PageLine {
        int kind = kPageKind;
        int indent = 1;
        int rotation = 0;
        std::string reference;
        std::string title;
    };
    std::vector<PageLine> lines;
    std::string_view line;
    while (ReadLine(line) && !IsEndLine(line)) {
        PageLine page;
        std::string s(line);
        std::replace(s.begin(), s.end(), '\t', ' ');

        // Removing one keyword can join the text around it into another: the two steps repeat until
        // the line no longer changes, so what is left holds no keyword the reader would take.
        bool haveRotation = false;
        bool haveIndent = false;
        std::string digit;
        std::string number;
        // The first rotation and the first indent found are the ones that count; the flags stop
        // later keywords from replacing them. "a.tif;ROTATE1;INDENT2 Plan" loses both keywords in
        // the first pass, giving rotation 1, indent 2 and "a.tif Plan", and the second pass
        // changes nothing, which ends the loop.
        for (std::size_t before = npos; before != s.size();) {
            before = s.size();
            if (!haveRotation) {
                std::size_t at = s.find(";ROTATE");
                if (at == npos) at = s.find(";rotate");
                // A keyword with nothing after it reads as no rotation.
                if (at != npos && at + 7 < s.size()) {
                    const char c = s[at + 7];
                    // '1' and '2' give one and two quarter turns, and any other character counts
                    // as three.
                    page.rotation = c == '1' ? 1 : c == '2' ? 2 : 3;
                    digit.assign(1, static_cast<char>('0' + page.rotation));
                    haveRotation = true;
                }
            }
            if (haveRotation) RemoveAll(s, {";ROTATE" + digit, ";rotate" + digit});
            if (!haveIndent) {
                const std::size_t at = s.find(";INDENT");
                if (at != npos) {
                    // The number after the keyword: a sign and digits.
                    std::size_t end = at + 7;
                    if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
                    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
                    // The digits are kept as written, leading zeros included, because the removal
                    // below must match the literal text. This is what makes the writer's padding
                    // work: after ";INDENT02" is taken, a ";INDENT2" that belongs to a title
                    // stays.
                    number = s.substr(at + 7, end - at - 7);
                    page.indent = ParseInt(number);
                    haveIndent = true;
                }
            }
            if (haveIndent) RemoveAll(s, {";INDENT" + number});
        }
        // The root alone has indent 0.
        if (page.indent < 1) page.indent = 1;
        const std::string pageLine = "page line " + std::to_string(lines.size() + 1);
        if (page.indent > DOC_MAX_DEPTH)
            Refuse(pageLine + " has the indent " + std::to_string(page.indent) +
                   ", deeper than any drawing set " + "nests (" + std::to_string(DOC_MAX_DEPTH) + ")");
        if (s.size() > DOC_MAX_TEXT)
            Refuse(pageLine + " is " + std::to_string(s.size()) +
                   " bytes long, longer than any title a document " + "holds (" +
                   std::to_string(DOC_MAX_TEXT) + ")");

        // "<|>" is tried first because it lets a reference hold blanks. Without it the first
        // colon, where the header allows that, or else the first blank divides the line: "a.tif
        // Ground floor" gives the reference "a.tif" and the title "Ground floor".
        std::size_t separator = s.find("<|>");
        std::size_t width = 3;
        if (separator == npos) {
            width = 1;
            if (colonMode) separator = s.find(':');
            if (separator == npos) separator = s.find(' ');
        }
        if (separator == npos) {
            page.reference = s;
        } else if (width == 1 && separator + 1 == s.size()) {
            page.reference = s.substr(0, separator);
        } else {
            page.reference = s.substr(0, separator);
            page.title = s.substr(separator + width);
        }
        if (page.reference == "FNI") {
            // A folder without an image: the marker is not a file name.
            page.kind = kFolderKind;
            page.reference.clear();
            if (page.title.empty()) page.title = kFolderTitle;
        }
        // Tested after the folder marker, so a line with "FNI" and this mark ends up as an
        // external document with an empty reference. WritePageList produces that form for an
        // external document without a file.
        if (StartsWith(page.title, kExternalMark)) {
            page.kind = kExternalDocumentKind;
            // 18 is the length of kExternalMark and has to change with it.
            page.title.erase(0, 18);
        }
        lines.push_back(std::move(page));
    }
    // The cursor now stands after the list's end line. FindKeyword starts here, so keyword-like
    // text in titles cannot be taken for a section.
    m_sections = m_cursor;

    // Only folder lines open a level: a deeper line after a page or an external document stays a
    // sibling under the last folder line, whatever its indent.
    m_pages.reserve(lines.size());
    // This program writes every level: a deeper jump in its own document is damage.
    const bool ours = keys.find(";VERZX2000") != npos;
    for (PageLine& l : lines) {
        // With the open folder at level 1, an indent of 2 is accepted and 3 is refused. Documents
        // without this program's mark skip the test.
        if (ours && l.indent > model->GetOpenFolderIndent() + 1)
            Refuse("page line " + std::to_string(m_pages.size() + 1) + " has the indent " +
                   std::to_string(l.indent) + ", more than one level below the folder it follows (level " +
                   std::to_string(model->GetOpenFolderIndent()) + ")");
        std::unique_ptr<CPageNode> page;
        try {
            page = std::make_unique<CPageNode>(l.kind, l.title);
        } catch (const std::bad_alloc&) {
            throw ZV_ERR_OUT_OF_MEMORY;
        }
        page->SetIndent(l.indent);
        page->SetRotation(l.rotation);
        page->SetImageFile(l.reference, false);
        // The model takes ownership and the vector keeps only a plain pointer. Its order is the
        // order of the page lines, the numbering that every ENTRY line relies on.
        m_pages.push_back(model->AddPageAtIndent(std::move(page)));
    }
}

void CLineDocFormat::ReadCalibration(CDocumentModel*) {
    if (FindKeyword(";CALIBRATION") == npos) return;
    std::string_view line;
    ReadLine(line);
    while (ReadLine(line) && !IsEndLine(line)) {
        if (!StartsWith(line, "ENTRY")) continue;
        // "ENTRY", the page, the scale, the unit (quoted, so it may hold blanks), the rotation.
        std::size_t at = 0;
        auto nextField = [&](std::string_view& field) {
            while (at < line.size() && line[at] == ' ') ++at;
            if (at >= line.size()) return false;
            std::size_t end = line.find(' ', at);
            if (end == npos) end = line.size();
            field = line.substr(at, end - at);
            at = end;
            return true;
        };
        // The first field is the word that begins with "ENTRY".
        at = line.find(' ');
        // A line with too few fields ends the reading of this section, and entries already read
        // keep their values. An entry whose number names no page is merely passed over.
        if (at == npos) return;
        std::string_view number, scaleText, unitText, rotationText;
        if (!nextField(number) || !nextField(scaleText)) return;
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) return;
        if (line[at] == '"') {
            // Up to the first double quote that ends a field.
            std::size_t close = at + 1;
            // A quote inside the unit does not close it unless a blank or the end of the line
            // follows. In "a"b" 0.0 the quote before b is skipped and the one after it closes the
            // field; all quotes are then removed, which leaves ab.
            while ((close = line.find('"', close)) != npos && close + 1 < line.size() &&
                   line[close + 1] != ' ')
                ++close;
            if (close == npos) return;
            unitText = line.substr(at, close + 1 - at);
            at = close + 1;
        } else if (!nextField(unitText)) {
            return;
        }
        if (!nextField(rotationText)) return;

        CPageNode* page = EntryPage(line);
        if (!page) continue;
        // The scale is cut to the five decimals a save would write, so it does not change on the
        // next round trip. A scale such as 0.000001 becomes 0 that way, and the next line turns it
        // into 1, since points are multiplied by it and later divided by it.
        double scale = AsWritten(ParseReal(scaleText));
        if (scale == 0 || !std::isfinite(scale)) scale = 1.0;
        page->SetScale(scale);
        std::string unit(unitText);
        unit.erase(std::remove(unit.begin(), unit.end(), '"'), unit.end());
        page->SetLinearUnitName(unit);
        page->SetCoordinateRotation(AsWritten(ParseReal(rotationText)));

        std::vector<std::string_view> rest = SplitBlanks(line.substr(std::min(at, line.size())));
        CExternalCoordinates& ec = page->GetExternalCoordinates();
        // The reference points are optional. Fewer than four numbers store -1 in the x of page
        // point A; four to seven set point A and store -1 in the x of point B; eight or more set
        // both.
        if (rest.size() < 4) {
            ec.pagePointA.x = -1;
            continue;
        }
        ec.pagePointA.x = ParseInt(rest[0]);
        ec.pagePointA.y = ParseInt(rest[1]);
        ec.externalPointA.x = ParseReal(rest[2]);
        ec.externalPointA.y = ParseReal(rest[3]);
        if (rest.size() < 8) {
            ec.pagePointB.x = -1;
            continue;
        }
        ec.pagePointB.x = ParseInt(rest[4]);
        ec.pagePointB.y = ParseInt(rest[5]);
        ec.externalPointB.x = ParseReal(rest[6]);
        ec.externalPointB.y = ParseReal(rest[7]);
    }
}

void CLineDocFormat::ReadEffectiveArea(CDocumentModel*) {
    if (FindKeyword(";EFFECTIVEAREA") == npos) return;
    std::string_view line;
    ReadLine(line);
    std::vector<CVector3>* area = nullptr;
    bool inList = false;
    bool firstLine = false;
    bool rectangle = false;
    int points = 0;
    CVector3 first;
    while (ReadLine(line) && !IsEndLine(line)) {
        if (StartsWith(line, "ENTRY")) {
            CPageNode* page = EntryPage(line);
            // For an unknown page the pointer becomes null, but its list is still read through.
            // Without that its points would be added to the page of the entry before. A known
            // page's old area is cleared, so a repeated entry replaces the earlier one.
            area = page ? &page->GetExternalCoordinates().areaPoints : nullptr;
            if (area) area->clear();
            inList = true;
            firstLine = true;
            rectangle = false;
            points = 0;
            continue;
        }
        if (!inList) continue;
        if (StartsWith(line, "ENDOFLIST")) {
            inList = false;
            continue;
        }
        // Recognised only directly after the ENTRY line. The first two points that follow are then
        // opposite corners instead of points of an outline.
        if (firstLine && StartsWith(line, "WHOLEIMAGE")) {
            rectangle = true;
            firstLine = false;
            continue;
        }
        firstLine = false;
        std::vector<std::string_view> f = SplitBlanks(line);
        if (f.size() < 2) {
            inList = false;  // the rest up to the next entry is skipped
            continue;
        }
        const CVector3 p(ParseReal(f[0]), ParseReal(f[1]), 0);
        ++points;
        if (!area) continue;
        if (!rectangle) {
            area->push_back(p);
        } else if (points == 1) {
            first = p;
            area->push_back(p);
        } else if (points == 2) {
            // The second corner completes a closed outline. Corners (0, 0) and (10, 5) give (0,0),
            // (0,5), (10,5), (10,0) and (0,0) again; further points of a rectangle are ignored.
            area->push_back({first.x, p.y, 0});
            area->push_back({p.x, p.y, 0});
            area->push_back({p.x, first.y, 0});
            area->push_back(first);
        }
    }
}

// Splits "x;y;w;h", an optional style and an action. In "10;20;30;40;RGBH;255;0;0 ;JUMP 3" the
// fourth number ends at a semicolon, so a style word follows, then three colour numbers up to the
// blank, and ";JUMP 3" is the action. A width of -1 marks a round hotspot and -2 a labelled one.
// False means that a part is missing; the output may then be partly filled.
bool CLineDocFormat::ParseHotspotLine(std::string_view line, HotspotLine& out) {
    out = HotspotLine{};
    const std::size_t p1 = line.find(';');
    if (p1 == npos) return false;
    const std::size_t p2 = line.find(';', p1 + 1);
    if (p2 == npos) return false;
    const std::size_t p3 = line.find(';', p2 + 1);
    if (p3 == npos) return false;
    out.x = ParseInt(line.substr(0, p1));
    out.y = ParseInt(line.substr(p1 + 1, p2 - p1 - 1));
    out.w = ParseInt(line.substr(p2 + 1, p3 - p2 - 1));
    const std::size_t p4 = line.find_first_of("; ", p3 + 1);
    if (p4 == npos) return false;
    out.h = ParseInt(line.substr(p3 + 1, p4 - p3 - 1));
    std::string_view rest;
    if (line[p4] == ' ') {
        rest = line.substr(p4 + 1);
    } else {
        const std::size_t p5 = line.find_first_of("; ", p4 + 1);
        // A style word followed by neither ends the list.
        if (p5 == npos) return false;
        const std::string_view word = line.substr(p4 + 1, p5 - p4 - 1);
        // The character after the word decides its form. A blank ends the style, and only BUTT and
        // TRAN have an effect there; a semicolon means that three colour numbers follow, whatever
        // the word is.
        if (line[p5] == ' ') {
            if (word == "BUTT") out.button = true;
            if (word == "TRAN") out.transparent = true;
            rest = line.substr(p5 + 1);
        } else {
            out.colourForm = true;
            const std::size_t pr = line.find(';', p5 + 1);
            if (pr == npos) return false;
            const std::size_t pg = line.find(';', pr + 1);
            if (pg == npos) return false;
            out.r = ParseInt(line.substr(p5 + 1, pr - p5 - 1));
            out.g = ParseInt(line.substr(pr + 1, pg - pr - 1));
            const std::size_t pb = line.find_first_of("; ", pg + 1);
            // If nothing follows the blue value, the rest is empty and the line fails at the end
            // for lack of an action.
            out.b = ParseInt(line.substr(pg + 1, pb == npos ? npos : pb - pg - 1));
            rest = pb == npos ? std::string_view() : line.substr(pb + 1);
        }
    }
    if (out.w == -2) {
        if (rest.empty()) return false;
        // The opening double quote: one character, which in UTF-8 may be several bytes.
        rest.remove_prefix(CharacterLength(rest, 0));
        // The label runs to the next double quote, so it cannot contain one; the writer turns
        // those inside a label into single quotes.
        const std::size_t close = rest.find('"');
        if (close == npos) return false;
        out.label = std::string(rest.substr(0, close));
        // One character after the closing quote is dropped, the blank the writer puts there. The
        // rest "Door" ;JUMP 2 gives the label Door and the action ";JUMP 2".
        const std::size_t after =
            close + 1 < rest.size() ? close + 1 + CharacterLength(rest, close + 1) : rest.size();
        rest = rest.substr(after);
    }
    out.action = std::string(rest);
    return !out.action.empty();
}

void CLineDocFormat::ParseAction(std::string_view text, CActionBlock& action) {
    // Every keyword compared below has five characters, and raising them to upper case lets
    // ";jump" work like ";JUMP". The writer depends on it, as it writes ";pgls" in lower case.
    std::string keyword(text.substr(0, 5));
    StringMakeUpper(keyword, 0);
    const std::string_view after = text.size() > 5 ? text.substr(5) : std::string_view();
    const std::vector<std::string_view> f = SplitBlanks(after);
    // The text after the first n fields, for the paths (which may hold blanks).
    auto restAfter = [&](std::size_t n) {
        // Whole fields are skipped and the remainder is kept in one piece. For " 2 my plan.txt"
        // and n = 1 the result is "my plan.txt", where a split field would have kept only "my".
        std::string_view s = after;
        for (std::size_t i = 0; i < n; ++i) {
            s = TrimLeadingBlanks(s);
            const std::size_t end = s.find(' ');
            s = end == npos ? std::string_view() : s.substr(end);
        }
        return std::string(TrimLeadingBlanks(s));
    };
    // The file counts pages from 1 and the action from 0, so ";JUMP 5" stores 4. The sum is formed
    // in long long because the smallest int minus 1 would overflow.
    auto jumpValue = [](int n, int offset) {
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(n) + offset,
                                                      std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
    };
    // Needs four numbers from the given field on; with fewer it changes nothing, so a ";JPZM" that
    // lacks them still works as a plain jump.
    auto zoom = [&](std::size_t from) {
        if (f.size() < from + 4) return;
        action.SetZoomFlag(true);
        CVector3 c1 = action.GetZoomCorner1();
        action.SetZoomCorner1(
            {static_cast<double>(ParseInt(f[from])), static_cast<double>(ParseInt(f[from + 1])), c1.z});
        action.SetZoomCorner2({static_cast<double>(ParseInt(f[from + 2])),
                               static_cast<double>(ParseInt(f[from + 3])), kZoomMark});
    };
    if (keyword == ";ZOOM") {
        zoom(0);
    } else if (keyword == ";JUMP") {
        if (f.empty()) return;
        action.SetActionType(1);
        action.SetActionValue(jumpValue(ParseInt(f[0]), -1));
    } else if (keyword == ";JPZM") {
        if (f.empty()) return;
        action.SetActionType(1);
        action.SetActionValue(jumpValue(ParseInt(f[0]), -1));
        zoom(1);
    } else if (keyword == ";LDJP") {
        if (f.empty()) return;
        action.SetActionType(1);
        // Unlike a jump within the document, the page number of another document is stored as it
        // stands, without the step to 0. FormatAction writes it back unchanged, so the two must
        // agree.
        action.SetActionValue(ParseInt(f[0]));
        action.SetDocumentFlag(true);
        if (f.size() > 1) action.SetDocumentPath(restAfter(1));
    } else if (keyword == ";LOAD") {
        action.SetActionType(1);
        // This form has no page number, so page 1 is stored, and a save writes it as ";LDJP 1"
        // with the path.
        action.SetActionValue(1);
        action.SetDocumentFlag(true);
        if (!f.empty()) action.SetDocumentPath(restAfter(0));
    } else if (keyword == ";PWAV") {
        action.SetSoundFlag(true);
        action.SetSoundFile(restAfter(0));
    } else if (keyword == ";PGLS") {
        action.SetProgramCommand(1);
    } else if (keyword == ";EXIT") {
        action.SetProgramCommand(2);
    } else {
        // Stored only: running it is the action code's business, which asks the user first.
        action.SetCommandFlag(true);
        action.SetCommandText(std::string(TrimLeadingBlanks(text)));
    }
}

void CLineDocFormat::ReadHotspotBlock(CDocumentModel* model) {
    if (FindKeyword(";HOTSPOTBLOCK") == npos) return;
    std::string_view line;
    ReadLine(line);
    bool inList = false;
    CPageNode* page = nullptr;
    CLayer* layer = nullptr;
    double s = 1.0;
    HotspotLine h;
    while (ReadLine(line) && !IsEndLine(line)) {
        if (StartsWith(line, "ENTRY")) {
            page = EntryPage(line);
            layer = page ? page->GetHotspotsLayer() : nullptr;
            inList = layer != nullptr;
            if (inList) {
                // PixelMap reads this flag when the document is written: while it is set, neither
                // resolution nor rotation is applied to the page's points.
                page->SetEntitiesInPixels(true);
                s = page->GetScale();
            }
            continue;
        }
        if (!inList) continue;
        if (StartsWith(line, "ENDOFLIST")) {
            inList = false;
            continue;
        }
        // A line that cannot be split ends this page's list, and the lines up to the next ENTRY
        // are skipped. A width below -2 costs only its own line.
        if (!ParseHotspotLine(line, h)) {
            inList = false;
            continue;
        }
        if (h.w < -2) continue;
        // The default colour carries the flag that AppendStyle turns back into the plain style. A
        // colour form of -1;-1;-1 also keeps this default; other values are masked to one byte
        // each, so 256 becomes 0.
        int colour = 0x20FFFF00;
        if (h.transparent)
            colour = 0x40DFDFDF;
        else if (h.button)
            colour = static_cast<int>(0x80BFBFBFu);
        else if (h.colourForm && !(h.r == -1 && h.g == -1 && h.b == -1))
            colour = (h.r & 0xFF) | (h.g & 0xFF) << 8 | (h.b & 0xFF) << 16;
        // Only the transparent style has this bit. Such a shape gets neither fill nor outline but
        // keeps its colour value, by which the writer recognises the style.
        const bool drawn = (colour & 0x40000000) == 0;
        // The numbers become doubles before X + W and Y + H are added, so large values from the
        // file cannot overflow an int.
        const double X = h.x, Y = h.y, W = h.w, H = h.h;
        CEntity* entity = nullptr;
        if (h.w >= 0) {
            entity = layer->NewEntity(kRectangularHotspot);
            auto* shape = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
            const double x1 = X * s, x2 = (X + W) * s, y1 = -Y * s, y2 = -(Y + H) * s;
            for (const CVector3& p :
                 {CVector3(x1, y2), CVector3(x1, y1), CVector3(x2, y1), CVector3(x2, y2), CVector3(x1, y2)})
                shape->AddPoint(p);
            shape->SetFillColor(colour);
            shape->SetStrokeColor(colour);
            shape->SetFilled(drawn);
            shape->SetStroked(drawn);
        } else if (h.w == -1) {
            entity = layer->NewEntity(kRoundHotspot);
            auto* arc = static_cast<CArcBlock*>(entity->NewBlock(kArcBlock));
            // For a round hotspot x and y are the centre, kept in the third point, and h is the
            // diameter. With H = 40 and scale 1 the first point lies 20 to the right, and the
            // writer doubles that distance to get 40 again.
            arc->SetFirstPoint({X * s + H * s / 2, -Y * s, 0});
            arc->SetSecondPoint({X * s + H * s / 2, -Y * s, 0});
            arc->SetThirdPoint({X * s, -Y * s, 0});
            arc->SetFillColor(colour);
            arc->SetStrokeColor(colour);
            arc->SetFilled(drawn);
            arc->SetStroked(drawn);
        } else {
            entity = layer->NewEntity(kLabeledHotspot);
            auto* text = static_cast<CTextBlock*>(entity->NewBlock(kTextBlock));
            const int rotation = page->GetRotation() & 3;
            text->SetBoxFlag(true);
            text->SetBackgroundColor(colour);
            text->SetText(h.label);
            text->SetJustification(3);
            // The letters take 0.55 of the box height; WriteHotspotBlock divides by the same
            // number, so both must change together.
            text->SetCharHeight(H * s * 0.55);
            text->SetAngle(900 * rotation);
            // The anchor lies a third of the height away from the stored position: along y for an
            // even number of quarter turns, along x for an odd one. With H = 30 that is 10 pixels,
            // which the writer takes off again. H is a double, so the division keeps its fraction.
            if (rotation % 2 == 0)
                text->SetAnchor({X * s, -(Y + H / 3) * s, 0});
            else
                text->SetAnchor({(X - H / 3) * s, -Y * s, 0});
        }
        if (!entity) throw ZV_ERR_OUT_OF_MEMORY;
        auto* action = static_cast<CActionBlock*>(entity->NewBlock(kActionBlock));
        ParseAction(h.action, *action);
        model->AddPendingAction(action);
    }
}

void CLineDocFormat::ReadPageOverlays(CDocumentModel*) {
    if (FindKeyword(";PAGEOVERLAYS") == npos) return;
    std::string_view line;
    ReadLine(line);
    bool inList = false;
    CPageNode* page = nullptr;
    CLayer* overlays = nullptr;
    double s = 1.0;
    while (ReadLine(line) && !IsEndLine(line)) {
        if (StartsWith(line, "ENTRY")) {
            page = EntryPage(line);
            inList = page != nullptr;
            overlays = nullptr;
            if (page) {
                page->SetEntitiesInPixels(true);
                s = page->GetScale();
            }
            continue;
        }
        if (!inList) continue;
        if (StartsWith(line, "ENDOFLIST")) {
            inList = false;
            continue;
        }
        // Only the keyword is compared without case: file names keep theirs.
        if (StartsWithNoCase(line, "STRETCHIE")) {
            const bool top = StartsWithNoCase(line, "STRETCHIETOP");
            const std::vector<std::string_view> f = SplitBlanks(line);
            if (f.size() < 6) return;
            // The layer is made at the first image of an entry, so a page that only has colours
            // gets no empty layer. The pointer is cleared at each ENTRY to keep one page's images
            // out of another page's layer.
            if (!overlays) overlays = page->AddLayer("", true, 0);
            if (!overlays) throw ZV_ERR_OUT_OF_MEMORY;
            CEntity* entity = overlays->NewEntity(kImageOverlay);
            auto* image = static_cast<CImageBlock*>(entity->NewBlock(kImageBlock));
            image->SetImageFile(std::string(f[5]));
            auto* outline = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
            // The four numbers are two opposite corners, not a corner and a size as in a hotspot
            // line. Only the y values change sign.
            const double x1 = ParseReal(f[1]) * s, y1 = -ParseReal(f[2]) * s;
            const double x2 = ParseReal(f[3]) * s, y2 = -ParseReal(f[4]) * s;
            for (const CVector3& p :
                 {CVector3(x1, y2), CVector3(x1, y1), CVector3(x2, y1), CVector3(x2, y2), CVector3(x1, y2)})
                outline->AddPoint(p);
            const int colour = top ? 0x00DFDFDF : 0x08DFDFDF;
            outline->SetFillColor(colour);
            outline->SetStrokeColor(colour);
            outline->SetFilled(false);
        } else if (StartsWithNoCase(line, "DISPLAYCOLOR")) {
            const std::vector<std::string_view> f = SplitBlanks(line, " ,");
            if (f.size() < 4) return;
            page->SetForegroundColor((ParseInt(f[1]) & 0xFF) | (ParseInt(f[2]) & 0xFF) << 8 |
                                     (ParseInt(f[3]) & 0xFF) << 16);
            // With one colour only the foreground is stored and the page's own colours are not
            // switched on; that takes all six numbers.
            if (f.size() < 7) return;
            page->SetBackgroundColor((ParseInt(f[4]) & 0xFF) | (ParseInt(f[5]) & 0xFF) << 8 |
                                     (ParseInt(f[6]) & 0xFF) << 16);
            page->SetUseOwnColors(true);
        } else if (StartsWithNoCase(line, "COLORLAYER")) {
            const std::vector<std::string_view> f = SplitBlanks(line, " ,");
            if (f.size() < 5) return;
            const int colour =
                (ParseInt(f[1]) & 0xFF) | (ParseInt(f[2]) & 0xFF) << 8 | (ParseInt(f[3]) & 0xFF) << 16;
            if (!page->AddImageItem(std::string(f[4]), colour, true, 0)) throw ZV_ERR_OUT_OF_MEMORY;
        }
    }
}

void CLineDocFormat::ReadConfiguration(CDocumentModel* model) {
    if (FindKeyword(";CONFIGURATION") == npos) return;
    std::string_view line;
    ReadLine(line);
    while (ReadLine(line) && !IsEndLine(line)) {
        if (!StartsWith(line, "PROPRIETARYBANNER")) continue;
        // Only the first blank separates, so the banner may contain blanks, and an empty banner
        // after the blank stays empty. A line without a blank is taken whole.
        const std::size_t blank = line.find(' ');
        std::string banner(blank == npos ? line : line.substr(blank + 1));
        const std::string maker =
            GetProfileString(LINE_FORMAT_SECTION, LINE_FORMAT_BANNER_MAKER, LINE_FORMAT_DEFAULT_MAKER).str();
        // The maker is searched for only when it is not empty, because an empty string is found in
        // any text and would cause every banner to be replaced.
        if (banner.find("Tarnwell") != npos || (!maker.empty() && banner.find(maker) != npos))
            banner = GetProfileString(LINE_FORMAT_SECTION, LINE_FORMAT_BANNER_HOST, LINE_FORMAT_DEFAULT_HOST)
                         .str();
        model->SetBanner(banner);
    }
}

// --- writing

void CLineDocFormat::Write(const char* path, CDocumentModel* model) {
    if (!model) throw ZV_ERR_ARGUMENT;
    // The whole text exists before BeginOutput is called, so an error while formatting leaves the
    // output untouched. Later errors go through AbandonOutput and are then thrown on.
    std::string file = Format(model);
    BeginOutput(path);
    try {
        // Format begins with five letters in either mode, so the split at 5 lies within the text.
        // These letters stay readable, which is what DescrambleFrom(5) expects.
        WritePlain(file.data(), 5);
        WriteBytes(file.data() + 5, file.size() - 5);
        CommitOutput();
    } catch (...) {
        AbandonOutput();
        throw;
    }
}

std::string CLineDocFormat::Format(CDocumentModel* model) {
    if (!model) throw ZV_ERR_ARGUMENT;
    m_model = model;
    std::string out;
    try {
        out.reserve(1 << 16);
        out += m_headerCode != 0 ? "TWENC" : "TWDOC";
        // CheckWhole and ReadPageList look for the beginning of this mark and then apply their
        // stricter rules, so whatever is written below must satisfy them.
        out += ";VERZX2000.1.0";
        if (model->GetZoomState() == 1) out += ";XFIT";
        if (model->GetZoomState() == 2) out += ";YFIT";
        out += ";JUMP";
        AppendInt(out, model->GetInitialPage());
        out += ' ';
        const std::string title = OneLine(model->GetTitle());
        out += title.empty() ? "untitled" : title;
        out += '\n';
        // Adds a blank line after the header of a scrambled text. ReadLine and CheckWhole pass
        // over it together with the header's own line break.
        if (m_headerCode != 0) out += '\n';
        // The list is rebuilt from the tree before anything refers to it, so the ENTRY numbers of
        // the sections match the page lines written first.
        m_pages.clear();
        model->CollectPages(&m_pages, nullptr);
        WritePageList(model, out);
        WriteCalibration(out);
        WritePageOverlays(out);
        WriteHotspotBlock(model, out);
        WriteConfiguration(model, out);
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    return out;
}

void CLineDocFormat::WritePageList(CDocumentModel* model, std::string& out) {
    const CPageNode* root = model->GetRoot();
    for (CPageNode* page : m_pages) {
        // The indent follows the tree, whatever the page's stored value.
        int depth = 0;
        // Counts the steps up to the root, so a page directly below it has depth 1, the value the
        // reader assumes when there is no indent keyword.
        for (const CPageNode* p = page; p && p != root; p = p->GetParent()) ++depth;
        const bool external = page->IsExternalDocument();
        std::string reference = PageLineText(page->GetImageFile(false));
        std::string title = PageLineText(page->GetDisplayTitle(false));
        // The format knows a folder only by "FNI": a folder's image cannot be kept, its children can.
        if (page->IsFolderLike() && (!external || reference.empty())) {
            reference = "FNI";
            // The reader gives a folder without a title this default text, so leaving it out
            // returns the same title on the next read.
            if (title == kFolderTitle) title.clear();
        }
        // The rotation and indent keywords go before any keyword-like text of the reference, so the
        // reader takes them first; the indent's digits are padded until they occur nowhere else, and a
        // reference that begins like an end line is preceded by them.
        const std::string whole = reference + title;
        const bool endLike = StartsWith(reference, ";END");
        std::string keywords;
        const int rotation = page->GetRotation();
        if (rotation >= 1 && rotation <= 3) {
            keywords += ";ROTATE";
            AppendInt(keywords, rotation);
        }
        if (depth > 1 || endLike || whole.find(";INDENT") != npos) {
            std::string digits;
            AppendInt(digits, std::max(depth, 1));
            while (whole.find(";INDENT" + digits) != npos) digits.insert(0, 1, '0');
            keywords += ";INDENT" + digits;
        }
        // Starts at the end of the reference and moves back to the first keyword-like text in it.
        // A page at depth 2 with one quarter turn is written as "a.tif;ROTATE1;INDENT2 Plan".
        std::size_t at = reference.size();
        for (const char* k : {";ROTATE", ";rotate", ";INDENT"}) at = std::min(at, reference.find(k));
        std::string line = reference;
        line.insert(endLike ? 0 : at, keywords);
        const bool hasTitle = !title.empty() || external;
        // A blank separates only when the reader's search would stop at the right place. A blank
        // in the reference, or "<|>" in the title, would divide the line wrongly, and an empty
        // reference without title or keywords would leave a blank line, which ReadLine drops,
        // shifting all later page numbers.
        if (reference.empty() || reference.find(' ') != npos || title.find("<|>") != npos)
            line += "<|>";
        else if (hasTitle)
            line += ' ';
        if (external) line += kExternalMark;
        line += title;
        out += line;
        out += '\n';
    }
    out += ";ENDOFBLOCK\n";
}

void CLineDocFormat::WriteCalibration(std::string& out) {
    bool any = false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const CPageNode* page = m_pages[i];
        // Scale 1 with rotation 0 needs no entry, and when no page needs one the section keyword
        // is left out as well.
        if (page->GetScale() == 1.0 && page->GetCoordinateRotation() == 0.0) continue;
        if (!any) out += ";CALIBRATION\n";
        any = true;
        std::string unit = OneLine(page->GetLinearUnitName());
        // Quotes inside the unit are removed, so the pair written around it is the only one and
        // the reader finds its end. A typical line is ENTRY 2 0.50000 "ft" 0.00000.
        unit.erase(std::remove(unit.begin(), unit.end(), '"'), unit.end());
        out += "ENTRY ";
        AppendInt(out, static_cast<long long>(i) + 1);
        out += ' ';
        out += FormatReal(page->GetScale());
        out += " \"";
        out += unit;
        out += "\" ";
        out += FormatReal(page->GetCoordinateRotation());
        out += '\n';
    }
    if (any) out += ";ENDOFBLOCK\n";
}

void CLineDocFormat::WritePageOverlays(std::string& out) {
    bool section = false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const CPageNode* page = m_pages[i];
        bool entry = false;
        // The section keyword and the ENTRY line are written when the first content turns up, so
        // pages without colours or overlays leave no trace. The two flags also tell whether the
        // closing lines are needed.
        auto open = [&] {
            if (!section) out += ";PAGEOVERLAYS\n";
            section = true;
            if (!entry) {
                out += "ENTRY ";
                AppendInt(out, static_cast<long long>(i) + 1);
                out += '\n';
            }
            entry = true;
        };
        if (page->GetUseOwnColors()) {
            open();
            out += "DISPLAYCOLOR";
            for (int c : {page->GetForegroundColor(), page->GetBackgroundColor()})
                for (int v : {Red(c), Green(c), Blue(c)}) {
                    out += ' ';
                    AppendInt(out, v);
                }
            out += '\n';
        }
        const PixelMap map(*page);
        for (int item = 2; item < page->GetItemCount(); ++item) {
            const CLayer* layer = page->GetLayerAt(item);
            if (!layer) continue;
            for (const auto& entity : layer->GetEntities()) {
                if (entity->GetType() != kImageOverlay || entity->IsNotSaved()) continue;
                const auto* image = static_cast<const CImageBlock*>(entity->GetBlock(kImageBlock));
                const auto* outline = static_cast<const CPointListBlock*>(entity->GetBlock(kPointListBlock));
                if (!image || !outline || outline->GetPointCount() == 0) continue;
                Bounds b;
                // The limits are taken after the page's rotation has been undone, so any order of
                // the outline's points gives the smaller corner first and the larger one second,
                // the order in which ReadPageOverlays takes the four numbers.
                for (const CVector3& p : outline->GetPoints()) b.Add(map.U(p), map.V(p));
                open();
                out += "STRETCHIE";
                for (double v : {b.u0, b.v0, b.u1, b.v1}) {
                    out += ' ';
                    AppendInt(out, RoundToInt(v));
                }
                out += ' ';
                out += OneLine(image->GetImageFile());
                out += '\n';
            }
        }
        if (entry) out += "ENDOFLIST\n";
    }
    if (section) out += ";ENDOFBLOCK\n";
}

void CLineDocFormat::WriteHotspotBlock(CDocumentModel*, std::string& out) {
    bool section = false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const CPageNode* page = m_pages[i];
        const CLayer* layer = page->GetHotspotsLayer();
        if (!layer) continue;
        const PixelMap map(*page);
        bool entry = false;
        for (const auto& entity : layer->GetEntities()) {
            const int type = entity->GetType();
            // The range test relies on the three hotspot types having neighbouring values, with
            // the round one in the middle; the last branch below takes whatever is neither
            // rectangular nor round.
            if (type < kRectangularHotspot || type > kLabeledHotspot || entity->IsNotSaved()) continue;
            std::string line;
            int stroke = 0;
            int fill = 0;
            if (type == kRectangularHotspot) {
                const auto* shape = static_cast<const CPointListBlock*>(entity->GetBlock(kPointListBlock));
                if (!shape || shape->GetPointCount() == 0) continue;
                Bounds b;
                for (const CVector3& p : shape->GetPoints()) b.Add(map.U(p), map.V(p));
                const int x = RoundToInt(b.u0), y = RoundToInt(b.v0);
                // The size is rounded from the real difference, not taken between rounded corners.
                // From 10.4 to 20.6 the width is 10.2, written as 10, where the corners 10 and 21
                // would give 11. As a difference of limits it is not negative, so it cannot be
                // mistaken for -1 or -2.
                for (int v : {x, y, RoundToInt(b.u1 - b.u0), RoundToInt(b.v1 - b.v0)}) {
                    if (!line.empty()) line += ';';
                    AppendInt(line, v);
                }
                stroke = shape->GetStrokeColor();
                fill = shape->GetFillColor();
                AppendStyle(line, stroke, fill, shape->GetFill());
            } else if (type == kRoundHotspot) {
                const auto* arc = static_cast<const CArcBlock*>(entity->GetBlock(kArcBlock));
                if (!arc) continue;
                const CVector3& c = arc->GetThirdPoint();
                const CVector3& a = arc->GetFirstPoint();
                // The third point is the centre and the first lies on the circle, as
                // ReadHotspotBlock stores them. Their distance is the radius, and the file wants
                // the diameter.
                const double distance = std::hypot(a.x - c.x, a.y - c.y);
                AppendInt(line, RoundToInt(map.U(c)));
                line += ';';
                AppendInt(line, RoundToInt(map.V(c)));
                line += ";-1;";
                AppendInt(line, RoundToInt(map.Length(2 * distance)));
                AppendStyle(line, arc->GetStrokeColor(), arc->GetFillColor(), arc->GetFill());
            } else {
                const auto* text = static_cast<const CTextBlock*>(entity->GetBlock(kTextBlock));
                if (!text) continue;
                // Reverses the reader's factor: a box height of 40 was stored as letters of height
                // 22, and 22 / 0.55 gives 40 again.
                const int height = RoundToInt(map.Length(text->GetCharHeight() / 0.55));
                CVector3 p = text->GetAnchor();
                const CVector3* frame = text->GetFrame();
                const CVector3 shift(frame[0].x - frame[1].x, frame[0].y - frame[1].y, 0);
                // For justification 1 and 2 the anchor is moved by 0.4 of the frame's first edge,
                // in opposite directions, before it is converted. Labels read from this format
                // have justification 3 and are not moved.
                if (text->GetJustification() == 1) p = {p.x - 0.4 * shift.x, p.y - 0.4 * shift.y, p.z};
                if (text->GetJustification() == 2) p = {p.x + 0.4 * shift.x, p.y + 0.4 * shift.y, p.z};
                double u = map.U(p), v = map.V(p);
                // Asks the page and not the map for the rotation, because the map holds 0 while
                // the entities are in pixels, although the reader moved the anchor according to
                // the page's rotation.
                if ((page->GetRotation() & 1) == 0)
                    v -= height / 3.0;
                else
                    u += height / 3.0;
                AppendInt(line, RoundToInt(u));
                line += ';';
                AppendInt(line, RoundToInt(v));
                line += ";-2;";
                AppendInt(line, height);
                AppendStyle(line, text->GetBackgroundColor(), text->GetBackgroundColor(), true);
                std::string label = OneLine(text->GetText());
                // The reader ends the label at the first double quote, so one inside the text
                // would cut it short and push the remainder into the action.
                std::replace(label.begin(), label.end(), '"', '\'');
                line += '"';
                line += label;
                line += "\" ";
            }
            const auto* action = static_cast<const CActionBlock*>(entity->GetBlock(kActionBlock));
            if (action)
                line += FormatAction(*action, map.factor);
            else
                line += " REM Do Nothing...\n";
            // Reached only once the line is complete. Entities skipped above for a missing block
            // or an empty outline therefore do not open a section or an entry.
            if (!section) out += ";HOTSPOTBLOCK\n";
            section = true;
            if (!entry) {
                out += "ENTRY ";
                AppendInt(out, static_cast<long long>(i) + 1);
                out += '\n';
            }
            entry = true;
            out += line;
        }
        if (entry) out += "ENDOFLIST\n";
    }
    if (section) out += ";ENDOFBLOCK\n";
}

// Returns one action with its line break. A hotspot line has room for one action only, so the
// order of the tests decides which is kept when several flags are set: a jump within the document,
// then zoom, document, sound, program command and command text.
std::string CLineDocFormat::FormatAction(const CActionBlock& action, double factor) const {
    const CVector3 c1 = action.GetZoomCorner1();
    const CVector3 c2 = action.GetZoomCorner2();
    int zoom[4];
    if (c2.z == kZoomMark) {
        zoom[0] = RoundToInt(c1.x);
        zoom[1] = RoundToInt(c1.y);
        zoom[2] = RoundToInt(c2.x);
        zoom[3] = RoundToInt(c2.y);
    } else {
        // Corners from elsewhere are in page units and are turned into pixels by the page's
        // factor. With factor 100, corner 1 at (1, -5) and corner 2 at (3, -2), the four numbers
        // are 200, 100, 200 and 300.
        zoom[0] = RoundToInt(std::fabs(factor * c2.y));
        zoom[1] = RoundToInt(factor * c1.x);
        zoom[2] = RoundToInt(std::fabs(factor * (c2.x - c1.x)));
        zoom[3] = RoundToInt(std::fabs(factor * (c1.y - c2.y)));
    }
    auto appendZoom = [&](std::string& s) {
        for (int v : zoom) {
            s += ' ';
            AppendInt(s, v);
        }
    };
    std::string s;
    const int type = action.GetActionType();
    if ((type == 2 || (type == 1 && !action.GetDocumentFlag()))) {
        // A jump resolved to a page names its position; one that never was keeps its number.
        long long position = static_cast<long long>(action.GetActionValue()) + 1;
        if (type == 2) {
            // A jump by id read from another format may not be linked to its page yet.
            const CPageNode* target = action.GetTargetPage();
            const auto id = static_cast<std::uint32_t>(action.GetActionValue());
            if (!target && m_model && id != kNoPageId) target = m_model->FindPageById(id);
            // Type 2 stores an id, which means nothing in this format, so the target's position in
            // the model is written, or -1 when no target page is found.
            position = target && m_model ? m_model->GetPageIndex(target) : -1;
        }
        s = action.GetZoomFlag() ? ";JPZM " : ";JUMP ";
        AppendInt(s, position);
        if (action.GetZoomFlag()) appendZoom(s);
    } else if (action.GetZoomFlag()) {
        s = ";ZOOM";
        appendZoom(s);
    } else if (action.GetDocumentFlag()) {
        // The page of a jump into another document is kept.
        s = ";LDJP ";
        // The number goes out without adding 1, matching how ParseAction stores it for another
        // document. Any other action type has no page for that document, so page 1 is written.
        AppendInt(s, type == 1 ? action.GetActionValue() : 1);
        s += ' ';
        s += OneLine(action.GetDocumentPath());
    } else if (action.GetSoundFlag()) {
        s = ";PWAV " + OneLine(action.GetSoundFile());
    } else if (action.GetProgramCommand() == 1) {
        s = ";pgls";
    } else if (action.GetProgramCommand() == 2) {
        s = ";EXIT";
    } else if (!action.GetCommandFlag()) {
        s = " REM Do Nothing...";
    } else {
        // The blank in front keeps the text a command. A command that itself begins with ";JUMP"
        // would otherwise match a keyword in ParseAction; with the blank it does not, and the
        // reader trims it off again.
        s = " " + OneLine(action.GetCommandText());
    }
    s += '\n';
    return s;
}

void CLineDocFormat::WriteConfiguration(CDocumentModel* model, std::string& out) {
    // Written for every document, even when the banner is empty, because CheckWhole refuses a text
    // with this program's mark that lacks a closed configuration block.
    out += ";CONFIGURATION\nPROPRIETARYBANNER ";
    out += OneLine(model->GetBanner());
    out += "\n;ENDOFBLOCK\n";
}
