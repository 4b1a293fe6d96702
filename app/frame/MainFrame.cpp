/*
 * Builds the main window and keeps its bars in step with the current document until it closes.
 * Create makes the status bar, the toolbars and the tabbed dock bars, restores hidden buttons and
 * lays out the rows; after that UpdateBarsOfDocument and SwitchBarsForTemplate swap whole bar
 * sets, with m_owner and m_pOwnerTemplate holding which set is up. Visibility, sizes and hidden
 * buttons live in profile sections that start-up code reads and OnClose writes, so the keys on
 * both sides have to agree. OnClose has to run while the documents are still open, because it
 * reads the current document and the bars as they stand.
 */
#include "app/frame/MainFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "app/frame/ChildFrame.h"
#include "app/frame/FramePrintHost.h"
#include "app/startup/BatchCommands.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/CustomizeToolbarsDlg.h"
#include "app/windows/InfoView.h"
#include "app/windows/MdiBackgroundWnd.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/PrinterDefaults.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/ProfileFile.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"
#include "resources/BarIds.h"
#include "resources/CommandIds.h"
#include "view/TW2View1.h"

namespace {

// Can be null when no application object exists, so the callers below test it before use.
CTarnwell2App* App() {
    return GetApp();
}

// With no application object the default is the answer, so the bars can still be built from their
// standard settings.
CString Profile(const char* section, const char* key, const char* def) {
    return App() ? App()->GetProfileString(section, key, def) : CString(def);
}
int ProfileInt(const char* section, const char* key, int def) {
    return App() ? App()->GetProfileInt(section, key, def) : def;
}
// With no application object the value is dropped.
void WriteString(const char* section, const char* key, const char* value) {
    if (App()) App()->WriteProfileString(section, key, value);
}
void WriteInt(const char* section, const char* key, int value) {
    if (App()) App()->WriteProfileInt(section, key, value);
}
// Only the stored text YES counts as true; the default matters just when the key is absent.
bool Yes(const char* key, const char* def) {
    return Profile("Toolbar Visibility", key, def) == "YES";
}

// A pane number is an index into this table: 0 is the message pane and 4 the last one. The count
// given to SetIndicators and the five texts kept for each document in m_documentStatus depend on
// its length.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_PANE1, ID_INDICATOR_X, ID_INDICATOR_Y,
                            ID_INDICATOR_PANE4};

// One row of the table in CreateNamedBars. The pointer to member lets a single loop create bars
// that are separate members of the frame. A 0 among the buttons is no command, and the button list
// functions skip it.
struct BarSpec {
    CToolBar CMainFrame::*bar;
    UINT id;
    const char* title;  // null: the service name and a suffix
    const char* suffix;
    std::vector<UINT> buttons;
    // The sides handed to EnableDocking, not the side where the bar starts.
    DWORD docking;
};

// A colour button of a minibar: a flat button showing its colour.
QToolButton* ColourButton(QWidget* parent, UINT id) {
    // The object name carries the command id, so that the control can be looked up by it: id 100
    // gives "ctl100". The button starts out black.
    auto* b = new QToolButton(parent);
    b->setObjectName(QString("ctl%1").arg(id));
    b->setAutoRaise(true);
    b->setFixedSize(22, 20);
    b->setStyleSheet("QToolButton { background: #000000; border: 1px solid #808080; margin: 3px; }");
    return b;
}

}  // namespace

// Sets hooks and command handlers only; the bars do not exist until Create. The print host, the
// batch print function and the banner editor are registered outside the frame, which is why the
// destructor has to take them back.
CMainFrame::CMainFrame() {
    setObjectName("mainFrame");
    m_pPrintHost = std::make_unique<CFramePrintHost>(*this);
    SetPrintHost(m_pPrintHost.get());
    // A batch "print" line prints the document as /print does: the job takes the Print dialog's place.
    BatchServices().printDocument = [this](CTW2Doc1& doc, const CBatchPrintJob& job) {
        // A copy count below 1 becomes 1. Collate and reverse are on only at exactly 1, so a value
        // such as -1 or 0 leaves them off.
        CUnattendedPrint print;
        print.pages = QString::fromStdString(job.pageRanges.str());
        print.copies = job.copies < 1 ? 1 : job.copies;
        print.collate = job.collate == 1;
        print.reverse = job.reverse == 1;
        print.scale = job.scale;
        m_pPrintHost->SetUnattendedPrint(print);
        // The job must already be waiting here, because PrintDocument is given no settings of its
        // own and the print run fetches them from the print host.
        if (auto* view = dynamic_cast<CTW2View1*>(doc.GetFirstView())) view->PrintDocument(1);
    };
    OnUpdateCommand(ID_DELETE_SELECTED, [](CCmdUI* ui) { ui->Enable(true); });
    OnCommand(ID_DELETE_SELECTED, [] {});
    OnCommand(ID_RESTORE_DEFAULT_TOOLBARS, [this] {
        ShowAllToolbarButtons();
        DockToolbarsInRows(false);
    });
    OnCommand(ID_CUSTOMIZE_TOOLBARS, [this] { CCustomizeToolbarsDlg::Open(this); });
    // Edit Banner Attributes, the banner options page's ending: the document's page view edits it.
    COptionsSheetLauncher::SetBannerEditor([](const COptionsContext& ctx) {
        // The current view is used only if it is a page view of the sheet's own document;
        // otherwise the first view stands in. A null or differently typed view makes the cast
        // null, and then nothing is edited.
        auto* view = dynamic_cast<CTW2View1*>(ctx.currentView);
        if (!view || view->GetDocument() != ctx.document) view = dynamic_cast<CTW2View1*>(ctx.firstView);
        if (view) view->EditBannerAttributes();
    });
    // Open Jump Target: the current document's pending jump, recorded, the old document closed.
    OnCommand(34003, [this] { OpenJumpTarget(TRUE, TRUE); });
    // Use Page Scale, from the scale toolbar's button or a menu.
    OnCommand(ID_SCALE_USE_PAGE, [this] { m_scaleBar.OnUsePageScale(); });
    OnUpdateCommand(ID_SCALE_USE_PAGE, [this](CCmdUI* ui) { m_scaleBar.OnUpdateUsePageScale(ui); });
}

CMainFrame::~CMainFrame() {
    // Another host may have been set meanwhile, so only this frame's own is withdrawn, before
    // m_pPrintHost frees it.
    if (::GetPrintHost() == m_pPrintHost.get()) SetPrintHost(nullptr);
    BatchServices().printDocument = nullptr;
    COptionsSheetLauncher::SetBannerEditor(nullptr);
    m_buttonLists.clear();
    // The information windows must not reach a frame that is gone.
    if (m_bCreated) CInfoView::SetOptionsOpener(nullptr);
}

// --- creation ---

bool CMainFrame::Create() {
    CString title = LoadStringResource(IDR_MAINFRAME);
    setWindowTitle(QString::fromUtf8((title.IsEmpty() ? CString("[Zembrix] Zembrix 6") : title).c_str()));
    // The normal place and size that "tw.ini" remembers; start-up then shows the window maximised or not.
    CTarnwell2App* app = App();
    // Right and bottom are the edges just past the window: left 100 and right 1100 give a width of
    // 1000. Equal or reversed edges, such as four zeros, count as no stored position and lead to
    // the default size.
    if (app && app->m_nWindowRight > app->m_nWindowLeft && app->m_nWindowBottom > app->m_nWindowTop)
        setGeometry(app->m_nWindowLeft, app->m_nWindowTop, app->m_nWindowRight - app->m_nWindowLeft,
                    app->m_nWindowBottom - app->m_nWindowTop);
    else
        resize(1280, 860);
    // The program's picture for its windows, and for the document windows inside.
    QApplication::setWindowIcon(QIcon(":/zembrix/icons/zembrix.svg"));
    // The frame starts with the menu for no document; ShowDocumentBars and ShowNoDocumentBars
    // exchange it later together with its accelerators.
    LoadFrameMenu(IDR_MAINFRAME);
    LoadAccelTable(IDR_MAINFRAME);

    // Reading these flags shows nothing by itself. The toolbar, page, information, magnifier and
    // scale flags take effect when a bar set is shown.
    m_bStatusBar = ProfileInt("Settings", "DisplayStatusBar", 1) != 0;
    m_bToolBars = ProfileInt("Settings", "DisplayToolBars", 1) != 0;
    m_bPageBar = Yes("PageBar", "YES");
    m_bInfoBar = Yes("InfoBar", "NO");
    m_bMagBar = Yes("MagBar", "NO");
    m_bScaleBar = Yes("ScaleBar", "YES");
    m_bPrintBar = Yes("PrintBar", "YES");
    int background = ProfileInt("General Options", "Display Background Image", 1);
    // The setting has three outcomes: 1 shows the picture with and without documents, 2 only
    // without one, and other values not at all.
    m_bBackgroundNoDocument = background == 1 || background == 2;
    m_bBackgroundDocuments = background == 1;
    EnableDocking(CBRS_ALIGN_ANY);

    if (!m_wndStatusBar.Create(this, AFX_IDW_STATUS_BAR) || !m_wndStatusBar.SetIndicators(kIndicators, 5))
        return false;
    Show(m_wndStatusBar, m_bStatusBar);
    if (!CreateControlBars()) return false;

    // RestoreToolbarButtonStates walks the recorded lists, so recording has to come first. A
    // toolbar left out of this loop has its hidden buttons neither saved nor restored.
    ClearToolbarButtonLists();
    for (CToolBar* b : {&m_wndFile, &m_wndView, &m_wndMeasure, &m_wndNavigation, &m_wndSelect, &m_wndHotspot,
                        &m_wndTakeOff, &m_wndMarkUp, &m_wndAuth, &m_wndPrintBar})
        RecordToolbarButtons(*b);
    RestoreToolbarButtonStates();

    // Before the first bar set, so that the no-document set reaches it.
    m_pBackground = std::make_unique<CMdiBackgroundWnd>();
    m_pBackground->Attach(this);
    CInfoView::SetOptionsOpener([this](int p, bool t, int v) { ShowOptionsSheet(p, t, v); });

    UpdateBarsOfDocument(nullptr);
    m_wndStatusBar.SetPaneInfo(1, ID_INDICATOR_PANE1, SBPS_NORMAL, 97);
    m_wndStatusBar.SetPaneInfo(4, ID_INDICATOR_PANE4, SBPS_NOBORDERS, 60);

    DockToolbarsInRows(false);
    // The default rows come first and a saved layout is laid over them. The default of -1 stands
    // for no summary yet, and a count of 0 for a summary without bars; both keep the default rows.
    if (ProfileInt("Zembrix-Summary", "Bars", -1) >= 1) {
        CountSavedBars("Zembrix");
        LoadBarState("Zembrix");
    }
    // The rows and a loaded layout can both bring document toolbars on screen, so the set for no
    // document is applied once more at the end.
    ShowNoDocumentBars();
    // The orientation that printing may change, put back when the frame closes. Asked quietly: a machine
    // without a printer hears about it when the user prints, not at every start.
    m_nSavedOrientation =
        CPrinterDefaults::Application().IsAvailable() ? QueryPrinterDefaults(-1) : static_cast<short>(-1);
    // The save reminder comes with its own issue.
    m_bCreated = true;
    return true;
}

// Each creation call stands left of "&& ok", so one failure does not keep the later bars from
// being created; the result is still false. Swapping the operands would skip everything after the
// first failure.
bool CMainFrame::CreateControlBars() {
    bool ok = true;
    ok = m_wndStart.Create(this, IDW_START_BAR) &&
         m_wndStart.SetButtons({ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_APP_ABOUT}) && ok;
    m_wndStart.EnableDocking(CBRS_ALIGN_ANY);
    ok = CreateNamedBars() && ok;
    ok = CreateTabbedBar(m_wndPageBar, "Document Explorer", IDW_PAGE_BAR, CSize(220, 200), CBRS_ALIGN_LEFT,
                         "Pagebar", {"Pages", "Layers"}) &&
         ok;
    ok = CreateTabbedBar(m_wndMagBar, "Magnifier", IDW_MAG_BAR, CSize(217, 217), CBRS_ALIGN_BOTTOM, "Magbar",
                         {"Magnifier"}) &&
         ok;
    ok = CreateTabbedBar(m_wndInfoBar, "Information Window", IDW_INFO_BAR, CSize(220, 200), CBRS_ALIGN_BOTTOM,
                         "Infobar", {"Information"}) &&
         ok;
    return ok;
}

// Unlike CreateControlBars, this gives up at the first toolbar that fails, and the minibar
// controls are then not made. The font is set first because both the toolbars and their controls
// take it.
bool CMainFrame::CreateNamedBars() {
    m_font = QFont("DejaVu Sans");
    m_font.setPointSizeF(8.0);
    CString service = App() ? App()->GetServiceDisplayName() : CString("Zembrix Hub");
    const DWORD any = CBRS_ALIGN_ANY, topBottom = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
    // For the toolbars recorded in Create the title is also part of a profile section name:
    // "Print" is saved under "TBBS Print". Changing such a title loses the user's hidden buttons.
    const std::vector<BarSpec> specs = {
        {&CMainFrame::m_wndPrintBar,
         IDW_PRINT_BAR,
         "Print",
         nullptr,
         {34000, 0, 57608, 34154, 34056, 34098, 33998, 33999, 34031, 34090},
         topBottom},
        {&CMainFrame::m_wndScaleBar,
         IDW_SCALE_BAR,
         "ScaleBar",
         nullptr,
         {34047, 0, 34049, 0, 34048, 0, 34051},
         topBottom},
        {&CMainFrame::m_wndSymbolsBar, IDW_SYMBOLS_BAR, "Symbols Minibar", nullptr, {34236, 0, 34237}, any},
        {&CMainFrame::m_wndAnnotationBar,
         IDW_ANNOTATION_BAR,
         "Annotation Minibar",
         nullptr,
         {34240, 0, 34241, 0, 0, 34242},
         any},
        {&CMainFrame::m_wndArrowBar, IDW_ARROW_BAR, "Arrow Minibar", nullptr, {34261, 0, 34262}, any},
        {&CMainFrame::m_wndHighlightBar,
         IDW_HIGHLIGHT_BAR,
         "Highlight Minibar",
         nullptr,
         {34260, 0, 34259, 0, 0},
         any},
        {&CMainFrame::m_wndFile, IDW_FILE_BAR, "File", nullptr, {57600, 57601, 57603}, any},
        {&CMainFrame::m_wndCart,
         IDW_CART_BAR,
         "Shopping Cart",
         nullptr,
         {34065, 0, 34066, 0, 34067, 0, 34068, 0, 34070},
         topBottom},
        {&CMainFrame::m_wndDownload,
         IDW_DOWNLOAD_BAR,
         nullptr,
         " Download",
         {34067, 0, 34068, 0, 34207, 0, 34195},
         topBottom},
        {&CMainFrame::m_wndTools,
         IDW_TOOLS_BAR,
         nullptr,
         " Tools",
         {34196, 57603, 0,     34052, 0,     34206, 0,     32811, 33933, 32815, 0,     32855, 32857,
          32858, 0,     34176, 34177, 34179, 34188, 33948, 34187, 32825, 33994, 34182, 0,     32912},
         any},
        {&CMainFrame::m_wndView, IDW_VIEW_BAR, "View", nullptr, {34052, 33902, 33974, 33965, 0, 34024}, any},
        {&CMainFrame::m_wndNavigation,
         IDW_NAVIGATION_BAR,
         "Navigation",
         nullptr,
         {32811, 33933, 0, 32855, 0, 32794, 32793, 32796, 32797, 32857, 32858, 32856, 33944},
         any},
        {&CMainFrame::m_wndMeasure,
         IDW_MEASURE_BAR,
         "Free Measuring",
         nullptr,
         {32804, 32798, 32805, 0, 34182},
         any},
        {&CMainFrame::m_wndSelect, IDW_SELECT_BAR, "Object Selection", nullptr, {33938, 57642, 33941}, any},
        {&CMainFrame::m_wndHotspot, IDW_HOTSPOT_BAR, "Hotspots", nullptr, {32806, 32807, 33968, 32810}, any},
        {&CMainFrame::m_wndTakeOff,
         IDW_TAKEOFF_BAR,
         "TakeOff",
         nullptr,
         {32821, 32824, 33943, 0, 34182},
         any},
        {&CMainFrame::m_wndMarkUp,
         IDW_MARKUP_BAR,
         "MarkUp",
         nullptr,
         {32826, 33945, 33947, 33946, 32822, 32823, 34176, 34263, 0, 34177, 34179, 34188, 34264, 32825, 33948,
          34187, 33994},
         any},
        {&CMainFrame::m_wndAuth,
         IDW_AUTH_BAR,
         "Authentication",
         nullptr,
         {34127, 34128, 34129, 0, 34130, 34131, 34132, 34133, 0, 34134},
         any},
    };
    for (const BarSpec& s : specs) {
        CToolBar& bar = this->*s.bar;
        if (!bar.Create(this, s.id) || !bar.SetButtons(s.buttons)) return false;
        // A row without a title is named after the service: "Zembrix Hub" and " Download" give
        // "Zembrix Hub Download".
        bar.SetWindowText(s.title ? CString(s.title) : service + s.suffix);
        bar.GetToolBar()->setFont(m_font);
        bar.EnableDocking(s.docking);
    }
    // The wide text buttons of the shopping cart and download bars.
    m_wndCart.SetTextButtons(true);
    // The button is 7 wider and 6 higher than its picture (124 by 21 against 117 by 15), the
    // margin that MFC toolbars need. Keep that difference when changing either size.
    m_wndCart.SetSizes(CSize(124, 21), CSize(117, 15));
    m_wndDownload.SetTextButtons(true);
    // The same margin again: 182 by 21 around 175 by 15.
    m_wndDownload.SetSizes(CSize(182, 21), CSize(175, 15));
    return CreateMinibarControls();
}

bool CMainFrame::CreateMinibarControls() {
    // Puts a control in the place of the button that has the given command id. The id must
    // therefore be in the bar's row of the table in CreateNamedBars, and SetButtons must have run;
    // an unknown id gives a negative index and makes the whole creation report failure.
    auto place = [](CToolBar& bar, UINT id, QWidget* control) {
        int i = bar.CommandToIndex(id);
        return i >= 0 && bar.SetButtonControl(i, control) != nullptr;
    };
    bool ok = true;
    ok = m_printScaleBar.CreateControls(*this, m_wndPrintBar, m_font) && ok;
    ok = m_scaleBar.CreateControls(*this, m_wndScaleBar, m_font) && ok;
    ok = m_symbolBar.CreateControls(*this, m_wndSymbolsBar, m_font) && ok;

    // Made without a parent; the edit field gets into the toolbar through place.
    auto widthEdit = [this](UINT id) {
        auto* e = new QLineEdit;
        e->setObjectName(QString("ctl%1").arg(id));
        e->setFixedWidth(40);
        e->setFont(m_font);
        return e;
    };
    auto more = [](UINT id) {
        auto* b = new QPushButton("v");
        b->setObjectName(QString("ctl%1").arg(id));
        b->setFixedWidth(22);
        return b;
    };
    ok = place(m_wndAnnotationBar, ID_LINE_COLOR, ColourButton(nullptr, ID_LINE_COLOR)) && ok;
    ok = place(m_wndAnnotationBar, ID_LINE_WIDTH, widthEdit(ID_LINE_WIDTH)) && ok;
    ok = place(m_wndAnnotationBar, ID_LINE_MORE, more(ID_LINE_MORE)) && ok;
    ok = place(m_wndArrowBar, ID_ARROW_COLOR, ColourButton(nullptr, ID_ARROW_COLOR)) && ok;
    ok = place(m_wndArrowBar, ID_ARROW_MORE, more(ID_ARROW_MORE)) && ok;
    ok = place(m_wndHighlightBar, ID_HIGHLIGHT_COLOR, ColourButton(nullptr, ID_HIGHLIGHT_COLOR)) && ok;
    ok = place(m_wndHighlightBar, ID_HIGHLIGHT_WIDTH, widthEdit(ID_HIGHLIGHT_WIDTH)) && ok;
    ConnectMarkupBars();
    return ok;
}

// Creates a dock bar with empty tabs, hidden and already docked. The tabs get their windows later
// through SetTabWindow, and a bar set decides when the bar is seen.
bool CMainFrame::CreateTabbedBar(CTabbedDockBar& bar, const char* title, UINT id, CSize size, DWORD side,
                                 const char* section, std::vector<const char*> tabs) {
    // The four sizes are read once, along with the page bar, and the other tabbed bars use them
    // too. The page bar therefore has to be created first.
    if (&bar == &m_wndPageBar) {
        // The sizes of the sizing dock areas; a too narrow side is widened so that the bar stays usable.
        int top = ProfileInt("Dialogbars", "Top", 150);
        // A stored height of 40 becomes 90, while the top size is taken as it is.
        int bottom = std::max(90, ProfileInt("Dialogbars", "Bottom", 150));
        int left = std::max(100, ProfileInt("Dialogbars", "Left", 215));
        int right = std::max(100, ProfileInt("Dialogbars", "Right", 215));
        m_dockSizes = {top, bottom, left, right};
    }
    if (!bar.Create(this, title, id, size, side)) return false;
    // Only the size for floating is restored here; the bar is docked further down all the same.
    if (Profile(section, "Float", "NO") == "YES") {
        int def = EqualsNoCase(section, "Magbar") ? 215 : 150;
        int t = ProfileInt(section, "Top", def), l = ProfileInt(section, "Left", def);
        int b = ProfileInt(section, "Bottom", def), r = ProfileInt(section, "Right", def);
        bar.SetFloatingSize(CSize(r - l, b - t));
    }
    // The null views are placeholders that fix the order of the tabs, since SetTabWindow addresses
    // them by index.
    for (const char* tab : tabs) bar.AddView(tab, nullptr);
    bar.GetDockWidget()->hide();
    // The page bar may go left or right, the information window top or bottom, and the magnifier
    // to any side.
    bar.EnableDocking(side == CBRS_ALIGN_LEFT ? (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
                      : &bar == &m_wndInfoBar ? (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
                                              : CBRS_ALIGN_ANY);
    DockControlBar(&bar, side);
    // The dock area's stored size gives the bar its first size.
    bool horizontal = side & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    // A bar on the left or right is sized by its width, one at the top or bottom by its height. By
    // default the page bar becomes 215 wide, and the other two, docked at the bottom, 150 high.
    int extent = side == CBRS_ALIGN_LEFT    ? m_dockSizes.left
                 : side == CBRS_ALIGN_RIGHT ? m_dockSizes.right
                 : side == CBRS_ALIGN_TOP   ? m_dockSizes.top
                                            : m_dockSizes.bottom;
    resizeDocks({bar.GetDockWidget()}, {extent}, horizontal ? Qt::Horizontal : Qt::Vertical);
    return true;
}

// --- services ---

CDocument* CMainFrame::GetCurrentDocument() const {
    // A gap anywhere in the chain from active child to view to document falls through to the
    // application's own idea of the document. The result can still be null.
    if (CMDIChildWnd* child = MDIGetActive())
        if (CView* view = child->GetActiveView())
            if (CDocument* doc = view->GetDocument()) return doc;
    return App() ? App()->GetDocument() : nullptr;
}

void CMainFrame::SetStatusText(const CString& text, int pane, UINT style) {
    // Messages can arrive before Create has made the status bar; they are dropped.
    if (!m_wndStatusBar.GetStatusBar()) return;
    m_wndStatusBar.SetPaneText(pane, text, style);
    if (const CDocument* doc = GetCurrentDocument(); doc && pane >= 0 && pane < 5) {
        // The text is also filed under the document, so that ShowStatusOfDocument can bring it
        // back when the user returns to it. The key is a plain address: ClearDocumentPanes must
        // erase the entry, or a new document at the same address would inherit the old texts.
        m_documentStatus[doc][static_cast<size_t>(pane)] = text;
        m_pStatusDocument = doc;
    }
    UpdateToolbarCommands();
    // Messages come from inside paints (the image input's) and from pages half set up: a repaint here would
    // paint the whole window inside them.
    m_wndStatusBar.GetStatusBar()->update();
}

void CMainFrame::SetStatusTextFromResource(UINT id) {
    SetStatusText(LoadStringResource(id), 0, 256);
}

void CMainFrame::ShowOptionsSheet(int logicalPage, bool toolSheet, int value) {
    // The document and both views may be null. Users of the context have to cope with that, as the
    // banner editor set in the constructor does.
    COptionsContext ctx;
    ctx.frame = this;
    ctx.document = GetCurrentDocument();
    ctx.firstView = ctx.document ? ctx.document->GetFirstView() : nullptr;
    ctx.currentView = GetCurrentView();
    ctx.value = value;
    // The cast also fails for a null document, and then the page and calibration fields keep their
    // initial values.
    if (auto* doc = dynamic_cast<CTW2Doc1*>(ctx.document)) {
        const CDocumentModel* model = doc->GetDocumentModel();
        ctx.hasPages = model && model->GetPageCount() != 0;
        // The page tree's selection is not known to the document yet.
        if (auto* view = dynamic_cast<CTW2View1*>(ctx.firstView))
            ctx.calibrationOpen = view->GetCalibrationDlg() != nullptr;
    }
    COptionsSheetLauncher().Show(logicalPage, toolSheet, ctx);
}

// --- print settings ---

short CMainFrame::QueryPrinterDefaults(short request) {
    // One call both asks and sets: Create passes -1 and keeps the answer, and OnClose passes that
    // answer back to restore it.
    return CPrinterDefaults::Application().QueryPrinterDefaults(request);
}

void CMainFrame::GetPrinterPaperSize(double& width, double& height, double minWidth, double minHeight) {
    CPrinterDefaults::Application().GetPrinterPaperSize(width, height, minWidth, minHeight);
}

int CMainFrame::FindSmallestFittingPaper(double width, double height) {
    return CPrinterDefaults::FindSmallestFittingPaper(width, height);
}

void CMainFrame::GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY) {
    CPrinterDefaults::Application().GetPrinterResolution(horzRes, vertRes, dpiX, dpiY);
}

void CMainFrame::SetBackgroundImage(const CString& path) {
    // Before Create there is no background object, and the path is ignored.
    if (!m_pBackground) return;
    m_pBackground->LoadPicture(path);
    // The picture is painted in the viewport of the MDI area, so that is what needs the repaint.
    if (MDIClient()) MDIClient()->viewport()->update();
}

// --- bar sets ---

std::vector<CToolBar*> CMainFrame::DocumentToolbars() {
    return {&m_wndFile,    &m_wndView,   &m_wndNavigation, &m_wndSelect, &m_wndMeasure, &m_wndHotspot,
            &m_wndTakeOff, &m_wndMarkUp, &m_wndDownload,   &m_wndTools,  &m_wndCart,    &m_wndAuth};
}

int CMainFrame::SetDocumentBarsApplied(int marker) {
    // Returns the previous marker so that a caller can put it back. While it is 4,
    // SwitchBarsForTemplate takes the document bars as already applied; another value makes it
    // show them again at the next activation.
    return std::exchange(m_nDocBarsMarker, marker);
}

void CMainFrame::ShowStatusOfDocument(const CDocument* document) {
    // The panes already show this document's texts if it was the last one to write to them.
    if (!document || document == m_pStatusDocument || !m_wndStatusBar.GetStatusBar()) return;
    m_pStatusDocument = document;
    // A document without stored texts gets five empty ones here, which clears what the previous
    // document left in the panes.
    const std::array<CString, 5>& texts = m_documentStatus[document];
    for (int pane = 0; pane < std::min(5, m_wndStatusBar.GetCount()); ++pane)
        m_wndStatusBar.SetPaneText(pane, texts[static_cast<size_t>(pane)]);
}

void CMainFrame::UpdateBarsOfDocument(CDocument* document) {
    ShowStatusOfDocument(document);
    CTarnwell2App* app = App();
    // Finding a document's template needs the document manager; switching to the set for no
    // document does not.
    if (!app || (!app->HasDocManager() && document)) return;
    if (!document) return SwitchBarsForTemplate(BarOwner::NoDocument, nullptr);
    // The bars follow the template that owns the document. If no template has it, the set on
    // screen stays.
    for (int i = 0; i < app->GetDocTemplateCount(); ++i) {
        CDocTemplate* t = app->GetDocTemplate(i);
        if (t->HasDocument(document)) return SwitchBarsForTemplate(BarOwner::Template, t);
    }
}

// Template 0 is the main one and the only one with a bar set of its own; changing to another
// template just hides the old set. When the first document opens, the start set is hidden and the
// document set shown. A later call for the same template shows it again if the marker is not 4,
// sets the marker to 4, and from then on returns at once.
void CMainFrame::SwitchBarsForTemplate(BarOwner owner, CDocTemplate* tmpl) {
    CTarnwell2App* app = App();
    CDocTemplate* main = app ? app->GetDocTemplate(0) : nullptr;
    if (owner == BarOwner::Template && tmpl == main && m_owner == BarOwner::Template &&
        m_pOwnerTemplate == tmpl) {
        if (m_nDocBarsMarker == 4) return;
        m_nDocBarsMarker = 4;
        ShowDocumentBars();
        return;
    }
    // The old set goes before the new one comes, because the sets share bars such as the page bar:
    // hiding last would take away what was just shown.
    if (m_owner == BarOwner::NoDocument)
        HideNoDocumentBars();
    else if (m_owner == BarOwner::Template && m_pOwnerTemplate == main)
        HideDocumentBars();
    if (owner == BarOwner::NoDocument)
        ShowNoDocumentBars();
    else if (tmpl == main)
        ShowDocumentBars();
    m_owner = owner;
    m_pOwnerTemplate = tmpl;
}

void CMainFrame::ShowNoDocumentBars() {
    if (m_pBackground) m_pBackground->SetNoDocumentShown();
    for (CControlBar* b : std::initializer_list<CControlBar*>{
             &m_wndPageBar, &m_wndInfoBar, &m_wndMagBar, &m_wndHighlightBar, &m_wndArrowBar,
             &m_wndAnnotationBar, &m_wndSymbolsBar, &m_wndScaleBar, &m_wndPrintBar})
        Show(*b, false);
    for (CToolBar* b : DocumentToolbars()) Show(*b, false);
    // With toolbars switched off in the settings, no toolbar at all is left here.
    if (m_bToolBars) Show(m_wndStart, true);
    // Docked only if the top has no rows or the bar has no side yet; otherwise it stays where it
    // is.
    if (GetDockRows(CBRS_ALIGN_TOP).empty() || m_wndStart.GetBarStyle() == 0)
        DockControlBar(&m_wndStart, CBRS_ALIGN_TOP);
    // This runs at the end of Create as well as on a switch, so the menu is reloaded only when
    // another one is up.
    if (GetMenuId() != IDR_MAINFRAME) {
        LoadFrameMenu(IDR_MAINFRAME);
        LoadAccelTable(IDR_MAINFRAME);
    }
}

// Besides the start bar this clears the dock bars, the scale bar and the minibars, which gives
// ShowDocumentBars a known state to set its flags on.
void CMainFrame::HideNoDocumentBars() {
    if (m_pBackground) m_pBackground->ClearNoDocumentShown();
    for (CControlBar* b : std::initializer_list<CControlBar*>{
             &m_wndPageBar, &m_wndInfoBar, &m_wndMagBar, &m_wndArrowBar, &m_wndHighlightBar,
             &m_wndAnnotationBar, &m_wndSymbolsBar, &m_wndScaleBar, &m_wndStart})
        Show(*b, false);
}

void CMainFrame::ShowDocumentBars() {
    // If the resources have no document menu, the present menu and its accelerators stay.
    if (GetMenuId() != IDR_DOCUMENT && CResourceTable::Instance().GetMenu(IDR_DOCUMENT)) {
        LoadFrameMenu(IDR_DOCUMENT);
        LoadAccelTable(IDR_DOCUMENT);
    }
    // Has to come before the flags below. It ends in ArrangeToolbarsForView, which shows the scale
    // bar for an ordinary document; a false m_bScaleBar then hides it again.
    if (m_bToolBars) ApplySavedToolbarVisibility();
    // Painting is held back while the bars change, to avoid a repaint for each one. An early
    // return added before it is switched on again would leave the window frozen.
    setUpdatesEnabled(false);
    Show(m_wndInfoBar, m_bInfoBar);
    Show(m_wndMagBar, m_bMagBar);
    Show(m_wndScaleBar, m_bScaleBar);
    Show(m_wndPageBar, m_bPageBar);
    for (CToolBar* b : {&m_wndArrowBar, &m_wndHighlightBar, &m_wndAnnotationBar, &m_wndSymbolsBar})
        Show(*b, false);
    setUpdatesEnabled(true);
    update();
}

// Only the toolbars go. The dock bars and the scale and print bars keep their state, and
// ShowNoDocumentBars hides them if no document follows.
void CMainFrame::HideDocumentBars() {
    for (CToolBar* b : DocumentToolbars()) Show(*b, false);
}

// Must be called while the closing document is still counted as open and its address is still
// valid as a key.
void CMainFrame::ClearDocumentPanes(CDocument* document) {
    m_documentStatus.erase(document);
    if (m_pStatusDocument == document) {
        // What the closed document's panes showed (a readout, a position, a count) belongs to it alone.
        m_pStatusDocument = nullptr;
        for (int pane = 0; pane < std::min(4, m_wndStatusBar.GetCount()); ++pane)
            m_wndStatusBar.SetPaneText(pane, "");
    }
    CTarnwell2App* app = App();
    // The closing document is included in the count, so 1 means it is the last. With others still
    // open, the tabs and bars stay for them.
    if (!app || app->CountOpenDocuments() != 1) return;
    for (int i = 0; i < 3; ++i) m_wndPageBar.SetTabWindow(i, nullptr);
    m_wndInfoBar.SetTabWindow(0, nullptr);
    m_wndMagBar.SetTabWindow(0, nullptr);
    SwitchBarsForTemplate(BarOwner::NoDocument, nullptr);
    Show(m_wndScaleBar, false);
    Show(m_wndSymbolsBar, false);
    Show(m_wndInfoBar, false);
    Show(m_wndMagBar, false);
    Show(m_wndPageBar, false);
}

// --- arrangement ---

void CMainFrame::DockToolbarsInRows(bool keepVisibility) {
    // With keepVisibility false, the document toolbars are first shown and the top row is started
    // afresh from the File bar. With true both steps are skipped, but ArrangeToolbarsForView at
    // the end still decides which bars are seen.
    Show(m_wndStart, false);
    if (!keepVisibility) {
        for (CToolBar* b : {&m_wndFile, &m_wndView, &m_wndNavigation, &m_wndMeasure, &m_wndSelect,
                            &m_wndHotspot, &m_wndTakeOff, &m_wndMarkUp, &m_wndScaleBar, &m_wndPrintBar,
                            &m_wndCart, &m_wndDownload, &m_wndTools, &m_wndAuth})
            Show(*b, true);
        DockControlBarAt(&m_wndFile, CBRS_ALIGN_TOP, CRect(-2, -2, 10, 10));
        DockRightOf(&m_wndView, &m_wndFile);
        DockRightOf(&m_wndNavigation, &m_wndView);
    }
    // Each bar is placed relative to the one before it, giving the row File, View, Navigation,
    // TakeOff, Select, ScaleBar. Changing the order would anchor a bar to one that has not been
    // placed yet.
    DockRightOf(&m_wndTakeOff, &m_wndNavigation);
    DockRightOf(&m_wndSelect, &m_wndTakeOff);
    DockRightOf(&m_wndScaleBar, &m_wndSelect);
    // The right side starts with the Hotspots bar, and MarkUp hangs below it, so these two also
    // depend on their order.
    DockControlBarAt(&m_wndHotspot, CBRS_ALIGN_RIGHT, CRect(-2, -2, 10, 10));
    DockBelow(&m_wndMarkUp, &m_wndHotspot);
    for (CToolBar* b : {&m_wndCart, &m_wndDownload, &m_wndTools, &m_wndPrintBar, &m_wndAuth, &m_wndSymbolsBar,
                        &m_wndAnnotationBar, &m_wndHighlightBar, &m_wndArrowBar})
        DockControlBar(b, CBRS_ALIGN_TOP);
    ArrangeToolbarsForView(true);
    Show(m_wndStatusBar, true);
    RecalcLayout();
}

void CMainFrame::ArrangeToolbarsForView(bool force) {
    if (!force) return;
    CDocument* doc = GetCurrentDocument();
    // With no document, or with no query function set, the mode counts as 1.
    int mode = doc && m_queries.firstViewDisplayMode ? m_queries.firstViewDisplayMode(doc) : 1;
    std::vector<CControlBar*> shown, hidden;
    // An ordering document gets the cart layout only in mode 2. In mode 1 it falls through to the
    // download test and, failing that, to the ordinary set.
    if (IsOrdering(doc) && mode == 2) {
        shown = {&m_wndCart, &m_wndStatusBar, &m_wndPageBar};
        hidden = {&m_wndFile,     &m_wndView,    &m_wndNavigation, &m_wndMeasure,  &m_wndSelect,
                  &m_wndHotspot,  &m_wndTakeOff, &m_wndMarkUp,     &m_wndScaleBar, &m_wndPrintBar,
                  &m_wndDownload, &m_wndTools,   &m_wndAuth,       &m_wndInfoBar,  &m_wndMagBar};
    } else if (IsDownload(doc)) {
        shown = {&m_wndDownload, &m_wndStatusBar, &m_wndPageBar};
        hidden = {&m_wndFile,    &m_wndView,    &m_wndNavigation, &m_wndMeasure,  &m_wndSelect,
                  &m_wndHotspot, &m_wndTakeOff, &m_wndMarkUp,     &m_wndScaleBar, &m_wndPrintBar,
                  &m_wndTools,   &m_wndCart,    &m_wndAuth,       &m_wndInfoBar,  &m_wndMagBar};
    } else {
        // The page, information and magnifier bars are in neither list of this set, so they keep
        // their visibility for an ordinary document.
        shown = {&m_wndFile,    &m_wndView,    &m_wndNavigation, &m_wndSelect,
                 &m_wndHotspot, &m_wndTakeOff, &m_wndMarkUp,     &m_wndScaleBar};
        hidden = {&m_wndMeasure, &m_wndPrintBar, &m_wndTools, &m_wndDownload, &m_wndCart, &m_wndAuth};
    }
    for (CControlBar* b : shown) Show(*b, true);
    for (CControlBar* b : hidden) Show(*b, false);
}

void CMainFrame::ApplySavedToolbarVisibility() {
    CString zoom = Profile("Toolbar Visibility", "Zoom", "UNDEFINED");
    CString view = Profile("Toolbar Visibility", "View", "YES");
    // The Zoom key doubles as a sign that a layout was saved: showEvent sets it to UNDEFINED when
    // the window does not start maximised, and OnClose writes YES or NO. Without a saved layout,
    // or with the View bar or the status bar hidden, the default rows are used.
    if (zoom == "UNDEFINED" || view != "YES" || !m_wndStatusBar.IsVisible()) {
        DockToolbarsInRows(false);
    } else {
        Show(m_wndFile, false);
        Show(m_wndFile, Yes("File", "YES"));
        Show(m_wndView, true);
        struct Entry {
            CControlBar* bar;
            const char* key;
            const char* def;
        };
        // Some keys differ from the bar they stand for: Navigation is stored as Zoom, Select as
        // Modify and TakeOff as Annotation. OnClose uses the same pairs, and a key changed in one
        // place only loses the setting.
        const Entry entries[] = {{&m_wndNavigation, "Zoom", "YES"},    {&m_wndMeasure, "Measure", "YES"},
                                 {&m_wndSelect, "Modify", "YES"},      {&m_wndHotspot, "Hotspot", "YES"},
                                 {&m_wndTakeOff, "Annotation", "YES"}, {&m_wndMarkUp, "MarkUp", "YES"},
                                 {&m_wndPageBar, "PageBar", "YES"},    {&m_wndInfoBar, "InfoBar", "NO"},
                                 {&m_wndMagBar, "MagBar", "NO"},       {&m_wndScaleBar, "ScaleBar", "YES"},
                                 {&m_wndPrintBar, "PrintBar", "YES"},  {&m_wndAuth, "Authentication", "YES"}};
        for (const Entry& e : entries) Show(*e.bar, Yes(e.key, e.def));
        m_bAuthBar = Yes("Authentication", "YES");
        // These three have no saved entry; ArrangeToolbarsForView brings back the cart or the
        // download bar if the document calls for it.
        for (CToolBar* b : {&m_wndCart, &m_wndDownload, &m_wndTools}) Show(*b, false);
    }
    Show(m_wndStatusBar, true);
    // Has the last word on the bars in its lists: a Measure bar saved as YES is hidden again for
    // an ordinary document.
    ArrangeToolbarsForView(true);
    // The collaboration entries of the File menu come with the collaboration menus.
}

void CMainFrame::CountSavedBars(const CString& profileName) {
    std::vector<UINT> ids = LoadBarStateIds(profileName);
    // Zero ids stand for no bar and are left out: the ids 5, 0, 0, 7 give a count of 2.
    int n = static_cast<int>(std::count_if(ids.begin(), ids.end(), [](UINT id) { return id != 0; }));
    CString section;
    // "Zembrix" gives the section "Zembrix-Summary", which Create reads under that literal name.
    section.Format("%s-Summary", profileName.c_str());
    WriteInt(section, "Bars", n);
}

// --- close and show ---

void CMainFrame::WriteFloatingRect(const char* section, const CControlBar& bar) {
    // Edges are stored, not a size: left 100 and right 320 stand for a width of 220.
    CRect r = bar.GetWindowRect();
    WriteString(section, "Float", "YES");
    WriteInt(section, "top", r.top);
    WriteInt(section, "left", r.left);
    WriteInt(section, "bottom", r.bottom);
    WriteInt(section, "right", r.right);
}

void CMainFrame::OnClose() {
    CloseHtmlWindow();
    CDocument* doc = GetCurrentDocument();
    if (IsOrdering(doc) || IsDownload(doc)) ApplySavedToolbarVisibility();
    // Without a document, or with a mere window copy, the bar settings of an earlier session stay
    // untouched.
    if (doc && !IsWindowCopy(doc)) {
        CView* first = doc->GetFirstView();
        CMDIChildWnd* child = first ? first->GetParentFrame() : nullptr;
        WriteString("View", "Placement", child && child->IsZoomed() ? "MAXIMIZED" : "NORMAL");
        if (auto* frame = dynamic_cast<CChildFrame*>(child)) frame->SaveNormalGeometry();
        // A hidden page bar writes nothing here, so its last size and floating state survive.
        if (m_wndPageBar.IsVisible()) {
            DWORD side = m_wndPageBar.GetBarStyle();
            if (side == CBRS_ALIGN_LEFT || side == CBRS_ALIGN_RIGHT) {
                // The stored width is 4 more than the window's: 211 is written as 215. It goes to
                // both sides, so the bar comes up equally wide on the left or the right.
                int width = m_wndPageBar.GetWindowRect().Width() + 4;
                WriteInt("Dialogbars", "Left", width);
                WriteInt("Dialogbars", "Right", width);
                // A bar docked again no longer floats at the next start.
                WriteString("Pagebar", "Float", "NO");
            } else {
                WriteFloatingRect("Pagebar", m_wndPageBar);
            }
        }
        if (m_wndInfoBar.IsVisible()) {
            if (m_wndInfoBar.GetBarStyle() == CBRS_ALIGN_BOTTOM) {
                // Here 6 is added: a height of 144 is stored as 150.
                WriteInt("Dialogbars", "Bottom", m_wndInfoBar.GetWindowRect().Height() + 6);
                WriteString("Infobar", "Float", "NO");
            } else {
                WriteFloatingRect("Infobar", m_wndInfoBar);
            }
        }
        struct Entry {
            const char* key;
            CControlBar* bar;
        };
        const Entry entries[] = {
            {"PageBar", &m_wndPageBar},    {"InfoBar", &m_wndInfoBar},  {"MagBar", &m_wndMagBar},
            {"File", &m_wndFile},          {"View", &m_wndView},        {"Zoom", &m_wndNavigation},
            {"Measure", &m_wndMeasure},    {"Modify", &m_wndSelect},    {"Hotspot", &m_wndHotspot},
            {"Annotation", &m_wndTakeOff}, {"MarkUp", &m_wndMarkUp},    {"Authentication", &m_wndAuth},
            {"ScaleBar", &m_wndScaleBar},  {"PrintBar", &m_wndPrintBar}};
        for (const Entry& e : entries)
            WriteString("Toolbar Visibility", e.key, e.bar->IsVisible() ? "YES" : "NO");
        SaveToolbarButtonStates();
        CountSavedBars("Zembrix");
        SaveBarState("Zembrix");
    }
    // A saved value of -1 means there was no printer to ask at the start, so nothing is put back.
    if (m_nSavedOrientation == 1 || m_nSavedOrientation == 2) QueryPrinterDefaults(m_nSavedOrientation);
    SaveWindowPosition();
    // With an error code the removal does not throw, so a missing or locked file cannot stop the
    // close.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(GetProgramDirectory().str()) / "preview.smf", ec);
    // closeEvent sets this back to true if a document refuses to close.
    m_bCreated = false;
}

void CMainFrame::SaveWindowPosition() {
    CTarnwell2App* app = App();
    if (!app) return;
    const bool maximized = isMaximized();
    // For a maximised or minimised window the normal geometry is stored, so that leaving the
    // maximised state in the next session gives back the former size.
    const QRect g = maximized || isMinimized() ? normalGeometry() : geometry();
    if (app->m_strWindowPositionFile.IsEmpty())
        app->m_strWindowPositionFile = CPlatformDirs::WindowsFolder() + "tw.ini";
    const char* file = app->m_strWindowPositionFile.c_str();
    WritePrivateProfileString("Window Position", "Maximized", maximized ? "Yes" : "No", file);
    app->m_bWindowMaximized = maximized;
    // An empty rectangle would overwrite a usable position. The maximised state has been written
    // by now; the four numbers stay as they were.
    if (g.isEmpty()) return;
    app->m_nWindowLeft = g.left();
    app->m_nWindowTop = g.top();
    // QRect::right() would be one less: left 100 and width 1000 give 1100 here but 1099 there.
    // Since Create computes the width as right minus left, using it would shrink the window by a
    // pixel in each session.
    app->m_nWindowRight = g.left() + g.width();
    app->m_nWindowBottom = g.top() + g.height();
    const std::pair<const char*, int> values[] = {{"Left", app->m_nWindowLeft},
                                                  {"Top", app->m_nWindowTop},
                                                  {"Right", app->m_nWindowRight},
                                                  {"Bottom", app->m_nWindowBottom}};
    for (const auto& [key, value] : values)
        WritePrivateProfileString("Window Position", key, CString(std::to_string(value)), file);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    CTarnwell2App* app = App();
    if (app && app->IsBusy()) {
        // A long loop is running: ask it to stop and keep the window.
        app->RequestCancel();
        event->ignore();
        return;
    }
    // Comes before the save questions, so the settings are written even if a document then
    // refuses; the next attempt to close writes them anew.
    OnClose();
    // The framework's close: every document may refuse (a save that was cancelled keeps the window).
    if (app) {
        // Every document is asked before one is closed, so a refusal from the last still leaves
        // all of them open.
        for (int i = 0; i < app->GetDocTemplateCount(); ++i) {
            CDocTemplate* t = app->GetDocTemplate(i);
            POSITION pos = t->GetFirstDocPosition();
            while (pos) {
                CDocument* d = t->GetNextDoc(pos);
                if (d && !d->SaveModified()) {
                    m_bCreated = true;
                    event->ignore();
                    return;
                }
            }
        }
        app->CloseAllDocuments(true);
    }
    event->accept();
}

void CMainFrame::showEvent(QShowEvent* event) {
    CMDIFrameWnd::showEvent(event);
    // Qt sends a show event each time the window is shown again, but the start-up choice below
    // must be made once.
    if (m_bShownOnce) return;
    m_bShownOnce = true;
    CTarnwell2App* app = App();
    // Maximising is queued so that it runs after this event has been handled, not inside it.
    // Otherwise the Zoom key is marked UNDEFINED, which makes ApplySavedToolbarVisibility take the
    // default rows.
    if (app && app->m_nCmdShow == 3)
        QMetaObject::invokeMethod(
            this, [this] { showMaximized(); }, Qt::QueuedConnection);
    else
        WriteString("Toolbar Visibility", "Zoom", "UNDEFINED");
}

// --- toolbar button lists ---

int CMainFrame::RecordToolbarButtons(CToolBar& toolbar) {
    // The list holds a plain pointer to the toolbar, so it must not outlive the frame's bars.
    // Separators are recorded too, as id 0. Recording the same bar twice would add a second list.
    auto list = std::make_unique<CToolbarButtonList>();
    list->toolbar = &toolbar;
    for (int i = 0; i < toolbar.GetCount(); ++i) list->ids.push_back(toolbar.GetItemID(i));
    m_buttonLists.push_back(std::move(list));
    return toolbar.GetCount();
}

// The part after the line break of a command's resource string is its short name: "Opens a
// file\nOpen" gives "Open", and a string without a break is taken whole. The result serves as a
// profile key, so it has to come out the same when saving and restoring.
CString CMainFrame::GetCommandText(UINT id) const {
    CString text = LoadStringResource(id);
    int nl = text.Find('\n');
    if (nl >= 0) text = text.Mid(nl + 1);
    if (text.IsEmpty()) {
        text = CResourceTable::Instance().FindMenuText(GetMenuId(), id);
        // Create restores the buttons while the main menu is loaded, which may lack a command of
        // the document menu, so that one is asked too.
        if (text.IsEmpty()) text = CResourceTable::Instance().FindMenuText(IDR_DOCUMENT, id);
    }
    return text;
}

// Writes 1 for a visible button and 0 for a hidden one, keyed by the command's text in the
// toolbar's own section. A changed command text therefore loses the stored state.
void CMainFrame::SaveToolbarButtonStates() {
    for (const auto& list : m_buttonLists) {
        CString section = "TBBS " + list->toolbar->GetWindowText();
        for (UINT id : list->ids)
            if (id) WriteInt(section, GetCommandText(id), list->toolbar->IsButtonHidden(id) ? 0 : 1);
    }
}

// A button without an entry counts as 1 and stays visible. This only hides buttons; bringing them
// back is left to ShowAllToolbarButtons.
void CMainFrame::RestoreToolbarButtonStates() {
    for (const auto& list : m_buttonLists) {
        CString section = "TBBS " + list->toolbar->GetWindowText();
        for (UINT id : list->ids)
            if (id && ProfileInt(section, GetCommandText(id), 1) == 0) list->toolbar->HideButton(id, true);
    }
}

// Changes the toolbars but not the profile; the stored states follow when SaveToolbarButtonStates
// next runs at close.
void CMainFrame::ShowAllToolbarButtons() {
    for (const auto& list : m_buttonLists)
        for (UINT id : list->ids)
            if (id) list->toolbar->HideButton(id, false);
}
