#pragma once

// Page list files: "PAGELIST" (with an optional separator character when read), then one line per page:
// the image file reference as stored, a separator and the page's title, each line ending in CR LF.

#include <string>
#include <vector>

struct CPageListLine {
    std::string imageFile;
    std::string title;
};

// The file's bytes for the lines.
std::string FormatPageList(const std::vector<CPageListLine>& lines, const char* separator);

// Writes the list through a temporary file in the target folder renamed over the target, so that a failed
// write leaves whatever was there; false with the reason otherwise.
bool WritePageListFile(const std::string& path, const std::vector<CPageListLine>& lines,
                       const char* separator, std::string& why);

// The titles a page list gives, in order; false when the text does not start with "PAGELIST". Tabs count
// as blanks, runs of line breaks as one. A line is cut at the header's separator (else at a blank); a
// line without one, or whose only one is its last character, is a title as a whole.
bool ReadPageListTitles(const std::string& text, std::vector<std::string>& titles);
