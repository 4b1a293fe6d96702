#pragma once

// A document with one Group 4 page made by the test, and the page's own pixels to compare the view with.

#include <memory>
#include <string>
#include <vector>

#include "model/document/TW2Doc1.h"

class CPageNode;
class CTW2View1;
class CZoom;

namespace zem::view_test {

// A 1-bit page, 1 = black, one byte per pixel for easy comparison.
struct TestPage {
    int width = 0, height = 0;
    std::vector<unsigned char> black;
    bool At(int x, int y) const { return black[size_t(y) * size_t(width) + size_t(x)] != 0; }
    // An all-white page.
    static TestPage Blank(int width, int height) {
        return {width, height, std::vector<unsigned char>(size_t(width) * size_t(height), 0)};
    }
    void Box(int x0, int y0, int x1, int y1);
};

// A drawing with an asymmetric pattern: a border, a filled block near the top left, stripes and a
// checkerboard patch, so that a turn, a mirror or an offset of one pixel shows.
TestPage MakeDrawing(int width, int height);
// Writes the page as a single-strip Group 4 TIFF at the resolution.
std::string WriteG4Tiff(const std::string& path, const TestPage& page, int dpi);

// A document with one page whose image is the file, loaded through the document's image input and
// attached to the page, the page current. Null image when the file cannot be loaded.
std::unique_ptr<CTW2Doc1> MakeDocumentWithImage(const std::string& imagePath, CPageNode** page);

// Saves a document of one page whose image is the file (the real writer, as the user's documents are).
void WriteDocumentOfImage(const std::string& documentPath, const std::string& imagePath);

// Opens the saved document and shows it in a new page view of width x height, as a window opening it does;
// the current page, which must be shown, gets the resolution dpi. Fails the test (check with
// ASSERT_NO_FATAL_FAILURE) when the document does not open or shows no page.
void OpenInView(const std::string& documentPath, int width, int height, int dpi,
                std::unique_ptr<CTW2Doc1>& doc, std::unique_ptr<CTW2View1>& view, CPageNode*& page);

// The zoom of the document's pages (the display engine's header cannot sit beside the view's).
CZoom* DocumentZoom(CTW2Doc1* doc);

}  // namespace zem::view_test
