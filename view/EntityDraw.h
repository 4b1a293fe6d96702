#pragma once

// Drawing a page's markup through a device context: layers in their order, entities with their rules
// (hidden layers, banner, hotspots on paper, hidden objects, the selection, tags), and every block kind by
// its drawing mode. The same functions draw on the view, on a page image and on paper; what they need of
// the view comes through CDrawHost, so a test can give fixed answers and record the calls.

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "model/library/Vector3.h"
#include "platform/base/String.h"
#include "platform/ui/Types.h"

class CArcBlock;
class CArrowBlock;
class CAttachmentBlock;
class CDC;
class CEntity;
class CEntityBlock;
class CImageBlock;
class CLayer;
class CPageNode;
class CPointListBlock;
class CTextBlock;
class CTW2Doc1;
class CTW2View1;

// The font a text block asks for, in device units (negative height: a character height).
struct CFontSpec {
    int height = 0, width = 0, escapement = 0, weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    std::string face = "Arial";
};

// Measures text for the layout. The view measures with the screen's fonts; tests fix the advances.
class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    virtual int TextWidth(const CFontSpec& font, const std::string& text) = 0;
};
ITextMetrics& ScreenTextMetrics();

// What the entity drawing reads of the view: the mapping, its flags and colours.
class CDrawHost {
public:
    virtual ~CDrawHost() = default;
    // Page point to device pixels of the current output.
    virtual CPoint PageToWindow(const CVector3& point) const = 0;
    virtual CVector3 WindowToPage(CPoint point) const = 0;
    // Page units per device pixel of the current output.
    virtual double OutputScale() const = 0;
    // Image pixels to display pixels at the current zoom, and back.
    virtual int ScaleToDisplay(int imagePixels) const = 0;
    virtual double ScaleToImage(double displayPixels) const = 0;
    virtual CTW2Doc1* Document() const { return nullptr; }
    // The page being drawn; its scale and resolution size pens and arcs.
    virtual CPageNode* CurrentPage() const = 0;
    // The view's client rectangle, window coordinates.
    virtual CRect ClientRect() const = 0;
    virtual ITextMetrics& Metrics() { return ScreenTextMetrics(); }
    // The view the library's block hooks are called with; null when the host is not a view.
    virtual CTW2View1* View() const { return nullptr; }
    // The window area the output shows, when drawing outside it can be left out (the screen); false when
    // everything is drawn (paper, page images).
    virtual bool VisibleRect(CRect&) const { return false; }
    // The label of one segment of an entity whose segment lengths are shown: the length, scaled by the
    // entity's own scale when the page does not measure with its scale only, in the view's quantity format;
    // on a page in feet and inches as feet, inches and sixteenths, as every length readout.
    virtual CString SegmentLabel(double length, const CEntity* entity) const;
    // The text of counting symbol n (1-based) of the application's list; false without one.
    virtual bool CountingSymbolText(int /*n*/, std::string& /*text*/) const { return false; }
    virtual bool IsSelected(const CEntity* entity) const;
    virtual bool IsHidden(const CEntity* entity) const;

    // Colours.
    COLORREF background = 0xFFFFFF;    // "General Options"/"Background Color"
    COLORREF selectionColor = 0x9F00;  // "Annotation"/"Object Selection Color"
    COLORREF pageForeground = 0;       // the current page's colours, for the faded look
    COLORREF pageBackground = 0xFFFFFF;
    COLORREF defaultHotspotColor = 0xFFFF00;  // "Hotspot Options"/"Color 7"
    COLORREF tagColor = 0;
    // Flags and settings.
    bool printHotspots = true;    // "Printing"/"Print Hotspots"
    bool bannerVisible = true;    // "Banner"/"Visible"
    bool showLayerInTags = true;  // "Info Window"/"Show Layer"
    bool tagDrawing = false;      // raised while tags are drawn
    bool skipSelected = false;    // the selection is drawn apart
    bool synchronize = false;     // the layer synchronisation pass
    bool syncLines = true;        // "Annotation"/"Synchronize"
    bool syncSymbols = true;      // "Symbols"/"Sync Symb"
    bool showSegmentLengths = false;
    bool burnIn = false;         // entities burnt into the page image
    bool showAllLayers = false;  // the document's show-all-layers switch
    bool showTransparentHotspots = false;
    bool previewMode = false;               // display mode 2, the reduced preview
    bool hasPageImage = true;               // texts need the current page's image
    int rotation = 0;                       // the page's display rotation
    double fluffRadius = 0.25;              // "MarkUp Tools"/"Cloud Fluff Radius"
    int defaultTextHeight = 20;             // the document's default text height (image pixels)
    double scaledPageWidth = 0;             // the page's width in page units, turned as shown
    std::string quantityFormat = "%0.5lf";  // "Info Window"/"Precision" decimals
    int screenDpiY = 96;                    // the view window's, against a printer's
};

// Whether window points (with a margin for pens and labels) can reach the visible area.
bool MayShow(const CDrawHost& host, const std::vector<CPoint>& points, int margin);

// The faded colour of hidden objects: per channel the whole part of 0.15 foreground + 0.85 background.
COLORREF FadedColor(COLORREF foreground, COLORREF background);

// --- layers and entities
void InstallBlockDrawHooks();
void DrawPageLayers(CPageNode* page, CDC* dc, CDrawHost& host);
void DrawLayerEntities(CLayer* layer, CDC* dc, CDrawHost& host);
// The synchronisation pass without painting: every entity of a drawn layer takes the layer's attributes
// by the rules the drawing follows while host.synchronize is set (hidden layers, locked layers, hotspots
// and attachments are left alone).
void SynchronizeLayerEntities(CLayer* layer, CDrawHost& host);
void DrawEntity(CEntity* entity, CDC* dc, CDrawHost& host, int mode);
void DrawBlock(CEntityBlock& block, CDC* dc, CDrawHost& host);
void DrawEntityTag(CEntityBlock& block, const CString& label, CDrawHost& host, CDC* dc, int mode);
CRect GetEntityWindowBounds(CEntity* entity, CDrawHost& host);

// --- handles (window coordinates)
// The handle nearest to p in page units, skipping index skip (skip 0 leaves out handle 0 as well), when it
// lies within the trap radius of p on the window or the edited entity is hit at p; -1 otherwise.
int FindNearestHandleIn(const std::vector<CVector3>& handles, const CVector3& p, int skip,
                        const std::function<CPoint(const CVector3&)>& toWindow, int trapRadiusSquared,
                        const std::function<bool(CPoint)>& editedEntityHit);
// Whether p lies within four window pixels (|dx| + |dy|) of the last point of a point list.
bool IsNearLastPoint(const CPointListBlock* block, const CVector3& p,
                     const std::function<CPoint(const CVector3&)>& toWindow);
void DrawHandleShape(CDC* dc, int x, int y, COLORREF pen, int penWidth, int size, int shape, bool filled,
                     COLORREF fill, bool xorMode);

// --- point lists and arrows
void DrawPointListBlock(CPointListBlock& block, CDC* dc, CDrawHost& host);
void DrawArrowBlock(CArrowBlock& block, CDC* dc, CDrawHost& host);
void DrawPointListShape(const CPointListBlock& block, const std::vector<CPoint>& points, CDC* dc,
                        CDrawHost& host);
// The length labels beside the segments of a point list, upright, off the line by half its width.
void DrawSegmentLengths(const CPointListBlock& block, CDC* dc, CDrawHost& host, const CEntity* entity);
// Pen width in device pixels for the block's width word, by the rules of the markup's line widths.
int PointListPenWidth(const CPointListBlock& block, CDrawHost& host);

int PackArrowStyle(int head, int shaft, int width, int multiSegment, int filled, int flag29, int flag28);
inline int ArrowStyleHeadCode(int s) {
    return s & 0xF;
}
inline double ArrowStyleHeadWidth(int s) {
    return ((s & 0xF) + 1) / 8.0;
}
inline int ArrowStyleShaftCode(int s) {
    return (s >> 4) & 0xF;
}
inline double ArrowStyleShaftWidth(int s) {
    return ((s >> 4) & 0xF) / 16.0;
}
inline int ArrowStyleValue(int s) {
    return (s >> 16) & 0xFFF;
}
inline bool IsHighBitSet(int s) {
    return s < 0;
}
inline bool ArrowStyleBit30(int s) {
    return (s & 0x40000000) != 0;
}
void BuildArrowOutline(CPointListBlock& outline, const CVector3& tip, const CVector3& tail, int style,
                       double size);
// One head triangle in window pixels: tip, two base corners, tip.
std::vector<CPoint> BuildArrowHead(const CArrowBlock& block, CDrawHost& host, int a, int b);

// --- text
// Replaces the text macros (%DATE%, %PAGE% and the others) of a text by their values for the current
// document. The macros come with the markup authoring, which installs its expansion here; until then a
// text is shown as it is stored.
using TextMacroExpander = std::string (*)(const std::string& text);
void SetTextMacroExpander(TextMacroExpander expander);

// The lines of an overlay or stamp text, each with its macros expanded.
class CTextLines {
public:
    explicit CTextLines(CString text) : m_text(std::move(text)) {}
    virtual ~CTextLines() = default;
    int GetLineCount() const;
    CString GetLines(int index, int lineCount) const;

private:
    CString m_text;
};
std::string GetTextLine(const std::string& text, int n);
// Device font height and width of a text block (height 0: no text is drawn).
int TextFontHeight(const CTextBlock& block, CDrawHost& host, bool forDrawing, bool printing, double h);
int TextFontWidth(const CTextBlock& block, CDrawHost& host, bool printing);
void LayOutTextEntity(CTextBlock& block, CDrawHost& host);
void DrawEntityText(CTextBlock& block, CDC* dc, CDrawHost& host);

// A font a printer offers: its face and its pitch-and-family byte (bits 0-1 pitch: 1 fixed, 2 variable;
// bits 4-7 family: 0x10 roman, 0x20 swiss, 0x30 modern).
struct CPrinterFont {
    std::string face;
    unsigned char pitchAndFamily = 0;
};
// The fonts a printing device context offers, each handed to the callback until it answers false. A
// printer here draws with the fonts installed for the program (none of its own are asked for), so those are
// its fonts.
void EnumPrinterFonts(CDC* dc, const std::function<bool(const CPrinterFont&)>& callback);
// The enumeration's callback for a text: the face named exactly as the block's gives the block its byte
// and ends the enumeration.
bool MatchPrinterFontProc(const CPrinterFont& font, CTextBlock& block);
void EraseTextFrame(CTextBlock& block, CDC* dc, CDrawHost& host);

// --- arcs
// Angular step for a radius; the page scale enters as the tolerance's unit.
double ArcStepAngle(double radius, double tolerance, double pageScale);
int ArcToPolylineWithCount(const CArcBlock& arc, CPointListBlock& list, double pageScale, int count);
int ArcParamsToPolyline(CPointListBlock& list, double pageScale, const CVector3& centre, double radius,
                        double start, double end, double tolerance);
void DrawArcBlock(CArcBlock& block, CDC* dc, CDrawHost& host);
bool SetArcFromThreePoints(CArcBlock& arc, const CVector3& p1, const CVector3& p2, const CVector3& p3);
void BuildRegularPolygon(CPointListBlock& list, const CVector3& centre, const CVector3& point, double radius,
                         int n, bool flatBottom);

// --- clouds
bool CircleIntersection(const CVector3& a, double ra, const CVector3& b, double rb, CVector3& p, CVector3& q);
// Writes the scallops around a closed outline into the border; returns its point count. The scallop
// radius comes from the mean segment length L.
int BuildCloudOutline(const std::vector<CVector3>& outline, CPointListBlock& border,
                      const std::function<double(double L)>& radiusFor, double pageScale,
                      bool mergeShortEdges);
int UpdateEntityBorder(CEntity* entity, double fluffRadius, CDrawHost& host, bool create, bool remove,
                       int style);
int SetEntityLineStyle(CEntity* entity, double fluffRadius, CDrawHost& host, int style);

// --- images, markers, attachments, dates
void DrawImageBlock(CImageBlock& block, CDC* dc, CDrawHost& host);
// Loads the block's picture (a ".dso" seal through the signature object reader, any other file as an
// image); true when the block now holds one. A failed file is tried again only once its name changes.
bool LoadImageBlockPicture(CImageBlock& block, CTW2Doc1* doc);
int GetPictureWidth(const CImageBlock& block);
int GetPictureHeight(const CImageBlock& block);
// The picture turned by the angle (radians) about its corner, nearest pixel, the rest in the fill
// colour; rows count from the bottom as in a device-independent bitmap. Null image when it cannot be made.
QImage RotateDib(const QImage& image, double angle, QRgb fill);
void DrawPointMarker(const CPointListBlock& block, int x, int y, CDC* dc, CDrawHost& host);
void DrawAttachmentBlock(CAttachmentBlock& block, CDC* dc, CDrawHost& host);
CString FormatStampDate(long long time);
// -1 when the text is not a stamp "%m/%d/%y, %H:%M".
long long ParseStampDate(const CString& text);
