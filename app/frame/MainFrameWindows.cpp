/*
 * Implements the window side of the main frame: closing and switching documents, arranging
 * sub-windows, forwarding the Edit commands, the HTML window and a few folder and tree helpers.
 * RegisterDocumentWindowCommands binds command ids to the handlers below and installs an
 * application-wide event filter, which refills the Window menu as it opens. Menu entries, Close
 * All and the hand-over of a path from outside work on a list of open documents taken beforehand,
 * so code that may close documents checks each pointer with IsOpen before using it. The HTML
 * window is tracked by m_pHtmlDlg, which its own destroy callback clears.
 */
#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <filesystem>
#include <system_error>

#include "app/frame/DocumentWindows.h"
#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/HtmlDlg.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/PageNode.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

namespace fs = std::filesystem;

namespace {

// The document's own m_strPath wins when it is filled; otherwise GetPathName answers. The result
// can be empty, so callers test it before saving to it or building a folder from it.
CString DocumentPath(CDocument* doc) {
    if (auto* d = dynamic_cast<CTW2Doc1*>(doc); d && !d->m_strPath.IsEmpty()) return d->m_strPath;
    return doc->GetPathName();
}

// Every open document of the program, in list order, taken before any of them closes.
std::vector<CDocument*> OpenDocuments() {
    std::vector<CDocument*> docs;
    CTarnwell2App* app = GetApp();
    for (CDocument* d = app ? app->GetFirstDocument() : nullptr; d; d = app->GetNextDocument(d))
        docs.push_back(d);
    return docs;
}

// Compares addresses and does not dereference doc, so it may be asked about a pointer from an
// older list whose document has since been closed.
bool IsOpen(CDocument* doc) {
    for (CDocument* d : OpenDocuments())
        if (d == doc) return true;
    return false;
}

// The view the Edit commands act on: the first view of the current document.
CCmdTarget* EditTarget(CMainFrame& frame) {
    CDocument* doc = frame.GetCurrentDocument();
    return doc ? doc->GetFirstView() : nullptr;
}

// A missing document, one of another type or a page without view data counts as no selection,
// which greys out Copy and Cut.
bool CurrentPageHasSelection(CMainFrame& frame) {
    auto* doc = dynamic_cast<CTW2Doc1*>(frame.GetCurrentDocument());
    CPageViewData* data = doc ? doc->GetCurrentPageViewData() : nullptr;
    return data && data->GetSelectionCount() > 0;
}

// Right-button presses on any of the frame's bars open the toolbar menu; the rest of the frame is left
// alone.
class CBarMenuFilter : public QObject {
public:
    // The frame is the QObject parent and so deletes the filter; m_frame therefore stays valid as
    // long as the filter lives.
    explicit CBarMenuFilter(CMainFrame& frame) : QObject(&frame), m_frame(frame) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type test must stay in front of the cast: the filter sees events of every kind, and
        // only a mouse press may be read as a QMouseEvent.
        bool press = event->type() == QEvent::MouseButtonPress &&
                     static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        // The Window menu is brought up to date while it is being shown. The ampersand is stripped
        // first, so "&Window" matches too, and the event still travels on to the menu.
        if (event->type() == QEvent::Show)
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->title().remove('&') == "Window")
                m_frame.FillWindowMenu(menu);
        bool context = event->type() == QEvent::ContextMenu;
        // One right click can arrive both as a press and as a context menu event. The press opens
        // the menu and the other is swallowed, so the user does not get a second menu.
        if ((press || context) && OnBar(watched)) {
            if (press) ShowMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool OnBar(QObject* watched) const {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Widgets in a window of their own, such as popups, dialogs and anything floating, are
        // left out here.
        if (!widget || widget->window() != &m_frame) return false;
        for (CControlBar* bar : m_frame.ControlBars()) {
            QWidget* w = bar->GetWidget();
            // A docking bar's panes are documents' windows, not the bar.
            if (w && (w == widget || (w->isAncestorOf(widget) && !qobject_cast<QMdiArea*>(widget))))
                return !dynamic_cast<CTabbedDockBar*>(bar) || w == widget;
        }
        return false;
    }

    void ShowMenu(const QPoint& where) {
        QMenu menu(&m_frame);
        menu.setObjectName("toolbarContextMenu");
        QAction* restore = menu.addAction("Restore Default Toolbars");
        menu.addSeparator();
        QAction* customize = menu.addAction("Customize...");
        // exec blocks until the menu closes and returns null when it is dismissed, which matches
        // neither action, so nothing runs.
        QAction* chosen = menu.exec(where);
        if (chosen == restore) m_frame.ExecuteCommand(ID_RESTORE_DEFAULT_TOOLBARS_CMD);
        if (chosen == customize) m_frame.ExecuteCommand(ID_CUSTOMIZE_TOOLBARS_CMD);
    }

    static constexpr UINT ID_RESTORE_DEFAULT_TOOLBARS_CMD = 34257;
    static constexpr UINT ID_CUSTOMIZE_TOOLBARS_CMD = 34258;
    CMainFrame& m_frame;
};

// Windows side by side (vertical) or stacked (horizontal), as many as are not minimised.
void TileSubWindows(QMdiArea* area, bool vertical) {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->isVisible() && !w->isMinimized()) windows.push_back(w);
    if (windows.empty()) return;
    QRect r = area->viewport()->rect();
    int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[static_cast<size_t>(i)];
        // A maximised window has to go back to its normal state before it can take a tile's
        // geometry.
        if (w->isMaximized()) w->showNormal();
        if (vertical) {
            // Each edge is computed from the full width, so rounding leaves no gap. A width of
            // 1000 with 3 windows gives edges 0, 333, 666 and 1000, that is widths 333, 333 and
            // 334.
            int x0 = r.width() * i / n, x1 = r.width() * (i + 1) / n;
            w->setGeometry(x0, 0, x1 - x0, r.height());
        } else {
            int y0 = r.height() * i / n, y1 = r.height() * (i + 1) / n;
            w->setGeometry(0, y0, r.width(), y1 - y0);
        }
    }
}

// Minimised windows in a row along the bottom of the area.
void ArrangeIcons(QMdiArea* area) {
    int x = 0;
    int bottom = area->viewport()->height();
    for (QMdiSubWindow* w : area->subWindowList()) {
        if (!w->isMinimized()) continue;
        QSize size = w->size();
        // Each icon stands on the bottom edge by its own height, and x moves on by its width, so
        // icons of different sizes do not overlap.
        w->move(x, bottom - size.height());
        x += size.width();
    }
}

}  // namespace

// Reduces a path to folder plus bare stem, so that a document and its working copies compare
// equal. "/jobs/plan_zrv2.x" and "/jobs/plan.x" both give "/jobs/plan"; the extension does not
// count.
CString HandOverDocumentKey(const CString& path) {
    std::string native = path.str();
    for (char& c : native)
        if (c == '\\') c = '/';
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist. If resolving fails, the
    // path is merely tidied as text, so a key still comes out.
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(native), ec), ec);
    if (ec) p = fs::path(native).lexically_normal();
    std::string stem = p.stem().string();
    // The stem is cut at the first "_zrv" and what remains at the first "ptr"; everything behind
    // the mark is dropped as well.
    if (size_t cut = stem.find("_zrv"); cut != std::string::npos) stem.resize(cut);
    if (size_t cut = stem.find("ptr"); cut != std::string::npos) stem.resize(cut);
    return CString((p.parent_path() / stem).string());
}

bool CMainFrame::RegisterDocumentWindowCommands() {
    OnCommand(ID_FILE_CLOSE_ALL, [this] { OnCloseAll(); });
    // The loop binds each id from ID_WINDOW_ARRANGE to ID_WINDOW_TILE_VERT, so the cascade and
    // tile ids must lie inside that range to reach OnWindowArrange.
    for (UINT id = ID_WINDOW_ARRANGE; id <= ID_WINDOW_TILE_VERT; ++id)
        OnCommand(id, [this, id] { OnWindowArrange(id); });
    OnCommandRange(ID_WINDOW_FIRST_DOCUMENT, ID_WINDOW_LAST_DOCUMENT,
                   [this](UINT id) { OnWindowMenuDocument(id); });
    OnCommand(ID_EDIT_COPY_MARKUP, [this] { OnEditCopy(); });
    OnCommand(ID_EDIT_CUT_MARKUP, [this] { OnEditCut(); });
    OnCommand(ID_EDIT_PASTE_MARKUP, [this] { OnEditPaste(); });
    OnCommand(ID_EDIT_PASTE_ORIGINAL, [this] { OnEditPasteOriginal(); });
    auto selection = [this](CCmdUI* ui) { ui->Enable(CurrentPageHasSelection(*this)); };
    OnUpdateCommand(ID_EDIT_COPY_MARKUP, selection);
    OnUpdateCommand(ID_EDIT_CUT_MARKUP, selection);
    auto clipboard = [](CCmdUI* ui) {
        CTarnwell2App* app = GetApp();
        ui->Enable(app && !app->GetEntityClipboard().empty());
    };
    OnUpdateCommand(ID_EDIT_PASTE_MARKUP, clipboard);
    OnUpdateCommand(ID_EDIT_PASTE_ORIGINAL, clipboard);
    // Installed on the application, because bars and menus are widgets of their own. Each call
    // would add another filter, so register once per frame.
    qApp->installEventFilter(new CBarMenuFilter(*this));
    return true;
}

void CMainFrame::FillWindowMenu(QMenu* menu) {
    // Entries of the last filling are recognised by their property, so the menu's fixed items
    // stay. actions() returns a copy of the list, which makes removing inside the loop possible.
    for (QAction* a : menu->actions())
        if (a->property("documentEntry").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    std::vector<CDocument*> docs = OpenDocuments();
    CDocument* current = GetCurrentDocument();
    // The bound keeps ids within the range registered for documents; documents beyond it get no
    // entry.
    for (size_t i = 0; i < docs.size() && i <= ID_WINDOW_LAST_DOCUMENT - ID_WINDOW_FIRST_DOCUMENT; ++i) {
        if (i == 0) menu->addSeparator()->setProperty("documentEntry", true);
        // The id stands for a position in the document list: the first document gets
        // ID_WINDOW_FIRST_DOCUMENT and the text "&1 " plus its title. OnWindowMenuDocument turns
        // it back into a document.
        UINT id = ID_WINDOW_FIRST_DOCUMENT + static_cast<UINT>(i);
        CString text;
        text.Format("&%d %s", static_cast<int>(i + 1), docs[i]->GetTitle().c_str());
        QAction* a = menu->addAction(QString::fromUtf8(text.c_str()));
        a->setProperty("documentEntry", true);
        a->setCheckable(true);
        a->setChecked(docs[i] == current);
        connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    }
}

bool CMainFrame::OnCopyData(const CString& path) {
    CTarnwell2App* app = GetApp();
    if (!app || path.IsEmpty()) return false;
    // Only the same document, or its working copy, makes way for the received one; a changed one is
    // offered for saving first, and keeping it open stops the hand-over.
    CString key = HandOverDocumentKey(path);
    for (CDocument* doc : OpenDocuments()) {
        // Saving or closing one document may take others of the list with it, so IsOpen is asked
        // before the pointer is used.
        if (!IsOpen(doc) || HandOverDocumentKey(DocumentPath(doc)) != key) continue;
        if (!doc->SaveModified()) return false;
        doc->OnCloseDocument();
    }
    // Opening comes after the closing loop, so the old copy is gone by then. The frame is brought
    // to the front even if opening fails; the return value tells the two cases apart.
    CDocument* opened = app->OpenDocumentFile(path);
    activateWindow();
    raise();
    setFocus();
    return opened != nullptr;
}

void CMainFrame::OnCloseAll() {
    for (CDocument* doc : OpenDocuments()) {
        if (!IsOpen(doc)) continue;
        if (!doc->IsModified()) {
            doc->OnCloseDocument();
            continue;
        }
        // The question sounds the warning tone itself.
        CString name = DocumentPath(doc);
        if (name.IsEmpty()) name = doc->GetTitle();
        int answer = AfxMessageBox("Do you want to save the changes to\r\n" + name + "\r\nNOW?",
                                   MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        // Cancel keeps this one document open and goes on to the next; it does not end the whole
        // command.
        if (answer == IDCANCEL) continue;
        if (answer == IDYES) {
            // The regular Save command is tried first. Only if nobody handles it and a path is
            // known is the file written directly, and then the modified flag has to be cleared
            // here.
            if (!doc->OnCmdMsg(ID_FILE_SAVE, nullptr) && !DocumentPath(doc).IsEmpty() &&
                doc->OnSaveDocument(DocumentPath(doc)))
                doc->SetModifiedFlag(false);
            // A save that failed or was cancelled keeps the document and its changes open.
            if (!IsOpen(doc) || doc->IsModified()) continue;
        }
        // Reached after a successful save, or after No, which gives up the changes.
        doc->OnCloseDocument();
    }
}

void CMainFrame::OnWindowArrange(UINT id) {
    // The bar layout as it is now is what the next start shows.
    SaveBarState("Zembrix");
    QMdiArea* area = MDIClient();
    if (!area) return;
    switch (id) {
        case ID_WINDOW_TILE_HORZ:
            TileSubWindows(area, false);
            break;
        case ID_WINDOW_TILE_VERT:
            TileSubWindows(area, true);
            break;
        case ID_WINDOW_CASCADE:
            area->cascadeSubWindows();
            break;
        // The remaining ids of the registered range, ID_WINDOW_ARRANGE among them, line up the
        // icons.
        default:
            ArrangeIcons(area);
            break;
    }
}

void CMainFrame::OnWindowMenuDocument(UINT id) {
    UpdateToolbarVisibility();
    // The HTML window belongs to the page shown before, so it goes first; it is opened again below
    // if the chosen document's page needs it.
    CloseHtmlWindow();
    std::vector<CDocument*> docs = OpenDocuments();
    size_t n = id - ID_WINDOW_FIRST_DOCUMENT;
    // The list may have become shorter since the menu was filled. An id below the first one wraps
    // to a huge unsigned number and is stopped here too.
    if (n >= docs.size()) return;
    CDocument* doc = docs[n];
    CView* view = doc->GetFirstView();
    if (view && view->GetParentFrame()) MDIClient()->setActiveSubWindow(view->GetParentFrame());
    auto* d = dynamic_cast<CTW2Doc1*>(doc);
    CPageNode* page = d ? d->GetCurrentPage() : nullptr;
    if (!page || !page->IsExternalDocument()) return;
    // An external document page shows its file in the HTML window over the view.
    fs::path file(page->GetImageFile(false));
    // A relative name counts from the document's folder: "page.html" in "/jobs/a.x" becomes
    // "/jobs/page.html". Without a document path it stays relative.
    if (file.is_relative() && !DocumentPath(doc).IsEmpty())
        file = fs::path(DocumentPath(doc).str()).parent_path() / file;
    ShowHtmlWindow(view, CString(file.string()));
}

CHtmlDlg* CMainFrame::ShowHtmlWindow(QWidget* anchor, const CString& url) {
    // One HTML window at a time. The old one must go before m_pHtmlDlg is set, because its
    // callback clears that pointer and would wipe the new one.
    CloseHtmlWindow();
    auto* dlg = new CHtmlDlg(url, this);
    dlg->SetAnchorWindow(anchor);
    dlg->SetOnDestroyed([this] { m_pHtmlDlg = nullptr; });
    m_pHtmlDlg = dlg;
    dlg->CreateModeless();
    return dlg;
}

void CMainFrame::CloseHtmlWindow() {
    if (m_pHtmlDlg) m_pHtmlDlg->SavePositionAndDestroy();
}

// The frame does no editing itself: it sends the view its own annotation command, and without a
// document nothing happens. Cut and Paste work the same way.
void CMainFrame::OnEditCopy() {
    if (CCmdTarget* view = EditTarget(*this)) view->OnCmdMsg(ID_VIEW_COPY_ANNOTATIONS, nullptr);
}

void CMainFrame::OnEditCut() {
    if (CCmdTarget* view = EditTarget(*this)) view->OnCmdMsg(ID_VIEW_CUT_ANNOTATIONS, nullptr);
}

void CMainFrame::OnEditPaste() {
    if (CCmdTarget* view = EditTarget(*this)) view->OnCmdMsg(ID_VIEW_PASTE_ANNOTATIONS, nullptr);
}

// Unlike its three neighbours, this passes the same id on to the view that the frame received.
void CMainFrame::OnEditPasteOriginal() {
    if (CCmdTarget* view = EditTarget(*this)) view->OnCmdMsg(ID_EDIT_PASTE_ORIGINAL, nullptr);
}

// Empties the folder depth first and then removes it. A missing or unreadable folder gives FALSE.
BOOL CMainFrame::DeleteDirectoryTree(const CString& folder) {
    std::error_code ec;
    fs::path root(folder.str());
    fs::directory_iterator it(root, ec);
    if (ec) return FALSE;
    for (const fs::directory_entry& entry : it) {
        // Links are removed, never followed: nothing outside the folder is touched.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            // The result can be ignored: whatever could not be deleted keeps its parent folder
            // from being empty, so the final remove fails and the outermost call returns FALSE.
            DeleteDirectoryTree(CString(entry.path().string()));
        } else {
            fs::remove(entry.path(), ec);
        }
    }
    return fs::remove(root, ec) && !ec ? TRUE : FALSE;
}

void CMainFrame::ShowPageCheckBoxesInAllDocuments(int mode) {
    CTarnwell2App* app = GetApp();
    CDocTemplate* tmpl = app ? app->GetDocTemplate(0) : nullptr;
    if (!tmpl) return;
    // Walks the documents of the first template; GetNextDoc moves pos on. Documents of another
    // type, or whose page tree has no check boxes, are passed over.
    POSITION pos = tmpl->GetFirstDocPosition();
    while (pos) {
        auto* doc = dynamic_cast<CTW2Doc1*>(tmpl->GetNextDoc(pos));
        if (auto* boxes = doc ? dynamic_cast<IPageCheckBoxes*>(doc->GetPageTreeView()) : nullptr)
            boxes->ShowCheckBoxes(mode);
    }
}
