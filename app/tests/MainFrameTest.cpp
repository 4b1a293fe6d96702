/*
 * Checks the main frame from creation to closing: which bars, tabs and panes it builds, which of
 * them it shows with and without a document, and what it keeps in the profile between runs. Most
 * tests start a Program, which holds the application and its frame, open a document in it and read
 * the bars back. Stored values take part only if they are written before the frame is created, and
 * the layout is written back when the frame closes with a document open. The last test reaches the
 * same bars through the host that documents use.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <stdexcept>

#include "app/frame/FrameDocumentHost.h"
#include "app/frame/MainFrame.h"
#include "app/tests/AppTestSupport.h"
#include "markup/ListViewLayers.h"
#include "resources/BarIds.h"

namespace {

// The visible bars of a row, left to right.
std::vector<UINT> Ids(const std::vector<CToolBar*>& row) {
    // Hidden bars keep their place in a docking row, so they are filtered out here; the expected
    // lists then name just what is on screen.
    std::vector<UINT> out;
    for (CToolBar* b : row)
        if (b->IsVisible()) out.push_back(b->GetDlgCtrlID());
    return out;
}

// Lists item ids by position. Separators are items too and come back as 0, so the zeros in the
// expected lists check the grouping as well as the commands.
std::vector<UINT> Buttons(CToolBar& bar) {
    std::vector<UINT> out;
    for (int i = 0; i < bar.GetCount(); ++i) out.push_back(bar.GetItemID(i));
    return out;
}

}  // namespace

TEST(MainFrame, EveryBarHasItsIdButtonsAndSides) {
    Program p;
    CMainFrame& f = *p.frame;
    // These masks say where a bar may dock, not where it is docked now: any side of the frame, or
    // the top and bottom edges alone.
    const DWORD any = CBRS_ALIGN_ANY, tb = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
    struct Case {
        CToolBar* bar;
        UINT id;
        const char* title;
        DWORD sides;
        std::vector<UINT> buttons;
    };
    const Case cases[] = {
        {&f.FileBar(), 660, "File", any, {57600, 57601, 57603}},
        {&f.ViewBar(), 554, "View", any, {34052, 33902, 33974, 33965, 0, 34024}},
        {&f.NavigationBar(),
         559,
         "Navigation",
         any,
         {32811, 33933, 0, 32855, 0, 32794, 32793, 32796, 32797, 32857, 32858, 32856, 33944}},
        {&f.MeasureBar(), 577, "Free Measuring", any, {32804, 32798, 32805, 0, 34182}},
        {&f.SelectBar(), 751, "Object Selection", any, {33938, 57642, 33941}},
        {&f.HotspotBar(), 579, "Hotspots", any, {32806, 32807, 33968, 32810}},
        {&f.TakeOffBar(), 581, "TakeOff", any, {32821, 32824, 33943, 0, 34182}},
        {&f.MarkUpBar(),
         945,
         "MarkUp",
         any,
         {32826, 33945, 33947, 33946, 32822, 32823, 34176, 34263, 0, 34177, 34179, 34188, 34264, 32825, 33948,
          34187, 33994}},
        {&f.AuthenticationBar(),
         876,
         "Authentication",
         any,
         {34127, 34128, 34129, 0, 34130, 34131, 34132, 34133, 0, 34134}},
        {&f.ShoppingCartBar(), 821, "Shopping Cart", tb, {34065, 0, 34066, 0, 34067, 0, 34068, 0, 34070}},
        {&f.DownloadBar(), 948, "Zembrix Hub Download", tb, {34067, 0, 34068, 0, 34207, 0, 34195}},
        {&f.ToolsBar(), 946, "Zembrix Hub Tools", any, {34196, 57603, 0,     34052, 0,     34206, 0,
                                                        32811, 33933, 32815, 0,     32855, 32857, 32858,
                                                        0,     34176, 34177, 34179, 34188, 33948, 34187,
                                                        32825, 33994, 34182, 0,     32912}},
        {&f.PrintBar(), 790, "Print", tb, {34000, 0, 57608, 34154, 34056, 34098, 33998, 33999, 34031, 34090}},
        {&f.ScaleBar(), 789, "ScaleBar", tb, {34047, 0, 34049, 0, 34048, 0, 34051}},
        {&f.SymbolsBar(), 970, "Symbols Minibar", any, {34236, 0, 34237}},
        {&f.AnnotationBar(), 972, "Annotation Minibar", any, {34240, 0, 34241, 0, 0, 34242}},
        {&f.HighlightBar(), 984, "Highlight Minibar", any, {34260, 0, 34259, 0, 0}},
        {&f.ArrowBar(), 985, "Arrow Minibar", any, {34261, 0, 34262}},
        {&f.StartBar(), 128, "", any, {57600, 57601, 57603, 57664}},
    };
    // The checks do not stop at a failure, so one wrong bar does not hide the next; the id printed
    // with a failure tells which row of the table it came from.
    for (const Case& c : cases) {
        EXPECT_EQ(c.bar->GetDlgCtrlID(), c.id);
        EXPECT_EQ(c.bar->GetWindowText(), c.title) << c.id;
        EXPECT_EQ(c.bar->GetDockingSides(), c.sides) << c.id;
        EXPECT_EQ(Buttons(*c.bar), c.buttons) << c.id;
    }
    // Minibar controls sit where their buttons were.
    auto* printScale = qobject_cast<QComboBox*>(f.PrintBar().GetButtonControl(0));
    ASSERT_NE(printScale, nullptr);
    EXPECT_EQ(printScale->count(), 7);
    EXPECT_EQ(printScale->itemText(0), "Fit VISIBLE Page to Printer");
    // The index counts items, separators included. In the scale bar 34047 is item 0, a separator
    // is item 1 and 34049 is item 2, so the scales box is at 2, the label at 4 and the units box
    // at 6. Adding or removing a separator shifts these numbers.
    auto* scales = qobject_cast<QComboBox*>(f.ScaleBar().GetButtonControl(2));
    ASSERT_NE(scales, nullptr);
    // The 21 presets, the custom value and the entry that defines it.
    EXPECT_EQ(scales->count(), 23);
    EXPECT_EQ(scales->itemText(21), "1.0 (Custom)");
    EXPECT_EQ(scales->itemText(22), "Define Custom Value");
    EXPECT_EQ(scales->currentIndex(), 0);
    EXPECT_NE(qobject_cast<QLabel*>(f.ScaleBar().GetButtonControl(4)), nullptr);
    EXPECT_EQ(qobject_cast<QComboBox*>(f.ScaleBar().GetButtonControl(6))->itemText(1), "Feet-Inches");
    EXPECT_EQ(qobject_cast<QComboBox*>(f.SymbolsBar().GetButtonControl(0))->count(), 7);

    struct Dock {
        CTabbedDockBar* bar;
        UINT id;
        const char* title;
        DWORD sides;
        Qt::DockWidgetArea area;
        std::vector<QString> tabs;
    };
    const Dock docks[] = {
        {&f.PageBar(),
         32782,
         "Document Explorer",
         CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT,
         Qt::LeftDockWidgetArea,
         {"Pages", "Layers"}},
        {&f.InfoBar(), 33975, "Information Window", tb, Qt::BottomDockWidgetArea, {"Information"}},
        {&f.MagBar(), 34064, "Magnifier", any, Qt::BottomDockWidgetArea, {"Magnifier"}},
    };
    // Each docking bar is looked up through its dock widget, since the frame knows the area of
    // that widget and not of the bar inside it.
    for (const Dock& d : docks) {
        EXPECT_EQ(d.bar->GetDlgCtrlID(), d.id);
        EXPECT_EQ(d.bar->GetWindowText(), d.title);
        EXPECT_EQ(d.bar->GetDockingSides(), d.sides);
        EXPECT_EQ(f.dockWidgetArea(d.bar->GetDockWidget()), d.area);
        // This has to stop the test on a mismatch: the loop below runs to the bar's own tab count
        // and uses the same index in the expected list.
        ASSERT_EQ(d.bar->GetTabCount(), static_cast<int>(d.tabs.size()));
        for (int i = 0; i < d.bar->GetTabCount(); ++i)
            EXPECT_EQ(d.bar->GetTabControl()->tabText(i), d.tabs[i]);
        EXPECT_EQ(d.bar->GetTabControl()->tabPosition(), QTabWidget::South);
    }
    CStatusBarActive& status = f.GetStatusBarActive();
    // Stops here on a wrong count, because the next loop asks for panes 0 to 4. Pane 0 has no
    // command id of its own; it is the one that later tests write plain messages to.
    ASSERT_EQ(status.GetCount(), 5);
    EXPECT_EQ(status.GetIndicatorCount(), 5);
    const UINT panes[] = {0, 59138, 59136, 59137, 59139};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(status.GetItemID(i), panes[i]);
    UINT id = 0, style = 0;
    int width = 0;
    status.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, 97);
}

// What a user reads on the print scale bar: each item's tooltip on hover and its prompt in the status bar.
TEST(MainFrame, ThePrintScaleBarShowsEachItemsPromptAndTooltip) {
    Program p;
    CToolBar& bar = p.frame->PrintBar();
    struct Item {
        UINT id;
        const char* prompt;
        const char* tip;
    };
    const Item items[] = {
        {57608, "Print the current page.", "Print Current Page"},
        {34154, "Print View Window", "Print View Window (WYSIWYG)"},
        {34056, "Print the image in several sections, so a large image can be printed on small paper.",
         "Tiled Printing"},
        {34098, "Show Print Area", "Show Print Area"},
        {33998, "Print Landscape", "Landscape"},
        {33999, "Print Portrait", "Portrait"},
        {34031, "Define the Print Area and Scale by drawing a rectangle.", "Draw Print Area Rectangle"},
        {34090, "Move the Print Area", "Move Print Area Rectangle"},
    };
    // Buttons are matched by the command id kept in their action's data, not by position, so
    // separators and the combo box in the bar do not disturb the search.
    const QList<QToolButton*> buttons = bar.GetToolBar()->findChildren<QToolButton*>();
    for (const Item& item : items) {
        QAction* shown = nullptr;
        for (QToolButton* b : buttons)
            if (b->defaultAction() && b->defaultAction()->data().toUInt() == item.id)
                shown = b->defaultAction();
        // The pointer starts as null for each item, so a command without a button ends the test
        // here instead of being read through a null action below.
        ASSERT_NE(shown, nullptr) << item.id;
        EXPECT_EQ(shown->statusTip().toStdString(), item.prompt) << item.id;
        EXPECT_EQ(shown->toolTip().toStdString(), item.tip) << item.id;
    }
    // The scale list is a combo box and not a tool button, so the search above cannot find it. It
    // carries its texts on the widget itself.
    auto* box = qobject_cast<QComboBox*>(bar.GetButtonControl(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->statusTip().toStdString(), "Print Scale");
    EXPECT_EQ(box->toolTip().toStdString(), "Print Scale");
}

TEST(MainFrame, FirstStartShowsTheStartBarThenTheDefaultRows) {
    Program p;
    CMainFrame& f = *p.frame;
    EXPECT_EQ(f.GetBarOwner(), CMainFrame::BarOwner::NoDocument);
    EXPECT_TRUE(f.StartBar().IsVisible());
    EXPECT_TRUE(f.GetStatusBarActive().IsVisible());
    // The list type is written out because toolbars and docking bars are different classes; the
    // compiler cannot deduce a common element type from their addresses.
    for (CControlBar* b : std::initializer_list<CControlBar*>{
             &f.FileBar(), &f.ViewBar(), &f.NavigationBar(), &f.MarkUpBar(), &f.ScaleBar(), &f.PrintBar(),
             &f.PageBar(), &f.InfoBar(), &f.MagBar(), &f.SymbolsBar(), &f.ToolsBar(), &f.ShoppingCartBar()})
        EXPECT_FALSE(b->IsVisible()) << b->GetDlgCtrlID();
    EXPECT_EQ(f.GetCurrentDocument(), nullptr);
    EXPECT_EQ(f.GetMenuId(), 128u);

    // Opening the first document swaps the menu from 128 to 177 and replaces the start bar with
    // the document bars, so the checks above must come before this line.
    p.Open();
    EXPECT_EQ(f.GetMenuId(), 177u);
    EXPECT_FALSE(f.StartBar().IsVisible());
    auto top = f.GetDockRows(CBRS_ALIGN_TOP);
    // An empty result must stop the test before the first row is read. Only that row is compared:
    // File, View, Navigation, TakeOff, Object Selection and ScaleBar, in this order from the left.
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(Ids(top[0]), (std::vector<UINT>{660, 554, 559, 581, 751, 789}));
    auto right = f.GetDockRows(CBRS_ALIGN_RIGHT);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(Ids(right[0]), (std::vector<UINT>{579, 945}));
    for (CControlBar* b : std::initializer_list<CControlBar*>{&f.FileBar(), &f.ViewBar(), &f.NavigationBar(),
                                                              &f.TakeOffBar(), &f.SelectBar(), &f.ScaleBar(),
                                                              &f.HotspotBar(), &f.MarkUpBar(), &f.PageBar()})
        EXPECT_TRUE(b->IsVisible()) << b->GetDlgCtrlID();
    for (CControlBar* b :
         std::initializer_list<CControlBar*>{&f.InfoBar(), &f.MagBar(), &f.PrintBar(), &f.MeasureBar(),
                                             &f.ToolsBar(), &f.AuthenticationBar()})
        EXPECT_FALSE(b->IsVisible()) << b->GetDlgCtrlID();
}

TEST(MainFrame, StoredVisibilityAndTheForcedArrangement) {
    {
        // This application object exists just to store the values. It is gone before the Program
        // below creates its own, which then finds them as if left by an earlier run.
        CTarnwell2App app;
        app.WriteProfileString("Toolbar Visibility", "Zoom", "YES");
        app.WriteProfileString("Toolbar Visibility", "PrintBar", "YES");
        app.WriteProfileString("Toolbar Visibility", "Measure", "NO");
        app.WriteProfileString("Toolbar Visibility", "Hotspot", "NO");
        app.WriteProfileString("Toolbar Visibility", "InfoBar", "YES");
    }
    Program p;
    CMainFrame& f = *p.frame;
    // The flag is already set from the stored value although no document is open and the bar
    // itself is not on screen yet.
    EXPECT_TRUE(f.m_bPrintBar);
    p.Open();
    // Print is shown by the stored value and hidden again by the ordinary arrangement.
    EXPECT_FALSE(f.PrintBar().IsVisible());
    EXPECT_TRUE(f.HotspotBar().IsVisible());  // the arrangement shows it again
    EXPECT_TRUE(f.InfoBar().IsVisible());
    EXPECT_FALSE(f.MeasureBar().IsVisible());

    // Page ordering in preview shows the shopping cart; without preview it is an ordinary document.
    int mode = 1;
    // The last query reads the local mode by reference, so changing the variable changes the
    // answer without setting the queries again. With 1 the ordinary bars stay; with 2 the shopping
    // cart takes their place.
    f.SetDocumentQueries(
        {[](CDocument*) { return true; }, nullptr, nullptr, [&](CDocument*) { return mode; }});
    f.ArrangeToolbarsForView(true);
    EXPECT_FALSE(f.ShoppingCartBar().IsVisible());
    EXPECT_TRUE(f.FileBar().IsVisible());
    mode = 2;
    f.ArrangeToolbarsForView(true);
    EXPECT_TRUE(f.ShoppingCartBar().IsVisible());
    EXPECT_FALSE(f.FileBar().IsVisible());
    EXPECT_FALSE(f.InfoBar().IsVisible());
    f.ArrangeToolbarsForView(false);  // unforced does nothing
    EXPECT_TRUE(f.ShoppingCartBar().IsVisible());
    // Replaces all four queries at once. This also drops the one that refers to the local mode,
    // which is destroyed before the frame is. With the second query answering true, the download
    // bar is shown instead of the shopping cart.
    f.SetDocumentQueries({nullptr, [](CDocument*) { return true; }, nullptr, nullptr});
    f.ArrangeToolbarsForView(true);
    EXPECT_TRUE(f.DownloadBar().IsVisible());
    EXPECT_FALSE(f.ShoppingCartBar().IsVisible());
}

TEST(MainFrame, CreationReadsTheStoredFlagsAndSizes) {
    struct Case {
        const char* print;
        int background;
        int bottom, left;
        bool printFlag, noDoc, behind;
        int wantBottom, wantLeft;
    };
    // The first row shows two rules: lower case "yes" does not count as set, and sizes that are
    // too small are raised, here 50 to 90 and 20 to 100. Larger sizes such as 120 and 300 are
    // kept. Of the background values, 1 sets both flags, 2 sets the one for no document alone, and
    // 0 and 3 set neither.
    const Case cases[] = {{"yes", 0, 50, 20, false, false, false, 90, 100},
                          {"YES", 2, 120, 300, true, true, false, 120, 300},
                          {"NO", 1, 150, 215, false, true, true, 150, 215},
                          {"YES", 3, 150, 215, true, false, false, 150, 215}};
    for (const Case& c : cases) {
        CTarnwell2App app;
        app.WriteProfileString("Toolbar Visibility", "PrintBar", c.print);
        app.WriteProfileInt("General Options", "Display Background Image", c.background);
        app.WriteProfileInt("Dialogbars", "Bottom", c.bottom);
        app.WriteProfileInt("Dialogbars", "Left", c.left);
        ASSERT_TRUE(CTarnwell2App::LoadResources());
        // The frame is made after the values are written, since it reads them in Create. Being
        // declared after the application, it is also destroyed before it in each round.
        CMainFrame f;
        ASSERT_TRUE(f.Create());
        EXPECT_EQ(f.m_bPrintBar, c.printFlag) << c.print;
        EXPECT_EQ(f.m_bBackgroundNoDocument, c.noDoc) << c.background;
        EXPECT_EQ(f.m_bBackgroundDocuments, c.behind) << c.background;
        EXPECT_EQ(f.GetDockAreaSizes().bottom, c.wantBottom);
        EXPECT_EQ(f.GetDockAreaSizes().left, c.wantLeft);
        EXPECT_EQ(f.GetDockAreaSizes().top, 150);
    }
}

TEST(MainFrame, LayoutAndHiddenButtonsRoundTripThroughTheRegistry) {
    {
        // The first of two runs. Its changes are stored by Close, and the block ends before the
        // second Program is made, so that one can learn of them only from the profile.
        Program p;
        CMainFrame& f = *p.frame;
        p.Open();
        f.NavigationBar().HideButton(32796);
        f.ShowControlBar(&f.MarkUpBar(), false);
        f.ShowControlBar(&f.PageBar(), false);
        f.ShowControlBar(&f.InfoBar(), true);
        f.ShowControlBar(&f.MeasureBar(), true);
        p.Close();
        EXPECT_EQ(p.app.GetProfileString("Toolbar Visibility", "MarkUp", ""), "NO");
        EXPECT_EQ(p.app.GetProfileString("Toolbar Visibility", "InfoBar", ""), "YES");
        EXPECT_EQ(p.app.GetProfileString("Toolbar Visibility", "Zoom", ""), "YES");
        // Each button is stored under its command text, 0 for hidden and 1 for shown. The default
        // of -1 would tell a value that was never written from a hidden button.
        EXPECT_EQ(p.app.GetProfileInt("TBBS Navigation", "Rotate Left", -1), 0);
        EXPECT_EQ(p.app.GetProfileInt("TBBS Navigation", "Rotate Right", -1), 1);
        EXPECT_EQ(p.app.GetProfileString("Toolbar Visibility", "PageBar", ""), "NO");
        EXPECT_EQ(p.app.GetProfileString("Infobar", "Float", ""), "NO");  // docked: no longer floating
        EXPECT_GE(p.app.GetProfileInt("Zembrix-Summary", "Bars", 0), 1);
        EXPECT_EQ(p.app.GetDocTemplate(0)->GetDocumentCount(), 0);
    }
    Program p;
    CMainFrame& f = *p.frame;
    // Hidden buttons and bar flags are restored when the frame is created, so they can be checked
    // before a document is open.
    EXPECT_TRUE(f.NavigationBar().IsButtonHidden(32796));
    EXPECT_FALSE(f.NavigationBar().IsButtonHidden(32797));
    EXPECT_TRUE(f.m_bInfoBar);
    p.Open();
    // The docking bars keep their stored visibility; the ordinary arrangement names MarkUp and shows it.
    EXPECT_FALSE(f.PageBar().IsVisible());
    EXPECT_TRUE(f.InfoBar().IsVisible());
    EXPECT_TRUE(f.MarkUpBar().IsVisible());
    f.ShowAllToolbarButtons();
    EXPECT_FALSE(f.NavigationBar().IsButtonHidden(32796));
}

TEST(MainFrame, ClosingWithoutDocumentOrWhileBusyStoresNothing) {
    Program p;
    p.Close();
    // Getting the default "none" back proves that nothing was written; a stored bar would read YES
    // or NO.
    EXPECT_EQ(p.app.GetProfileString("Toolbar Visibility", "File", "none"), "none");
    p.Open();
    p.app.SetBusy(true);
    QCloseEvent event;
    // The event is sent by hand so that its flag can be read afterwards. An event starts out
    // accepted, so false means that the frame refused to close. While the application is busy the
    // attempt becomes a request to cancel, and the document stays open.
    QCoreApplication::sendEvent(p.frame.get(), &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(p.app.IsCancelRequested());
    EXPECT_EQ(p.app.GetProfileString("Toolbar Visibility", "File", "none"), "none");
    EXPECT_EQ(p.app.GetDocTemplate(0)->GetDocumentCount(), 1);
}

TEST(MainFrame, SavedBarCountLeavesOutEntriesWithoutId) {
    Program p;
    for (int i = 0; i < 3; ++i) {
        CString s;
        s.Format("Zembrix-Bar%d", i);
        // Writes the ids 660, 0 and 662. The gap is in the middle, so a count that ended at the
        // first entry without an id would give 1 and not 2.
        p.app.WriteProfileInt(s, "BarID", i == 1 ? 0 : 660 + i);
    }
    p.frame->CountSavedBars("Zembrix");
    EXPECT_EQ(p.app.GetProfileInt("Zembrix-Summary", "Bars", -1), 2);
}

TEST(MainFrame, CommandTextsStatusTextAndTabs) {
    Program p;
    CMainFrame& f = *p.frame;
    EXPECT_EQ(f.GetCommandText(32796), "Rotate Left");
    EXPECT_EQ(f.GetCommandText(57602), "Close");
    EXPECT_EQ(f.GetCommandText(12345), "");

    f.SetStatusText("Measuring...", 0, 256);
    f.SetStatusText("12' 6\"", 2, 0);
    EXPECT_EQ(f.GetStatusBarActive().GetPaneText(0), "Measuring...");
    EXPECT_EQ(f.GetStatusBarActive().GetPaneText(2), "12' 6\"");
    // An empty text clears the pane; the earlier measurement does not stay behind.
    f.SetStatusText("", 2, 0);
    EXPECT_EQ(f.GetStatusBarActive().GetPaneText(2), "");

    // A document's panes go into the tabs; the last document closing empties them again.
    CDocument* doc = p.Open();
    // A runtime class here is a name and a function that makes the widget, so a plain label can
    // stand in for a document's pane.
    CRuntimeClass paneClass{"CPlainPane",
                            [](QWidget* parent, CDocument*) { return new QLabel("pages", parent); }};
    CCreateContext context{&paneClass, doc};
    QWidget* pages = f.PageBar().CreatePaneView(&paneClass, &context);
    ASSERT_NE(pages, nullptr);
    f.PageBar().SetTabWindow(0, pages);
    f.PageBar().SetActiveView(pages);
    EXPECT_EQ(f.PageBar().GetTab(0)->window, pages);
    f.PageBar().SetTabWindow(0, pages);  // the same window: nothing changes
    EXPECT_FALSE(pages->isHidden());
    f.PageBar().SetTabWindow(5, pages);  // no such tab: ignored
    // The exception thrown by the maker does not leave CreatePaneView; the caller gets null. The
    // context is left out here, which the call allows.
    CRuntimeClass broken{"CBroken", [](QWidget*, CDocument*) -> QWidget* { throw std::runtime_error("x"); }};
    EXPECT_EQ(f.PageBar().CreatePaneView(&broken), nullptr);

    // Called directly, while the document is still open. The tab lets go of the widget and hides
    // it but does not delete it, so the pointer can still be read below.
    f.ClearDocumentPanes(doc);
    EXPECT_EQ(f.PageBar().GetTab(0)->window, nullptr);
    EXPECT_TRUE(pages->isHidden());
    EXPECT_EQ(f.PageBar().GetActiveView(), nullptr);
    EXPECT_EQ(f.GetBarOwner(), CMainFrame::BarOwner::NoDocument);
    EXPECT_FALSE(f.PageBar().IsVisible());
    // The test deletes the pane itself. A widget leaves its parent when it is destroyed, so the
    // frame does not delete it a second time.
    delete pages;
}

namespace {
// A pane of the kind the page tree will be: a widget the document owns.
class CPlainPane : public QLabel, public IDocumentPane {};
}  // namespace

TEST(FrameDocumentHost, BarsTabsAndStatusForTheDocuments) {
    Program p;
    CMainFrame& f = *p.frame;
    CFrameDocumentHost host(f);
    // Showing a bar through the host also updates the frame's flag for it, the same flag that is
    // read from the profile at creation. Hiding the print bar below does likewise.
    host.ShowBar(DocBar::InfoBar, true);
    EXPECT_TRUE(host.IsBarVisible(DocBar::InfoBar));
    EXPECT_TRUE(f.m_bInfoBar);
    host.ShowBar(DocBar::PrintBar, false);
    EXPECT_FALSE(f.PrintBar().IsVisible());
    EXPECT_FALSE(f.m_bPrintBar);
    host.ShowBar(DocBar::CountingSymbolBar, true);
    EXPECT_TRUE(f.SymbolsBar().IsVisible());

    // The Layers tab's pane comes from the frame's own maker.
    EXPECT_NE(dynamic_cast<CListViewLayers*>(host.CreatePane(DocPane::LayerList, nullptr).get()), nullptr);
    // Unlike the layer list, a history pane is made by a function given to the host. It passes
    // ownership to the caller, though the widget also gets a parent.
    host.SetPaneFactory(DocPane::History, [](CTW2Doc1*, QWidget* parent) {
        auto pane = std::make_unique<CPlainPane>();
        pane->setParent(parent);
        return pane;
    });
    std::unique_ptr<IDocumentPane> history = host.CreatePane(DocPane::History, nullptr);
    ASSERT_NE(history, nullptr);
    host.SetTabWindow(DocPane::History, history.get());
    // The frame starts with the two tabs Pages and Layers. The History tab is added when its first
    // window is set, which makes it number 2.
    ASSERT_EQ(f.PageBar().GetTabCount(), 3);
    EXPECT_EQ(f.PageBar().GetTabControl()->tabText(2), "History");
    // The pane interface is not itself a widget, so a dynamic cast is needed to get from it to the
    // widget part of the same object.
    EXPECT_EQ(f.PageBar().GetTab(2)->window, dynamic_cast<QWidget*>(history.get()));
    // A null window empties the tab but leaves it in place. It also means the tab no longer points
    // to the pane when the local owner destroys it.
    host.SetTabWindow(DocPane::History, nullptr);
    EXPECT_EQ(f.PageBar().GetTab(2)->window, nullptr);

    host.SetStatusText("Ready", 0, 256);
    EXPECT_EQ(f.GetStatusBarActive().GetPaneText(0), "Ready");
    // The call switches first and returns the new orientation, so two calls in a row give both
    // values.
    EXPECT_EQ(host.TogglePrintOrientation(), 2);
    EXPECT_EQ(host.TogglePrintOrientation(), 1);
    p.app.SetSortAfterRebuild(true);
    // Reading the request also clears it: one request to sort is answered with true once, and the
    // second call gives false.
    EXPECT_TRUE(host.TakeSortAfterRebuild());
    EXPECT_FALSE(host.TakeSortAfterRebuild());
}
