// The utility dialogs through their controls: destination directory, choose map, quantity, organize scales
// and the font face lists.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/UtilityDialogs.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// Collects the row texts from top to bottom, so a comparison checks order as well as content; an
// empty list gives an empty vector.
std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Scale buttons held the way the settings hold them: by position, swapped pairwise.
class ScaleButtons : public IScaleButtonStore {
public:
    explicit ScaleButtons(std::vector<std::string> titles) : titles(std::move(titles)) {}
    int GetScaleButtonCount() const override { return int(titles.size()); }
    CString GetScaleButtonTitle(int i) const override { return titles.at(size_t(i)).c_str(); }
    void SwapScaleButtons(int a, int b) override {
        // The request is recorded before the range check, so swaps also shows requests that change
        // nothing. The empty list test relies on that.
        swaps.emplace_back(a, b);
        if (a < 0 || b < 0 || a >= GetScaleButtonCount() || b >= GetScaleButtonCount()) return;
        std::swap(titles[size_t(a)], titles[size_t(b)]);
    }
    std::vector<std::string> titles;
    std::vector<std::pair<int, int>> swaps;
};

}  // namespace

TEST(DestinationDirectoryDlg, BrowseFillsTheEditAndOkHandsBackWhatTheEditHolds) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CDestinationDirectoryDlg dlg("/home/ann/unpacked");
    dlg.m_strMessage = "Choose where the zipped document is unpacked.";
    dlg.EnsureInitialized();
    EXPECT_EQ(dlg.windowTitle(), "Destination Directory");
    EXPECT_EQ(dlg.GetDlgItemText(CDestinationDirectoryDlg::kMessage).str(),
              "Choose where the zipped document is unpacked.");
    EXPECT_EQ(dlg.GetDlgItemText(CDestinationDirectoryDlg::kDirectory).str(), "/home/ann/unpacked");

    // No file answer is queued yet, and the test treats that as a browser the user cancelled.
    dlg.ClickButton(CDestinationDirectoryDlg::kBrowse);  // cancelled browser: unchanged
    EXPECT_EQ(dlg.GetDlgItemText(CDestinationDirectoryDlg::kDirectory).str(), "/home/ann/unpacked");
    // The queued path is what the next click on Browse receives.
    answerer.QueueFileAnswer("/srv/drawings/site 4");
    dlg.ClickButton(CDestinationDirectoryDlg::kBrowse);
    // Browse changes only the edit and keeps the dialog open; m_strDirectory is checked after OK.
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(dlg.GetDlgItemText(CDestinationDirectoryDlg::kDirectory).str(), "/srv/drawings/site 4");
    dlg.ClickButton(IDOK);
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_strDirectory.str(), "/srv/drawings/site 4");

    // Typed by hand, the edit wins too; Cancel keeps the caller's value.
    CDestinationDirectoryDlg typed("/tmp/a");
    typed.EnsureInitialized();
    typed.SetDlgItemText(CDestinationDirectoryDlg::kDirectory, "/tmp/b");
    typed.ClickButton(IDCANCEL);
    EXPECT_EQ(typed.GetResult(), IDCANCEL);
    // The edit held "/tmp/b" when Cancel was clicked, so the old value shows that the edit was not
    // copied back.
    EXPECT_EQ(typed.m_strDirectory.str(), "/tmp/a");
}

TEST(ChooseMapDlg, ListsTheCandidatePagesAndMakesTheChosenOneCurrent) {
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    std::vector<CPageNode*> pages;
    // The indices in pages match the document positions used below: 0 is "Cover", 1 the untitled
    // page, 2 "Level 1" and 3 "Level 2". The root is not among them.
    for (const char* title : {"Cover", "", "Level 1", "Level 2"}) {
        CPageNode* at = nullptr;
        root->InsertNewPage(at, 0, title, kInsertLastChild);
        // An ASSERT rather than an EXPECT, because the later checks compare against these
        // pointers.
        ASSERT_NE(at, nullptr);
        pages.push_back(at);
    }
    std::vector<CPageNode*> chosen;
    bool ownerCleared = false;
    // QPointer turns null when the dialog is deleted, so the test can check the deletion without
    // touching a dangling pointer.
    QPointer<CChooseMapDlg> dlg = new CChooseMapDlg(&doc);
    // Both callbacks capture locals by reference, so chosen and ownerCleared have to outlive the
    // dialog.
    dlg->m_selectPage = [&](CPageNode* p) { chosen.push_back(p); };
    dlg->m_onDestroyed = [&] { ownerCleared = true; };
    ASSERT_TRUE(dlg->CreateModeless());
    EXPECT_EQ(dlg->windowTitle(), "Choose Map");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. On a screen 800 wide
    // starting at 0, right() is 799 and the window ends at 750, a margin of 50.
    EXPECT_EQ(dlg->x(), screen.right() + 1 - dlg->width() - 50);
    EXPECT_EQ(dlg->y(), screen.y() + 50);

    // Positions are 0-based; an untitled page shows an empty line and still selects its page; a position
    // the document does not have is not listed.
    dlg->FillPageList({1, 2, 3, 9});
    auto* list = dlg->GetDlgItemAs<QListWidget>(CChooseMapDlg::kPages);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"", "Level 1", "Level 2"}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(dlg->GetSelectedPage(), pages[1]);

    // A double click selects the page and leaves the dialog open.
    QCoreApplication::processEvents();
    const QRect cell = list->visualItemRect(list->item(2));
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // Row 2 stands for position 3. Exactly one entry also shows that the single click before the
    // double click chose nothing.
    EXPECT_EQ(chosen, std::vector<CPageNode*>{pages[3]});
    EXPECT_FALSE(dlg->HasEnded());

    // Refilled for another tool use, then Select: the page becomes current and the window goes away.
    dlg->FillPageList({0, 1});
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Cover", ""}));
    list->setCurrentRow(1);
    dlg->ClickButton(IDOK);
    EXPECT_EQ(chosen.back(), pages[1]);
    // Checked before the deferred deletion is flushed, so the owner must have been told by the
    // time the dialog closes, not only when its memory goes.
    EXPECT_TRUE(ownerCleared);
    // No event loop is running that would carry out a deferred deletion, so it is flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());

    // Cancel (Esc) changes nothing and also frees the window.
    chosen.clear();
    // Reset, so that the checks below speak for the second dialog alone.
    ownerCleared = false;
    dlg = new CChooseMapDlg(&doc);
    dlg->m_selectPage = [&](CPageNode* p) { chosen.push_back(p); };
    dlg->m_onDestroyed = [&] { ownerCleared = true; };
    ASSERT_TRUE(dlg->CreateModeless());
    dlg->FillPageList({0});
    QTest::keyClick(dlg.data(), Qt::Key_Escape);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(ownerCleared);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
}

TEST(QuantityDlg, TheArrowsStepWithinOneToTenThousandAndOkRefusesOtherNumbers) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    struct Case {
        const char* typed;
        int upClicks, downClicks;
        const char* shown;
    };
    // The cases cover plain steps (1 up twice is 3, 50 up is 51), the two limits, where a further
    // step changes nothing, and text that is no number: "abc" steps up to 2, as if from 1.
    for (const Case c : {Case{"1", 2, 0, "3"}, Case{"10000", 1, 0, "10000"}, Case{"1", 0, 1, "1"},
                         Case{"50", 1, 0, "51"}, Case{"abc", 1, 0, "2"}}) {
        // A new dialog for each case, so each one starts from the default of 1.
        CQuantityDlg dlg;
        dlg.EnsureInitialized();
        EXPECT_EQ(dlg.GetDlgItemText(CQuantityDlg::kText).str(), "Enter the item quantity.");
        EXPECT_EQ(dlg.GetDlgItemText(CQuantityDlg::kEdit).str(), "1");
        dlg.SetDlgItemText(CQuantityDlg::kEdit, c.typed);
        for (int i = 0; i < c.upClicks; ++i)
            QTest::mouseClick(dlg.GetDlgItem(CQuantityDlg::kSpinUp), Qt::LeftButton);
        for (int i = 0; i < c.downClicks; ++i)
            QTest::mouseClick(dlg.GetDlgItem(CQuantityDlg::kSpinDown), Qt::LeftButton);
        EXPECT_EQ(dlg.GetDlgItemText(CQuantityDlg::kEdit).str(), c.shown) << c.typed;
        dlg.ClickButton(IDOK);
        EXPECT_EQ(dlg.GetResult(), IDOK);
        EXPECT_EQ(dlg.m_nQuantity, std::stoi(c.shown));
    }

    // The arrow keys in the edit step too; numbers outside the range are refused on OK.
    CQuantityDlg dlg;
    dlg.EnsureInitialized();
    // Starting at 1, the keys lead through 2 and 3 back to 2.
    QTest::keyClick(dlg.GetDlgItem(CQuantityDlg::kEdit), Qt::Key_Up);
    QTest::keyClick(dlg.GetDlgItem(CQuantityDlg::kEdit), Qt::Key_Up);
    QTest::keyClick(dlg.GetDlgItem(CQuantityDlg::kEdit), Qt::Key_Down);
    EXPECT_EQ(dlg.GetDlgItemText(CQuantityDlg::kEdit).str(), "2");
    // 0 and 10001 lie just outside the limits; the others are a negative number, a fraction and an
    // empty edit.
    for (const char* bad : {"0", "10001", "-3", "2.5", ""}) {
        dlg.SetDlgItemText(CQuantityDlg::kEdit, bad);
        dlg.ClickButton(IDOK);
        EXPECT_FALSE(dlg.HasEnded()) << bad;
        // Stops the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(answerer.messages.empty());
        EXPECT_EQ(answerer.messages.back().text.str(), "Please enter an integer between 1 and 10000.");
    }
    // No OK has been accepted in this dialog, so the expected 2 is the value the arrow keys left.
    EXPECT_EQ(dlg.m_nQuantity, 2) << "a refused OK keeps the last good quantity";
}

TEST(OrganizeScalesDlg, MovesSwapNeighboursAndMovingPastAnEndRotatesTheList) {
    struct Case {
        int selected;
        int button;
        std::vector<std::string> order;
        int selectedAfter;
    };
    const int up = COrganizeScalesDlg::kMoveUp, down = COrganizeScalesDlg::kMoveDown;
    // The store only swaps pairs, so a rotation has to be built from swaps. For example (0,1),
    // (1,2), (2,3) turn ABCD into BACD, BCAD and BCDA, which is the first case: A goes up from row
    // 0 and ends selected in row 3.
    for (const Case& c : {Case{0, up, {"B", "C", "D", "A"}, 3}, Case{3, down, {"D", "A", "B", "C"}, 0},
                          Case{2, up, {"A", "C", "B", "D"}, 1}, Case{1, down, {"A", "C", "B", "D"}, 2}}) {
        ScaleButtons store({"A", "B", "C", "D"});
        COrganizeScalesDlg dlg(store);
        dlg.EnsureInitialized();
        EXPECT_EQ(dlg.windowTitle(), "Organize Scales");
        auto* list = dlg.GetDlgItemAs<QListWidget>(COrganizeScalesDlg::kScales);
        EXPECT_EQ(Texts(list), (std::vector<std::string>{"A", "B", "C", "D"}));
        EXPECT_EQ(list->currentRow(), 0);
        list->setCurrentRow(c.selected);
        dlg.ClickButton(c.button);
        // Checked before OK is clicked, so the move itself must have written to the store.
        EXPECT_EQ(store.titles, c.order) << "stored at once";
        EXPECT_EQ(Texts(list), c.order) << "the list shows the stored order";
        EXPECT_EQ(list->currentRow(), c.selectedAfter);
        // The item data must equal the row after the move, so items may not carry their old
        // positions along.
        EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toInt(), c.selectedAfter);
        EXPECT_FALSE(dlg.HasEnded());
        dlg.ClickButton(IDOK);
        EXPECT_EQ(dlg.GetResult(), IDOK);
        EXPECT_EQ(store.titles, c.order) << "Done keeps every move";
    }

    // With no buttons neither move asks for a swap.
    ScaleButtons empty({});
    COrganizeScalesDlg dlg(empty);
    dlg.EnsureInitialized();
    dlg.ClickButton(up);
    dlg.ClickButton(down);
    // The store records even requests out of range, so an empty record proves that none was made.
    EXPECT_TRUE(empty.swaps.empty());
    EXPECT_EQ(dlg.GetDlgItemAs<QListWidget>(COrganizeScalesDlg::kScales)->count(), 0);
}

TEST(FontFaceLists, EachFaceIsListedOnceWhateverItsCase) {
    QListWidget list;
    QComboBox combo;
    // Holds repeats in other cases and one exact repeat; the first spelling is the one kept.
    // "DejaVu Sans Mono" begins with another face's name, so matching by prefix would wrongly drop
    // it.
    const std::vector<const char*> reported = {"DejaVu Sans",      "Courier", "dejavu sans",
                                               "DejaVu Sans Mono", "COURIER", "DejaVu Sans"};
    for (const char* face : reported) {
        // A duplicate returns 1 as well, since 0 would end the enumeration early.
        EXPECT_EQ(AddFontFaceToListBox(face, &list), 1) << "the enumeration goes on";
        EXPECT_EQ(AddFontFaceToComboBox(face, &combo), 1);
    }
    const std::vector<std::string> once = {"DejaVu Sans", "Courier", "DejaVu Sans Mono"};
    EXPECT_EQ(Texts(&list), once);
    std::vector<std::string> comboTexts;
    for (int i = 0; i < combo.count(); ++i) comboTexts.push_back(combo.itemText(i).toStdString());
    EXPECT_EQ(comboTexts, once);

    // Over the installed faces: none twice, and a callback that returns 0 stops the enumeration.
    QListWidget installed;
    EnumFontFaces([&](const CString& face) { return AddFontFaceToListBox(face, &installed); });
    std::vector<std::string> faces = Texts(&installed);
    for (auto& f : faces)
        for (auto& ch : f) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // adjacent_find compares neighbours only, so equal names must first be sorted together.
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end());
    int calls = 0;
    EnumFontFaces([&](const CString&) { return ++calls, 0; });
    // At most one call and not exactly one, since a machine without fonts makes none.
    EXPECT_LE(calls, 1);
}
