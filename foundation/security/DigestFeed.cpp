#include "foundation/security/DigestFeed.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/base/TextEncoding.h"

namespace {

thread_local int g_storedForm = 0;

// Each character that Windows-1252 has, with its byte there, from the readers' own conversion.
const std::unordered_map<std::string, char>& Windows1252Bytes() {
    static const auto bytes = [] {
        std::unordered_map<std::string, char> map;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char c = static_cast<char>(b);
            map.emplace(Utf8FromStoredText(std::string_view(&c, 1)), c);
        }
        return map;
    }();
    return bytes;
}

// False when a character of the text has no Windows-1252 byte.
bool ToWindows1252(const std::string& text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += text[i++];
            continue;
        }
        const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const auto found = Windows1252Bytes().find(text.substr(i, n));
        if (found == Windows1252Bytes().end()) return false;
        out += found->second;
        i += n;
    }
    return true;
}

}  // namespace

CStoredTextDigestForm::CStoredTextDigestForm() {
    ++g_storedForm;
}

CStoredTextDigestForm::~CStoredTextDigestForm() {
    --g_storedForm;
}

void HashBytes(CSha1& digest, const void* bytes, std::size_t count) {
    digest.Update(bytes, count);
}

void HashString(CSha1& digest, const std::string& text) {
    std::string stored;
    if (g_storedForm > 0 && ToWindows1252(text, stored)) {
        digest.Update(stored.data(), stored.size());
        return;
    }
    digest.Update(text.data(), text.size());
}

void HashInt32(CSha1& digest, std::uint32_t value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 24)};
    digest.Update(b, 4);
}

void HashInt64(CSha1& digest, std::uint64_t value) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    digest.Update(b, 8);
}

void HashInt64(CSha1& digest, std::int64_t value) {
    HashInt64(digest, static_cast<std::uint64_t>(value));
}

void HashInt64(CSha1& digest, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    HashInt64(digest, bits);
}
