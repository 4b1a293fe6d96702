#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/security/Sha1.h"

// The byte forms that every digest of the library uses: integers and doubles least significant byte
// first, strings as their bytes without length or terminator.
void HashBytes(CSha1& digest, const void* bytes, std::size_t count);
void HashString(CSha1& digest, const std::string& text);
void HashInt32(CSha1& digest, std::uint32_t value);
void HashInt64(CSha1& digest, std::uint64_t value);
void HashInt64(CSha1& digest, std::int64_t value);
void HashInt64(CSha1& digest, double value);  // its IEEE 754 representation

// While one lives on this thread, HashString feeds each text in its Windows-1252 form where it has
// one: the form in which earlier programs stored, and digested, the texts that are UTF-8 here.
class CStoredTextDigestForm {
public:
    CStoredTextDigestForm();
    ~CStoredTextDigestForm();
    CStoredTextDigestForm(const CStoredTextDigestForm&) = delete;
    CStoredTextDigestForm& operator=(const CStoredTextDigestForm&) = delete;
};
