// The initialisation-file reader: any bytes parse, and a change written into any text reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/ProfileFile.h"
#include "platform/base/String.h"
#include "platform/base/TextEncoding.h"

namespace {

// The result points into the caller's sections, so it is valid only while that vector lives
// unchanged. It is null when the section or key is missing; of duplicate keys the first wins.
const std::string* Lookup(const std::vector<zem::profile::IniSection>& sections, const char* section,
                          const char* key) {
    for (const auto& s : sections) {
        if (!EqualsNoCase(s.name, section)) continue;
        for (const auto& e : s.entries)
            if (EqualsNoCase(e.key, key)) return &e.value;
        return nullptr;  // only the first section of a name counts
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Conversion comes first, so the parser and the changes below work on checked UTF-8 instead of
    // the raw bytes.
    std::string text = Utf8FromStoredText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!IsValidUtf8(text)) std::abort();
    zem::profile::ParseIni(text);

    std::string changed = zem::profile::ApplyIniChange(text, "Window Position", "Left", "40");
    auto sections = zem::profile::ParseIni(changed);
    // Asked for in another case than it was written in, because names match without regard to
    // case.
    const std::string* value = Lookup(sections, "window position", "LEFT");
    if (!value || *value != "40") std::abort();

    std::string removed = zem::profile::ApplyIniChange(changed, "Window Position", "Left", nullptr);
    zem::profile::ParseIni(removed);
    // Dropping the section removes the first one of that name.
    std::string dropped = zem::profile::ApplyIniChange(changed, "Window Position", nullptr, nullptr);
    auto before = zem::profile::ParseIni(changed);
    auto after = zem::profile::ParseIni(dropped);
    size_t named = 0, namedAfter = 0;
    for (const auto& s : before) named += EqualsNoCase(s.name, "Window Position");
    for (const auto& s : after) namedAfter += EqualsNoCase(s.name, "Window Position");
    // The input may repeat the section, so the counts are compared instead of expecting none to be
    // left: three before must leave two. The write above guarantees at least one before.
    if (namedAfter + 1 != named) std::abort();
    return 0;
}
