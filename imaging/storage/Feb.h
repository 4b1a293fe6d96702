#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class IDisplayHost;

// One chunk of a Dudidizu buffer: a separate heap block of at most 65535 bytes.
struct FEBCHUNK {
    uint8_t* data;
    uint16_t capacity;  // 65535 marks a chunk that is never enlarged again
    uint16_t used;
};

constexpr int FEB_SCRATCH_SIZE = 504;
constexpr int FEB_SCRATCH_LIMIT = 500;
constexpr int FEB_MAX_TRANSFER = 32000;
constexpr int FEB_MAX_CHUNKS = 1280;
constexpr int16_t FEB_GUARD = 21845;
constexpr int CHUNKSIZE = 8192;

// Head of one chunked buffer: the data is the concatenation of the used bytes of chunks 0..lastChunk,
// with one read and write position.
struct FEBUF {
    uint8_t scratch[FEB_SCRATCH_SIZE];
    int32_t lastReadPosition;
    int32_t lastReadCount;
    int16_t guard;
    FEBCHUNK chunks[FEB_MAX_CHUNKS];
    uint16_t lastChunk;
    uint16_t currentChunk;
    uint16_t offset;
    int32_t position;
    int32_t length;
};

// The operations on chunked buffers. Misuse is reported on the document's status bar and fails with -1,
// leaving the buffer as it was.
class CFeb {
public:
    explicit CFeb(IDisplayHost* doc) : m_pDoc(doc) {}
    ~CFeb();
    CFeb(const CFeb&) = delete;
    CFeb& operator=(const CFeb&) = delete;

    FEBUF* create_FEB();
    void delete_FEB(FEBUF* feb);
    int32_t seek_FEB(FEBUF* feb, int32_t position);
    int16_t read_FEB(FEBUF* feb, void* destination, int count);
    int16_t insert_FEB(FEBUF* feb, const void* source, int count);
    int16_t DeleteBytes(FEBUF* feb, int count);
    int32_t ReadLine(FEBUF* feb, char* output, int size);
    int16_t squish(FEBUF* feb);

    // Reads count bytes at an absolute position without the 32000-byte limit (readers of decoded lines).
    bool ReadAt(FEBUF* feb, int32_t position, void* destination, int32_t count);
    // The count bytes at position where they lie whole inside one chunk, 2-byte aligned, read in place;
    // null when they straddle chunks (the caller copies them instead). Moves the buffer's position there.
    const uint8_t* Peek(FEBUF* feb, int32_t position, int32_t count);

    // Adds count bytes at the end, not yet written, and moves the position there: their places in order,
    // (address, length) pairs in `spans`, for the caller to fill, from any thread, before the buffer is
    // used again. The room left in the last chunk comes first, then new chunks of the largest size. -1
    // (and the buffer as it was) when the chunk table or the memory runs out.
    int16_t AppendRoom(FEBUF* feb, int32_t count, std::vector<std::pair<uint8_t*, int32_t>>& spans);

private:
    int16_t SplitAtPosition(FEBUF* feb);
    void Report(const char* text);
    bool SquishNeeded(const FEBUF* feb) const;

    IDisplayHost* m_pDoc;
    // Largest chunks of deleted buffers, kept for the next buffers' new chunks (AppendRoom and insert_FEB):
    // pages are opened one after another, and fresh memory costs a page fault every 4 KB. At most
    // kSpareChunks (32 MB), freed with this object.
    static constexpr size_t kSpareChunks = 512;
    std::mutex m_spareLock;
    std::vector<uint8_t*> m_spare;
};
