#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>

#include "app/frame/ChildFrame.h"
#include "app/tests/AppTestSupport.h"
#include "platform/base/Profile.h"

namespace {

CDocTemplate* AddChildFrameTemplate(CTarnwell2App& app, CMDIFrameWnd* frame) {
    CDocTemplate* t = app.AddDocTemplate(std::make_unique<CDocTemplate>(
        177, [] { return std::make_unique<CPlainDoc>(); }, &CChildFrame::Make,
        [] { return new CPlainView; }));
    t->SetMainFrame(frame);
    return t;
}

// The program with document windows made as the document template makes them.
struct ChildFrames : Program {
    ChildFrames() : Program(AddChildFrameTemplate) {
        frame->resize(1000, 800);
        frame->show();
        QCoreApplication::processEvents();
    }
    // A further window on the same document.
    CChildFrame* NewWindow(CDocument* doc) {
        auto* child = new CChildFrame;
        auto* view = new CPlainView;
        view->AttachDocument(doc);
        child->SetView(view);
        frame->AddChildFrame(child);
        child->show();
        return child;
    }
    // The window of a new plain document, as File > New makes it.
    CChildFrame* OpenWindow() {
        CDocument* doc = app.OpenDocumentFile("");
        return doc ? dynamic_cast<CChildFrame*>(doc->GetFirstView()->GetParentFrame()) : nullptr;
    }
    static CString Title(QWidget* w) { return CString(w->windowTitle().toUtf8().constData()); }
    static void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

}  // namespace

TEST(ChildFrame, TitleFollowsTheDocumentAndNumbersItsWindows) {
    ChildFrames p;
    CDocument* doc = p.app.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    auto* first = dynamic_cast<CChildFrame*>(doc->GetFirstView()->GetParentFrame());
    ASSERT_NE(first, nullptr);
    doc->SetTitle("Estimate");
    EXPECT_EQ(ChildFrames::Title(first), "Estimate");

    CChildFrame* second = p.NewWindow(doc);
    EXPECT_EQ(ChildFrames::Title(first), "Estimate:1");
    EXPECT_EQ(ChildFrames::Title(second), "Estimate:2");
    doc->SetTitle("Bid Set");
    EXPECT_EQ(ChildFrames::Title(first), "Bid Set:1");
    EXPECT_EQ(ChildFrames::Title(second), "Bid Set:2");

    // Closing one window keeps the document in the other, which drops its number.
    second->close();
    ChildFrames::DeleteClosed();
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 1);
    EXPECT_EQ(doc->Views().size(), 1u);
    EXPECT_EQ(ChildFrames::Title(first), "Bid Set");

    // The last window takes the document with it.
    first->close();
    ChildFrames::DeleteClosed();
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 0);
}

TEST(ChildFrame, PlacementMaximisesOnlyOnMaximized) {
    struct Case {
        const char* text;
        bool maximized;
    } cases[] = {{"MAXIMIZED", true}, {"maximized", true}, {"Maximized", true},
                 {"NORMAL", false},   {"", false},         {"MAXIMIZED ", false}};
    for (const Case& c : cases) EXPECT_EQ(CChildFrame::IsMaximizedPlacement(c.text), c.maximized) << c.text;
}

TEST(ChildFrame, NormalWindowIsKeptWithinTheFreeArea) {
    const CRect area(0, 0, 900, 600);
    struct Case {
        CRect window;
        CRect expected;
    } cases[] = {
        {{10, 20, 400, 300}, {10, 20, 400, 300}},       // fits: left in place
        {{500, 20, 1200, 300}, {500, 20, 900, 300}},    // past the right edge
        {{500, 100, 1200, 900}, {500, 100, 900, 600}},  // past both
        {{10, 300, 400, 800}, {10, 300, 400, 600}},     // past the bottom only
        {{950, 700, 1250, 900}, {0, 0, 300, 200}},      // beyond the area: brought to its corner
    };
    for (const Case& c : cases) {
        CRect placed = CChildFrame::KeepWithin(c.window, area);
        EXPECT_EQ(placed, c.expected) << c.window.left << "," << c.window.top;
    }
}

TEST(ChildFrame, ApplyPlacementShowsTheWindowAsTheSettingSays) {
    ChildFrames p;
    CDocument* doc = p.app.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    auto* child = dynamic_cast<CChildFrame*>(doc->GetFirstView()->GetParentFrame());
    ASSERT_NE(child, nullptr);
    child->ApplyPlacement("maximized");
    EXPECT_TRUE(child->isMaximized());

    child->ApplyPlacement("NORMAL");
    EXPECT_FALSE(child->isMaximized());
    QWidget* area = child->parentWidget();
    ASSERT_NE(area, nullptr);
    child->setGeometry(area->width() - 100, 50, 400, area->height() + 200);
    child->ApplyPlacement("NORMAL");
    QRect g = child->geometry();
    EXPECT_EQ(g.left(), area->width() - 100);
    EXPECT_EQ(g.top(), 50);
    EXPECT_EQ(g.left() + g.width(), area->width());
    EXPECT_EQ(g.top() + g.height(), area->height());
}

// A document window minimised and then closed leaves no title-bar size behind: the next window opens at a
// usable size, and a title-bar size already in the settings gives two thirds of the frame instead.
TEST(ChildFrame, AMinimisedWindowLeavesNoTitleBarSizeForTheNextOne) {
    ChildFrames p;
    CChildFrame* child = p.OpenWindow();
    ASSERT_NE(child, nullptr);
    child->ApplyPlacement("NORMAL");
    child->setGeometry(30, 40, 500, 400);
    QCoreApplication::processEvents();
    child->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(child->GetNormalGeometry(), QRect(30, 40, 500, 400));
    child->close();
    ChildFrames::DeleteClosed();
    EXPECT_EQ(GetProfileInt("View", "Normal Width", 0), 500);
    EXPECT_EQ(GetProfileInt("View", "Normal Height", 0), 400);

    WriteProfileInt("View", "Normal Width", 120);
    WriteProfileInt("View", "Normal Height", 28);
    CChildFrame* next = p.OpenWindow();
    ASSERT_NE(next, nullptr);
    QCoreApplication::processEvents();
    const QSize area = next->parentWidget()->size();
    EXPECT_GE(next->width(), area.width() * 2 / 3 - 1);
    EXPECT_GE(next->height(), area.height() * 2 / 3 - 1);
    next->close();
    ChildFrames::DeleteClosed();
    EXPECT_GE(GetProfileInt("View", "Normal Height", 0), CChildFrame::kUsableHeight);
}
