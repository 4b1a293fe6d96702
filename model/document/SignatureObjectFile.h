#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/String.h"

// A signature object file read with the identity as key; false with `why` said when it cannot be read
// (a file made for another identity says so).
bool ReadSignatureObjectFile(const CString& path, const CString& key, CString& name, CString& other,
                             std::vector<std::uint8_t>& picture, CString* why = nullptr);
bool ReadSignatureObjectBytes(const std::uint8_t* bytes, std::size_t size, const CString& key, CString& name,
                              CString& other, std::vector<std::uint8_t>& picture, CString* why = nullptr);
