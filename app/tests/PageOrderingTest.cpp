// Ordering the bookmarked pages of a plan-ordering document through the ordering menu: the addresses that
// reach the browser are read back with Python's own query parser, and the program closes only when the
// browser took the order.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/frame/DesktopLauncher.h"
#include "app/tests/SampleProgram.h"
#include "pages/OrderPagesInfoDlg.h"
#include "platform/base/Profile.h"
#include "tools/SampleDocument.h"

namespace fs = std::filesystem;

namespace {

class RecordingLauncher : public IDesktopLauncher {
public:
    bool OpenUrl(const CString& url) override {
        opened.push_back(url.str());
        return fail < 0 || static_cast<int>(opened.size()) <= fail;
    }
    bool RunProgram(const CStringArray&) override { return false; }
    std::vector<std::string> opened;
    int fail = -1;  // the number of addresses taken before the browser fails; -1: never fails
};

// The frame's host, except that commands posted to the frame are only recorded (the exit would end the test).
class OrderHost : public CFrameDocumentHost {
public:
    using CFrameDocumentHost::CFrameDocumentHost;
    void PostFrameCommand(UINT id) override { posted.push_back(id); }
    std::vector<UINT> posted;
};

using Query = std::map<std::string, std::string>;

// Each address's query as Python's urllib.parse reads it (every key once).
std::vector<Query> ParseQueries(const std::vector<std::string>& urls) {
    const fs::path in = zem::testing::TestEnvironment::Root() / "urls.txt";
    std::ofstream(in) << [&] {
        std::string all;
        for (const std::string& u : urls) all += u + "\n";
        return all;
    }();
    const std::string command =
        "python3 -c \"import sys, urllib.parse\n"
        "for line in open(sys.argv[1]).read().splitlines():\n"
        "    q = urllib.parse.parse_qs(urllib.parse.urlsplit(line).query, keep_blank_values=True, "
        "strict_parsing=True)\n"
        "    print('\\x1e'.join(k + '\\x1f' + v[0] for k, v in q.items() if len(v) == 1))\" " +
        in.string();
    std::vector<Query> out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
    ::pclose(p);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        Query q;
        size_t a = 0;
        while (a <= line.size()) {
            size_t b = line.find('\x1e', a);
            if (b == std::string::npos) b = line.size();
            const std::string pair = line.substr(a, b - a);
            if (const size_t sep = pair.find('\x1f'); sep != std::string::npos)
                q[pair.substr(0, sep)] = pair.substr(sep + 1);
            a = b + 1;
        }
        out.push_back(q);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

struct Ordering : SampleProgram {
    OrderHost orders{*frame};
    RecordingLauncher launcher;
    int pauses = 0;
    std::function<void(int)> pause = CTW2Doc1::OrderRequestPause();
    Ordering() {
        SetDocumentHost(&orders);
        frame->SetDesktopLauncher(&launcher);
        CTW2Doc1::OrderRequestPause() = [this](int ms) {
            EXPECT_EQ(ms, 2000);
            ++pauses;
        };
        if (!doc) return;
        doc->m_bOrdering = TRUE;
        doc->m_strOrderAddress = "https://plans.example/order.asp";
        doc->m_strOrderJob = "J&1 #2";
        doc->m_strOrderUser = "Ann Lee";
        doc->m_strOrderPassword = "p&w=d #x?";
        orders.ShowOrderMenu();
        Settle();
    }
    ~Ordering() {
        CTW2Doc1::OrderRequestPause() = pause;
        frame->SetDesktopLauncher(nullptr);
        SetDocumentHost(&host);
    }
    void Choose(UINT id) {
        QAction* item = MenuItem(*frame, "&File", id);
        ASSERT_NE(item, nullptr) << id;
        item->trigger();
        Settle();
    }
    void Show(int page) { doc->SetCurrentPage(doc->GetDocumentModel()->GetPageByIndex(page)); }
};

}  // namespace

TEST(PageOrdering, TheCartGoesToTheBrowserWithEveryValueIntactAndTheProgramThenCloses) {
    Ordering p;
    ASSERT_NE(p.doc, nullptr);
    ASSERT_GE(p.doc->GetDocumentModel()->GetPageCount(), 3);
    p.doc->m_strOrderPagePrefix = "A&";
    p.Show(1);
    p.Choose(34065);
    p.Show(3);
    p.Choose(34065);
    // Page 2 was ordered before and is no longer in the cart.
    AppData(p.doc->GetDocumentModel()->GetPageByIndex(2))->orderMarked = 1;

    p.Choose(34070);
    ASSERT_EQ(p.launcher.opened.size(), 1u);
    const std::vector<Query> q = ParseQueries(p.launcher.opened);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].at("Job"), "J&1 #2");
    EXPECT_EQ(q[0].at("User"), "Ann Lee");
    EXPECT_EQ(q[0].at("Pass"), "p&w=d #x?");
    EXPECT_EQ(q[0].at("Doc"), "Sample.zemFR");
    EXPECT_EQ(q[0].at("SysID").size(), 8u);
    EXPECT_EQ(q[0].at("Complete"), "1");
    EXPECT_EQ(q[0].at("Pages"), "A&1,-A&2,A&3");
    EXPECT_EQ(p.launcher.opened[0].rfind("https://plans.example/order.asp?Job=", 0), 0u);
    EXPECT_EQ(p.orders.posted, std::vector<UINT>{57665});
    EXPECT_FALSE(p.doc->m_bOrdering);
}

TEST(PageOrdering, ALongCartIsSentInPartsAndABrowserFailureKeepsTheProgramOpen) {
    Ordering p;
    ASSERT_NE(p.doc, nullptr);
    const int pages = p.doc->GetDocumentModel()->GetPageCount();
    p.doc->m_strOrderPagePrefix = std::string(60, 'P').c_str();
    p.Choose(34067);  // the whole document into the cart
    p.Choose(34070);
    const std::vector<Query> q = ParseQueries(p.launcher.opened);
    ASSERT_GE(q.size(), 2u);
    std::string all;
    for (size_t i = 0; i < q.size(); ++i) {
        EXPECT_EQ(q[i].at("Complete"), i + 1 == q.size() ? "1" : "0") << i;
        EXPECT_NE(q[i].at("Pages").front(), ',') << i;
        all += (all.empty() ? "" : ",") + q[i].at("Pages");
    }
    std::string expected;
    for (int k = 1; k <= pages; ++k)
        expected += (k > 1 ? "," : "") + std::string(60, 'P') + std::to_string(k);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(p.pauses, static_cast<int>(q.size()) - 1);

    // The browser takes the first part and then fails: nothing closes and the user is told.
    p.doc->m_bOrdering = TRUE;
    p.orders.posted.clear();
    p.launcher.opened.clear();
    p.launcher.fail = 1;
    p.answerer.messages.clear();
    p.Choose(34070);
    EXPECT_EQ(p.launcher.opened.size(), 2u);
    EXPECT_TRUE(p.orders.posted.empty());
    EXPECT_TRUE(p.doc->m_bOrdering);
    ASSERT_EQ(p.answerer.messages.size(), 1u);
    EXPECT_NE(p.answerer.messages[0].text.Find("has not been sent"), -1);

    // An empty cart, and an ordering address that is no web address: it is never handed on.
    p.launcher.fail = -1;
    p.launcher.opened.clear();
    p.Choose(34068);
    p.Choose(34070);
    ASSERT_EQ(p.launcher.opened.size(), 1u);
    EXPECT_EQ(ParseQueries(p.launcher.opened)[0].at("Pages"), "0");
    // An order for the whole document names no pages, whatever the cart holds.
    p.doc->m_bOrdering = TRUE;
    p.doc->m_bOrderWholeDocument = TRUE;
    p.launcher.opened.clear();
    p.Choose(34067);
    p.Choose(34070);
    ASSERT_EQ(p.launcher.opened.size(), 1u);
    EXPECT_EQ(ParseQueries(p.launcher.opened)[0].at("Pages"), "0");
    EXPECT_EQ(ParseQueries(p.launcher.opened)[0].at("Complete"), "1");
    p.doc->m_bOrdering = TRUE;
    p.launcher.opened.clear();
    p.doc->m_strOrderAddress = "/usr/bin/xterm";
    p.Choose(34070);
    EXPECT_TRUE(p.launcher.opened.empty());
    EXPECT_TRUE(p.doc->m_bOrdering);
}

// Opening an ordering pointer file introduces the shopping cart once; "Don't show this message again."
// keeps it away on the next opening, and the pointer file's account goes out with the order.
TEST(PageOrdering, OpeningAnOrderingDocumentExplainsTheCartUntilTheUserTicksItAway) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    WriteProfileInt("ZemMessage", "ZemPlans Introduction", 0);
    const fs::path folder = zem::testing::TestEnvironment::Root() / "plans";
    std::string error;
    ASSERT_TRUE(MakeSampleDocument((folder / "Plans.zemFR").string(), {20}, error)) << error;
    const fs::path pointer = folder / "order.zemFR";
    std::ofstream(pointer, std::ios::binary)
        << "ZEMPT Plans.zemFR\r\nZEMPLANS~NULL~J 7~Ann Lee~s&cret #1~BOOKMARK~2\r\n"
           "ADDRESS~https://plans.example/order.asp~";

    struct Seen {
        int shown = 0;
        std::vector<std::string> texts;
        int pictures = 0;
    } seen;
    bool tick = false;
    p.answerer.AnswerDialog(COrderPagesInfoDlg::IDD, [&](CDialog& d) {
        ++seen.shown;
        EXPECT_EQ(d.windowTitle(), "Order Pages Information");
        d.show();
        QCoreApplication::processEvents();
        for (QLabel* label : d.findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) seen.texts.push_back(label->text().toStdString());
            if (!label->pixmap().isNull() && label->isVisible()) ++seen.pictures;
        }
        auto* box = qobject_cast<QCheckBox*>(d.GetDlgItem(COrderPagesInfoDlg::kDontShowAgain));
        EXPECT_NE(box, nullptr);
        EXPECT_TRUE(d.findChildren<QPushButton*>().size() == 1);
        if (box && tick) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            EXPECT_TRUE(box->isChecked());
        }
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_TRUE(d.HasEnded());
        return IDOK;
    });
    auto open = [&] {
        auto* doc = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(pointer.string().c_str()));
        p.Settle();
        return doc;
    };

    CTW2Doc1* plans = open();
    ASSERT_NE(plans, nullptr);
    EXPECT_TRUE(plans->m_bOrdering);
    EXPECT_EQ(seen.shown, 1);
    for (const char* line : {"This document contains low resolution preview images.",
                             "When you have bookmarked all of the pages you want to order",
                             "to the left of the page icon in the Document explorer."})
        EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), line), seen.texts.end()) << line;
    EXPECT_EQ(seen.pictures, 5);  // two menu items, the check box and a page before and after bookmarking
    EXPECT_EQ(GetProfileInt("ZemMessage", "ZemPlans Introduction", -1), 0);

    // OK with the box left empty: the user sees it again next time; ticked with the space bar: never again.
    plans->MarkModified(false);
    plans->OnCloseDocument();
    p.Settle();
    tick = true;
    plans = open();
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(seen.shown, 2);
    EXPECT_EQ(GetProfileInt("ZemMessage", "ZemPlans Introduction", 0), 1);
    plans->MarkModified(false);
    plans->OnCloseDocument();
    p.Settle();
    plans = open();
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(seen.shown, 2);

    // The cart the pointer file filled goes out with the pointer file's account.
    OrderHost orders{*p.frame};
    RecordingLauncher launcher;
    SetDocumentHost(&orders);
    p.frame->SetDesktopLauncher(&launcher);
    plans->OnOrderBookmarkedPages();
    p.frame->SetDesktopLauncher(nullptr);
    SetDocumentHost(&p.host);
    const std::vector<Query> q = ParseQueries(launcher.opened);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].at("Job"), "J 7");
    EXPECT_EQ(q[0].at("User"), "Ann Lee");
    EXPECT_EQ(q[0].at("Pass"), "s&cret #1");
    EXPECT_EQ(q[0].at("Doc"), "Plans.zemFR");
    EXPECT_EQ(q[0].at("Pages"), "2");
    plans->MarkModified(false);
}
