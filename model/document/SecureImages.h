#pragma once

// Secured page images (".zsd"): "zx", the stored key (8 bytes) and the scrambled payload, which is a
// 128-byte constraint block followed by the Group 4 TIFF. This is scrambling, not encryption: the key
// travels in the file, and the print limits hold only in this program.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/base/Types.h"

class CPageNode;
class CTW2Doc1;

inline constexpr std::size_t kSecuredHeaderSize = 138;  // "zx", the key, the constraint block
inline constexpr std::size_t kSecuredBlockSize = 128;

// Constraint word bits.
enum : std::uint32_t { SECURED_IMAGE = 1, SECURED_BANNER = 2, SECURED_NO_PRINT = 4 };

// The file bytes of a secured image of `tiff` under the 8-digit key.
std::vector<std::uint8_t> MakeSecuredImageBytes(const std::uint8_t* tiff, std::size_t length,
                                                std::uint32_t word, const std::string& key);

struct CSecuredImageContent {
    std::vector<std::uint8_t> tiff;
    std::uint32_t word = 0;
    std::string key;
};
// Takes a secured image apart; false, with `why` said, when the bytes are no secured image.
bool ReadSecuredImageBytes(const std::uint8_t* file, std::size_t length, CSecuredImageContent& content,
                           std::string* why = nullptr);

// The same, read from a file.
bool ReadSecuredImageFile(const std::string& path, CSecuredImageContent& content, std::string* why = nullptr);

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
