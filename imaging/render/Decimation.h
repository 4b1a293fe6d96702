#pragma once

// Decimation of monochrome line images: a group of source lines becomes one line of black runs at display
// scale, black winning over white, and the reduced copies (1/4 and 1/16) the repaint engine reads at
// small zooms. Works on change lists only, never on pixels.

#include <cstdint>
#include <vector>

#include "imaging/storage/ImageRecord.h"

class CFeb;
class CImageStorage;

// Request of CCrunch::CrunchLines; filled once by the caller, advanced line by line.
struct CRUNCHREQ {
    int32_t line;  // next source line to read
    int32_t x0;    // source span, pixels, x1 exclusive
    int32_t x1;
    int32_t dx0;  // the span in display pixels
    int32_t dx1;
    int32_t multiplier;  // display position = p * multiplier >> (octave + shift)
    int32_t octave;
    int32_t shift;
};

// Values a run list may hold: the capacity of one 128000-byte work buffer.
constexpr int CRUNCH_MAX_VALUES = 64000;

class CCrunch {
public:
    // The storage gives the chunked buffers and the three work buffers (A, B, C) the decimation uses.
    explicit CCrunch(CImageStorage* storage);
    ~CCrunch() = default;

    // The values of a line between x0 and x1 into dest (room for CRUNCH_MAX_VALUES). A span that starts
    // inside a black run begins with 0. 0 when the line is outside the image, shorter than one value,
    // cannot be read, or holds more values than the destination takes.
    int GetLineRuns(LINE_IMAGE* image, int line, uint16_t* dest, int x0, int x1);
    // The union of the black runs of a and b into c, every value cut at limit, ending with limit. Returns
    // the values stored in c.
    static int MergeRuns(int limit, const uint16_t* a, const uint16_t* b, uint16_t* c);
    // Combines `count` source lines from req->line on into one display line in dest. Returns the values
    // stored; 0 when the request's line lies outside the image or a line cannot be read.
    int CrunchLines(CRUNCHREQ* req, LINE_IMAGE* image, int count, uint16_t* dest);

private:
    // The stored values of a line, decoded into m_values; null when the line cannot be read.
    const uint16_t* StoredLine(LINE_IMAGE* image, int line, int* values);

    CImageStorage* m_pStorage;
    int32_t m_reserved = 0;
    std::vector<uint8_t> m_codes;    // a stored line that straddles chunks
    std::vector<uint16_t> m_values;  // the stored line decoded
};

// Reads the change lists of one line image without moving its buffer's position, so several threads may
// read it at once while nothing changes it.
class CLineReader {
public:
    // A reader of spans (not only whole lines) first gives a complete image the marks that find them.
    explicit CLineReader(const LINE_IMAGE* image, bool spans = true);
    // The list CCrunch::GetLineRuns gives, *out pointing at it: inside the decoded line where it allows it,
    // else in `list`. Inside the line, a span that starts inside a black run begins not with 0 but with the
    // last stored value at or before x0, so "first value <= x0" is what tells it. `bytes` takes the
    // decoded line.
    int Runs(int line, int x0, int x1, std::vector<uint16_t>& bytes, std::vector<uint16_t>& list,
             const uint16_t** out) const;

private:
    // The coded bytes of a line, in place or gathered into `gathered`; null when it cannot be read.
    const uint8_t* Codes(int line, std::vector<uint8_t>& gathered, int32_t* size) const;

    const LINE_IMAGE* m_image;
    std::vector<int32_t> m_chunkStarts;  // byte offset of each chunk, then the buffer's length
};

// The buffers one thread's CrunchLinesWith works in; they grow to the lines it meets.
struct CRUNCH_BUFFERS {
    std::vector<uint16_t> a, b, bytes1, list1, bytes2, list2;
};

// CCrunch::CrunchLines through a line reader and the caller's buffers, so that several threads may
// combine lines of one image at once. dest grows to the result.
int CrunchLinesWith(const CLineReader& reader, CRUNCHREQ* req, const LINE_IMAGE* image, int count,
                    CRUNCH_BUFFERS& buffers, std::vector<uint16_t>& dest);

// Reduced line j of a 1/4 copy, as CrunchLinesWith gives it for the whole width at octave 2, made instead
// from rows of bits: each of source lines 4j to 4j + 3 becomes a row (a flipped bit at each position, then
// a running parity; a line of few runs sets them straight), the four are OR-ed and every 4 bits become one.
// The same values for any line list of ascending positions (as every decoder stores), at a cost that grows
// with the width rather than with the runs. 0 where a source line cannot be read, as there. `gather` picks
// the processor's bit instructions where it has them (a carry-less multiply for the running parity, BMI2's
// bit gather for the 4-to-1 step), else the portable shifts and masks; both give the same values.
int ReduceQuarterLine(const CLineReader& reader, const LINE_IMAGE* image, int line, CRUNCH_BUFFERS& buffers,
                      std::vector<uint64_t>& bits, std::vector<uint16_t>& dest, bool gather);
// ReduceQuarterLine with the bit instructions wherever the processor has them.
int ReduceQuarterLine(const CLineReader& reader, const LINE_IMAGE* image, int line, CRUNCH_BUFFERS& buffers,
                      std::vector<uint64_t>& bits, std::vector<uint16_t>& dest);
// Whether this processor has the bit instructions ReduceQuarterLine can use.
bool QuarterLineGathers();

// Makes the next reduced copy of an image: the 1/4 copy, or the 1/16 copy (from the 1/4 copy) when the
// 1/4 copy exists. Reduced line j combines source lines 4j to 4j + 3; widths and line counts round up so
// the right and bottom edges are kept. 0, or -1 for a null image, one that has both copies, or a failure
// (the failed copy is dropped and the image keeps what it had).
int MakeReducedImage(CImageStorage* storage, CCrunch* crunch, IMAGE_POINTER* image);
