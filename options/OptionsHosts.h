#pragma once

// What the options pages change beyond the settings. The program implements these for its current view,
// document and main frame; each page stores its settings itself and calls its host only for the live
// values, so a page works the same with no document open (its host then has nothing to push into).

#include <string>

#include "platform/ui/Types.h"

class IGeneralOptionsHost {
public:
    virtual ~IGeneralOptionsHost() = default;
    virtual bool HasDocument() const = 0;
    virtual bool HasView() const = 0;
    // The view's hit tolerance class, its colour ramp dropped so that the next paint takes the colours.
    virtual void SetTrapRadius(int sizeClass) = 0;
    // The document's tool 16 takes its cursor again (the cursor shows the selection radius).
    virtual void RefreshToolCursor() = 0;
    virtual void SetAllowDuplicatePageRefs(bool on) = 0;
    virtual void SetEscToNavTool(bool on) = 0;
    virtual void SetClickRename(bool on) = 0;
    virtual bool IsReloadLastDocument() const = 0;
    virtual void SetReloadLastDocument(bool on) = 0;
    // The picture behind the document windows: its file and the display mode 0, 1 or 2.
    virtual void SetBackgroundImage(const std::string& file, int mode) = 0;
    // The document's colours (0 and 0xFFFFFF without a document).
    virtual void GetDocumentColors(COLORREF& foreground, COLORREF& background) const = 0;
    // The document's colours and the view's background.
    virtual void SetDocumentColors(COLORREF foreground, COLORREF background) = 0;
    virtual void SetMeasure(int colour, int width) = 0;
    virtual void SetSelectionColor(COLORREF colour) = 0;
    virtual void ArmSaveReminder() = 0;
    virtual void SetHistoryLength(int pages) = 0;
    virtual void RepaintView() = 0;
};

// The bars the Screen page shows and hides, by their "Toolbar Visibility" key ("PageBar", "InfoBar",
// "StatusBar", "ScrollBars" for the others).
class IScreenOptionsHost {
public:
    virtual ~IScreenOptionsHost() = default;
    virtual bool HasDocument() const = 0;
    virtual bool HasView() const = 0;
    virtual bool IsBarVisible(const char* key) const = 0;
    virtual void ShowBar(const char* key, bool show) = 0;
    // Preview state of the document with the view in preview mode: only the preview bar, the status bar
    // and the page bar show.
    virtual bool InPreview() const = 0;
    virtual void ShowPreviewBars() = 0;
    virtual void ReapplyToolbarVisibility() = 0;
    virtual bool GetScrollBars() const = 0;
    virtual void SetScrollBars(bool on) = 0;  // the view's scale and scroll ranges follow
    // The view's and document's switches, read back from the settings the page has just written.
    virtual void TakeScreenSettings() = 0;
    virtual void RepaintView() = 0;
    // The zoom range of the shown page recomputed and the current zoom set again.
    virtual void RefreshZoomRange() = 0;
    virtual bool IsViewMaximized() const = 0;
    // Where the docking bars stand: docked at the side ("PageBar": left or right, "InfoBar": top or
    // bottom) with their width or height, or floating with their rectangle.
    struct BarPlace {
        bool visible = false;
        bool docked = false;
        int extent = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    virtual BarPlace GetBarPlace(const char* key) const = 0;
    virtual void RepaintFrame() = 0;
};

// What the MarkUp page changes in the view and document, and the arrow word's packing the drawing code
// owns.
class IMarkUpOptionsHost {
public:
    virtual ~IMarkUpOptionsHost() = default;
    virtual bool HasView() const = 0;
    virtual bool HasDocument() const = 0;
    virtual int ViewDeviceWidth() const = 0;              // 0 without a view
    virtual void RefreshTextToolCursor() = 0;             // the document's tool 24 takes its cursor again
    virtual void SetCloudFluffRadius(double radius) = 0;  // the markup borders are recomputed
    virtual int PackArrowStyle(int head, int shaft, int width, bool multiVertex, bool filled) const = 0;
};

// What the Hotspots page changes in the view.
class IHotspotOptionsHost {
public:
    virtual ~IHotspotOptionsHost() = default;
    virtual bool HasView() const = 0;
    virtual void SetShowTransparentHotspots(bool on) = 0;
    virtual void RepaintView() = 0;
};

// What the Information Window and Magnifier pages change in the view and the information pane.
class IInfoOptionsHost {
public:
    virtual ~IInfoOptionsHost() = default;
    virtual bool HasView() const = 0;
    virtual bool HasDocument() const = 0;
    virtual void SetInfoColumnsResizable(bool on) = 0;
    // The view takes the stored precision and switches and fills the information window again.
    virtual void RefreshInfoWindow() = 0;
    virtual bool GetQuickMagnifier() const = 0;
    virtual void SetQuickMagnifier(bool on) = 0;
    virtual void SetMagnifier(double magnification, int windowSize) = 0;
    virtual void SetCursorType(int type) = 0;
};

// What the Image page changes in the document, the view and the frame.
class IImageOptionsHost {
public:
    virtual ~IImageOptionsHost() = default;
    virtual bool HasView() const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetScaleToGray(bool on) = 0;
    virtual void SetSkew(int position) = 0;  // the view's skew and its engine's grey ramp
    virtual void SetDocumentColors(COLORREF foreground, COLORREF background) = 0;
    virtual void SetConversion(int choice) = 0;
    virtual void RepaintView() = 0;
};

// What the TakeOff page reads from and changes in the view.
class ITakeOffOptionsHost {
public:
    virtual ~ITakeOffOptionsHost() = default;
    struct Attributes {
        int lineColor = 0, fillColor = 0xDFFFFF, lineStyle = 0;
        double thickness = 0.0;
        bool fill = false;
    };
    virtual bool HasView() const = 0;
    virtual Attributes CurrentAttributes() = 0;
    // The view's settings writer, with the ten values.
    virtual void SaveAnnotationSettings(const Attributes& a, int arrows, double arrowSize, int sides,
                                        double polygonSize, bool horizontal) = 0;
    // The view takes the switches just stored; repaints when the segment lengths switch changed.
    virtual void TakeEditingSwitches(bool repaint) = 0;
    virtual bool GetShowSegmentLengths() const = 0;
    virtual void RefreshInfoWindow() = 0;
};
