/*
 * Extracts compressed fax data from TIFF and CALS files without decoding it. ReadStoredFax looks
 * at the first bytes, hands the file to one of two readers, and clears the result if that reader
 * fails. The readers may therefore return halfway with the image partly filled. Each strip carries
 * its own row count and bytes.
 */
#include "printing/StoredFax.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};

void Quiet(const char*, const char*, va_list) {}

bool ReadTiff(const std::string& path, int page, CStoredFaxImage& image) {
    // libtiff keeps these handlers for the whole process, so its messages stay silenced after this
    // call as well.
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
    if (!tif) return false;
    // libtiff counts directories from 0, so page 3 is directory 2; page 1 is already current after
    // opening.
    if (page > 1 && !TIFFSetDirectory(tif.get(), tdir_t(page - 1))) return false;
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t compression = 0, bits = 1, samples = 1, photometric = 0, fill = FILLORDER_MSB2LSB;
    uint32_t options = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        return false;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_FILLORDER, &fill);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
    // The upper limit also keeps both sizes well within int for the casts below.
    if (bits != 1 || samples != 1 || TIFFIsTiled(tif.get()) || width == 0 || height == 0 || width > 1000000 ||
        height > 1000000)
        return false;
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) return false;
    if (compression == COMPRESSION_CCITTFAX4) {
        // The values of k follow the K parameter of the PDF fax filter: negative for Group 4, 0
        // for one-dimensional Group 3, positive for mixed coding.
        image.k = -1;
    } else if (compression == COMPRESSION_CCITTFAX3) {
        TIFFGetField(tif.get(), TIFFTAG_GROUP3OPTIONS, &options);
        if (options & GROUP3OPT_UNCOMPRESSED) return false;
        image.k = (options & GROUP3OPT_2DENCODING) ? 1 : 0;
        image.endOfLine = true;
        image.byteAligned = (options & GROUP3OPT_FILLBITS) != 0;
    } else {
        return false;
    }
    image.width = int(width);
    image.height = int(height);
    image.blackIsZero = photometric == PHOTOMETRIC_MINISBLACK;
    // A file without this tag gets libtiff's huge default, which becomes one strip of the full
    // height. It also keeps the row count within int.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const tstrip_t strips = TIFFNumberOfStrips(tif.get());
    // The array belongs to libtiff and is valid only while the file is open; it has one entry per
    // strip.
    uint64_t* sizes = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &sizes) || !sizes) return false;
    uint32_t rowsLeft = height;
    for (tstrip_t s = 0; s < strips && rowsLeft > 0; ++s) {
        CStoredFaxStrip strip;
        // The last strip may be shorter: height 1000 with 400 rows per strip gives 400, 400 and
        // 200.
        strip.rows = int(std::min(rowsPerStrip, rowsLeft));
        rowsLeft -= uint32_t(strip.rows);
        // Sizes come from the file, so one above 2 GiB is refused before memory is reserved for
        // it.
        if (sizes[s] > (uint64_t(1) << 31)) return false;
        strip.data.resize(size_t(sizes[s]));
        const tmsize_t got = TIFFReadRawStrip(tif.get(), s, strip.data.data(), tmsize_t(strip.data.size()));
        if (got < 0) return false;
        // The read may return fewer bytes than the tag announced; the buffer shrinks to what
        // arrived.
        strip.data.resize(size_t(got));
        // The PDF filter reads the bits first-to-last in each byte.
        if (fill == FILLORDER_LSB2MSB) TIFFReverseBits(strip.data.data(), tmsize_t(strip.data.size()));
        image.strips.push_back(std::move(strip));
    }
    // Too few strips to cover the height leave rows over, and the page is refused.
    return rowsLeft == 0 && !image.strips.empty();
}

// A CALS type 1 raster file: 16 records of 128 bytes of header text, then one Group 4 strip.
bool ReadCals(const std::string& path, CStoredFaxImage& image) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string header(2048, '\0');
    // A file shorter than the 2048-byte header fails here.
    if (!in.read(header.data(), 2048)) return false;
    if (header.compare(0, 7, "srcdocid") != 0 && header.find("rtype:") == std::string::npos) return false;
    const size_t type = header.find("rtype:");
    const size_t count = header.find("rpelcnt:");
    if (type == std::string::npos || count == std::string::npos) return false;
    if (std::atoi(header.c_str() + type + 6) != 1) return false;
    int w = 0, h = 0;
    // The numbers follow the 8 characters of the key, width first: "rpelcnt: 001728,002200" gives
    // 1728 by 2200.
    if (std::sscanf(header.c_str() + count + 8, " %d , %d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 1000000 ||
        h > 1000000)
        return false;
    CStoredFaxStrip strip;
    strip.rows = h;
    // The stream stands right after the header, so the rest of the file becomes the single strip.
    strip.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (strip.data.empty()) return false;
    image.width = w;
    image.height = h;
    image.k = -1;
    image.strips.push_back(std::move(strip));
    return true;
}

}  // namespace

bool ReadStoredFax(const std::string& path, int page, CStoredFaxImage& image) {
    image = CStoredFaxImage();
    char magic[4] = {};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in || !in.read(magic, 4)) return false;
    }
    // II and MM are the two TIFF byte-order marks. Other files are tried as CALS, where the page
    // number plays no part.
    const bool tiff = (magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M');
    const bool ok = tiff ? ReadTiff(path, page < 1 ? 1 : page, image) : ReadCals(path, image);
    if (!ok) image = CStoredFaxImage();
    return ok;
}
