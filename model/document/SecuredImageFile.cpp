/*
 * Packs and unpacks the bytes of a secured image. MakeSecuredImageBytes writes the mark, the
 * stored key and then block and image scrambled in one pass. Both readers go through
 * ReadSecuredHeader, which recovers the key and word and sets up the scrambler; the same scrambler
 * object must then run over the image, since it carries on from where the block ended.
 */
#include "model/document/SecuredImageFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "formats/TextHelpers.h"
#include "foundation/security/DocScrambler.h"
#include "platform/base/String.h"

namespace {

// The stored form of the key: digit substitution, then the fixed method with an empty key.
void StoreKey(const std::string& key, std::uint8_t* out) {
    // Eight bytes are copied whatever the string's length, so the key must already have passed
    // IsSecuredImageKey.
    std::memcpy(out, key.data(), 8);
    CDocScrambler::SubstituteDigits(out, 8);
    CDocScrambler("2011", "").Apply(out, 8);
}

std::string StoredKeyText(const std::uint8_t* stored) {
    std::uint8_t key[8];
    std::memcpy(key, stored, 8);
    // Undoes StoreKey by taking its two steps in the opposite order.
    CDocScrambler("2011", "").Apply(key, 8);
    CDocScrambler::SubstituteDigits(key, 8);
    return std::string(reinterpret_cast<const char*>(key), 8);
}

void FillBlock(std::uint8_t* block, std::uint32_t word) {
    char head[9];
    // A word of 5 becomes the text "00000005", and the remaining 120 bytes are filled with the
    // character "0".
    std::snprintf(head, sizeof head, "%08x", word);
    std::memcpy(block, head, 8);
    std::memset(block + 8, '0', kSecuredBlockSize - 8);  // the filler, and the closing "0"
}
}  // namespace

bool IsSecuredImageKey(const std::string& key) {
    return key.size() == 8 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

std::vector<std::uint8_t> MakeSecuredImageBytes(const std::uint8_t* tiff, std::size_t length,
                                                std::uint32_t word, const std::string& key) {
    std::vector<std::uint8_t> out(kSecuredHeaderSize + length);
    out[0] = 'z';
    out[1] = 'x';
    StoreKey(key, out.data() + 2);
    FillBlock(out.data() + 10, word);
    if (length) std::memcpy(out.data() + kSecuredHeaderSize, tiff, length);
    // Starts behind the mark and the stored key, which a reader needs before it can set up this
    // method.
    CDocScrambler("2099", key.c_str()).Apply(out.data() + 10, out.size() - 10);
    return out;
}

namespace {

// The key and the constraint word from the first 138 bytes; the scrambler is left where the image begins.
bool ReadSecuredHeader(const std::uint8_t* head, std::size_t length, CSecuredImageContent& content,
                       CDocScrambler& scrambler, std::string* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (length < 2 || head[0] != 'z' || head[1] != 'x') return fail("it is not a secured image");
    if (length < kSecuredHeaderSize) return fail("the secured image is cut short");
    content.key = StoredKeyText(head + 2);
    // Tested before use, because the key selects how everything after it is unscrambled.
    if (!IsSecuredImageKey(content.key)) return fail("the secured image's key is damaged");
    scrambler.SelectMethod("2099", content.key.c_str());
    std::uint8_t block[kSecuredBlockSize];
    std::memcpy(block, head + 10, kSecuredBlockSize);
    scrambler.Apply(block, kSecuredBlockSize);
    // The first eight bytes must be hexadecimal text before they are converted; other bytes mean a
    // damaged block, not a word.
    for (int i = 0; i < 8; ++i)
        if (!std::isxdigit(block[i])) return fail("the secured image's constraints are damaged");
    content.word =
        static_cast<std::uint32_t>(HexTextToInt(CString(std::string(reinterpret_cast<char*>(block), 8))));
    return true;
}

}  // namespace

bool ReadSecuredImageBytes(const std::uint8_t* file, std::size_t length, CSecuredImageContent& content,
                           std::string* why) {
    CDocScrambler scrambler("NULL", "");
    if (!file || !ReadSecuredHeader(file, length, content, scrambler, why)) return false;
    // The header check has made sure of at least 138 bytes, so the range cannot run backwards; at
    // exactly 138 the image is empty.
    content.tiff.assign(file + kSecuredHeaderSize, file + length);
    scrambler.Apply(content.tiff.data(), content.tiff.size());
    return true;
}

bool ReadSecuredImageFile(const std::string& path, CSecuredImageContent& content, std::string* why) {
    // One read straight into the image buffer and one descrambling pass over it: no second copy.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (why) *why = "the secured image cannot be opened";
        return false;
    }
    std::uint8_t head[kSecuredHeaderSize];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    CDocScrambler scrambler("NULL", "");
    // A short read is passed on as its real length, so the unfilled rest of head is not looked at.
    bool ok = ReadSecuredHeader(head, got, content, scrambler, why);
    if (ok) {
        struct stat st {};
        // Also keeps the subtraction below from wrapping round if the size reported is less than a
        // header.
        ok = ::fstat(fileno(f), &st) == 0 && st.st_size >= static_cast<off_t>(kSecuredHeaderSize);
        if (ok) {
            content.tiff.resize(static_cast<std::size_t>(st.st_size) - kSecuredHeaderSize);
            ok = std::fread(content.tiff.data(), 1, content.tiff.size(), f) == content.tiff.size();
            if (!ok && why) *why = "the secured image cannot be read whole";
        } else if (why) {
            *why = "the secured image cannot be read";
        }
    }
    std::fclose(f);
    if (!ok) {
        // A partly read, still scrambled image is not left for the caller.
        content.tiff.clear();
        return false;
    }
    scrambler.Apply(content.tiff.data(), content.tiff.size());
    return true;
}
