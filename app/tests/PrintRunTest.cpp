/*
 * Drives the program's print commands on the sample document and checks what comes out. Most tests
 * point the printer defaults at a PDF file, answer the dialogs through handlers registered
 * beforehand, post the command, let it run with Settle, and then read the files back with the
 * external tools pdfinfo, pdfimages and pdftotext. The job order and cancel test swaps in a
 * recording device through a factory and checks its list of calls instead. Printer defaults and
 * the device factory outlive a single test, so small guard types put them back when a test ends.
 * Handlers and answers have to be in place before the command that opens the dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include <QAbstractButton>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include "app/frame/FramePrintHost.h"
#include "app/tests/SampleProgram.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/PrinterDefaults.h"
#include "markup/EnterTextDlg.h"
#include "model/library/Layer.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/WinApp.h"
#include "printing/PrintDlg.h"
#include "printing/PrintThumbnailsDlg.h"
#include "printing/RecordingPrintDevice.h"
#include "printing/TiledPrintingDlg.h"

namespace {

// Returns what the command writes to its standard output, read in blocks until the pipe ends. The
// exit status is dropped, and a command that can't be started gives an empty string, so a missing
// tool shows up as a failed expectation on the text. Callers put paths in single quotes, so a path
// must not contain one.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Skips the six characters of "Pages:" and lets atoi pass over the blanks after it, so "Pages:
// 2" gives 2. Without that label the result is -1, which can't be mistaken for a real count.
int PageCount(const std::string& info) {
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The run owns the device it prints on; the test keeps the recorder and hands the run a device that
// forwards to it.
class Forwarding : public IPrintDevice {
public:
    explicit Forwarding(IPrintDevice& d) : m_d(d) {}
    QSizeF PaperInches() const override { return m_d.PaperInches(); }
    QRectF PrintableRect() const override { return m_d.PrintableRect(); }
    int DpiX() const override { return m_d.DpiX(); }
    int DpiY() const override { return m_d.DpiY(); }
    QString DeviceName() const override { return m_d.DeviceName(); }
    QString PortName() const override { return m_d.PortName(); }
    bool StartDoc(const QString& name, int copies) override { return m_d.StartDoc(name, copies); }
    bool StartPage() override { return m_d.StartPage(); }
    QPainter* Painter() override { return m_d.Painter(); }
    bool DrawStoredFax(const CStoredFaxImage& i, const QRectF& t) override { return m_d.DrawStoredFax(i, t); }
    bool EndPage() override { return m_d.EndPage(); }
    bool EndDoc() override { return m_d.EndDoc(); }
    void AbortDoc() override { m_d.AbortDoc(); }
    QString LastError() const override { return m_d.LastError(); }

private:
    // Not owned: destroying the forwarder at the end of a run leaves the recorder intact for the
    // checks, so the recorder has to outlive each run that uses it.
    IPrintDevice& m_d;
};

// Removes the test factory even when an ASSERT returns early. The factory's lambda refers to a
// local of the test, so it must not stay installed after that local is gone; declare the guard
// after the recorder so that it is destroyed first.
struct FactoryGuard {
    ~FactoryGuard() { CFramePrintHost::SetDeviceFactoryForTests(nullptr); }
};

// The program's printer set to a PDF file, as Print Setup's print-to-file leaves it.
struct PdfDestination {
    QString file;
    explicit PdfDestination(const QString& path) : file(path) {
        CPrinterDefaults::Settings s;
        s.outputFile = path;
        // 850 by 1100 dots at 100 dpi is 8.5 by 11 inches: a full letter sheet with no unprintable
        // border.
        s.horizontalDpi = s.verticalDpi = 100;
        s.printableWidth = 850;
        s.printableHeight = 1100;
        CPrinterDefaults::Application().SetSettings(s);
    }
    // The settings belong to the whole program, so they are reset here to keep one test's output
    // file from becoming the next test's printer.
    ~PdfDestination() { CPrinterDefaults::Application().Reset(); }
};

}  // namespace

TEST(PrintRun, PrintCurrentPageWritesOneJobWithTheSheetsOwnGroup4Data) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const QString folder = QString::fromStdString((zem::testing::TestEnvironment::Root() / "out").string());
    QDir().mkpath(folder);
    PdfDestination destination(folder + "/print.pdf");
    const QString title = QString::fromStdString(p.Current());

    // The command is posted, not run on the spot, so Settle has to come before the output file is
    // looked for.
    p.frame->PostCommand(ID_FILE_PRINT_DIRECT);
    p.Settle();
    ASSERT_TRUE(QFileInfo::exists(destination.file));
    const std::string pdf = destination.file.toStdString();
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    EXPECT_EQ(PageCount(info), 1) << info;
    EXPECT_NE(info.find(title.toStdString()), std::string::npos) << info;
    const std::string list = Shell("pdfimages -list '" + pdf + "'");
    // pdfimages reports "ccitt" for images stored with fax compression, which shows that the sheet
    // went into the PDF in that form and not as a repainted colour or grey picture.
    EXPECT_NE(list.find("ccitt"), std::string::npos) << list;

    // A second print never overwrites the first file.
    p.frame->PostCommand(ID_FILE_PRINT_DIRECT);
    p.Settle();
    EXPECT_TRUE(QFileInfo::exists(folder + "/print_2.pdf"));
}

TEST(PrintRun, PagesOfTheListPrintAsJobsOfTheirOwnAndCancelThrowsTheJobAway) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    PdfDestination destination(
        QString::fromStdString((zem::testing::TestEnvironment::Root() / "x.pdf").string()));
    auto recorder = std::make_unique<CRecordingPrintDevice>(QSizeF(8.5, 11), 100);
    FactoryGuard guard;
    // The lambda holds the recorder's unique_ptr by reference, not the device itself. When a fresh
    // recorder is assigned further down, the next run picks it up without the factory being
    // installed again.
    CFramePrintHost::SetDeviceFactoryForTests(
        [&](QString&) { return std::unique_ptr<IPrintDevice>(std::make_unique<Forwarding>(*recorder)); });
    // The first two sheets in document order (folders are numbered too).
    std::vector<int> sheets;
    CDocumentModel* model = p.doc->GetDocumentModel();
    // Three sheets are collected: the first run prints two of them, the cancelled run all three.
    // Page numbers start at 1, so the loop includes GetPageCount itself.
    for (int n = 1; n <= model->GetPageCount() && sheets.size() < 3; ++n)
        if (model->GetPageByIndex(n)->GetKind() == kPageKind) sheets.push_back(n);
    ASSERT_EQ(sheets.size(), 3u);
    CUnattendedPrint job;
    // The list is given in reverse document order, so a run that sorted its pages would be
    // noticed.
    job.pages = QString("%1, %2").arg(sheets[1]).arg(sheets[0]);
    job.copies = 2;
    job.collate = true;
    p.frame->GetPrintHost()->SetUnattendedPrint(job);
    EXPECT_TRUE(p.view->PrintDocument(1));
    // Two passes of pages 2 and 1, each its own job named after its page.
    QStringList starts;
    for (const QString& c : recorder->calls)
        if (c.startsWith("StartDoc")) starts << c;
    // Two collated copies of two pages give four jobs in the order second, first, second, first.
    // That is why entries 0 and 2 match, entries 1 and 3 match, and neighbours differ.
    ASSERT_EQ(starts.size(), 4) << recorder->calls.join(" | ").toStdString();
    EXPECT_EQ(starts[0], starts[2]);
    EXPECT_EQ(starts[1], starts[3]);
    EXPECT_NE(starts[0], starts[1]);
    EXPECT_EQ(recorder->calls.count("EndDoc"), 4);
    EXPECT_EQ(recorder->sheets.size(), 4u);

    // Cancel during the second of three sheets: the first job is whole, the second is thrown away, and
    // nothing more prints.
    recorder = std::make_unique<CRecordingPrintDevice>(QSizeF(8.5, 11), 100);
    // The request arrives while the second job is still open, after its sheet was drawn but before
    // EndDoc. The run then has to call AbortDoc for that job, which leaves one EndDoc and one
    // recorded sheet.
    recorder->afterSheet = [&](int sheet) {
        if (sheet == 2) GetApp()->RequestCancel();
    };
    job = CUnattendedPrint();
    job.pages = QString("%1, %2, %3").arg(sheets[0]).arg(sheets[1]).arg(sheets[2]);
    p.frame->GetPrintHost()->SetUnattendedPrint(job);
    EXPECT_FALSE(p.view->PrintDocument(1));
    EXPECT_EQ(recorder->calls.count("EndDoc"), 1);
    EXPECT_EQ(recorder->calls.count("AbortDoc"), 1);
    EXPECT_EQ(recorder->sheets.size(), 1u);
    CFramePrintHost::SetDeviceFactoryForTests(nullptr);
    // The cancel request is held by the application object, so the run has to clear it or it would
    // still be pending for later work.
    EXPECT_FALSE(GetApp()->IsCancelRequested());
}

TEST(PrintRun, APdfDestinationWhoseFolderIsAFileSaysWhyAndWritesNothing) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const std::string plain = (zem::testing::TestEnvironment::Root() / "plain").string();
    // A regular file takes the place where the destination path needs a folder, so "plain/out.pdf"
    // can't be created.
    std::FILE* f = std::fopen(plain.c_str(), "w");
    std::fputs("x", f);
    std::fclose(f);
    PdfDestination destination(QString::fromStdString(plain) + "/out.pdf");
    p.frame->PostCommand(ID_FILE_PRINT_DIRECT);
    p.Settle();
    bool told = false;
    for (const auto& m : p.answerer.messages)
        told = told || m.text.str().find("is not a folder") != std::string::npos;
    EXPECT_TRUE(told);
}

namespace {

// The sheets' numbers in document order (folders are numbered too).
std::vector<int> SheetNumbers(CTW2Doc1* doc) {
    // These are the numbers a page list takes: counted from 1 over all nodes, folders included. A
    // folder in first place would make the first sheet number 2.
    std::vector<int> sheets;
    CDocumentModel* model = doc->GetDocumentModel();
    for (int n = 1; n <= model->GetPageCount(); ++n)
        if (model->GetPageByIndex(n)->GetKind() == kPageKind) sheets.push_back(n);
    return sheets;
}

// Looks for an exact match on red, green and blue. The mask drops the top byte, so alpha plays no
// part, but a blended or antialiased shade does not count.
bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

}  // namespace

TEST(PrintRun, ThePrintDialogsListAndCopiesGiveOneFilePerPageWithEachCopyASheet) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const QString folder = QString::fromStdString((zem::testing::TestEnvironment::Root() / "dlg").string());
    QDir().mkpath(folder);
    PdfDestination destination(folder + "/set.pdf");
    const std::vector<int> sheets = SheetNumbers(p.doc);
    ASSERT_GE(sheets.size(), 2u);
    QImage preview;
    // The handler stands in for the user while the dialog is open, and its return value is the
    // button that closes it. The preview is grabbed into a variable outside because the dialog's
    // widgets can't be relied on after that.
    p.answerer.AnswerDialog(CPrintDlg::IDD, [&](CDialog& d) {
        // Runs any pending layout pass now, so that it does not come later and undo the size given
        // to the preview below.
        d.layout()->activate();
        QWidget* box = d.GetDlgItem(CPrintDlg::kPreview);
        box->resize(300, 260);
        preview = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        d.CheckDlgButton(CPrintDlg::kPages, 1);
        d.SetDlgItemText(CPrintDlg::kPageList,
                         CString(QString("%1, %2").arg(sheets[1]).arg(sheets[0]).toStdString()));
        d.SetDlgItemInt(CPrintDlg::kCopies, 2);
        return IDOK;
    });
    p.frame->PostCommand(ID_FILE_PRINT);
    p.Settle();
    // The preview: white paper, the image hatched in dark grey, the printer extents in pure blue.
    EXPECT_TRUE(HasColour(preview, qRgb(255, 255, 255)));
    EXPECT_TRUE(HasColour(preview, qRgb(63, 63, 63)));
    EXPECT_TRUE(HasColour(preview, qRgb(0, 0, 255)));
    // One job per page, in the order given; each copy a sheet of its job.
    ASSERT_TRUE(QFileInfo::exists(folder + "/set.pdf"));
    ASSERT_TRUE(QFileInfo::exists(folder + "/set_2.pdf"));
    // Two pages make two files and the copies add none, whereas the collated run above starts a
    // job for every copy. Each file therefore has to hold two pages.
    EXPECT_FALSE(QFileInfo::exists(folder + "/set_3.pdf"));
    for (const QString& f : {folder + "/set.pdf", folder + "/set_2.pdf"})
        EXPECT_EQ(PageCount(Shell("pdfinfo '" + f.toStdString() + "'")), 2) << f.toStdString();
    // The typed list begins with sheets[1], so set.pdf, the first file written, is the one that
    // carries that page's title.
    const std::string second = Shell("pdfinfo '" + folder.toStdString() + "/set.pdf'");
    EXPECT_NE(second.find(p.doc->GetDocumentModel()->GetPageByIndex(sheets[1])->GetTitle()),
              std::string::npos);
}

// Without a printer the page has no print area and no scale: the scale box offers the fit, never "-1".
TEST(PrintRun, WithoutAPrinterTheScaleBoxOffersTheFit) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    // No PdfDestination is set up here, so the program has no printer to ask and shows a message
    // first. Its answer must be queued before the command is posted.
    p.answerer.QueueMessageAnswer(IDOK);  // "Unable to get printer defaults!"
    QString shown;
    p.answerer.AnswerDialog(CPrintDlg::IDD, [&](CDialog& d) {
        shown = d.GetDlgItemAs<QComboBox>(CPrintDlg::kScale)->currentText();
        return IDCANCEL;
    });
    p.frame->PostCommand(ID_FILE_PRINT);
    p.Settle();
    EXPECT_EQ(shown.toStdString(), "Fit CURRENT Page to Printer");
}

TEST(PrintRun, TheBannerPageEditsTheBannerThatPrintsAsTextAndSavesItsMacrosAsTheDefault) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const QString folder =
        QString::fromStdString((zem::testing::TestEnvironment::Root() / "banner").string());
    QDir().mkpath(folder);
    PdfDestination destination(folder + "/b.pdf");
    CString expanded;
    // Answers the question raised by the Save as Default Banner click inside the handler below, so
    // it has to be queued before the sheet opens.
    p.answerer.QueueMessageAnswer(IDYES);
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        auto& sheet = static_cast<CPropertySheet&>(d);
        CPropertyPage* page = nullptr;
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            if (sheet.GetPage(i)->GetTemplateId() == 549) page = sheet.GetPage(i);
        if (!page) return IDCANCEL;
        // The banner page is not necessarily the one on show, so it is initialised before its
        // controls are fetched.
        page->EnsureInitialized();
        auto* text = page->GetDlgItemAs<QPlainTextEdit>(1200);
        text->setPlainText("Job ");
        // setPlainText leaves the cursor at the start, and the macro buttons insert at the cursor.
        // textCursor returns a copy, so the moved cursor has to be set back; otherwise %TITLE%
        // would land before "Job ".
        QTextCursor end = text->textCursor();
        end.movePosition(QTextCursor::End);
        text->setTextCursor(end);
        page->GetDlgItemAs<QPushButton>(1398)->click();  // %TITLE%
        text->textCursor().insertText(" sheet ");
        page->GetDlgItemAs<QPushButton>(1400)->click();  // %PAGE%
        expanded = page->GetDlgItemText(1360);
        page->GetDlgItemAs<QPushButton>(1461)->click();  // Save as Default Banner, answered Yes
        return IDOK;
    });
    p.frame->ShowOptionsSheet(9, false, 0);
    EXPECT_EQ(p.doc->GetDocumentModel()->GetBanner(), "Job %TITLE% sheet %PAGE%");
    EXPECT_NE(expanded.str().find(p.doc->GetDocumentTitle().str()), std::string::npos) << expanded.str();
    EXPECT_EQ(GetProfileString("Banner", "Default", ""), CString("Job %TITLE% sheet %PAGE%"));

    p.frame->PostCommand(ID_FILE_PRINT_DIRECT);
    p.Settle();
    const std::string text = Shell("pdftotext '" + folder.toStdString() + "/b.pdf' -");
    // The text searched for stops before the page number, so the check does not depend on which
    // page is current. Finding it with pdftotext shows that the banner was printed as text and not
    // as part of a picture.
    const std::string want = "Job " + p.doc->GetDocumentTitle().str() + " sheet ";
    EXPECT_NE(text.find(want), std::string::npos) << text;
}

TEST(PrintRun, EditBannerAttributesShowsTheExtentsAndGivesTheLookToEveryPagesBanner) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const std::vector<int> sheets = SheetNumbers(p.doc);
    ASSERT_GE(sheets.size(), 2u);
    CDocumentModel* model = p.doc->GetDocumentModel();
    // Gives the first text entity on the page's printer extents layer, or null when the layer, the
    // entity or its text block is missing. It looks the block up afresh on each call, so no
    // pointer is kept across the edit.
    auto banner = [&](int n) -> CTextBlock* {
        CLayer* layer = model->GetPageByIndex(n)->GetPrinterExtentsLayer();
        CEntity* e = layer ? layer->FindEntityOfType(kText, 1) : nullptr;
        return e ? dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock)) : nullptr;
    };
    // The other page has its banner with a text of its own.
    const int current = model->GetPageIndex(p.doc->GetCurrentPage());
    // Picks a sheet that is not the current one: the first, or the second if the first is current.
    const int n = sheets[0] == current ? sheets[1] : sheets[0];
    // A printer to lay the print areas out for.
    const QString folder =
        QString::fromStdString((zem::testing::TestEnvironment::Root() / "banner-look").string());
    QDir().mkpath(folder);
    PdfDestination destination(folder + "/look.pdf");
    CPageNode* first = p.doc->GetCurrentPage();
    CPageNode* other = model->GetPageByIndex(n);
    // The other page is shown before its view data is used, and its print area is brought up to
    // date before the banner is laid out. Then the first page is shown again, because the command
    // works from the current page.
    p.doc->ShowPage(other);
    p.Settle();
    AppData(other)->UpdatePrintArea(true);
    AppData(other)->LayOutBanner();
    p.doc->ShowPage(first);
    p.Settle();
    ASSERT_EQ(p.doc->GetCurrentPage(), first);
    ASSERT_NE(banner(n), nullptr);
    // A text of its own lets the end of the test tell the two cases apart: the look must reach
    // this banner, the wording must not.
    banner(n)->SetText("kept text");
    // The bold check at the end means something only if the banner starts below 700.
    ASSERT_LT(banner(n)->GetWeight(), 700);
    CLayer* extents = p.doc->GetCurrentPage()->GetPrinterExtentsLayer();
    ASSERT_NE(extents, nullptr);
    // Hidden on purpose, so that finding the layer visible later can only come from the command.
    extents->SetVisible(false);

    int result = 0;
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        auto& sheet = static_cast<CPropertySheet&>(d);
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            if (sheet.GetPage(i)->GetTemplateId() == 549) {
                sheet.GetPage(i)->EnsureInitialized();
                sheet.GetPage(i)->GetDlgItemAs<QPushButton>(1462)->click();  // Edit Banner Attributes
            }
        // The button sets the sheet's result itself. Passing that value on keeps it, where a plain
        // IDOK would replace the code that leads to the text dialog.
        result = d.GetResult();
        return result;
    });
    bool shownFirst = false;
    // Registered before the options sheet opens, since the text dialog follows from its result.
    // Visibility is read in here to prove that the extents appear before the user edits, not only
    // afterwards.
    p.answerer.AnswerDialog(CEnterTextDlg::IDD, [&](CDialog& d) {
        shownFirst = extents->IsVisible();
        d.GetDlgItemAs<QAbstractButton>(CEnterTextDlg::kBold)->click();
        return IDOK;
    });
    p.frame->ShowOptionsSheet(9, false, 0);
    p.Settle();
    EXPECT_EQ(result, COptionsSheetLauncher::kEditBannerResult);
    EXPECT_TRUE(shownFirst);
    EXPECT_TRUE(extents->IsVisible());
    ASSERT_NE(banner(current), nullptr);
    EXPECT_GE(banner(current)->GetWeight(), 700);
    EXPECT_GE(banner(n)->GetWeight(), 700);
    EXPECT_EQ(banner(n)->GetText(), "kept text");
}

TEST(PrintRun, TiledPrintingPrintsATilePerSheetAndLeavesThePageAsItWas) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const QString folder = QString::fromStdString((zem::testing::TestEnvironment::Root() / "tiles").string());
    QDir().mkpath(folder);
    PdfDestination destination(folder + "/tile.pdf");
    CPageNode* page = p.doc->GetCurrentPage();
    CPageViewData* data = AppData(page);
    ASSERT_NE(data, nullptr);
    // Brings the print area up to date before it is recorded, so that a later difference comes
    // from the tiled printing and not from a stale layout.
    data->UpdatePrintArea(true);
    // Flattens the x and y of both point lists of the print area, clip region and maximum area,
    // into one vector, so that a single comparison covers them. A page without a print area gives
    // an empty vector.
    auto points = [&] {
        std::vector<double> all;
        CEntity* area = page->GetPrintAreaEntity();
        for (int n = 1; area && n <= 2; ++n)
            if (auto* b = dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, n)))
                for (const CVector3& v : b->GetPoints()) all.insert(all.end(), {v.x, v.y});
        return all;
    };
    const std::vector<double> before = points();
    const double scaleBefore = data->GetPrintScale();
    int rows = 0, columns = 0;
    p.answerer.AnswerDialog(CTiledPrintingDlg::IDD, [&](CDialog& d) {
        rows = d.GetDlgItemInt(CTiledPrintingDlg::kRows);
        columns = d.GetDlgItemInt(CTiledPrintingDlg::kColumns);
        return IDOK;
    });
    p.frame->PostCommand(34056);
    p.Settle();
    // The sheet (44 x 34 inches, wider than high: the paper turns to landscape) at full scale on letter
    // paper: the dialog offers one row and column beyond the last whole one, and only tiles that reach
    // image print, a file each.
    EXPECT_EQ(columns, int(44 / 11.0) + 1);
    EXPECT_EQ(rows, int(34 / 8.5) + 1);
    const QStringList files = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    EXPECT_EQ(files.size(), int(std::ceil(44 / 11.0)) * int(std::ceil(34 / 8.5)));
    for (const QString& f : files)
        EXPECT_NE(Shell("pdfimages -list '" + (folder + "/" + f).toStdString() + "'").find("ccitt"),
                  std::string::npos);
    // Compared exactly, without a tolerance: the old values have to be put back, not worked out
    // again with rounding.
    EXPECT_EQ(points(), before);
    EXPECT_DOUBLE_EQ(data->GetPrintScale(), scaleBefore);
}

TEST(PrintRun, ThumbnailsPutThePagesIntoTheCellsOfSheetsOfOneJob) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    const QString folder =
        QString::fromStdString((zem::testing::TestEnvironment::Root() / "thumbs").string());
    QDir().mkpath(folder);
    PdfDestination destination(folder + "/set.pdf");
    const size_t sheets = SheetNumbers(p.doc).size();
    // The figures below rest on four sheets: with one row of three cells, the first printed sheet
    // takes three and the second the one left over.
    ASSERT_EQ(sheets, 4u);
    p.answerer.AnswerDialog(CPrintThumbnailsDlg::IDD, [&](CDialog& d) {
        d.SetDlgItemInt(CPrintThumbnailsDlg::kRows, 1);
        d.SetDlgItemInt(CPrintThumbnailsDlg::kColumns, 3);
        return IDOK;
    });
    p.frame->PostCommand(34075);
    p.Settle();
    // One job: the four sheets three to a sheet make two sheets, of three pictures and of one.
    const QStringList files = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const std::string pdf = (folder + "/" + files[0]).toStdString();
    EXPECT_EQ(PageCount(Shell("pdfinfo '" + pdf + "'")), 2);
    std::map<int, int> perPage;
    std::istringstream list(Shell("pdfimages -list '" + pdf + "'"));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream row(line);
        // page, number, kind, width: the pages' pictures, not the hotspot's small mark.
        int page = 0, number = 0, width = 0;
        std::string kind;
        // The heading and the dashed line of the listing do not begin with a number, so reading
        // them fails and they are skipped.
        if (row >> page >> number >> kind >> width && page > 0 && width > 100) ++perPage[page];
    }
    EXPECT_EQ(perPage[1], 3) << Shell("pdfimages -list '" + pdf + "'");
    EXPECT_EQ(perPage[2], 1);
}
