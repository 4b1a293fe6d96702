/*
 * Gives the entity drawing its selection, visibility and coordinate answers from a page view.
 * Snapshot copies the view's mapping and current page, and the point, selection and hidden queries
 * then use those copies on screen. For printing and image output m_screen is false, and points and
 * scales are asked of the view at each call. Snapshot must run again before a paint whenever the
 * mapping or the page has changed.
 */
#pragma once

// The page view as the entity drawing sees it.

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/PageNode.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

// What the entity drawing reads of the page view.
class CViewDrawHost : public CDrawHost {
public:
    explicit CViewDrawHost(CTW2View1* view) : m_view(view) {}
    // The mapping of one paint, taken once: every point of every entity goes through it.
    void Snapshot() {
        m_state = m_view->GetMapState();
        m_measure = m_view->GetPageMeasure();
        m_outputScale = m_view->GetOutputScale(0);
        m_screen = m_state.shown && !m_view->m_bPrinting && !m_view->m_bImageOutput;
        CTW2Doc1* doc = m_view->GetDocument();
        m_page = doc ? doc->GetCurrentPage() : nullptr;
        m_data = AppData(m_page);
    }
    bool IsSelected(const CEntity* e) const override {
        // Until Snapshot has found a page with data, nothing counts as selected.
        return m_data && !m_data->selection.empty() && m_data->IsSelected(e);
    }
    bool IsHidden(const CEntity* e) const override {
        return m_data && !m_data->hiddenEntities.empty() && m_data->IsHidden(e);
    }
    CPoint PageToWindow(const CVector3& point) const override {
        // Also the path taken before the first Snapshot, since m_screen starts out false.
        if (!m_screen) return m_view->PageToWindow(point);
        int32_t ix = 0, iy = 0, wx = 0, wy = 0;
        PageToImagePixel(m_measure, point, ix, iy);
        m_view->GetMapper()->ImageToWindow(&m_state, ix, iy, wx, wy);
        return CPoint(wx, wy);
    }
    CVector3 WindowToPage(CPoint p) const override { return m_view->WindowToPage(p.x, p.y); }
    double OutputScale() const override { return m_screen ? m_outputScale : m_view->GetOutputScale(0); }
    int ScaleToDisplay(int v) const override {
        if (m_view->m_bPrinting || m_view->m_bImageOutput) {
            const PageMeasure m = m_view->GetPageMeasure();
            const double k = OutputScale();
            // A page scale of 0 counts as 1. With scale 2 and resolution 128 a pixel covers 1/64;
            // at an output scale of 1/32, a v of 100 becomes 50.
            const double perPixel = (m.scale == 0 ? 1.0 : m.scale) / m.resolution;
            return k > 0 ? static_cast<int>(v * perPixel / k) : v;
        }
        return m_screen ? m_view->GetMapper()->ScaleToDisplay(v, &m_state.scale)
                        : m_view->GetMapper()->ScaleToDisplay(v);
    }
    double ScaleToImage(double d) const override {
        if (m_view->m_bPrinting || m_view->m_bImageOutput) {
            const PageMeasure m = m_view->GetPageMeasure();
            const double perPixel = (m.scale == 0 ? 1.0 : m.scale) / m.resolution;
            // The reverse of ScaleToDisplay: with the same numbers, 50 gives 100 again.
            return perPixel > 0 ? d * OutputScale() / perPixel : d;
        }
        // On screen the fraction of d is cut off before the mapper sees it.
        return m_view->GetMapper()->ScaleToImage(static_cast<int64_t>(d));
    }
    CTW2Doc1* Document() const override { return m_view->GetDocument(); }
    CPageNode* CurrentPage() const override { return m_page; }
    CRect ClientRect() const override {
        const CPoint off = m_view->PositiveOffsets();
        // Starts at the scroll offsets, not at zero, to match window coordinates.
        return CRect(off.x, off.y, off.x + m_view->width(), off.y + m_view->height());
    }
    CTW2View1* View() const override { return m_view; }
    bool CountingSymbolText(int n, std::string& text) const override {
        IDocumentHost* host = GetDocumentHost();
        CString symbol, label;
        if (!host || !host->GetCountingSymbol(n, symbol, label)) return false;
        text = symbol.str();
        return true;
    }
    bool VisibleRect(CRect& r) const override {
        // The window's client area does not bound a printed page or an image, so r is left
        // untouched.
        if (m_view->m_bPrinting || m_view->m_bImageOutput) return false;
        r = ClientRect();
        return true;
    }

private:
    CTW2View1* m_view;
    MapState m_state;
    PageMeasure m_measure;
    double m_outputScale = 1;
    bool m_screen = false;
    // Borrowed from the document, not owned; valid only as long as the page it was taken from.
    CPageNode* m_page = nullptr;
    CPageViewData* m_data = nullptr;
};
