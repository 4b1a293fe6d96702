// Menu pages from the page tree: a folder without an image gets a generated letter page with its title
// centred near the top, a folder whose image the program did not make is replaced only when the user
// agrees, and a page that cannot be written keeps the folder as it was.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QTest>
#include <filesystem>

#include "app/tests/SampleProgram.h"
#include "markup/CreateMenuPagesDlg.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

// Sizes stay 0 when the file cannot be opened, and the ink bounds stay -1 when no black pixel is
// found. The bounds are inclusive.
struct TiffPage {
    uint32_t width = 0, height = 0;
    float dpi = 0;
    uint16_t compression = 0;
    int inkTop = -1, inkBottom = -1, inkLeft = -1, inkRight = -1;  // rows and columns holding black
};

// Decodes the page row by row as one bit per pixel and widens the ink bounds with each black
// pixel. An unreadable row ends the scan, keeping the bounds found so far.
TiffPage ReadTiff(const std::string& path) {
    TiffPage page;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return page;
    // TIFFGetField leaves its target untouched when a tag is absent, so this value is the
    // fallback.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.dpi);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    for (uint32_t y = 0; y < page.height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y) < 0) break;
        for (uint32_t x = 0; x < page.width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 tests mask 0x20 of byte 1.
            const bool bit = row[x / 8] & (0x80 >> (x % 8));
            // A set bit is black when the minimum is white, and a clear bit is black otherwise;
            // white pixels are skipped here.
            if (bit != (photometric == PHOTOMETRIC_MINISWHITE)) continue;
            // Rows come top down, so the first hit fixes the top and the latest one the bottom.
            // Columns need a true minimum and maximum.
            if (page.inkTop < 0) page.inkTop = int(y);
            page.inkBottom = int(y);
            if (page.inkLeft < 0 || int(x) < page.inkLeft) page.inkLeft = int(x);
            page.inkRight = std::max(page.inkRight, int(x));
        }
    }
    TIFFClose(tif);
    return page;
}

// Two folders beside the sample: "Floor\nPlan" without an image and "Old" on a copy of the cover sheet.
std::string WriteFolders(const fs::path& folder) {
    fs::copy_file(folder / "Sample_G-001.tif", folder / "Old.tif", fs::copy_options::overwrite_existing);
    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    model.SetTitle("Menus");
    CPageNode* at = nullptr;
    // The title holds a backslash followed by the letter n, two characters and not a line break;
    // FindPageByTitle is later given the same form.
    root->InsertNewPage(at, kFolderKind, "Floor\\nPlan", kInsertLastChild);
    at = nullptr;
    root->InsertNewPage(at, kFolderKind, "Old", kInsertLastChild)->SetImageFile("Old.tif", false);
    const std::string path = (folder / "Menus.zemFR").string();
    EXPECT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    return path;
}

struct Opened {
    CTW2Doc1* doc = nullptr;
    CTreeViewPages* tree = nullptr;
};

// Opens the written document and selects both folders by clicking their rows in the page tree. On
// failure doc or tree stays null, so callers assert both before going on.
Opened OpenAndSelectFolders(SampleProgram& p, const fs::path& folder) {
    Opened o;
    o.doc = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(WriteFolders(folder).c_str()));
    if (!o.doc) return o;
    p.Settle();
    o.tree = dynamic_cast<CTreeViewPages*>(o.doc->GetPageTreeView());
    if (!o.tree) return o;
    QTreeView* control = o.tree->GetTreeControl();
    bool first = true;
    // indexBelow steps through the rows as displayed, so a row inside a collapsed parent would not
    // be reached.
    for (QModelIndex i = control->model()->index(0, 0, {}); i.isValid(); i = control->indexBelow(i)) {
        const QString title = i.data().toString();
        if (!title.contains("Floor") && !title.contains("Old")) continue;
        // The plain first click replaces any earlier selection; the Ctrl click adds the second
        // folder to it.
        QTest::mouseClick(control->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                          control->visualRect(i).center());
        first = false;
        p.Settle();
    }
    return o;
}

}  // namespace

TEST(MenuPagesApp, AFolderWithoutImageGetsALetterPageAndAForeignImageIsKeptWhenTheUserSaysNo) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const fs::path folder = fs::path(p.doc->m_strPath.str()).parent_path();
    Opened o = OpenAndSelectFolders(p, folder);
    ASSERT_TRUE(o.doc && o.tree);
    const auto oldSize = fs::file_size(folder / "Old.tif");

    // The answers for the dialog and the message box are set up before OnCommand, which needs them
    // while it runs.
    p.answerer.AnswerDialog(CCreateMenuPagesDlg::IDD, [](CDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Create Menu Pages");
        return IDOK;
    });
    p.answerer.QueueMessageAnswer(IDNO);
    o.tree->OnCommand(34160);
    p.Settle();

    CPageNode* plan = o.doc->GetDocumentModel()->FindPageByTitle("Floor\\nPlan");
    CPageNode* old = o.doc->GetDocumentModel()->FindPageByTitle("Old");
    ASSERT_TRUE(plan && old);
    // The two characters of the line break mark become one underscore in the file name.
    EXPECT_EQ(plan->GetImageFile(false), "Floor_Plan.TIF");
    const TiffPage page = ReadTiff((folder / "Floor_Plan.TIF").string());
    // 850 x 1100 pixels at 100 dpi is 8.5 x 11 inches, the letter size.
    EXPECT_EQ(page.width, 850u);
    EXPECT_EQ(page.height, 1100u);
    EXPECT_FLOAT_EQ(page.dpi, 100.f);
    EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
    // Two lines of one-inch text centred below the half-inch margin.
    EXPECT_GE(page.inkTop, 50);
    // The margin ends at row 50, so the first line must start within one inch, or 100 rows, below
    // it.
    EXPECT_LE(page.inkTop, 150);
    // One line of one-inch text covers about 100 rows at most, so a taller span needs a second
    // line.
    EXPECT_GT(page.inkBottom, page.inkTop + 100) << "two lines";
    // The middle of the ink is compared with half the page width: ink from column 200 to 640 has
    // its middle at 420 and passes.
    EXPECT_NEAR((page.inkLeft + page.inkRight) / 2.0, 425.0, 30.0);

    // The user kept the folder's own image.
    bool asked = false;
    // The low four bits of a message box type hold its button set; masking drops the icon and
    // other flags.
    for (const auto& m : p.answerer.messages)
        if (m.text.str().find("Old.tif") != std::string::npos) asked = (m.type & 0xF) == MB_YESNO;
    EXPECT_TRUE(asked);
    EXPECT_EQ(old->GetImageFile(false), "Old.tif");
    EXPECT_EQ(fs::file_size(folder / "Old.tif"), oldSize);
    o.doc->MarkModified(false);
}

TEST(MenuPagesApp, APageThatCannotBeWrittenLeavesTheFolderWithoutAnImage) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const fs::path folder = fs::path(p.doc->m_strPath.str()).parent_path();
    // A directory of that name makes opening the TIFF for writing fail, so it must exist before
    // the command runs.
    fs::create_directory(folder / "Floor_Plan.TIF");  // the page's name is taken by a folder
    Opened o = OpenAndSelectFolders(p, folder);
    ASSERT_TRUE(o.doc && o.tree);
    p.answerer.AnswerDialog(CCreateMenuPagesDlg::IDD, [](CDialog&) { return IDOK; });
    p.answerer.QueueMessageAnswer(IDNO);
    o.tree->OnCommand(34160);
    p.Settle();
    CPageNode* plan = o.doc->GetDocumentModel()->FindPageByTitle("Floor\\nPlan");
    ASSERT_NE(plan, nullptr);
    // The folder must not be left naming an image that was never written, nor the document marked
    // as changed.
    EXPECT_EQ(plan->GetImageFile(false), "");
    EXPECT_FALSE(o.doc->IsModified());
    o.doc->MarkModified(false);
}
