// Secured sheets and sealed documents in the program's own frame: Create Secure Documents on pages chosen
// in the Document Explorer and saved from the reminder, the sheets shown again from their ".zsd" files;
// Save As "Create Secure Document", a sheet edited outside, and the Authentication toolbar's symbol, step
// and report.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/SampleProgram.h"
#include "model/document/AuthenticationDialogs.h"
#include "model/document/ExternalLauncher.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "platform/base/Profile.h"
#include "platform/kits/TiffWriter.h"

namespace fs = std::filesystem;

namespace {

class Recorder : public IExternalLauncher {
public:
    bool RunProgram(const CString& program, const std::vector<CString>&) override {
        events.push_back("run " + program.str());
        return true;
    }
    bool Open(const CString& path) override {
        events.push_back("open " + path.str());
        return true;
    }
    CString FindProgram(const CString&) override { return CString(); }
    std::vector<std::string> events;
};

CPageNode* PageTitled(CTW2Doc1* doc, const std::string& part) {
    for (CPageIterator it(doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
        if (page->GetTitle().find(part) != std::string::npos) return page;
    return nullptr;
}

// Closes the sample and opens the saved document in its place, with its panes.
void Reopen(SampleProgram& p, const CString& path) {
    p.doc->MarkModified(false);
    p.app.CloseAllDocuments(true);
    DrawingProgram::DeleteClosed();
    p.doc = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(path));
    ASSERT_NE(p.doc, nullptr);
    p.Settle();
    p.tree = dynamic_cast<CTreeViewPages*>(p.doc->GetPageTreeView());
    p.view = dynamic_cast<CTW2View1*>(p.doc->GetFirstView());
    ASSERT_NE(p.tree, nullptr);
}

}  // namespace

TEST(SecureDocument, SelectedSheetsAreSecuredSavedAndShownAgainFromTheirZsdFiles) {
    SampleProgram p;
    ASSERT_NE(p.tree, nullptr);
    p.DoubleClick("Floor Plan");
    const QImage plainFloor = p.view->grab().toImage();
    p.DoubleClick("Elevations");
    const QImage plainElevations = p.view->grab().toImage();
    p.Click("Floor Plan");
    p.Click("Elevations", Qt::ControlModifier);

    p.answerer.AnswerDialog(930, [](CDialog& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(1521), 1);  // "Selected Pages"
        return IDOK;
    });
    CString reminder;
    p.answerer.AnswerDialog(853, [&](CDialog& d) {
        reminder = d.GetDlgItemText(1474);
        return IDOK;  // "SAVE NOW"
    });
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_CREATE_SECURE_DOCUMENTS));
    EXPECT_EQ(reminder,
              "In order to make these\r\nSecure Images accessible,\r\nYOU MUST SAVE THIS DOCUMENT!\r\n\r\n"
              "Do you want to save now?");
    EXPECT_FALSE(p.doc->IsModified());
    for (const char* title : {"Floor Plan", "Elevations"}) {
        const std::string name = PageTitled(p.doc, title)->GetImageFile(false);
        EXPECT_EQ(fs::path(name).extension(), ".zsd") << name;
    }
    EXPECT_EQ(fs::path(PageTitled(p.doc, "Cover Sheet")->GetImageFile(false)).extension(), ".tif");

    const CString path = p.doc->m_strPath;
    Reopen(p, path);
    EXPECT_EQ(fs::path(PageTitled(p.doc, "Floor Plan")->GetImageFile(false)).extension(), ".zsd");
    p.DoubleClick("Floor Plan");
    EXPECT_EQ(p.view->grab().toImage(), plainFloor);
    EXPECT_TRUE(p.doc->MustPrintBanner(p.doc->GetCurrentPage()));  // "Make SIF"/"Banner" is 1 unless set
    p.DoubleClick("Elevations");
    EXPECT_EQ(p.view->grab().toImage(), plainElevations);
}

// The page tree's Security menu is where a user finds Create Secure Documents; its entry secures the chosen
// sheet.
TEST(SecureDocument, TheSecurityMenuOfThePageTreeSecuresTheChosenSheet) {
    SampleProgram p;
    ASSERT_NE(p.tree, nullptr);
    p.Click("Floor Plan");
    bool asked = false;
    p.answerer.AnswerDialog(930, [&](CDialog& d) {
        asked = true;
        EXPECT_EQ(d.IsDlgButtonChecked(1521), 1);  // "Selected Pages"
        return IDOK;
    });
    p.answerer.AnswerDialog(853, [](CDialog&) { return IDOK; });  // "SAVE NOW"
    ASSERT_TRUE(p.ChooseFromContextMenu("Floor Plan", ID_CREATE_SECURE_DOCUMENTS));
    EXPECT_TRUE(asked);
    EXPECT_EQ(fs::path(PageTitled(p.doc, "Floor Plan")->GetImageFile(false)).extension(), ".zsd");
    EXPECT_EQ(fs::path(PageTitled(p.doc, "Elevations")->GetImageFile(false)).extension(), ".tif");
    EXPECT_FALSE(p.doc->IsModified());
    EXPECT_EQ(p.frame->GetCommandText(ID_CREATE_SECURE_DOCUMENTS), "Create Secure Documents");
}

TEST(SecureDocument, ASealedDocumentShowsTheEditedSheetStepsToItAndReportsIt) {
    SampleProgram p;
    ASSERT_NE(p.tree, nullptr);
    Recorder launcher;
    SetExternalLauncher(&launcher);
    WriteProfileInt("OS", "Use Browser", 0);
    const fs::path sealed = fs::path(p.doc->m_strPath.str()).parent_path() / "Sealed.zemFR";

    // Save As "Create Secure Document" (the seventh type), signed with the system signature.
    p.answerer.QueueFileChoice({sealed.c_str(), {6}, true});
    p.answerer.AnswerDialog(881, [](CDialog& dialog) {
        auto& d = static_cast<CSelectSignatureObjectDlg&>(dialog);
        auto* list = d.GetDlgItemAs<QComboBox>(CSelectSignatureObjectDlg::IDC_ENTRIES);
        list->setCurrentIndex(list->count() - 1);
        emit list->activated(list->count() - 1);
        d.SetDlgItemText(CSelectSignatureObjectDlg::IDC_NOTES, "Issued for tender");
        return IDOK;
    });
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_FILE_SAVE_AS));
    ASSERT_TRUE(fs::exists(sealed));
    ASSERT_EQ(p.doc->m_strPath, sealed.c_str());

    // Someone edits the elevations sheet outside the program.
    const std::string sheet = CPageNode::StripPageSuffix(
        p.doc->MapToLocalPath(PageTitled(p.doc, "Elevations")->GetImageFile(false).c_str()).str());
    {
        CKitTiffWriter writer;
        ASSERT_EQ(writer.Open(sheet, CKitTiffWriter::Bilevel, 64, 64, 20, 20), 1);
        std::vector<uint8_t> row(8, 0xF0);
        for (int y = 0; y < 64; ++y) ASSERT_EQ(writer.WriteRow(row.data()), 1);
        ASSERT_EQ(writer.Commit(), 1);
    }
    Reopen(p, sealed.c_str());

    // The toolbar's Show Authentication: the edited sheet's symbol says its file is INVALID.
    if (!p.frame->AuthenticationBar().IsVisible()) p.frame->ExecuteCommand(ID_VIEW_AUTHENTICATION_BAR);
    p.Settle();
    QToolBar* bar = p.frame->AuthenticationBar().GetToolBar();
    ASSERT_NE(bar, nullptr);
    auto* button = bar->findChild<QToolButton*>(QString("btn%1").arg(ID_SHOW_AUTHENTICATION));
    ASSERT_NE(button, nullptr);
    p.frame->UpdateToolbarCommands();
    QTest::mouseClick(button, Qt::LeftButton);
    p.Settle();
    ASSERT_TRUE(p.tree->GetShowAuthentication());
    // The tree's authentication icons: the edited sheet's image is invalid and its data valid (47 + 1), the
    // untouched sheet valid on both counts (44 + 1), the document as a whole invalid (40).
    EXPECT_TRUE(p.ShowsIcon("Elevations", 48));
    EXPECT_TRUE(p.ShowsIcon("Floor Plan", 45));
    EXPECT_FALSE(p.ShowsIcon("Floor Plan", 48));
    EXPECT_TRUE(p.ShowsIcon("SAMPLE PROJECT", 40));

    // Find next INVALID: the edited sheet, then nothing further.
    p.DoubleClick("Cover Sheet");
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_FIND_NEXT_INVALID));
    p.Settle();
    EXPECT_EQ(p.Current(), "A-201 Elevations");
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_FIND_NEXT_INVALID));
    p.Settle();
    EXPECT_EQ(p.Current(), "A-201 Elevations");
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0), "Next invalid page was NOT found!");

    // The report, written beside the document and opened with the desktop.
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_AUTHENTICATION_REPORT));
    const fs::path report = sealed.parent_path() / "Sealed_authentication.html";
    ASSERT_EQ(launcher.events, std::vector<std::string>{"open " + report.string()});
    const std::string text = zem::testing::ReadFile(report);
    EXPECT_NE(text.find("Some portion of this document is <b><font color=#cc0000>INVALID!</font></b>"),
              std::string::npos);
    EXPECT_NE(text.find("<b>Notes:</b>\r\n<br>Issued for tender"), std::string::npos);
    const size_t elevations = text.find("A-201 Elevations");
    ASSERT_NE(elevations, std::string::npos);
    const std::string entry = text.substr(elevations, text.find("<p></p>", elevations) - elevations);
    EXPECT_NE(entry.find(
                  "Data validity:\t<font color=#cc0000>INVALID</font>\t<font color=#009900>VALID</font></b>"),
              std::string::npos)
        << entry;
    SetExternalLauncher(nullptr);
}

// While Show Authentication reads the sheets, a progress bar lies over the status bar's second pane and
// fills as the pages are checked; it is gone when the symbols show.
TEST(SecureDocument, AuthenticationShowsItsProgressOverTheSecondStatusPane) {
    SampleProgram p;
    ASSERT_NE(p.tree, nullptr);
    const fs::path sealed = fs::path(p.doc->m_strPath.str()).parent_path() / "Sealed.zemFR";
    p.answerer.QueueFileChoice({sealed.c_str(), {6}, true});
    p.answerer.AnswerDialog(881, [](CDialog& dialog) {
        auto* list = dialog.GetDlgItemAs<QComboBox>(CSelectSignatureObjectDlg::IDC_ENTRIES);
        list->setCurrentIndex(list->count() - 1);
        emit list->activated(list->count() - 1);
        return IDOK;
    });
    ASSERT_TRUE(p.frame->ExecuteCommand(ID_FILE_SAVE_AS));
    Reopen(p, sealed.c_str());

    // What the user sees of the bar at each step: its value, where it lies, and how much of it is filled
    // (pixels of its middle row that differ from the empty bar).
    struct Step {
        int value;
        QRect where;
        int filled;
    };
    std::vector<Step> steps;
    QImage empty;
    QLabel* pane = p.frame->GetStatusBarActive().GetPaneLabel(1);
    ASSERT_NE(pane, nullptr);
    struct Watcher : QObject {
        std::function<void(QProgressBar*)> shown;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* bar = qobject_cast<QProgressBar*>(o);
            if (e->type() == QEvent::Show && bar && bar->objectName() == "authenticationProgress") shown(bar);
            return false;
        }
    } watcher;
    watcher.shown = [&](QProgressBar* bar) {
        bar->setValue(0);
        empty = bar->grab().toImage();
        QObject::connect(bar, &QProgressBar::valueChanged, [&, bar](int value) {
            const QImage now = bar->grab().toImage();
            int filled = 0;
            for (int x = 0; x < now.width() && now.size() == empty.size(); ++x)
                filled += now.pixel(x, now.height() / 2) != empty.pixel(x, now.height() / 2);
            steps.push_back({value, bar->geometry(), filled});
        });
    };
    qApp->installEventFilter(&watcher);
    if (!p.frame->AuthenticationBar().IsVisible()) p.frame->ExecuteCommand(ID_VIEW_AUTHENTICATION_BAR);
    p.Settle();
    QToolBar* toolbar = p.frame->AuthenticationBar().GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    auto* button = toolbar->findChild<QToolButton*>(QString("btn%1").arg(ID_SHOW_AUTHENTICATION));
    ASSERT_NE(button, nullptr);
    p.frame->UpdateToolbarCommands();
    QTest::mouseClick(button, Qt::LeftButton);
    p.Settle();
    qApp->removeEventFilter(&watcher);

    ASSERT_TRUE(p.tree->GetShowAuthentication());
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.back().value, 100);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].value);
        EXPECT_EQ(steps[i].where, pane->geometry());
        if (i > 0) {
            EXPECT_GT(steps[i].value, steps[i - 1].value);
            EXPECT_GT(steps[i].filled, steps[i - 1].filled);
        }
    }
    EXPECT_GT(steps.back().filled, steps.back().where.width() * 3 / 4) << "the bar is full at the end";
    EXPECT_EQ(
        p.frame->GetStatusBarActive().GetStatusBar()->findChild<QProgressBar*>("authenticationProgress"),
        nullptr);
}
