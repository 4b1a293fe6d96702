/*
 * Measures the pages of a document for a size list, as text or as an HTML table, and renames the
 * pages' image files after their page numbers and titles. CollectPageSizes makes the entries that
 * both forms of the list print through PageSizeLine. RenamePageImages changes the files on disk at
 * once and then points the pages at the new names, remembering each file it has dealt with because
 * several pages may share one. Stored image names pass through Native before the file system sees
 * them.
 */
#include "measure/PageReports.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/String.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/PdfToTiff.h"

namespace fs = std::filesystem;

namespace measure {

namespace {

// Stored names may be relative and use backslashes; the result is absolute with forward slashes,
// as the file calls here need.
std::string Native(CTW2Doc1& doc, const std::string& stored) {
    std::string path = doc.GetAbsolutePath(CString(stored.c_str())).str();
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Renames without ever replacing: the kernel refuses an existing target; where the file system cannot say
// so, a hard link (which refuses one too) and the removal of the old name stand in.
bool RenameNoReplace(const std::string& from, const std::string& to, std::string& why) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
    }
    // errno belongs to the last call that failed: link when the fallback was tried, otherwise
    // renameat2.
    why = errno == EEXIST ? "a file of the new name exists already" : std::strerror(errno);
    return false;
}

}  // namespace

// Inches are pixels divided by dots per inch: 2550 by 3300 at 300 gives 8.5 by 11. On failure both
// sizes are left at 0, whatever the caller had put in them.
bool PageImageSizeInches(CTW2Doc1& doc, CPageNode& page, double& width, double& height) {
    width = height = 0;
    const std::string stored = page.GetImageFile(false);
    if (stored.empty()) return false;
    std::string path = Native(doc, stored);
    int sub = 1;
    // A stored name may end in the number of a page within the file: "scan.tif;PG3" opens
    // "scan.tif" at page 3. A missing or unreadable number counts as 1.
    if (const size_t at = path.find(";PG"); at != std::string::npos) {
        sub = std::max(1, std::atoi(path.c_str() + at + 3));
        path.resize(at);
    }
    KitFileInfo info;
    if (KitGetFileInfo(path, info, sub) != KIT_SUCCESS || info.width <= 0 || info.height <= 0) return false;
    const double pageResolution = page.GetImageResolution();
    // The file's own resolution goes before the page's, and a missing vertical one takes the
    // horizontal value. Without a positive number for both, no size can be worked out.
    const double xr = info.xResolution > 0 ? info.xResolution : pageResolution;
    const double yr = info.yResolution > 0 ? info.yResolution : xr;
    if (!(xr > 0) || !(yr > 0)) return false;
    width = info.width / xr;
    height = info.height / yr;
    return true;
}

std::vector<CPageSizeEntry> CollectPageSizes(CTW2Doc1& doc) {
    std::vector<CPageSizeEntry> entries;
    CDocumentModel* model = doc.GetDocumentModel();
    if (!model) return entries;
    std::vector<CPageNode*> pages;
    model->CollectPages(&pages, nullptr);
    for (CPageNode* page : pages) {
        const int k = model->GetPageIndex(page);
        if (doc.IsAdobePdfPage(page)) {
            const std::string file = Native(doc, page->GetImageFile(true));
            const int m = GetFilePageCount(file);
            // A PDF page of the document yields an entry for each page in its file, all under the
            // same page index and numbered from 1; a count of zero yields none.
            for (int i = 1; i <= m; ++i) {
                CPageSizeEntry e{k, i, 0, 0};
                doc.GetPdfPageSize(CString(file.c_str()), i, e.width, e.height);
                entries.push_back(e);
            }
            continue;
        }
        CPageSizeEntry e{k, 0, 8.5, 11.0};
        // Letter size stands for a page with no image or an unmeasurable one. It has to be set
        // again because the failed call has zeroed both values.
        if (!page->GetImageFile(false).empty() && !PageImageSizeInches(doc, *page, e.width, e.height)) {
            e.width = 8.5;
            e.height = 11.0;
        }
        entries.push_back(e);
    }
    return entries;
}

// A `subPage` of 0 marks an entry that is not from a PDF; blanks fill its column so the sizes line
// up: "002 - 003 - 8.50, 11.00" against "002 -     - 8.50, 11.00".
std::string PageSizeLine(const CPageSizeEntry& e) {
    if (e.subPage > 0)
        return StringPrintf("%03d - %03d - %0.2lf, %0.2lf\r\n", e.page, e.subPage, e.width, e.height);
    return StringPrintf("%03d -     - %0.2lf, %0.2lf\r\n", e.page, e.width, e.height);
}

std::string PageSizeListText(const std::vector<CPageSizeEntry>& entries) {
    std::string text;
    for (const CPageSizeEntry& e : entries) text += PageSizeLine(e);
    return text;
}

std::string PageSizeReportHtml(const std::vector<CPageSizeEntry>& entries) {
    std::string html =
        "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n</head>\r\n<body>\r\n\r\n<br>\r\n\r\n<table>";
    for (const CPageSizeEntry& e : entries) {
        // The unrounded size decides, not the two decimals shown.
        const char* colour = e.width * e.height >= kLargeSheetArea ? "#ffcc33" : "#ffffff";
        html += StringPrintf("<tr>\r\n<td bgcolor=\"%s\">\r\n", colour);
        html += PageSizeLine(e);
        html += "</td>\r\n</tr>\r\n";
    }
    html += "<p>\r\n\r\n</table>\r\n\r\n</body>\r\n</html>";
    return html;
}

std::string PageSizeReportPath(const std::string& documentPath) {
    const size_t slash = documentPath.find_last_of("/\\");
    const size_t dot = documentPath.find_last_of('.');
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? documentPath.substr(0, dot)
                                 : documentPath;
    return base + "_Page_Sizes.htm";
}

// "A/B: Plan 1" becomes "A_B_Plan1". The bytes are read as unsigned so that UTF-8 letters are not
// taken for control characters. Leading dots are dropped, so ".." gives an empty string.
std::string TitleFileComponent(const std::string& title) {
    std::string out;
    for (unsigned char c : title) {
        if (c == ' ') continue;
        const bool bad = c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
        out += bad ? '_' : char(c);
    }
    const size_t first = out.find_first_not_of('.');
    return first == std::string::npos ? std::string() : out.substr(first);
}

// `renamed` counts files and `repointed` pages: two pages sharing one renamed image add 1 and 2.
CRenameResult RenamePageImages(CTW2Doc1& doc) {
    CRenameResult result;
    CDocumentModel* model = doc.GetDocumentModel();
    if (!model) return result;
    std::vector<CPageNode*> pages;
    model->CollectPages(&pages, nullptr);
    std::map<std::string, std::string> moved;  // old full path -> new full path
    std::map<std::string, bool> failed;
    int counter = 0;
    for (CPageNode* page : pages) {
        // Pages without an image count too, so the number in the file name is the page's place in
        // the document.
        ++counter;
        const std::string stored = page->GetImageFile(false);
        if (stored.empty()) continue;
        const std::string from = Native(doc, stored);
        std::string to;
        if (auto it = moved.find(from); it != moved.end()) {
            to = it->second;
        } else if (failed.count(from)) {
            continue;
        } else {
            // Entered as failed beforehand, so each early exit below leaves the mark standing and
            // later pages with the same image neither try again nor repeat the message. Success
            // removes it.
            failed[from] = true;
            if (stored.find(";PG") != std::string::npos) {
                result.failures.push_back(from + ": a page of a file of several pages keeps its file's name");
                continue;
            }
            const fs::path f(from);
            // The third page, titled "Floor 1", turns "scan.tif" into "003_Floor1.tif".
            const std::string name =
                StringPrintf("%03d_%s", counter, TitleFileComponent(page->GetDisplayTitle(false)).c_str()) +
                f.extension().string();
            const fs::path g = f.parent_path() / name;
            // The name is one component, so the file stays in its folder; say so plainly anyway.
            if (g.parent_path() != f.parent_path() || g.filename() != fs::path(name)) {
                result.failures.push_back(from + ": the title makes no file name in the image's folder");
                continue;
            }
            to = g.string();
            if (to != from) {
                std::string why;
                if (!RenameNoReplace(from, to, why)) {
                    result.failures.push_back(from + ": " + why);
                    continue;
                }
                ++result.renamed;
            }
            failed.erase(from);
            // Recorded even when the name was right already, so that a later page sharing the file
            // keeps it and does not rename it under its own number.
            moved[from] = to;
        }
        if (to == from) continue;
        page->SetImageFile(doc.GetRelativePath(CString(to.c_str())).str(), true);
        ++result.repointed;
    }
    if (result.repointed > 0) doc.MarkModified(true);
    return result;
}

}  // namespace measure
