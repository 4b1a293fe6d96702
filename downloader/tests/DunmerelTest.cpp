// dunmerel through its real window, offscreen: a distribution file ends as a listed project that opens and
// clears; the setup, the sorting and the old-project conversion as the user meets them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "downloader/core/Resources.h"
#include "downloader/net/DataConnection.h"
#include "downloader/tests/Peers.h"
#include "downloader/ui/MainForm.h"
#include "downloader/ui/OtherForms.h"
#include "foundation/security/DescriptorScrambler.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Registry.h"
#include "platform/kits/SecretStore.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using namespace dunmerel;
using dltest::Hive;
using dltest::Scrambled;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

// Records every text Label1 shows when it is painted.
class LabelWatcher : public QObject {
public:
    // Installing the filter makes the label pass its events here first. The watcher does not own
    // the label, and Qt drops the filter when the watcher is destroyed.
    explicit LabelWatcher(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    std::vector<std::string> texts;
    // Looking at paint events and not at setText records what could be seen: a text replaced
    // before the loop came to paint never enters the list. Returning false passes the event on, so
    // the label still paints itself.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_label && e->type() == QEvent::Paint) {
            const std::string t = m_label->text().toStdString();
            // Repaints of an unchanged text are dropped, but a text that comes back is recorded
            // again: paints of A, A, B, A leave A, B, A.
            if (texts.empty() || texts.back() != t) texts.push_back(t);
        }
        return false;
    }

private:
    QLabel* m_label;
};

class Dunmerel : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("LC_TIME", "C", 1);
        // Passwords go to a store in memory, so the tests neither need nor touch the desktop's
        // own.
        SetSecretStore(&m_secrets);
        // A recording xdg-open first on PATH.
        m_bin = TestEnvironment::TempFolder() / "bin";
        // The script appends each argument on a line of its own to the log and ends with
        // XDG_OPEN_EXIT, or 0 if that is not set. A test can thus read what was opened and choose
        // whether opening fails.
        WriteFile(m_bin / "xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$XDG_OPEN_LOG\"\nexit ${XDG_OPEN_EXIT:-0}\n");
        fs::permissions(m_bin / "xdg-open", fs::perms::owner_all);
        m_openLog = TestEnvironment::TempFolder() / "xdg-open.log";
        ::setenv("XDG_OPEN_LOG", m_openLog.c_str(), 1);
        ::unsetenv("XDG_OPEN_EXIT");
        // The old value is kept so that TearDown can put it back; otherwise each test would add
        // another folder to the PATH of the whole process.
        m_path = ::getenv("PATH") ? ::getenv("PATH") : "";
        ::setenv("PATH", (m_bin.string() + ":" + m_path).c_str(), 1);
    }
    // The window goes first, while the server, the secret store and the answerer it may still use
    // are in place. The store is unset last, before m_secrets itself is destroyed with the
    // fixture.
    void TearDown() override {
        m_form.reset();
        m_web.process.Stop();
        std::error_code ignored;
        // m_www lies directly under /tmp and not in the test's own folder, so it is removed here.
        // It is empty in tests that serve nothing.
        if (!m_www.empty()) fs::remove_all(m_www, ignored);
        ::setenv("PATH", m_path.c_str(), 1);
        SetSecretStore(nullptr);
    }

    // A project folder zipped by Info-ZIP into a served folder lighttpd can read.
    void ServeProject(const std::string& id) {
        char pattern[] = "/tmp/dunmerel-www-XXXXXX";
        m_www = ::mkdtemp(pattern);
        // mkdtemp makes the folder for its owner alone; a web server under another account needs
        // to read and enter it.
        fs::permissions(m_www, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const fs::path source = TestEnvironment::TempFolder() / "source";
        WriteFile(source / id / (id + ".zemFR"), "ZX20002011 the project document");
        WriteFile(source / id / "sheets" / "A101.tif", dltest::RandomBytes(700000, 21));
        WriteFile(source / id / "sheets" / "A102.tif", dltest::RandomBytes(300000, 22));
        std::string out;
        // The cd makes the names in the archive relative, so they start with the project's folder:
        // A1234/A1234.zemFR. The archive is called A1234.zip whatever the id is, and ArchiveUrl
        // relies on that name.
        ASSERT_EQ(dltest::Run("cd '" + source.string() + "' && zip -q -r '" + (m_www / "A1234.zip").string() +
                                  "' " + id,
                              &out),
                  0)
            << out;
        fs::permissions(m_www / "A1234.zip", fs::perms::owner_all | fs::perms::others_read);
        std::string why;
        ASSERT_TRUE(m_web.Start(m_www, TestEnvironment::TempFolder() / "lighttpd", why)) << why;
    }

    // The port belongs to the running server, so the address is right only after m_web was
    // started, and must be asked for again after a restart.
    std::string ArchiveUrl() const { return "http://127.0.0.1:" + std::to_string(m_web.port) + "/A1234.zip"; }

    // Writes a scrambled descriptor and returns its path. The folder's name has a blank in it, so
    // callers must quote the path on a command line. The name parameter lets several descriptors
    // for the same project lie side by side, as the failure cases need.
    fs::path Distribution(const std::string& url, const std::string& id, const std::string& extra = "",
                          const std::string& name = "") {
        // Each entry is key, <|> and value, ended by a carriage return and a line feed. extra
        // comes after the five usual entries and has to bring its own line ends.
        const std::string clear = "Archive<|>" + url + "\r\nNumber<|>17\r\nProject<|>" + id +
                                  "\r\nName<|>North Wing\r\nBid Date<|>12/24/2026\r\n" + extra;
        return WriteFile(
            TestEnvironment::TempFolder() / "with blank" / ((name.empty() ? id : name) + ".qtdf"),
            Scrambled(clear));
    }

    // The splash time is 0 here. A distribution file named on the command line has been processed
    // when StartUp returns, so tests look at the rows and messages right afterwards. A failed
    // ASSERT leaves only this helper and not the calling test.
    void Start(const std::string& commandLine) {
        m_form.reset(StartUp(commandLine, std::chrono::milliseconds(0)));
        ASSERT_TRUE(m_form);
    }

    // A real click on the middle of the row, so that selection goes the way it does for a user.
    // The ASSERT stops a missing row from being dereferenced.
    void ClickRow(int row) {
        QTreeWidgetItem* item = m_form->ListView1->topLevelItem(row);
        ASSERT_TRUE(item);
        const QRect r = m_form->ListView1->visualItemRect(item);
        QTest::mouseClick(m_form->ListView1->viewport(), Qt::LeftButton, {}, r.center());
    }

    std::vector<std::string> Rows(int column) {
        std::vector<std::string> out;
        for (int i = 0; i < m_form->ListView1->topLevelItemCount(); ++i)
            out.push_back(m_form->ListView1->topLevelItem(i)->text(column).toStdString());
        return out;
    }

    // Joins caption and text as "System Prompt: Are you sure ...", in the order shown. The list
    // grows over the whole test, so a test with several steps clears m_answers.messages between
    // them.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& m : m_answers.messages)
            out.push_back(std::string(static_cast<const char*>(m.caption)) + ": " +
                          static_cast<const char*>(m.text));
        return out;
    }

    CMemorySecretStore m_secrets;
    CTestAnswerer m_answers;
    // Holds a reference to m_answers and therefore has to be declared after it.
    CScopedAnswerer m_scoped{m_answers};
    dltest::Lighttpd m_web;
    fs::path m_www, m_bin, m_openLog;
    std::string m_path;
    // Declared last, so it would be destroyed before the store and the answerer even if TearDown
    // had not already reset it.
    std::unique_ptr<frmMain> m_form;
};

}  // namespace

TEST_F(Dunmerel, ADistributionFileEndsAsAListedProjectThatOpensAndClears) {
    ServeProject("A1234");
    const fs::path file = Distribution(ArchiveUrl(), "A1234");
    // The label's texts, seen as they are painted during the processing.
    std::unique_ptr<LabelWatcher> watcher;
    // The window is created inside StartUp, which returns only when the file is processed. A 0 ms
    // timer finds it among the top-level widgets as soon as the event loop runs, early enough to
    // watch the download.
    QTimer finder;
    QObject::connect(&finder, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<frmMain*>(w); form && !watcher) {
                watcher = std::make_unique<LabelWatcher>(form->Label1);
                finder.stop();
            }
    });
    finder.start(0);
    // The path contains a blank, so it is passed in quotes, as a desktop would do.
    Start("\"" + file.string() + "\"");
    EXPECT_EQ(Messages(), std::vector<std::string>{});

    const std::string size = FormatByteSize(static_cast<std::int64_t>(fs::file_size(m_www / "A1234.zip")));
    ASSERT_TRUE(watcher);
    // The last progress text, with both sizes equal, must have been painted and not only set. A
    // later phase replaces it, so it has to be looked for in the whole list.
    EXPECT_NE(std::find(watcher->texts.begin(), watcher->texts.end(),
                        "Downloading ... (" + size + " of " + size + ")"),
              watcher->texts.end())
        << ::testing::PrintToString(watcher->texts);
    EXPECT_EQ(m_form->Label1->text().toStdString(), "Processing Files ...");
    EXPECT_TRUE(m_form->UNZipStatus->text().endsWith("  100%")) << m_form->UNZipStatus->text().toStdString();
    EXPECT_FALSE(m_form->Frame2->isVisible());

    // The list row.
    ASSERT_EQ(m_form->ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(Rows(0), std::vector<std::string>{"A1234"});
    EXPECT_EQ(Rows(1), std::vector<std::string>{ShortDateText(std::time(nullptr))});
    EXPECT_EQ(Rows(2), std::vector<std::string>{"12/24/2026"});
    EXPECT_EQ(Rows(3), std::vector<std::string>{"North Wing"});

    // The files, as Info-ZIP lists the archive, each byte for byte.
    std::string listing;
    // unzip -Z1 prints one bare name per line, which gives a list of contents that does not come
    // from the program's own unpacking.
    ASSERT_EQ(dltest::Run("unzip -Z1 '" + (m_www / "A1234.zip").string() + "'", &listing), 0);
    const fs::path storage = ProgramFolder() + "/Projects";
    std::set<std::string> listed, found;
    std::istringstream lines(listing);
    // Folder entries end in a slash and are left out, because the other set holds regular files
    // only. Comparing the two sets then finds a missing file as well as one too many.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() != '/') listed.insert(line);
    for (const auto& e : fs::recursive_directory_iterator(storage))
        if (e.is_regular_file()) found.insert(fs::relative(e.path(), storage).string());
    EXPECT_EQ(found, listed);
    EXPECT_EQ(ReadFile(storage / "A1234" / "A1234.zemFR"), "ZX20002011 the project document");
    // RandomBytes gives the same bytes for the same arguments, so the expected content is made
    // again here instead of being kept.
    EXPECT_EQ(dltest::Sha256OfFile(storage / "A1234" / "sheets" / "A101.tif"),
              dltest::Sha256(dltest::RandomBytes(700000, 21)));

    // The hive file holds the project's values.
    const std::string hive = Hive();
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Orvenby\\Brevalt\\Projects\\A1234]"),
              std::string::npos)
        << hive;
    // The values are looked for in the hive's text form, "Name"="North Wing", so this proves that
    // they reached the file and not just the registry calls.
    for (const std::string& value :
         std::vector<std::string>{"\"Name\"=\"North Wing\"", "\"Date\"=\"12/24/2026\"",
                                  "\"Storage\"=\"" + (storage / "A1234").string() + "\"",
                                  "\"Update\"=\"" + ShortDateText(std::time(nullptr)) + "\""})
        EXPECT_NE(hive.find(value), std::string::npos) << value << "\n" << hive;
    // No work file of this run is left.
    for (const auto& e : fs::directory_iterator(std::string(CPlatformDirs::TempFolder())))
        EXPECT_NE(e.path().extension(), ".dnz") << e.path();

    // Open Project hands the document to the desktop's open.
    ClickRow(0);
    QTest::mouseClick(m_form->Command2, Qt::LeftButton);
    // The desktop's open runs as a process of its own, so its log appears some time after the
    // click; this waits up to 2 seconds. The 50 ms after it give the script time to finish its
    // line and let a second, unwanted call show up.
    for (int i = 0; i < 200 && !fs::exists(m_openLog); ++i) QTest::qWait(10);
    QTest::qWait(50);
    EXPECT_EQ(ReadFile(m_openLog), (storage / "A1234" / "A1234.zemFR").string() + "\n");

    // Clear with Yes empties the folder, the key and the list.
    m_answers.QueueMessageAnswer(IDYES);
    ClickRow(0);
    // The prompt appears while the click is being handled, so its answer had to be queued before.
    QTest::mouseClick(m_form->Command3, Qt::LeftButton);
    EXPECT_EQ(Messages().back(), "System Prompt: Are you sure you want to clear - A1234 ?");
    EXPECT_FALSE(fs::exists(storage / "A1234"));
    // Clear removes the project's own folder and must leave the storage folder that other projects
    // share.
    EXPECT_TRUE(fs::exists(storage));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, "Software\\Orvenby\\Brevalt\\Projects\\A1234"));
    EXPECT_EQ(m_form->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(m_form->windowTitle().toStdString(), "Brevalt Download Manager");
    EXPECT_TRUE(m_form->Command3->isEnabled());
}

TEST_F(Dunmerel, FailuresSayWhyAndRegisterNothing) {
    ServeProject("A1234");
    dltest::RawPeer garbage(
        [](int s, const std::string&) { dltest::SendAll(s, "\x01\x02 what?\r\n\r\nnoise"); });
    struct Case {
        const char* name;
        fs::path file;
        const char* message;
    };
    const std::string garbageMessage =
        "System Error: Error processing files - The archive " + garbage.Url("/A1234.zip") +
        " could not be downloaded: the server 127.0.0.1:" + std::to_string(garbage.Port()) +
        " answered \"?? what?\" ...";
    // A server that sends its header and then nothing, keeping the line open.
    std::atomic<bool> release{false};
    dltest::RawPeer silent([&](int s, const std::string&) {
        // Two of 90000 announced bytes arrive, then nothing. The handler keeps the line open for
        // up to 3 seconds, longer than the 0.3 s allowed below, so it is the client that has to
        // give up.
        dltest::SendAll(s, "HTTP/1.0 200 OK\r\nContent-Length: 90000\r\n\r\nPK");
        for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    const std::string silentMessage =
        "System Error: Error processing files - The archive " + silent.Url("/A1234.zip") +
        " could not be downloaded: the server 127.0.0.1:" + std::to_string(silent.Port()) +
        " sent nothing for 0.3 s; the download was dropped ...";
    // A reply announcing more than the setting's cap of 1 MB.
    dltest::RawPeer huge([](int s, const std::string&) {
        dltest::SendAll(s, "HTTP/1.0 200 OK\r\nContent-Length: 2000000\r\n\r\n" + std::string(5000, 'z'));
    });
    // The announced 2000000 bytes are compared with the cap of 1 MB, 1048576 bytes. The message
    // names the announced size although only 5000 bytes were sent.
    const std::string hugeMessage = "System Error: Error processing files - The archive " +
                                    huge.Url("/A1234.zip") +
                                    " could not be downloaded: the download is 2000000 bytes, more than the "
                                    "1048576 bytes allowed ...";
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "MaxArchiveMB", "1"), ERROR_SUCCESS);
    // The table keeps pointers into the message strings above, which therefore have to live as
    // long as it does. B777 is paired with the archive of A1234, so the download succeeds and the
    // document is what is missing. The digest case has a digest of the right length that is not
    // the archive's. A null message means that only the beginning is compared.
    const Case cases[] = {
        {"garbage server", Distribution(garbage.Url("/A1234.zip"), "A1234", "", "garbage"),
         garbageMessage.c_str()},
        {"silent server", Distribution(silent.Url("/A1234.zip"), "A1234", "", "silent"),
         silentMessage.c_str()},
        {"archive beyond the cap", Distribution(huge.Url("/A1234.zip"), "A1234", "", "huge"),
         hugeMessage.c_str()},
        {"hostile identifier", Distribution(ArchiveUrl(), "..-.."),
         "System Error: Error processing files - The project identifier \"..-..\" is not valid ..."},
        {"archive without the document", Distribution(ArchiveUrl(), "B777"),
         "System Error: Error processing files - the archive does not hold B777/B777.zemFR ..."},
        {"digest that does not match",
         Distribution(ArchiveUrl(), "A1234", "Digest<|>x\r\nSHA256<|>" + std::string(64, '0') + "\r\n",
                      "digest"),
         "System Error: Error processing files - The downloaded archive does not match its digest ..."},
        {"no such file", TestEnvironment::TempFolder() / "missing.qtdf", nullptr},
    };
    Start("");
    // Belongs to the window, so it can be set only after Start. 300 ms is the "0.3 s" expected in
    // the silent server's message.
    m_form->IdleTimeout = std::chrono::milliseconds(300);
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of exactly one message applies to this case
        // alone.
        m_answers.messages.clear();
        m_form->DistributionPath = c.file.string();
        m_form->Process_File();
        ASSERT_EQ(Messages().size(), 1u) << c.name;
        if (c.message) {
            EXPECT_EQ(Messages()[0], c.message) << c.name;
        } else {
            EXPECT_EQ(Messages()[0].rfind("System Error: Error processing files - The distribution file ", 0),
                      0u)
                << Messages()[0];
        }
        // The parent key of all projects must not exist either: a failure leaves no empty key
        // behind. This works for every case only because none of the earlier ones registered
        // anything.
        EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, kProjectsKey)) << c.name;
        EXPECT_EQ(m_form->ListView1->topLevelItemCount(), 0) << c.name;
        // After a failure the window has to be ready for the next file: the button works again and
        // Processing is off, which would otherwise keep the window from closing.
        EXPECT_TRUE(m_form->Command1->isEnabled()) << c.name;
        EXPECT_FALSE(m_form->Processing);
    }
    // The good archive was never unpacked for the identifier that did not match its digest.
    EXPECT_FALSE(fs::exists(ProgramFolder() + "/Projects/A1234"));
    // Lets the silent peer's handler return at once if it is still waiting. The flag is declared
    // before the peer and so outlives it.
    release = true;
    // No work file of a failed download stays.
    for (const auto& e : fs::directory_iterator(std::string(CPlatformDirs::TempFolder())))
        EXPECT_EQ(e.path().string().find(".dnz"), std::string::npos) << e.path();
}

TEST_F(Dunmerel, ASecondDistributionFileGoesToTheRunningWindowWhoseListShowsIt) {
    ServeProject("A1234");
    Start("");
    ASSERT_EQ(m_form->ListView1->topLevelItemCount(), 0);
    const fs::path file = Distribution(ArchiveUrl(), "A1234");
    // The second start's side runs beside this window's loop, as another process would.
    std::atomic<int> result{-1};
    // The running window answers from its event loop, which lives on this thread. Called here
    // directly, the hand-over would wait for an answer that the loop could not give.
    std::thread second([&] {
        result =
            static_cast<int>(HandDistributionToRunning(DistributionPathOf("\"" + file.string() + "\" ")));
    });
    // qWait keeps the window's loop running while the other thread waits; -1 means that it has no
    // result yet. The limit is about 10 seconds.
    for (int i = 0; i < 1000 && result == -1; ++i) QTest::qWait(10);
    second.join();
    EXPECT_EQ(result, static_cast<int>(HandOverResult::Taken));
    // "Taken" says only that the window accepted the path. The download comes after it, so the row
    // gets a wait of its own, up to about 5 seconds.
    for (int i = 0; i < 500 && m_form->ListView1->topLevelItemCount() == 0; ++i) QTest::qWait(10);
    EXPECT_EQ(Rows(0), std::vector<std::string>{"A1234"});
    EXPECT_EQ(Rows(3), std::vector<std::string>{"North Wing"});
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    // Without a running window nothing is taken: the start goes on by itself.
    m_form.reset();
    // With the window gone the answer must be NoAnswer, which is how a start learns that it has to
    // process the file itself.
    EXPECT_EQ(HandDistributionToRunning(file.string()), HandOverResult::NoAnswer);
}

TEST_F(Dunmerel, AProjectPublishedByTheScriptIsDownloadedAndOpens) {
    char pattern[] = "/tmp/dunmerel-www-XXXXXX";
    m_www = ::mkdtemp(pattern);
    fs::permissions(m_www, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    std::string why;
    ASSERT_TRUE(m_web.Start(m_www, TestEnvironment::TempFolder() / "lighttpd", why)) << why;
    // The folder's name differs from the project's identifier and has a blank in it. The script
    // must find the document by the identifier, P-77.zemFR, and the quotes in the command must
    // hold.
    const fs::path source = TestEnvironment::TempFolder() / "North Wing";
    WriteFile(source / "P-77.zemFR", "ZX20002011 published");
    WriteFile(source / "sheets" / "A101.tif", dltest::RandomBytes(90000, 31));
    const std::string url = "http://127.0.0.1:" + std::to_string(m_web.port) + "/P-77.zip";
    std::string out;
    // The arguments are the project folder, identifier, name, bid date, the address the archive
    // will have, and the folder that receives the archive and the descriptor. That last one is the
    // served folder, so both can be fetched at once.
    ASSERT_EQ(dltest::Run(std::string("'") + ZEM_SOURCE_DIR + "/scripts/publish-project' '" + source.string() +
                              "' P-77 'North Wing' 03/15/2027 '" + url + "' '" + m_www.string() + "'",
                          &out),
              0)
        << out;
    // Opened for reading by others, so that the web server can serve them under another account.
    for (const char* f : {"P-77.zip", "P-77.qtdf"})
        fs::permissions(m_www / f, fs::perms::owner_all | fs::perms::others_read);
    // The descriptor reads back as the five entries and the archive's digest.
    DescriptorList list;
    ASSERT_TRUE(ReadProjectDescriptor((m_www / "P-77.qtdf").string(), list, why)) << why;
    ASSERT_TRUE(CheckDescriptor(list, why)) << why;
    // The entries are read by position: 0 is the address, 2 the identifier, 3 the name and 4 the
    // bid date. A script that wrote them in another order would fail here.
    EXPECT_EQ(list[0].entry, url);
    EXPECT_EQ(list[1].entry, "2");
    EXPECT_EQ(list[2].entry, "P-77");
    EXPECT_EQ(list[3].entry, "North Wing");
    EXPECT_EQ(list[4].entry, "03/15/2027");
    EXPECT_EQ(DescriptorDigest(list), dltest::Sha256OfFile(m_www / "P-77.zip"));

    // The descriptor is opened from disk, and the archive comes over HTTP from the address inside
    // it, so this runs the script's output through the same road as a real project.
    Start("\"" + (m_www / "P-77.qtdf").string() + "\"");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Rows(0), std::vector<std::string>{"P-77"});
    EXPECT_EQ(ReadFile(ProgramFolder() + "/Projects/P-77/P-77.zemFR"), "ZX20002011 published");
    EXPECT_EQ(dltest::Sha256OfFile(ProgramFolder() + "/Projects/P-77/sheets/A101.tif"),
              dltest::Sha256(dltest::RandomBytes(90000, 31)));

    // A folder without the project's document is not published.
    EXPECT_NE(dltest::Run(std::string("'") + ZEM_SOURCE_DIR + "/scripts/publish-project' '" +
                              (source / "sheets").string() + "' P-77 N D '" + url + "' '" +
                              (TestEnvironment::TempFolder() / "none").string() + "'",
                          &out),
              0);
    // A script can end with an error for many reasons, so the text is checked as well as the exit
    // code.
    EXPECT_NE(out.find("holds no P-77.zemFR"), std::string::npos) << out;
}

TEST_F(Dunmerel, CloseDuringADownloadStopsItAndLeavesNoPartialFile) {
    std::atomic<bool> release{false};
    // Sends 2000 bytes every 10 ms, at most 400 times: about 4 seconds and 800000 of the 50000000
    // bytes announced. The download cannot complete, so only the close or the peer's end can
    // finish it.
    dltest::RawPeer slow([&](int s, const std::string&) {
        dltest::SendAll(s, "HTTP/1.0 200 OK\r\nContent-Length: 50000000\r\n\r\n");
        for (int i = 0; i < 400 && !release; ++i) {
            dltest::SendAll(s, std::string(2000, 'd'));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Start("");
    // With no pause between updates the label shows the first bytes at once, and the closer below
    // can act early.
    m_form->ProgressInterval = std::chrono::milliseconds(0);
    m_form->DistributionPath = Distribution(slow.Url("/A1234.zip"), "A1234").string();
    // Once bytes show in the label, the user closes the window.
    bool closed = false;
    std::vector<std::string> during;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The timer keeps firing while the download winds down; the flag makes sure that the
        // window is closed only once.
        if (closed || !m_form->Label1->text().startsWith("Downloading ... (")) return;
        // The folder is listed before the close, because the partial file should be gone
        // afterwards. Without this list the later check would pass even if no such file had ever
        // been there.
        for (const auto& e : fs::directory_iterator(std::string(CPlatformDirs::TempFolder())))
            during.push_back(e.path().filename().string());
        closed = true;
        m_form->close();
    });
    closer.start(5);
    const auto start = std::chrono::steady_clock::now();
    // Returns only when the download has ended. Its waiting runs the event loop, which is what
    // lets the closer fire in the meantime.
    m_form->Process_File();
    closer.stop();
    release = true;
    ASSERT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // not the whole 4 s
    // While it ran there was a partial file; now nothing of it is left, nothing is registered or said.
    EXPECT_TRUE(std::any_of(during.begin(), during.end(), [](const std::string& n) {
        return n.find(".dnz.part") != std::string::npos;
    })) << ::testing::PrintToString(during);
    for (const auto& e : fs::directory_iterator(std::string(CPlatformDirs::TempFolder())))
        EXPECT_EQ(e.path().string().find(".dnz"), std::string::npos) << e.path();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, kProjectsKey));
    // Gives the window's loop time to carry out the close that was asked for during processing.
    QTest::qWait(50);
    EXPECT_FALSE(m_form->isVisible());  // the window went as asked
}

TEST_F(Dunmerel, StartRemovesWorkFilesThatAKilledRunLeft) {
    // A run that is gone: a child that has ended.
    const pid_t child = ::fork();
    // _exit ends the child without running exit handlers or flushing the buffers it shares with
    // the test program, so nothing is reported twice.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Waiting for the child also removes its entry from the process table. Until then its number
    // would still look like that of a living process.
    int status = 0;
    ::waitpid(child, &status, 0);
    const fs::path temp = std::string(CPlatformDirs::TempFolder());
    const std::string dead = "dunmerel-" + std::to_string(child) + "-Ab3dE9.dnz";
    // The parent of the test is certainly running, so its number stands for another dunmerel that
    // is still at work.
    const std::string alive = "dunmerel-" + std::to_string(::getppid()) + "-Qw3rty.dnz";
    // Six files: two of the dead process, which must go, and four that must stay. These are two of
    // the living process, one without a process number and one with the dead number but another
    // program's name.
    for (const std::string& name :
         {dead, dead + ".part", alive, alive + ".part", std::string("dunmerel-notes.dnz"),
          std::string("other-") + std::to_string(child) + "-Ab3dE9.dnz"})
        WriteFile(temp / name, "bytes");
    Start("");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.insert(e.path().filename().string());
    EXPECT_EQ(left.count(dead), 0u);
    EXPECT_EQ(left.count(dead + ".part"), 0u);
    // A running one's files and the files of other patterns stay.
    for (const std::string& name : {alive, alive + ".part", std::string("dunmerel-notes.dnz"),
                                    std::string("other-") + std::to_string(child) + "-Ab3dE9.dnz"})
        EXPECT_EQ(left.count(name), 1u) << name;
}

TEST_F(Dunmerel, SetupKeepsTheSettingsWhenThePasswordStoreIsNotThere) {
    Start("");
    // Set after the start, so the window comes up normally and the failure meets only the dialog's
    // attempt to keep the password.
    m_secrets.SetFailure("The name org.freedesktop.secrets was not provided by any .service files");
    struct Case {
        const char* name;
        bool proxy;
        std::vector<std::string> messages;
    };
    // Without a proxy the failing store must not be mentioned. With one, the settings are kept and
    // the dialog closes, but the message says that the password is lost and passes on the store's
    // own reason.
    const Case cases[] = {
        {"proxy unticked", false, {}},
        {"proxy with a password",
         true,
         {"System Message: The settings were saved, but the proxy password was not kept: The name "
          "org.freedesktop.secrets was not provided by any .service files. Type it again in Setup when the "
          "desktop's password store is running ..."}},
    };
    for (const Case& c : cases) {
        m_answers.messages.clear();
        frmSetup setup(m_form.get());
        setup.Text1->setText(QString("/storage/") + c.name);
        if (c.proxy) {
            // The click goes to the left edge, where the box is. A check box can be wider than its
            // text, and a click in its middle would then change nothing.
            QTest::mouseClick(setup.Check1, Qt::LeftButton, {}, QPoint(4, setup.Check1->height() / 2));
            setup.Text2->setText("proxy.example.org");
            setup.Text3->setText("1080");
            setup.Text5->setText("s3cret");
        }
        setup.show();
        QTest::mouseClick(setup.Command3, Qt::LeftButton);
        EXPECT_EQ(Messages(), c.messages) << c.name;
        EXPECT_EQ(setup.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(GetServiceSetting("Storage", ""), std::string("/storage/") + c.name) << c.name;
        EXPECT_EQ(GetServiceSetting("proxy", ""), c.proxy ? "proxy.example.org" : "") << c.name;
        EXPECT_EQ(m_form->ProxyInUse, c.proxy) << c.name;
        // The password must not end up in the settings as a substitute when the store fails.
        EXPECT_EQ(Hive().find("s3cret"), std::string::npos) << c.name;
    }
}

TEST_F(Dunmerel, TheLoadDialogStartsInTheProgramFolder) {
    // The folder a fresh user has not got yet; a dialog asked for it would start in the working folder.
    struct Recording : CTestAnswerer {
        std::string initial;
        bool existed = false;
        // Notes the starting folder and whether it exists at this very moment, since a folder
        // created afterwards would not help the dialog. The answer itself is left to the base
        // class.
        CString OnFileDialog(bool open, const CString& title, const CString& filter,
                             const CString& first) override {
            initial = static_cast<const char*>(first);
            existed = fs::is_directory(initial);
            return CTestAnswerer::OnFileDialog(open, title, filter, first);
        }
    } recording;
    // Takes the place of the fixture's answerer for the rest of this test, and must be destroyed
    // before the recorder it refers to.
    CScopedAnswerer scoped(recording);
    std::error_code ignored;
    // Brings back the state of a new user; whatever runs between here and the dialog has to create
    // the folder.
    fs::remove_all(ProgramFolder(), ignored);
    Start("");
    m_form->mnuFile_File->trigger();
    EXPECT_EQ(recording.initial, ProgramFolder() + "/");
    EXPECT_TRUE(recording.existed);
}

TEST_F(Dunmerel, TheSplashPaintsWhileItWaits) {
    // Looked at halfway through its time, as the user sees it: white with the black band, not black.
    QImage seen;
    // Fires 250 ms into the 600 ms, and only if StartUp handles events while it waits. The picture
    // is taken from the screen and not by drawing the widget again, so a splash that was never
    // painted shows as it is.
    QTimer::singleShot(250, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* splash = dynamic_cast<frmSplash*>(w); splash && splash->isVisible())
                seen = splash->screen()
                           ->grabWindow(0, splash->x(), splash->y(), splash->width(), splash->height())
                           .toImage();
    });
    // StartUp is called directly because the fixture's Start uses a splash time of 0.
    m_form.reset(StartUp("", std::chrono::milliseconds(600)));
    ASSERT_FALSE(seen.isNull()) << "the splash was not there, or its time passed without events";
    int black = 0, white = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            // Grey values below 40 count as black and above 215 as white; the blurred edges of
            // letters fall in between and count as neither.
            const int g = qGray(seen.pixel(x, y));
            black += g < 40;
            white += g > 215;
        }
    EXPECT_GT(white, seen.width() * seen.height() / 2);
    // More black than ten full rows of pixels, which the letters' strokes are not expected to
    // reach without the band.
    EXPECT_GT(black, seen.width() * 10);  // the band
}

TEST_F(Dunmerel, AProxyTypedIntoSetupCarriesTheDownloadThroughMicrosocks) {
    ServeProject("A1234");
    const int port = dltest::FreePort();
    dltest::ServerProcess micro;
    std::string why;
    const fs::path log = TestEnvironment::TempFolder() / "microsocks.log";
    ASSERT_TRUE(micro.Start(
        {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "ann", "-P", "s3cret"}, port, why,
        log))
        << why;
    Start("");
    ASSERT_FALSE(m_form->ProxyInUse);

    // The user opens Setup from the menu, ticks the proxy box and types the proxy in.
    bool typed = false;
    // Opening the menu entry blocks until the dialog is closed, so the typing is scheduled first
    // and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* setup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* form = dynamic_cast<frmSetup*>(setup);
        // If the active dialog is not the setup, typed stays false and the ASSERT after the menu
        // call reports it.
        if (!form) return;
        QTest::mouseClick(form->Check1, Qt::LeftButton, {}, QPoint(4, form->Check1->height() / 2));
        EXPECT_EQ(form->Text3->text().toStdString(), "");  // no proxy stored: the port is empty
        QTest::keyClicks(form->Text2, "127.0.0.1");
        QTest::keyClicks(form->Text3, QString::number(port));
        QTest::keyClicks(form->Text4, "ann");
        QTest::keyClicks(form->Text5, "s3cret");
        QTest::mouseClick(form->Command3, Qt::LeftButton);
        typed = true;
    });
    m_form->mnuSetup->trigger();
    ASSERT_TRUE(typed);
    EXPECT_TRUE(m_form->ProxyInUse);
    EXPECT_EQ(GetServiceSetting("proxyport", ""), std::to_string(port));
    // The default comes back only when there is no such value, so "<empty>" tells a missing entry
    // from an empty one.
    EXPECT_EQ(GetServiceSetting("proxypassword", "<empty>"), "<empty>");  // never in the settings
    EXPECT_EQ(Hive().find("s3cret"), std::string::npos);
    // The one place where the password is found is the secret store.
    EXPECT_EQ(m_secrets.Lookup(kProxySecretKey).value_or(""), "s3cret");

    m_form->DistributionPath = Distribution(ArchiveUrl(), "A1234").string();
    m_form->Process_File();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Rows(0), std::vector<std::string>{"A1234"});
    EXPECT_NE(ReadFile(log).find("127.0.0.1"), std::string::npos)
        << ReadFile(log);  // microsocks logged the client

    // With the proxy's password wrong the download fails.
    ASSERT_TRUE(m_secrets.Store(kProxySecretKey, "wrong"));
    // The same distribution file is processed again without opening Setup. That it now fails shows
    // that the password is read from the store for each download.
    m_form->Process_File();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"System Error: Error processing files - The archive " + ArchiveUrl() +
                                       " could not be downloaded: the SOCKS 5 proxy "
                                       "127.0.0.1:" +
                                       std::to_string(port) +
                                       " did not accept the user name and password (answer 2) ..."});
    // The form keeps the connection's code beside the text, so callers can tell a refused login
    // from other failures.
    EXPECT_EQ(m_form->LastFailure(), DC_PROXY_LOGIN);
}

TEST_F(Dunmerel, SetupStoresEverythingOrNothing) {
    Start("");
    struct Case {
        const char* name;
        bool check;
        const char* server;
        const char* port;
        // When this is set, the dialog must stay unaccepted and all settings as they were;
        // storedProxy is then unused and null.
        const char* message;  // nullptr: stored and closed
        const char* storedProxy;
    };
    // The limits are 1 and 65535: 0 and 70000 fall outside and "80a" is no number. 40000 is more
    // than a signed 16-bit number holds and must still pass. A server of blanks counts as none, so
    // the proxy is stored as empty and the tick has no effect.
    const Case cases[] = {
        {"port not a number", true, "proxy.example.org", "80a",
         "System Message: Proxy port must be numeric ...", nullptr},
        {"port too large", true, "proxy.example.org", "70000",
         "System Message: Proxy port must lie between 1 and 65535 ...", nullptr},
        {"port 0", true, "proxy.example.org", "0",
         "System Message: Proxy port must lie between 1 and 65535 ...", nullptr},
        {"port above 32767 is fine", true, "proxy.example.org", "40000", nullptr, "proxy.example.org"},
        {"blank server turns the proxy off", true, "   ", "1080", nullptr, ""},
    };
    for (const Case& c : cases) {
        m_answers.messages.clear();
        // Written anew for each case. The earlier cases would otherwise leave it open whether
        // "/old/storage" was kept or an accepted case had changed it.
        ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "Storage", "/old/storage"),
                  ERROR_SUCCESS);
        frmSetup setup(m_form.get());
        setup.Text1->setText("/new/storage");  // as the folder picker leaves it
        setup.Check1->setChecked(c.check);
        setup.Text2->setEnabled(true);
        setup.Text2->setText(c.server);
        setup.Text3->setText(c.port);
        setup.Text4->setText("ann");
        setup.Text5->setText("pw");
        setup.show();
        QTest::mouseClick(setup.Command3, Qt::LeftButton);
        if (c.message) {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.name;
            EXPECT_EQ(setup.result(), 0) << c.name;
            // The rejected port is left selected, so that typing replaces it.
            EXPECT_EQ(setup.Text3->selectedText().toStdString(), c.port) << c.name;
            EXPECT_EQ(GetServiceSetting("Storage", ""), "/old/storage") << c.name;  // nothing stored
        } else {
            EXPECT_EQ(Messages(), std::vector<std::string>{}) << c.name;
            EXPECT_EQ(setup.result(), QDialog::Accepted) << c.name;
            EXPECT_EQ(GetServiceSetting("Storage", ""), "/new/storage") << c.name;
            EXPECT_EQ(GetServiceSetting("proxy", ""), c.storedProxy) << c.name;
            EXPECT_EQ(m_form->ProxyInUse, std::string(c.storedProxy) != "") << c.name;
        }
    }
    // Cancel stores nothing.
    frmSetup setup(m_form.get());
    setup.Text1->setText("/cancelled");
    QTest::mouseClick(setup.Command2, Qt::LeftButton);
    // The value is the one that the last accepted case stored, so the cancelled text has not
    // replaced it.
    EXPECT_EQ(GetServiceSetting("Storage", ""), "/new/storage");
}

TEST_F(Dunmerel, TheSortMarkMeansTheSameForEveryColumn) {
    const struct {
        const char* id;
        const char* name;
        const char* date;
    } projects[] = {
        {"P1", "Bravo", "03/01/2026"}, {"P2", "Alpha", "not yet"}, {"P3", "Charlie", "12/24/2025"}};
    // The projects are written straight into the registry; the list is built from there, so no
    // download is needed.
    for (const auto& p : projects) {
        const std::string key = std::string(kProjectsKey) + "\\" + p.id;
        CRegistry::SetString(HKEY_CURRENT_USER, key.c_str(), "Name", p.name);
        CRegistry::SetString(HKEY_CURRENT_USER, key.c_str(), "Date", p.date);
    }
    Start("");
    QHeaderView* header = m_form->ListView1->header();
    // After a refresh: the latest bid date first, and the mark says descending.
    EXPECT_EQ(Rows(0),
              (std::vector<std::string>{"P1", "P3", "P2"}));  // a text that is no date is the earliest
    // Column 2 holds the bid date. Compared as text, 12/24/2025 would come above 03/01/2026; P1
    // standing before P3 shows that the values are compared as dates.
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    auto click = [&](int column) {
        // Clicks 5 pixels into the column's header, where the press selects the column's sort.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    struct Step {
        int column;
        std::vector<std::string> order;
        Qt::SortOrder mark;
    };
    // The steps build on each other. A click on another column sorts it in descending order, and a
    // second click on the same one turns it round. Column 2 starts out marked, but the clicks on
    // column 3 in between make the third step a change of column again, so it begins descending.
    const Step steps[] = {
        {3, {"P3", "P1", "P2"}, Qt::DescendingOrder},  // names Charlie, Bravo, Alpha
        {3, {"P2", "P1", "P3"}, Qt::AscendingOrder},
        {2, {"P1", "P3", "P2"}, Qt::DescendingOrder},  // the same direction means the same for dates
        {2, {"P2", "P3", "P1"}, Qt::AscendingOrder},
        {0, {"P3", "P2", "P1"}, Qt::DescendingOrder},
    };
    for (const Step& s : steps) {
        click(s.column);
        EXPECT_EQ(Rows(0), s.order) << s.column;
        EXPECT_EQ(header->sortIndicatorSection(), s.column);
        EXPECT_EQ(header->sortIndicatorOrder(), s.mark) << s.column;
    }
}

TEST_F(Dunmerel, StartsWithItsPlacementAndConvertsOldProjectsOnRequest) {
    Start("");
    EXPECT_TRUE(m_form->isMaximized());  // first start: maximised, the default column widths
    EXPECT_EQ(m_form->ListView1->columnWidth(0), 120);
    EXPECT_EQ(m_form->ListView1->columnWidth(3), 400);
    EXPECT_EQ(GetServiceSetting("CheckOld", ""), "1");  // no old projects: never asked
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    m_form.reset();
    // The first start stored 1 because there was nothing to convert. Setting it back makes the
    // next start look for old projects again.
    CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "CheckOld", "0");

    // 0 stands for a window that is not maximised, so the position and size below are used at the
    // next start.
    CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "State", "0");
    CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "Left", "-32000");
    CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "Top", "1500");
    CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "Width", "9000");
    CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "Height", "6000");
    // The old projects lie under HKEY_LOCAL_MACHINE, while all other projects in these tests are
    // in HKEY_CURRENT_USER. The conversion has to bring them across.
    for (const char* id : {"OLD1", "OLD2"}) {
        const std::string key = std::string(kProjectsKey) + "\\" + id;
        CRegistry::SetString(HKEY_LOCAL_MACHINE, key.c_str(), "Name", (std::string("Name of ") + id).c_str());
        CRegistry::SetString(HKEY_LOCAL_MACHINE, key.c_str(), "Storage", "/somewhere");
    }
    // Answers are used in the order queued: Yes to converting now, No to being asked at the next
    // start. The No is what sets CheckOld to 1 below.
    m_answers.QueueMessageAnswer(IDYES);
    m_answers.QueueMessageAnswer(IDNO);
    Start("");
    EXPECT_FALSE(m_form->isMaximized());
    EXPECT_EQ(m_form->pos().x(), 0);  // a minimised window's position comes back as 0
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"System Prompt: Dunmerel has detected 2 project(s) that can be "
                                        "converted to the new format - Convert Now?",
                                        "System Prompt: Dunmerel has converted your existing projects - Do "
                                        "you want this utility to run the next time your start Dunmerel?"}));
    EXPECT_EQ(GetServiceSetting("CheckOld", ""), "1");
    EXPECT_EQ(Rows(3), (std::vector<std::string>{"Name of OLD1", "Name of OLD2"}));
    // The old key is still there: the conversion copies the projects and does not move them.
    EXPECT_TRUE(CRegistry::KeyExists(HKEY_LOCAL_MACHINE, (std::string(kProjectsKey) + "\\OLD1").c_str()));

    // Closing stores the placement; never while a file is processed.
    m_form->Processing = true;
    m_answers.messages.clear();
    // close() returns false when the window refuses. The refusal depends on Processing alone,
    // which is why setting the flag by hand is enough here.
    EXPECT_FALSE(m_form->close());
    EXPECT_EQ(Messages(),
              std::vector<std::string>{
                  "System Message: You can not close this application while files are processing ..."});
    m_form->Processing = false;
    EXPECT_TRUE(m_form->close());
    EXPECT_EQ(GetServiceSetting("State", ""), "0");
    // Col4 belongs to column 3, as the stored names count from 1. Its 6000 fits the default width
    // of 400 pixels at 15 units for each pixel.
    EXPECT_EQ(GetServiceSetting("Col4", ""), "6000");
}

TEST_F(Dunmerel, AFailedOpenIsReported) {
    const fs::path storage = ProgramFolder() + "/Projects";
    WriteFile(storage / "P9" / "P9.zemfr", "doc");  // the lower-case extension of older archives is found too
    CRegistry::SetString(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\P9").c_str(), "Storage",
                         (storage / "P9").c_str());
    // Q1 is registered, but its folder is never created, so the second half of the test finds no
    // document.
    CRegistry::SetString(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\Q1").c_str(), "Storage",
                         (storage / "Q1").c_str());
    Start("");
    ::setenv("XDG_OPEN_EXIT", "4", 1);
    ClickRow(0);  // P9
    QTest::mouseClick(m_form->Command2, Qt::LeftButton);
    // The exit code arrives only when the started process has ended, so the message comes after
    // the click has returned. This waits up to about 3 seconds.
    for (int i = 0; i < 300 && m_answers.messages.empty(); ++i) QTest::qWait(10);
    EXPECT_EQ(Messages(), std::vector<std::string>{"System Message: The project's document " +
                                                   (storage / "P9" / "P9.zemfr").string() +
                                                   " could not be opened (xdg-open ended with 4) ..."});
    // The log shows that the document was handed over once, under the spelling found on disk; the
    // failure came from the opener and not from a wrong path.
    EXPECT_EQ(ReadFile(m_openLog), (storage / "P9" / "P9.zemfr").string() + "\n");
    m_answers.messages.clear();
    ClickRow(1);  // Q1 has no document
    // Opened from the menu this time. The message names the usual spelling .zemFR, since no file
    // was there to take the spelling from.
    m_form->mnuFile_Project->trigger();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"System Message: The project's document " + (storage / "Q1").string() +
                                       "/Q1.zemFR cannot be found ..."});
}

TEST_F(Dunmerel, TheDocumentTypeIsKnownToTheDesktopWhateverTheCase) {
    const fs::path mime = TestEnvironment::TempFolder() / "mime";
    // update-mime-database reads its sources from a subfolder of this name and writes globs2
    // beside it. Working in a copy leaves the user's own database alone.
    fs::create_directories(mime / "packages");
    fs::copy_file(fs::path(ZEM_SOURCE_DIR) / "resources/desktop/zembrix-document.xml",
                  mime / "packages" / "z.xml");
    std::string out;
    ASSERT_EQ(dltest::Run("update-mime-database '" + mime.string() + "'", &out), 0) << out;
    const std::string globs = ReadFile(mime / "globs2");
    EXPECT_NE(globs.find("application/x-zembrix-document:*.zemfr"), std::string::npos) << globs;
    // The mark "cs" would make the pattern match lower case only, and documents ending in .zemFR
    // would not be recognised.
    EXPECT_EQ(globs.find("application/x-zembrix-document:*.zemfr:cs"), std::string::npos);  // any case
    EXPECT_NE(globs.find("application/x-brevalt-distribution:*.qtdf"), std::string::npos);
    const std::string entry = ReadFile(fs::path(ZEM_SOURCE_DIR) / "resources/desktop/zembrix.desktop");
    EXPECT_NE(entry.find("MimeType=application/x-zembrix-document;"), std::string::npos);
    EXPECT_NE(entry.find("Exec=zembrix %f"), std::string::npos);
}

TEST_F(Dunmerel, AnotherRunsArchiveIsNeverTouched) {
    // What a second dunmerel finds in the temporary folder belongs to the first one.
    std::string why;
    // Makes a work file in the way a first run does, so it lies in the same temporary folder under
    // the same kind of name.
    const std::string first = MakeWorkArchive(why);
    ASSERT_FALSE(first.empty()) << why;
    WriteFile(first, "the first run's archive, half downloaded");
    ServeProject("A1234");
    Start("\"" + Distribution(ArchiveUrl(), "A1234").string() + "\"");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Rows(0), std::vector<std::string>{"A1234"});
    // Had the second run reused or swept up the file, its content would be gone. The process that
    // made it is this one and still running, so the removal of old work files must pass it by too.
    EXPECT_EQ(ReadFile(first), "the first run's archive, half downloaded");
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // private to its user
}

TEST_F(Dunmerel, AboutShowsTheVersionAndSaysSystemInformationIsUnavailable) {
    Start("");
    bool shown = false;
    // The dialog blocks the menu call, so the checks are scheduled before it and run inside the
    // dialog's loop.
    QTimer::singleShot(0, [&] {
        auto* about = dynamic_cast<frmAbout*>(QApplication::activeModalWidget());
        if (!about) return;
        shown = true;
        EXPECT_EQ(about->windowTitle().toStdString(), "About Download Manager");
        EXPECT_EQ(about->lblVersion->text().toStdString(), "Version 6.0.0");
        EXPECT_EQ(about->lblTitle->text().toStdString(),
                  "Brevalt - Download Manager for 32-bit Windows Systems");
        // The message appears while the dialog is still open; OK then closes the dialog, without
        // which the menu call would not return.
        QTest::mouseClick(about->cmdSysInfo, Qt::LeftButton);
        QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    });
    m_form->mnuAbout->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Dunmerel: System Information Is Unavailable At This Time"});
}

TEST_F(Dunmerel, SetupOffersAnHttpProxyAsWell) {
    ServeProject("A1234");
    const int port = dltest::FreePort();
    const fs::path conf = TestEnvironment::TempFolder() / "tinyproxy.conf";
    // The log level is Info so that requests are written to the log, which is the proof looked for
    // at the end. The account is set only for root, who alone can change it.
    WriteFile(conf, "Port " + std::to_string(port) +
                        "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Info\n" +
                        (geteuid() == 0 ? "User nobody\nGroup nogroup\n" : ""));
    const fs::path log = TestEnvironment::TempFolder() / "tinyproxy.log";
    dltest::ServerProcess tiny;
    std::string why;
    ASSERT_TRUE(tiny.Start({"tinyproxy", "-d", "-c", conf.string()}, port, why, log)) << why;
    Start("");
    frmSetup setup(m_form.get());
    setup.show();
    QTest::mouseClick(setup.Check1, Qt::LeftButton, {}, QPoint(4, setup.Check1->height() / 2));
    // The row in the box and the stored number differ: row 2 is HTTP and is stored as "1", as
    // checked below.
    setup.cboProxyType->setCurrentIndex(2);  // HTTP
    QTest::keyClicks(setup.Text2, "127.0.0.1");
    QTest::keyClicks(setup.Text3, QString::number(port));
    QTest::mouseClick(setup.Command3, Qt::LeftButton);
    ASSERT_EQ(setup.result(), QDialog::Accepted);
    EXPECT_EQ(GetServiceSetting("proxytype", ""), "1");
    m_form->DistributionPath = Distribution(ArchiveUrl(), "A1234").string();
    m_form->Process_File();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Rows(0), std::vector<std::string>{"A1234"});
    // tinyproxy carried the request for the archive.
    for (int i = 0; i < 50 && ReadFile(log).find("A1234.zip") == std::string::npos; ++i) QTest::qWait(20);
    // The proxy writes its log in its own time, so the loop above waits up to a second. A download
    // that had gone straight to the server would succeed as well but leave no trace here.
    EXPECT_NE(ReadFile(log).find("A1234.zip"), std::string::npos) << ReadFile(log);
}

TEST_F(Dunmerel, TheStorageFolderIsPickedWithTheFolderDialog) {
    const fs::path chosen = TestEnvironment::TempFolder() / "My Projects";
    fs::create_directories(chosen);
    Start("");
    frmSetup setup(m_form.get());
    setup.show();
    // The folder dialog opens inside the click on Command1 and blocks it, so a repeating timer
    // looks for it every 10 ms until it is visible.
    QTimer picker;
    bool answered = false;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible() && !answered) {
                EXPECT_EQ(dialog->windowTitle().toStdString(), "Choose Storage Location");
                dialog->selectFile(QString::fromStdString(chosen.string()));
                // accept is protected in QFileDialog but public in QDialog. It is virtual, so the
                // call through the base still runs the file dialog's own version.
                static_cast<QDialog*>(dialog)->accept();  // as the dialog's own Choose button does
                answered = true;
            }
    });
    picker.start(10);
    QTest::mouseClick(setup.Command1, Qt::LeftButton);
    picker.stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(setup.Text1->text().toStdString(), chosen.string());
    QTest::mouseClick(setup.Command3, Qt::LeftButton);
    // Choosing a folder only fills the text field; the setting changes when Command3 saves the
    // dialog.
    EXPECT_EQ(StorageFolder(), chosen.string());
}

TEST_F(Dunmerel, ClearAsksFirstAndSaysWhenTheRegistrationStays) {
    const fs::path storage = ProgramFolder() + "/Projects";
    for (const char* id : {"P1", "P2"}) {
        WriteFile(storage / id / (std::string(id) + ".zemFR"), "doc");
        CRegistry::SetString(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\" + id).c_str(), "Storage",
                             (storage / id).c_str());
    }
    // P2's key holds a key of its own, which a single-key delete leaves.
    CRegistry::SetString(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\P2\\Sheets").c_str(), "x", "1");
    Start("");
    // The key inside P2 appears as a project of its own, so the list also walks through nested
    // keys.
    ASSERT_EQ(Rows(0), (std::vector<std::string>{"P1", "P2", "Sheets"}));

    m_answers.QueueMessageAnswer(IDNO);
    ClickRow(0);
    QTest::mouseClick(m_form->Command3, Qt::LeftButton);
    EXPECT_TRUE(fs::exists(storage / "P1" / "P1.zemFR"));  // No keeps everything
    EXPECT_EQ(m_form->ListView1->topLevelItemCount(), 3);

    m_answers.messages.clear();
    m_answers.QueueMessageAnswer(IDYES);
    ClickRow(1);
    m_form->mnuFile_Clear->trigger();
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"System Prompt: Are you sure you want to clear - P2 ?",
                                        "System Message: Could not remove project registration files ..."}));
    // The files go before the registration. When the key then cannot be removed, the project stays
    // listed without its folder, and the message says so.
    EXPECT_FALSE(fs::exists(storage / "P2"));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"P1", "P2", "Sheets"}));  // refreshed, the key still there
}

TEST(DunmerelSplash, ShowsItsTitleOnABlackBandAndTheVersion) {
    frmSplash splash;
    splash.show();
    // Lets the splash be laid out and painted, as no event loop runs in this test.
    QApplication::processEvents();
    EXPECT_EQ(splash.Label1->text().toStdString(), "Brevalt - Download Manager");
    EXPECT_EQ(splash.lblPlatform->text().toStdString(), "32-bit Operating Systems");
    EXPECT_EQ(splash.lblVersion->text().toStdString(), "Version 6.0.0");
    // Only the label is drawn into the picture, so the counts concern the band and its text and
    // not the white around them.
    const QImage band = splash.Label1->grab().toImage();
    int black = 0, white = 0;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x) {
            const QRgb p = band.pixel(x, y);
            black += qGray(p) < 40;
            white += qGray(p) > 215;
        }
    EXPECT_GT(black, band.width() * band.height() / 2);  // white text on black
    // Some white pixels must be there, or the title would be black on black.
    EXPECT_GT(white, 20);
}

TEST_F(Dunmerel, HttpsArchivesComeOnlyFromAServerWhoseCertificateIsTrusted) {
    ServeProject("A1234");
    // ServeProject started a plain HTTP server. The same object is used again with a certificate,
    // so the old process has to end first.
    m_web.process.Stop();
    const fs::path tls = m_www / "tls";
    fs::create_directories(tls);
    // Others may pass through to a file whose name they know but cannot list the folder, which
    // lies inside the served one.
    fs::permissions(tls, fs::perms::owner_all | fs::perms::others_exec);
    std::string why;
    ASSERT_TRUE(dltest::MakeCertificate(tls / "server.pem", tls / "ca.pem", why)) << why;
    fs::permissions(tls / "server.pem", fs::perms::owner_read | fs::perms::others_read);
    ASSERT_TRUE(m_web.Start(m_www, TestEnvironment::TempFolder() / "lighttpd-tls", why, tls / "server.pem"))
        << why;
    // Built after the restart, because the port may have changed. The host is a name, since the
    // certificate is checked against the one in the address.
    const std::string url = "https://localhost:" + std::to_string(m_web.port) + "/A1234.zip";
    Start("");

    m_form->DistributionPath = Distribution(url, "A1234").string();
    m_form->Process_File();
    // The message names the archive and the certificate's fault.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"System Error: Error processing files - The archive " + url +
                                       " could not be downloaded: SSL certificate problem: "
                                       "self-signed certificate ..."});
    EXPECT_EQ(m_form->ListView1->topLevelItemCount(), 0);

    m_answers.messages.clear();
    // Names the test's own authority. The window is already open, so the setting has to be read
    // again for the next download.
    ASSERT_EQ(
        CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "CertificateFile", (tls / "ca.pem").c_str()),
        ERROR_SUCCESS);
    // DistributionPath still holds the same file; only the trusted certificate has changed, and
    // the download now goes through.
    m_form->Process_File();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Rows(0), std::vector<std::string>{"A1234"});
    EXPECT_EQ(ReadFile(ProgramFolder() + "/Projects/A1234/A1234.zemFR"), "ZX20002011 the project document");
}

TEST_F(Dunmerel, ClearNeverDeletesAFolderOutsideTheStorageFolder) {
    // A registration whose folder lies outside the storage folder (written by hand, or by an old version).
    const fs::path outside = TestEnvironment::TempFolder() / "home-of-the-user";
    WriteFile(outside / "thesis.txt", "years of work");
    // The slash at the end is deliberate: the message below shows the folder without it, so the
    // path is tidied before it is compared and shown.
    CRegistry::SetString(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\P7").c_str(), "Storage",
                         (outside.string() + "/").c_str());
    Start("");
    m_answers.QueueMessageAnswer(IDYES);
    ClickRow(0);
    QTest::mouseClick(m_form->Command3, Qt::LeftButton);
    // Even after a Yes the folder is refused, and the refusal gives both the folder and the
    // storage folder it would have to lie in.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"System Prompt: Are you sure you want to clear - P7 ?",
                                        "System Message: " + outside.string() +
                                            " is not a folder inside the storage folder " + ProgramFolder() +
                                            "/Projects" + " - the project stays registered ..."}));
    EXPECT_EQ(ReadFile(outside / "thesis.txt"), "years of work");
    // The record stays with the folder it names, so the user can still deal with it.
    EXPECT_TRUE(CRegistry::KeyExists(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\P7").c_str()));
    EXPECT_EQ(Rows(0), std::vector<std::string>{"P7"});
}

TEST_F(Dunmerel, ClearRemovesAProjectUnpackedBeforeTheStorageFolderMoved) {
    // P8 was unpacked into the old storage folder; the setting names another one now.
    const fs::path old = TestEnvironment::TempFolder() / "old-storage";
    WriteFile(old / "P8" / "P8.zemFR", "doc");
    WriteFile(old / "P8" / "sheets" / "A101.tif", "tif");
    // A file beside the project's folder, which shows that Clear removes P8 alone and not the old
    // storage folder.
    WriteFile(old / "notes.txt", "kept");
    CRegistry::SetString(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\P8").c_str(), "Storage",
                         (old / "P8").c_str());
    // The old folder is now as much outside the storage folder as the one in the test before. This
    // one, however, is named after the project and holds its document, and Clear goes ahead.
    CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, "Storage",
                         (TestEnvironment::TempFolder() / "new-storage").c_str());
    Start("");
    m_answers.QueueMessageAnswer(IDYES);
    ClickRow(0);
    QTest::mouseClick(m_form->Command3, Qt::LeftButton);
    // The question is the only message: no refusal and no complaint about the registration.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"System Prompt: Are you sure you want to clear - P8 ?"}));
    EXPECT_FALSE(fs::exists(old / "P8"));
    EXPECT_EQ(ReadFile(old / "notes.txt"), "kept");
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, (std::string(kProjectsKey) + "\\P8").c_str()));
    EXPECT_EQ(m_form->ListView1->topLevelItemCount(), 0);
}

TEST(DunmerelInstalled, TheInstalledProgramStartsFromAnyPrefix) {
    const fs::path prefix = TestEnvironment::TempFolder() / "prefix with blank";
    // Both components are installed, because the program needs the library that comes with the
    // second one.
    for (const char* component : {"dunmerel", "tolvane"}) {
        std::string out;
        ASSERT_EQ(dltest::Run(std::string(DUNMEREL_CMAKE_COMMAND) + " --install '" + ZEM_BINARY_DIR +
                                  "' --prefix '" + prefix.string() + "' --component " + component + " 2>&1",
                              &out),
                  0)
            << out;
    }
    const fs::path program = prefix / "bin" / "dunmerel";
    ASSERT_TRUE(fs::exists(program));
    std::string libraries;
    // With LD_LIBRARY_PATH removed, ldd finds the libraries only through the program's own search
    // path and the system's. The prefix must then appear in the output, or a library from
    // elsewhere was taken.
    dltest::Run("env -u LD_LIBRARY_PATH ldd '" + program.string() + "' 2>&1", &libraries);
    EXPECT_EQ(libraries.find("not found"), std::string::npos) << libraries;
    EXPECT_NE(libraries.find(prefix.string()), std::string::npos) << libraries;  // its own libtolvane
    // Started as the desktop entry starts it, off the loader's path: still running when stopped.
    std::string out;
    // Starting in / keeps a search path relative to the working folder from helping by chance.
    // timeout stops the program after 4 seconds and reports 124 when it had to, so 124 means that
    // the program was still running; a failed start would give another code.
    const int status =
        dltest::Run("cd / && env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout -s TERM 4 '" +
                        program.string() + "' 2>&1",
                    &out);
    EXPECT_EQ(status, 124) << out;
    EXPECT_EQ(out.find("cannot open shared object"), std::string::npos) << out;
}
