#pragma once

// Securing a document's page images; the ".zsd" file itself is read and written by SecuredImageFile.h.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/document/SecuredImageFile.h"
#include "platform/base/String.h"
#include "platform/base/Types.h"

class CPageNode;
class CTW2Doc1;

// A new key: 8 upper-case hexadecimal digits from libcrypto's random source; empty when it has none.
std::string NewSecuredImageKey();
// Tests put their own source in (null restores libcrypto's).
void SetSecuredImageKeySource(std::function<std::string()> source);

// Secures an image file into `target` (".zsd"): a Group 4 TIFF is secured, a secured image gets the new
// word with its key and image kept. Bytes written; 0 when a file cannot be read or written; -1 when the
// file is neither; -2 when no key can be had. The target is written atomically.
long long SecureImageFile(CTW2Doc1& doc, const std::string& source, const std::string& target,
                          std::uint32_t word);

// A file's bits per pixel (0 when it cannot be told).
int PageImageFileBitsPerPixel(const std::string& path);

// What the "Make Secure Document" dialog hands back.
struct CSecureOptions {
    int banner = 0;
    int noPrint = 0;
    int whichPages = -1;  // 0 the selected pages, 1 all pages
    int deleteOriginals = 0;
};

// The secured files of a run of SecurePageImage: which source went to which ".zsd", and which sources
// may go once every page is done.
struct CSecureRun {
    std::vector<std::pair<std::string, std::string>> secured;  // source file, secured file (native)
    std::vector<std::string> originalsToDelete;
};
// Secures the page's image and points the page at the secured file once it reads back; FALSE leaves the
// page as it was.
BOOL SecurePageImage(CTW2Doc1& doc, CPageNode* page, const CSecureOptions& options, CSecureRun& run);
// Removes the originals that no page names any more.
void FinishSecureRun(CTW2Doc1& doc, CSecureRun& run);
// Command 34193.
void SecureSelectedPages(CTW2Doc1& doc);
