// Import Pages between two 2,000-page documents in different folders that name the same image files (no
// digests stored): the colleague's copy has 100 sheets of its own files in place of 100 of ours. Times the
// document's own Import Pages (the other copy opened, matched by digest, the new sheets copied in, the tree
// renumbered), against sha1sum over the same 2,100 files. Each run imports into a fresh copy of ours (opened
// untimed). Checks: 100 pages added, each naming its file from our folder; every file hashed once.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/MarkupPage.h"
#include "bench/Measure.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

// Writes the image files and two documents naming them by relative path, then times the import and
// the outside yardstick one after the other. The import needs answers a user would give, so
// ImportHost supplies the file choice, the list of open documents and the opening of the other
// copy. Before each timed import the previous result is checked and a new copy of ours is opened;
// the last result is checked after the loop. main owns our document, the host owns those it opens,
// and both must be released before the host is withdrawn.
constexpr int kPages = 2000, kTheirsOnly = 100, kFileBytes = 100000;

// Answers with theirs, which has to be set before an import starts. opened owns the documents, so
// the raw pointer handed back stays valid until the vector is cleared, even when the vector grows;
// a document that fails to open is dropped and null is returned.
class ImportHost : public QuietHost {
public:
    CTW2Doc1* ours = nullptr;
    std::string theirs;
    std::vector<std::unique_ptr<CTW2Doc1>> opened;
    bool ChooseDocumentFile(bool, const CString&, const CString&, const CString&, CString& path, int&,
                            CTW2Doc1*) override {
        path = theirs.c_str();
        return true;
    }
    std::vector<CTW2Doc1*> GetOpenDocuments() override { return {ours}; }
    CTW2Doc1* OpenNewDocument(const CString& path) override {
        auto doc = std::make_unique<CTW2Doc1>();
        if (!doc->OnOpenDocument(path)) return nullptr;
        opened.push_back(std::move(doc));
        return opened.back().get();
    }
};

// A file of the right length is kept from an earlier start, and one cut short is written again.
// The fixed seed gives the same bytes each time, while different seeds keep the files' digests
// apart.
void WriteFile(const fs::path& path, unsigned seed) {
    if (fs::exists(path) && fs::file_size(path) == kFileBytes) return;
    std::mt19937 random(seed);
    std::string bytes(kFileBytes, '\0');
    for (char& c : bytes) c = char(random());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each page's title is the stem of its file name, such as N-100 for N-100.tif. The check in main
// relies on this to find the imported pages and rebuild the path they should name.
void WriteDocument(const fs::path& path, const std::vector<std::string>& files) {
    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    for (size_t i = 0; i < files.size(); ++i) {
        CPageNode* page = nullptr;
        page = root->InsertNewPage(page, kPageKind, fs::path(files[i]).stem().string(), kInsertLastChild);
        page->SetImageFile(files[i], false);
    }
    if (model.Save(path.c_str(), 2, 2011, nullptr, false, false) != ZV_OK) Fail("save " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("import_bench, load average %s\n", LoadAverage().c_str());
    RegisterPageDataFactories();
    const fs::path base = BenchFolder() / "import";
    fs::create_directories(base / "images");
    fs::create_directories(base / "ours");
    fs::create_directories(base / "colleague");
    std::vector<std::string> ourFiles, theirFiles;
    std::vector<fs::path> all;
    for (int i = 0; i < kPages; ++i) {
        const fs::path f = base / "images" / ("S-" + std::to_string(1000 + i) + ".tif");
        WriteFile(f, unsigned(i + 1));
        all.push_back(f);
        ourFiles.push_back("../images/" + f.filename().string());
        // Every 20th entry (0, 20, up to 1980) is left empty here and filled by the next loop. The
        // ../images/ names work in both documents because ours and colleague are sibling folders.
        theirFiles.push_back(i % (kPages / kTheirsOnly) ? "../images/" + f.filename().string() : "");
    }
    for (int k = 0; k < kTheirsOnly; ++k) {
        const fs::path f = base / "colleague" / ("N-" + std::to_string(100 + k) + ".tif");
        WriteFile(f, unsigned(50000 + k));
        all.push_back(f);
        // Named without a folder, since these files lie beside the colleague's document; k = 3
        // fills entry 60 with N-103.tif.
        theirFiles[size_t(k * (kPages / kTheirsOnly))] = f.filename().string();
    }
    const fs::path ourPath = base / "ours" / "Plans.twd", theirPath = base / "colleague" / "Plans Rev2.twd";
    WriteDocument(ourPath, ourFiles);
    WriteDocument(theirPath, theirFiles);

    ImportHost host;
    host.theirs = theirPath.string();
    SetDocumentHost(&host);
    std::unique_ptr<CTW2Doc1> ours;
    int added = 0;
    auto check = [&] {
        if (added != kTheirsOnly) Fail("pages added: " + std::to_string(added));
        // The 1,900 files both documents name count once: 2,000 of ours and 100 of theirs make
        // 2,100.
        if (ours->m_nLastImportHashes != kPages + kTheirsOnly)
            Fail("files hashed: " + std::to_string(ours->m_nLastImportHashes));
        if (ours->GetDocumentModel()->GetPageCount() != kPages + kTheirsOnly) Fail("page count");
        int named = 0;
        for (CPageIterator it(ours->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
            if (page->GetTitle().rfind("N-", 0) == 0) {
                // The file was plain N-100.tif in the colleague's document; from our folder the
                // same file is ../colleague/N-100.tif.
                if (page->GetImageFile(false) != "../colleague/" + page->GetTitle() + ".tif")
                    Fail(page->GetTitle() + " names " + page->GetImageFile(false));
                if (!fs::exists(base / "ours" / page->GetImageFile(false)))
                    Fail(page->GetTitle() + ": no file");
                ++named;
            }
        if (named != kTheirsOnly) Fail("imported pages found: " + std::to_string(named));
    };
    const Stats import = Time(
        kRepetitions, [&] { added = ours->OnImportPages(); },
        [&] {
            // ours is null before the first run, when there is no result to check yet.
            if (ours) check();
            host.opened.clear();
            ours = std::make_unique<CTW2Doc1>();
            host.ours = ours.get();
            if (!ours->OnOpenDocument(ourPath.c_str())) Fail("open ours");
        });
    check();

    std::string command = "sha1sum";
    // Quoted so that a space in the temporary folder's path does not split a name.
    for (const fs::path& f : all) command += " '" + f.string() + "'";
    command += " > /dev/null";
    const Stats sha = Time(kRepetitions, [&] {
        if (std::system(command.c_str()) != 0) Fail("sha1sum");
    });
    Print("Import Pages, 2,000 pages each, 100 new", import);
    Print("sha1sum over the same 2,100 files", sha);
    // In milliseconds: a sha1sum median of 500 gives a limit of 1,600.
    const double goal = 1.2 * sha.median + 1000;
    Row("Import Pages between two 2,000-page documents (2,100 files hashed once)", Ms(import.median),
        Ms(sha.median) + " sha1sum", Ratio(sha.median, import.median), "< 1.2x sha1sum + 1 s",
        import.median < goal);
    std::printf("load average %s\n", LoadAverage().c_str());
    // The documents go first, while the host is still registered; then the pointer to the local
    // host is cleared before it leaves scope.
    ours.reset();
    host.opened.clear();
    SetDocumentHost(nullptr);
    return 0;
}
