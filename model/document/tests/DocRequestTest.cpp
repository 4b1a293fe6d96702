/*
 * Checks how the opening of a request file runs and ends. Such a file holds a tag, a target
 * document and a line of account fields; the open asks for a login, requests the user's role and
 * then the project's status from the server, and only after that loads the target. RequestHost
 * plays the application and answers HTTP requests from a queue, so replies are scripted in the
 * order of the requests, role before status. RequestFileTest installs that host together with the
 * login and update hooks, and its tests compare the recorded URLs, prompts and messages with what
 * the open should have caused. The tests without the fixture call the parsing functions directly.
 */
#include <deque>

#include "DocSaveTestSupport.h"
#include "formats/DocFormat.h"
#include "foundation/LogFile.h"
#include "foundation/security/DocScrambler.h"
#include "model/document/CollabServices.h"

namespace {

// The application as a request file's open sees it: scripted server replies, the remembered password
// and the open documents.
class RequestHost : public FileHost {
public:
    // The URL is recorded before the queue is looked at, so a request beyond the script still
    // shows up in urls and then fails with a reason.
    bool SendHttpRequest(const CString& url, CString& reply, CString& reason) override {
        urls.push_back(url.str());
        if (replies.empty()) {
            reason = "no reply scripted";
            return false;
        }
        reply = replies.front();
        replies.pop_front();
        return true;
    }
    CString GetRememberedCollabPassword() const override { return rememberedPassword; }
    void RememberCollabCredentials(const CString& user, const CString& password) override {
        remembered.emplace_back(user.str(), password.str());
    }
    std::vector<CTW2Doc1*> GetOpenDocuments() override { return openDocuments; }
    void CountCollabOpening() override { ++openings; }

    // Taken from the front, one for each request. Tests of a refused open also queue replies that
    // must stay unused: if the open went on, it would find them and the URL count would give it
    // away.
    std::deque<CString> replies;
    std::vector<std::string> urls;
    CString rememberedPassword;
    std::vector<std::pair<std::string, std::string>> remembered;
    std::vector<CTW2Doc1*> openDocuments;
    int openings = 0;
};

// The attributes go in as they stand, without escaping, so callers pass text that is already valid
// inside an element.
CString Reply(const std::string& attributes) {
    return CString("<zemml><CollabResponse " + attributes + " /></zemml>");
}
// The errorCode of 0 makes the reply a success. The role keeps its spelling, which lets a test
// send both "co-originator" and "Co-Originator".
CString Role(const char* userType) {
    return Reply(std::string("errorCode=\"0\" userType=\"") + userType + "\"");
}
// Status(1) is the one that lets an open go on; the other numbers are covered by the table in
// EveryProjectStatusButActiveEndsTheOpenWithItsMessage.
CString Status(int status) {
    return Reply("errorCode=\"0\" projectStatus=\"" + std::to_string(status) + "\"");
}

class RequestFileTest : public DocFileTest {
protected:
    // The base runs first, so nothing it sets up can replace the host and the hooks installed
    // here.
    void SetUp() override {
        DocFileTest::SetUp();
        SetDocumentHost(&server);
        WriteProfileString("Collab Server", "Address", "hub.example.com");
        CollabServices().askLogin = [this](const CString& text, CString& user, CString& password) {
            loginTexts.push_back(text.str());
            if (!loginAnswer) return false;
            if (!loginUser.IsEmpty()) user = loginUser;
            if (!loginPassword.IsEmpty()) password = loginPassword;
            return true;
        };
        // An empty return value means there is nothing to ask. The id is recorded in either case,
        // so a test can tell a check without a question from a check that never ran.
        CollabServices().updateQuestion = [this](CTW2Doc1&, const CString&, const CString& id) {
            updateChecks.push_back(id.str());
            return updateQuestion;
        };
        // Two pages, so that the page count tells this document from the local copy of five pages
        // in the update test.
        WriteDocument(dir / "plans.zemFR", 2);
    }
    void TearDown() override {
        // The services outlive the test, while the hooks from SetUp capture this fixture. Without
        // the defaults put back, a later open would call into a destroyed object.
        CollabServices() = DefaultCollabServices();
        DocFileTest::TearDown();
    }

    // "REQST " and the body as it stands; "QUEST " or "UPDAT " and the body scrambled.
    fs::path WriteRequest(const std::string& tag, const std::string& body, const char* name = "get.req") {
        std::string scrambled = body;
        if (tag != "REQST") {
            // The body alone is scrambled. Tag and blank stay readable, because the tag is what
            // tells a reader that the rest must be unscrambled. Apply works in place, so the
            // length stays the same.
            CDocScrambler scrambler("2011", "");
            scrambler.Apply(scrambled.data(), scrambled.size());
        }
        // Requests that share the default name replace each other, so a test writes each one just
        // before the open that reads it.
        return zem::testing::WriteFile(dir / name, tag + " " + scrambled);
    }
    BOOL Open(CTW2Doc1& doc, const fs::path& request) { return doc.OnOpenDocument(request.c_str()); }
    // Gives the whole list, so a comparison also fails on a message too many or in the wrong
    // order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : answerer.messages) texts.push_back(m.text.str());
        return texts;
    }
    // Root folder, project id and the target's file name make up the place where the open looks
    // for a local copy, once "Collab Root Dir" is set to the hub folder.
    fs::path LocalCopy() const { return dir / "hub" / "P-7" / "plans.zemFR"; }

    RequestHost server;
    // Holds one entry for each time the login was asked, cancelled ones included, since the hook
    // records the text before it looks at loginAnswer.
    std::vector<std::string> loginTexts;
    bool loginAnswer = true;
    CString loginUser, loginPassword;
    std::vector<std::string> updateChecks;
    CString updateQuestion;
};

}  // namespace

// An empty string in a row stands for a field that was not found. A reply with another root
// element, with broken markup or with no markup at all yields no field, even where an errorCode
// can be seen in its text.
TEST(CollabReply, FieldsComeFromTheResponseElementOnly) {
    struct Case {
        const char* reply;
        const char* errorCode;
        const char* userType;
        const char* domainName;
    };
    // Attribute names match in any case and with either kind of quote. Of two responses side by
    // side the later one counts, so 1 and 2 give 2, while one nested in another is passed over and
    // the outer 0 stays. The doubly escaped ampersand is resolved twice and ends as "A&B".
    const Case cases[] = {
        {"<zemml><CollabResponse errorCode=\"0\" userType=\"Reviewer\" /></zemml>", "0", "Reviewer", ""},
        {"<?xml version=\"1.0\"?>\r\n<zemml>\r\n<CollabResponse ERRORCODE='-38' DomainName=\"b.example\">"
         "</CollabResponse></zemml>",
         "-38", "", "b.example"},
        {"<ZEMML><collabresponse errorCode=\"1\"/><CollabResponse errorCode=\"2\" userType=\"x\"/></ZEMML>",
         "2", "x", ""},
        {"<zemml><Other errorCode=\"5\"/><CollabResponse userType=\"A&amp;amp;B\"/></zemml>", "", "A&B", ""},
        {"<zemml><CollabResponse errorCode=\"0\"><CollabResponse errorCode=\"9\"/></CollabResponse></zemml>",
         "0", "", ""},
        {"<other><CollabResponse errorCode=\"0\" /></other>", "", "", ""},
        {"<zemml><CollabResponse errorCode=\"0\" userType=\"Originator\" </zemml>", "", "", ""},
        {"<html><body>502 Bad Gateway</body></html>", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const CCollabReply r = ParseCollabReply(c.reply);
        EXPECT_EQ(r.errorCode, c.errorCode) << c.reply;
        EXPECT_EQ(r.userType, c.userType) << c.reply;
        EXPECT_EQ(r.domainName, c.domainName) << c.reply;
    }
}

// The number is read as atoi reads it: leading blanks are skipped, a sign is taken, and reading
// stops at the first character that is no digit. Both "0abc" and "x7" therefore give 0.
TEST(CollabReply, SuccessIsAnErrorCodeWhoseNumberIsZero) {
    const std::pair<const char*, int> values[] = {{"0", 0},  {"  0", 0}, {"0abc", 0}, {"-38", -38},
                                                  {"+4", 4}, {"x7", 0},  {"", 0}};
    for (const auto& [text, value] : values) EXPECT_EQ(CollabFieldValue(text), value) << text;
    // An empty errorCode also has the value 0, yet it is no success. That keeps a reply from which
    // nothing could be read, such as a gateway's HTML page, from passing as an accepted login.
    CCollabReply r;
    EXPECT_FALSE(r.Succeeded());
    r.errorCode = " 0";
    EXPECT_TRUE(r.Succeeded());
    r.errorCode = "-1";
    EXPECT_FALSE(r.Succeeded());
}

// The id becomes a folder name below the local root and a field between tildes in the request.
// Slashes of both kinds, a colon, a tilde, a blank, a lone dot and two dots in a row are refused
// for that reason; a single dot inside a name, as in "job_12.v2", is allowed.
TEST(RequestFile, ProjectIdsThatCouldLeaveTheirFolderAreRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"P-7", true},   {"job_12.v2", true}, {"", false},    {"..", false},  {".", false},   {"a/b", false},
        {"a\\b", false}, {"x..y", false},     {"P 7", false}, {"C:x", false}, {"a~b", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(CTW2Doc1::IsValidProjectId(id), valid) << id;
    // The digit 7 is allowed in "P-7", so only the length of 65 can be the reason for this
    // refusal.
    EXPECT_FALSE(CTW2Doc1::IsValidProjectId(CString(std::string(65, '7'))));
}

TEST(RequestFile, ScrambledFilesReadLikePlainOnes) {
    // The first line is the target, whose quotes are dropped in parsing. The second has its fields
    // between tildes: verb, project id, action, user and password. The last tilde ends the
    // password, so the blank in "pw 1" belongs to it.
    const std::string body = "\"C:\\Jobs\\plans.zemFR\"\r\nCOLLAB~P-7~mostrecent~ann@example.com~pw 1~";
    std::string scrambled = body;
    CDocScrambler("2011", "").Apply(scrambled.data(), scrambled.size());
    const fs::path path =
        zem::testing::WriteFile(zem::testing::TestEnvironment::Root() / "q", "QUEST " + scrambled);
    std::string text;
    ASSERT_TRUE(CTW2Doc1::ReadRequestFile(path.c_str(), DOC_TYPE_QUEST, text));
    // The unscrambled text comes back under the plain tag, so ParseRequestFile has only one form
    // to deal with.
    EXPECT_EQ(text, "REQST " + body);
    const CTW2Doc1::RequestFields f = CTW2Doc1::ParseRequestFile(text);
    EXPECT_EQ(f.target, "C:\\Jobs\\plans.zemFR");
    EXPECT_TRUE(f.collab);
    EXPECT_EQ(f.projectId, "P-7");
    EXPECT_EQ(f.action, "mostrecent");
    EXPECT_EQ(f.user, "ann@example.com");
    EXPECT_EQ(f.password, "pw 1");

    // Only the first 1000 bytes are read.
    zem::testing::WriteFile(path, "REQST " + std::string(2000, 'x'));
    ASSERT_TRUE(CTW2Doc1::ReadRequestFile(path.c_str(), DOC_TYPE_REQUEST, text));
    // With its tag the file is 2006 bytes long, and the text ends at 1000 without the read being
    // reported as a failure.
    EXPECT_EQ(text.size(), 1000u);
}

// A character that would end or split a query value is sent as a percent code. Left as it is, the
// password "new&pass=1" would end at "new" and add a parameter named pass. The @ stays readable,
// and a blank becomes %20.
TEST(RequestFile, QueryValuesCannotChangeTheQuery) {
    EXPECT_EQ(CTW2Doc1::EncodeQueryValue("ann@example.com"), "ann@example.com");
    EXPECT_EQ(CTW2Doc1::EncodeQueryValue("a&b=c d+e#f%g?h"), "a%26b%3Dc%20d%2Be%23f%25g%3Fh");
    // Plain http is kept for this machine, given by name in any case or by its loopback address
    // with a port. The last line shows that the whole host name is compared: one that merely
    // begins with "localhost" gets https.
    EXPECT_EQ(CTW2Doc1::CollabScheme("LocalHost"), "http://");
    EXPECT_EQ(CTW2Doc1::CollabScheme("127.0.0.1:8080"), "http://");
    EXPECT_EQ(CTW2Doc1::CollabScheme("hub.example.com"), "https://");
    EXPECT_EQ(CTW2Doc1::CollabScheme("localhost.example.com"), "https://");
}

// Apart from its verb this request is complete. The verb is looked at before the login and before
// the first request, so the caller gets FALSE and an empty document without a word to the user.
TEST_F(RequestFileTest, AnotherVerbOpensNothingAndShowsNothing) {
    const fs::path request = WriteRequest("REQST", "plans.zemFR\r\nOPENPAGE~P-7~get~ann~pw~");
    CTW2Doc1 doc;
    EXPECT_FALSE(Open(doc, request));
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(server.urls.empty());
    EXPECT_TRUE(loginTexts.empty());
    EXPECT_EQ(doc.GetDocumentModel()->GetPageCount(), 0);
}

// The complete road of a reviewer: the login, the role, the status and then the load. The tests
// after it stop this sequence at one step or another.
TEST_F(RequestFileTest, ReviewerGetsTheDocumentAfterLoginRoleAndStatus) {
    const fs::path request = WriteRequest("REQST", "\"plans.zemFR\"\r\nCOLLAB~P-7~view~ann@example.com~old~");
    loginPassword = "new&pass=1";
    server.replies = {Role("Reviewer"), Status(1)};
    CTW2Doc1 doc;
    ASSERT_TRUE(Open(doc, request));
    // The request names its target without a folder, and the file beside the request is the one
    // opened.
    EXPECT_EQ(doc.m_strPath, (dir / "plans.zemFR").c_str());
    EXPECT_EQ(doc.GetDocumentModel()->GetPageCount(), 2);
    EXPECT_TRUE(doc.m_bCollab);
    EXPECT_EQ(doc.GetProjectId(), "P-7");
    EXPECT_TRUE(answerer.messages.empty());

    // A REQST file always asks for the login, even with an account in it.
    ASSERT_EQ(loginTexts.size(), 1u);
    EXPECT_EQ(loginTexts[0],
              "To download Zembrix Hub project P-7 from hub.example.com\r\n"
              "Please enter your E-mail address and Password.");
    ASSERT_EQ(server.urls.size(), 2u);
    EXPECT_EQ(server.urls[0],
              "https://hub.example.com/Collab/LoginZembrix.aspx?action=validateoriginator&projectid=P-7"
              "&version=cstrVersion&emailaddr=ann@example.com&password=new%26pass%3D1");
    EXPECT_EQ(server.urls[1],
              "https://hub.example.com/Collab/LoginZembrix.aspx?action=getprojectstatus&projectid=P-7"
              "&emailaddr=ann@example.com&password=new%26pass%3D1");
    // The host gets the account as it was typed, not in the encoded form of the URLs.
    EXPECT_EQ(server.remembered,
              (std::vector<std::pair<std::string, std::string>>{{"ann@example.com", "new&pass=1"}}));
    // Only the originators' road counts an opening.
    EXPECT_EQ(server.openings, 0);
}

// A cancel has to stop the open before the first request goes out. Nothing is handed over for
// remembering either, so a cancelled login cannot replace a stored account.
TEST_F(RequestFileTest, CancelledLoginSendsNothing) {
    const fs::path request = WriteRequest("REQST", "plans.zemFR\r\nCOLLAB~P-7~view~ann~pw~");
    loginAnswer = false;
    CTW2Doc1 doc;
    EXPECT_FALSE(Open(doc, request));
    EXPECT_EQ(loginTexts.size(), 1u);
    EXPECT_TRUE(server.urls.empty());
    EXPECT_TRUE(server.remembered.empty());

    // Until the collaboration client brings its dialog, the login says so and cancels.
    CollabServices() = DefaultCollabServices();
    CTW2Doc1 again;
    EXPECT_FALSE(Open(again, WriteRequest("REQST", "plans.zemFR\r\nCOLLAB~P-7~view~ann~pw~")));
    EXPECT_EQ(Texts(), std::vector<std::string>{"The collaboration login dialog is not available yet."});
    EXPECT_TRUE(server.urls.empty());
}

TEST_F(RequestFileTest, AnUpdateFileWithoutAnAccountTakesTheRememberedOneWithoutAsking) {
    WriteProfileString("Collab", "User", "bob@example.com");
    server.rememberedPassword = "s3cret";
    // The tildes in a row leave user and password empty. The user then comes from the profile
    // entry and the password from the host.
    const fs::path request = WriteRequest("UPDAT", "plans.zemFR\r\nCOLLAB~P-7~mostrecent~~~");
    server.replies = {Role("Reviewer"), Status(1)};
    CTW2Doc1 doc;
    ASSERT_TRUE(Open(doc, request));
    EXPECT_TRUE(loginTexts.empty());
    ASSERT_EQ(server.urls.size(), 2u);
    EXPECT_NE(server.urls[0].find("&emailaddr=bob@example.com&password=s3cret"), std::string::npos);
    // The document keeps the account that was really used, although the request named none.
    EXPECT_EQ(doc.m_strCollabUser, "bob@example.com");
    // The open deletes the request file. The update test shows the same for QUEST files and for
    // opens that the user declines.
    EXPECT_FALSE(fs::exists(request));

    // With nothing remembered the login is asked after all.
    server.rememberedPassword.Empty();
    // Only the password is gone now. The user is still filled in from the profile, and since
    // loginUser is empty the hook leaves it alone.
    loginPassword = "typed";
    server.replies = {Role("Reviewer"), Status(1)};
    CTW2Doc1 other;
    ASSERT_TRUE(Open(other, WriteRequest("UPDAT", "plans.zemFR\r\nCOLLAB~P-7~mostrecent~~~")));
    EXPECT_EQ(loginTexts.size(), 1u);
    // Index 2 is the first request of this second open, because urls still holds the two of the
    // first.
    EXPECT_NE(server.urls[2].find("&emailaddr=bob@example.com&password=typed"), std::string::npos);
}

TEST_F(RequestFileTest, ServerErrorsAreShownWithTheirDescription) {
    const fs::path request = WriteRequest("REQST", "plans.zemFR\r\nCOLLAB~P-7~view~ann~pw~");
    // The reply spells the line break as backslash r, backslash n, four characters in all; the
    // message must show a real line break in their place.
    server.replies = {Reply("errorCode=\"-5\" errorDescription=\"Wrong password.\\r\\nTry again.\"")};
    CTW2Doc1 doc;
    EXPECT_FALSE(Open(doc, request));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Zembrix Hub Error: -5\r\nWrong password.\r\nTry again."});
    // A refused role request ends the open, so the status is not requested any more.
    EXPECT_EQ(server.urls.size(), 1u);
    EXPECT_TRUE(server.remembered.empty());
    EXPECT_EQ(doc.GetDocumentModel()->GetPageCount(), 0);
}

// The error code -38 sends the client to the server named in domainName. The cases share one
// fixture, so URLs and messages are cleared between them; remembered is not, and its size
// therefore counts over the cases so far.
TEST_F(RequestFileTest, ARedirectTakesTheAccountToTheNewServerOnlyAfterTheUserAgrees) {
    const CString moved = Reply("errorCode=\"-38\" domainName=\"eu.example.com\"");
    auto request = [&] { return WriteRequest("REQST", "plans.zemFR\r\nCOLLAB~P-7~view~ann~pw~"); };

    // Yes: the role is asked again of the new server, which is kept.
    answerer.QueueMessageAnswer(IDYES);
    server.replies = {moved, Role("Reviewer"), Status(1)};
    CTW2Doc1 agreed;
    ASSERT_TRUE(Open(agreed, request()));
    ASSERT_EQ(answerer.messages.size(), 1u);
    const auto& question = answerer.messages[0];
    // Both servers are named, so the user can see where the account would go.
    EXPECT_NE(question.text.Find("hub.example.com"), -1);
    EXPECT_NE(question.text.Find("eu.example.com"), -1);
    EXPECT_EQ(question.type & MB_YESNO, static_cast<UINT>(MB_YESNO));
    // No is the preselected button, so a quick Enter does not send the password to the new server.
    EXPECT_EQ(question.type & MB_DEFBUTTON2, static_cast<UINT>(MB_DEFBUTTON2));
    ASSERT_EQ(server.urls.size(), 3u);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(
        server.urls[1].rfind("https://eu.example.com/Collab/LoginZembrix.aspx?action=validateoriginator", 0),
        0u);
    EXPECT_EQ(
        server.urls[2].rfind("https://eu.example.com/Collab/LoginZembrix.aspx?action=getprojectstatus", 0),
        0u);
    // The new address is stored in the profile, so the next open begins at the new server.
    EXPECT_EQ(GetProfileString("Collab Server", "Address", ""), "eu.example.com");

    // No (also the default answer): nothing more is sent and the server stays.
    WriteProfileString("Collab Server", "Address", "hub.example.com");
    server.urls.clear();
    answerer.messages.clear();
    // No answer is queued this time. The role and status replies are there so that an open which
    // went on would succeed and be noticed.
    server.replies = {moved, Role("Reviewer"), Status(1)};
    CTW2Doc1 declined;
    EXPECT_FALSE(Open(declined, request()));
    EXPECT_EQ(server.urls.size(), 1u);
    EXPECT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(GetProfileString("Collab Server", "Address", ""), "hub.example.com");
    EXPECT_EQ(server.remembered.size(), 1u);  // only the first open's

    // A second redirect in a row is not followed.
    server.urls.clear();
    answerer.messages.clear();
    // Two answers are queued, so if a second question came it would be agreed to, and a third URL
    // would show it.
    answerer.QueueMessageAnswer(IDYES);
    answerer.QueueMessageAnswer(IDYES);
    server.replies = {moved, Reply("errorCode=\"-38\" domainName=\"far.example.net\""), Role("Reviewer"),
                      Status(1)};
    CTW2Doc1 twice;
    EXPECT_FALSE(Open(twice, request()));
    EXPECT_EQ(server.urls.size(), 2u);
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_NE(answerer.messages[1].text.Find("again"), -1);
    EXPECT_NE(answerer.messages[1].text.Find("far.example.net"), -1);
    // Without the MB_YESNO bits this is a notice, not a question.
    EXPECT_EQ(answerer.messages[1].type & MB_YESNO, 0u);
    EXPECT_EQ(twice.GetDocumentModel()->GetPageCount(), 0);

    // A redirect that names no plain server is not offered at all.
    for (const char* domain : {"", "evil.example/x?password=", "hub.example.com@evil.example"}) {
        server.urls.clear();
        answerer.messages.clear();
        server.replies = {Reply(std::string("errorCode=\"-38\" domainName=\"") + domain + "\""),
                          Role("Reviewer")};
        CTW2Doc1 doc;
        EXPECT_FALSE(Open(doc, request())) << domain;
        EXPECT_EQ(server.urls.size(), 1u) << domain;
        ASSERT_EQ(answerer.messages.size(), 1u) << domain;
        EXPECT_EQ(answerer.messages[0].type & MB_YESNO, 0u) << domain;
    }
}

// The second value is the message expected, or nullptr for the status that opens without one. 2
// and 5 share a text, and 9 gets one that gives no reason.
TEST_F(RequestFileTest, EveryProjectStatusButActiveEndsTheOpenWithItsMessage) {
    const std::pair<int, const char*> cases[] = {
        {0, "Project P-7 is closed!"},
        {2, "Project P-7 is not active!\r\n\r\nThe registration is not complete."},
        {5, "Project P-7 is not active!\r\n\r\nThe registration is not complete."},
        {3, "Project P-7 is not active!\r\n\r\nThe fees have not been paid."},
        {4, "Project P-7 is disabled!"},
        {9, "Project P-7 is not active! *"},
        {1, nullptr},
    };
    for (const auto& [status, message] : cases) {
        answerer.messages.clear();
        server.replies = {Role("Reviewer"), Status(status)};
        CTW2Doc1 doc;
        const BOOL opened = Open(doc, WriteRequest("REQST", "plans.zemFR\r\nCOLLAB~P-7~view~ann~pw~"));
        // Opening and staying silent belong together: status 1 needs TRUE and an empty list, any
        // other row FALSE and exactly its one text.
        EXPECT_EQ(opened != FALSE, message == nullptr) << status;
        EXPECT_EQ(Texts(), message ? std::vector<std::string>{message} : std::vector<std::string>{})
            << status;
    }
    // A status request that fails does not stop the open.
    answerer.messages.clear();
    // A projectStatus of 0 would mean a closed project, as in the first row. Under the errorCode
    // of -2 it is not used, and the open goes on.
    server.replies = {Role("Reviewer"), Reply("errorCode=\"-2\" projectStatus=\"0\"")};
    CTW2Doc1 doc;
    EXPECT_TRUE(Open(doc, WriteRequest("REQST", "plans.zemFR\r\nCOLLAB~P-7~view~ann~pw~")));
}

// The id is checked before the login, so nobody types a password for a request that is going to be
// refused. The URL and login lists are not cleared in the loop, so the two checks after it cover
// all ids.
TEST_F(RequestFileTest, UnsafeProjectIdsStopBeforeAnythingIsSent) {
    for (const char* id : {"..", "../../etc", "a\\b"}) {
        answerer.messages.clear();
        CTW2Doc1 doc;
        EXPECT_FALSE(
            Open(doc, WriteRequest("REQST", std::string("plans.zemFR\r\nCOLLAB~") + id + "~v~ann~pw~")));
        ASSERT_EQ(answerer.messages.size(), 1u) << id;
        EXPECT_NE(answerer.messages[0].text.Find("is not valid"), -1) << id;
    }
    EXPECT_TRUE(server.urls.empty());
    EXPECT_TRUE(loginTexts.empty());
}

// The page count tells which file was opened: 2 pages for the target beside the request, 5 for the
// local copy in the hub folder, 0 where nothing may open.
TEST_F(RequestFileTest, TheUpdateQuestionDecidesBetweenServerAndLocalCopy) {
    WriteProfileString("Collab", "Collab Root Dir", (dir / "hub").c_str());
    fs::create_directories(LocalCopy().parent_path());
    WriteDocument(LocalCopy(), 5);
    struct Case {
        const char* tag;
        const char* question;
        std::vector<int> answers;
        int expectedPages;  // 0: not opened
        size_t questions;
    };
    // A QUEST file runs the check but takes the server's document without showing the question.
    // For an UPDAT file an empty question means the same, and No ends the open. Only where the
    // question speaks of opening your copy does No lead to a second box: IDNO and then IDYES opens
    // the local copy with its 5 pages.
    const Case cases[] = {
        {"QUEST", "Update your copy?", {}, 2, 0},
        {"UPDAT", "", {}, 2, 0},
        {"UPDAT", "Update your copy?", {IDYES}, 2, 1},
        {"UPDAT", "Update your copy?", {IDNO}, 0, 1},
        {"UPDAT", "Update? Or OPEN YOUR COPY?", {IDNO, IDYES}, 5, 2},
        {"UPDAT", "Update? Or OPEN YOUR COPY?", {IDNO, IDNO}, 0, 2},
    };
    for (const Case& c : cases) {
        answerer.messages.clear();
        updateChecks.clear();
        updateQuestion = c.question;
        for (int a : c.answers) answerer.QueueMessageAnswer(a);
        // Assigning the queue also drops replies that the previous row may have left unused.
        server.replies = {Role("Reviewer"), Status(1)};
        const fs::path request = WriteRequest(c.tag, "plans.zemFR\r\nCOLLAB~P-7~mostrecent~ann~pw~");
        CTW2Doc1 doc;
        const BOOL opened = Open(doc, request);
        const std::string label = std::string(c.tag) + " " + c.question;
        EXPECT_EQ(updateChecks, std::vector<std::string>{"P-7"}) << label;
        EXPECT_EQ(answerer.messages.size(), c.questions) << label;
        EXPECT_EQ(opened != FALSE, c.expectedPages != 0) << label;
        EXPECT_FALSE(fs::exists(request)) << label;
        if (c.expectedPages == 0) continue;
        EXPECT_EQ(doc.GetDocumentModel()->GetPageCount(), c.expectedPages) << label;
        // Only the document taken by way of the server counts as a collaboration document; the
        // local copy opens as an ordinary file.
        EXPECT_EQ(doc.m_bCollab != FALSE, c.expectedPages == 2) << label;
        if (c.questions == 2) {
            EXPECT_EQ(answerer.messages[1].text, "Do you want to open your LOCAL COPY of project P-7 now?");
        }
    }

    // Without a local copy there is nothing to check.
    fs::remove(LocalCopy());
    updateChecks.clear();
    server.replies = {Role("Reviewer"), Status(1)};
    CTW2Doc1 doc;
    EXPECT_TRUE(Open(doc, WriteRequest("UPDAT", "plans.zemFR\r\nCOLLAB~P-7~mostrecent~ann~pw~")));
    EXPECT_TRUE(updateChecks.empty());
}

// This role takes another road than the reviewer's. An open document with the same project id is
// closed before the new one is loaded, and documents of other projects stay open.
TEST_F(RequestFileTest, CoOriginatorReplacesTheOpenCopyOfTheSameProject) {
    CTW2Doc1 sameProject, otherProject;
    sameProject.m_strPointerProjectId = "P-7";
    otherProject.m_strPointerProjectId = "P-8";
    // The document of the other project comes first, so the search has to go on past one that does
    // not match.
    server.openDocuments = {&otherProject, &sameProject};
    const std::string body = "plans.zemFR\r\nCOLLAB~P-7~co-originate~ann~pw~";

    // Changes in the open copy: the warning's No keeps it and opens nothing.
    sameProject.MarkModified(true);
    answerer.QueueMessageAnswer(IDNO);
    server.replies = {Role("co-originator"), Status(1)};
    CTW2Doc1 refused;
    EXPECT_FALSE(Open(refused, WriteRequest("REQST", body)));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text,
              "WARNING!\r\n\r\nIf you get an update of this project from the Zembrix Hub website now,\r\n"
              "you will lose any changes you may have made!\r\n\r\n"
              "If you want to save your changes before proceeding with the update,\r\n"
              "you should click NO below, then Select File - Return to Zembrix Hub.\r\n\r\n"
              "Do you want to continue with the Update\r\nand lose any changes you have made?");
    // No leaves the open copy as it was, and the opening is not counted, because counting comes
    // after the user has agreed.
    EXPECT_FALSE(sameProject.m_bClosing);
    EXPECT_EQ(server.openings, 0);

    // Yes closes it, counts the opening and tells of the download.
    answerer.messages.clear();
    answerer.QueueMessageAnswer(IDYES);
    server.replies = {Role("Co-Originator"), Status(1)};
    CTW2Doc1 doc;
    ASSERT_TRUE(Open(doc, WriteRequest("REQST", body)));
    EXPECT_EQ(answerer.messages.size(), 1u);
    // The open copy is a local variable here and outlives its closing, so the flag is what shows
    // that it was closed.
    EXPECT_TRUE(sameProject.m_bClosing);
    EXPECT_FALSE(otherProject.m_bClosing);
    EXPECT_EQ(server.openings, 1);
    EXPECT_EQ(server.status[0], "Downloading Zembrix Hub project P-7");
    EXPECT_EQ(doc.GetDocumentModel()->GetPageCount(), 2);
}

TEST_F(RequestFileTest, AnOriginatorsMissingDocumentIsReported) {
    CTW2Doc1 unchanged;
    unchanged.m_strPointerProjectId = "P-7";
    server.openDocuments = {&unchanged};
    // The file is there but holds no readable document, so the load fails after login, role and
    // status have all gone well.
    zem::testing::WriteFile(dir / "broken.zemFR", "ZX2000201 not a document");
    server.replies = {Role("Originator"), Status(1)};
    CTW2Doc1 doc;
    EXPECT_FALSE(Open(doc, WriteRequest("REQST", "broken.zemFR\r\nCOLLAB~P-7~co-originate~ann~pw~")));
    // An unchanged copy closes without a question.
    EXPECT_TRUE(unchanged.m_bClosing);
    // The opening is counted before the load, so it stays counted although the load fails. The old
    // copy is closed by then as well.
    EXPECT_EQ(server.openings, 1);
    ASSERT_FALSE(answerer.messages.empty());
    // Only the last message is compared, since the failed load may have shown others before it.
    EXPECT_EQ(answerer.messages.back().text, "Project P-7was not found!\r\n");
    // The download text does not stay in the status bar after a failure.
    EXPECT_TRUE(server.status[0].empty());
}

TEST_F(RequestFileTest, ThePasswordNeverReachesTheLog) {
    const fs::path log = zem::testing::TestEnvironment::Root() / "request.log";
    CLogFile::Open(log.c_str());
    CLogFile::SetEnabled(true);
    server.replies = {Role("Reviewer"), Status(1)};
    CTW2Doc1 doc;
    EXPECT_TRUE(Open(doc, WriteRequest("REQST", "plans.zemFR\r\nCOLLAB~P-7~view~ann~Hunter2Pass~")));
    // The log is closed before it is read, so that everything written has reached the file and
    // later tests add nothing to it.
    CLogFile::SetEnabled(false);
    CLogFile::Close();
    const std::string text = zem::testing::ReadFile(log);
    // Proves that the log was being written. Without this line an empty log would pass the
    // password check below.
    EXPECT_NE(text.find("Leaving CTW2Doc1::OpenDocument"), std::string::npos);
    EXPECT_EQ(text.find("Hunter2Pass"), std::string::npos);
}
