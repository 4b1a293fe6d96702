/*
 * Puts Qt toolbars, the status bar and tabbed dock widgets behind one bar interface, whose shared
 * methods get the widget from GetWidget and branch on its Qt type. Create makes the Qt widget as a
 * child of the frame and registers the bar there, so it comes before filling the bar with buttons,
 * panes or tabs. Those are then addressed by their index in the bar's own list, which is kept
 * beside the widgets that Qt holds.
 */
#include "platform/ui/ControlBar.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/Accessibility.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/ResourceTable.h"

namespace {
QString Q(const CString& s) {
    return QString::fromUtf8(s.c_str());
}
CString C(const QString& s) {
    return CString(s.toUtf8().toStdString());
}
}  // namespace

void CControlBar::SetWindowText(const CString& title) {
    if (QWidget* w = GetWidget()) w->setWindowTitle(Q(title));
}

CString CControlBar::GetWindowText() const {
    QWidget* w = GetWidget();
    return w ? C(w->windowTitle()) : CString();
}

bool CControlBar::IsVisible() const {
    QWidget* w = GetWidget();
    // Visible as far as the bar itself decides: shown, or shown once its frame is.
    return w && !w->isHidden();
}

// A status bar matches neither cast and so never counts as floating, nor does a bar that has no
// widget yet.
bool CControlBar::IsFloating() const {
    QWidget* w = GetWidget();
    if (auto* tb = qobject_cast<QToolBar*>(w)) return tb->isFloating();
    if (auto* dw = qobject_cast<QDockWidget*>(w)) return dw->isFloating();
    return false;
}

DWORD CControlBar::GetBarStyle() const {
    // Tested before the areas, so a floating bar reports CBRS_FLOATING and not a side.
    if (IsFloating()) return CBRS_FLOATING;
    if (!m_pFrame) return 0;
    QWidget* w = GetWidget();
    if (auto* tb = qobject_cast<QToolBar*>(w)) {
        switch (m_pFrame->toolBarArea(tb)) {
            case Qt::TopToolBarArea:
                return CBRS_ALIGN_TOP;
            case Qt::BottomToolBarArea:
                return CBRS_ALIGN_BOTTOM;
            case Qt::LeftToolBarArea:
                return CBRS_ALIGN_LEFT;
            case Qt::RightToolBarArea:
                return CBRS_ALIGN_RIGHT;
            default:
                return 0;
        }
    }
    if (auto* dw = qobject_cast<QDockWidget*>(w)) {
        switch (m_pFrame->dockWidgetArea(dw)) {
            case Qt::TopDockWidgetArea:
                return CBRS_ALIGN_TOP;
            case Qt::BottomDockWidgetArea:
                return CBRS_ALIGN_BOTTOM;
            case Qt::LeftDockWidgetArea:
                return CBRS_ALIGN_LEFT;
            case Qt::RightDockWidgetArea:
                return CBRS_ALIGN_RIGHT;
            default:
                return 0;
        }
    }
    if (qobject_cast<QStatusBar*>(w)) return CBRS_ALIGN_BOTTOM;
    return 0;
}

// Call it after Create: without a widget only the mask is stored, and Create does not apply it.
// Bits other than the four sides are dropped from the mask, so 0x2001 (top and floating) is kept
// as 0x2000.
void CControlBar::EnableDocking(DWORD sides) {
    m_dwDockSides = sides & CBRS_ALIGN_ANY;
    QWidget* w = GetWidget();
    if (auto* tb = qobject_cast<QToolBar*>(w)) {
        Qt::ToolBarAreas areas;
        if (sides & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
        if (sides & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
        if (sides & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
        if (sides & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
        tb->setAllowedAreas(areas);
    } else if (auto* dw = qobject_cast<QDockWidget*>(w)) {
        Qt::DockWidgetAreas areas;
        if (sides & CBRS_ALIGN_LEFT) areas |= Qt::LeftDockWidgetArea;
        if (sides & CBRS_ALIGN_TOP) areas |= Qt::TopDockWidgetArea;
        if (sides & CBRS_ALIGN_RIGHT) areas |= Qt::RightDockWidgetArea;
        if (sides & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomDockWidgetArea;
        dw->setAllowedAreas(areas);
    }
}

CRect CControlBar::GetWindowRect() const {
    QWidget* w = GetWidget();
    if (!w) return CRect();
    QPoint tl = w->mapToGlobal(QPoint(0, 0));
    // Right and bottom lie one past the last pixel: a bar 200 wide at x 100 gives right 300, where
    // QRect::right() would give 299.
    return CRect(tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height());
}

// --- toolbar ---

CToolBar::~CToolBar() = default;

bool CToolBar::Create(CMDIFrameWnd* frame, UINT id) {
    if (!frame) return false;
    m_pFrame = frame;
    m_nID = id;
    m_pBar = new QToolBar(frame);
    // QMainWindow's saveState and restoreState recognise bars by object name, so the id should be
    // unique within the frame and stay the same between runs.
    m_pBar->setObjectName(QString("bar%1").arg(id));
    m_pBar->setIconSize(QSize(16, 16));
    // Qt's button that opens the buttons a short bar cannot show has neither text nor tip.
    if (auto* more = m_pBar->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName("More Buttons");
    m_pBar->hide();
    frame->RegisterControlBar(this);
    return true;
}

// Replaces the whole list. A null ids is accepted when count is 0, which just empties the bar.
// Separators take an index too: for {101, 0, 102} the button of 102 is at index 2.
bool CToolBar::SetButtons(const UINT* ids, int count) {
    if (!m_pBar || (count > 0 && !ids)) return false;
    m_pBar->clear();
    m_buttons.clear();
    for (int i = 0; i < count; ++i) {
        Button b;
        b.id = ids[i];
        if (b.id == ID_SEPARATOR) {
            b.slot = m_pBar->addSeparator();
        } else {
            auto* button = new QToolButton(m_pBar);
            // The default action gives the button its text, icon, enabled and checked state and
            // keeps them in step, which is how an update made through CCmdUI reaches the button.
            button->setDefaultAction(m_pFrame->GetCommandAction(b.id));
            button->setAutoRaise(true);
            button->setIconSize(m_pBar->iconSize());
            button->setToolButtonStyle(m_pBar->toolButtonStyle());
            button->setObjectName(QString("btn%1").arg(b.id));
            // Most buttons show only an icon: a reader hears the tool tip's first line.
            NameFromAction(button, button->defaultAction());
            // addWidget returns an action that belongs to this bar alone. HideButton works on it
            // because hiding the shared command action would hide the command everywhere, and Qt
            // shows or hides a toolbar's widgets through their actions.
            b.slot = m_pBar->addWidget(button);
        }
        m_buttons.push_back(b);
    }
    return true;
}

// An index out of range gives the same value as a real separator, so check it against GetCount
// when the difference matters.
UINT CToolBar::GetItemID(int index) const {
    if (index < 0 || index >= GetCount()) return ID_SEPARATOR;
    return m_buttons[static_cast<size_t>(index)].id;
}

// Returns the first match, so asking for ID_SEPARATOR finds the first gap.
int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

QWidget* CToolBar::SetButtonControl(int index, QWidget* control) {
    if (!m_pBar || index < 0 || index >= GetCount() || !control) return nullptr;
    Button& b = m_buttons[static_cast<size_t>(index)];
    QAction* next = b.slot;
    // The new entry goes in before the old one is removed, because the old one marks the position;
    // without it insertWidget would append the control at the end of the bar.
    QAction* placed = m_pBar->insertWidget(next, control);
    m_pBar->removeAction(next);
    b.slot = placed;
    b.control = control;
    // The control answers for the button it replaces: named by its own tool tip, else by the command's.
    UseAccessibleCombo(qobject_cast<QComboBox*>(control));
    // A name the control already has is kept.
    if (control->accessibleName().isEmpty()) {
        if (const QString tip = AccessibleFirstLine(control->toolTip()); !tip.isEmpty())
            control->setAccessibleName(tip);
        else
            NameFromAction(control, m_pFrame->GetCommandAction(b.id));
    }
    return control;
}

QWidget* CToolBar::GetButtonControl(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_buttons[static_cast<size_t>(index)].control;
}

// Changes each button with this id. Separators are left out because they all share id 0 and could
// not be told apart.
void CToolBar::HideButton(UINT id, bool hide) {
    for (Button& b : m_buttons)
        if (b.id == id && b.id != ID_SEPARATOR && b.slot) b.slot->setVisible(!hide);
}

bool CToolBar::IsButtonHidden(UINT id) const {
    // Asks the entry's own flag, so the buttons of a hidden bar do not count as hidden. An unknown
    // id gives false.
    for (const Button& b : m_buttons)
        if (b.id == id && b.slot) return !b.slot->isVisible();
    return false;
}

void CToolBar::SetTextButtons(bool on) {
    if (!m_pBar) return;
    Qt::ToolButtonStyle style = on ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    // Setting the style on the bar as well lets a later SetButtons pick it up for the buttons it
    // makes.
    m_pBar->setToolButtonStyle(style);
    for (Button& b : m_buttons)
        if (auto* tb = qobject_cast<QToolButton*>(m_pBar->widgetForAction(b.slot)))
            tb->setToolButtonStyle(style);
}

// Call it after SetButtons: the minimum size is set on the present buttons only and is not
// remembered for new ones.
void CToolBar::SetSizes(CSize button, CSize image) {
    if (!m_pBar) return;
    m_pBar->setIconSize(QSize(image.cx, image.cy));
    for (Button& b : m_buttons) {
        if (auto* tb = qobject_cast<QToolButton*>(m_pBar->widgetForAction(b.slot))) {
            // Icons on the buttons are capped at 16 each way: an image of 24 by 15 gives 16 by 15,
            // while the bar itself is given the full 24 by 15.
            tb->setIconSize(QSize(std::min(image.cx, 16), std::min(image.cy, 16)));
            tb->setMinimumSize(QSize(button.cx, button.cy));
        }
    }
}

// --- status bar ---

CStatusBar::~CStatusBar() = default;

bool CStatusBar::Create(CMDIFrameWnd* frame, UINT id) {
    if (!frame) return false;
    m_pFrame = frame;
    m_nID = id;
    m_pBar = new QStatusBar(frame);
    m_pBar->setObjectName(QString("bar%1").arg(id));
    m_pBar->setSizeGripEnabled(true);
    frame->setStatusBar(m_pBar);
    frame->RegisterControlBar(this);
    return true;
}

// Unlike a toolbar's buttons, the panes cannot be emptied this way: a count of 0 is refused and
// the old panes stay.
bool CStatusBar::SetIndicators(const UINT* ids, int count) {
    if (!m_pBar || count <= 0 || !ids) return false;
    // The labels are deleted here because the list holds plain pointers; deleting a label also
    // takes it out of the status bar.
    for (Pane& p : m_panes) delete p.label;
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane p;
        p.id = ids[i];
        p.label = new QLabel(m_pBar);
        p.label->setObjectName(QString("pane%1").arg(i));
        // Pane 0 is the stretching one whatever its id, and a separator further on is made the
        // same way.
        if (i == 0 || p.id == ID_SEPARATOR) {
            p.style = SBPS_NOBORDERS | SBPS_STRETCH;
            // A long message is cut at the frame's edge; it never widens the frame (and the views in it).
            p.label->setSizePolicy(QSizePolicy::Ignored, p.label->sizePolicy().verticalPolicy());
            m_pBar->addWidget(p.label, 1);
        } else {
            // The pane's string sizes it, as the framework does.
            CString sizing = LoadStringResource(p.id);
            // The 6 extra pixels keep the text off the edges: a string 40 pixels wide gives a pane
            // of at least 46.
            p.width = QFontMetrics(p.label->font()).horizontalAdvance(Q(sizing)) + 6;
            p.label->setMinimumWidth(p.width);
            // Permanent widgets sit at the right end and are not covered by QStatusBar's temporary
            // messages, as those added with addWidget are.
            m_pBar->addPermanentWidget(p.label);
        }
        ApplyStyle(p);
        m_panes.push_back(p);
    }
    return true;
}

// Only the SBPS_NOBORDERS bit has an effect here: style 0 draws a sunken panel, 0x0900 draws no
// frame.
void CStatusBar::ApplyStyle(Pane& p) {
    if (!p.label) return;
    bool borders = !(p.style & SBPS_NOBORDERS);
    p.label->setFrameStyle(borders ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
}

UINT CStatusBar::GetItemID(int index) const {
    if (index < 0 || index >= GetCount()) return 0;
    return m_panes[static_cast<size_t>(index)].id;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    // Pane 0 takes its width from the stretch, so the width passed for it is ignored and
    // GetPaneInfo keeps reporting the old one.
    if (index > 0) {
        p.width = width;
        p.label->setMinimumWidth(width);
        p.label->setMaximumWidth(std::max(width, p.label->maximumWidth() > 10000 ? width * 4 : width * 4));
    }
    ApplyStyle(p);
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    // A bad index leaves the three outputs untouched, so the caller should set them beforehand.
    if (index < 0 || index >= GetCount()) return;
    const Pane& p = m_panes[static_cast<size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

bool CStatusBar::SetPaneText(int index, const CString& text, UINT style) {
    if (index < 0 || index >= GetCount()) return false;
    Pane& p = m_panes[static_cast<size_t>(index)];
    // Whether a pane stretches was settled when it was added, so its own stretch bit is kept and
    // the caller's is ignored. A pane at 0x0900 given style 0 becomes 0x0800: it still stretches
    // but now has a border.
    p.style = (p.style & SBPS_STRETCH) | (style & ~SBPS_STRETCH);
    ApplyStyle(p);
    p.label->setText(Q(text));
    return true;
}

CString CStatusBar::GetPaneText(int index) const {
    if (index < 0 || index >= GetCount()) return CString();
    return C(m_panes[static_cast<size_t>(index)].label->text());
}

UINT CStatusBar::PaneStyle(int index) const {
    // 0 is also SBPS_NORMAL, so this result does not reveal a bad index.
    if (index < 0 || index >= GetCount()) return 0;
    return m_panes[static_cast<size_t>(index)].style;
}

QLabel* CStatusBar::GetPaneLabel(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_panes[static_cast<size_t>(index)].label;
}

// --- docking bar ---

CDockingBar::~CDockingBar() {
    // Tab windows belong to whoever put them in: hand them back before the bar's widgets go.
    for (Tab& t : m_tabs)
        if (t.window) t.window->setParent(nullptr);
}

bool CDockingBar::Create(CMDIFrameWnd* frame, const CString& title, UINT id, CSize size, DWORD side) {
    if (!frame) return false;
    m_pFrame = frame;
    m_nID = id;
    m_initialSize = size;
    // Only recorded for GetInitialSide; the dock widget is not placed on a side here.
    m_dwInitialSide = side;
    m_pDock = new QDockWidget(Q(title), frame);
    m_pDock->setObjectName(QString("bar%1").arg(id));
    m_pTabs = new QTabWidget(m_pDock);
    m_pTabs->setTabPosition(QTabWidget::South);
    m_pTabs->setDocumentMode(true);
    m_pTabs->setMinimumSize(60, 60);
    m_pTabs->resize(size.cx, size.cy);
    m_pDock->setWidget(m_pTabs);
    m_pDock->hide();
    // A bar that is floated takes the floating size it was given.
    QObject::connect(m_pDock, &QDockWidget::topLevelChanged, m_pDock, [this](bool floating) {
        // A floating size with a zero or negative side is ignored, and the dock keeps the size Qt
        // gives it.
        if (floating && m_floatSize.cx > 0 && m_floatSize.cy > 0)
            m_pDock->resize(m_floatSize.cx, m_floatSize.cy);
    });
    QObject::connect(m_pTabs, &QTabWidget::currentChanged, m_pTabs, [this](int index) {
        // The index is -1 when no tab is left; GetTab then returns null and the active view stays
        // as it was.
        if (Tab* t = GetTab(index); t && t->window) m_pActiveView = t->window;
    });
    frame->RegisterControlBar(this);
    return true;
}

// Needs Create to have run, since it uses the tab control directly. The returned index is valid
// for GetTab.
int CDockingBar::AddView(const CString& title, QWidget* window) {
    Tab tab;
    tab.title = title;
    tab.page = new QWidget;
    auto* layout = new QVBoxLayout(tab.page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pTabs->addTab(tab.page, Q(title));
    m_tabs.push_back(tab);
    int index = static_cast<int>(m_tabs.size()) - 1;
    // Works on the stored record, not the local one, so that the window is remembered in m_tabs.
    PlaceWindow(m_tabs.back(), window);
    // Adding the first tab makes it current, but that signal comes before the tab is in m_tabs and
    // finds nothing there, so the active view is set here.
    if (index == 0 && window) m_pActiveView = window;
    return index;
}

CDockingBar::Tab* CDockingBar::GetTab(int index) {
    if (index < 0 || index >= GetTabCount()) return nullptr;
    // Points into the vector's storage, which AddView may move; do not keep the pointer across
    // that call.
    return &m_tabs[static_cast<size_t>(index)];
}

int CDockingBar::GetSelectedTab() const {
    return m_pTabs ? m_pTabs->currentIndex() : -1;
}

void CDockingBar::PlaceWindow(Tab& tab, QWidget* window) {
    tab.window = window;
    if (!window) return;
    // The window becomes a child of the page, which would delete it along with itself; the
    // destructor therefore detaches the windows first.
    window->setParent(tab.page);
    tab.page->layout()->addWidget(window);
}

void CDockingBar::SetFloatingSize(CSize size) {
    // Takes effect the next time the bar is floated; one already floating is not resized.
    m_floatSize = size;
}
