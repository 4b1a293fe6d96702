// The navigation commands of the page view: zoom steps and fits, rotations, next and previous page,
// scrolling a window at a time, the page history, and the keys of the view.
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "imaging/input/ImageIO.h"
#include "imaging/storage/ImageStorage.h"
#include "model/document/PageImageTurn.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/ResourceTable.h"
#include "view/DocumentStorage.h"
#include "view/NavigationZoom.h"
#include "view/TW2View1.h"

namespace {

// Counted in zoom indexes, not percent: it is added to or taken from ViewInfo()[0]. A smaller
// index is a closer view, so zooming in subtracts, and index 60 becomes 38.
constexpr int kZoomStep20 = 22;

// The image kind of a page: the loaded image's when there is one, else what the file's first bytes say
// (a local document's), else what its file name says.
int PageImageKind(CTW2Doc1* doc, CPageNode* page) {
    const CPageViewData* data = GetPageViewData(page);
    if (const IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr) return ip->kind;
    if (doc && page && !doc->IsRemote() && !page->GetImageFile(true).empty()) {
        // The node's file name can carry a page suffix that is no part of the name on disk, so it
        // is stripped before the file is opened.
        const std::string path = CPageNode::StripPageSuffix(
            doc->ResolveImageFile(CString(page->GetImageFile(true)), "", true).str());
        uint8_t first[5] = {};
        if (FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {
            const size_t n = std::fread(first, 1, sizeof first, f);
            std::fclose(f);
            // A file shorter than five bytes is judged only by the n bytes read. A negative answer
            // means the type was not recognised, and the file name decides below.
            const int type = DetectImageType(first, int(n));
            if (type == IMAGE_TYPE_JPEG || type == IMAGE_TYPE_BITMAP) return type;
            if (type >= 0) return type;
        }
    }
    std::string ext =
        std::filesystem::path(page ? page->GetImageFile(true) : std::string()).extension().string();
    // The cast to unsigned char in the lambda matters: tolower is undefined for negative values,
    // which a plain char can hold in non-ASCII names.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // 6 and 7 are the kinds that CannotTurn tests, so a page known only by its name is refused
    // like a loaded one: "SCAN.JPG" gives ".jpg" and then 6.
    if (ext == ".jpg" || ext == ".jpeg") return 6;
    if (ext == ".bmp") return 7;
    // An unknown kind counts as 0, which CannotTurn lets through.
    return 0;
}

bool CannotTurn(int kind) {
    return kind == 6 || kind == 7;
}

// Menu and toolbar commands bring no modifiers with them, so the keyboard itself is asked at the
// moment the command runs.
bool CtrlHeld() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}
bool ShiftHeld() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

}  // namespace

void CTW2View1::RegisterNavigationCommands() {
    // These commands stay enabled even without a shown page; the methods they call test the
    // document and return early when there is nothing to do.
    auto always = [](CCmdUI* ui) { ui->Enable(true); };
    auto command = [&](std::initializer_list<UINT> ids, std::function<void()> run) {
        for (UINT id : ids) {
            OnCommand(id, run);
            OnUpdateCommand(id, always);
        }
    };
    command({33796}, [this] { ZoomBy(-1); });
    command({33797}, [this] { ZoomBy(1); });
    command({32857, 33793}, [this] { ZoomBy(-kZoomStep20); });
    command({32858, 33794}, [this] { ZoomBy(kZoomStep20); });
    command({32856, 33795}, [this] { ZoomToEnd(true); });
    command({32855, 33798}, [this] { ZoomToEnd(false); });
    command({32853, 33791}, [this] { FitDimension(1); });
    command({32854, 33792}, [this] { FitDimension(0); });
    // One command alternates between the two fits. The old value of the flag picks the mode: when
    // it was clear this run fits with 1, and the next one with 0.
    command({33100}, [this] {
        const bool wasSet = m_bFitToggle;
        m_bFitToggle = !m_bFitToggle;
        FitDimension(wasSet ? 0 : 1);
    });
    for (UINT id : {32796u, 32797u}) {
        // The id is captured by value, because the handler runs long after the loop variable is
        // gone.
        OnCommand(id, [this, id] { RotateCurrentPage(id == 32797); });
        OnUpdateCommand(id, [this](CCmdUI* ui) {
            CTW2Doc1* doc = GetDocument();
            const int kind = doc ? PageImageKind(doc, doc->GetCurrentPage()) : 0;
            // Kind 14 is greyed out here besides the two kinds of CannotTurn. Without a document
            // the test stops at doc, so the kind of 0 has no effect.
            ui->Enable(doc && doc->IsCurrentPageShown() && !CannotTurn(kind) && kind != 14);
        });
    }
    command({33806}, [this] { RotateCurrentPage(false); });
    command({33807}, [this] { RotateCurrentPage(true); });
    auto shown = [this](CCmdUI* ui) { ui->Enable(GetDocument() && GetDocument()->IsCurrentPageShown()); };
    for (UINT id : {34006u, 34007u, 34124u, 34125u}) {
        // Two choices are packed into four ids: 34007 and 34125 turn right, the other two left;
        // 34124 and 34125 take the selected pages, the lower pair the whole document.
        OnCommand(id, [this, id] { RotatePages(id == 34007 || id == 34125, id >= 34124); });
        OnUpdateCommand(id, shown);
    }
    command({32793, 33788}, [this] { NextPage(); });
    command({32794, 33789}, [this] { PreviousPage(); });
    command({34058}, [this] {
        // Holding Ctrl forces a plain page change even when the setting joins paging with
        // scrolling.
        if (!CtrlHeld() && m_settings.combinePageAndScroll)
            ScrollOnePage(true);
        else
            NextPage();
    });
    command({34059}, [this] {
        if (!CtrlHeld() && m_settings.combinePageAndScroll)
            ScrollOnePage(false);
        else
            PreviousPage();
    });
    // Shift reverses the direction, so one command serves both ways.
    command({34057}, [this] { ScrollOnePage(!ShiftHeld()); });
    OnCommandRange(33000, 33019, [this](UINT id) {
        // The offset from the first id is the entry number: 33000 is entry 0 and 33019 is entry
        // 19.
        if (CTW2Doc1* doc = GetDocument()) doc->GoToHistoryEntry(int(id) - 33000);
    });
    OnCommandRange(33101, 33104, [](UINT id) {
        if (IDocumentHost* host = GetDocumentHost()) host->JumpToRecentEntry(int(id) - 33101);
    });
    OnCommand(32800, [this] {
        if (CTW2Doc1* doc = GetDocument()) doc->HistoryBack();
    });
    OnCommand(33964, [this] {
        if (CTW2Doc1* doc = GetDocument()) doc->HistoryForward();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Zoom

void CTW2View1::AfterZoom() {
    UpdateVisibleArea();
    OnUpdate(nullptr, 0);
    // This only queues a repaint, so the drawing happens after the new area and offsets are in
    // place.
    update();
}

void CTW2View1::ZoomBy(int steps) {
    CTW2Doc1* doc = GetDocument();
    CZoom* zoom = GetNavigationZoom(doc);
    CPageViewData* data = CurrentData();
    if (!doc || !zoom || !data || !doc->IsCurrentPageShown()) return;
    // The step is relative to the index in use now. The three -1 arguments stand where ZoomStepAt
    // passes a point, so no point is given here. The sum is not limited here: SetZoom receives it
    // as it is.
    zoom->SetZoom(data->ViewInfo()[0] + steps, -1, -1, -1);
    AfterZoom();
}

void CTW2View1::ZoomStepAt(int steps, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    CZoom* zoom = GetNavigationZoom(doc);
    CPageViewData* data = CurrentData();
    if (!doc || !zoom || !data || !doc->IsCurrentPageShown()) return;
    zoom->SetZoom(data->ViewInfo()[0] + steps, -1, x, y);
    AfterZoom();
}

void CTW2View1::ZoomIn20At(int x, int y) {
    ZoomStepAt(-kZoomStep20, x, y);
}

void CTW2View1::ZoomOut20At(int x, int y) {
    ZoomStepAt(kZoomStep20, x, y);
}

// Goes one index closer and back again, so the zoom is worked out anew while the view ends where
// it was: index 40 goes to 39 and returns to 40 when SetZoom takes both steps as asked.
void CTW2View1::RefreshZoom() {
    ZoomBy(-1);
    ZoomBy(1);
}

void CTW2View1::ZoomToEnd(bool closest) {
    CTW2Doc1* doc = GetDocument();
    CZoom* zoom = GetNavigationZoom(doc);
    CPageViewData* data = CurrentData();
    if (!doc || !zoom || !data || !doc->IsCurrentPageShown()) return;
    // The closest view is the smallest index, in line with the negative steps for zooming in.
    zoom->SetZoom(closest ? data->smallestZoomIndex : data->largestZoomIndex, -1, -1, -1);
    AfterZoom();
}

void CTW2View1::FitDimension(int mode) {
    CTW2Doc1* doc = GetDocument();
    CZoom* zoom = GetNavigationZoom(doc);
    if (!doc || !zoom || !doc->IsCurrentPageShown()) return;
    zoom->ZoomToFitDimension(mode);
    OnUpdate(nullptr, 0);
    update();
}

// ---------------------------------------------------------------------------------------------------------
// Rotations

void CTW2View1::TurnEntities(CPageNode* page, bool right) {
    // The direction is carried by the sign of the second argument. Callers must have checked the
    // document, which is used below without a test, and must do any shift of the markup before
    // this turn.
    page->RotateEntities(0.0, right ? 1.0 : -1.0);
    GetDocument()->MarkModified(1);
}

void CTW2View1::RotateCurrentPage(bool right) {
    CTW2Doc1* doc = GetDocument();
    CZoom* zoom = GetNavigationZoom(doc);
    if (!doc || !zoom || !doc->IsCurrentPageShown()) return;
    CPageNode* page = doc->GetCurrentPage();
    if (CannotTurn(PageImageKind(doc, page))) return;
    const CPageViewData* data = CurrentData();
    const IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    if (page->IsZembrixPdfPage() && ip && ip->bits_per_pixel > 1) {
        // A colour or grey page made from a PDF is always shown upright: its file is turned, and its markup
        // moves with the image only once the file has been turned.
        std::string error;
        // The file is turned first. If that fails, the method leaves before the page's rotation or
        // markup is touched, so the two still agree with the file.
        if (!TurnPageImageFile(*doc, *page, right, error)) {
            if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(CString(error), 0, 256);
            return;
        }
        // These are the sizes before the turn, read while ip is still valid; the image is deleted
        // further down.
        const int W = ip->width, H = ip->line_count;
        zoom->RotatePage(right, page);
        // A page without a resolution would divide by zero; with 1.0 the shift is simply the pixel
        // count.
        const double res = page->GetImageResolution() > 0 ? page->GetImageResolution() : 1.0;
        // The shift must come before TurnEntities, as a shift and a quarter turn give another
        // result in the other order. With 2000 lines at resolution 200, a right turn first moves
        // the markup by 10 in y; a left turn moves it by the width in negative x.
        page->TranslateEntities(right ? CVector3(0, H / res, 0) : CVector3(-W / res, 0, 0));
        // The image in memory is the file as it was: it is read again.
        if (CImageStorage* storage = GetDocumentStorage(doc))
            storage->DeleteImagePointer(const_cast<IMAGE_POINTER*>(ip));
        // The page's image data would otherwise still refer to the image just deleted, so it is
        // detached before OnShowPage brings the page up again.
        if (CPageImageViewData* image = GetPageImageAppData(page->GetPageImage()))
            image->AttachImage(nullptr, false);
        OnShowPage(false, page);
        // The view data is looked up again rather than taken from the earlier pointer, since the
        // page has been shown anew in between.
        if (CPageViewData* turned = AppData(page)) turned->fileRotation = page->GetRotation();
    } else {
        zoom->RotatePage(right, page);
    }
    // Both branches meet here, so the markup is turned exactly once whichever way the image was
    // handled.
    TurnEntities(page, right);
    AfterZoom();
}

void CTW2View1::RotatePages(bool right, bool selectedOnly) {
    CTW2Doc1* doc = GetDocument();
    CZoom* zoom = GetNavigationZoom(doc);
    if (!doc || !zoom || !doc->IsCurrentPageShown()) return;
    std::vector<CPageNode*> pages;
    if (selectedOnly) {
        auto* selection = dynamic_cast<IPageTreeSelection*>(doc->GetPageTreeView());
        // A tree view that offers no selection interface leaves nothing to turn, and the status
        // line stays as it is.
        if (!selection) return;
        selection->GetSelectedPages(pages);
    } else {
        // The pages are gathered before any is turned, so the iterator does not walk the model
        // while pages change.
        for (CPageIterator it(doc->GetDocumentModel()); CPageNode* p = it.Current(); it.Next())
            pages.push_back(p);
    }
    // Each page is tested by its own image: a JPEG or bitmap page is passed over, the others turn.
    int skipped = 0;
    for (CPageNode* page : pages) {
        // A node without a parent is left out and is not counted as skipped.
        if (!page->GetParent()) continue;
        if (CannotTurn(PageImageKind(doc, page))) {
            ++skipped;
            continue;
        }
        zoom->RotatePage(right, page);
        TurnEntities(page, right);
    }
    // With nothing skipped an empty text is set, which clears a count left by an earlier run. Of
    // five pages with two JPEGs, three turn and the message says 2.
    if (IDocumentHost* host = GetDocumentHost())
        host->SetStatusText(
            skipped ? StringPrintf("Pages not turned (JPEG and bitmap images cannot turn): %d", skipped)
                    : CString(),
            0, 256);
    AfterZoom();
}

// ---------------------------------------------------------------------------------------------------------
// Pages and scrolling

void CTW2View1::NextPage() {
    CTW2Doc1* doc = GetDocument();
    if (doc && doc->GetPageTreeView()) doc->GoToNextPage();
}

void CTW2View1::PreviousPage() {
    CTW2Doc1* doc = GetDocument();
    if (doc && doc->GetPageTreeView()) doc->GoToPreviousPage();
}

void CTW2View1::ScrollToPositionAndRepaint(CPoint position) {
    // The scroll comes first because StoreScrollOffsets reads the position back from the view; in
    // the other order the old position would be stored.
    ScrollToPosition(position);
    StoreScrollOffsets();
    update();
}

void CTW2View1::StoreScrollOffsets() {
    CPageViewData* data = CurrentData();
    if (!data) return;
    const CPoint p = GetScrollPosition();
    // A centred axis keeps its negative offset.
    if (data->ViewInfo()[2] >= 0) data->ViewInfo()[2] = p.x;
    if (data->ViewInfo()[3] >= 0) data->ViewInfo()[3] = p.y;
}

void CTW2View1::ScrollOnePage(bool down) {
    // A folder or a page that is not shown has nothing to scroll: the keys go on to the next page.
    if (!GetDocument()) return;
    const CPoint p = GetScrollPosition();
    const int total = GetTotalSize().cy, h = GetScrollClientSize().cy;
    // The bottom counts as reached when the window's lower edge meets the total height. A page of
    // 800 in a window of 1000 meets this at once, so the key goes straight to the next page.
    if (down && p.y + h >= total) {
        NextPage();
        // The position is read again because the page change may have moved it; the new page is
        // then shown from its top, with x kept.
        const CPoint now = GetScrollPosition();
        if (now.y > 0) ScrollToPositionAndRepaint(CPoint(now.x, 0));
        return;
    }
    if (!down && p.y < 1) {
        PreviousPage();
        const CPoint now = GetScrollPosition();
        if (now.y > 0) ScrollToPositionAndRepaint(CPoint(now.x, total));
        return;
    }
    const CPageViewData* data = CurrentData();
    // A negative, centred x offset is no scroll position, so it becomes 0.
    const int xOff = data ? std::max(0, data->viewInfo[2]) : p.x;
    const int yOff = data ? data->viewInfo[3] : p.y;
    // Moves 95 percent of the window height, so a strip of the old view stays visible for the
    // reader. With a height of 1000 the step is 950: from 2000 down to 2950, or from 500 up to
    // -450, which the next line raises to 0.
    const int step = down ? int(h * 0.95) : int(h * -0.95);
    ScrollToPositionAndRepaint(CPoint(xOff, std::max(0, yOff + step)));
}

// ---------------------------------------------------------------------------------------------------------
// Keys

void CTW2View1::keyPressEvent(QKeyEvent* event) {
    // A key held down counts as 2, which makes OnMagnifierKey change the magnification twice as
    // fast.
    OnKeyDown(event->key(), event->isAutoRepeat() ? 2 : 1, event->isAutoRepeat(), event->modifiers());
    CScrollView::keyPressEvent(event);
}

void CTW2View1::keyReleaseEvent(QKeyEvent* event) {
    // Qt also sends release events while a held key repeats. Passing them on would end the Ctrl
    // state while the key is still down.
    if (!event->isAutoRepeat()) OnKeyUp(event->key());
    CScrollView::keyReleaseEvent(event);
}

// The order of the tests decides who gets a key: first the Ctrl and Shift states, then the switch
// of tool, then the magnifier, and last the arrows for grey or scrolling.
void CTW2View1::OnKeyDown(int key, int repeat, bool autoRepeat, Qt::KeyboardModifiers modifiers) {
    (void)autoRepeat;
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    const int tool = doc->GetCurrentTool();
    if (key == Qt::Key_Control) OnCtrlState(true);
    if (key == Qt::Key_Shift) OnShiftState(true, autoRepeat);
    if (key == Qt::Key_Control && tool != 0 && tool != 13 && tool != 14) {
        // Holding Ctrl gives the navigation tool; releasing it brings the tool back.
        if (doc->GetViewSavedTool() == -1)
            doc->SetViewSavedTool(doc->GetSuspendedTool() != -1 ? doc->GetSuspendedTool() : tool);
        doc->ShowToolbarsForCtrl(0);
        // Read after the toolbars have changed, so that OnKeyUp can tell this text from a message
        // that came later.
        m_strCtrlPrompt = MessageLineText();
        setFocus();
        return;
    }
    // With a magnifier tool the arrows change the magnification and must not scroll the page as
    // well.
    if (OnMagnifierKey(key, repeat)) return;
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!arrow || tool == 20 || tool == 35 || tool == 37)
        return;  // the selection and print area move with the tools
    if (modifiers & Qt::ControlModifier) {
        // Ctrl+Left and Ctrl+Right make the grey of pages shown scaled to grey lighter or darker.
        if (key != Qt::Key_Left && key != Qt::Key_Right) return;
        // A reference, so the change lands in the settings themselves. The factor stays between 0
        // and 5: from 4.95, Ctrl+Right gives 5.05, which is cut to 5.0.
        double& skew = m_settings.grayRampFactor;
        skew = std::clamp(skew + (key == Qt::Key_Right ? 0.1 : -0.1), 0.0, 5.0);
        if (CRepaint* repaint = GetRepaint()) repaint->SetRampMultiplier(skew);
        update();
        return;
    }
    const MapState st = GetMapState();
    if (!st.shown || !IsPageLargerThanWindow()) return;
    int dx = 0, dy = 0;
    if (key == Qt::Key_Left) dx = -50;
    if (key == Qt::Key_Right) dx = 50;
    if (key == Qt::Key_Up) dy = -50;
    if (key == Qt::Key_Down) dy = 50;
    const CPageViewData* data = CurrentData();
    // The move starts from the stored offsets, and negative results become 0. With a centred x of
    // -30 and y of 100, Down asks for (0, 150), and the stored -30 survives in StoreScrollOffsets.
    ScrollToPositionAndRepaint(
        CPoint(std::max(0, data->viewInfo[2] + dx), std::max(0, data->viewInfo[3] + dy)));
}

void CTW2View1::OnKeyUp(int key) {
    CTW2Doc1* doc = GetDocument();
    if (doc && key == Qt::Key_Control) OnCtrlState(false);
    if (doc && key == Qt::Key_Shift) OnShiftState(false, false);
    // Without a saved tool, pressing Ctrl switched nothing, so there is nothing to bring back.
    if (!doc || key != Qt::Key_Control || doc->GetViewSavedTool() == -1) return;
    const int restore = doc->GetViewSavedTool();
    // A message shown while Ctrl was held (a command's answer) outlives the restored tool's prompt.
    const CString shown = MessageLineText();
    bool message = shown != m_strCtrlPrompt;
    for (UINT prompt = 0; message && prompt <= 46; ++prompt)
        if (shown == LoadStringResource(prompt)) message = false;  // a tool's prompt (a hover) is no message
    // Cleared so that the next press of Ctrl saves the tool afresh.
    doc->SetViewSavedTool(-1);
    doc->ShowToolbarsForCtrl(restore);
    if (message)
        if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(shown, 0, 256);
    setFocus();
}

// Gives an empty text when the view's window is no such frame or has no message bar; OnKeyUp then
// compares two empty texts and keeps no message.
CString CTW2View1::MessageLineText() const {
    auto* frame = qobject_cast<CMDIFrameWnd*>(window());
    CStatusBar* bar = frame ? frame->GetMessageBar() : nullptr;
    return bar ? bar->GetPaneText(0) : CString();
}

// ---------------------------------------------------------------------------------------------------------
// Magnifier keys

bool CTW2View1::OnMagnifierKey(int key, int repeat) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc ? doc->GetCurrentTool() : -1;
    if (tool != 36 && tool != 18 && tool != 22 && tool != 30) return false;
    double& m = m_settings.magnification;
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            // The value stays from 0.01 to 1.0. A held key passes a repeat of 2, so 0.50 falls to
            // 0.48 instead of 0.49.
            m = std::max(0.01, m - 0.01 * repeat);
            break;
        case Qt::Key_Up:
        case Qt::Key_Right:
            m = std::min(1.0, m + 0.01 * repeat);
            break;
        case Qt::Key_Insert:
            m_settings.magnifierEnabled = !m_settings.magnifierEnabled;
            if (IDocumentHost* host = GetDocumentHost())
                host->SetStatusText(m_settings.magnifierEnabled ? "Magnifier ON" : "Magnifier OFF", 0, 256);
            return true;
        default:
            return false;
    }
    UpdateMagnifier();
    return true;
}
