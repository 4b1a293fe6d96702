/*
 * Keeps registry keys and values in one REGEDIT4 text file per hive, so that registry calls work
 * on plain files in the settings folder. A call's root and path go through Locate, which picks the
 * hive and splits the path; reads then run through WithKey and changes through Modify. Both load
 * the hive with LoadHive while a HiveLock is held, and LoadHive reuses the parsed tree in g_cache
 * when the file is unchanged. Cached trees are shared and constant, so a change is made on a
 * clone, serialized and written atomically before the cache is updated. A CRegistryBatch holds the
 * exclusive lock and one edited clone until Commit, and calls on the same thread find it through
 * t_batch. Failures return a code and leave their text in t_lastError for the thread.
 */
#include "platform/base/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/File.h"
#include "platform/base/PlatformDirs.h"

namespace zem::registry {

// Ordering for child keys that ignores case, so "Software" and "SOFTWARE" are one map entry and
// lookups need no folding of their own.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a, b) < 0; }
};

// One node of a hive tree. It owns its subkeys; values stay in file order in a vector, while
// children are sorted by name without regard to case.
struct Key {
    // Keeps the spelling from when the key was created; this, not the map key, is what is written
    // to the file and listed by EnumKeys.
    std::string name;
    std::vector<CRegValue> values;
    std::map<std::string, std::unique_ptr<Key>, NoCaseLess> children;

    // Deep copy of the whole subtree. Modify and CRegistryBatch edit such a copy because the
    // loaded tree may be in use by other readers through the cache.
    std::unique_ptr<Key> Clone() const {
        auto copy = std::make_unique<Key>();
        copy->name = name;
        copy->values = values;
        for (const auto& [k, child] : children) copy->children.emplace(k, child->Clone());
        return copy;
    }
    // Null when there is no such subkey. The pointer is mutable even from a const key, so code
    // walking a cached tree must take it as const Key*, as Find does.
    Key* Child(const std::string& childName) const {
        auto it = children.find(childName);
        return it == children.end() ? nullptr : it->second.get();
    }
    // An existing key is returned with its old spelling; the given spelling counts only for a new
    // key.
    Key& ChildOrNew(const std::string& childName) {
        auto& slot = children[childName];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = childName;
        }
        return *slot;
    }
    // The pointer leads into the values vector, so it holds only until a value is added or erased.
    // The default value is found under the empty name.
    CRegValue* Value(std::string_view valueName) {
        for (CRegValue& v : values)
            if (EqualsNoCase(v.name.str(), valueName)) return &v;
        return nullptr;
    }
    // Lays another tree over this one: values of the same name take the other's type and data, and
    // values and subkeys found only here stay. With A=1, B=2 here and B=3, C=4 in the other, the
    // result is A=1, B=3, C=4.
    void Merge(const Key& from) {
        for (const CRegValue& v : from.values) {
            if (CRegValue* mine = Value(v.name.str())) {
                mine->type = v.type;
                mine->data = v.data;
            } else {
                values.push_back(v);
            }
        }
        for (const auto& [k, child] : from.children) ChildOrNew(child->name).Merge(*child);
    }
};

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Needs a character that IsHex accepted, as anything else falls through to the last line and gives
// a meaningless number. For example 'b' gives 1 + 10 = 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A quoted text with \\ and \" escapes, starting at pos (on the quote); pos ends after the closing quote.
bool ParseQuoted(std::string_view line, size_t& pos, std::string& out) {
    // On false, pos and out may already have moved on; the callers give up on the whole parse
    // then.
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return true;
        if (c == '\\') {
            if (pos >= line.size()) return false;
            char e = line[pos++];
            // Only the two escapes AppendQuoted writes are accepted, so a single backslash in a
            // hand-edited path such as "C:\Temp" fails the parse instead of silently losing a
            // character.
            if (e != '\\' && e != '"') return false;
            out += e;
        } else {
            out += c;
        }
    }
    return false;
}

// The inverse of ParseQuoted: a\b becomes "a\\b" with its quotes. It does not escape line breaks,
// so callers must keep them out: NameOk does so for value names and PlainString for data.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// A string is written as text when that reads back to the same bytes.
bool PlainString(const std::string& data) {
    // ParseInto adds exactly one NUL to a quoted text, so data without a final NUL would come back
    // a byte longer. Such data, and empty data, goes out as hex.
    if (data.empty() || data.back() != '\0') return false;
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        // Control characters would break the line format, and an inner NUL would not show. Bytes
        // from 0x80 up pass, so UTF-8 text stays readable in the file.
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Writes a key and then its subkeys depth first, with the full path in each heading, since the
// format has no nesting.
void Serialize(const Key& key, const std::string& path, std::string& out) {
    // A key with subkeys but no values gets no heading, because ParseInto creates it again from
    // the path of a subkey. An empty key without subkeys does need one, or it would vanish on the
    // next load.
    if (!key.values.empty() || key.children.empty()) {
        out += '[' + path + "]\n";
        for (const CRegValue& v : key.values) {
            if (v.name.IsEmpty())
                out += '@';
            else
                AppendQuoted(out, v.name.str());
            out += '=';
            if (v.type == REG_SZ && PlainString(v.data)) {
                // The final NUL is left out here; PlainString has made sure there is one, so size
                // - 1 cannot wrap.
                AppendQuoted(out, std::string_view(v.data.data(), v.data.size() - 1));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                // Only a dword of exactly four bytes can take this form; one of another length
                // falls to the hex form below, which keeps its bytes and type.
                out += StringPrintf("dword:%08x", v.GetDword());
            } else {
                // Plain "hex:" stands for REG_BINARY; other types carry their number in hex
                // digits, which the parser reads back the same way. Empty data leaves nothing
                // after the colon, and that parses back to empty data.
                out += v.type == REG_BINARY ? std::string("hex:") : StringPrintf("hex(%x):", v.type);
                for (size_t i = 0; i < v.data.size(); ++i) {
                    if (i) out += ',';
                    out += StringPrintf("%02x", static_cast<unsigned char>(v.data[i]));
                }
            }
            out += '\n';
        }
        out += '\n';
    }
    for (const auto& [k, child] : key.children) Serialize(*child, path + '\\' + child->name, out);
}

// Accepts both LF and CRLF line ends. A text ending in a line break gives one more empty line, and
// an empty text gives one empty line, so the result has at least one entry.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // This ends the loop for the last line, whether or not the text ends with a line break.
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

std::string Trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// A wholly empty root gives just the signature. Otherwise the output reads back through ParseInto
// to the same values, with keys in sorted order and comments of the old file gone.
std::string SerializeHive(const Key& root) {
    std::string out = "REGEDIT4\n\n";
    if (root.values.empty() && root.children.empty()) return out;
    Serialize(root, root.name, out);
    return out;
}

// Parses into root (whose name is the hive's); on failure root is unspecified.
ParseResult ParseInto(std::string_view text, Key& root) {
    ParseResult result;
    auto fail = [&](size_t lineNo, const std::string& why) {
        result.error = "line " + std::to_string(lineNo) + ": " + why;
        return result;
    };
    std::vector<std::string> lines = SplitLines(text);
    size_t i = 0;
    // Leading blank lines (and a UTF-8 byte order mark) before the signature are tolerated.
    while (i < lines.size() && Trimmed(lines[i]).empty()) ++i;
    if (i == lines.size()) {
        result.ok = true;  // an empty file holds an empty hive
        return result;
    }
    std::string first = Trimmed(lines[i]);
    // The mark is not a blank, so Trimmed leaves it in place and it has to be cut before the
    // comparison.
    if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
    if (first != "REGEDIT4") return fail(i + 1, "the file does not begin with REGEDIT4");
    ++i;

    // The key that value lines go into; null until the first heading. The tree owns it, and adding
    // siblings or subkeys does not move it, since children are held by pointer.
    Key* current = nullptr;
    for (; i < lines.size(); ++i) {
        size_t lineNo = i + 1;
        std::string line = Trimmed(lines[i]);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The last ] must end the line, so a key name may itself hold a ]:
            // "[HKEY_CURRENT_USER\a]b]" names the key "a]b".
            size_t close = line.rfind(']');
            if (close == std::string::npos || close != line.size() - 1)
                return fail(lineNo, "a key line without ]");
            std::string path = line.substr(1, close - 1);
            size_t slash = path.find('\\');
            std::string head = path.substr(0, slash);
            // A file holds one hive only, and its headings must begin with that hive's name in any
            // case.
            if (!EqualsNoCase(head, root.name))
                return fail(lineNo, "a key outside " + root.name + ": " + path);
            current = &root;
            // Without a backslash the loop is skipped and the heading means the root itself. For
            // "HKEY_CURRENT_USER\A\B" the loop goes from the root to A and on to B, creating what
            // is missing; a heading seen before leads back to the same key.
            size_t start = slash == std::string::npos ? path.size() : slash + 1;
            while (start < path.size()) {
                size_t end = path.find('\\', start);
                if (end == std::string::npos) end = path.size();
                // Two backslashes in a row are an error, while a single one at the end of the path
                // is let through because start then equals the path's size.
                if (end == start) return fail(lineNo, "an empty key name in " + path);
                current = &current->ChildOrNew(path.substr(start, end - start));
                start = end + 1;
            }
            continue;
        }
        if (!current) return fail(lineNo, "a value before the first key");

        CRegValue value;
        size_t pos = 0;
        std::string name;
        // The default value is written @ and kept under an empty name, which is why an empty
        // quoted name is refused below.
        if (line[0] == '@') {
            pos = 1;
        } else if (!ParseQuoted(line, pos, name)) {
            return fail(lineNo, "a value name that is not a quoted text");
        } else if (name.empty()) {
            return fail(lineNo, "an empty quoted value name (the default value is written @)");
        }
        value.name = name;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size() || line[pos] != '=') return fail(lineNo, "a value without =");
        ++pos;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        std::string_view data = std::string_view(line).substr(pos);

        if (!data.empty() && data[0] == '"') {
            std::string textValue;
            size_t at = 0;
            // The view starts at the opening quote, and afterwards at is just past the closing
            // one, so whatever follows can be checked for stray text.
            if (!ParseQuoted(data, at, textValue)) return fail(lineNo, "an unterminated text value");
            if (!Trimmed(data.substr(at)).empty()) return fail(lineNo, "text after a quoted value");
            value.type = REG_SZ;
            value.data = textValue;
            // The stored data includes the terminator, as SetString stores it; Serialize takes it
            // off again.
            value.data += '\0';
        } else if (data.rfind("dword:", 0) == 0) {
            // Eight digits at most fill 32 bits, so the sum below cannot overflow.
            std::string_view digits = data.substr(6);
            if (digits.empty() || digits.size() > 8)
                return fail(lineNo, "a dword that is not 1 to 8 hex digits");
            DWORD number = 0;
            for (char c : digits) {
                if (!IsHex(c)) return fail(lineNo, "a dword that is not 1 to 8 hex digits");
                number = number * 16 + static_cast<DWORD>(HexValue(c));
            }
            value.type = REG_DWORD;
            // Lowest byte first, the order GetDword reads: dword:00001a2b is stored as 2b 1a 00
            // 00.
            for (int b = 0; b < 4; ++b) value.data += static_cast<char>((number >> (8 * b)) & 0xff);
        } else if (data.rfind("hex", 0) == 0) {
            size_t at = 3;
            value.type = REG_BINARY;
            if (at < data.size() && data[at] == '(') {
                size_t close = data.find(')', at);
                // Allows one to eight digits between the parentheses. The opening one is at index
                // 3, so the closing one may be at 12 at the latest.
                if (close == std::string_view::npos || close == at + 1 || close > at + 9)
                    return fail(lineNo, "a bad hex(type)");
                DWORD type = 0;
                for (size_t k = at + 1; k < close; ++k) {
                    if (!IsHex(data[k])) return fail(lineNo, "a bad hex(type)");
                    type = type * 16 + static_cast<DWORD>(HexValue(data[k]));
                }
                value.type = type;
                at = close + 1;
            }
            if (at >= data.size() || data[at] != ':') return fail(lineNo, "hex without :");
            std::string bytes(data.substr(at + 1));
            // A long value may go on over lines ending with a backslash.
            while (!bytes.empty() && bytes.back() == '\\') {
                bytes.pop_back();
                // Moves the outer loop's line index on, so the continuation lines are not parsed
                // again as values. Errors still name the line the value began on, as lineNo stays.
                if (++i >= lines.size()) return fail(lineNo, "a continued value at the end of the file");
                bytes += Trimmed(lines[i]);
            }
            size_t k = 0;
            bytes = Trimmed(bytes);
            // Each round takes one byte of one or two digits and then either a comma or the end.
            // "0a,ff" gives two bytes and "a" gives 0x0a, while "abc" stops after ab and fails
            // because c is no comma.
            while (k < bytes.size()) {
                while (k < bytes.size() && bytes[k] == ' ') ++k;
                size_t digitsStart = k;
                int byte = 0;
                while (k < bytes.size() && IsHex(bytes[k]) && k - digitsStart < 2)
                    byte = byte * 16 + HexValue(bytes[k++]);
                if (k == digitsStart) return fail(lineNo, "a byte that is not hex digits");
                while (k < bytes.size() && bytes[k] == ' ') ++k;
                value.data += static_cast<char>(byte);
                if (k < bytes.size()) {
                    if (bytes[k] != ',') return fail(lineNo, "bytes not separated by commas");
                    // A comma must be followed by another byte, so a value cut off after a comma
                    // is reported and not taken as complete.
                    if (++k == bytes.size()) return fail(lineNo, "a comma after the last byte");
                }
            }
        } else {
            return fail(lineNo, "an unknown kind of value");
        }
        // When a name comes twice under one key the later line wins, but the value keeps the place
        // and the spelling of the first.
        if (CRegValue* existing = current->Value(value.name.str())) {
            existing->type = value.type;
            existing->data = std::move(value.data);
        } else {
            current->values.push_back(std::move(value));
        }
    }
    result.ok = true;
    return result;
}

// Parses one text without files, locks or the cache. The reserialized text is optional and is set
// only when the parse succeeds.
ParseResult ParseHive(std::string_view text, std::string_view rootName, std::string* reserialized) {
    Key root;
    root.name = std::string(rootName);
    ParseResult result = ParseInto(text, root);
    if (result.ok && reserialized) *reserialized = SerializeHive(root);
    return result;
}

}  // namespace zem::registry

using zem::registry::Key;

namespace {

// One text per thread, so calls on other threads do not overwrite it. WithKey and Modify clear it
// before they start.
thread_local std::string t_lastError;

// Hands the code back so that a caller can record the reason and return in one statement.
LONG Fail(LONG code, std::string why) {
    t_lastError = std::move(why);
    return code;
}

// Where a call's root and path lead: the hive, which also names the file, and the key names below
// its root. No parts means the hive's root key.
struct Location {
    const char* hive = nullptr;  // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"
    std::vector<std::string> parts;
};

// Fills in the location without touching a file. A null or empty path means the root itself.
LONG Locate(HKEY root, const char* path, Location& where) {
    switch (root) {
        case HKEY_CURRENT_USER:
            where.hive = "HKEY_CURRENT_USER";
            break;
        case HKEY_LOCAL_MACHINE:
            where.hive = "HKEY_LOCAL_MACHINE";
            break;
        // This root has no file of its own: its keys are kept in the local machine hive under
        // SOFTWARE\Classes, so both ways of naming them reach the same data.
        case HKEY_CLASSES_ROOT:
            where.hive = "HKEY_LOCAL_MACHINE";
            where.parts = {"SOFTWARE", "Classes"};
            break;
        default:
            return Fail(ERROR_INVALID_HANDLE, StringPrintf("registry root 0x%08x is not kept", root));
    }
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        size_t end = rest.find('\\');
        std::string_view part = rest.substr(0, end);
        // Empty parts are skipped, so "\A\\B\" leads to the same key as "A\B".
        if (!part.empty()) {
            // Headings take up one line in the file, so a line break in a name would write a hive
            // that no longer parses.
            if (part.find_first_of("\r\n") != std::string_view::npos)
                return Fail(ERROR_INVALID_PARAMETER, "a key name holds a line break");
            where.parts.emplace_back(part);
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return ERROR_SUCCESS;
}

std::string HivePath(const char* hive) {
    return (CPlatformDirs::SettingsFolder() + hive + ".reg").str();
}

// Holds a lock on a file beside the hive, shared for readers or exclusive for writers, from
// construction to destruction. The hive itself cannot serve, because each write replaces it and a
// lock would stay with the old inode. The constructor waits for the lock and does not throw on
// failure, so callers must ask Held.
class HiveLock {
public:
    HiveLock(const std::string& hivePath, bool exclusive) {
        std::string lockPath = hivePath + ".lock";
        // Each lock opens the file anew, and flock treats separate opens as rivals even in one
        // process. Threads therefore exclude each other too, and a thread that already holds the
        // exclusive lock would wait for itself.
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = lockPath + ": " + std::strerror(errno);
            return;
        }
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            // A signal may interrupt the wait, which is no failure.
            if (errno == EINTR) continue;
            m_error = lockPath + ": " + std::strerror(errno);
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    ~HiveLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    // A copy would close the same descriptor twice and could release the lock early.
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

// The last parse of each hive file, reused while the file is unchanged (a rewrite is a new inode).
struct CacheEntry {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool statTrusted = false;  // the file had settled when this was taken
    std::string text;
    // Shared and constant: a reader keeps its tree alive even when another thread replaces this
    // entry meanwhile.
    std::shared_ptr<const Key> root;
};
// Guards g_cache only. It is not held while a file is read or parsed, so a slow hive does not stop
// readers of the other one.
std::mutex g_cacheLock;
std::map<std::string, CacheEntry> g_cache;

// File times are coarse and a replaced file may get the old inode number back, so an unchanged stat is
// trusted only for a hive that had not changed for a while; otherwise the bytes are compared.
bool SettledSince(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A file last written at second 100 counts as settled from second 102 on. One dated in the
    // future does not, so its bytes are compared on each load until the clock catches up.
    return st.st_mtim.tv_sec + 2 <= now.tv_sec;
}

// The inode catches a replaced file, and size and time to the nanosecond catch one edited in
// place.
bool SameFile(const CacheEntry& e, const struct stat& st) {
    return e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
           e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Loads a hive under a lock the caller holds.
LONG LoadHive(const std::string& path, const char* hive, std::shared_ptr<const Key>& out) {
    struct stat st {};
    // Taken before the file is read, so a change made after this point leaves the entry with an
    // outdated stat and the next load looks again.
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file is an empty hive, as on first use; other errors must not pass for one, or
        // a later write would replace settings that were only unreachable for a moment.
        if (errno != ENOENT) return Fail(ERROR_REGISTRY_IO_FAILED, path + ": " + std::strerror(errno));
        auto empty = std::make_shared<Key>();
        empty->name = hive;
        out = std::move(empty);
        return ERROR_SUCCESS;
    }
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.statTrusted && SameFile(it->second, st)) {
            out = it->second.root;
            return ERROR_SUCCESS;
        }
    }
    std::string text;
    try {
        text = ReadWholeFile(path.c_str());
    } catch (const CFileException& e) {
        return Fail(ERROR_REGISTRY_IO_FAILED, e.GetErrorMessage().str());
    }
    {
        // Unchanged bytes need no parse, however recent the file.
        std::lock_guard<std::mutex> guard(g_cacheLock);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.text == text) {
            // The parsed tree is kept and only the stat is renewed, so once the file has settled,
            // later loads need not read it at all.
            it->second = CacheEntry{st.st_dev,        st.st_ino,       st.st_size,     st.st_mtim,
                                    SettledSince(st), std::move(text), it->second.root};
            out = it->second.root;
            return ERROR_SUCCESS;
        }
    }
    auto root = std::make_shared<Key>();
    root->name = hive;
    zem::registry::ParseResult parsed = zem::registry::ParseInto(text, *root);
    // Modify and the batch stop on this error before they write, so a damaged file is not
    // overwritten with an empty hive.
    if (!parsed.ok) {
        return Fail(ERROR_BADDB, "The settings file " + path + " cannot be read (" + parsed.error +
                                     "); it is left as it is.");
    }
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        g_cache[path] =
            CacheEntry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, SettledSince(st), std::move(text), root};
    }
    out = std::move(root);
    return ERROR_SUCCESS;
}

// The shared lock is needed only while loading; the tree returned stays valid and unchanged after
// it is released.
LONG ReadHive(const Location& where, std::shared_ptr<const Key>& root) {
    std::string path = HivePath(where.hive);
    HiveLock lock(path, false);
    if (!lock.Held()) return Fail(ERROR_REGISTRY_IO_FAILED, lock.Error());
    return LoadHive(path, where.hive, root);
}

// Null as soon as one part is missing; no parts give the root.
const Key* Find(const Key& root, const std::vector<std::string>& parts) {
    const Key* key = &root;
    for (const std::string& part : parts) {
        key = key->Child(part);
        if (!key) return nullptr;
    }
    return key;
}

LONG NoKey(const Location& where) {
    std::string path = where.hive;
    for (const auto& p : where.parts) path += "\\" + p;
    return Fail(ERROR_FILE_NOT_FOUND, "no registry key " + path);
}

// Reads the key at path and hands it to use.
// The batch open on this thread, if any.
thread_local CRegistryBatch::State* t_batch = nullptr;

}  // namespace

// What a batch keeps between its constructor and Commit.
struct CRegistryBatch::State {
    std::string hive;  // "HKEY_CURRENT_USER"
    std::string file;
    // Set only in a batch that took the hive itself and is not yet committed; a null lock tells
    // Commit there is nothing to write. It may be set and yet not held, when locking failed.
    std::unique_ptr<HiveLock> lock;
    // The working copy that all calls of this thread on the hive read and change. Null when
    // loading failed, so error must be checked before it is used.
    std::unique_ptr<Key> edited;
    LONG error = ERROR_SUCCESS;
    std::string errorText;
    // Set when some change really altered the copy; without it Commit leaves the file alone.
    bool dirty = false;
    State* outer = nullptr;
};

namespace {

// Walks from the innermost batch outwards, as the batch for this hive may lie beneath one for
// another.
CRegistryBatch::State* BatchFor(const Location& where) {
    for (CRegistryBatch::State* b = t_batch; b; b = b->outer)
        if (b->hive == where.hive) return b;
    return nullptr;
}

// Common path of the reads: finds the key and calls use with it. The reference is good only during
// that call, so use must copy what it wants to keep.
LONG WithKey(HKEY root, const char* path, const std::function<LONG(const Key&)>& use) {
    t_lastError.clear();
    Location where;
    if (LONG rc = Locate(root, path, where); rc != ERROR_SUCCESS) return rc;
    std::shared_ptr<const Key> hive;
    // Calls within a batch must go to its copy, both to see changes not yet written and because
    // taking the shared lock here would wait forever on this thread's own exclusive one.
    if (CRegistryBatch::State* batch = BatchFor(where)) {
        if (batch->error != ERROR_SUCCESS) return Fail(batch->error, batch->errorText);
        const Key* key = Find(*batch->edited, where.parts);
        if (!key) return NoKey(where);
        return use(*key);
    }
    if (LONG rc = ReadHive(where, hive); rc != ERROR_SUCCESS) return rc;
    const Key* key = Find(*hive, where.parts);
    if (!key) return NoKey(where);
    return use(*key);
}

// One change: lock, re-read, apply, write back when change says it changed something.
LONG Modify(HKEY root, const char* path,
            const std::function<LONG(Key& hive, const Location&, bool& changed)>& change) {
    t_lastError.clear();
    Location where;
    if (LONG rc = Locate(root, path, where); rc != ERROR_SUCCESS) return rc;
    if (CRegistryBatch::State* batch = BatchFor(where)) {
        // When the batch could not load its hive, each change reports that first error and the
        // missing working copy is not touched.
        if (batch->error != ERROR_SUCCESS) return Fail(batch->error, batch->errorText);
        bool changed = false;
        LONG rc = change(*batch->edited, where, changed);
        // Nothing is written here, so success inside a batch means the change was taken into the
        // copy; a disk error appears at Commit.
        batch->dirty = batch->dirty || changed;
        return rc;
    }
    std::string file = HivePath(where.hive);
    // The exclusive lock spans loading and writing, so a change by another process or thread
    // between the two cannot be lost.
    HiveLock lock(file, true);
    if (!lock.Held()) return Fail(ERROR_REGISTRY_IO_FAILED, lock.Error());
    std::shared_ptr<const Key> current;
    if (LONG rc = LoadHive(file, where.hive, current); rc != ERROR_SUCCESS) return rc;
    std::unique_ptr<Key> edited = current->Clone();
    bool changed = false;
    // A change that altered nothing, such as setting a value to what it already is, ends here
    // without touching the disk.
    if (LONG rc = change(*edited, where, changed); rc != ERROR_SUCCESS || !changed) return rc;
    std::string text = zem::registry::SerializeHive(*edited);
    try {
        WriteFileAtomic(file.c_str(), text);
    } catch (const CFileException& e) {
        return Fail(ERROR_REGISTRY_IO_FAILED, e.GetErrorMessage().str());
    }
    // The next read finds these bytes and skips the parse.
    std::lock_guard<std::mutex> guard(g_cacheLock);
    // The zero stat is marked as not trusted, so the next load reads the file, finds the same text
    // and fills in the real stat while keeping this tree.
    g_cache[file] = CacheEntry{0, 0, 0, {}, false, std::move(text), std::move(edited)};
    return ERROR_SUCCESS;
}

// Follows only the first count parts, so DeleteKeyImpl can stop at the parent. Null when one is
// missing; nothing is created.
Key* FindMutable(Key& hive, const std::vector<std::string>& parts, size_t count) {
    Key* key = &hive;
    for (size_t i = 0; i < count && key; ++i) key = key->Child(parts[i]);
    return key;
}

// Creates each missing key on the way and sets changed if there was one; it does not reset the
// flag.
Key& FindOrCreate(Key& hive, const std::vector<std::string>& parts, bool& changed) {
    Key* key = &hive;
    for (const std::string& part : parts) {
        if (!key->Child(part)) changed = true;
        key = &key->ChildOrNew(part);
    }
    return *key;
}

// The four bytes lowest first, whatever the machine's own order; GetDword is the reverse.
std::string Dword(DWORD n) {
    std::string s;
    for (int b = 0; b < 4; ++b) s += static_cast<char>((n >> (8 * b)) & 0xff);
    return s;
}

// Value names are written on one line without escapes for line breaks, so these are refused before
// they reach a hive. Null is fine and means the default value.
bool NameOk(const char* name) {
    return !name || std::strpbrk(name, "\r\n") == nullptr;
}

}  // namespace

CString CRegValue::GetString() const {
    // Takes off all NULs at the end, so data stored with none, one or several gives the same text.
    std::string s = data;
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return CString(s);
}

DWORD CRegValue::GetDword() const {
    // Short data gives 0, which cannot be told from a stored 0; CRegistry::GetDword checks the
    // size first. Longer data counts by its first four bytes.
    if (data.size() < 4) return 0;
    DWORD n = 0;
    // Goes from the highest byte down: 78 56 34 12 gives 0x12345678. The cast keeps bytes from
    // 0x80 up from being sign-extended over the higher bits.
    for (int b = 3; b >= 0; --b) n = (n << 8) | static_cast<unsigned char>(data[static_cast<size_t>(b)]);
    return n;
}

CStringArray CRegValue::GetMultiString() const {
    CStringArray out;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        // Data without its final NUL still yields its last string.
        if (end == std::string::npos) end = data.size();
        if (end == start) break;  // the empty string ends the list
        out.Add(CString(data.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// Creates missing parents as well, and succeeds without a write when the key is already there.
LONG CRegistry::CreateKey(HKEY root, const char* path) {
    return Modify(root, path, [](Key& hive, const Location& where, bool& changed) {
        FindOrCreate(hive, where.parts, changed);
        return ERROR_SUCCESS;
    });
}

// False also when the hive cannot be locked or read, not just when the key is missing; the error
// text tells the two apart.
bool CRegistry::KeyExists(HKEY root, const char* path) {
    return WithKey(root, path, [](const Key&) { return ERROR_SUCCESS; }) == ERROR_SUCCESS;
}

// A null name asks for the default value. The caller's value is left alone on failure.
LONG CRegistry::QueryValue(HKEY root, const char* path, const char* name, CRegValue& value) {
    std::string wanted = name ? name : "";
    return WithKey(root, path, [&](const Key& key) {
        for (const CRegValue& v : key.values) {
            if (EqualsNoCase(v.name.str(), wanted)) {
                value = v;
                return ERROR_SUCCESS;
            }
        }
        return Fail(ERROR_FILE_NOT_FOUND, "no registry value " + wanted);
    });
}

LONG CRegistry::SetValue(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                         DWORD size) {
    // Null data is allowed with size 0 and stores an empty value.
    if (!NameOk(name) || (size && !data)) return Fail(ERROR_INVALID_PARAMETER, "a bad value name or data");
    std::string bytes = size ? std::string(static_cast<const char*>(data), size) : std::string();
    std::string valueName = name ? name : "";
    return Modify(root, path, [&](Key& hive, const Location& where, bool& changed) {
        Key& key = FindOrCreate(hive, where.parts, changed);
        CRegValue* existing = key.Value(valueName);
        if (existing) {
            // Equal type and bytes leave changed as it was, so storing the same setting again
            // costs no rewrite of the file.
            if (existing->type == type && existing->data == bytes) return ERROR_SUCCESS;
            existing->type = type;
            existing->data = bytes;
        } else {
            key.values.push_back(CRegValue{CString(valueName), type, bytes});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG CRegistry::GetString(HKEY root, const char* path, const char* name, CString& text) {
    CRegValue v;
    if (LONG rc = QueryValue(root, path, name, v); rc != ERROR_SUCCESS) return rc;
    // Types are not converted: a value of another type is an error, and text keeps what it held.
    // Expandable strings are returned as stored, without filling in variables.
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return Fail(ERROR_INVALID_DATA, "not a text value");
    text = v.GetString();
    return ERROR_SUCCESS;
}

LONG CRegistry::GetDword(HKEY root, const char* path, const char* name, DWORD& number) {
    CRegValue v;
    if (LONG rc = QueryValue(root, path, name, v); rc != ERROR_SUCCESS) return rc;
    // The size is checked too, as a REG_DWORD with another length can come from a hex line in the
    // file.
    if (v.type != REG_DWORD || v.data.size() != 4) return Fail(ERROR_INVALID_DATA, "not a dword value");
    number = v.GetDword();
    return ERROR_SUCCESS;
}

LONG CRegistry::GetBinary(HKEY root, const char* path, const char* name, std::string& bytes) {
    CRegValue v;
    if (LONG rc = QueryValue(root, path, name, v); rc != ERROR_SUCCESS) return rc;
    if (v.type != REG_BINARY) return Fail(ERROR_INVALID_DATA, "not a binary value");
    bytes = v.data;
    return ERROR_SUCCESS;
}

LONG CRegistry::GetMultiString(HKEY root, const char* path, const char* name, CStringArray& texts) {
    CRegValue v;
    if (LONG rc = QueryValue(root, path, name, v); rc != ERROR_SUCCESS) return rc;
    if (v.type != REG_MULTI_SZ) return Fail(ERROR_INVALID_DATA, "not a multi-string value");
    texts = v.GetMultiString();
    return ERROR_SUCCESS;
}

// Null text is stored as an empty string, which is a value holding just the terminator.
LONG CRegistry::SetString(HKEY root, const char* path, const char* name, const char* text) {
    std::string data = text ? text : "";
    data += '\0';
    return SetValue(root, path, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

LONG CRegistry::SetDword(HKEY root, const char* path, const char* name, DWORD number) {
    std::string data = Dword(number);
    return SetValue(root, path, name, REG_DWORD, data.data(), 4);
}

LONG CRegistry::SetBinary(HKEY root, const char* path, const char* name, const void* data, DWORD size) {
    return SetValue(root, path, name, REG_BINARY, data, size);
}

LONG CRegistry::SetMultiString(HKEY root, const char* path, const char* name, const CStringArray& texts) {
    std::string data;
    for (const CString& t : texts) {
        // Empty entries are dropped, so "a", "", "b" is stored as a, NUL, b, NUL, NUL and reads
        // back as two strings.
        if (t.IsEmpty()) continue;  // an empty string would end the list early
        data += t.str();
        data += '\0';
    }
    data += '\0';
    return SetValue(root, path, name, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
}

LONG CRegistry::DeleteValue(HKEY root, const char* path, const char* name) {
    std::string valueName = name ? name : "";
    return Modify(root, path, [&](Key& hive, const Location& where, bool& changed) {
        Key* key = FindMutable(hive, where.parts, where.parts.size());
        if (!key) return NoKey(where);
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (EqualsNoCase(it->name.str(), valueName)) {
                // The iterator is void after this, so the loop must be left at once.
                key->values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return Fail(ERROR_FILE_NOT_FOUND, "no registry value " + valueName);
    });
}

static LONG DeleteKeyImpl(HKEY root, const char* path, bool withSubkeys) {
    return Modify(root, path, [&](Key& hive, const Location& where, bool& changed) {
        // For HKEY_CLASSES_ROOT the two parts Locate put in are the root itself. The check on
        // empty parts also has to come before size() - 1 below, which would wrap.
        if (where.parts.empty() || (root == HKEY_CLASSES_ROOT && where.parts.size() == 2))
            return Fail(ERROR_ACCESS_DENIED, "a registry root cannot be deleted");
        Key* parent = FindMutable(hive, where.parts, where.parts.size() - 1);
        Key* key = parent ? parent->Child(where.parts.back()) : nullptr;
        if (!key) return NoKey(where);
        if (!withSubkeys && !key->children.empty())
            return Fail(ERROR_ACCESS_DENIED, "the registry key has subkeys");
        // Erasing the map entry frees the key with everything under it, so key must not be used
        // afterwards.
        parent->children.erase(where.parts.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG CRegistry::DeleteKey(HKEY root, const char* path) {
    return DeleteKeyImpl(root, path, false);
}
LONG CRegistry::DeleteTree(HKEY root, const char* path) {
    return DeleteKeyImpl(root, path, true);
}

// Copies a key with its subtree onto another under the same root, creating the target if needed
// and merging into what it already holds.
LONG CRegistry::CopyTree(HKEY root, const char* from, const char* to) {
    Location source;
    if (LONG rc = Locate(root, from, source); rc != ERROR_SUCCESS) return rc;
    return Modify(root, to, [&](Key& hive, const Location& where, bool& changed) {
        // Both paths share one root and so one hive, which is why the source can be looked up in
        // the tree being changed. A missing source fails before any target key is made.
        const Key* src = Find(hive, source.parts);
        if (!src) return NoKey(source);
        std::unique_ptr<Key> copy = src->Clone();  // the target may lie inside the source
        FindOrCreate(hive, where.parts, changed).Merge(*copy);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG CRegistry::EnumKeys(HKEY root, const char* path, CStringArray& names) {
    return WithKey(root, path, [&](const Key& key) {
        names.RemoveAll();
        // Direct subkeys only, sorted without regard to case and in their original spelling. The
        // caller's list is emptied only once the key is found.
        for (const auto& [k, child] : key.children) names.Add(CString(child->name));
        return ERROR_SUCCESS;
    });
}

LONG CRegistry::EnumValues(HKEY root, const char* path, std::vector<CRegValue>& values) {
    return WithKey(root, path, [&](const Key& key) {
        values = key.values;
        return ERROR_SUCCESS;
    });
}

// Gives the path whether or not the file exists yet, and an empty string for a root that is not
// kept.
CString CRegistry::HiveFilePath(HKEY root) {
    Location where;
    if (Locate(root, nullptr, where) != ERROR_SUCCESS) return CString();
    return CString(HivePath(where.hive));
}

CString CRegistry::GetLastErrorText() {
    return CString(t_lastError);
}

// Takes the exclusive lock at once and keeps it until Commit, so other threads and processes wait
// for the hive meanwhile. The constructor does not report failure itself; later calls and Commit
// return the stored error.
CRegistryBatch::CRegistryBatch(HKEY root) : m_state(std::make_unique<State>()) {
    Location where;
    if ((m_state->error = Locate(root, nullptr, where)) != ERROR_SUCCESS) {
        m_state->errorText = t_lastError;
        return;
    }
    m_state->hive = where.hive;
    // A nested batch leaves its lock null and stays out of the chain: its changes go to the outer
    // batch's copy and are written when that one commits.
    if (BatchFor(where)) return;  // an outer batch of this thread already holds the hive
    m_state->file = HivePath(where.hive);
    // Stored even if locking fails, so that Commit goes on to take this batch off the chain.
    m_state->lock = std::make_unique<HiveLock>(m_state->file, true);
    std::shared_ptr<const Key> current;
    if (!m_state->lock->Held()) {
        m_state->error = Fail(ERROR_REGISTRY_IO_FAILED, m_state->lock->Error());
    } else {
        m_state->error = LoadHive(m_state->file, where.hive, current);
    }
    if (m_state->error != ERROR_SUCCESS) {
        m_state->errorText = t_lastError;
    } else {
        m_state->edited = current->Clone();
    }
    // Done after a failure too, so that calls on this thread get the batch's error instead of
    // writing one by one on their own.
    m_state->outer = t_batch;
    t_batch = m_state.get();
}

CRegistryBatch::~CRegistryBatch() {
    // The result is dropped here, so a caller who must know whether the changes reached the disk
    // has to call Commit first.
    Commit();
}

LONG CRegistryBatch::Commit() {
    State& s = *m_state;
    if (!s.lock) return s.error;  // nested or already committed
    // Only the innermost batch is unlinked, and t_batch belongs to the thread, so batches must end
    // in reverse order on the thread that opened them.
    if (t_batch == &s) t_batch = s.outer;
    LONG rc = s.error;
    if (rc == ERROR_SUCCESS && s.dirty) {
        std::string text = zem::registry::SerializeHive(*s.edited);
        try {
            // The cache takes the new text and tree only after the write succeeded; an exception
            // skips those lines and the cache keeps matching the old file.
            WriteFileAtomic(s.file.c_str(), text);
            std::lock_guard<std::mutex> guard(g_cacheLock);
            g_cache[s.file] = CacheEntry{0, 0, 0, {}, false, std::move(text), std::move(s.edited)};
        } catch (const CFileException& e) {
            rc = Fail(ERROR_REGISTRY_IO_FAILED, e.GetErrorMessage().str());
        }
    }
    // Released last, when file and cache agree. The null lock also makes a second Commit, such as
    // the destructor's, return early.
    s.lock.reset();
    s.edited.reset();
    s.dirty = false;
    return rc;
}
