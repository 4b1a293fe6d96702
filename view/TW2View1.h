#pragma once

// The page view: the one view of an open document. It shows the document's current page at the page's
// zoom and rotation, painted by the repaint engine into the view's own bitmap, with the markup drawn over
// it, and converts between window pixels, image pixels and page points.

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/render/DisplaySettings.h"
#include "imaging/render/Repaint.h"
#include "markup/NoteEditorDlg.h"
#include "measure/FindNotes.h"
#include "measure/Takeoff.h"
#include "model/document/DocumentHost.h"
#include "model/library/Vector3.h"
#include "platform/base/String.h"
#include "platform/ui/View.h"
#include "view/DisplayMapper.h"
#include "view/MouseState.h"
#include "view/TrackRect.h"

class CDC;
class CDrawHost;
class CViewDrawHost;
class CPageNode;
class CLayer;
class CEntityBlock;
class CEntity;
class CPageViewData;
class CTW2Doc1;
class CTW2View1;
class QPainter;
class CCalibrationDlg;
class CImageBlock;
class CChooseMapDlg;
class CDefineHotspotJumpZoomDlg;

// The view's display colours (palette-relative colour words), loaded once per view from "tw.ini"; the
// document's "Invert" option chooses the inverted set.
struct CViewColors {
    VIEW_COLOR_SET set;
    bool inverted = false;
};

// The display engine parts the view owns, each made with the view. The drag tracker belongs to the mouse
// tools and joins the container when they are built.
class CViewEngine {
public:
    explicit CViewEngine(CTW2View1* view);
    ~CViewEngine();
    CViewEngine(const CViewEngine&) = delete;
    CViewEngine& operator=(const CViewEngine&) = delete;

    CRepaint* GetRepaint() const { return m_pRepaint.get(); }
    // The repaint engine works on the document's image storage: made again when the storage changes.
    CRepaint* GetRepaint(CImageStorage* storage);
    CDisplayMapper* GetMapper() const { return m_pMapper.get(); }
    CViewColors* GetColors() const { return m_pColors.get(); }

private:
    // Freed in this order: repaint engine, mapper, colours.
    std::unique_ptr<CRepaint> m_pRepaint;
    std::unique_ptr<CDisplayMapper> m_pMapper;
    std::unique_ptr<CViewColors> m_pColors;
    CTW2View1* m_pView;
    CImageStorage* m_pStorage = nullptr;
};

// The view's settings, read by the constructor (first group) and the initial update (second group).
struct CViewSettings {
    double cloudFluffRadius = 0.25;
    int cursorType = 0, cursorHeight = 15, cursorColor = 255;
    bool mouseWheelZoom = true, synchronize = true, syncSymbols = true;
    int trapRadius = 1;
    bool showTransparentHotspots = false;
    int printHotspots = 1;
    int precision = 5;
    CString quantityFormat;

    int globalZoomState = 0;
    bool showSegmentLengths = false;
    int angleLock = 0;
    bool rclickSelectTool = false;
    double screenSkew = 0.5;      // the options page's copy of "Skew for Scale to Gray"
    double grayRampFactor = 1.2;  // the repaint engine's grey ramp
    bool combinePageAndScroll = true, oldMouseBehavior = true, surveyNotation = true;
    int measureColor = 255, measureWidth = 0;
    double magnification = 0.15;
    int magnifierWindowSize = 200;
    bool magnifierEnabled = true;

    COLORREF backgroundColor = 0xFFFFFF;
    COLORREF selectionColor = 0x9F00;
    int escToNavTool = 0;
    int previewWatermark = 1;

    void ReadFirstGroup();
    void ReadSecondGroup();
    void ReadColors();
};

// The text the view shows in place of a page that cannot be shown (the first that applies). Empty when
// the page is an image page whose file exists and no diagnostic applies.
struct CPageDiagnostic {
    CString overlay;  // drawn centred over the page colour
    CString topLeft;  // drawn at (20, 20)
    CString pdfText;  // a PDF page too big to render: three lines at (20, 20), before the reason
    bool fillGrey = false;
    bool stopAfterOverlay = false;  // folders and external documents
};
CPageDiagnostic DiagnosePage(CTW2Doc1* doc, CPageNode* page, int displayMode, bool pdfRenderFailed);

// The page number of a reference "file;PG<n>", the reference cut to the file; -1 (text unchanged) when it
// has no ";PG" after its fourth character.
int SplitPageNumber(CString& reference);
// The hit tolerance of a size class in window pixels: "General Options"/"TrapRadius%d", by default 3, 5, 7
// and 11 for the classes 0 to 3 and the class itself for any other.
int TrapRadiusForClass(int sizeClass);

// A mark the view draws over the page on every paint until it is drawn again: handles, rubber bands and
// the outlines of an entity being dragged. Inverting marks come and go as the same mark is drawn twice.
struct COverlayItem {
    enum Kind : int {
        kHandle = 1,
        kXorLine = 2,
        kXorPolyline = 3,
        kEntity = 4,
        kHotspotRect = 5,
        kEllipse = 6,
        kHotspotFinal = 7,
        kReadout = 8
    };
    COverlayItem(int k, std::vector<int> v, CEntity* e, bool inv, CString t = CString())
        : kind(k), values(std::move(v)), entity(e), inverting(inv), text(std::move(t)) {}
    int kind = 0;
    std::vector<int> values;  // the drawing's arguments, window coordinates
    CEntity* entity = nullptr;
    bool inverting = true;
    CString text;  // a readout's
    bool operator==(const COverlayItem& o) const {
        return kind == o.kind && values == o.values && entity == o.entity && inverting == o.inverting &&
               text == o.text;
    }
};

class CTW2View1 : public CScrollView,
                  public IDocumentView,
                  public IRepaintHost,
                  public IDisplayMapperHost,
                  public INoteWindowHost {
    Q_OBJECT
public:
    CTW2View1();
    ~CTW2View1() override;
    // The document template's view factory.
    static CView* CreateObject();

    CTW2Doc1* GetDocument() const;

    // --- display mode
    int GetDisplayMode() const override { return m_nDisplayMode; }
    bool SetDisplayMode(int mode) override;

    // --- framework
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint) override;
    // A screen reader hears the title of the page shown (empty while none is).
    void UpdateAccessibleName();
    void OnDraw(CDC* dc) override;
    // The show-page message: shows the page, with a history entry when asked.
    int OnShowPage(bool addToHistory, CPageNode* page);
    // The page the view opens on: the current page when its file was found at the last check, else the
    // first page in document order whose file was found, else the current page.
    static CPageNode* ChooseFirstPage(CTW2Doc1* doc);
    // The text a page is listed under in the history: its display title, else "Page %d".
    static CString HistoryEntryText(CTW2Doc1* doc, CPageNode* page);
    // Bookmarks the pages a plan-ordering text "BOOKMARK~k~k..." names (k 1-based, in document order) and
    // marks them ordered; numbers outside the document are skipped. Returns the number of pages marked.
    static int MarkOrderingBookmarks(CTW2Doc1* doc, const CString& text);
    // What a remote document of preview images tells at its first display.
    static const char* const kPreviewIntroduction;
    // The print run (TW2ViewPrint.cpp): with the Print dialog (or the unattended print waiting in its
    // place), or the current page once; FALSE when nothing was printed.
    BOOL PrintDocument(int withDialog);
    // The print layout commands (TW2ViewPrintLayout.cpp): the current page's print area rebuilt (the
    // printed part opened to the paper, then cut to the page) and repainted unless Ctrl is held.
    void UpdatePrintArea();
    void OnShowPrintArea();
    // "Edit Banner Attributes" from the banner options page: the current page's banner in the entity
    // editor, the print extents shown first; its font and attributes then go to every other page's banner.
    void EditBannerAttributes();
    void SetPrintOrientation(int orientation);  // 1 portrait, 2 landscape
    void OnFitPageToPrinter();
    void StartPrintAreaTool(int tool);
    void RegisterPrintLayoutCommands();
    // File > Tiled Printing: the dialog, and the tiles (page units from the image's top left, y down)
    // printed one job each; the page's print area, print scale and orientation are put back afterwards.
    void OnTiledPrinting();
    // File > Print Thumbnails: several pages to a sheet, all sheets one job.
    void OnPrintThumbnails();
    bool PrintTiles(const std::vector<QRectF>& tiles, double printScale, int orientation);
    void EnsurePrintArea(CPageNode* page);
    // One page on the run's device, as its own job (copies of it with it); false ends the run.
    bool PrintPageOnDevice(CPageNode* page, int copies, double scale, bool unattended,
                           double unattendedScale);
    // The size handler: links the document at the first size, then follows the client size.
    void OnSize(int cx, int cy);
    // Focus makes this the document's view and the main frame's current one, with the document's panes.
    void OnSetFocus();
    // Becoming the active document window does what the focus does, so the panes never wait for a click.
    void OnActivateView(bool activate) override {
        if (activate) OnSetFocus();
    }

    // --- coordinates (window points are client points plus the positive scroll offsets)
    CDisplayMapper* GetMapper() const { return m_pEngine->GetMapper(); }
    CPoint PageToWindow(const CVector3& point) const;
    CVector3 WindowToPage(int wx, int wy) const;
    CVector3 ImageToPage(int ix, int iy, bool turn) const;
    bool PageRectToWindow(const CVector3& point, CPoint& window) override;
    CPoint PageRectToWindow(const CVector3& point, bool turn) const;
    CVector3 AdjustPointForRotation(const CVector3& point) const;
    double GetOutputScale(int mode);
    // The corner of a print-area rectangle kept in the print area's proportions.
    CPoint FormatCoordinateReadout(int x, int y, int ax, int ay);
    bool IsPageLargerThanWindow() const override;
    CPoint CenterRectOnCursor(int left, int top, int right, int bottom) const;
    // The XOR pen colour, searched once per view on a palette display.
    uint32_t GetXorPenColor();

    // --- canvas (the client size the zoom fits into)
    int GetCanvasWidth() const { return m_nCanvasWidth; }
    int GetCanvasHeight() const { return m_nCanvasHeight; }
    CSize GetScrollClientSize() const override {
        return m_nCanvasWidth > 0 && m_nCanvasHeight > 0 ? CSize(m_nCanvasWidth, m_nCanvasHeight)
                                                         : CScrollView::GetScrollClientSize();
    }
    void SetCanvasSize(int width, int height);

    // --- paint
    // The view's bitmap of the last paint: what the repaint engine drew, client-sized.
    const QImage& GetPageBitmap() const { return m_bitmap; }
    // The repaint engine on the document's storage; null without a document.
    CRepaint* GetRepaint();
    void RedrawEntities(CDC* dc);
    int RedrawMarkList();
    CRect GetSelectionRect(int margin, bool invalidate);
    void DrawOverlayText(CDC* dc, const CString& text, int shade, int lines, CRect rect);
    // Prints a text of several lines centred on the printed page, AND-combined so white leaves the page.
    void DrawPageStamp(const CString& text, CDC* dc, COLORREF colour, int heightCode);
    // A text height in page-image pixels as a window font height (negative: a character height).
    int ScaleTextHeight(double height);
    // The page image's width over its preview's ("pv.gp4" beside it); 5.0 without a readable preview.
    double GetPreviewRatio(CPageNode* page);
    // The measuring tools' readout at a window point: an inverting text (drawn again, it goes) or, with
    // "Cursor Type" other than 2, an opaque box shown and removed by the flag.
    void DrawCursorReadout(const CString& text, int x, int y, bool show);
    void DrawXorReadout(const CString& text, int x, int y);

    // --- markup drawing
    CDrawHost& GetDrawHost();
    // Window marks (handles, rubber bands): drawn again, an inverting mark goes away.
    void DrawHandle(int x, int y, int penColour, int penWidth, int size, int shape, bool filled,
                    int fillColour, bool xorMode);
    void DrawXorLine(int x1, int y1, int x2, int y2, int colour, int width);
    void DrawXorPolyline(const CPoint* points, int count, int colour, int width);
    // Hotspot outlines while they are dragged: the corrected corner comes back (a square keeps its shorter
    // side); final draws the hotspot's own look once, the others invert.
    CPoint DrawHotspotRect(int x1, int y1, int x2, int y2, bool square, int colourWord, int penWidth,
                           bool final);
    void DrawRepeatHotspotRect(CRect& last, int cx, int cy, bool square, int colourWord, int penWidth,
                               bool final);
    int DrawRoundHotspot(int x1, int y1, int x2, int y2, bool circle, int penWidth);
    void DrawRoundHotspotAt(int x, int y, int radius, int penWidth) {
        DrawRoundHotspot(x, y, x + radius, y, true, penWidth);
    }
    static int GetOppositeCorner(int handle) {
        return handle == 1 ? 3 : handle == 2 ? 0 : handle == 3 ? 1 : 2;
    }
    // The text tools' placement box, in window pixels from the default text size in page units.
    CSize LoadTextSizeDefaults();
    void SaveTextSizeDefaults();
    void MoveTextPlacementBox(int x, int y, bool eraseOld);
    const std::vector<COverlayItem>& GetOverlay() const { return m_overlay; }
    void ClearOverlay();
    // The page's markup is kept as painted and used again while the model, the mapping, the drawing's
    // settings and the page's pixels under it are all as they were. Off, every paint draws it afresh.
    void SetMarkupCaching(bool on);
    bool WasMarkupReused() const { return m_bMarkupReused; }
    // The drawing-tool menu's Display Tags switch; tags show while a redraw for the measuring tools runs.
    void SetDisplayTags(bool on) { m_bDisplayTags = on; }
    bool GetDisplayTags() const { return m_bDisplayTags; }
    bool IsTagDrawing() const { return m_bTagDrawing; }
    // The point-zoom tool's remembered point, and the anchor a digitising tool leaves for its rubber band.
    void SetPointZoomPoint(std::optional<CVector3> point) { m_pointZoom = point; }
    void SetRubberBandAnchor(std::optional<CVector3> point) { m_rubberAnchor = point; }
    void SetLastMousePoint(CPoint p) { m_lastMouse = p; }
    void SetTrapRadius(int sizeClass) {
        m_nTrapRadius = TrapRadiusForClass(sizeClass);
        m_nTrapRadiusSquared = m_nTrapRadius * m_nTrapRadius;
    }
    int GetTrapRadius() const { return m_nTrapRadius; }
    // The points being digitised or edited, and the entity they belong to (null while digitising).
    std::vector<CVector3>& Handles() { return m_handles; }
    void SetHandleEntity(CEntity* entity) { m_pHandleEntity = entity; }
    int FindNearestHandle(const CVector3& p, int skip);
    // An edit handle (octagon of size 4, filled, pen width 0) at handle index, and at every handle from
    // first on; a pen colour of -1 is the tool pen's.
    void DrawHandleAt(int index, int penColour, int fillColour, bool xorMode);
    void DrawHandles(int penColour, int fillColour, bool xorMode, int first);
    // True without an entity in progress; false when its newest point list has no points; else whether p
    // is within four window pixels of that list's last point.
    bool IsNearLastVertex(const CVector3& p);
    void SetToolPen(int colour, int width) { m_nToolPenColor = colour, m_nToolPenWidth = width; }

    // --- state other Parts use
    const CViewSettings& Settings() const { return m_settings; }
    // The options pages change the live copy on Apply.
    CViewSettings& EditSettings() { return m_settings; }
    int GetUpdateCount() const { return m_nUpdateCount; }
    bool IsPrinting() const { return m_bPrinting != 0; }
    void SetPrinting(bool on) { m_bPrinting = on ? 1 : 0; }
    void SetImageOutput(bool on) { m_bImageOutput = on ? 1 : 0; }
    std::vector<CVector3>& MarkList() { return m_markList; }
    double GetUnitsPerPixelX() const { return m_unitsPerPixelX; }

    // --- IDocumentView
    CView* GetWindow() override { return this; }
    void Repaint() override;
    void UpdateInfoWindow() override;
    void ShowPage(CPageNode* page) override;
    bool DrawMarkupIntoImage(bool allOnPage, QImage& picture, int left, int top) override;
    bool DrawMarkupIntoBands(bool allOnPage, std::vector<QImage>& pictures, int height,
                             const std::function<void(const QImage& band, int top)>& take) override;
    // Places the seal at the window point on the current and the selected pages and burns it into their
    // image files; a page whose image cannot be rewritten keeps it as markup and is named.
    void BurnSeal(int x, int y);
    void DrawEntity(CEntity* entity, int mode) override;
    void RedrawEntities() override { RedrawEntities(nullptr); }
    void InvalidateRect(const CRect& rect) override;
    bool HitTestEntity(CEntity* entity, CPoint point, CEntityBlock** hitBlock) override;
    bool HitTestEntityInRect(CEntity* entity, const CRect& rect) override;
    bool HitTestHotspotEntity(CEntity* entity, CPoint point) override;
    int HitTestEntityForEdit(CEntity* entity, CPoint point, int* part) override;
    std::function<int(CEntity*, int*)> EditHitTester(CPoint point) override;
    CRect GetEntityWindowBounds(CEntity* entity) override;
    CPoint WindowToImage(CPoint point) override;
    int GetInProgressEntityType() const override;
    void ArcToPolyline(const CEntity& arc, CPointListBlock& points) override;
    void JoinPointLists(CPointListBlock& target, const CPointListBlock& part) override;
    bool CalibrateFromLine(CEntity* line) override;
    void RefreshCalibration() override;
    void ClearLiveReadout() override;
    void CloseNoteWindow(CEntity* note) override;
    void ClearMeasurementStarted() override;
    void FinishPendingEntity() override;
    void CompleteDrawingInProgress() override;
    void RecordHandleDrag();
    void RefreshEntityBorder(CEntity* entity) override;
    void LeavePage() override;
    bool IsEditingInPlace() const override { return m_mouse.editedEntity != nullptr; }
    CEntity* GetEditedEntity() const override { return m_mouse.editedEntity; }
    void EndInPlaceEdit(int nextTool) override;
    void EditEntityAt(CEntity* entity, int x, int y) override;
    void DrawHandle(const CVector3& point) override;  // an edit handle at a page point
    CEntity* GetRememberedEntity() const override;
    void ForgetRememberedEntity() override;
    bool GetPrintAreaFlag() const override { return false; }
    bool HasSealChosen() const override;
    void SetUpSeal() override;
    void ApplyCursor(UINT cursorId) override;
    void RestoreCursor() override;

    // --- IRepaintHost
    IMAGE_POINTER* GetPageImage() override;
    ViewInfo* GetViewInfo() override { return &m_repaintView; }
    Scale* GetScale() override { return &m_repaintScale; }
    int GetRotation() override;
    CImageStorage* GetStorage() override;
    std::vector<REPAINT_ITEM> GetImageItems() override;
    bool UsesPageColors() override;
    uint32_t PageForeground() override;
    uint32_t PageBackground() override;
    uint32_t DefaultForeground() override;
    uint32_t DefaultBackground() override;
    // The document's display setting: its engine set-up reads it, the display options change it.
    bool ScaleToGray() override;
    PLIX_POINT ClientSize() override {
        return m_renderClient.x > 0 ? m_renderClient : PLIX_POINT{width(), height()};
    }
    PLIX_POINT ImageToWindow(PLIX_POINT p) override;
    bool GetReductionsFlag() override { return m_bReductions; }
    void SetReductionsFlag(bool on) override { m_bReductions = on; }

    // Scale-to-grey rendering of 1-bit pages, as the display options set it in the document.
    void SetScaleToGray(bool on);

    // --- navigation (zoom steps and fits, rotations, pages, scrolling, keys)
    void ZoomIn20At(int x, int y);
    void ZoomOut20At(int x, int y);
    void RefreshZoom();
    void ScrollOnePage(bool down);
    void ScrollToPositionAndRepaint(CPoint position);
    void OnKeyDown(int key, int repeat, bool autoRepeat, Qt::KeyboardModifiers modifiers);
    void OnKeyUp(int key);
    // The frame's message line as shown now.
    CString MessageLineText() const;
    // The magnifier: the pane around its point, and the keys of the tools that use it.
    void UpdateMagnifier() override;
    void SynchronizeLayers(const std::vector<CLayer*>& layers) override;
    void UpdateMagnifier(int x, int y);
    bool OnMagnifierKey(int key, int repeat);
    // Paints the pane (w by h) around the magnifier's point.
    void PaintMagnifier(CDC& dc, int w, int h);
    // The page around window point (x, y) at magnification m in a w by h area at (left, top) (centred on
    // the point when either is negative); returns the image pixel under window point (px, py) in the
    // magnified picture, (-1, -1) outside it.
    CPoint DrawMagnifiedImage(int x, int y, int left, int top, int px, int py, int w, int h, double m,
                              bool draw, CDC* dc, bool direct);
    // The same for colour pages made from a PDF: their loaded bitmap stretched around the point.
    CPoint DrawMagnifiedPdfImage(int x, int y, int left, int top, int px, int py, int w, int h, double m,
                                 bool draw, CDC* dc, bool direct);
    double GetMagnification() const { return m_settings.magnification; }
    bool IsMagnifierEnabled() const { return m_settings.magnifierEnabled; }
    CPoint GetMagnifierCentre() const { return m_magnifierCentre; }
    void SetMagnifierCentre(CPoint centre) { m_magnifierCentre = centre; }

    // The drag tracker's rectangle as an overlay of the view (window coordinates); null takes it away.
    void ShowTrackerRect(const CRect* rect);
    CTrackRect* GetTracker() const { return m_pTracker.get(); }

    // --- mouse tools (view/TW2ViewMouse.cpp, view/TW2ViewMeasure.cpp)
    void OnLButtonDown(Qt::KeyboardModifiers keys, CPoint point);
    void OnLButtonUp(Qt::KeyboardModifiers keys, CPoint point);
    void OnLButtonDblClk(Qt::KeyboardModifiers keys, CPoint point);
    void OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, CPoint point);
    void OnRButtonDown(Qt::KeyboardModifiers keys, CPoint point);
    void OnRButtonUp(Qt::KeyboardModifiers keys, CPoint point);
    // One step per 120 of wheel delta, small touchpad deltas adding up.
    void OnMouseWheel(Qt::KeyboardModifiers keys, int delta, CPoint client);
    CPoint ApplyAngleLock(int x, int y, Qt::KeyboardModifiers keys);
    void OnCtrlState(bool pressed);
    void StartPendingEntity(int tool = -1);
    CLayer* GetTargetLayer(CPageNode* page);
    void UpdateVisibleArea() override;
    const CMouseState& Mouse() const { return m_mouse; }
    // The measurement readout of the tools that digitise lines.
    CString FormatMeasurementText(const CString& prefix, double segment, double area, int mode, double total);
    CString FormatArcText(const CVector3& start, const CVector3& end, const CVector3& centre);
    CString FormatBearing(const CVector3& from, const CVector3& to, const CString& prefix, bool spaced,
                          bool azimuthOnly);
    struct AnnotationAttributes {
        int lineColor = 0, fillColor = 0xdfffff, lineStyle = 0;
        double thickness = 0.0;
        bool fill = false;
    };
    void LoadAnnotationAttributes(AnnotationAttributes& record, bool fromSettings);
    void ApplyAnnotationAttributes(const AnnotationAttributes& record, CEntityBlock* block);
    void ApplyLayerAttributes(CEntityBlock* block);
    // The look of a finished measurement where its layer leaves it at the defaults (black, thinnest).
    void UseMeasureLook(AnnotationAttributes& r) const;
    void SyncScrollBars();
    // The rectangle tools' press: the first corner, then the rectangle.
    void PlaceRectangle(Qt::KeyboardModifiers keys, int x, int y);
    void EraseShapeBand();
    // The circle, round hotspot and centre-begin-end arc tools' press.
    void PlaceArc(Qt::KeyboardModifiers keys);
    // The arrow tool: the arrow is made at the first click and its head set by the second.
    CEntity* CreateArrowEntity(const CVector3& from, const CVector3& to);
    void PlaceArrow();
    void SetArrowEnd(CEntity* arrow, const CVector3& end);
    // The shape tools of view/TW2ViewShapes.cpp.
    void PlaceThreePointArc(int x, int y);
    void PlaceEllipse(Qt::KeyboardModifiers keys, int x, int y);
    void PlacePolygon(Qt::KeyboardModifiers keys, int x, int y);
    // The click of a two-click shape: the first makes its entity (one undo step) on the target layer; false
    // without a layer. EndShapeClicks lets the shape go once it is complete.
    bool AddShapeClick(int x, int y, int kind, int blockKind);
    void EndShapeClicks(bool complete);
    void PlaceImageOverlay(Qt::KeyboardModifiers keys, int x, int y);
    void PlaceSeal();
    void PlacePointZoomMarker(int x, int y);
    // The 0-based document positions of the pages whose map outline holds the page point (x, y).
    void FindPagesContainingPoint(double x, double y, std::vector<int>& pages) const;
    CChooseMapDlg* GetChooseMapDlg() const { return m_pChooseMap; }
    void ShapeToolMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y);
    bool IsOnCurrentPage(const CEntity* entity) const;
    // The picture the image overlay tool places next (prepared by the command that chooses it).
    void SetPendingImage(std::shared_ptr<CImageBlock> image);
    // --- placing notes, texts, attachments, symbols and seals (view/TW2ViewPlace.cpp)
    // The press of tools 6, 24, 28 and 41; false for the other tools.
    bool PlaceToolButtonDown(Qt::KeyboardModifiers keys, int x, int y);
    // A note at a window point (parent empty), or a reply to the note whose title is parent.
    CEntity* AddNoteReply(int x, int y, const CString& parent);
    void PlaceTextEntity(int x, int y);
    // The text dialog on a text or labeled hotspot (edit use); Cancel leaves it as it was.
    void EditTextEntity(CEntity* entity);
    // The text attributes of the active layer, else the target layer (command 34268).
    void EditLayerTextAttributes();
    CEntity* PlaceAttachment(int x, int y);
    void SetAttachmentFile(const CString& path) { m_mouse.attachmentFile = path; }
    const CString& GetAttachmentFile() const { return m_mouse.attachmentFile; }
    // A counting symbol at a page point; with Alt its quantity is asked for.
    CEntity* PlaceSymbol(double x, double y, double z, Qt::KeyboardModifiers keys);
    // Loads a seal or overlay picture for the next placement and makes its tool current; false (and the
    // user told why) when the file cannot be used.
    bool PrepareSealImage(const CString& file);
    bool PrepareOverlayImage(const CString& file);
    bool LoadDsoSeal(CImageBlock& block, const CString& file);
    std::shared_ptr<CImageBlock> GetImageBlock() const { return m_mouse.pendingImage; }
    int GetSealHeight() const { return m_mouse.sealHeight; }
    int GetSealWidth() const { return m_mouse.sealWidth; }
    // The seal kept as an overlay: its picture and date text centred on the click.
    void PlaceSealOverlay(int x, int y);
    // The seal's outline, centred on the cursor at (x, y) window pixels.
    void MoveSealOutline(int x, int y);
    void HideSealOutline();
    const std::optional<CVector3>& GetPointZoomPoint() const { return m_pointZoom; }
    // In-place editing by handles (view/TW2ViewHandles.cpp): the entity's corners or vertices get handles
    // and tool 29 becomes current; false for an entity without handles to drag.
    bool StartHandleEditing(CEntity* entity);
    void SyncEditHandles();
    CPointListBlock* EditedPoints() const;
    void HandleButtonDown(Qt::KeyboardModifiers keys);
    void HandleMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y);
    void HandleButtonUp();
    // Whether the magnifier shows the page closer than the view does now, and its square around the press.
    bool PressMagnifies() const;
    void DrawPressMagnifier(CDC* dc);
    // Shows the scroll bars a client of w by h needs and gives the page canvas the rest.
    void SyncScrollBars(int w, int h);
    int ScaleToDisplayWidth();

    // --- calibration: the open dialog (none when closed) and the Calibrate command that opens it
    CCalibrationDlg* GetCalibrationDlg() const;
    void OnCalibrate();
    // File > Set Margins (34002): the print margins dialog, one per view.
    void OnSetMargins();
    QDialog* GetMarginsDlg() const;
    // The measurement options page's survey notation and cursor information box, taken at once.
    void SetMeasureOptions(bool survey, int cursorType, int cursorHeight, int cursorColor);
    // The corner of an image overlay dragged at (x, y) against the fixed corner (ax, ay), kept in the
    // proportions of the block's bitmap unless Ctrl or Shift is held.
    CPoint KeepAspectRatio(int x, int y, int ax, int ay, const CImageBlock* imageBlock);
    CPoint GetLastConstrainedPoint() const { return m_lastConstrained; }
    // --- tool commands and the editing of one entity (view/TW2ViewTools.cpp, view/TW2ViewEdit.cpp)
    void RegisterEditToolCommands();
    void RegisterEditCommands();
    // Esc as the tools take it: the drawing tools take back a step, the others may go back to navigating.
    void EscapeDrawing();
    // Shift went down or up (repeat: the key is held): the ellipse being dragged turns into a circle.
    void OnShiftState(bool pressed, bool repeat);
    // A seal's width and height in page-image pixels for a picture of w by h on a page of that resolution.
    static CSize SealSize(int w, int h, int resolution, int rotation);
    // The entity at a window point gets the editor that fits it; null when there is none.
    CEntity* EditEntityAtPoint(CPoint point);
    void EditEntity(CEntity* entity, int mode, int option);
    void EditSelectedEntityAttributes();
    // The attribute dialogs: the target layer's defaults (null entity) or the selected entities.
    CLayer* AttributeTargetLayer();
    void EditAnnotationProperties();
    void EditLineAttributes(CEntity* first);
    void EditArrowAttributes(CEntity* entity);
    void EditHighlightAttributes(CEntity* entity);
    // "Set Note Default Color": the target layer's note colour, lightened.
    void EditNoteDefaultColor();
    // The attributes that the target layer's new callouts get.
    void EditCalloutDefaults();
    // The callout dialog on a callout of the page: with its layer for a new one, which first takes the
    // layer's look. The dialog's result.
    int EditCallout(CEntity* entity, CLayer* layer);
    void PrepareCalloutDrawHost();
    // A note's background as picked, lightened so that its text stays readable (RGB in the low bytes).
    static unsigned LightenNoteColor(int r, int g, int b);
    static int HotspotColorWord(int choice);
    // "Hotspot Options"/"Color 7", which hotspots with bit 29 of their colour word are drawn in.
    static int GetDefaultHotspotColor();
    static void SetDefaultHotspotColor(int colour);
    void LoadHotspotColor();
    int GetHotspotPen() const { return m_hotspotPen; }
    // What the hotspot colour dialog returns.
    struct HotspotChoice {
        int color = 8;
        bool fixedWidth = false, fixedHeight = false, fixedDiameter = false;
        CString width, height, diameter;
    };
    bool ApplyHotspotChoice(CEntity* entity, const HotspotChoice& choice);
    // Commands 33952 (the selected hotspot's colour), 33950 (the hotspot tool's defaults) and 33953 (the
    // selected hotspot's action); a new hotspot's action is defined right after it is made.
    void EditHotspotColor();
    void OnSetHotspotAttributes();
    void OnDefineHotspotAction();
    void DefineHotspotAction(CEntity* hotspot, bool edit);
    // The open jump and zoom window (null when none), and the image pixels the view shows.
    CDefineHotspotJumpZoomDlg* GetJumpZoomDialog() const { return m_pJumpZoomDlg; }
    bool IsHotspotJumpDefinitionOpen() const override;
    bool DefineHotspotJumpToPage(CPageNode* page) override;
    void JumpZoomDialogClosed(CDefineHotspotJumpZoomDlg* dlg);
    CRect GetVisibleImageRect();
    // An entity that goes leaves the selection and the remembered edit.
    void ForgetEntity(CEntity* entity);
    // The note windows of the view's document, found by their notes.
    bool OpenNoteWindow(CEntity* note) override;
    void RepositionNoteWindows() override;
    CNoteEditorDlg* GetNoteWindow(CEntity* note) const;
    CRect NoteScreenRect(CEntity* note) override;
    CRect MainWindowScreenRect() override;
    CEntity* AddNoteReply(CEntity* note) override;
    void NoteWindowClosed(CEntity* note) override;
    void RunDocumentCommand(UINT id) override;
    void LayOutText(CEntity* entity) override;
    void StoreHotspotAttributes(const HotspotChoice& choice);
    void ChangeOverlayImage();
    void EscapeEllipse();

private:
    CDefineHotspotJumpZoomDlg* m_pJumpZoomDlg = nullptr;  // a child of the view, deletes itself
    CEntity* m_pNewHotspot = nullptr;                     // made just now, for command 33951
    std::map<CEntity*, QPointer<CNoteEditorDlg>> m_noteWindows;
    CEntity* m_pRememberedEntity = nullptr;
    int m_hotspotPen = 0;
    bool m_hotspotFinalLook = false;

public:
    // --- context menus (view/TW2ViewContextMenu.cpp)
    // The right button's release once the press has been dealt with: a menu, an attribute pick-up or nothing.
    void OnContextMenuRelease(Qt::KeyboardModifiers keys, CPoint point, bool moved, bool pageShown);
    void ShowGeneralContextMenu(Qt::KeyboardModifiers keys, CPoint point, bool moved);
    void ShowToolContextMenu(Qt::KeyboardModifiers keys, CPoint point, bool moved);
    // The entries of the two menus in the view's present state, as the palette shows them.
    std::vector<CPaletteEntry> BuildGeneralContextMenu();
    std::vector<CPaletteEntry> BuildToolContextMenu();
    // The page point the context menu's commands use: the release point plus the positive scroll offsets.
    CPoint GetContextPoint() const { return m_contextPoint; }
    void OnJoinEntities();
    // --- annotation clipboard (view/TW2ViewClipboard.cpp)
    bool CopySelectionToClipboard();
    void PasteClipboard(bool sourceLayer);
    void OnCopyAnnotations();
    void OnCutAnnotations();
    void OnPasteAnnotations();
    void OnPasteToOriginalLayer();
    // --- escape and the small editing commands (view/TW2ViewEscape.cpp)
    void OnEditEscape();
    void OnClosePolygon();
    void OnTerminatePolygon();
    void OnSelectAll();
    void OnSelectNone();

    // --- IDisplayMapperHost
    MapState GetMapState() const override;
    PageMeasure GetPageMeasure() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

public:
    // --- notes and reports over the whole document
    // The next hit of the search after the last one, shown as Find Next Note shows it; false and "No
    // Annotation was found." when there is none.
    bool FindAndShowNote(const measure::CNoteSearch& search);
    // The next hit after the last one, found but not shown (the Find Notes dialog shows it itself).
    CEntity* FindNextNote(const measure::CNoteSearch& search, CPageNode** page = nullptr);
    const measure::CLastFound& GetLastFoundNote() const { return m_lastFoundNote; }
    void OnFindNextNote();
    // The Find Notes dialog (Ctrl+F) fills this; while it is empty the command says it is not available
    // yet.
    static std::function<void(CTW2View1&)>& FindNotesDialog();
    void OnMarkUpSummaryReport();
    void OnPageSizeReport();
    void OnRenamePageImages();
    // "Counting Symbol Properties" for a symbol entity, and for the symbols to place (33919).
    void EditSymbolProperties(CEntity* entity);
    void SetActiveSymbol();
    // The page coordinates the status bar shows for an image pixel: outside coordinates on a page that
    // is registered to them.
    CVector3 ReadoutPoint(const CVector3& pagePoint, CPoint imagePixel);

private:
    void RegisterReportCommands();
    void DrawReferencePoints(QPainter& painter);
    measure::CLastFound m_lastFoundNote;
    // The information window's display modes (Coordinates, SpreadSheet Format, Use Survey Notation).
    void RegisterTakeoffCommands();
    measure::CTakeoffModes m_takeoffModes;
    QPointer<QObject> m_pMarginsDlg;      // a CSetPrintMarginsDlg; cleared when it is gone
    QPointer<QObject> m_pCalibrationDlg;  // a CCalibrationDlg; cleared when it is gone
    CPoint m_lastConstrained{-1, -1};
    CPageViewData* CurrentData() const;
    void PaintPage(CDC* dc);
    void PrintPage(CDC* dc);
    // The page image of the current page on the printing painter, in image pixels scaled by k.
    void DrawPrintedImage(QPainter& painter, double kx, double ky, const QRect& part);
    class IPrintDevice* m_pPrintDevice = nullptr;  // the run's, while it runs
    class CPrintProgressDlg* m_pPrintProgress = nullptr;
    std::vector<CString> m_skippedPages;  // pages of the run without their image file
    CPoint PositiveOffsets() const;
    void DrawPageLayers(CDC* dc);
    void PrepareDrawHost();
    bool DrawBurntMarkup(bool allOnPage, CDC& dc);
    void RefreshDrawHost();
    // The layers onto the page bitmap, from the kept picture when it is still good.
    void PaintMarkupLayers();
    std::string MarkupCacheKey();
    void DrawOverlayItems(CDC* dc);
    void ToggleOverlay(COverlayItem item);
    void DrawPaintMarks(CDC* dc);
    // The query's circles on the current page, each filled in its colour ANDed with what lies below; the
    // number of circles the page has.
    int DrawDynamicHotspots(CDC* dc);
    // The parts of the first display that follow the zoom: special documents, the command-line actions,
    // the current item of the page tree, and the ordering requests and the page a jump left waiting.
    void ShowSpecialDocument(CTW2Doc1* doc, IDocumentHost* host);
    void RunCommandLineActions(CTW2Doc1* doc, IDocumentHost* host);
    void MarkCurrentItemInTree(CTW2Doc1* doc);
    void TakePendingRequests(CTW2Doc1* doc, IDocumentHost* host);
    void RegisterNavigationCommands();
    void AfterZoom();
    void ZoomBy(int steps);
    void ZoomStepAt(int steps, int x, int y);
    void ZoomToEnd(bool closest);
    void FitDimension(int mode);
    void RotateCurrentPage(bool right);
    void RotatePages(bool right, bool selectedOnly);
    void TurnEntities(CPageNode* page, bool right);
    void NextPage();
    void PreviousPage();
    void StoreScrollOffsets();
    void DrawTrackerOverlay(QPainter& painter);
    // Renders the current page into an image of its own at the given zoom and offsets (the magnifier).
    void RenderPageInto(QImage& target, const ViewInfo& view);

    CTW2Doc1* m_pDocument = nullptr;
    std::unique_ptr<CViewEngine> m_pEngine;
    int m_nDisplayMode = 1;
    int m_nCanvasWidth = 0;
    int m_nCanvasHeight = 0;
    int m_nUpdateCount = 0;
    int m_bPrinting = 0;
    int m_bImageOutput = 0;
    double m_unitsPerPixelX = 1.0;
    double m_unitsPerPixelY = 1.0;
    bool m_bEngineColorsSet = false;
    int m_nXorColor = -1;
    bool m_bPdfRenderFailed = false;
    std::vector<CVector3> m_markList;
    CViewSettings m_settings;
    int m_nScreenSize = 700;
    CPoint m_crosshair{-1, -1};
    CPoint m_crosshair2{-1, -1};
    CPoint m_magnifierCentre{10000, 10000};
    CPoint m_lastMouse{0, 0};
    bool m_bSkipSelected = false;
    CString m_strUnavailable;  // the page shown is beyond its multi-page file
    // The remote page that a paint found unshown and left to be shown after it: tried once until another
    // page is shown.
    CPageNode* m_pPageShownAfterPaint = nullptr;

    std::unique_ptr<CViewDrawHost> m_pDrawHost;
    CDC* m_pPaintDC = nullptr;  // the bitmap's DC while a paint draws the markup
    std::vector<COverlayItem> m_overlay;
    bool m_bMarkupCaching = true;
    bool m_bMarkupReused = false;
    std::string m_markupKey;      // empty: nothing kept
    bool m_bMarkupEmpty = false;  // the kept markup draws nothing (and keeps no pictures)
    QImage m_markupUnder;         // the page as the kept markup was drawn over it
    QImage m_markupOver;          // the same with the markup
    bool m_bDisplayTags = false;
    bool m_bTagDrawing = false;
    bool m_bRubberBand = true;
    std::optional<CVector3> m_pointZoom;
    CChooseMapDlg* m_pChooseMap = nullptr;  // frees itself when closed
    std::optional<CVector3> m_rubberAnchor;
    int m_nToolPenColor = 0;
    int m_nToolPenWidth = 0;
    CRect m_placementBox{0, 0, 0, 0};
    CPoint m_lastBoxPosition{0, 0};
    int m_nToolPenStyle = 0;
    std::vector<CVector3> m_handles;
    CEntity* m_pHandleEntity = nullptr;
    int m_nTrapRadius = 5;
    int m_nTrapRadiusSquared = 25;
    friend class CViewDrawHost;
    friend class CViewTextEntryHost;

    QImage m_bitmap;
    ViewInfo m_repaintView{0, 0, 0, 0, 0};
    Scale m_repaintScale{0, 1, 0, 1, 1, 0, 0};
    bool m_bReductions = false;
    bool m_bFitToggle = true;
    PLIX_POINT m_renderClient{0, 0};
    std::unique_ptr<CTrackRect> m_pTracker;
    bool m_bTrackerShown = false;
    CRect m_trackerRect{0, 0, 0, 0};

    // Mouse tools.
    void ToolButtonDownSimple(Qt::KeyboardModifiers keys, int x, int y);
    void ToolButtonDown(Qt::KeyboardModifiers keys, int x, int y);
    void ToolButtonUpSimple(Qt::KeyboardModifiers keys, int x, int y);
    void ToolButtonUp(Qt::KeyboardModifiers keys, int x, int y);
    void ToolMouseMoveSimple(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y);
    void ToolMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y);
    void MeasurementReadout(Qt::MouseButtons buttons, int x, int y);
    void EraseReadout();
    void PanTo(int x, int y, CPoint from, CPoint fromOffsets);
    void RegisterToolCommands();
    void RunMeasuringCommand(int tool);
    void HideOrRevealSelection(int command);
    void AlignSelection(int command);
    void SpaceSelection();
    void DeleteSelectedObjects();
    void PrintViewWindow();
    bool AltHeld(Qt::KeyboardModifiers keys) const;
    CMouseState m_mouse;
    CString m_strCtrlPrompt;  // the message line as the Ctrl press left it
    // Context menus, clipboard and escape.
    void RegisterContextMenuCommands();
    void RegisterClipboardCommands();
    void RegisterEscapeCommands();
    bool HitForAttributes(CPoint point);
    CPoint m_contextPoint{0, 0};
    bool m_bRightButtonSelection = false;  // the tool menu selected the entity under the cursor
};

// Stores the annotation tools' defaults, as the markup options set them.
void WriteAnnotationSettings(int lineColor, int fillColor, int lineStyle, double thickness, bool fill,
                             int arrows, double arrowSize, int polygonSides, double polygonSize,
                             bool polygonHorizontal);
