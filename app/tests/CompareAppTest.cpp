// Comparing two sheets from the Document Explorer in the program's own frame: the red overlay shows in the
// view, Swap puts it under the sheet, Done leaves the sheet's items as they were, a save meanwhile writes no
// overlay, and taking a compared sheet out of the document closes the compare.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <string>
#include <tuple>
#include <vector>

#include "app/tests/SampleProgram.h"
#include "foundation/ErrorCodes.h"
#include "markup/ColorLayersDlg.h"
#include "markup/CompareDlg.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageItem.h"
#include "model/library/PageNode.h"

namespace {

// Layers by identity (what points at their entities must stay good), images by what they show.
using ItemList = std::vector<std::tuple<const CPageItem*, int, std::string, bool, std::string, int>>;

ItemList Items(const CPageNode* page) {
    ItemList items;
    for (const auto& item : page->GetItems()) {
        const auto* image =
            item->GetKind() == kPageImageItem ? static_cast<const CPageImage*>(item.get()) : nullptr;
        items.emplace_back(image ? nullptr : item.get(), item->GetFlags(), item->GetName(), item->IsVisible(),
                           image ? image->GetImageFileName() : std::string(), image ? image->GetColor() : -1);
    }
    return items;
}

struct Comparing : SampleProgram {
    Comparing() : SampleProgram(40) {}
    CCompareDlg* Open(const std::string& a, const std::string& b) {
        Click(a);
        Click(b, Qt::ControlModifier);
        if (!ChooseFromContextMenu(b, 34203)) return nullptr;
        Settle();
        return tree->GetCompareDlg();
    }
    void Press(CCompareDlg* dlg, int id) {
        auto* button = qobject_cast<QPushButton*>(dlg->GetDlgItem(id));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the main loop does
    }
    int Red() { return red_ink::RedIn(view, view->rect()); }
};

}  // namespace

TEST(CompareApp, TheRedOverlayShowsSwapsAndGoesWithDoneAndNeverReachesTheFile) {
    Comparing p;
    ASSERT_NE(p.view, nullptr);
    p.DoubleClick("Cover Sheet");
    CPageNode* cover = p.doc->GetCurrentPage();
    ASSERT_NE(cover, nullptr);
    const ItemList before = Items(cover);
    const int ownRed = p.Red();

    CCompareDlg* dlg = p.Open("Cover Sheet", "Floor Plan");
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg->GetDlgItem(CCompareDlg::kTitleA))->text().toStdString(),
              "G-001 Cover Sheet");
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg->GetDlgItem(CCompareDlg::kTitleB))->text().toStdString(),
              "A-101 Floor Plan");
    EXPECT_EQ(p.doc->GetCurrentPage(), cover);
    const int overlaid = p.Red();
    EXPECT_GT(overlaid, ownRed + 1000) << "the floor plan shows in red over the cover";

    // Under the sheet the red is still there but drawn in the other order; twice brings the first back.
    p.Press(dlg, CCompareDlg::kSwap);
    EXPECT_TRUE(dlg->IsSwapped());
    const int swapped = p.Red();
    EXPECT_GT(swapped, ownRed + 1000);
    EXPECT_NE(swapped, overlaid);
    p.Press(dlg, CCompareDlg::kSwap);
    EXPECT_EQ(p.Red(), overlaid);
    p.Press(dlg, CCompareDlg::kSwap);

    // The overlay is not one of the cover's images: Color Layers lists only the sheet's own.
    int listed = -1;
    p.answerer.AnswerDialog(CColorLayersDlg::IDD, [&](CDialog& d) {
        listed = qobject_cast<QListWidget*>(d.GetDlgItem(CColorLayersDlg::kList))->count();
        return IDCANCEL;
    });
    CColorLayersDlg layers(cover, p.view);
    layers.m_refresh = nullptr;
    EXPECT_EQ(layers.DoModal(), IDCANCEL);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(cover->CountImageItems(), 1);

    // A save during the compare writes the cover without it.
    ASSERT_TRUE(p.doc->OnFileSave());
    {
        CDocumentModel saved;
        ASSERT_EQ(saved.Load(p.doc->GetPathName(), "", 0), ZV_OK);
        const CPageNode* written = saved.FindPageByTitle("G-001 Cover Sheet");
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->GetItemCount(), int(before.size()));
        EXPECT_EQ(written->CountImageItems(), 1);
        EXPECT_EQ(written->GetImageFile(false), cover->GetImageFile(false));
    }

    // Done after an odd number of swaps: the same items, in the same order, and the red is gone.
    p.Press(dlg, IDCANCEL);
    EXPECT_EQ(p.tree->GetCompareDlg(), nullptr) << "the dialog deletes itself";
    EXPECT_EQ(Items(cover), before);
    EXPECT_EQ(p.Red(), ownRed);
}

TEST(CompareApp, DeletingEitherComparedSheetClosesTheCompareAndLeavesNoOverlay) {
    for (const bool deleteA : {true, false}) {
        SCOPED_TRACE(deleteA ? "the compared sheet goes" : "the overlaid sheet goes");
        Comparing p;
        ASSERT_NE(p.view, nullptr);
        CCompareDlg* dlg = p.Open("Elevations", "Floor Plan");
        ASSERT_NE(dlg, nullptr);
        CPageNode* elevations = dlg->GetPageA();
        ASSERT_NE(dlg->GetOverlay(), nullptr);
        const std::string gone = deleteA ? "Elevations" : "Floor Plan";

        p.Click(gone);
        p.answerer.QueueMessageAnswer(IDYES);  // delete the page?
        p.answerer.QueueMessageAnswer(IDYES);  // and the hotspots that refer to it?
        QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Delete);
        p.Settle();
        ASSERT_FALSE(p.RowOf(gone).isValid());
        QTest::qWait(400);
        p.Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(p.tree->GetCompareDlg(), nullptr) << "the compare closes when its sheet goes";

        // Undo brings the sheet back without anything of the compare on it.
        QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
        p.Settle();
        ASSERT_TRUE(p.RowOf(gone).isValid());
        elevations = p.doc->GetDocumentModel()->FindPageByTitle("A-201 Elevations");
        ASSERT_NE(elevations, nullptr);
        for (const auto& item : elevations->GetItems()) EXPECT_FALSE(item->IsTransient());
        EXPECT_EQ(elevations->CountImageItems(), 1);
    }
}
