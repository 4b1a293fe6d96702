#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CPageNode;

namespace kavotte {

// Page image comparison for one call: the same answers as ComparePageImages, but each image file is
// digested at most once however many pages name it, so comparing every page of one document with every
// page of another costs one read of each distinct file.
class CImageDigests {
public:
    using Digest = std::array<unsigned char, 20>;

    // 1 when the two pages show the same image (both without one counts as the same), else 0.
    bool Same(const CPageNode* a, const CPageNode* b);

    // What a page's image is compared by: none (no image file), a digest, or nothing comparable (a file
    // that cannot be read, which equals nothing).
    enum class Kind { noImage, digest, unreadable };
    struct PageDigest {
        Kind kind = Kind::unreadable;
        Digest bytes{};
    };
    const PageDigest& Of(const CPageNode* page);

    int FilesDigested() const { return m_filesDigested; }

private:
    std::unordered_map<const CPageNode*, PageDigest> m_pages;
    std::unordered_map<std::string, PageDigest> m_files;  // by the path that was read
    int m_filesDigested = 0;
};

struct DigestHash {
    std::size_t operator()(const CImageDigests::Digest& d) const {
        std::size_t h = 0;
        for (int i = 0; i < 8; ++i) h = h << 8 | d[i];
        return h;
    }
};

}  // namespace kavotte
