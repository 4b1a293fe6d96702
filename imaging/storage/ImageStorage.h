#pragma once

#include <cstdint>
#include <functional>

#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageRecord.h"

class IDisplayHost;

constexpr int IMAGE_TABLE_SIZE = 101;
constexpr int IMAGE_OVERFLOW_SLOT = 100;
constexpr int WORK_BUFFER_SIZE = 128000;

// The table of a document's loaded image records, with recency and eviction. The image input (CImageIO)
// builds on it; the decoders use it for line tables and memory checks.
class CImageStorage {
public:
    CImageStorage(IDisplayHost* doc, CFeb* feb);
    virtual ~CImageStorage();
    CImageStorage(const CImageStorage&) = delete;
    CImageStorage& operator=(const CImageStorage&) = delete;

    bool init_storage();
    void FreeStorage();

    IMAGE_POINTER* GetImagePointer(const char* name, bool touch);
    IMAGE_POINTER* make_ip();
    LINE_IMAGE* MakeLineImage();
    int32_t* AllocateLineTable(LINE_IMAGE* record);
    void FreeLineImage(LINE_IMAGE* image);
    void delete_ip(IMAGE_POINTER* record);
    void DeleteImagePointerAt(int slot);
    void DeleteImagePointer(IMAGE_POINTER* record);
    void DeleteImagePointerByName(const char* name);
    void DeleteAllImagePointers();
    void DeleteCurrentPageImage();
    void TouchImagePointer(int slot, IMAGE_POINTER* record);
    int CountImagePointers() const;
    int64_t GetMemoryUse() const;
    void UpdateMemoryStatus();
    void CheckMemory();
    void EvictImage();

    IMAGE_POINTER* SlotRecord(int slot) const { return m_table ? m_table[slot] : nullptr; }
    int HighestSlot() const { return m_nHighestSlot; }
    uint8_t* WorkBuffer(int i) const { return m_workBuffers[i]; }
    int64_t AvailableMemory() const { return m_nAvailableMemory; }

    // Where the available memory comes from (MemAvailable of /proc/meminfo by default).
    void SetMemoryProbe(std::function<int64_t()> probe) { m_memoryProbe = std::move(probe); }
    // Lets a test refuse chosen allocations, to exercise the retry-after-eviction paths.
    void SetAllocationFailure(std::function<bool(size_t)> fail) { m_failAllocation = std::move(fail); }

    IDisplayHost* Host() const { return m_pDoc; }
    CFeb* Feb() const { return m_pFeb; }

private:
    void* Allocate(size_t bytes);
    int SlotOf(const IMAGE_POINTER* record) const;

    IDisplayHost* m_pDoc;
    CFeb* m_pFeb;
    IMAGE_POINTER** m_table = nullptr;
    int m_nHighestSlot = -1;
    uint8_t* m_workBuffers[3] = {nullptr, nullptr, nullptr};
    int64_t m_nAvailableMemory = 0;
    std::function<int64_t()> m_memoryProbe;
    std::function<bool(size_t)> m_failAllocation;
};

// MemAvailable of /proc/meminfo in bytes, or a large figure when it cannot be read.
int64_t ReadAvailableMemory();
