/*
 * Turns the text of a meminfo file into total and available bytes. Each query reads the file
 * again, unless a fixed status is set, and nothing is cached. The parser works on plain text and
 * takes no lock.
 */
#include "platform/kits/SystemMemory.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace {

// Guards both the path and the fixed status below.
std::mutex g_lock;
std::string g_path = "/proc/meminfo";
std::optional<SystemMemoryStatus> g_fixed;

}  // namespace

bool ParseMemInfo(const std::string& text, SystemMemoryStatus& status) {
    status = SystemMemoryStatus{};
    std::istringstream in(text);
    std::string line;
    bool haveTotal = false, haveAvailable = false;
    std::uint64_t total = 0, available = 0, free = 0, buffers = 0, cached = 0;
    while (std::getline(in, line)) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        std::istringstream value(line.substr(colon + 1));
        std::uint64_t kib = 0;
        // Lines without a leading number are skipped.
        if (!(value >> kib)) continue;
        std::string unit;
        value >> unit;
        // A value of 16384 kB becomes 16777216 bytes; without that unit the number is taken as
        // bytes.
        std::uint64_t bytes = unit == "kB" ? kib * 1024 : kib;
        if (key == "MemTotal") {
            total = bytes;
            haveTotal = true;
        } else if (key == "MemAvailable") {
            available = bytes;
            haveAvailable = true;
        } else if (key == "MemFree") {
            free = bytes;
        } else if (key == "Buffers") {
            buffers = bytes;
        } else if (key == "Cached") {
            cached = bytes;
        }
    }
    // Decided after the loop, so the order of the lines does not matter; absent parts count as
    // zero.
    if (!haveAvailable) available = free + buffers + cached;
    if (!haveTotal && available == 0) return false;
    status.totalPhysical = total;
    status.availablePhysical = available;
    return true;
}

SystemMemoryStatus GetSystemMemoryStatus() {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_fixed) return *g_fixed;
        // The path is copied so that the file is read with the lock released.
        path = g_path;
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    SystemMemoryStatus status;
    if (!file || !ParseMemInfo(text.str(), status)) return SystemMemoryStatus{};
    return status;
}

std::uint64_t GetAvailablePhysicalMemory() {
    return GetSystemMemoryStatus().availablePhysical;
}

void SetMemInfoPathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_path = path.empty() ? "/proc/meminfo" : path;
}

void SetSystemMemoryForTesting(std::optional<SystemMemoryStatus> status) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_fixed = status;
}
