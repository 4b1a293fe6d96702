#include <gtest/gtest.h>

#include "measure/DocumentSymbols.h"
#include "measure/tests/NotesFixture.h"
#include "model/library/DocumentModel.h"

using namespace measure;
using measure_test::AddText;

namespace {

// A document whose symbols use the given texts, on a markup layer, the hotspot layer and printer extents.
std::unique_ptr<CDocumentModel> SymbolDocument(std::initializer_list<const char*> texts) {
    auto model = std::make_unique<CDocumentModel>();
    CPageNode* root = model->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* page = root->InsertNewPage(position, kPageKind, "Plan", kInsertLastChild);
    CLayer* layer = page->AddLayer("Counts", true, 0);
    for (const char* t : texts) AddText(layer, kSymbol, t);
    // Symbols outside the markup layers are not the user's counts.
    AddText(page->GetHotspotsLayer(), kSymbol, "H");
    layer->NewEntity(kSymbol);  // no text block
    return model;
}

bool KnownAB(const std::string& text) {
    const std::string name = text.substr(0, text.find(" <Qty="));
    return name == "#" || name == "@";
}

}  // namespace

TEST(DocumentSymbols, UnknownTextsJoinOnceSortedAndASecondDocumentReplacesThem) {
    CSymbolLists lists{{"#", "@"}, {"Outlet", "Switch"}};
    auto first = SymbolDocument({"Z", "A", "Z", "# <Qty=4>", "Q <Qty=2>", "A <Qty=3>"});
    EXPECT_EQ(MergeDocumentSymbols(first.get(), lists, 2, KnownAB), 5);
    EXPECT_EQ(lists.texts, (std::vector<std::string>{"#", "@", "A", "Q <Qty=2>", "Z"}));
    EXPECT_EQ(lists.labels, (std::vector<std::string>{"Outlet", "Switch", "A", "Q <Qty=2>", "Z"}));

    auto second = SymbolDocument({"M"});
    EXPECT_EQ(MergeDocumentSymbols(second.get(), lists, 2, KnownAB), 3);
    EXPECT_EQ(lists.texts, (std::vector<std::string>{"#", "@", "M"}));
    EXPECT_EQ(lists.labels[1], "Switch");
}
