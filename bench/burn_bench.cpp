// Burning markup into an E-size 400 dpi Group 4 page (14400 x 19200): 5,000 lines and texts on the page,
// burnt as Burn Annotations does it (all markup of the page): the original kept in the program's folder,
// the markup drawn into the page in bands, the file coded again and put in place, the page shown again. On
// the light and the dense sheet. Each run's file is read back: size, depth, and every line's middle black.

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/MarkupPage.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/kits/PreviewKit.h"
#include "view/DisplayView.h"
#include "view/DocumentStorage.h"
#include "view/TW2View1.h"

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kDpi = 400, kEntities = 5000;
constexpr double kPageW = 14400.0 / kDpi, kPageH = 19200.0 / kDpi;  // inches, page scale 1

struct Point {
    int x, y;
};

// Half lines, half texts, spread at random; the lines black, an inch long, level, so that their middles
// are known pixels.
std::vector<Point> AddMarkup(CPageNode* page) {
    CLayer* layer = page->AddLayer("Markup", true, 0);
    std::mt19937 rng(29);
    auto X = [&] { return 1 + (rng() % 10000) / 10000.0 * (kPageW - 3); };
    auto Y = [&] { return -(1 + (rng() % 10000) / 10000.0 * (kPageH - 2)); };
    std::vector<Point> middles;
    for (int i = 0; i < kEntities; ++i) {
        const double x = X(), y = Y();
        CEntity* e = layer->NewEntity(i % 2 ? kText : kLine);
        if (e->GetType() == kText) {
            auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
            t->SetText("FIELD VERIFY");
            t->SetAnchor(CVector3(x, y));
            continue;
        }
        auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        b->AddPoint(CVector3(x, y));
        b->AddPoint(CVector3(x + 1, y));
        b->SetStrokeColor(0);
        b->SetStrokeWidth(-2);
        middles.push_back({int((x + 0.5) * kDpi), int(-y * kDpi)});
    }
    page->SetActiveLayer(layer);
    return middles;
}

void CheckBurnt(const std::string& file, const std::vector<Point>& middles, int width, int height) {
    KitFileInfo info;
    if (KitGetFileInfo(file, info) != KIT_SUCCESS || info.format != KIT_FORMAT_TIFF_G4 ||
        info.bitsPerPixel != 1)
        Fail("the burnt file is not a one-bit Group 4 TIFF");
    CKitBilevelImage back;
    if (KitLoadBilevelPage(file, 1, back) != KIT_SUCCESS) Fail("the burnt file cannot be read");
    if (back.GetWidth() != width || back.GetHeight() != height) Fail("the burnt page has the wrong size");
    for (const Point& p : middles) {
        int black = 0;
        for (int dy = -2; dy <= 2; ++dy) black += back.IsBlack(p.x, p.y + dy);
        if (!black) Fail("a burnt line is not black in the file read back");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The burn's backups go into the program's folder: a folder of the benchmark's own.
    const fs::path home = BenchFolder() / "burn-home";
    fs::create_directories(home);
    setenv("ZEMBRIX_HOME", home.c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("burn_bench (%d lines and texts burnt into an E-size page), load average %s\n", kEntities,
                LoadAverage().c_str());
    RegisterPageDataFactories();

    for (bool dense : {false, true}) {
        const std::string source = EsizePage(dense).string();
        const std::string work = (BenchFolder() / "burn-work.tif").string();
        fs::copy_file(source, work, fs::copy_options::overwrite_existing);
        CKitBilevelImage original;
        if (KitLoadBilevelPage(source, 1, original) != KIT_SUCCESS) Fail("cannot load " + source);

        auto doc = std::make_unique<CTW2Doc1>();
        CPageNode* root = doc->GetDocumentModel()->CreateRoot();
        CPageNode* position = nullptr;
        CPageNode* page = root->InsertNewPage(position, kPageKind, "E-size", kInsertLastChild);
        page->SetImageFile(work, false);
        doc->ClearEngineState();
        doc->SetLoaded(true);
        std::unique_ptr<CView> window = MakeDisplayView(doc.get(), 1920, 1080);
        bool loaded = false;
        ShowPageThroughDocument(doc.get(), page, loaded);
        doc->SetCurrentPage(page);
        page->SetScale(1.0);
        page->SetImageResolution(kDpi);
        AppData(page)->shownModes |= 1;
        if (!dynamic_cast<CTW2View1*>(window.get()) || !AppData(page)->GetImagePointer())
            Fail("the page did not load");
        const std::vector<Point> middles = AddMarkup(page);

        auto reset = [&] {
            fs::copy_file(source, work, fs::copy_options::overwrite_existing);
            fs::remove_all(home / "burn-backups");
        };
        auto burn = [&] {
            if (!doc->BurnIntoPageImage(page, true)) Fail("the burn failed");
        };
        reset();
        burn();
        CheckBurnt(work, middles, original.GetWidth(), original.GetHeight());
        if (!doc->CanUndoBurn()) Fail("the burn kept no original");
        const Stats s = Time(kRepetitions, burn, reset);
        CheckBurnt(work, middles, original.GetWidth(), original.GetHeight());
        // The markup's drawing by itself, into the same bands as the burn's, for where the time goes: as
        // the burn draws it (walked once, the bands on six threads) and every band drawn on its own.
        auto* view = dynamic_cast<CTW2View1*>(window.get());
        std::vector<QImage> pictures;
        for (int i = 0; i < 6; ++i)
            pictures.emplace_back(original.GetWidth(), 1024, QImage::Format_ARGB32_Premultiplied);
        const Stats d = Time(kRepetitions, [&] {
            if (!view->DrawMarkupIntoBands(true, pictures, original.GetHeight(), [](const QImage&, int) {}))
                Fail("the markup was not drawn");
        });
        QImage& band = pictures.front();
        const Stats apart = Time(kRepetitions, [&] {
            for (int top = 0; top < original.GetHeight(); top += band.height()) {
                band.fill(Qt::transparent);
                if (!view->DrawMarkupIntoImage(true, band, 0, top)) Fail("the markup was not drawn");
            }
        });
        const std::string name =
            std::string("burning 5,000 lines and texts, ") + (dense ? "dense" : "light") + " E-size page";
        Print(("  " + name).c_str(), s);
        Print("  of which the markup drawn into 1024-row bands", d);
        Print("  the markup drawn again for every band, one thread", apart);
        Row(name, Ms(s.median), "", "", "< 1 s", s.median < 1000);
        window.reset();
        doc.reset();
        fs::remove(work);
    }
    fs::remove_all(home);
    return 0;
}
