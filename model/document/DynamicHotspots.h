#pragma once

// The two files behind dynamic hotspots, read without trusting them: a query file of 112-byte records
// (little-endian; the first is a header whose label describes the query) and the data records file
// "par_info.txt" (a record length line, then records of that length, each starting with its number).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CDynamicHotspotRecord {
    double x = 0, y = 0, size = 0;  // page coordinates; size is the circle's diameter
    uint32_t color = 0;             // red in the low byte
    int32_t record = 0;             // the data record number
    std::string label;              // double quotes removed
};

// One circle on a page: the index of its hotspot among the document's, its centre and radius in image pixels.
struct CDynamicHotspot {
    int key = 0;
    int x = 0;
    int y = 0;
    int radius = 0;
};

namespace dynamic_hotspots {

constexpr size_t kRecordSize = 112;
constexpr size_t kLabelSize = 80;
// Larger query files are refused rather than read into memory.
constexpr size_t kMaxQueryBytes = size_t(256) << 20;
// The longest data record accepted.
constexpr long long kMaxRecordLength = 1 << 20;

// The label of a record's 80 label bytes: up to the first zero byte (or all 80), quotes removed.
std::string LabelOf(const uint8_t* bytes);

// The hotspots of a query file's bytes (every complete record after the header; a short last record is
// ignored, and so are records whose coordinates or size are not finite numbers). `complete` gets the number
// of complete records including the header, `description` the header's label.
std::vector<CDynamicHotspotRecord> ParseQuery(const uint8_t* data, size_t size, int* complete,
                                              std::string* description);

// The index of a data records file: the record length, where the records start, and each record's number
// with its position (0-based), sorted by number (the file's order is not trusted).
struct CRecordIndex {
    long long length = 0;
    long long start = 0;
    int count = 0;                                  // records the file's size holds
    std::vector<std::pair<int32_t, int>> byNumber;  // (number, position), ascending, first of equals kept
    // The position of a record; -1 when it is not there, -2 when the index is empty.
    int Find(int32_t number) const;
};

// The record length from the first bytes of the file: the decimal number before the first carriage return
// within 20 bytes; 0 when there is none, it is not above 0 or it is too large. `cr` gets the return's place.
long long ReadRecordLength(const uint8_t* head, size_t size, long long* cr);

// Builds the index from a reader of the file's bytes (offset, count, into) and its size.
template <class Reader>
CRecordIndex IndexRecords(Reader read, long long fileSize);

// The number a record's first bytes start with, before a carriage return found after at least one digit.
bool RecordNumberOf(const uint8_t* head, size_t size, int32_t& number);

}  // namespace dynamic_hotspots

template <class Reader>
dynamic_hotspots::CRecordIndex dynamic_hotspots::IndexRecords(Reader read, long long fileSize) {
    CRecordIndex index;
    uint8_t head[20];
    const size_t got = read(0, sizeof head, head);
    long long cr = 0;
    index.length = ReadRecordLength(head, got, &cr);
    if (index.length <= 0) return index;
    index.start = cr + 2;
    if (fileSize <= index.start) return index;
    const long long n = (fileSize - index.start) / index.length;
    index.count = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
    index.byNumber.reserve(static_cast<size_t>(index.count));
    for (int p = 0; p < index.count; ++p) {
        const long long at = index.start + p * index.length;
        const size_t want = static_cast<size_t>(std::min<long long>(20, index.length));
        const size_t have = read(at, want, head);
        int32_t number = 0;
        if (RecordNumberOf(head, have, number)) index.byNumber.emplace_back(number, p);
    }
    std::stable_sort(index.byNumber.begin(), index.byNumber.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return index;
}
