#pragma once

// Secured page images (".zsd"): "zx", the stored key (8 bytes) and the scrambled payload, which is a
// 128-byte constraint block followed by the Group 4 TIFF. This is scrambling, not encryption: the key
// travels in the file, and the print limits hold only in this program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Whether the text is a usable key: 8 upper-case hexadecimal digits.
bool IsSecuredImageKey(const std::string& key);
