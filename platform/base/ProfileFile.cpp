/*
 * Reads and edits INI files behind the private-profile calls. ParseIni and ApplyIniChange work on
 * text alone; the calls after them add paths, caching and locking. Reads go through Load, which
 * hands out a shared, immutable parse from a cache keyed by path. A write takes a FolderLock,
 * reads the file afresh, changes its text and replaces the file through WriteFileAtomic; it leaves
 * the cache alone, and the next Load notices the change. Names match without regard to case, and
 * the first match wins for reading and writing alike.
 */
#include "platform/base/ProfileFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/File.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/TextEncoding.h"

namespace zem::profile {
namespace {

std::string_view TrimBlanks(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The views point into text, which must outlive them. "a\r\n\r\nb\n" gives "a", "" and "b": blank
// lines are kept so that ApplyIniChange can write them back, while the final line break adds no
// extra line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool IsSectionLine(std::string_view trimmed) {
    return !trimmed.empty() && trimmed[0] == '[';
}

// The name ends at the first "]", so "[ a ] x" gives "a"; without a "]" the rest of the line is
// the name. The caller must have checked IsSectionLine, since the first character is dropped
// unseen.
std::string SectionName(std::string_view trimmed) {
    std::string_view inner = trimmed.substr(1);
    size_t close = inner.find(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    return std::string(TrimBlanks(inner));
}

// The key of a key line, or empty for blank and comment lines.
std::string_view KeyOf(std::string_view trimmed) {
    if (trimmed.empty() || trimmed[0] == ';') return {};
    // Without an "=" find returns npos and the whole line becomes the key, with an empty value in
    // ParseIni.
    return TrimBlanks(trimmed.substr(0, trimmed.find('=')));
}

}  // namespace

std::vector<IniSection> ParseIni(std::string_view text) {
    // A byte order mark left in place would keep a "[" on the first line from being seen as a
    // section header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<IniSection> sections;
    IniSection* current = nullptr;
    for (std::string_view line : Lines(text)) {
        std::string_view t = TrimBlanks(line);
        if (IsSectionLine(t)) {
            sections.push_back(IniSection{SectionName(t), {}});
            // push_back may move the sections, so the pointer is taken again after each one.
            current = &sections.back();
            continue;
        }
        std::string_view key = KeyOf(t);
        // Entries above the first section header belong to no section and are dropped.
        if (key.empty() || !current) continue;
        size_t eq = t.find('=');
        std::string_view value =
            eq == std::string_view::npos ? std::string_view() : TrimBlanks(t.substr(eq + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside the quotes
        // survive. The size test keeps a value that is a single quote character from matching
        // itself.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        current->entries.push_back(IniEntry{std::string(key), std::string(value)});
    }
    return sections;
}

// Edits line by line, so comments, order and other entries stay as they were. A null key removes
// the section, a null value removes the key; otherwise the key's line is replaced, added to its
// section, or written under a new section at the end. The section must not be null.
std::string ApplyIniChange(std::string_view text, const char* section, const char* key, const char* value) {
    bool bom = text.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom) text.remove_prefix(3);
    // One "\r\n" anywhere makes all line ends "\r\n", so a file with mixed line ends comes out
    // uniform.
    const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    for (std::string_view l : Lines(text)) lines.emplace_back(l);

    // The first section of that name: its header line and the end of its lines.
    size_t header = lines.size(), end = lines.size();
    // An index equal to lines.size() stands for "not found". For "[a]", "x=1", "[b]" and section
    // "a", header becomes 0 and end 2; when the section is the last one, end stays at the line
    // count.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view t = TrimBlanks(lines[i]);
        if (!IsSectionLine(t)) continue;
        if (header == lines.size()) {
            if (EqualsNoCase(SectionName(t), section)) header = i;
        } else {
            end = i;
            break;
        }
    }
    bool found = header < lines.size();
    size_t keyLine = lines.size();
    if (found && key) {
        for (size_t i = header + 1; i < end; ++i) {
            if (EqualsNoCase(KeyOf(TrimBlanks(lines[i])), key)) {
                keyLine = i;
                break;
            }
        }
    }

    if (!key) {
        // Takes the header and everything up to the next header, comments included. A later
        // section of the same name stays.
        if (found)
            lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
    } else if (!value) {
        if (keyLine < lines.size()) lines.erase(lines.begin() + static_cast<long>(keyLine));
    } else if (keyLine < lines.size()) {
        // Keep the key as first written.
        std::string_view t = TrimBlanks(lines[keyLine]);
        // The view t points into the line being replaced; the new text is built in full before it
        // is assigned.
        lines[keyLine] = std::string(KeyOf(t)) + "=" + value;
    } else if (found) {
        // A new key goes above the blank lines that close the section, so they still separate it
        // from the next. With "[a]", "x=1", "", "[b]" at moves from 3 to 2.
        size_t at = end;
        while (at > header + 1 && TrimBlanks(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<long>(at), std::string(key) + "=" + value);
    } else {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
    }

    std::string out = bom ? "\xEF\xBB\xBF" : "";
    // The last line gets a line end too, even if the old text had none.
    for (const std::string& l : lines) out += l + eol;
    return out;
}

}  // namespace zem::profile

namespace {

using zem::profile::IniSection;

// Kept per thread, so that a failed write on one thread does not replace the reason another is
// about to read.
thread_local std::string t_writeError;

// A bare name such as "tw.ini" lies in the settings folder; a name with a "/" is used as it is. A
// null or empty name stays empty, which Load reads as no entries and a write refuses.
std::string ResolvePath(const char* fileName) {
    std::string name = fileName ? fileName : "";
    if (name.empty()) return name;
    if (name.find('/') == std::string::npos) return (CPlatformDirs::SettingsFolder() + name.c_str()).str();
    return name;
}

// One file as last read: its stat, its raw bytes and their parse. The parse is shared and const,
// so a reader can go on using an old one while another thread puts a new one here.
struct Parsed {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool statTrusted = false;  // the file had settled when this was taken
    std::string bytes;
    std::shared_ptr<const std::vector<IniSection>> sections;
};
// Guards g_cache. It is not held while a file is read, so a slow disk does not hold up lookups of
// other files.
std::mutex g_cacheLock;
std::map<std::string, Parsed> g_cache;

// File times are coarse and a replaced file may get the old inode number back, so an unchanged stat is
// trusted only for a file that had not changed for a while; otherwise the bytes are compared.
bool SettledSince(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A file changed at second 100 counts as settled from second 102 on; a time in the future does
    // not.
    return st.st_mtim.tv_sec + 2 <= now.tv_sec;
}

// The file's sections; a missing or unreadable file reads as empty, as the system's calls read it.
std::shared_ptr<const std::vector<IniSection>> Load(const char* fileName) {
    static const auto empty = std::make_shared<const std::vector<IniSection>>();
    std::string path = ResolvePath(fileName);
    struct stat st {};
    // Only regular files are read: opening a pipe, for one, could block.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return empty;
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        auto it = g_cache.find(path);
        if (it != g_cache.end()) {
            const Parsed& p = it->second;
            // The short way: a settled file with the same identity, size and time is not even
            // opened.
            if (p.statTrusted && p.dev == st.st_dev && p.ino == st.st_ino && p.size == st.st_size &&
                p.mtime.tv_sec == st.st_mtim.tv_sec && p.mtime.tv_nsec == st.st_mtim.tv_nsec)
                return p.sections;
        }
    }
    std::string bytes;
    try {
        bytes = ReadWholeFile(path.c_str());
    } catch (const CFileException&) {
        return empty;
    }
    std::lock_guard<std::mutex> guard(g_cacheLock);
    Parsed& entry = g_cache[path];
    // Unchanged bytes need no parse, however recent the file.
    if (!entry.sections || entry.bytes != bytes) {
        // The parse needs bytes, so it comes before they are moved into the entry.
        entry.sections = std::make_shared<const std::vector<IniSection>>(
            zem::profile::ParseIni(Utf8FromStoredText(bytes)));
        entry.bytes = std::move(bytes);
    }
    // This stat was taken before the read. If the file changed in between, the entry holds an
    // older stat than the file now has, and the next Load reads again.
    entry.dev = st.st_dev;
    entry.ino = st.st_ino;
    entry.size = st.st_size;
    entry.mtime = st.st_mtim;
    entry.statTrusted = SettledSince(st);
    auto sections = entry.sections;
    return sections;
}

const IniSection* FindSection(const std::vector<IniSection>& sections, const char* section) {
    for (const IniSection& s : sections)
        if (EqualsNoCase(s.name, section ? section : "")) return &s;
    return nullptr;
}

// The result points into sections, so the caller must hold on to the shared pointer from Load
// while using it. Only the first section of that name is searched, even if a later one has the
// key.
const std::string* FindValue(const std::vector<IniSection>& sections, const char* section, const char* key) {
    const IniSection* s = FindSection(sections, section);
    if (!s) return nullptr;
    for (const auto& e : s->entries)
        if (EqualsNoCase(e.key, key)) return &e.value;
    return nullptr;
}

// Copies a list whose items each end in a NUL and adds one more to close it; the count returned
// leaves out that last one. A list that does not fit is cut and closed with two NULs: "ab", "cd"
// in 5 bytes becomes "ab" and three NULs, and 3 is returned.
DWORD CopyList(const std::string& list, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// Trailing blanks are cut from the default only; a stored value was trimmed by ParseIni, and
// blanks kept by quotes stay.
std::string Lookup(const char* section, const char* key, const char* defaultValue, const char* fileName) {
    auto sections = Load(fileName);
    if (const std::string* v = FindValue(*sections, section, key)) return *v;
    std::string d = defaultValue ? defaultValue : "";
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
    return d;
}

bool HasLineBreak(const char* s) {
    return s && std::strpbrk(s, "\r\n");
}

// Holds an exclusive lock on the file's folder for the life of the object. The folder is locked
// and not the file, because WriteFileAtomic renames a new file into place and a lock on the old
// one would stay behind with it. The lock is advisory: it holds off only those who take it too.
class FolderLock {
public:
    explicit FolderLock(const std::string& path) {
        size_t slash = path.find_last_of('/');
        // "/a/b.ini" locks "/a", "/b.ini" locks "/", and a path without "/" the current folder.
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        // Each object opens the folder for itself, and flock belongs to that open, so two threads
        // of one process exclude each other as well.
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            // A signal can interrupt the wait, which then starts again.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        // Closing the descriptor also releases the lock.
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* fileName) {
    if (!buffer || size == 0) return 0;
    // A null section asks for the section names, a null key for the keys of the section; the
    // default plays no part in either.
    if (!section || !key) {
        auto sections = Load(fileName);
        std::string list;
        if (!section) {
            // The NUL is added as a char; as the string "\0" it would add nothing.
            for (const IniSection& s : *sections) list += s.name + '\0';
        } else if (const IniSection* s = FindSection(*sections, section)) {
            for (const auto& e : s->entries) list += e.key + '\0';
        }
        return CopyList(list, buffer, size);
    }
    std::string text = Lookup(section, key, defaultValue, fileName);
    // One byte is kept for the closing NUL, which the returned count leaves out.
    size_t n = Utf8CutLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

CString GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                const char* fileName, DWORD size) {
    // Size 0 must leave here, or size - 1 below would wrap around to a huge limit.
    if (size == 0 || !section || !key) return CString();
    std::string text = Lookup(section, key, defaultValue, fileName);
    text.resize(Utf8CutLength(text, size - 1));
    return CString(std::move(text));
}

// Reads an optional sign and the leading digits: "12px" gives 12 and "abc" gives 0. The default is
// used only when the entry is missing.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName) {
    auto sections = Load(fileName);
    const std::string* v = FindValue(*sections, section, key);
    if (!v) return defaultValue;
    size_t i = 0;
    bool negative = false;
    if (i < v->size() && ((*v)[i] == '-' || (*v)[i] == '+')) negative = (*v)[i++] == '-';
    long long n = 0;
    for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i) {
        n = n * 10 + ((*v)[i] - '0');
        // Held at 2147483648 on each step, so long digit strings cannot overflow n. That is one
        // above INT_MAX, so that "-2147483648" still reads exactly; the positive value is brought
        // down to INT_MAX below.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    return static_cast<int>(n);
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* fileName) {
    auto sections = Load(fileName);
    std::string list;
    // Lines are rebuilt from the parse, so comments, outer quotes and blanks around "=" do not
    // appear.
    if (const IniSection* s = FindSection(*sections, section))
        for (const auto& e : s->entries) list += e.key + "=" + e.value + '\0';
    return CopyList(list, buffer, size);
}

DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* fileName) {
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, fileName);
}

CStringArray GetPrivateProfileSectionNames(const char* fileName) {
    CStringArray names;
    auto sections = Load(fileName);
    for (const IniSection& s : *sections) names.Add(CString(s.name));
    return names;
}

CStringArray GetPrivateProfileKeys(const char* section, const char* fileName) {
    CStringArray keys;
    auto sections = Load(fileName);
    if (const IniSection* s = FindSection(*sections, section))
        for (const auto& e : s->entries) keys.Add(CString(e.key));
    return keys;
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    t_writeError.clear();
    std::string path = ResolvePath(fileName);
    if (path.empty() || !section) {
        t_writeError = "no file or section named";
        return FALSE;
    }
    // A line break, a "]" in a section or an "=" in a key would write other entries than asked for.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || std::strchr(section, ']') ||
        (key && (std::strchr(key, '=') || !*key || *key == '[' || *key == ';'))) {
        t_writeError = "a section, key or value that cannot be written to " + path;
        return FALSE;
    }
    // Taken before the read and held until the return, so that two programs changing different
    // keys at once do not undo each other's change.
    FolderLock lock(path);
    std::string bytes;
    struct stat st {};
    // When stat fails, bytes stays empty and the change is applied to an empty text. A file that
    // is there but cannot be read ends the call instead, or its other entries would be lost.
    if (::stat(path.c_str(), &st) == 0) {
        try {
            bytes = ReadWholeFile(path.c_str());
        } catch (const CFileException& e) {
            t_writeError = e.GetErrorMessage().str();
            return FALSE;
        }
    }
    std::string text = Utf8FromStoredText(bytes);
    std::string changed = zem::profile::ApplyIniChange(text, section, key, value);
    // Compared with the raw bytes, not the converted text: a file that conversion or uniform line
    // ends altered is rewritten even if the entry is the same. Deleting something absent from an
    // otherwise unaltered file succeeds without a write.
    if (changed == bytes) return TRUE;
    try {
        WriteFileAtomic(path.c_str(), changed);
    } catch (const CFileException& e) {
        t_writeError = e.GetErrorMessage().str();
        return FALSE;
    }
    return TRUE;
}

// Ask on the thread that wrote and before its next write, which clears the text first.
CString GetProfileFileErrorText() {
    return CString(t_writeError);
}
