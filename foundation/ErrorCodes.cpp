/*
 * Turns an error code into text: one overload builds a string from a fixed table or, failing that,
 * from the number itself, and the buffer overload copies that string out.
 */
#include "foundation/ErrorCodes.h"

#include <cstdio>
#include <cstring>

namespace {

const char* KnownText(ZV_ERR code) {
    switch (code) {
        case ZV_OK: return "Success";
        case ZV_ERR_ARGUMENT: return "Wrong value for argument";
        case ZV_ERR_OUT_OF_MEMORY: return "Out of memory";
        case ZV_ERR_INTERNAL: return "Internal";
        case ZV_ERR_NOT_SUPPORTED: return "Functionality is not supported";
        case ZV_ERR_SYSTEM: return "System";
        case ZV_ERR_FORMAT: return "Format";
        case ZV_ERR_EOF: return "End of file reached prematurely";
        case ZV_ERR_FILE_NOT_FOUND: return "File not found";
        case ZV_ERR_READ: return "Could not read file";
        case ZV_ERR_WRITE: return "Could not write file";
        case ZV_ERR_CORRUPT: return "File is corrupt or format is unsupported";
        // Null makes ErrorCodeText fall back to the numeric form.
        default: return nullptr;
    }
}

}  // namespace

std::string ErrorCodeText(ZV_ERR code) {
    if (const char* text = KnownText(code)) return text;
    char numeric[32];
    // The signed cast makes codes with the top bit set print as negative: 0xE0000007 gives
    // "-536870905 (0xe0000007)".
    std::snprintf(numeric, sizeof numeric, "%d (0x%08x)", static_cast<int>(static_cast<std::int32_t>(code)),
                  static_cast<unsigned>(code));
    return numeric;
}

char* ErrorCodeText(ZV_ERR code, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return buffer;
    const std::string text = ErrorCodeText(code);
    // The zero check above keeps size - 1 from wrapping; size 5 cuts "Success" to "Succ" plus the
    // terminator.
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}
