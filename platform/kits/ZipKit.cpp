/*
 * Unpacks zip archives through a staging folder and packs files into a new archive under a hidden
 * temporary name. Open lists the entries and refuses the archive if one would leave the folder, is
 * a link or is encrypted. Stage then unpacks everything into a hidden folder inside the target,
 * FindChangedFiles compares that with what is there, and Commit moves it into place; ExtractTo
 * runs Stage and Commit. For packing, Write hands libzip one source per file, and libzip pulls the
 * bytes through ReadFileSource during zip_close. Failures leave their text in m_error.
 */
#include "platform/kits/ZipKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Entries with the name's "/" or "\" at the end are folders, whatever the attributes say.
bool EndsWithSeparator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

bool IsUnixLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    // Unix attributes carry the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, which is
    // octal 120777, a link.
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// The parts of path below folder that already exist must be real folders: a link placed there earlier
// would carry the unpacked files elsewhere.
bool ParentsAreRealFolders(const fs::path& folder, const std::string& relative, bool lastIsFolder,
                           std::string& why) {
    fs::path at = folder;
    const fs::path rel(relative);
    // relative must not be empty, as an empty path has no last part; Stage leaves such entries
    // out.
    auto last = std::prev(rel.end());
    for (auto it = rel.begin(); it != rel.end(); ++it) {
        at /= *it;
        std::error_code ec;
        // symlink_status looks at a link itself; status would follow it and report the folder
        // behind it.
        const fs::file_status st = fs::symlink_status(at, ec);
        if (ec || st.type() == fs::file_type::not_found) return true;
        const bool final = it == last;
        // For the file "a/b.txt" the part "a" must be a folder, while "b.txt" may be anything but
        // a folder, which a rename cannot replace with a file.
        if (final && !lastIsFolder) {
            if (st.type() == fs::file_type::directory) {
                why = "\"" + relative + "\" is a folder in " + folder.string();
                return false;
            }
            return true;  // a file or link in its place is replaced by the rename, never followed
        }
        if (st.type() != fs::file_type::directory) {
            why = "\"" + at.string() + "\" is not a folder";
            return false;
        }
    }
    return true;
}

bool SameFileContent(const fs::path& one, const fs::path& other) {
    std::error_code ec;
    if (!fs::is_regular_file(other, ec) || fs::file_size(one, ec) != fs::file_size(other, ec) || ec)
        return false;
    std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
    std::vector<char> x(kChunk), y(kChunk);
    // Two files of 100,000 bytes are compared in pieces of 65,536 and 34,464; the short read ends
    // both streams, and gcount tells how much of the buffers is valid.
    while (a && b) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (a.gcount() != b.gcount() || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(a.gcount())))
            return false;
    }
    return a.eof() && b.eof();
}

// Packages carry "MZ" where a zip starts with "PK", so that they are not taken for plain zips; they read
// as zips with those two bytes put back. The source reads the file and mends the two bytes on the way.
struct PackageSource {
    // Stays open from OpenPackage until ZIP_SOURCE_FREE; ZIP_SOURCE_CLOSE leaves it, so that the
    // source can be opened again.
    int fd = -1;
    zip_uint64_t size = 0;
    zip_uint64_t offset = 0;
    zip_error_t error;
};

zip_int64_t ReadPackage(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<PackageSource*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            s->offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // pread leaves the descriptor's own position alone, so offset is the one place that
            // says where reading stands.
            const ssize_t n = ::pread(s->fd, data, length, static_cast<off_t>(s->offset));
            if (n < 0) {
                zip_error_set(&s->error, ZIP_ER_READ, errno);
                return -1;
            }
            auto* bytes = static_cast<char*>(data);
            // Only file positions 0 and 1 are mended, wherever a read begins: at offset 0 both
            // bytes change, at offset 1 bytes[0] becomes "K", and from offset 2 on the loop does
            // not run.
            for (zip_uint64_t at = s->offset; at < 2 && at < s->offset + static_cast<zip_uint64_t>(n); ++at)
                bytes[at - s->offset] = "PK"[at];
            s->offset += static_cast<zip_uint64_t>(n);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&s->error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = s->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, length);
        case ZIP_SOURCE_FREE:
            ::close(s->fd);
            zip_error_fini(&s->error);
            delete s;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t at =
                zip_source_seek_compute_offset(s->offset, s->size, data, length, &s->error);
            if (at < 0) return -1;
            s->offset = static_cast<zip_uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(s->offset);
        // Seeking must be offered, because libzip reads a zip's directory from the end of the
        // file.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

bool IsPackage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    // A file shorter than four bytes fails the read and is left to zip_open, which reports what is
    // wrong with it. The two bytes after "MZ" tell a package from other files that start that way.
    return in.read(head, 4) && std::memcmp(head, "MZ\x03\x04", 4) == 0;
}

// Opens a package through the mending source; null with the error's code set when it cannot.
zip_t* OpenPackage(const std::string& path, int flags, zip_error_t& error) {
    // The state belongs to this function until the source is created, then to the source, and the
    // source to the archive once that is open; each failure below frees what is still owned here.
    auto* state = new PackageSource;
    zip_error_init(&state->error);
    state->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (state->fd < 0 || ::fstat(state->fd, &st) != 0) {
        zip_error_set(&error, ZIP_ER_OPEN, errno);
        if (state->fd >= 0) ::close(state->fd);
        zip_error_fini(&state->error);
        delete state;
        return nullptr;
    }
    state->size = static_cast<zip_uint64_t>(st.st_size);
    zip_source_t* source = zip_source_function_create(ReadPackage, state, &error);
    if (!source) {
        ReadPackage(state, nullptr, 0, ZIP_SOURCE_FREE);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (!archive) zip_source_free(source);  // frees the state too
    return archive;
}

}  // namespace

CZipArchive::~CZipArchive() {
    Close();
}

void CZipArchive::Close() {
    // Whatever is staged goes too, but m_error stays as it is, and Open sets it afterwards through
    // Fail.
    Discard();
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    m_entries.clear();
}

bool CZipArchive::Fail(std::string why) {
    m_error = std::move(why);
    return false;
}

// Turns an entry's name into a relative path with single slashes, or an empty string when it names
// no place inside the folder: "a\b/./c" gives "a/b/c", while "/a", "C:a" and "a/../b" give an
// empty one.
std::string CZipArchive::SafeRelativePath(const std::string& name) {
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    if (n.empty() || n[0] == '/') return {};
    if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) return {};
    std::string out;
    std::size_t at = 0;
    // at may equal the length, as after "a/", where substr still yields an empty last part; the
    // next step moves past the end and stops the loop.
    while (at <= n.size()) {
        std::size_t end = n.find('/', at);
        if (end == std::string::npos) end = n.size();
        const std::string part = n.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return {};
        for (unsigned char c : part)
            if (c < 0x20) return {};
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

bool CZipArchive::Open(const std::string& zipPath) {
    Close();
    m_error.clear();
    zip_error_t error;
    zip_error_init(&error);
    if (IsPackage(zipPath)) {
        m_zip = OpenPackage(zipPath, ZIP_RDONLY | ZIP_CHECKCONS, error);
    } else {
        int code = 0;
        m_zip = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!m_zip) zip_error_set(&error, code, errno);
    }
    if (!m_zip) {
        std::string why = zipPath + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return Fail(why);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            // The text comes from m_zip, so it is built before Close discards the archive.
            std::string why = std::string("entry ") + std::to_string(i) + ": " + zip_strerror(m_zip);
            Close();
            return Fail(why);
        }
        CZipEntry e;
        e.name = st.name;
        e.path = SafeRelativePath(e.name);
        e.size = st.size;
        e.directory = EndsWithSeparator(e.name);
        e.link = IsUnixLink(m_zip, index);
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        std::string why;
        // A folder entry of only dots and separators, such as "./", may have an empty path; it is
        // kept, and Stage and Commit skip it.
        if (e.path.empty() &&
            !(e.directory && e.name.find_first_not_of("./\\") == std::string::npos && e.name[0] == '.'))
            why = "the entry \"" + e.name + "\" would lie outside the folder it is unpacked into";
        else if (e.link)
            why = "the entry \"" + e.name + "\" is a link";
        else if (e.encrypted)
            why = "the entry \"" + e.name + "\" is encrypted";
        if (!why.empty()) {
            Close();
            return Fail(why);
        }
        // One entry is added for each index or Open fails, so a position in m_entries is also the
        // index in the archive.
        m_entries.push_back(std::move(e));
    }
    return true;
}

bool CZipArchive::ReadEntryTo(std::uint64_t index, const std::string& target) {
    zip_file_t* entry = zip_fopen_index(m_zip, index, 0);
    if (!entry) return Fail(m_entries[index].name + ": " + zip_strerror(m_zip));
    // O_EXCL refuses anything already at this path, a link included, so Stage removes an earlier
    // twin first.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const std::string why = target + ": " + std::strerror(errno);
        zip_fclose(entry);
        return Fail(why);
    }
    std::vector<char> buffer(kChunk);
    std::string why;
    std::uint64_t written = 0;
    for (;;) {
        // libzip checks the entry's checksum when the data ends, so a damaged entry shows up as a
        // negative count here.
        const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        if (n < 0) {
            why = m_entries[index].name + ": " + zip_file_strerror(entry);
            break;
        }
        if (n == 0) break;
        if (m_cancel && m_cancel()) {
            m_cancelled = true;
            why = "cancelled";
            break;
        }
        // The count is checked before the write, so an entry said to hold 10 bytes that yields 12
        // is stopped with none of that chunk written.
        written += static_cast<std::uint64_t>(n);
        if (written > m_entries[index].size) {
            // More than the archive said it holds: never trust the rest.
            why = m_entries[index].name + ": the entry is larger than the archive says";
            break;
        }
        // write may take only part of the chunk: after 4,096 of 65,536 bytes the next call starts
        // 4,096 further on. An interrupted call is repeated.
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                why = target + ": " + std::strerror(errno);
                break;
            }
            done += w;
        }
        if (!why.empty()) break;
    }
    if (why.empty() && ::fsync(fd) != 0) why = target + ": " + std::strerror(errno);
    if (::close(fd) != 0 && why.empty()) why = target + ": " + std::strerror(errno);
    zip_fclose(entry);
    return why.empty() ? true : Fail(why);
}

// Clears the staging folder and a target made for it before reporting; why is passed by value, so
// Stage can hand in m_error itself.
bool CZipArchive::FailStaging(std::string why) {
    Discard();
    return Fail(std::move(why));
}

void CZipArchive::Discard() {
    std::error_code ignored;
    // The staging folder lies inside the target, so it must go first or the target would not be
    // empty.
    if (!m_staging.empty()) fs::remove_all(m_staging, ignored);
    if (m_madeTarget) fs::remove(m_target, ignored);  // only while still empty
    m_staging.clear();
    m_madeTarget = false;
}

bool CZipArchive::Stage(const std::string& folder) {
    Discard();
    if (!m_zip) return Fail("no archive is open");
    std::error_code ec;
    const fs::path target(folder);
    m_target = folder;
    // Remembers whether the folder is new, so that Discard takes away only a folder that Stage
    // made.
    m_madeTarget = !fs::exists(target, ec);
    if (m_madeTarget && !fs::create_directories(target, ec) && ec) {
        m_madeTarget = false;
        return Fail(folder + ": " + ec.message());
    }
    if (!fs::is_directory(target, ec)) return FailStaging(folder + " is not a folder");

    std::string why;
    for (const CZipEntry& e : m_entries)
        if (!e.path.empty() && !ParentsAreRealFolders(target, e.path, e.directory, why))
            return FailStaging(why);

    // An archive that would fill the disk is refused before anything is written.
    std::uint64_t total = 0;
    for (const CZipEntry& e : m_entries) total += e.size;
    // When the free space cannot be read, the check is skipped and a full disk shows up as a write
    // error.
    const fs::space_info room = fs::space(target, ec);
    if (!ec && total > room.available)
        return FailStaging(folder + ": the archive unpacks to " + std::to_string(total) +
                           " bytes, more than the disk has free");

    // It lies inside the target so that Commit can rename the files into place instead of copying
    // them.
    std::string pattern = (target / ".unzip-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return FailStaging(folder + ": " + std::strerror(errno));
    m_staging = pattern;
    const fs::path staging(m_staging);
    std::uint64_t read = 0;
    m_cancelled = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const CZipEntry& e = m_entries[i];
        if (m_cancel && m_cancel()) {
            m_cancelled = true;
            return FailStaging("cancelled");
        }
        // Shows the share done before this entry: sizes 300 and 100 give 0 and then 75. With only
        // empty entries total is 0 and the division is avoided.
        if (m_progress) m_progress(e.name, total ? static_cast<int>(read * 100 / total) : 0);
        read += e.size;
        if (e.path.empty()) continue;
        const fs::path staged = staging / e.path;
        fs::create_directories(e.directory ? staged : staged.parent_path(), ec);
        if (ec) return FailStaging(staged.string() + ": " + ec.message());
        if (e.directory) continue;
        std::error_code gone;
        if (fs::exists(fs::symlink_status(staged, gone))) fs::remove_all(staged, gone);  // a later twin wins
        if (!ReadEntryTo(i, staged.string())) return FailStaging(m_error);
    }
    if (m_progress && !m_entries.empty()) m_progress(m_entries.back().name, 100);
    return true;
}

std::vector<std::string> CZipArchive::FindChangedFiles() const {
    std::vector<std::string> changed;
    if (m_staging.empty()) return changed;
    for (const CZipEntry& e : m_entries) {
        if (e.directory || e.path.empty()) continue;
        const fs::path place = fs::path(m_target) / e.path;
        std::error_code ec;
        // Paths with nothing in their place are new, not changed; a link counts as something there
        // even when it leads nowhere.
        if (!fs::exists(fs::symlink_status(place, ec))) continue;
        if (!SameFileContent(fs::path(m_staging) / e.path, place)) changed.push_back(e.path);
    }
    return changed;
}

// Moves the staged files in archive order and stops at the first failure; files moved by then stay
// in place, and the rest go with the staging folder.
bool CZipArchive::Commit(Existing existing) {
    if (m_staging.empty()) return Fail("nothing is staged");
    const fs::path target(m_target), staging(m_staging);
    std::string why;
    for (const CZipEntry& e : m_entries) {
        if (e.path.empty()) continue;
        const fs::path place = target / e.path;
        std::error_code ec;
        if (e.directory) {
            fs::create_directories(place, ec);
        } else {
            fs::create_directories(place.parent_path(), ec);
            std::error_code missing;
            const bool there = fs::exists(fs::symlink_status(place, missing));
            // A kept file's staged copy stays behind for Discard. The staged file may also be gone
            // already, when an earlier entry had the same path.
            if (!ec && !(there && existing == Existing::Keep) && fs::exists(staging / e.path, missing))
                fs::rename(staging / e.path, place, ec);
        }
        if (ec) {
            why = place.string() + ": " + ec.message();
            break;
        }
    }
    m_madeTarget = false;  // it holds the files now
    Discard();
    return why.empty() ? true : Fail(why);
}

bool CZipArchive::ExtractTo(const std::string& folder, Existing existing) {
    return Stage(folder) && Commit(existing);
}

// --- packing

namespace {

// One file packed into an archive: read straight from its file, so that the writer learns which entry
// is being packed and how far, and a file that shrinks or cannot be read fails the packing by name.
struct FileSource {
    CZipWriter* writer = nullptr;
    std::string name;
    std::string path;
    std::string* failure = nullptr;
    int fd = -1;
    zip_uint64_t size = 0;
    time_t mtime = 0;
    zip_uint64_t read = 0;
    zip_error_t error;
};

zip_int64_t SourceFail(FileSource* s, int code, std::string why) {
    // The first failure is kept. A cancel passes an empty text, so m_error stays empty and Write
    // fills in its own.
    if (s->failure->empty()) *s->failure = std::move(why);
    zip_error_set(&s->error, code, 0);
    return -1;
}

zip_int64_t ReadFileSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<FileSource*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            s->read = 0;
            // Opened only when libzip reaches the entry, so packing many files does not hold a
            // descriptor for each.
            s->fd = ::open(s->path.c_str(), O_RDONLY | O_CLOEXEC);
            if (s->fd < 0) return SourceFail(s, ZIP_ER_OPEN, s->path + ": " + std::strerror(errno));
            if (!s->writer->Report(s->name, 0)) return SourceFail(s, ZIP_ER_CANCELLED, "");
            return 0;
        case ZIP_SOURCE_READ: {
            // size was fixed by the stat in Write, so bytes added to the file since are not
            // packed. With 900 of 1,000 bytes read, a request for 8,192 reads 100, and the next
            // call returns 0 for the end.
            const zip_uint64_t left = s->size - s->read;
            if (left == 0) return 0;
            const zip_uint64_t want = std::min(length, left);
            ssize_t n;
            do n = ::read(s->fd, data, want);
            while (n < 0 && errno == EINTR);
            if (n < 0) return SourceFail(s, ZIP_ER_READ, s->path + ": " + std::strerror(errno));
            if (n == 0)
                return SourceFail(s, ZIP_ER_READ,
                                  s->path + ": the file got shorter while it was packed (" +
                                      std::to_string(s->read) + " of " + std::to_string(s->size) + " bytes)");
            s->read += static_cast<zip_uint64_t>(n);
            if (!s->writer->Report(s->name, static_cast<std::uint64_t>(n)))
                return SourceFail(s, ZIP_ER_CANCELLED, "");
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            if (s->fd >= 0) ::close(s->fd);
            s->fd = -1;
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&s->error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = s->size;
            st->mtime = s->mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, length);
        case ZIP_SOURCE_FREE:
            if (s->fd >= 0) ::close(s->fd);
            zip_error_fini(&s->error);
            delete s;
            return 0;
        // No seek or tell is offered, so libzip reads the file from front to back.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool CZipWriter::Report(const std::string& name, std::uint64_t moreBytes) {
    m_done += moreBytes;
    // With 50 of 200 bytes done this gives 25; it cannot pass 100, and when all files are empty it
    // is 100.
    const int percent =
        m_total ? static_cast<int>(std::min<std::uint64_t>(m_done * 100 / m_total, 100)) : 100;
    // The callback runs only when the name or the percentage changes, so a cancel is noticed at
    // those moments too.
    if (name == m_lastName && percent == m_lastPercent) return true;
    m_lastName = name;
    m_lastPercent = percent;
    if (m_progress && !m_progress(name, percent)) {
        m_cancelled = true;
        return false;
    }
    return true;
}

bool CZipWriter::Write(const std::string& zipPath, const std::vector<Item>& items) {
    m_error.clear();
    m_cancelled = false;
    m_total = m_done = 0;
    m_lastPercent = -1;
    m_lastName.clear();
    if (items.empty()) {
        m_error = zipPath + ": there is nothing to pack";
        return false;
    }
    std::vector<struct stat> stats(items.size());
    // All files are checked before anything is created, and stats supplies the sizes and modes
    // used below. stat follows links, so a link to a file is packed as that file.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (::stat(items[i].source.c_str(), &stats[i]) != 0) {
            m_error = items[i].source + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(stats[i].st_mode)) {
            m_error = items[i].source + " is not a file";
            return false;
        }
        m_total += static_cast<std::uint64_t>(stats[i].st_size);
    }

    // The new archive takes a hidden name beside the old one until it is complete.
    const fs::path target(zipPath);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int reserved = ::mkstemp(temp.data());
    if (reserved < 0) {
        m_error = zipPath + ": " + std::strerror(errno);
        return false;
    }
    struct stat old {};
    ::fchmod(reserved, ::stat(zipPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode());
    ::close(reserved);
    auto fail = [&](std::string why) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        // A text from SourceFail names the file that failed, so it is kept over libzip's general
        // one.
        if (m_error.empty()) m_error = std::move(why);
        return false;
    };

    int code = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string why = zipPath + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(why);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* state = new FileSource;
        state->writer = this;
        state->name = items[i].name;
        state->path = items[i].source;
        state->failure = &m_error;
        state->size = static_cast<zip_uint64_t>(stats[i].st_size);
        state->mtime = stats[i].st_mtime;
        zip_error_init(&state->error);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_function_create(ReadFileSource, state, &error);
        if (!source) {
            ReadFileSource(state, nullptr, 0, ZIP_SOURCE_FREE);
            zip_discard(archive);
            std::string why = zipPath + ": " + zip_error_strerror(&error);
            zip_error_fini(&error);
            return fail(why);
        }
        zip_error_fini(&error);
        // On success the archive owns the source and through it the state; on failure the source
        // must be freed here.
        const zip_int64_t index = zip_file_add(archive, items[i].name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            std::string why = zipPath + ": \"" + items[i].name + "\": " + zip_strerror(archive);
            zip_source_free(source);
            zip_discard(archive);
            return fail(why);
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // A level of 0 or less stores the bytes as they are; 12 is cut to 9.
        zip_set_file_compression(archive, at, m_level <= 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(std::clamp(m_level, 0, 9)));
        // The mode goes into the upper 16 bits, where IsUnixLink looks: 0100644 is 0x81A4 and
        // becomes 0x81A40000.
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFREG | (stats[i].st_mode & 0777))
                                             << 16);
    }
    // The files are read and packed only now, through ReadFileSource. A failed zip_close leaves
    // the archive open, so zip_discard must release it.
    if (zip_close(archive) != 0) {
        std::string why = m_cancelled ? zipPath + ": cancelled" : zipPath + ": " + zip_strerror(archive);
        zip_discard(archive);
        return fail(why);
    }
    // The data goes to the disk before the rename, so that the final name never stands for a
    // half-written archive after a crash.
    if (!SyncPath(temp, O_RDONLY)) return fail(temp + ": " + std::strerror(errno));
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) return fail(zipPath + ": " + ec.message());
    // Puts the rename itself on the disk; the archive is already in place, so a failure here does
    // not fail Write.
    SyncPath(folder.string(), O_RDONLY | O_DIRECTORY);
    return true;
}
