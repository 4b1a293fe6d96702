/*
 * Checks the window that paints a bitmap behind the MDI documents: loading the picture, deciding
 * when to paint it, and stretching it over the frame's client area. The tests share WriteBitmap,
 * which puts a four-colour picture in the program folder. It has to run before a CMdiBackgroundWnd
 * is constructed, because the constructor loads the picture. The four different corner colours let
 * the pixel checks detect a flipped or mirrored image.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMdiArea>

#include "app/frame/MainFrame.h"
#include "app/tests/AppTestSupport.h"
#include "app/windows/MdiBackgroundWnd.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/TestAnswerer.h"

namespace {
// A 2 x 2 picture, 24 bits, bottom-up: lower row red and green, upper row blue and white.
CString WriteBitmap(const char* name) {
    CDib dib(2, 2, 24);
    dib.AllocateBits();
    // Pixels are stored blue, green, red, so {0, 0, 255} is red. Two pixels take 6 bytes, and the
    // two trailing zeros pad the row to the 4-byte boundary bitmaps need, giving 8 bytes a row.
    const uint8_t rows[2][8] = {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 255, 255, 255, 0, 0}};
    std::copy(&rows[0][0], &rows[0][0] + 16, dib.GetBitsForWriting());
    const CString path = CPlatformDirs::ProgramFolder() + name;
    EXPECT_TRUE(dib.WriteBitmapFile(std::string(path.GetString())));
    return path;
}
}  // namespace

TEST(MdiBackgroundWnd, LoadsThePictureRightSideUp) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    const CString path = WriteBitmap("OEMLOGO.bmp");
    CMdiBackgroundWnd wnd;  // the default name in the program folder
    ASSERT_TRUE(wnd.IsPictureLoaded());
    const QImage& image = wnd.GetImage();
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));

    // A missing file fails silently, while a file that exists but is no bitmap also reports "Read
    // error" and leaves no picture loaded.
    EXPECT_FALSE(wnd.LoadPicture(CPlatformDirs::ProgramFolder() + "missing.bmp"));
    EXPECT_TRUE(answerer.messages.empty());
    QFile broken(QString::fromUtf8((CPlatformDirs::ProgramFolder() + "broken.bmp").GetString()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("GIF89a not a bitmap");
    broken.close();
    EXPECT_FALSE(wnd.LoadPicture(CPlatformDirs::ProgramFolder() + "broken.bmp"));
    EXPECT_FALSE(wnd.IsPictureLoaded());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(std::string(answerer.messages[0].text), "Read error");

    // A bare name is looked up in the program folder; a path with a drive or a leading slash comes
    // back unchanged.
    EXPECT_EQ(std::string(CMdiBackgroundWnd::PicturePathFromSetting("logo.bmp")),
              std::string(CPlatformDirs::ProgramFolder() + "logo.bmp"));
    EXPECT_EQ(std::string(CMdiBackgroundWnd::PicturePathFromSetting("C:\\logo.bmp")), "C:\\logo.bmp");
    EXPECT_EQ(std::string(CMdiBackgroundWnd::PicturePathFromSetting("/srv/logo.bmp")), "/srv/logo.bmp");
}

TEST(MdiBackgroundWnd, PaintsOnlyWhenTheFrameAsksForIt) {
    WriteBitmap("OEMLOGO.bmp");
    CMdiBackgroundWnd wnd;
    struct Case {
        bool noDocumentShown, flagNoDocument, flagDocuments, paints;
    };
    // The no-document state picks which flag counts: the first flag when it is set, the second
    // when it is clear. The fourth row shows that the other flag is ignored.
    const Case cases[] = {{true, true, false, true},   {true, false, true, false},
                          {false, false, true, true},  {false, true, false, false},
                          {true, false, false, false}, {false, false, false, false}};
    for (const Case& c : cases) {
        c.noDocumentShown ? wnd.SetNoDocumentShown() : wnd.ClearNoDocumentShown();
        EXPECT_EQ(wnd.ShouldPaint(c.flagNoDocument, c.flagDocuments), c.paints);
    }
}

TEST(MdiBackgroundWnd, StretchesThePictureOverTheDocumentArea) {
    CTarnwell2App app;
    ASSERT_TRUE(CTarnwell2App::LoadResources());
    app.WriteStartupDefaults();
    WriteBitmap("OEMLOGO.bmp");
    CMainFrame frame;
    app.m_pMainWnd = &frame;
    ASSERT_TRUE(frame.Create());
    CMdiBackgroundWnd wnd;
    wnd.Attach(&frame);
    wnd.SetNoDocumentShown();
    frame.m_bBackgroundNoDocument = true;
    QWidget* area = frame.MDIClient()->viewport();
    QImage shot = area->grab().toImage();
    const int w = shot.width(), h = shot.height();
    ASSERT_GT(w, 8);
    ASSERT_GT(h, 8);
    // Samples well inside two opposite quarters, away from the blended middle: in an 800 x 600
    // area this is (100, 525), lower left, which is red.
    EXPECT_EQ(QColor(shot.pixel(w / 8, h * 7 / 8)).rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(w * 7 / 8, h / 8)).rgb(), qRgb(255, 255, 255));

    frame.m_bBackgroundNoDocument = false;
    shot = area->grab().toImage();
    EXPECT_NE(QColor(shot.pixel(w / 8, h * 7 / 8)).rgb(), qRgb(255, 0, 0));
}
