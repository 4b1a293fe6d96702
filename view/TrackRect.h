#pragma once

// The drag tracker: the zoom rectangle of the navigation tools. A press starts it, the rectangle shows
// once the mouse is more than 10 pixels away, and the release zooms the view so that the rectangle fills
// it. The rectangle keeps the client area's proportions and a minimum size that zooms no closer than full
// image resolution.

#include "platform/ui/Types.h"

class CTW2View1;

// The rectangle for a press point and an end point, before it is clamped to the shown image: at least
// minW by minH, in the client's proportions, centred on the press point in centred mode.
CRect ComputeTrackRect(CPoint org, CPoint end, int clientW, int clientH, int minW, int minH, bool centred);

class CTrackRect {
public:
    explicit CTrackRect(CTW2View1* view) : m_pView(view) {}

    enum Message { LButtonDown, MouseMove, LButtonUp, Paint };
    void WindowProc(Message message, int x, int y);
    // Computes the rectangle and shows it (or takes it away when shown); false when nothing can be drawn.
    bool Track();
    void Finish();

    bool IsShown() const { return m_bShown; }
    bool IsTracking() const { return m_bTracking; }
    CRect GetRect() const { return m_rect; }
    CPoint GetOrigin() const { return CPoint(m_x_org, m_y_org); }

private:
    bool CanTrack() const;
    CPoint ClampToImage(CPoint p) const;

    CTW2View1* m_pView;
    int m_x_org = 0, m_y_org = 0;
    int m_x_end = 0, m_y_end = 0;
    CRect m_rect{0, 0, 0, 0};
    bool m_bShown = false;
    bool m_bTracking = false;  // the document's tracking flag
    bool m_bOnScreen = false;  // drawing twice takes the rectangle away
};
