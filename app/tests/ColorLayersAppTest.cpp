// The colour layers dialog on a shown sheet: an added overlay recoloured red appears in the view at once,
// and Cancel takes it away again.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/tests/SampleProgram.h"
#include "markup/ColorLayersDlg.h"
#include "model/library/Layer.h"
#include "model/library/TextBlock.h"

namespace fs = std::filesystem;

TEST(ColorLayersApp, ARedOverlayShowsBehindTheDialogAndCancelTakesItAway) {
    // The sheet has to be shown and its own red counted before the first dialog opens, because the
    // later checks compare against that number.
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.DoubleClick("Cover Sheet");
    p.Settle();
    CPageNode* page = p.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(p.doc->IsCurrentPageShown());
    const QRect all = p.view->rect();
    const int before = red_ink::RedIn(p.view, all);  // the sheet's own red
    const fs::path folder = fs::path(p.doc->m_strPath.str()).parent_path();
    std::string overlay;
    // Takes a .tif from the document's folder that is not the image of the current page. Without a
    // break the last match wins, and which one that is depends on the directory order.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tif" &&
            e.path().filename() != fs::path(page->GetImageFile(false)).filename())
            overlay = e.path().string();
    ASSERT_FALSE(overlay.empty());

    // Cancel comes first because it must leave the page with its single image. After OK the page
    // keeps the overlay, and the counts for a following Cancel would no longer hold.
    for (const int end : {IDCANCEL, IDOK}) {
        CColorLayersDlg dlg(page, p.view);
        // The comma operator sets the colour and then returns true, as if the user had confirmed.
        // Red is the low byte of the value.
        dlg.m_chooseColour = [](int& colour) { return colour = 0x0000FF, true; };
        int seen = -1;
        p.answerer.QueueFileSelection({overlay.c_str()});
        // Runs inside DoModal, and its result ends the dialog. The file must be queued earlier,
        // since the click on Add asks for it at once.
        p.answerer.AnswerDialog(CColorLayersDlg::IDD, [&](CDialog& d) {
            d.ClickButton(CColorLayersDlg::kAdd);
            d.ClickButton(CColorLayersDlg::kColour);
            p.Settle();
            // Measured while the dialog is open; if this handler did not run, seen would stay -1
            // and the check below would fail.
            seen = red_ink::RedIn(p.view, all);
            return end;
        });
        EXPECT_EQ(dlg.DoModal(), end);
        p.Settle();
        EXPECT_GT(seen, before + 1000) << "the red overlay shows while the dialog is open";
        EXPECT_EQ(page->CountImageItems(), end == IDOK ? 2 : 1);
        if (end == IDCANCEL)
            EXPECT_EQ(red_ink::RedIn(p.view, all), before) << "Cancel takes it away";
        else
            EXPECT_GT(red_ink::RedIn(p.view, all), before + 1000);
    }
}

// An overlay added is a change the document asks about on closing; the print area the user placed stays
// where it was, through every change and through Cancel.
TEST(ColorLayersApp, AChangeMarksTheDocumentModifiedAndThePrintAreaStays) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* page = p.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    CLayer* extents = page->GetPrinterExtentsLayer();
    ASSERT_NE(extents, nullptr);
    // A banner the user placed on the print layer.
    CEntity* banner = p.doc->NewEntity(kText, extents);
    auto* text = static_cast<CTextBlock*>(banner->NewBlock(kTextBlock));
    text->SetText("ISSUED FOR REVIEW");
    text->SetAnchor(CVector3(3, -2, 0));
    // Counted after the banner is added, so the checks below notice an entity that is lost as well
    // as one that is added.
    const size_t placed = extents->GetEntities().size();
    const fs::path folder = fs::path(p.doc->m_strPath.str()).parent_path();
    std::string overlay;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tif" &&
            e.path().filename() != fs::path(page->GetImageFile(false)).filename())
            overlay = e.path().string();
    ASSERT_FALSE(overlay.empty());
    for (const int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end == IDOK ? "OK" : "Cancel");
        // Placing the banner and the previous pass may both have marked the document, so each pass
        // starts from a clear flag.
        p.doc->MarkModified(false);
        CColorLayersDlg dlg(page, p.view);
        p.answerer.QueueFileSelection({overlay.c_str()});
        bool modifiedWhileOpen = false;
        p.answerer.AnswerDialog(CColorLayersDlg::IDD, [&](CDialog& d) {
            d.ClickButton(CColorLayersDlg::kAdd);
            p.Settle();
            modifiedWhileOpen = p.doc->IsModified();
            return end;
        });
        EXPECT_EQ(dlg.DoModal(), end);
        p.Settle();
        EXPECT_TRUE(modifiedWhileOpen);
        // Cancel must put the flag back to false although the open dialog had set it; OK leaves it
        // set.
        EXPECT_EQ(p.doc->IsModified(), end == IDOK);
        ASSERT_EQ(extents->GetEntities().size(), placed);
        // Compares addresses, so a copy of the banner put in its place would fail even with the
        // same text and anchor.
        EXPECT_EQ(extents->GetEntities().back().get(), banner);
        EXPECT_EQ(text->GetAnchor(), CVector3(3, -2, 0));
    }
}
