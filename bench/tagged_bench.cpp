// Reading and writing a large tagged document: 2,000 pages with 100,000 entities, scrambled with 2011,
// signed, with digests, every page naming its own page image file (E-size 400 dpi sheets, Group 4), so the
// image digests hash real files. Each read is checked against the document that was written: every page's
// title, image file, digests, layers, entities, texts and points.

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "formats/DocFormat.h"
#include "foundation/security/DigestRecord.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/SignatureList.h"
#include "model/library/TextBlock.h"

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

// With 50 entities on each of 2000 pages the document has 100,000, and each of the 8 sheets serves
// 250 pages.
constexpr int kPages = 2000;
constexpr int kEntitiesPerPage = 50;
constexpr int kSheets = 8;  // distinct sheets; every page has a file of its own, a link to one of them

// TMPDIR if it is set and not empty, otherwise /tmp. The process number keeps runs side by side
// out of each other's files.
fs::path Folder() {
    const char* dir = std::getenv("TMPDIR");
    return fs::path(dir && *dir ? dir : "/tmp") / ("tagged_bench_" + std::to_string(::getpid()));
}

// The page image files: kSheets light E-size sheets (the typical drawing), each page a hard link of its
// own in the document's folder. Returns the bytes of all the files together.
int64_t MakeImages(const fs::path& folder) {
    fs::create_directories(folder / "sheets");
    std::vector<fs::path> sheets;
    for (int s = 0; s < kSheets; ++s) {
        // The sheets are kept outside the run's own folder, so the removal at the end of main
        // leaves them for the next run.
        const fs::path cached =
            fs::temp_directory_path() / "zembrix-bench" / ("sheet-" + std::to_string(s) + ".tif");
        if (!fs::exists(cached)) {
            fs::create_directories(cached.parent_path());
            // Written under another name and then renamed within the folder, so an interrupted run
            // leaves no half-written sheet that the exists test would accept next time.
            WriteTiff(cached.string() + ".part", MakeEsizePage(false, 5000u + unsigned(s)),
                      COMPRESSION_CCITTFAX4);
            fs::rename(cached.string() + ".part", cached);
        }
        sheets.push_back(cached);
    }
    int64_t bytes = 0;
    for (int p = 0; p < kPages; ++p) {
        const fs::path link = folder / "sheets" / ("A" + std::to_string(p + 1) + ".tif");
        std::error_code ec;
        // A hard link works only within one file system; when the folder is on another one, the
        // error code leads to a real copy instead of an exception.
        fs::create_hard_link(sheets[size_t(p % kSheets)], link, ec);
        if (ec) fs::copy_file(sheets[size_t(p % kSheets)], link);
        // Each link counts with its full size, so the sum is what digesting all the page files has
        // to read, not the disk space they take.
        bytes += int64_t(fs::file_size(link));
    }
    return bytes;
}

// libcrypto's SHA-1 of each sheet's bytes, read whole: the independent reference for the image digests.
std::vector<std::string> SheetDigests() {
    // Digests are kept as raw 20-byte strings, not hex, in the order of the sheets. MakeImages
    // must have run before, as the files are only read here.
    std::vector<std::string> digests;
    for (int s = 0; s < kSheets; ++s) {
        const fs::path sheet = fs::temp_directory_path() / "zembrix-bench" / ("sheet-" + std::to_string(s) + ".tif");
        std::ifstream in(sheet, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // An unreadable file comes out as an empty string, which would still have a valid SHA-1,
        // so it is refused here.
        if (bytes.empty() || EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr) != 1)
            Fail("a sheet cannot be digested for the reference");
        digests.emplace_back(reinterpret_cast<const char*>(digest), size);
    }
    return digests;
}

// Every page's image digest is that of its own sheet.
void CheckImageDigests(const CDocumentModel& model, const std::vector<std::string>& sheets) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    if (int(pages.size()) != kPages) Fail("pages missing");
    // Relies on the pages coming back in the order Build inserted them, since page p was linked to
    // sheet p % 8: "Sheet 10" is p = 9 and must have the digest of sheet 1.
    for (int p = 0; p < kPages; ++p) {
        // A missing record, a state other than 1 and a different digest all count as failure. The
        // null test has to come first.
        const CDigestRecord* ih = pages[size_t(p)]->GetHashRecordIH();
        if (!ih || ih->GetState() != 1 ||
            std::memcmp(ih->GetBytes(), sheets[size_t(p % kSheets)].data(), 20) != 0)
            Fail("page " + std::to_string(p + 1) + " has another image digest than libcrypto's of its file");
    }
}

// Gives the same pages, entities and texts on each call with the same folder, so documents built
// for different measurements can be compared.
void Build(CDocumentModel& model, const fs::path& folder) {
    model.NewDocument();
    model.SetTitle("Bench set");
    for (int p = 0; p < kPages; ++p) {
        auto made = std::make_unique<CPageNode>(kPageKind, "Sheet " + std::to_string(p + 1));
        // Work goes on through the pointer InsertPage returns, not through made, which was passed
        // to it.
        CPageNode* page = model.GetRoot()->InsertPage(made, kInsertLastChild);
        page->SetImageFile((folder / "sheets" / ("A" + std::to_string(p + 1) + ".tif")).string(), false);
        CLayer* layer = page->AddLayer("Markup", true, 0);
        for (int e = 0; e < kEntitiesPerPage; ++e) {
            // Five kinds in turn, so each page gets ten of each.
            switch (e % 5) {
                case 0: {
                    auto* pl =
                        static_cast<CPointListBlock*>(layer->NewEntity(kPolyline)->NewBlock(kPointListBlock));
                    // Six points on a level line: page p = 3 with e = 5 runs from (3, 2.5) to (8,
                    // 2.5). The values differ by page and entity, so swapped points show up in the
                    // comparison.
                    for (int i = 0; i < 6; ++i) pl->AddPoint({i * 1.0 + p, e * 0.5, 0});
                    break;
                }
                case 1: {
                    auto* t = static_cast<CTextBlock*>(layer->NewEntity(kText)->NewBlock(kTextBlock));
                    t->SetText("Note " + std::to_string(e) + " on sheet " + std::to_string(p));
                    break;
                }
                case 2:
                    layer->NewEntity(kArc)->NewBlock(kArcBlock);
                    break;
                case 3: {
                    CEntity* h = layer->NewEntity(kRectangularHotspot);
                    h->NewBlock(kPointListBlock);
                    h->NewBlock(kActionBlock);
                    break;
                }
                default:
                    layer->NewEntity(kArrow)->NewBlock(kArrowBlock);
                    break;
            }
        }
    }
    // Comes after all the pages are in place. The run without a signature takes it off again with
    // RemoveAllSignatures.
    model.CreateSignature(CSignatureFields{});
}

// A missing record gives "none", which no digest can look like, so a record lost on reading shows
// as a difference.
std::string Hex(const CDigestRecord* r) {
    if (!r) return "none";
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 20; ++i) s += {digits[r->GetBytes()[i] >> 4], digits[r->GetBytes()[i] & 15]};
    return s;  // the state is the reader's own verdict, not stored
}

// Everything of the document the read must give back, as one text.
std::string Describe(const CDocumentModel& model) {
    // Writes one line per page with title, file and both digests, then one line per layer. Two
    // documents are compared as these texts. The stream's default six digits are enough for the
    // coordinates Build uses, which stay near 2000 and go in steps of one half.
    std::ostringstream out;
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    out << pages.size() << " pages\n";
    for (const CPageNode* page : pages) {
        out << page->GetTitle() << '|' << page->GetImageFile(false) << '|' << Hex(page->GetHashRecordIH())
            << '|' << Hex(page->GetHashRecordDH()) << '\n';
        // The layers are not counted beforehand; the first null from GetLayerAt ends the loop.
        for (int l = 0;; ++l) {
            const CLayer* layer = page->GetLayerAt(l);
            if (!layer) break;
            out << " layer " << layer->GetEntityCount();
            for (const auto& entity : layer->GetEntities()) {
                out << ' ' << entity->GetType();
                // An entity without the block gives null and adds its type only, so each entity
                // can be asked for both kinds.
                if (auto* t = static_cast<CTextBlock*>(entity->GetBlock(kTextBlock)))
                    out << '"' << t->GetText() << '"';
                if (auto* pl = static_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock)))
                    for (int i = 0; i < pl->GetPointCount(); ++i)
                        out << '(' << pl->GetPoint(i).x << ',' << pl->GetPoint(i).y << ')';
            }
            out << '\n';
        }
    }
    return out.str();
}

}  // namespace

int main() {
    std::printf("tagged_bench, load average %s\n", LoadAverage().c_str());
    const fs::path folder = Folder();
    const int64_t imageBytes = MakeImages(folder);
    const std::string path = (folder / "set.zemFR").string();
    std::printf("document: %d pages, %d entities, %d page image files (%.1f MB of images, MB = 10^6 bytes)\n",
                kPages, kPages * kEntitiesPerPage, kPages, double(imageBytes) / 1e6);

    CDocumentModel model;
    Build(model, folder);
    // The first save digests every page image file (cold); later saves keep the image digests and digest
    // the document's own records (warm: the same document saved again).
    const Stats firstSave = Time(1, [&] {
        if (model.Save(path.c_str(), 2, 2011, nullptr, true, false) != ZV_OK) Fail("first save failed");
    });
    const std::vector<std::string> sheets = SheetDigests();
    // Comes after the save, which makes the digests, and before the repeated saves that rely on
    // them.
    CheckImageDigests(model, sheets);
    std::vector<double> coldSaves;
    // Timed by hand so that the building before and the digest check after stay outside the clock.
    // Each round needs a new document, as a saved one would keep its image digests.
    for (int i = 0; i < kRepetitions; ++i) {
        CDocumentModel fresh;
        Build(fresh, folder);
        const double t0 = NowMs();
        if (fresh.Save(path.c_str(), 2, 2011, nullptr, true, false) != ZV_OK) Fail("save failed");
        coldSaves.push_back(NowMs() - t0);
        CheckImageDigests(fresh, sheets);
    }
    const Stats cold = Summarise(coldSaves);
    const Stats warm = Time(kRepetitions, [&] {
        if (model.Save(path.c_str(), 2, 2011, nullptr, true, false) != ZV_OK) Fail("save failed");
    });
    // Taken after the last save of model, so the text includes the digests written to the file.
    const std::string saved = Describe(model);
    // Read now because the later save without digests writes to the same path.
    const double fileMB = double(fs::file_size(path)) / 1e6;

    std::unique_ptr<CDocumentModel> loaded;
    // Each load gets a new, empty model from the preparation step. The one from the last
    // repetition stays in loaded and is the one compared.
    const Stats read = Time(
        kRepetitions,
        [&] {
            if (loaded->Load(path.c_str(), nullptr, 0) != ZV_OK) Fail("load failed");
        },
        [&] { loaded = std::make_unique<CDocumentModel>(); });
    const std::string readBack = Describe(*loaded);
    if (readBack != saved) {
        // Goes to the first differing character, or to the end of the shorter text when the other
        // merely continues it.
        size_t at = 0;
        while (at < readBack.size() && at < saved.size() && readBack[at] == saved[at]) ++at;
        const size_t from = saved.rfind('\n', at) == std::string::npos ? 0 : saved.rfind('\n', at) + 1;
        Fail("the document read back differs from the one written, from: " + saved.substr(from, 160) +
             "\nread back: " + readBack.substr(from, 160));
    }
    if (loaded->GetPageCount() != kPages) Fail("pages missing after the read");
    // Frees the read document before the last measurement, which does not need it.
    loaded.reset();

    CDocumentModel plain;
    Build(plain, folder);
    // Together with the false passed to Save below, this leaves out signature and digests, so the
    // gap to the other write times is what they cost.
    plain.RemoveAllSignatures(true);
    const Stats noDigests = Time(kRepetitions, [&] {
        if (plain.Save(path.c_str(), 2, 2011, nullptr, false, false) != ZV_OK) Fail("save failed");
    });

    std::printf("document file %.1f MB\n", fileMB);
    Print("first save (every image digested)", firstSave);
    Print("write, new document (images digested)", cold);
    Print("write, the same document again", warm);
    Print("read (checked against the written one)", read);
    Print("write without signature and digests", noDigests);
    // These three have no peer to stand beside, so the columns for it stay empty and the median is
    // held against a fixed 250 ms.
    Row("tagged write, new document with its images", Ms(cold.median), "", "", "< 250 ms", cold.median < 250);
    Row("tagged write, saved again", Ms(warm.median), "", "", "< 250 ms", warm.median < 250);
    Row("tagged read, checked", Ms(read.median), "", "", "< 250 ms", read.median < 250);
    // Removes the document and the page links. The sheets' data survives under the cached names,
    // since deleting a hard link leaves the others intact.
    fs::remove_all(folder);
    return 0;
}
