/*
 * Turns one page of a TIFF into lines in an image record. The directory is read first, because the
 * page's size, resolution and choice of decoder come from its fields. Each decoder then works on
 * the same record between its begin and end calls.
 */
#include "imaging/decoders/TiffPageLoader.h"

#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"

int LoadBilevelTiffPage(CImageSource* source, int page, IMAGE_POINTER* ip, CTiff* tiff, CFax* fax) {
    if (!source || !ip || !tiff || !fax) return -1;
    if (!ip->tiff_info) ip->tiff_info = AllocateTiffDirectory();
    TIFF_DIRECTORY* dir = ip->tiff_info;
    if (!dir) return FAX_NO_MEMORY;
    dir->file = source;
    int rc = tiff->ReadPageDirectory(page, dir);
    // The directory stays with the record after the return, so every exit from here on must drop
    // its borrowed source pointer.
    auto finish = [&](int code) {
        dir->file = nullptr;
        return code;
    };
    if (rc != 0) return finish(rc);
    uint16_t compression = dir->tf[TS_COMPRESSION].Tword[0];
    uint16_t bits = dir->tf[TS_BITS_PER_SAMPLE].Tword[0];
    ip->width = dir->tf[TS_IMAGE_WIDTH].Tword[0];
    ip->line_count = dir->tf[TS_IMAGE_LENGTH].Tword[0];
    ip->bits_per_pixel = bits;
    ip->page = page;
    ip->lines_done = 0;
    if (!CTiff::GetResolutionDpi(dir, &ip->dpi)) ip->dpi = 300;
    // Eight bits with compression 4 stops here, while eight bits with 32773 goes on to the raw
    // copy below.
    if (bits != 1 && compression != 32773) return finish(TIFF_LOAD_UNSUPPORTED);
    switch (compression) {
        case 4: {
            ip->kind = IMAGE_KIND_TIFF_G4;
            rc = fax->BeginGroup4(ip);
            if (rc == 0) rc = fax->DecodeGroup4(ip);
            fax->EndGroup4(ip);
            break;
        }
        case 2: {
            ip->kind = IMAGE_KIND_TIFF_MH;
            rc = fax->BeginHuffman(ip);
            while (rc == 0) rc = fax->DecodeHuffmanStrip(ip);
            // A 1 ends the strip loop as success; other nonzero codes pass through as errors.
            if (rc == 1) rc = 0;
            fax->EndHuffman();
            break;
        }
        case 32773: {
            ip->kind = IMAGE_KIND_TIFF_PACKBITS;
            if (bits == 8) {
                rc = tiff->CopyRawStrips(ip);
                break;
            }
            rc = tiff->BeginPackBits(ip);
            while (rc == 0) rc = tiff->DecodePackBitsStrip(ip);
            if (rc == 1) rc = 0;
            tiff->EndPackBits();
            break;
        }
        default:
            return finish(TIFF_LOAD_UNSUPPORTED);
    }
    // Size and resolution are already filled in when decoding fails, so they don't prove that the
    // lines are there.
    if (rc == 0) ip->loaded = 1;
    return finish(rc);
}
