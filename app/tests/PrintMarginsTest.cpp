// File > Set Margins (Ctrl+Home) on the sample document with a letter printer whose printable area is
// 8 x 10.5 inches: the dialog's paper text, the preview (paper, maximum print area and clip region where
// the margins put them), typed margins reaching the saved document, and text that is not a length ignored.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/tests/SampleProgram.h"
#include "app/windows/PrinterDefaults.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "view/SetPrintMarginsDlg.h"

namespace {

struct LetterPrinter {
    LetterPrinter() {
        CPrinterDefaults::Settings s;
        s.paperCode = 1;
        s.orientation = 1;
        s.horizontalDpi = s.verticalDpi = 600;
        s.printableWidth = 4800;
        s.printableHeight = 6300;
        CPrinterDefaults::Application().SetSettings(s);
    }
};

// The clip region's corner 0 and the maximum print area's corner 0 of a page's print area, in page units.
std::pair<CVector3, CVector3> Corners(CPageNode* page) {
    CEntity* area = page ? page->GetPrintAreaEntity() : nullptr;
    auto* clip = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, 1)) : nullptr;
    auto* max = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, 2)) : nullptr;
    if (!clip || !max) return {};
    clip->GetRectBounds();
    max->GetRectBounds();
    return {clip->GetPoint(0), max->GetPoint(0)};
}

// Replaces a box's text by typing, as the user does.
void Type(QLineEdit* edit, const char* text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Along the preview's middle row: where the paper (white) begins and ends, and the first blue and red.
struct Row {
    int paperLeft = -1, paperRight = -1, blue = -1, red = -1;
};
Row MiddleRow(QWidget* preview) {
    const QImage shot = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Row row;
    const int y = shot.height() / 2;
    for (int x = 0; x < shot.width(); ++x) {
        const QRgb c = shot.pixel(x, y);
        if (c == qRgb(255, 255, 255)) {
            if (row.paperLeft < 0) row.paperLeft = x;
            row.paperRight = x;
        }
        if (c == qRgb(0, 0, 255) && row.blue < 0) row.blue = x;
        if (c == qRgb(255, 0, 0) && row.red < 0) row.red = x;
    }
    return row;
}

}  // namespace

TEST(PrintMargins, TheDialogShowsThePaperAndATypedMarginReachesTheSavedClipRegion) {
    LetterPrinter letter;
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    ASSERT_NE(MenuItem(*p.frame, "&File", 34002), nullptr);
    p.view->setFocus();
    QTest::keyClick(p.view, Qt::Key_Home, Qt::ControlModifier);
    p.Settle();
    auto* dlg = dynamic_cast<CSetPrintMarginsDlg*>(p.view->GetMarginsDlg());
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->isVisible());
    // The sample's sheets are wider than tall: the paper is turned to landscape.
    EXPECT_EQ(dlg->GetDlgItemText(CSetPrintMarginsDlg::kPaperText), "= Paper (11 x 8.5, 10.5 x 8)");
    const double P = dlg->Margins().P, S = dlg->Margins().S;

    // The maximum print area is centred on the paper: a quarter inch in from each side.
    QWidget* preview = dlg->GetDlgItem(CSetPrintMarginsDlg::kPreview);
    Row row = MiddleRow(preview);
    ASSERT_GT(row.paperRight, row.paperLeft + 50);
    const double inch = (row.paperRight - row.paperLeft) / 11.0;
    EXPECT_NEAR(row.blue, row.paperLeft + 0.25 * inch, 2);

    // A margin typed in inches: the clip edge moves that far in from the paper's edge.
    auto* left = dlg->GetDlgItemAs<QLineEdit>(CSetPrintMarginsDlg::kLeft);
    Type(left, "1.5");
    p.Settle();
    EXPECT_EQ(left->text(), "1.5");  // the box keeps what is being typed
    row = MiddleRow(preview);
    EXPECT_NEAR(row.red, row.paperLeft + 1.5 * inch, 2);
    const auto [clip, max] = Corners(p.doc->GetCurrentPage());
    EXPECT_NEAR(clip.x, max.x + (1.5 - 0.25) * S / P, 1e-6);

    // Text that is not a length changes nothing.
    auto* top = dlg->GetDlgItemAs<QLineEdit>(CSetPrintMarginsDlg::kTop);
    for (const char* text : {"-1", "abc", ""}) {
        Type(top, text);
        p.Settle();
        EXPECT_EQ(Corners(p.doc->GetCurrentPage()).first.y, clip.y) << text;
        EXPECT_EQ(Corners(p.doc->GetCurrentPage()).first.x, clip.x) << text;
    }

    // Saved and read back.
    const std::string title = p.doc->GetCurrentPage()->GetTitle();
    ASSERT_TRUE(p.doc->DoFileSave());
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    CPageNode* page = nullptr;
    for (CPageIterator it(&saved); CPageNode* n = it.Current(); it.Next())
        if (n->GetTitle() == title) page = n;
    EXPECT_NEAR(Corners(page).first.x, clip.x, 1e-6);

    // Done closes it; the next Ctrl+Home opens a fresh one.
    QPushButton* done = nullptr;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == "Done") done = b;
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(p.view->GetMarginsDlg(), nullptr);
}
