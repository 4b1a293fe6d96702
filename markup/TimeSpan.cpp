#include "markup/TimeSpan.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// The number at the front of a text as atoi reads it, without its overflow.
long long LeadingNumber(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

int Clamp(long long minutes) {
    return int(std::clamp<long long>(minutes, INT_MIN, INT_MAX));
}

}  // namespace

int ParseTimeSpanMinutes(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static const struct {
        const char* word;
        long long factor;
    } units[] = {{"min", 1}, {"hou", 60}, {"day", 1440}, {"wee", 10080}, {"mon", 43200}, {"yea", 525600}};
    for (const auto& unit : units) {
        const size_t at = lower.find(unit.word);
        if (at == std::string::npos) continue;
        // A huge count saturates instead of wrapping into a negative period.
        const long long n = std::clamp<long long>(LeadingNumber(lower.substr(0, at)), INT_MIN, INT_MAX);
        return Clamp(n * unit.factor);
    }
    const size_t blank = lower.find(' ');
    if (blank != std::string::npos) return Clamp(LeadingNumber(lower.substr(0, blank)));
    const long long whole = LeadingNumber(lower);
    return whole > 0 ? Clamp(whole) : 0;
}
