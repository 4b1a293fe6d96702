/*
 * Replaces macros such as %DATE% or %PAGE% in a text with values from a document, one of its pages
 * and the clock. TextMacroSourceOf first gathers these values into a plain record, and
 * ExpandTextMacros then works from that record alone, so the expansion itself never touches the
 * document. Simple names are replaced first, then the two forms that carry an argument. The short
 * overload takes the current document, while ExpandBannerMacros prefers the one that owns the
 * given page.
 */
#include "markup/TextMacros.h"

#include <locale.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"

namespace {

// A static inside a function exists from its first use on, whatever order the program's globals
// are set up in.
std::function<CTW2Doc1*()>& Finder() {
    static std::function<CTW2Doc1*()> finder;
    return finder;
}

// A finder that has been set decides alone, even when it returns null. Otherwise the first open
// document is taken.
CTW2Doc1* CurrentDocument() {
    if (Finder()) return Finder()();
    IDocumentHost* host = GetDocumentHost();
    if (!host) return nullptr;
    const std::vector<CTW2Doc1*> open = host->GetOpenDocuments();
    return open.empty() ? nullptr : open.front();
}

std::string Lower(std::string s) {
    // The cast matters because tolower is undefined for negative values, which bytes beyond ASCII
    // can have as plain char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void ReplaceAll(std::string& text, const std::string& find, const std::string& value) {
    if (find.empty()) return;
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + value.size()))
        text.replace(at, find.size(), value);
}

// Conversions that strftime defines for every input; anything else (a lone "%" at the end, an unknown
// letter) is undefined, so a format that holds one is not used.
bool IsSafeTimeFormat(const std::string& format) {
    static const char* kConversions = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
    if (format.size() > 100) return false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (++i >= format.size()) return false;
        // E and O modify the letter after them, so one more character has to follow.
        if (format[i] == 'E' || format[i] == 'O') {
            if (++i >= format.size()) return false;
        }
        // strchr also finds the terminating null of the list, so a null character in the format
        // needs its own test.
        if (!std::strchr(kConversions, format[i]) || format[i] == '\0') return false;
    }
    return true;
}

// A result longer than 127 characters is empty.
std::string FormatTime(const char* format, const std::tm& when) {
    // Month and day names as the C locale writes them, whatever the user's locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    char buffer[128];
    const size_t n = strftime_l(buffer, sizeof buffer, format, &when, c);
    return std::string(buffer, n);
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Finds the first marker, written in capitals or else in small letters, from a position.
size_t FindMarker(const std::string& text, const std::string& upper, size_t from) {
    size_t at = text.find(upper, from);
    if (at == std::string::npos) at = text.find(Lower(upper), from);
    return at;
}

}  // namespace

// Passing an empty function brings back the lookup through the document host.
void SetTextMacroDocumentFinder(std::function<CTW2Doc1*()> finder) {
    Finder() = std::move(finder);
}

// Covers the name as given, in small letters and in capitals; %Page% with only one capital stays
// in the text.
void ReplaceMacroText(CTextMacroRecord& record, const std::string& name, const std::string& value) {
    ReplaceAll(record.text, name, value);
    ReplaceAll(record.text, Lower(name), value);
    ReplaceAll(record.text, Upper(name), value);
}

CTextMacroSource TextMacroSourceOf(CTW2Doc1* document, CPageNode* page, std::time_t now) {
    CTextMacroSource s;
    s.now = now;
    CDocumentModel* model = document ? document->GetDocumentModel() : nullptr;
    if (!model) return s;
    s.hasDocument = true;
    s.documentTitle = model->GetTitle();
    s.documentPath = model->GetPath();
    s.pageCount = model->GetPageCount();
    // Without a page given, the document's current page is used. If there is none either, the page
    // values keep their defaults and hasPage stays false.
    if (!page) page = document->GetCurrentPage();
    if (!page) return s;
    s.hasPage = true;
    s.imageFile = page->GetImageFile(false);
    s.pageTitle = page->GetDisplayTitle(false);
    s.pageShown = document->IsPageShownInActiveView(page);
    s.pageIndex = model->GetPageIndex(page);
    if (const CPageViewData* data = GetPageViewData(page)) s.printScale = data->GetPrintScale();
    return s;
}

// The replacements run one after another over the whole text, so a value inserted early can itself
// contain a macro handled later: a document title of "Plan %PAGE%" gets its page number too.
// Without a document, the text comes back exactly as it went in.
CTextMacroRecord ExpandTextMacros(const std::string& input, const CTextMacroSource& s) {
    CTextMacroRecord r;
    if (input.empty()) return r;
    r.text = input;
    if (!s.hasDocument) return r;

    std::tm base = LocalTime(s.now);
    const std::string date = FormatTime("%d %B %Y", base);
    const std::string time = FormatTime("%H:%M:%S", base);
    ReplaceMacroText(r, "%DATE%", date);
    ReplaceMacroText(r, "%TODAY%", date);
    ReplaceMacroText(r, "%TIME%", time);
    ReplaceMacroText(r, "%TIMESTAMP%", time);
    // Without a page these three stay as written, whereas %PAGE% below turns into "page#".
    if (s.hasPage) {
        ReplaceMacroText(r, "%PATH%", s.imageFile);
        ReplaceMacroText(r, "%FILE%", s.imageFile);
        ReplaceMacroText(r, "%DESC%", s.pageTitle);
    }
    ReplaceMacroText(r, "%TITLE%", s.documentTitle);
    ReplaceMacroText(r, "%TWD%", s.documentPath);
    ReplaceMacroText(r, "%ZEMDOC%", s.documentPath);
    const bool shown = s.hasPage && s.pageShown;
    ReplaceMacroText(r, "%PAGE%", shown ? std::to_string(s.pageIndex) : std::string("page#"));
    // A page not shown yet has no print scale of its own: the macro stays as written.
    if (shown) {
        char scale[64];
        // Six decimals are written, so a scale of 0.5 appears as 0.500000.
        std::snprintf(scale, sizeof scale, "%lf", s.printScale);
        ReplaceMacroText(r, "%SCALE%", scale);
    }
    if (r.text.find("%COUNT%") != std::string::npos)
        ReplaceMacroText(r, "%COUNT%", std::to_string(s.pageCount));

    // %DATE(format)%
    for (size_t n = FindMarker(r.text, "%DATE(", 0); n != std::string::npos;) {
        const size_t j = r.text.find(")%", n + 6);
        if (j == std::string::npos) {
            // Without a closing ")%" only the opening marker is removed: "%DATE(%Y" leaves "%Y".
            r.text.erase(n, 6);
            n = FindMarker(r.text, "%DATE(", n);
            continue;
        }
        // "%DATE(%Y-%m)%" gives the format "%Y-%m", which in March 2025 becomes 2025-03.
        const std::string format = r.text.substr(n + 6, j - n - 6);
        if (!IsSafeTimeFormat(format)) {
            n = FindMarker(r.text, "%DATE(", j + 2);
            continue;
        }
        const std::string value = FormatTime(format.c_str(), LocalTime(s.now));
        r.text = r.text.substr(0, n) + value + r.text.substr(j + 2);
        // Continues behind the inserted value, so that it isn't searched for markers again.
        n = FindMarker(r.text, "%DATE(", n + value.size());
    }

    // %TODAY+n%: each one counts on from the date the one before gave.
    for (size_t n = FindMarker(r.text, "%TODAY+", 0); n != std::string::npos;) {
        const size_t j = r.text.find('%', n + 7);
        if (j == std::string::npos) {
            r.text.erase(n, 7);
            n = FindMarker(r.text, "%TODAY+", n);
            continue;
        }
        const std::string count = r.text.substr(n + 7, j - n - 7);
        errno = 0;
        // Reading stops at the first character that isn't part of a number, and text without any
        // number counts as 0 days.
        const long long days = std::strtoll(count.c_str(), nullptr, 10);
        std::tm moved = base;
        // The bounds keep the sum of days within an int.
        bool valid = errno == 0 && days > -3650000 && days < 3650000;
        if (valid) {
            // mktime carries the surplus days over: 30 April plus 3 is day 33 and comes out as 3
            // May. With tm_isdst at -1 it works out daylight saving for the new date, instead of
            // applying today's and shifting the hour.
            moved.tm_mday += static_cast<int>(days);
            moved.tm_isdst = -1;
            valid = std::mktime(&moved) != static_cast<std::time_t>(-1) && moved.tm_year + 1900 >= 1 &&
                    moved.tm_year + 1900 <= 9999;
        }
        if (!valid) {
            // Out of the calendar's range: left as written.
            n = FindMarker(r.text, "%TODAY+", j + 1);
            continue;
        }
        // Only a valid step moves the base, so a rejected one doesn't affect those after it.
        base = moved;
        const std::string value = FormatTime("%d %B %Y", base);
        r.text = r.text.substr(0, n) + value + r.text.substr(j + 1);
        n = FindMarker(r.text, "%TODAY+", n + value.size());
    }

    // A typed backslash followed by n becomes a blank here, not a line break as in note shortcuts.
    ReplaceAll(r.text, "\\n", " ");
    return r;
}

CTextMacroRecord ExpandTextMacros(const std::string& text) {
    if (text.empty()) return {};
    return ExpandTextMacros(text, TextMacroSourceOf(CurrentDocument(), nullptr, std::time(nullptr)));
}

// The page's own document is used, which need not be the current one. Without a page, its data or
// an owner, the current document and its current page step in.
std::string ExpandBannerMacros(const std::string& text, CPageNode* page) {
    CPageViewData* data = page ? AppData(page) : nullptr;
    CTW2Doc1* document = data ? data->GetOwnerDocument() : nullptr;
    if (!document) return ExpandTextMacros(text).text;
    return ExpandTextMacros(text, TextMacroSourceOf(document, page, std::time(nullptr))).text;
}
