// What a screen reader is told about the stand-ins' controls: dialog controls named by their labels, tool
// buttons by their tool tips, menu entries by their text, status panes by their text.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "platform/ui/Accessibility.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ResourceTable.h"

namespace {

// Asks Qt for the object's accessible interface, the way assistive tools reach it. The fallback
// text keeps a missing interface apart from an empty name, which two of the cases below expect.
QString NameOf(QObject* o) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
    return i ? i->text(QAccessible::Name) : QString("<no interface>");
}

// No test expects NoRole, so a missing interface shows up as a failed comparison instead of a null
// pointer being followed.
QAccessible::Role RoleOf(QObject* o) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
    return i ? i->role() : QAccessible::NoRole;
}

// The shapes labels and controls come in: a grid row, a label above its field, a label before a nested
// row, a group box, a text-less check box after its label, icon and arrow buttons, a list under its label.
class AttributesDlg : public CDialog {
public:
    AttributesDlg() : CDialog(4711) {}
    // The ids start at 10, clear of the standard IDOK (1) and IDCANCEL (2), which the tests also
    // look up in this dialog. Their order is not the layout order.
    enum {
        kWidthLabel = 10,
        kWidth,
        kStyle,
        kCount,
        kNote,
        kBoxEdit,
        kShowGrid,
        kBare,
        kColour,
        kUp,
        kLayers,
        kUnnamedEdit,
        kOwnName,
        kSecondEdit,
        kColumnCombo,
        kColumnEdit,
        kSince,
        kRecent
    };

protected:
    // Builds one example of each label shape. Apart from kOwnName no control gets an accessible
    // name here, so the names the tests read have to be derived from the surroundings. The order
    // in which widgets enter the layouts therefore matters: moving one can change which label
    // belongs to which field.
    bool OnInitDialog() override {
        setWindowTitle("Line Attributes");
        auto* layout = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        // The label has an id of its own so that a later test can change its text and see whether
        // the edit's name follows.
        grid->addWidget(RegisterControl(kWidthLabel, new QLabel("&Width:", this)), 0, 0);
        grid->addWidget(RegisterControl(kWidth, new QLineEdit(this)), 0, 1);
        grid->addWidget(new QLabel("Line style:", this), 1, 0);
        auto* style = new QComboBox(this);
        // The items give the combo box a current text, which has to stay its value and not become
        // its name.
        style->addItems({"Solid", "Dashed"});
        grid->addWidget(RegisterControl(kStyle, style), 1, 1);
        grid->addWidget(new QLabel("Heading over the edit below", this), 2, 0);
        // The label is in row 2 and the edit in row 3 of the same column, so nothing stands to the
        // left of the edit to name it.
        grid->addWidget(RegisterControl(kSecondEdit, new QLineEdit(this)), 3, 0);
        layout->addLayout(grid);
        // Labels heading the columns of the row below them.
        auto* columns = new QGridLayout;
        columns->addWidget(new QLabel("Function", this), 0, 0);
        // With two headings side by side, the column decides: "Password" belongs to the edit below
        // it in column 1, not to the combo box in column 0.
        columns->addWidget(new QLabel("Password", this), 0, 1);
        columns->addWidget(RegisterControl(kColumnCombo, new QComboBox(this)), 1, 0);
        columns->addWidget(RegisterControl(kColumnEdit, new QLineEdit(this)), 1, 1);
        layout->addLayout(columns);
        // A choice that ends in a colon labels the input after it.
        auto* since = new QHBoxLayout;
        since->addWidget(new QRadioButton("In the last:", this));
        since->addWidget(RegisterControl(kSince, new QComboBox(this)));
        layout->addLayout(since);
        // The counterpart of the radio button above: without a colon the text is a choice in its
        // own right, so the edit after it is expected to have an empty name.
        layout->addWidget(new QCheckBox("Recent", this));
        layout->addWidget(RegisterControl(kRecent, new QLineEdit(this)));

        layout->addWidget(new QLabel("Copies:", this));
        layout->addWidget(RegisterControl(kCount, new QSpinBox(this)));

        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Note", this));
        auto* inner = new QHBoxLayout;
        // The edit is inside a nested row, so the label's neighbour in the outer row is a layout
        // and not the field itself.
        inner->addWidget(RegisterControl(kNote, new QLineEdit(this)));
        auto* up = new QToolButton(this);
        // This button has neither text nor tool tip; the arrow direction is all that can yield the
        // expected name "Up".
        up->setArrowType(Qt::UpArrow);
        inner->addWidget(RegisterControl(kUp, up));
        row->addLayout(inner);
        layout->addLayout(row);

        auto* box = new QGroupBox("Offset", this);
        auto* boxLayout = new QVBoxLayout(box);
        // The edit's parent is the group box and there is no label inside, which leaves the box
        // title "Offset" as its name.
        boxLayout->addWidget(RegisterControl(kBoxEdit, new QLineEdit(box)));
        layout->addWidget(box);

        auto* checks = new QHBoxLayout;
        checks->addWidget(new QLabel("Show grid", this));
        // A check box normally carries its own text. This one has none, so the label before it has
        // to supply the name.
        checks->addWidget(RegisterControl(kShowGrid, new QCheckBox(this)));
        layout->addLayout(checks);
        layout->addWidget(RegisterControl(kBare, new QPushButton(this)));
        auto* colour = new QToolButton(this);
        // Two lines on purpose: the expected name is "Line colour", without the hint on the second
        // line.
        colour->setToolTip("Line colour\nClick to choose");
        layout->addWidget(RegisterControl(kColour, colour));
        layout->addWidget(new QLabel("Layers:", this));
        layout->addWidget(RegisterControl(kLayers, new QListWidget(this)));
        auto* own = new QLineEdit(this);
        // A name set outright has to win over the label placed directly above the field.
        own->setAccessibleName("Own name");
        layout->addWidget(new QLabel("Not this label", this));
        layout->addWidget(RegisterControl(kOwnName, own));
        // Stands between the fields so that the edit below has a button above it and no label to
        // borrow a name from.
        layout->addWidget(new QPushButton("Separate", this));
        layout->addWidget(RegisterControl(kUnnamedEdit, new QLineEdit(this)));
        layout->addLayout(MakeOkCancelRow());
        return true;
    }
};

}  // namespace

TEST(Accessibility, DialogControlsAreNamedByTheirLabelsTextsAndToolTips) {
    AttributesDlg dlg;
    // The controls are created in OnInitDialog, so this has to come before the first GetDlgItem.
    // The dialog is never run modally.
    dlg.EnsureInitialized();
    const struct {
        int id;
        const char* name;
        QAccessible::Role role;
    } cases[] = {
        {AttributesDlg::kWidth, "Width:", QAccessible::EditableText},
        {AttributesDlg::kStyle, "Line style:", QAccessible::ComboBox},
        {AttributesDlg::kCount, "Copies:", QAccessible::SpinBox},
        {AttributesDlg::kNote, "Note", QAccessible::EditableText},
        {AttributesDlg::kUp, "Up", QAccessible::Button},
        {AttributesDlg::kBoxEdit, "Offset", QAccessible::EditableText},
        {AttributesDlg::kShowGrid, "Show grid", QAccessible::CheckBox},
        {AttributesDlg::kColour, "Line colour", QAccessible::Button},
        {AttributesDlg::kLayers, "Layers:", QAccessible::List},
        {AttributesDlg::kOwnName, "Own name", QAccessible::EditableText},
        // A label in a row of its own above its field names it; one that heads nothing further is no name.
        {AttributesDlg::kSecondEdit, "Heading over the edit below", QAccessible::EditableText},
        {AttributesDlg::kColumnCombo, "Function", QAccessible::ComboBox},
        {AttributesDlg::kColumnEdit, "Password", QAccessible::EditableText},
        {AttributesDlg::kSince, "In the last:", QAccessible::ComboBox},
        {AttributesDlg::kRecent, "", QAccessible::EditableText},
        // Two inputs without labels: the title names neither (it would be a guess which one it means).
        {AttributesDlg::kUnnamedEdit, "", QAccessible::EditableText},
        {IDOK, "OK", QAccessible::Button},
        {IDCANCEL, "Cancel", QAccessible::Button},
    };
    for (const auto& c : cases) {
        // Controls are looked up by id, so the table can list them in any order. A missing one
        // ends the test here, before the name and role are read from it.
        QWidget* w = dlg.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(NameOf(w), QString(c.name)) << "control " << c.id;
        EXPECT_EQ(RoleOf(w), c.role) << "control " << c.id;
    }
}

TEST(Accessibility, AnInputsNameFollowsItsLabelAndAComboKeepsItsItemAsValue) {
    AttributesDlg dlg;
    dlg.EnsureInitialized();
    // The edit had the name "Width:" until now. Expecting the new text, again without its "&",
    // rules out a name that was fixed when the dialog came up.
    dlg.SetDlgItemText(AttributesDlg::kWidthLabel, "Line &width (mm):");
    EXPECT_EQ(NameOf(dlg.GetDlgItem(AttributesDlg::kWidth)), "Line width (mm):");

    auto* style = dlg.GetDlgItemAs<QComboBox>(AttributesDlg::kStyle);
    // Index 1 is "Dashed". The selection has to move the value while the name stays with the
    // label.
    style->setCurrentIndex(1);
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(style);
    EXPECT_EQ(combo->text(QAccessible::Name), "Line style:");
    EXPECT_EQ(combo->text(QAccessible::Value), "Dashed");
    // Its list is still there for a reader to walk.
    ASSERT_GE(combo->childCount(), 1);
    // The combo box's first child has to be the very view Qt shows as its list, so a replaced
    // naming interface must still pass on the children.
    QAccessibleInterface* list = combo->child(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->object(), style->view());
}

TEST(Accessibility, AComboOutsideADialogIsNamedByItsBuddyOnceItIsPolished) {
    CMDIFrameWnd frame;  // the frame makes every later combo box take the naming interface
    QWidget pane;
    auto* layout = new QHBoxLayout(&pane);
    auto* label = new QLabel("Symbol:", &pane);
    auto* combo = new QComboBox(&pane);
    combo->addItem("Door");
    // There is no dialog here to match labels with fields by position, so the buddy link is what
    // connects the two.
    label->setBuddy(combo);
    layout->addWidget(label);
    layout->addWidget(combo);
    // Qt polishes a widget before it is first shown. The pane is never shown, so the test asks for
    // it, parent first and then the combo box.
    pane.ensurePolished();
    combo->ensurePolished();
    EXPECT_EQ(NameOf(combo), "Symbol:");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Value), "Door");
}

TEST(Accessibility, ALoneUnlabelledInputIsNamedByTheDialogsTitle) {
    // One edit and no label at all: with a single input the title can mean nothing else. Compare
    // kUnnamedEdit above, which stays unnamed because its dialog has several inputs.
    class AskDlg : public CDialog {
    public:
        AskDlg() : CDialog(4712) {}

    protected:
        bool OnInitDialog() override {
            auto* layout = new QVBoxLayout(this);
            layout->addWidget(RegisterControl(100, new QLineEdit(this)));
            layout->addLayout(MakeOkCancelRow());
            // Set after the edit was registered, so a name taken at registration would miss it.
            setWindowTitle("Enter Page Password");
            return true;
        }
    } dlg;
    dlg.EnsureInitialized();
    EXPECT_EQ(NameOf(dlg.GetDlgItem(100)), "Enter Page Password");
}

TEST(Accessibility, PropertyPageControlsAreNamedWhenThePageComesUp) {
    class Page : public CPropertyPage {
    public:
        Page() : CPropertyPage(4713, "General") {}

    protected:
        bool OnInitDialog() override {
            auto* grid = new QGridLayout(this);
            grid->addWidget(new QLabel("Title:", this), 0, 0);
            grid->addWidget(RegisterControl(200, new QLineEdit(this)), 0, 1);
            grid->addWidget(new QLabel("Scale:", this), 1, 0);
            grid->addWidget(RegisterControl(201, new QComboBox(this)), 1, 1);
            return true;
        }
    };
    CPropertySheet sheet("Properties", 4714);
    auto* page = new Page;
    sheet.AddPage(page);
    // The test initialises the sheet and never the page itself; the page's controls have to exist
    // and be named as a result.
    sheet.EnsureInitialized();
    EXPECT_EQ(NameOf(page->GetDlgItem(200)), "Title:");
    EXPECT_EQ(NameOf(page->GetDlgItem(201)), "Scale:");
    // The sheet's tab is named by the page's caption.
    EXPECT_EQ(NameOf(sheet.GetTab(0)), "General");
}

TEST(Accessibility, ToolButtonsMenuEntriesAndStatusPanesAsAReaderHearsThem) {
    CResourceTable& table = CResourceTable::Instance();
    // The table is one shared instance, so entries left by another test could change the texts
    // read here. It is cleared again at the end for the same reason.
    table.Clear();
    // The doubled backslash puts the two characters "\n" into the text, where they separate the
    // parts of one string; a real line break ends the entry. The second part is the tool tip, so
    // 32800 gives "Zoom In (F5)" and "more" must not appear in the name.
    ASSERT_TRUE(
        table.LoadStringsText("32800 Zooms in on the page\\nZoom In (F5)\\nmore\n"
                              "32801 Picks the pen\\nPen Tool\n"
                              "32802 Chooses a symbol\\nSelect Symbol\n"));
    // The Tools popup is nested in View: the first END closes Tools, the second View and the third
    // the menu.
    ASSERT_TRUE(
        table.LoadMenusText("MENU 300\nPOPUP &View\nITEM 32800 Zoom &In\\tF5\nPOPUP &Tools\n"
                            "ITEM 32801 &Pen && Ink\nEND\nEND\nEND\n"));
    {
        // The inner block destroys the frame and its bars before the table is cleared below.
        CMDIFrameWnd frame;
        frame.LoadFrameMenu(300);
        CToolBar bar;
        ASSERT_TRUE(bar.Create(&frame, 900));
        // The separator takes a place as well: the buttons are at 0, 2 and 3, which is why the
        // combo box goes to place 3 for command 32802.
        ASSERT_TRUE(bar.SetButtons(std::vector<UINT>{32800, ID_SEPARATOR, 32801, 32802}));
        auto* symbols = new QComboBox;
        symbols->addItem("Door");
        bar.SetButtonControl(3, symbols);
        auto* zoom = bar.GetToolBar()->findChild<QToolButton*>("btn32800");
        auto* pen = bar.GetToolBar()->findChild<QToolButton*>("btn32801");
        ASSERT_TRUE(zoom && pen);
        EXPECT_EQ(NameOf(zoom), "Zoom In (F5)");
        EXPECT_EQ(NameOf(pen), "Pen Tool");
        // The combo box has no label or tool tip set here; its name has to come from the tool tip
        // text of the command whose place it took.
        EXPECT_EQ(NameOf(symbols), "Select Symbol");
        // A tool tip changed later (a command that says what it will do) reaches the reader.
        frame.GetCommandAction(32801)->setToolTip("Highlighter Tool\nwide");
        // The action was changed, not the button, and the button's name has to follow with the
        // first line alone: "wide" is left out.
        EXPECT_EQ(NameOf(pen), "Highlighter Tool");

        QMenu* view = frame.FindPopup("View");
        ASSERT_NE(view, nullptr);
        // The two entries are the Zoom In command at 0 and the Tools popup at 1; the size is
        // checked before the index is used.
        ASSERT_EQ(view->actions().size(), 2);
        QMenu* tools = view->actions()[1]->menu();
        ASSERT_NE(tools, nullptr);
        EXPECT_EQ(NameOf(view), "View");
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(view);
        ASSERT_GE(menu->childCount(), 2);
        EXPECT_EQ(menu->child(0)->role(), QAccessible::MenuItem);
        // The menu text is "Zoom &In", a tab and "F5": the mnemonic mark and the accelerator are
        // both dropped. The tool tip "Zoom In (F5)" is not used for a menu entry.
        EXPECT_EQ(menu->child(0)->text(QAccessible::Name), "Zoom In");
        EXPECT_EQ(menu->child(1)->text(QAccessible::Name), "Tools");
        QAccessibleInterface* toolsMenu = QAccessible::queryAccessibleInterface(tools);
        ASSERT_EQ(toolsMenu->childCount(), 1);
        // A single "&" marks the mnemonic and disappears, while "&&" stands for one real "&":
        // "&Pen && Ink" reads "Pen & Ink".
        EXPECT_EQ(toolsMenu->child(0)->text(QAccessible::Name), "Pen & Ink");

        CStatusBar status;
        ASSERT_TRUE(status.Create(&frame, 59393));
        // Pane 0 is the separator and the other two are indicators, so index 2 below is the pane
        // for 32801.
        const UINT panes[] = {ID_SEPARATOR, 32800, 32801};
        ASSERT_TRUE(status.SetIndicators(panes, 3));
        status.SetPaneText(0, "Ready");
        status.SetPaneText(2, "Page 2 of 4");
        EXPECT_EQ(NameOf(status.GetPaneLabel(0)), "Ready");
        EXPECT_EQ(RoleOf(status.GetPaneLabel(2)), QAccessible::StaticText);
        EXPECT_EQ(NameOf(status.GetPaneLabel(2)), "Page 2 of 4");
        // Changes the text after the name has been read once, so a name remembered from the first
        // query would fail.
        status.SetPaneText(2, "Page 3 of 4");
        EXPECT_EQ(NameOf(status.GetPaneLabel(2)), "Page 3 of 4");
    }
    table.Clear();
}

// What a reader finds among the application's children: its windows and the popups open on their own.
std::vector<QObject*> ApplicationChildren() {
    std::vector<QObject*> out;
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; i < app->childCount(); ++i) {
        QAccessibleInterface* c = app->child(i);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. The loop skips a null child instead.
        EXPECT_NE(c, nullptr) << "child " << i;
        if (!c) continue;
        // Checks the way back too: a child found at position i must report i as its index, or a
        // reader moving between siblings would lose its place.
        EXPECT_EQ(app->indexOfChild(c), i);
        out.push_back(c->object());
    }
    return out;
}

bool Lists(const std::vector<QObject*>& children, QObject* o) {
    return std::find(children.begin(), children.end(), o) != children.end();
}

TEST(Accessibility, AnOpenContextMenuIsAmongTheApplicationsChildrenWithItsEntries) {
    // The naming test for combo boxes gets the factories from its frame; no frame is made here, so
    // they are installed directly.
    InstallAccessibleFactories();
    QWidget pane;
    pane.resize(300, 200);
    QMenuBar bar(&pane);
    QMenu* file = bar.addMenu("&File");
    file->addAction("&Open");
    pane.show();

    QMenu context(&pane);
    context.addAction("Change &Description");
    QMenu* security = context.addMenu("Security");
    security->addAction("Protect Selected Pages...");
    // The menu already exists as an object at this point, so being listed has to depend on being
    // open and not on having been created.
    EXPECT_FALSE(Lists(ApplicationChildren(), &context)) << "a closed menu is listed";

    // popup() returns at once, unlike exec(), so the three menus can be open together while the
    // test reads the children.
    context.popup(pane.mapToGlobal(QPoint(20, 20)));
    security->popup(pane.mapToGlobal(QPoint(120, 40)));
    file->popup(pane.mapToGlobal(QPoint(0, 0)));
    // Without this check the two "not listed" expectations below could pass merely because a menu
    // had failed to open.
    ASSERT_TRUE(context.isVisible() && security->isVisible() && file->isVisible());
    const std::vector<QObject*> open = ApplicationChildren();
    EXPECT_TRUE(Lists(open, &pane));
    ASSERT_TRUE(Lists(open, &context)) << "the open context menu is not among the application's children";
    // A submenu and a menu bar's menu are reached through their entries, not listed twice.
    EXPECT_FALSE(Lists(open, security));
    EXPECT_FALSE(Lists(open, file));
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&context);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    ASSERT_EQ(menu->childCount(), 2);
    EXPECT_EQ(menu->child(0)->text(QAccessible::Name), "Change Description");
    EXPECT_EQ(menu->child(1)->text(QAccessible::Name), "Security");
    ASSERT_EQ(menu->child(1)->childCount(), 1);
    // The path goes from the entry "Security" to the popup it opens, and from there to that
    // popup's first entry.
    EXPECT_EQ(menu->child(1)->child(0)->child(0)->text(QAccessible::Name), "Protect Selected Pages...");

    // A palette (a popup of buttons) is listed as well, until it closes.
    QWidget palette(&pane, Qt::Popup);
    auto* close = new QPushButton("Close", &palette);
    palette.show();
    // The palette is a plain QWidget with the popup flag, so the listing cannot depend on the
    // object being a QMenu.
    EXPECT_TRUE(Lists(ApplicationChildren(), &palette));
    EXPECT_EQ(NameOf(close), "Close");
    palette.hide();
    context.hide();
    // Read afresh after both have been hidden; the earlier list still holds the context menu.
    const std::vector<QObject*> closed = ApplicationChildren();
    EXPECT_FALSE(Lists(closed, &context));
    EXPECT_FALSE(Lists(closed, &palette));
}

TEST(Accessibility, FirstLineDropsMnemonicsAcceleratorsAndLaterLines) {
    // Traced for the first case: the "&" goes, the tab and "Ctrl+O" after it are cut, and the
    // three dots stay because they belong to the text. The others cover a line break, a doubled
    // "&", outer spaces and empty text, which stays empty.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"&Open...\tCtrl+O", "Open..."},
                 {"Zoom In\nZooms in", "Zoom In"},
                 {"Save && Close", "Save & Close"},
                 {"  padded  ", "padded"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(AccessibleFirstLine(c.in), QString(c.out)) << c.in;
}
