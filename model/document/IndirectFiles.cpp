// Pointer and request files read as text; see IndirectFiles.h.
#include "model/document/IndirectFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "formats/DocFormat.h"
#include "foundation/security/DocScrambler.h"

namespace fs = std::filesystem;

namespace {

// One read takes at most this many bytes; a longer file is cut here without an error and parsed as
// if it ended there.
constexpr std::size_t kMaxRequestBytes = 1000;
constexpr std::size_t kScrambledFrom = 6;  // the signature and its blank stay plain

std::string NativePath(const CString& path) {
    std::string p = path.str();
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// A field read from the file: line ends never belong to it; blanks around it only where they cannot be
// part of a password.
CString Field(std::string text, bool keepBlanks) {
    const char* strip = keepBlanks ? "\r\n" : " \t\r\n";
    const size_t first = text.find_first_not_of(strip);
    if (first == std::string::npos) return CString();
    const size_t last = text.find_last_not_of(strip);
    return text.substr(first, last - first + 1);
}

}  // namespace

namespace {

// The tail alone decides, so a longer verb still matches: "XCOLLAB" ends with "COLLAB". A text
// shorter than the tail is turned down before it is cut.
bool EndsWithNoCase(const CString& text, const char* tail) {
    const int n = static_cast<int>(std::strlen(tail));
    return text.GetLength() >= n && text.Right(n).CompareNoCase(tail) == 0;
}

// Reads "~" fields one after the other; a field runs to the next "~" or the end.
class FieldReader {
public:
    explicit FieldReader(const std::string& text, size_t at) : m_text(text), m_at(at) {}
    CString Next() {
        if (m_at >= m_text.size()) return CString();
        size_t end = m_text.find('~', m_at);
        if (end == std::string::npos) end = m_text.size();
        CString field = m_text.substr(m_at, end - m_at);
        // Steps over the "~". After the last field this lies one past the text, which the length
        // test at the top of both readers turns into an empty result, so fields missing at the end
        // of a file are no error.
        m_at = end + 1;
        return field;
    }
    // The rest of the current line; reading goes on after its line end.
    CString RestOfLine() {
        if (m_at >= m_text.size()) return CString();
        size_t end = m_text.find_first_of("\r\n", m_at);
        if (end == std::string::npos) end = m_text.size();
        CString rest = m_text.substr(m_at, end - m_at);
        m_at = m_text.find_first_not_of("\r\n", end);
        if (m_at == std::string::npos) m_at = m_text.size();
        return rest;
    }

private:
    // A reference, not a copy: the text given to the constructor has to outlive the reader.
    const std::string& m_text;
    size_t m_at;
};

CString Trimmed(CString text) {
    // Fields written by hand may carry line ends and blanks around them.
    std::string s = text.str();
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return CString();
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

// The text TWPTR "a.tif", a line end and then COLLAB~7 gives the target a.tif and the position of
// the C of COLLAB. Without a blank in the text there is no name: the target is empty and the
// text's length comes back, so the fields read afterwards are empty too.
size_t ReadIndirectFileTarget(const std::string& text, CString& target) {
    const size_t blank = text.find(' ');
    const size_t lineStart = blank == std::string::npos ? text.size() : blank + 1;
    size_t lineEnd = text.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string name = text.substr(lineStart, lineEnd - lineStart);
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    target = Trimmed(name);
    const size_t rest = text.find_first_not_of("\r\n", lineEnd);
    return rest == std::string::npos ? text.size() : rest;
}

CPointerFields ParsePointerFileText(const std::string& text) {
    CPointerFields f;
    FieldReader fields(text, ReadIndirectFileTarget(text, f.target));

    const CString verb = Trimmed(fields.Next());
    f.collab = EndsWithNoCase(verb, "COLLAB");
    f.ordering = EndsWithNoCase(verb, "ZEMPLANS") || EndsWithNoCase(verb, "SHOPPING");
    if (f.ordering) {
        f.pagePrefix = Trimmed(fields.Next());
        if (f.pagePrefix.CompareNoCase("NULL") == 0) f.pagePrefix.Empty();
        f.job = Trimmed(fields.Next());
        f.user = Trimmed(fields.Next());
        f.password = Trimmed(fields.Next());
        CString field = Trimmed(fields.Next());
        // The three optional parts are tested once, in this order, and a match moves on to the
        // field after it. An ADDRESS written before a BOOKMARK therefore leaves the bookmark
        // unread.
        if (EndsWithNoCase(field, "BOOKMARK")) {
            // What follows may hold "~" itself, so it is taken up to the line end and not up to
            // the next "~".
            f.bookmarks = "BOOKMARK~" + fields.RestOfLine();
            field = Trimmed(fields.Next());
        }
        if (EndsWithNoCase(field, "ADDRESS")) {
            f.address = Trimmed(fields.Next());
            f.hasAddress = true;
            field = Trimmed(fields.Next());
        }
        // Text that is not a number reads as page 0, while openPage keeps its -1 when no such
        // field is there.
        if (EndsWithNoCase(field, "OPENPAGE")) f.openPage = std::atoi(Trimmed(fields.Next()).c_str());
    } else if (EndsWithNoCase(verb, "OPENPAGE")) {
        f.openPage = std::atoi(Trimmed(fields.Next()).c_str());
    } else if (f.collab) {
        f.projectId = Trimmed(fields.Next());
    }
    return f;
}

// Beside /jobs/a/x.ptr, the target "C:\old\b.tif" gives /jobs/a/b.tif, "sub\b.tif" gives
// /jobs/a/sub/b.tif, and "..\b.tif" gives an empty result. Whether the file exists is not looked
// at.
CString ResolvePointerFileTarget(const CString& pointerPath, const CString& target) {
    std::string name = target.str();
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return CString();
    std::error_code ec;
    const fs::path folder = fs::absolute(fs::path(pointerPath.str()), ec).parent_path().lexically_normal();
    if (ec) return CString();
    fs::path resolved;
    const bool windowsAbsolute =
        name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    if (windowsAbsolute || name[0] == '/') {
        // A path from another machine: the document is looked for by its name beside the pointer file,
        // unless the path already lies in that folder.
        fs::path given = fs::path(windowsAbsolute ? name.substr(2) : name).lexically_normal();
        resolved = name[0] == '/' && !given.lexically_relative(folder).empty() &&
                           *given.lexically_relative(folder).begin() != ".."
                       ? given
                       : folder / given.filename();
    } else {
        resolved = (folder / name).lexically_normal();
    }
    // Tested after ".." has been folded, so "sub/../b.tif" still counts as inside. A target that
    // ends in a separator has no file name and is refused as well.
    const fs::path inside = resolved.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == ".." || resolved.filename().empty()) return CString();
    return resolved.string();
}

bool ReadRequestFileText(const CString& path, int type, std::string& text) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in.is_open()) return false;
    std::string bytes(kMaxRequestBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read with eof and fail set but not bad, so it is not
    // an error; gcount then cuts the buffer to what was read.
    if (in.bad()) return false;
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (type == DOC_TYPE_QUEST || type == DOC_TYPE_UPDATE) {
        // The first six bytes are left out of the descrambling and replaced by the plain signature
        // below, so both kinds of file parse alike. A file of six bytes or fewer yields the
        // signature alone.
        std::string body = bytes.size() > kScrambledFrom ? bytes.substr(kScrambledFrom) : std::string();
        CDocScrambler scrambler("2011", "");
        scrambler.Apply(body.data(), body.size());
        text = "REQST " + body;
    } else {
        text = bytes;
    }
    return true;
}

CRequestFields ParseRequestFileText(const std::string& text) {
    CRequestFields f;
    size_t at = ReadIndirectFileTarget(text, f.target);
    auto next = [&](bool keepBlanks) {
        if (at >= text.size()) return CString();
        size_t end = text.find('~', at);
        if (end == std::string::npos) end = text.size();
        CString field = Field(text.substr(at, end - at), keepBlanks);
        at = end + 1;
        return field;
    };
    f.verb = next(false);
    f.collab = EndsWithNoCase(f.verb, "COLLAB");
    f.projectId = next(false);
    f.action = next(false);
    f.user = next(false);
    // The one field that keeps its blanks: "ab " followed by a line end stays "ab ", where the
    // other fields would become "ab".
    f.password = next(true);
    return f;
}
