/*
 * Turns text into calendar days and back, following the user's locale. Parsing and formatting both
 * ask UserDateForm for the field order when they run, so a change of locale between calls is
 * picked up. Parsing and MakeDate share FullYear for short years, and both leave month lengths and
 * leap years to year_month_day::ok.
 */
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdio>

#include "Internal.h"

namespace tolvane::internal {
namespace {

// The user's date order and separator, from the short date form of LC_TIME.
struct DateForm {
    // These defaults, month/day/year with slashes, are also what UserDateForm returns when the
    // locale's pattern is of no use.
    char order[3] = {'m', 'd', 'y'};
    char separator = '/';
};

// Scans the pattern for its day, month and year fields and takes the first character after a field
// as the separator: "%d.%m.%Y" gives the order d, m, y and '.'.
DateForm UserDateForm() {
    DateForm form;
    // The program's own LC_TIME, as setlocale (or uselocale) made it: a Qt program has the user's.
    locale_t current = uselocale(static_cast<locale_t>(nullptr));
    // nl_langinfo_l must not be given LC_GLOBAL_LOCALE, so the global locale goes through the
    // plain call.
    const char* pattern = current == LC_GLOBAL_LOCALE ? nl_langinfo(D_FMT) : nl_langinfo_l(D_FMT, current);
    if (!pattern || !*pattern) pattern = "%m/%d/%y";
    int found = 0;
    bool separatorSeen = false;
    for (const char* p = pattern; *p && found < 3; ++p) {
        if (*p == '%' && p[1]) {
            // Lower case makes %Y and %y the same field; the number of year digits plays no part
            // in the order.
            char field = static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
            if (field == 'd' || field == 'm' || field == 'y') form.order[found++] = field;
            ++p;
        } else if (found > 0 && !separatorSeen) {
            form.separator = *p;
            separatorSeen = true;
        }
    }
    // A pattern like "%D" fills one place and would leave the order d, d, y, so an incomplete
    // result is dropped whole.
    if (found < 3) form = DateForm{};
    return form;
}

// Two-digit years fall in 1930-2029, as the automation date conversion places them.
int FullYear(int year, size_t digits) {
    // Three or more digits mean the year was written out: "0030" stays 30 and fails the callers'
    // range check, while "29" becomes 2029 and "85" becomes 1985.
    if (digits > 2 || year < 0) return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

}  // namespace

std::optional<std::chrono::sys_days> MakeDate(int year, int yearDigits, int month, int day) {
    year = FullYear(year, static_cast<size_t>(yearDigits));
    // Month and day are tested before the casts below, where a negative number would become a huge
    // unsigned one.
    if (year < 100 || year > 9999 || month < 1 || day < 1) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

std::optional<std::chrono::sys_days> ParseUserDate(const std::string& text) {
    std::vector<std::string> fields;
    std::string current;
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    char separator = 0;
    for (size_t i = first; i <= last; ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            current += c;
        } else if (c == '/' || c == '.' || c == '-') {
            // A separator needs digits before it and must match the earlier one, so "1//2" and
            // "1/2-99" are refused.
            if (current.empty() || (separator && c != separator)) return std::nullopt;
            separator = c;
            fields.push_back(current);
            current.clear();
        } else {
            return std::nullopt;
        }
    }
    if (current.empty()) return std::nullopt;
    fields.push_back(current);
    if (fields.size() != 3) return std::nullopt;
    // Four digits at most also keeps std::stoi below from overflowing and throwing.
    for (const std::string& f : fields)
        if (f.size() > 4) return std::nullopt;

    int year = 0, month = 0, day = 0;
    size_t yearDigits = 0;
    // "2024-03-05" is read year first whatever the locale says; "03-05-24" takes the locale's
    // order.
    if (fields[0].size() > 2 && separator == '-') {  // yyyy-mm-dd
        year = std::stoi(fields[0]);
        yearDigits = fields[0].size();
        month = std::stoi(fields[1]);
        day = std::stoi(fields[2]);
    } else {
        DateForm form = UserDateForm();
        for (int i = 0; i < 3; ++i) {
            int value = std::stoi(fields[static_cast<size_t>(i)]);
            if (form.order[i] == 'y') {
                year = value;
                yearDigits = fields[static_cast<size_t>(i)].size();
            } else if (form.order[i] == 'm') {
                month = value;
            } else {
                day = value;
            }
        }
    }
    year = FullYear(year, yearDigits);
    if (year < 100 || year > 9999) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    // Zero months and days get this far and are refused here, as is 31 April.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

// Under the default form 5 March 2024 becomes "03/05/2024". The text can be read back by
// ParseUserDate only if the locale's separator is '/', '.' or '-'.
std::string FormatUserDate(std::chrono::sys_days day) {
    std::chrono::year_month_day date(day);
    DateForm form = UserDateForm();
    char yearText[8];
    std::snprintf(yearText, sizeof yearText, "%04d", static_cast<int>(date.year()));
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (i) text += form.separator;
        char part[4];
        if (form.order[i] == 'y') {
            text += yearText;
        } else {
            unsigned value = form.order[i] == 'm' ? static_cast<unsigned>(date.month())
                                                  : static_cast<unsigned>(date.day());
            std::snprintf(part, sizeof part, "%02u", value);
            text += part;
        }
    }
    return text;
}

}  // namespace tolvane::internal
