#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Error codes of the document library: thrown by value inside it, returned by its entry points.
// Layout 0xE0ggnnnn: group in bits 16-23, number from 1 within the group.
using ZV_ERR = std::uint32_t;

inline constexpr ZV_ERR ZV_OK = 0;
inline constexpr ZV_ERR ZV_ERR_ARGUMENT = 0xE0000001;       // "Wrong value for argument"
inline constexpr ZV_ERR ZV_ERR_OUT_OF_MEMORY = 0xE0000002;  // "Out of memory"
inline constexpr ZV_ERR ZV_ERR_INTERNAL = 0xE0000003;       // "Internal"
inline constexpr ZV_ERR ZV_ERR_NOT_SUPPORTED = 0xE0000004;  // "Functionality is not supported"
inline constexpr ZV_ERR ZV_ERR_SYSTEM = 0xE0000005;         // "System"
inline constexpr ZV_ERR ZV_ERR_FORMAT = 0xE0000006;         // "Format"
inline constexpr ZV_ERR ZV_ERR_EOF = 0xE0010001;            // "End of file reached prematurely"
inline constexpr ZV_ERR ZV_ERR_FILE_NOT_FOUND = 0xE0010002; // "File not found"
inline constexpr ZV_ERR ZV_ERR_READ = 0xE0010003;           // "Could not read file"
inline constexpr ZV_ERR ZV_ERR_WRITE = 0xE0010004;          // "Could not write file"
inline constexpr ZV_ERR ZV_ERR_CORRUPT = 0xE0010005;        // "File is corrupt or format is unsupported"

// Copies the code's text into buffer (cut to size - 1 characters, always terminated) and returns buffer.
// A code without a text of its own gives "%d (0x%08x)" of its value.
char* ErrorCodeText(ZV_ERR code, char* buffer, std::size_t size);
std::string ErrorCodeText(ZV_ERR code);
