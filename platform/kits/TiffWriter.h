#pragma once

// Writes a one-page TIFF row by row into a temporary file beside the target and renames it over the target
// on Commit, so that a failed write never leaves a half file or touches an existing one. Kit-internal.

#include <cstdint>
#include <string>

struct tiff;

class CKitTiffWriter {
public:
    enum Kind { Bilevel, Rgb };

    CKitTiffWriter() = default;
    ~CKitTiffWriter();
    CKitTiffWriter(const CKitTiffWriter&) = delete;
    CKitTiffWriter& operator=(const CKitTiffWriter&) = delete;

    // Bilevel rows are packed bits, most significant first, 1 = black (Group 4 coded); Rgb rows are
    // red, green, blue bytes (LZW coded). A KIT_ result.
    int Open(const std::string& path, Kind kind, int width, int height, int xdpi, int ydpi);
    int WriteRow(const std::uint8_t* row);
    // All rows written: flush, close and rename over the target.
    int Commit();
    // Drops the temporary file; the target stays as it was.
    void Abandon();

private:
    tiff* m_tiff = nullptr;
    std::string m_target;
    std::string m_temp;
    int m_height = 0;
    int m_row = 0;
    bool m_failed = false;
};
