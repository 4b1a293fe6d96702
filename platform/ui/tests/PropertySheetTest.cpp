/*
 * Runs a modal property sheet with two pages through a scripted answerer that acts as the user
 * while DoModal is open. The pages add their template ids to one shared vector in OnOK, so its
 * contents show which pages were reached and in what order. The script has to be registered before
 * DoModal, since it supplies the result the sheet ends with.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/ui/PropertySheet.h"
#include "platform/ui/TestAnswerer.h"

namespace {
// A page with one number field that must not be empty to leave it.
class NumberPage : public CPropertyPage {
public:
    NumberPage(UINT id, std::vector<UINT>* saved) : CPropertyPage(id, "Page"), m_saved(saved) {}
    int inits = 0;

protected:
    bool OnInitDialog() override {
        ++inits;
        (new QVBoxLayout(this))->addWidget(RegisterControl(1200, new QLineEdit("5", this)));
        return true;
    }
    // Returning false refuses the page change, which makes SetActivePage return false as well.
    bool OnKillActive() override { return !GetDlgItemText(1200).IsEmpty(); }
    void OnOK() override { m_saved->push_back(GetTemplateId()); }

private:
    std::vector<UINT>* m_saved;
};
}  // namespace

TEST(PropertySheet, OpensOnTheChosenPageAndOkReachesEveryPage) {
    std::vector<UINT> saved;
    CPropertySheet sheet("Options", 900);
    auto* a = new NumberPage(901, &saved);
    auto* b = new NumberPage(902, &saved);
    sheet.AddPage(a);
    sheet.AddPage(b);
    sheet.SetActivePage(1);

    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(900, [&](CDialog& d) {
        auto& s = static_cast<CPropertySheet&>(d);
        EXPECT_EQ(s.GetActiveIndex(), 1);
        EXPECT_EQ(a->inits, 0);  // pages are built when first shown
        s.GetActivePage()->SetDlgItemText(1200, "");
        EXPECT_FALSE(s.SetActivePage(0));  // the empty field keeps its page in front
        s.GetActivePage()->SetDlgItemText(1200, "7");
        EXPECT_TRUE(s.SetActivePage(0));
        return IDOK;
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The order is that of AddPage, not of display: 902 was shown first but comes second.
    EXPECT_EQ(saved, (std::vector<UINT>{901, 902}));
    EXPECT_EQ(a->inits, 1);
}
