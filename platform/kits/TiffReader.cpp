/*
 * Opens a TIFF with libtiff's messages silenced and reads one page's header from it.
 * KitOpenTiffForReading ties the file to a KitTiffPtr, which closes it, and KitReadTiffPageHeader
 * then makes the wanted page the current directory and fills the header from its tags. The error
 * handler keeps the address passed as failed, so that flag must outlive the open file.
 */
#include "platform/kits/TiffReader.h"

#include <tiffio.h>

#include "platform/kits/ImageKit.h"

namespace {

// Returning 1 tells libtiff that the warning is dealt with, so its global handler is not called.
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

int CountError(TIFF*, void* userData, const char*, const char*, va_list) {
    if (userData) *static_cast<bool*>(userData) = true;
    return 1;
}

}  // namespace

void KitTiffCloser::operator()(tiff* tif) const {
    TIFFClose(tif);
}

KitTiffPtr KitOpenTiffForReading(const std::string& path, bool* failed) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    return KitTiffPtr(tif);
}

int KitReadTiffPageHeader(tiff* tif, int page, KitTiffPageHeader& header) {
    header = KitTiffPageHeader();
    // libtiff refuses looping directory chains, so the count always ends.
    header.pageCount = TIFFNumberOfDirectories(tif);
    if (header.pageCount < 1) return KIT_ERR_FILE_FORMAT;
    if (page < 1 || page > header.pageCount) return KIT_ERR_PAGE_NOT_FOUND;
    // Pages count from 1 and libtiff's directories from 0, so page 3 is directory 2.
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) return KIT_ERR_FILE_FORMAT;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &header.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &header.height))
        return KIT_ERR_FILE_FORMAT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &header.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &header.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &header.compression);
    // libtiff has no default for this tag, so TIFFGetFieldDefaulted would not help here.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &header.photometric))
        header.photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &header.unit);
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &header.xres)) header.xres = 0;
    if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &header.yres)) header.yres = 0;
    if (header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFF || header.height > 0x7FFFFFFF)
        return KIT_ERR_FILE_FORMAT;
    return KIT_SUCCESS;
}
