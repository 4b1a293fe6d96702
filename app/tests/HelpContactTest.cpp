/*
 * Runs the main frame's help, contact and tutorial commands against a launcher that only records,
 * so no browser or program starts on the test machine. The fixture gives the steps of a test one
 * frame, one launcher and one message answerer. A step sets up the contact file, a stored setting
 * or a tutorial file, runs the command, and reads the outcome from the recorded requests or the
 * messages shown. Records pile up until they are cleared, so a step that counts them depends on
 * what earlier steps left. The address rule is also checked by itself, without a frame.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <filesystem>

#include "app/frame/DesktopLauncher.h"
#include "app/tests/AppTestSupport.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"

namespace fs = std::filesystem;

namespace {

// Both calls report success, so the frame carries on as if the desktop had taken the request.
class RecordingLauncher : public IDesktopLauncher {
public:
    std::vector<CString> urls;
    std::vector<std::vector<CString>> programs;
    bool OpenUrl(const CString& url) override {
        urls.push_back(url);
        return true;
    }
    bool RunProgram(const CStringArray& argv) override {
        programs.emplace_back(argv.begin(), argv.end());
        return true;
    }
};

class HelpTest : public ::testing::Test {
protected:
    // The order of these members matters: the scope refers to the answerer and the frame reference
    // comes from the program, so each has to be built after what it uses.
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    Program program;
    CMainFrame& frame = *program.frame;
    RecordingLauncher launcher;

    void SetUp() override { frame.SetDesktopLauncher(&launcher); }
    // The launcher is declared last and so destroyed before the program; the frame has to drop the
    // pointer while both still exist.
    void TearDown() override { frame.SetDesktopLauncher(nullptr); }
    void ContactFile(const std::string& text) {
        zem::testing::WriteFile(GetProgramDirectory().str() + "ZemOEM.txt", text);
    }
};

}  // namespace

TEST_F(HelpTest, UsingZembrixShowsTheHelpPagesAndEveryLinkLeadsToOne) {
    frame.ExecuteCommand(ID_HELP_USING);
    auto* help = qobject_cast<QTextBrowser*>(frame.GetHelpWindow());
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->toPlainText().contains("Using Zembrix"));
    EXPECT_TRUE(answerer.messages.empty());

    // Every page of the help, and every page its links name, is there.
    QStringList pending{"index.html"}, seen;
    // A breadth-first walk from the index. The seen list ends it when pages link to each other: if
    // index.html names a.html and a.html names index.html, the index comes up a second time and is
    // skipped. A link's whole text serves as the file name, so a web address or a link with a
    // fragment would fail to open and stop the test.
    while (!pending.isEmpty()) {
        QString page = pending.takeFirst();
        if (seen.contains(page)) continue;
        seen << page;
        QFile file(":/zembrix/help/" + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        QString html = QString::fromUtf8(file.readAll());
        QRegularExpression link("href=\"([^\"]+)\"");
        for (auto it = link.globalMatch(html); it.hasNext();) pending << it.next().captured(1);
    }
    // An index whose links were not matched would get through the loop with only one page seen.
    EXPECT_GE(seen.size(), 3);

    // A second request shows the same window again.
    frame.OnHelpUsing();
    EXPECT_EQ(frame.GetHelpWindow(), help);
}

TEST_F(HelpTest, AMissingHelpFileIsNamed) {
    frame.m_strHelpIndex = ":/zembrix/help/none.html";
    frame.OnHelpUsing();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Couldn't find the help file :/zembrix/help/none.html.");
    EXPECT_FALSE(frame.GetHelpWindow());
}

TEST_F(HelpTest, ContactUsOpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://support.example.com/contact", true},
        {"HTTP://support.example.com", true},
        {"mailto:help@example.com", true},
        {"notepad.exe contact.txt", false},
        {"C:\\Program Files\\Support\\contact.exe", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"/usr/bin/xterm", false},
    };
    for (const Case& c : cases) {
        // The cases share these records, so they are emptied to let each case count exactly one
        // address or exactly one message.
        launcher.urls.clear();
        answerer.messages.clear();
        ContactFile(std::string("[Contact Us]\nURL=") + c.url + "\n");
        frame.ExecuteCommand(ID_CONTACT_US);
        EXPECT_EQ(launcher.urls.size(), c.opened ? 1u : 0u) << c.url;
        EXPECT_EQ(answerer.messages.size(), c.opened ? 0u : 1u) << c.url;
        EXPECT_TRUE(launcher.programs.empty()) << c.url;
    }
}

TEST_F(HelpTest, ContactUsShowsTheMessageWhenTheAddressIsNone) {
    struct Case {
        const char* file;
        const char* shown;  // null: nothing
    };
    // The first file holds a backslash and an n, which the message shows as a real line break. The
    // second varies the letter case of section, key and value, and its empty message brings up no
    // box.
    const Case cases[] = {
        {"[Contact Us]\nURL=none\nMessage=Call us:\\n555-0100\n", "Call us:\n555-0100"},
        {"[contact us]\nurl=NONE\nMessage=\n", nullptr},
    };
    for (const Case& c : cases) {
        answerer.messages.clear();
        ContactFile(c.file);
        frame.OnContactUs();
        if (c.shown) {
            ASSERT_EQ(answerer.messages.size(), 1u) << c.file;
            EXPECT_EQ(answerer.messages[0].text, c.shown);
        } else {
            EXPECT_TRUE(answerer.messages.empty()) << c.file;
        }
        EXPECT_TRUE(launcher.urls.empty());
    }

    // Without the file the deployment's settings apply.
    fs::remove(GetProgramDirectory().str() + "ZemOEM.txt");
    GetApp()->WriteProfileString("Contact Us", "URL", "https://zembrix.example/help");
    frame.OnContactUs();
    EXPECT_EQ(launcher.urls, (std::vector<CString>{"https://zembrix.example/help"}));
}

TEST_F(HelpTest, TutorialIsFoundRememberedAndRunOnlyAfterConsent) {
    frame.OnTutorial();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text,
              "The Zembrix Tutorial was not found!\n\nCheck to be sure the Tutorial has been installed on "
              "your system.");

    // Written in small letters but looked for in capitals: the search has to find it all the same
    // and return the name as written here.
    fs::path program = zem::testing::WriteFile(GetProgramDirectory().str() + "Extras/zpt.exe", "#!/bin/sh\n");
    EXPECT_EQ(frame.FindTutorial("ZPT.EXE"), CString(program.string()));
    EXPECT_EQ(GetApp()->GetProfileString("Tutorial", "Location", ""), CString(program.string()));

    answerer.messages.clear();
    answerer.QueueMessageAnswer(IDNO);
    frame.OnTutorial();
    EXPECT_TRUE(launcher.programs.empty());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_GE(answerer.messages[0].text.Find(program.string().c_str()), 0);  // the exact program is shown

    answerer.QueueMessageAnswer(IDYES);
    frame.ExecuteCommand(ID_TUTORIAL);
    ASSERT_EQ(launcher.programs.size(), 1u);
    // The list has one element: the whole path is a single argument with nothing after it.
    EXPECT_EQ(launcher.programs[0], (std::vector<CString>{CString(program.string())}));

    // A stored place is used as long as its file is there; a stale one is searched again.
    fs::path moved = zem::testing::WriteFile(zem::testing::TestEnvironment::Root() / "t" / "tutor", "x");
    GetApp()->WriteProfileString("Tutorial", "Location", moved.string().c_str());
    // The stored file is called tutor and not ZPT.EXE, so it is accepted for being there, whatever
    // its name.
    EXPECT_EQ(frame.FindTutorial("ZPT.EXE"), CString(moved.string()));
    fs::remove(moved);
    EXPECT_EQ(frame.FindTutorial("ZPT.EXE"), CString(program.string()));
}

TEST(DesktopAddress, OnlyWebAndMailAddressesAreOpenable) {
    struct Case {
        const char* url;
        bool ok;
    };
    // A known scheme is not enough: a space, a line break or nothing after "mailto:" gets the
    // address refused.
    const Case cases[] = {
        {"https://a.example/x?y=1", true},
        {"http://a.example", true},
        {"mailto:x@a.example", true},
        {"ftp://a.example", false},
        {"file:///tmp/x", false},
        {"a.example", false},
        {"https://a.example/x y", false},
        {"https://a.example/\n", false},
        {"mailto:", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenableAddress(c.url), c.ok) << c.url;
}
