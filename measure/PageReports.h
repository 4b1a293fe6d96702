#pragma once

// Two commands over all pages of a document: the page size report, which lists every page's size (every
// page of a PDF file apart) and marks sheets of 11 by 17 inches in area or more, and the renaming of the
// page images after their position and title.

#include <string>
#include <vector>

class CPageNode;
class CTW2Doc1;

namespace measure {

// The area of an 11 by 17 inch sheet, in square inches.
inline constexpr double kLargeSheetArea = 187.0;

struct CPageSizeEntry {
    int page = 0;                  // position in document order
    int subPage = 0;               // page of a PDF file; 0 for a page's own image
    double width = 0, height = 0;  // inches
};

// A page's size in inches from its image file's header (its resolution, else the page's); false when the
// file cannot be read.
bool PageImageSizeInches(CTW2Doc1& doc, CPageNode& page, double& width, double& height);

std::vector<CPageSizeEntry> CollectPageSizes(CTW2Doc1& doc);

// "%03d -     - %0.2lf, %0.2lf\r\n" or, for a page of a PDF file, "%03d - %03d - %0.2lf, %0.2lf\r\n".
std::string PageSizeLine(const CPageSizeEntry& entry);
std::string PageSizeListText(const std::vector<CPageSizeEntry>& entries);
std::string PageSizeReportHtml(const std::vector<CPageSizeEntry>& entries);

// The report's file beside the document: "<name>_Page_Sizes.htm", a name of its own so that a user's
// "<name>.htm" is never replaced.
std::string PageSizeReportPath(const std::string& documentPath);

struct CRenameResult {
    int renamed = 0;                    // files
    int repointed = 0;                  // pages
    std::vector<std::string> failures;  // one line each: the file and why
};

// The title as part of a file name: blanks removed, separators and characters that name no file turned into
// "_", no leading dots.
std::string TitleFileComponent(const std::string& title);

// Renames each page's image file to "<folder>/<NNN>_<title><ext>" (NNN the page's position among all nodes)
// and points the page at it. A file that several pages share is renamed once, after the first of them, and
// every page that uses it follows. An existing file is never replaced; a name that would leave the image's
// folder is refused. The document is marked modified when anything changed.
CRenameResult RenamePageImages(CTW2Doc1& doc);

}  // namespace measure
