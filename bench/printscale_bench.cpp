// Print scale 0.5 for all 2,000 pages of a document whose pages name their own letter-size Group 4 sheets
// (200 dpi; hard links to one file), none of them shown yet, on a printer of 8 x 10.5 printable inches.
// Each run works on a fresh document (made untimed). Checks: every page has print scale 0.5 and a print area
// 16 inches wide (8 inches of paper at half scale), and keeps the mark the user put on its "Printer Extents"
// layer.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/MarkupPage.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 2000;

class PrinterHost : public QuietHost {
public:
    bool GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY) override {
        horzRes = 4800;
        vertRes = 6300;
        dpiX = dpiY = 600;
        return true;
    }
    bool GetPrinterPaperSize(double& width, double& height, double minWidth, double minHeight) override {
        width = std::max(8.5, minWidth);
        height = std::max(11.0, minHeight);
        return true;
    }
};

// 2,000 names of one letter-size sheet with a border and some lines.
std::vector<fs::path> Sheets() {
    const fs::path folder = BenchFolder() / "printscale";
    const fs::path first = folder / "sheet-0.tif";
    if (!fs::exists(first)) {
        fs::create_directories(folder);
        PackedPage p(1700, 2200);
        p.Box(50, 50, 1650, 56);
        p.Box(50, 2144, 1650, 2150);
        p.Box(50, 50, 56, 2150);
        p.Box(1644, 50, 1650, 2150);
        for (int i = 0; i < 60; ++i) p.Box(100 + 25 * i, 300, 102 + 25 * i, 1900);
        WriteTiff(first, p, COMPRESSION_CCITTFAX4);
    }
    std::vector<fs::path> sheets = {first};
    for (int i = 1; i < kPages; ++i) {
        fs::path link = folder / ("sheet-" + std::to_string(i) + ".tif");
        if (!fs::exists(link)) fs::create_hard_link(first, link);
        sheets.push_back(link);
    }
    return sheets;
}

std::unique_ptr<CTW2Doc1> MakeDocument(const std::vector<fs::path>& sheets) {
    RegisterPageDataFactories();
    auto doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    for (size_t i = 0; i < sheets.size(); ++i) {
        CPageNode* page = nullptr;
        page = root->InsertNewPage(page, kPageKind, "Sheet " + std::to_string(i + 1), kInsertLastChild);
        page->SetImageFile(sheets[i].string(), false);
        page->GetPrinterExtentsLayer()->NewEntity(kLine);  // the user's own mark
    }
    doc->ClearEngineState();
    doc->SetLoaded(true);
    return doc;
}

void Check(CTW2Doc1& doc) {
    int n = 0;
    for (const auto& page : doc.GetDocumentModel()->GetRoot()->GetChildPages()) {
        ++n;
        CPageViewData* data = AppData(page.get());
        if (!data || data->GetPrintScale() != 0.5)
            Fail(page->GetTitle() + ": print scale " + std::to_string(data ? data->GetPrintScale() : -1));
        if (data->printAreaWidth != 16)
            Fail(page->GetTitle() + ": print area " + std::to_string(data->printAreaWidth));
        if (!page->GetPrinterExtentsLayer()->FindEntityOfType(kLine, 1))
            Fail(page->GetTitle() + ": the mark went");
    }
    if (n != kPages) Fail("pages: " + std::to_string(n));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("printscale_bench, load average %s\n", LoadAverage().c_str());
    PrinterHost host;
    SetDocumentHost(&host);
    const std::vector<fs::path> sheets = Sheets();
    std::unique_ptr<CTW2Doc1> doc;
    const Stats scale = Time(
        kRepetitions, [&] { doc->ApplyPrintScaleToAllPages(0.5, false); },
        [&] {
            if (doc) Check(*doc);
            doc.reset();
            doc = MakeDocument(sheets);
        });
    Check(*doc);
    doc.reset();
    Print("print scale 0.5 on 2,000 pages", scale);
    Row("Print scale on 2,000 pages", Ms(scale.median), "", "", "< 2000 ms", scale.median < 2000);
    std::printf("load average %s\n", LoadAverage().c_str());
    SetDocumentHost(nullptr);
    return 0;
}
