/*
 * Turns raw bytes into hotspot records, and holds the helpers that index a data records file and
 * look numbers up in it. Fields are put together from single bytes, so alignment of the input does
 * not matter. For the data file, IndexRecords in the header calls ReadRecordLength once and
 * RecordNumberOf for each record, then sorts; Find relies on that order.
 */
#include "model/document/DynamicHotspots.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dynamic_hotspots {

namespace {

double DoubleAt(const uint8_t* p) {
    uint64_t bits = 0;
    // Starts at the highest byte, so that p[0] ends up in the low eight bits.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t WordAt(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string LabelOf(const uint8_t* bytes) {
    std::string label;
    for (size_t i = 0; i < kLabelSize && bytes[i]; ++i)
        if (bytes[i] != '"') label += static_cast<char>(bytes[i]);
    return label;
}

std::vector<CDynamicHotspotRecord> ParseQuery(const uint8_t* data, size_t size, int* complete,
                                              std::string* description) {
    std::vector<CDynamicHotspotRecord> hotspots;
    // The division drops a partial tail: 300 bytes give n = 2, which is the header, one hotspot
    // and 76 ignored bytes.
    const size_t n = size / kRecordSize;
    if (complete) *complete = static_cast<int>(n);
    if (description) description->clear();
    if (n == 0) return hotspots;
    if (description) *description = LabelOf(data + 32);
    // n is at least 1 here; at 0 the unsigned n - 1 would wrap to a huge count.
    hotspots.reserve(n - 1);
    for (size_t i = 1; i < n; ++i) {
        const uint8_t* r = data + i * kRecordSize;
        CDynamicHotspotRecord h;
        h.x = DoubleAt(r);
        h.y = DoubleAt(r + 8);
        h.size = DoubleAt(r + 16);
        h.color = WordAt(r + 24);
        h.record = static_cast<int32_t>(WordAt(r + 28));
        if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.size)) continue;
        h.label = LabelOf(r + 32);
        hotspots.push_back(std::move(h));
    }
    return hotspots;
}

long long ReadRecordLength(const uint8_t* head, size_t size, long long* cr) {
    size = std::min<size_t>(size, 20);
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(head, '\r', size));
    if (!end) return 0;
    long long length = 0;
    size_t i = 0;
    while (head + i < end && head[i] == ' ') ++i;
    const size_t first = i;
    for (; head + i < end; ++i) {
        if (head[i] < '0' || head[i] > '9') return 0;
        length = length * 10 + (head[i] - '0');
        // Checked after each digit, so length cannot overflow however many digits the window
        // holds.
        if (length > kMaxRecordLength) return 0;
    }
    if (i == first || length <= 0) return 0;
    if (cr) *cr = end - head;
    return length;
}

bool RecordNumberOf(const uint8_t* head, size_t size, int32_t& number) {
    size = std::min<size_t>(size, 20);
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(head, '\r', size));
    if (!end || end == head) return false;
    long long value = 0;
    size_t i = 0;
    const bool negative = head[0] == '-';
    if (negative) i = 1;
    if (head + i == end) return false;
    for (; head + i < end; ++i) {
        if (head[i] < '0' || head[i] > '9') return false;
        value = value * 10 + (head[i] - '0');
        // The limit applies before the sign, so -2147483647 is the lowest number accepted.
        if (value > 0x7FFFFFFFLL) return false;
    }
    number = static_cast<int32_t>(negative ? -value : value);
    return true;
}

int CRecordIndex::Find(int32_t number) const {
    if (byNumber.empty()) return -2;
    // Lands on the first of equal numbers, which the stable sort left as the earliest position in
    // the file.
    const auto it = std::lower_bound(byNumber.begin(), byNumber.end(), number,
                                     [](const auto& entry, int32_t n) { return entry.first < n; });
    return it != byNumber.end() && it->first == number ? it->second : -1;
}

}  // namespace dynamic_hotspots
