#pragma once

#include <string>
#include <string_view>

// Stored files from the Windows program are Windows-1252 or UTF-8; text in memory is UTF-8.

bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8: valid UTF-8 sequences pass unchanged, every other byte is read as Windows-1252
// (bytes without a character there become the C1 control of the same number, as Windows reads them).
std::string Utf8FromStoredText(std::string_view bytes);

// Length of the longest prefix of text, at most maxBytes, that does not end inside a UTF-8 sequence.
size_t Utf8CutLength(std::string_view text, size_t maxBytes);
