/*
 * Builds the multi-document main window and its child windows on Qt. A command id from a menu,
 * button, key or posted call reaches ExecuteCommand, which offers it to the chain of targets that
 * is current at that moment; UpdateCommand sends the same id along the same chain to refresh its
 * state. One shared QAction per id carries text, icon, keys and enabled state to every place that
 * shows it. Toolbar positions are decided in m_rows, and RebuildSide then replays one side of it
 * into Qt. Bar state is written to and read from the application's profile.
 */
#include "platform/ui/FrameWnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>

#include "platform/ui/Accessibility.h"
#include "platform/ui/Document.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

namespace {
QString Q(const CString& s) {
    return QString::fromUtf8(s.c_str());
}
}  // namespace

// The first matching bit wins, so a mask with several sides resolves to the top here but to the
// left in DockAreaOf, which tests the sides in another order. Without a side bit the result is the
// top, there the left.
Qt::ToolBarArea ToolBarAreaOf(DWORD side) {
    if (side & CBRS_ALIGN_TOP) return Qt::TopToolBarArea;
    if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomToolBarArea;
    if (side & CBRS_ALIGN_LEFT) return Qt::LeftToolBarArea;
    if (side & CBRS_ALIGN_RIGHT) return Qt::RightToolBarArea;
    return Qt::TopToolBarArea;
}

Qt::DockWidgetArea DockAreaOf(DWORD side) {
    if (side & CBRS_ALIGN_LEFT) return Qt::LeftDockWidgetArea;
    if (side & CBRS_ALIGN_RIGHT) return Qt::RightDockWidgetArea;
    if (side & CBRS_ALIGN_TOP) return Qt::TopDockWidgetArea;
    if (side & CBRS_ALIGN_BOTTOM) return Qt::BottomDockWidgetArea;
    return Qt::LeftDockWidgetArea;
}

// --- child frame ---

CMDIChildWnd::CMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent) {
    // Closing must not delete the window by itself: the close paths schedule the deletion with
    // deleteLater, and a second owner of that decision would get in their way.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CMDIChildWnd::~CMDIChildWnd() = default;

// The old view leaves without a parent and is not deleted, so the caller has to see to it. Null
// just empties the frame.
void CMDIChildWnd::SetView(CView* view) {
    if (view == m_pView) return;
    if (m_pView) {
        QWidget* old = m_pView;
        setWidget(nullptr);
        old->setParent(nullptr);
    }
    m_pView = view;
    if (view) {
        setWidget(view);
        if (CDocument* doc = view->GetDocument()) {
            // All windows of the document get a fresh title, not just this one, since
            // OnUpdateFrameTitle is virtual and an override may depend on how many windows there
            // are.
            for (CView* v : doc->Views())
                if (CMDIChildWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle();
        }
    }
}

void CMDIChildWnd::OnUpdateFrameTitle() {
    if (CDocument* doc = GetActiveDocument()) setWindowTitle(Q(doc->GetTitle()));
}

CDocument* CMDIChildWnd::GetActiveDocument() const {
    return m_pView ? m_pView->GetDocument() : nullptr;
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
    CDocument* doc = GetActiveDocument();
    // Worked out before anything is closed, because OnCloseDocument can delete the document and
    // doc must not be used after it.
    const bool last = doc && doc->Views().size() <= 1;
    if (last && !doc->CanCloseFrame()) {
        event->ignore();
        return;
    }
    event->accept();
    // The last view of a document takes the document with it.
    if (last) {
        // OnCloseDocument also empties this frame and schedules its deletion. The deletion is
        // deferred, so the window is still valid while this handler returns.
        doc->OnCloseDocument();
        return;
    }
    if (doc && m_pView) {
        // The document stays with its other windows; this one lets go of it and goes.
        m_pView->AttachDocument(nullptr);
        for (CView* v : doc->Views())
            if (CMDIChildWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle();
        deleteLater();
    }
}

// --- main frame ---

CMDIFrameWnd::CMDIFrameWnd(QWidget* parent) : QMainWindow(parent) {
    InstallAccessibleFactories();
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setObjectName("mdiClient");
    setCentralWidget(m_pMdiArea);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);
    // The timer is only set up here and starts with the first showEvent; at 250 ms OnIdle then
    // runs about four times a second.
    m_idleTimer.setInterval(250);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { OnIdle(); });
    // A document window that becomes active tells its view even when the keyboard focus stays elsewhere
    // (a window restored to its normal size does not take the focus).
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* window) {
        // Qt sends a null window when no sub-window is active any more; the cast then gives null
        // and nothing is called.
        if (auto* child = dynamic_cast<CMDIChildWnd*>(window))
            if (CView* view = child->GetActiveView()) view->OnActivateView(true);
    });
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
    // The current sub-window stays current while another program has the focus.
    return dynamic_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::MDIChildren() const {
    std::vector<CMDIChildWnd*> out;
    for (QMdiSubWindow* w : m_pMdiArea->subWindowList())
        if (auto* c = dynamic_cast<CMDIChildWnd*>(w)) out.push_back(c);
    return out;
}

CMDIChildWnd* CMDIFrameWnd::AddChildFrame(CMDIChildWnd* child) {
    if (!child) return nullptr;
    // The MDI area becomes the parent of the child, so it also deletes any child still there when
    // the area goes.
    m_pMdiArea->addSubWindow(child);
    m_pMdiArea->setActiveSubWindow(child);
    return child;
}

// The order is the priority: the most specific target comes first and the application last. The
// pointers are raw and a command such as File Close can destroy some of them, so build the chain
// anew for every command and do not keep it.
std::vector<CCmdTarget*> CMDIFrameWnd::CommandChain() const {
    std::vector<CCmdTarget*> chain;
    if (CMDIChildWnd* child = MDIGetActive()) {
        if (CView* view = child->GetActiveView()) {
            chain.push_back(view);
            if (CDocument* doc = view->GetDocument()) chain.push_back(doc);
        }
        chain.push_back(child);
    }
    chain.push_back(const_cast<CMDIFrameWnd*>(this));
    if (CWinApp* app = AfxGetApp()) chain.push_back(app);
    return chain;
}

bool CMDIFrameWnd::ExecuteCommand(UINT id) {
    // The null third argument means "execute"; UpdateCommand passes a CCmdUI in its place. The
    // signal goes out only when some target took the command.
    bool done = RouteCommand(CommandChain(), id, nullptr);
    if (done) emit commandExecuted(id);
    return done;
}

bool CMDIFrameWnd::UpdateCommand(UINT id, QMenu* menu) {
    // The CCmdUI works on the shared action, so one update shows in the menu, the toolbars and the
    // keys at once. The action is created here if the command has none yet.
    CCmdUI ui(id, GetCommandAction(id), menu);
    return RouteCommand(CommandChain(), id, &ui);
}

void CMDIFrameWnd::PostCommand(UINT id) {
    // The command runs from the event loop after the current handler has returned. With this as
    // the context object, Qt drops the call if the frame is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, id] { ExecuteCommand(id); }, Qt::QueuedConnection);
}

QAction* CMDIFrameWnd::GetCommandAction(UINT id) {
    if (auto it = m_actions.find(id); it != m_actions.end()) return it->second;
    // The frame owns the action, while m_actions and the menus only point to it. Taking it out of
    // a menu therefore does not delete it.
    auto* action = new QAction(this);
    // The menu update pass reads the command id back from this data; an action without it counts
    // as id 0 and is skipped there.
    action->setData(id);
    action->setObjectName(QString("cmd%1").arg(id));
    CString prompt = LoadStringResource(id);
    CString tip;
    // "Open a file\nOpen" has its break at 11: the tip becomes "Open" and the prompt "Open a
    // file". Without a break the whole string is the prompt and the tip stays empty.
    int nl = prompt.Find('\n');
    if (nl >= 0) {
        tip = prompt.Mid(nl + 1);
        prompt = prompt.Left(nl);
    }
    CString text = m_nMenuId ? CResourceTable::Instance().FindMenuText(m_nMenuId, id) : CString();
    // The text falls back from the menu entry to the tip and then to the prompt, and the tool tip
    // falls back to that text.
    if (text.IsEmpty()) text = tip.IsEmpty() ? prompt : tip;
    action->setText(Q(text));
    action->setStatusTip(Q(prompt));
    action->setToolTip(Q(tip.IsEmpty() ? text : tip));
    action->setIcon(CResourceTable::Instance().GetCommandIcon(id));
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    m_actions[id] = action;
    return action;
}

// Calls itself for nested popups, so each one gets its own aboutToShow handler and is updated only
// when it opens.
void CMDIFrameWnd::BuildMenu(QMenu* menu, const std::vector<CMenuResourceItem>& items) {
    for (const CMenuResourceItem& item : items) {
        switch (item.kind) {
            case CMenuResourceItem::Kind::Separator:
                menu->addSeparator();
                break;
            case CMenuResourceItem::Kind::Popup: {
                QMenu* sub = menu->addMenu(Q(item.text));
                // The opened popup is named like the entry that opens it (Qt leaves a popup nameless).
                sub->setAccessibleName(AccessibleFirstLine(sub->title()));
                BuildMenu(sub, item.items);
                break;
            }
            case CMenuResourceItem::Kind::Command: {
                QAction* a = GetCommandAction(item.id);
                CString text = item.text;
                // "&Open\tCtrl+O" is cut at 5 to "&Open". The key shown beside the entry comes
                // from the action's own shortcuts, set by LoadAccelTable.
                int tab = text.Find('\t');
                if (tab >= 0) text = text.Left(tab);
                a->setText(Q(text));
                menu->addAction(a);
                break;
            }
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // A snapshot, because the recent-file step below removes and inserts actions in the same
        // menu.
        const QList<QAction*> actions = menu->actions();
        // The framework fills the recent-file places before their update handler runs.
        for (QAction* a : actions) {
            if (a->data().toUInt() == ID_FILE_MRU_FILE1) {
                CRecentFileList* list = AfxGetApp() ? AfxGetApp()->GetRecentFileList() : nullptr;
                QAction* place = a;
                // Takes out the entries of the previous opening so that a shorter list leaves none
                // behind. The first place stays in the menu as the anchor for the new ones, and
                // HasCommandAction avoids creating actions just to remove them.
                for (int i = 1; i < 16; ++i) {
                    if (HasCommandAction(ID_FILE_MRU_FILE1 + i))
                        menu->removeAction(m_actions[ID_FILE_MRU_FILE1 + i]);
                }
                int count = list ? list->GetCount() : 0;
                // An empty list shows one greyed place, as the framework does.
                a->setEnabled(count > 0);
                if (count == 0) {
                    a->setText("Recent File");
                } else {
                    // With three files, the first renames the anchor to "&1 ...", the second goes
                    // in right after it and the third after the second, as place moves along. This
                    // keeps the list where the resource put its first entry.
                    for (int i = 0; i < count; ++i) {
                        QAction* entry = GetCommandAction(ID_FILE_MRU_FILE1 + i);
                        entry->setText(QString("&%1 %2").arg(i + 1).arg(Q((*list)[i])));
                        if (i > 0) {
                            QList<QAction*> now = menu->actions();
                            int at = static_cast<int>(now.indexOf(place));
                            // When the place is the last action, before is null and insertAction
                            // appends.
                            QAction* before = at + 1 < now.size() ? now[at + 1] : nullptr;
                            menu->insertAction(before, entry);
                        }
                        place = entry;
                    }
                }
                break;
            }
        }
        // The list is fetched again so that recent entries inserted above are updated as well.
        // Entries of the window list carry no command id and are passed over.
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->menu()) continue;
            UINT id = a->data().toUInt();
            if (id) UpdateCommand(id, menu);
        }
    });
}

bool CMDIFrameWnd::LoadFrameMenu(UINT menuId) {
    const CMenuResourceItem* menu = CResourceTable::Instance().GetMenu(menuId);
    // An unknown menu id leaves the present menu bar and m_nMenuId as they were.
    if (!menu) return false;
    // Must be set before the menus are built, because GetCommandAction looks up a command's text
    // under this id.
    m_nMenuId = menuId;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (const CMenuResourceItem& item : menu->items) {
        if (item.kind == CMenuResourceItem::Kind::Popup) {
            QMenu* popup = bar->addMenu(Q(item.text));
            popup->setAccessibleName(AccessibleFirstLine(popup->title()));
            BuildMenu(popup, item.items);
            // Connected after BuildMenu has connected its own handler, and Qt calls slots in that
            // order: commands are updated first, then the windows are listed.
            if (StripMenuText(item.text).CompareNoCase("Window") == 0)
                connect(popup, &QMenu::aboutToShow, this, [this, popup] { ListWindowsInMenu(popup); });
        } else if (item.kind == CMenuResourceItem::Kind::Command) {
            bar->addAction(GetCommandAction(item.id));
        }
    }
    return true;
}

void CMDIFrameWnd::ListWindowsInMenu(QMenu* menu) {
    // The property marks what an earlier opening added, so those entries go and the fixed commands
    // of the menu stay.
    for (QAction* a : menu->actions())
        if (a->property("zemWindowList").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    if (windows.isEmpty()) return;
    QAction* separator = menu->addSeparator();
    separator->setProperty("zemWindowList", true);
    int number = 0;
    for (QMdiSubWindow* w : windows) {
        ++number;
        // Only 1 to 9 get a mnemonic, as one key press cannot stand for a two-digit number. The
        // tenth window reads "10 title".
        const QString text = number < 10 ? QString("&%1 %2").arg(number).arg(w->windowTitle())
                                         : QString("%1 %2").arg(number).arg(w->windowTitle());
        QAction* a = menu->addAction(text);
        a->setProperty("zemWindowList", true);
        a->setCheckable(true);
        a->setChecked(w == m_pMdiArea->activeSubWindow());
        // The entry lives on until the menu opens again, and its window may be destroyed before
        // that; the guarded pointer then reads null.
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            m_pMdiArea->setActiveSubWindow(target);
        });
    }
}

// Looks at the top-level popups only. Both texts go through StripMenuText and are compared without
// regard to case.
QMenu* CMDIFrameWnd::FindPopup(const CString& text) const {
    QString want = Q(StripMenuText(text));
    for (QAction* a : menuBar()->actions()) {
        if (!a->menu()) continue;
        QString t = Q(StripMenuText(CString(a->text().toUtf8().toStdString())));
        if (t.compare(want, Qt::CaseInsensitive) == 0) return a->menu();
    }
    return nullptr;
}

bool CMDIFrameWnd::LoadAccelTable(UINT tableId) {
    std::vector<CAccelerator> keys = CResourceTable::Instance().GetAccelerators(tableId);
    if (keys.empty()) return false;
    // Keys are collected per command first because setShortcuts replaces the whole list; setting
    // them one at a time would leave just the last.
    std::map<UINT, QList<QKeySequence>> byCommand;
    for (const CAccelerator& k : keys) byCommand[k.id].push_back(k.key);
    for (auto& [id, list] : byCommand) {
        QAction* a = GetCommandAction(id);
        a->setShortcuts(list);
        a->setShortcutContext(Qt::WindowShortcut);
        // Keys work whether or not the command sits in a visible menu or bar.
        if (!actions().contains(a)) addAction(a);
    }
    return true;
}

void CMDIFrameWnd::UpdateToolbarCommands() {
    for (CControlBar* bar : m_bars) {
        auto* tb = dynamic_cast<CToolBar*>(bar);
        if (!tb || !tb->IsVisible()) continue;
        for (int i = 0; i < tb->GetCount(); ++i)
            if (UINT id = tb->GetItemID(i)) UpdateCommand(id);
    }
}

void CMDIFrameWnd::OnIdle() {
    UpdateToolbarCommands();
    // The application sees a running count that starts at 0 and is not reset between passes.
    if (CWinApp* app = AfxGetApp()) app->OnIdle(m_nIdleCount++);
}

void CMDIFrameWnd::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window shown again keeps its running timer instead of starting the interval over.
    if (!m_idleTimer.isActive()) m_idleTimer.start();
    UpdateToolbarCommands();
}

CStatusBar* CMDIFrameWnd::GetMessageBar() const {
    for (CControlBar* bar : m_bars)
        if (auto* status = dynamic_cast<CStatusBar*>(bar)) return status;
    return nullptr;
}

void CMDIFrameWnd::RegisterControlBar(CControlBar* bar) {
    // A bar is held once, in order of registration. SaveBarState numbers its sections in that
    // order.
    if (bar && std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) m_bars.push_back(bar);
}

CControlBar* CMDIFrameWnd::GetControlBar(UINT id) const {
    for (CControlBar* b : m_bars)
        if (b->GetDlgCtrlID() == id) return b;
    return nullptr;
}

// 0 means that the toolbar stands in no row, which callers take as "not docked yet".
DWORD CMDIFrameWnd::SideOf(const CToolBar* bar) const {
    for (const auto& [side, rows] : m_rows)
        for (const auto& row : rows)
            if (std::find(row.begin(), row.end(), bar) != row.end()) return side;
    return 0;
}

void CMDIFrameWnd::RebuildSide(DWORD side) {
    Qt::ToolBarArea area = ToolBarAreaOf(side);
    auto& rows = m_rows[side];
    // Moving a bar away can leave its row empty; such a row would otherwise add a line break with
    // nothing in it.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r.empty(); }), rows.end());
    std::vector<std::pair<QToolBar*, bool>> shown;
    for (const auto& row : rows)
        for (CToolBar* tb : row) {
            // Recorded before removeToolBar, which hides the bar. isHidden is used because
            // isVisible is also false for every bar while the main window itself is not shown.
            shown.emplace_back(tb->GetToolBar(), !tb->GetToolBar()->isHidden());
            removeToolBar(tb->GetToolBar());
        }
    // Qt keeps the line breaks of removed bars; take them out so that rows do not pile up.
    for (QToolBar* other : findChildren<QToolBar*>())
        if (toolBarArea(other) == area && toolBarBreak(other)) removeToolBarBreak(other);
    // k walks the bars in the order in which they were recorded. Rows {A, B} and {C} become A, B,
    // a break, then C, each with its earlier visibility.
    size_t k = 0;
    bool first = true;
    for (const auto& row : rows) {
        if (!first) addToolBarBreak(area);
        first = false;
        for (CToolBar* tb : row) {
            addToolBar(area, tb->GetToolBar());
            tb->GetToolBar()->setVisible(shown[k++].second);
        }
    }
}

// Takes the bar out of every side so that it can never stand in two places. Emptied rows stay
// until RebuildSide drops them.
static void RemoveFromRows(std::map<DWORD, std::vector<std::vector<CToolBar*>>>& all, CToolBar* bar) {
    for (auto& [side, rows] : all)
        for (auto& row : rows) row.erase(std::remove(row.begin(), row.end(), bar), row.end());
}

void CMDIFrameWnd::DockControlBar(CControlBar* bar, DWORD side) {
    if (!bar) return;
    // Without a given side the bar's own permitted sides decide, with the top preferred, and a bar
    // that names none goes to the top.
    if (side == 0) side = bar->GetDockingSides() & CBRS_ALIGN_TOP ? CBRS_ALIGN_TOP : bar->GetDockingSides();
    if (side == 0) side = CBRS_ALIGN_TOP;
    if (auto* tb = dynamic_cast<CToolBar*>(bar)) {
        // Has to be read before RemoveFromRows, after which SideOf would find nothing and the old
        // side would not be rebuilt.
        DWORD old = SideOf(tb);
        RemoveFromRows(m_rows, tb);
        // The default place: a row of its own after the others.
        m_rows[side & CBRS_ALIGN_ANY].push_back({tb});
        if (old && old != (side & CBRS_ALIGN_ANY)) RebuildSide(old);
        RebuildSide(side & CBRS_ALIGN_ANY);
    } else if (auto* db = dynamic_cast<CDockingBar*>(bar)) {
        // Docking moves the bar without showing or hiding it, so its state is put back afterwards.
        bool visible = !db->GetDockWidget()->isHidden();
        db->GetDockWidget()->setFloating(false);
        addDockWidget(DockAreaOf(side), db->GetDockWidget());
        db->GetDockWidget()->setVisible(visible);
    }
}

void CMDIFrameWnd::DockControlBarAt(CControlBar* bar, DWORD side, const CRect& rect) {
    auto* tb = dynamic_cast<CToolBar*>(bar);
    side &= CBRS_ALIGN_ANY;
    // Only a rectangle with left and top both at or below 0 means the first place. One at (120, 0)
    // goes through DockControlBar and gets a new last row, and so do bars that are not toolbars,
    // by their own branch there.
    if (!tb || rect.left > 0 || rect.top > 0) return DockControlBar(bar, side);
    DWORD old = SideOf(tb);
    RemoveFromRows(m_rows, tb);
    auto& rows = m_rows[side];
    if (rows.empty()) rows.emplace_back();
    rows.front().insert(rows.front().begin(), tb);
    if (old && old != side) RebuildSide(old);
    RebuildSide(side);
}

void CMDIFrameWnd::DockRightOf(CControlBar* bar, CControlBar* other) {
    DockNextTo(bar, other, true);
}

void CMDIFrameWnd::DockBelow(CControlBar* bar, CControlBar* other) {
    DockNextTo(bar, other, false);
}

void CMDIFrameWnd::DockNextTo(CControlBar* bar, CControlBar* other, bool across) {
    auto* tb = dynamic_cast<CToolBar*>(bar);
    auto* ref = dynamic_cast<CToolBar*>(other);
    if (!tb || !ref) return DockControlBar(bar, 0);
    DWORD side = SideOf(ref);
    // With the reference bar not docked there is no row to join, so the bar is docked by the sides
    // the reference allows.
    if (!side) return DockControlBar(bar, ref->GetDockingSides());
    DWORD old = SideOf(tb);
    RemoveFromRows(m_rows, tb);
    auto& rows = m_rows[side];
    const bool vertical = side & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    // The search follows RemoveFromRows because that erase shifts the positions within a row.
    for (size_t r = 0; r < rows.size(); ++r) {
        auto it = std::find(rows[r].begin(), rows[r].end(), ref);
        if (it == rows[r].end()) continue;
        // In a side column "right of" is the next column and "below" the same column; in a top or
        // bottom row it is the other way round.
        if (across == vertical)
            rows.insert(rows.begin() + static_cast<long>(r) + 1, std::vector<CToolBar*>{tb});
        else
            rows[r].insert(it + 1, tb);
        // The insertion can invalidate it and the row references, so the loop must end here.
        break;
    }
    if (old && old != side) RebuildSide(old);
    RebuildSide(side);
}

std::vector<std::vector<CToolBar*>> CMDIFrameWnd::GetDockRows(DWORD side) const {
    // Uses find, so asking about a side adds no entry to m_rows. The caller gets a copy and cannot
    // rearrange the bars through it.
    auto it = m_rows.find(side);
    return it == m_rows.end() ? std::vector<std::vector<CToolBar*>>() : it->second;
}

void CMDIFrameWnd::ShowControlBar(CControlBar* bar, bool show, bool) {
    if (bar && bar->GetWidget()) bar->GetWidget()->setVisible(show);
}

void CMDIFrameWnd::FloatControlBar(CControlBar* bar, CPoint where) {
    if (auto* db = dynamic_cast<CDockingBar*>(bar)) {
        // Floating comes first: the dock widget is then a window of its own and move takes screen
        // coordinates.
        db->GetDockWidget()->setFloating(true);
        db->GetDockWidget()->move(where.x, where.y);
    }
}

void CMDIFrameWnd::RecalcLayout() {
    if (QLayout* l = layout()) l->activate();
}

void CMDIFrameWnd::SaveBarState(const CString& profileName) const {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    CString summary = profileName + "-Summary";
    int n = 0;
    for (CControlBar* bar : m_bars) {
        CString section;
        // For the profile name "Main" the sections are "Main-Bar0", "Main-Bar1" and so on, next to
        // "Main-Summary".
        section.Format("%s-Bar%d", profileName.c_str(), n++);
        app->WriteProfileInt(section, "BarID", static_cast<int>(bar->GetDlgCtrlID()));
        app->WriteProfileInt(section, "Visible", bar->IsVisible() ? 1 : 0);
        app->WriteProfileInt(section, "Floating", bar->IsFloating() ? 1 : 0);
        app->WriteProfileInt(section, "Side", static_cast<int>(bar->GetBarStyle()));
    }
    // The 1 is the layout version. LoadBarState must pass the same number, or Qt refuses the
    // layout. Qt finds bars in it by object name, so these names must stay stable.
    QByteArray state = saveState(1);
    app->WriteProfileBinary(summary, "Layout",
                            std::string(state.constData(), static_cast<size_t>(state.size())));
    app->WriteProfileInt(summary, "Bars", n);
}

bool CMDIFrameWnd::LoadBarState(const CString& profileName) {
    CWinApp* app = AfxGetApp();
    if (!app) return false;
    CString summary = profileName + "-Summary";
    int n = app->GetProfileInt(summary, "Bars", 0);
    std::string layout;
    // With no saved bars or no layout nothing has been changed yet, and the current arrangement
    // stays.
    if (n < 1 || !app->GetProfileBinary(summary, "Layout", layout)) return false;
    // A layout that does not read back can leave the docks half taken apart; they go back to where they
    // were before.
    const QByteArray before = saveState(1);
    bool ok = restoreState(QByteArray(layout.data(), static_cast<qsizetype>(layout.size())), 1);
    if (!ok) restoreState(before, 1);
    // Visibility is applied even when the layout was refused, while the result reports the layout
    // alone. Bars are found by id, so they may be registered in another order than when saved; an
    // id of 0 or one without a bar is skipped.
    for (int i = 0; i < n; ++i) {
        CString section;
        section.Format("%s-Bar%d", profileName.c_str(), i);
        UINT id = static_cast<UINT>(app->GetProfileInt(section, "BarID", 0));
        if (CControlBar* bar = id ? GetControlBar(id) : nullptr)
            ShowControlBar(bar, app->GetProfileInt(section, "Visible", 1) != 0);
    }
    return ok;
}

std::vector<UINT> CMDIFrameWnd::LoadBarStateIds(const CString& profileName) const {
    std::vector<UINT> ids;
    CWinApp* app = AfxGetApp();
    if (!app) return ids;
    for (int i = 0;; ++i) {
        CString section;
        section.Format("%s-Bar%d", profileName.c_str(), i);
        // The default of -1 marks a missing section and ends the loop, which lets a stored 0 count
        // as a real entry. The "Bars" number is not consulted.
        int id = app->GetProfileInt(section, "BarID", -1);
        if (id == -1) break;
        ids.push_back(static_cast<UINT>(id));
    }
    return ids;
}
