#pragma once

// The MarkUp summary report: a document's notes with their replies, its texts and attachments, and the
// number of markup entities of every type per layer, per page and for the document, as an HTML page. Every
// text that comes from the document is escaped, so a note cannot bring markup or script into the page.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CDocumentModel;
class CEntity;
class CPageNode;

namespace measure {

// The choices of "MarkUp Summary Filters".
struct CMarkupSummaryFilters {
    bool notes = true, attachments = true, text = true, annotations = true, header = true;
    bool wordOn = false;
    std::string word;
    bool timeOn = false;
    std::string span = "1 day";
    bool disciplineOn = false;
    std::vector<std::string> disciplines;  // the chosen names, in list order
};

// What the report asks of other areas. The filters dialog fills `chooseFilters` (false: the user
// cancelled); until it does, the report runs on the stored choices. The word and discipline tests need
// `matchFilterTerms`, the time test `parseTimeSpanMinutes`; while one is missing, a report that asks for
// its filter says so and writes nothing.
struct CMarkupSummaryServices {
    std::function<bool(CMarkupSummaryFilters&)> chooseFilters;
    std::function<bool(const std::string& text, const std::string& filter)> matchFilterTerms;
    std::function<int(const std::string& span)> parseTimeSpanMinutes;
};
CMarkupSummaryServices& MarkupSummaryServices();

// The choices as the filters dialog last stored them ("MarkUp Summary Filters").
CMarkupSummaryFilters ReadStoredSummaryFilters();

// Why the filters cannot be applied yet; empty when they can.
std::string MissingFilterService(const CMarkupSummaryFilters& filters,
                                 const CMarkupSummaryServices& services);

// Text made safe for HTML: & < > " ' as entities.
std::string HtmlEscape(const std::string& text);

struct CMarkupSummaryInput {
    const CDocumentModel* model = nullptr;
    std::string documentPath, documentTitle;
    std::time_t now = 0;
    // Called before each page with the percentage done and the page's title.
    std::function<void(int percent, const std::string& title)> progress;
};

// The whole report (UTF-8, lines ended by CR LF).
std::string BuildMarkupSummaryReport(const CMarkupSummaryInput& input, const CMarkupSummaryFilters& filters,
                                     const CMarkupSummaryServices& services);

// "<folder><name>_MarkUp_Summary.html" beside the document.
std::string MarkupSummaryReportPath(const std::string& documentPath);

}  // namespace measure
