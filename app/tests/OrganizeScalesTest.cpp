// The organize scales dialog over the application's own scale buttons: each move is in the settings at once.
#include <gtest/gtest.h>

#include <QListWidget>
#include <vector>

#include "app/startup/AppScaleButtons.h"

namespace {

std::vector<CString> StoredButtons(CTarnwell2App& app) {
    std::vector<CString> out;
    const int n = app.GetProfileInt("Scale Factors", "Number of Buttons", 0);
    for (int i = 0; i < n; ++i)
        out.push_back(app.GetProfileString("Scale Factors", StringPrintf("Button%d", i).c_str(), ""));
    return out;
}

}  // namespace

TEST(OrganizeScales, MovesReorderTheStoredScaleButtonsAndRotateAtTheEnds) {
    CTarnwell2App app;
    app.WriteStartupDefaults();
    const std::vector<CString> before = StoredButtons(app);
    ASSERT_GT(before.size(), 3u);
    CAppScaleButtons store(app);
    COrganizeScalesDlg dlg(store);
    dlg.EnsureInitialized();
    auto* list = dlg.GetDlgItemAs<QListWidget>(COrganizeScalesDlg::kScales);
    ASSERT_EQ(list->count(), int(before.size()));
    EXPECT_EQ(list->item(5)->text().toStdString(), "1/4\" = 1'");

    // The first moved up goes to the end, whole entries and all.
    dlg.ClickButton(COrganizeScalesDlg::kMoveUp);
    std::vector<CString> rotated(before.begin() + 1, before.end());
    rotated.push_back(before.front());
    EXPECT_EQ(StoredButtons(app), rotated);
    EXPECT_EQ(list->currentRow(), list->count() - 1);
    // And moved down from there it comes back to the top: the settings are as they were.
    dlg.ClickButton(COrganizeScalesDlg::kMoveDown);
    EXPECT_EQ(StoredButtons(app), before);
    EXPECT_EQ(list->currentRow(), 0);
    // A move in the middle swaps two neighbours.
    list->setCurrentRow(5);
    dlg.ClickButton(COrganizeScalesDlg::kMoveUp);
    EXPECT_EQ(StoredButtons(app)[4], before[5]);
    EXPECT_EQ(StoredButtons(app)[5], before[4]);
    EXPECT_EQ(list->item(4)->text().toStdString(), "1/4\" = 1'");
    dlg.ClickButton(IDOK);
    EXPECT_EQ(dlg.GetResult(), IDOK);
}
