/*
 * Turns one path into a length-prefixed message and back, on plain byte strings and without state
 * of its own. DecodeMessage takes everything received so far, so it can be called again on the
 * same buffer as it grows; it settles the framing first and passes the payload to
 * CheckReceivedPath only when the byte count matches the header exactly. EncodeMessage checks
 * nothing: a path that is too long or malformed is refused on the decoding side.
 */
#include "platform/base/HandOverMessage.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/base/TextEncoding.h"

namespace zem::handover {

CString CheckReceivedPath(const std::string& bytes) {
    if (bytes.empty()) return "the path is empty";
    if (bytes.size() > kMaxMessageBytes) return "the path is too long";
    if (bytes.find('\0') != std::string::npos) return "the path holds a zero byte";
    if (!IsValidUtf8(bytes)) return "the path is not UTF-8 text";
    // Unsigned, so that UTF-8 bytes of 0x80 and up do not compare as negative and count as control
    // characters.
    for (unsigned char c : bytes)
        if (c < 0x20) return "the path holds a control character";
    auto startsNoCase = [&bytes](const char* prefix) {
        size_t n = std::strlen(prefix);
        return bytes.size() > n && EqualsNoCase(std::string_view(bytes).substr(0, n), prefix);
    };
    if (bytes[0] != '/' && !startsNoCase("http://") && !startsNoCase("https://"))
        return "the path is not absolute";
    return CString();
}

std::string EncodeMessage(const std::string& path) {
    auto n = static_cast<std::uint32_t>(path.size());
    std::string message;
    message += static_cast<char>((n >> 24) & 0xFF);
    message += static_cast<char>((n >> 16) & 0xFF);
    message += static_cast<char>((n >> 8) & 0xFF);
    message += static_cast<char>(n & 0xFF);
    return message + path;
}

Framing DecodeMessage(const std::string& bytes, std::string& path, CString& why) {
    if (bytes.size() > kMaxMessageBytes + 4) {
        why = "the message is too long";
        return Framing::Refused;
    }
    if (bytes.size() < 4) return Framing::Incomplete;
    // The header 00 00 01 02 gives 258. Without the step through unsigned char, a byte of 0x80 or
    // more could sign-extend into the higher bits.
    const std::uint32_t length = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3]));
    // Refused on the header alone, rather than waiting for bytes that could not be accepted
    // anyway.
    if (length > kMaxMessageBytes) {
        why = "the message is too long";
        return Framing::Refused;
    }
    if (bytes.size() < 4 + static_cast<size_t>(length)) return Framing::Incomplete;
    if (bytes.size() > 4 + static_cast<size_t>(length)) {
        why = "one path a message";
        return Framing::Refused;
    }
    // Filled before the check, so path also holds a refused path; go by the return value.
    path = bytes.substr(4);
    why = CheckReceivedPath(path);
    return why.IsEmpty() ? Framing::Complete : Framing::Refused;
}

}  // namespace zem::handover
