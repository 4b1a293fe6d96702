/*
 * Checks the connections between the main frame and the windows, dialogs and settings around it:
 * the options sheet, the toolbar dialog, the background picture, the printer settings and the
 * panes documents ask for. A test builds a Program, drives it through frame calls or commands, and
 * reads the result from the widget or setting at the other end. Dialogs and messages are caught by
 * a CTestAnswerer, which must be in scope before one can appear. Printer settings, the printer
 * chooser and the registered options pages outlive a Program, so the tests that change them put
 * them back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPrinter>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/frame/FrameDocumentHost.h"
#include "app/frame/MainFrame.h"
#include "app/tests/AppTestSupport.h"
#include "app/windows/CustomizeToolbarsDlg.h"
#include "app/windows/InfoView.h"
#include "app/windows/MagView.h"
#include "app/windows/MdiBackgroundWnd.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/PrinterDefaults.h"
#include "imaging/decoders/Dib.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"

namespace {

// What AnswerSheet saw of the options sheet. The count adds up over openings, while the captions
// and texts describe the latest one only.
struct Sheet {
    int shown = 0;
    std::vector<CString> captions;
    CString activeCaption;
    CString activeText;
};

// Answers the options sheet and reports its tabs and the page it opened on.
void AnswerSheet(CTestAnswerer& answerer, Sheet& seen) {
    // The handler keeps a reference to seen, so the Sheet must live as long as the answerer can
    // still call it.
    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&seen](CDialog& d) {
        // The answerer hands over a plain CDialog; the cast relies on this dialog ID being used
        // for a property sheet.
        auto& sheet = static_cast<CPropertySheet&>(d);
        ++seen.shown;
        seen.captions.clear();
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            seen.captions.push_back(sheet.GetPage(i)->GetCaption());
        seen.activeCaption = sheet.GetActivePage()->GetCaption();
        // Emptied first, so that a page without a label does not keep the text of the page seen
        // before it.
        seen.activeText = CString();
        if (auto* label = sheet.GetActivePage()->findChild<QLabel*>())
            seen.activeText = CString(label->text().toStdString());
        // Cancelling closes the sheet without applying anything from its pages.
        return IDCANCEL;
    });
}

// A 2 x 2 bitmap, all red.
CString WriteRedBitmap(const char* name) {
    // A row of 2 pixels at 24 bits takes 6 bytes and is padded to a multiple of 4, which gives 8.
    // That is why the row array has 8 entries and the second row starts at bits + 8.
    CDib dib(2, 2, 24);
    dib.AllocateBits();
    uint8_t* bits = dib.GetBitsForWriting();
    // Bitmap pixels are stored blue, green, red, so 0, 0, 255 is pure red. The last two zeros are
    // padding.
    const uint8_t row[8] = {0, 0, 255, 0, 0, 255, 0, 0};
    std::copy(row, row + 8, bits);
    std::copy(row, row + 8, bits + 8);
    const CString path = CPlatformDirs::ProgramFolder() + name;
    EXPECT_TRUE(dib.WriteBitmapFile(std::string(path.GetString())));
    return path;
}

}  // namespace

TEST(FrameWiring, OptionsSheetOpensOnTheLogicalPageForTheCurrentMoment) {
    Program p;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    Sheet seen;
    AnswerSheet(answerer, seen);

    // No document: the general pages only, and a page not written yet says so.
    p.frame->ShowOptionsSheet(18, false, 0);
    ASSERT_EQ(seen.shown, 1);
    EXPECT_EQ(std::string(seen.activeCaption), "PDF Files");
    // The "Image" page needs a document, so its caption must be missing from the sheet here.
    EXPECT_EQ(std::find(seen.captions.begin(), seen.captions.end(), CString("Image")), seen.captions.end());
    EXPECT_NE(std::string(seen.activeText).find("not available yet"), std::string::npos);
    EXPECT_TRUE(answerer.messages.empty());  // the old frame-wide notice is gone

    // With a document the sheet gets the document's moment and the caller's value.
    CDocument* doc = p.app.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetFirstView(), nullptr);
    COptionsContext got;
    int made = 0;
    // Swaps the maker of page 6 for one that keeps a copy of the context it is given, which lets
    // the test look at what the frame passed on.
    COptionsSheetLauncher::RegisterPage(6, [&](const COptionsContext& c) {
        got = c;
        ++made;
        return std::make_unique<CPropertyPage>(4321, "Information Window");
    });
    p.frame->ShowOptionsSheet(6, true, 3);
    // The registration is static and would reach later tests. It is undone before the first
    // ASSERT, because a failing ASSERT leaves the test at once.
    COptionsSheetLauncher::RestoreBuiltInPage(6);
    ASSERT_EQ(made, 1);
    // The second opening in this test, as the count was already 1 after the sheet without a
    // document.
    EXPECT_EQ(seen.shown, 2);
    EXPECT_EQ(std::string(seen.activeCaption), "Information Window");
    EXPECT_EQ(got.frame, p.frame.get());
    EXPECT_EQ(got.document, doc);
    EXPECT_EQ(got.firstView, doc->GetFirstView());
    EXPECT_EQ(got.currentView, p.frame->GetCurrentView());
    EXPECT_EQ(got.value, 3);
    EXPECT_FALSE(got.hasPages);  // a document that is not the drawing document does not say
    EXPECT_FALSE(got.calibrationOpen);
}

TEST(FrameWiring, InformationWindowOptionsReachTheFramesSheet) {
    Program p;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    Sheet seen;
    AnswerSheet(answerer, seen);
    CInfoView view;
    // The view is created on its own, without a parent, so the command has to find its way to the
    // program's frame by itself.
    ASSERT_TRUE(view.OnCmdMsg(CInfoView::ID_INFO_OPTIONS, nullptr));
    ASSERT_EQ(seen.shown, 1);
    EXPECT_EQ(std::string(seen.activeCaption), "Information Window");
    // The page itself, with its precision field, not the stand-in of a page still to come.
    EXPECT_EQ(std::string(seen.activeText).find("not available yet"), std::string::npos);
    EXPECT_EQ(std::string(seen.activeText), "Decimal Precision");
}

TEST(FrameWiring, CustomizeToolbarsCommandOpensTheDialog) {
    Program p;
    // The dialog is reached through a static pointer, so one left open by an earlier test would
    // spoil the checks that follow.
    ASSERT_EQ(CCustomizeToolbarsDlg::OpenInstance(), nullptr);
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_CUSTOMIZE_TOOLBARS));
    CCustomizeToolbarsDlg* dlg = CCustomizeToolbarsDlg::OpenInstance();
    ASSERT_NE(dlg, nullptr);
    EXPECT_GT(dlg->GetTree()->topLevelItemCount(), 0);
    // Running the command again while the dialog is open must keep the same instance and not
    // create a second one.
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_CUSTOMIZE_TOOLBARS));
    EXPECT_EQ(CCustomizeToolbarsDlg::OpenInstance(), dlg);
    dlg->ClickButton(IDCANCEL);
    // Qt carries out deleteLater through a DeferredDelete event. Sending those events here
    // destroys the dialog now, and only then does OpenInstance return null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CCustomizeToolbarsDlg::OpenInstance(), nullptr);
}

TEST(FrameWiring, BackgroundFollowsTheNoDocumentBarsAndItsPicture) {
    Program p;
    CMdiBackgroundWnd* background = p.frame->GetBackgroundWnd();
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->IsNoDocumentShown());

    // A picture set later paints at once behind the empty frame.
    p.frame->m_bBackgroundNoDocument = true;
    p.frame->SetBackgroundImage(WriteRedBitmap("red.bmp"));
    ASSERT_TRUE(background->IsPictureLoaded());
    // The picture is painted on the viewport of the MDI area, so that is the widget to grab.
    QWidget* area = p.frame->MDIClient()->viewport();
    QImage shot = area->grab().toImage();
    // Makes sure there is a real area to sample before the middle pixel is read.
    ASSERT_GT(shot.width(), 8);
    ASSERT_GT(shot.height(), 8);
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).rgb(), qRgb(255, 0, 0));
    // A file that cannot be loaded must drop the old picture as well, so the red has to vanish
    // from the middle pixel.
    p.frame->SetBackgroundImage(CPlatformDirs::ProgramFolder() + "missing.bmp");
    EXPECT_FALSE(background->IsPictureLoaded());
    shot = area->grab().toImage();
    EXPECT_NE(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).rgb(), qRgb(255, 0, 0));

    CDocument* doc = p.app.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    // The background follows the document passed to this call: a document hides the empty state
    // and null brings it back.
    p.frame->UpdateBarsOfDocument(doc);
    EXPECT_FALSE(background->IsNoDocumentShown());
    p.frame->UpdateBarsOfDocument(nullptr);
    EXPECT_TRUE(background->IsNoDocumentShown());
}

TEST(FrameWiring, PrinterQueriesAnswerFromTheProgramsOwnSettings) {
    Program p;
    // Paper sizes are in tenths of a millimetre, so 2100 by 2970 is a sheet of 210 by 297 mm.
    // Sizes are given upright, and orientation 2 turns them.
    CPrinterDefaults::Settings s;
    s.printerName = "Plotter";
    s.paperCode = 9;  // A4
    s.orientation = 2;
    s.paperWidth = 2100;
    s.paperLength = 2970;
    s.horizontalDpi = s.verticalDpi = 600;
    s.printableWidth = 4800;
    s.printableHeight = 6400;
    CPrinterDefaults::Application().SetSettings(s);

    // The negative arguments only read: -2 gives the paper code and -1 the orientation.
    EXPECT_EQ(p.frame->QueryPrinterDefaults(-2), 9);
    EXPECT_EQ(p.frame->QueryPrinterDefaults(-1), 2);
    double w = 0, h = 0;
    p.frame->GetPrinterPaperSize(w, h, 0, 0);
    // The paper lies on its side, so the length becomes the width: 297 mm / 25.4 = 11.693 inches,
    // and 210 mm / 25.4 = 8.268 inches.
    EXPECT_DOUBLE_EQ(w, 11.693);
    EXPECT_DOUBLE_EQ(h, 8.268);
    int hr = 0, vr = 0, dx = 0, dy = 0;
    p.frame->GetPrinterResolution(hr, vr, dx, dy);
    // The printable area is turned in the same way, so the stored height of 6400 comes back as the
    // horizontal value and the stored width of 4800 as the vertical one.
    EXPECT_EQ(hr, 6400);
    EXPECT_EQ(vr, 4800);
    EXPECT_EQ(dy, 600);
    EXPECT_EQ(p.frame->FindSmallestFittingPaper(17, 11), 3);

    // Turning the paper over through the frame changes the program's settings, not a copy.
    EXPECT_EQ(p.frame->QueryPrinterDefaults(1), 1);
    EXPECT_EQ(CPrinterDefaults::Application().GetSettings().orientation, 1);
    // The settings belong to the whole process, so they are reset for the tests that follow.
    CPrinterDefaults::Application().Reset();
}

TEST(FrameWiring, TheFramePutsThePrinterOrientationItFoundBackWhenItCloses) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The cases start from both sides and change the paper by naming the other side or by turning
    // it over. With {1, 0} the paper goes from 1 to 2 while the program runs and must be 1 again
    // afterwards.
    struct Case {
        int atStart;
        short printed;  // what printing a page set: a side, or 0 to turn the paper over
    } cases[] = {{1, 2}, {2, 1}, {1, 0}, {2, 0}};
    for (const Case& c : cases) {
        CPrinterDefaults::Settings s;
        s.printerName = "Plotter";
        s.orientation = c.atStart;
        // Must be done before Program is created, because the frame notes the orientation it finds
        // at its start.
        CPrinterDefaults::Application().SetSettings(s);
        {
            Program p;
            p.frame->QueryPrinterDefaults(c.printed);
            // Proves that the orientation really changed; otherwise the check after closing would
            // pass without anything having been put back.
            EXPECT_NE(CPrinterDefaults::Application().GetSettings().orientation, c.atStart);
            p.Close();
        }
        EXPECT_EQ(CPrinterDefaults::Application().GetSettings().orientation, c.atStart) << c.atStart;
    }

    // Without a printer the frame neither asks nor tells at its start, and puts nothing back.
    CPrinterDefaults::Application().SetUnavailable();
    {
        Program p;
        p.Close();
    }
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(answerer.dialogs.empty());
    CPrinterDefaults::Application().Reset();
}

TEST(FrameWiring, PrintSetupTurnsThePaperUntilTheProgramCloses) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CPrinterDefaults::Settings s;
    s.printerName = "Plotter";
    s.orientation = 1;
    CPrinterDefaults::Application().SetSettings(s);
    // Stands in for the system's printer dialog: it turns the paper to landscape and returns true,
    // as if the user had confirmed.
    CPrinterDefaults::SetChooserForTests([](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    {
        Program p;
        p.Open();
        QMenu* file = p.frame->FindPopup("&File");
        ASSERT_NE(file, nullptr);
        // The menu is never shown on screen, so the signal that goes with opening it is sent by
        // hand before the state of its command is read.
        emit file->aboutToShow();
        QAction* setup = p.frame->GetCommandAction(ID_FILE_PRINT_SETUP);
        ASSERT_TRUE(setup->isEnabled());
        setup->trigger();
        // Landscape from the chooser has arrived as orientation 2, in the shared settings as well
        // as in the frame's own query.
        EXPECT_EQ(CPrinterDefaults::Application().GetSettings().orientation, 2);
        EXPECT_EQ(p.frame->QueryPrinterDefaults(-1), 2);
        p.Close();
    }
    EXPECT_EQ(CPrinterDefaults::Application().GetSettings().orientation, 1);
    EXPECT_TRUE(answerer.messages.empty());
    // The chooser is static too, so it has to be removed for later tests.
    CPrinterDefaults::SetChooserForTests(nullptr);
    CPrinterDefaults::Application().Reset();
}

TEST(FrameWiring, DocumentPanesAreTheInformationAndMagnifierWindows) {
    Program p;
    CFrameDocumentHost host(*p.frame);

    // The test owns the panes, although their parent widgets are the frame's docks. Being declared
    // after p they are destroyed first, and a Qt child that is deleted takes itself off its
    // parent, so nothing is deleted twice.
    std::unique_ptr<IDocumentPane> info = host.CreatePane(DocPane::InfoView, nullptr);
    auto* infoView = dynamic_cast<CInfoView*>(info.get());
    ASSERT_NE(infoView, nullptr);
    EXPECT_EQ(infoView->parentWidget(), p.frame->InfoBar().GetDockWidget());
    auto* infoPane = dynamic_cast<IInfoPane*>(info.get());
    ASSERT_NE(infoPane, nullptr);
    // SetCell writes at the current position and moves one column on, so the two calls fill
    // columns 0 and 1 of row 1. NextRow(1) then moves from row 1 to row 2.
    infoPane->SetCell("Length", false, false, false, false);
    infoPane->SetCell("12.5", false, false, false, false);
    infoPane->NextRow(1);
    EXPECT_EQ(infoView->GetGrid()->item(1, 0)->text(), "Length");
    EXPECT_EQ(infoView->GetGrid()->item(1, 1)->text(), "12.5");
    EXPECT_EQ(infoView->GetCurrentRow(), 2);
    infoPane->ClearGrid();
    // A cleared cell has no item at all, so the result is a null pointer and not an empty text.
    EXPECT_EQ(infoView->GetGrid()->item(1, 0), nullptr);
    host.SetTabWindow(DocPane::InfoView, info.get());

    std::unique_ptr<IDocumentPane> mag = host.CreatePane(DocPane::MagView, nullptr);
    auto* magView = dynamic_cast<CMagView*>(mag.get());
    ASSERT_NE(magView, nullptr);
    EXPECT_EQ(magView->parentWidget(), p.frame->MagBar().GetDockWidget());
    host.SetTabWindow(DocPane::MagView, mag.get());

    // The page bar's panes: the Document Explorer and the history, in the page bar.
    std::unique_ptr<IDocumentPane> tree = host.CreatePane(DocPane::PageTree, nullptr);
    ASSERT_NE(dynamic_cast<IPageTreePane*>(tree.get()), nullptr);
    // The pane interface is no widget, so a cross cast to QWidget is needed to reach the parent.
    EXPECT_EQ(dynamic_cast<QWidget*>(tree.get())->parentWidget(), p.frame->PageBar().GetDockWidget());
    std::unique_ptr<IDocumentPane> history = host.CreatePane(DocPane::History, nullptr);
    ASSERT_NE(dynamic_cast<IHistoryPane*>(history.get()), nullptr);
}

namespace {

TEST(FrameWiring, TheFirstDisplayTakesTheCommandLineActionsAndWhatAJumpLeftWaiting) {
    Program p;
    CFrameDocumentHost host(*p.frame);
    CCommandLineSwitches& switches = p.app.GetSwitches();
    // The three numbers after /preview are, in order, the pages, the size step and the weight:
    // "7,2,3" gives 7, 2 and 3 below.
    for (const char* argument : {"/preview,7,2,3", "/exportpagelist", "/SaveAsZemFR", "/print"})
        ASSERT_TRUE(ParseCommandLineSwitch(argument, switches)) << argument;
    const CDocumentActions actions = host.GetDocumentActions();
    EXPECT_TRUE(actions.preview && actions.exportPageList && actions.saveAsZemFR && actions.print);
    EXPECT_EQ(actions.previewPages, 7);
    EXPECT_EQ(actions.previewSizeStep, 2);
    EXPECT_EQ(actions.previewWeight, 3);
    // Clearing works on the application's own switches and not on a copy, so a later document does
    // not repeat the actions.
    host.ClearDocumentActions();
    EXPECT_FALSE(host.GetDocumentActions().Any());
    EXPECT_FALSE(switches.m_bMakePreviews || switches.m_bExportPageList || switches.m_bSaveAsCurrentFormat ||
                 switches.m_bPrint);

    // A jump's page and text are taken once.
    p.frame->m_nPendingJumpPage = 4;
    p.frame->m_strPendingJump = "/srv/plans/tower.zemFR";
    CString text;
    EXPECT_EQ(host.TakePendingPage(text), 4);
    EXPECT_EQ(text, "/srv/plans/tower.zemFR");
    // Page -1 means that nothing is waiting. The text is passed in still holding the path from the
    // first call, so its being empty shows that it was overwritten.
    EXPECT_EQ(host.TakePendingPage(text), -1);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(p.frame->m_strPendingJump.IsEmpty());

    // The first-run toolbar flag is cleared by taking it; the scroll-bar flag is the frame's.
    p.frame->m_bFirstRunToolbars = true;
    EXPECT_TRUE(host.TakeFirstRunToolbars());
    EXPECT_FALSE(host.TakeFirstRunToolbars());
    host.SetScrollBarsShown(false);
    EXPECT_FALSE(p.frame->m_bScrollBars);
    host.SetPendingOrderCount(2);
    EXPECT_EQ(p.frame->m_nPendingOrderCount, 2);

    // A posted command runs once the current handler has returned.
    p.frame->ShowControlBar(&p.frame->FileBar(), false);
    host.PostFrameCommand(ID_RESTORE_DEFAULT_TOOLBARS);
    EXPECT_FALSE(p.frame->FileBar().IsVisible());
    // The command waits in the event queue: the bar is still hidden before this call and visible
    // after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.frame->FileBar().IsVisible());

    // An empty print scale leaves the box to its prompt.
    auto* box = p.frame->findChild<QComboBox*>("ctl34000");
    ASSERT_NE(box, nullptr);
    host.ShowPrintScale("2.500000");
    EXPECT_EQ(box->currentText(), "2.500000");
    host.ShowPrintScale("");
    EXPECT_TRUE(box->currentText().isEmpty());
    EXPECT_EQ(box->lineEdit()->placeholderText(), "Print Scale");
}

}  // namespace
