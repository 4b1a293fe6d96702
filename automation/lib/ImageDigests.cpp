#include "automation/lib/ImageDigests.h"

#include <cstdio>
#include <cstring>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/Sha1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"

namespace kavotte {
namespace {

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

// The file a page's image is read from, found the way the document library finds it.
std::string ImageFileOf(const CPageNode& page) {
    const std::string documentPath = page.GetDocument() ? page.GetDocument()->GetPath() : std::string();
    std::string path = CutSuffix(page.GetImageFile(false));
    if (CanOpen(path)) return path;
    if (path.find('\\') != std::string::npos && CanOpen(WithSlashes(path))) return WithSlashes(path);
    path = ResolveNativeFile(page.GetItemImagePath(0, true, 0), documentPath);
    return CanOpen(path) ? path : std::string();
}

}  // namespace

const CImageDigests::PageDigest& CImageDigests::Of(const CPageNode* page) {
    auto found = m_pages.find(page);
    if (found != m_pages.end()) return found->second;
    PageDigest result;
    if (CutSuffix(page->GetItemImagePath(0, false, 0)).empty()) {
        result.kind = Kind::noImage;
    } else if (const CDigestRecord* record = page->GetHashRecordIH(); record && !record->IsEmpty()) {
        // An all-zero record holds no digest (signed documents saved without one carry such records).
        result.kind = Kind::digest;
        std::memcpy(result.bytes.data(), record->GetBytes(), result.bytes.size());
    } else if (const std::string file = ImageFileOf(*page); !file.empty()) {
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
            known = m_files.emplace(file, digest).first;
        }
        result = known->second;
    }
    return m_pages.emplace(page, result).first->second;
}

bool CImageDigests::Same(const CPageNode* a, const CPageNode* b) {
    if (!a || !b) return false;
    const PageDigest& da = Of(a);
    const PageDigest& db = Of(b);
    if (da.kind == Kind::noImage || db.kind == Kind::noImage) return da.kind == db.kind;
    return da.kind == Kind::digest && db.kind == Kind::digest && da.bytes == db.bytes;
}

}  // namespace kavotte
