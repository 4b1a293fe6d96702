/*
 * Builds a PDF in memory by collecting object bodies in a vector, then writing them out in order
 * with a cross-reference table and a trailer. An object's number is its index plus one, so
 * references can be written before the objects they point to exist, as long as the push order
 * stays as it is.
 */
#include "platform/testing/PdfFixture.h"

#include <cstdio>

namespace zem::testing {

std::string MakePdf(const std::vector<PdfPage>& pages, bool encrypted) {
    std::vector<std::string> objects;  // object n + 1
    std::string kids;
    const int firstPage = 3;
    // Page i takes two numbers, the page and then its content stream: two pages become objects 3
    // and 5, with streams 4 and 6.
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(firstPage + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", pages[i].width, pages[i].height);
        std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Contents " +
                           std::to_string(firstPage + 2 * i + 1) + " 0 R";
        if (pages[i].rotate) page += " /Rotate " + std::to_string(pages[i].rotate);
        objects.push_back(page + " >>");
        objects.push_back("<< /Length " + std::to_string(pages[i].content.size()) + " >>\nstream\n" +
                          pages[i].content + "\nendstream");
    }
    // Pushed last, so its number equals objects.size() when the trailer refers to it.
    if (encrypted)
        objects.push_back("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, 'A') + "> /U <" +
                          std::string(64, '5') + "> >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The byte position where this object starts, which the table must give exactly.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
    if (encrypted)
        out += " /Encrypt " + std::to_string(objects.size()) +
               " 0 R /ID [<0123456789abcdef0123456789abcdef>"
               "<0123456789abcdef0123456789abcdef>]";
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace zem::testing
