#include <gtest/gtest.h>

#include "model/library/tests/ModelTestSupport.h"

using zem::testing::EmptyDocument;
using zem::testing::Page;
using zem::testing::Titles;

TEST(CDocumentModel, AddPageAtIndentRebuildsFoldersFromAFlatList) {
    auto model = EmptyDocument();
    model->AddPageAtIndent(Page(kFolderKind, "A", 1));
    model->AddPageAtIndent(Page(kPageKind, "B", 2));
    model->AddPageAtIndent(Page(kPageKind, "C", 2));
    model->AddPageAtIndent(Page(kPageKind, "D", 1));
    model->AddPageAtIndent(Page(kFolderKind, "E", 1));
    model->AddPageAtIndent(Page(kPageKind, "F", 3));  // indents may skip levels
    model->AddPageAtIndent(Page(kPageKind, "G", 0));  // 0 or less goes under the root

    const CPageNode* root = model->GetRoot();
    ASSERT_EQ(root->GetChildCount(), 4);
    const CPageNode* a = model->FindPageByTitle("A");
    EXPECT_EQ(a->GetChildCount(), 2);
    EXPECT_EQ(model->FindPageByTitle("B")->GetParent(), a);
    EXPECT_EQ(model->FindPageByTitle("D")->GetParent(), root);
    EXPECT_EQ(model->FindPageByTitle("F")->GetParent(), model->FindPageByTitle("E"));
    EXPECT_EQ(model->FindPageByTitle("G")->GetParent(), root);
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G"}));
    for (CPageIterator it(model.get()); CPageNode* p = it.Current(); it.Next()) EXPECT_EQ(p->GetDocument(), model.get());
}
