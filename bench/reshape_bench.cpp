// Reshaping a large Document Explorer: removing 1,000 selected pages of 10,000 whose pages carry 20,000
// hotspots (the hotspots that jump to the removed pages go with them, both recorded for undo, the tree
// rebuilt and renumbered), and sorting 50,000 pages by title (written back into the document, recorded
// for undo, rebuilt and renumbered by folder). Each run's result is checked: counts and order.

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/PageTreeDocument.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/PageSort.h"
#include "pages/TreeViewPages.h"

using namespace zem::bench;

namespace {

// Folders of 100 pages; titles are given by the caller.
Document MakeDocument(int pages, const std::function<std::string(int)>& title) {
    // Comes before any page is inserted, as the pages' view data is read later on.
    RegisterPageDataFactories();
    Document d;
    d.doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = d.doc->GetDocumentModel()->CreateRoot();
    CPageNode* folder = nullptr;
    for (int i = 0; i < pages; ++i) {
        // Every hundredth index, starting with 0, makes a folder instead of a page, so title is
        // not called for it and a folder exists before the first page needs one. A count of 10,000
        // therefore means 100 folders and 9,900 pages.
        if (i % 100 == 0) {
            root->InsertNewPage(folder, kFolderKind, "Folder " + std::to_string(i / 100), kInsertLastChild);
            continue;
        }
        CPageNode* page = nullptr;
        folder->InsertNewPage(page, kPageKind, title(i), kInsertLastChild);
    }
    ShowPageTree(d);
    return d;
}

// Counts every entity on the layer at index 3, whatever its type. That equals the number of
// hotspots because BenchRemove puts nothing else there. Pages without that layer add nothing.
int CountHotspots(CDocumentModel* model) {
    int n = 0;
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next())
        if (CLayer* layer = page->GetLayerAt(3)) n += layer->GetEntityCount();
    return n;
}

// Builds the document, predicts how many hotspots should survive, then times the removal and
// compares the outcome with the prediction.
void BenchRemove() {
    constexpr int kPages = 10000, kHotspots = 20000, kRemoved = 1000;
    Document d = MakeDocument(kPages, [](int i) { return "Sheet " + std::to_string(i); });
    CDocumentModel* model = d.doc->GetDocumentModel();
    std::vector<CPageNode*> pages;
    // Folders are left out, so hotspots sit on pages and jump to pages only.
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next())
        if (page->GetKind() == kPageKind) pages.push_back(page);
    // Hotspots on every page, jumping to pages anywhere in the document.
    std::mt19937 random(7);
    // The fixed seed makes the same links on each run. A page may get several hotspots or none,
    // and a hotspot may jump to its own page.
    for (int h = 0; h < kHotspots; ++h) {
        CPageNode* on = pages[random() % pages.size()];
        CPageNode* to = pages[random() % pages.size()];
        // The first hotspot on a page adds the layer, and later ones find it at index 3. The count
        // check below would fail if the new layer landed elsewhere.
        CLayer* layer = on->GetLayerAt(3) ? on->GetLayerAt(3) : on->AddLayer("Markup", true, 0);
        auto* action =
            static_cast<CActionBlock*>(layer->NewEntity(kRectangularHotspot)->NewBlock(kActionBlock));
        action->SetActionType(2);
        action->SetTargetPage(to);
    }
    // Every ninth page goes; the hotspots on the others that jump to one of them go too.
    std::vector<CPageNode*> chosen;
    // Takes indexes 0, 9, 18 and so on up to 8991, which is the thousandth and lies within the
    // 9,900 pages.
    for (size_t i = 0; i < pages.size() && chosen.size() < kRemoved; i += 9) chosen.push_back(pages[i]);
    // A hotspot survives only if neither its own page nor its target is chosen. The binary
    // searches need chosen sorted by address with the same std::less<>, so this may be called only
    // after the sort below.
    auto expectedHotspots = [&] {
        int kept = 0;
        for (CPageNode* page : pages) {
            if (std::binary_search(chosen.begin(), chosen.end(), page, std::less<>())) continue;
            if (CLayer* layer = page->GetLayerAt(3))
                for (const auto& e : layer->GetEntities()) {
                    auto* a = static_cast<CActionBlock*>(e->GetBlock(kActionBlock));
                    kept +=
                        !std::binary_search(chosen.begin(), chosen.end(), a->GetTargetPage(), std::less<>());
                }
        }
        return kept;
    };
    std::sort(chosen.begin(), chosen.end(), std::less<>());
    const int pageCount = model->GetPageCount();
    const int hotspots = CountHotspots(model);
    if (hotspots != kHotspots) Fail("hotspots made");
    // Worked out before the first removal, while every page and target is still in the document.
    const int wanted = expectedHotspots();
    // Keeps the preparation step from undoing before anything has been removed.
    bool first = true;
    CTreeViewPages& tree = *d.tree;
    // The second function prepares each run untimed. Nothing is undone after the last run, so the
    // checks below see the document with the pages removed.
    const Stats remove = Time(
        kRepetitions,
        [&] {
            if (tree.RemovePages(false, true) != kRemoved) Fail("removed pages");
        },
        [&] {
            // The two undo steps put the pages and then the hotspots back, untimed.
            if (!first) {
                d.doc->GetUndoList().ExecuteLast();
                d.doc->GetUndoList().ExecuteLast();
                if (model->GetPageCount() != pageCount || CountHotspots(model) != kHotspots)
                    Fail("the undo steps brought everything back");
            }
            first = false;
            tree.GetSelection().SelectNone();
            // The selection is made again for each run from the same page pointers, so the undo
            // has to bring back the same node objects, not copies of them.
            for (CPageNode* page : chosen) tree.GetSelection().MarkItem(tree.GetItems().ItemOf(page), true);
            tree.GetSelection().SetMultiSelection(true);
        });
    if (model->GetPageCount() != pageCount - kRemoved) Fail("pages left");
    // Compared with the number predicted beforehand, so this catches both hotspots left behind and
    // hotspots removed by mistake.
    if (CountHotspots(model) != wanted) Fail("hotspots left: the ones that jumped to removed pages went");
    if (tree.GetItems().Count() != model->GetPageCount() + 1) Fail("the tree was rebuilt");
    Print("remove 1,000 of 10,000 pages with 20,000 hotspots, undoable, rebuilt and renumbered", remove);
    Row("Removing 1,000 pages (20,000 hotspots; undo recorded, rebuilt, renumbered)", Ms(remove.median), "",
        "", "< 1000 ms", remove.median < 1000);
}

// Times sorting by title from the same shuffled order in each run, then checks the result of the
// last sort, which is not undone.
void BenchSort() {
    constexpr int kPages = 50000;
    std::mt19937 random(11);
    std::vector<int> numbers(kPages);
    // Shuffling the numbers 0 to 49,999 gives each page a different number in its title.
    for (int i = 0; i < kPages; ++i) numbers[static_cast<size_t>(i)] = i;
    std::shuffle(numbers.begin(), numbers.end(), random);
    Document d = MakeDocument(kPages, [&](int i) {
        // Upper and lower case alternate with the index, so a sort that minded case would split
        // the pages into two groups and fail the order check.
        return std::string(i % 2 ? "sheet " : "Sheet ") + std::to_string(numbers[static_cast<size_t>(i)]);
    });
    CDocumentModel* model = d.doc->GetDocumentModel();
    const int pageCount = model->GetPageCount();
    bool first = true;
    const Stats sort = Time(
        kRepetitions, [&] { d.tree->SortPages(kSortTitlesAscending, false); },
        [&] {
            // Without this, later runs would sort pages that are already in order. One undo step
            // takes back one sort.
            if (!first) d.doc->GetUndoList().ExecuteLast();  // back to the shuffled order, untimed
            first = false;
        });
    // Every folder's pages in ascending title order, case ignored; the folders too; nothing lost.
    if (model->GetPageCount() != pageCount) Fail("page count");
    const CPageNode* root = model->GetRoot();
    const CPageNode* previousFolder = nullptr;
    for (const auto& folder : root->GetChildPages()) {
        // Equal titles are accepted; only a pair in the wrong order fails.
        if (previousFolder && CompareTitlesAscending(previousFolder, folder.get()) > 0)
            Fail("folders in order");
        previousFolder = folder.get();
        // Starts empty for each folder, because pages are ordered within their folder and not
        // across folders.
        const CPageNode* previous = nullptr;
        for (const auto& page : folder->GetChildPages()) {
            if (previous && CompareTitlesAscending(previous, page.get()) > 0)
                Fail("pages in order: " + previous->GetTitle() + " before " + page->GetTitle());
            previous = page.get();
        }
    }
    if (d.tree->GetItems().Count() != pageCount + 1) Fail("the tree was rebuilt");
    // After the sort, the first page of the first folder must be labelled 1.1, which shows that
    // the labels follow the new order by folder.
    const CPageNode* firstPage = root->GetChildPages().front()->GetChildPages().front().get();
    const CPageViewData* data = GetPageViewData(firstPage);
    if (!data || data->pageLabel.str() != "1.1") Fail("renumbered by folder");
    Print("sort 50,000 pages by title, written back, undoable, rebuilt and renumbered", sort);
    Row("Sorting 50,000 pages by title (written back, undo, rebuilt, renumbered)", Ms(sort.median), "", "",
        "< 500 ms", sort.median < 500);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name when QApplication is constructed, so this must come first; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each benchmark builds its own document and destroys it on return, so the removal leaves
    // nothing behind for the sort.
    BenchRemove();
    BenchSort();
    std::printf("load average %s\n", LoadAverage().c_str());
    return 0;
}
