/*
 * Supplies the byte layer under the document formats and recognises what kind of document a file
 * holds. A reader fills one buffer, by loading a file or borrowing the caller's bytes, and takes
 * values from it in order, each passing the keystream first and the digests second. A writer goes
 * the other way: plain bytes are digested, scrambled into memory, and reach the disk when the
 * output is committed. Keystream and digests depend on order, so values must be read in the
 * sequence in which they were written. The free functions at the end need no format object and
 * work on a file's first bytes or its header field.
 */
#include "formats/DocFormat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>

#include "platform/base/File.h"

namespace {

// Closes the file on every way out of a scope, so the throws below leave no handle open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The casts matter for names outside ASCII: tolower accepts only EOF and values that fit an
// unsigned char.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

}  // namespace

CDocFormat::CDocFormat() = default;

CDocFormat::~CDocFormat() = default;

// Releases m_owned but merely forgets an attached buffer, which belongs to the caller. Keystream
// and digests keep their state.
void CDocFormat::FreeBuffer() {
    m_owned.clear();
    m_owned.shrink_to_fit();
    m_ownsBuffer = false;
    m_buffer = nullptr;
    m_size = 0;
    m_position = 0;
}

// The old buffer survives until the new file has been opened and measured. If the read itself
// fails, m_size is already 0, so nothing half loaded can be taken for content.
void CDocFormat::LoadWholeFile(const char* path) {
    if (!path) throw ZV_ERR_ARGUMENT;
    FilePtr file(std::fopen(path, "rb"));
    if (!file) throw ZV_ERR_FILE_NOT_FOUND;
    struct stat st {};
    // On POSIX systems fopen can succeed on a directory, which has no usable length, so only
    // regular files pass.
    if (::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) throw ZV_ERR_READ;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) throw ZV_ERR_READ;
    long end = std::ftell(file.get());
    if (end < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) throw ZV_ERR_READ;
    FreeBuffer();
    try {
        m_owned.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    // An empty file skips the read and loads as a buffer of size 0.
    if (!m_owned.empty() && std::fread(m_owned.data(), 1, m_owned.size(), file.get()) != m_owned.size())
        throw ZV_ERR_READ;
    m_ownsBuffer = true;
    m_buffer = m_owned.data();
    m_size = m_owned.size();
    m_position = 0;
}

// A null pointer counts as an empty buffer whatever size says. m_ownsBuffer stays false, which
// makes DescrambleFrom copy the bytes before changing them.
void CDocFormat::AttachBuffer(const std::uint8_t* bytes, std::size_t size) {
    FreeBuffer();
    m_buffer = bytes;
    m_size = bytes ? size : 0;
}

// Comparing with the bytes left, instead of adding length to m_position, keeps a huge length taken
// from a file from overflowing. The subtraction relies on m_position never passing m_size, so
// check here before advancing.
void CDocFormat::RequireBytes(std::uint64_t length) const {
    if (length > static_cast<std::uint64_t>(m_size - m_position)) throw ZV_ERR_EOF;
}

void CDocFormat::FeedDigests(const std::uint8_t* bytes, std::size_t length) {
    // The plain bytes are digested whether or not the document is scrambled: a digest of nothing
    // would show an unscrambled document as intact whatever was changed in it.
    if (!m_digestFlag || length == 0) return;
    // Bytes staged before the page digest was switched go out under the old setting; otherwise
    // bytes from outside a page record would count in the page digest.
    if (m_stageLength > 0 && m_stageForPage != m_pageDigestOn) FlushDigests();
    m_stageForPage = m_pageDigestOn;
    // With 8000 bytes staged, a value of 300 does not fit in the 192 left, so the stage is flushed
    // and the value starts a new one. A value of 8192 or more goes straight to the digests, after
    // the flush, so the byte order holds.
    if (length > sizeof m_stage - m_stageLength) {
        FlushDigests();
        if (length >= sizeof m_stage) {
            m_docDigest.Update(bytes, length);
            if (m_pageDigestOn) m_pageDigest.Update(bytes, length);
            return;
        }
    }
    std::memcpy(m_stage + m_stageLength, bytes, length);
    m_stageLength += length;
}

// Goes by m_stageForPage, recorded with the bytes, because m_pageDigestOn may have changed since
// they were staged.
void CDocFormat::FlushDigests() {
    if (m_stageLength == 0) return;
    m_docDigest.Update(m_stage, m_stageLength);
    if (m_stageForPage) m_pageDigest.Update(m_stage, m_stageLength);
    m_stageLength = 0;
}

// Descrambles first and digests the result, while WriteBytes digests before scrambling: both sides
// hash the same plain bytes.
void CDocFormat::ReadBytes(void* destination, std::size_t length) {
    if (!destination) throw ZV_ERR_INTERNAL;
    RequireBytes(length);
    if (length == 0) return;
    auto* out = static_cast<std::uint8_t*>(destination);
    m_keystream.ApplyCopy(m_buffer + m_position, out, length);
    m_position += length;
    FeedDigests(out, length);
}

void CDocFormat::PeekBytes(void* destination, std::size_t length) {
    if (!destination) throw ZV_ERR_INTERNAL;
    RequireBytes(length);
    if (length == 0) return;
    // Putting the keystream back, with position and digests untouched, lets a following ReadBytes
    // return the same bytes and digest them once.
    ScramblerState saved = m_keystream;
    m_keystream.ApplyCopy(m_buffer + m_position, static_cast<std::uint8_t*>(destination), length);
    m_keystream = saved;
}

void CDocFormat::ReadPlain(void* destination, std::size_t length) {
    if (!destination) throw ZV_ERR_INTERNAL;
    RequireBytes(length);
    // m_buffer can be null when nothing is loaded, and memcpy wants valid pointers even for zero
    // bytes.
    if (length) std::memcpy(destination, m_buffer + m_position, length);
    m_position += length;
}

// Reads and discards in pieces: 10000 bytes go as 4096, 4096 and 1808. Checking the whole length
// first makes a skip that is too long fail before anything has moved.
void CDocFormat::Skip(std::size_t length) {
    RequireBytes(length);
    std::uint8_t chunk[4096];
    while (length > 0) {
        std::size_t n = length < sizeof chunk ? length : sizeof chunk;
        ReadBytes(chunk, n);
        length -= n;
    }
}

// Moves the position only. Keystream and digests are not rewound, so this suits bytes taken with
// ReadPlain, not those already taken with ReadBytes.
void CDocFormat::SeekBack(std::size_t length) {
    if (length > m_position) throw ZV_ERR_INTERNAL;
    m_position -= length;
}

void CDocFormat::Descramble(std::uint8_t* buffer, std::size_t length) {
    if (buffer) m_keystream.Apply(buffer, length);
}

void CDocFormat::DescrambleCopy(const std::uint8_t* source, std::uint8_t* destination, std::size_t length) {
    if (source && destination) m_keystream.ApplyCopy(source, destination, length);
}

// Turns everything from offset to the end into plain bytes inside the buffer, leaving m_position
// and the digests alone. Without a keystream, or with offset at or past the end, nothing happens.
void CDocFormat::DescrambleFrom(std::size_t offset) {
    if (m_keystream.n <= 0 || offset >= m_size) return;
    if (!m_ownsBuffer) {
        // Descrambling works in place, so an attached buffer is copied first.
        m_owned.assign(m_buffer, m_buffer + m_size);
        m_buffer = m_owned.data();
        m_ownsBuffer = true;
    }
    m_keystream.Apply(m_owned.data() + offset, m_size - offset);
}

namespace {
// The size of the last document written on this thread: saving the same document again then takes its
// buffer in one allocation instead of growing it step by step (a copy of all written so far each time).
thread_local std::size_t t_lastOutputSize = 0;
}  // namespace

// Only remembers the path; the disk is not touched yet. WriteBytes, WritePlain and CommitOutput
// refuse to run until this has been called.
void CDocFormat::BeginOutput(const char* path) {
    if (!path || !*path) throw ZV_ERR_ARGUMENT;
    m_outputPath = path;
    m_output.clear();
    m_output.reserve(t_lastOutputSize);
    m_outputOpen = true;
}

void CDocFormat::WriteBytes(const void* bytes, std::size_t length) {
    if (!bytes || !m_outputOpen) throw ZV_ERR_INTERNAL;
    if (length == 0) return;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    FeedDigests(in, length);
    // The string grows first so the scrambled bytes land directly in it. Growing may move its
    // storage, so the input must not point into m_output.
    std::size_t at = m_output.size();
    try {
        m_output.resize(at + length);
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    m_keystream.ApplyCopy(in, reinterpret_cast<std::uint8_t*>(m_output.data()) + at, length);
}

void CDocFormat::WritePlain(const void* bytes, std::size_t length) {
    if (!bytes || !m_outputOpen) throw ZV_ERR_INTERNAL;
    m_output.append(static_cast<const char*>(bytes), length);
}

void CDocFormat::CommitOutput() {
    if (!m_outputOpen) throw ZV_ERR_INTERNAL;
    // Closed before the write is tried, so a failed commit cannot simply be repeated: a new
    // attempt starts at BeginOutput.
    m_outputOpen = false;
    t_lastOutputSize = m_output.size();
    try {
        WriteFileAtomic(m_outputPath.c_str(), m_output);
    } catch (const CException&) {
        m_output.clear();
        throw ZV_ERR_WRITE;
    }
    m_output.clear();
    m_output.shrink_to_fit();
}

void CDocFormat::AbandonOutput() {
    m_outputOpen = false;
    m_output.clear();
    m_output.shrink_to_fit();
}

namespace {
// Kept per thread, so readers on different threads do not overwrite each other's failure. Both
// functions below return a reference to it; copy the record to keep it past the next read.
thread_local CDocReadFailure t_lastReadFailure;
}  // namespace

const CDocReadFailure& LastDocReadFailure() {
    return t_lastReadFailure;
}

CDocReadFailure& CurrentDocReadFailure() {
    return t_lastReadFailure;
}

// Tries the signatures first, then the raw bytes together with the file name. When nothing fits it
// throws ZV_ERR_NOT_SUPPORTED and type is left at 0.
void DetectDocFileTypeFromBytes(const char* path, const std::uint8_t* bytes, std::size_t size, int& type,
                                int& headerCode) {
    if (!path) throw ZV_ERR_ARGUMENT;
    // Every document kind begins with more than its signature: a file shorter than the probe is not one.
    if (size < DOC_DETECT_BYTES) throw ZV_ERR_READ;
    if (size > DOC_DETECT_BYTES) size = DOC_DETECT_BYTES;
    char head[DOC_DETECT_BYTES] = {};
    std::memcpy(head, bytes, size);
    // At this point size is exactly 20, so 19 characters are kept and the last place holds the
    // terminator.
    std::size_t textLength = size < DOC_DETECT_BYTES ? size : DOC_DETECT_BYTES - 1;
    head[textLength] = '\0';
    char upper[DOC_DETECT_BYTES] = {};
    for (std::size_t i = 0; i < textLength; ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[i])));

    // Spelled in upper case because they are compared with the upper-cased head; "<?xml" in a file
    // therefore matches.
    static constexpr struct {
        const char* prefix;
        int type;
    } kSignatures[] = {
        {"TW2000", DOC_TYPE_TW2000}, {"ZX2000", DOC_TYPE_ZX2000}, {"TWDOC", DOC_TYPE_TWDOC},
        {"TWENC", DOC_TYPE_TWENC},   {"TWANN", DOC_TYPE_TWANN},   {"TWPTR", DOC_TYPE_TWPTR},
        {"TWDPT", DOC_TYPE_TWDPT},   {"ZEMPT", DOC_TYPE_ZEMPT},   {"REQST", DOC_TYPE_REQUEST},
        {"QUEST", DOC_TYPE_QUEST},   {"UPDAT", DOC_TYPE_UPDATE},  {"<?XML", DOC_TYPE_ZEMML},
    };
    type = 0;
    for (const auto& s : kSignatures) {
        if (StartsWith(upper, s.prefix)) {
            type = s.type;
            break;
        }
    }
    if (type == 0) {
        std::string name = path;
        if (size >= 2 && bytes[0] == '<' && bytes[1] == '!' && EndsWithNoCase(name, ".xml")) {
            // A ZEMML document may open with a comment or its document type declaration.
            type = DOC_TYPE_ZEMML;
        } else if (bytes[0] == '"') {
            // A leading quote proves little, so the name must end in ".des" too, with something in
            // front of it.
            if (name.size() <= 4) throw ZV_ERR_NOT_SUPPORTED;
            if (!EndsWithNoCase(name, ".des")) throw ZV_ERR_NOT_SUPPORTED;
            type = DOC_TYPE_BIDSET;
        } else if (size >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4) {
            type = DOC_TYPE_ZIP;
        } else if (size >= 4 && bytes[0] == 'M' && bytes[1] == 'Z' && bytes[2] == 3 && bytes[3] == 4) {
            type = DOC_TYPE_PACKAGE;
        } else {
            throw ZV_ERR_NOT_SUPPORTED;
        }
    }

    headerCode = 0;
    if (type == DOC_TYPE_TWENC) headerCode = 1;
    if (type == DOC_TYPE_TW2000 || type == DOC_TYPE_ZX2000) {
        // Index 6 is just past the signature; "NULL" there leaves the code at 0.
        if (std::strncmp(upper + 6, "NULL", 4) == 0) return;
        // The signature's closing "00" and the code digits read as one decimal number.
        std::int64_t value = 0;
        // For "ZX20002011" the scan starts at index 4 and reads "002011", giving 2011. It stops at
        // the first non-digit, at the latest at the terminator. The 64-bit value has room for one
        // more digit before the limit is tested.
        for (const char* p = upper + 4; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > std::numeric_limits<int>::max()) {
                value = std::numeric_limits<int>::max();  // no method has such a code
                break;
            }
        }
        headerCode = static_cast<int>(value);
    }
}

void DetectDocFileType(const char* path, int& type, int& headerCode) {
    if (!path) throw ZV_ERR_ARGUMENT;
    std::uint8_t head[DOC_DETECT_BYTES];
    std::size_t got = 0;
    {
        FilePtr file(std::fopen(path, "rb"));
        if (!file) throw ZV_ERR_FILE_NOT_FOUND;
        got = std::fread(head, 1, sizeof head, file.get());
        // A short count is also how a small file ends, so ferror tells a failed read apart from
        // that.
        if (got < sizeof head && std::ferror(file.get())) throw ZV_ERR_READ;
    }
    DetectDocFileTypeFromBytes(path, head, got, type, headerCode);
}

// The key is emptied first, so any other type or code yields an empty text and not the caller's
// old one.
void ReadDocHeaderKey(const char* path, std::string& key) {
    key.clear();
    int type = 0;
    int code = 0;
    DetectDocFileType(path, type, code);
    if ((type != DOC_TYPE_TW2000 && type != DOC_TYPE_ZX2000) || code != SCRAMBLE_2099) return;
    FilePtr file(std::fopen(path, "rb"));
    if (!file) throw ZV_ERR_READ;
    char field[DOC_HEADER_FIELD_SIZE];
    if (std::fseek(file.get(), static_cast<long>(DOC_HEADER_KEY_OFFSET), SEEK_SET) != 0 ||
        std::fread(field, 1, sizeof field, file.get()) != sizeof field)
        throw ZV_ERR_READ;
    // A text that fills all 40 bytes has no terminator, hence strnlen.
    key.assign(field, strnlen(field, sizeof field));
}

// Reads the whole file, changes the field in memory and replaces the file. It must be at least 70
// bytes long, with the four marker bytes at 26 to 29, directly before the field.
void WriteDocHeaderKey(const char* path, const char* text) {
    if (!path || !text) throw ZV_ERR_ARGUMENT;
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const CException&) {
        throw ZV_ERR_WRITE;
    }
    // Only a document that reserved its header field has room for the text; writing at offset 30
    // of any other file would overwrite its content.
    if (bytes.size() < DOC_HEADER_KEY_OFFSET + DOC_HEADER_FIELD_SIZE ||
        bytes.compare(DOC_HEADER_KEY_OFFSET - 4, 4, "#%$#") != 0)
        throw ZV_ERR_WRITE;
    // Longer text is cut at 40 bytes. Zeroing the field first removes the old text: "AB" over
    // "ABCDEF" leaves "AB" and 38 zero bytes.
    std::size_t n = strnlen(text, DOC_HEADER_FIELD_SIZE);
    std::memset(bytes.data() + DOC_HEADER_KEY_OFFSET, 0, DOC_HEADER_FIELD_SIZE);
    std::memcpy(bytes.data() + DOC_HEADER_KEY_OFFSET, text, n);
    try {
        WriteFileAtomic(path, bytes);
    } catch (const CException&) {
        throw ZV_ERR_WRITE;
    }
}
