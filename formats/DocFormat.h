#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ErrorCodes.h"
#include "foundation/security/DocScrambler.h"
#include "foundation/security/Sha1.h"

class CDocumentModel;

// File types as detection reports them and CreateDocFormat takes them.
inline constexpr int DOC_TYPE_TW2000 = 1;  // tagged binary, older signature
inline constexpr int DOC_TYPE_ZX2000 = 2;  // tagged binary
inline constexpr int DOC_TYPE_TWDOC = 3;   // line format
inline constexpr int DOC_TYPE_TWENC = 4;   // line format, scrambled
inline constexpr int DOC_TYPE_TWANN = 5;   // annotation blocks
inline constexpr int DOC_TYPE_ZEMML = 6;   // "<?XML"
inline constexpr int DOC_TYPE_TWDPT = 7;   // pointer files, read by the document's open
inline constexpr int DOC_TYPE_TWPTR = 8;
inline constexpr int DOC_TYPE_ZEMPT = 9;
inline constexpr int DOC_TYPE_BIDSET = 10;   // ".des" bid-set index
inline constexpr int DOC_TYPE_ZIP = 11;      // zip archive
inline constexpr int DOC_TYPE_REQUEST = 12;  // collaboration request
inline constexpr int DOC_TYPE_QUEST = 13;    // the same, scrambled with 2011 after 6 characters
inline constexpr int DOC_TYPE_UPDATE = 14;
inline constexpr int DOC_TYPE_PACKAGE = 15;  // ".zemZIP"

inline constexpr std::size_t DOC_DETECT_BYTES = 20;
inline constexpr std::size_t DOC_HEADER_KEY_OFFSET = 30;
inline constexpr std::size_t DOC_HEADER_FIELD_SIZE = 40;

// The base of every document format object: one read or one write, the byte services shared by
// all formats (whole-file input, reading in order with descrambling and digesting, writing with
// scrambling and digesting). Failures are thrown ZV_ERR codes.
class CDocFormat {
public:
    CDocFormat();
    CDocFormat(const CDocFormat&) = delete;
    CDocFormat& operator=(const CDocFormat&) = delete;
    virtual ~CDocFormat();

    virtual void SetUp(int headerCode, const char* key) = 0;
    virtual void Read(const char* path, CDocumentModel* model, int partSelector) = 0;
    virtual void Write(const char* path, CDocumentModel* model) = 0;

    virtual void DescrambleFrom(std::size_t offset);
    virtual void Descramble(std::uint8_t* buffer, std::size_t length);
    virtual void DescrambleCopy(const std::uint8_t* source, std::uint8_t* destination, std::size_t length);
    virtual void LoadWholeFile(const char* path);
    virtual void WriteBytes(const void* bytes, std::size_t length);

    void ReadBytes(void* destination, std::size_t length);
    void PeekBytes(void* destination, std::size_t length);

    // Reads from bytes the caller keeps alive (not owned), in place of LoadWholeFile.
    void AttachBuffer(const std::uint8_t* bytes, std::size_t size);

    // Options of the writers, set by the model's save.
    void SetDigestFlag(bool on) { m_digestFlag = on; }
    bool GetDigestFlag() const { return m_digestFlag; }
    void SetImageDigestRefresh(bool on) { m_refreshImageDigest = on; }
    void SetReserveHeaderField(bool on) { m_reserveHeaderField = on; }

    bool IsScrambled() const { return m_keystream.n > 0; }
    std::size_t BytesLeft() const { return m_size - m_position; }
    std::size_t Position() const { return m_position; }

protected:
    // Output collects in memory and reaches the disk through a temporary file renamed over the
    // target, so a failed write leaves the previous file as it was.
    void BeginOutput(const char* path);
    void CommitOutput();
    void AbandonOutput();
    // Bytes that bypass the keystream and the digests (signature words, the header field).
    void WritePlain(const void* bytes, std::size_t length);
    void ReadPlain(void* destination, std::size_t length);
    void Skip(std::size_t length);  // through the keystream and the digests, like a read
    void SeekBack(std::size_t length);
    void RequireBytes(std::uint64_t length) const;
    void FreeBuffer();
    void FeedDigests(const std::uint8_t* bytes, std::size_t length);
    // Digests are fed in large pieces: values collect here and go to the digests they were read
    // or written for. Call before a digest is started or finished.
    void FlushDigests();

    CSha1 m_docDigest;
    CSha1 m_pageDigest;
    bool m_digestFlag = false;
    bool m_pageDigestOn = false;  // the page digest runs only inside a page record
    bool m_refreshImageDigest = true;
    bool m_reserveHeaderField = false;
    bool m_ownsBuffer = false;
    std::vector<std::uint8_t> m_owned;
    const std::uint8_t* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
    bool m_outputOpen = false;
    std::string m_outputPath;
    std::string m_output;
    ScramblerState m_keystream;
    std::uint8_t m_stage[8192];
    std::size_t m_stageLength = 0;
    bool m_stageForPage = false;
};

// Limits every reader holds a file to: no drawing set nests folders deeper, and no title or text is longer.
inline constexpr int DOC_MAX_DEPTH = 256;
inline constexpr std::size_t DOC_MAX_TEXT = 0x200000;  // 2 MB

// Where the last read of a document on this thread failed; code 0 after a read that succeeded.
struct CDocReadFailure {
    ZV_ERR code = 0;         // as the reading met it (ZV_ERR_EOF: the file ends too early)
    std::size_t offset = 0;  // of the record that was being read
    std::string record;      // its four-character tag; empty before the first one
    int page = 0;            // 1-based in file order; 0 outside the pages
    int pages = 0;           // as the document declares them
    std::string place;       // a text reader's own words for where and what: "line 12, column 3: ..."
};
const CDocReadFailure& LastDocReadFailure();
CDocReadFailure& CurrentDocReadFailure();  // for the readers: cleared as a read starts, filled as it fails

// Detects the file type from the file's first 20 bytes (fewer when the file is shorter).
void DetectDocFileType(const char* path, int& type, int& headerCode);
// The same on bytes in memory; the path decides only the ".des" case.
void DetectDocFileTypeFromBytes(const char* path, const std::uint8_t* bytes, std::size_t size, int& type,
                                int& headerCode);

std::unique_ptr<CDocFormat> CreateDocFormat(int type, int headerCode, const char* key);
std::unique_ptr<CDocFormat> OpenDocFormat(const char* path, int& type, int& headerCode, const char* key);
// False for the types whose reader is not part of this build yet (CreateDocFormat refuses them).
bool IsDocFormatAvailable(int type);

// The key text of a code-2099 tagged document, kept in the header field; empty for other files.
void ReadDocHeaderKey(const char* path, std::string& key);
// Stores a text in the header field of an existing tagged document that has one.
void WriteDocHeaderKey(const char* path, const char* text);
