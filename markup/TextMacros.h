#pragma once

// Text macros: names between percent signs (%DATE%, %PAGE%, %DATE(format)%, %TODAY+n% ...) that texts of
// banners, text markup, hotspot labels and callouts carry and that are replaced by values of the moment when
// the text is shown or printed.

#include <ctime>
#include <functional>
#include <string>

class CPageNode;
class CTW2Doc1;

// The result: the first string stays empty, the second holds the expanded text.
struct CTextMacroRecord {
    std::string first;
    std::string text;
};

// What the macros read; made from a document and a page, or filled by a test.
struct CTextMacroSource {
    bool hasDocument = false;
    bool hasPage = false;
    bool pageShown = false;  // the current page has been shown in the active view
    std::string imageFile;   // the page's image reference as stored, page suffix included
    std::string pageTitle;
    std::string documentTitle;
    std::string documentPath;
    int pageIndex = -1;  // 1-based position in document order
    double printScale = 0;
    int pageCount = 0;
    std::time_t now = 0;  // read once; every date and time comes from it
};

// The values of a document and one of its pages (null: the document's current page) at a moment.
CTextMacroSource TextMacroSourceOf(CTW2Doc1* document, CPageNode* page, std::time_t now);

// Expands the macros of a text with the given values.
CTextMacroRecord ExpandTextMacros(const std::string& text, const CTextMacroSource& source);

// The program's entry point: the current document (see SetTextMacroDocumentFinder) and its current page, now.
CTextMacroRecord ExpandTextMacros(const std::string& text);

// Which document is current: the main frame installs the document of its active view. Without a finder the
// first open document of the document host is taken.
void SetTextMacroDocumentFinder(std::function<CTW2Doc1*()> finder);

// Replaces every occurrence of the macro name as written, then in small letters, then in capitals.
void ReplaceMacroText(CTextMacroRecord& record, const std::string& name, const std::string& value);

// The banner of a page: its own document and the page itself give the values.
std::string ExpandBannerMacros(const std::string& text, CPageNode* page);
