// The Document Explorer on large documents: filling the tree of 10,000 and 50,000 pages in folders and
// numbering them by folder, as the document does after every structural change, and one paint of the pane.
// The output is checked: the item count and sample labels.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/QtBenchmarkMain.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"

namespace {

constexpr int kPagesPerFolder = 100;

struct Document {
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTreeViewPages> tree;
};

// Folders of 100 sheets each, "Sheet f-p".
Document MakeDocument(int pages) {
    RegisterPageDataFactories();
    Document d;
    d.doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = d.doc->GetDocumentModel()->CreateRoot();
    for (int f = 1; f <= pages / kPagesPerFolder; ++f) {
        CPageNode* folder = nullptr;
        root->InsertNewPage(folder, 1, "Folder " + std::to_string(f), kInsertLastChild);
        for (int p = 1; p < kPagesPerFolder; ++p) {
            CPageNode* page = nullptr;
            folder->InsertNewPage(page, 0, "Sheet " + std::to_string(f) + "-" + std::to_string(p),
                                  kInsertLastChild);
        }
    }
    d.tree = std::make_unique<CTreeViewPages>(d.doc.get());
    d.tree->resize(320, 800);
    return d;
}

// What the document's rebuild does, on the pane: every page under its parent's item, depth first.
void Rebuild(CTW2Doc1& doc, CTreeViewPages& tree) {
    const bool redraw = tree.SetRedraw(false);
    tree.DeleteAllItems();
    CPageNode* root = doc.GetDocumentModel()->GetRoot();
    AppData(root)->treeItem = tree.InsertPageItem(root, nullptr);
    for (CPageIterator it(doc.GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
        AppData(page)->treeItem = tree.InsertPageItem(page, AppData(page->GetParent())->treeItem);
    tree.ApplyAutoScroll();
    tree.SetRedraw(redraw);
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::exit(1);
    }
}

void CheckTree(Document& d, int pages) {
    Check(d.tree->GetItems().Count() == pages + 1, "one item per page and the root");
    CPageTreeModel& model = d.tree->GetModel();
    const QModelIndex root = model.index(0, 0, {});
    const QModelIndex folder3 = model.index(2, 0, root);
    Check(folder3.data().toString() == "3. Folder 3", "the third folder's label");
    Check(model.index(16, 0, folder3).data().toString() == "3.17. Sheet 3-17", "an outline number");
}

void BM_RebuildAndNumber(benchmark::State& state) {
    const int pages = int(state.range(0));
    Document d = MakeDocument(pages);
    for (auto _ : state) {
        Rebuild(*d.doc, *d.tree);
        d.doc->NumberPages(true);
    }
    CheckTree(d, pages);
    state.counters["items"] = d.tree->GetItems().Count();
}
BENCHMARK(BM_RebuildAndNumber)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PaintPane(benchmark::State& state) {
    // Kept until the process ends: the pane must not outlive the application object's teardown.
    static Document& d = *new Document(MakeDocument(50000));
    Rebuild(*d.doc, *d.tree);
    d.doc->NumberPages(true);
    CheckTree(d, 50000);
    QImage frame(d.tree->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        d.tree->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    int dark = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) dark += qGray(frame.pixel(x, y)) < 128;
    Check(dark > 0, "the pane shows its rows");
}
BENCHMARK(BM_PaintPane)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
