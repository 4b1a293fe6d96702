// The magnifier on an E-size 400 dpi Group 4 drawing (14400 x 19200) shown whole in a 1920 x 1080 view:
// one update of a 400 by 300 pane at magnification 0.15 and 1.0. The pane's pixels are checked against the
// view's own painting of the same zoom index and offsets.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "view/NavigationZoom.h"
#include "view/TW2View1.h"

namespace {

// The pane must fit inside the view, because the check reads a pane-sized corner of the view's own
// bitmap.
constexpr int kViewW = 1920, kViewH = 1080, kPaneW = 400, kPaneH = 300;

struct Shown {
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
};

// Builds the document and view on the first call and returns the same pair afterwards. The holder
// is never deleted, so nothing is torn down after QApplication has gone; main resets both members
// itself.
Shown& Page() {
    static Shown& s = *[] {
        auto* o = new Shown;
        RegisterPageDataFactories();
        o->doc = std::make_unique<CTW2Doc1>();
        CPageNode* root = o->doc->GetDocumentModel()->CreateRoot();
        CPageNode* page = nullptr;
        root->InsertNewPage(page, kPageKind, "E-size", kInsertLastChild);
        page->SetImageFile(zem::bench::EsizePage(true).string(), false);
        o->doc->ClearEngineState();
        o->doc->SetCurrentPage(page);
        o->doc->SetLoaded(true);
        o->view = std::make_unique<CTW2View1>();
        o->view->AttachDocument(o->doc.get());
        o->view->resize(kViewW, kViewH);
        // The view is never shown, so the size and the first update are delivered by hand, the
        // size first.
        o->view->OnSize(kViewW, kViewH);
        o->view->OnInitialUpdate();
        if (!o->doc->IsCurrentPageShown()) zem::bench::Fail("the page is not shown");
        return o;
    }();
    return s;
}

// Magnifies around the view's centre, (960, 540). CheckAgainstView maps the same point, so the two
// must be changed together.
void Draw(CTW2View1& view, QImage& pane, double m) {
    QPainter painter(&pane);
    CDC dc(&painter);
    view.DrawMagnifiedImage(kViewW / 2, kViewH / 2, 0, 0, 0, 0, kPaneW, kPaneH, m, true, &dc, true);
}

// The view's own painting at the magnifier's index, with the magnified picture's corner as its offsets.
void CheckAgainstView(Shown& s, const QImage& pane, double m) {
    CPageViewData* data = AppData(s.doc->GetCurrentPage());
    const IMAGE_POINTER* ip = data->GetImagePointer();
    // The check below moves the view's zoom and offsets; these five values bring them back.
    int saved[5];
    std::copy(data->viewInfo, data->viewInfo + 5, saved);
    int ix = 0, iy = 0;
    // Done before SetZoom, while the view still has the zoom at which the pane was drawn.
    s.view->GetMapper()->WindowToImage(kViewW / 2, kViewH / 2, ix, iy, true);
    // The product is cut to a whole index and kept at 1 or more: a largest index of 5 at 0.15
    // gives 0.75, cut to 0 and raised to 1.
    const int z = std::max(1, int(data->largestZoomIndex * m));
    GetNavigationZoom(s.doc.get())->SetZoom(z, -1, -1, -1);
    // Carries the image point over to the zoomed picture, whose size is read after SetZoom. With a
    // scaled width of 7200 for an image 14400 wide, ix = 7200 gives a = 3600, and the left offset
    // below becomes 3600 - 200 = 3400.
    const int a = int(double(data->scaleRecord[3]) * ix / ip->width);
    const int b = int(double(data->scaleRecord[4]) * iy / ip->line_count);
    data->viewInfo[2] = a - kPaneW / 2;
    data->viewInfo[3] = b - kPaneH / 2;
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    {
        QPainter painter(&frame);
        CDC dc(&painter);
        s.view->OnDraw(&dc);
    }
    // The comparison takes the view's page bitmap, not the frame. Both pictures go to RGB32 so
    // that equal colours give equal pixel values.
    const QImage reference = s.view->GetPageBitmap().convertToFormat(QImage::Format_RGB32);
    const QImage shot = pane.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    // With a negative offset the view centres the picture, so its corner would no longer match the
    // pane's and the comparison would mean nothing.
    if (data->viewInfo[2] < 0 || data->viewInfo[3] < 0) zem::bench::Fail("the reference painting is centred");
    for (int y = 0; y < kPaneH; ++y)
        for (int x = 0; x < kPaneW; ++x) differing += shot.pixel(x, y) != reference.pixel(x, y);
    // Restored before any mismatch is reported, so the next magnification starts from the same
    // view; saved[0] is the zoom index.
    std::copy(saved, saved + 5, data->viewInfo);
    GetNavigationZoom(s.doc.get())->SetZoom(saved[0], -1, -1, -1);
    if (differing)
        zem::bench::Fail(std::to_string(differing) + " pane pixels differ from the view's own painting");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zem::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("load %s\n", LoadAverage().c_str());
    Shown& s = Page();
    for (const double m : {0.15, 1.0}) {
        QImage pane(kPaneW, kPaneH, QImage::Format_RGB32);
        Draw(*s.view, pane, m);  // the first rendering makes the reduced copies its zoom needs
        const Stats st = Time(kRepetitions, [&] { Draw(*s.view, pane, m); });
        // Checks the pane left by the last timed drawing, outside the timing.
        CheckAgainstView(s, pane, m);
        const std::string name = "magnifier update, E-size G4, magnification " + Fixed(m, "");
        Print(name.c_str(), st);
        Row(name, Ms(st.median), "", "", "< 16 ms", st.median < 16);
    }
    // The view goes before the document it is attached to, and both while the QApplication still
    // exists.
    s.view.reset();
    s.doc.reset();
    return 0;
}
