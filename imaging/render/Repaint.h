#pragma once

// The repaint engine: draws the visible part of the current page of a page view in bands of at most 1024
// display rows (columns when the page is turned by a quarter turn), and its scale-to-gray renderer.
//
// It sees the view, its document and the device only through the two narrow interfaces below, so it stays
// free of the window layer: the page view implements IRepaintHost, and its paint, print and preview calls
// pass an IRepaintDevice that puts the finished bands on the widget, the printer or the preview.
//
// Display positions are 32-bit throughout: a page may be displayed far wider than 65535 pixels (an E-size
// sheet at 400 dpi zoomed in), so runs are scaled to display pixels here rather than stored in 16 bits.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/render/Decimation.h"
#include "imaging/render/DibSectionPainter.h"
#include "imaging/render/Plix.h"
#include "imaging/storage/ImageRecord.h"

class CImageStorage;
struct DIB_VIEW;

// The page's view record: zoom index, scroll offsets (negative: the page is centred and its edge lies at
// -offset window pixels), rotation 0 to 3 (quarter turns clockwise).
struct ViewInfo {
    int32_t zoom;
    int32_t x_off;
    int32_t y_off;
    int32_t rotation;
    int32_t reserved;
};

// The page's scale record: image distance v shows as v * multiplier >> (shift + octave) display pixels;
// x_ss, y_ss the page's displayed size along the window's axes (exchanged for rotations 1 and 3).
struct Scale {
    int32_t octave;
    int32_t multiplier;
    int32_t shift;
    int32_t x_ss;
    int32_t y_ss;
    int32_t visible_width;
    int32_t visible_height;
};

// The record one repaint passes through its steps.
struct DISPINFO {
    int32_t method;
    int32_t options[8];
    int32_t scale_to_gray;
    int32_t grey8;
    int32_t mono;
    int32_t palette;
    int32_t reserved1;
    int32_t invert1;
    int32_t reserved2[2];
    int32_t band;
    int32_t width;
    int32_t height;
    char log_name[32];
    ViewInfo* view;
    Scale* scale;
    int32_t dec_src[4];
    int32_t dec_dst[4];
};

// A page image item of the current page, as the document lists them in drawing order.
struct REPAINT_ITEM {
    IMAGE_POINTER* image = nullptr;
    bool visible = true;
    bool foreground = false;  // the image item named "Foreground"
    uint32_t color = 0;
};

// The print area: its image rectangle (image pixels), the margins and the printer's page size.
struct REPAINT_PRINT_AREA {
    PLIX_RECT imageRect{0, 0, 0, 0};
    PLIX_RECT margins{0, 0, 0, 0};
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
};

// What the engine needs of its page view and the view's document.
class IRepaintHost {
public:
    virtual ~IRepaintHost() = default;

    // The current page's image; null when there is no document, no current page or no image.
    virtual IMAGE_POINTER* GetPageImage() = 0;
    virtual ViewInfo* GetViewInfo() = 0;
    virtual Scale* GetScale() = 0;
    virtual int GetRotation() = 0;
    // Applies the zoom again unturned, keeping zoom and centre (JPEG and bitmap pages are never turned).
    virtual void SetZoomKeepingCentre(int /*rotation*/) {}
    virtual CImageStorage* GetStorage() = 0;

    // Page image items in drawing order; the count of all image items of the page.
    virtual std::vector<REPAINT_ITEM> GetImageItems() = 0;
    virtual int CountImageItems() { return static_cast<int>(GetImageItems().size()); }
    virtual bool ShowHiddenItems() { return false; }

    // Colours (colour words): the page's own, when it uses them, else the document's defaults.
    virtual bool UsesPageColors() { return false; }
    virtual uint32_t PageForeground() { return 0; }
    virtual uint32_t PageBackground() { return 0xffffff; }
    virtual uint32_t DefaultForeground() { return 0; }
    virtual uint32_t DefaultBackground() { return 0xffffff; }

    virtual bool ScaleToGray() { return false; }
    // The document's display palette entries, or null when it holds none.
    virtual const uint8_t* PaletteEntries() { return nullptr; }
    virtual PLIX_POINT ClientSize() = 0;
    // Image pixels to window pixels (the view's display mapper).
    virtual PLIX_POINT ImageToWindow(PLIX_POINT p) = 0;

    // Printing: the print area, and the print progress dialog's cancel test.
    virtual bool GetPrintArea(REPAINT_PRINT_AREA& /*area*/) { return false; }
    virtual bool PrintCancelled() { return false; }

    // The document's reductions flag (a complete repaint sets it, making a reduction clears it).
    virtual bool GetReductionsFlag() = 0;
    virtual void SetReductionsFlag(bool on) = 0;
    // The window still has part of itself waiting to be painted.
    virtual bool HasPendingUpdate() { return false; }
};

// The device context of one paint: the screen, the print preview or the printer.
class IRepaintDevice {
public:
    virtual ~IRepaintDevice() = default;
    virtual bool IsPrinting() const = 0;
    // The clip box in logical coordinates (page display coordinates when the page is scrolled).
    virtual PLIX_RECT GetClipBox() const = 0;
    virtual PLIX_POINT GetViewportOrigin() const { return PLIX_POINT{0, 0}; }
    virtual void FillRect(const PLIX_RECT& rect, uint32_t color) = 0;
    // The whole band at (x, y), logical coordinates.
    virtual void SetDIBitsToDevice(int32_t x, int32_t y, const void* dib) = 0;
    // The whole band stretched into the rectangle (printer).
    virtual void StretchDIBits(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/,
                               const void* /*dib*/) {}
    // One run drawn by a line (the magnifier's path with a device context).
    virtual void DrawLine(int32_t /*x0*/, int32_t /*y0*/, int32_t /*x1*/, int32_t /*y1*/,
                          uint32_t /*color*/) {}
};

constexpr int REPAINT_BAND = 1024;

// Scale to grey through the run edges at every factor (1:2 and 1:4 too), every run walked with all its
// tests: the plainer counting the faster ones are checked against (the pixels must be the same).
void SetGrayReferencePath(bool on);
// Lets the grey rows use the processor's byte shuffles where it has them (the default); off, they take the
// portable writer, which must paint the same pixels.
void SetGrayByteShuffles(bool allowed);
// Lets the image items of a 24-bit band be marked on the threads together and written into the band in one
// pass (the default); off, each item is marked and written on its own, which must paint the same pixels.
void SetItemMasksTogether(bool on);

class CRepaint {
public:
    CRepaint(IRepaintHost* view, CImageStorage* storage);
    ~CRepaint();
    CRepaint(const CRepaint&) = delete;
    CRepaint& operator=(const CRepaint&) = delete;

    void FreeBuffers();
    void Repaint(IRepaintDevice& dc);

    int paint_rect(IRepaintDevice* dc, void* dib, DISPINFO* di, PLIX_RECT band);
    int RenderImage(IRepaintDevice* dc, void* dib, DISPINFO* di, uint32_t foreground, uint32_t background,
                    IMAGE_POINTER* image, int32_t X, int32_t Y, PLIX_RECT rect);
    int RenderImageNoGray(IRepaintDevice* dc, void* dib, DISPINFO* di, uint32_t foreground,
                          uint32_t background, IMAGE_POINTER* image, int32_t X, int32_t Y, PLIX_RECT rect);
    int RenderMonoRuns(LINE_IMAGE* image, uint32_t color, IRepaintDevice* dc, void* dib, DISPINFO* di,
                       int octave, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t X, int32_t Y,
                       PLIX_RECT rect);
    int RenderScaleToGray(LINE_IMAGE* image, void* dib, DISPINFO* di, int octave, int32_t x0, int32_t y0,
                          int32_t x1, int32_t y1, int32_t X, int32_t Y, PLIX_RECT rect);
    int PrepareGrayTables(int span, int n, int levels, double factor, uint32_t background,
                          uint32_t foreground);

    uint32_t GetForegroundColor(const DISPINFO* di);
    uint32_t GetBackgroundColor(const DISPINFO* di);
    uint32_t GetContrastColor(const DISPINFO* di);

    // The page view sets it from "Skew for Scale to Gray".
    // A new multiplier makes the grey ramp again at the next grey rendering.
    void SetRampMultiplier(double m) {
        m = m < 0 ? 0 : m;
        if (m != m_rampMultiplier) m_lastLevels = 0;
        m_rampMultiplier = m;
    }
    double RampMultiplier() const { return m_rampMultiplier; }
    // The grey renderer's tables, for the view's tests and diagnostics.
    const int32_t* Positions() const { return m_positions.data(); }
    const int32_t* Widths() const { return m_widths.data(); }
    const uint8_t* Ramp() const { return m_ramp.data(); }
    int Gray() const { return m_gray; }

    CDibSectionPainter& Painter() { return m_painter; }

private:
    struct MaskJob;

    void MakeReductions(IMAGE_POINTER* image, int octave, bool needFlag);
    void Trace(const DISPINFO* di, const char* text);
    int DecodeArea(IMAGE_POINTER* image, DISPINFO* di, PLIX_RECT area, bool printing);
    void CopyDecoded(IMAGE_POINTER* image, void* dib, DISPINFO* di, PLIX_RECT band);
    int64_t ImageToDisplayLimit(const Scale& sc, int octave, int64_t v) const;
    // RenderMonoRuns for a 24-bit band: the black runs marked band line by band line in a mask (columns of a
    // turned band), then written into the band row by row.
    int RenderMaskedLines(LINE_IMAGE* image, uint32_t color, const DIB_VIEW& band, int32_t x0, int32_t y0,
                          int32_t x1, int32_t y1, int s, int64_t m, int64_t firstRow, int64_t lastRow,
                          int32_t line0, int32_t step, int32_t count, int64_t offset, int64_t spanStart,
                          int64_t spanLimit, int64_t C, bool flip, bool turned);
    // Marks the masks of the jobs waiting, all on the threads at once, and writes them into the band.
    int RunMaskJobs(const DIB_VIEW& band);

    IRepaintHost* m_pView;
    CDibSectionPainter m_painter;
    int32_t m_gray = 0;

    // Scale-to-gray state; the tables grow and are reused between lines, images and repaints.
    std::vector<uint16_t> m_runs;
    std::vector<uint32_t> m_coverage;
    std::vector<int32_t> m_positions;
    std::vector<int32_t> m_widths;
    std::vector<uint8_t> m_ramp;
    double m_lastFactor = 0;
    int32_t m_lastLevels = 0;
    uint32_t m_lastBackground = 0;
    uint32_t m_lastForeground = 0;
    int32_t m_builtPixels = -1;
    int32_t m_runsCapacity = 0;
    int32_t m_tableCapacity = 0;
    int32_t m_rampCapacity = 0;
    double m_rampMultiplier = 1.0;

    CImageStorage* m_pStorage;
    CCrunch m_crunch;
    CPlix m_plix;
    std::vector<uint16_t> m_sourceRuns;
    std::vector<int32_t> m_displayRuns;
    // The masks of the image items of a band, kept for the next band; the first m_jobsWaiting wait for
    // RunMaskJobs. While m_deferMasks is on, RenderMaskedLines only adds its job.
    std::vector<std::unique_ptr<MaskJob>> m_jobs;
    size_t m_jobsWaiting = 0;
    bool m_deferMasks = false;
    bool m_printing = false;
};
