// Broken page images in the program's own frame, painted through the window's backing store: a sheet cut
// short, the questions a page asks (never from inside a paint), and a folder of scans of the kinds other
// programs write opened as a document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageLogContext>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/BatchCommands.h"
#include "app/tests/SampleProgram.h"
#include "model/document/EnterPasswordDlg.h"
#include "model/document/ImageOperationDlgs.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "platform/base/Profile.h"
#include "platform/ui/ControlBar.h"
#include "platform/ui/Dialog.h"

namespace fs = std::filesystem;

namespace {

// Qt's warnings of a paint inside a paint: a nested paint of the window ends the backing store's paint
// while the outer painter still draws into it (and the outer painter then crashes).
std::vector<std::string>& PainterWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

void CatchPainterWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const std::string s = text.toStdString();
    if (type == QtWarningMsg && (s.find("endPaint() called with active painter") != std::string::npos ||
                                 s.find("can only be painted by one painter at a time") != std::string::npos))
        PainterWarnings().push_back(s);
}

// Installed before the program starts, so that its first paints are watched too.
struct PainterWarningCatcher {
    QtMessageHandler previous = qInstallMessageHandler(CatchPainterWarnings);
    PainterWarningCatcher() { PainterWarnings().clear(); }
    ~PainterWarningCatcher() { qInstallMessageHandler(previous); }
};

// How deep the program is inside paint events: every paint event of every window is delivered through
// this filter.
struct PaintDepth : QObject {
    int depth = 0;
    PaintDepth() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        ++depth;
        target->event(event);
        --depth;
        return true;
    }
};

// Passes every question to the test's answerer and counts those asked while a window was painting.
struct PaintWatchingAnswerer : IUiAnswerer {
    CTestAnswerer& inner;
    PaintDepth painting;
    int askedWhilePainting = 0;
    explicit PaintWatchingAnswerer(CTestAnswerer& answerer) : inner(answerer) {}
    int OnMessageBox(const CString& text, const CString& caption, UINT type) override {
        askedWhilePainting += painting.depth > 0;
        return inner.OnMessageBox(text, caption, type);
    }
    int OnModalDialog(CDialog& dialog) override {
        askedWhilePainting += painting.depth > 0;
        return inner.OnModalDialog(dialog);
    }
    CString OnFileDialog(bool open, const CString& title, const CString& filter,
                         const CString& initial) override {
        return inner.OnFileDialog(open, title, filter, initial);
    }
    CString OnFolderDialog(const CString& title, const CString& initial) override {
        return inner.OnFolderDialog(title, initial);
    }
    bool OnFileDialogEx(const CFileDialogRequest& request, CFileDialogState& state) override {
        return inner.OnFileDialogEx(request, state);
    }
};

struct Broken : PainterWarningCatcher, SampleProgram {
    PaintWatchingAnswerer watcher{answerer};
    CScopedAnswerer watching{watcher};

    fs::path folder() const { return fs::path(doc->GetPathName().str()).parent_path(); }
    std::string Status() const { return frame->GetStatusBarActive().GetPaneText(0).str(); }
    bool Run(const char* popup, UINT id) {
        QAction* action = MenuItem(*frame, popup, id);
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        Settle();
        return true;
    }
    // Rewrites a file with another coding, as an outside program would.
    static void Recode(const fs::path& from, const fs::path& to, const std::string& coding) {
        const fs::path out = to.string() + ".part";
        const std::string command =
            "tiffcp -c " + coding + " '" + from.string() + "' '" + out.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::rename(out, to);
    }
    // Paints the whole frame through its backing store, as the screen does, and grabs the page view.
    QImage PaintFrame() {
        view->update();
        frame->repaint();
        Settle();
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Nothing painted inside a paint, no question asked from one.
    void ExpectNoPaintInsidePaint() const {
        EXPECT_TRUE(PainterWarnings().empty()) << PainterWarnings().front();
        EXPECT_EQ(watcher.askedWhilePainting, 0);
    }
};

int DarkPixels(const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) n += qGray(shot.pixel(x, y)) < 96;
    return n;
}

}  // namespace

// The sheet's image read during the paint sent its message through the status bar, whose repaint
// painted the window inside the view's paint: the program fell over in the page's drawing.
TEST(BrokenPageImage, ASheetCutShortIsShownWithAMessageAndThePageViewPaintedWhole) {
    Broken p;
    ASSERT_NE(p.view, nullptr);
    const fs::path sheet = p.folder() / "Sample_A-101.tif";
    fs::resize_file(sheet, 3000);
    const std::string before = p.Status();
    p.DoubleClick("Floor Plan");
    const QImage shot = p.PaintFrame();
    EXPECT_EQ(p.Current(), "A-101 Floor Plan");
    EXPECT_NE(p.Status(), before) << "a message says that the sheet was not read";
    EXPECT_FALSE(p.Status().empty());
    // The view says so on the page too, in dark letters on the page's light ground.
    EXPECT_GT(DarkPixels(shot), 20);
    EXPECT_LT(DarkPixels(shot), shot.width() * shot.height() / 10);
    p.ExpectNoPaintInsidePaint();
    // The other sheets still show.
    p.DoubleClick("Foundation Plan");
    EXPECT_EQ(p.Current(), "S-101 Foundation Plan");
    EXPECT_TRUE(p.doc->IsCurrentPageShown());
    p.PaintFrame();
    p.ExpectNoPaintInsidePaint();
}

// Brand Images shows each page it brands; a Group 3 sheet among them offers its conversion, and the
// conversion's messages and the progress meter painted the half-shown page inside a paint.
TEST(BrokenPageImage, BrandImagesAnsweredYesToConvertingAGroup3SheetBrandsTheOthers) {
    Broken p;
    ASSERT_NE(p.view, nullptr);
    Broken::Recode(p.folder() / "Sample_A-201.tif", p.folder() / "Sample_A-201.tif", "g3");
    p.answerer.AnswerDialog(CBrandImagesDlg::IDD, [](CDialog& d) {
        d.SetDlgItemText(CBrandImagesDlg::kText, "ACME");
        d.CheckDlgButton(CBrandImagesDlg::kCurrentPage, 0);
        d.CheckDlgButton(CBrandImagesDlg::kAllPages, 1);
        return IDOK;
    });
    for (int i = 0; i < 4; ++i) p.answerer.QueueMessageAnswer(IDYES);
    ASSERT_TRUE(p.Run("&Edit", 34078));
    p.PaintFrame();
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_NE(p.answerer.messages[0].text.str().find("Do you want to convert it"), std::string::npos);
    EXPECT_NE(p.Status().find("Branding Images: 6 of 6"), std::string::npos) << p.Status();
    p.ExpectNoPaintInsidePaint();
}

// Insert Pages offers to convert a scan it does not accept; answered Yes for a damaged one, the
// conversion fails with a message and the program goes on.
TEST(BrokenPageImage, InsertingADamagedScanAnsweredYesToConvertingItGoesOn) {
    Broken p;
    ASSERT_NE(p.view, nullptr);
    const fs::path scans = zem::testing::TestEnvironment::TempFolder() / "scans";
    fs::create_directories(scans);
    const fs::path scan = scans / "N-101.tif";
    Broken::Recode(p.folder() / "Sample_A-101.tif", scan, "lzw");
    fs::resize_file(scan, 3000);
    p.Click("Cover Sheet");
    for (int i = 0; i < 4; ++i) p.answerer.QueueMessageAnswer(IDYES);
    p.answerer.QueueFileSelection({CString(scan.c_str())});
    EXPECT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 32773));
    p.PaintFrame();
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_NE(p.answerer.messages[0].text.str().find("Do you want to convert it"), std::string::npos);
    EXPECT_TRUE(p.RowOf("N-101").isValid()) << "the page went in";
    EXPECT_FALSE(p.Status().empty());
    p.ExpectNoPaintInsidePaint();
    // Shown again, it is painted with its message and nothing asked inside the paint.
    p.DoubleClick("N-101");
    p.PaintFrame();
    p.ExpectNoPaintInsidePaint();
}

// A remote document fetches a page when it is first painted; the page's password is asked after that
// paint, not inside it.
TEST(BrokenPageImage, ARemotePagesPasswordIsAskedAfterThePaintThatFoundItUnshown) {
    Broken p;
    ASSERT_NE(p.view, nullptr);
    CPageNode* page = p.doc->GetDocumentModel()->FindPageByTitle("A-201 Elevations");
    ASSERT_NE(page, nullptr);
    page->AddPassword("elev");
    p.doc->m_bRemote = true;
    p.doc->SetCurrentPage(page);
    ASSERT_FALSE(p.doc->IsCurrentPageShown());
    p.answerer.AnswerDialog(IDD_ENTER_PASSWORD, [](CDialog&) { return IDCANCEL; });
    p.PaintFrame();
    p.PaintFrame();
    EXPECT_EQ(p.answerer.dialogs, std::vector<UINT>{IDD_ENTER_PASSWORD}) << "asked once, after the paint";
    p.ExpectNoPaintInsidePaint();
    p.doc->m_bRemote = false;
}

// File > Open Directory on a folder of scans as scanners and image editors write them: every file a page,
// each page shown and painted in turn; the damaged one and those of a kind the program refuses say so.
TEST(BrokenPageImage, OpenDirectoryOnAFolderOfScansBuildsItsDocumentAndShowsEveryPage) {
    Broken p;
    ASSERT_NE(p.view, nullptr);
    const fs::path scans = zem::testing::TestEnvironment::TempFolder() / "site scans";
    fs::create_directories(scans);
    const fs::path sheet = p.folder() / "Sample_A-101.tif";
    Broken::Recode(sheet, scans / "01 tiffcp g4.tif", "g4");
    Broken::Recode(sheet, scans / "02 second copy.tiff", "g4");
    Broken::Recode(sheet, scans / "03 damaged.tif", "g4");
    fs::resize_file(scans / "03 damaged.tif", 3000);
    const struct {
        const char* name;
        const char* options;
    } made[] = {
        {"04 magick group4.tif",
         "-size 1700x1100 xc:white -fill black -draw 'rectangle 100,100 1600,300' "
         "-monochrome -compress Group4"},
        {"05 magick fax.tif",
         "-size 1700x1100 xc:white -fill black -draw 'circle 850,550 850,900' "
         "-monochrome -compress Fax"},
        {"06 grey.tif", "-size 600x400 gradient:white-gray30 -depth 8 -compress lzw"},
        {"07 colour.tif", "-size 600x400 gradient:red-blue -depth 8 -compress lzw"},
        {"08 colour with alpha.tif",
         "-size 600x400 xc:none -fill 'rgba(0,0,255,0.5)' "
         "-draw 'circle 300,200 300,350' -depth 8 -compress lzw"},
        {"09 grey with alpha.tif",
         "-size 600x400 gradient:white-gray30 -alpha on -channel A "
         "-evaluate set 50% +channel -depth 8 -compress lzw"},
        {"10 bilevel with alpha.tif",
         "-size 1700x1100 xc:white -fill black -draw 'rectangle 100,100 1600,300' "
         "-monochrome -alpha on -depth 1 -compress none"},
    };
    for (const auto& m : made) {
        const std::string command =
            "convert " + std::string(m.options) + " '" + (scans / m.name).string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A Group 4 sheet that claims an alpha sample it does not hold, as a tag editor leaves it.
    Broken::Recode(sheet, scans / "11 g4 extra sample.tif", "g4");
    ASSERT_EQ(
        std::system(("tiffset -s 338 1 2 '" + (scans / "11 g4 extra sample.tif").string() + "'").c_str()), 0);

    CProfile::Application().WriteProfileInt("PDF Options", "Convert", 0);
    BatchServices().openDirectoryOptions = [&](CBatchServices::OpenDirectoryChoice& choice) {
        choice.directory = scans.c_str();
        return true;
    };
    for (int i = 0; i < 40; ++i) p.answerer.QueueMessageAnswer(IDYES);
    CStringArray listed;
    CAppBatchCommands(p.app, listed).OpenDirectory();
    p.Settle();
    BatchServices() = CBatchServices();
    auto* opened = dynamic_cast<CTW2Doc1*>(p.app.GetLastDocument());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, p.doc);
    std::vector<CPageNode*> pages;
    for (CPageIterator it(opened->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
        if (!page->GetImageFile(false).empty()) pages.push_back(page);
    // Every ".tif" and ".tiff" of the folder is a page.
    std::vector<std::string> listedFiles, tifs;
    for (CPageNode* page : pages) listedFiles.push_back(page->GetImageFile(false));
    for (const auto& e : fs::directory_iterator(scans))
        if (e.path().extension() == ".tif" || e.path().extension() == ".tiff")
            tifs.push_back(e.path().filename().string());
    std::sort(tifs.begin(), tifs.end());
    EXPECT_EQ(listedFiles, tifs);
    auto* view = dynamic_cast<CTW2View1*>(opened->GetFirstView());
    ASSERT_NE(view, nullptr);
    for (CPageNode* page : pages) {
        SCOPED_TRACE(page->GetImageFile(false));
        opened->ShowPageInView(page);
        p.Settle();
        view->update();
        p.frame->repaint();
        p.Settle();
        EXPECT_EQ(opened->GetCurrentPage(), page);
        const std::string file = page->GetImageFile(false);
        // The sheets a scanner writes show; the damaged one does not.
        if (file.find("g4.tif") != std::string::npos || file.find("copy.tiff") != std::string::npos ||
            file.find("group4") != std::string::npos) {
            EXPECT_TRUE(opened->IsCurrentPageShown());
        }
        if (file.find("damaged") != std::string::npos) {
            EXPECT_FALSE(opened->IsCurrentPageShown());
        }
    }
    p.ExpectNoPaintInsidePaint();
    opened->MarkModified(false);
}
