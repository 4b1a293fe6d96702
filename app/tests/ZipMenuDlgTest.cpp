/*
 * Tests the Zip Menu, a small palette with a row of tool buttons and a list of items below it.
 * Commands leave it by two ways, which the fixture records apart: a chosen item goes through the
 * router, a tool button straight to the view. Most tests lay the palette out with
 * EnsureInitialized and click it without a modal loop; one runs DoModal with a prepared answer.
 * Items have to be added, and the current tool set, before that initialization, because the layout
 * is made from them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>

#include "app/windows/ZipMenuDlg.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/TestAnswerer.h"

namespace {
class CRecordingTarget : public CCmdTarget {
public:
    std::vector<UINT> commands;
    // A null update means that the command is to be carried out; otherwise only its state is being
    // asked for, which is not recorded. True reports it as handled.
    bool OnCmdMsg(UINT id, CCmdUI* update) override {
        if (!update) commands.push_back(id);
        return true;
    }
};

struct Palette {
    CZipMenuDlg dlg;
    std::vector<UINT> routed;
    CRecordingTarget view;
    Palette() {
        // A fixed place, whatever the size, keeps the tests independent of pointer and screen.
        dlg.SetPlacer([](QSize) { return QPoint(0, 0); });
        dlg.SetCommandRouter([this](UINT id) { routed.push_back(id); });
        dlg.SetView(&view);
    }
};
}  // namespace

TEST(ZipMenuDlg, LayoutGrowsWithItemsSeparatorsAndWideTexts) {
    // A palette without items gives the measures that the filled one is compared with.
    Palette empty;
    empty.dlg.EnsureInitialized();
    const int rowBottom = empty.dlg.GetDlgItem(CZipMenuDlg::IDC_ZIP_FIT_PAGE)->geometry().bottom();
    EXPECT_EQ(empty.dlg.height(), rowBottom + 6);
    const int baseWidth = empty.dlg.width();

    Palette p;
    p.dlg.AddItem("Undo Add Line", 57643);
    p.dlg.AddItem(CZipMenuDlg::kSeparator, 0, 11);
    // An item with empty text adds 2 pixels and gets no button, yet it keeps its index: the long
    // item after it is number 3.
    p.dlg.AddItem("", 0);
    p.dlg.AddItem("Page Properties of a page with a very long name indeed, wider than the row", 34018);
    p.dlg.EnsureInitialized();
    // 18 + (3 + 3 + 2) + 2 + 18 below the row, then 6.
    EXPECT_EQ(p.dlg.height(), rowBottom + 18 + 8 + 2 + 18 + 6);
    EXPECT_GT(p.dlg.width(), baseWidth);
    QWidget* close = p.dlg.GetDlgItem(CZipMenuDlg::IDC_ZIP_CLOSE);
    // QRect::right() is x + width - 1, so 1 is added to get the outer edge. The close button moves
    // along with the wider palette and stays 6 pixels from its side.
    EXPECT_EQ(close->geometry().right() + 1, p.dlg.width() - 6);
    EXPECT_FALSE(p.dlg.GetItemButton(1)->isEnabled());
    EXPECT_EQ(p.dlg.GetItemButton(2), nullptr);
    EXPECT_EQ(p.dlg.GetItemButton(3)->width(), p.dlg.width() - 6);
}

// The chosen command arrives twice, as the result of DoModal and through the router, and must be
// routed just once.
TEST(ZipMenuDlg, ChoosingAnItemReturnsAndRunsItsCommand) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    Palette p;
    p.dlg.AddItem("Copy", 57634);
    p.dlg.AddItem("Paste", 57637, CZipMenuDlg::kDisabledStyle);
    answerer.AnswerDialog(CZipMenuDlg::IDD, [](CDialog& d) {
        d.ClickButton(57637);  // greyed: nothing
        EXPECT_FALSE(d.HasEnded());
        // Ends the dialog with the id of Copy, as choosing that item would.
        return 57634;
    });
    EXPECT_EQ(p.dlg.DoModal(), 57634);
    EXPECT_EQ(p.routed, std::vector<UINT>{57634});
}

TEST(ZipMenuDlg, ToolButtonsSendTheirCommandsToTheViewAndClose) {
    const std::pair<int, UINT> cases[] = {{CZipMenuDlg::IDC_ZIP_NAVIGATION, CZipMenuDlg::ID_TOOL_NAVIGATION},
                                          {CZipMenuDlg::IDC_ZIP_PAN, CZipMenuDlg::ID_TOOL_PAN},
                                          {CZipMenuDlg::IDC_ZIP_FIT_PAGE, CZipMenuDlg::ID_VIEW_WHOLE_PAGE},
                                          {CZipMenuDlg::IDC_ZIP_CANCEL_ACTION, CZipMenuDlg::ID_ESCAPE}};
    // Each case needs a new palette, because a click ends the dialog. The result is IDCANCEL, so
    // the caller does not take the tool's command for a chosen item; the view has already received
    // it.
    for (const auto& [button, command] : cases) {
        Palette p;
        p.dlg.EnsureInitialized();
        p.dlg.ClickButton(button);
        EXPECT_EQ(p.view.commands, std::vector<UINT>{command});
        EXPECT_EQ(p.dlg.GetResult(), IDCANCEL);
        EXPECT_TRUE(p.routed.empty());
    }
    Palette closing;
    closing.dlg.EnsureInitialized();
    closing.dlg.ClickButton(CZipMenuDlg::IDC_ZIP_CLOSE);
    EXPECT_TRUE(closing.dlg.HasEnded());
    EXPECT_TRUE(closing.view.commands.empty());
}

// Tool 4 is the pan tool here. Besides the checked state the picture is verified, since the two
// buttons carry different image ids.
TEST(ZipMenuDlg, CurrentToolShowsPressed) {
    Palette p;
    p.dlg.SetCurrentTool(4);
    p.dlg.EnsureInitialized();
    auto* pan = static_cast<QAbstractButton*>(p.dlg.GetDlgItem(CZipMenuDlg::IDC_ZIP_PAN));
    auto* nav = static_cast<QAbstractButton*>(p.dlg.GetDlgItem(CZipMenuDlg::IDC_ZIP_NAVIGATION));
    EXPECT_TRUE(pan->isChecked());
    EXPECT_FALSE(nav->isChecked());
    EXPECT_EQ(pan->property("imageId").toInt(), 693);
    EXPECT_EQ(nav->property("imageId").toInt(), 700);
}

TEST(ZipMenuDlg, AReaderFindsTheOpenPaletteAndHearsItsButtonsByName) {
    // The factories must be in place before the first accessible interface is asked for, as Qt
    // keeps the interface it has made for an object.
    InstallAccessibleFactories();
    Palette p;
    p.dlg.AddItem("Page Properties", 34018);
    p.dlg.EnsureInitialized();
    p.dlg.show();
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    QAccessibleInterface* palette = nullptr;
    // The palette is recognised by its object, not its name, so a wrong name fails in the check
    // meant for it.
    for (int i = 0; i < app->childCount(); ++i)
        if (app->child(i) && app->child(i)->object() == &p.dlg) palette = app->child(i);
    ASSERT_NE(palette, nullptr) << "the open palette is not among the application's children";
    EXPECT_EQ(palette->text(QAccessible::Name), "Zip Menu");
    const struct {
        int control;
        const char* name;
    } buttons[] = {{CZipMenuDlg::IDC_ZIP_NAVIGATION, "Navigation Tool"},
                   {CZipMenuDlg::IDC_ZIP_PAN, "Pan Tool"},
                   {CZipMenuDlg::IDC_ZIP_FIT_PAGE, "Fit Page to Window"},
                   {CZipMenuDlg::IDC_ZIP_CANCEL_ACTION, "Cancel Action"},
                   {CZipMenuDlg::IDC_ZIP_CLOSE, "Close Zip Menu"},
                   {34018, "Page Properties"}};
    for (const auto& b : buttons)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(p.dlg.GetDlgItem(b.control))->text(QAccessible::Name),
                  QString(b.name))
            << b.control;
    p.dlg.hide();
}
