// The colour layers dialog through its controls: reordering, showing and hiding, recolouring, adding and
// removing images change the page at once, and Cancel puts the page's images back as they were.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "markup/ColorLayersDlg.h"
#include "model/library/Layer.h"
#include "model/library/PageItem.h"
#include "model/library/PageNode.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// A new page's items (hotspots, its own image A, printer extents), then overlays B (red) and C (green,
// hidden).
void MakePage(CPageNode& page, bool overlays = true) {
    // The page's own image keeps colour 0, stays visible and has flag word 2. The items then stand
    // as Hotspots 0, A.tif 1, Printer Extents 2, B.tif 3 and C.tif 4, and the tests below address
    // them by these positions.
    page.GetPageImage()->SetImageFileName("A.tif");
    if (!overlays) return;
    // Colours carry red in the low byte: 0x0000FF is red and appears as 255 in the text of Items,
    // 0x00FF00 is green and appears as 65280.
    page.AddImageItem("B.tif", 0x0000FF, true, 0);
    page.AddImageItem("C.tif", 0x00FF00, false, 0);
}

// The page's items as text: "name:colour:visible:flags" for images, the name for layers.
std::vector<std::string> Items(const CPageNode& page) {
    std::vector<std::string> out;
    for (const auto& item : page.GetItems()) {
        // Layers and images share one list, and the static cast below checks nothing itself, so
        // the kind has to be tested first.
        if (item->GetKind() == kPageImageItem) {
            const auto* image = static_cast<const CPageImage*>(item.get());
            out.push_back(image->GetImageFileName() + ":" + std::to_string(image->GetColor()) + ":" +
                          (image->IsVisible() ? "on" : "off") + ":" + std::to_string(image->GetFlags()));
        } else {
            out.push_back(item->GetName());
        }
    }
    return out;
}

// Reads the rows from the widget, top to bottom. The list shows the images without the layers
// between them, so on a fresh page row 0 is item 1, row 1 is item 3 and row 2 is item 4.
std::vector<std::string> Entries(CDialog& dlg) {
    std::vector<std::string> out;
    auto* list = dlg.GetDlgItemAs<QListWidget>(CColorLayersDlg::kList);
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(ColorLayersDlg, APageWithOnlyItsOwnImageOffersOnlyAdd) {
    CPageNode page(kPageKind, "P");
    MakePage(page, false);
    CColorLayersDlg dlg(&page);
    // Creates and fills the controls without showing the dialog, so the list and the enabled
    // states can be read right away.
    dlg.EnsureInitialized();
    EXPECT_EQ(Entries(dlg), Strings{"A.tif"});
    for (int id : {CColorLayersDlg::kList, CColorLayersDlg::kRemove, CColorLayersDlg::kUp,
                   CColorLayersDlg::kDown, CColorLayersDlg::kColour})
        EXPECT_FALSE(dlg.GetDlgItem(id)->isEnabled()) << id;
    EXPECT_TRUE(dlg.GetDlgItem(CColorLayersDlg::kAdd)->isEnabled());
}

// A move swaps two images and does not rotate the list: past either end, the partner is the entry
// at the other end. Flag word 2 belongs to the first place, so the image that arrives there takes
// it and the one that leaves gets 0.
TEST(ColorLayersDlg, UpAndDownWrapAroundAndTheFirstEntryKeepsItsFlagWord) {
    CPageNode page(kPageKind, "P");
    MakePage(page);
    CColorLayersDlg dlg(&page);
    int refreshed = 0;
    // Each move has to report the edited page once; the three clicks below bring the count to 3.
    dlg.m_refresh = [&](CPageNode* shown) {
        EXPECT_EQ(shown, &page);
        ++refreshed;
    };
    dlg.EnsureInitialized();
    auto* list = dlg.GetDlgItemAs<QListWidget>(CColorLayersDlg::kList);
    EXPECT_EQ(list->currentRow(), 0);
    dlg.ClickButton(CColorLayersDlg::kUp);  // the first entry goes to the end: A, B, C becomes C, B, A
    EXPECT_EQ(Entries(dlg), (Strings{"C.tif", "B.tif", "A.tif"}));
    // The layers stay at items 0 and 2 while the images change places around them. Colour and
    // visibility travel with the image, the flag word does not.
    EXPECT_EQ(Items(page), (Strings{"Hotspots", "C.tif:65280:off:2", "Printer Extents", "B.tif:255:on:0",
                                    "A.tif:0:on:0"}));
    // The selection follows the moved image, so further clicks go on moving the same one.
    EXPECT_EQ(list->currentRow(), 2);
    dlg.ClickButton(CColorLayersDlg::kDown);  // the last entry goes to the start
    EXPECT_EQ(Entries(dlg), (Strings{"A.tif", "B.tif", "C.tif"}));
    EXPECT_EQ(list->currentRow(), 0);
    // From row 0 this is an ordinary step: A.tif trades places with B.tif, which takes over the
    // flag word.
    dlg.ClickButton(CColorLayersDlg::kDown);
    EXPECT_EQ(Entries(dlg), (Strings{"B.tif", "A.tif", "C.tif"}));
    EXPECT_EQ(Items(page)[1], "B.tif:255:on:2");
    EXPECT_EQ(refreshed, 3);
}

TEST(ColorLayersDlg, DoubleClickShowsAHiddenImageAndTheColourButtonRecoloursTheForeground) {
    CPageNode page(kPageKind, "P");
    MakePage(page);
    CColorLayersDlg dlg(&page);
    int refreshed = 0;
    dlg.m_refresh = [&](CPageNode*) { ++refreshed; };
    // Replaces the colour chooser: the hook gets the current colour by reference, changes it in
    // place and returns true to accept it.
    dlg.m_chooseColour = [](int& colour) {
        EXPECT_EQ(colour, 0);
        colour = 0x123456;
        return true;
    };
    dlg.EnsureInitialized();
    dlg.show();
    // The mouse events below need real item positions, so the window has to be on screen before
    // visualItemRect is asked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* list = dlg.GetDlgItemAs<QListWidget>(CColorLayersDlg::kList);
    EXPECT_EQ(list->item(2)->foreground().color(), QColor(0xBF, 0xBF, 0xBF)) << "hidden is grey";
    const QPoint at = list->visualItemRect(list->item(2)).center();
    // A double click arrives as a click followed by a double click at the same point; the pair
    // together must toggle the image once and refresh once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(static_cast<CPageImage*>(page.GetItems()[4].get())->IsVisible());
    EXPECT_EQ(list->item(2)->foreground().color(), QColor(0, 0, 0));
    EXPECT_EQ(refreshed, 1);

    list->setCurrentRow(0);
    dlg.ClickButton(CColorLayersDlg::kColour);
    EXPECT_EQ(page.GetPageImage()->GetColor(), 0x123456);
    EXPECT_EQ(page.GetForegroundColor(), 0x123456) << "the page's own image sets the foreground";
    const QImage swatch = list->item(0)->icon().pixmap(8, 8).toImage();
    // The low byte 0x56 of 0x123456 is red, 0x34 is green and 0x12 is blue.
    EXPECT_EQ(swatch.pixelColor(2, 2), QColor(0x56, 0x34, 0x12));
    dlg.done(0);
}

TEST(ColorLayersDlg, AddedFilesGoAfterTheSelectionAndCancelPutsEverythingBack) {
    CPageNode page(kPageKind, "P");
    MakePage(page);
    CPageNode* at = nullptr;
    // Gives the page a child, so that the count at the end can tell restored images from a copy of
    // the whole page.
    page.InsertNewPage(at, kPageKind, "Child", kInsertLastChild);
    // The foreground 7 differs from the own image's colour 0, so putting the image back would not
    // by itself bring the foreground back.
    page.SetForegroundColor(7);
    const Strings before = Items(page);
    // Kept as a pointer because the last checks compare identity: a rebuilt layer with equal
    // content would not pass.
    const CPageItem* hotspots = page.GetHotspotsLayer();
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.QueueFileSelection({"X.tif", "Y.tif"});
    CColorLayersDlg dlg(&page);
    dlg.m_refresh = [](CPageNode*) {};
    // The comma operator stores 99 first and then yields true, the sign that a colour was chosen.
    dlg.m_chooseColour = [](int& colour) { return colour = 99, true; };
    dlg.EnsureInitialized();
    // From the page's own image, the new ones come after the printer extents; the one returned last first.
    dlg.ClickButton(CColorLayersDlg::kAdd);
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_TRUE(answerer.fileDialogs[0].multiSelect);
    EXPECT_EQ(answerer.fileDialogs[0].filter.str(), CColorLayersDlg::kFilter);
    EXPECT_EQ(Entries(dlg), (Strings{"A.tif", "Y.tif", "X.tif", "B.tif", "C.tif"}));
    EXPECT_EQ(Items(page), (Strings{"Hotspots", "A.tif:0:on:2", "Printer Extents", "Y.tif:0:on:0",
                                    "X.tif:0:on:0", "B.tif:255:on:0", "C.tif:65280:off:0"}));
    // The first entry cannot be removed; another can.
    auto* list = dlg.GetDlgItemAs<QListWidget>(CColorLayersDlg::kList);
    list->setCurrentRow(0);
    dlg.ClickButton(CColorLayersDlg::kRemove);
    EXPECT_EQ(Entries(dlg).size(), 5u);
    // Row 3 is B.tif. Once it is gone, C.tif moves up into row 3 and the selection stays on that
    // row.
    list->setCurrentRow(3);
    dlg.ClickButton(CColorLayersDlg::kRemove);
    EXPECT_EQ(Entries(dlg), (Strings{"A.tif", "Y.tif", "X.tif", "C.tif"}));
    EXPECT_EQ(list->currentRow(), 3);
    // C.tif trades places with X.tif. With the recolouring below, Cancel has an addition, a
    // removal, a move and a new colour to undo.
    dlg.ClickButton(CColorLayersDlg::kUp);
    list->setCurrentRow(0);
    dlg.ClickButton(CColorLayersDlg::kColour);
    // Stops the test if nothing had changed, since the comparison after Cancel would then prove
    // nothing.
    ASSERT_NE(Items(page), before);

    dlg.ClickButton(IDCANCEL);
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    EXPECT_EQ(Items(page), before);
    EXPECT_EQ(page.GetForegroundColor(), 7);
    EXPECT_EQ(page.GetHotspotsLayer(), hotspots) << "the layers are the same ones";
    EXPECT_EQ(page.GetChildPages().size(), 1u) << "the child pages are not copied in again";
}

// A file in the document's folder is stored by its bare name, one elsewhere on the same drive
// loses just the drive letter, and one on another drive keeps its full path. A path with forward
// slashes stays whole beside a Windows document.
TEST(ColorLayersDlg, AChosenFileIsStoredRelativeToTheDocumentWhenItCanBe) {
    const struct {
        const char* file;
        const char* stored;
    } cases[] = {
        {"C:\\Jobs\\Site\\over.tif", "over.tif"},
        {"C:\\Jobs\\Other\\over.tif", "\\Jobs\\Other\\over.tif"},
        {"D:\\Jobs\\Site\\over.tif", "D:\\Jobs\\Site\\over.tif"},
        {"/home/u/jobs/over.tif", "/home/u/jobs/over.tif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CColorLayersDlg::StoredFileName(c.file, "C:\\Jobs\\Site\\plan.zemFR"), c.stored) << c.file;
    // With both paths in the forward slash form, the shared folder is recognised and dropped as
    // well.
    EXPECT_EQ(CColorLayersDlg::StoredFileName("/home/u/jobs/over.tif", "/home/u/jobs/plan.zemFR"),
              "over.tif");
}
