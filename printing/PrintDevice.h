#pragma once

// A print device: the jobs of a print run go to it, one job per printed page (Print Thumbnails puts its
// sheets into one). A job is started with its name and copies, gets sheets, and is either ended (then it
// reaches the printer or the file) or aborted (then nothing does).

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// One strip of a page image stored as 1-bit CCITT data, to be placed as stored.
struct CStoredFaxStrip {
    std::vector<std::uint8_t> data;
    int rows = 0;
};

// A 1-bit page image as its file stores it: CCITT Group 3 or 4 strips, each coded on its own.
struct CStoredFaxImage {
    int width = 0, height = 0;
    int k = -1;                // -1 Group 4, 0 Group 3 one-dimensional, 1 Group 3 two-dimensional
    bool endOfLine = false;    // Group 3: rows begin with end-of-line codes
    bool byteAligned = false;  // Group 3: end-of-line codes end on a byte boundary
    bool blackIsZero = false;  // the file's 0 bits are black (photometric min-is-black)
    std::vector<CStoredFaxStrip> strips;
    bool IsEmpty() const { return width <= 0 || height <= 0 || strips.empty(); }
};

class IPrintDevice {
public:
    virtual ~IPrintDevice() = default;

    // The paper: its size in inches, the printable part (device pixels, origin at its top left, which
    // the painter's origin is) and the resolution.
    virtual QSizeF PaperInches() const = 0;
    virtual QRectF PrintableRect() const = 0;
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    // The printer's or file's name, as the progress dialog shows it.
    virtual QString DeviceName() const = 0;
    virtual QString PortName() const = 0;

    // False with the reason in LastError when the job cannot start.
    virtual bool StartDoc(const QString& name, int copies) = 0;
    virtual bool StartPage() = 0;
    // The painter of the sheet started last (null outside a sheet).
    virtual QPainter* Painter() = 0;
    // Places a stored 1-bit image into a rectangle of the painter's present coordinates, under its
    // transform and clip. A device that cannot keep the data decodes nothing and paints nothing: false.
    virtual bool DrawStoredFax(const CStoredFaxImage& image, const QRectF& target) = 0;
    virtual bool EndPage() = 0;
    // The job reaches the printer or the file; false with the reason when it could not.
    virtual bool EndDoc() = 0;
    // The job is thrown away: nothing of it reaches printer or file.
    virtual void AbortDoc() = 0;
    virtual QString LastError() const = 0;
    // Whether the device takes several copies of a job itself; a device that does not gets each sheet
    // drawn as often as copies were asked.
    virtual bool TakesCopies() const { return false; }
};
