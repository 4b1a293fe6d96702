#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

namespace zem::testing {

// A document with an empty root, as a reader starts it.
inline std::unique_ptr<CDocumentModel> EmptyDocument() {
    auto model = std::make_unique<CDocumentModel>();
    model->CreateRoot();
    return model;
}

inline std::unique_ptr<CPageNode> Page(int kind, const std::string& title, int indent = 1) {
    auto page = std::make_unique<CPageNode>(kind, title);
    page->SetIndent(indent);
    return page;
}

// Titles of the pages in document order.
inline std::vector<std::string> Titles(const CDocumentModel& model) {
    std::vector<std::string> titles;
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next())
        titles.push_back(page->GetTitle());
    return titles;
}

// A hotspot on the first user layer of the page (made when missing) whose action jumps by link type and
// value.
inline CActionBlock* AddHotspot(CPageNode& page, int linkType, int value) {
    CLayer* layer = page.GetLayerAt(3) ? page.GetLayerAt(3) : page.AddLayer("Markup", true, 0);
    CEntity* hotspot = layer->NewEntity(kRectangularHotspot);
    auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
    action->SetActionType(linkType);
    action->SetActionValue(value);
    return action;
}

}  // namespace zem::testing
