// The registry hive reader: any bytes either parse or give an error, and what parses writes back to a text
// that parses to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string written;
    zem::registry::ParseResult first = zem::registry::ParseHive(text, "HKEY_CURRENT_USER", &written);
    if (!first.ok) {
        if (first.error.empty()) std::abort();
        return 0;
    }
    std::string again;
    zem::registry::ParseResult second = zem::registry::ParseHive(written, "HKEY_CURRENT_USER", &again);
    if (!second.ok || again != written) std::abort();
    return 0;
}
