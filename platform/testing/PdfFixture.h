#pragma once

#include <string>
#include <vector>

namespace zem::testing {

// A PDF with the given pages, each a media box in points and a content stream; `encrypted` adds a
// standard security handler that the empty password does not open.
struct PdfPage {
    double width;
    double height;
    std::string content;
    int rotate = 0;
};
std::string MakePdf(const std::vector<PdfPage>& pages, bool encrypted = false);

}  // namespace zem::testing
