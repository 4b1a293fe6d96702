#include "imaging/decoders/Tiff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "imaging/decoders/ImageSource.h"
#include "imaging/render/Blocks.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/storage/LineCoding.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the TIFF reader assumes a little-endian host");

namespace {

struct SlotInfo {
    uint16_t tag;
    uint16_t type;
};

constexpr SlotInfo kSlots[TIFF_SLOTS] = {
    {254, TT_LONG},  {256, TT_SHORT}, {257, TT_SHORT}, {258, TT_SHORT}, {259, TT_SHORT},
    {262, TT_SHORT}, {273, TT_LONG},  {277, TT_SHORT}, {278, TT_SHORT}, {279, TT_LONG},
    {282, TT_FLOAT}, {283, TT_FLOAT}, {284, TT_SHORT}, {290, TT_SHORT}, {291, TT_SHORT},
    {296, TT_SHORT}, {0, 0},          {317, TT_SHORT}, {330, TT_LONG},  {266, TT_SHORT},
};

int SlotForTag(uint16_t tag) {
    for (int i = 0; i < TIFF_SLOTS; ++i)
        if (i != TS_UNUSED && kSlots[i].tag == tag) return i;
    return -1;
}

uint16_t Swap16(uint16_t v) {
    return uint16_t((v >> 8) | (v << 8));
}

uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

const uint8_t* FieldBytes(const TIFF_FIELD& f) {
    return f.allocated ? static_cast<const uint8_t*>(f.values) : f.val;
}

void ReleaseField(TIFF_FIELD* f) {
    if (f->allocated) std::free(f->values);
    f->values = nullptr;
    f->allocated = 0;
}

uint16_t SlotShort(const TIFF_DIRECTORY* dir, int slot) {
    return dir->tf[slot].Tword[0];
}

}  // namespace

int TiffTypeSize(uint16_t type) {
    switch (type) {
        case TT_BYTE:
        case TT_ASCII:
            return 1;
        case TT_SHORT:
        case TT_SSHORT:
            return 2;
        case TT_LONG:
        case TT_FLOAT:
            return 4;
        case TT_RATIONAL:
            return 8;
        default:
            return -1;
    }
}

uint32_t TiffFieldValue(const TIFF_FIELD& field, uint32_t index) {
    if (index >= field.count && !(index == 0 && field.count == 0)) return 0;
    const uint8_t* bytes = FieldBytes(field);
    if (!bytes) return 0;
    if (field.type == TT_SHORT) {
        uint16_t v;
        std::memcpy(&v, bytes + 2 * index, 2);
        return v;
    }
    if (field.type == TT_LONG) {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * index, 4);
        return v;
    }
    return 0;
}

TIFF_DIRECTORY* AllocateTiffDirectory() {
    auto* dir = static_cast<TIFF_DIRECTORY*>(std::calloc(1, sizeof(TIFF_DIRECTORY)));
    if (dir) dir->byteOrder = TIFF_INTEL;
    return dir;
}

void FreeTiffDirectory(TIFF_DIRECTORY* dir) {
    if (!dir) return;
    for (auto& f : dir->tf) ReleaseField(&f);
    std::free(dir->stripBuffer);
    std::free(dir);
}

int GtData(uint32_t offset, uint32_t count, uint16_t type, void* buffer, TIFF_DIRECTORY* dir) {
    int size = TiffTypeSize(type);
    if (size < 0) return -1;
    if (count == 0) return 0;
    if (!dir || !dir->file) return -1;
    int64_t bytes = int64_t(count) * size;
    if (!dir->file->ReadAt(offset, buffer, bytes)) return -1;
    dir->file->Seek(int64_t(offset) + bytes);
    if (dir->byteOrder == TIFF_MOTOROLA) {
        if (size == 2) {
            auto* w = static_cast<uint8_t*>(buffer);
            for (uint32_t i = 0; i < count; ++i) {
                uint16_t v;
                std::memcpy(&v, w + 2 * i, 2);
                v = Swap16(v);
                std::memcpy(w + 2 * i, &v, 2);
            }
        } else if (type == TT_LONG || type == TT_RATIONAL) {
            auto* w = static_cast<uint8_t*>(buffer);
            for (int64_t i = 0; i < bytes / 4; ++i) {
                uint32_t v;
                std::memcpy(&v, w + 4 * i, 4);
                v = Swap32(v);
                std::memcpy(w + 4 * i, &v, 4);
            }
        }
    }
    return 0;
}

int GtMaxTLong(int slot, uint32_t* out, TIFF_DIRECTORY* dir) {
    const TIFF_FIELD& f = dir->tf[slot];
    if (f.type != TT_LONG) return -1;
    if (!f.present) return -24;
    uint32_t best = 0;
    for (uint32_t i = 0; i < f.count; ++i) {
        uint32_t v = TiffFieldValue(f, i);
        if (v > best) best = v;
    }
    *out = best;
    return 0;
}

void CTiff::Status(const char* text) {
    if (m_pDoc) m_pDoc->ShowStatusMessage(text);
}

int CTiff::ReadValues(uint32_t offset, uint32_t count, uint16_t type, void* buffer, TIFF_DIRECTORY* dir) {
    int size = TiffTypeSize(type);
    if (size < 0) return -1;
    uint32_t piece = uint32_t(32768 / size);
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        uint32_t n = count < piece ? count : piece;
        if (GtData(offset, n, type, out, dir) != 0) return -1;
        offset += n * uint32_t(size);
        out += size_t(n) * size_t(size);
        count -= n;
    }
    return 0;
}

int CTiff::ReadHeader(uint16_t* byteOrder, uint16_t* version, uint32_t* firstDirectory, TIFF_DIRECTORY* dir) {
    uint16_t order = 0;
    if (GtData(0, 1, TT_SHORT, &order, dir) != 0) return -1;
    if (order != TIFF_INTEL && order != TIFF_MOTOROLA) return -1;
    dir->byteOrder = order;
    uint16_t ver = 0;
    uint32_t first = 0;
    if (GtData(2, 1, TT_SHORT, &ver, dir) != 0 || GtData(4, 1, TT_LONG, &first, dir) != 0) return -1;
    *byteOrder = order;
    *version = ver;
    *firstDirectory = first;
    return 0;
}

void CTiff::SetDefaults(TIFF_DIRECTORY* dir) {
    for (int i = 0; i < TIFF_SLOTS; ++i) {
        ReleaseField(&dir->tf[i]);
        std::memset(&dir->tf[i], 0, sizeof(TIFF_FIELD));
        dir->tf[i].tag = kSlots[i].tag;
        dir->tf[i].type = kSlots[i].type;
        dir->tf[i].count = 1;
    }
    dir->tf[TS_BITS_PER_SAMPLE].Tword[0] = 1;
    dir->tf[TS_SAMPLES_PER_PIXEL].Tword[0] = 1;
    dir->tf[TS_PREDICTOR].Tword[0] = 1;
    dir->tf[TS_ROWS_PER_STRIP].Tlong = 0xFFFFFFFFu;
    dir->tf[TS_PHOTOMETRIC].Tword[0] = 0;
    dir->tf[TS_COMPRESSION].Tword[0] = 1;
    dir->tooLarge = 0;
    dir->cut = 0;
    dir->tiled = 0;
}

int CTiff::ReadEntry(uint32_t offset, TIFF_FIELD* field, TIFF_DIRECTORY* dir) {
    uint16_t words[2];
    uint32_t longs[2];
    if (GtData(offset, 2, TT_SHORT, words, dir) != 0 || GtData(offset + 4, 2, TT_LONG, longs, dir) != 0)
        return -1;
    std::memset(field, 0, sizeof(*field));
    field->tag = words[0];
    field->type = words[1];
    field->count = longs[0];
    field->Tlong = longs[1];
    field->entryOffset = offset;
    int size = TiffTypeSize(field->type);
    if (size < 0) return -1;
    if (dir->byteOrder == TIFF_MOTOROLA && uint64_t(size) * field->count <= 4) {
        if (size == 2)
            field->Tlong = (field->Tlong >> 16) | (field->Tlong << 16);
        else if (size == 1)
            field->Tlong = Swap32(field->Tlong);
    }
    return 0;
}

int CTiff::FillField(TIFF_FIELD* field, TIFF_DIRECTORY* dir) {
    field->present = 1;
    int size = TiffTypeSize(field->type);
    if (size < 0) return -1;
    uint64_t bytes = uint64_t(size) * field->count;
    if (bytes <= 4) return 0;
    // The values must lie inside the file: a count from a broken file never sizes an allocation.
    if (!dir->file || bytes > uint64_t(dir->file->Size()) ||
        uint64_t(field->Tlong) + bytes > uint64_t(dir->file->Size())) {
        dir->cut = 1;
        return -1;
    }
    void* values = std::calloc(1, size_t(bytes));
    if (!values) return -2;
    if (ReadValues(field->Tlong, field->count, field->type, values, dir) != 0) {
        std::free(values);
        return -1;
    }
    field->values = values;
    field->allocated = 1;
    std::memcpy(field->val, values, 4);
    return 0;
}

int CTiff::ConvertField(TIFF_FIELD* f, uint16_t type) {
    if (f->type == type) return 0;
    uint32_t n = f->count;
    const uint8_t* src = FieldBytes(*f);
    int newSize = TiffTypeSize(type);
    if (newSize < 0 || (n > 0 && !src)) return -1;
    std::vector<uint8_t> out(size_t(n) * size_t(newSize));
    auto readU32 = [&](uint32_t i, int width) -> uint32_t {
        if (width == 1) return src[i];
        if (width == 2) {
            uint16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        return v;
    };
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* dst = out.data() + size_t(i) * size_t(newSize);
        if (f->type == TT_RATIONAL && (type == TT_SHORT || type == TT_SSHORT || type == TT_FLOAT)) {
            uint32_t num, den;
            std::memcpy(&num, src + 8 * i, 4);
            std::memcpy(&den, src + 8 * i + 4, 4);
            if (type == TT_FLOAT) {
                float q = den ? float(double(num) / double(den)) : 0.0f;
                std::memcpy(dst, &q, 4);
            } else {
                double q = den ? std::floor(double(num) / double(den) + 0.5) : 0.0;
                uint16_t v = q > 65535.0 ? uint16_t(65535) : uint16_t(q);
                std::memcpy(dst, &v, 2);
            }
        } else if (f->type == TT_BYTE && (type == TT_SHORT || type == TT_LONG)) {
            uint32_t v = src[i];
            std::memcpy(dst, &v, size_t(newSize));
        } else if (f->type == TT_SHORT && type == TT_BYTE) {
            uint32_t v = readU32(i, 2);
            dst[0] = v > 255 ? 255 : uint8_t(v);
        } else if (f->type == TT_SHORT && type == TT_LONG) {
            uint32_t v = readU32(i, 2);
            std::memcpy(dst, &v, 4);
        } else if (f->type == TT_LONG && type == TT_SHORT) {
            uint32_t v = readU32(i, 4);
            uint16_t w = v > 65535 ? uint16_t(65535) : uint16_t(v);
            std::memcpy(dst, &w, 2);
        } else {
            return -1;
        }
    }
    ReleaseField(f);
    f->Tlong = 0;
    if (out.empty()) {
        // A tag of no values stays empty.
    } else if (out.size() <= 4) {
        std::memcpy(f->val, out.data(), out.size());
    } else {
        f->values = std::malloc(out.size());
        if (!f->values) return -2;
        std::memcpy(f->values, out.data(), out.size());
        f->allocated = 1;
        std::memcpy(f->val, out.data(), 4);
    }
    f->type = type;
    return 0;
}

int CTiff::StoreField(TIFF_FIELD* field, TIFF_DIRECTORY* dir) {
    int slot = SlotForTag(field->tag);
    if (slot < 0) {
        ReleaseField(field);
        return -1;
    }
    if ((slot == TS_IMAGE_WIDTH || slot == TS_IMAGE_LENGTH) && field->type == TT_LONG && field->count >= 1 &&
        TiffFieldValue(*field, 0) > 65535)
        dir->tooLarge = 1;
    if (ConvertField(field, kSlots[slot].type) != 0) {
        ReleaseField(field);
        return -1;
    }
    ReleaseField(&dir->tf[slot]);
    dir->tf[slot] = *field;
    dir->tf[slot].present = 1;
    field->allocated = 0;
    field->values = nullptr;
    return 0;
}

void CTiff::FreeFields(TIFF_DIRECTORY* dir) {
    if (!dir) return;
    for (auto& f : dir->tf) ReleaseField(&f);
}

int CTiff::ReadDirectory(uint32_t offset, uint16_t byteOrder, uint16_t version, TIFF_DIRECTORY* dir) {
    SetDefaults(dir);
    dir->byteOrder = byteOrder;
    dir->version = version;
    dir->nextDirectory = 0;
    uint16_t entries = 0;
    if (GtData(offset, 1, TT_SHORT, &entries, dir) != 0) {
        dir->cut = 1;
        return -1;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        TIFF_FIELD field;
        uint32_t at = offset + 2 + 12 * i;
        if (ReadEntry(at, &field, dir) != 0) {
            if (dir->file && int64_t(at) + 12 > dir->file->Size()) dir->cut = 1;
            continue;
        }
        if (field.tag >= 322 && field.tag <= 325) dir->tiled = 1;
        if (SlotForTag(field.tag) < 0) continue;  // other tags are dropped unread
        if (FillField(&field, dir) != 0) continue;
        StoreField(&field, dir);
    }
    uint32_t next = 0;
    uint16_t probe = 0;
    if (GtData(offset + 2 + 12 * uint32_t(entries), 1, TT_LONG, &next, dir) == 0 && next != 0 &&
        GtData(next, 1, TT_SHORT, &probe, dir) == 0)
        dir->nextDirectory = next;
    return CheckDirectory(dir);
}

int CTiff::CheckDirectory(TIFF_DIRECTORY* dir) {
    dir->wholeStrip = 1;
    const TIFF_FIELD* tf = dir->tf;
    // A file cut short would show with fields missing (its resolution, its strips): it is damaged.
    if (dir->cut) return TIFF_ERR_CUT;
    if (!tf[TS_IMAGE_WIDTH].present) return -4;
    if (!tf[TS_IMAGE_LENGTH].present) return -5;
    if (SlotShort(dir, TS_IMAGE_WIDTH) == 0) return -16;
    if (SlotShort(dir, TS_IMAGE_LENGTH) == 0) return -17;
    if (dir->tooLarge) return TIFF_ERR_TOO_LARGE;
    if (!tf[TS_STRIP_OFFSETS].present) return dir->tiled ? TIFF_ERR_TILED : -6;
    uint16_t bits = SlotShort(dir, TS_BITS_PER_SAMPLE);
    if (bits != 1 && bits != 4 && bits != 6 && bits != 8) return -12;
    uint16_t samples = SlotShort(dir, TS_SAMPLES_PER_PIXEL);
    if (samples != 1 && samples != 3) return -7;
    if (tf[TS_PLANAR_CONFIGURATION].present && samples > 1 && SlotShort(dir, TS_PLANAR_CONFIGURATION) != 1)
        return -11;
    if (SlotShort(dir, TS_PHOTOMETRIC) > 3) return -9;
    uint32_t length = SlotShort(dir, TS_IMAGE_LENGTH);
    uint32_t rows = tf[TS_ROWS_PER_STRIP].present ? SlotShort(dir, TS_ROWS_PER_STRIP) : 0xFFFFFFFFu;
    if (rows > length) rows = length;
    dir->tf[TS_ROWS_PER_STRIP].Tword[0] = uint16_t(rows);
    dir->tf[TS_ROWS_PER_STRIP].Tword[1] = 0;
    uint32_t bytesPerRow = (uint32_t(SlotShort(dir, TS_IMAGE_WIDTH)) * bits * samples + 7) / 8;
    dir->bytesPerRow = bytesPerRow > 65535 ? 65535 : uint16_t(bytesPerRow);
    if (uint64_t(bytesPerRow) * rows > 65535 || !tf[TS_STRIP_BYTE_COUNTS].present) dir->wholeStrip = 0;
    if (rows == 0) {
        dir->wholeStrip = 0;
        return -29;
    }
    uint32_t strips = (length + rows - 1) / rows;
    if (tf[TS_STRIP_OFFSETS].count != strips) {
        dir->wholeStrip = 0;
        return -13;
    }
    if (tf[TS_STRIP_BYTE_COUNTS].present && tf[TS_STRIP_BYTE_COUNTS].count != strips) {
        dir->wholeStrip = 0;
        return -23;
    }
    dir->strips = uint16_t(strips);
    return 0;
}

int CTiff::ReadPageDirectory(int page, TIFF_DIRECTORY* dir) {
    if (page < 1) page = 1;
    uint16_t order = 0, version = 0;
    uint32_t offset = 0;
    dir->byteOrder = TIFF_INTEL;
    if (ReadHeader(&order, &version, &offset, dir) != 0) return -1;
    if (version != 42) return -2;
    std::unordered_set<uint32_t> visited;
    for (int n = 1;; ++n) {
        if (offset == 0) return TIFF_ERR_NO_PAGE;
        if (!visited.insert(offset).second || n > TIFF_MAX_DIRECTORIES) return TIFF_ERR_DIRECTORY_LOOP;
        FreeFields(dir);
        int rc = ReadDirectory(offset, order, version, dir);
        if (n == page) return rc;
        if (rc == -1) return TIFF_ERR_NO_PAGE;
        offset = dir->nextDirectory;
    }
}

int CTiff::CountPages(TIFF_DIRECTORY* dir) {
    uint16_t order = 0, version = 0;
    uint32_t offset = 0;
    dir->byteOrder = TIFF_INTEL;
    if (ReadHeader(&order, &version, &offset, dir) != 0) return -1;
    if (version != 42) return -2;
    std::unordered_set<uint32_t> visited;
    int pages = 0;
    while (offset != 0) {
        if (!visited.insert(offset).second || pages >= TIFF_MAX_DIRECTORIES) return TIFF_ERR_DIRECTORY_LOOP;
        FreeFields(dir);
        if (ReadDirectory(offset, order, version, dir) == -1) break;
        ++pages;
        offset = dir->nextDirectory;
    }
    return pages;
}

bool CTiff::GetResolutionDpi(const TIFF_DIRECTORY* dir, int32_t* dpi) {
    const TIFF_FIELD& x = dir->tf[TS_X_RESOLUTION];
    if (!x.present || !(x.Tfloat > 0.0f) || !std::isfinite(x.Tfloat)) return false;
    double value = x.Tfloat;
    if (dir->tf[TS_RESOLUTION_UNIT].present && dir->tf[TS_RESOLUTION_UNIT].Tword[0] == 3) value *= 2.54;
    if (value > 1e6) return false;
    *dpi = int32_t(std::lround(value));
    return *dpi > 0;
}

namespace {

// Reverses the bits of every byte, so that in a little-endian word of a row pixel i is bit i.
inline uint64_t PixelOrder(uint64_t w) {
    w = ((w >> 1) & 0x5555555555555555ull) | ((w & 0x5555555555555555ull) << 1);
    w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
    return ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Reads the colour changes off a row's bits as its PackBits codes give them, without unpacking the row,
// and codes them straight into the line list's form: a repeated white or black byte is one colour for its
// whole length, and other bytes are taken eight at a time. Positions go out in order, from x = 0 (white
// before the first pixel); bits past the width are passed over. Two changes inside one word lie less
// than 64 apart, so all but a word's first are one byte.
class RowChangeWriter {
public:
    RowChangeWriter(int32_t width, bool invert, uint8_t* out)
        : m_width(width), m_flip(invert ? ~uint64_t(0) : 0), m_out(out) {}

    // Closes the row with its width; the byte after the codes.
    uint8_t* Close() {
        Emit(unsigned(m_width));
        return m_out;
    }

    // The first `bytes` (1 to 8) bytes of a little-endian word of row bytes.
    void Bytes(uint64_t raw, int bytes) {
        const int bits = bytes * 8;
        const uint64_t word = PixelOrder(raw) ^ m_flip;
        uint64_t changes = word ^ ((word << 1) | m_previous);
        m_previous = (word >> (bits - 1)) & 1;
        const int32_t keep = std::min(bits, m_width - m_x);
        if (keep < 64) changes &= keep > 0 ? (uint64_t(1) << keep) - 1 : 0;
        if (changes) {
            // The lowest change first; clearing it does not wait for a count of leading zeros.
            unsigned t = unsigned(std::countr_zero(changes));
            Emit(unsigned(m_x) + t);
            changes &= changes - 1;
            uint8_t* at = m_out;
            while (changes) {
                const unsigned u = unsigned(std::countr_zero(changes));
                *at++ = uint8_t(u - t);
                t = u;
                changes &= changes - 1;
            }
            m_out = at;
            m_last = (unsigned(m_x) + t) & 0xFFFF;
        }
        m_x += bits;
    }

    // `count` copies of one byte.
    void Repeat(uint8_t b, uint32_t count) {
        const uint64_t flipped = uint64_t(b) ^ (m_flip & 0xFF);
        if (flipped == 0 || flipped == 0xFF) {
            const uint64_t colour = flipped & 1;
            if (colour != m_previous && m_x < m_width) Emit(unsigned(m_x));
            m_previous = colour;
            m_x += int32_t(count) * 8;
            return;
        }
        const uint64_t word = b * 0x0101010101010101ull;
        for (; count >= 8; count -= 8) Bytes(word, 8);
        if (count) Bytes(word, int(count));
    }

    // Literal bytes; the data has room for a whole word after them.
    void Literal(const uint8_t* data, uint32_t count) {
        uint64_t raw;
        for (; count >= 8; count -= 8, data += 8) {
            std::memcpy(&raw, data, 8);
            // A word of the colour the last one ended with holds no change: passed quickly.
            if ((raw ^ m_flip) == (m_previous ? ~uint64_t(0) : 0)) {
                m_x += 64;
                continue;
            }
            Bytes(raw, 8);
        }
        if (count) {
            std::memcpy(&raw, data, 8);
            Bytes(raw, int(count));
        }
    }

private:
    void Emit(unsigned x) {
        x &= 0xFFFF;
        m_out = EncodeLineValue(m_out, x, m_last);
        m_last = x;
    }

    int32_t m_width;
    uint64_t m_flip;
    uint8_t* m_out;
    unsigned m_last = 0;  // the last position coded
    int32_t m_x = 0;
    uint64_t m_previous = 0;  // the colour of the pixel before m_x
};

}  // namespace

// One piece of a group of strips, read and decoded on whichever thread takes it: its strips' bytes, their
// rows' changes, each row closed by the width, coded as the line lists keep them, and the coded size after
// every row. Nothing in it is shared with another piece.
struct PackBitsPiece {
    std::vector<uint8_t> input;
    std::vector<uint8_t> codes;
    std::vector<uint32_t> rowEnds;
    size_t used = 0;  // bytes of codes
    uint32_t stripsDone = 0;
    int error = 0;  // 5 a row ended short, -1 a strip outside the file, 4 no memory; the rows before kept
};

namespace {

// Room after the strip data, for whole-word reads.
constexpr uint32_t kPackBitsSlack = 16;

// Reads the rows of one strip into a piece; false when a row ends short. Each row takes codes until it
// has its ceil(width / 8) bytes; what the code that completes it holds beyond that is passed over.
bool DecodePackBitsRows(const uint8_t* data, uint32_t count, uint32_t rows, int32_t width, bool invert,
                        PackBitsPiece& piece) {
    static_assert(std::endian::native == std::endian::little, "rows are read as little-endian words");
    const uint32_t rowBytes = (uint32_t(width) + 7) / 8;
    // A row has at most width changes and its closing width.
    const size_t most = (size_t(width) + 1) * LINE_CODE_MAX_BYTES;
    uint32_t p = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        if (piece.codes.size() < piece.used + most)
            piece.codes.resize(std::max(piece.codes.size() * 2, piece.used + most));
        RowChangeWriter row(width, invert, piece.codes.data() + piece.used);
        uint32_t have = 0;
        while (have < rowBytes && p < count) {
            const auto n = int8_t(data[p++]);
            if (n >= 0) {
                const uint32_t literal = std::min<uint32_t>(uint32_t(n) + 1, count - p);
                const uint32_t take = std::min(literal, rowBytes - have);
                row.Literal(data + p, take);
                have += take;
                p += literal;
                continue;
            }
            if (n == -128) continue;
            if (p >= count) break;
            const uint8_t b = data[p++];
            const uint32_t repeat = std::min<uint32_t>(uint32_t(1 - n), rowBytes - have);
            row.Repeat(b, repeat);
            have += repeat;
        }
        if (have < rowBytes) return false;
        piece.used = size_t(row.Close() - piece.codes.data());
        piece.rowEnds.push_back(uint32_t(piece.used));
    }
    return true;
}

// Rows decoded in one call: enough that the helper threads have work (every loop handed to the pool costs
// its start, and a wait for any helper the machine's load holds back), few enough that the pieces stay
// small beside the page's line lists (their strips are at most kPackBitsGroupBytes).
constexpr uint32_t kPackBitsGroupRows = 8192;
constexpr uint32_t kPackBitsGroupBytes = 4u << 20;
// Pixels a helper thread should have at least; below that a page is decoded on fewer threads.
constexpr int64_t kPackBitsThreadPixels = int64_t(1) << 22;
// Bytes of codes worth copying into the line lists on the pool.
constexpr uint64_t kPackBitsPooledCopy = 1u << 20;

}  // namespace

// Both here, where PackBitsPiece is complete: a constructor that throws destroys m_pieces.
CTiff::CTiff(IDisplayHost* doc, CImageStorage* storage) : m_pDoc(doc), m_pStorage(storage) {}
CTiff::~CTiff() = default;

int CTiff::BeginPackBits(IMAGE_POINTER* ip) {
    m_pImage = ip;
    m_pDir = ip->tiff_info;
    m_lineTable = m_pStorage->AllocateLineTable(ip);
    if (!m_lineTable) return 4;
    ip->line_table = m_lineTable;
    m_nLineIndex = 0;
    if (!m_pDir || !m_pDir->wholeStrip) return -1;
    uint32_t largest = 0;
    int rc = GtMaxTLong(TS_STRIP_BYTE_COUNTS, &largest, m_pDir);
    if (rc != 0) {
        Status("\n   GtMaxTLong err");
        return rc;
    }
    // A byte count larger than the file is a broken directory, not a reason to allocate gigabytes.
    if (!m_pDir->file || int64_t(largest) > m_pDir->file->Size()) {
        Status("GtData error");
        return -1;
    }
    std::free(m_pDir->stripBuffer);
    m_pDir->stripBuffer = static_cast<uint8_t*>(std::malloc(largest ? largest : 1));
    if (!m_pDir->stripBuffer) return 4;
    m_pDir->currentStrip = 0;
    return 0;
}

void CTiff::EndPackBits() {
    if (m_pDir) {
        std::free(m_pDir->stripBuffer);
        m_pDir->stripBuffer = nullptr;
    }
    // The pieces' buffers (about a group's strips and codes) are kept for the next page.
    m_spans.clear();
}

// Decodes the next group of strips: pieces of it are read and decoded on the worker pool, then appended
// in order (room made at the buffer's end, which the pieces fill on the pool again), so the lines are the
// same whatever the number of threads. 0 while strips remain, 1 after the last, or the first failure in
// strip order (-1 a strip outside the file, 5 a short row, 4 no memory) with every row before it kept.
int CTiff::DecodePackBitsStrip(IMAGE_POINTER* ip) {
    m_pStorage->CheckMemory();
    m_pImage = ip;
    TIFF_DIRECTORY* dir = m_pDir;
    if (!dir || !dir->stripBuffer || !dir->file || dir->currentStrip >= dir->strips) return -1;
    const uint32_t rowsPerStrip = dir->tf[TS_ROWS_PER_STRIP].Tword[0];
    const uint32_t length = dir->tf[TS_IMAGE_LENGTH].Tword[0];
    m_nWidth = dir->tf[TS_IMAGE_WIDTH].Tword[0];
    const bool invert = dir->tf[TS_PHOTOMETRIC].Tword[0] != 0;
    const uint32_t first = dir->currentStrip;
    CFeb* feb = m_pStorage->Feb();
    if (first == 0) {
        m_nBase = feb->seek_FEB(ip->lines, -1);  // appended at the end
        if (m_nBase < 0) return -1;
        m_lineTable[0] = int32_t(m_nBase);
    }
    auto stripRows = [&](uint32_t s) {
        return s + 1 == dir->strips ? length - rowsPerStrip * (dir->strips - 1u) : rowsPerStrip;
    };
    auto stripBytes = [&](uint32_t s) { return TiffFieldValue(dir->tf[TS_STRIP_BYTE_COUNTS], s); };
    auto stripOffset = [&](uint32_t s) { return TiffFieldValue(dir->tf[TS_STRIP_OFFSETS], s); };

    // The group: whole strips up to the row and byte budgets (at least one strip), the rows left shared
    // evenly among the groups they need.
    const uint64_t left = uint64_t(rowsPerStrip) * (dir->strips - first);
    const uint64_t groups = (left + kPackBitsGroupRows - 1) / kPackBitsGroupRows;
    const uint64_t budget = groups ? (left + groups - 1) / groups : kPackBitsGroupRows;
    uint32_t end = first;
    uint64_t rows = 0, bytes = 0;
    while (end < dir->strips && (end == first || (rows + stripRows(end) <= budget &&
                                                  bytes + stripBytes(end) <= kPackBitsGroupBytes))) {
        rows += stripRows(end);
        bytes += stripBytes(end);
        ++end;
    }
    const uint32_t strips = end - first;

    // Rows past the image's line count are never decoded.
    std::vector<uint32_t> take(strips);
    uint32_t row0 = uint32_t(m_nLineIndex), wanted = 0;
    for (uint32_t i = 0; i < strips; ++i) {
        const uint32_t limit = uint32_t(std::max(ip->line_count, 0));
        take[i] = row0 >= limit ? 0 : std::min(stripRows(first + i), limit - row0);
        row0 += take[i];
        wanted += take[i];
    }
    const int threads = BlockThreads(int64_t(wanted) * m_nWidth, kPackBitsThreadPixels);
    const int pieces = std::max(1, std::min<int>(int(strips), threads == 1 ? 1 : threads * 4));
    try {
        if (m_pieces.size() < size_t(pieces)) m_pieces.resize(size_t(pieces));
    } catch (const std::bad_alloc&) {
        return 4;
    }
    const int32_t width = m_nWidth;
    const CImageSource* file = dir->file;
    auto pieceStrip = [&](int k) { return uint32_t(uint64_t(strips) * uint32_t(k) / uint32_t(pieces)); };
    RunPooled(pieces, [&](int k) {
        PackBitsPiece& piece = m_pieces[size_t(k)];
        piece.used = 0;
        piece.error = 0;
        piece.stripsDone = 0;
        piece.rowEnds.clear();
        const uint32_t from = pieceStrip(k), to = pieceStrip(k + 1);
        try {
            uint64_t need = 0;
            for (uint32_t i = from; i < to; ++i) need += stripBytes(first + i);
            if (piece.input.size() < need + kPackBitsSlack) piece.input.resize(need + kPackBitsSlack);
            // Strips that follow each other in the file are read together, then decoded in order; the
            // first that cannot be read ends the piece there.
            uint64_t at = 0;
            for (uint32_t i = from; i < to;) {
                const uint64_t offset = stripOffset(first + i);
                uint64_t run = stripBytes(first + i);
                uint32_t j = i + 1;
                while (j < to && stripOffset(first + j) == offset + run) run += stripBytes(first + j++);
                const bool read = file->ReadAt(int64_t(offset), piece.input.data() + at, int64_t(run));
                for (; i < j; ++i) {
                    const uint32_t n = stripBytes(first + i);
                    if (!read && !file->ReadAt(stripOffset(first + i), piece.input.data() + at, n)) {
                        piece.error = -1;
                        return;
                    }
                    if (take[i] &&
                        !DecodePackBitsRows(piece.input.data() + at, n, take[i], width, invert, piece)) {
                        piece.error = 5;
                        return;
                    }
                    at += n;
                    ++piece.stripsDone;
                }
            }
        } catch (const std::bad_alloc&) {
            piece.error = 4;
        }
    });

    // The pieces in strip order, up to the first failure; where each one's codes go in the buffer.
    int failure = 0, kept = 0;
    uint32_t stripsDone = 0;
    std::vector<uint64_t> start(size_t(pieces) + 1, 0);
    for (int k = 0; k < pieces && !failure; ++k) {
        const PackBitsPiece& piece = m_pieces[size_t(k)];
        start[size_t(k) + 1] = start[size_t(k)] + piece.used;
        stripsDone += piece.stripsDone;
        failure = piece.error;
        kept = k + 1;
    }
    const uint64_t total = start[size_t(kept)];
    if (total > uint64_t(INT32_MAX) || feb->AppendRoom(ip->lines, int32_t(total), m_spans) != 0) return 4;
    std::vector<uint64_t> spanStart(m_spans.size() + 1, 0);
    for (size_t s = 0; s < m_spans.size(); ++s) spanStart[s + 1] = spanStart[s] + uint64_t(m_spans[s].second);
    // Copied on the pool when there is enough to copy; a loop handed to the pool costs more than a small
    // copy.
    const auto copy = [&](int k) {
        const PackBitsPiece& piece = m_pieces[size_t(k)];
        uint64_t to = start[size_t(k)];
        size_t s = size_t(std::upper_bound(spanStart.begin(), spanStart.end(), to) - spanStart.begin()) - 1;
        for (size_t off = 0; off < piece.used; ++s) {
            const size_t n = std::min<size_t>(piece.used - off, spanStart[s + 1] - to);
            std::memcpy(m_spans[s].first + (to - spanStart[s]), piece.codes.data() + off, n);
            off += n;
            to += n;
        }
    };
    if (total >= kPackBitsPooledCopy)
        RunPooled(kept, copy);
    else
        for (int k = 0; k < kept; ++k) copy(k);
    for (int k = 0; k < kept; ++k) {
        const PackBitsPiece& piece = m_pieces[size_t(k)];
        const int64_t base = m_nBase + int64_t(start[size_t(k)]);
        for (uint32_t e : piece.rowEnds) m_lineTable[++m_nLineIndex] = int32_t(base + int64_t(e));
        ip->lines_done += int32_t(piece.rowEnds.size());
    }
    m_nBase += int64_t(total);
    dir->currentStrip = first + stripsDone;
    if (failure == -1) Status("GtData error");
    if (failure) return failure;
    if (dir->currentStrip < dir->strips) return 0;
    EndPackBits();
    return 1;
}

int CTiff::CopyRawStrips(IMAGE_POINTER* ip) {
    m_pStorage->CheckMemory();
    TIFF_DIRECTORY* dir = ip->tiff_info;
    if (!dir || !dir->file) return -1;
    CFeb* feb = m_pStorage->Feb();
    bool haveCounts = dir->tf[TS_STRIP_BYTE_COUNTS].present;
    if (!haveCounts && dir->strips > 1) return -1;
    std::vector<uint8_t> piece(FEB_MAX_TRANSFER);
    for (uint32_t s = 0; s < dir->strips; ++s) {
        int64_t offset = TiffFieldValue(dir->tf[TS_STRIP_OFFSETS], s);
        int64_t count = haveCounts ? int64_t(TiffFieldValue(dir->tf[TS_STRIP_BYTE_COUNTS], s))
                                   : dir->file->Size() - offset;
        if (offset > dir->file->Size() || count < 0 || count > dir->file->Size() - offset) return -1;
        while (count > 0) {
            int n = count > FEB_MAX_TRANSFER ? FEB_MAX_TRANSFER : int(count);
            if (!dir->file->ReadAt(offset, piece.data(), n)) return -1;
            if (feb->insert_FEB(ip->lines, piece.data(), n) != 0) return 4;
            offset += n;
            count -= n;
        }
    }
    ip->lines_done = ip->line_count;
    std::free(dir->stripBuffer);
    dir->stripBuffer = nullptr;
    return 0;
}
