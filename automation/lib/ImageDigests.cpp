/*
 * Gives each page a digest to compare images by, taken from the page's own hash record if that is
 * filled and otherwise from its image file. Of caches results by page and by file path, and Same
 * compares two of them. Page addresses are the keys, so an object must not outlive the pages it
 * was asked about.
 */
#include "automation/lib/ImageDigests.h"

#include <cstring>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/Sha1.h"
#include "model/library/ContentDigest.h"
#include "model/library/PageNode.h"

namespace kavotte {
const CImageDigests::PageDigest& CImageDigests::Of(const CPageNode* page) {
    auto found = m_pages.find(page);
    if (found != m_pages.end()) return found->second;
    PageDigest result;
    if (PageImagePathWithoutSuffix(*page).empty()) {
        result.kind = Kind::noImage;
    } else if (const CDigestRecord* record = page->GetHashRecordIH(); record && !record->IsEmpty()) {
        // An all-zero record holds no digest (signed documents saved without one carry such records).
        result.kind = Kind::digest;
        std::memcpy(result.bytes.data(), record->GetBytes(), result.bytes.size());
    } else if (const std::string file = PageImageFile(*page); !file.empty()) {
        auto known = m_files.find(file);
        if (known == m_files.end()) {
            PageDigest digest;
            CSha1 sha;
            sha.Init();
            if (sha.HashFile(file) == 1) {
                sha.Final();
                sha.CopyDigest(digest.bytes.data());
                digest.kind = Kind::digest;
            }
            ++m_filesDigested;
            // A file that could not be hashed is stored as unreadable too, so it is not tried
            // again for the next page.
            known = m_files.emplace(file, digest).first;
        }
        result = known->second;
    }
    return m_pages.emplace(page, result).first->second;
}

bool CImageDigests::Same(const CPageNode* a, const CPageNode* b) {
    if (!a || !b) return false;
    // The second Of may add to the map, but unordered_map keeps references to its elements valid,
    // so da still holds.
    const PageDigest& da = Of(a);
    const PageDigest& db = Of(b);
    if (da.kind == Kind::noImage || db.kind == Kind::noImage) return da.kind == db.kind;
    return da.kind == Kind::digest && db.kind == Kind::digest && da.bytes == db.bytes;
}

}  // namespace kavotte
