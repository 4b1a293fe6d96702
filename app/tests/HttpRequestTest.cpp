/*
 * Sends requests through the main frame to a local server and checks the reply, the messages
 * shown, the last error, the status line and the log. The fixture gives each test its own program,
 * server and message recorder; the tests register fixed replies first and then send.
 */
#include <gtest/gtest.h>

#include "app/tests/AppTestSupport.h"
#include "app/tests/HttpTestServer.h"
#include "foundation/LogFile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// Members are built in this order and destroyed in reverse, so the answerer is in place before the
// program starts and until it has gone.
class HttpRequestTest : public ::testing::Test {
protected:
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    Program program;
    HttpTestServer server;

    CString Send(const std::string& pathAndQuery) {
        return program.frame->SendHttpRequest(CString(server.Url(pathAndQuery)), 1);
    }
    CString StatusLine() { return program.frame->GetStatusBarActive().GetPaneText(0); }
};

}  // namespace

TEST_F(HttpRequestTest, AnswerIsTrimmedAndCutAtItsLimit) {
    // A reply is found by its path alone, so the query sent with "/reply" makes no difference. A
    // reply of nothing but white space becomes empty without counting as an error, and 12000
    // characters are cut to 5000.
    server.Reply("/reply", 200, std::string(30, 'x') + "\r\n");
    server.Reply("/blank", 200, "  \r\n\t \n");
    server.Reply("/long", 200, std::string(12000, 'y'));
    EXPECT_EQ(Send("/reply?action=list"), CString(std::string(30, 'x')));
    EXPECT_EQ(Send("/blank"), "");
    EXPECT_EQ(Send("/long"), CString(std::string(5000, 'y')));
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(program.frame->GetLastHttpError().IsEmpty());
    EXPECT_EQ(StatusLine(), "");
}

// Causes four failures: a server error, an unknown path, a port where no connection is expected
// and text that is no address. Each has to return an empty string and add one log line.
TEST_F(HttpRequestTest, FailuresGiveAnEmptyReplyTheirReasonAndALogLineWithoutTheQuery) {
    auto log = zem::testing::TestEnvironment::Root() / "ZembrixLog.txt";
    CLogFile::SetEnabled(true);
    CLogFile::Open(log.string().c_str());
    server.Reply("/error", 500, "<html>Internal error</html>");
    for (const char* path : {"/error?emailaddr=a@b.c&password=hunter2", "/missing?password=hunter2"}) {
        // Emptied on each pass so that the count below is of this request's messages alone.
        answerer.messages.clear();
        EXPECT_EQ(Send(path), "") << path;
        EXPECT_FALSE(program.frame->GetLastHttpError().IsEmpty()) << path;
        ASSERT_EQ(answerer.messages.size(), 1u) << path;
        EXPECT_GE(answerer.messages[0].text.Find("127.0.0.1"), 0);
        EXPECT_EQ(StatusLine(), "");
    }
    EXPECT_EQ(program.frame->SendHttpRequest("http://127.0.0.1:1/x?password=hunter2", 1), "");
    EXPECT_EQ(program.frame->SendHttpRequest("not an address", 1), "");
    // Closed before it is read back, so that all its lines are in the file.
    CLogFile::Close();
    CLogFile::SetEnabled(false);

    std::string text = zem::testing::ReadFile(log);
    size_t lines = 0;
    for (size_t at = 0;
         (at = text.find("CMainFrame::SendHttpRequest SECOND Catch Error", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 4u) << text;
    // The query must be left out of the log while the path stays, so that a failure can still be
    // traced.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_NE(text.find("/error"), std::string::npos) << text;
}
