// A page image opened in the program's own main frame, with its tool bars and status bar: the page
// shown whole fits the part of the document window the user sees, before and after the frame changes size.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QStatusBar>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/frame/ChildFrame.h"
#include "app/frame/FrameDocumentHost.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/DrawingProgram.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/TestAnswerer.h"
#include "view/TW2View1.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

constexpr int kW = 1700, kH = 1100, kFrame = 24;

// A sheet with a thick black frame round its edge and nothing else.
std::string WriteFramedSheet() {
    const std::string path = (TestEnvironment::Root() / "sheet.tif").string();
    CKitTiffWriter writer;
    EXPECT_EQ(writer.Open(path, CKitTiffWriter::Bilevel, kW, kH, 200, 200), KIT_SUCCESS);
    std::vector<std::uint8_t> row(size_t((kW + 7) / 8));
    for (int y = 0; y < kH; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kW; ++x)
            if (y < kFrame || y >= kH - kFrame || x < kFrame || x >= kW - kFrame)
                row[size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
        EXPECT_EQ(writer.WriteRow(row.data()), KIT_SUCCESS);
    }
    EXPECT_EQ(writer.Commit(), KIT_SUCCESS);
    return path;
}

struct Answered {
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
};

// The program as it starts: its frame, the frame's document host and the template of page views.
struct PageViewProgram : Answered, Program {
    CFrameDocumentHost host{*frame};
    PageViewProgram() : Program(AddDrawingTemplate) {
        RegisterPageDataFactories();
        SetDocumentHost(&host);
        WriteProfileString("Screen Options", "Scale to Gray", "NO");  // the frame in plain black
        frame->resize(1000, 760);
        frame->show();
        QCoreApplication::processEvents();
    }
    ~PageViewProgram() {
        Close();
        SetDocumentHost(nullptr);
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

bool IsDark(QRgb c) {
    return qRed(c) < 96 && qGreen(c) < 96 && qBlue(c) < 96;
}

// The rows of the frame's picture, in one column, that are dark: the page's top and bottom frame show
// as the first and the last run of them.
std::vector<int> DarkRows(const QImage& shot, int x, int top, int bottom) {
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
        if (IsDark(shot.pixel(x, y))) rows.push_back(y);
    return rows;
}

}  // namespace

TEST(PageViewInFrame, TheFittedPageStaysAboveTheStatusBarAndBelowTheToolBarsAsTheFrameChangesSize) {
    PageViewProgram p;
    const std::string sheet = WriteFramedSheet();
    CDocument* opened = p.app.OpenDocumentFile(sheet.c_str());
    ASSERT_NE(opened, nullptr);
    auto* doc = dynamic_cast<CTW2Doc1*>(opened);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    p.Settle();
    ASSERT_TRUE(doc->IsCurrentPageShown());

    const QSize sizes[] = {{1000, 760}, {760, 520}, {1100, 840}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        p.frame->resize(size);
        p.Settle();
        const QImage shot = p.frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QStatusBar* status = p.frame->statusBar();
        ASSERT_NE(status, nullptr);
        ASSERT_TRUE(status->isVisible());
        const int statusTop = status->mapTo(p.frame.get(), QPoint(0, 0)).y();
        const QRect client(p.frame->MDIClient()->mapTo(p.frame.get(), QPoint(0, 0)),
                           p.frame->MDIClient()->size());
        ASSERT_LE(client.bottom(), statusTop);
        // The page's middle column, in the view, in frame coordinates.
        const QPoint viewTopLeft = view->mapTo(p.frame.get(), QPoint(0, 0));
        const int x = viewTopLeft.x() + view->width() / 2;
        const std::vector<int> dark = DarkRows(shot, x, client.top(), statusTop);
        ASSERT_FALSE(dark.empty());
        // Both frame edges are there, in the view's visible part, with the white sheet between them.
        const int first = dark.front(), last = dark.back();
        EXPECT_GE(first, client.top());
        EXPECT_GE(first, viewTopLeft.y());
        EXPECT_LT(last, statusTop);
        EXPECT_LT(last, viewTopLeft.y() + view->height());
        EXPECT_FALSE(IsDark(shot.pixel(x, (first + last) / 2)));
        int runs = 1;
        for (size_t i = 1; i < dark.size(); ++i) runs += dark[i] != dark[i - 1] + 1;
        EXPECT_EQ(runs, 2) << "rows " << first << " to " << last;
        // Fitted: the page fills the view in one direction.
        const int* scale = AppData(doc->GetCurrentPage())->scaleRecord;
        EXPECT_LE(scale[3], view->width());
        EXPECT_LE(scale[4], view->height());
        EXPECT_TRUE(scale[3] >= view->width() * 97 / 100 || scale[4] >= view->height() * 97 / 100)
            << scale[3] << " x " << scale[4] << " in " << view->width() << " x " << view->height();
    }
    doc->MarkModified(false);  // closing asks nothing
}

// A PDF page too large to be converted at the chosen resolution: the question offers a lower one, and
// Yes opens the options sheet on its PDF page.
TEST(PageViewInFrame, APdfPageTooLargeForItsResolutionOpensThePdfOptions) {
    PageViewProgram p;
    // A sheet of 1400 x 1400 inches: at the 300 dots per inch of large pages no page image can hold it.
    const std::string content = "0 g 10 10 52 52 re f";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100800 100800] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const fs::path path = zem::testing::WriteFile(TestEnvironment::Root() / "site.pdf", pdf);

    CString activeTab;
    p.answerer.QueueMessageAnswer(IDYES);
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& dialog) {
        if (auto* sheet = dynamic_cast<CPropertySheet*>(&dialog); sheet && sheet->GetActivePage())
            activeTab = sheet->GetActivePage()->GetCaption();
        return IDCANCEL;
    });
    auto* doc = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(path.string().c_str()));
    ASSERT_NE(doc, nullptr);
    p.Settle();
    EXPECT_FALSE(doc->IsCurrentPageShown());
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.front().text.str(),
              "This PDF page cannot be rendered at the requested resolution!\r\n\r\n"
              "Do you want to try rendering it at a lower resolution?\r\n\r\n");
    EXPECT_EQ(std::count(p.answerer.dialogs.begin(), p.answerer.dialogs.end(),
                         COptionsSheetLauncher::IDD_OPTIONS_SHEET),
              1);
    EXPECT_EQ(activeTab, "PDF Files");
    doc->MarkModified(false);
}
