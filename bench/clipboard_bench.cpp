// Copying and pasting markup in the page view: an E-size 400 dpi Group 4 page with 10,000 mixed entities in
// a 1920 x 1080 view, offscreen. Times Select All, Copy, Paste (onto the same page, so the copies move by
// 2 % of the page) and Undo of all of them, each with the repaint that shows it. Checks: every entity was
// selected and copied, the paste made 10,000 entities each at its original's points plus the offset, and
// Undo left the page with exactly its own entities at their own points.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench/MarkupPage.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "platform/ui/View.h"
#include "view/DisplayView.h"
#include "view/DocumentStorage.h"
#include "view/TW2View1.h"
#include "view/TW2ViewClipboard.h"

using namespace zem::bench;

namespace {

constexpr int kViewW = 1920, kViewH = 1080, kDpi = 400, kEntities = 10000;
constexpr int kImageW = 14400, kImageH = 19200;
constexpr double kPageW = double(kImageW) / kDpi, kPageH = double(kImageH) / kDpi;

CLayer* Populate(CPageNode* page) {
    return PopulateMarkup(page, kEntities, kPageW, kPageH, 23);
}

void Paint(CView* view) {
    PaintView(view, kViewW, kViewH);
}

// The first point of an entity: its text anchor or its first vertex.
CVector3 FirstPoint(const CEntity& e) {
    if (auto* t = dynamic_cast<const CTextBlock*>(e.GetBlock(kTextBlock))) return t->GetAnchor();
    if (auto* b = dynamic_cast<const CPointListBlock*>(e.GetBlock(kPointListBlock))) return b->GetPoint(0);
    return {};
}

std::vector<CVector3> FirstPoints(const CLayer& layer) {
    std::vector<CVector3> out;
    for (const auto& e : layer.GetEntities()) out.push_back(FirstPoint(*e));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("clipboard_bench, load average %s\n", LoadAverage().c_str());
    QuietHost host;
    SetDocumentHost(&host);
    // Named, not a structured binding: the lambdas below capture them, which clang 14 cannot do for a
    // binding.
    auto shown = ShowEsizePage(kViewW, kViewH, kDpi);
    auto& doc = shown.doc;
    auto& window = shown.window;
    CTW2View1* view = shown.view;
    CPageNode* page = shown.page;
    CPageViewData* data = AppData(page);
    if (data->GetImagePointer()->width != kImageW || data->GetImagePointer()->line_count != kImageH)
        Fail("the page is not " + std::to_string(kImageW) + " x " + std::to_string(kImageH));
    CLayer* layer = Populate(page);
    ShowDisplayViewAt(window.get(), 0, 0, false);
    view->OnUpdate(nullptr, 0);
    view->OnCmdMsg(33938, nullptr);  // Select Objects
    Paint(window.get());
    const std::vector<CVector3> before = FirstPoints(*layer);
    const CVector3 offset(kImageW / double(kDpi) * 0.02, -(kImageH / double(kDpi) * 0.02), 0);

    std::vector<double> selectMs, copyMs, pasteMs, undoMs;
    auto timed = [&](std::vector<double>& into, auto&& work) {
        const double t0 = NowMs();
        work();
        Paint(window.get());
        into.push_back(NowMs() - t0);
    };
    for (int run = 0; run < kRepetitions; ++run) {
        data->ClearSelection();
        timed(selectMs, [&] { view->OnCmdMsg(57642, nullptr); });
        if (data->GetSelectionCount() != kEntities)
            Fail("Select All selected " + std::to_string(data->GetSelectionCount()));
        timed(copyMs, [&] { view->OnCmdMsg(34230, nullptr); });
        if (GetAnnotationClipboard().GetCount() != kEntities) Fail("Copy kept too few entities");
        const int undoBefore = doc->GetUndoList().GetCount();
        timed(pasteMs, [&] { view->OnCmdMsg(34232, nullptr); });
        if (int(layer->GetEntities().size()) != 2 * kEntities) Fail("the paste did not double the entities");
        if (doc->GetUndoList().GetCount() != undoBefore + 1) Fail("the paste is not one undo step");
        if (data->GetSelectionCount() != kEntities) Fail("the pasted entities are not the selection");
        for (int i = 0; i < kEntities; ++i) {
            const CVector3 want = before[size_t(i)].Add(offset.x, offset.y, 0);
            const CVector3 got = FirstPoint(*layer->GetEntities()[size_t(kEntities + i)]);
            if (std::fabs(got.x - want.x) > 1e-9 || std::fabs(got.y - want.y) > 1e-9)
                Fail("pasted entity " + std::to_string(i) + " is not at its original plus 2 %");
        }
        timed(undoMs, [&] { doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr); });
        if (FirstPoints(*layer) != before) Fail("Undo did not give the page back its own entities");
    }
    const Stats select = Summarise(selectMs), copy = Summarise(copyMs), paste = Summarise(pasteMs),
                undo = Summarise(undoMs);
    Print("Select All of 10,000 entities with repaint", select);
    Print("Copy of 10,000 entities with repaint", copy);
    Print("Paste of 10,000 entities with repaint", paste);
    Print("Undo of the paste with repaint", undo);
    Row("Select All 10,000 entities with repaint, median", Ms(select.median), "", "", "< 200 ms",
        select.median < 200);
    Row("Copy 10,000 entities with repaint, median", Ms(copy.median), "", "", "< 200 ms", copy.median < 200);
    Row("Paste 10,000 entities with repaint, median", Ms(paste.median), "", "", "< 200 ms",
        paste.median < 200);
    Row("Undo of a 10,000-entity paste with repaint, median", Ms(undo.median), "", "", "< 200 ms",
        undo.median < 200);
    window.reset();
    doc.reset();
    SetDocumentHost(nullptr);
    return 0;
}
