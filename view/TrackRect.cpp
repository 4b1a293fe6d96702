/*
 * Turns mouse presses, moves and releases on the page view into a rubber-band rectangle and, at
 * the release, into a zoom. WindowProc keeps the state of the drag and calls Track, which toggles:
 * one call draws the rectangle and the next takes it away, so moving it needs two calls. Track
 * clamps the result of ComputeTrackRect to the shown image and leaves it in m_rect, which Finish
 * reads, so Track must run with the final end point first.
 */
#include "view/TrackRect.h"

#include <algorithm>
#include <cstdlib>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "platform/base/Profile.h"
#include "view/TW2View1.h"

CRect ComputeTrackRect(CPoint org, CPoint end, int clientW, int clientH, int minW, int minH, bool centred) {
    int width, height;
    if (centred) {
        width = std::max(2 * std::abs(org.x - end.x), minW);
        height = std::max(2 * std::abs(org.y - end.y), minH);
    } else {
        width = std::max(std::abs(end.x - org.x), minW);
        height = std::max(std::abs(end.y - org.y), minH);
    }
    // The side that fills less of the client area grows to match the other. In an 800 by 600
    // client a 100 by 150 drag gives ratios 0.125 and 0.25, so the width becomes 200. An empty
    // client skips this, which also avoids dividing by zero.
    if (clientW > 0 && clientH > 0) {
        const double rw = double(width) / clientW, rh = double(height) / clientH;
        if (rw < rh)
            width = int(clientW * rh);
        else
            height = int(clientH * rw);
    }
    if (centred) return CRect(org.x - width / 2, org.y - height / 2, org.x + width / 2, org.y + height / 2);
    const int sx = end.x < org.x ? -1 : 1, sy = end.y < org.y ? -1 : 1;
    return CRect(org.x, org.y, org.x + sx * width, org.y + sy * height);
}

bool CTrackRect::CanTrack() const {
    CTW2Doc1* doc = m_pView->GetDocument();
    const CPageViewData* data = doc ? doc->GetCurrentPageViewData() : nullptr;
    // At the closest zoom the page cannot be zoomed further.
    return doc && data && doc->IsCurrentPageShown() && data->viewInfo[0] != data->smallestZoomIndex;
}

CPoint CTrackRect::ClampToImage(CPoint p) const {
    const MapState st = m_pView->GetMapState();
    const int left = std::max(0, -st.x_off), top = std::max(0, -st.y_off);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With x_off -50 and x_ss 500, x stays within 50 to 549.
    p.x = std::clamp(p.x, left, left + std::max(0, st.scale.x_ss - 1));
    p.y = std::clamp(p.y, top, top + std::max(0, st.scale.y_ss - 1));
    return p;
}

void CTrackRect::WindowProc(Message message, int x, int y) {
    switch (message) {
        case LButtonDown:
            if (m_bTracking || !CanTrack()) return;
            m_bTracking = true;
            m_x_org = x, m_y_org = y;
            break;
        case LButtonUp:
            if (m_bShown && m_bTracking) {
                if (Track()) {
                    // A release with a negative x keeps the end point of the last move.
                    if (x >= 0) m_x_end = x, m_y_end = y;
                    Track();  // the final rectangle
                    m_bShown = false;
                    Finish();
                } else {
                    m_bShown = false;
                }
            }
            m_bTracking = false;
            break;
        case MouseMove:
            if (!m_bTracking) return;
            if (m_bShown) {
                // This call takes the old rectangle away, so it must come before the end point
                // changes.
                const bool erased = Track();
                m_x_end = x, m_y_end = y;
                if (!erased || !Track()) m_bShown = false;
            } else if (x > m_x_org + 10 || x < m_x_org - 10 || y > m_y_org + 10 || y < m_y_org - 10) {
                m_x_end = x, m_y_end = y;
                if (Track()) m_bShown = true;
            }
            break;
        case Paint:
            if (m_bShown) {
                Track();
                m_bShown = false;
            }
            break;
    }
}

bool CTrackRect::Track() {
    if (!CanTrack()) return false;
    CTW2Doc1* doc = m_pView->GetDocument();
    const CPageViewData* data = doc->GetCurrentPageViewData();
    const CPoint org = ClampToImage(CPoint(m_x_org, m_y_org));
    const CPoint end = ClampToImage(CPoint(m_x_end, m_y_end));
    const int cw = m_pView->width(), ch = m_pView->height();
    const bool closer = data->viewInfo[0] < 0;
    const int minW = CZoom::ScaleByIndex(closer ? cw / 2 : cw, data->viewInfo[0]);
    const int minH = CZoom::ScaleByIndex(closer ? ch / 2 : ch, data->viewInfo[0]);
    const bool centred =
        EqualsNoCase(GetProfileString("Screen Options", "Zoom on Center", "NO").str(), "YES");
    CRect r = ComputeTrackRect(org, end, cw, ch, minW, minH, centred);
    // Clamping the corners separately can cost a rectangle at the image's edge its proportions.
    const CPoint a = ClampToImage(CPoint(r.left, r.top)), b = ClampToImage(CPoint(r.right, r.bottom));
    m_rect = CRect(a.x, a.y, b.x, b.y);
    // Drawn as an overlay of the view: a second drawing takes it away.
    m_bOnScreen = !m_bOnScreen;
    m_pView->ShowTrackerRect(m_bOnScreen ? &m_rect : nullptr);
    return true;
}

void CTrackRect::Finish() {
    CTW2Doc1* doc = m_pView->GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    if (m_bOnScreen) {
        m_bOnScreen = false;
        m_pView->ShowTrackerRect(nullptr);
    }
    // A drag to the left or upwards leaves m_rect with its sides reversed, so they are put in
    // order before the size is taken.
    CRect r(std::min(m_rect.left, m_rect.right), std::min(m_rect.top, m_rect.bottom),
            std::max(m_rect.left, m_rect.right), std::max(m_rect.top, m_rect.bottom));
    int w = r.right - r.left, h = r.bottom - r.top;
    const int rotation = doc->GetCurrentPageViewData()->viewInfo[4] & 3;
    // After a quarter turn the window's width runs along the image's height.
    if (rotation == 1 || rotation == 3) std::swap(w, h);
    CDisplayMapper* mapper = m_pView->GetMapper();
    int cx = 0, cy = 0;
    mapper->WindowToImage((r.left + r.right) / 2, (r.top + r.bottom) / 2, cx, cy, true);
    doc->ZoomToFit(mapper->ScaleToImage(w - 1), mapper->ScaleToImage(h - 1), cx, cy);
    m_pView->OnUpdate(nullptr, 0);
    m_pView->update();
}
