/*
 * Swaps marker images in a finished PDF for stored fax strips, without decoding the fax data.
 * ReplaceFaxMarkers gets the object offsets and the trailer from ReadXref, copies the objects in
 * file order, and has StripObject write a new object wherever a marker image matches the map.
 * Since replaced objects differ in length, it notes each new offset and writes a fresh
 * cross-reference table at the end. The result grows in a separate string, so a failure leaves the
 * caller's PDF unchanged.
 */
#include "printing/PdfFaxImages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct XrefEntry {
    int number = 0;
    size_t offset = 0;
};

// Collects the objects in use and the text from "trailer" up to the last "startxref". On failure
// it returns false with the reason in error, and the other outputs may be partly filled.
bool ReadXref(const std::string& pdf, size_t& xrefOffset, std::vector<XrefEntry>& entries,
              std::string& trailer, std::string& error) {
    const size_t mark = pdf.rfind("startxref");
    if (mark == std::string::npos) return error = "the file has no startxref", false;
    xrefOffset = std::strtoull(pdf.c_str() + mark + 9, nullptr, 10);
    // The range test must come first: compare throws when its start lies beyond the end of the
    // string.
    if (xrefOffset >= mark || pdf.compare(xrefOffset, 4, "xref") != 0)
        return error = "the cross-reference table is not where startxref says", false;
    const char* p = pdf.c_str() + xrefOffset + 4;
    const char* end = pdf.c_str() + mark;
    char* next = nullptr;
    // Sections of "first count" followed by count lines of "offset generation n|f".
    while (p < end) {
        while (p < end && std::strchr(" \r\n", *p)) ++p;
        if (p >= end || std::strncmp(p, "trailer", 7) == 0) break;
        const long first = std::strtol(p, &next, 10);
        if (next == p) return error = "a cross-reference section cannot be read", false;
        p = next;
        const long count = std::strtol(p, &next, 10);
        if (next == p || count < 0 || count > 10000000)
            return error = "a cross-reference section cannot be read", false;
        p = next;
        for (long i = 0; i < count; ++i) {
            while (p < end && std::strchr(" \r\n", *p)) ++p;
            const unsigned long long offset = std::strtoull(p, &next, 10);
            if (next == p) return error = "a cross-reference entry cannot be read", false;
            p = next;
            // The generation number is read only to step over it; the new table writes 00000 for
            // each object in use.
            std::strtol(p, &next, 10);
            p = next;
            while (p < end && *p == ' ') ++p;
            if (p >= end) return error = "the cross-reference table ends early", false;
            const char kind = *p++;
            // Entries carry no number of their own, so it follows from the position: in a section
            // "4 3" the third line is object 6. Free entries are counted but not kept.
            if (kind == 'n') entries.push_back({static_cast<int>(first + i), static_cast<size_t>(offset)});
        }
    }
    const size_t t = pdf.find("trailer", xrefOffset);
    if (t == std::string::npos || t > mark) return error = "the file has no trailer", false;
    trailer = pdf.substr(t, mark - t);
    return true;
}

// The integer after a name in a dictionary's text; -1 when the name is not there.
long NameValue(const std::string& dict, const char* name) {
    size_t at = 0;
    const size_t length = std::strlen(name);
    while ((at = dict.find(name, at)) != std::string::npos) {
        // The character after the match rules out longer names: in "/Widths 5 /Width 8" the first
        // hit is followed by "s" and skipped, and the result is 8.
        const char after = at + length < dict.size() ? dict[at + length] : ' ';
        if (after == ' ' || after == '\n' || after == '\r')
            return std::strtol(dict.c_str() + at + length, nullptr, 10);
        at += length;
    }
    return -1;
}

// Writes one strip as an image object under the marker's own number, so references to that number
// elsewhere in the file still hold.
std::string StripObject(int number, const CStoredFaxImage& image, int stripIndex) {
    const CStoredFaxStrip& strip = image.strips[size_t(stripIndex)];
    char head[512];
    std::string parms = "/K " + std::to_string(image.k) + " /Columns " + std::to_string(image.width) +
                        " /Rows " + std::to_string(strip.rows) + " /BlackIs1 false";
    if (image.endOfLine) parms += " /EndOfLine true";
    if (image.byteAligned) parms += " /EncodedByteAlign true";
    std::snprintf(
        head, sizeof head,
        "%d 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width %d\n/Height %d\n/ColorSpace /DeviceGray\n"
        "/BitsPerComponent 1\n/Filter /CCITTFaxDecode\n/DecodeParms << %s >>\n%s/Length %zu\n>>\nstream\n",
        number, image.width, strip.rows, parms.c_str(), image.blackIsZero ? "/Decode [1 0]\n" : "",
        strip.data.size());
    std::string out = head;
    // Appended by length, because the fax bytes may contain zeros that would end a C string.
    out.append(reinterpret_cast<const char*>(strip.data.data()), strip.data.size());
    out += "\nendstream\nendobj\n";
    return out;
}

}  // namespace

bool ReplaceFaxMarkers(std::string& pdf, const std::map<int, CFaxStripRef>& markers, std::string& error) {
    if (markers.empty()) return true;
    size_t xrefOffset = 0;
    std::vector<XrefEntry> entries;
    std::string trailer;
    if (!ReadXref(pdf, xrefOffset, entries, trailer, error)) return false;
    // In file order each object ends where the next one begins, and the last ends at the
    // cross-reference table. That is why no object may start at or after the table.
    std::sort(entries.begin(), entries.end(),
              [](const XrefEntry& a, const XrefEntry& b) { return a.offset < b.offset; });
    if (entries.empty() || entries.back().offset >= xrefOffset)
        return error = "the objects are not laid out in order", false;

    std::string out = pdf.substr(0, entries.front().offset);
    std::vector<std::pair<int, size_t>> offsets;
    int maxNumber = 0;
    int replaced = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t from = entries[i].offset;
        const size_t to = i + 1 < entries.size() ? entries[i + 1].offset : xrefOffset;
        maxNumber = std::max(maxNumber, entries[i].number);
        // Taken before the object is written, from the output rather than the input: if an object
        // at 1000 grows by 500 bytes, one that stood at 1200 now starts at 1700.
        offsets.emplace_back(entries[i].number, out.size());
        const size_t stream = pdf.find("stream", from);
        // An object without a stream finds the word in a later object or not at all; its
        // dictionary stays empty and it is copied as it is.
        const std::string dict =
            stream != std::string::npos && stream < to ? pdf.substr(from, stream - from) : std::string();
        if (!dict.empty() && dict.find("/Subtype /Image") != std::string::npos &&
            NameValue(dict, "/Width") == kFaxMarkerWidth) {
            // The marker's width says that it is a marker, and its height is the key of the strip
            // in the map. A height missing from the map leaves the object unchanged.
            const auto found = markers.find(static_cast<int>(NameValue(dict, "/Height")));
            if (found != markers.end() && found->second.image) {
                out += StripObject(entries[i].number, *found->second.image, found->second.strip);
                ++replaced;
                continue;
            }
        }
        out.append(pdf, from, to - from);
    }
    if (replaced == 0) return error = "the stored images were not found in the file", false;
    // Back to order by number, which the single pass over the table below relies on.
    std::sort(offsets.begin(), offsets.end());
    const size_t newXref = out.size();
    // One section from object 0; numbers Qt left unused are free entries.
    out += "xref\n0 " + std::to_string(maxNumber + 1) + "\n0000000000 65535 f \n";
    size_t k = 0;
    char line[32];
    for (int n = 1; n <= maxNumber; ++n) {
        while (k < offsets.size() && offsets[k].first < n) ++k;
        if (k < offsets.size() && offsets[k].first == n)
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[k].second);
        else
            std::snprintf(line, sizeof line, "0000000000 00001 f \n");
        out += line;
    }
    // The old trailer can be reused because no object has changed its number.
    out += trailer;
    out += "startxref\n" + std::to_string(newXref) + "\n%%EOF\n";
    pdf.swap(out);
    return true;
}
