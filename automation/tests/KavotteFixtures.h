#pragma once

// Fixtures of the automation tests, made on the spot: documents written by the document library, images
// written with libtiff and Leptonica, and previews read back with libtiff.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavotte/MainInterface.h"
#include "model/library/DocumentModel.h"

namespace kavfix {

namespace fs = std::filesystem;

// The test's own temporary folder, and the "job" folder in it where some tests keep their documents.
fs::path Folder();
fs::path JobFolder();

// A one-bit page, 1 = black.
struct Bits {
    int width = 0, height = 0;
    std::vector<std::uint8_t> black;  // one byte a pixel, for easy checks
    static Bits Blank(int w, int h) { return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h, 0)}; }
    // A pattern with black pixels of every density: some blocks are full, some empty, most in between.
    static Bits Pattern(int w, int h, unsigned seed);
    bool At(int x, int y) const { return black[std::size_t(y) * width + x] != 0; }
};

// One-bit TIFF pages with libtiff: compression a COMPRESSION_ value, photometric MINISWHITE unless
// minIsBlack; dpi 0 leaves the resolution out.
void WriteBilevelTiff(const fs::path& path, const std::vector<Bits>& pages, int compression = 4,
                      int dpi = 400, bool minIsBlack = false);
// An 8-bit grey TIFF whose pixel (x, y) is grey(x, y).
void WriteGreyTiff(const fs::path& path, int width, int height, int dpi, std::uint8_t (*grey)(int x, int y));
// A colour picture by Leptonica in the format given by the extension (".jpg", ".bmp").
void WritePicture(const fs::path& path, int width, int height);

// The 2048-byte header of records of a CALS type 1 raster of the given size and density.
std::string CalsHeader(int width, int height, int dpi);

// A page read back with libtiff: one-bit pages as black pixels whatever the photometric.
struct TiffPage {
    int width = 0, height = 0, bitsPerSample = 0, compression = 0;
    float xres = 0, yres = 0;
    int directories = 0;
    Bits bits;
};
bool ReadTiff(const fs::path& path, int directory, TiffPage& page);

// The preview a naive count makes: each whole factor x factor block is black when it holds at least
// max(1, round(f * f * t / 100)) black pixels; the added row and column stay white.
Bits NaiveReduction(const Bits& source, int factor, int threshold);

// A document being built: pages added in document order with their indent (1 at the top).
struct Doc {
    std::unique_ptr<CDocumentModel> model;
    Doc(const std::string& title);
    CPageNode* Add(int kind, const std::string& title, const std::string& image, int indent = 1);
    ZV_ERR Save(const fs::path& path, int type = 2, int code = 2011);
};
// A layer with one line from (x1, y1) to (x2, y2).
CLayer* AddLineLayer(CPageNode* page, const std::string& name, double x1, double y1, double x2, double y2,
                     int flags = 0);
void AddSignature(CDocumentModel& model, const std::string& id, const std::string& otherInfo);

// The file's bytes ("" when missing).
std::string Bytes(const fs::path& path);

// The object under test, given back at the end of the scope.
struct Object {
    IMainInterface* o = nullptr;
    Object();
    ~Object();
    IMainInterface* operator->() const { return o; }
};

// Runs a program and gives its exit status; output and error go to the files given (empty: /dev/null).
int Run(const std::vector<std::string>& argv, const std::string& out = "", const std::string& in = "",
        const std::vector<std::string>& env = {});

}  // namespace kavfix

namespace kavfix {

// A text that shows what a document holds: each page with its kind, indent, title, image and scale, its
// layers with their flags and points, then the signatures with their fields. Two documents hold the same
// when their descriptions are equal.
std::string Describe(const CDocumentModel& model);
// Loads a document for a look; fails the test when it does not open.
std::unique_ptr<CDocumentModel> Load(const fs::path& path);

// The set "Plans" in a folder: a folder "Architectural" with "Floor Plan" (A101.tif, a "Review" layer) and
// an untitled page of scale 2 showing page 2 of A102.tif, a "Cover" page without an image, and one
// signature "Office" with the key "P-7". A101.tif is 64 x 48 at 400 dpi, A102.tif has two pages.
fs::path MakePlans(const fs::path& folder, const std::string& name = "Plans.zemFR");

// Runs the call with the folder made read-only, as a user who may not write into it: a test run by root
// runs it in a child process as nobody. The folder is writable again afterwards.
uint32_t WithoutWriteAccess(const fs::path& folder, const std::function<uint32_t()>& call);

}  // namespace kavfix
