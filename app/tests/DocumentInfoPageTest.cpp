// Edit > Document Information on the sample document: the page shows the document's file and its opening
// values, and what the user types there is saved with the document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>

#include "app/tests/SampleProgram.h"
#include "app/windows/EditDocInfo.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "platform/ui/PropertySheet.h"

namespace {

struct Shown {
    CString fileName, modified, title;
    int initialPage = -1;
};

// Opens the page through the Edit menu, lets `edit` type into it and leaves the sheet with OK.
Shown RunPage(SampleProgram& p, const std::function<void(CEditDocInfo&)>& edit) {
    Shown seen;
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        auto& sheet = static_cast<CPropertySheet&>(d);
        auto* page = dynamic_cast<CEditDocInfo*>(sheet.GetActivePage());
        if (!page) return IDCANCEL;
        seen.fileName = page->GetDlgItemText(CEditDocInfo::kFileName);
        seen.modified = page->GetDlgItemText(CEditDocInfo::kModified);
        seen.title = page->GetDlgItemText(CEditDocInfo::kTitle);
        seen.initialPage = page->GetDlgItemInt(CEditDocInfo::kInitialPage);
        edit(*page);
        return IDOK;
    });
    QAction* item = MenuItem(*p.frame, "&Edit", 33996);
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    p.Settle();
    return seen;
}

void Retype(QWidget* edit, const char* text) {
    auto* line = static_cast<QLineEdit*>(edit);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
}

}  // namespace

TEST(DocumentInfoPage, TypedTitleInitialPageAndViewAreSavedAndOutOfRangePagesBecomeOne) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    const int pages = p.doc->GetDocumentModel()->GetPageCount();
    ASSERT_GE(pages, 3);
    const int before = p.doc->GetDocumentModel()->GetInitialPage();
    Shown seen = RunPage(p, [&](CEditDocInfo& page) {
        Retype(page.GetDlgItem(CEditDocInfo::kTitle), "Bridge & Tower");
        Retype(page.GetDlgItem(CEditDocInfo::kInitialPage), "3");
        QTest::mouseClick(page.GetDlgItem(CEditDocInfo::kVerticalFit), Qt::LeftButton);
    });
    EXPECT_EQ(seen.fileName, p.doc->GetPathName());
    EXPECT_EQ(seen.initialPage, before);
    EXPECT_TRUE(p.doc->IsModified());
    ASSERT_TRUE(p.doc->OnFileSave());

    CDocumentModel saved;
    ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    EXPECT_EQ(saved.GetTitle(), "Bridge & Tower");
    EXPECT_EQ(saved.GetInitialPage(), 3);
    EXPECT_EQ(saved.GetZoomState(), 2);

    // 0, a negative number and one past the last page are all stored as page 1.
    for (const std::string& typed : std::vector<std::string>{"0", "-4", std::to_string(pages + 1)}) {
        RunPage(p, [&](CEditDocInfo& page) {
            Retype(page.GetDlgItem(CEditDocInfo::kInitialPage), typed.c_str());
        });
        EXPECT_EQ(p.doc->GetDocumentModel()->GetInitialPage(), 1) << typed;
    }
}

TEST(DocumentInfoPage, ANeverSavedDocumentSaysSoAndAnUntouchedPageChangesNothing) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    p.doc->m_strFileTime.Empty();
    p.doc->MarkModified(false);
    Shown seen = RunPage(p, [&](CEditDocInfo& page) {
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&page, &move);
        EXPECT_TRUE(page.IsChanged());
    });
    EXPECT_EQ(seen.modified, "Never Saved...");
    EXPECT_FALSE(p.doc->IsModified());
}

// After a later save, "Modified:" shows the time of that save, not the time of the first one.
TEST(DocumentInfoPage, ModifiedTellsTheTimeOfTheLastSave) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    const std::string file = p.doc->GetPathName().str();
    auto fileTime = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        char text[64] = {};
        const time_t t = st.st_mtime;
        return std::string(ctime_r(&t, text) ? text : "");
    };
    p.doc->MarkModified(true);
    ASSERT_TRUE(p.doc->OnFileSave());
    const std::string first = fileTime();
    EXPECT_EQ(RunPage(p, [](CEditDocInfo&) {}).modified.str(), first);
    QTest::qWait(1100);  // the shown time counts seconds
    p.doc->MarkModified(true);
    ASSERT_TRUE(p.doc->OnFileSave());
    const std::string second = fileTime();
    ASSERT_NE(second, first);
    EXPECT_EQ(RunPage(p, [](CEditDocInfo&) {}).modified.str(), second);
}
