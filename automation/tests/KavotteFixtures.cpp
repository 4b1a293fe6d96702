/*
 * Builds the documents, images and child processes that the automation tests work with, and reads
 * results back for comparison. Doc assembles a document model and saves it, and MakePlans combines
 * it with generated TIFF sheets into the standard set that many tests start from. Load and
 * Describe go the other way, from a saved file to a model and then to text that can be compared.
 * The images come from seeded patterns, so their pixels are the same on every run. Many helpers
 * report problems as test failures of the running test, so they belong inside a gtest test.
 */
#include "automation/tests/KavotteFixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

#include "foundation/security/DigitalSignature.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/SignatureList.h"
#include "platform/testing/TestEnvironment.h"

// POSIX leaves it to the program to declare this variable; Run reads it to pass the environment
// on.
extern char** environ;

namespace kavfix {

fs::path Folder() {
    return zem::testing::TestEnvironment::TempFolder();
}

// Names the folder without creating it. MakePlans does that, and a test that does not call it has
// to create the folder before writing there.
fs::path JobFolder() {
    return Folder() / "job";
}

std::string CalsHeader(int width, int height, int dpi) {
    // The header is 16 records of 128 bytes, padded with spaces.
    std::string header(2048, ' ');
    char size[64], density[32];
    std::snprintf(size, sizeof size, "rpelcnt: %06d,%06d\n", width, height);
    std::snprintf(density, sizeof density, "rdensty: %04d", dpi);
    // Offsets are multiples of 128, so 768, 1024 and 1152 are the starts of records 6, 8 and 9.
    // Each replace overwrites exactly as many characters as it inserts, which keeps the length at
    // 2048 and the image data in its place.
    for (const auto& [at, text] : std::vector<std::pair<int, std::string>>{
             {0, "srcdocid: NONE"}, {768, "rtype: 1"}, {1024, size}, {1152, density}})
        header.replace(std::size_t(at), text.size(), text);
    return header;
}

Bits Bits::Pattern(int w, int h, unsigned seed) {
    Bits b = Blank(w, h);
    // The standard fixes the output sequence of mt19937, so a seed gives the same picture with any
    // library. A standard distribution would not promise that, hence the plain remainder below.
    std::mt19937 rng(seed);
    // Regions of different density, so the threshold decides some blocks either way.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Tiles are 13 pixels wide and 11 high, and their density steps along both axes. Pixel
            // (26, 11) gives 2 + 1 = 3 and is black with a chance of 75 percent.
            const int region = (x / 13 + y / 11) % 5;
            const unsigned p[] = {0, 25, 50, 75, 100};
            // The remainder runs from 0 to 99, so density 0 leaves a tile fully white and 100
            // makes it fully black.
            b.black[std::size_t(y) * w + x] = rng() % 100 < p[region] ? 1 : 0;
        }
    return b;
}

void WriteBilevelTiff(const fs::path& path, const std::vector<Bits>& pages, int compression, int dpi,
                      bool minIsBlack) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT leaves just this helper, not the calling test, which goes on without the
    // file.
    ASSERT_NE(t, nullptr);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Bits& b = pages[p];
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(b.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(b.height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(7));  // several strips
        if (pages.size() > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(pages.size()));
        }
        // With a dpi of 0 the resolution tags are left out, which gives tests an image that states
        // none.
        if (dpi > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
            TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // Rounds up to whole bytes: 33 pixels need 5.
        std::vector<uint8_t> row((b.width + 7) / 8);
        for (int y = 0; y < b.height; ++y) {
            // The loop below sets bits and does not clear any, so the previous row has to be wiped
            // first.
            std::fill(row.begin(), row.end(), 0);
            // With white as the minimum a set bit means black, otherwise it means white, so a bit
            // is set where the pixel differs from minIsBlack. The leftmost pixel is the highest
            // bit: x = 10 sets 0x20 in byte 1.
            for (int x = 0; x < b.width; ++x)
                if (b.At(x, y) != minIsBlack) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            ASSERT_GE(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 0);
        }
        // Finishes the page and starts an empty directory, which is why the tags are set again on
        // each pass.
        ASSERT_TRUE(TIFFWriteDirectory(t));
    }
    TIFFClose(t);
}

// The shade comes from a plain function pointer, so a lambda may be passed if it captures nothing.
// A value of 0 is black and 255 white.
void WriteGreyTiff(const fs::path& path, int width, int height, int dpi, std::uint8_t (*grey)(int, int)) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[x] = grey(x, y);
        ASSERT_GE(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 0);
    }
    TIFFClose(t);
}

void WritePicture(const fs::path& path, int width, int height) {
    PIX* pix = pixCreate(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixSetRGBPixel(pix, x, y, (x * 7) & 0xFF, (y * 5) & 0xFF, 90);
    pixSetResolution(pix, 150, 150);
    // Any extension other than .bmp is written as JPEG, whatever the name says.
    const int format = path.extension() == ".bmp" ? IFF_BMP : IFF_JFIF_JPEG;
    ASSERT_EQ(pixWrite(path.c_str(), pix, format), 0);
    pixDestroy(&pix);
}

bool ReadTiff(const fs::path& path, int directory, TiffPage& page) {
    // Clears results of an earlier call, so a failed read cannot leave old values behind.
    page = TiffPage{};
    // The handler is global to libtiff, so warnings stay off for the rest of the process.
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return false;
    // Stored before the directory is chosen, so the count is available even when that directory
    // does not exist and the result is false.
    page.directories = TIFFNumberOfDirectories(t);
    if (!TIFFSetDirectory(t, tdir_t(directory))) {
        TIFFClose(t);
        return false;
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, comp = 0, photometric = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // The defaulted form supplies the standard value when a file leaves the tag out.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &page.xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &page.yres);
    page.width = int(w);
    page.height = int(h);
    page.bitsPerSample = bps;
    page.compression = comp;
    // Pixels are decoded for bilevel pages alone. Other depths still return true, with their sizes
    // and tags filled in but without pixels.
    if (bps == 1) {
        page.bits = Bits::Blank(page.width, page.height);
        std::vector<uint8_t> row(TIFFScanlineSize(t));
        for (int y = 0; y < page.height; ++y) {
            if (TIFFReadScanline(t, row.data(), uint32_t(y), 0) < 0) {
                TIFFClose(t);
                return false;
            }
            for (int x = 0; x < page.width; ++x) {
                // Undoes the packing of WriteBilevelTiff, highest bit first. The comparison with
                // the photometric tag then turns the bit into black or white, so files of either
                // polarity give equal Bits.
                const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
                page.bits.black[std::size_t(y) * page.width + x] =
                    set == (photometric == PHOTOMETRIC_MINISWHITE);
            }
        }
    }
    TIFFClose(t);
    return true;
}

Bits NaiveReduction(const Bits& source, int factor, int threshold) {
    // The size is rounded to the nearest pixel: a width of 10 reduced by 4 gives 2.5 and becomes
    // 3.
    const int w = int(double(source.width) / factor + 0.5), h = int(double(source.height) / factor + 0.5);
    Bits out = Bits::Blank(w, h);
    // Number of black pixels that makes a block black: factor 4 at 50 percent needs 8 of 16.
    // Factor 2 at 10 percent rounds down to 0, which would turn white blocks black, so at least
    // one is required.
    int needed = int(double(factor) * factor * threshold / 100.0 + 0.5);
    if (needed == 0) needed = 1;
    // Covers whole blocks alone. With width 10 and factor 4, two columns are computed and the
    // third keeps its value from Blank.
    for (int by = 0; by < source.height / factor; ++by)
        for (int bx = 0; bx < source.width / factor; ++bx) {
            int n = 0;
            for (int y = 0; y < factor; ++y)
                for (int x = 0; x < factor; ++x) n += source.At(bx * factor + x, by * factor + y);
            out.black[std::size_t(by) * w + bx] = n >= needed;
        }
    return out;
}

Doc::Doc(const std::string& title) : model(std::make_unique<CDocumentModel>()) {
    model->CreateRoot();
    model->SetTitle(title);
}

CPageNode* Doc::Add(int kind, const std::string& title, const std::string& image, int indent) {
    auto page = std::make_unique<CPageNode>(kind, title);
    page->SetIndent(indent);
    if (!image.empty()) page->SetImageFile(image, false);
    // The page is moved into the model, so the returned pointer is borrowed: callers use it to add
    // layers or set the scale and must not delete it.
    return model->AddPageAtIndent(std::move(page));
}

ZV_ERR Doc::Save(const fs::path& path, int type, int code) {
    return model->Save(path.c_str(), type, code, nullptr, false, false);
}

CLayer* AddLineLayer(CPageNode* page, const std::string& name, double x1, double y1, double x2, double y2,
                     int flags) {
    CLayer* layer = page->AddLayer(name, true, flags);
    CEntity* line = layer->NewEntity(kLine);
    // Both ends go into one point list block, the kind of block that Describe prints and the merge
    // tests read.
    auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    points->AddPoint({x1, y1, 0});
    points->AddPoint({x2, y2, 0});
    return layer;
}

void AddSignature(CDocumentModel& model, const std::string& id, const std::string& otherInfo) {
    CSignatureFields fields;
    fields.Id = id;
    fields.SignatoryName = "Signatory of " + id;
    fields.OtherInformation = otherInfo;
    model.CreateSignature(fields);
}

std::string Bytes(const fs::path& path) {
    // Binary mode keeps CRLF pairs as they are. A file that cannot be opened gives an empty string
    // and no failure.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Object::Object() {
    EXPECT_EQ(kavotte_create(&o), KAVOTTE_S_OK);
}

// Ends what the constructor began, so an Object declared in a test releases its interface on every
// way out of the scope.
Object::~Object() {
    kavotte_release(o);
}

int Run(const std::vector<std::string>& argv, const std::string& out, const std::string& in,
        const std::vector<std::string>& env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added. Without an input file the child reads
    // /dev/null and cannot wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of descriptor 1, so that error output lands in the same file as
    // normal output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Compares names up to and including the equals sign, so PATH=x replaces PATH=/bin but not
        // PATHS=/bin. Each override therefore has to contain an equals sign.
        for (const auto& o : env) replaced |= entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
        if (!replaced) envStrings.push_back(entry);
    }
    for (const auto& e : env) envStrings.push_back(e);
    // The pointers are taken once envStrings is complete, because a growing vector would move its
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // -1 stands for a program that could not be started as well as for one ended by a signal; a
    // normal exit gives 0 to 255.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kavfix

namespace kavfix {

std::string Describe(const CDocumentModel& model) {
    std::ostringstream s;
    // Enough digits to show small differences between coordinates that the default of six would
    // round away.
    s << std::setprecision(10);
    int type = 0, code = 0;
    model.GetFormat(type, code);
    s << "document '" << model.GetTitle() << "' code " << code << " info '" << model.GetProjectString()
      << "'\n";
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) {
        s << std::string(std::size_t(page->GetIndent()) * 2, ' ') << "page kind " << page->GetKind() << " '"
          << page->GetTitle() << "' image '" << page->GetImageFile(false) << "' scale " << page->GetScale()
          << "\n";
        for (int i = 0; i < page->GetItemCount(); ++i) {
            const CLayer* layer = page->GetLayerAt(i);
            if (!layer) continue;
            s << "    layer '" << layer->GetName() << "' flags " << layer->GetFlags();
            for (const auto& entity : layer->GetEntities()) {
                s << " [" << entity->GetType();
                // Blocks are asked for by number from 1 until none is returned, so an entity with
                // several point lists has all of them printed.
                for (int b = 1;
                     auto* block = static_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock, b)); ++b)
                    for (int k = 0; k < block->GetPointCount(); ++k)
                        s << " (" << block->GetPoint(k).x << "," << block->GetPoint(k).y << ")";
                s << "]";
            }
            s << "\n";
        }
    }
    if (const CSignatureList* list = model.GetSignatures())
        for (int i = 0; i < list->GetCount(); ++i) {
            const CDigitalSignature* sig = list->GetAt(i);
            s << "signature";
            for (int f = SIG_FIELD_ID; f <= SIG_FIELD_NOTES; ++f) s << " '" << sig->GetField(f) << "'";
            s << "\n";
        }
    return s.str();
}

std::unique_ptr<CDocumentModel> Load(const fs::path& path) {
    auto model = std::make_unique<CDocumentModel>();
    const ZV_ERR code = model->Load(path.c_str(), "", 0);
    // Does not stop on failure: the caller still gets a model, never null, but perhaps without the
    // expected pages.
    EXPECT_EQ(code, 0u) << path;
    return model;
}

fs::path MakePlans(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    WriteBilevelTiff(folder / "A101.tif", {Bits::Pattern(64, 48, 1)}, COMPRESSION_CCITTFAX4, 400);
    // Two pages of different size, so a reader that takes the wrong directory for ;PG2 is noticed
    // by its dimensions.
    WriteBilevelTiff(folder / "A102.tif", {Bits::Pattern(40, 24, 2), Bits::Pattern(56, 30, 3)},
                     COMPRESSION_CCITTFAX4, 200);
    Doc doc("Plans");
    doc.Add(kFolderKind, "Architectural", "", 1);
    CPageNode* plan = doc.Add(kPageKind, "Floor Plan", "A101.tif", 2);
    AddLineLayer(plan, "Review", 1, 2, 3, 4);
    CPageNode* second = doc.Add(kPageKind, "", "A102.tif;PG2", 2);
    // Differs from the other pages so that merging markup drawn at scale 1 has to convert
    // coordinates.
    second->SetScale(2);
    doc.Add(kPageKind, "Cover", "", 1);
    AddSignature(*doc.model, "Office", "Site office::P-7");
    const fs::path path = folder / name;
    EXPECT_EQ(doc.Save(path), 0u);
    return path;
}

// Runs the call as a user who may not write into a folder of root's (a root test runs it so).
uint32_t WithoutWriteAccess(const fs::path& folder, const std::function<uint32_t()>& call) {
    ::chmod(folder.c_str(), 0555);
    // For an ordinary user the folder's mode is enough. Root is not held back by mode bits, so the
    // rest of the function runs the call under another user id.
    if (geteuid() != 0) {
        const uint32_t code = call();
        ::chmod(folder.c_str(), 0755);
        return code;
    }
    // The other user owns the test's files for the call, so it can write everywhere but in the folder.
    const fs::path root = zem::testing::TestEnvironment::Root();
    // lchown changes a link itself and not its target, so files outside the tree keep their owner.
    auto owner = [&](uid_t id) {
        ::lchown(root.c_str(), id, id);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            ::lchown(entry.path().c_str(), id, id);
    };
    // Has to happen before the fork, while the process is still root.
    owner(65534);
    // The code comes back through a pipe because an exit status carries just 8 bits. Other changes
    // that the call makes in memory stay in the child.
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        uint32_t code = 0xFFFFFFFF;
        // The group goes first, since a process that has given up root may no longer change it. If
        // either step fails, the call is skipped and 0xFFFFFFFF is reported.
        if (setgid(65534) == 0 && setuid(65534) == 0) code = call();
        if (write(pipefd[1], &code, sizeof code) != sizeof code) _exit(1);
        // _exit skips exit handlers and buffered output inherited from the parent, which would
        // otherwise run or be printed twice.
        _exit(0);
    }
    // With its own write end closed, the parent's read ends instead of hanging if the child dies
    // before writing.
    close(pipefd[1]);
    uint32_t code = 0;
    EXPECT_EQ(read(pipefd[0], &code, sizeof code), ssize_t(sizeof code));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Ownership goes back after the child has ended, so that files it created are included too.
    owner(0);
    ::chmod(folder.c_str(), 0755);
    return code;
}

}  // namespace kavfix
