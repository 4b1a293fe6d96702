// Inserting 1,000 scanned sheets from another folder into a 10,000-page document through the Document
// Explorer's Insert Pages (the file dialog answered with the 1,000 files): every file is looked up among the
// references, probed for its pages, copied beside the document and made a page; the tree is filled and
// numbered once. Beside it, the same 1,000 files copied into a fresh folder. Checked: the new pages follow
// the caret page in the dialog's order, name their copies, and the copies are there.

#include <tiffio.h>

#include <unistd.h>
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"
#include "platform/ui/TestAnswerer.h"

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 10000;
constexpr int kFiles = 1000;
constexpr int kCaret = 5000;

// A 1728 x 64 Group 4 strip at 200 dpi, a short mark on each row placed by n so that no two sheets match.
void WriteSheet(const fs::path& path, int n) {
    PackedPage sheet(1728, 64);
    for (int y = 0; y < sheet.height; ++y)
        sheet.bits[size_t(y) * sheet.rowBytes + (y + n) % sheet.rowBytes] = 0xF0;
    WriteTiff(path, sheet, COMPRESSION_CCITTFAX4, 200.0f);
}

std::string Name(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "new_%04d", i);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterPageDataFactories();
    const fs::path base = fs::temp_directory_path() / ("zembrix-insert-bench-" + std::to_string(::getpid()));
    const fs::path home = base / "job", away = base / "scans", peer = base / "peer";
    // Settings of its own: the user's are neither read nor written.
    setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    setenv("ZEMBRIX_HOME", (base / "home").c_str(), 1);
    fs::create_directories(home);
    fs::create_directories(away);
    std::vector<CString> files;
    for (int i = 1; i <= kFiles; ++i) {
        WriteSheet(away / (Name(i) + ".tif"), i);
        files.push_back((away / (Name(i) + ".tif")).c_str());
    }

    // The document: 10,000 pages, each naming its own sheet in the document's folder.
    auto doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    doc->ClearEngineState();
    std::vector<CPageNode*> pages;
    for (int i = 1; i <= kPages; ++i) {
        CPageNode* page = nullptr;
        root->InsertNewPage(page, kPageKind, "Sheet " + std::to_string(i), kInsertLastChild);
        page->SetImageFile("sheet_" + std::to_string(i) + ".tif", false);
        pages.push_back(page);
    }
    const std::string path = (home / "job.zemFR").string();
    doc->m_strPath = path.c_str();
    doc->SetPathName(path.c_str(), false);
    doc->GetDocumentModel()->SetPath(path);
    auto tree = std::make_unique<CTreeViewPages>(doc.get());
    tree->resize(320, 800);
    doc->m_pPageTree = tree.get();
    doc->RebuildPageTree();
    doc->NumberPages(true);

    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    bool first = true;
    const Stats ours = Time(
        kRepetitions,
        [&] {
            answerer.QueueFileSelection(files);
            tree->InsertPages(0, false);
        },
        [&] {
            if (!first) doc->GetUndoList().ExecuteLast();
            first = false;
            for (int i = 1; i <= kFiles; ++i) fs::remove(home / (Name(i) + ".tif"));
            tree->GetSelection().SelectNone();
            tree->GetSelection().SetMultiSelection(false);
            tree->GetSelection().SetCaret(tree->GetItems().ItemOf(pages[kCaret - 1]));
        });
    // The result of the last run.
    std::vector<const CPageNode*> children;
    for (const auto& child : root->GetChildPages()) children.push_back(child.get());
    if (int(children.size()) != kPages + kFiles) Fail("the document holds the new pages");
    if (tree->GetItems().Count() != kPages + kFiles + 1) Fail("the tree shows every page");
    for (int i = 1; i <= kFiles; ++i) {
        const CPageNode* page = children[size_t(kCaret - 1 + i)];
        if (page->GetTitle() != Name(i) || page->GetImageFile(false) != Name(i) + ".tif")
            Fail("page " + std::to_string(i) + " is " + page->GetTitle() + " naming " +
                 page->GetImageFile(false));
        if (!fs::exists(home / (Name(i) + ".tif"))) Fail("the copy of " + Name(i));
    }
    if (children[size_t(kCaret + kFiles)] != pages[kCaret]) Fail("the old pages follow the new ones");

    // The copies alone, into a fresh folder each time.
    const Stats copies = Time(
        kRepetitions,
        [&] {
            for (int i = 1; i <= kFiles; ++i)
                fs::copy_file(away / (Name(i) + ".tif"), peer / (Name(i) + ".tif"));
        },
        [&] {
            fs::remove_all(peer);
            fs::create_directories(peer);
        });
    for (int i = 1; i <= kFiles; ++i)
        if (fs::file_size(peer / (Name(i) + ".tif")) != fs::file_size(away / (Name(i) + ".tif")))
            Fail("copy");

    Print("insert 1,000 files into 10,000 pages", ours);
    Print("copy the 1,000 files", copies);
    Row("Inserting 1,000 files into a 10,000-page document", Ms(ours.median), Ms(copies.median) + " (copies)",
        Fixed(ours.median - copies.median, " ms over the copies", 0), "< copies + 2000 ms",
        ours.median < copies.median + 2000);
    std::printf("load average %s\n", LoadAverage().c_str());
    doc->m_pPageTree = nullptr;
    tree.reset();
    doc.reset();
    fs::remove_all(base);
    return 0;
}
