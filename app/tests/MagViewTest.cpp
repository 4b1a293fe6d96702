/*
 * Drives the magnifier pane through its two static hooks, one for painting and one for choosing a
 * tool, and records what reaches them. The same calls are made first with no current view, then
 * with an open document's view set in the frame.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "app/frame/MainFrame.h"
#include "app/tests/AppTestSupport.h"
#include "app/windows/MagView.h"

namespace {
// Sends just the press, straight to the widget, so no release follows and the pane need not be
// shown.
void Click(QWidget& w, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
}
}  // namespace

TEST(MagView, PaintsThroughTheActiveViewAndClicksChooseTheMagnifier) {
    CTarnwell2App app;
    ASSERT_TRUE(CTarnwell2App::LoadResources());
    app.WriteStartupDefaults();
    auto frame = std::make_unique<CMainFrame>();
    app.m_pMainWnd = frame.get();
    ASSERT_TRUE(frame->Create());
    AddPlainTemplate(app, frame.get());

    std::vector<CView*> painted;
    std::vector<std::pair<CDocument*, int>> tools;
    CMagView::SetPainter([&](CView& view, CMagView&) { painted.push_back(&view); });
    CMagView::SetToolSetter([&](CDocument& doc, int tool) { tools.emplace_back(&doc, tool); });

    CMagView pane;
    pane.SetFrame(frame.get());
    pane.resize(100, 100);
    // No page view and no document: the pane is left alone.
    pane.OnDraw(nullptr);
    Click(pane, Qt::LeftButton);
    EXPECT_TRUE(painted.empty());
    EXPECT_TRUE(tools.empty());

    CDocument* doc = app.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    frame->SetCurrentView(doc->GetFirstView());
    pane.OnDraw(nullptr);
    Click(pane, Qt::LeftButton);
    Click(pane, Qt::RightButton);
    // The hooks are static and capture the local vectors by reference, so they are cleared before
    // those vectors go away.
    CMagView::SetPainter(nullptr);
    CMagView::SetToolSetter(nullptr);
    EXPECT_EQ(painted, std::vector<CView*>{doc->GetFirstView()});
    // Two clicks, one entry: the right button chose no tool.
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0], std::make_pair(doc, CMagView::kMagnifierTool));
}
