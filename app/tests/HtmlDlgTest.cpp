/*
 * Checks the HTML dialog's placement arithmetic, its handling of links and its life from showing a
 * page to storing its place. The two rectangle functions are called directly with plain numbers,
 * so no dialog is needed for them. The link test replaces the handler of a bare control, and the
 * last test drives a real dialog through the profile and Qt's deferred deletion.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "app/windows/HtmlCtrl.h"
#include "app/windows/HtmlDlg.h"
#include "platform/base/Profile.h"

namespace {
// Collects what follows "app:" in each link handed over, in order, in place of acting on it.
class CRecordingCtrl : public CHtmlCtrl {
public:
    std::vector<std::string> links;
    void HandleAppLink(const CString& rest) override { links.emplace_back(rest.GetString()); }
};
}  // namespace

TEST(HtmlDlg, StoredRectangleIsKeptInBounds) {
    // The arguments run top, bottom, left, right, with the last pixel one short of the stored
    // edge. Here top -5 becomes 0, bottom 50 becomes 400, left 900 becomes 400 and right 2000
    // becomes 1600.
    EXPECT_EQ(CHtmlDlg::InitialRect(-5, 50, 900, 2000), QRect(QPoint(400, 0), QPoint(1599, 399)));
    EXPECT_EQ(CHtmlDlg::InitialRect(100, 500, 100, 700), QRect(QPoint(100, 100), QPoint(699, 499)));
    EXPECT_EQ(CHtmlDlg::InitialRect(300, 5000, 0, 100), QRect(QPoint(0, 300), QPoint(399, 1599)));
}

TEST(HtmlDlg, PlacementsOverTheAnchorView) {
    const QRect anchor(10, 20, 600, 601);  // height 601: a sixth is 100
    const QRect stored(1, 2, 3, 4);
    using P = CHtmlDlg::Placement;
    // A sixth of the height is left free above: top 20 + 100 = 120, height 601 - 100 = 501.
    EXPECT_EQ(CHtmlDlg::PlacementRect(P::Maximized, anchor, stored), QRect(10, 120, 600, 501));
    EXPECT_EQ(CHtmlDlg::PlacementRect(P::Optimized, anchor, stored), QRect(10, 120, 600, 501));
    // An 8 x 8 square in the anchor's bottom left corner: 20 + 601 - 8 = 613.
    EXPECT_EQ(CHtmlDlg::PlacementRect(P::Minimize, anchor, stored), QRect(10, 613, 8, 8));
    EXPECT_EQ(CHtmlDlg::PlacementRect(P::Restore, anchor, stored), stored);
}

TEST(HtmlDlg, AppLinksAreHandedOverAndNotFollowed) {
    CRecordingCtrl ctrl;
    // False stops the navigation. The scheme matches in either case and may have nothing after it,
    // but needs its colon, so "apple.html" is an ordinary page.
    EXPECT_FALSE(ctrl.OnBeforeNavigate("APP:refresh"));
    EXPECT_FALSE(ctrl.OnBeforeNavigate("app:"));
    EXPECT_TRUE(ctrl.OnBeforeNavigate("apple.html"));
    ctrl.Navigate("app:next");
    EXPECT_EQ(ctrl.links, (std::vector<std::string>{"refresh", "", "next"}));
    EXPECT_TRUE(ctrl.GetShownAddress().IsEmpty());
}

TEST(HtmlDlg, ShowsAFileAndStoresItsPlacementWhenClosed) {
    QTemporaryDir dir;
    const QString page = dir.filePath("page.html");
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>Sheet A101</p></body></html>");
    f.close();

    WriteProfileInt("Html Dlg", "Top", 50);
    auto* dlg = new CHtmlDlg(CString(page.toUtf8().toStdString()));
    bool gone = false;
    dlg->SetOnDestroyed([&] { gone = true; });
    dlg->EnsureInitialized();
    EXPECT_EQ(dlg->windowTitle(), page);
    EXPECT_EQ(dlg->geometry(), QRect(QPoint(100, 50), QPoint(699, 499)));
    EXPECT_TRUE(dlg->GetHtmlCtrl()->toPlainText().contains("Sheet A101"));

    dlg->setGeometry(120, 130, 500, 450);
    dlg->SavePositionAndDestroy();
    EXPECT_EQ(GetProfileInt("Html Dlg", "Top", 0), 130);
    // Bottom and right are stored as the edge past the last pixel: 130 + 450 = 580 and 120 + 500 =
    // 620.
    EXPECT_EQ(GetProfileInt("Html Dlg", "Bottom", 0), 580);
    EXPECT_EQ(GetProfileInt("Html Dlg", "Left", 0), 120);
    EXPECT_EQ(GetProfileInt("Html Dlg", "Tight", 0), 620);
    // Without a running event loop the deferred deletion must be sent by hand; dlg must not be
    // used after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone);
}
