#include "model/document/PageImageTurn.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "imaging/input/ImageCache.h"
#include "model/document/TW2Doc1.h"
#include "model/library/PageNode.h"
#include "platform/kits/ImageKit.h"

namespace fs = std::filesystem;

bool TurnPageImageFile(CTW2Doc1& doc, CPageNode& page, bool right, std::string& error) {
    if (doc.IsRemote()) {
        error = "The image of a page of a document on a server cannot be turned.";
        return false;
    }
    std::string path = doc.ResolveImageFile(CString(page.GetImageFile(true)), "", true).str();
    // A page of a PDF shows the page image converted into the image cache: that is the file that turns,
    // never the user's PDF.
    std::string source = CPageNode::StripPageSuffix(path);
    std::string ext = fs::path(source).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".pdf") {
        int pageNumber = 0;
        path = GetCachedPageImageFileName(path, pageNumber);
    }
    // A page of a multi-page file is page n of it: only that page turns, the others stay as they are.
    const std::string file = CPageNode::StripPageSuffix(path);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) {
        error = "The page image file " + file + " is missing.";
        return false;
    }
    const fs::path folder = fs::path(file).parent_path();
    if (access(file.c_str(), W_OK) != 0 || access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        error = "The page image file " + file + " is read-only.";
        return false;
    }
    // Written to a temporary file that replaces the original only when complete.
    const int result = doc.RotateImageFile(path, right ? 9000 : -9000);
    if (result == KIT_ERR_DISK_FULL) {
        error = "The page image file " + file + " could not be turned: the disk is full.";
        return false;
    }
    if (result != KIT_SUCCESS) {
        error = "The page image file " + file + " could not be turned.";
        return false;
    }
    return true;
}
