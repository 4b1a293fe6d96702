/*
 * Decides whether two pages show the same image by comparing 20-byte SHA-1 digests. A page's
 * stored record supplies its digest when it has a usable one; otherwise the image file is located
 * by trying candidate paths in turn and hashed. Reading files is thus the last resort, after the
 * page pointers, image paths and records have been looked at.
 */
#include "model/library/ContentDigest.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/Sha1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"

namespace {

enum class FileDigest { ok, cannotOpen, cannotRead };

// Without a ';' find gives npos and the whole path is kept; "a.tif;PG2" becomes "a.tif".
std::string CutSuffix(const std::string& path) {
    return path.substr(0, path.find(';'));
}

bool CanOpen(const std::string& path) {
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

std::string WithSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// PageImageFile has already opened the path it returns, so a failed hash counts as cannotRead. The
// digest is written only on ok.
FileDigest DigestPage(const CPageNode& page, unsigned char* digest) {
    const std::string path = PageImageFile(page);
    if (path.empty()) return FileDigest::cannotOpen;
    CSha1 sha;
    if (!sha.HashFile(path)) return FileDigest::cannotRead;
    sha.Final();
    sha.CopyDigest(digest);
    return FileDigest::ok;
}

}  // namespace

std::string PageImagePathWithoutSuffix(const CPageNode& page) {
    return CutSuffix(page.GetItemImagePath(0, false, 0));
}

std::string PageImageFile(const CPageNode& page) {
    const std::string documentPath = page.GetDocument() ? page.GetDocument()->GetPath() : std::string();
    std::string path = CutSuffix(page.GetImageFile(false));
    if (CanOpen(path)) return path;
    // The slashed form is tried only after the stored name fails, as a backslash can be part of a
    // valid file name on some systems.
    if (path.find('\\') != std::string::npos && CanOpen(WithSlashes(path))) return WithSlashes(path);
    path = ResolveNativeFile(page.GetItemImagePath(0, true, 0), documentPath);
    return CanOpen(path) ? path : std::string();
}

int ComparePageImages(const CPageNode* a, const CPageNode* b) {
    if (!a && !b) return 0;
    if (!a || !b) return -1;
    const bool emptyA = PageImagePathWithoutSuffix(*a).empty();
    const bool emptyB = PageImagePathWithoutSuffix(*b).empty();
    // Two pages without an image count as the same; one without and one with differ.
    if (emptyA && emptyB) return 1;
    if (emptyA || emptyB) return -1;
    // Signed documents saved without digests carry all-zero records: they speak for no file.
    auto recordOf = [](const CPageNode* page) {
        const CDigestRecord* r = page->GetHashRecordIH();
        return r && !r->IsEmpty() ? r : nullptr;
    };
    const CDigestRecord* ra = recordOf(a);
    const CDigestRecord* rb = recordOf(b);
    // With both records present no file is touched, so the result holds even if the images are
    // gone.
    if (ra && rb) return std::memcmp(ra->GetBytes(), rb->GetBytes(), CDigestRecord::kSize) == 0 ? 1 : -1;
    unsigned char da[20], db[20];
    if (!ra) {
        const FileDigest r = DigestPage(*a, da);
        // Page a is settled first: if neither file can be read to its end, the result is -2 and b
        // is never tried.
        if (r == FileDigest::cannotOpen) return -1;
        if (r == FileDigest::cannotRead) return -2;
    } else {
        std::memcpy(da, ra->GetBytes(), 20);
    }
    if (!rb) {
        const FileDigest r = DigestPage(*b, db);
        if (r == FileDigest::cannotOpen) return -1;
        if (r == FileDigest::cannotRead) return -3;
    } else {
        std::memcpy(db, rb->GetBytes(), 20);
    }
    return std::memcmp(da, db, 20) == 0 ? 1 : -1;
}
