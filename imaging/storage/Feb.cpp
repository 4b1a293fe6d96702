/*
 * Keeps a byte sequence as a table of separately allocated chunks, so that bytes can be inserted
 * or deleted in the middle without moving everything behind them. Each buffer carries one cursor,
 * held twice: as an absolute position and as a chunk index with an offset. Reads, inserts and
 * deletes work at that cursor, so callers seek first, and any edit of the table must keep both
 * forms in step. Chunk sizes are 16-bit, which caps a chunk at 65535 bytes. Full-size blocks of
 * deleted buffers go to a spare list that later inserts and appends draw on; the lock covers that
 * list only, not the buffers.
 */
#include "imaging/storage/Feb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/storage/DisplayHost.h"

namespace {

const char* const kGuardText =
    "Internal Error: Dudidizu buffer has been written over 8KB or has been deleted.";

// Capacity is stored in 16 bits, so a block of 65535 bytes or more is recorded as 65535 and
// anything beyond that goes unused. Without the clamp a request for 70000 bytes would be recorded
// as 4464.
uint16_t CapacityFor(int bytes) {
    return bytes >= 65535 ? uint16_t(65535) : uint16_t(bytes);
}

// The block comes back zeroed, or null when memory runs out. It must be released with std::free,
// and insert_FEB may also pass it to realloc.
uint8_t* NewBlock(int bytes) {
    return static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
}

// Makes room for one more table entry after index `at`.
void OpenEntryAfter(FEBUF* feb, int at) {
    // The entries after `at` move up one slot, so the caller must first check that lastChunk + 1
    // is below FEB_MAX_CHUNKS. The opened slot still holds stale values until the caller fills it
    // in.
    std::memmove(&feb->chunks[at + 2], &feb->chunks[at + 1], sizeof(FEBCHUNK) * size_t(feb->lastChunk - at));
    ++feb->lastChunk;
}

// Removes the table entry only. The caller frees or replaces the chunk's data first, otherwise the
// block is lost, and also corrects length and cursor.
void CloseEntry(FEBUF* feb, int at) {
    std::memmove(&feb->chunks[at], &feb->chunks[at + 1], sizeof(FEBCHUNK) * size_t(feb->lastChunk - at));
    --feb->lastChunk;
}

}  // namespace

// Without a document the message is dropped, so callers learn of an error from the return value
// alone.
void CFeb::Report(const char* text) {
    if (m_pDoc) m_pDoc->ShowStatusMessage(text);
}

// True from five chunks on, when length divided by lastChunk (one less than the chunk count) is
// under two thirds of 65535. Five chunks holding 100000 bytes give 100000 / 4 = 25000, so they get
// merged. The first test also keeps a single-chunk buffer, where lastChunk is 0, away from the
// division.
bool CFeb::SquishNeeded(const FEBUF* feb) const {
    return feb->lastChunk > 3 && feb->length / feb->lastChunk < 43690;
}

// Frees the spare blocks only; buffers still held by callers have to go through delete_FEB.
CFeb::~CFeb() {
    for (uint8_t* block : m_spare) std::free(block);
}

FEBUF* CFeb::create_FEB() {
    // Zeroed memory already means an empty buffer with the cursor at its start. Chunk 0 exists
    // from here on, even at length 0, and the other methods index it without checking.
    auto* feb = static_cast<FEBUF*>(std::calloc(1, sizeof(FEBUF)));
    if (!feb) return nullptr;
    feb->chunks[0].data = NewBlock(CHUNKSIZE);
    if (!feb->chunks[0].data) {
        std::free(feb);
        return nullptr;
    }
    feb->chunks[0].capacity = CHUNKSIZE;
    feb->guard = FEB_GUARD;
    return feb;
}

// Takes ownership of the buffer and its chunks. A null pointer or a wrong guard value is reported
// and nothing is freed.
void CFeb::delete_FEB(FEBUF* feb) {
    if (!feb) {
        Report("Internal Error: Dudidizu buffer, delete_FEB function has been called with a NULL.");
        return;
    }
    if (feb->guard != FEB_GUARD) {
        Report("Internal Error: Dudidizu buffer has been written over 8KB or has already been deleted.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_spareLock);
        for (int i = 0; i <= feb->lastChunk; ++i) {
            uint8_t* data = feb->chunks[i].data;
            // Only blocks recorded at full capacity are kept, because a later user takes a spare
            // to be 65535 bytes without looking. Once the list holds kSpareChunks blocks, the rest
            // are freed.
            if (feb->chunks[i].capacity == 65535 && m_spare.size() < kSpareChunks)
                m_spare.push_back(data);  // at least 65535 bytes, whatever made it
            else
                std::free(data);
        }
    }
    feb->guard = 0;
    std::free(feb);
}

// Moves the cursor and returns the new position, or -1 for a bad buffer. A target of -2 means stay
// where you are; -1, other negative values and targets past the end all mean the end. Callers that
// need an exact position must therefore compare the result with what they asked for.
int32_t CFeb::seek_FEB(FEBUF* feb, int32_t target) {
    if (!feb) {
        Report("Internal Error: Dudidizu buffer, seek_FEB function has been called with a NULL.");
        return -1;
    }
    if (feb->guard != FEB_GUARD) {
        Report(kGuardText);
        return -1;
    }
    auto toStart = [feb] {
        feb->currentChunk = 0;
        feb->offset = 0;
        feb->position = 0;
    };
    auto toEnd = [feb] {
        feb->currentChunk = feb->lastChunk;
        feb->offset = feb->chunks[feb->lastChunk].used;
        feb->position = feb->length;
    };
    if (target == 0) {
        toStart();
        return 0;
    }
    if (target > feb->length || target == -1 || target < -2) target = feb->length;
    if (target == feb->length) {
        toEnd();
        return feb->length;
    }
    if (target == -2 || target == feb->position) return feb->position;

    int32_t d = feb->position > target ? feb->position - target : target - feb->position;
    // Restarts from an end when that is nearer than the current position. With length 100000,
    // position 90000 and target 10000 the distance is 80000, more than the 10000 from the start,
    // so the walk begins at chunk 0.
    if (d > target || d > feb->length - target) {
        if (target < feb->length / 2)
            toStart();
        else
            toEnd();
    }
    // Whole chunks first, then the step inside one.
    while (feb->position < target && feb->currentChunk < feb->lastChunk) {
        int32_t rest = feb->chunks[feb->currentChunk].used - feb->offset;
        if (feb->position + rest > target) break;
        feb->position += rest;
        feb->offset = 0;
        ++feb->currentChunk;
    }
    // Steps back to the start of the chunk holding the target, and the forward part below then
    // adds the offset. With chunks of 1000, 500 and 2000 bytes, position 2800 and target 1450, the
    // cursor goes to 1500, then to 1000 at the start of chunk 1, and ends at offset 450.
    while (feb->position > target && feb->currentChunk != 0 && feb->position - feb->offset > target) {
        feb->position -= feb->offset;
        --feb->currentChunk;
        feb->offset = 0;
        feb->position -= feb->chunks[feb->currentChunk].used;
    }
    if (feb->position > target && feb->position - feb->offset > target) {
        // Only reachable from the start of chunk 0; nothing lies before it.
        toStart();
    }
    if (target >= feb->position) {
        int32_t rest = feb->chunks[feb->currentChunk].used - feb->offset;
        while (target - feb->position >= rest && feb->currentChunk < feb->lastChunk) {
            feb->position += rest;
            feb->offset = 0;
            ++feb->currentChunk;
            rest = feb->chunks[feb->currentChunk].used;
        }
        feb->offset = uint16_t(feb->offset + (target - feb->position));
    } else {
        if (feb->position - target > feb->offset) {
            feb->position -= feb->offset;
            --feb->currentChunk;
            feb->offset = feb->chunks[feb->currentChunk].used;
        }
        feb->offset = uint16_t(feb->offset - (feb->position - target));
    }
    feb->position = target;
    return target;
}

// Copies up to count bytes from the cursor, advances it and returns the number copied, which is 0
// at the end and less than count when the data runs out. A null destination puts the bytes in the
// buffer's scratch area, where ReadLine picks them up; the limit is then FEB_SCRATCH_LIMIT.
int16_t CFeb::read_FEB(FEBUF* feb, void* destination, int count) {
    if (!feb) {
        Report("Internal Error: Dudidizu buffer, read_FEB function has been called with a NULL.");
        return -1;
    }
    if (!destination && count > FEB_SCRATCH_LIMIT) {
        Report(
            "Internal Error: Dudidizu buffer, read_FEB function has been called with a NULL buffer with too "
            "large of a request.");
        return -1;
    }
    if (feb->guard != FEB_GUARD) {
        Report(kGuardText);
        return -1;
    }
    if (count > FEB_MAX_TRANSFER) {
        Report("Internal Error: Dudidizu buffer, attempt to read more than 8KB.");
        return -1;
    }
    if (count < 0) return -1;
    auto* out = static_cast<uint8_t*>(destination ? destination : feb->scratch);
    feb->lastReadPosition = feb->position;
    feb->lastReadCount = 0;
    // A chunk boundary has two valid cursor forms: the end of one chunk or offset 0 of the next.
    // Inserts leave the first form, so step over it here before copying.
    if (feb->offset >= feb->chunks[feb->currentChunk].used) {
        if (feb->currentChunk >= feb->lastChunk) return 0;
        ++feb->currentChunk;
        feb->offset = 0;
    }
    if (count > feb->length - feb->position) count = feb->length - feb->position;
    if (count == 0) return 0;
    int copied = 0;
    int chunksVisited = 0;
    while (true) {
        FEBCHUNK& chunk = feb->chunks[feb->currentChunk];
        int rest = chunk.used - feb->offset;
        int remaining = count - copied;
        if (rest >= remaining) {
            std::memcpy(out + copied, chunk.data + feb->offset, size_t(remaining));
            feb->offset = uint16_t(feb->offset + remaining);
            feb->position += remaining;
            copied += remaining;
            break;
        }
        std::memcpy(out + copied, chunk.data + feb->offset, size_t(rest));
        copied += rest;
        feb->position += rest;
        if (feb->currentChunk >= feb->lastChunk) {
            feb->offset = chunk.used;
            break;
        }
        ++feb->currentChunk;
        feb->offset = 0;
        if (++chunksVisited > 20) Report("stuck in read feb");
    }
    // A read into scratch leaves lastReadCount at 0, although lastReadPosition has been updated.
    if (destination) feb->lastReadCount = copied;
    return int16_t(copied);
}

// Reads an exact range of any length by splitting it into transfers that read_FEB accepts. The
// range is checked beforehand because seek_FEB would turn a bad position into the end or the
// current place instead of failing. The sum is 64-bit so that it cannot overflow. On success the
// cursor stands just after the range.
bool CFeb::ReadAt(FEBUF* feb, int32_t position, void* destination, int32_t count) {
    if (!feb || feb->guard != FEB_GUARD || position < 0 || count < 0 ||
        position + int64_t(count) > feb->length)
        return false;
    if (count == 0) return true;
    if (seek_FEB(feb, position) != position) return false;
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        int piece = count > FEB_MAX_TRANSFER ? FEB_MAX_TRANSFER : count;
        if (read_FEB(feb, out, piece) != piece) return false;
        out += piece;
        count -= piece;
    }
    return true;
}

// Gives direct access without copying, but only when the whole range lies in one chunk and starts
// at an even address; otherwise null, even though the bytes exist. The pointer belongs to the
// buffer and must not be used after an edit or delete, which may move or free the chunk. The
// cursor moves to the given position.
const uint8_t* CFeb::Peek(FEBUF* feb, int32_t position, int32_t count) {
    if (!feb || feb->guard != FEB_GUARD || position < 0 || count <= 0 ||
        position + int64_t(count) > feb->length)
        return nullptr;
    if (seek_FEB(feb, position) != position) return nullptr;
    // seek_FEB returns early when the position already matches, so the cursor can still be at the
    // end of the previous chunk, where no bytes would seem to be left.
    if (feb->offset >= feb->chunks[feb->currentChunk].used && feb->currentChunk < feb->lastChunk) {
        ++feb->currentChunk;
        feb->offset = 0;
    }
    const FEBCHUNK& chunk = feb->chunks[feb->currentChunk];
    if (chunk.used - feb->offset < count) return nullptr;
    const uint8_t* p = chunk.data + feb->offset;
    return reinterpret_cast<uintptr_t>(p) % 2 == 0 ? p : nullptr;
}

// Rearranges chunks so that the cursor stands at the end of its chunk's used bytes, which lets
// insert_FEB simply append there. Content, length and absolute position stay the same. It prefers
// moving a small piece into a neighbour over using up a table entry, and returns -1 when memory or
// the table runs out.
int16_t CFeb::SplitAtPosition(FEBUF* feb) {
    int cur = feb->currentChunk;
    FEBCHUNK& chunk = feb->chunks[cur];
    int head = feb->offset;
    int tail = chunk.used - head;
    if (tail == 0) return 0;
    if (head == 0 && cur > 0) {
        feb->currentChunk = uint16_t(cur - 1);
        feb->offset = feb->chunks[cur - 1].used;
        return 0;
    }
    // Moves the bytes before the cursor to the previous chunk when both are under a third of
    // 65535, so the sum always fits in 16 bits. With 20000 bytes in the previous chunk, 50000 in
    // this one and offset 5000, the chunks become 25000 and 45000 and the cursor sits at the end
    // of the first.
    if (head < tail && cur > 0 && head < 21845 && feb->chunks[cur - 1].used < 21845) {
        FEBCHUNK& prev = feb->chunks[cur - 1];
        if (prev.capacity < prev.used + head) {
            int bytes = prev.used + head + CHUNKSIZE;
            uint8_t* block = NewBlock(bytes);
            if (!block) return -1;
            std::memcpy(block, prev.data, prev.used);
            std::free(prev.data);
            prev.data = block;
            prev.capacity = CapacityFor(bytes);
        }
        std::memcpy(prev.data + prev.used, chunk.data, size_t(head));
        prev.used = uint16_t(prev.used + head);
        std::memmove(chunk.data, chunk.data + head, size_t(tail));
        chunk.used = uint16_t(tail);
        feb->currentChunk = uint16_t(cur - 1);
        feb->offset = prev.used;
        return 0;
    }
    auto newTailChunk = [&]() -> int16_t {
        if (feb->lastChunk + 1 >= FEB_MAX_CHUNKS) return -1;  // the table is full: keep the buffer as it is
        int bytes = tail >= 0xE000 ? 65535 : tail + CHUNKSIZE;
        uint8_t* block = NewBlock(bytes);
        if (!block) return -1;
        std::memcpy(block, chunk.data + head, size_t(tail));
        OpenEntryAfter(feb, cur);
        feb->chunks[cur + 1] = FEBCHUNK{block, CapacityFor(bytes), uint16_t(tail)};
        feb->chunks[cur].used = uint16_t(head);
        return 0;
    };
    if (cur == feb->lastChunk) return newTailChunk();
    FEBCHUNK& next = feb->chunks[cur + 1];
    // Puts the bytes after the cursor in front of the next chunk's data. The limits allow at most
    // 21844 + 43689 = 65533 bytes, which one chunk can hold.
    if (tail < 21845 && next.used < 43690) {
        if (next.capacity < next.used + tail) {
            int bytes = next.used + tail + CHUNKSIZE;
            if (bytes > 65535) bytes = 65535;
            uint8_t* block = NewBlock(bytes);
            if (!block) return -1;
            std::memcpy(block + tail, next.data, next.used);
            std::free(next.data);
            next.data = block;
            next.capacity = CapacityFor(bytes);
        } else {
            // The old and new ranges overlap when the next chunk holds more than `tail` bytes, so
            // this has to be memmove, and it must run before the tail is copied in.
            std::memmove(next.data + tail, next.data, next.used);
        }
        std::memcpy(next.data, chunk.data + head, size_t(tail));
        next.used = uint16_t(next.used + tail);
        chunk.used = uint16_t(head);
        return 0;
    }
    return newTailChunk();
}

// Inserts count bytes at the cursor and leaves the cursor after them; a null source takes them
// from scratch. Returns 0 on success, also for a count of 0, and -1 on failure. A failure may
// leave the chunks merged or split differently, but the content and position are unchanged.
int16_t CFeb::insert_FEB(FEBUF* feb, const void* source, int count) {
    if (!feb) {
        Report("Internal Error: Dudidizu buffer, insert_FEB function has been called with a NULL.");
        return -1;
    }
    if (!source && count > FEB_SCRATCH_LIMIT) {
        Report(
            "Internal Error: Dudidizu buffer, insert_FEB function has been called with a NULL buffer with "
            "too "
            "large of a request.");
        return -1;
    }
    if (feb->guard != FEB_GUARD) {
        Report(kGuardText);
        return -1;
    }
    if (count > FEB_MAX_TRANSFER) {
        Report("Internal Error: Dudidizu buffer, attempt to transfer more than 8KB.");
        return -1;
    }
    if (count < 0 || int64_t(feb->length) + count > INT32_MAX) return -1;
    if (count == 0) return 0;
    const auto* in = static_cast<const uint8_t*>(source ? source : feb->scratch);
    // Merging and splitting both change the current chunk, so they have to be finished before the
    // chunk pointer below is taken.
    if (SquishNeeded(feb) && squish(feb) != 0) return -1;
    if (feb->offset != feb->chunks[feb->currentChunk].used && SplitAtPosition(feb) != 0) return -1;

    FEBCHUNK* chunk = &feb->chunks[feb->currentChunk];
    if (chunk->capacity < chunk->used + count && chunk->capacity != 65535) {
        int bytes = chunk->used + count + CHUNKSIZE;
        if (bytes > 65535) bytes = 65535;
        auto* block = static_cast<uint8_t*>(std::realloc(chunk->data, size_t(bytes)));
        if (!block) return -1;
        chunk->data = block;
        chunk->capacity = CapacityFor(bytes);
    }
    // What does not fit goes into a new chunk. With 65000 bytes used and 1000 to insert, the block
    // grows to the 65535 limit, 535 bytes fill it and 465 start the next one.
    int room = chunk->capacity - chunk->used;
    if (room < count) {
        // Everything that can fail comes before the first byte moves.
        if (feb->lastChunk + 1 >= FEB_MAX_CHUNKS) return -1;
        int restBytes = count - room;
        // A chunk of a deleted buffer when there is one (its bytes past `used` are never read).
        uint8_t* block = nullptr;
        uint16_t capacity = 65535;
        {
            std::lock_guard<std::mutex> lock(m_spareLock);
            if (!m_spare.empty()) {
                block = m_spare.back();
                m_spare.pop_back();
            }
        }
        if (!block) {
            block = NewBlock(restBytes + CHUNKSIZE);
            capacity = CapacityFor(restBytes + CHUNKSIZE);
        }
        if (!block) return -1;
        std::memcpy(chunk->data + chunk->used, in, size_t(room));
        chunk->used = chunk->capacity;
        feb->position += room;
        feb->length += room;
        in += room;
        count = restBytes;
        OpenEntryAfter(feb, feb->currentChunk);
        ++feb->currentChunk;
        chunk = &feb->chunks[feb->currentChunk];
        *chunk = FEBCHUNK{block, capacity, 0};
        feb->offset = 0;
    }
    std::memcpy(chunk->data + feb->offset, in, size_t(count));
    chunk->used = uint16_t(chunk->used + count);
    feb->offset = uint16_t(feb->offset + count);
    feb->position += count;
    feb->length += count;
    return 0;
}

// Extends the buffer by count bytes at its end and returns the places to write them, in order, so
// the caller can fill them without the transfer limit. The length already includes these bytes, so
// all spans must be written before anything reads them. The cursor moves to the new end.
int16_t CFeb::AppendRoom(FEBUF* feb, int32_t count, std::vector<std::pair<uint8_t*, int32_t>>& spans) {
    spans.clear();
    if (!feb || feb->guard != FEB_GUARD) {
        Report(kGuardText);
        return -1;
    }
    if (count < 0 || int64_t(feb->length) + count > INT32_MAX) return -1;
    if (count == 0) return 0;
    FEBCHUNK& last = feb->chunks[feb->lastChunk];
    const int32_t room = last.capacity - last.used;
    const int32_t rest = count > room ? count - room : 0;
    // Rounds up to whole chunks. If the last chunk has 6000 bytes free and count is 140000, the
    // remaining 134000 need three blocks, and the spans are 6000, 65535, 65535 and 2930 bytes.
    const int32_t fresh = (rest + 65534) / 65535;
    if (feb->lastChunk + fresh >= FEB_MAX_CHUNKS) return -1;
    // Every block first, so that a failure changes nothing.
    std::vector<uint8_t*> blocks;
    {
        std::lock_guard<std::mutex> lock(m_spareLock);
        while (int32_t(blocks.size()) < fresh && !m_spare.empty()) {
            blocks.push_back(m_spare.back());
            m_spare.pop_back();
        }
    }
    while (int32_t(blocks.size()) < fresh) {
        // Left unwritten: the caller writes what it asked for, and nothing reads past a chunk's used bytes.
        auto* block = static_cast<uint8_t*>(std::malloc(65535));
        if (!block) {
            std::lock_guard<std::mutex> lock(m_spareLock);
            for (uint8_t* b : blocks) m_spare.push_back(b);
            return -1;
        }
        blocks.push_back(block);
    }
    const int32_t head = count - rest;
    if (head > 0) spans.emplace_back(last.data + last.used, head);
    last.used = uint16_t(last.used + head);
    int32_t left = rest;
    for (uint8_t* block : blocks) {
        const int32_t n = std::min<int32_t>(left, 65535);
        feb->chunks[++feb->lastChunk] = FEBCHUNK{block, 65535, uint16_t(n)};
        spans.emplace_back(block, n);
        left -= n;
    }
    feb->length += count;
    feb->currentChunk = feb->lastChunk;
    feb->offset = feb->chunks[feb->lastChunk].used;
    feb->position = feb->length;
    return 0;
}

// Removes up to count bytes after the cursor, whose position stays the same. Returns 1 when the
// cursor is then at the end of the data or there was nothing to remove, 0 when data follows it,
// and -1 on error.
int16_t CFeb::DeleteBytes(FEBUF* feb, int count) {
    if (!feb) {
        Report("Internal Error: Dudidizu buffer, DeleteBytes function has been called with a NULL.");
        return -1;
    }
    if (feb->guard != FEB_GUARD) {
        Report(kGuardText);
        return -1;
    }
    if (count < 0) return -1;
    if (SquishNeeded(feb) && squish(feb) != 0) return -1;
    if (count > feb->length - feb->position) count = feb->length - feb->position;
    if (count == 0) return 1;
    // Each pass trims or drops one chunk. With chunks of 100, 50 and 200 bytes, position 60 and
    // count 120, the first is cut to 60, the second is freed and the third loses its first 30,
    // leaving 60 and 170.
    while (count > 0) {
        FEBCHUNK& chunk = feb->chunks[feb->currentChunk];
        int rest = chunk.used - feb->offset;
        if (rest > count) {
            std::memmove(chunk.data + feb->offset, chunk.data + feb->offset + count, size_t(rest - count));
            chunk.used = uint16_t(chunk.used - count);
            feb->length -= count;
            break;
        }
        if (feb->offset != 0) {
            chunk.used = feb->offset;
            feb->length -= rest;
            count -= rest;
            if (feb->currentChunk < feb->lastChunk) {
                ++feb->currentChunk;
                feb->offset = 0;
            }
            continue;
        }
        // The only chunk is emptied rather than freed, because a buffer must keep chunk 0.
        if (feb->lastChunk == 0) {
            feb->length = 0;
            chunk.used = 0;
            return 1;
        }
        int removed = chunk.used;
        std::free(chunk.data);
        bool wasLast = feb->currentChunk == feb->lastChunk;
        CloseEntry(feb, feb->currentChunk);
        feb->length -= removed;
        count -= removed;
        // No chunk follows the removed one, so the cursor takes the other form of the same
        // position, the end of the chunk before.
        if (wasLast) {
            feb->currentChunk = feb->lastChunk;
            feb->offset = feb->chunks[feb->lastChunk].used;
            break;
        }
    }
    return feb->position == feb->length ? 1 : 0;
}

// Merges neighbouring chunks while their sum stays below 65535, then puts the cursor back at its
// old position. If memory runs out it returns -1, keeping the merges done so far and a valid
// buffer.
int16_t CFeb::squish(FEBUF* feb) {
    int32_t saved = feb->position;
    // Chunk 0 with offset 0 stays correct whatever is merged, whereas the old chunk index and
    // offset would not.
    seek_FEB(feb, 0);
    for (int i = 0; i < feb->lastChunk; ++i) {
        // The same index is tried again after each merge. Chunks of 10000, 20000, 30000 and 40000
        // bytes become 30000, then 60000, and stop there because 100000 is too much, leaving 60000
        // and 40000.
        while (i < feb->lastChunk && feb->chunks[i].used + feb->chunks[i + 1].used < 65535) {
            int sum = feb->chunks[i].used + feb->chunks[i + 1].used;
            int bytes = sum + CHUNKSIZE >= 65535 ? 65535 : sum + CHUNKSIZE;
            uint8_t* block = NewBlock(bytes);
            if (!block) {
                seek_FEB(feb, saved);
                return -1;
            }
            std::memcpy(block, feb->chunks[i].data, feb->chunks[i].used);
            std::memcpy(block + feb->chunks[i].used, feb->chunks[i + 1].data, feb->chunks[i + 1].used);
            std::free(feb->chunks[i].data);
            std::free(feb->chunks[i + 1].data);
            feb->chunks[i] = FEBCHUNK{block, CapacityFor(bytes), uint16_t(sum)};
            CloseEntry(feb, i + 1);
        }
    }
    feb->currentChunk = 0;
    feb->offset = 0;
    feb->position = 0;
    return seek_FEB(feb, saved) == saved ? 0 : -1;
}

// Reads one line at the cursor into output, without its line end, and returns the position where
// it began. A blank line gives -1 just as the end of data does, but the cursor has moved past it.
// A line longer than size - 1 bytes is returned in pieces by successive calls.
int32_t CFeb::ReadLine(FEBUF* feb, char* output, int size) {
    if (!feb || !output) return -1;
    // One more than the scratch limit, since size counts the closing zero and only size - 1 bytes
    // are read.
    if (size > FEB_SCRATCH_LIMIT) size = FEB_SCRATCH_LIMIT + 1;
    if (size < 1) return -1;
    int32_t start = seek_FEB(feb, -2);
    if (start < 0) return -1;
    int got = read_FEB(feb, nullptr, size - 1);
    if (got < 1) {
        output[0] = 0;
        return -1;
    }
    int passed = 0;
    int written = 0;
    bool endedFirst = false;
    for (int i = 0; i < got; ++i) {
        uint8_t ch = feb->scratch[i];
        if (ch == '\r') {
            ++passed;
            continue;
        }
        if (ch == '\n') {
            ++passed;
            endedFirst = i == 0;
            break;
        }
        // A zero byte ends the text and is not counted in `passed`, so the cursor stays on it and
        // the next call returns -1.
        if (ch == 0) {
            endedFirst = i == 0;
            break;
        }
        output[written++] = char(ch);
        ++passed;
    }
    output[written] = 0;
    // The read went past the line, so go back to just after its end. For "ab\r\ncd" at position
    // 10, two characters are written, four are passed and the cursor goes to 14.
    seek_FEB(feb, start + passed);
    if (endedFirst || written == 0) return -1;
    return start;
}
