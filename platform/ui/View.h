#pragma once

#include <QAbstractScrollArea>
#include <QWidget>

#include "platform/ui/CmdTarget.h"
#include "platform/ui/Types.h"

class CDC;
class CDocument;
class CMDIChildWnd;

// The framework's view: a widget that draws through a CDC in its paint event and routes commands to itself
// and then to its document.
class CView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CView(QWidget* parent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    void AttachDocument(CDocument* document);
    CMDIChildWnd* GetParentFrame() const;

    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
    virtual void OnUpdate(CView* /*sender*/, long /*hint*/) { update(); }
    virtual void OnDraw(CDC* dc) = 0;
    // Called when the view becomes or stops being the active one of its frame.
    virtual void OnActivateView(bool /*activate*/) {}

    void Invalidate() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CDocument* m_pDocument = nullptr;
};

// A view whose drawing is larger than the window: draws in document coordinates shifted by the scroll
// position.
class CScrollView : public CView {
    Q_OBJECT
public:
    explicit CScrollView(QWidget* parent = nullptr);

    void SetScrollSizes(CSize total, CSize page = CSize(), CSize line = CSize());
    CSize GetTotalSize() const { return m_total; }
    CPoint GetScrollPosition() const { return m_pos; }
    void ScrollToPosition(CPoint pos);
    // The part of the widget the scrolled content shows in: the widget less any bars beside it.
    virtual CSize GetScrollClientSize() const { return CSize(width(), height()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Clamp();
    CSize m_total;
    CSize m_line{16, 16};
    CPoint m_pos;
};
