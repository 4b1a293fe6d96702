#pragma once

// A large document of the Document Explorer benchmarks, with its page tree shown as the user has it.

#include <memory>

#include "model/document/TW2Doc1.h"
#include "pages/TreeViewPages.h"

namespace zem::bench {

struct Document {
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTreeViewPages> tree;
};

// Gives the document its page tree, built and numbered.
inline void ShowPageTree(Document& d) {
    d.tree = std::make_unique<CTreeViewPages>(d.doc.get());
    d.tree->resize(320, 800);
    d.doc->m_pPageTree = d.tree.get();
    d.doc->RebuildPageTree();
    d.doc->NumberPages(true);
}

}  // namespace zem::bench
