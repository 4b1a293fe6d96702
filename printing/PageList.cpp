#include "printing/PageList.h"

#include <cctype>
#include <cstdlib>

namespace {
// As the C library's atoi reads it: blanks first, an optional sign, digits; 0 without digits.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1000000000) value = 1000000000;  // no list names more pages than that
    }
    return static_cast<int>(negative ? -value : value);
}
}  // namespace

int FindBadPageListCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!(c >= '0' && c <= '9') && c != ',' && c != '-' && c != ' ') return static_cast<int>(i);
    }
    return -1;
}

std::vector<int> ParsePageList(const std::string& text, int pageCount) {
    std::vector<int> pages;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        start = comma + 1;
        const size_t dash = piece.find('-');
        if (dash == std::string::npos) {
            // A piece of blanks only names nothing.
            if (piece.find_first_not_of(' ') != std::string::npos) pages.push_back(LeadingNumber(piece));
            continue;
        }
        int first = LeadingNumber(piece.substr(0, dash));
        int last = LeadingNumber(piece.substr(dash + 1));
        if (first <= 0) first = 1;
        if (last <= 0) last = pageCount;
        if (first > pageCount) first = pageCount;
        if (last > pageCount) last = pageCount;
        // Already lowered to the page count, so a long range is a real one: every page of it prints.
        if (first <= last)
            for (int n = first; n <= last; ++n) pages.push_back(n);
        else
            for (int n = first; n >= last; --n) pages.push_back(n);
    }
    return pages;
}
