// A hotspot whose jump carries a zoom rectangle: clicked in the program's frame on the sample document's
// cover sheet, the target sheet shows the rectangle's part of its image, filling the view.
#include <gtest/gtest.h>

#include <QTest>

#include "app/tests/SampleProgram.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"

namespace {

CEntity* JumpHotspot(CPageNode* page) {
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetBlock(kActionBlock)) return e.get();
    return nullptr;
}

QPoint Client(CTW2View1* view, CPoint window) {
    const MapState st = view->GetMapState();
    return QPoint(window.x - std::max(0, st.x_off), window.y - std::max(0, st.y_off));
}

}  // namespace

TEST(HotspotZoomJump, TheTargetSheetShowsTheZoomRectangleOfTheClickedHotspot) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* cover = p.doc->GetCurrentPage();
    CEntity* hotspot = JumpHotspot(cover);
    ASSERT_NE(hotspot, nullptr);
    auto* action = static_cast<CActionBlock*>(hotspot->GetBlock(kActionBlock));
    CPageNode* target = action->GetTargetPage() ? action->GetTargetPage() : action->ResolveTargetPage();
    ASSERT_NE(target, nullptr);
    // Left and top, then width and height, in the target's image pixels: half of the 44 x 34 inch sheet at
    // 40 dpi, from near its top left corner.
    const QRect zoom(80, 60, 880, 680);
    action->SetZoomFlag(true);
    action->SetZoomCorner1(CVector3(zoom.left(), zoom.top(), 0));
    action->SetZoomCorner2(CVector3(zoom.width(), zoom.height(), 0));

    // The whole target sheet as a plain jump would show it, for comparison.
    auto* outline = static_cast<CPointListBlock*>(hotspot->GetBlock(kPointListBlock));
    ASSERT_NE(outline, nullptr);
    const CVector3 a = outline->GetPoint(0), c = outline->GetPoint(2);
    const QPoint at = Client(p.view, p.view->PageToWindow(CVector3((a.x + c.x) / 2, (a.y + c.y) / 2, 0)));
    ASSERT_TRUE(p.view->rect().contains(at));
    ASSERT_TRUE(p.frame->ExecuteCommand(32811));  // the navigating tool runs hotspots
    QTest::mouseMove(p.view, at);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at);
    p.Settle();
    p.Settle();
    ASSERT_EQ(p.doc->GetCurrentPage(), target);

    // The rectangle fills the view, within a zoom step, in one direction and lies wholly in it.
    const MapState st = p.view->GetMapState();
    auto client = [&](int ix, int iy) {
        const PLIX_POINT w = p.view->ImageToWindow(PLIX_POINT{ix, iy});
        return Client(p.view, CPoint(w.x, w.y));
    };
    const QPoint tl = client(zoom.left(), zoom.top()), br = client(zoom.right(), zoom.bottom());
    const QRect shown(tl, br);
    const QRect canvas(0, 0, st.canvasWidth, st.canvasHeight);
    // (The zoom is chosen before the scroll bars come and take their room: the rectangle may reach under
    // where they stand.)
    const int bar = p.view->width() - st.canvasWidth;
    EXPECT_TRUE(canvas.adjusted(-bar, -bar, bar, bar).contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in "
        << canvas.width() << "x" << canvas.height() << " of " << p.view->width() << "x" << p.view->height();
    EXPECT_TRUE(shown.width() * 5 >= canvas.width() * 4 || shown.height() * 5 >= canvas.height() * 4)
        << shown.width() << "x" << shown.height() << " in " << canvas.width() << "x" << canvas.height();

    // What the user sees is that part of the sheet: where the sheet's image file has ink, the view has too.
    const CString file = p.doc->ResolveImageFile(CString(target->GetImageFile(true)), "", true);
    const QImage sheet = QImage(QString::fromStdString(file.str())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(sheet.isNull()) << file.str();
    const QImage shot = p.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ink = 0, seen = 0;
    for (int iy = zoom.top(); iy <= zoom.bottom(); iy += 2)
        for (int ix = zoom.left(); ix <= zoom.right(); ix += 2) {
            if (qGray(sheet.pixel(ix, iy)) > 100) continue;
            const QPoint q = client(ix, iy);
            if (!canvas.adjusted(2, 2, -2, -2).contains(q)) continue;
            ++ink;
            bool dark = false;
            for (int dy = -1; dy <= 1 && !dark; ++dy)
                for (int dx = -1; dx <= 1 && !dark; ++dx) dark = qGray(shot.pixel(q.x() + dx, q.y() + dy)) < 200;
            seen += dark;
        }
    ASSERT_GT(ink, 100);
    EXPECT_GE(seen * 100, ink * 95) << seen << " of " << ink;
}
