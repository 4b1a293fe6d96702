#include <cerrno>
#include "platform/kits/TiffWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/kits/ImageKit.h"

namespace {

int CountError(TIFF*, void* userData, const char*, const char*, va_list) {
    // Errors end up in the result code; count them so a write that libtiff only complained about fails.
    if (userData) *static_cast<bool*>(userData) = true;
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

int KitMakeTempBeside(const std::string& target, std::string& temp) {
    std::filesystem::path path(target);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    temp = pattern;
    // mkostemp makes the file private.
    struct stat existing {};
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~mask));
    return fd;
}

// ---- CKitTiffFile -----------------------------------------------------------------------------------------

CKitTiffFile::~CKitTiffFile() {
    Abandon();
}

int CKitTiffFile::Open(const std::string& path) {
    Abandon();
    // A file with the read-only property keeps its bytes even though its folder would let it be replaced.
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0) return KIT_ERR_WRITE_PROTECTED;
    const int fd = KitMakeTempBeside(path, m_temp);
    // A read-only folder or medium is told apart from other failures.
    if (fd < 0) return errno == EACCES || errno == EROFS || errno == EPERM ? KIT_ERR_WRITE_PROTECTED : KIT_ERR_FILE_WRITE;
    m_target = path;
    m_failed = false;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &m_failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    m_tiff = TIFFFdOpenExt(fd, m_temp.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff) {
        close(fd);
        Abandon();
        return KIT_ERR_FILE_WRITE;
    }
    return KIT_SUCCESS;
}

void CKitTiffFile::SetBilevelFields(int width, int height) {
    TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(m_tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

void CKitTiffFile::SetResolution(int xdpi, int ydpi) {
    if (xdpi > 0 && ydpi > 0) {
        TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, static_cast<float>(xdpi));
        TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, static_cast<float>(ydpi));
        TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
}

bool CKitTiffFile::WriteRow(const std::uint8_t* row, int y) {
    if (TIFFWriteScanline(m_tiff, const_cast<std::uint8_t*>(row), static_cast<uint32_t>(y), 0) < 0)
        m_failed = true;
    return !m_failed;
}

bool CKitTiffFile::WriteRawStrip(int strip, const std::vector<std::uint8_t>& bytes) {
    if (!m_tiff || m_failed) return false;
    if (TIFFWriteRawStrip(m_tiff, static_cast<uint32_t>(strip), const_cast<std::uint8_t*>(bytes.data()),
                          static_cast<tmsize_t>(bytes.size())) < 0)
        m_failed = true;
    return !m_failed;
}

namespace {

// A TIFF file held in memory, for libtiff's client I/O.
struct MemoryTiff {
    std::vector<std::uint8_t> bytes;
    toff_t at = 0;
};

tmsize_t MemoryRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    const toff_t left = m->at < m->bytes.size() ? m->bytes.size() - m->at : 0;
    const tmsize_t n = std::min<tmsize_t>(size, static_cast<tmsize_t>(left));
    if (n > 0) std::memcpy(buffer, m->bytes.data() + m->at, static_cast<std::size_t>(n));
    m->at += static_cast<toff_t>(std::max<tmsize_t>(n, 0));
    return n;
}

tmsize_t MemoryWrite(thandle_t h, void* buffer, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    if (size <= 0) return 0;
    if (m->at + static_cast<toff_t>(size) > m->bytes.size()) m->bytes.resize(m->at + static_cast<toff_t>(size));
    std::memcpy(m->bytes.data() + m->at, buffer, static_cast<std::size_t>(size));
    m->at += static_cast<toff_t>(size);
    return size;
}

toff_t MemorySeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    const toff_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0;
    m->at = base + offset;
    return m->at;
}

int MemoryClose(thandle_t) {
    return 0;
}

toff_t MemorySize(thandle_t h) {
    return static_cast<MemoryTiff*>(h)->bytes.size();
}

int MemoryMap(thandle_t, void**, toff_t*) {
    return 0;
}

void MemoryUnmap(thandle_t, void*, toff_t) {}

}  // namespace

bool KitCodeGroup4Strip(const std::uint8_t* rows, std::size_t stride, int width, int count,
                        std::vector<std::uint8_t>& out) {
    out.clear();
    if (!rows || width <= 0 || count <= 0 || stride < (static_cast<std::size_t>(width) + 7) / 8) return false;
    MemoryTiff memory;
    bool failed = false;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    TIFF* t = TIFFClientOpenExt("strip", "w", &memory, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                MemorySize, MemoryMap, MemoryUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(count));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(count));
    for (int y = 0; y < count && !failed; ++y)
        if (TIFFWriteScanline(t, const_cast<std::uint8_t*>(rows + stride * static_cast<std::size_t>(y)),
                              static_cast<uint32_t>(y), 0) < 0)
            failed = true;
    if (!failed && !TIFFFlushData(t)) failed = true;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!failed && (!TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) ||
                    !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts ||
                    offsets[0] + counts[0] > memory.bytes.size()))
        failed = true;
    if (!failed) out.assign(memory.bytes.begin() + static_cast<std::ptrdiff_t>(offsets[0]),
                            memory.bytes.begin() + static_cast<std::ptrdiff_t>(offsets[0] + counts[0]));
    TIFFClose(t);
    return !failed;
}

int CKitTiffFile::Commit(bool complete) {
    if (!m_tiff) return KIT_ERR_BAD_PARAMETER;
    if (!complete) m_failed = true;
    if (!m_failed && !TIFFFlush(m_tiff)) m_failed = true;
    if (!m_failed && fsync(TIFFFileno(m_tiff)) != 0) m_failed = true;
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    if (m_failed || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        Abandon();
        return KIT_ERR_FILE_WRITE;
    }
    m_temp.clear();
    return KIT_SUCCESS;
}

void CKitTiffFile::Abandon() {
    if (m_tiff) {
        TIFFClose(m_tiff);
        m_tiff = nullptr;
    }
    if (!m_temp.empty()) {
        std::remove(m_temp.c_str());
        m_temp.clear();
    }
}

// ---- CKitTiffWriter ---------------------------------------------------------------------------------------

int CKitTiffWriter::Open(const std::string& path, Kind kind, int width, int height, int xdpi, int ydpi) {
    m_file.Abandon();
    if (width <= 0 || height <= 0 || width > 0xFFFFFF || height > 0xFFFFFF) return KIT_ERR_BAD_PARAMETER;
    const int rc = m_file.Open(path);
    if (rc != KIT_SUCCESS) return rc;
    TIFF* t = m_file.Tiff();
    if (kind == Bilevel) {
        m_file.SetBilevelFields(width, height);
    } else {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    }
    m_file.SetResolution(xdpi, ydpi);
    m_height = height;
    m_row = 0;
    return KIT_SUCCESS;
}

int CKitTiffWriter::WriteRow(const std::uint8_t* row) {
    if (!m_file.Tiff() || m_row >= m_height) return KIT_ERR_BAD_PARAMETER;
    const bool ok = m_file.WriteRow(row, m_row);
    ++m_row;
    return ok ? KIT_SUCCESS : KIT_ERR_FILE_WRITE;
}

int CKitTiffWriter::Commit() {
    return m_file.Commit(m_row == m_height);
}

void CKitTiffWriter::Abandon() {
    m_file.Abandon();
}
