// Edit > Color Layers on the sample document's shown page: the colour layers dialog runs for the current
// page, and the status bar says that it is missing where it is not installed.
#include <gtest/gtest.h>

#include <QAction>

#include "app/tests/SampleProgram.h"
#include "markup/ColorLayersDlg.h"

TEST(ColorLayersCommand, RunsTheColourLayersDialogForTheCurrentPage) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    QAction* item = MenuItem(*p.frame, "&Edit", 34030);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    p.Settle();
    EXPECT_EQ(p.answerer.dialogs, std::vector<UINT>{CColorLayersDlg::IDD});

    // Without the dialog installed the status bar says so.
    CTW2Doc1::ColorLayersDialog() = nullptr;
    MenuItem(*p.frame, "&Edit", 34030)->trigger();
    p.Settle();
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(),
              "TW: The Color Layers dialog is not available yet.");
}
