// The Document Explorer on large documents: filling the tree of 10,000 and 50,000 pages in folders and
// numbering them by folder, as the document does after every structural change, and one paint of the pane.
// The output is checked: the item count and sample labels.

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/Measure.h"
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
    if (!ok) zem::bench::Fail(what);
}

void CheckTree(Document& d, int pages) {
    Check(d.tree->GetItems().Count() == pages + 1, "one item per page and the root");
    CPageTreeModel& model = d.tree->GetModel();
    const QModelIndex root = model.index(0, 0, {});
    const QModelIndex folder3 = model.index(2, 0, root);
    Check(folder3.data().toString() == "3. Folder 3", "the third folder's label");
    Check(model.index(16, 0, folder3).data().toString() == "3.17. Sheet 3-17", "an outline number");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zem::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("load %s\n", LoadAverage().c_str());
    for (const auto& [pages, goal] : {std::pair{10000, 100.0}, std::pair{50000, 500.0}}) {
        Document d = MakeDocument(pages);
        const Stats s = Time(kRepetitions, [&] {
            Rebuild(*d.doc, *d.tree);
            d.doc->NumberPages(true);
        });
        CheckTree(d, pages);
        const std::string name = "page tree rebuild and numbering, " + std::to_string(pages) + " pages";
        Print(name.c_str(), s);
        Row(name, Ms(s.median), "", "", "< " + Ms(goal), s.median < goal);
        if (pages != 50000) continue;
        // One paint of the pane showing the 50,000 pages.
        QImage frame(d.tree->size(), QImage::Format_RGB32);
        d.tree->render(&frame);  // the first paint lays the rows out
        const Stats paint = Time(kRepetitions, [&] { d.tree->render(&frame); });
        int dark = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) dark += qGray(frame.pixel(x, y)) < 128;
        Check(dark > 0, "the pane shows its rows");
        Print("page tree pane paint, 50000 pages", paint);
        Row("page tree pane paint, 50000 pages", Ms(paint.median), "", "", "< 16 ms", paint.median < 16);
        // The pane goes before the application object.
        d.tree.reset();
    }
    return 0;
}
