// Secured documents: the image authentication of a signed document of 1,000 pages over about 500 MB of
// E-size Group 4 sheets against sha1sum over the same files (every page's state checked VALID, and every
// digest equal to sha1sum's), and the opening of a secured E-size page against the same plain TIFF (the
// decoded lines checked equal).

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/LineRows.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/DigitalSignature.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/SecureImages.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"

namespace fs = std::filesystem;
using namespace zem::bench;

namespace {

// Returns what the command prints to standard output, or an empty string if it cannot be started.
// The exit status is not looked at, so callers judge by the text.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Reads exactly 20 bytes, the length of a SHA-1, and writes lower-case digits as sha1sum does, so
// that the two can be compared as strings: byte 167 becomes "a7".
std::string Hex(const unsigned char* b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 20; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// 1,000 sheet files of about 500 KB: the light E-size page with a page number after its end, so that no
// two files have one digest.
std::vector<std::string> SheetFiles(const fs::path& folder) {
    const std::string light = [] {
        std::ifstream in(EsizePage(false), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    fs::create_directories(folder);
    std::vector<std::string> files;
    const size_t target = 500'000;
    for (int i = 0; i < 1000; ++i) {
        const fs::path path = folder / ("sheet" + std::to_string(i) + ".tif");
        files.push_back(path.string());
        // A file from an earlier run is kept without looking inside, so after a change to how the
        // sheets are made the folder has to be emptied.
        if (fs::exists(path)) continue;
        std::string bytes = light;
        // Pads with zero bytes up to 500,000 and leaves a longer page as it is. A TIFF is read
        // through its offsets, so bytes after the end change the digest but not the picture. A
        // padded sheet 7 has 500,001 bytes, sheet 999 has 500,003.
        if (bytes.size() < target) bytes.append(target - bytes.size(), '\0');
        bytes += std::to_string(i);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    return files;
}

void Authentication() {
    const fs::path folder = fs::temp_directory_path() / "zembrix-bench" / "authentication";
    const std::vector<std::string> files = SheetFiles(folder);
    uintmax_t total = 0;
    for (const std::string& f : files) total += fs::file_size(f);

    // sha1sum's digests are the seals.
    std::string command = "cd '" + folder.string() + "' && sha1sum";
    // sha1sum answers in the order of its arguments, so line i of the listing belongs to files[i].
    // Names relative to the folder keep the command line short.
    for (size_t i = 0; i < files.size(); ++i) command += " sheet" + std::to_string(i) + ".tif";
    const std::string listing = Shell(command);
    std::vector<std::string> expected;
    // Each line starts with 40 hex digits, and the step goes to the character after the next line
    // break. Without a further break, find gives npos and adding 1 wraps to 0, which would start
    // over; the test inside the loop leaves before that.
    for (size_t at = 0; at + 40 <= listing.size(); at = listing.find('\n', at) + 1) {
        expected.push_back(listing.substr(at, 40));
        if (listing.find('\n', at) == std::string::npos) break;
    }
    // Must come before the pages are made, which index expected by file number.
    if (expected.size() != files.size()) Fail("sha1sum listed " + std::to_string(expected.size()) + " files");

    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    std::vector<CPageNode*> pages;
    for (size_t i = 0; i < files.size(); ++i) {
        CPageNode* position = nullptr;
        CPageNode* page =
            root->InsertNewPage(position, kPageKind, "Sheet " + std::to_string(i), kInsertLastChild);
        page->SetImageFile(files[i], false);
        // Two hex digits make one byte: "a7" becomes 167.
        unsigned char digest[20];
        for (int b = 0; b < 20; ++b)
            digest[b] = uint8_t(std::stoi(expected[i].substr(size_t(2 * b), 2), nullptr, 16));
        page->CreateHashRecordIH()->SetBytes(digest);
        page->CreateHashRecordDH();
        pages.push_back(page);
    }
    CDigitalSignature* seal = doc.AddDigitalSignature("0123456789ABCDEF", "Bench", "", "", nullptr, 0, 0, "");
    // Demands state 1 on each page with the digest still sha1sum's, and a seal whose own state has
    // not dropped below 1.
    auto check = [&] {
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->GetHashRecordIH()->GetState() != 1 ||
                Hex(pages[i]->GetHashRecordIH()->GetBytes()) != expected[i])
                Fail("page " + std::to_string(i) + " is not VALID after the authentication");
        if (seal->GetDigestRecord().GetState() < 1) Fail("the document's validity was lowered");
    };
    // Puts back the state from before an authentication. With the page states at 0, check can pass
    // only on states set by the run in between.
    auto reset = [&] {
        doc.m_bImagesAuthenticated = false;
        for (CPageNode* page : pages) page->GetHashRecordIH()->SetState(0);
        seal->GetDigestRecord().SetState(1);
    };
    reset();
    doc.AuthenticateImages();
    check();
    Shell(command + " >/dev/null");  // both sides start from the files in the page cache
    // reset goes to Time as the preparation of a run, so each repetition authenticates all the
    // pages anew.
    const Stats ours = Time(
        kRepetitions, [&] { doc.AuthenticateImages(); }, reset);
    check();
    // sha1sum's time includes starting the shell and the process. Comparing the listing also shows
    // that the files did not change during the measurements.
    const Stats peer = Time(kRepetitions, [&] {
        if (Shell(command) != listing) Fail("sha1sum changed its answer");
    });
    char name[128];
    std::snprintf(name, sizeof name, "authentication, 1,000 pages, %.0f MB", double(total) / 1e6);
    Print(name, ours);
    Print("sha1sum over the same files", peer);
    // The verdict allows a quarter more time: if sha1sum takes 1000 ms, ours passes up to 1250 ms.
    Row("authentication of 1,000 pages (500 MB) vs sha1sum", Ms(ours.median), Ms(peer.median),
        Ratio(peer.median, ours.median), "<= 1.25x sha1sum", ours.median <= peer.median * 1.25);
}

void SecuredPage() {
    const fs::path plain = EsizePage(true);
    const fs::path folder = fs::temp_directory_path() / "zembrix-bench" / "secured";
    fs::create_directories(folder);
    const fs::path secured = folder / "dense.zsd";
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* page = root->InsertNewPage(position, kPageKind, "Sheet", kInsertLastChild);
    doc.ClearEngineState();
    doc.SetLoaded(true);
    // A result of 0 or less is taken as failure; from here on the secured file stands beside the
    // plain one.
    if (SecureImageFile(doc, plain.string(), secured.string(), SECURED_IMAGE) <= 0) Fail("securing the page");

    std::vector<uint8_t> rows[2];
    std::vector<uint8_t> work;
    // Shows one of the two files on the same page and insists that all its lines are there. The
    // lines are expanded only while rows[side] is empty, so the timed openings do not pay for it.
    auto open = [&](const fs::path& file, int side) {
        page->SetImageFile(file.string(), false);
        doc.ShowPage(page);
        IMAGE_POINTER* ip = AppData(page)->GetImagePointer();
        if (!ip || ip->lines_done != ip->line_count) Fail("the page did not load whole: " + file.string());
        if (rows[side].empty()) {
            // Rounded up to whole bytes: 14400 pixels take 1800 bytes, 14401 take 1801.
            const size_t rowBytes = size_t(ip->width + 7) / 8;
            rows[side].resize(rowBytes * size_t(ip->line_count));
            FillRows(*doc.GetEngine()->GetFeb(), ip, rows[side].data(), rowBytes, work);
        }
    };
    // Drops the images of the last opening so that the next one has to load its file. No image
    // pointer may be kept across this call.
    auto release = [&] { doc.GetEngine()->GetImageIO()->DeleteAllImagePointers(); };
    release();
    // One untimed opening of each file fills both row buffers, and they are compared before
    // anything is measured.
    open(plain, 0);
    release();
    open(secured, 1);
    if (rows[0] != rows[1]) Fail("the secured page's lines differ from the plain page's");
    const Stats s = Time(
        kRepetitions, [&] { open(secured, 1); }, release);
    const Stats p = Time(
        kRepetitions, [&] { open(plain, 0); }, release);
    Print("opening the secured dense E-size page", s);
    Print("opening the same plain Group 4 TIFF", p);
    // The ratio is plain over secured, so below 1 the secured page is the slower one; it may take
    // up to a fifth longer.
    Row("open secured E-size page vs plain TIFF", Ms(s.median), Ms(p.median), Ratio(p.median, s.median),
        "<= 1.2x plain", s.median <= p.median * 1.2);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, because Qt chooses its platform plugin
    // there. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterPageDataFactories();
    std::printf("security_bench, load average %s\n", LoadAverage().c_str());
    Authentication();
    SecuredPage();
    return 0;
}
