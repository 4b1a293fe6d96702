// Publishing to the FTP test peer: the remote tree and its bytes, the pointer file, the password only in the
// secret store, and every failure listed.
#include <algorithm>

#include "DocSaveTestSupport.h"
#include "model/document/PackagingHost.h"
#include "model/document/PublishRules.h"
#include "platform/base/Registry.h"
#include "platform/kits/SecretStore.h"
#include "platform/testing/FtpPeer.h"

using zem::testing::FtpPeer;
using zem::testing::FtpPeerOptions;
using zem::testing::ReadFile;
using zem::testing::WriteFile;

namespace {

// Plays the publish dialog and the browser: it notes what it is given and hands back what the test
// prepared.
class PublishHost : public IPackagingHost {
public:
    void SetBusy(bool) override {}
    bool IsCancelRequested() const override { return false; }
    void ClearCancel() override {}
    void PumpEvents() override {}
    bool AskZipDocument(int, CString&, int&) override { return false; }
    bool AskDestinationDirectory(const CString&, CString&) override { return false; }
    CString GetDesktopFolder() const override { return CString(); }
    // The settings are noted before the answer replaces them, so offered shows what the dialog was
    // filled with, even when it is cancelled. The address is worked out from the answer's server
    // and folder, since the test does not know the document's path in advance.
    bool AskPublish(const CString& path, CPublishSettings& s) override {
        offered.push_back(s);
        if (!answer) return false;
        s = *answer;
        s.url = PublishAddress(s.server, s.rootDirectory, path);
        return true;
    }
    void OpenAddress(const CString& url) override { opened.push_back(url.str()); }
    CString GetFtpCertificates() const override { return certificates; }

    // Empty means the user cancels the dialog.
    std::optional<CPublishSettings> answer;
    std::vector<CPublishSettings> offered;
    std::vector<std::string> opened;
    CString certificates;
};

// Every value of the user's settings hive, as the file holds it.
std::string Hive() {
    // The files are joined in no particular order, which is enough for asking whether some text
    // occurs in them.
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(zem::testing::TestEnvironment::ConfigFolder()))
        if (e.is_regular_file()) all += ReadFile(e.path());
    return all;
}

// Gives each test a saved four-page document whose images include a shared file, a file with a
// preview beside it and one outside the document's folder.
class PublishTest : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        SetPackagingHost(&packaging);
        SetSecretStore(&secrets);
        fs::create_directories(dir / "sheets");
        WriteG4Tiff(dir / "sheets" / "A101.tif", 2);
        // The length is given because the text ends in a zero byte that a plain literal would
        // lose: 7 letters, \r, \n and \0 make 10. A transfer in text mode could alter the line
        // ending, so the later comparison would notice it.
        WriteFile(dir / "sheets" / "A101pv.gp4", std::string("preview\r\n\0", 10));
        WriteFile(dir / "B201.tif", std::string("II*\0\r\n", 6));
        WriteFile(fs::path(zem::testing::TestEnvironment::Root()) / "secret.tif", "outside");
        doc = MakeDocument(4);
        // Pages 1 and 2 share one file, and page 4 points above the document's folder, at the
        // secret.tif written there. That file exists, so leaving it out is a decision and not a
        // failed read.
        const char* images[] = {"sheets\\A101.tif;PG1", "sheets\\A101.tif;PG2", "B201.tif", "..\\secret.tif"};
        for (int i = 1; i <= 4; ++i) Page(*doc, i)->SetImageFile(images[i - 1], false);
        path = dir / "Name.zemFR";
        ASSERT_TRUE(doc->SaveToFile(path.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
        // OnPublishFtp takes no path, so the document must know its own file before a test calls
        // it.
        doc->m_strPath = path.c_str();
    }
    void TearDown() override {
        // Both objects are members of the fixture, so the pointers to them are withdrawn before
        // they go.
        SetSecretStore(nullptr);
        SetPackagingHost(nullptr);
        DocFileTest::TearDown();
    }
    // Settings the peer accepts, unless the test passes another password.
    CPublishSettings For(const FtpPeer& peer, const char* password = "secret") {
        CPublishSettings s;
        s.server = peer.Server().c_str();
        s.userName = "user";
        s.password = password;
        s.rootDirectory = "plans";
        s.openUrl = true;
        return s;
    }

    PublishHost packaging;
    CMemorySecretStore secrets;
    std::unique_ptr<CTW2Doc1> doc;
    fs::path path;
};

}  // namespace

TEST(PublishRules, AddressesPointersAndRemoteFolders) {
    // A slash at the end of the root is not doubled. In the third row the server and the folder
    // contain "_ptr" too, and PointerTarget takes it from the file name alone.
    const struct {
        const char* server;
        const char* root;
        const char* url;
        const char* target;
    } urls[] = {
        {"S", "plans", "http://S/plans/Name_ptr.zemFR", "http://S/plans/Name.zemFR"},
        {"S", "plans/", "http://S/plans/Name_ptr.zemFR", "http://S/plans/Name.zemFR"},
        {"my_ptr.host", "a_ptr/b", "http://my_ptr.host/a_ptr/b/Name_ptr.zemFR",
         "http://my_ptr.host/a_ptr/b/Name.zemFR"},
    };
    for (const auto& u : urls) {
        EXPECT_EQ(PublishAddress(u.server, u.root, "/jobs/Name.zemFR"), u.url);
        EXPECT_EQ(PointerTarget(u.url), u.target);
    }
    EXPECT_EQ(PointerFileName("C:\\jobs\\Name.zemFR"), "Name_ptr.zemFR");
    // Drive letters, empty parts and "." are dropped, while ".." refuses the whole path. An empty
    // path gives an empty list, which is not the same as a refusal.
    const std::pair<const char*, std::optional<std::vector<std::string>>> parts[] = {
        {"sheets\\A101", std::vector<std::string>{"sheets", "A101"}},
        {"C:\\plans\\x", std::vector<std::string>{"plans", "x"}},
        {"/abs//./b/", std::vector<std::string>{"abs", "b"}},
        {"", std::vector<std::string>{}},
        {"..\\up", std::nullopt},
        {"a/../../b", std::nullopt},
    };
    for (const auto& [path, want] : parts) EXPECT_EQ(RemoteParts(path), want) << path;
}

// Plain and TLS (passive then): the pointer file holds exactly the document's address, the document and the
// first sheet with its preview land at their places, ";PG2" sends nothing more, and the sheet stored with
// "..\" is refused by name instead of leaving the root.
TEST_F(PublishTest, TheRemoteTreeHoldsTheDocumentItsSheetsAndThePointer) {
    for (bool tls : {false, true}) {
        FtpPeerOptions po;
        po.tls = tls;
        // A new peer for each round, so files from the plain round cannot satisfy the checks of
        // the TLS round.
        FtpPeer peer(po);
        ASSERT_TRUE(peer.Started());
        packaging.answer = For(peer);
        packaging.certificates = tls ? peer.Certificate().c_str() : "";
        packaging.opened.clear();
        answerer.messages.clear();
        // The TLS round asks no such question, so an answer queued there would have nothing to
        // answer.
        if (!tls) answerer.QueueMessageAnswer(IDYES);  // send in clear to this server
        doc->OnPublishFtp();

        const fs::path home = peer.Home() / "plans";
        const std::string address = "http://" + peer.Server() + "/plans/Name.zemFR";
        EXPECT_EQ(ReadFile(home / "Name_ptr.zemFR"), "ZEMPT " + address);
        // Comparing inside EXPECT_TRUE keeps the raw bytes of both files out of the output when
        // they differ.
        EXPECT_TRUE(ReadFile(home / "Name.zemFR") == ReadFile(path));
        EXPECT_TRUE(ReadFile(home / "sheets" / "A101.tif") == ReadFile(dir / "sheets" / "A101.tif"));
        EXPECT_TRUE(ReadFile(home / "sheets" / "A101pv.gp4") == ReadFile(dir / "sheets" / "A101pv.gp4"));
        EXPECT_TRUE(ReadFile(home / "B201.tif") == ReadFile(dir / "B201.tif"));
        // Checked in two places: one level above the publish root, where "..\" would lead, and
        // inside it, where cutting the path to its name would put the file.
        EXPECT_FALSE(fs::exists(peer.Home() / "secret.tif"));
        EXPECT_FALSE(fs::exists(home / "secret.tif"));
        const auto log = peer.Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "STOR A101.tif"), 1) << ";PG2 sends nothing more";
        // TLS is always asked for first; only the TLS server protects the data too.
        EXPECT_TRUE(std::find(log.begin(), log.end(), "AUTH SSL") != log.end() ||
                    std::find(log.begin(), log.end(), "AUTH TLS") != log.end());
        // The command must be in the log with TLS and absent without it.
        EXPECT_EQ(std::find(log.begin(), log.end(), "PROT P") != log.end(), tls);
        // The one failure is listed; the address still opens.
        ASSERT_FALSE(answerer.messages.empty());
        // The plain round has its question about sending in clear at the front, so the list of
        // failures is looked for at the end.
        const std::string last = answerer.messages.back().text.str();
        EXPECT_NE(last.find("These files were not uploaded"), std::string::npos) << last;
        EXPECT_NE(last.find("secret.tif"), std::string::npos) << last;
        EXPECT_EQ(packaging.opened,
                  (std::vector<std::string>{"http://" + peer.Server() + "/plans/Name_ptr.zemFR"}));
        if (!tls) {
            EXPECT_NE(answerer.messages[0].text.str().find("does not offer an encrypted"), std::string::npos);
        }
    }
    // The settings hold the server, never the password: that is in the secret store.
    EXPECT_EQ(GetProfileString("FTP Options", "Username", ""), "user");
    EXPECT_EQ(GetProfileString("FTP Options", "Password", ""), "");
    // The quote after the word limits the search to a value that ends in the password.
    EXPECT_EQ(Hive().find("secret\""), std::string::npos);
    EXPECT_EQ(secrets.Lookup("Zembrix/FTP Options/Password"), std::optional<std::string>("secret"));
}

TEST_F(PublishTest, AWrongPasswordStoresNothingAndLogsNoPassword) {
    FtpPeer peer;
    packaging.answer = For(peer, "wrong-horse");
    answerer.QueueMessageAnswer(IDYES);  // send in clear
    // Logging is switched on so that the search through the program folder below has a log to look
    // into.
    WriteProfileInt("General", "Log File", 1);
    doc->OnPublishFtp();
    // The server name is missing as well: settings are stored after a login that worked, not when
    // the dialog closes.
    EXPECT_EQ(GetProfileString("FTP Options", "Server", ""), "");
    EXPECT_FALSE(secrets.Lookup("Zembrix/FTP Options/Password").has_value());
    EXPECT_TRUE(packaging.opened.empty());
    ASSERT_FALSE(answerer.messages.empty());
    EXPECT_EQ(answerer.messages.back().text.str().find("wrong-horse"), std::string::npos);
    for (const auto& e : fs::recursive_directory_iterator(zem::testing::TestEnvironment::ProgramFolder()))
        if (e.is_regular_file()) {
            EXPECT_EQ(ReadFile(e.path()).find("wrong-horse"), std::string::npos) << e.path();
        }
    EXPECT_EQ(Hive().find("wrong-horse"), std::string::npos);
}

// An old clear password moves into the store when the dialog opens; refusing plain FTP sends nothing.
TEST_F(PublishTest, AClearPasswordMovesIntoTheStoreAndPlainFtpNeedsAYes) {
    WriteProfileString("FTP Options", "Password", "old-clear");
    FtpPeer peer;
    packaging.answer = For(peer);
    answerer.QueueMessageAnswer(IDNO);
    doc->OnPublishFtp();
    ASSERT_EQ(packaging.offered.size(), 1u);
    // The move does not lose the password: the dialog is still filled with it.
    EXPECT_EQ(packaging.offered[0].password, "old-clear");
    EXPECT_EQ(GetProfileString("FTP Options", "Password", ""), "");
    // The answer carried "secret", but the publish was refused, so the store keeps the old
    // password.
    EXPECT_EQ(secrets.Lookup("Zembrix/FTP Options/Password"), std::optional<std::string>("old-clear"));
    EXPECT_FALSE(fs::exists(peer.Home() / "plans"));
    const auto log = peer.Log();
    // rfind from position 0 tests for a prefix. The refusal comes so early that not even the user
    // name goes out in clear.
    EXPECT_TRUE(
        std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("USER", 0) == 0; }));
}

// Without a secret service the password is kept for this run only, and the user is told so once.
TEST_F(PublishTest, WithoutASecretServiceThePasswordLastsThisRun) {
    FtpPeerOptions po;
    // With TLS there is no question about sending in clear, so the first message is the one about
    // the secret store.
    po.tls = true;
    FtpPeer peer(po);
    packaging.answer = For(peer);
    packaging.certificates = peer.Certificate().c_str();
    secrets.SetFailure("no secret service is running");
    doc->OnPublishFtp();
    ASSERT_GE(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.str().find("remembered until Zembrix ends"), std::string::npos);
    // The second dialog is cancelled, but it is filled first, which is enough to see whether the
    // password was remembered.
    packaging.answer.reset();
    doc->OnPublishFtp();
    ASSERT_EQ(packaging.offered.size(), 2u);
    EXPECT_EQ(packaging.offered[1].password, "secret");
    // A failing store must not bring the clear password back into the settings.
    EXPECT_EQ(GetProfileString("FTP Options", "Password", ""), "");
}
