// The page image operations as the user reaches them through the menus of the program's frame, with the
// dialogs answered: previews (with Esc), righting, branding, burning with Undo Burn, and copies of markup
// on other pages. Each checks what the user gets: the grabbed view, the saved image file read back.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/tests/SampleProgram.h"
#include "model/document/ImageOperationDlgs.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/PreviewKit.h"
#include "resources/CommandIds.h"
#include "view/DisplayMapper.h"

namespace fs = std::filesystem;

namespace {

using red_ink::RedLine;

std::string Tool(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
    return out;
}

std::string Bytes(const fs::path& path) {
    return zem::testing::ReadFile(path);
}

struct Operations : SampleProgram {
    std::string Status() { return frame->GetStatusBarActive().GetPaneText(0).str(); }
    QAction* Item(const char* popup, UINT id) { return MenuItem(*frame, popup, id); }
    bool Run(const char* popup, UINT id) {
        QAction* action = Item(popup, id);
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        Settle();
        return true;
    }
    fs::path ImageOf(CPageNode* page) const {
        std::string file = doc->ResolveImageFile(CString(page->GetImageFile(true).c_str()), "", true).str();
        return fs::path(file);
    }
    CPageNode* Page(const std::string& title) const {
        for (CPageIterator it(doc->GetDocumentModel()); CPageNode* p = it.Current(); it.Next())
            if (p->GetTitle().find(title) != std::string::npos) return p;
        return nullptr;
    }
    QImage Shot() {
        Settle();
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

int DarkPixels(const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) n += qGray(shot.pixel(x, y)) < 96;
    return n;
}

int RedPixels(const QImage& shot, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += red_ink::Red(shot.pixel(x, y));
    return n;
}

// Pixels that differ between two grabs.
int Differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

}  // namespace

// File > Generate Preview Images for all pages at an eighth: each page gets its "pv.gp4" beside its image,
// of an eighth of its size and resolution as tiffinfo reads it, and preview mode shows the page from it.
TEST(PageImageOperations, PreviewsOfAllPagesAreShownInPreviewMode) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.answerer.AnswerDialog(CGeneratePreviewsDlg::IDD, [](CDialog& d) {
        d.CheckDlgButton(CGeneratePreviewsDlg::kCurrentPage, 0);
        d.CheckDlgButton(CGeneratePreviewsDlg::kAllPages, 1);
        d.CheckDlgButton(CGeneratePreviewsDlg::kLight, 0);
        d.CheckDlgButton(CGeneratePreviewsDlg::kHeavy, 1);
        // Slider position 4: an eighth, 12.50 %.
        EXPECT_EQ(d.GetDlgItemText(CGeneratePreviewsDlg::kPercent), "12.50%");
        return IDOK;
    });
    const QImage before = p.Shot();
    ASSERT_TRUE(p.Run("&File", 34025));
    EXPECT_EQ(p.Status().rfind("Preview generation complete.", 0), 0u) << p.Status();
    int previews = 0;
    for (CPageIterator it(p.doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next()) {
        const fs::path image = p.ImageOf(page);
        if (page->GetImageFile(true).empty() || !fs::exists(image)) continue;
        KitFileInfo info;
        ASSERT_EQ(KitGetFileInfo(image.string(), info), KIT_SUCCESS);
        const fs::path preview = image.parent_path() / (image.stem().string() + "pv.gp4");
        ASSERT_TRUE(fs::exists(preview)) << preview;
        const std::string read = Tool("tiffinfo " + preview.string() + " 2>&1");
        EXPECT_NE(read.find("Image Width: " + std::to_string(int(info.width / 8.0 + 0.5)) +
                            " Image Length: " + std::to_string(int(info.height / 8.0 + 0.5))),
                  std::string::npos)
            << read;
        EXPECT_NE(read.find("Resolution: " + std::to_string(info.xResolution / 8) + ", " +
                            std::to_string(info.yResolution / 8) + " pixels/inch"),
                  std::string::npos)
            << read;
        EXPECT_NE(read.find("CCITT Group 4"), std::string::npos);
        ++previews;
    }
    EXPECT_EQ(previews, 4);
    EXPECT_TRUE(p.doc->IsModified());

    // Preview mode shows the page from its preview: the same sheet, drawn coarser.
    ASSERT_TRUE(p.Run("&View", ID_PREVIEW_MODE));
    EXPECT_EQ(p.view->GetDisplayMode(), 2);
    const QImage shown = p.Shot();
    const int dark = DarkPixels(before), darkPreview = DarkPixels(shown);
    EXPECT_GT(darkPreview, dark / 20);
    EXPECT_LT(darkPreview, dark * 4);
    EXPECT_GT(Differences(before, shown), 0);
    // And the command is not offered while previews are shown.
    EXPECT_FALSE(p.Item("&File", 34025)->isEnabled());
}

// Esc while the previews are made ends the walk after the page in hand; the previews made stay.
TEST(PageImageOperations, EscStopsPreviewsAfterTheCurrentPage) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    std::vector<fs::path> previews;
    for (CPageIterator it(p.doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next()) {
        const fs::path image = p.ImageOf(page);
        if (!page->GetImageFile(true).empty() && fs::exists(image))
            previews.push_back(image.parent_path() / (image.stem().string() + "pv.gp4"));
    }
    ASSERT_EQ(previews.size(), 4u);
    p.answerer.AnswerDialog(CGeneratePreviewsDlg::IDD, [](CDialog& d) {
        d.CheckDlgButton(CGeneratePreviewsDlg::kCurrentPage, 0);
        d.CheckDlgButton(CGeneratePreviewsDlg::kAllPages, 1);
        return IDOK;
    });
    // The user presses Esc once the first preview is there.
    QTimer watcher;
    bool pressed = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (pressed || !fs::exists(previews[0])) return;
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(p.view, &esc);
    });
    watcher.start(0);
    ASSERT_TRUE(p.Run("&File", 34025));
    watcher.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(p.Status(), "Preview generation aborted by user.");
    EXPECT_TRUE(fs::exists(previews[0]));
    for (size_t i = 1; i < previews.size(); ++i) EXPECT_FALSE(fs::exists(previews[i])) << previews[i];
}

// A page turned in the view by one, two or three quarter turns and righted looks the same before and after,
// with its markup; its file is still Group 4 with width and height exchanged for quarter turns, and it is
// shown at rotation 0.
TEST(PageImageOperations, RightSelectedImagesKeepsWhatTheUserSees) {
    for (int turns = 1; turns <= 3; ++turns) {
        SCOPED_TRACE(turns);
        Operations p;
        ASSERT_NE(p.doc, nullptr);
        p.DoubleClick("Floor Plan");
        ASSERT_EQ(p.Current(), "A-101 Floor Plan");
        CPageNode* page = p.doc->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        const fs::path image = p.ImageOf(page);
        KitFileInfo upright;
        ASSERT_EQ(KitGetFileInfo(image.string(), upright), KIT_SUCCESS);
        RedLine(p.view, QPoint(200, 150), QPoint(420, 260));
        for (int k = 0; k < turns; ++k) ASSERT_TRUE(p.Run("&View", 32797));  // Rotate Right
        ASSERT_EQ(page->GetRotation(), turns);
        ASSERT_TRUE(p.Run("&View", 32855));  // whole page
        const QImage before = p.Shot();
        const int redBefore = red_ink::RedIn(p.view, p.view->rect());
        ASSERT_GT(redBefore, 50);

        // The page chosen in the Document Explorer.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        p.Click("Floor Plan");
        ASSERT_TRUE(p.Run("&View", 34061));
        EXPECT_EQ(p.Status(), "Image righting complete.");
        EXPECT_EQ(page->GetRotation(), 0);
        KitFileInfo righted;
        ASSERT_EQ(KitGetFileInfo(image.string(), righted), KIT_SUCCESS);
        EXPECT_EQ(righted.format, KIT_FORMAT_TIFF_G4);
        EXPECT_EQ(righted.width, turns == 2 ? upright.width : upright.height);
        EXPECT_EQ(righted.height, turns == 2 ? upright.height : upright.width);
        ASSERT_TRUE(p.Run("&View", 32855));
        const QImage after = p.Shot();
        // The same sheet and markup where they were; only the resampling of fine print differs (a page shown
        // turned the wrong way differs in about half of its pixels).
        EXPECT_LT(Differences(before, after), before.width() * before.height() / 20);
        for (QRect quarter : {QRect(0, 0, 1, 1), QRect(1, 0, 1, 1), QRect(0, 1, 1, 1), QRect(1, 1, 1, 1)}) {
            const int w = before.width() / 2, h = before.height() / 2;
            const QRect area(quarter.x() * w, quarter.y() * h, w, h);
            EXPECT_NEAR(RedPixels(after, area), RedPixels(before, area), redBefore / 10 + 2);
        }
        EXPECT_TRUE(p.doc->IsModified());
    }
}

// A page image that cannot be written righted is not reported as righted: the page stays turned and the
// status bar says how many could not be saved, after the message that said why.
TEST(PageImageOperations, RightingThatCannotSaveTheImageSaysSo) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.DoubleClick("Floor Plan");
    CPageNode* page = p.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    const fs::path image = p.ImageOf(page);
    ASSERT_TRUE(p.Run("&View", 32797));  // Rotate Right
    ASSERT_EQ(page->GetRotation(), 1);
    const fs::path folder = image.parent_path();
    const fs::perms was = fs::status(folder).permissions();
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    p.Click("Floor Plan");
    const size_t before = p.answerer.messages.size();
    ASSERT_TRUE(p.Run("&View", 34061));
    fs::permissions(folder, was);
    EXPECT_EQ(p.answerer.messages.size(), before + 1);  // the reason, once
    EXPECT_EQ(p.Status(),
              "Image righting finished, but 1 of 1 page images could not be saved righted: they are shown "
              "turned as before.");
    EXPECT_EQ(page->GetRotation(), 1);
}

// Edit > Brand Images writes the text into the lower right corner of the sheet: black pixels there in the
// saved file and nowhere else, and the dialog's choices are kept for the next time.
TEST(PageImageOperations, BrandImagesWritesTheMarkIntoTheCorner) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.DoubleClick("Floor Plan");
    ASSERT_EQ(p.Current(), "A-101 Floor Plan");
    CPageNode* page = p.doc->GetCurrentPage();
    const fs::path image = p.ImageOf(page);
    CKitBilevelImage before;
    ASSERT_EQ(KitLoadBilevelPage(image.string(), 1, before), KIT_SUCCESS);
    p.answerer.AnswerDialog(CBrandImagesDlg::IDD, [](CDialog& d) {
        d.SetDlgItemText(CBrandImagesDlg::kText, "ACME");
        d.SetDlgItemText(CBrandImagesDlg::kHeight, "0.050");
        d.CheckDlgButton(CBrandImagesDlg::kPlaceIds[1], 0);
        d.CheckDlgButton(CBrandImagesDlg::kPlaceIds[8], 1);
        return IDOK;
    });
    ASSERT_TRUE(p.Run("&Edit", 34078));
    CKitBilevelImage after;
    ASSERT_EQ(KitLoadBilevelPage(image.string(), 1, after), KIT_SUCCESS);
    ASSERT_EQ(after.GetWidth(), before.GetWidth());
    const int W = after.GetWidth(), H = after.GetHeight(), h = std::max(12, int(H * 0.05));
    int inCorner = 0, changedElsewhere = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool corner = x >= W - 6 * h && y >= H - 2 * h;
            if (corner)
                inCorner += after.IsBlack(x, y) && !before.IsBlack(x, y);
            else
                changedElsewhere += after.IsBlack(x, y) != before.IsBlack(x, y);
        }
    EXPECT_GT(inCorner, h);
    EXPECT_EQ(changedElsewhere, 0);
    EXPECT_EQ(GetProfileString("Brand Images", "Location", ""), "8");
    EXPECT_EQ(GetProfileString("Brand Images", "Text", ""), "ACME");
}

// On a page shown turned, "Lower Right" means the lower right of the sheet as shown: every pixel the brand
// adds, carried to its place on the turned page the way the view shows it, lies in that corner.
TEST(PageImageOperations, BrandingATurnedPageMarksTheCornerAsShown) {
    for (int rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE(rotation);
        Operations p;
        ASSERT_NE(p.doc, nullptr);
        p.DoubleClick("Floor Plan");
        CPageNode* page = p.doc->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        page->SetRotation(rotation);
        const fs::path image = p.ImageOf(page);
        CKitBilevelImage before;
        ASSERT_EQ(KitLoadBilevelPage(image.string(), 1, before), KIT_SUCCESS);
        p.answerer.AnswerDialog(CBrandImagesDlg::IDD, [](CDialog& d) {
            d.SetDlgItemText(CBrandImagesDlg::kText, "ACME");
            d.SetDlgItemText(CBrandImagesDlg::kHeight, "0.050");
            for (int place = 0; place < 9; ++place)
                d.CheckDlgButton(CBrandImagesDlg::kPlaceIds[place], place == 8);
            return IDOK;
        });
        ASSERT_TRUE(p.Run("&Edit", 34078));
        CKitBilevelImage after;
        ASSERT_EQ(KitLoadBilevelPage(image.string(), 1, after), KIT_SUCCESS);
        const int W = after.GetWidth(), H = after.GetHeight(), h = std::max(12, int(H * 0.05));
        ASSERT_EQ(W, before.GetWidth());
        const int shownW = rotation % 2 ? H : W, shownH = rotation % 2 ? W : H;
        int inCorner = 0, elsewhere = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (after.IsBlack(x, y) == before.IsBlack(x, y)) continue;
                int32_t sx = x, sy = y;
                TurnImagePoint(rotation, W, H, sx, sy);
                (sx >= shownW - 6 * h && sy >= shownH - 2 * h ? inCorner : elsewhere)++;
            }
        EXPECT_GT(inCorner, h);
        EXPECT_EQ(elsewhere, 0);
    }
}

// Edit > Burn Annotations draws the selected red line into the file; Undo Burn Annotations gives the
// original bytes back and is offered only while the program's own backup is there. A user's "_save" file
// beside the image is never taken for one.
TEST(PageImageOperations, BurnAndUndoBurnGiveTheOriginalBack) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.DoubleClick("Floor Plan");
    ASSERT_EQ(p.Current(), "A-101 Floor Plan");
    CPageNode* page = p.doc->GetCurrentPage();
    const fs::path image = p.ImageOf(page);
    const fs::path userSave =
        image.parent_path() / (image.stem().string() + "_save" + image.extension().string());
    fs::copy_file(image, userSave);
    const std::string original = Bytes(image), users = Bytes(userSave);
    EXPECT_FALSE(p.Item("&Edit", 34081)->isEnabled());

    CEntity* line = RedLine(p.view, QPoint(150, 200), QPoint(450, 200));
    AppData(page)->AddToSelection(line);
    p.answerer.AnswerDialog(CBurnAnnotationsDlg::IDD, [](CDialog& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(CBurnAnnotationsDlg::kSelectedAnnotations));
        return IDOK;
    });
    ASSERT_TRUE(p.Run("&Edit", 34079));
    EXPECT_NE(Bytes(image), original);
    // The line's middle is black in the saved file.
    int width = 0, height = 0, dpi = 0;
    ASSERT_TRUE(p.doc->GetPageImageSize(page, width, height, dpi));
    const CVector3 middle = red_ink::PageAt(p.view, QPoint(300, 200));
    CKitBilevelImage burnt;
    ASSERT_EQ(KitLoadBilevelPage(image.string(), 1, burnt), KIT_SUCCESS);
    const int x = int(middle.x * dpi), y = int(-middle.y * dpi);
    int black = 0;
    for (int dy = -2; dy <= 2; ++dy) black += burnt.IsBlack(x, y + dy);
    EXPECT_GT(black, 0);
    EXPECT_EQ(Bytes(userSave), users);

    ASSERT_TRUE(p.Item("&Edit", 34081)->isEnabled());
    ASSERT_TRUE(p.Run("&Edit", 34081));
    EXPECT_EQ(Bytes(image), original);
    EXPECT_FALSE(p.Item("&Edit", 34081)->isEnabled());
    EXPECT_EQ(Bytes(userSave), users);
}

// Edit > Copy Entities > to Bookmarked Pages puts a copy on every other bookmarked page; one Ctrl+Z takes
// them all back.
TEST(PageImageOperations, CopyToBookmarkedPagesIsOneUndoStep) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.DoubleClick("Floor Plan");
    ASSERT_EQ(p.Current(), "A-101 Floor Plan");
    CPageNode* page = p.doc->GetCurrentPage();
    CEntity* line = RedLine(p.view, QPoint(150, 200), QPoint(450, 200));
    AppData(page)->AddToSelection(line);
    auto count = [&](const std::string& title) {
        int n = 0;
        CPageNode* page = p.Page(title);
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (CLayer* layer = page->GetLayerAt(i); layer && !layer->IsPrinterExtents())
                n += int(layer->GetEntities().size());
        return n;
    };
    const int elevations = count("Elevations"), cover = count("Cover Sheet"),
              structural = count("Structural"), plan = count("Floor Plan");
    for (const char* title : {"Elevations", "Cover Sheet", "Floor Plan"})
        AppData(p.Page(title))->SetBookmarked(1);
    ASSERT_TRUE(p.Run("&Edit", 34094));
    EXPECT_EQ(count("Elevations"), elevations + 1);
    EXPECT_EQ(count("Cover Sheet"), cover + 1);
    EXPECT_EQ(count("Structural"), structural);
    EXPECT_EQ(count("Floor Plan"), plan);
    ASSERT_TRUE(p.Run("&Edit", 34141));
    EXPECT_EQ(count("Elevations"), elevations);
    EXPECT_EQ(count("Cover Sheet"), cover);
    EXPECT_EQ(count("Floor Plan"), plan);
}

// Edit > Copy Entities > to This Page: each of two selected lines appears again 2 % of the image width to
// the right and 2 % of its height lower (the copies are not selected, so they show in their own red), and
// one Undo takes both copies away and leaves the originals.
TEST(PageImageOperations, CopyToThisPageShiftsTheCopiesAndIsOneUndoStep) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.DoubleClick("Floor Plan");
    CPageNode* page = p.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    const IMAGE_POINTER* ip = AppData(page)->GetImagePointer();
    ASSERT_NE(ip, nullptr);
    const int W = ip->width, H = ip->line_count;
    const QPoint starts[2] = {QPoint(150, 200), QPoint(150, 320)};
    for (QPoint s : starts) AppData(page)->AddToSelection(RedLine(p.view, s, s + QPoint(300, 0)));
    auto copyOf = [&](QPoint client) {
        const MapState st = p.view->GetMapState();
        int ix = 0, iy = 0;
        p.view->GetMapper()->ClientToImage(client.x(), client.y(), ix, iy, false);
        const PLIX_POINT w = p.view->ImageToWindow(PLIX_POINT{ix + W / 50, iy + H / 50});
        return QPoint(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
    };
    const QPoint expected[2] = {copyOf(starts[0] + QPoint(150, 0)), copyOf(starts[1] + QPoint(150, 0))};
    auto around = [](QPoint c) { return QRect(c - QPoint(2, 2), QSize(5, 5)); };
    const QImage before = p.Shot();
    const int entities = page->CountMarkupEntities();
    for (int i = 0; i < 2; ++i) {
        ASSERT_GT(expected[i].y() - starts[i].y(), 6);  // the shift is visible at this zoom
        EXPECT_EQ(RedPixels(before, around(expected[i])), 0);
    }
    ASSERT_TRUE(p.Run("&Edit", 34096));
    const QImage after = p.Shot();
    for (QPoint e : expected) EXPECT_GT(RedPixels(after, around(e)), 0) << e.x() << "," << e.y();
    EXPECT_EQ(page->CountMarkupEntities(), entities + 2);
    ASSERT_TRUE(p.Run("&Edit", 34141));
    const QImage undone = p.Shot();
    for (QPoint e : expected) EXPECT_EQ(RedPixels(undone, around(e)), 0);
    EXPECT_EQ(page->CountMarkupEntities(), entities);
}

// Edit > Copy Entities > to Selected Pages: the pages picked in the Document Explorer (Ctrl+Click) get a
// copy each, unselected; the current page and the pages not picked are left alone; one Undo removes them.
TEST(PageImageOperations, CopyToSelectedPagesReachesThePickedPagesOnly) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.DoubleClick("Floor Plan");
    CPageNode* page = p.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    AppData(page)->AddToSelection(RedLine(p.view, QPoint(150, 200), QPoint(450, 200)));
    auto count = [&](const std::string& title) { return p.Page(title)->CountMarkupEntities(); };
    const char* titles[] = {"Elevations", "Cover Sheet", "Foundation Plan", "Floor Plan"};
    int before[4];
    for (int i = 0; i < 4; ++i) before[i] = count(titles[i]);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    p.Click("Elevations");
    p.Click("Foundation Plan", Qt::ControlModifier);
    ASSERT_EQ(p.doc->GetCurrentPage(), page);
    ASSERT_TRUE(p.Run("&Edit", 34095));
    const int added[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(count(titles[i]), before[i] + added[i]) << titles[i];
    EXPECT_EQ(AppData(p.Page("Elevations"))->GetSelectionCount(), 0);
    ASSERT_TRUE(p.Run("&Edit", 34141));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(count(titles[i]), before[i]) << titles[i];
}

// The Generate Preview Images dialog as the user works it: it opens at an eighth with the page's resolution
// divided accordingly, follows the slider, shows the whole resolution for Full Size, keeps a typed
// resolution within 1 to the image's own and shows its percentage; Cancel writes nothing.
TEST(PageImageOperations, ThePreviewDialogFieldsFollowTheUser) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    p.DoubleClick("Floor Plan");
    CPageNode* page = p.doc->GetCurrentPage();
    int W = 0, H = 0, R = 0;
    ASSERT_TRUE(p.doc->GetPageImageSize(page, W, H, R));
    ASSERT_GT(R, 8);
    std::vector<std::pair<std::string, std::string>> seen;  // (percentage, resolution) after each step
    p.answerer.AnswerDialog(CGeneratePreviewsDlg::IDD, [&](CDialog& d) {
        auto fields = [&] {
            seen.emplace_back(d.GetDlgItemText(CGeneratePreviewsDlg::kPercent).str(),
                              d.GetDlgItemText(CGeneratePreviewsDlg::kResolution).str());
        };
        fields();
        QTest::keyClick(d.GetDlgItem(CGeneratePreviewsDlg::kSlider), Qt::Key_Right);
        fields();
        auto* full = qobject_cast<QRadioButton*>(d.GetDlgItem(CGeneratePreviewsDlg::kFullSize));
        EXPECT_NE(full, nullptr);
        if (full) QTest::mouseClick(full, Qt::LeftButton, Qt::NoModifier, QPoint(4, full->height() / 2));
        fields();
        QWidget* resolution = d.GetDlgItem(CGeneratePreviewsDlg::kResolution);
        for (const std::string& typed : {std::to_string(R * 10), std::to_string(R / 2)}) {
            QTest::keyClick(resolution, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(resolution, QString::fromStdString(typed));
            fields();
        }
        return IDCANCEL;
    });
    ASSERT_TRUE(p.Run("&File", 34025));
    auto percent = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%0.2lf%%", value);
        return std::string(text);
    };
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"12.50%", std::to_string(int(R * 0.125))},
        {percent(100.0 / 7), std::to_string(int(R * (1.0 / 7)))},
        {"100%", std::to_string(R)},
        {"100.00%", std::to_string(R)},
        {percent(100.0 * (R / 2) / R), std::to_string(R / 2)},
    };
    EXPECT_EQ(seen, expected);
    const fs::path image = p.ImageOf(page);
    EXPECT_FALSE(fs::exists(image.parent_path() / (image.stem().string() + "pv.gp4")));
}

// Righting every page (34060, 34062: no menu entry, reached by command): the variant that leaves half turns
// alone rights only the quarter-turned page; upright pages are never rewritten; the plain one rights the
// half-turned page too.
TEST(PageImageOperations, RightingAllPagesLeavesUprightAndOptionallyHalfTurnedPagesAlone) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    CPageNode* quarter = p.Page("Floor Plan");
    CPageNode* half = p.Page("Elevations");
    CPageNode* upright = p.Page("Cover Sheet");
    ASSERT_TRUE(quarter && half && upright);
    quarter->SetRotation(1);
    half->SetRotation(2);
    std::string bytes[3];
    CPageNode* pages[3] = {quarter, half, upright};
    for (int i = 0; i < 3; ++i) bytes[i] = Bytes(p.ImageOf(pages[i]));
    const auto uprightTime = fs::last_write_time(p.ImageOf(upright));

    ASSERT_TRUE(p.frame->ExecuteCommand(34062));
    p.Settle();
    EXPECT_EQ(quarter->GetRotation(), 0);
    EXPECT_NE(Bytes(p.ImageOf(quarter)), bytes[0]);
    EXPECT_EQ(half->GetRotation(), 2);
    EXPECT_EQ(Bytes(p.ImageOf(half)), bytes[1]);

    ASSERT_TRUE(p.frame->ExecuteCommand(34060));
    p.Settle();
    EXPECT_EQ(half->GetRotation(), 0);
    EXPECT_NE(Bytes(p.ImageOf(half)), bytes[1]);
    EXPECT_EQ(Bytes(p.ImageOf(upright)), bytes[2]);
    EXPECT_EQ(fs::last_write_time(p.ImageOf(upright)), uprightTime);
}

// Esc during Right All Images, pressed once the first page is righted: that page stays righted, the walk
// stops by the next page's check (the second page may still be done), the pages after keep their turn and
// their files, and a later run rights them.
TEST(PageImageOperations, EscDuringRightingLeavesTheRestTurned) {
    Operations p;
    ASSERT_NE(p.doc, nullptr);
    std::vector<CPageNode*> pages;
    for (CPageIterator it(p.doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
        if (!page->GetImageFile(true).empty() && fs::exists(p.ImageOf(page))) pages.push_back(page);
    ASSERT_GE(pages.size(), 3u);
    std::vector<std::string> bytes;
    for (CPageNode* page : pages) {
        page->SetRotation(1);
        bytes.push_back(Bytes(p.ImageOf(page)));
    }
    QTimer watcher;
    bool pressed = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (pressed || pages[0]->GetRotation() != 0) return;
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(p.view, &esc);
    });
    watcher.start(0);
    ASSERT_TRUE(p.frame->ExecuteCommand(34060));
    p.Settle();
    watcher.stop();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(p.Status(), "Image righting aborted by user.");
    EXPECT_NE(Bytes(p.ImageOf(pages[0])), bytes[0]);
    for (size_t i = 2; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i]->GetRotation(), 1) << i;
        EXPECT_EQ(Bytes(p.ImageOf(pages[i])), bytes[i]) << i;
    }
    ASSERT_TRUE(p.frame->ExecuteCommand(34060));
    p.Settle();
    for (CPageNode* page : pages) EXPECT_EQ(page->GetRotation(), 0);
}
