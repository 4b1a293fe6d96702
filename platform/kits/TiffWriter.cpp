/*
 * Writes TIFF pages into a temporary file beside the target and puts it in place only when
 * everything has succeeded. CKitTiffWriter checks the size and the row count, and CKitTiffFile
 * does the libtiff work beneath it: Open, then the page fields, then rows or raw strips, then
 * Commit or Abandon. A write error sets m_failed, which stays set until the next Open and makes
 * Commit drop the temporary file. t_diskFull only decides which error code that Commit returns.
 */
#include "platform/kits/TiffWriter.h"
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/kits/G4Coder.h"
#include "platform/kits/ImageKit.h"

namespace {

// Open clears it, the error handler sets it and Commit reads it, so all three must run on one
// thread.
thread_local bool t_diskFull = false;

bool IsDiskFullErrno() {
    return errno == ENOSPC || errno == EFBIG || errno == EDQUOT;
}

int CountError(TIFF*, void* userData, const char*, const char*, va_list) {
    // Errors end up in the result code; count them so a write that libtiff only complained about fails.
    if (userData) *static_cast<bool*>(userData) = true;
    if (IsDiskFullErrno()) t_diskFull = true;
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

int KitMakeTempBeside(const std::string& target, std::string& temp) {
    std::filesystem::path path(target);
    std::filesystem::path folder = path.parent_path();
    // A bare file name has no parent; the temporary file then goes into the current folder, on the
    // same file system as the target, which rename needs.
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    temp = pattern;
    // mkostemp makes the file private.
    struct stat existing {};
    // The mask can only be read by setting it, so it is put back at once; with 022 a new file gets
    // 0666 & ~022 = 0644.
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
    if (fd < 0)
        return errno == EACCES || errno == EROFS || errno == EPERM ? KIT_ERR_WRITE_PROTECTED
                                                                   : KIT_ERR_FILE_WRITE;
    m_target = path;
    m_failed = false;
    t_diskFull = false;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The handler keeps the address of m_failed while the file is open, which holds because the
    // class cannot be copied or moved.
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &m_failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    m_tiff = TIFFFdOpenExt(fd, m_temp.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff) {
        // Without a TIFF handle nothing else owns the descriptor, so it is closed here; otherwise
        // TIFFClose does it.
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
    // The error handler may have set m_failed although this call succeeded, so the flag and not
    // only the return value decides.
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

bool KitCodeGroup4Strip(const std::uint8_t* rows, std::size_t stride, int width, int count,
                        std::vector<std::uint8_t>& out) {
    out.clear();
    // A row of 1729 pixels needs (1729 + 7) / 8 = 217 bytes; a shorter stride would make rows
    // overlap.
    if (!rows || width <= 0 || count <= 0 || stride < (static_cast<std::size_t>(width) + 7) / 8) return false;
    try {
        KitCodeGroup4Rows(rows, stride, width, count, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

int CKitTiffFile::Commit(bool complete) {
    if (!m_tiff) return KIT_ERR_BAD_PARAMETER;
    if (!complete) m_failed = true;
    if (!m_failed && !TIFFFlush(m_tiff)) m_failed = true;
    // The bytes must be on the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!m_failed && fsync(TIFFFileno(m_tiff)) != 0) m_failed = true;
    // errno is read before TIFFClose can change it.
    if (m_failed && IsDiskFullErrno()) t_diskFull = true;
    TIFFClose(m_tiff);
    // Abandon then only removes the temporary file and does not close the handle twice.
    m_tiff = nullptr;
    if (m_failed || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        Abandon();
        const bool full = t_diskFull;
        t_diskFull = false;
        return full ? KIT_ERR_DISK_FULL : KIT_ERR_FILE_WRITE;
    }
    t_diskFull = false;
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
        // Each sample is stored as its difference from the pixel to the left; the tag belongs to
        // the LZW codec, so the compression is set first.
        TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
        // The default strip size follows from the bytes in a row, so width, depth and samples are
        // set before it.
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
    // With 99 of 100 rows written this passes false, and the target stays as it was.
    return m_file.Commit(m_row == m_height);
}

void CKitTiffWriter::Abandon() {
    m_file.Abandon();
}
