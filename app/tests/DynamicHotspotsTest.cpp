// View > Dynamic Hotspots on the sample document: the query's circles show over the page in their colour, a
// click on one shows its data record, and "Display OFF" takes them away.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/tests/SampleProgram.h"
#include "app/windows/InformationDlg.h"
#include "pages/SelectQueryDlg.h"
#include "view/DisplayMapper.h"

namespace fs = std::filesystem;

namespace {

bool Green(QRgb c) {
    return qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90;
}

struct Queries : SampleProgram {
    fs::path folder;
    CPageViewData* data = nullptr;
    double cx = 0, cy = 0, size = 0;  // the circle, in the page's external coordinates
    int px = 0, py = 0;               // its centre in image pixels

    Queries() {
        if (!doc) return;
        folder = fs::path(doc->GetPathName().str()).parent_path();
        CPageNode* page = doc->GetCurrentPage();
        data = AppData(page);
        // The page is the map of a site: two reference points, and its outline around the whole sheet.
        CExternalCoordinates& c = page->GetExternalCoordinates();
        const double w = data->GetImageWidth(), h = data->GetImageHeight();
        c.pagePointA = CVector3(0, 0, 0);
        c.pagePointB = CVector3(w, 0, 0);
        c.externalPointA = CVector3(5000, 8000, 0);
        c.externalPointB = CVector3(5000 + w / page->GetImageResolution() * page->GetScale(), 8000, 0);
        data->RegisterExternalCoordinates();
        std::vector<CVector3> outline;
        for (auto [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}, {0.0, 0.0}}) {
            double X = 0, Y = 0;
            data->DeviceToPage(static_cast<int>(x), static_cast<int>(y), X, Y);
            outline.emplace_back(X, Y, 0);
        }
        page->SetMapOutline(outline);
        // A circle 60 pixels across on a blank part of the sheet (a quarter in from its top left).
        px = static_cast<int>(w / 4);
        py = static_cast<int>(h / 4);
        double ex = 0, ey = 0;
        data->DeviceToPage(px, py, cx, cy);
        data->DeviceToPage(px + 30, py, ex, ey);
        size = 2 * std::abs(ex - cx);
    }
    void WriteQuery() {
        const std::string program =
            "import struct, sys\nout = open(sys.argv[1], 'wb')\n"
            "def rec(x, y, size, colour, record, label):\n"
            "    out.write(struct.pack('<dddIi80s', x, y, size, colour, record, label))\n"
            "rec(0, 0, 0, 0, 0, b'Fire hydrants')\n" +
            StringPrintf("rec(%.17g, %.17g, %.17g, 0x0000FF00, 42, b'Hydrant \"H-7\"')\n", cx, cy, size)
                 +
            "rec(-1e9, -1e9, 5, 0x000000FF, 43, b'far away')\n"
            "out.close()\n"
            "out = open(sys.argv[2], 'wb')\n"
            "out.write(b'64\\r\\n')\n"
            "for n in (43, 42):\n"
            "    out.write((b'%d\\r\\nHydrant record %d' % (n, n)).ljust(64, b' '))\n"
            "out.close()\n";
        std::ofstream(folder / "write.py") << program;
        const std::string command = "python3 " + (folder / "write.py").string() + " " +
                                    (folder / "hydrants.bin").string() + " " +
                                    (folder / "par_info.txt").string();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The circle's centre as a point of the view's client area.
    QPoint Centre() {
        int32_t wx = 0, wy = 0;
        view->GetMapper()->ImageToWindow(nullptr, px, py, wx, wy);
        const MapState st = view->GetMapState();
        return QPoint(wx - std::max(0, st.x_off), wy - std::max(0, st.y_off));
    }
    int GreenNear(QPoint at) {
        view->update();
        Settle();
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = at.y() - 4; y <= at.y() + 4; ++y)
            for (int x = at.x() - 4; x <= at.x() + 4; ++x)
                if (shot.rect().contains(x, y)) n += Green(shot.pixel(x, y));
        return n;
    }
    void Choose(int button) {
        answerer.AnswerDialog(CSelectQueryDlg::IDD, [button](CDialog&) { return button; });
        QAction* item = ViewMenuItem(34102);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        Settle();
    }
};

}  // namespace

TEST(DynamicHotspots, TheQuerysCircleShowsInItsColourAClickShowsItsRecordAndDisplayOffClearsIt) {
    Queries p;
    ASSERT_NE(p.doc, nullptr);
    p.WriteQuery();
    EXPECT_EQ(p.GreenNear(p.Centre()), 0);

    p.Choose(IDOK);
    ASSERT_EQ(p.doc->GetDynamicHotspots().size(), 2u);
    EXPECT_EQ(p.doc->GetDynamicHotspots()[0].label, "Hydrant H-7");
    const QPoint at = p.Centre();
    EXPECT_GE(p.GreenNear(at), 60);
    // Only the hotspot inside the page's outline is on the page.
    EXPECT_EQ(p.doc->ComputeDynamicHotspots(p.doc->GetCurrentPage()).size(), 1u);

    // Resting on it tells its number and label; a click shows its record.
    CString shown;
    p.answerer.AnswerDialog(CInformationDlg::IDD, [&](CDialog& d) {
        shown = static_cast<CInformationDlg&>(d).GetText();
        return IDOK;
    });
    QWidget* canvas = p.view;
    QTest::mouseMove(canvas, at);
    p.Settle();
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(), "42 Hydrant H-7");
    for (int i = 0; i < 2 && shown.IsEmpty(); ++i) {
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
        p.Settle();
    }
    EXPECT_EQ(shown.str().substr(0, 21), "42\r\nHydrant record 42");

    p.Choose(IDCANCEL);  // Display OFF
    EXPECT_TRUE(p.doc->GetDynamicHotspots().empty());
    EXPECT_EQ(p.GreenNear(at), 0);
}
