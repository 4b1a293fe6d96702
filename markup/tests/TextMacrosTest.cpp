// Text macros with a fixed clock: the fixed names, the date formats, the day counts and their limits, and
// the values a real document gives.
#include <gtest/gtest.h>
#include <locale.h>

#include <ctime>

#include "markup/TextMacros.h"
#include "model/document/tests/DocumentTestSupport.h"

namespace {

// 17 December 2026, 09:05:07 local time.
std::time_t Fixed() {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 17;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// What the C library writes for the fixed moment moved by some days.
std::string Expected(const char* format, int days = 0) {
    std::tm tm{};
    const std::time_t t = Fixed();
    localtime_r(&t, &tm);
    tm.tm_mday += days;
    tm.tm_isdst = -1;
    std::mktime(&tm);
    char buffer[256];
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const size_t n = strftime_l(buffer, sizeof buffer, format, &tm, c);
    freelocale(c);
    return std::string(buffer, n);
}

CTextMacroSource Source() {
    CTextMacroSource s;
    s.hasDocument = s.hasPage = s.pageShown = true;
    s.imageFile = "sheets/A1.tif;PG2";
    s.pageTitle = "Ground floor";
    s.documentTitle = "Tower";
    s.documentPath = "/jobs/tower.zemFR";
    s.pageIndex = 4;
    s.printScale = 48;
    s.pageCount = 12;
    s.now = Fixed();
    return s;
}

TEST(TextMacros, ExpandsEachMacro) {
    const std::string date = Expected("%d %B %Y"), time = Expected("%H:%M:%S");
    struct Case {
        std::string in, want;
    } cases[] = {
        {"%DATE%", date},
        {"%date% and %DATE%", date + " and " + date},
        {"%Date%", "%Date%"},  // only as written, small or capitals
        {"%TODAY% %TIME% %TIMESTAMP%", date + " " + time + " " + time},
        {"%PATH%|%FILE%|%DESC%", "sheets/A1.tif;PG2|sheets/A1.tif;PG2|Ground floor"},
        {"%TITLE% %TWD% %ZEMDOC%", "Tower /jobs/tower.zemFR /jobs/tower.zemFR"},
        {"%PAGE% of %COUNT%", "4 of 12"},
        {"%count% only small", "%count% only small"},
        {"%SCALE%", "48.000000"},
        {"%DATE(%Y-%m-%d %A)%", Expected("%Y-%m-%d %A")},
        {"a %DATE(%H no end", "a %H no end"},
        {"%TODAY+1% %TODAY+1%", Expected("%d %B %Y", 1) + " " + Expected("%d %B %Y", 2)},
        {"%today+-1%", Expected("%d %B %Y", -1)},
        {"line\\nnext", "line next"},
        {"%DATE(%%DATE()%", "%DATE("},  // a result holding the marker is not expanded again
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandTextMacros(c.in, Source()).text, c.want) << c.in;
    EXPECT_EQ(ExpandTextMacros(std::string(), Source()).text, "");
}

TEST(TextMacros, UnsafeOrOutOfRangeMacrosAreLeftAsWritten) {
    const std::string cases[] = {
        "%TODAY+99999999999999999999%",
        "%TODAY+4000000%",
        "%DATE(%Q)%",                             // no such conversion
        "%DATE(%Y%)%",                            // a lone percent sign at the end
        "%DATE(" + std::string(120, 'x') + ")%",  // too long a format
    };
    for (const std::string& in : cases) EXPECT_EQ(ExpandTextMacros(in, Source()).text, in);
    // A long but safe format whose result would not fit comes out empty.
    EXPECT_EQ(ExpandTextMacros("[%DATE(" + std::string(50, 'y') + "%B%B%B%B%B%B%B%B%B%B)%]", Source()).text,
              "[]");
}

TEST(TextMacros, WithoutDocumentOrShownPageValuesAreNotInvented) {
    CTextMacroSource none;
    none.now = Fixed();
    EXPECT_EQ(ExpandTextMacros("%DATE% a\\nb", none).text, "%DATE% a\\nb");
    CTextMacroSource unseen = Source();
    unseen.pageShown = false;
    EXPECT_EQ(ExpandTextMacros("%PAGE% %SCALE%", unseen).text, "page# %SCALE%");
    CTextMacroSource noPage = Source();
    noPage.hasPage = false;
    EXPECT_EQ(ExpandTextMacros("%PATH% %TITLE%", noPage).text, "%PATH% Tower");
}

class TextMacrosDocumentTest : public DocumentTest {};

TEST_F(TextMacrosDocumentTest, ValuesComeFromTheDocumentAndItsPage) {
    auto doc = MakeDocument(3);
    doc->GetDocumentModel()->SetTitle("Tower");
    CPageNode* page = Page(*doc, 2);
    FakeView view;
    doc->SetView(&view);
    doc->SetCurrentPage(page);
    AppData(page)->shownModes = 1;
    AppData(page)->SetPrintScale(2.5);
    const CTextMacroSource s = TextMacroSourceOf(doc.get(), nullptr, Fixed());
    EXPECT_EQ(ExpandTextMacros("%TITLE% %DESC% %PAGE%/%COUNT% %SCALE%", s).text, "Tower Page 2 2/3 2.500000");
    SetTextMacroDocumentFinder([&] { return doc.get(); });
    EXPECT_EQ(ExpandBannerMacros("%TITLE% %PAGE%", Page(*doc, 3)), "Tower page#");
    EXPECT_EQ(ExpandTextMacros("%DESC%").text, "Page 2");
    SetTextMacroDocumentFinder(nullptr);
    doc->SetView(nullptr);
}

}  // namespace
