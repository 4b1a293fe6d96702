// The counting symbol bar, the print bar, F3 over the notes, the reports and the renaming of page images in
// the program's frame, driven by real keys, clicks and menu items and checked in what the user sees: the
// bars' boxes, the page shown, the messages, the files written and read back.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app/frame/CountingSymbolBar.h"
#include "app/frame/PrintScaleBar.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/DrawingProgram.h"
#include "app/windows/InformationDlg.h"
#include "markup/ColorChooserDlg.h"
#include "markup/FindNotesDlg.h"
#include "measure/UnitsOfMeasure.h"
#include "measure/tests/NotesFixture.h"
#include "model/document/ExternalLauncher.h"
#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/TestAnswerer.h"
#include "view/CountingSymbolPropertiesDlg.h"
#include "view/ExternalCoordinatesDlg.h"

namespace fs = std::filesystem;
using namespace measure_test;
using zem::testing::TestEnvironment;

namespace {

// A white sheet with a black band down its left half, so that a page shown is told from one that is not.
void WriteSheet(const fs::path& path, int w, int h, int dpi) {
    CKitTiffWriter writer;
    ASSERT_EQ(writer.Open(path.string(), CKitTiffWriter::Bilevel, w, h, dpi, dpi), KIT_SUCCESS);
    std::vector<std::uint8_t> row(size_t((w + 7) / 8), 0);
    for (int x = 0; x < w / 2; ++x) row[size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    for (int y = 0; y < h; ++y) ASSERT_EQ(writer.WriteRow(row.data()), KIT_SUCCESS);
    ASSERT_EQ(writer.Commit(), KIT_SUCCESS);
}

class Recorder : public IExternalLauncher {
public:
    bool RunProgram(const CString& program, const std::vector<CString>& args) override {
        std::string line = "run " + program.str();
        for (const CString& a : args) line += " [" + a.str() + "]";
        events.push_back(line);
        return true;
    }
    bool Open(const CString& path) override {
        events.push_back("open " + path.str());
        return true;
    }
    CString FindProgram(const CString&) override { return CString(); }
    std::vector<std::string> events;
};

struct Answered {
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    Recorder launcher;
    Answered() { SetExternalLauncher(&launcher); }
    ~Answered() { SetExternalLauncher(nullptr); }
};

// Four pages of 800 by 600 pixels at 100 dpi, each on its own image in "sheets/": notes, replies,
// attachments, texts and symbols on a layer "Review" (which keeps its own attributes on page 1).
struct NotesDocument {
    fs::path folder = TestEnvironment::Root() / "job";
    fs::path path = folder / "job.zemFR";
    explicit NotesDocument(std::initializer_list<const char*> symbols = {}) {
        fs::create_directories(folder / "sheets");
        CDocumentModel model;
        CPageNode* root = model.CreateRoot();
        CPageNode* position = nullptr;
        const char* titles[] = {"A-101 Floor Plan", "S/../1 Roof", "A-102", "E-1"};
        for (int i = 0; i < 4; ++i) {
            const std::string image = "sheets/scan" + std::to_string(i) + ".tif";
            WriteSheet(folder / image, 800, 600, 100);
            CPageNode* page = root->InsertNewPage(position, kPageKind, titles[i], kInsertLastChild);
            position = page;
            page->SetImageFile(image, false);
            CLayer* layer = page->AddLayer("Review", true, 0);
            if (i == 0) {
                layer->SetFlagAttribute(kAttrUseLayerAttributes, true);
                CEntity* note = AddNote(layer, "N-1", "Ann::ARCH", "check the Door <script>x</script> & co",
                                        "01/02/25, 10:00");
                AddReply(layer, note, "Bob", "ok", "01/02/25, 11:00");
                for (const char* s : symbols) AddText(layer, kSymbol, s);
            }
            if (i == 1) AddAttachment(layer, "specs/Door.pdf");
            if (i == 3) AddNote(layer, "N-2", "Cy", "Door hinge", "01/03/25, 10:00");
        }
        // Page 3 shares page 2's image.
        model.GetPageByIndex(3)->SetImageFile("sheets/scan1.tif", false);
        EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
};

struct FrameProgram : Answered, DrawingProgram {
    CTW2Doc1* doc = nullptr;
    CTW2View1* view = nullptr;
    explicit FrameProgram(const fs::path& path) {
        RegisterPageDataFactories();
        doc = OpenDrawing(path.string().c_str());
        if (!doc) return;
        view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
        Settle();
        if (view) view->setFocus();
        Settle();
    }
    ~FrameProgram() {
        if (doc) doc->MarkModified(false);
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    std::string Pane(int n) const { return frame->GetStatusBarActive().GetPaneText(n).str(); }
    int CurrentPage() const { return doc->GetDocumentModel()->GetPageIndex(doc->GetCurrentPage()); }
    CLayer* Review(int page) const {
        return doc->GetDocumentModel()->GetPageByIndex(page)->FindLayerByName("Review", false);
    }
    // Picks an entry of a box as the user does: opens its list and clicks the row.
    static void Pick(QComboBox* box, int row) {
        box->showPopup();
        QAbstractItemView* list = box->view();
        QCoreApplication::processEvents();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCoreApplication::processEvents();
    }
};

void WriteUserSymbols() {
    WriteProfileInt("Symbols", "Number of Symbols", 2);
    WriteProfileString("Symbols", "Symbol1", "#,Outlet");
    WriteProfileString("Symbols", "Symbol2", "@,Switch");
}

std::vector<std::string> BarSymbols(QComboBox* box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemData(i).toString().toStdString());
    return texts;
}

}  // namespace

TEST(CountingSymbolBar, ADocumentsOwnSymbolsJoinTheListWhileItIsOpen) {
    WriteUserSymbols();
    WriteProfileInt("Symbols", "Selected Symbol", 12);  // beyond the list: the first symbol
    NotesDocument first({"Z", "A", "Z", "# <Qty=3>"});
    FrameProgram p(first.path);
    ASSERT_NE(p.doc, nullptr);
    QComboBox* box = p.frame->SymbolBarControls().GetList();
    EXPECT_EQ(BarSymbols(box), (std::vector<std::string>{"#", "@", "A", "Z"}));
    EXPECT_EQ(box->currentIndex(), 0);
    // In the Symbol face the letters show as the characters it draws.
    EXPECT_EQ(box->itemText(2), SymbolFontToUnicode("A"));
    EXPECT_NE(box->itemText(2), "A");

    // A second document drops them before it adds its own.
    p.doc->MarkModified(false);
    p.app.CloseAllDocuments(true);
    DrawingProgram::DeleteClosed();
    NotesDocument second({"Q"});
    p.doc = p.OpenDrawing(second.path.string().c_str());
    ASSERT_NE(p.doc, nullptr);
    EXPECT_EQ(BarSymbols(box), (std::vector<std::string>{"#", "@", "Q"}));
    EXPECT_EQ(GetProfileInt("Symbols", "Number of Symbols", 0), 2);
}

TEST(CountingSymbolBar, AChoiceGoesToALayerWithItsOwnAttributesAndNeverToTheSettings) {
    WriteUserSymbols();
    NotesDocument d;
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    p.frame->ShowControlBar(&p.frame->SymbolsBar(), true);
    FrameProgram::Settle();
    CCountingSymbolBar& bar = p.frame->SymbolBarControls();

    // Page 1's layer keeps its own attributes: the symbol and the colour go there.
    FrameProgram::Pick(bar.GetList(), 1);
    EXPECT_EQ(p.Review(1)->GetStyleAttribute(kAttrSymbol), 1);
    EXPECT_EQ(bar.GetCurrentSymbolText(), "@");
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog& d) {
        static_cast<CColorChooserDlg&>(d).SetColor(0x0000FF);
        return IDOK;
    });
    ASSERT_TRUE(bar.GetColorButton()->isVisible());
    QTest::mouseClick(bar.GetColorButton(), Qt::LeftButton);
    FrameProgram::Settle();
    EXPECT_EQ(p.answerer.dialogs, std::vector<UINT>{CColorChooserDlg::IDD});
    EXPECT_EQ(p.Review(1)->GetColorAttribute(kAttrSymbolColor), 0x0000FF);
    const QImage button = bar.GetColorButton()->grab().toImage();
    const QRgb centre = button.pixel(button.width() / 2, button.height() / 2);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qBlue(centre), 60);

    // Page 2's layer does not: the bar shows the choice, nothing is stored.
    p.doc->UpdatePageInTree(p.doc->GetDocumentModel()->GetPageByIndex(2), TRUE);
    FrameProgram::Settle();
    FrameProgram::Pick(bar.GetList(), 0);
    EXPECT_EQ(bar.GetCurrentSymbolText(), "#");
    p.answerer.AnswerDialog(CColorChooserDlg::IDD, [](CDialog&) { return IDCANCEL; });
    QTest::mouseClick(bar.GetColorButton(), Qt::LeftButton);
    EXPECT_EQ(bar.GetColor(), 0x0000FF);
    EXPECT_EQ(GetProfileString("Symbols", "Selected Symbol", "unset").str(), "unset");
    EXPECT_EQ(GetProfileString("Symbols", "Color", "unset").str(), "unset");

    // Back on page 1 a refresh of the bar reads the layer's choice again.
    p.doc->UpdatePageInTree(p.doc->GetDocumentModel()->GetPageByIndex(1), TRUE);
    p.host->RefreshBar(DocBar::CountingSymbolBar);
    EXPECT_EQ(bar.GetCurrentSymbolText(), "@");
    EXPECT_EQ(bar.GetColor(), 0x0000FF);
}

TEST(PrintScaleBar, TypingAScaleSetsThePagesPrintScaleAndTheListActs) {
    NotesDocument d;
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    p.frame->ShowControlBar(&p.frame->PrintBar(), true);
    FrameProgram::Settle();
    CPrintScaleBar& bar = p.frame->PrintScaleBarControls();
    std::vector<std::pair<double, bool>> applied;
    CPrintScaleBar::ApplyPrintScaleToAllPages() = [&](CTW2Doc1&, double scale, bool selected) {
        applied.emplace_back(scale, selected);
    };
    QLineEdit* edit = bar.GetBox()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "2");
    FrameProgram::Settle();
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    EXPECT_DOUBLE_EQ(data->GetPrintScale(), 2.0);
    EXPECT_EQ(edit->text(), "2");  // the print area laid out does not rewrite the typing
    EXPECT_TRUE(edit->hasFocus());

    FrameProgram::Pick(bar.GetBox(), CPrintScaleBar::kApplyAll);
    FrameProgram::Pick(bar.GetBox(), CPrintScaleBar::kFitSelected);
    EXPECT_EQ(applied, (std::vector<std::pair<double, bool>>{{2.0, false}, {0.0, true}}));
    EXPECT_EQ(edit->text(), "2");
    FrameProgram::Pick(bar.GetBox(), CPrintScaleBar::kHalfScale);
    EXPECT_DOUBLE_EQ(data->GetPrintScale(), 0.5);
    EXPECT_EQ(edit->text(), "0.5");

    // Text that is no number changes nothing and applies "fit to the printer".
    edit->selectAll();
    QTest::keyClicks(edit, "abc");
    EXPECT_DOUBLE_EQ(data->GetPrintScale(), 0.5);
    FrameProgram::Pick(bar.GetBox(), CPrintScaleBar::kApplySelected);
    EXPECT_EQ(applied.back(), (std::pair<double, bool>{0.0, true}));

    // Without the all-pages operation the bar says so.
    CPrintScaleBar::ApplyPrintScaleToAllPages() = nullptr;
    FrameProgram::Pick(bar.GetBox(), CPrintScaleBar::kApplyAll);
    EXPECT_EQ(p.Pane(0), "Applying a print scale to several pages is not available yet.");
}

TEST(FindNextNote, F3WalksTheNotesAcrossPagesAndWrapsToTheTop) {
    NotesDocument d;
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    WriteProfileInt("Search Notes", "With Word", 1);
    WriteProfileString("Search Notes", "Word", "Door");
    auto f3 = [&] {
        p.view->setFocus();
        QTest::keyClick(p.view, Qt::Key_F3);
        FrameProgram::Settle();
    };
    f3();
    EXPECT_EQ(p.CurrentPage(), 1);
    f3();  // the attachment on page 2 is shown selected
    EXPECT_EQ(p.CurrentPage(), 2);
    ASSERT_EQ(AppData(p.doc->GetCurrentPage())->selection.size(), 1u);
    EXPECT_EQ(AppData(p.doc->GetCurrentPage())->selection[0]->GetType(), kAttachment);
    f3();
    EXPECT_EQ(p.CurrentPage(), 4);
    EXPECT_TRUE(AppData(p.doc->GetCurrentPage())->selection.empty());
    f3();  // from the last note back to the top
    EXPECT_EQ(p.CurrentPage(), 1);
    EXPECT_TRUE(p.answerer.messages.empty());

    WriteProfileString("Search Notes", "Word", "window");
    f3();
    ASSERT_EQ(p.answerer.messages.size(), 1u);
    EXPECT_EQ(p.answerer.messages[0].text.str(), "No Annotation was found.");
    EXPECT_EQ(p.CurrentPage(), 1);

    // Ctrl+F asks Find Notes, whose Find Next goes through the same search to the note on page 4.
    p.answerer.messages.clear();
    p.answerer.AnswerDialog(CFindNotesDlg::IDD, [](CDialog& dialog) {
        QTest::mouseClick(dialog.GetDlgItem(CNoteFilterDlg::kThisWord), Qt::LeftButton);
        dialog.SetDlgItemText(CNoteFilterDlg::kWord, "hinge");
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog.GetDlgItem(CFindNotesDlg::kFindNext)),
                          Qt::LeftButton);
        return IDCANCEL;
    });
    p.view->setFocus();
    QTest::keyClick(p.view, Qt::Key_F, Qt::ControlModifier);
    FrameProgram::Settle();
    EXPECT_EQ(p.answerer.dialogs.back(), CFindNotesDlg::IDD);
    EXPECT_TRUE(p.answerer.messages.empty());
    EXPECT_EQ(p.CurrentPage(), 4);
    EXPECT_EQ(GetProfileString("Search Notes", "Word", "").str(), "hinge");
}

TEST(Reports, TheSummaryIsWrittenBesideTheDocumentEscapedAndOpenedInTheBrowser) {
    NotesDocument d;
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    WriteProfileString("OS", "Browser", "/usr/bin/firefox --new-window");
    // The filters dialog comes first; its Create Report with the choices as they stand.
    p.answerer.AnswerDialog(CMarkUpSummaryFiltersDlg::IDD, [](CDialog&) { return IDOK; });
    QAction* item = MenuItem(*p.frame, "&File", 34182);
    ASSERT_NE(item, nullptr);
    item->trigger();
    FrameProgram::Settle();
    const fs::path report = d.folder / "job_MarkUp_Summary.html";
    ASSERT_TRUE(fs::exists(report)) << p.answerer.messages.size();
    // The browser gets the path as its one argument; its own text is never split into a command.
    ASSERT_EQ(p.launcher.events.size(), 1u);
    EXPECT_EQ(p.launcher.events[0], "run /usr/bin/firefox --new-window [" + report.string() + "]");
    const std::string html = zem::testing::ReadFile(report);
    EXPECT_NE(html.find("check the Door &lt;script&gt;x&lt;/script&gt; &amp; co"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(
        zem::testing::Tool("xmllint --html --noout " + zem::testing::Quote(report) + " 2>&1; echo rc=$?"),
        "rc=0\n");

    // Without a browser the desktop's opener takes the file.
    WriteProfileInt("OS", "Use Browser", 0);
    item->trigger();
    EXPECT_EQ(p.launcher.events.back(), "open " + report.string());

    // A report that cannot be written is not opened, and the user learns where it was to go.
    fs::remove(report);
    fs::create_directory(report);
    item->trigger();
    EXPECT_EQ(p.launcher.events.size(), 2u);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_NE(p.answerer.messages.back().text.Find(report.string().c_str()), -1);

    // Cancel in the filters dialog writes nothing.
    fs::remove(report);
    p.answerer.AnswerDialog(CMarkUpSummaryFiltersDlg::IDD, [](CDialog&) { return IDCANCEL; });
    item->trigger();
    EXPECT_FALSE(fs::exists(report));

    // Notes older than the period chosen in the dialog are left out of the report.
    p.answerer.AnswerDialog(CMarkUpSummaryFiltersDlg::IDD, [](CDialog& dialog) {
        QTest::mouseClick(dialog.GetDlgItem(CNoteFilterDlg::kInTheLast), Qt::LeftButton);
        return IDOK;
    });
    item->trigger();
    ASSERT_TRUE(fs::exists(report));
    EXPECT_EQ(zem::testing::ReadFile(report).find("check the Door"), std::string::npos);
    EXPECT_EQ(GetProfileInt("MarkUp Summary Filters", "Since", 0), 1);
}

TEST(Reports, TheWordAndDisciplineFiltersChooseTheNotesOfTheWrittenReport) {
    NotesDocument d;
    const fs::path folder(CPlatformDirs::ProgramFolder().str());
    fs::create_directories(folder);
    zem::testing::WriteFile(folder / "Disciplines.txt",
                            "[Disciplines]\nNumber=3\nDiscipline00=<none>\nDiscipline01=ARCH Architecture\n"
                            "Discipline02=ELEC Electrical\n");
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    const fs::path report = d.folder / "job_MarkUp_Summary.html";
    // The word is matched whatever its case, against the note's author and text and those of its replies;
    // "&" asks for every term, "|" for one.
    struct Case {
        const char* word;
        int discipline;  // list row chosen, -1 for any discipline
        bool first, second;
    } cases[] = {
        {"HINGE", -1, false, true},   {"ann&OK", -1, true, false}, {"bob|cy", -1, true, true},
        {"window", -1, false, false}, {"", 0, true, false},        {"", 1, false, false},
        {"door", 0, true, false},
    };
    for (const Case& c : cases) {
        fs::remove(report);
        p.answerer.AnswerDialog(CMarkUpSummaryFiltersDlg::IDD, [&c](CDialog& dialog) {
            QTest::mouseClick(dialog.GetDlgItem(CNoteFilterDlg::kAnyTime), Qt::LeftButton);
            if (*c.word) {
                QTest::mouseClick(dialog.GetDlgItem(CNoteFilterDlg::kThisWord), Qt::LeftButton);
                dialog.SetDlgItemText(CNoteFilterDlg::kWord, c.word);
            } else {
                QTest::mouseClick(dialog.GetDlgItem(CNoteFilterDlg::kAnyWord), Qt::LeftButton);
            }
            if (c.discipline >= 0) {
                QTest::mouseClick(dialog.GetDlgItem(CNoteFilterDlg::kTheseDisciplines), Qt::LeftButton);
                auto* list = dialog.GetDlgItemAs<QListWidget>(CNoteFilterDlg::kDisciplines);
                list->item(c.discipline)->setSelected(true);
            } else {
                QTest::mouseClick(dialog.GetDlgItem(CNoteFilterDlg::kAnyDiscipline), Qt::LeftButton);
            }
            return IDOK;
        });
        p.answerer.messages.clear();
        QAction* item = MenuItem(*p.frame, "&File", 34182);
        ASSERT_NE(item, nullptr);
        item->trigger();
        FrameProgram::Settle();
        ASSERT_TRUE(fs::exists(report))
            << c.word << " " << c.discipline << " "
            << (p.answerer.messages.empty() ? std::string() : p.answerer.messages[0].text.str());
        const std::string html = zem::testing::ReadFile(report);
        EXPECT_EQ(html.find("Note: N-1, by: Ann::ARCH") != std::string::npos, c.first)
            << c.word << c.discipline;
        EXPECT_EQ(html.find("Note: N-2, by: Cy") != std::string::npos, c.second) << c.word << c.discipline;
        // The layer summaries still count every note.
        EXPECT_NE(html.find("Notes<br>"), std::string::npos);
    }
}

TEST(Reports, CtrlAltPListsThePageSizesAndKeepsAUsersFileOfTheDocumentsName) {
    NotesDocument d;
    zem::testing::WriteFile(d.folder / "job.htm", "the user's own page");
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    std::string shown;
    p.answerer.AnswerDialog(CInformationDlg::IDD, [&](CDialog& dialog) {
        shown = static_cast<CInformationDlg&>(dialog).GetText().str();
        return IDOK;
    });
    p.view->setFocus();
    QTest::keyClick(p.view, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    FrameProgram::Settle();
    const std::string lines =
        "001 -     - 8.00, 6.00\r\n002 -     - 8.00, 6.00\r\n003 -     - 8.00, 6.00\r\n"
        "004 -     - 8.00, 6.00\r\n";
    EXPECT_EQ(shown, lines);
    EXPECT_EQ(zem::testing::ReadFile(d.folder / "job.htm"), "the user's own page");
    const std::string html = zem::testing::ReadFile(d.folder / "job_Page_Sizes.htm");
    EXPECT_NE(html.find("<td bgcolor=\"#ffffff\">\r\n001 -     - 8.00, 6.00\r\n"), std::string::npos);
}

TEST(Reports, RenamedImagesStayWithEveryPageAfterASaveAndAReopen) {
    NotesDocument d;
    zem::testing::WriteFile(d.folder / "sheets/004_E-1.tif", "a file that is not replaced");
    {
        FrameProgram p(d.path);
        ASSERT_NE(p.doc, nullptr);
        p.view->setFocus();
        QTest::keyClick(p.view, Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier);
        FrameProgram::Settle();
        EXPECT_TRUE(p.doc->IsModified());
        ASSERT_EQ(p.answerer.messages.size(), 1u);  // the one page whose name was taken
        EXPECT_NE(p.answerer.messages[0].text.Find("exists already"), -1);
        QTest::keyClick(p.view, Qt::Key_S, Qt::ControlModifier);
        FrameProgram::Settle();
        EXPECT_FALSE(p.doc->IsModified());
    }
    EXPECT_EQ(zem::testing::ReadFile(d.folder / "sheets/004_E-1.tif"), "a file that is not replaced");
    FrameProgram again(d.path);
    ASSERT_NE(again.doc, nullptr);
    std::vector<std::string> images;
    for (CPageIterator it(again.doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next()) {
        images.push_back(page->GetImageFile(false));
        KitFileInfo info;
        EXPECT_EQ(KitGetFileInfo((d.folder / page->GetImageFile(false)).string(), info), KIT_SUCCESS)
            << page->GetImageFile(false);
        again.doc->UpdatePageInTree(page, TRUE);
        FrameProgram::Settle();
        EXPECT_EQ(again.doc->GetCurrentPage(), page);
        EXPECT_NE(AppData(page)->GetImagePointer(), nullptr) << page->GetTitle();
    }
    // Page 2's title holds "/" and "..": its name stays one name in the images' folder. Page 3 shares the
    // image, page 4's name was taken.
    EXPECT_EQ(images, (std::vector<std::string>{"sheets/001_A-101FloorPlan.tif", "sheets/002_S_.._1Roof.tif",
                                                "sheets/002_S_.._1Roof.tif", "sheets/scan3.tif"}));
}

namespace {

// One 400 dpi sheet of 4 by 3 inches.
struct SurveyDocument {
    fs::path path = TestEnvironment::Root() / "survey" / "survey.zemFR";
    SurveyDocument() {
        fs::create_directories(path.parent_path());
        WriteSheet(path.parent_path() / "site.tif", 1600, 1200, 400);
        CDocumentModel model;
        CPageNode* position = nullptr;
        model.CreateRoot()
            ->InsertNewPage(position, kPageKind, "Site", kInsertLastChild)
            ->SetImageFile("site.tif", false);
        EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
};

// The client point of an image pixel in the view.
QPoint ClientOf(CTW2View1* view, int ix, int iy) {
    const PLIX_POINT w = view->ImageToWindow(PLIX_POINT{ix, iy});
    const auto st = view->GetMapState();
    return QPoint(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
}

void Type(CDialog& dialog, int id, const char* text) {
    auto* edit = dialog.GetDlgItemAs<QLineEdit>(id);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST(ExternalCoordinates, RegisteringTwoPointsTurnsTheReadoutIntoSurveyCoordinates) {
    SurveyDocument d;
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    const int before = p.doc->GetCurrentTool();
    QTest::keyClick(p.view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    FrameProgram::Settle();
    CExternalCoordinatesDlg* dialog = CExternalCoordinatesDlg::Current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(p.doc->GetCurrentTool(), 32);

    // Locate A, then a click on the page: the image pixel under it, as a whole number.
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CExternalCoordinatesDlg::kLocateA), Qt::LeftButton);
    FrameProgram::Settle();
    const QPoint at = ClientOf(p.view, 400, 400);
    const CPoint under = p.view->WindowToImage(CPoint(at.x() + std::max(0, p.view->GetMapState().x_off),
                                                      at.y() + std::max(0, p.view->GetMapState().y_off)));
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at);
    FrameProgram::Settle();
    EXPECT_EQ(dialog->GetDlgItemText(CExternalCoordinatesDlg::kImageAX).str(), std::to_string(under.x));
    EXPECT_EQ(dialog->GetDlgItemText(CExternalCoordinatesDlg::kImageAY).str(), std::to_string(under.y));
    EXPECT_NEAR(under.x, 400, 4);
    EXPECT_NEAR(under.y, 400, 4);

    // B two inches east of A, 50 units north-east of it in the survey: a turn of 45 degrees.
    const int ax = under.x, ay = under.y;
    Type(*dialog, CExternalCoordinatesDlg::kImageBX, std::to_string(ax + 800).c_str());
    Type(*dialog, CExternalCoordinatesDlg::kImageBY, std::to_string(ay).c_str());
    const double pi = std::acos(-1.0), turn = pi / 4;
    Type(*dialog, CExternalCoordinatesDlg::kOutsideAX, "5000");
    Type(*dialog, CExternalCoordinatesDlg::kOutsideAY, "2000");
    Type(*dialog, CExternalCoordinatesDlg::kOutsideBX,
         measure::FormatC("%.10f", 5000 + 50 * std::cos(turn)).c_str());
    Type(*dialog, CExternalCoordinatesDlg::kOutsideBY,
         measure::FormatC("%.10f", 2000 + 50 * std::sin(turn)).c_str());
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CExternalCoordinatesDlg::kRegister), Qt::LeftButton);
    FrameProgram::Settle();
    EXPECT_TRUE(p.answerer.messages.empty());
    EXPECT_NEAR(p.doc->GetCurrentPage()->GetScale(), 25.0, 1e-9);
    // The two reference points are marked on the page in the measuring colour while the dialog is open.
    {
        p.view->update();
        FrameProgram::Settle();
        const QImage shot = p.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        auto redAround = [&](QPoint c) {
            int n = 0;
            for (int y = c.y() - 8; y <= c.y() + 8; ++y)
                for (int x = c.x() - 8; x <= c.x() + 8; ++x)
                    if (shot.rect().contains(x, y)) {
                        const QRgb v = shot.pixel(x, y);
                        n += qRed(v) > 200 && qGreen(v) < 90 && qBlue(v) < 90;
                    }
            return n;
        };
        EXPECT_GT(redAround(ClientOf(p.view, ax, ay)), 10);
        EXPECT_GT(redAround(ClientOf(p.view, ax + 800, ay)), 10);
        EXPECT_EQ(redAround(ClientOf(p.view, ax + 400, ay + 300)), 0);
    }

    // The pointer over another pixel: panes 2 and 3 give its survey coordinates.
    const QPoint to = ClientOf(p.view, 1200, 800);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(p.view->mapToGlobal(to)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.view, &move);
    const CPoint pixel = p.view->WindowToImage(CPoint(to.x() + std::max(0, p.view->GetMapState().x_off),
                                                      to.y() + std::max(0, p.view->GetMapState().y_off)));
    const double east = (pixel.x - ax) / 400.0, north = -(pixel.y - ay) / 400.0;
    const double distance = 25 * std::hypot(east, north), angle = std::atan2(north, east) + turn;
    EXPECT_NEAR(std::stod(p.Pane(2)), 5000 + distance * std::cos(angle), 1e-3) << p.Pane(2);
    EXPECT_NEAR(std::stod(p.Pane(3)), 2000 + distance * std::sin(angle), 1e-3) << p.Pane(3);

    // Points on one spot are refused with a message, and the page keeps its scale.
    Type(*dialog, CExternalCoordinatesDlg::kImageBX, std::to_string(ax).c_str());
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CExternalCoordinatesDlg::kRegister), Qt::LeftButton);
    ASSERT_EQ(p.answerer.messages.size(), 1u);
    EXPECT_NE(p.answerer.messages[0].text.Find("same image pixel"), -1);
    EXPECT_NEAR(p.doc->GetCurrentPage()->GetScale(), 25.0, 1e-9);

    // Done gives back the tool that was current before.
    dialog->ClickButton(IDCANCEL);
    FrameProgram::Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CExternalCoordinatesDlg::Current(), nullptr);
    EXPECT_EQ(p.doc->GetCurrentTool(), before);
}

TEST(CountingSymbolProperties, EditingASymbolOpensOnItsRowAndKeepsItsQuantity) {
    WriteUserSymbols();
    NotesDocument d({"@ <Qty=4>"});
    FrameProgram p(d.path);
    ASSERT_NE(p.doc, nullptr);
    CEntity* symbol = nullptr;
    for (const auto& e : p.Review(1)->GetEntities())
        if (e->GetType() == kSymbol) symbol = e.get();
    ASSERT_NE(symbol, nullptr);
    int openedOn = -1;
    p.answerer.AnswerDialog(CCountingSymbolPropertiesDlg::IDD, [&](CDialog& dialog) {
        auto* list = dialog.GetDlgItemAs<QListWidget>(CCountingSymbolPropertiesDlg::kSymbols);
        openedOn = list->currentRow();
        // The user clicks the first description: both lists follow.
        auto* descriptions = dialog.GetDlgItemAs<QListWidget>(CCountingSymbolPropertiesDlg::kDescriptions);
        const QRect r = descriptions->visualItemRect(descriptions->item(0));
        QTest::mouseClick(descriptions->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        EXPECT_EQ(list->currentRow(), 0);
        dialog.SetDlgItemText(CCountingSymbolPropertiesDlg::kSize, "0.5");
        return IDOK;
    });
    p.view->EditEntity(symbol, 0, 0);
    EXPECT_EQ(openedOn, 1);
    auto* text = static_cast<CTextBlock*>(symbol->GetBlock(kTextBlock));
    EXPECT_EQ(text->GetText(), "# <Qty=4>");
    EXPECT_DOUBLE_EQ(text->GetCharHeight(), 0.5);

    // Set Active Symbol on a layer with its own attributes: the layer keeps the choice and the bar shows it.
    p.answerer.AnswerDialog(CCountingSymbolPropertiesDlg::IDD, [&](CDialog& dialog) {
        static_cast<CCountingSymbolPropertiesDlg&>(dialog).SelectRow(1);
        static_cast<CCountingSymbolPropertiesDlg&>(dialog).SetColor(0x00FF00);
        return IDOK;
    });
    p.view->OnCmdMsg(33919, nullptr);
    EXPECT_EQ(p.Review(1)->GetStyleAttribute(kAttrSymbol), 1);
    EXPECT_EQ(p.Review(1)->GetColorAttribute(kAttrSymbolColor), 0x00FF00);
    EXPECT_EQ(p.frame->SymbolBarControls().GetCurrentSymbolText(), "@");
    EXPECT_EQ(p.frame->SymbolBarControls().GetColor(), 0x00FF00);
}
