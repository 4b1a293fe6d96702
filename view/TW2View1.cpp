/*
 * Displays the current page of a document in a scrolling window, converts points between page,
 * image, window and printer, and prints the page's markup. A paint goes through OnDraw, which
 * fills an off-screen bitmap with the page image, then the markup, selection and overlays, and
 * copies it to the screen at the end. The conversions rest on GetMapState and GetPageMeasure,
 * which gather the page's view record, scale and resolution anew for each call. OnInitialUpdate
 * must run before the view is fully usable, as it sets the engine colours, the canvas and the
 * first page. Scroll offsets count only when positive, in painting and invalidation alike.
 */
#include "view/TW2View1.h"

#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "imaging/input/ImageIO.h"
#include "imaging/render/Blocks.h"
#include "imaging/render/DibSectionFills.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/PageItem.h"
#include "model/library/PageNode.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Profile.h"
#include "platform/ui/DC.h"
#include "platform/ui/FrameWnd.h"
#include "view/DocumentStorage.h"
#include "view/EntityDraw.h"
#include "view/ExternalCoordinatesDlg.h"
#include "view/PointGeometry.h"
#include "view/ViewDrawHost.h"

namespace {

bool IsYes(const CString& s) {
    return EqualsNoCase(s.str(), "YES");
}

// The screen takes another pixel format than the bitmap: drawn whole, the painter would convert a copy
// of the whole bitmap first. Bands of rows over the bitmap's own memory keep that copy small.
void DrawBitmap(QPainter* screen, const QImage& bitmap) {
    constexpr int kBandRows = 64;
    const uchar* bits = bitmap.constBits();
    const qsizetype stride = bitmap.bytesPerLine();
    for (int y = 0; y < bitmap.height(); y += kBandRows) {
        const int rows = std::min(kBandRows, bitmap.height() - y);
        // This image only refers to the bitmap's memory, so it must not outlive the bitmap. A
        // bitmap 150 rows high is drawn as bands of 64, 64 and 22 rows.
        const QImage band(bits + y * stride, bitmap.width(), rows, stride, bitmap.format());
        screen->drawImage(0, y, band);
    }
}

// Colour words keep RGB in bits 0-23; the top bits say how a palette display takes them.
QRgb ToRgb(uint32_t color) {
    // Red is the lowest byte, the reverse of QRgb, so the colour word 255 is pure red.
    return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The repaint engine's device on the screen: bands are copied into the view's bitmap. Logical
// coordinates are page display coordinates; the viewport origin takes off the positive scroll offsets.
class BitmapDevice : public IRepaintDevice {
public:
    BitmapDevice(QImage& bitmap, PLIX_POINT origin) : m_bitmap(bitmap), m_origin(origin) {}
    bool IsPrinting() const override { return false; }
    PLIX_RECT GetClipBox() const override {
        // The origin holds the scroll offsets negated. Scrolled by 100, m_origin.x is -100 and the
        // visible logical range starts at 100.
        return PLIX_RECT{-m_origin.x, -m_origin.y, -m_origin.x + m_bitmap.width(),
                         -m_origin.y + m_bitmap.height()};
    }
    PLIX_POINT GetViewportOrigin() const override { return m_origin; }
    void FillRect(const PLIX_RECT& r, uint32_t color) override {
        // The right and bottom of the engine's rectangle lie outside it, while QRect counts its
        // last pixel as inside, hence the -1: a rectangle from 0 to 10 fills pixels 0 to 9.
        // Clipping to the bitmap comes before the raw row writes, which have no bounds check of
        // their own.
        const QRect rect = QRect(QPoint(r.left + m_origin.x, r.top + m_origin.y),
                                 QPoint(r.right + m_origin.x - 1, r.bottom + m_origin.y - 1))
                               .intersected(m_bitmap.rect());
        if (rect.isEmpty()) return;
        const QRgb rgb = ToRgb(color);
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(m_bitmap.scanLine(y)) + rect.left();
            std::fill(row, row + rect.width(), rgb);
        }
    }
    void SetDIBitsToDevice(int32_t x, int32_t y, const void* dib) override {
        DIB_VIEW v;
        if (!ReadDibView(static_cast<uint8_t*>(const_cast<void*>(dib)), v)) return;
        if (v.bits != 24 && v.bits != 8 && v.bits != 1) return;
        x += m_origin.x;
        y += m_origin.y;
        const int W = m_bitmap.width(), H = m_bitmap.height();
        // x0 and x1 are bitmap columns, while j0 and j1 are band rows counted from the top. A band
        // of 100 rows at y = -10 on a bitmap 50 high gives rows 10 to 59, which land on bitmap
        // rows 0 to 49.
        const int32_t x0 = std::max(0, x), x1 = std::min(W, x + v.width);
        const int32_t j0 = std::max(0, -y), j1 = std::min(v.height, H - y);
        if (x1 <= x0 || j1 <= j0) return;
        // The colour table once per band: an index past its end shows black.
        QRgb table[256];
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = i < v.colors ? v.table + size_t(i) * 4 : nullptr;
            // Table entries are stored blue, green, red.
            table[i] = e ? qRgb(e[2], e[1], e[0]) : qRgb(0, 0, 0);
        }
        // bits() may detach a shared image, so the pointer is taken once here, before the worker
        // threads start writing through it.
        uchar* bits = m_bitmap.bits();
        const qsizetype stride = m_bitmap.bytesPerLine();
        // Rows are independent: the band is shared among the renderer's threads.
        RunInBlocks(BlockThreads(j1 - j0, 128), j1 - j0, [&](int, int64_t from, int64_t to) {
            for (int32_t j = j0 + int32_t(from); j < j0 + int32_t(to); ++j) {
                // Band rows are stored bottom-up.
                const uint8_t* src = v.pixels + v.stride * size_t(v.height - 1 - j);
                QRgb* dst = reinterpret_cast<QRgb*>(bits + stride * (y + j)) + x0;
                if (v.bits == 24) {
                    // Blue, green, red in the band: on a little-endian machine a pixel is the low three
                    // bytes of the word read at it (the fourth is the next pixel's); the last pixel of a
                    // row is read byte by byte, as its word would reach past the band.
                    const uint8_t* s = src + size_t(x0 - x) * 3;
                    int32_t i = x0;
                    if constexpr (std::endian::native == std::endian::little)
                        for (; i + 1 < x1; ++i, s += 3) {
                            uint32_t word;
                            std::memcpy(&word, s, 4);
                            *dst++ = 0xff000000u | (word & 0xffffffu);
                        }
                    for (; i < x1; ++i, s += 3) *dst++ = qRgb(s[2], s[1], s[0]);
                } else if (v.bits == 8) {
                    const uint8_t* s = src + (x0 - x);
                    for (int32_t i = x0; i < x1; ++i) *dst++ = table[*s++];
                } else {
                    // The leftmost pixel of a byte is its highest bit: pixel 10 is in byte 1, bit
                    // 5. The bit then picks entry 0 or 1 of the colour table.
                    for (int32_t k = x0 - x; k < x1 - x; ++k)
                        *dst++ = table[(src[k >> 3] >> (7 - (k & 7))) & 1];
                }
            }
        });
    }

private:
    QImage& m_bitmap;
    PLIX_POINT m_origin;
};

CString ReplaceBackslashN(CString text) {
    // Titles carry a line break as the two characters backslash and n; the text drawing splits at
    // real line breaks.
    text.Replace("\\n", "\n");
    return text;
}

CString FileNameAndExtension(const std::string& path) {
    std::string p = path;
    // Both kinds of slash part folders, so a reference with backslashes is also cut to its file
    // name: "img\a.tif" gives "a.tif".
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t slash = p.rfind('/');
    return CString(slash == std::string::npos ? p : p.substr(slash + 1));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Settings

void CViewSettings::ReadFirstGroup() {
    // Runs in the constructor, as does ReadColors. The second group waits for OnInitialUpdate, so
    // its members hold no profile values before then.
    cloudFluffRadius = std::atof(GetProfileString("MarkUp Tools", "Cloud Fluff Radius", "0.25").c_str());
    cursorType = GetProfileInt("Units of Measure Options", "Cursor Type", 0);
    cursorHeight = GetProfileInt("Units of Measure Options", "Cursor Height", 15);
    cursorColor = GetProfileInt("Units of Measure Options", "Cursor Color", 255);
    mouseWheelZoom = GetProfileInt("Screen Options", "Mouse Wheel Zoom", 1) != 0;
    synchronize = GetProfileInt("Annotation", "Synchronize", 1) != 0;
    syncSymbols = GetProfileInt("Symbols", "Sync Symb", 1) != 0;
    trapRadius = GetProfileInt("General Options", "Trap Radius", 1);
    showTransparentHotspots = IsYes(GetProfileString("Hotspot", "Show Tansparent Hotspots", "NO"));
    printHotspots = GetProfileInt("Printing", "Print Hotspots", 1);
    precision = GetProfileInt("Info Window", "Precision", 5);
    // Builds a printf format from the precision read just above: 5 gives "%0.5lf". A later change
    // of precision does not reach this text by itself.
    quantityFormat = StringPrintf("%%0.%dlf", precision);
}

void CViewSettings::ReadSecondGroup() {
    globalZoomState = GetProfileInt("Screen Options", "Global Zoom State", 0);
    showSegmentLengths = GetProfileInt("Annotation", "Show Segment Lengths", 0) != 0;
    angleLock = GetProfileInt("Annotation", "Angle Lock", 0);
    rclickSelectTool = GetProfileInt("Annotation", "RClick Select Tool", 0) != 0;
    // This entry feeds two members with different defaults and factors. A stored 20 gives a skew
    // of 0.2 and a ramp factor of 2.0; with nothing stored they are 0.5 and 1.2.
    screenSkew = GetProfileInt("Screen Options", "Skew for Scale to Gray", 50) * 0.01;
    grayRampFactor = std::max(0.0, GetProfileInt("Screen Options", "Skew for Scale to Gray", 12) * 0.1);
    combinePageAndScroll = IsYes(GetProfileString("Screen Options", "Combine Page and Scroll", "YES"));
    oldMouseBehavior = IsYes(GetProfileString("Screen Options", "Old Mouse Behavior", "YES"));
    surveyNotation = IsYes(GetProfileString("General Options", "Survey Notation", "YES"));
    measureColor = GetProfileInt("General Options", "Measure Color", 255);
    measureWidth = GetProfileInt("General Options", "Measure Width", 0);
    magnification = GetProfileInt("Magnifier Options", "Magnification", 15) * 0.01;
    magnifierWindowSize = GetProfileInt("Magnifier Options", "Window Size", 200);
    magnifierEnabled = GetProfileInt("Magnifier Options", "Enable Magnifier", 1) != 0;
}

void CViewSettings::ReadColors() {
    backgroundColor = static_cast<COLORREF>(GetProfileInt("General Options", "Background Color", 0xFFFFFF));
    selectionColor = static_cast<COLORREF>(GetProfileInt("Annotation", "Object Selection Color", 0x9F00));
    escToNavTool = GetProfileInt("General Options", "Esc to Nav Tool", 0);
    previewWatermark = GetProfileInt("General Options", "Preview Watermark", 1);
}

// ---------------------------------------------------------------------------------------------------------
// Engine container

CViewEngine::CViewEngine(CTW2View1* view) : m_pView(view) {
    // Made in the reverse of the order they are held in; the repaint engine once there is a storage.
    m_pColors = std::make_unique<CViewColors>();
    m_pMapper = std::make_unique<CDisplayMapper>(view);
}

CRepaint* CViewEngine::GetRepaint(CImageStorage* storage) {
    // Without a storage the engine made earlier is returned, which may be null.
    if (!storage) return m_pRepaint.get();
    // The repaint engine is bound to one storage, so another storage means a new engine. The ramp
    // multiplier is read from the old one first and carried over; otherwise a change of storage
    // would reset it to 1.
    if (!m_pRepaint || storage != m_pStorage) {
        const double ramp = m_pRepaint ? m_pRepaint->RampMultiplier() : 1.0;
        m_pRepaint = std::make_unique<CRepaint>(m_pView, storage);
        m_pRepaint->SetRampMultiplier(ramp);
        m_pStorage = storage;
    }
    return m_pRepaint.get();
}

CViewEngine::~CViewEngine() {
    // The repaint engine goes first and the colours last, whatever order the members are declared
    // in.
    m_pRepaint.reset();
    m_pMapper.reset();
    m_pColors.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Construction

CTW2View1::CTW2View1() : m_pEngine(std::make_unique<CViewEngine>(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the page drawing covers the client area
    // This runs before any document is needed: profile settings first, then the commands.
    // StrongFocus below lets a click or the Tab key give the view the focus, which leads to
    // OnSetFocus.
    m_settings.ReadFirstGroup();
    m_settings.ReadColors();
    setFocusPolicy(Qt::StrongFocus);
    m_pTracker = std::make_unique<CTrackRect>(this);
    RegisterNavigationCommands();
    RegisterToolCommands();
    RegisterTakeoffCommands();
    RegisterContextMenuCommands();
    RegisterClipboardCommands();
    RegisterEscapeCommands();
    RegisterEditToolCommands();
    RegisterEditCommands();
    RegisterReportCommands();
}

CTW2View1::~CTW2View1() {
    // A closing document detaches its views before it goes, and the views go later: only a document that
    // is still attached is touched.
    if (CTW2Doc1* doc = GetDocument()) {
        doc->GetInProgressEntities().RemoveAll();
        // Another view may have become the document's view since; its registration is left alone.
        if (doc->GetView() == this) doc->SetView(nullptr);
    }
    // The Choose Map window outlives no view: it names this view's document.
    if (m_pChooseMap) {
        // The callback is cleared first so that deleting the window does not call back into a view
        // that is being destroyed. The member is already null while the window's destructor runs.
        m_pChooseMap->m_onDestroyed = nullptr;
        delete std::exchange(m_pChooseMap, nullptr);
    }
    m_pDocument = nullptr;
}

CView* CTW2View1::CreateObject() {
    return new CTW2View1();
}

CTW2Doc1* CTW2View1::GetDocument() const {
    // A document of another type gives null just as a missing one does, so callers need a single
    // test.
    return dynamic_cast<CTW2Doc1*>(CView::GetDocument());
}

CPageViewData* CTW2View1::CurrentData() const {
    CTW2Doc1* doc = GetDocument();
    return doc ? doc->GetCurrentPageViewData() : nullptr;
}

bool CTW2View1::SetDisplayMode(int mode) {
    // The mode is stored before the images are looked for again, because that search follows it.
    m_nDisplayMode = mode;
    CTW2Doc1* doc = GetDocument();
    // The tree's missing-image marks follow the mode: previews are looked for instead of images.
    if (doc && doc->GetPageTreeView()) {
        doc->LocateImages();
        doc->GetPageTreeView()->Repaint();
    }
    // Overwrites the first entry of the page's view record, the one GetMapState passes on as the
    // zoom, so the value stored for the former mode is no longer used.
    if (CPageViewData* data = CurrentData()) data->viewInfo[0] = 0xFFFF;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Mapping

MapState CTW2View1::GetMapState() const {
    MapState st;
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    // A default state is returned when there is no page on show. Callers must test its shown
    // member before using the other values.
    if (!doc || !data || !doc->IsCurrentPageShown()) return st;
    IMAGE_POINTER* ip = data->GetImagePointer();
    st.shown = true;
    st.zoom = data->viewInfo[0];
    st.valid = data->viewInfo[1];
    st.x_off = data->viewInfo[2];
    st.y_off = data->viewInfo[3];
    // The mask keeps the rotation to four quarter turns, 0 to 3; an odd value means that width and
    // height change places on the screen.
    st.rotation = data->GetRotation() & 3;
    // The page keeps its scale as a plain record, so it is copied byte for byte; both layouts have
    // to stay the same.
    std::memcpy(&st.scale, data->scaleRecord, sizeof st.scale);
    st.width = ip ? ip->width : 0;
    st.height = ip ? ip->line_count : 0;
    st.canvasWidth = m_nCanvasWidth;
    st.canvasHeight = m_nCanvasHeight;
    return st;
}

PageMeasure CTW2View1::GetPageMeasure() const {
    PageMeasure m;
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CPageViewData* data = CurrentData();
    if (!page || !data) return m;
    IMAGE_POINTER* ip = data->GetImagePointer();
    m.scale = page->GetScale();
    m.resolution = page->GetImageResolution();
    // The page's own resolution comes first, then the image's, then 200. Once a page and its data
    // exist the result is above zero, which the divisions in PageToWindow and GetOutputScale rely
    // on.
    if (m.resolution <= 0 && ip && ip->dpi > 0) m.resolution = ip->dpi;
    if (m.resolution <= 0) m.resolution = 200;
    m.rotation = data->GetRotation() & 3;
    m.width = ip ? ip->width : 0;
    m.height = ip ? ip->line_count : 0;
    return m;
}

// The answer depends on the output in progress: image pixels during image output, printer pixels
// during printing, and window pixels otherwise. Drawing code can thus call the same method for all
// three. With no page shown the result is (0, 0).
CPoint CTW2View1::PageToWindow(const CVector3& point) const {
    const MapState st = GetMapState();
    if (!st.shown) return CPoint(0, 0);
    const PageMeasure m = GetPageMeasure();
    int32_t ix = 0, iy = 0;
    PageToImagePixel(m, point, ix, iy);
    if (m_bImageOutput) return CPoint(ix, iy);
    if (m_bPrinting) {
        // The printed page: printer pixels from the printer's resolution and the page's print scale.
        int hr = 0, vr = 0, dpiX = 0, dpiY = 0;
        IDocumentHost* host = GetDocumentHost();
        CPageViewData* data = CurrentData();
        if (host && data && host->GetPrinterResolution(hr, vr, dpiX, dpiY) && m.resolution > 0) {
            const double ps = data->GetPrintScale() > 0 ? data->GetPrintScale() : 1.0;
            // Image pixels become printer pixels by the ratio of the resolutions. On a 600 dpi
            // printer an image of 200 dpi gives a factor of 3, so pixel 100 at a print scale of
            // 0.5 lands at 150. If the printer gives no resolution, the window mapping further
            // down is used.
            const double kx = dpiX / m.resolution, ky = dpiY / m.resolution;
            return CPoint(int(ps * ix * kx), int(ps * iy * ky));
        }
    }
    int32_t wx = 0, wy = 0;
    GetMapper()->ImageToWindow(nullptr, ix, iy, wx, wy);
    return CPoint(wx, wy);
}

CVector3 CTW2View1::WindowToPage(int wx, int wy) const {
    if (wx == static_cast<int>(0xCDCDCDCD)) return CVector3();
    const MapState st = GetMapState();
    // The window is mapped to the image first and the image to the page after it. With no page
    // shown a default point comes back, so a caller that must tell the two apart has to check the
    // map state itself.
    if (!st.shown) return CVector3();
    int32_t ix = 0, iy = 0;
    GetMapper()->WindowToImage(wx, wy, ix, iy, false);
    // Pages registered to outside coordinates convert through their registration, which comes with the
    // external coordinates; until then every page converts by its scale and resolution.
    return ImagePixelToPage(GetPageMeasure(), ix, iy, true);
}

CVector3 CTW2View1::ImageToPage(int ix, int iy, bool turn) const {
    if (!GetMapState().shown) return CVector3();
    return ImagePixelToPage(GetPageMeasure(), ix, iy, turn);
}

// The turn flag says that the point is given on the turned page and must be turned back first. A
// page with an origin uses its registration if PageToDevice succeeds; otherwise the result is in
// image pixels, without the window mapping that PageToWindow applies.
CPoint CTW2View1::PageRectToWindow(const CVector3& point, bool turn) const {
    if (!GetMapState().shown) return CPoint(0, 0);
    const PageMeasure m = GetPageMeasure();
    const CVector3 p = turn ? UnturnPagePoint(m.rotation, point) : point;
    // A page registered to outside coordinates holds its points in them: its registration places them.
    // Any other page's point comes measured in inches, without the page scale.
    int x = 0, y = 0;
    if (CPageViewData* data = CurrentData(); data && data->HasOrigin() && data->PageToDevice(p.x, p.y, x, y))
        return CPoint(x, y);
    int32_t ix = 0, iy = 0;
    PageInchesToImagePixel(m.resolution, p, ix, iy);
    return CPoint(ix, iy);
}

bool CTW2View1::PageRectToWindow(const CVector3& point, CPoint& window) {
    // This form reports whether a page is shown, which the point alone cannot tell because (0, 0)
    // is also a valid result. On false the caller's point is left as it was.
    if (!GetMapState().shown) return false;
    window = PageRectToWindow(point, true);
    return true;
}

CVector3 CTW2View1::AdjustPointForRotation(const CVector3& point) const {
    return ::AdjustPointForRotation(GetPageMeasure(), point);
}

// Gives the length of one output pixel. Mode 2 asks for the printer and mode 3 for the image; mode
// 0 follows the output in progress, and other values mean the screen even while printing.
double CTW2View1::GetOutputScale(int mode) {
    const PageMeasure m = GetPageMeasure();
    CPageViewData* data = CurrentData();
    if (mode == 2 || (mode == 0 && m_bPrinting)) {
        int hr = 0, vr = 0, dpiX = 0, dpiY = 0;
        IDocumentHost* host = GetDocumentHost();
        const double ps = data && data->GetPrintScale() > 0 ? data->GetPrintScale() : 1.0;
        if (host && host->GetPrinterResolution(hr, vr, dpiX, dpiY) && dpiX > 0) return 1.0 / dpiX / ps;
        // Without a usable printer resolution 600 dpi is assumed, so the markup still gets a
        // sensible size.
        return 1.0 / 600.0 / ps;
    }
    if (mode == 3 || (mode == 0 && m_bImageOutput)) return 1.0 / m.resolution;
    const MapState st = GetMapState();
    if (!st.shown) return m_unitsPerPixelX;
    // After an odd number of quarter turns the image's width runs down the screen, so it is
    // compared with the shown height.
    const int shown = (st.rotation & 1) ? st.scale.y_ss : st.scale.x_ss;
    if (shown <= 0) return m_unitsPerPixelX;
    const double sc = m.scale == 0 ? 1.0 : m.scale;
    // Image pixels per screen pixel, divided by the resolution and multiplied by the page scale.
    // An image 3400 pixels wide shown at 850, with 200 dpi and a scale of 10, gives 4 / 200 * 10 =
    // 0.2. The result is kept and returned again while no page is shown.
    m_unitsPerPixelX = m_unitsPerPixelY = double(st.width) / shown / m.resolution * sc;
    return m_unitsPerPixelX;
}

// Moves one coordinate of a dragged corner so that the rectangle from the anchor (ax, ay) gets the
// proportions of the print area. The corner is returned unchanged when there is no print area,
// which also keeps the ratio k from dividing by zero.
CPoint CTW2View1::FormatCoordinateReadout(int x, int y, int ax, int ay) {
    CPageViewData* data = CurrentData();
    const double pw = data ? data->printAreaWidth : 0, ph = data ? data->printAreaHeight : 0;
    if (!data || pw <= 0 || ph <= 0) return CPoint(x, y);
    const int dx = x - ax, dy = y - ay;
    const double k = ph / pw;
    const double e1 = (1 - 1 / k) * std::abs(dy), e2 = (1 - k) * std::abs(dx);
    auto sign = [](int v) { return v < 0 ? -1 : 1; };
    // nx is the x that fits the dragged height, and ny the y that fits the dragged width. With k =
    // 2, the anchor at (0, 0) and the corner at (30, 40), nx is 20 and ny is 60. The signs keep
    // the result on the side the user dragged to; a distance of 0 counts as positive.
    const int nx = ax + sign(dx) * int(std::abs(dy) / k), ny = ay + sign(dy) * int(std::abs(dx) * k);
    const bool turned = (data->GetRotation() & 1) != 0;
    // One coordinate stays as dragged. In the example above e1 is 20 and e2 is -30, so on an
    // unturned page the corner becomes (30, 60), and on a page turned by a quarter (20, 40).
    CPoint out(x, y);
    if (turned ? std::abs(e2) <= std::abs(e1) : std::abs(e1) <= std::abs(e2))
        out.y = ny;
    else
        out.x = nx;
    if (IDocumentHost* host = GetDocumentHost())
        host->SetStatusText(StringPrintf("%s      %d, %d      %lf, %lf      %lf, %lf",
                                         StringPrintf("%d, %d", x, y).c_str(), out.x, out.y, std::abs(e1),
                                         std::abs(e2), std::abs((1 - k) * dy), std::abs((1 - 1 / k) * dx)),
                            0, 256);
    return out;
}

bool CTW2View1::IsPageLargerThanWindow() const {
    const MapState st = GetMapState();
    if (!st.shown) return false;
    // The scroll bars take their room from the client: the page is measured against what they leave.
    return !(st.scale.x_ss <= st.canvasWidth && st.scale.y_ss <= st.canvasHeight);
}

CPoint CTW2View1::CenterRectOnCursor(int left, int top, int right, int bottom) const {
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1920, 1080);
    const int w = right - left, h = bottom - top;
    // The client origin plus the cursor's client position is the cursor on the screen, so the
    // result is in screen coordinates. On a screen 1920 wide, a rectangle of 200 around x = 1900
    // would start at 1800 and is pulled back to 1720. A rectangle wider than the screen starts at
    // 0.
    int x = std::max(0, origin.x() + cursor.x() - w / 2);
    int y = std::max(0, origin.y() + cursor.y() - h / 2);
    if (x + w > size.width()) x = std::max(0, size.width() - w);
    if (y + h > size.height()) y = std::max(0, size.height() - h);
    return CPoint(x, y);
}

uint32_t CTW2View1::GetXorPenColor() {
    const CViewColors& c = *m_pEngine->GetColors();
    const uint32_t zoomBox = c.inverted ? c.set.invertedZoomBox : c.set.normalZoomBox;
    const uint32_t background = c.inverted ? c.set.invertedBackground : c.set.normalBackground;
    const uint8_t* palette = PaletteEntries();
    if (!palette) return XorPenColor(zoomBox, background, nullptr);
    // -1 means not worked out yet. The colour is cached only when there is a palette; without one
    // it is computed on each call and follows a change of the colours at once.
    if (m_nXorColor == -1) m_nXorColor = static_cast<int>(XorPenColor(zoomBox, background, palette));
    return static_cast<uint32_t>(m_nXorColor);
}

CPoint CTW2View1::PositiveOffsets() const {
    const MapState st = GetMapState();
    if (!st.shown) return CPoint(0, 0);
    // A negative offset counts as no scrolling. PaintPage uses the same rule for its origin, so
    // the markup and the page image stay aligned.
    return CPoint(std::max(0, st.x_off), std::max(0, st.y_off));
}

CPoint CTW2View1::WindowToImage(CPoint point) {
    int32_t ix = 0, iy = 0;
    GetMapper()->WindowToImage(point.x, point.y, ix, iy, false);
    return CPoint(ix, iy);
}

PLIX_POINT CTW2View1::ImageToWindow(PLIX_POINT p) {
    int32_t wx = 0, wy = 0;
    GetMapper()->ImageToWindow(nullptr, p.x, p.y, wx, wy);
    return PLIX_POINT{wx, wy};
}

// ---------------------------------------------------------------------------------------------------------
// What the repaint engine reads

IMAGE_POINTER* CTW2View1::GetPageImage() {
    CPageViewData* data = CurrentData();
    return data ? data->GetImagePointer() : nullptr;
}

int CTW2View1::GetRotation() {
    CPageViewData* data = CurrentData();
    return data ? data->GetRotation() & 3 : 0;
}

CImageStorage* CTW2View1::GetStorage() {
    CTW2Doc1* doc = GetDocument();
    return GetDocumentStorage(doc);
}

// The order of the list is the painting order, from the bottom up. Without a page image the list
// is empty, even if the page has overlays that are loaded.
std::vector<REPAINT_ITEM> CTW2View1::GetImageItems() {
    // The page image is the foreground item; the page's other image items (overlays) follow in the page's
    // item order, each in its own colour, when their image is loaded.
    IMAGE_POINTER* ip = GetPageImage();
    if (!ip) return {};
    std::vector<REPAINT_ITEM> items;
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    // A transient image drawn below goes under everything else (the compare's swapped order).
    std::vector<REPAINT_ITEM> below;
    bool foreground = false;
    if (page)
        for (const auto& item : page->GetItems()) {
            if (item->GetKind() != kPageImageItem) continue;
            auto* image = static_cast<CPageImage*>(item.get());
            // The first foreground item stands for the page image itself, which is drawn from ip.
            // A further foreground item is handled as an overlay and needs a loaded image of its
            // own.
            if (image->IsForegroundImage() && !foreground) {
                items.push_back(REPAINT_ITEM{ip, true, true, 0});
                foreground = true;
            } else if (const CPageImageViewData* data = GetPageImageAppData(image);
                       data && data->imagePointer) {
                const REPAINT_ITEM drawn{data->imagePointer, image->IsVisible(), false,
                                         uint32_t(image->GetColor())};
                if (image->IsTransient() && (image->GetFlags() & kDrawnBelowItem) != 0)
                    below.push_back(drawn);
                else
                    items.push_back(drawn);
            }
        }
    // A page that lists no foreground item still gets its image, below the overlays gathered so
    // far.
    if (!foreground) items.insert(items.begin(), REPAINT_ITEM{ip, true, true, 0});
    // Inserted last and at the front, so these images come even before the foreground.
    items.insert(items.begin(), below.begin(), below.end());
    return items;
}

bool CTW2View1::ScaleToGray() {
    CTW2Doc1* doc = GetDocument();
    return doc && doc->m_displaySettings.scaleToGray;
}

void CTW2View1::SetScaleToGray(bool on) {
    if (CTW2Doc1* doc = GetDocument()) doc->m_displaySettings.scaleToGray = on;
}

bool CTW2View1::UsesPageColors() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    return page && page->GetUseOwnColors();
}

uint32_t CTW2View1::PageForeground() {
    // Without a current page the page colours are black on white, the same pair that the two
    // default colours fall back to without a document.
    CTW2Doc1* doc = GetDocument();
    return doc && doc->GetCurrentPage() ? uint32_t(doc->GetCurrentPage()->GetForegroundColor()) : 0;
}

uint32_t CTW2View1::PageBackground() {
    CTW2Doc1* doc = GetDocument();
    return doc && doc->GetCurrentPage() ? uint32_t(doc->GetCurrentPage()->GetBackgroundColor()) : 0xFFFFFF;
}

uint32_t CTW2View1::DefaultForeground() {
    CTW2Doc1* doc = GetDocument();
    return doc ? doc->m_crDefaultForeground : 0;
}

uint32_t CTW2View1::DefaultBackground() {
    CTW2Doc1* doc = GetDocument();
    return doc ? doc->m_crDefaultBackground : 0xFFFFFF;
}

// ---------------------------------------------------------------------------------------------------------
// Size, canvas and updates

void CTW2View1::SetCanvasSize(int w, int h) {
    m_nCanvasWidth = w;
    m_nCanvasHeight = h;
    // The document's zoom fits the shown page to the new canvas when the size changed.
    SetZoomCanvas(GetDocument(), w, h);
}

void CTW2View1::resizeEvent(QResizeEvent* event) {
    CScrollView::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CTW2View1::focusInEvent(QFocusEvent* event) {
    // The document and the frame learn of the new current view before the base class handles the
    // focus.
    OnSetFocus();
    CScrollView::focusInEvent(event);
}

void CTW2View1::OnSetFocus() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    // A document may have more than one view, and the one with the focus becomes its current view.
    // This comes before the panes are activated and the toolbars are filled from the current page.
    doc->SetView(this);
    IDocumentHost* host = GetDocumentHost();
    if (host) host->SetCurrentView(this);
    doc->ActivatePanes();
    // The scale toolbar follows the document whose view has the focus.
    if (host && doc->GetCurrentPage()) host->ShowScale(doc->GetCurrentPage()->GetScale());
    // And the print bar shows its page's print scale (its prompt while the page has none).
    if (CPageViewData* data = CurrentData(); host && data)
        host->ShowPrintScale(data->GetPrintScale() > 0
                                 ? CString(StringPrintf("%lf", data->GetPrintScale()).c_str())
                                 : CString());
}

void CTW2View1::OnSize(int cx, int cy) {
    // The first size event just ties the view to its document and returns. The canvas is set by
    // OnInitialUpdate then; later size events go on to the scroll bars and a repaint.
    if (!m_pDocument) {
        m_pDocument = GetDocument();
        if (m_pDocument) m_pDocument->SetView(this);
        return;
    }
    // The canvas is what the scroll bars leave of the client.
    SyncScrollBars(cx, cy);
    update();
    OnUpdate(nullptr, 0);
}

void CTW2View1::OnUpdate(CView*, long) {
    // Counts the updates since the last painted page, which OnDraw sets back to 0. Only the first
    // eight set the scroll bars, because a changed bar can resize the client and OnSize calls this
    // method again; without the limit the two could keep setting each other off.
    const int before = m_nUpdateCount++;
    if (before < 8) {
        const MapState st = GetMapState();
        if (st.shown) {
            SetScrollSizes(CSize(st.scale.x_ss, st.scale.y_ss));
            ScrollToPosition(CPoint(std::max(0, st.x_off), std::max(0, st.y_off)));
        }
    }
    UpdateAccessibleName();
    update();
}

void CTW2View1::UpdateAccessibleName() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    const QString name = page ? QString::fromStdString(page->GetDisplayTitle(false)) : QString();
    // Set on a real change only, so that repeated updates do not announce the same page title
    // again.
    if (name != accessibleName()) setAccessibleName(name);
}

// The order matters: colours first, then the canvas, the remaining settings, the first page, the
// frame's placement and at last the saved zoom. Frame updates are locked from near the start until
// the toolbars are placed, so an early return in between would leave the frame locked.
void CTW2View1::OnInitialUpdate() {
    // The mean of the screen's width and height, 1500 for 1920 by 1080; 700 stands in when there
    // is no screen.
    m_nScreenSize = 700;
    if (QScreen* s = QGuiApplication::primaryScreen())
        m_nScreenSize = (s->size().width() + s->size().height()) / 2;
    IDocumentHost* host = GetDocumentHost();
    // The frame is painted once, when the view has settled its bars and placement.
    if (host) host->LockFrameUpdates(true);
    CTW2Doc1* doc = GetDocument();
    // Done once per view. The flag also tells GetRepaint that the ramp factor may be passed on to
    // the engine.
    if (!m_bEngineColorsSet) {
        CViewColors& colors = *m_pEngine->GetColors();
        OldTwViewInit(colors.set);
        colors.inverted = doc && doc->m_displaySettings.invertedColors;
        m_bEngineColorsSet = true;
    }
    m_pDocument = doc;
    if (doc && !doc->GetView()) doc->SetView(this);
    if (host) {
        host->SetCurrentView(this);
        host->UpdateBarsOfDocument(doc);
    }
    // A placeholder size until a page is shown. The canvas has to be known before the first page
    // is chosen, because the zoom fits the page to it.
    SetScrollSizes(CSize(1, 1));
    SetCanvasSize(width(), height());
    m_settings.ReadSecondGroup();
    // The factor comes from the group read on the line before, so the two cannot be swapped.
    if (CRepaint* repaint = GetRepaint()) repaint->SetRampMultiplier(m_settings.grayRampFactor);
    if (CPageNode* first = ChooseFirstPage(doc)) {
        // Selecting the page in the page tree makes it current and shows it; without a tree the view
        // shows it itself.
        if (doc->GetPageTreeView())
            doc->UpdatePageInTree(first, 0);
        else
            OnShowPage(false, first);
    }
    // 1 is the fallback while no page is shown. Mode 1 takes neither the printer nor the image
    // branch of GetOutputScale, so the call below stores the screen's units per pixel.
    m_unitsPerPixelX = m_unitsPerPixelY = 1.0;
    if (GetMapState().shown) GetOutputScale(1);
    // Negative coordinates mean that there is no crosshair; OnDraw draws one only from 0 upwards.
    m_crosshair = m_crosshair2 = CPoint(-1, -1);
    m_magnifierCentre = CPoint(10000, 10000);
    m_settings.ReadColors();

    if (host) host->SetScrollBarsShown(IsYes(GetProfileString("Sbar Visibility", "ScrollBars", "YES")));
    update();
    // No bar layout was ever saved: the toolbars start in rows and that layout is kept for next time.
    if (GetProfileInt("Zembrix-Summary", "Bars", -1) < 1 && host) {
        host->DockToolbarsInRows();
        host->SaveBarState("Zembrix");
    }
    // The document window opens maximised unless the user left it normal.
    if (CMDIChildWnd* frame = GetParentFrame()) {
        if (EqualsNoCase(GetProfileString("View", "Placement", "MAXIMIZED").str(), "MAXIMIZED"))
            frame->MDIMaximize();
        else
            frame->MDIRestore();
    }
    // Comes after the frame was maximised or restored, so the zoom is applied to a window that has
    // its placement.
    RestoreZoom(doc);
    if (host && host->TakeFirstRunToolbars()) host->DockToolbarsInRows();
    if (host) host->ShowPrintScale(CString());
    // Undoes the lock taken near the start; the update that follows then reaches the screen.
    if (host) host->LockFrameUpdates(false);
    OnUpdate(nullptr, 0);
    if (!doc) return;

    // A remote document gets the check boxes whatever the user's setting; other documents follow
    // the setting.
    if (IPageTreePane* tree = doc->GetPageTreeView();
        tree && (doc->m_bRemote || GetProfileInt("Bookmarks", "Visible", 1) != 0))
        tree->ShowCheckBoxes(1);
    ShowSpecialDocument(doc, host);
    RunCommandLineActions(doc, host);
    MarkCurrentItemInTree(doc);
    TakePendingRequests(doc, host);
}

// ---------------------------------------------------------------------------------------------------------
// Showing pages

CPageNode* CTW2View1::ChooseFirstPage(CTW2Doc1* doc) {
    if (!doc) return nullptr;
    CPageNode* current = doc->GetCurrentPage();
    auto found = [](CPageNode* p) { return p && AppData(p) && AppData(p)->IsImageFilePresent(); };
    // The current page wins if its image file is there. Otherwise the first page with a present
    // file is taken, counting from 1, and if none has one the current page is returned after all,
    // so that its missing image can be reported. The result may be null.
    if (found(current)) return current;
    CDocumentModel* model = doc->GetDocumentModel();
    const int count = model ? model->GetPageCount() : 0;
    for (int i = 1; i <= count; ++i) {
        CPageNode* p = model->GetPageByIndex(i);
        if (found(p)) return p;
    }
    return current;
}

void CTW2View1::ShowPage(CPageNode* page) {
    OnShowPage(false, page);
}

// Returns 0 whether or not the page could be shown, so callers cannot learn of a failure from it.
// The page's load result is used here only to detect a page that its multi-page file does not
// hold.
int CTW2View1::OnShowPage(bool addToHistory, CPageNode* page) {
    CTW2Doc1* doc = GetDocument();
    if (!page || !doc) return 0;
    if (addToHistory) doc->AddHistoryEntry(page, HistoryEntryText(doc, page));
    // Forgets the page that a paint put off, so a later paint may fetch it again. The timer in
    // OnDraw sets it anew after calling this method for that reason.
    m_pPageShownAfterPaint = nullptr;
    bool loaded = false;
    const int result = ShowPageThroughDocument(doc, page, loaded);
    m_strUnavailable.Empty();
    if (result == -3) {
        // A page of a multi-page file that the file does not hold.
        const std::string reference = page->GetImageFile(false);
        // The page number follows the suffix: "plans.tif;PG004" reports page 4 of plans.tif. A
        // reference without a suffix reports page 0 and the whole reference.
        const size_t suffix = reference.rfind(";PG");
        const int number = suffix == std::string::npos ? 0 : std::atoi(reference.c_str() + suffix + 3);
        m_strUnavailable =
            StringPrintf("Page %d of %s is not available.", number, reference.substr(0, suffix).c_str());
        update();
    }
    if (!m_bPrinting) {
        // The document is titled after its file, without folder and extension.
        const CString file = doc->GetPathName().IsEmpty() ? doc->m_strPath : doc->GetPathName();
        if (doc->IsWindowCopy() && !doc->GetCopySourcePath().IsEmpty()) {
            // A copy is titled after its source, marked with its number.
            const std::string copy = file.str();
            // The copy's number is the last three characters of its own path: a path ending in 002
            // gives the source's name followed by "(Copy 002)".
            doc->SetTitle(CString(std::filesystem::path(doc->GetCopySourcePath().str()).stem().string() +
                                  " (Copy " + copy.substr(copy.size() - 3) + ")"));
        } else if (!file.IsEmpty()) {
            doc->SetTitle(CString(std::filesystem::path(file.str()).stem().string()));
        }
        OnUpdate(nullptr, 0);
        UpdateInfoWindow();
        // The layer list is filled again only when the page differs from the one shown before.
        if (page != doc->GetPreviousPage()) doc->FillLayerList(page);
    }
    return 0;
}

void CTW2View1::Repaint() {
    update();
}

void CTW2View1::InvalidateRect(const CRect& rect) {
    // The rectangle carries the scroll offsets, while QWidget::update expects client coordinates,
    // so the offsets are taken off both corners.
    const CPoint off = PositiveOffsets();
    update(QRect(rect.left - off.x, rect.top - off.y, rect.right - rect.left, rect.bottom - rect.top));
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void CTW2View1::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CDC dc(&painter);
    // The scroll bars are settled before drawing because they decide the client size and the
    // offsets used by it. The tracker is drawn last and straight on the widget, so it lies above
    // the page and never enters the bitmap.
    SyncScrollBars();
    OnDraw(&dc);
    DrawTrackerOverlay(painter);
}

// Works out which texts stand in for a page that cannot be drawn, without drawing anything.
// Folders (kind 1, or kind 3 without an image) and external documents (kinds 2 and 5) get a
// centred title alone; other pages get a title when the file is missing and a reason in the top
// left corner. The document may be null.
CPageDiagnostic DiagnosePage(CTW2Doc1* doc, CPageNode* page, int displayMode, bool pdfRenderFailed) {
    CPageDiagnostic d;
    if (!page) {
        d.fillGrey = true;
        d.topLeft = "There are no pages in this document.";
        return d;
    }
    const int kind = page->GetKind();
    const std::string reference = page->GetImageFile(false);
    // A kind-3 page without an image is a folder too.
    if (kind == 1 || (kind == 3 && reference.empty())) {
        d.overlay = ReplaceBackslashN(CString(page->GetDisplayTitle(false)));
        d.stopAfterOverlay = true;
        return d;
    }
    if (kind == 2 || kind == 5) {
        CString title = ReplaceBackslashN(CString(page->GetDisplayTitle(false)));
        // The title falls back to the file name and then to a fixed text, so the centred text is
        // not empty.
        if (title.IsEmpty()) title = FileNameAndExtension(reference);
        if (title.IsEmpty()) title = "Unknown\nExternal\nDocument";
        d.overlay = title;
        d.stopAfterOverlay = true;
        return d;
    }
    // Image pages: the file as the document resolves it.
    CString path = doc ? doc->ResolveImageFile(CString(page->GetImageFile(true)), "", true) : CString();
    // The preview that preview mode shows is the one the document loads: "<name>pv.gp4" beside the image.
    if (displayMode == 2 && !path.IsEmpty())
        path = CString(CPageNode::StripPageSuffix(CTW2Doc1::GetPreviewImageName(path).str()));
    // The error code form reports an unreadable path as false; the other form would throw in the
    // middle of a paint.
    std::error_code ec;
    const bool exists = !path.IsEmpty() && std::filesystem::is_regular_file(path.str(), ec);
    const CPageViewData* data = GetPageViewData(page);
    const bool conversionOffered = data && data->formatWarningShown;
    // A page whose format warning was shown gets the centred title even though its file exists.
    if (!exists || conversionOffered) {
        CString title = ReplaceBackslashN(CString(page->GetDisplayTitle(false)));
        if (title.IsEmpty())
            title = displayMode == 2
                        ? CString("Preview\nis missing.")
                        : StringPrintf("Image file\n'%s'\nis missing or is not a Zembrix format.",
                                       FileNameAndExtension(reference).c_str());
        d.overlay = title;
    }
    if ((kind == 4 || kind == 8) && pdfRenderFailed && !(data && data->GetImagePointer()))
        d.pdfText = "This page cannot be rendered\nat the current resolution.\nTry a lower resolution.";
    // The three-line text above appears only if no image was loaded at all; this one-line reason
    // follows the failed rendering alone.
    if ((kind == 4 || kind == 8) && pdfRenderFailed)
        d.topLeft = StringPrintf("%s cannot be rendered at the current resolution. Try a lower resolution.",
                                 reference.c_str());
    else if (displayMode == 2)
        d.topLeft = "There is no preview image for this page.";
    else {
        // A temporary image input tells what the file is; the document's own input is left alone.
        int detected = -1;
        bool multiPage = false;
        // Kept before the probe opens the file and put back after it, since opening may replace
        // the document's last error. The messages below then use the error of the real attempt.
        const std::string lastError = doc ? doc->LastImageError() : std::string();
        if (doc && exists) {
            CImageIO probe(doc, nullptr);
            // The resolved path is given back the page suffix of the reference, so the probe opens
            // the same page of a multi-page file.
            std::string withSuffix = path.str();
            const size_t suffix = reference.rfind(";PG");
            if (suffix != std::string::npos) withSuffix += reference.substr(suffix);
            probe.OpenImage(withSuffix, OPEN_IMAGE_PLAIN, false);
            detected = probe.DetectedType();
            multiPage = probe.IsMultiPage() || probe.PageCount() > 1;
            doc->SetLastImageError(lastError);
        }
        const bool locked = data && (data->flags & 8);
        // The first matching reason wins, so the order counts: the detected multi-page type comes
        // before the recorded error, and a missing file before a locked one. The last two cases
        // rest on the detected type, which stays -1 when no probe was made.
        if (detected == 9 && multiPage)
            d.topLeft = StringPrintf("'%s' is multi-page group 3, not compatible.", reference.c_str());
        else if (!lastError.empty() && exists)  // a missing file has its own text
            d.topLeft = StringPrintf("'%s' %s", reference.c_str(), lastError.c_str());
        else if (!exists)
            d.topLeft =
                StringPrintf(locked && doc && doc->m_bRemote ? "Image file '%s' is password protected!"
                                                             : "Image file '%s' is missing.",
                             reference.c_str());
        else if (locked)
            d.topLeft = StringPrintf("Image file '%s' is password protected!", reference.c_str());
        else if (detected > IMAGE_TYPE_DOCUMENT)  // a file the image input reads is never called unreadable
            d.topLeft = StringPrintf("Image file '%s' is not shown yet.", reference.c_str());
        else
            d.topLeft = StringPrintf("Image file '%s' is not a Zembrix format.", reference.c_str());
    }
    return d;
}

// Decides between five outcomes: put off fetching a remote page, report an unavailable page,
// explain a page that is not shown, print, or paint. Each screen drawing is built in m_bitmap and
// copied to the window in one go, which avoids flicker between the layers.
void CTW2View1::OnDraw(CDC* dc) {
    CTW2Doc1* doc = GetDocument();
    const QSize client = size();
    // The screen's own format: the markup's raster operations and the copy to the window take their fast
    // paths on it.
    if (m_bitmap.size() != client || m_bitmap.format() != QImage::Format_RGB32)
        m_bitmap = QImage(client, QImage::Format_RGB32);
    // An empty client area gives a null bitmap, on which no painter could be opened.
    if (m_bitmap.isNull()) return;
    QPainter* screen = dc->GetPainter();

    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    // Pages of a remote document are fetched when first painted. (A document signed by its owners is
    // left alone; the owners' signatures come with the signatures.) Fetching may ask for a password or
    // offer a conversion, and no question may open inside a paint: the page is shown once this paint is
    // over, and this paint leaves the page blank.
    const bool fetch = doc && doc->m_bRemote && page && !doc->IsCurrentPageShown() && page->GetKind() != 1;
    if (fetch && dc->IsPrinting()) OnShowPage(false, page);  // printing runs outside any paint
    if (fetch && !dc->IsPrinting() && page != m_pPageShownAfterPaint) {
        // Remembering the page first keeps further paints from queueing a second fetch. Once the
        // attempt has failed, later paints find the same page here and go on to the diagnostic
        // text.
        m_pPageShownAfterPaint = page;
        QTimer::singleShot(0, this, [this, page] {
            CTW2Doc1* d = GetDocument();
            // The page may have been removed or changed before the timer fires, so the pointer is
            // only compared until the document confirms that it still holds it. With the view as
            // context object, the timer is dropped if the view is destroyed.
            if (!d || d->GetCurrentPage() != page || !d->IsPageInDocument(page) || d->IsCurrentPageShown())
                return;
            OnShowPage(false, page);
            m_pPageShownAfterPaint = page;  // a page that could not be shown is not tried again and again
        });
        screen->fillRect(QRect(QPoint(0, 0), client), QColor(ToRgb(doc->m_crDefaultBackground)));
        return;
    }

    if (doc && !doc->IsCurrentPageShown() && !m_strUnavailable.IsEmpty()) {
        QPainter painter(&m_bitmap);
        CDC bdc(&painter);
        bdc.FillSolidRect(CRect(0, 0, client.width(), client.height()), 0xFFFFFF);
        bdc.TextOut(20, 20, m_strUnavailable);
        // The painter must be finished before the bitmap is read for the copy to the screen.
        painter.end();
        DrawBitmap(screen, m_bitmap);
        return;
    }
    if (!doc || !doc->IsCurrentPageShown()) {
        const CPageDiagnostic d = DiagnosePage(doc, page, m_nDisplayMode, m_bPdfRenderFailed);
        QPainter painter(&m_bitmap);
        CDC bdc(&painter);
        if (page) {
            // The page's own colour comes first, then the document's default, then white; the
            // overlay text is combined with this fill.
            const COLORREF fill = page->GetUseOwnColors() ? COLORREF(page->GetBackgroundColor())
                                                          : (doc ? doc->m_crDefaultBackground : 0xFFFFFF);
            bdc.FillSolidRect(CRect(0, 0, client.width(), client.height()), fill);
            if (!d.overlay.IsEmpty()) DrawOverlayText(&bdc, d.overlay, 255, 8, CRect(-1, -1, -1, -1));
        } else {
            bdc.FillSolidRect(CRect(0, 0, client.width(), client.height()), 0x808080);
        }
        int y = 20;
        if (!d.pdfText.IsEmpty()) {
            // The three lines at (20, 20); the reason follows below them.
            CTextLines lines(d.pdfText);
            // Lines are counted from 1, and y moves down by one text height for each, so the top
            // left reason drawn after the loop starts below the last line.
            for (int i = 1; i <= lines.GetLineCount(); ++i, y += bdc.GetTextExtent("X").cy)
                bdc.TextOut(20, y, lines.GetLines(i, lines.GetLineCount()));
        }
        if (!d.stopAfterOverlay && !d.topLeft.IsEmpty()) bdc.TextOut(20, y, d.topLeft);
        painter.end();
        DrawBitmap(screen, m_bitmap);
        return;
    }
    if (m_bPrinting && !dc->IsPrinting()) return;  // the screen waits while the view prints
    // A page is about to be painted, so OnUpdate may set the scroll bars again.
    m_nUpdateCount = 0;

    if (dc->IsPrinting()) {
        PrintPage(dc);
        return;
    }
    // The page image fills the bitmap first and the markup layers go over it. The block below adds
    // what changes often: selection, entities being drawn and marks.
    PaintPage(dc);
    PaintMarkupLayers();

    {
        QPainter painter(&m_bitmap);
        const CPoint off = PositiveOffsets();
        // From here on points are given in window coordinates that include the scroll offsets, and
        // the shift puts them on the bitmap.
        painter.translate(-off.x, -off.y);
        CDC bdc(&painter);
        // Valid within this block only; it is cleared before the device context it points to goes
        // away.
        m_pPaintDC = &bdc;
        DrawDynamicHotspots(&bdc);
        if (CPageViewData* data = CurrentData()) {
            const int tool = doc->GetCurrentTool();
            // GetSelectionRect asks for one paint without the selection. The flag is spent here,
            // so the following paint shows the selection again; tools 20 and 29 draw it even in
            // that one paint.
            if (m_bSkipSelected) {
                m_bSkipSelected = false;
                if (tool == 20 || tool == 29) data->DrawSelection(this, -4);
            } else if (tool != 29) {
                data->DrawSelection(this, -2);
            }
        }
        doc->GetInProgressEntities().DrawAll(&bdc, this);
        DrawPaintMarks(&bdc);
        DrawOverlayItems(&bdc);
        DrawReferencePoints(painter);
        m_pPaintDC = nullptr;
        DrawPressMagnifier(&bdc);
        // The texts and the crosshair below use plain client coordinates, so the scroll shift is
        // removed before them.
        painter.resetTransform();
        if (m_nDisplayMode == 2 && m_settings.previewWatermark) {
            DrawOverlayText(&bdc, GetProfileString("Screen Options", "Preview Text", "Preview"), 31, 4,
                            CRect(-1, -1, -1, -1));
        } else if (page && (page->GetKind() == 2 || page->GetKind() == 5)) {
            // An external document that has an image still shows its title, in the top quarter of
            // the window.
            const CPageDiagnostic d = DiagnosePage(doc, page, m_nDisplayMode, m_bPdfRenderFailed);
            DrawOverlayText(&bdc, d.overlay, 255, 8, CRect(0, 0, client.width(), client.height() / 4));
        }
        if (IsYes(GetProfileString("Screen Options", "Crosshairs", "NO")) && m_crosshair.x >= 0 &&
            m_crosshair.y >= 0) {
            // The XOR with 0x7F flips the low seven bits of each channel, so white turns to 0x80
            // and black to 0x7F, and the lines show on both. Copy mode is restored afterwards.
            bdc.SetROP2(R2_XORPEN);
            bdc.SelectObject(CPen(PS_SOLID, 0, 0x7F7F7F));
            // Across the whole client area, whatever its size (window points carry the offsets).
            const CPoint o = PositiveOffsets();
            bdc.MoveTo(m_crosshair.x - o.x, 0);
            bdc.LineTo(m_crosshair.x - o.x, client.height());
            bdc.MoveTo(0, m_crosshair.y - o.y);
            bdc.LineTo(client.width(), m_crosshair.y - o.y);
            bdc.SetROP2(R2_COPYPEN);
        }
    }
    m_crosshair2 = CPoint(-1, -1);
    DrawBitmap(screen, m_bitmap);

    if (CPageViewData* data = CurrentData()) {
        // The preview and the normal modes each keep their own copy of the view record, so one
        // does not overwrite the other's zoom and position.
        int* saved = m_nDisplayMode == 2 ? data->GetThirdViewRecord() : data->GetSecondViewRecord();
        std::memcpy(saved, data->viewInfo, sizeof data->viewInfo);
    }
}

void CTW2View1::PrintPage(CDC* dc) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return;
    if (doc->IsPrintingProhibited(page)) {
        CString stamp("Printing of\n");
        stamp += CString(page->GetImageFile(false));
        stamp += "\nis prohibited!";
        DrawPageStamp(stamp, dc, 0, -1);
    }
    // The printed page image itself comes from the print routine; the markup follows it here.
    const bool was = m_bPrinting != 0;
    // While this is set, PageToWindow gives printer pixels, which puts the markup in the right
    // place on paper. The earlier state is restored so that a print job already under way goes on.
    m_bPrinting = 1;
    DrawPageLayers(dc);
    m_bPrinting = was ? 1 : 0;
}

void CTW2View1::PaintPage(CDC*) {
    CPageViewData* data = CurrentData();
    if (!data) return;
    // The view and the scale are copied to members before the engine runs; RenderPageInto swaps
    // the same two members to draw with another view.
    m_repaintView =
        ViewInfo{data->viewInfo[0], data->viewInfo[2], data->viewInfo[3], data->GetRotation() & 3, 0};
    std::memcpy(&m_repaintScale, data->scaleRecord, sizeof m_repaintScale);
    // The origin is the negated positive offset: an offset of 120 gives -120, and one of -30 gives
    // 0.
    const PLIX_POINT origin{-std::max(0, m_repaintView.x_off), -std::max(0, m_repaintView.y_off)};
    BitmapDevice device(m_bitmap, origin);
    if (CRepaint* repaint = GetRepaint()) repaint->Repaint(device);
}

void CTW2View1::RenderPageInto(QImage& target, const ViewInfo& view) {
    CPageViewData* data = CurrentData();
    if (!data || target.isNull()) return;
    // The bitmap device writes 32-bit pixels: a picture of another format is painted through a copy.
    if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32) {
        // The inner call receives a 32-bit picture and therefore does not come back here. The
        // result is turned back into the caller's format.
        QImage wide = target.convertToFormat(QImage::Format_RGB32);
        RenderPageInto(wide, view);
        target = wide.convertToFormat(target.format());
        return;
    }
    // The members for the view and the scale belong to the window's own painting, so they are
    // saved here and restored below; otherwise the next use of them would see the picture's view.
    const ViewInfo savedView = m_repaintView;
    const Scale savedScale = m_repaintScale;
    m_repaintView = view;
    std::memcpy(&m_repaintScale, data->scaleRecord, sizeof m_repaintScale);
    // Set to the picture's size for the length of the repaint and put back to (0, 0) afterwards,
    // so it applies to this one drawing.
    m_renderClient = PLIX_POINT{target.width(), target.height()};
    BitmapDevice device(target, PLIX_POINT{-std::max(0, view.x_off), -std::max(0, view.y_off)});
    if (CRepaint* repaint = GetRepaint()) repaint->Repaint(device);
    m_renderClient = PLIX_POINT{0, 0};
    m_repaintView = savedView;
    m_repaintScale = savedScale;
}

CRepaint* CTW2View1::GetRepaint() {
    CRepaint* repaint = m_pEngine->GetRepaint(GetStorage());
    // Brings a changed ramp factor to the engine when it is next asked for. Until OnInitialUpdate
    // has set up the colours the engine's own multiplier is left alone.
    if (repaint && repaint->RampMultiplier() != m_settings.grayRampFactor && m_bEngineColorsSet)
        repaint->SetRampMultiplier(m_settings.grayRampFactor);
    return repaint;
}

CRect CTW2View1::GetSelectionRect(int margin, bool invalidate) {
    CPageViewData* data = CurrentData();
    if (!data || data->GetSelectionCount() == 0) return CRect(0, 0, 0, 0);
    // A side effect to know of: asking for the rectangle makes the next page paint leave out the
    // selection, even when nothing is invalidated. With an empty selection the flag is not
    // touched.
    m_bSkipSelected = true;
    CRect r(0, 0, 0, 0);
    bool first = true;
    for (int i = 0; i < data->GetSelectionCount(); ++i) {
        const CRect b = GetEntityWindowBounds(data->GetSelectedEntity(i));
        // The first bounds are taken as they are; starting the union from the empty rectangle
        // would always pull in the point (0, 0).
        if (first) {
            r = b;
            first = false;
        } else {
            r.left = std::min(r.left, b.left), r.top = std::min(r.top, b.top);
            r.right = std::max(r.right, b.right), r.bottom = std::max(r.bottom, b.bottom);
        }
    }
    r.left -= margin, r.top -= margin, r.right += margin, r.bottom += margin;
    if (invalidate) update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    return r;
}

void CTW2View1::DrawOverlayText(CDC* dc, const CString& text, int shade, int lines, CRect rect) {
    // A -1 on any edge means the whole client area.
    if (rect.left == -1 || rect.top == -1 || rect.right == -1 || rect.bottom == -1)
        rect = CRect(0, 0, width(), height());
    // CR LF counts as one break, so titles from other systems get no stray line.
    const CTextLines split(text);
    std::vector<std::string> rows;
    for (int i = 1; i <= split.GetLineCount(); ++i)
        rows.push_back(split.GetLines(i, split.GetLineCount()).str());
    if (rows.size() == 1) rows[0] = split.GetLines(1, 2).str();
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || lines <= 0) return;
    size_t longest = 0;
    for (const auto& r : rows) longest = std::max(longest, r.size());
    // The height is shared by the given number of lines, and the width by the longest row plus
    // nine. In an area 1000 by 800 with 8 lines and a longest row of 11, the font is 100 high and
    // 50 wide. A width that reaches the height is replaced by 0, which leaves it to the font.
    const int fontH = h / lines;
    int fontW = w / int(longest + 9);
    if (fontW >= fontH) fontW = 0;
    const COLORREF bg = m_settings.backgroundColor;
    const int c[3] = {int(GetRValue(bg)), int(GetGValue(bg)), int(GetBValue(bg))};
    const bool dark = c[0] + c[1] + c[2] < 382;
    int tc[3];
    // The colour is meant for the XOR at the end. On a white background the picture is filled with
    // 0, which leaves the page as it is, and the text colour equals the shade: 31 turns white into
    // 224, a pale grey, and 255 turns it into black. The double remainder keeps negative results
    // within 0 to 255.
    for (int i = 0; i < 3; ++i) tc[i] = ((dark ? 255 - shade - c[i] : shade - c[i] - 1) % 256 + 256) % 256;
    QImage memory(w, h, QImage::Format_RGB32);
    memory.fill(qRgb(255 - c[0], 255 - c[1], 255 - c[2]));
    {
        // The inner block ends this painter before the picture is drawn on the target.
        QPainter p(&memory);
        CDC mdc(&p);
        CFont font;
        font.CreateFont(fontH, fontW, 0, 0, FW_BOLD, false, false, false, "Arial");
        mdc.SelectObject(font);
        mdc.SetBkMode(TRANSPARENT);
        mdc.SetTextColor(RGB(tc[0], tc[1], tc[2]));
        mdc.SetTextAlign(TA_CENTER | TA_BASELINE);
        // Centres the stack of rows; the last term moves from the middle of a row to its baseline.
        // With a height of 800, a font of 100 and three rows the baselines are at 333, 433 and
        // 533.
        int y = h / 2 - (fontH / 2) * (int(rows.size()) - 1) + fontH / 3;
        for (const auto& r : rows) {
            mdc.TextOut(w / 2, y, CString(r));
            y += fontH;
        }
    }
    dc->DrawImage(memory, CRect(rect.left, rect.top, rect.right, rect.bottom), CRect(0, 0, w, h), SRCINVERT);
}

// ---------------------------------------------------------------------------------------------------------
// What the view leaves to the capabilities that come later.

void CTW2View1::JoinPointLists(CPointListBlock& target, const CPointListBlock& part) {
    ::JoinPointLists(part, target);
}

void CTW2View1::DrawReferencePoints(QPainter& painter) {
    // While External Coordinates is open, the page's two reference points are marked and labelled.
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    // Nothing is marked unless the dialog is open and the page's coordinates are set.
    if (!page || !CExternalCoordinatesDlg::Current() || !page->GetExternalCoordinates().IsSet()) return;
    const CExternalCoordinates& c = page->GetExternalCoordinates();
    const QColor colour(int(m_settings.measureColor & 0xFF), int((m_settings.measureColor >> 8) & 0xFF),
                        int((m_settings.measureColor >> 16) & 0xFF));
    const int background = GetProfileInt("General Options", "Background Color", 0xFFFFFF);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    // The font, pen and brush are restored at the end because the caller goes on drawing with the
    // same painter.
    painter.save();
    painter.setFont(font);
    for (const auto& [point, label] : {std::pair{c.pagePointA, "A"}, std::pair{c.pagePointB, "B"}}) {
        // The points are stored in image pixels. The caller has already shifted the painter by the
        // scroll offsets, so window coordinates can be used directly.
        const PLIX_POINT w = ImageToWindow(PLIX_POINT{int32_t(point.x), int32_t(point.y)});
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPoint(w.x, w.y), 6, 6);
        painter.drawLine(w.x - 6, w.y, w.x + 6, w.y);
        painter.drawLine(w.x, w.y - 6, w.x, w.y + 6);
        const QRect box = painter.fontMetrics().boundingRect(label).adjusted(-1, 0, 1, 0);
        // The label starts 8 pixels right of the point, clear of the circle with its radius of 6,
        // and has its own background so that it can be read over the drawing.
        const QRect at(w.x + 2 + 6, w.y + 5, box.width(), box.height());
        painter.fillRect(at, QColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
        painter.drawText(at, Qt::AlignCenter, label);
    }
    painter.restore();
}
