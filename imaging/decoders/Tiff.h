#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/storage/ImageRecord.h"

class CFeb;
class CImageSource;
class CImageStorage;
class IDisplayHost;

// Field types; FLOAT is the reader's own type for resolutions.
enum : uint16_t {
    TT_BYTE = 1,
    TT_ASCII = 2,
    TT_SHORT = 3,
    TT_LONG = 4,
    TT_RATIONAL = 5,
    TT_SSHORT = 6,
    TT_FLOAT = 0x8000,
};

constexpr uint16_t TIFF_INTEL = 0x4949;
constexpr uint16_t TIFF_MOTOROLA = 0x4D4D;

// Slots of TIFF_DIRECTORY::tf.
enum TiffSlot {
    TS_NEW_SUBFILE_TYPE = 0,
    TS_IMAGE_WIDTH = 1,
    TS_IMAGE_LENGTH = 2,
    TS_BITS_PER_SAMPLE = 3,
    TS_COMPRESSION = 4,
    TS_PHOTOMETRIC = 5,
    TS_STRIP_OFFSETS = 6,
    TS_SAMPLES_PER_PIXEL = 7,
    TS_ROWS_PER_STRIP = 8,
    TS_STRIP_BYTE_COUNTS = 9,
    TS_X_RESOLUTION = 10,
    TS_Y_RESOLUTION = 11,
    TS_PLANAR_CONFIGURATION = 12,
    TS_GRAY_RESPONSE_UNIT = 13,
    TS_GRAY_RESPONSE_CURVE = 14,
    TS_RESOLUTION_UNIT = 15,
    TS_UNUSED = 16,
    TS_PREDICTOR = 17,
    TS_SUB_IFDS = 18,
    TS_FILL_ORDER = 19,
    TIFF_SLOTS = 20,
};

struct TIFF_FIELD {
    int16_t present;
    int16_t allocated;
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    void* values;  // separate allocation when the values take more than four bytes
    union {
        uint8_t val[4];
        uint16_t Tword[2];
        uint32_t Tlong;
        float Tfloat;
    };
    uint32_t entryOffset;
};

struct TIFF_DIRECTORY {
    uint32_t nextDirectory;
    uint16_t byteOrder;
    uint16_t version;
    TIFF_FIELD tf[TIFF_SLOTS];
    int16_t wholeStrip;
    uint16_t bytesPerRow;
    uint8_t* stripBuffer;
    uint16_t currentStrip;
    uint16_t strips;
    CImageSource* file;
    int16_t tooLarge;  // a width or height beyond what a record holds
    int16_t cut;       // the file ends inside the directory or the values it points to
    int16_t tiled;     // the directory names tiles (tags 322-325), which this reader does not take
};

// Results of CheckDirectory beyond the classic ones.
constexpr int TIFF_ERR_TOO_LARGE = -30;
constexpr int TIFF_ERR_DIRECTORY_LOOP = -31;
constexpr int TIFF_ERR_TILED = -32;
constexpr int TIFF_ERR_CUT = -33;  // values the directory points to lie past the file's end
constexpr int TIFF_ERR_NO_PAGE = -3;
constexpr int TIFF_MAX_DIRECTORIES = 10000;

int TiffTypeSize(uint16_t type);
// The i-th value of a SHORT or LONG field (0 past its count).
uint32_t TiffFieldValue(const TIFF_FIELD& field, uint32_t index);
TIFF_DIRECTORY* AllocateTiffDirectory();
void FreeTiffDirectory(TIFF_DIRECTORY* dir);

int GtData(uint32_t offset, uint32_t count, uint16_t type, void* buffer, TIFF_DIRECTORY* dir);
int GtMaxTLong(int slot, uint32_t* out, TIFF_DIRECTORY* dir);

struct PackBitsPiece;

// The TIFF layer of the display engine: header and directories, tag values, PackBits strips.
class CTiff {
public:
    CTiff(IDisplayHost* doc, CImageStorage* storage);
    ~CTiff();
    CTiff(const CTiff&) = delete;
    CTiff& operator=(const CTiff&) = delete;

    int ReadValues(uint32_t offset, uint32_t count, uint16_t type, void* buffer, TIFF_DIRECTORY* dir);
    int ReadHeader(uint16_t* byteOrder, uint16_t* version, uint32_t* firstDirectory, TIFF_DIRECTORY* dir);
    int ReadDirectory(uint32_t offset, uint16_t byteOrder, uint16_t version, TIFF_DIRECTORY* dir);
    int CheckDirectory(TIFF_DIRECTORY* dir);
    void FreeFields(TIFF_DIRECTORY* dir);

    // Reads the header and the directory of a page (1 for the first), following the chain of next
    // directories; a chain that loops or never ends is refused. 0, or -1 unreadable header, -2 a version
    // other than 42, TIFF_ERR_NO_PAGE, TIFF_ERR_DIRECTORY_LOOP, or the directory check's result.
    int ReadPageDirectory(int page, TIFF_DIRECTORY* dir);
    // Number of pages, or a negative result as above.
    int CountPages(TIFF_DIRECTORY* dir);
    // XResolution in dots per inch (centimetres converted); false when the file gives none.
    static bool GetResolutionDpi(const TIFF_DIRECTORY* dir, int32_t* dpi);

    int BeginPackBits(IMAGE_POINTER* ip);
    int DecodePackBitsStrip(IMAGE_POINTER* ip);
    int CopyRawStrips(IMAGE_POINTER* ip);
    void EndPackBits();

private:
    int ReadEntry(uint32_t offset, TIFF_FIELD* field, TIFF_DIRECTORY* dir);
    int FillField(TIFF_FIELD* field, TIFF_DIRECTORY* dir);
    int StoreField(TIFF_FIELD* field, TIFF_DIRECTORY* dir);
    int ConvertField(TIFF_FIELD* field, uint16_t type);
    void SetDefaults(TIFF_DIRECTORY* dir);
    void Status(const char* text);

    IDisplayHost* m_pDoc;
    CImageStorage* m_pStorage;
    TIFF_DIRECTORY* m_pDir = nullptr;
    IMAGE_POINTER* m_pImage = nullptr;
    int32_t* m_lineTable = nullptr;
    int32_t m_nLineIndex = 0;
    int32_t m_nWidth = 0;
    int64_t m_nBase = 0;  // buffer position after the last line appended
    // The pieces of a group of PackBits strips as the threads read and decode them, and the room in the
    // lines buffer they are copied to.
    std::vector<PackBitsPiece> m_pieces;
    std::vector<std::pair<uint8_t*, int32_t>> m_spans;
};
