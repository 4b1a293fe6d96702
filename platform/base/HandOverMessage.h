#pragma once

#include <cstddef>
#include <string>

#include "platform/base/String.h"

// The messages of the hand-over channel (platform/ui/HandOver.h), apart from its sockets: one path a
// message, a 4-byte big-endian length, then that many bytes of UTF-8.
namespace zem::handover {

inline constexpr size_t kMaxMessageBytes = 16384;

// Why a received path is refused, empty when it is a well-formed absolute path or web address.
CString CheckReceivedPath(const std::string& bytes);

// Encodes one message.
std::string EncodeMessage(const std::string& path);

// What the bytes received so far on one connection hold: not a whole message yet, one well-formed path
// (path filled), or something refused (why filled): a length beyond the limit, more than one message, or a
// path CheckReceivedPath refuses.
enum class Framing { Incomplete, Complete, Refused };
Framing DecodeMessage(const std::string& bytes, std::string& path, CString& why);

}  // namespace zem::handover
