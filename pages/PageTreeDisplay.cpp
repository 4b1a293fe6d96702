/*
 * Works out the text and the icon number of an item in the page tree from the page, its view data
 * and the display state, without changing any of them. The text functions build a label from
 * title, file name and prefixes. The icon functions add small offsets to the base number of an
 * icon family, so their numbers must agree with the ranges that SpecOf in PageTreeIcons.cpp draws.
 */
#include "pages/PageTreeDisplay.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/DigitalSignature.h"
#include "model/document/PageViewData.h"
#include "model/library/PageNode.h"

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// The part after the last folder separator of either kind.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the dot, so "a/b.v2/scan.pdf" gives ".pdf". Working on the base name keeps a dot in a
// folder name from being taken for the start of an extension.
std::string Extension(const std::string& path) {
    const std::string base = BaseName(path);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot);
}

std::string Stem(const std::string& path) {
    const std::string base = BaseName(path);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// Stored titles carry a line break as the two characters backslash and n.
std::string BreaksAsBlanks(std::string s) {
    // The blank put in at the found position is one character long, so the search goes on right
    // behind it.
    for (size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 1))
        s.replace(at, 2, " ");
    return s;
}

}  // namespace

CString GetRootDisplayText(const CString& documentTitle) {
    return CString(BreaksAsBlanks(documentTitle.str()));
}

CString GetItemDisplayText(const CPageNode& page, const CPageViewData* data,
                           const CPageTreeDisplayState& state) {
    std::string title = BreaksAsBlanks(page.GetDisplayTitle(false));
    // An untitled page shows its file's name in angle brackets: "scans/p1.tif" gives "<p1>".
    if (title.empty()) title = "<" + Stem(page.GetImageFile(true)) + ">";
    if (state.showFileNames) title = page.GetImageFile(false) + " - " + title;
    std::string prefix;
    // The parts are put in front one after the other, so the finished order is ordering prefix,
    // page label, file name, title, as in "A-3. p1.tif - Invoice" for the prefix "A-" and the
    // label "3".
    if (state.pageNumberMethod != 0 && data) prefix = data->pageLabel.str() + ". ";
    if (state.ordering) prefix = state.orderingPrefix.str() + prefix;
    return CString(prefix + title);
}

int GetItemIcon(const CPageNode& page, const CPageViewData* data, bool isRoot, bool expanded, bool current,
                const CPageTreeDisplayState& state) {
    if (isRoot) return (expanded ? 6 : 4) + (state.rootTicked ? 1 : 0);
    const int flags = data ? data->flags : 0;
    const bool bookmarked = data && data->bookmarked;
    // Tested before the kind, so this flag hides the folder, file type, bookmark and current page
    // icons alike.
    if (flags & 8) return 70;
    const int kind = page.GetKind();
    if (kind == 1 || kind == 8) return (expanded ? 24 : 20) + (current ? 2 : 0) + (bookmarked ? 1 : 0);
    if (kind == 2 || kind == 5) {
        const std::string ext = Upper(Extension(page.GetImageFile(true)));
        const bool present = (flags & 4) != 0;
        // Other type, spreadsheet, own document, PDF, text document, drawing.
        int type = 0;
        if (ext == ".XLS")
            type = 1;
        else if (ext.compare(0, 4, ".ZEM") == 0 || ext == ".TWD")
            type = 2;
        else if (ext == ".PDF")
            type = 3;
        else if (ext == ".DOC" || ext == ".RTF")
            type = 4;
        else if (ext == ".DWG")
            type = 5;
        // A present PDF has type 3 and gets 26 + 6 = 32, a missing one 50 + 6 = 56; the bookmarked
        // variant is the next number.
        const int base = present ? (type == 0 ? 4 : 26 + 2 * type) : 50 + 2 * type;
        return base + (bookmarked ? 1 : 0);
    }
    const bool present = (flags & 1) != 0, preview = (flags & 2) != 0;
    int base;
    if (state.remote)
        base = present ? 0 : (state.displayMode != 1 && preview ? 12 : 8);
    else if (state.displayMode == 1)
        base = kind == 4 ? (present ? 73 : 77) : (present ? 0 : 16);
    else
        base = preview ? 12 : 16;
    // A family is four icons in a row: base 12, bookmarked and current, gives 12 + 1 + 2 = 15.
    return base + (bookmarked ? 1 : 0) + (current ? 2 : 0);
}

int GetRootAuthenticationIcon(const CDigitalSignature* signature) {
    if (!signature || signature->GetLock() == -1) return 38;
    const int state = signature->GetDigestRecord().GetState();
    return state == 1 ? 39 : state == -1 ? 40 : 38;
}

int GetAuthenticationIcon(const CPageNode& page) {
    const CDigestRecord* image = page.GetHashRecordIH();
    const CDigestRecord* data = page.GetHashRecordDH();
    if (!image && !data) return 41;
    // A record the page does not carry has not been checked: it counts as unknown. A page without an
    // image file has no image to doubt.
    int imageState = image ? image->GetState() : 0;
    // Set after the record was read, so a page without an image file gets state 1 even if it
    // carries an image record.
    if (page.GetImageFile(true).empty()) imageState = 1;
    // The image state picks a group of three and the data state the place in it: image 1 with data
    // unknown is 44, with data 1 it is 45, with data -1 it is 46 unless the layers decide for 71
    // or 72.
    const int base = imageState == 1 ? 44 : imageState == -1 ? 47 : 41;
    const int dataState = data ? data->GetState() : 0;
    if (dataState == 1) return base + 1;
    if (dataState != -1) return base;
    const int layers = page.GetLayerSignatureState();
    return layers == 0 ? 71 : layers == 1 ? 72 : base + 2;
}

