#include "platform/kits/TiffWriter.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/kits/ImageKit.h"

namespace {

int QuietHandler(TIFF*, void* userData, const char*, const char*, va_list) {
    // Errors end up in the result code; count them so a write that libtiff only complained about fails.
    if (userData) *static_cast<bool*>(userData) = true;
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

CKitTiffWriter::~CKitTiffWriter() {
    Abandon();
}

int CKitTiffWriter::Open(const std::string& path, Kind kind, int width, int height, int xdpi, int ydpi) {
    Abandon();
    if (width <= 0 || height <= 0 || width > 0xFFFFFF || height > 0xFFFFFF) return KIT_ERR_BAD_PARAMETER;
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string hidden = ".";
    hidden.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return KIT_ERR_FILE_WRITE;
    m_temp = name.data();
    m_target = path;
    // mkstemp makes the file private; the page image gets the mode a plain new file would have, or the
    // mode of the file it replaces.
    struct stat existing {};
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~mask));
    m_failed = false;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, &m_failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    m_tiff = TIFFFdOpenExt(fd, m_temp.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff) {
        close(fd);
        Abandon();
        return KIT_ERR_FILE_WRITE;
    }
    TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (kind == Bilevel) {
        TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(m_tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    } else {
        TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(m_tiff, TIFFTAG_PREDICTOR, 2);
        TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(m_tiff, 0));
    }
    if (xdpi > 0 && ydpi > 0) {
        TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, static_cast<float>(xdpi));
        TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, static_cast<float>(ydpi));
        TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    m_height = height;
    m_row = 0;
    return KIT_SUCCESS;
}

int CKitTiffWriter::WriteRow(const std::uint8_t* row) {
    if (!m_tiff || m_row >= m_height) return KIT_ERR_BAD_PARAMETER;
    if (TIFFWriteScanline(m_tiff, const_cast<std::uint8_t*>(row), static_cast<uint32_t>(m_row), 0) < 0)
        m_failed = true;
    ++m_row;
    return m_failed ? KIT_ERR_FILE_WRITE : KIT_SUCCESS;
}

int CKitTiffWriter::Commit() {
    if (!m_tiff) return KIT_ERR_BAD_PARAMETER;
    if (m_row != m_height) m_failed = true;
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

void CKitTiffWriter::Abandon() {
    if (m_tiff) {
        TIFFClose(m_tiff);
        m_tiff = nullptr;
    }
    if (!m_temp.empty()) {
        std::remove(m_temp.c_str());
        m_temp.clear();
    }
}
