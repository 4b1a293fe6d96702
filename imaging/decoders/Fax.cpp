#include "imaging/decoders/Fax.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/MhTables.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/storage/LineCoding.h"

namespace {

constexpr size_t kStagingBytes = 64000;  // coded lines gathered before they go into the buffer
constexpr int kReadBlock = 65536;
constexpr int kSentinels = 4;
constexpr size_t kHuffmanPadding = 16;             // zero bytes after a strip, read ahead by FeedHuffmanRuns
constexpr int64_t kStripWindow = 256 * 1024;       // bytes read at once for whole strips
constexpr uint32_t kLargestWholeRead = 32u << 20;  // larger strips are read in pieces of 2048 bytes

enum Mode : uint8_t { M_INVALID, M_VERTICAL, M_PASS, M_HORIZONTAL, M_EXT, M_EOFB };

// A mode code: its length, its mode and, for the vertical modes, a1 - b1.
struct alignas(4) ModeEntry {
    uint8_t length;
    uint8_t mode;
    int8_t delta;
};

enum RunKind : uint8_t { RUN_INVALID, RUN_TERMINATING, RUN_MAKEUP, RUN_EOL };

struct RunEntry {
    uint16_t run;
    uint8_t length;
    uint8_t kind;
};

struct G4Tables {
    ModeEntry modes[128];
    RunEntry white[1 << 12];
    RunEntry black[1 << 13];
    uint8_t reverse[256];

    G4Tables() {
        std::memset(this, 0, sizeof(*this));
        struct {
            const char* bits;
            uint8_t mode;
            int8_t delta;
        } const modeCodes[] = {
            {"1", M_VERTICAL, 0},       {"011", M_VERTICAL, 1},     {"010", M_VERTICAL, -1},
            {"001", M_HORIZONTAL, 0},   {"0001", M_PASS, 0},        {"000011", M_VERTICAL, 2},
            {"000010", M_VERTICAL, -2}, {"0000011", M_VERTICAL, 3}, {"0000010", M_VERTICAL, -3},
            {"0000001", M_EXT, 0},      {"0000000", M_EOFB, 0}};
        for (const auto& m : modeCodes) {
            int length = int(std::strlen(m.bits));
            int code = std::stoi(m.bits, nullptr, 2);
            for (int i = 0; i < (1 << (7 - length)); ++i)
                modes[(code << (7 - length)) | i] = ModeEntry{uint8_t(length), m.mode, m.delta};
            static_assert(sizeof(ModeEntry) == 4);
        }
        Fill(white, 12, kT4WhiteCodes, kT4WhiteCodeCount);
        Fill(black, 13, kT4BlackCodes, kT4BlackCodeCount);
        MarkDead(white, 12, kT4WhiteCodes, kT4WhiteCodeCount);
        MarkDead(black, 13, kT4BlackCodes, kT4BlackCodeCount);
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) r |= 0x80 >> b;
            reverse[i] = uint8_t(r);
        }
    }

    static void Fill(RunEntry* table, int bits, const T4Code* codes, int count) {
        for (int c = 0; c < count; ++c) {
            const T4Code& code = codes[c];
            RunEntry entry{};
            entry.length = code.length;
            if (code.index == MH_END_OF_LINE) {
                entry.kind = RUN_EOL;
            } else {
                entry.run = uint16_t(kMhRunTable[code.index]);
                entry.kind = code.index < 64 ? RUN_TERMINATING : RUN_MAKEUP;
            }
            int spare = bits - code.length;
            for (int i = 0; i < (1 << spare); ++i) table[(code.code << spare) | i] = entry;
        }
    }

    // An entry that begins no code keeps in `run` how many of its bits are still the start of some code,
    // plus one: the bit where the pattern can no longer become one.
    static void MarkDead(RunEntry* table, int bits, const T4Code* codes, int count) {
        std::vector<std::vector<bool>> starts(size_t(bits) + 1);
        for (int length = 1; length <= bits; ++length)
            starts[size_t(length)].assign(size_t(1) << length, false);
        for (int c = 0; c < count; ++c)
            for (int length = 1; length <= codes[c].length; ++length)
                starts[size_t(length)][size_t(codes[c].code >> (codes[c].length - length))] = true;
        for (uint32_t v = 0; v < (1u << bits); ++v) {
            if (table[v].kind != RUN_INVALID) continue;
            int dead = bits;
            for (int length = 1; length <= bits; ++length)
                if (!starts[size_t(length)][v >> (bits - length)]) {
                    dead = length;
                    break;
                }
            table[v].run = uint16_t(dead);
        }
    }
};

const G4Tables& Tables() {
    static const G4Tables tables;
    return tables;
}

// PhotometricInterpretation 1: the coded white runs are the page's black.
bool BlackIsZero(const TIFF_DIRECTORY* dir) {
    return dir && dir->tf[TS_PHOTOMETRIC].Tword[0] == 1;
}

}  // namespace

CFax::CFax(IDisplayHost* doc, CImageStorage* storage) : m_pDoc(doc), m_pStorage(storage) {}

CFax::~CFax() = default;

void CFax::Status(const char* text) {
    if (m_pDoc) m_pDoc->ShowStatusMessage(text);
}

uint32_t CFax::StripRows(uint32_t strip) const {
    if (!m_pDir) return uint32_t(m_nHeight);
    uint32_t perStrip = m_pDir->tf[TS_ROWS_PER_STRIP].Tword[0];
    if (strip + 1 < m_nStrips) return perStrip;
    return uint32_t(m_nHeight) - perStrip * (m_nStrips - 1);
}

// ---------------------------------------------------------------------------------------------------------
// Modified Huffman

bool CFax::FlushCodes(IMAGE_POINTER* ip) {
    for (size_t off = 0; off < m_nStaged;) {
        const int piece = int(std::min<size_t>(m_nStaged - off, FEB_MAX_TRANSFER));
        if (m_pStorage->Feb()->insert_FEB(ip->lines, m_staging.data() + off, piece) != 0) return false;
        off += size_t(piece);
    }
    m_nBase += int64_t(m_nStaged);
    m_nStaged = 0;
    return true;
}

// Room for `bytes` more coded bytes in the staging buffer, flushing it first when they would not fit.
bool CFax::RoomForCodes(IMAGE_POINTER* ip, size_t bytes) {
    if (m_nStaged + bytes <= m_staging.size()) return true;
    if (!FlushCodes(ip)) return false;
    if (bytes > m_staging.size()) m_staging.resize(bytes);
    return true;
}

int CFax::BeginHuffman(IMAGE_POINTER* ip) {
    m_pDir = ip->tiff_info;
    if (!m_pDir || !m_pDir->file) return FAX_READ_ERROR;
    m_nWidth = m_pDir->tf[TS_IMAGE_WIDTH].Tword[0];
    m_nHeight = ip->line_count;
    if (m_nWidth <= 0 || m_nHeight <= 0) return FAX_BAD_DATA;
    m_lineTable = m_pStorage->AllocateLineTable(ip);
    if (!m_lineTable) return FAX_NO_MEMORY;
    ip->line_table = m_lineTable;
    m_staging.assign(kStagingBytes, 0);
    m_nStaged = 0;
    m_nRowBefore = 0;
    m_nStrip = 0;
    m_nStrips = m_pDir->strips;
    m_bNewStrip = true;
    m_nLineIndex = 0;
    m_bWholeStrip = m_pDir->wholeStrip != 0;
    // Read in the file's fill order, as the Group 4 decoder does; the bits are otherwise garbage.
    m_bReverse = m_pDir->tf[TS_FILL_ORDER].present && m_pDir->tf[TS_FILL_ORDER].Tword[0] == 2;
    m_bInvert = BlackIsZero(m_pDir);
    m_bRowStaged = false;
    m_nWindowStart = m_nWindowEnd = 0;
    if (m_bWholeStrip) {
        uint32_t largest = 0;
        if (GtMaxTLong(TS_STRIP_BYTE_COUNTS, &largest, m_pDir) != 0 || largest > 65534) {
            Status(("GtMaxTLong err, " + std::to_string(largest)).c_str());
            return FAX_READ_ERROR;
        }
        try {
            m_stripData.assign(size_t(largest) + kHuffmanPadding, 0);
        } catch (const std::bad_alloc&) {
            Status("Insufficient memory");
            return FAX_NO_STRIP_BUFFER;
        }
    } else {
        if (!m_pDir->tf[TS_STRIP_BYTE_COUNTS].present) {
            Status("No byte count in tiff");
            return FAX_READ_ERROR;
        }
        m_stripData.assign(2048, 0);
    }
    m_nBase = m_pStorage->Feb()->seek_FEB(ip->lines, -2);
    m_lineTable[0] = int32_t(m_nBase);
    return FAX_OK;
}

void CFax::ReverseIfNeeded(uint8_t* data, uint32_t count) const {
    if (!m_bReverse) return;
    const uint8_t* rev = Tables().reverse;
    for (uint32_t i = 0; i < count; ++i) data[i] = rev[data[i]];
}

bool CFax::EndHuffmanRow(IMAGE_POINTER* ip) {
    if (m_nLineIndex < ip->line_count) m_lineTable[++m_nLineIndex] = int32_t(m_nBase + int64_t(m_nStaged));
    ++ip->lines_done;
    ++m_nRowsDone;
    m_nRowBefore = 0;
    m_nState = 0;
    m_nColumn = 0;
    m_nRunTotal = 0;
    m_bRowStarted = false;
    m_bRowStaged = false;
    return true;
}

bool CFax::FeedHuffman(IMAGE_POINTER* ip, const uint8_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (m_nRowsDone >= m_nStripRows || ip->lines_done >= m_nHeight) return true;
        uint8_t byte = data[i];
        for (int half = 0; half < 2; ++half) {
            const uint8_t* e = kMhStateTable[m_nState][half ? (byte & 15) : (byte >> 4)];
            m_nState = e[2];
            bool rowEnded = false;
            for (int k = 0; k < 2; ++k) {
                uint8_t code = e[k];
                if (code >= MH_NO_CODE) continue;
                if (code < 64) {
                    m_nColumn += m_nRunTotal + code;
                    m_nRunTotal = 0;
                    if (!StageHuffmanChange(ip, uint16_t(std::min(m_nColumn, m_nWidth)))) return false;
                    m_bRowStarted = true;
                    if (m_nColumn >= m_nWidth) {
                        if (!EndHuffmanRow(ip)) return false;
                        rowEnded = true;
                        break;
                    }
                } else {
                    m_nRunTotal += kMhRunTable[code];
                    m_bRowStarted = true;
                }
            }
            if (rowEnded) break;  // rows start on byte boundaries
        }
    }
    return true;
}

// As FeedHuffman on a whole strip (the kHuffmanPadding bytes after it free to overwrite), a code at a time:
// a 12-bit (white) or 13-bit (black) look-up gives each code and its length. As the nibble table does, a
// pattern that begins no code drops the rest of its nibble and starts white again, and a code cut off by
// the strip's end is never taken.
bool CFax::FeedHuffmanRuns(IMAGE_POINTER* ip, uint8_t* data, uint32_t count) {
    std::memset(data + count, 0, kHuffmanPadding);
    const G4Tables& t = Tables();
    const uint64_t total = uint64_t(count) * 8;
    const uint8_t* next = data;
    uint64_t acc = 0;  // the next bits, the first in the most significant place
    int bits = 0;
    uint64_t pos = 0;  // bits of the strip taken
    int colour = 0;
    auto skip = [&](int n) {
        acc <<= n;
        bits -= n;
        pos += uint64_t(n);
    };
    // Past the strip the padding gives zero bits; the bits below the count are those of the next byte,
    // which the next refill ORs in again.
    auto refill = [&] {
        uint64_t w;
        std::memcpy(&w, next, 8);
        acc |= __builtin_bswap64(w) >> bits;
        next += (63 - bits) >> 3;
        bits |= 56;
    };
    // The colours' tables by the colour, so that choosing one takes no branch.
    const RunEntry* const tables[2] = {t.white, t.black};
    int32_t column = m_nColumn, pending = m_nRunTotal;
    auto keep = [&] {
        m_nColumn = column;
        m_nRunTotal = pending;
    };
    bool rowsLeft = m_nRowsDone < m_nStripRows && ip->lines_done < m_nHeight;
    while (rowsLeft && pos < total) {
        if (bits < 16) refill();
        const RunEntry& e = tables[colour][acc >> (52 - colour)];
        if (e.kind == RUN_TERMINATING) {
            if (pos + e.length > total) break;
            skip(e.length);
            column += pending + e.run;
            pending = 0;
            m_bRowStarted = true;
            if (!StageHuffmanChange(ip, uint16_t(std::min(column, m_nWidth)))) {
                keep();
                return false;
            }
            colour ^= 1;
            if (column >= m_nWidth) {
                keep();
                if (!EndHuffmanRow(ip)) return false;
                column = pending = 0;
                colour = 0;
                if (bits < 8) refill();
                skip(int(((pos + 7) & ~uint64_t(7)) - pos));  // rows start on byte boundaries
                rowsLeft = m_nRowsDone < m_nStripRows && ip->lines_done < m_nHeight;
            }
        } else if (e.kind == RUN_MAKEUP) {
            if (pos + e.length > total) break;
            skip(e.length);
            pending += e.run;
            m_bRowStarted = true;
        } else if (e.kind == RUN_EOL) {
            if (pos + e.length > total) break;
            skip(e.length);
            colour = 0;
        } else {
            const uint64_t dead = pos + e.run;  // the bit after the one that ends every code
            if (dead > total) break;
            const uint64_t nibbleEnd = ((dead - 1) | 3) + 1;
            skip(int(std::min<uint64_t>(nibbleEnd, total) - pos));
            colour = 0;
        }
    }
    keep();
    return true;
}

bool CFax::FinishHuffmanStrip(IMAGE_POINTER* ip) {
    // A strip whose codes end early keeps its place: the missing rows are white, so later strips stay put.
    while (m_nRowsDone < m_nStripRows && ip->lines_done < m_nHeight) {
        if (!StageHuffman(ip, uint16_t(m_nWidth))) return false;
        if (!EndHuffmanRow(ip)) return false;
    }
    ++m_nStrip;
    m_bNewStrip = true;
    return true;
}

int CFax::DecodeHuffmanStrip(IMAGE_POINTER* ip) {
    m_pStorage->CheckMemory();
    if (!m_pDir || m_nStrip >= m_nStrips) return FAX_DONE;
    if (m_bNewStrip) {
        m_nStripOffset = TiffFieldValue(m_pDir->tf[TS_STRIP_OFFSETS], m_nStrip);
        m_nStripBytes = TiffFieldValue(m_pDir->tf[TS_STRIP_BYTE_COUNTS], m_nStrip);
        m_nStripRows = StripRows(m_nStrip);
        m_nRowsDone = 0;
        m_nPiece = 0;
        m_nState = 0;
        m_nColumn = 0;
        m_nRunTotal = 0;
        m_bRowStarted = false;
        m_bRowStaged = false;
        m_bNewStrip = false;
    }
    bool stripEnded;
    if (m_bWholeStrip) {
        if (!ReadWholeStrip(m_nStripOffset, m_nStripBytes)) {
            Status("GtData error");
            return FAX_READ_ERROR;
        }
        ReverseIfNeeded(m_stripData.data(), m_nStripBytes);
        const bool fed = m_bHuffmanRuns ? FeedHuffmanRuns(ip, m_stripData.data(), m_nStripBytes)
                                        : FeedHuffman(ip, m_stripData.data(), m_nStripBytes);
        if (!fed) return FAX_NO_MEMORY;
        stripEnded = true;
    } else if (m_bHuffmanRuns && m_nStripBytes <= kLargestWholeRead &&
               int64_t(m_nStripOffset) + m_nStripBytes <= m_pDir->file->Size()) {
        // A strip read in pieces otherwise (its rows take more than 65535 bytes, a page in one strip say),
        // lying wholly inside the file: read at once and decoded a code at a time, as the pieces would be.
        try {
            if (m_stripData.size() < size_t(m_nStripBytes) + kHuffmanPadding)
                m_stripData.resize(size_t(m_nStripBytes) + kHuffmanPadding);
        } catch (const std::bad_alloc&) {
            Status("Insufficient memory");
            return FAX_NO_MEMORY;
        }
        if (GtData(m_nStripOffset, m_nStripBytes, TT_BYTE, m_stripData.data(), m_pDir) != 0) {
            Status("GtData error");
            return FAX_READ_ERROR;
        }
        ReverseIfNeeded(m_stripData.data(), m_nStripBytes);
        if (!FeedHuffmanRuns(ip, m_stripData.data(), m_nStripBytes)) return FAX_NO_MEMORY;
        stripEnded = true;
    } else {
        uint64_t done = uint64_t(m_nPiece) * 2048;
        uint32_t n = done >= m_nStripBytes ? 0 : uint32_t(std::min<uint64_t>(2048, m_nStripBytes - done));
        if (n > 0 && GtData(uint32_t(m_nStripOffset + done), n, TT_BYTE, m_stripData.data(), m_pDir) != 0) {
            Status("GtData error");
            return FAX_READ_ERROR;
        }
        ++m_nPiece;
        ReverseIfNeeded(m_stripData.data(), n);
        if (!FeedHuffman(ip, m_stripData.data(), n)) return FAX_NO_MEMORY;
        stripEnded = done + n >= m_nStripBytes || m_nRowsDone >= m_nStripRows || ip->lines_done >= m_nHeight;
    }
    if (stripEnded && !FinishHuffmanStrip(ip)) return FAX_NO_MEMORY;
    if (m_nStrip < m_nStrips && ip->lines_done < m_nHeight) return FAX_OK;
    if (!FlushCodes(ip)) return FAX_NO_MEMORY;
    m_stripData.clear();
    return FAX_DONE;
}

bool CFax::ReadWholeStrip(uint32_t offset, uint32_t count) {
    if (size_t(count) + kHuffmanPadding > m_stripData.size()) return false;
    if (count == 0) return true;
    CImageSource* file = m_pDir->file;
    const int64_t end = int64_t(offset) + count;
    if (end > file->Size()) return false;
    // Strips of a few rows are small and usually follow one another: one read serves many of them.
    if (int64_t(offset) < m_nWindowStart || end > m_nWindowEnd) {
        const int64_t want = std::min<int64_t>(std::max<int64_t>(kStripWindow, count), file->Size() - offset);
        m_nWindowStart = m_nWindowEnd = 0;
        m_window.resize(size_t(want));
        if (!file->ReadAt(offset, m_window.data(), want)) return false;
        m_nWindowStart = offset;
        m_nWindowEnd = offset + want;
    }
    std::memcpy(m_stripData.data(), m_window.data() + (offset - m_nWindowStart), count);
    file->Seek(end);
    return true;
}

void CFax::EndHuffman() {
    m_window.clear();
    m_window.shrink_to_fit();
    m_nWindowStart = m_nWindowEnd = 0;
    m_staging.clear();
    m_staging.shrink_to_fit();
    m_stripData.clear();
    m_stripData.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------------------
// Group 4

int CFax::BeginGroup4(IMAGE_POINTER* ip) {
    m_pDir = ip->tiff_info;
    m_bReverse = false;
    if (m_pDir) {
        m_bReverse = m_pDir->tf[TS_FILL_ORDER].present && m_pDir->tf[TS_FILL_ORDER].Tword[0] == 2;
        if (m_pDir->tf[TS_COMPRESSION].Tword[0] != 4) {
            Status("Support for this variation of TIFF needs to be worked on.");
            return FAX_UNSUPPORTED;
        }
        m_pSource = m_pDir->file;
        m_nStrips = m_pDir->strips;
        m_bInvert = BlackIsZero(m_pDir);
    } else {
        m_bInvert = false;
        m_pSource = m_pCalsSource;
        m_nStrips = 1;
    }
    if (!m_pSource) return FAX_READ_ERROR;
    m_nWidth = ip->width;
    m_nHeight = ip->line_count;
    if (m_nWidth <= 0 || m_nWidth > MAX_LINE_WIDTH || m_nHeight <= 0 || m_nStrips == 0) return FAX_BAD_DATA;
    try {
        m_cur.assign(FAX_LINE_ENTRIES + 2 * kSentinels, 0);
        m_ref.assign(FAX_LINE_ENTRIES + 2 * kSentinels, 0);
        m_staging.assign(kStagingBytes, 0);
        m_readBuffer.assign(kReadBlock, 0);
    } catch (const std::bad_alloc&) {
        return FAX_NO_MEMORY;
    }
    m_nStaged = 0;
    m_nStrip = 0;
    m_nLineIndex = 0;
    m_bOverflow = false;
    m_pTables = &Tables();
    int64_t calsStart = m_pDir ? 0 : m_pSource->Tell();
    if (!m_pDir) m_nStripLeft = m_pSource->Size() - calsStart;
    int rc = StartGroup4Strip(ip);
    if (rc != FAX_OK) return rc;
    m_lineTable = m_pStorage->AllocateLineTable(ip);
    if (!m_lineTable) return FAX_NO_MEMORY;
    ip->line_table = m_lineTable;
    m_nBase = m_pStorage->Feb()->seek_FEB(ip->lines, -2);
    m_lineTable[0] = int32_t(m_nBase);
    return FAX_OK;
}

int CFax::StartGroup4Strip(IMAGE_POINTER* /*ip*/) {
    if (m_pDir) {
        uint32_t offset = TiffFieldValue(m_pDir->tf[TS_STRIP_OFFSETS], m_nStrip);
        if (!m_pSource->Seek(offset)) {
            Status("GtData error");
            return FAX_READ_ERROR;
        }
        int64_t rest = m_pSource->Size() - offset;
        if (m_pDir->tf[TS_STRIP_BYTE_COUNTS].present)
            rest = std::min<int64_t>(rest, TiffFieldValue(m_pDir->tf[TS_STRIP_BYTE_COUNTS], m_nStrip));
        m_nStripLeft = rest;
    }
    m_pNext = m_pEnd = nullptr;
    m_acc = 0;
    m_nBits = 0;
    m_bDataEnd = false;
    m_nColour = 0;
    m_a0 = 0;
    m_ref[0] = 0;
    for (int i = 1; i <= 1 + kSentinels; ++i) m_ref[size_t(i)] = uint16_t(m_nWidth);
    m_cur[0] = 0;
    m_nEntries = 0;
    m_nB1Index = 1;
    m_bUncompressed = false;
    m_nPendingRun = 0;
    m_nCarryWhite = 0;
    m_nCarryBlack = 0;
    m_nRowsDone = 0;
    m_nRefEntries = 1;
    return FAX_OK;
}

int CFax::ReadNextBlock() {
    m_pStorage->CheckMemory();
    int64_t want = std::min<int64_t>(kReadBlock, m_nStripLeft);
    int64_t got = want > 0 ? m_pSource->Read(m_readBuffer.data(), want) : 0;
    m_nStripLeft -= got;
    if (got > 0 && m_bReverse) {
        const uint8_t* rev = Tables().reverse;
        for (int64_t i = 0; i < got; ++i) m_readBuffer[size_t(i)] = rev[m_readBuffer[size_t(i)]];
    }
    m_pNext = m_readBuffer.data();
    m_pEnd = m_pNext + got;
    return int(got);
}

bool CFax::Refill() {
    while (m_nBits <= 56) {
        if (m_pNext == m_pEnd && ReadNextBlock() <= 0) {
            m_bDataEnd = true;
            return false;
        }
        if (m_pEnd - m_pNext >= 8) {
            uint64_t w;
            std::memcpy(&w, m_pNext, 8);
            w = __builtin_bswap64(w);
            int take = (64 - m_nBits) >> 3;
            int filled = m_nBits + 8 * take;
            uint64_t keep = filled >= 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> filled);
            m_acc |= (w >> m_nBits) & keep;
            m_nBits = filled;
            m_pNext += take;
        } else {
            m_acc |= uint64_t(*m_pNext++) << (56 - m_nBits);
            m_nBits += 8;
        }
    }
    return true;
}

__attribute__((always_inline)) inline bool CFax::Push(int32_t value) {
    if (m_nEntries >= FAX_LINE_ENTRIES - 2) {
        m_bOverflow = true;
        return false;
    }
    // Damaged data never yields positions beyond the width or going backwards.
    int32_t last = m_nEntries ? m_cur[size_t(m_nEntries)] : 0;
    if (value > m_nWidth) value = m_nWidth;
    if (value < last) value = last;
    m_cur[size_t(++m_nEntries)] = uint16_t(value);
    return true;
}

void CFax::AddUncompressedRun(int32_t white, int32_t black) {
    const int32_t counts[2] = {white, black};
    for (int c = 0; c < 2; ++c) {
        int32_t n = counts[c];
        if (n == 0) continue;
        if (m_a0 >= m_nWidth) {
            // The line is full: the rest goes to the start of the next line.
            (c ? m_nCarryBlack : m_nCarryWhite) += n;
            continue;
        }
        if (c != m_nColour) {
            m_a0 += m_nPendingRun;
            m_nPendingRun = 0;
            Push(m_a0);
            m_nColour = c;
        }
        m_nPendingRun += n;
        if (m_a0 + m_nPendingRun >= m_nWidth) {
            int32_t excess = m_a0 + m_nPendingRun - m_nWidth;
            m_nPendingRun = 0;
            m_a0 = m_nWidth;
            Push(m_a0);
            (c ? m_nCarryBlack : m_nCarryWhite) += excess;
        }
    }
}

int CFax::DecodeUncompressed(IMAGE_POINTER* /*ip*/) {
    if (m_nCarryWhite || m_nCarryBlack) {
        int32_t w = m_nCarryWhite, b = m_nCarryBlack;
        m_nCarryWhite = m_nCarryBlack = 0;
        AddUncompressedRun(w, b);
    }
    while (m_a0 < m_nWidth) {
        if (m_nBits < 16) Refill();
        int zeros = m_acc ? __builtin_clzll(m_acc) : 64;
        if (zeros <= 4) {
            if (zeros + 1 > m_nBits) return FAX_DONE;
            m_acc <<= zeros + 1;
            m_nBits -= zeros + 1;
            AddUncompressedRun(zeros, 1);
        } else if (zeros == 5) {
            if (6 > m_nBits) return FAX_DONE;
            m_acc <<= 6;
            m_nBits -= 6;
            AddUncompressedRun(5, 0);
        } else if (zeros <= 10) {
            // Exit: 6 + k zeros, a one, then the colour of the next run.
            int length = zeros + 2;
            if (length > m_nBits) return FAX_DONE;
            int colour = int((m_acc >> (63 - (zeros + 1))) & 1);
            m_acc <<= length;
            m_nBits -= length;
            AddUncompressedRun(zeros - 6, 0);
            m_bUncompressed = false;
            if (m_a0 < m_nWidth) {
                m_a0 += m_nPendingRun;
                m_nPendingRun = 0;
                if (m_a0 >= m_nWidth) {
                    Push(m_nWidth);
                } else if (colour != m_nColour) {
                    Push(m_a0);
                    m_nColour = colour;
                }
            }
            // b1 again follows the colour: odd entries start black runs.
            int32_t i = m_nColour == 0 ? 1 : 2;
            while (m_nEntries > 0 && i < m_nRefEntries + 2 && m_ref[size_t(i)] <= m_a0 &&
                   m_ref[size_t(i)] < m_nWidth)
                i += 2;
            m_nB1Index = i;
            return FAX_OK;
        } else {
            return m_bDataEnd && m_nBits < 12 ? FAX_DONE : FAX_BAD_DATA;
        }
    }
    if (m_bOverflow) return FAX_BAD_DATA;
    return FAX_OK;
}

bool CFax::StageLine(IMAGE_POINTER* ip, bool invert) {
    const uint16_t* entries = m_cur.data() + 1;
    int32_t left = m_nEntries;
    if (!RoomForCodes(ip, (size_t(std::max(left, 0)) + 1) * LINE_CODE_MAX_BYTES)) return false;
    // Swapping the colours of a line drops or adds its leading 0; the line itself stays the reference.
    if (invert && left > 0 && entries[0] == 0) {
        ++entries;
        --left;
    } else if (invert) {
        m_staging[m_nStaged++] = 0;  // a distance of 0 from the line's start
    }
    if (left > 0) m_nStaged += EncodeLine(entries, size_t(left), m_staging.data() + m_nStaged);
    return true;
}

int CFax::EndGroup4Line(IMAGE_POINTER* ip, bool decoded) {
    if (m_nEntries == 0 || m_cur[size_t(m_nEntries)] < m_nWidth) {
        if (!Push(m_nWidth)) return FAX_BAD_DATA;
    }
    if (!StageLine(ip, m_bInvert && decoded)) return FAX_NO_MEMORY;
    if (m_nLineIndex < ip->line_count) m_lineTable[++m_nLineIndex] = int32_t(m_nBase + int64_t(m_nStaged));
    ++ip->lines_done;
    ++m_nRowsDone;
    for (int i = 1; i <= kSentinels; ++i) m_cur[size_t(m_nEntries + i)] = uint16_t(m_nWidth);
    m_nRefEntries = m_nEntries;
    std::swap(m_cur, m_ref);
    m_nEntries = 0;
    m_nB1Index = 1;
    m_a0 = 0;
    m_nColour = 0;
    return FAX_OK;
}

int CFax::DecodeGroup4(IMAGE_POINTER* ip) {
    const ModeEntry* modes = Tables().modes;
    int rc = FAX_OK;
    for (;;) {
        if (ip->lines_done >= m_nHeight) break;
        if (m_nRowsDone >= StripRows(m_nStrip)) {
            if (m_nStrip + 1 >= m_nStrips) break;
            ++m_nStrip;
            rc = StartGroup4Strip(ip);
            if (rc != FAX_OK) break;
            continue;
        }
        if (m_bUncompressed) {
            rc = DecodeUncompressed(ip);
            if (rc != FAX_OK) break;
        }
        // The line's state lives in locals so that it stays in registers; the members are brought up to
        // date around the rare calls that use them.
        bool endOfData = false;
        const uint16_t* ref = m_ref.data();
        uint16_t* cur = m_cur.data();
        const G4Tables& t = *static_cast<const G4Tables*>(m_pTables);
        const int32_t width = m_nWidth;
        const int32_t limit = m_nRefEntries + 2;
        const bool v0Strings = m_bV0Strings;
        uint64_t acc = m_acc;
        int bits = m_nBits;
        const uint8_t* next = m_pNext;
        int32_t a0 = m_a0;
        int32_t b1i = m_nB1Index;
        int colour = m_nColour;
        int32_t entries = m_nEntries;
        int32_t last = entries ? cur[size_t(entries)] : 0;  // the line's last position
        auto store = [&] {
            m_acc = acc;
            m_nBits = bits;
            m_pNext = next;
            m_a0 = a0;
            m_nB1Index = b1i;
            m_nColour = colour;
            m_nEntries = entries;
        };
        auto load = [&] {
            acc = m_acc;
            bits = m_nBits;
            next = m_pNext;
            a0 = m_a0;
            b1i = m_nB1Index;
            colour = m_nColour;
            entries = m_nEntries;
            last = entries ? cur[size_t(entries)] : 0;
        };
        // As Refill, whose first step this is when eight bytes are at hand (called below 32 bits only).
        auto refill = [&] {
            if (m_pEnd - next >= 8) {
                uint64_t w;
                std::memcpy(&w, next, 8);
                w = __builtin_bswap64(w);
                const int take = (64 - bits) >> 3;
                const int filled = bits + 8 * take;
                const uint64_t keep = filled >= 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> filled);
                acc |= (w >> bits) & keep;
                bits = filled;
                next += take;
            } else {
                store();
                Refill();
                load();
            }
        };
        // As Push.
        auto push = [&](int32_t value) {
            if (entries >= FAX_LINE_ENTRIES - 2) {
                m_bOverflow = true;
                return false;
            }
            if (value > width) value = width;
            if (value < last) value = last;
            last = value;
            cur[size_t(++entries)] = uint16_t(value);
            return true;
        };
        // As ReadRun.
        auto readRun = [&](int c, int32_t* run) {
            int32_t total = 0;
            for (;;) {
                if (bits < 16) refill();
                const RunEntry& e = c ? t.black[acc >> 51] : t.white[acc >> 52];
                if (e.length == 0) return m_bDataEnd && bits < 13 ? FAX_DONE : FAX_BAD_DATA;
                if (e.length > bits) return FAX_DONE;
                acc <<= e.length;
                bits -= e.length;
                if (e.kind == RUN_EOL) continue;
                total += e.run;
                if (total > 2 * MAX_LINE_WIDTH) return FAX_BAD_DATA;
                if (e.kind == RUN_TERMINATING) {
                    *run = total;
                    return FAX_OK;
                }
            }
        };
        while (a0 < width) {
            if (bits < 32) refill();
            if (b1i > limit) b1i = limit - ((limit - b1i) & 1);
            if (b1i < 1) b1i = 1;
            int32_t b1 = ref[size_t(b1i)];
            // b1 lies beyond a0 once the line holds runs; before that a0 is the imaginary white start, and
            // a line whose first runs are empty (it starts black) takes b1 at 0 as it stands. The reference
            // line ends in the width, so b1 never passes its end.
            while (entries > 0 && a0 >= b1 && b1 < width) {
                b1i += 2;
                b1 = ref[size_t(b1i)];
            }
            if ((acc >> 61) == 7 && bits > 2 && v0Strings) {
                // A string of three or more V0 codes (a 1 bit each) copies changes of the reference line
                // one after another, without a look-up; a change that the general path would step over
                // ends it.
                const int n = std::min({std::countl_one(acc), bits, 63});  // the reservoir may hold 64 bits
                int done = 0;
                for (;;) {
                    a0 = b1;
                    if (!push(a0)) break;
                    ++b1i;
                    if (++done == n || a0 >= width) break;
                    b1 = ref[size_t(b1i)];
                    if (b1 <= a0) break;
                }
                acc <<= done;
                bits -= done;
                colour ^= done & 1;
                if (m_bOverflow) {
                    rc = FAX_BAD_DATA;
                    break;
                }
                continue;
            }
            const ModeEntry e = modes[acc >> 57];
            if (e.length > bits) {
                rc = FAX_DONE;
                break;
            }
            acc <<= e.length;
            bits -= e.length;
            if (e.mode == M_VERTICAL) {
                // The common case, without a branch on which of the seven it is: b1 moves on to the next
                // change, or back to the one before when a1 lies left of it (VL2, VL3 only).
                a0 = b1 + e.delta;
                colour ^= 1;
                if (!push(a0)) {
                    rc = FAX_BAD_DATA;
                    break;
                }
                if (__builtin_expect(e.delta < -1, 0) && b1i > 1 && a0 < ref[size_t(b1i - 1)])
                    --b1i;
                else
                    ++b1i;
                continue;
            }
            switch (e.mode) {
                case M_HORIZONTAL: {
                    int32_t first = 0, second = 0;
                    rc = readRun(colour, &first);
                    if (rc != FAX_OK) break;
                    rc = readRun(colour ^ 1, &second);
                    if (rc != FAX_OK) break;
                    const int32_t a1 = a0 + first;
                    const int32_t a2 = a1 + second;
                    a0 = a2;
                    if (!push(a1) || !push(a2)) {
                        rc = FAX_BAD_DATA;
                        break;
                    }
                    while (b1i < limit && ref[size_t(b1i)] < a0) b1i += 2;
                    break;
                }
                case M_PASS: {
                    a0 = ref[size_t(b1i + 1)];
                    b1i += 2;
                    break;
                }
                case M_EXT: {
                    if (bits < 3) refill();
                    if (bits < 3) {
                        rc = FAX_DONE;
                        break;
                    }
                    if ((acc >> 61) != 7) {
                        rc = FAX_BAD_DATA;
                        break;
                    }
                    acc <<= 3;
                    bits -= 3;
                    m_nPendingRun = 0;
                    m_bUncompressed = true;
                    store();
                    rc = DecodeUncompressed(ip);
                    load();
                    break;
                }
                case M_EOFB:
                    endOfData = true;
                    break;
                default:
                    rc = FAX_BAD_DATA;
                    break;
            }
            if (rc != FAX_OK || endOfData) break;
            if (m_bUncompressed) {
                // The line ended inside the uncompressed mode; the mode goes on on the next line.
                break;
            }
        }
        store();
        if (rc != FAX_OK) break;
        if (endOfData) {
            if (m_nStrip + 1 >= m_nStrips) break;
            // An early end of one strip keeps later strips in place: its missing rows are white.
            while (m_nRowsDone < StripRows(m_nStrip) && ip->lines_done < m_nHeight) {
                m_nEntries = 0;
                if ((rc = EndGroup4Line(ip, false)) != FAX_OK) break;
            }
            if (rc != FAX_OK) break;
            continue;
        }
        rc = EndGroup4Line(ip, true);
        if (rc != FAX_OK) break;
    }
    if (m_bOverflow) rc = FAX_BAD_DATA;
    if (!FlushCodes(ip) && rc == FAX_OK) rc = FAX_NO_MEMORY;
    return rc;
}

void CFax::EndGroup4(IMAGE_POINTER* ip) {
    if (ip && ip->lines_done < ip->line_count) ip->line_count = ip->lines_done;
    m_cur = {};
    m_ref = {};
    m_staging = {};
    m_readBuffer = {};
}
