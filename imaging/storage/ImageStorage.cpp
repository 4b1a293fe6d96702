/*
 * Keeps up to 101 page images in a table searched by name, and frees those longest unused when
 * memory or slots run short. A request first checks memory, then searches the table, and otherwise
 * puts a zeroed record with an empty line buffer into a free slot. Touching a record resets its
 * age, and eviction takes the greatest age outside the current page. Failed allocations are tried
 * again after evictions. init_storage must succeed before images can be held, and the CFeb must
 * outlive this object, because the destructor hands line buffers back to it.
 */
#include "imaging/storage/ImageStorage.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "imaging/decoders/ImageDecoder.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/LineCoding.h"

int64_t ReadAvailableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    int64_t value = 0;
    std::string unit;
    // A line is a key, a number and perhaps a unit; getline takes the remainder so that the next
    // key starts on a fresh line. The figure is in kB, so 2048 is returned as 2097152 bytes.
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return value * 1024;
    }
    // 1 TiB, so large that CheckMemory sees no shortage when the figure cannot be read.
    return INT64_C(1) << 40;
}

CImageStorage::CImageStorage(IDisplayHost* doc, CFeb* feb) : m_pDoc(doc), m_pFeb(feb) {
    UpdateMemoryStatus();
}

CImageStorage::~CImageStorage() {
    // The records go first: FreeStorage releases only the table and the work buffers, and would
    // leave the records unreachable.
    DeleteAllImagePointers();
    FreeStorage();
}

// The zeroing matters: a new record starts with null pointers, no open file and age 0, and
// delete_ip depends on that for records that were only partly filled.
void* CImageStorage::Allocate(size_t bytes) {
    if (m_failAllocation && m_failAllocation(bytes)) return nullptr;
    return std::calloc(1, bytes);
}

bool CImageStorage::init_storage() {
    m_table = static_cast<IMAGE_POINTER**>(Allocate(sizeof(IMAGE_POINTER*) * IMAGE_TABLE_SIZE));
    for (auto& buffer : m_workBuffers)
        buffer = m_table ? static_cast<uint8_t*>(Allocate(WORK_BUFFER_SIZE)) : nullptr;
    if (!m_table || !m_workBuffers[0] || !m_workBuffers[1] || !m_workBuffers[2]) {
        FreeStorage();
        return false;
    }
    m_nHighestSlot = -1;
    return true;
}

void CImageStorage::FreeStorage() {
    std::free(m_table);
    m_table = nullptr;
    for (auto& buffer : m_workBuffers) {
        std::free(buffer);
        buffer = nullptr;
    }
    m_nHighestSlot = -1;
}

int CImageStorage::SlotOf(const IMAGE_POINTER* record) const {
    if (!m_table || !record) return -1;
    for (int i = 0; i <= m_nHighestSlot && i < IMAGE_TABLE_SIZE; ++i)
        if (m_table[i] == record) return i;
    return -1;
}

IMAGE_POINTER* CImageStorage::GetImagePointer(const char* name, bool touch) {
    if (!name || !m_table) return nullptr;
    // Done before the search, so that an eviction it causes cannot free the record about to be
    // returned.
    CheckMemory();
    bool loaded = m_pDoc && m_pDoc->IsDocumentLoaded();
    for (int i = 0; i <= m_nHighestSlot; ++i) {
        IMAGE_POINTER* record = m_table[i];
        if (record && std::strcmp(record->name, name) == 0) {
            if (loaded) {
                if (touch)
                    TouchImagePointer(i, record);
                else
                    record->age = 0;
            }
            return record;
        }
    }
    auto freeSlot = [this] {
        for (int i = 0; i < IMAGE_OVERFLOW_SLOT; ++i)
            if (!m_table[i]) return i;
        return -1;
    };
    // Eviction may do nothing, or may empty the overflow slot, which freeSlot does not search;
    // hence the second look and then the separate overflow test.
    int slot = freeSlot();
    if (slot < 0) {
        EvictImage();
        slot = freeSlot();
    }
    if (slot < 0) {
        // The overflow slot holds one record; it is never overwritten, so a record in it is never lost.
        if (m_table[IMAGE_OVERFLOW_SLOT]) return nullptr;
        slot = IMAGE_OVERFLOW_SLOT;
    }
    IMAGE_POINTER* record = make_ip();
    if (!record) return nullptr;
    std::snprintf(record->name, sizeof(record->name), "%s", name);
    m_table[slot] = record;
    if (slot > m_nHighestSlot) m_nHighestSlot = slot;
    if (loaded && touch) {
        // The high starting age makes the newcomer count as the oldest, so the touch ages the
        // others: 0, 1 and 3 become 1, 2 and 4, and the new record gets 0.
        record->age = 250;
        TouchImagePointer(slot, record);
    }
    return record;
}

// The new record has no slot yet. The caller must store it in the table or free it with delete_ip,
// since DeleteImagePointer ignores records that are not in the table.
IMAGE_POINTER* CImageStorage::make_ip() {
    void* block = Allocate(sizeof(IMAGE_POINTER));
    while (!block && CountImagePointers() > 0) {
        int before = CountImagePointers();
        EvictImage();
        EvictImage();
        block = Allocate(sizeof(IMAGE_POINTER));
        if (!block && CountImagePointers() == before) break;  // nothing could be evicted
    }
    if (!block) return nullptr;
    auto* record = static_cast<IMAGE_POINTER*>(block);
    record->lines = m_failAllocation && m_failAllocation(sizeof(FEBUF)) ? nullptr : m_pFeb->create_FEB();
    if (!record->lines) {
        EvictImage();
        EvictImage();
        record->lines = m_pFeb->create_FEB();
    }
    if (!record->lines) {
        std::free(record);
        return nullptr;
    }
    return record;
}

LINE_IMAGE* CImageStorage::MakeLineImage() {
    void* block = Allocate(sizeof(LINE_IMAGE));
    if (!block) {
        EvictImage();
        EvictImage();
        block = Allocate(sizeof(LINE_IMAGE));
    }
    if (!block) return nullptr;
    auto* image = static_cast<LINE_IMAGE*>(block);
    image->lines = m_pFeb->create_FEB();
    if (!image->lines) {
        EvictImage();
        EvictImage();
        image->lines = m_pFeb->create_FEB();
    }
    if (!image->lines) {
        std::free(image);
        return nullptr;
    }
    return image;
}

// The table is returned, not stored: the caller puts it into the record, which must have a
// positive line_count and no table yet. For 100 lines it takes 420 bytes. Null means either a
// refused call or no memory.
int32_t* CImageStorage::AllocateLineTable(LINE_IMAGE* record) {
    if (!record) {
        if (m_pDoc) m_pDoc->ShowStatusMessage("Error: Get page called with null");
        return nullptr;
    }
    if (record->line_table || record->line_count <= 0) return nullptr;
    size_t bytes = LineTableBytes(record->line_count);
    void* block = Allocate(bytes);
    if (!block) {
        EvictImage();
        EvictImage();
        block = Allocate(bytes);
    }
    return static_cast<int32_t*>(block);
}

void CImageStorage::FreeLineImage(LINE_IMAGE* image) {
    if (!image) return;
    if (image->lines) m_pFeb->delete_FEB(image->lines);
    std::free(image->line_table);
    delete image->marks;
    std::free(image);
}

void CImageStorage::delete_ip(IMAGE_POINTER* record) {
    if (!record) return;
    delete record->decoder;
    delete record->decoded;
    if (record->lines) m_pFeb->delete_FEB(record->lines);
    std::free(record->pixels);  // global memory and heap blocks are the same thing here
    std::free(record->line_table);
    delete record->marks;
    if (record->file > 0) {
        if (m_pDoc) m_pDoc->ShowStatusMessage("Error: delete_ip is closing file");
        ::close(record->file);
    }
    FreeTiffDirectory(record->tiff_info);
    FreeLineImage(record->quarter);
    FreeLineImage(record->sixteenth);
    // The slot is looked up while the pointer is still valid, and cleared after the free so that
    // the table keeps no dangling entry. m_nHighestSlot is not lowered, so loops over the table
    // must skip null slots.
    int slot = SlotOf(record);
    std::free(record);
    if (slot >= 0) m_table[slot] = nullptr;
}

void CImageStorage::DeleteImagePointerAt(int slot) {
    if (!m_table || slot < 0 || slot >= IMAGE_TABLE_SIZE || !m_table[slot]) return;
    delete_ip(m_table[slot]);
    m_table[slot] = nullptr;
}

void CImageStorage::DeleteImagePointer(IMAGE_POINTER* record) {
    int slot = SlotOf(record);
    if (slot >= 0) DeleteImagePointerAt(slot);
}

void CImageStorage::DeleteImagePointerByName(const char* name) {
    if (!name || !m_table) return;
    CheckMemory();
    for (int i = 0; i <= m_nHighestSlot; ++i)
        if (m_table[i] && std::strcmp(m_table[i]->name, name) == 0) {
            DeleteImagePointerAt(i);
            return;
        }
}

void CImageStorage::DeleteAllImagePointers() {
    if (!m_table) return;
    for (int i = 0; i < IMAGE_TABLE_SIZE; ++i) DeleteImagePointerAt(i);
    m_nHighestSlot = -1;
    if (m_pDoc && m_pDoc->CurrentPageImage()) m_pDoc->ReleaseCurrentPageImage();
}

void CImageStorage::DeleteCurrentPageImage() {
    if (!m_pDoc) return;
    IMAGE_POINTER* record = m_pDoc->CurrentPageImage();
    if (!record || SlotOf(record) < 0) return;
    DeleteImagePointer(record);
    m_pDoc->ReleaseCurrentPageImage();
}

// Only records younger than the touched one grow older, which keeps the order of use: touching the
// 2 among ages 0, 1, 2, 5 gives 1, 2, 0, 5. A record with age -1 is left alone.
void CImageStorage::TouchImagePointer(int /*slot*/, IMAGE_POINTER* record) {
    if (!record || record->age == -1 || !m_table) return;
    int32_t old = record->age;
    record->age = 0;
    for (int i = 0; i <= m_nHighestSlot; ++i) {
        IMAGE_POINTER* other = m_table[i];
        if (other && other != record && other->age != -1 && other->age < old) ++other->age;
    }
}

int CImageStorage::CountImagePointers() const {
    if (!m_table) return 0;
    int n = 0;
    for (int i = 0; i < IMAGE_TABLE_SIZE; ++i) n += m_table[i] != nullptr;
    return n;
}

// Line buffers count by the bytes they hold, not by the capacity of their chunks. The record keeps
// no size for its pixels, so the allocator is asked.
int64_t CImageStorage::GetMemoryUse() const {
    if (!m_table) return 0;
    int64_t total = 0;
    auto lineImageBytes = [](const LINE_IMAGE* image) -> int64_t {
        const int64_t marks = image->marks ? int64_t(image->marks->first.size() * sizeof(uint32_t) +
                                                     image->marks->marks.size() * sizeof(LINE_MARK))
                                           : 0;
        return (image->lines ? image->lines->length : 0) + int64_t(LineTableBytes(image->line_count)) + marks;
    };
    for (int i = 0; i <= m_nHighestSlot; ++i) {
        const IMAGE_POINTER* r = m_table[i];
        if (!r || !r->loaded) continue;
        if (r->lines) total += lineImageBytes(r);
        if (r->pixels) total += int64_t(malloc_usable_size(r->pixels));
        total += int64_t(LineTableBytes(r->line_count));
        if (r->quarter && r->quarter->lines_done) total += lineImageBytes(r->quarter);
        if (r->sixteenth && r->sixteenth->lines_done) total += lineImageBytes(r->sixteenth);
    }
    return total;
}

void CImageStorage::UpdateMemoryStatus() {
    m_nAvailableMemory = m_memoryProbe ? m_memoryProbe() : ReadAvailableMemory();
}

// Without a probe, the figure compared is the one from the last UpdateMemoryStatus. One call
// evicts at most one image, for instance when 300 MB are available and the images use 400 MB.
void CImageStorage::CheckMemory() {
    if (m_memoryProbe) UpdateMemoryStatus();
    if (m_nAvailableMemory < GetMemoryUse()) EvictImage();
}

void CImageStorage::EvictImage() {
    if (!m_table || !m_pDoc || !m_pDoc->IsDocumentLoaded()) return;
    int best = -1;
    for (int i = 0; i <= m_nHighestSlot; ++i) {
        IMAGE_POINTER* r = m_table[i];
        if (!r || m_pDoc->IsOnCurrentPage(r)) continue;
        if (best < 0 || r->age > m_table[best]->age) best = i;
    }
    // Ages 0 and -1 are spared even when nothing else is left. Of the ages 3, -1, 7 and 0, the 7
    // goes; among equal ages the lowest slot goes.
    if (best >= 0 && m_table[best]->age >= 1) DeleteImagePointerAt(best);
}
