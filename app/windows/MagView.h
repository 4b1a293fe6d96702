#pragma once

#include <functional>

#include "platform/ui/View.h"

class CDocument;
class CMainFrame;

// The pane of the magnifier bar. It has nothing of its own to show: the active page view paints an enlarged
// piece of its page into it, and a click into it makes the magnifier the current tool.
class CMagView : public CView {
    Q_OBJECT
public:
    static constexpr int kMagnifierTool = 36;

    explicit CMagView(QWidget* parent = nullptr);
    ~CMagView() override;

    // The frame whose current view and document it follows; the application's main frame when not set.
    void SetFrame(CMainFrame* frame) { m_pFrame = frame; }

    // The page view paints the magnifier around its stored point here (its UpdateMagnifier). Until the page
    // view installs it, the pane stays as the system paints it.
    using Painter = std::function<void(CView& activeView, CMagView& pane)>;
    static void SetPainter(Painter painter);
    // Makes a tool the document's current tool; the document class installs it.
    using ToolSetter = std::function<void(CDocument& document, int tool)>;
    static void SetToolSetter(ToolSetter setter);

    void OnDraw(CDC* dc) override;
    // The device context of the paint in progress, for the painter; null outside a paint.
    CDC* GetPaintDC() const { return m_pPaintDC; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CMainFrame* Frame() const;
    CMainFrame* m_pFrame = nullptr;
    CDC* m_pPaintDC = nullptr;
};
