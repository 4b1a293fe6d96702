// Hotspot menus in their batch form over a generated document of 2,000 pages in 200 folders, ten to a
// section under one index folder (every page naming the light E-size sheet), as one undoable run, and the
// one Undo that takes the whole run back.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/Measure.h"
#include "bench/PageTreeDocument.h"
#include "bench/g4_pages.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/PageTreeItems.h"
#include "pages/TreeViewPages.h"
#include "platform/ui/View.h"
#include "view/DisplayView.h"

using namespace zem::bench;

namespace {

// Builds one page tree, then repeats a cycle: create the menus, count the hotspots, undo, count
// again. MakeDocument hands main a Menus with the document, its view and the index page; the timed
// calls go through that document's tree and undo list, and CountHotspots walks the model to judge
// what they left. Each cycle starts from what the last Undo restored, so that order has to hold.
// The clock covers the two calls alone, not the counting, and the medians are held against the
// goals.
constexpr int kSections = 20, kFoldersPerSection = 10, kPagesPerFolder = 10, kRuns = 7;
constexpr int kFolders = kSections * kFoldersPerSection;

// Members are destroyed in reverse order, so the view goes before the document it was made from.
// index is borrowed from the document's model and must not outlive it.
struct Menus {
    Document d;
    std::unique_ptr<CView> view;
    CPageNode* index = nullptr;
};

// The tree comes to 1 index, 20 sections, 200 folders and 2,000 sheets: 2,221 pages under the
// root. The view is given the address of the document itself, which stays the same when the
// unique_ptr is moved out with Menus.
Menus MakeDocument() {
    RegisterPageDataFactories();
    Menus m;
    m.d.doc = std::make_unique<CTW2Doc1>();
    const std::string sheet = EsizePage(false).string();
    CPageNode* root = m.d.doc->GetDocumentModel()->CreateRoot();
    CPageNode* at = nullptr;
    m.index = root->InsertNewPage(at, kFolderKind, "Index", kInsertLastChild);
    m.index->SetImageFile(sheet, false);
    for (int s = 0; s < kSections; ++s) {
        // Starts null for each insertion, because InsertNewPage takes it by reference and can set
        // it; a value left from the previous section would then be passed in.
        CPageNode* sectionAt = nullptr;
        CPageNode* section =
            m.index->InsertNewPage(sectionAt, kFolderKind, "Section " + std::to_string(s), kInsertLastChild);
        section->SetImageFile(sheet, false);
        for (int f = 0; f < kFoldersPerSection; ++f) {
            CPageNode* folderAt = nullptr;
            CPageNode* folder = section->InsertNewPage(
                folderAt, kFolderKind, "Folder " + std::to_string(s) + "." + std::to_string(f),
                kInsertLastChild);
            folder->SetImageFile(sheet, false);
            for (int p = 0; p < kPagesPerFolder; ++p) {
                CPageNode* pageAt = nullptr;
                CPageNode* page = folder->InsertNewPage(
                    pageAt, kPageKind,
                    "Sheet " + std::to_string(s) + "." + std::to_string(f) + "-" + std::to_string(p),
                    kInsertLastChild);
                page->SetImageFile(sheet, false);
            }
        }
    }
    m.d.doc->ClearEngineState();
    m.d.doc->SetLoaded(true);
    m.view = MakeDisplayView(m.d.doc.get(), 1280, 1024);
    ShowPageTree(m.d);
    // Pages without view data are passed over, and |= keeps the modes that are already set.
    for (CPageIterator it(m.d.doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
        if (CPageViewData* data = AppData(page)) data->shownModes |= 1;
    m.d.doc->SetCurrentPage(m.index);
    if (!m.d.doc->IsCurrentPageShown()) Fail("the index page is not shown");
    return m;
}

// Returns the total over the whole model. Both counters are cleared first, so nothing carries over
// from the run before, and onIndex stays 0 if the index page is not met.
int CountHotspots(CDocumentModel* model, int& onIndex, int& pagesWithOne, CPageNode* index) {
    int n = 0;
    onIndex = pagesWithOne = 0;
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next()) {
        int here = 0;
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (CLayer* layer = page->GetLayerAt(i))
                for (const auto& e : layer->GetEntities()) here += e->IsHotspot();
        n += here;
        if (page == index) onIndex = here;
        pagesWithOne += here > 0;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("hotspotmenu_bench, load average %s\n", LoadAverage().c_str());
    Menus m = MakeDocument();
    CDocumentModel* model = m.d.doc->GetDocumentModel();
    CPageTreeItem* top = m.d.tree->GetItems().ItemOf(m.index);
    if (!top) Fail("the index folder has no tree item");

    int made = -1, onIndex = 0, pages = 0;
    auto build = [&] { m.d.tree->CreateHotspotMenus(true, top); };
    auto undo = [&] { m.d.doc->GetUndoList().ExecuteLast(); };
    std::vector<double> buildMs, undoMs;
    for (int run = 0; run < kRuns; ++run) {
        double t0 = NowMs();
        build();
        buildMs.push_back(NowMs() - t0);
        // Counted between the two timed spans. With these sizes the sum below is 20 + 20 x 11 +
        // 200 x 2 + 2,000 x 3 = 6,640.
        const int n = CountHotspots(model, onIndex, pages, m.index);
        // The defaults link folders only, with return links: the index lists its sections, a section its
        // folders and a link back; a folder has its two links back, a page its three.
        const int expected =
            kSections + kSections * (kFoldersPerSection + 1) + kFolders * 2 + kFolders * kPagesPerFolder * 3;
        if (onIndex != kSections) Fail("the index menu has " + std::to_string(onIndex) + " hotspots");
        // 1 + 20 + 200 x 11 = 2,221, so a single page without a hotspot fails the run.
        if (pages != 1 + kSections + kFolders * (1 + kPagesPerFolder))
            Fail(std::to_string(pages) + " pages have hotspots, not every page of the tree");
        if (n != expected) Fail(std::to_string(n) + " hotspots, not " + std::to_string(expected));
        if (made >= 0 && n != made) Fail("another run made another number of hotspots");
        made = n;
        t0 = NowMs();
        undo();
        undoMs.push_back(NowMs() - t0);
        if (CountHotspots(model, onIndex, pages, m.index) != 0) Fail("one Undo left hotspots behind");
    }
    const Stats b = Summarise(buildMs), u = Summarise(undoMs);
    char extra[64];
    std::snprintf(extra, sizeof extra, "  %d hotspots", made);
    Print("hotspot menus, 2,000 pages in 200 folders", b, extra);
    Print("one Undo of them", u);
    Row("hotspot menus (batch) of 2,000 pages in 200 folders", Ms(b.median), "", "", "< 2 s",
        b.median < 2000);
    Row("one Undo of those hotspot menus", Ms(u.median), "", "", "< 1 s", u.median < 1000);
    return 0;
}
