/*
 * Gathers symbol texts from a document's markup and appends the unknown ones to the in-memory
 * symbol lists. The merge first cuts both lists back to the user's part, so merging again replaces
 * the previous document's symbols instead of piling them up.
 */
#include "measure/DocumentSymbols.h"

#include <algorithm>
#include <unordered_set>

#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"

namespace measure {

std::vector<std::string> CollectUnknownSymbolTexts(const CDocumentModel& model,
                                                   const std::function<bool(const std::string&)>& isKnown) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    std::unordered_set<std::string> seen, added;
    std::vector<std::string> texts;
    for (const CPageNode* page : pages) {
        for (const auto& item : page->GetItems()) {
            const auto* layer = dynamic_cast<const CLayer*>(item.get());
            // Page items that are not layers fail the cast and are skipped together with the
            // special layers.
            if (!layer || layer->IsHotspotsLayer() || layer->IsForegroundImage() || layer->IsPrinterExtents())
                continue;
            for (const auto& entity : layer->GetEntities()) {
                if (entity->GetType() != kSymbol) continue;
                const auto* block = static_cast<const CTextBlock*>(entity->GetBlock(kTextBlock));
                if (!block) continue;
                const std::string& text = block->GetText();
                // Most symbols repeat: ask the lookup once per text.
                if (!seen.insert(text).second) continue;
                // A text added before counts as a symbol from then on, with or without a quantity.
                const std::string name = text.substr(0, text.find(" <Qty="));
                // Without a quantity suffix the name is the whole text. Once "Door" has been
                // added, "Door <Qty=3>" is cut to "Door" and skipped.
                if (isKnown(text) || added.count(name)) continue;
                added.insert(text);
                texts.push_back(text);
            }
        }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

int MergeDocumentSymbols(const CDocumentModel* model, CSymbolLists& lists, int userCount,
                         const std::function<bool(const std::string&)>& known) {
    // A negative count would turn into a huge size in the casts below.
    userCount = std::max(userCount, 0);
    lists.texts.resize(static_cast<size_t>(userCount));
    lists.labels.resize(static_cast<size_t>(userCount));
    if (!model) return userCount;
    // Both lists grow in step, so one index serves text and label. With 3 user symbols and 2
    // unknown texts the result is 5.
    for (const std::string& text : CollectUnknownSymbolTexts(*model, known)) {
        lists.texts.push_back(text);
        lists.labels.push_back(text);
    }
    return static_cast<int>(lists.texts.size());
}

}  // namespace measure
