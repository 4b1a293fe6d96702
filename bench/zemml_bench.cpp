// ZEMML documents: writing and reading a 2,000-page document with 100,000 entities (read beside xmllint
// --stream on the same file); opening 1,000 pages that name over 500 MB of E-size Group 4 sheets, whose
// digests the read computes (beside sha1sum of the same files); assembling a 5,000-file tree of 200 folders.
// Each figure checks what it read: pages, entities, digests, elements.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "formats/DirectoryAssembly.h"
#include "formats/DocFormat.h"
#include "formats/ZemmlFormat.h"
#include "imaging/input/ImageIO.h"
#include "imaging/input/ImageInputHost.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/File.h"

// POSIX leaves this declaration to the program. Run hands it to posix_spawnp so that a child gets
// the same environment as the bench.
extern char** environ;

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

// 2,000 pages of 50 entities make the 100,000 of the printed labels. The labels spell their counts
// out as text, so a changed constant needs its labels changed too.
constexpr int kPages = 2000;
constexpr int kEntitiesPerPage = 50;
constexpr int kSheetPages = 1000;
// Spread over kSheetPages this asks for a mean of 500,000 bytes a page, the figure SheetFigures
// mixes its sheets to reach.
constexpr double kSheetBytes = 500e6;
// 200 folders of 25 files make the 5,000 files of the assembly figure. TreeFigure groups the
// folders by twenty under a further level.
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 25;

// The process id in the name keeps two runs at the same time apart. An unset or empty TMPDIR falls
// back to /tmp.
fs::path Folder() {
    const char* dir = std::getenv("TMPDIR");
    return fs::path(dir && *dir ? dir : "/tmp") / ("zemml_bench_" + std::to_string(::getpid()));
}

// Runs a program to its end, its output discarded; its exit code.
int Run(const std::vector<std::string>& args) {
    // The pointers borrow the characters of args, which outlives the spawn. The closing null
    // pointer is what marks the end of the list for posix_spawnp.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened on /dev/null in the child only, so its output stays out of
    // the printed figures while the bench keeps its own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The program is looked up on PATH. The call returns an error number instead of setting errno,
    // and after a nonzero one there is no child to wait for.
    const int made = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (made != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, so a caller comparing with 0 sees a
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The output of a program (for sha1sum's digests).
std::string Output(const std::string& command) {
    // The command goes through a shell, so the caller does the quoting. If the pipe can't be
    // opened the result is empty, which SheetFigures notices because it then counts no digests.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Fills each page with ten entities of each of five kinds, chosen by e % 5. The hotspots go to the
// page's hotspots layer and the other forty entities to "Markup", so a count has to visit both
// layers.
void BuildMarkup(CDocumentModel& model) {
    model.NewDocument();
    // XML requires the ampersand to be escaped, so this title and the notes below give the writer
    // escaping to do and the reader the reverse.
    model.SetTitle("Bench set & co");
    for (int p = 0; p < kPages; ++p) {
        auto made = std::make_unique<CPageNode>(kPageKind, "Sheet " + std::to_string(p + 1));
        // The page is handed over through the unique_ptr, and from here on only the returned
        // pointer is used.
        CPageNode* page = model.GetRoot()->InsertPage(made, kInsertLastChild);
        CLayer* layer = page->AddLayer("Markup", true, 0);
        for (int e = 0; e < kEntitiesPerPage; ++e) {
            // Position depends on both entity and page: x runs from 0 to 61.25 within a page, y
            // from 0 on the first page to 999.5 on the last.
            const double x = e * 1.25, y = p * 0.5;
            switch (e % 5) {
                case 0: {
                    auto* b = static_cast<CArrowBlock*>(layer->NewEntity(kPolyline)->NewBlock(kArrowBlock));
                    // Six points in a slanting line; for the first entity of the first page they
                    // run from (0, 0) to (5, 2.5).
                    for (int k = 0; k < 6; ++k) b->AddPoint({x + k, y + k * 0.5, 0});
                    break;
                }
                case 1: {
                    auto* t = static_cast<CTextBlock*>(layer->NewEntity(kText)->NewBlock(kTextBlock));
                    t->SetText("Note " + std::to_string(e) + " \"see\" & check");
                    t->SetAnchor({x, y, 0});
                    break;
                }
                case 2: {
                    CEntity* hs = page->GetHotspotsLayer()->NewEntity(kRectangularHotspot);
                    auto* r = static_cast<CPointListBlock*>(hs->NewBlock(kPointListBlock));
                    // The outline is closed by repeating its first corner as the fifth point.
                    r->GetPoints() = {{x, y, 0}, {x, y + 1, 0}, {x + 2, y + 1, 0}, {x + 2, y, 0}, {x, y, 0}};
                    auto* a = static_cast<CActionBlock*>(hs->NewBlock(kActionBlock));
                    a->SetActionType(2);
                    // Gives the number of the following page, counted from 1. Page index 0 gives
                    // 2, and the last, 1999, wraps round to 1.
                    a->SetActionValue((p + 1) % kPages + 1);
                    break;
                }
                case 3: {
                    auto* arc = static_cast<CArcBlock*>(layer->NewEntity(kArc)->NewBlock(kArcBlock));
                    arc->SetThirdPoint({x, y, 0});
                    break;
                }
                default: {
                    auto* b = static_cast<CArrowBlock*>(layer->NewEntity(kRectangle)->NewBlock(kArrowBlock));
                    b->GetPoints() = {{x, y, 0}, {x, y + 2, 0}, {x + 3, y + 2, 0}, {x + 3, y, 0}, {x, y, 0}};
                }
            }
        }
    }
}

// Goes through the items of every page and adds up those that are layers; an item for which
// GetLayerAt gives null is passed over.
int CountEntities(const CDocumentModel& model) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    int n = 0;
    for (CPageNode* page : pages)
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (CLayer* layer = page->GetLayerAt(i)) n += layer->GetEntityCount();
    return n;
}

void MarkupFigures(const fs::path& folder) {
    CDocumentModel model;
    BuildMarkup(model);
    const fs::path path = folder / "markup.xml";
    // The model is built before the clock starts, so the figure holds the saving alone.
    const Stats write = Time(kRepetitions, [&] {
        if (model.Save(path.c_str(), DOC_TYPE_ZEMML, 0, "", false, false) != ZV_OK) Fail("save");
    });
    Print("zemml write, 2,000 pages, 100,000 entities", write);
    // The bytes of the last save are kept for the size in the printed row and for the comparison
    // after reading back.
    const std::string written = ReadWholeFile(path.c_str());

    // Each repetition loads into a new model, so none starts from a filled one. The page and
    // entity checks run inside the timed part and count towards the figure.
    const Stats read = Time(kRepetitions, [&] {
        CDocumentModel back;
        if (back.Load(path.c_str(), "", 0) != ZV_OK) Fail("load");
        if (back.GetPageCount() != kPages) Fail("pages read");
        if (CountEntities(back) != kPages * kEntitiesPerPage) Fail("entities read");
    });
    Print("zemml read, checked", read);
    // xmllint parses the file as a stream without building a tree or printing it. Its time
    // includes starting the process.
    const Stats lint = Time(kRepetitions, [&] {
        if (Run({"xmllint", "--stream", "--noout", "--nonet", path.string()}) != 0) Fail("xmllint");
    });
    Print("xmllint --stream --noout, same file", lint);
    {
        // What was read writes the same file again.
        CDocumentModel back;
        if (back.Load(path.c_str(), "", 0) != ZV_OK) Fail("load");
        // The text is compared whole, so a value lost or changed between reading and writing shows
        // up even where the page and entity counts agree.
        if (CZemmlFormat().Format(&back) != written) Fail("the file read writes differently");
    }
    char size[64];
    std::snprintf(size, sizeof size, " (%.1f MB)", double(written.size()) / 1e6);
    Row("zemml write, 2,000 pages, 100,000 entities" + std::string(size), Ms(write.median), "", "",
        "< 500 ms", write.median < 500);
    // The goal moves with the machine: if xmllint takes 100 ms, the read may take up to 200 ms.
    Row("zemml read, 2,000 pages, 100,000 entities", Ms(read.median), Ms(lint.median) + " xmllint --stream",
        Ratio(lint.median, read.median), "<= 2x xmllint", read.median <= 2 * lint.median);
}

// Builds a document of 1,000 linked sheets, takes the expected digests from sha1sum, then times
// the load, which has to produce the same digests, and sha1sum alone over the same files.
void SheetFigures(const fs::path& folder) {
    // Light sheets (the typical drawing) and one dense sheet, mixed so the pages name at least 500 MB.
    std::vector<fs::path> light;
    for (int s = 0; s < 8; ++s) {
        const fs::path cached =
            fs::temp_directory_path() / "zembrix-bench" / ("sheet-" + std::to_string(s) + ".tif");
        // The sheets lie outside the run's own folder, so they outlast it and a later run finds
        // them ready.
        if (!fs::exists(cached)) {
            fs::create_directories(cached.parent_path());
            // Written under a temporary name and renamed when complete. An interrupted run then
            // leaves no half-written sheet that the exists test would accept.
            WriteTiff(cached.string() + ".part", MakeEsizePage(false, 5000u + unsigned(s)),
                      COMPRESSION_CCITTFAX4);
            fs::rename(cached.string() + ".part", cached);
        }
        light.push_back(cached);
    }
    const fs::path dense = EsizePage(true);
    double lightBytes = 0;
    for (const fs::path& l : light) lightBytes += double(fs::file_size(l));
    lightBytes /= double(light.size());
    const double denseBytes = double(fs::file_size(dense));
    const double wanted = kSheetBytes / kSheetPages;
    // Solves light + share * (dense - light) = wanted. With light sheets of 300 kB, a dense one of
    // 1,300 kB and 500 kB wanted, the share is 200 / 1000 = 0.2. If the light sheets are big
    // enough already, no dense one is used.
    const double denseShare = wanted <= lightBytes ? 0 : (wanted - lightBytes) / (denseBytes - lightBytes);
    fs::create_directories(folder / "sheets");
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ZEMML version=\"1.0\" title=\"Sheets\">\n";
    std::vector<fs::path> files;
    double total = 0;
    double denseSoFar = 0;
    for (int p = 0; p < kSheetPages; ++p) {
        // Spreads the dense sheets evenly: a page gets one when the count so far has fallen behind
        // the share. With a share of 0.2 these are the page indexes 0, 5, 10 and so on. The small
        // margin keeps a rounding error from passing for a shortfall.
        const bool useDense = denseSoFar < denseShare * (p + 1) - 1e-9;
        if (useDense) denseSoFar += 1;
        const fs::path source = useDense ? dense : light[size_t(p) % light.size()];
        const fs::path link = folder / "sheets" / ("S" + std::to_string(p + 1) + ".tif");
        std::error_code ec;
        // Hard links give 1,000 names without 500 MB of disk. Where a link can't be made, as
        // between two file systems, the sheet is copied instead.
        fs::create_hard_link(source, link, ec);
        if (ec) fs::copy_file(source, link);
        files.push_back(link);
        // Each name counts with its full size, since the load and sha1sum both go by name, whether
        // or not the data is shared.
        total += double(fs::file_size(link));
        // The src is relative to the folder of sheets.xml, and names, titles and ids all count
        // from 1.
        text += "\t<page src=\"sheets/S" + std::to_string(p + 1) + ".tif\" title=\"S" +
                std::to_string(p + 1) + "\" id=\"" + std::to_string(p + 1) + "\">\n\t</page>\n";
    }
    text += "</ZEMML>";
    // The dense share is worked out from the mean light size, so the real sum is checked before
    // the printed row claims it.
    if (total < kSheetBytes) Fail("the sheets are smaller than 500 MB");
    const fs::path path = folder / "sheets.xml";
    WriteFileAtomic(path.c_str(), text);
    std::string list;
    // The list becomes part of a shell command; the single quotes keep a path with spaces in one
    // piece.
    for (const fs::path& f : files) list += " '" + f.string() + "'";

    // The digests sha1sum gives are the ones the read must store.
    std::map<std::string, std::string> expected;
    {
        const std::string out = Output("sha1sum" + list);
        size_t at = 0;
        while (at < out.size()) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            // A line of sha1sum is 40 hex digits, two characters of separation, then the path from
            // index 42. A shorter line holds no path and is skipped.
            if (line.size() > 42) expected[line.substr(42)] = line.substr(0, 40);
            // A last line without a newline ends the loop here; otherwise the search goes on just
            // behind the newline.
            at = end == std::string::npos ? out.size() : end + 1;
        }
        if (expected.size() != files.size()) Fail("sha1sum's digests");
    }
    // The pages are compared with files by index, which relies on CollectPages giving them in
    // document order, the order in which the links were made.
    const Stats open = Time(kRepetitions, [&] {
        CDocumentModel model;
        if (model.Load(path.c_str(), "", 0) != ZV_OK) Fail("load sheets");
        std::vector<CPageNode*> pages;
        model.CollectPages(&pages, nullptr);
        if (int(pages.size()) != kSheetPages) Fail("sheet pages");
        for (size_t i = 0; i < pages.size(); ++i) {
            static const char* hex = "0123456789abcdef";
            std::string d;
            for (int k = 0; k < 20; ++k) {
                // High half of the byte first, in lower case as sha1sum prints it: 0xA7 becomes
                // "a7", and 20 bytes become 40 digits.
                d += hex[pages[i]->GetImageDigest()[k] >> 4];
                d += hex[pages[i]->GetImageDigest()[k] & 15];
            }
            // A path missing from the map yields an empty string, which can't equal 40 digits, so
            // it fails as well.
            if (expected[files[i].string()] != d) Fail("digest of " + files[i].string());
        }
    });
    Print("zemml open, 1,000 pages naming E-size sheets", open);
    const Stats sha = Time(kRepetitions, [&] {
        if (std::system(("sha1sum" + list + " > /dev/null").c_str()) != 0) Fail("sha1sum");
    });
    Print("sha1sum of the same files", sha);
    char figure[96];
    std::snprintf(figure, sizeof figure, "zemml open, 1,000 pages over %.0f MB of E-size G4 sheets",
                  total / 1e6);
    Row(figure, Ms(open.median), Ms(sha.median) + " sha1sum", Ratio(sha.median, open.median),
        "<= 1.5x sha1sum", open.median <= 1.5 * sha.median);
}

// Takes the messages of the image reader and drops them, so that counting pages in TreeFigure
// prints and shows nothing.
struct QuietHost : IImageInputHost {
    void ShowStatusMessage(const std::string&) override {}
    void ShowMessageBox(const std::string&, const std::string&) override {}
};

// Lays out the tree once with links to two small files, times its assembly, and checks the last
// text written by counting its page elements and loading it.
void TreeFigure(const fs::path& folder) {
    const fs::path root = folder / "Tree";
    // One small Group 4 page, linked under every name; every tenth file is a two-page TIFF.
    const fs::path one = folder / "one.tif";
    const fs::path two = folder / "two.tif";
    {
        PackedPage small(64, 48);
        small.Box(4, 4, 40, 8);
        WriteTiff(one, small, COMPRESSION_CCITTFAX4);
        TIFF* tif = TIFFOpen(two.c_str(), "w");
        for (int page = 0; page < 2 && tif; ++page) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 48u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            // One strip holds all 48 rows of the page.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 48u);
            // A row is 64 pixels of one bit, so 8 bytes; row 5 starts at byte 40.
            for (int y = 0; y < 48; ++y)
                TIFFWriteScanline(tif, small.bits.data() + size_t(y) * 8, uint32_t(y), 0);
            // Ends the current page of the TIFF. The tags belong to a single page, which is why
            // the loop sets them again for the second.
            TIFFWriteDirectory(tif);
        }
        if (tif) TIFFClose(tif);
    }
    int expectedPages = 0;
    for (int f = 0; f < kFolders; ++f) {
        // Twenty folders share a parent: folder 45 lies under D2, and the 200 folders need the ten
        // parents D0 to D9.
        const fs::path dir = root / ("D" + std::to_string(f / 20)) /
                             ("F" + std::to_string(f) + "_._Folder " + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            // Files 0, 10 and 20 of a folder have two pages, so its 25 files make 28 pages and the
            // whole tree 5,600.
            const bool multi = i % 10 == 0;
            const fs::path file = dir / ("A" + std::to_string(i) + "_._Sheet " + std::to_string(i) + ".TIF");
            fs::create_hard_link(multi ? two : one, file);
            expectedPages += multi ? 2 : 1;
        }
    }
    // Folders get a page element too: 200 and their ten parents make 210, so 5,810 elements are
    // expected with the sheets.
    const int folders = kFolders + kFolders / 20;
    CFeb* noBuffer = nullptr;
    QuietHost host;
    std::string written;
    const Stats assemble = Time(kRepetitions, [&] {
        CDirectoryAssembly a;
        a.root = root.string();
        // The assembly asks this hook for a file's page count. It opens the image each time, and
        // that work is part of the timed figure.
        a.hooks.tiffPageCount = [&](const std::string& path) {
            CImageIO input(&host, noBuffer);
            std::string opened = path;
            input.OpenImage(opened, OPEN_IMAGE_ADDING_PAGE, false);
            return input.PageCount();
        };
        AppendAssemblyHead(a, "Tree");
        AppendDirectoryPages(a, root.string(), 1, true);
        AppendAssemblyTail(a);
        // The result is written into the tree being assembled, so a later repetition meets it
        // there. The element count below would show it if it were taken for a page.
        WriteFileAtomic((root / "Tree.xml").c_str(), a.text);
        written = a.text;
    });
    Print("assembly, 5,000 files in 200 folders", assemble);
    int elements = 0;
    // The space in the pattern keeps longer tag names that begin with "page" from being counted.
    for (size_t at = written.find("<page "); at != std::string::npos; at = written.find("<page ", at + 1))
        ++elements;
    if (elements != expectedPages + folders) Fail("elements written: " + std::to_string(elements));
    CDocumentModel model;
    if (model.Load((root / "Tree.xml").c_str(), "", 0) != ZV_OK || model.GetPageCount() != elements)
        Fail("the assembled document reads back");
    Row("assembly, 5,000 files in 200 folders", Ms(assemble.median), "", "", "< 2000 ms",
        assemble.median < 2000);
}

}  // namespace

// The three figures use different names inside one folder, which is removed at the end. The error
// code keeps a failed removal from throwing after the figures have been printed.
int main() {
    std::printf("zemml_bench (load %s)\n", LoadAverage().c_str());
    const fs::path folder = Folder();
    fs::create_directories(folder);
    MarkupFigures(folder);
    SheetFigures(folder);
    TreeFigure(folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
