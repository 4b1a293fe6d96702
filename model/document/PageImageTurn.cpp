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
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        error = "The page image file " + path + " is missing.";
        return false;
    }
    const fs::path folder = fs::path(path).parent_path();
    if (access(path.c_str(), W_OK) != 0 || access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        error = "The page image file " + path + " is read-only.";
        return false;
    }
    // The kit tells the format by the extension, which the temporary name keeps.
    fs::path temporary = path;
    temporary.replace_filename(fs::path(path).stem().string() + ".turning" +
                               fs::path(path).extension().string());
    fs::copy_file(path, temporary, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "Cannot copy " + path + ": " + ec.message();
        return false;
    }
    const int result = KitRotateImageFile(temporary.string(), right ? 9000 : -9000);
    if (result != KIT_SUCCESS) {
        fs::remove(temporary, ec);
        error = "The page image file " + path + " could not be turned.";
        return false;
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        error = "Cannot replace " + path + ": " + ec.message();
        return false;
    }
    return true;
}
