#pragma once

// The kit's TIFF writers. Each writes into a temporary file beside the target and renames it over the target
// on Commit, so that a failed write never leaves a half file or touches an existing one. Kit-internal.

#include <cstdint>
#include <string>
#include <vector>

struct tiff;

// A private temporary file beside the target, with the mode a plain new file (or the one it replaces) has.
// Its descriptor, or -1.
int KitMakeTempBeside(const std::string& target, std::string& temp);

// What every kit TIFF writer shares: libtiff on a temporary file with its errors counted, the Group 4
// page fields, and the flush, fsync and rename that commit it.
class CKitTiffFile {
public:
    CKitTiffFile() = default;
    ~CKitTiffFile();
    CKitTiffFile(const CKitTiffFile&) = delete;
    CKitTiffFile& operator=(const CKitTiffFile&) = delete;

    int Open(const std::string& path);  // a KIT_ result
    tiff* Tiff() const { return m_tiff; }
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }
    // One-bit rows, packed most significant first, 1 = black, Group 4 coded in one strip.
    void SetBilevelFields(int width, int height);
    void SetResolution(int xdpi, int ydpi);
    bool WriteRow(const std::uint8_t* row, int y);
    // A strip coded already (KitCodeGroup4Strip), written as strip `strip` of the page.
    bool WriteRawStrip(int strip, const std::vector<std::uint8_t>& bytes);
    // complete: the caller wrote all it meant to; otherwise the write fails and the target stays.
    int Commit(bool complete);
    void Abandon();

private:
    tiff* m_tiff = nullptr;
    std::string m_target;
    std::string m_temp;
    bool m_failed = false;
};

// Codes rows of packed bits (1 = black) as one Group 4 strip in memory; strips coded this way on several
// threads make one page with CKitTiffFile::WriteRawStrip. False when memory runs out.
bool KitCodeGroup4Strip(const std::uint8_t* rows, std::size_t stride, int width, int count,
                        std::vector<std::uint8_t>& out);

// Writes a one-page TIFF row by row.
class CKitTiffWriter {
public:
    enum Kind { Bilevel, Rgb };

    // Bilevel rows are packed bits, most significant first, 1 = black (Group 4 coded); Rgb rows are
    // red, green, blue bytes (LZW coded). A KIT_ result.
    int Open(const std::string& path, Kind kind, int width, int height, int xdpi, int ydpi);
    int WriteRow(const std::uint8_t* row);
    // All rows written: flush, close and rename over the target.
    int Commit();
    // Drops the temporary file; the target stays as it was.
    void Abandon();

private:
    CKitTiffFile m_file;
    int m_height = 0;
    int m_row = 0;
};
