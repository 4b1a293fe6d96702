// The page list reader: any bytes read without harm, a list it accepts gives no more titles than it has
// lines after the header, and a list written from those titles reads back to the same titles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pages/PageList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> titles;
    if (!ReadPageListTitles(text, titles)) {
        if (text.compare(0, 8, "PAGELIST") == 0) std::abort();
        return 0;
    }
    size_t breaks = 0;
    for (char c : text) breaks += c == '\n' || c == '\r';
    if (titles.size() > breaks) std::abort();
    for (const std::string& t : titles)
        if (t.empty() || t.find_first_of("\r\n\t") != std::string::npos) std::abort();

    // Written with "|" after file names without blanks or bars, the titles come back as they were
    // (a title that holds the separator keeps it: the cut is at the first one).
    std::vector<CPageListLine> lines;
    for (const std::string& t : titles) lines.push_back({"sheet.tif", t});
    std::string written = FormatPageList(lines, "|");
    written.insert(8, "|");
    std::vector<std::string> again;
    if (!ReadPageListTitles(written, again) || again != titles) std::abort();
    return 0;
}
