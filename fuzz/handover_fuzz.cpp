// The hand-over channel's messages as a second program may send them, cut anywhere: nothing but a whole,
// well-formed absolute path is taken, and a taken path encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/HandOverMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The bytes as they may arrive, piece by piece: a prefix is never taken before the whole message is in.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 8) {
        std::string path;
        CString why;
        const auto framing = zem::handover::DecodeMessage(bytes.substr(0, cut), path, why);
        if (framing == zem::handover::Framing::Complete &&
            zem::handover::EncodeMessage(path) != bytes.substr(0, cut))
            std::abort();
    }
    std::string path;
    CString why;
    switch (zem::handover::DecodeMessage(bytes, path, why)) {
        case zem::handover::Framing::Complete:
            if (zem::handover::EncodeMessage(path) != bytes ||
                !zem::handover::CheckReceivedPath(path).IsEmpty() || path.empty() ||
                (path[0] != '/' && path.find("://") == std::string::npos))
                std::abort();
            break;
        case zem::handover::Framing::Refused:
            if (why.IsEmpty()) std::abort();
            break;
        case zem::handover::Framing::Incomplete:
            if (bytes.size() >= 4 + zem::handover::kMaxMessageBytes + 1) std::abort();
            break;
    }
    // Any text as a path: a refused one says why; a taken one round-trips.
    const CString refusal = zem::handover::CheckReceivedPath(bytes);
    if (refusal.IsEmpty()) {
        std::string back;
        CString none;
        if (zem::handover::DecodeMessage(zem::handover::EncodeMessage(bytes), back, none) !=
                zem::handover::Framing::Complete ||
            back != bytes)
            std::abort();
    }
    return 0;
}
