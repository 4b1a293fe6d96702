#pragma once

// Physical memory of the machine, for the image table's eviction and the PDF converter's colour check.
// Read from /proc/meminfo; tests point the reader at a file of their own or fix the figure.

#include <cstdint>
#include <optional>
#include <string>

struct SystemMemoryStatus {
    std::uint64_t totalPhysical = 0;      // bytes
    std::uint64_t availablePhysical = 0;  // bytes the system can give without swapping
};

// MemAvailable when the kernel reports it, else MemFree + Buffers + Cached; false when the text holds
// neither a total nor an available figure.
bool ParseMemInfo(const std::string& text, SystemMemoryStatus& status);

// The current status; all zero when /proc/meminfo cannot be read.
SystemMemoryStatus GetSystemMemoryStatus();
std::uint64_t GetAvailablePhysicalMemory();

// Test seams: read another file instead of /proc/meminfo (empty restores it), or report a fixed status.
void SetMemInfoPathForTesting(const std::string& path);
void SetSystemMemoryForTesting(std::optional<SystemMemoryStatus> status);
