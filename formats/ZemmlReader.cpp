// Reading ZEMML documents: a tokenizer that returns one tag at a time and one reader per element.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <set>

#include "formats/TextHelpers.h"
#include "formats/ZemmlFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "platform/base/TextEncoding.h"

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A decimal integer by the C rules; values beyond 32 bits wrap as the stored words do ("4294967295" is -1).
int ReadIntText(std::string_view s) {
    // The cap of 2 to the 40th lies far above 32 bits, so a stored unsigned word passes unchanged
    // and the cast keeps its low 32 bits. A longer run of digits is held at the cap, whose low 32
    // bits are zero, and so reads as 0.
    const long long value = ParseDecimalText(s, 1LL << 40);
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
}

// Why the element being read cannot be taken, for the failure's text; empty for the general reason.
thread_local std::string t_why;

// The reason travels beside the exception: it is parked in t_why, the bare code is thrown, and
// NoteFailure joins the two when Read or ReadContent catches the code. Both clear t_why before
// they start, so a reason cannot leak from one read into the next.
[[noreturn]] void Refuse(std::string why) {
    t_why = std::move(why);
    throw ZV_ERR_CORRUPT;
}

// No drawing holds a coordinate, size or scale this large; such a value is damage, not content.
constexpr double kLargestReal = 1e12;

double CheckedReal(std::string_view s, double value) {
    // std::from_chars also accepts the words "inf" and "nan", so a value can be non-finite without
    // any overflow. The finite test comes first because a NaN would pass the magnitude comparison.
    if (!std::isfinite(value) || std::fabs(value) > kLargestReal)
        Refuse("the number \"" + std::string(s.substr(0, 40)) + "\" is not one a drawing holds");
    return value;
}

// A real in the C locale: leading blanks, then the longest number; none gives 0. Values that are not
// finite or beyond any drawing are refused.
double ReadRealText(std::string_view s) {
    // The parsing sits in a lambda so that its several returns all pass through CheckedReal.
    return CheckedReal(s, [&] {
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
        // std::from_chars takes a minus sign but not a plus sign, so a leading plus is stepped
        // over by hand.
        if (i < s.size() && s[i] == '+') ++i;
        double value = 0.0;
        auto [end, ec] =
            std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::general);
        static_cast<void>(end);
        // On a range error std::from_chars leaves value untouched and does not say whether the
        // number was too large or too small, so the sign of the exponent decides. "1e-400" becomes
        // 0.0 and is accepted; "1e400" becomes the largest double, which CheckedReal then refuses.
        if (ec == std::errc::result_out_of_range) {
            const bool negative = i < s.size() && s[i] == '-';
            const std::size_t e = s.find_first_of("eE", i);
            const bool tiny = e != npos && e + 1 < s.size() && s[e + 1] == '-';
            value = tiny ? 0.0 : std::numeric_limits<double>::max();
            return negative ? -value : value;
        }
        return ec == std::errc() ? value : 0.0;
    }());
}

// An absent attribute and an empty one both arrive here as empty text and leave the field alone,
// so callers load the default into the field first. Text that is present but holds no number does
// overwrite it, with 0.
void ReadInt(std::string_view text, int& field) {
    if (!text.empty()) field = ReadIntText(text);
}

// Same contract as ReadInt: empty text keeps the caller's value, other text replaces it or is
// refused by CheckedReal.
void ReadDouble(std::string_view text, double& field) {
    if (!text.empty()) field = ReadRealText(text);
}

int HexPair(char a, char b) {
    const int hi = HexDigitValue(a);
    const int lo = HexDigitValue(b);
    if (hi < 0 || lo < 0) throw ZV_ERR_CORRUPT;
    return hi * 16 + lo;
}

// Six hexadecimal digits rrggbb into a colour word with red in the low byte; anything else is a broken file.
void ParseColor(std::string_view text, int& word) {
    // Empty text keeps the caller's word, flag bits included.
    if (text.empty()) return;
    const bool hex = std::all_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
    if (text.size() != 6 || !hex)
        Refuse("the colour \"" + std::string(text.substr(0, 40)) +
               "\" is not six hexadecimal digits (rrggbb)");
    const int red = HexPair(text[0], text[1]);
    const int green = HexPair(text[2], text[3]);
    const int blue = HexPair(text[4], text[5]);
    // The whole word is replaced, so its top byte comes out clear and style flags must be added
    // after this call, not before. "ff8000" gives red 255, green 128, blue 0, which is 255 + 128 *
    // 256 = 33023.
    word = red | green << 8 | blue << 16;
}

// A text attribute: references replaced, stored bytes as UTF-8 (Windows-1252 where they are not UTF-8).
std::string Text(std::string_view raw) {
    // The limit applies to the raw length, before references are replaced, so an oversized value
    // is refused before it is copied.
    if (raw.size() > DOC_MAX_TEXT)
        Refuse("a text of " + std::to_string(raw.size()) + " bytes is longer than any a document holds (" +
               std::to_string(DOC_MAX_TEXT) + ")");
    // Pure ASCII without an ampersand has nothing to decode or convert and is copied as it stands.
    // One ampersand or one byte from 0x80 up sends the whole text down the slower path.
    bool plain = true;
    for (char c : raw)
        if (c == '&' || static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
            break;
        }
    if (plain) return std::string(raw);
    return Utf8FromStoredText(CZemmlFormat::DecodeEntities(raw));
}

// Style flags live in the top byte of a colour word, above the 24 bits that ParseColor fills, so a
// flag and a colour can be combined with a bitwise or. The button flag is the sign bit, which
// makes such a word negative as an int.
constexpr int kButton = static_cast<int>(0x80000000u);
constexpr int kTransparent = 0x40000000;
constexpr int kDefaultStyle = 0x20000000;
constexpr int kTransparentStroke = 0x08000000;

int PageTypeKind(std::string_view word) {
    static constexpr struct {
        std::string_view word;
        int kind;
    } kTable[] = {{"Page", 0},
                  {"Folder", kFolderKind},
                  {"ExternalDocument", kExternalDocumentKind},
                  {"ExternalDocumentFolder", kExternalDocumentFolderKind},
                  {"PDF_TIFF", kPdfTiffPageKind},
                  {"PDF_TIFF_FOLDER", kPdfTiffFolderKind}};
    for (const auto& e : kTable)
        if (e.word == word) return e.kind;
    // An unknown or missing type is read as an ordinary page and does not fail the file. The
    // comparison is case-sensitive.
    return 0;
}

int ZoomStateOf(std::string_view word) {
    if (word == "FitWidth") return 1;
    if (word == "FitHeight") return 2;
    return 0;
}

// IsNo and IsYes match one exact word, so the choice between them sets the default. An attribute
// tested with IsNo counts as on when it is absent; one tested with IsYes counts as off.
bool IsNo(std::string_view v) {
    return v == "no";
}

bool IsYes(std::string_view v) {
    return v == "yes";
}

// Only regular files are read for their digest: a name that leads to a pipe, a device or a folder would
// hang the reader or read without end.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The result is a view into the reader's content, still undecoded. A missing attribute and one
// with an empty value both give an empty view; use Has where the difference matters.
std::string_view CZemmlFormat::Tag::Get(std::string_view attribute) const {
    // A later attribute of the same name replaces an earlier one.
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        if (it->first == attribute) return it->second;
    return {};
}

bool CZemmlFormat::Tag::Has(std::string_view attribute) const {
    for (const auto& a : attributes)
        if (a.first == attribute) return true;
    return false;
}

std::string CZemmlFormat::DecodeEntities(std::string_view text) {
    // No reference here is a prefix of another, so the order of the table does not affect the
    // result.
    static constexpr struct {
        std::string_view reference;
        char character;
    } kReferences[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''},
                       {"&lt;", '<'},  {"&gt;", '>'},   {"&#13;", '\n'}};
    std::string out;
    out.reserve(text.size());
    // One pass from left to right that never looks again at what it has put out: "&amp;lt;"
    // becomes "&lt;" and stays that way. A reference that is not in the table is copied character
    // by character, ampersand included.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            bool replaced = false;
            for (const auto& r : kReferences)
                if (text.compare(i, r.reference.size(), r.reference) == 0) {
                    out += r.character;
                    i += r.reference.size();
                    replaced = true;
                    break;
                }
            if (replaced) continue;
        }
        out += text[i++];
    }
    return out;
}

void CZemmlFormat::LoadFile(const char* path) {
    if (!path) throw ZV_ERR_ARGUMENT;
    // Not blocking: a pipe or a device is refused before anything is read from it.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ZV_ERR_FILE_NOT_FOUND;
    // The check is made on the open descriptor and not on the path, so the file that is tested is
    // the very one that is read, even if the name is changed in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ZV_ERR_FILE_NOT_FOUND;
    }
    try {
        // The buffer takes the size reported at this moment; bytes appended to the file later are
        // not read. The descriptor is a plain int, so the handler has to close it before throwing.
        m_content.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::exception&) {
        ::close(fd);
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    std::size_t got = 0;
    // read may deliver less than asked for, so the loop goes on until the buffer is full. An early
    // end of file or an error leaves the loop short, and the count check after the close turns
    // that into ZV_ERR_READ.
    while (got < m_content.size()) {
        const ssize_t n = ::read(fd, m_content.data() + got, m_content.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != m_content.size()) throw ZV_ERR_READ;
    m_position = 0;
}

// Returns the next start or end tag from m_position on and leaves m_position just past its ">".
// Name and attributes are views into m_content, so a Tag is valid only while that string stays
// unchanged. End tags come back with their leading slash, as "/page". If it throws, m_position has
// not moved.
void CZemmlFormat::NextElement(Tag& tag, const char* expected) {
    tag.attributes.clear();
    tag.empty = false;
    tag.name = {};
    const std::string_view c(m_content);
    const std::size_t size = c.size();
    std::size_t p = m_position;
    for (;;) {
        // Running out of content is reported as ZV_ERR_EOF so that NoteFailure can say the
        // document breaks off. Read and ReadContent turn it into ZV_ERR_CORRUPT for their callers.
        if (p >= size) throw ZV_ERR_EOF;
        while (p < size && (c[p] == '<' || IsBlank(c[p]))) ++p;
        if (p >= size) throw ZV_ERR_EOF;
        // A name ends at a blank, a tab or ">"; a line break does not end it.
        std::size_t end = p;
        while (end < size && c[end] != ' ' && c[end] != '\t' && c[end] != '>') ++end;
        if (end >= size) throw ZV_ERR_EOF;
        if (c[p] == '!') {
            // A comment or the document type declaration, skipped up to its first ">".
            const std::size_t close = c.find('>', end);
            if (close == npos) throw ZV_ERR_EOF;
            p = close + 1;
            continue;
        }
        tag.name = c.substr(p, end - p);
        // Normally the position of the "<", one before the name. It is recorded before the name is
        // compared with the expected one, so a refusal over the wrong element points at that
        // element.
        m_elementAt = p > 0 ? p - 1 : p;
        p = end;
        break;
    }
    // "<name/>" is the empty element "name".
    if (tag.name.size() > 1 && tag.name.back() == '/' && tag.name.front() != '/') {
        // This handles a slash that touches the name, as in "layer/". Where attributes stand
        // between name and slash, the test at the end of this method marks the tag as empty.
        tag.name.remove_suffix(1);
        tag.empty = true;
    }
    if (expected && tag.name != expected)
        Refuse("\"<" + std::string(expected) + ">\" was expected, \"<" + std::string(tag.name.substr(0, 40)) +
               ">\" stands there");
    // The attributes of the XML declaration are skipped unread. It has no end tag, so it is marked
    // as empty.
    if (tag.name == "?xml") {
        const std::size_t close = c.find('>', p);
        if (close == npos) throw ZV_ERR_EOF;
        m_position = close + 1;
        tag.empty = true;
        return;
    }
    while (p < size && IsBlank(c[p])) ++p;
    if (p >= size) throw ZV_ERR_EOF;
    // Each round takes one attribute: the name up to "=", then the text between the next two
    // double quotes. The search resumes after the closing quote, so a ">" or "=" inside a value
    // does not end the tag. Blanks after a value are skipped so that the next name starts at its
    // first letter.
    while (c[p] != '>') {
        const std::size_t stop = c.find_first_of("=>", p);
        if (stop == npos) throw ZV_ERR_EOF;
        if (c[stop] == '>') {
            p = stop;
            break;
        }
        const std::string_view name = c.substr(p, stop - p);
        const std::size_t open = c.find('"', stop);
        if (open == npos) throw ZV_ERR_EOF;
        const std::size_t close = c.find('"', open + 1);
        if (close == npos) throw ZV_ERR_EOF;
        tag.attributes.emplace_back(name, c.substr(open + 1, close - open - 1));
        p = close + 1;
        while (p < size && IsBlank(c[p])) ++p;
        if (p >= size) throw ZV_ERR_EOF;
    }
    // For a tag with attributes the slash before ">" is still unread here. A value that ends in a
    // slash is not mistaken for it, because its closing quote stands in between.
    if (p > 0 && c[p - 1] == '/') tag.empty = true;
    m_position = p + 1;
}

void CZemmlFormat::ExpectElement(const char* name) {
    Tag tag;
    NextElement(tag, name);
}

// The end of an element: nothing for an empty one, else its own end tag.
void CZemmlFormat::EndOf(const Tag& tag, const char* endName) {
    // Both spellings are accepted this way: "coord/" needs nothing more, while "coord" must be
    // followed directly by "/coord". Call it once the children, if the element has some, have been
    // consumed.
    if (!tag.empty) ExpectElement(endName);
}

void CZemmlFormat::Read(const char* path, CDocumentModel* model, int /*partSelector*/) {
    if (!path) throw ZV_ERR_ARGUMENT;
    if (!model) throw ZV_ERR_ARGUMENT;
    LoadFile(path);
    m_model = model;
    CurrentDocReadFailure() = CDocReadFailure();
    t_why.clear();
    try {
        ReadDocument();
    } catch (ZV_ERR code) {
        NoteFailure(code);
        // The caller sees one code for a damaged file, while the failure record filled just before
        // keeps the original ZV_ERR_EOF.
        throw code == ZV_ERR_EOF ? ZV_ERR_CORRUPT : code;
    }
}

void CZemmlFormat::NoteFailure(ZV_ERR code) {
    // Other codes, such as running out of memory, say nothing about a place in the content, so the
    // record stays as it was reset.
    if (code != ZV_ERR_EOF && code != ZV_ERR_CORRUPT) return;
    // A file that breaks off is reported at its end, other damage at the start of the last tag
    // read.
    const std::size_t at = std::min(code == ZV_ERR_EOF ? m_content.size() : m_elementAt, m_content.size());
    const std::string_view before(m_content.data(), at);
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t column = at - (lineStart == npos ? 0 : lineStart + 1) + 1;
    const std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column);
    CDocReadFailure& failure = CurrentDocReadFailure();
    failure.code = code;
    failure.offset = at;
    if (code == ZV_ERR_EOF)
        failure.place = "it breaks off in " + where + ", before the document's end tag \"</ZEMML>\"";
    else if (!t_why.empty())
        failure.place = where + ": " + t_why;
    else
        failure.place = where + ": what is stored there cannot be read";
    t_why.clear();
}

void CZemmlFormat::ReadContent(std::string content, CDocumentModel* model) {
    if (!model) throw ZV_ERR_ARGUMENT;
    // The string is moved into the member because the tags hold views into it for the whole read.
    m_content = std::move(content);
    m_position = 0;
    m_model = model;
    CurrentDocReadFailure() = CDocReadFailure();
    t_why.clear();
    try {
        ReadDocument();
    } catch (ZV_ERR code) {
        NoteFailure(code);
        throw code == ZV_ERR_EOF ? ZV_ERR_CORRUPT : code;
    }
}

void CZemmlFormat::ReadDocument() {
    // A model that already has a root keeps it, and the pages read are added to that model.
    if (!m_model->GetRoot() && !m_model->CreateRoot()) throw ZV_ERR_OUT_OF_MEMORY;
    // These lists hold plain pointers from an earlier read by the same object, which may no longer
    // be valid.
    m_pagesWithoutId.clear();
    m_actions.clear();
    Tag tag;
    NextElement(tag, "?xml");
    NextElement(tag, "ZEMML");
    // Has is used here so that an empty title replaces the model's title while a missing one
    // leaves it alone. Zoom state and banner further down are set even when their attributes are
    // missing.
    if (tag.Has("title")) m_model->SetTitle(Text(tag.Get("title")));
    int initial = m_model->GetInitialPage();
    ReadInt(tag.Get("initial_page"), initial);
    m_model->SetInitialPage(initial);
    m_model->SetZoomState(ZoomStateOf(tag.Get("zoom_state")));
    m_model->SetBanner(Text(tag.Get("print_banner")));
    // A root element written as an empty one is accepted as a document without pages. Otherwise
    // reading stops at "/ZEMML", and what follows it is not looked at.
    if (!tag.empty) {
        for (;;) {
            NextElement(tag);
            if (tag.name == "page") {
                ReadPage(tag);
            } else if (tag.name == "/ZEMML") {
                break;
            } else {
                throw ZV_ERR_CORRUPT;
            }
        }
    }
    // This must come before the actions are resolved: only now are the file's pages in the model
    // with their final ids, so a jump may name a page that stands later in the file than the jump
    // itself.
    FinishIds();
    // A first page of -1 means none was chosen; a document that has pages then opens at page 1. A
    // stored "4294967295" reads as -1 and is treated the same way.
    if (m_model->GetInitialPage() == -1 && !m_model->IsEmpty()) m_model->SetInitialPage(1);
    for (CActionBlock* action : m_actions) m_model->AddPendingAction(action);
    m_model->ResolvePendingActions();
}

// Pages without an id get theirs once every stored id is known, past all of them, so that no id is
// handed out twice.
void CZemmlFormat::FinishIds() {
    std::vector<CPageNode*> pages;
    // The pages are collected from the model and not only from this file, so ids of pages that
    // were there before the read are respected too.
    m_model->CollectPages(&pages, nullptr);
    std::set<std::uint32_t> used;
    std::uint32_t largest = 0;
    for (CPageNode* page : pages)
        if (page->PeekId() != kNoPageId) {
            used.insert(page->PeekId());
            largest = std::max(largest, page->PeekId());
        }
    // Counting starts past both the model's own counter and the largest id in use. With stored ids
    // 3 and 7, the counter at 1 and two pages without an id, the pages get 8 and 9 and the counter
    // ends at 10.
    std::uint32_t next = std::max<std::uint32_t>(m_model->GetNextPageId(), largest + 1);
    for (CPageNode* page : m_pagesWithoutId) {
        while (next == 0 || next == kNoPageId || used.count(next)) ++next;
        page->SetId(next);
        used.insert(next);
        ++next;
    }
    // If the count has run into one of the two reserved values, the model's counter is left as it
    // was.
    if (next != kNoPageId && next != 0) m_model->SetNextPageId(next);
    m_pagesWithoutId.clear();
}

void CZemmlFormat::SetPageImage(CPageNode* page, const std::string& src) {
    // The name is stored exactly as the file gives it, even when no such image exists. The digest
    // is refreshed only if the name, without its page suffix and resolved against the model's
    // path, leads to a regular file.
    page->SetImageFile(src, false);
    if (src.empty()) return;
    const std::string path = ResolveNativeFile(CPageNode::StripPageSuffix(src), m_model->GetPath());
    if (IsRegularFile(path)) page->UpdateImageDigest();
}

void CZemmlFormat::ReadPage(const Tag& tag) {
    // The page is owned here until the model takes it over, so an attribute that is refused on the
    // way frees it and the model never sees it.
    std::unique_ptr<CPageNode> made;
    try {
        made = std::make_unique<CPageNode>(kPageKind, std::string());
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    CPageNode* page = made.get();
    if (std::string_view t = tag.Get("title"); !t.empty()) page->SetTitle(Text(t));
    // A missing id stays -1, which as an unsigned word is the mark for a page without an id. Such
    // pages are queued below and numbered by FinishIds.
    int id = -1;
    ReadInt(tag.Get("id"), id);
    page->SetId(static_cast<std::uint32_t>(id));
    int colour = page->GetForegroundColor();
    ParseColor(tag.Get("color"), colour);
    page->SetForegroundColor(colour);
    const std::string src = Text(tag.Get("src"));
    int background = page->GetBackgroundColor();
    ParseColor(tag.Get("bkg"), background);
    page->SetBackgroundColor(background);
    page->SetUseOwnColors(IsYes(tag.Get("use_page_color")));
    int rotation = 0;
    ReadInt(tag.Get("rotate"), rotation);
    page->SetRotation(rotation);
    int indent = 1;
    ReadInt(tag.Get("indent"), indent);
    // Too deep an indent is refused, but one below 1 is raised to 1, so "0" and "-5" both give a
    // top-level page.
    if (indent > DOC_MAX_DEPTH)
        Refuse("the page's indent " + std::to_string(indent) + " is deeper than any drawing set nests (" +
               std::to_string(DOC_MAX_DEPTH) + ")");
    page->SetIndent(std::max(indent, 1));
    double scale = 1.0;
    ReadDouble(tag.Get("scale"), scale);
    page->SetScale(scale);
    if (std::string_view u = tag.Get("uom"); !u.empty()) page->SetLinearUnitName(Text(u));
    page->SetKind(PageTypeKind(tag.Get("type")));

    // The model owns the page from here on, and the returned pointer is the one to use. The page
    // joins before its children are read, so when a later element fails, the caller is left with a
    // partly filled model.
    page = m_model->AddPageAtIndent(std::move(made));
    if (page->PeekId() == kNoPageId) m_pagesWithoutId.push_back(page);
    SetPageImage(page, src);
    if (tag.empty) return;
    Tag child;
    // Hotspots, images and layers may come in any number and order until the page's own end tag.
    // Character data between tags is not supported: the tokenizer would take it for an element
    // name.
    for (;;) {
        NextElement(child);
        if (child.name == "hotspot") {
            ReadHotspot(child, page, nullptr);
        } else if (child.name == "image") {
            ReadImage(child, page);
        } else if (child.name == "layer") {
            ReadLayer(child, page);
        } else if (child.name == "/page") {
            return;
        } else {
            throw ZV_ERR_CORRUPT;
        }
    }
}

void CZemmlFormat::ReadImage(const Tag& tag, CPageNode* page) {
    int colour = 0;
    ParseColor(tag.Get("color"), colour);
    if (!page->AddImageItem(Text(tag.Get("src")), colour, true, 0)) throw ZV_ERR_OUT_OF_MEMORY;
    EndOf(tag, "/image");
}

void CZemmlFormat::ReadLayer(const Tag& tag, CPageNode* page) {
    // A layer is visible only if the file says "yes"; without the attribute it is hidden.
    CLayer* layer = page->AddLayer(Text(tag.Get("title")), IsYes(tag.Get("visible")), 0);
    if (!layer) throw ZV_ERR_OUT_OF_MEMORY;
    if (tag.empty) return;
    static constexpr struct {
        std::string_view name;
        int type;
    } kEntities[] = {{"ent_line", kLine},           {"ent_polyline", kPolyline},  {"ent_arc", kArc},
                     {"ent_text", kText},           {"ent_point", kPoint},        {"ent_symbol", kSymbol},
                     {"ent_rectangle", kRectangle}, {"ent_image", kImageOverlay}, {"ent_sketch", kSketch}};
    Tag child;
    for (;;) {
        NextElement(child);
        // Zero stands for a name that is not in the table, so no entity type listed there may have
        // the value 0.
        int type = 0;
        for (const auto& e : kEntities)
            if (e.name == child.name) type = e.type;
        if (type != 0) {
            ReadEntity(child, type, layer);
        } else if (child.name == "hotspot") {
            ReadHotspot(child, page, layer);
        } else if (child.name == "/layer") {
            return;
        } else {
            throw ZV_ERR_CORRUPT;
        }
    }
}

void CZemmlFormat::ReadEntity(const Tag& tag, int type, CLayer* layer) {
    CEntity* entity = layer->NewEntity(type);
    // The image name sits on the entity's own tag, so the block is made before the test for an
    // empty element; an overlay without children still gets its image.
    if (type == kImageOverlay) {
        auto* image = static_cast<CImageBlock*>(entity->NewBlock(kImageBlock));
        image->SetImageFile(Text(tag.Get("src")));
    }
    if (tag.empty) return;
    Tag child;
    for (;;) {
        NextElement(child);
        if (child.name == "arc") {
            ReadArc(child, entity);
        } else if (child.name == "polygon") {
            ReadEntityPolygon(child, entity);
        } else if (child.name == "text") {
            ReadText(child, entity);
        } else if (child.name.substr(0, 5) == "/ent_") {
            // The prefix alone ends the entity; the rest of the end tag's name is not compared
            // with the start tag.
            return;
        } else {
            throw ZV_ERR_CORRUPT;
        }
    }
}

namespace {
// The stroke colour and width every shape element reads alike; what a tag leaves out keeps the block's value.
template <class Block>
void ReadStrokeColourAndWidth(const CZemmlFormat::Tag& tag, Block& block) {
    // Reading the current value, letting the parser overwrite it and storing it back is what keeps
    // the block's own default when the attribute is missing.
    int stroke = block.GetStrokeColor();
    ParseColor(tag.Get("strokecolor"), stroke);
    block.SetStrokeColor(stroke);
    double width = block.GetStrokeWidth();
    ReadDouble(tag.Get("strokewidth"), width);
    block.SetStrokeWidth(width);
}

void ReadPolygonColours(const CZemmlFormat::Tag& tag, CPointListBlock& block) {
    if (IsNo(tag.Get("stroke"))) block.SetStroked(false);
    ReadStrokeColourAndWidth(tag, block);
    if (IsNo(tag.Get("fill"))) block.SetFilled(false);
    int fill = block.GetFillColor();
    const std::string_view fillText = tag.Get("fillcolor");
    ParseColor(fillText, fill);
    // A stated fill colour wins over fill="no": with both present the polygon ends up filled.
    if (!fillText.empty()) block.SetFilled(true);
    const std::string_view style = tag.Get("style");
    // The writer takes a polygon's style from its fill colour word; the same bits come back. A
    // transparent fill keeps its fill flag, which the writer needs to put the style out again.
    if (style == "button") {
        fill |= kButton;
    } else if (style == "transparent") {
        block.SetStroked(false);
        // The mark goes into the stroke colour word as well, above its colour bits, so the colour
        // itself is kept although the stroke is switched off.
        block.SetStrokeColor(block.GetStrokeColor() | kTransparentStroke);
        fill |= kTransparent;
    } else if (style == "default") {
        fill |= kDefaultStyle;
    }
    // Stored last, because ParseColor replaces the whole word and the style flags have to be added
    // to its result.
    block.SetFillColor(fill);
}

// Closes an outline whose last point differs from its first.
void CloseOutline(CPointListBlock& block) {
    // The points (0,0), (4,0), (4,3) get a fourth, (0,0). An outline that is already closed, a
    // single point and an empty list stay as they are, so closing twice adds nothing. The
    // comparison is exact, without a tolerance.
    auto& points = block.GetPoints();
    if (points.empty()) return;
    const CVector3& first = points.front();
    const CVector3& last = points.back();
    if (first.x != last.x || first.y != last.y || first.z != last.z) points.push_back(first);
}
}  // namespace

// Consumes the polygon's end tag as well, so its callers must not call EndOf afterwards.
void CZemmlFormat::ReadCoords(const Tag& tag, CPointListBlock& block) {
    if (tag.empty) return;
    Tag child;
    for (;;) {
        NextElement(child);
        if (child.name == "coord") {
            // A missing coordinate reads as 0, and the height is always 0 because polygons store
            // only x and y.
            block.AddPoint(CVector3{ReadRealText(child.Get("x")), ReadRealText(child.Get("y")), 0.0});
            EndOf(child, "/coord");
        } else if (child.name == "/polygon") {
            return;
        } else {
            throw ZV_ERR_CORRUPT;
        }
    }
}

void CZemmlFormat::ReadEntityPolygon(const Tag& tag, CEntity* entity) {
    // A Line is an arrow only when its polygon says so; every other entity polygon is an arrow block.
    const bool arrow =
        entity->GetType() != kLine || tag.Has("arrow") || tag.Has("arrow_size") || tag.Has("strokewidth");
    // Both kinds of block are point lists, so colours and points are read by the same code, and
    // only the arrow's extra fields need the narrower type.
    auto* block = static_cast<CPointListBlock*>(entity->NewBlock(arrow ? kArrowBlock : kPointListBlock));
    ReadPolygonColours(tag, *block);
    if (arrow) {
        auto* a = static_cast<CArrowBlock*>(block);
        int type = a->GetArrowType();
        ReadInt(tag.Get("arrow"), type);
        a->SetArrowType(type);
        double size = a->GetArrowSize();
        ReadDouble(tag.Get("arrow_size"), size);
        a->SetArrowSize(size);
    }
    ReadCoords(tag, *block);
    // Only rectangles are closed here; a polyline stays open exactly as it was stored.
    if (entity->GetType() == kRectangle) CloseOutline(*block);
}

void CZemmlFormat::ReadHotspotPolygon(const Tag& tag, CEntity* entity) {
    auto* block = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
    ReadPolygonColours(tag, *block);
    ReadCoords(tag, *block);
    // Unlike an entity's polygon, a hotspot's outline is closed in every case.
    CloseOutline(*block);
}

void CZemmlFormat::ReadArc(const Tag& tag, CEntity* entity) {
    auto* arc = static_cast<CArcBlock*>(entity->NewBlock(kArcBlock));
    arc->SetStroked(!IsNo(tag.Get("stroke")));
    ReadStrokeColourAndWidth(tag, *arc);
    arc->SetFilled(!IsNo(tag.Get("fill")));
    int fill = arc->GetFillColor();
    ParseColor(tag.Get("fillcolor"), fill);
    arc->SetFillColor(fill);
    if (tag.empty) throw ZV_ERR_CORRUPT;  // an arc has its three points
    int count = 0;
    Tag child;
    for (;;) {
        NextElement(child);
        if (child.name == "/arc") break;
        // The count rises only for a proper empty "coord", and a fourth one fails at once. Too few
        // are caught after the end tag.
        if (child.name != "coord" || !child.empty || ++count > 3) throw ZV_ERR_CORRUPT;
        const std::string_view title = child.Get("title");
        // The title and not the order picks the point; a title other than "pntB" or "pntC", or
        // none, means the first point. Starting from the block's current point keeps a coordinate
        // the tag leaves out.
        CVector3 p = title == "pntB"   ? arc->GetSecondPoint()
                     : title == "pntC" ? arc->GetThirdPoint()
                                       : arc->GetFirstPoint();
        ReadDouble(child.Get("x"), p.x);
        ReadDouble(child.Get("y"), p.y);
        ReadDouble(child.Get("z"), p.z);
        if (title == "pntB")
            arc->SetSecondPoint(p);
        else if (title == "pntC")
            arc->SetThirdPoint(p);
        else
            arc->SetFirstPoint(p);
    }
    if (count != 3) throw ZV_ERR_CORRUPT;
}

void CZemmlFormat::ReadText(const Tag& tag, CEntity* entity) {
    auto* text = static_cast<CTextBlock*>(entity->NewBlock(kTextBlock));
    CVector3 anchor = text->GetAnchor();
    ReadDouble(tag.Get("xorg"), anchor.x);
    ReadDouble(tag.Get("yorg"), anchor.y);
    text->SetAnchor(anchor);
    text->SetText(Text(tag.Get("txt")));
    double v = text->GetCharHeight();
    ReadDouble(tag.Get("charheight"), v);
    text->SetCharHeight(v);
    v = text->GetCharWidth();
    ReadDouble(tag.Get("charwidth"), v);
    text->SetCharWidth(v);
    v = text->GetLineSpacing();
    ReadDouble(tag.Get("linespacing"), v);
    text->SetLineSpacing(v);
    int angle = text->GetAngle();
    ReadInt(tag.Get("angle"), angle);
    text->SetAngle(angle);
    int foreground = text->GetForegroundColor();
    ParseColor(tag.Get("foregroundcolor"), foreground);
    text->SetForegroundColor(foreground);
    int background = text->GetBackgroundColor();
    ParseColor(tag.Get("backgroundcolor"), background);
    // 700 and 400 are the customary weights for bold and normal type; other weights have no form
    // in this element.
    text->SetWeight(IsYes(tag.Get("bold")) ? 700 : 400);
    text->SetItalic(IsYes(tag.Get("italic")));
    text->SetUnderline(IsYes(tag.Get("underline")));
    if (std::string_view f = tag.Get("font"); !f.empty()) text->SetFontName(Text(f));
    const std::string_view justify = tag.Get("justify");
    // Anything but "left" or "right", a missing attribute included, gives 3.
    text->SetJustification(justify == "left" ? 1 : justify == "right" ? 2 : 3);
    const std::string_view style = tag.Get("style");
    // A text carries its style in the background colour word, so the flags are added after that
    // colour has been parsed and before it is stored.
    if (style == "button") background |= kButton;
    if (style == "transparent") background |= kTransparent;
    if (style == "default") background |= kDefaultStyle;
    text->SetBackgroundColor(background);
    EndOf(tag, "/text");
}

void CZemmlFormat::ReadRect(const Tag& tag, CEntity* entity) {
    auto* block = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
    const double x = ReadRealText(tag.Get("xorg"));
    const double y = ReadRealText(tag.Get("yorg"));
    const double w = ReadRealText(tag.Get("width"));
    const double h = ReadRealText(tag.Get("height"));
    if (IsNo(tag.Get("stroke"))) block->SetStroked(false);
    ReadStrokeColourAndWidth(tag, *block);
    // An absent "fill" means filled, as for a circle; the writer never writes it.
    block->SetFilled(!IsNo(tag.Get("fill")));
    int fill = block->GetFillColor();
    ParseColor(tag.Get("fillcolor"), fill);
    auto& points = block->GetPoints();
    // Corners run from the origin along y first and return to the start, so the outline is closed.
    // Origin (10,20), width 30 and height 5 give (10,20), (10,25), (40,25), (40,20), (10,20). A
    // missing measure counts as 0.
    points = {{x, y, 0}, {x, y + h, 0}, {x + w, y + h, 0}, {x + w, y, 0}, {x, y, 0}};
    const std::string_view style = tag.Get("style");
    if (style == "button") {
        fill |= kButton;
    } else if (style == "transparent") {
        // Here "transparent" switches off both stroke and fill, whereas ReadPolygonColours leaves
        // the fill flag on.
        block->SetStroked(false);
        block->SetFilled(false);
        fill |= kTransparent;
    } else if (style == "default") {
        fill |= kDefaultStyle;
    }
    block->SetFillColor(fill);
    EndOf(tag, "/rect");
}

void CZemmlFormat::ReadCircle(const Tag& tag, CEntity* entity) {
    auto* arc = static_cast<CArcBlock*>(entity->NewBlock(kArcBlock));
    const double x = ReadRealText(tag.Get("xorg"));
    const double y = ReadRealText(tag.Get("yorg"));
    const double r = ReadRealText(tag.Get("radius"));
    arc->SetStroked(!IsNo(tag.Get("stroke")));
    ReadStrokeColourAndWidth(tag, *arc);
    arc->SetFilled(!IsNo(tag.Get("fill")));
    int fill = arc->GetFillColor();
    ParseColor(tag.Get("fillcolor"), fill);
    // A circle is kept as an arc: the centre goes into the third point, and the first and second
    // both lie one radius to its right. Centre (10,20) with radius 5 gives (15,20) twice. The z
    // values stay as the block has them.
    CVector3 c = arc->GetThirdPoint();
    c.x = x;
    c.y = y;
    arc->SetThirdPoint(c);
    CVector3 a = arc->GetFirstPoint();
    a.x = x + r;
    a.y = y;
    arc->SetFirstPoint(a);
    CVector3 b = arc->GetSecondPoint();
    b.x = x + r;
    b.y = y;
    arc->SetSecondPoint(b);
    // The style comes from the fill colour word, where the writer takes it from.
    const std::string_view style = tag.Get("style");
    if (style == "button") {
        fill |= kButton;
    } else if (style == "transparent") {
        arc->SetStroked(false);
        arc->SetFilled(false);
        fill |= kTransparent;
    } else if (style == "default") {
        fill |= kDefaultStyle;
    }
    arc->SetFillColor(fill);
    EndOf(tag, "/circle");
}

void CZemmlFormat::ReadHotspot(const Tag& tag, CPageNode* page, CLayer* layer) {
    // A hotspot directly under a page goes to that page's hotspot layer, one inside a layer stays
    // in that layer.
    if (!layer) layer = page->GetHotspotsLayer();
    if (!layer) throw ZV_ERR_CORRUPT;
    // A hotspot without content is dropped without creating an entity.
    if (tag.empty) return;
    // The order is fixed: one shape, one action, then the end tag. The shape's name decides the
    // entity type, and the action is required even if it is an empty element.
    Tag shape;
    NextElement(shape);
    CEntity* entity = nullptr;
    if (shape.name == "circle") {
        entity = layer->NewEntity(kRoundHotspot);
        ReadCircle(shape, entity);
    } else if (shape.name == "rect") {
        entity = layer->NewEntity(kRectangularHotspot);
        ReadRect(shape, entity);
    } else if (shape.name == "polygon") {
        entity = layer->NewEntity(kPolylineHotspot);
        ReadHotspotPolygon(shape, entity);
    } else if (shape.name == "text") {
        entity = layer->NewEntity(kLabeledHotspot);
        ReadText(shape, entity);
    } else {
        throw ZV_ERR_CORRUPT;
    }
    Tag action;
    NextElement(action, "action");
    ReadAction(action, entity);
    ExpectElement("/hotspot");
}

void CZemmlFormat::ReadAction(const Tag& tag, CEntity* entity) {
    // An empty action adds no block, so the entity simply has none.
    if (tag.empty) return;
    // One block collects what all the children say. The page attributes of the three kinds of jump
    // share one value, so if several occur the last one that states a page wins.
    auto* action = static_cast<CActionBlock*>(entity->NewBlock(kActionBlock));
    Tag child;
    for (;;) {
        NextElement(child);
        if (child.name == "jump_to_page") {
            ReadJump(child, *action, 1);
        } else if (child.name == "jump_to_id") {
            ReadJump(child, *action, 2);
        } else if (child.name == "jump_to_doc") {
            action->SetDocumentPath(Text(child.Get("document")));
            // The flag follows the text: a jump without a document name is read but not switched
            // on. Command and sound work the same way.
            action->SetDocumentFlag(!action->GetDocumentPath().empty());
            int value = action->GetActionValue();
            ReadInt(child.Get("page"), value);
            action->SetActionValue(value);
            EndOf(child, "/jump_to_doc");
        } else if (child.name == "system_command") {
            action->SetCommandText(Text(child.Get("command")));
            action->SetCommandFlag(!action->GetCommandText().empty());
            EndOf(child, "/system_command");
        } else if (child.name == "sound") {
            action->SetSoundFile(Text(child.Get("src")));
            action->SetSoundFlag(!action->GetSoundFile().empty());
            EndOf(child, "/sound");
        } else if (child.name == "zembrix_command") {
            ReadProgramCommand(child, *action);
        } else if (child.name == "zoom") {
            ReadZoom(child, *action);
        } else if (child.name == "/action") {
            break;
        } else {
            throw ZV_ERR_CORRUPT;
        }
    }
    // Queued only after its end tag has been read. ReadDocument hands the queue to the model once
    // the pages have their ids.
    m_actions.push_back(action);
}

void CZemmlFormat::ReadJump(const Tag& tag, CActionBlock& action, int type) {
    int value = action.GetActionValue();
    ReadInt(tag.Get("page"), value);
    action.SetActionValue(value);
    // The value 0 names no target, so the action type is left as it was. A page of "3" in
    // "jump_to_page" gives value 3 and type 1.
    if (value != 0) action.SetActionType(type);
    if (tag.empty) return;
    const char* endName = type == 1 ? "/jump_to_page" : "/jump_to_id";
    Tag child;
    // A jump holds at most one zoom. If there is none, the tag just read must already be the
    // jump's end tag, so it is not asked for again.
    NextElement(child);
    if (child.name == "zoom") {
        ReadZoom(child, action);
        ExpectElement(endName);
    } else if (child.name != endName) {
        throw ZV_ERR_CORRUPT;
    }
}

void CZemmlFormat::ReadZoom(const Tag& tag, CActionBlock& action) {
    action.SetZoomFlag(true);
    // The corners are changed in place so that their z values survive: the "set_scale" command
    // keeps its scale in the z of the first corner.
    CVector3 a = action.GetZoomCorner1();
    CVector3 b = action.GetZoomCorner2();
    ReadDouble(tag.Get("ax"), a.x);
    ReadDouble(tag.Get("ay"), a.y);
    ReadDouble(tag.Get("bx"), b.x);
    ReadDouble(tag.Get("by"), b.y);
    action.SetZoomCorner1(a);
    action.SetZoomCorner2(b);
    EndOf(tag, "/zoom");
}

void CZemmlFormat::ReadProgramCommand(const Tag& tag, CActionBlock& action) {
    if (tag.empty) return;
    Tag child;
    // At most one command is read. If the first tag is already the end tag, the method returns at
    // once, since asking for it again would consume the parent's.
    NextElement(child);
    if (child.name == "toggle_DE") {
        action.SetProgramCommand(1);
        EndOf(child, "/toggle_DE");
    } else if (child.name == "exit_zembrix") {
        action.SetProgramCommand(2);
        EndOf(child, "/exit_zembrix");
    } else if (child.name == "set_scale") {
        action.SetProgramCommand(3);
        CVector3 a = action.GetZoomCorner1();
        // The scale shares the first zoom corner and uses only its z, so a zoom and a scale in the
        // same action do not overwrite each other, whichever comes first.
        ReadDouble(child.Get("scale"), a.z);
        action.SetZoomCorner1(a);
        action.SetReferenceText(Text(child.Get("uom")));
        EndOf(child, "/set_scale");
    } else if (child.name == "/zembrix_command") {
        return;
    }
    // An unknown command written as an empty element ends up here and is passed over with no
    // command set; one with content of its own is refused.
    ExpectElement("/zembrix_command");
}

CZemmlFormat::CZemmlFormat() = default;

CZemmlFormat::~CZemmlFormat() = default;

// This format takes no settings, so both arguments are ignored.
void CZemmlFormat::SetUp(int, const char*) {}
