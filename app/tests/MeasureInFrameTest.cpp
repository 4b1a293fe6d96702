// Measuring on the page in the program's frame: the Information Window docks below the view as the tool
// starts, the readout fills the status bar, and the clicked vertices and the rubber band stay under the
// pointer, checked in the grabbed view.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "app/tests/SampleProgram.h"
#include "model/document/DocumentHost.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"
#include "platform/ui/ResourceTable.h"

namespace {

bool Red(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}

QImage Shot(CTW2View1* view) {
    QCoreApplication::processEvents();
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels within a pixel of the straight path from a to b (ends left out) that pass the test.
int Along(const QImage& shot, QPoint a, QPoint b, const std::function<bool(QPoint)>& hit) {
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    int n = 0;
    for (int i = 6; i <= steps - 6; ++i) {
        const QPoint p(a.x() + (b.x() - a.x()) * i / steps, a.y() + (b.y() - a.y()) * i / steps);
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                found = shot.rect().contains(q) && hit(q);
            }
        n += found;
    }
    return n;
}

int Span(QPoint a, QPoint b) {
    return std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) - 11;
}

void Wheel(CTW2View1* view, QPoint at, int delta) {
    QWheelEvent wheel(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
}

void Move(CTW2View1* view, QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
}

}  // namespace

TEST(MeasureInFrame, TheVerticesAndRubberBandStayUnderTheClicksAfterTheInformationWindowOpens) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.view->setFocus();
    for (int i = 0; i < 4; ++i) Wheel(p.view, QPoint(p.view->width() / 2, p.view->height() / 2), 120);
    p.Settle();
    ASSERT_GT(p.view->GetMapState().x_off, 0);
    ASSERT_FALSE(p.host.IsBarVisible(DocBar::InfoBar));

    // Measure Polyline from the Tools menu, as the user picks it.
    QAction* item = MenuItem(*p.frame, "&Tools", 32798);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    p.Settle();
    ASSERT_EQ(p.doc->GetCurrentTool(), 22);
    ASSERT_TRUE(p.host.IsBarVisible(DocBar::InfoBar));
    const int frameWidth = p.frame->width();
    const QSize viewSize = p.view->size();
    const MapState placed = p.view->GetMapState();
    const QImage before = Shot(p.view);

    const QPoint a(200, 150), b(420, 150), c(420, 400), cursor(250, 400);
    for (QPoint v : {a, b, c}) {
        QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, v);
        p.Settle();
    }
    Move(p.view, cursor);
    p.Settle();
    const std::string status = p.frame->GetStatusBarActive().GetPaneText(0).str();
    EXPECT_NE(status.find("Total Length = "), std::string::npos) << status;
    EXPECT_NE(status.find(", 4 Vertices"), std::string::npos) << status;

    // The long readout is cut at the status bar's edge: the frame, the view and the page stay where they
    // were.
    EXPECT_EQ(p.frame->width(), frameWidth);
    EXPECT_EQ(p.view->size(), viewSize);
    EXPECT_EQ(p.view->GetMapState().x_off, placed.x_off);
    EXPECT_EQ(p.view->GetMapState().y_off, placed.y_off);

    const QImage after = Shot(p.view);
    auto red = [&](QPoint q) { return Red(after.pixel(q)); };
    auto changed = [&](QPoint q) { return after.pixel(q) != before.pixel(q); };
    EXPECT_EQ(Along(after, a, b, red), Span(a, b));
    EXPECT_EQ(Along(after, b, c, red), Span(b, c));
    EXPECT_EQ(Along(after, c, cursor, changed), Span(c, cursor));
    // Nothing of the polyline lies where a shifted drawing would put it.
    const QPoint shift(182, 0);
    EXPECT_EQ(Along(after, b + shift, c + shift, red), 0);
    // Away from the lines the page is the one the user clicked on.
    const QRect still(20, 200, 150, 150);
    for (int y = still.top(); y <= still.bottom(); ++y)
        for (int x = still.left(); x <= still.right(); ++x)
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;

    // The stored vertices map back under the clicks.
    auto* list = dynamic_cast<CPointListBlock*>(p.doc->GetInProgressEntities().GetLast());
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetPointCount(), 3);
    const QPoint clicked[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const CPoint w = p.view->PageToWindow(list->GetPoint(i));
        EXPECT_NEAR(w.x - placed.x_off, clicked[i].x(), 2) << i;
        EXPECT_NEAR(w.y - placed.y_off, clicked[i].y(), 2) << i;
    }
    QTest::keyClick(p.view, Qt::Key_Escape, Qt::ShiftModifier);
    p.Settle();
}

TEST(MeasureInFrame, ADoubleClickMakesAPolylineWithNoMagnifiedSquareLeftAndOneUndoTakesItAway) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.view->setFocus();
    // Close enough for a press to show the magnified square around it.
    for (int i = 0; i < 4; ++i) Wheel(p.view, QPoint(p.view->width() / 2, p.view->height() / 2), 120);
    p.Settle();
    QAction* item = MenuItem(*p.frame, "&Tools", 32798);
    ASSERT_NE(item, nullptr);
    item->trigger();
    p.Settle();
    ASSERT_EQ(p.doc->GetCurrentTool(), 22);
    const QImage before = Shot(p.view);
    const int undo = p.doc->GetUndoList().GetCount();
    auto polylines = [&] {
        int n = 0;
        for (const auto& it : p.doc->GetCurrentPage()->GetItems())
            if (auto* layer = dynamic_cast<CLayer*>(it.get()))
                for (const auto& e : layer->GetEntities()) n += e->GetType() == kPolyline;
        return n;
    };
    const int sample = polylines();

    const QPoint a(150, 150), b(400, 150), c(400, 350);
    QTest::mousePress(p.view, Qt::LeftButton, Qt::NoModifier, a);
    // The square shows around a press at this zoom.
    const QImage pressed = Shot(p.view);
    const QRect square(a.x() - 110, a.y() - 110, 220, 220);
    int inSquare = 0;
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            inSquare += pressed.valid(x, y) && pressed.pixel(x, y) != before.pixel(x, y);
    ASSERT_GT(inSquare, 400);
    QTest::mouseRelease(p.view, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, b);
    // A double click as the window system delivers it: press, release, double click, release.
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseDClick(p.view, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(p.view, Qt::LeftButton, Qt::NoModifier, c);
    p.Settle();
    Move(p.view, QPoint(250, 420));
    p.Settle();
    ASSERT_EQ(polylines(), sample + 1);
    EXPECT_EQ(p.doc->GetUndoList().GetCount(), undo + 1);
    const QImage made = Shot(p.view);
    auto red = [&](QPoint q) { return Red(made.pixel(q)); };
    EXPECT_EQ(Along(made, a, b, red), Span(a, b));
    EXPECT_EQ(Along(made, b, c, red), Span(b, c));
    // Away from the lines the view is as before: no square and no rubber band left from the double click.
    int changed = 0;
    for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < made.width(); ++x) {
            const bool nearLine = (std::abs(y - a.y()) <= 3 && x >= a.x() - 3 && x <= b.x() + 3) ||
                                  (std::abs(x - b.x()) <= 3 && y >= b.y() - 3 && y <= c.y() + 3);
            changed += !nearLine && made.pixel(x, y) != before.pixel(x, y);
        }
    EXPECT_EQ(changed, 0);

    QTest::keyClick(p.view, Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(polylines(), sample);
    EXPECT_EQ(Shot(p.view), before);
}

// The readout of a measurement in progress goes from the status bar once the measurement is over, however
// it ends: taken back with Esc, completed by a save, or closed with its document.
TEST(MeasureInFrame, TheReadoutLeavesTheStatusBarAfterEscSaveAndClose) {
    struct Case {
        const char* name;
        std::function<void(SampleProgram&)> end;
        bool prompt;  // the tool's prompt comes back; otherwise the pane is left empty
    };
    const Case cases[] = {
        {"Shift+Esc", [](SampleProgram& p) { QTest::keyClick(p.view, Qt::Key_Escape, Qt::ShiftModifier); },
         true},
        {"File > Save",
         [](SampleProgram& p) {
             QAction* save = MenuItem(*p.frame, "&File", ID_FILE_SAVE);
             ASSERT_NE(save, nullptr);
             save->trigger();
         },
         true},
        {"File > Close",
         [](SampleProgram& p) {
             QAction* close = MenuItem(*p.frame, "&File", ID_FILE_CLOSE);
             ASSERT_NE(close, nullptr);
             p.answerer.QueueMessageAnswer(IDNO);
             close->trigger();
             p.doc = nullptr;
             p.view = nullptr;
         },
         false},
    };
    for (const Case& c : cases) {
        SampleProgram p(40);
        ASSERT_NE(p.view, nullptr);
        p.view->setFocus();
        QAction* item = MenuItem(*p.frame, "&Tools", 32798);
        ASSERT_NE(item, nullptr) << c.name;
        item->trigger();
        p.Settle();
        ASSERT_EQ(p.doc->GetCurrentTool(), 22) << c.name;
        QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        p.Settle();
        Move(p.view, QPoint(380, 260));
        p.Settle();
        const std::string readout = p.frame->GetStatusBarActive().GetPaneText(0).str();
        ASSERT_NE(readout.find(", 2 Vertices"), std::string::npos) << c.name << ": " << readout;
        c.end(p);
        p.Settle();
        const std::string after = p.frame->GetStatusBarActive().GetPaneText(0).str();
        EXPECT_EQ(after, c.prompt ? LoadStringResource(22).str() : std::string()) << c.name;
    }
}

// A click of the select tool after all were selected starts a new selection, and the count follows it.
TEST(MeasureInFrame, TheSelectionCountFollowsTheSelectionAClickStarts) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.view->setFocus();
    QAction* item = MenuItem(*p.frame, "&Tools", 32798);
    ASSERT_NE(item, nullptr);
    item->trigger();
    p.Settle();
    const QPoint a(200, 150), b(420, 150);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, b);
    QTest::mouseDClick(p.view, Qt::LeftButton, Qt::NoModifier, b);
    QTest::mouseRelease(p.view, Qt::LeftButton, Qt::NoModifier, b);
    p.Settle();
    const int total = p.doc->GetCurrentPage()->CountMarkupEntities();
    ASSERT_GE(total, 2);
    ASSERT_TRUE(p.frame->ExecuteCommand(33938));  // Select Objects
    ASSERT_TRUE(p.frame->ExecuteCommand(57642));  // Select All
    p.Settle();
    const std::string all = p.frame->GetStatusBarActive().GetPaneText(1).str();
    EXPECT_EQ(all, std::to_string(total) + " of " + std::to_string(total) + "    ");
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint((a.x() + b.x()) / 2, a.y()));
    p.Settle();
    // The click starts a new selection (the entity under it, or none): the count says what it holds.
    const int now = AppData(p.doc->GetCurrentPage())->GetSelectionCount();
    ASSERT_LT(now, total);
    const std::string shown = p.frame->GetStatusBarActive().GetPaneText(1).str();
    EXPECT_EQ(shown,
              now ? std::to_string(now) + " of " + std::to_string(total) + "    " : std::string(10, ' '));
}
