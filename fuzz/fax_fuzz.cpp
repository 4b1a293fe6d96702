// The fax reader on arbitrary coded data: the input's first byte picks Group 4 or Modified Huffman, the
// width and the strips; the rest is the coded strip data, wrapped in a well-formed TIFF directory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"

namespace {
class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

// Bytes go out in host order, which agrees with the "II" mark on a little-endian machine.
void Put16(std::string& s, uint16_t v) {
    s.append(reinterpret_cast<const char*>(&v), 2);
}
void Put32(std::string& s, uint32_t v) {
    s.append(reinterpret_cast<const char*>(&v), 4);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint8_t mode = data[0];
    // The modulo keeps the width within 1 to 5000: bytes 0x88 0x13 make 5000, which wraps to 0 and
    // gives a width of 1.
    uint16_t width = uint16_t(1 + (data[1] | (data[2] << 8)) % 5000);
    uint16_t height = uint16_t(1 + data[3] % 200);
    uint16_t compression = (mode & 1) ? 2 : 4;
    uint16_t fill = (mode & 2) ? 2 : 1;
    uint16_t rows = uint16_t(1 + (mode >> 2) % 64);
    // Rounds up so that a short last strip is counted: 200 rows at 64 a strip give 263 / 64 = 4
    // strips, the last with 8 rows.
    uint32_t strips = (height + rows - 1u) / rows;
    const uint8_t* coded = data + 4;
    size_t codedSize = size - 4;
    std::string t = "II";
    Put16(t, 42);
    Put32(t, 8);
    const uint16_t entries = 7;
    // File header, entry count, seven 12-byte entries and the next-directory offset end at 98.
    // With four strips the two arrays take 32 bytes more, so the coded data starts at 130.
    uint32_t arrays = 8 + 2 + 12 * entries + 4;
    uint32_t payload = arrays + (strips > 1 ? 8 * strips : 0);
    Put16(t, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16(t, tag);
        Put16(t, type);
        Put32(t, count);
        Put32(t, value);
    };
    // The strips share the coded bytes in equal parts.
    std::vector<uint32_t> offsets, counts;
    // Each strip starts where the one before ended, so no byte is lost to rounding: 10 bytes over
    // 4 strips give 2, 3, 2 and 3. With fewer bytes than strips, some are empty.
    for (uint32_t s = 0; s < strips; ++s) {
        size_t from = codedSize * s / strips, to = codedSize * (s + 1) / strips;
        offsets.push_back(payload + uint32_t(from));
        counts.push_back(uint32_t(to - from));
    }
    entry(256, 3, 1, width);
    entry(257, 3, 1, height);
    entry(259, 3, 1, compression);
    entry(266, 3, 1, fill);
    // TIFF stores a value inside the entry when it fits in four bytes, so a single strip's offset
    // goes here directly and several need a pointer to the array.
    entry(273, 4, strips, strips > 1 ? arrays : offsets[0]);
    entry(278, 3, 1, rows);
    entry(279, 4, strips, strips > 1 ? arrays + 4 * strips : counts[0]);
    Put32(t, 0);
    // Offsets before counts, as the entries for tags 273 and 279 point to them.
    if (strips > 1) {
        for (uint32_t v : offsets) Put32(t, v);
        for (uint32_t v : counts) Put32(t, v);
    }
    t.append(reinterpret_cast<const char*>(coded), codedSize);

    QuietHost host;
    CFeb feb(&host);
    CImageStorage storage(&host, &feb);
    storage.SetMemoryProbe([] { return int64_t(1) << 40; });
    if (!storage.init_storage()) return 0;
    CTiff tiff(&host, &storage);
    CFax fax(&host, &storage);
    CImageSource source;
    source.AttachMemory(reinterpret_cast<const uint8_t*>(t.data()), int64_t(t.size()));
    IMAGE_POINTER* ip = storage.GetImagePointer("fax", true);
    if (!ip) return 0;
    // The result is not looked at, so pages that failed part way are checked below too.
    LoadBilevelTiffPage(&source, 1, ip, &tiff, &fax);
    // Whatever was stored is a well-formed line list.
    for (int32_t k = 0; k < ip->line_count && ip->line_table && k < ip->lines_done; ++k) {
        int32_t from = ip->line_table[k], to = ip->line_table[k + 1];
        if (from > to || to > ip->lines->length) __builtin_trap();
    }
    return 0;
}
