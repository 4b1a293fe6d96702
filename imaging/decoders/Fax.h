#pragma once

#include <cstdint>
#include <vector>

#include "imaging/storage/ImageRecord.h"
#include "imaging/storage/LineCoding.h"

class CImageSource;
class CImageStorage;
class IDisplayHost;
struct TIFF_DIRECTORY;

// Results of the fax decoders.
enum : int {
    FAX_OK = 0,
    FAX_DONE = 1,         // Huffman: last strip done; Group 4: the data ran out before the last line
    FAX_NO_MEMORY = 4,    // "Insufficient memory"
    FAX_BAD_DATA = 5,     // "Error in image file"
    FAX_UNSUPPORTED = 6,  // a TIFF compression other than 4 given to the Group 4 decoder
    FAX_READ_ERROR = -1,
    FAX_NO_STRIP_BUFFER = 1001,
};

constexpr int FAX_LINE_ENTRIES = 64000;

// Decodes Modified Huffman (TIFF compression 2) and Group 4 (TIFF compression 4, CALS type 1) page images
// into the line lists of an image record, the whole page at once.
class CFax {
public:
    CFax(IDisplayHost* doc, CImageStorage* storage);
    ~CFax();
    CFax(const CFax&) = delete;
    CFax& operator=(const CFax&) = delete;

    int BeginHuffman(IMAGE_POINTER* ip);
    int DecodeHuffmanStrip(IMAGE_POINTER* ip);
    void EndHuffman();
    // Off: Modified Huffman strips go through the nibble table, the larger ones read in pieces of 2048
    // bytes; the reference for the code-at-a-time path.
    void SetHuffmanRuns(bool on) { m_bHuffmanRuns = on; }

    // A CALS raster has no directory: its Group 4 data starts at the source's position.
    void SetCalsSource(CImageSource* source) { m_pCalsSource = source; }
    int BeginGroup4(IMAGE_POINTER* ip);
    int StartGroup4Strip(IMAGE_POINTER* ip);
    int DecodeGroup4(IMAGE_POINTER* ip);
    void EndGroup4(IMAGE_POINTER* ip);
    int ReadNextBlock();
    // Off: every Group 4 mode code through the table, the plain path that the faster one (strings of V0
    // codes copied from the reference line) must equal.
    void SetV0Strings(bool on) { m_bV0Strings = on; }

private:
    // Modified Huffman
    bool FeedHuffman(IMAGE_POINTER* ip, const uint8_t* data, uint32_t count);
    bool FeedHuffmanRuns(IMAGE_POINTER* ip, uint8_t* data, uint32_t count);
    bool EndHuffmanRow(IMAGE_POINTER* ip);
    bool FinishHuffmanStrip(IMAGE_POINTER* ip);
    // A whole strip into m_stripData, through a window of the file read ahead.
    bool ReadWholeStrip(uint32_t offset, uint32_t count);
    // Per change of a row, so kept inline.
    bool StageHuffman(IMAGE_POINTER* ip, uint16_t element) {
        if (m_nStaged + LINE_CODE_MAX_BYTES > m_staging.size() && !RoomForCodes(ip, LINE_CODE_MAX_BYTES))
            return false;
        uint8_t* p = m_staging.data() + m_nStaged;
        m_nStaged += size_t(EncodeLineValue(p, element, m_nRowBefore) - p);
        m_nRowBefore = element;
        return true;
    }
    // A decoded row's change; with black coded as zero, a leading 0 is dropped or added, which swaps the
    // colours of the whole row.
    bool StageHuffmanChange(IMAGE_POINTER* ip, uint16_t element) {
        const bool first = !m_bRowStaged;
        m_bRowStaged = true;
        if (m_bInvert && first) {
            if (element == 0) return true;
            if (!StageHuffman(ip, 0)) return false;
        }
        return StageHuffman(ip, element);
    }
    bool RoomForCodes(IMAGE_POINTER* ip, size_t bytes);
    bool FlushCodes(IMAGE_POINTER* ip);
    void ReverseIfNeeded(uint8_t* data, uint32_t count) const;

    // Group 4
    bool Refill();
    int DecodeUncompressed(IMAGE_POINTER* ip);
    void AddUncompressedRun(int32_t white, int32_t black);
    bool Push(int32_t value);
    // `decoded` is false for the white rows that stand for a strip's missing ones.
    int EndGroup4Line(IMAGE_POINTER* ip, bool decoded);
    bool StageLine(IMAGE_POINTER* ip, bool invert);
    uint32_t StripRows(uint32_t strip) const;
    void Status(const char* text);

    IDisplayHost* m_pDoc;
    CImageStorage* m_pStorage;
    TIFF_DIRECTORY* m_pDir = nullptr;
    CImageSource* m_pSource = nullptr;
    CImageSource* m_pCalsSource = nullptr;
    int32_t* m_lineTable = nullptr;
    int32_t m_nLineIndex = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int64_t m_nBase = 0;  // buffer position of the first line

    // Modified Huffman state
    bool m_bWholeStrip = false;
    bool m_bNewStrip = true;
    uint32_t m_nStrip = 0;
    uint32_t m_nStrips = 0;
    uint32_t m_nPiece = 0;
    uint32_t m_nStripBytes = 0;
    uint32_t m_nStripOffset = 0;
    uint32_t m_nStripRows = 0;
    uint32_t m_nRowsDone = 0;
    std::vector<uint8_t> m_stripData;
    std::vector<uint8_t> m_window;  // the file's bytes m_nWindowStart to m_nWindowEnd
    int64_t m_nWindowStart = 0;
    int64_t m_nWindowEnd = 0;
    uint8_t m_nState = 0;
    int32_t m_nColumn = 0;
    int32_t m_nRunTotal = 0;
    std::vector<uint8_t> m_staging;  // coded lines (imaging/storage/LineCoding.h) not yet in the buffer
    size_t m_nStaged = 0;
    unsigned m_nRowBefore = 0;  // the row's last change staged
    bool m_bRowStarted = false;
    bool m_bRowStaged = false;  // the row's first change is staged

    // Group 4 state
    std::vector<uint16_t> m_cur;
    std::vector<uint16_t> m_ref;
    int32_t m_nEntries = 0;
    int32_t m_nB1Index = 1;
    int32_t m_nRefEntries = 1;
    int32_t m_a0 = 0;
    int m_nColour = 0;
    bool m_bReverse = false;
    bool m_bInvert = false;  // PhotometricInterpretation 1: the data codes black as white
    bool m_bUncompressed = false;
    int32_t m_nPendingRun = 0;
    int32_t m_nCarryWhite = 0;
    int32_t m_nCarryBlack = 0;
    bool m_bOverflow = false;
    const void* m_pTables = nullptr;
    std::vector<uint8_t> m_readBuffer;
    const uint8_t* m_pNext = nullptr;
    const uint8_t* m_pEnd = nullptr;
    int64_t m_nStripLeft = 0;  // bytes of the current strip not yet read
    uint64_t m_acc = 0;        // next bits, the first in the most significant place
    int m_nBits = 0;
    bool m_bDataEnd = false;
    bool m_bV0Strings = true;
    bool m_bHuffmanRuns = true;
};
