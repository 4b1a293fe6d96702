// Edit > Color Layers on the sample document's shown page: the colour layers dialog runs for the current
// page where it is installed, and the status bar says that it is missing where it is not.
#include <gtest/gtest.h>

#include <QAction>

#include "app/tests/SampleProgram.h"

TEST(ColorLayersCommand, RunsTheDialogForTheCurrentPageOrSaysItIsMissing) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    QAction* item = MenuItem(*p.frame, "&Edit", 34030);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    p.Settle();
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(),
              "TW: The Color Layers dialog is not available yet.");

    CPageNode* shown = nullptr;
    CTW2Doc1::ColorLayersDialog() = [&](CTW2Doc1&, CPageNode* page) { shown = page; };
    MenuItem(*p.frame, "&Edit", 34030)->trigger();
    p.Settle();
    CTW2Doc1::ColorLayersDialog() = nullptr;
    EXPECT_EQ(shown, p.doc->GetCurrentPage());
}
