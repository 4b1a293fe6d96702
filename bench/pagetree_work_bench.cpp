// Working in a Document Explorer of 50,000 pages: finding a page while typing (every key searches the
// whole tree for the title), and dropping 1,000 selected pages onto a folder (the move, the tree rebuilt
// and renumbered by folder). The output is checked: the page found, and where the dropped pages went.

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/PageTreeDocument.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"

using namespace zem::bench;

namespace {

constexpr int kPages = 50000;
constexpr int kPagesPerFolder = 100;

Document MakeDocument() {
    RegisterPageDataFactories();
    Document d;
    d.doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = d.doc->GetDocumentModel()->CreateRoot();
    for (int f = 1; f <= kPages / kPagesPerFolder; ++f) {
        CPageNode* folder = nullptr;
        root->InsertNewPage(folder, kFolderKind, "Folder " + std::to_string(f), kInsertLastChild);
        for (int p = 1; p < kPagesPerFolder; ++p) {
            CPageNode* page = nullptr;
            folder->InsertNewPage(page, kPageKind, "Sheet " + std::to_string(f) + "-" + std::to_string(p),
                                  kInsertLastChild);
        }
    }
    ShowPageTree(d);
    return d;
}

std::string CaretTitle(CTreeViewPages& tree) {
    CPageTreeItem* caret = tree.GetSelection().GetCaret();
    return caret && caret->node ? caret->node->GetTitle() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Document d = MakeDocument();
    CTreeViewPages& tree = *d.tree;

    // Find as you type: the keys of "sheet 498-97", one search of the whole tree each; the last pages are
    // the ones found last.
    const std::string typed = "sheet 498-97";
    std::vector<double> perKey;
    for (int run = 0; run < kRepetitions; ++run) {
        for (size_t n = 1; n <= typed.size(); ++n) {
            const double t0 = NowMs();
            tree.OnFindTextChanged(QString::fromStdString(typed.substr(0, n)));
            perKey.push_back(NowMs() - t0);
        }
        if (CaretTitle(tree) != "Sheet 498-97") Fail("find landed on " + CaretTitle(tree));
    }
    const Stats find = Summarise(perKey);
    Print("find as you type, 50,000 titles, per key", find);
    Row("Find-as-you-type over 50,000 titles (per key)", Ms(find.median), "", "", "< 30 ms",
        find.median < 30);

    // Drop 1,000 selected pages (ten folders' worth, every tenth page of the first 10,000) onto the last
    // folder; before each run the undo step puts them back, untimed.
    std::vector<CPageNode*> chosen;
    int index = 0;
    for (const auto& folder : d.doc->GetDocumentModel()->GetRoot()->GetChildPages())
        for (const auto& page : folder->GetChildPages())
            if (index++ % 10 == 0 && chosen.size() < 1000) chosen.push_back(page.get());
    CPageNode* target = d.doc->GetDocumentModel()->GetRoot()->GetChildPages().back().get();
    bool first = true;
    const Stats drop = Time(
        kRepetitions, [&] { tree.DropSelection(tree.GetItems().ItemOf(target), false); },
        [&] {
            if (!first) d.doc->GetUndoList().ExecuteLast();
            first = false;
            tree.GetSelection().SelectNone();
            for (CPageNode* page : chosen) tree.GetSelection().MarkItem(tree.GetItems().ItemOf(page), true);
            tree.GetSelection().SetMultiSelection(true);
        });
    if (target->GetChildCount() != kPagesPerFolder - 1 + 1000) Fail("the folder holds the dropped pages");
    if (target->GetChildPages().front().get() != chosen.front())
        Fail("the dropped pages come first, in order");
    if (tree.GetItems().Count() != d.doc->GetDocumentModel()->GetPageCount() + 1)
        Fail("the tree was rebuilt");
    const CPageViewData* data = GetPageViewData(chosen.front());
    if (!data || data->pageLabel.str() != "500.1")
        Fail("renumbered by folder: " + (data ? data->pageLabel.str() : std::string()));
    Print("drop 1,000 of 50,000 pages, rebuilt and renumbered", drop);
    Row("Dropping 1,000 selected pages in 50,000 (rebuilt, renumbered)", Ms(drop.median), "", "", "< 500 ms",
        drop.median < 500);
    std::printf("load average %s\n", LoadAverage().c_str());
    return 0;
}
