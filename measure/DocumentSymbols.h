#pragma once

// The counting symbols a document uses that the user's own symbol list lacks: they join the list while the
// program runs, so that they can be counted and chosen, and are never written to the settings.

#include <functional>
#include <string>
#include <vector>

class CDocumentModel;

namespace measure {

// The texts of the document's symbol entities (as stored, a " <Qty=" suffix included) on its markup layers
// for which `isKnown` says no, each once, in ascending byte order.
std::vector<std::string> CollectUnknownSymbolTexts(const CDocumentModel& model,
                                                   const std::function<bool(const std::string&)>& isKnown);

// The application's list in memory: entry i of both lists is symbol i + 1.
struct CSymbolLists {
    std::vector<std::string> texts, labels;
};

// Cuts the lists back to the user's `userCount` symbols (padding with empty entries), then appends the
// document's unknown texts as text and description. `known` tells whether a text names one of the user's
// symbols (as the application's symbol lookup does, ignoring a quantity suffix). Returns the new length.
int MergeDocumentSymbols(const CDocumentModel* model, CSymbolLists& lists, int userCount,
                         const std::function<bool(const std::string&)>& known);

}  // namespace measure
