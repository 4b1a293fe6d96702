#include "imaging/decoders/Dib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

namespace {
// Offsets in the information header.
constexpr int kSize = 0, kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kCompression = 16,
              kSizeImage = 20, kClrUsed = 32;

uint32_t Read32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
int EntriesForBitCount(int bits, int previous) {
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        case 16:
        case 24:
        case 32:
            return 0;
        default:
            return previous;
    }
}
}  // namespace

CDib::CDib(int width, int height, int bitCount) {
    const int entries = EntriesForBitCount(bitCount, 0);
    m_ownedHeader.assign(static_cast<size_t>(kInfoHeaderSize + 4 * entries), 0);
    m_pHeader = m_ownedHeader.data();
    m_nHeaderBytes = m_ownedHeader.size();
    SetHeaderField(kSize, kInfoHeaderSize);
    SetHeaderField(kWidth, static_cast<uint32_t>(width));
    SetHeaderField(kHeight, static_cast<uint32_t>(height));
    Put16(m_ownedHeader.data() + kPlanes, 1);
    Put16(m_ownedHeader.data() + kBitCount, static_cast<uint16_t>(bitCount));
    SetHeaderField(kClrUsed, static_cast<uint32_t>(entries));
    SetColorTableSize();
    ComputeImageSize();
}

uint32_t CDib::HeaderField(int offset) const {
    return m_pHeader ? Read32(m_pHeader + offset) : 0;
}
void CDib::SetHeaderField(int offset, uint32_t value) {
    if (!m_ownedHeader.empty() && m_pHeader == m_ownedHeader.data())
        Put32(m_ownedHeader.data() + offset, value);
}

int CDib::GetWidth() const {
    return static_cast<int32_t>(HeaderField(kWidth));
}
int CDib::GetHeight() const {
    return static_cast<int32_t>(HeaderField(kHeight));
}
int CDib::GetBitCount() const {
    return m_pHeader ? Read16(m_pHeader + kBitCount) : 0;
}
int CDib::GetCompression() const {
    return static_cast<int>(HeaderField(kCompression));
}

int CDib::GetRowBytes() const {
    const long long bits = static_cast<long long>(GetBitCount()) * std::abs(GetWidth());
    return static_cast<int>(((bits + 31) / 32) * 4);
}

bool CDib::Fail(const char* message) {
    m_strLastError = message;
    return false;
}

void CDib::SetColorTableSize() {
    const uint32_t used = HeaderField(kClrUsed);
    if (m_pHeader && used != 0)
        m_nColorTableEntries = static_cast<int>(used);
    else
        m_nColorTableEntries = EntriesForBitCount(GetBitCount(), m_nColorTableEntries);
}

bool CDib::ComputeImageSize() {
    if (!m_pHeader || HeaderField(kSize) != kInfoHeaderSize) return false;
    const uint32_t stated = HeaderField(kSizeImage);
    m_nImageSize =
        stated ? stated : static_cast<size_t>(GetRowBytes()) * static_cast<size_t>(std::abs(GetHeight()));
    return true;
}

void CDib::Clear() {
    m_ownedHeader.clear();
    m_ownedBits.clear();
    delete[] m_pAttached;
    m_pAttached = nullptr;
    m_pHeader = nullptr;
    m_pBits = nullptr;
    m_nHeaderBytes = 0;
    m_nImageSize = 0;
    m_nColorTableEntries = 0;
    m_palette.clear();
}

bool CDib::ReadBitmapFile(std::istream& in) {
    Clear();
    uint8_t file[kFileHeaderSize];
    if (!in.read(reinterpret_cast<char*>(file), kFileHeaderSize) || file[0] != 'B' || file[1] != 'M')
        return Fail("Read error");
    const uint32_t offset = Read32(file + 10);
    // The header and colour table lie between the file header and the bits; a 256-entry table is the most.
    if (offset < kFileHeaderSize + kInfoHeaderSize || offset > kFileHeaderSize + kInfoHeaderSize + 4 * 65536)
        return Fail("Read error");
    m_ownedHeader.resize(offset - kFileHeaderSize);
    if (!in.read(reinterpret_cast<char*>(m_ownedHeader.data()),
                 static_cast<std::streamsize>(m_ownedHeader.size()))) {
        Clear();
        return Fail("Read error");
    }
    m_pHeader = m_ownedHeader.data();
    m_nHeaderBytes = m_ownedHeader.size();
    if (!ComputeImageSize()) {
        Clear();
        return Fail("Read error");
    }
    SetColorTableSize();
    if (m_nColorTableEntries < 0 ||
        kInfoHeaderSize + 4 * static_cast<size_t>(m_nColorTableEntries) > m_nHeaderBytes ||
        m_nImageSize > (size_t(1) << 31)) {
        Clear();
        return Fail("Read error");
    }
    MakePalette();
    m_ownedBits.resize(m_nImageSize);
    if (!in.read(reinterpret_cast<char*>(m_ownedBits.data()), static_cast<std::streamsize>(m_nImageSize))) {
        Clear();
        return Fail("Read error");
    }
    m_pBits = m_ownedBits.data();
    return true;
}

bool CDib::ReadBitmapFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Clear();
        return Fail("Read error");
    }
    return ReadBitmapFile(in);
}

bool CDib::WriteBitmapFile(std::ostream& out) const {
    if (!m_pHeader || !m_pBits) {
        m_strLastError = "write error";
        return false;
    }
    const size_t table = 4 * static_cast<size_t>(m_nColorTableEntries);
    uint8_t file[kFileHeaderSize] = {'B', 'M'};
    Put32(file + 10, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + table));
    out.write(reinterpret_cast<const char*>(file), kFileHeaderSize);
    out.write(reinterpret_cast<const char*>(m_pHeader),
              static_cast<std::streamsize>(kInfoHeaderSize + table));
    out.write(reinterpret_cast<const char*>(m_pBits), static_cast<std::streamsize>(m_nImageSize));
    if (!out) {
        m_strLastError = "write error";
        return false;
    }
    return true;
}

bool CDib::WriteBitmapFile(const std::string& path) const {
    const std::string temp = path + ".tmp~";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !WriteBitmapFile(out) || !out.flush()) {
            out.close();
            std::remove(temp.c_str());
            m_strLastError = "write error";
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        m_strLastError = "write error";
        return false;
    }
    return true;
}

bool CDib::AttachMemory(const uint8_t* header, size_t bytes, bool owns) {
    Clear();
    if (!header || bytes < kInfoHeaderSize) {
        if (owns) delete[] header;
        return Fail("AttachMemory error");
    }
    if (owns) m_pAttached = header;
    m_pHeader = header;
    m_nHeaderBytes = bytes;
    if (!ComputeImageSize()) {
        Clear();
        return Fail("AttachMemory error");
    }
    SetColorTableSize();
    const size_t table = 4 * static_cast<size_t>(m_nColorTableEntries);
    if (kInfoHeaderSize + table + m_nImageSize > bytes) {
        Clear();
        return Fail("AttachMemory error");
    }
    m_pBits = header + kInfoHeaderSize + table;
    MakePalette();
    return true;
}

std::vector<CDib::Rgb> CDib::GetColorTable() const {
    std::vector<Rgb> table;
    for (int i = 0; m_pHeader && i < m_nColorTableEntries; ++i) {
        const uint8_t* q = m_pHeader + kInfoHeaderSize + 4 * i;  // stored blue, green, red, reserved
        table.push_back({q[2], q[1], q[0]});
    }
    return table;
}

void CDib::SetColorTableEntry(int index, Rgb c) {
    if (index < 0 || index >= m_nColorTableEntries || m_ownedHeader.empty() ||
        m_pHeader != m_ownedHeader.data())
        return;
    uint8_t* q = m_ownedHeader.data() + kInfoHeaderSize + 4 * index;
    q[0] = c.blue;
    q[1] = c.green;
    q[2] = c.red;
    q[3] = 0;
}

bool CDib::AllocateBits() {
    if (!m_pHeader || m_pBits) return false;
    m_ownedBits.assign(m_nImageSize, 0);
    m_pBits = m_ownedBits.data();
    return true;
}

bool CDib::MakePalette() {
    if (m_nColorTableEntries == 0) return false;
    m_palette = GetColorTable();
    return true;
}

bool CDib::MakeHalftonePalette() {
    if (m_nColorTableEntries != 0) return false;
    m_palette.clear();
    // Six levels of each primary: the cube a display without true colour dithers to.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                m_palette.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                     static_cast<uint8_t>(b * 51)});
    return true;
}
