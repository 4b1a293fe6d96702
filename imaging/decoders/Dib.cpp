/*
 * Loads, saves, maps, draws and recodes a bitmap held as an information header with its colour
 * table (m_pHeader) and pixel bits (m_pBits). Those pointers may lead into the object's own
 * vectors, a caller's block, an adopted block or a mapped file, and Clear lets go of whichever it
 * is. The loaders start with Clear, then derive m_nImageSize and m_nColorTableEntries from the
 * header, and the later copying and drawing rely on these two numbers. Code that replaces the
 * header has to derive them again. Pixel conversion and run-length coding go through Expand, which
 * yields plain uncompressed rows.
 */
#include "imaging/decoders/Dib.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Values are put together byte by byte because a header in a mapped file follows the 14-byte file
// header and so is not aligned to 4; it also makes the host's byte order irrelevant.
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
// An unlisted bit count leaves the entry count as it was; the constructor passes 0, so it gets no
// table.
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

// Builds only the header and a zeroed colour table. m_pBits stays null until AllocateBits or
// CreateDibSection supplies the bits, and both of them use the m_nImageSize computed here.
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
// Writes only into a header this object owns; for an attached or mapped header the call does
// nothing.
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

// Saturates at INT32_MAX instead of wrapping; ComputeImageSize works with the 64-bit value.
int CDib::GetRowBytes() const {
    const int64_t rowBytes = RowBytes64();
    return rowBytes > INT32_MAX ? INT32_MAX : static_cast<int>(rowBytes);
}

int64_t CDib::RowBytes64() const {
    const int64_t bits = int64_t(GetBitCount()) * std::abs(int64_t(GetWidth()));
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3, so 12 bytes. The width is widened before abs so that the lowest 32-bit value has a
    // positive counterpart.
    return ((bits + 31) / 32) * 4;
}

bool CDib::Fail(const char* message) {
    m_strLastError = message;
    return false;
}

// A count stated in the header wins over the one implied by the bit depth, so an 8-bit bitmap may
// have fewer than 256 entries.
void CDib::SetColorTableSize() {
    const uint32_t used = HeaderField(kClrUsed);
    if (m_pHeader && used != 0)
        m_nColorTableEntries = static_cast<int>(used);
    else
        m_nColorTableEntries = EntriesForBitCount(GetBitCount(), m_nColorTableEntries);
}

bool CDib::ComputeImageSize() {
    if (!m_pHeader || HeaderField(kSize) != kInfoHeaderSize) return false;
    const uint64_t stated = HeaderField(kSizeImage);
    // In 64 bits: a width and height that wrap in 32 would state a tiny image. Uncompressed rows take what
    // they take, whatever smaller size the header states, so drawing never reads past the bits.
    const uint64_t rows = uint64_t(RowBytes64()) * uint64_t(std::abs(int64_t(GetHeight())));
    // For 10 by 10 pixels at 24 bits a row takes 32 bytes and the image 320; an uncompressed
    // header that states 100 is raised to 320, while one that states 400 keeps 400. Compressed
    // data keeps its stated size, and a stated 0 falls back to the full rows. On failure
    // m_nImageSize is left as it was.
    uint64_t size = stated ? stated : rows;
    if (GetCompression() == 0 && size < rows) size = rows;
    if (size > uint64_t(DIB_MAX_IMAGE_BYTES)) return false;
    m_nImageSize = static_cast<size_t>(size);
    return true;
}

// Frees or unmaps whatever the pointers lead into, so nothing taken from m_pHeader or m_pBits may
// be used afterwards. m_strLastError is left alone.
void CDib::Clear() {
    UnmapFile();
    m_bSection = false;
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

// On success the stream stands at the first byte of the bits, m_pHeader and both sizes are set and
// m_pBits is still null; the caller brings in the bits. On failure the object is empty.
bool CDib::ReadHeaderAndTable(std::istream& in) {
    Clear();
    uint8_t file[kFileHeaderSize];
    if (!in.read(reinterpret_cast<char*>(file), kFileHeaderSize) || file[0] != 'B' || file[1] != 'M')
        return false;
    // The offset of the bits also fixes the size of what precedes them: 1078 for a full 8-bit
    // table is 14 + 40 + 1024, so 1064 bytes go into m_ownedHeader.
    const uint32_t offset = Read32(file + 10);
    // The header and colour table lie between the file header and the bits; a 256-entry table is the most.
    if (offset < kFileHeaderSize + kInfoHeaderSize || offset > kFileHeaderSize + kInfoHeaderSize + 4 * 65536)
        return false;
    m_ownedHeader.resize(offset - kFileHeaderSize);
    if (!in.read(reinterpret_cast<char*>(m_ownedHeader.data()),
                 static_cast<std::streamsize>(m_ownedHeader.size()))) {
        Clear();
        return false;
    }
    m_pHeader = m_ownedHeader.data();
    m_nHeaderBytes = m_ownedHeader.size();
    if (!ComputeImageSize()) {
        Clear();
        return false;
    }
    SetColorTableSize();
    // GetColorTable reads m_nColorTableEntries entries without checking them against the header
    // block, so the fit is settled here. A stated count above INT32_MAX shows up as a negative
    // one.
    if (m_nColorTableEntries < 0 ||
        kInfoHeaderSize + 4 * static_cast<size_t>(m_nColorTableEntries) > m_nHeaderBytes ||
        m_nImageSize > (size_t(1) << 31)) {
        Clear();
        return false;
    }
    // The header may promise more rows than the file holds: refuse that before the bits are allocated.
    const std::streampos here = in.tellg();
    // A stream that cannot report its position skips this check; a short source then shows up when
    // the caller reads the bits. Otherwise the position is put back before returning.
    if (here != std::streampos(-1)) {
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        in.seekg(here);
        if (end != std::streampos(-1) && static_cast<uint64_t>(end - here) < m_nImageSize) {
            Clear();
            return false;
        }
    }
    return true;
}

bool CDib::ReadBitmapFile(std::istream& in) {
    if (!ReadHeaderAndTable(in)) return Fail("Read error");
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

// The bits offset is recomputed, so header, table and bits are written back to back even if the
// source had a gap before its bits.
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
    // One check covers all three writes, as a stream that has failed stays failed.
    if (!out) {
        m_strLastError = "write error";
        return false;
    }
    return true;
}

bool CDib::WriteBitmapFile(const std::string& path) const {
    // The data goes to a neighbouring temporary file first, so a failed write leaves an existing
    // file at path as it was.
    const std::string temp = path + ".tmp~";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The flush forces buffered data out so that a late write error is noticed before the
        // rename.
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

// With owns set, the block must come from new[] and belongs to this object from the call on, even
// if the call fails. Otherwise the caller keeps it alive as long as the bitmap is attached. The
// old contents are released first, so header must not point into them.
bool CDib::AttachMemory(const uint8_t* header, size_t bytes, bool owns) {
    Clear();
    if (!header || bytes < kInfoHeaderSize) {
        if (owns) delete[] header;
        return Fail("AttachMemory error");
    }
    // Recorded before the checks below, so that the Clear on a failing path also frees an adopted
    // block.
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
    // The bits are taken to follow the colour table directly: with 256 entries they start 40 +
    // 1024 = 1064 bytes into the block.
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

// Changes only an owned header's table and not m_palette; MakePalette has to run again before
// RealizeDibPalette passes on the new colour.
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

// Refuses when bits are already present, so existing pixels are not replaced by zeros.
bool CDib::AllocateBits() {
    if (!m_pHeader || m_pBits) return false;
    m_ownedBits.assign(m_nImageSize, 0);
    m_pBits = m_ownedBits.data();
    return true;
}

// Without a colour table it returns false and leaves m_palette as it is; MakeHalftonePalette
// handles that case.
bool CDib::MakePalette() {
    if (m_nColorTableEntries == 0) return false;
    m_palette = GetColorTable();
    return true;
}

// Gives 6 * 6 * 6 = 216 entries; a step of 51 takes each primary from 0 to 5 * 51 = 255.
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

// Returns null for memory attached by a caller, which is read-only here. For a mapped file, writes
// through the pointer change the file itself, since the mapping is shared.
uint8_t* CDib::GetBitsForWriting() {
    if (!m_ownedBits.empty() && m_pBits == m_ownedBits.data()) return m_ownedBits.data();
    // Bits inside a mapped file lie in a mapping this object opened for writing.
    if (m_pMapped && m_pBits) return const_cast<uint8_t*>(m_pBits);
    return nullptr;
}

bool CDib::Serialize(std::iostream& archive, bool storing) {
    archive.flush();
    return storing ? WriteBitmapFile(archive) : ReadBitmapFile(archive);
}

// Accepts uncompressed data only, because the stream's bytes go straight into the section memory
// as pixels. CreateDibSection needs the header in place and m_pBits null, which is the state
// ReadHeaderAndTable leaves.
bool CDib::ReadSection(std::istream& in, IDibDevice* device) {
    if (!ReadHeaderAndTable(in) || (GetCompression() != BI_RGB && GetCompression() != BI_BITFIELDS)) {
        Clear();
        return Fail("ReadSection error");
    }
    MakePalette();
    RealizeDibPalette(device, false);
    if (!CreateDibSection(device) ||
        !in.read(reinterpret_cast<char*>(m_ownedBits.data()), static_cast<std::streamsize>(m_nImageSize))) {
        Clear();
        return Fail("ReadSection error");
    }
    return true;
}

bool CDib::ReadSection(const std::string& path, IDibDevice* device) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Clear();
        return Fail("ReadSection error");
    }
    return ReadSection(in, device);
}

// Leaves m_pHeader and m_pBits as they are, so they would dangle after a mapped file; Clear calls
// this and then resets them.
void CDib::UnmapFile() {
    if (m_pMapped) ::munmap(m_pMapped, m_nMappedBytes);
    if (m_hFile >= 0) ::close(m_hFile);
    m_pMapped = nullptr;
    m_nMappedBytes = 0;
    m_hFile = -1;
}

void CDib::CloseMappedFile() {
    // The attached header and bits live in the mapping: they go with it.
    if (m_pMapped || m_hFile >= 0) Clear();
}

bool CDib::OpenMappedFile(const std::string& path, bool share) {
    Clear();
    // There are no share modes here: other readers may always read the file, so `share` changes nothing.
    (void)share;
    // Opened for reading and writing because a shared, writable mapping needs both.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Fail("Invalid bitmap file");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail("Invalid bitmap file");
    }
    // mmap refuses a length of 0, so an empty file is sorted out here and gets its own message.
    if (st.st_size == 0) {
        ::close(fd);
        return Fail("Empty bitmap file");
    }
    const size_t bytes = static_cast<size_t>(st.st_size);
    void* view = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return Fail("Invalid bitmap file");
    }
    auto* p = static_cast<uint8_t*>(view);
    if (bytes < kFileHeaderSize || p[0] != 'B' || p[1] != 'M') {
        ::munmap(view, bytes);
        ::close(fd);
        return Fail("Invalid bitmap file");
    }
    // AttachMemory starts with Clear, which would unmap the view if it were already in m_pMapped.
    // The members are therefore set only after it succeeds, and until then each failing path
    // releases view and fd itself.
    if (!AttachMemory(p + kFileHeaderSize, bytes - kFileHeaderSize, false)) {
        ::munmap(view, bytes);
        ::close(fd);
        return false;
    }
    m_hFile = fd;
    m_pMapped = p;
    m_nMappedBytes = bytes;
    return true;
}

// Copies the bitmap into a new file, puts that at path and leaves the object attached to its
// mapping. A failure before the rename leaves both the object and an existing file at path
// unchanged.
bool CDib::SaveToMappedFile(const std::string& path) {
    if (!m_pHeader || !m_pBits) return Fail("write error");
    const size_t table = 4 * static_cast<size_t>(m_nColorTableEntries);
    // An 8-bit bitmap of 100 by 100 with a full table takes 14 + 40 + 1024 + 10000 = 11078 bytes.
    const size_t total = kFileHeaderSize + kInfoHeaderSize + table + m_nImageSize;
    // The temporary name lies in the same directory as path, since rename cannot move a file to
    // another file system.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Fail("write error");
    auto abandon = [&](void* view) {
        if (view) ::munmap(view, total);
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail("write error");
    };
    // The new file has no length yet, and touching mapped pages beyond the end of a file raises a
    // signal, so it is sized before it is mapped.
    if (::ftruncate(fd, static_cast<off_t>(total)) != 0) return abandon(nullptr);
    void* view = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return abandon(nullptr);
    auto* p = static_cast<uint8_t*>(view);
    std::memset(p, 0, kFileHeaderSize);
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<uint32_t>(total));
    Put32(p + 10, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + table));
    std::memcpy(p + kFileHeaderSize, m_pHeader, kInfoHeaderSize + table);
    std::memcpy(p + kFileHeaderSize + kInfoHeaderSize + table, m_pBits, m_nImageSize);
    // Data is forced to disk before the rename gives it the final name. fchmod is needed because
    // mkstemp creates the file for its owner alone.
    if (::msync(view, total, MS_SYNC) != 0 || ::fsync(fd) != 0 || ::fchmod(fd, 0644) != 0 ||
        std::rename(temp.c_str(), path.c_str()) != 0)
        return abandon(view);
    // Only now may the old contents go: m_pHeader and m_pBits were the source of the copies above
    // and may lie in a mapping of the file just replaced.
    Clear();
    if (!AttachMemory(p + kFileHeaderSize, total - kFileHeaderSize, false)) {
        ::munmap(view, total);
        ::close(fd);
        return false;
    }
    m_hFile = fd;
    m_pMapped = p;
    m_nMappedBytes = total;
    return true;
}

int CDib::RealizeDibPalette(IDibDevice* device, bool background) const {
    if (!device || m_palette.empty()) return 0;
    return device->RealizePalette(m_palette, background);
}

bool CDib::StretchDraw(IDibDevice* device, int x, int y, int width, int height) const {
    if (!m_pHeader || !m_pBits || !device) return false;
    RealizeDibPalette(device, true);
    device->SetStretchMode(IDibDevice::kColorOnColor);
    const IMG_RECT destination{x, y, width, height};
    // The rectangle takes positive sizes; a negative height, which marks rows stored top-down,
    // still reaches the device through the header.
    const IMG_RECT source{0, 0, std::abs(GetWidth()), std::abs(GetHeight())};
    return device->StretchDib(destination, reinterpret_cast<const BITMAPINFOHEADER*>(m_pHeader), m_pBits,
                              source);
}

bool CDib::CreateDibSection(IDibDevice* /*device*/) {
    // A section is memory that this object and the device both draw in; here that is plain memory.
    if (!m_pHeader || m_pBits) return false;
    m_ownedBits.assign(m_nImageSize, 0);
    m_pBits = m_ownedBits.data();
    // The mark makes Compress refuse, since that would replace the memory a section shares with
    // the device.
    m_bSection = true;
    return true;
}

namespace {
// Larger pictures than this are no bitmap anyone draws a window background from.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// The left pixel of a pair is in the high half: byte 0x5A holds 5 at even x and 10 at odd x.
int Pixel4(const uint8_t* row, int x) {
    return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
}

// For 4 bits only one half of the byte changes, so the neighbouring pixel is kept. The caller
// makes sure that x and y lie inside the rows.
void SetPixel(std::vector<uint8_t>& rows, int rowBytes, int bits, int x, int y, int value) {
    uint8_t& b = rows[static_cast<size_t>(y) * static_cast<size_t>(rowBytes) +
                      static_cast<size_t>(bits == 8 ? x : x >> 1)];
    if (bits == 8)
        b = static_cast<uint8_t>(value);
    else if (x & 1)
        b = static_cast<uint8_t>((b & 0xF0) | (value & 15));
    else
        b = static_cast<uint8_t>((b & 0x0F) | ((value & 15) << 4));
}

// Run-length decoding into rows of uncompressed pixels, as stored (the first row is the bottom one).
void DecodeRle(const uint8_t* data, size_t n, int bits, int width, int height, int rowBytes,
               std::vector<uint8_t>& rows) {
    // Moves may carry x and y beyond the picture; put drops pixels out there but still advances x.
    // A run that is too long is thus cut at the row's end and does not spill into the next row.
    // Pixels the data skips keep the 0 that Expand filled in.
    long long x = 0, y = 0;
    auto put = [&](int value) {
        if (x < width && y < height)
            SetPixel(rows, rowBytes, bits, static_cast<int>(x), static_cast<int>(y), value);
        ++x;
    };
    size_t pos = 0;
    while (pos + 1 < n && y < height) {
        const int a = data[pos], b = data[pos + 1];
        pos += 2;
        if (a > 0) {
            // In 4 bits the two halves of b alternate: the pair 05 3A gives 3, 10, 3, 10, 3.
            for (int i = 0; i < a; ++i) put(bits == 8 ? b : (i & 1) ? (b & 15) : (b >> 4));
        } else if (b == 0) {
            x = 0;
            ++y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            // The two bytes that follow move the position right and on by whole rows without
            // drawing anything.
            if (pos + 1 >= n) break;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {
            // A count of 3 or more after a 0 announces that many literal pixels. Five 4-bit pixels
            // take (5 + 1) / 2 = 3 bytes and one byte of padding.
            const size_t bytes = bits == 8 ? static_cast<size_t>(b) : static_cast<size_t>(b + 1) / 2;
            if (pos + bytes > n) break;
            for (int i = 0; i < b; ++i) put(bits == 8 ? data[pos + i] : Pixel4(data + pos, i));
            pos += bytes + (bytes & 1);  // absolute runs end on a 16-bit boundary
        }
    }
}

// Codes each row on its own as repeated runs and literal stretches. The 8-bit row 7 7 7 1 2 3 4 4
// becomes 03 07, then 00 03 01 02 03 with a 00 of padding, then 02 04 and the row end 00 00.
std::vector<uint8_t> EncodeRle(const std::vector<uint8_t>& rows, int bits, int width, int height,
                               int rowBytes) {
    std::vector<uint8_t> out;
    std::vector<int> p(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        for (int x = 0; x < width; ++x) p[static_cast<size_t>(x)] = bits == 8 ? row[x] : Pixel4(row, x);
        auto at = [&](int i) { return p[static_cast<size_t>(i)]; };
        auto encoded = [&](int count, int value) {
            out.push_back(static_cast<uint8_t>(count));
            // In 4 bits the value fills both halves, because the decoder alternates between them.
            out.push_back(static_cast<uint8_t>(bits == 8 ? value : (value << 4) | value));
        };
        int i = 0;
        while (i < width) {
            int run = 1;
            while (i + run < width && run < 255 && at(i + run) == at(i)) ++run;
            if (run >= 2) {
                encoded(run, at(i));
                i += run;
                continue;
            }
            // A literal stretch runs up to the next equal pair or 255 pixels. Pixel i differs from
            // its neighbour or is the last one, so j moves at least one step and the outer loop
            // always advances.
            int j = i;
            while (j < width && j - i < 255 && !(j + 1 < width && at(j) == at(j + 1))) ++j;
            const int count = j - i;
            // After a 0, the counts 0, 1 and 2 mean end of line, end of bitmap and move, so one or
            // two single pixels are written as runs of length 1.
            if (count < 3) {
                for (int k = i; k < j; ++k) encoded(1, at(k));
            } else {
                out.push_back(0);
                out.push_back(static_cast<uint8_t>(count));
                size_t bytes = 0;
                if (bits == 8) {
                    for (int k = i; k < j; ++k) out.push_back(static_cast<uint8_t>(at(k)));
                    bytes = static_cast<size_t>(count);
                } else {
                    for (int k = i; k < j; k += 2)
                        out.push_back(static_cast<uint8_t>((at(k) << 4) | (k + 1 < j ? at(k + 1) : 0)));
                    bytes = static_cast<size_t>(count + 1) / 2;
                }
                if (bytes & 1) out.push_back(0);
            }
            i = j;
        }
        out.push_back(0);
        out.push_back(0);  // end of line
    }
    out.push_back(0);
    out.push_back(1);  // end of bitmap
    return out;
}
}  // namespace

// Fills rows with uncompressed pixels in stored order, padded to GetRowBytes. It returns false for
// a coding that does not match the bit depth and for pictures above kMaxPixels, which is checked
// before the rows are allocated.
bool CDib::Expand(std::vector<uint8_t>& rows) const {
    if (!m_pHeader || !m_pBits) return false;
    const int width = std::abs(GetWidth()), height = std::abs(GetHeight()), bits = GetBitCount();
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels) return false;
    const size_t rowBytes = static_cast<size_t>(GetRowBytes());
    rows.assign(rowBytes * static_cast<size_t>(height), 0);
    const uint32_t compression = static_cast<uint32_t>(GetCompression());
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        // The smaller size bounds the copy on both sides: extra stored bytes are ignored, and rows
        // the data does not reach stay 0.
        std::memcpy(rows.data(), m_pBits, std::min(rows.size(), m_nImageSize));
        return true;
    }
    if ((compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4)) {
        DecodeRle(m_pBits, m_nImageSize, bits, width, height, static_cast<int>(rowBytes), rows);
        return true;
    }
    return false;
}

// Produces one 32-bit value per pixel with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
// 7, top row first. Returns null for an empty image, one Expand refuses or an unlisted bit depth.
std::unique_ptr<CDeviceBitmap> CDib::CreateDeviceBitmap(IDibDevice* /*device*/) const {
    std::vector<uint8_t> rows;
    if (m_nImageSize == 0 || !Expand(rows)) return nullptr;
    const int bits = GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
    auto device = std::make_unique<CDeviceBitmap>();
    device->width = std::abs(GetWidth());
    device->height = std::abs(GetHeight());
    device->pixels.resize(static_cast<size_t>(device->width) * static_cast<size_t>(device->height));
    const std::vector<Rgb> table = GetColorTable();
    const size_t rowBytes = static_cast<size_t>(GetRowBytes());
    // A positive height means the bottom row is stored first: with height 3, output row 0 comes
    // from stored row 2.
    const bool bottomUp = GetHeight() > 0;
    for (int y = 0; y < device->height; ++y) {
        const uint8_t* row =
            rows.data() + rowBytes * static_cast<size_t>(bottomUp ? device->height - 1 - y : y);
        uint32_t* out = device->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(device->width);
        for (int x = 0; x < device->width; ++x) {
            uint32_t rgb = 0;
            if (bits <= 8) {
                // One-bit pixels start at the top bit of each byte: x 10 is bit 5 of row[1]. An
                // index beyond the colour table leaves the pixel black.
                const int index = bits == 8   ? row[x]
                                  : bits == 4 ? Pixel4(row, x)
                                              : (row[x >> 3] >> (7 - (x & 7))) & 1;
                if (index < static_cast<int>(table.size())) {
                    const Rgb c = table[static_cast<size_t>(index)];
                    rgb = (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
                }
            } else if (bits == 16) {
                const unsigned v = Read16(row + 2 * x);  // 5 bits each of red, green, blue
                // Repeating the top bits at the bottom stretches 5 bits over the full range: 31
                // gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
                auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
                rgb = (widen((v >> 10) & 31) << 16) | (widen((v >> 5) & 31) << 8) | widen(v & 31);
            } else {
                const uint8_t* q = row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
                rgb = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
            }
            out[x] = rgb;
        }
    }
    return device;
}

// Recodes the bits in either direction by expanding them first, so an already compressed bitmap
// can be passed too. Afterwards the object owns its header and bits, even if they came from a
// caller's block or a mapped file, and later edits no longer reach that source.
bool CDib::Compress(IDibDevice* /*device*/, bool compress) {
    // The coding is ours, so no device can lack it; the device stays in the call for its callers.
    const int bits = GetBitCount();
    if (!m_pHeader || !m_pBits || (bits != 4 && bits != 8) || m_bSection) return false;
    // Run-length coded rows are always stored bottom-up.
    if (compress && GetHeight() < 0) return Fail("Unable to compress this DIB");
    std::vector<uint8_t> rows;
    if (!Expand(rows)) return Fail("Unable to compress this DIB");
    const size_t headerBytes = kInfoHeaderSize + 4 * static_cast<size_t>(m_nColorTableEntries);
    // Header and pixels are copied out before Clear, which may free or unmap the memory they come
    // from.
    std::vector<uint8_t> header(m_pHeader, m_pHeader + headerBytes);
    std::vector<uint8_t> coded =
        compress ? EncodeRle(rows, bits, std::abs(GetWidth()), std::abs(GetHeight()), GetRowBytes())
                 : std::move(rows);
    Put32(header.data() + kCompression, compress ? (bits == 8 ? BI_RLE8 : BI_RLE4) : BI_RGB);
    // The coded length cannot be worked out from width and height, so it has to be stated for
    // ComputeImageSize to take it up below.
    Put32(header.data() + kSizeImage, static_cast<uint32_t>(coded.size()));
    Clear();
    m_ownedHeader = std::move(header);
    m_pHeader = m_ownedHeader.data();
    m_nHeaderBytes = m_ownedHeader.size();
    m_ownedBits = std::move(coded);
    m_pBits = m_ownedBits.data();
    // Clear has reset both sizes and the palette, so they are derived again from the new header;
    // MakePalette comes last because it needs the entry count.
    ComputeImageSize();
    SetColorTableSize();
    MakePalette();
    return true;
}
