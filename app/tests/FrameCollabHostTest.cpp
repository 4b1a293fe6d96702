/*
 * Exercises CFrameDocumentHost, the object through which documents reach the frame and the
 * application, against a real program built by DocumentProgram. Each FrameCollabHost test starts
 * its own program, wraps its frame in a host, calls the host and then compares the result with
 * what the application, the profile or the disk holds. HTTP requests go to a small server inside
 * the test. One test needs no host and checks that the application's password scrambling can be
 * undone.
 */
#include <gtest/gtest.h>
#include <filesystem>

#include "app/frame/FrameDocumentHost.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/HttpTestServer.h"
#include "model/document/TW2Doc1.h"
#include "platform/base/Registry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// Has the shape Program expects of a template maker, so it can be passed to its constructor. The
// application takes ownership of the template; the returned pointer only borrows it.
CDocTemplate* AddDocumentTemplate(CTarnwell2App& app, CMDIFrameWnd* frame) {
    CDocTemplate* t = app.AddDocTemplate(std::make_unique<CDocTemplate>(
        177, []() -> std::unique_ptr<CDocument> { return std::make_unique<CTW2Doc1>(); },
        [](CMDIFrameWnd*) { return new CMDIChildWnd; }, [] { return new CPlainView; }));
    t->SetMainFrame(frame);
    return t;
}

// Messages are answered for as long as the program lives.
struct Answered {
    // Declared before the scope that refers to it, so it is destroyed after that scope has ended.
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
};

// The program with a template of real documents, as the request files find it.
struct DocumentProgram : Answered, Program {
    // Answered is the first base, so the answerer is in place before Program is built and goes
    // only after Program is destroyed.
    DocumentProgram() : Program(AddDocumentTemplate) {}
};

}  // namespace

TEST(FrameCollabHost, RequestsGoThroughTheFrameAndFailuresSayWhy) {
    DocumentProgram p;
    CFrameDocumentHost host(*p.frame);
    HttpTestServer server;
    // The reply ends in a line break and the expected text below does not, so the host has to trim
    // it.
    server.Reply("/Collab/LoginZembrix.aspx", 200, "<zemml><CollabResponse errorCode=\"0\" /></zemml>\r\n");
    CString reply;
    CString reason;
    ASSERT_TRUE(
        host.SendHttpRequest(CString(server.Url("/Collab/LoginZembrix.aspx?action=x")), reply, reason));
    EXPECT_EQ(reply, "<zemml><CollabResponse errorCode=\"0\" /></zemml>");
    EXPECT_TRUE(reason.IsEmpty());

    // Both strings are passed in again, so the empty reply below shows that a failure clears the
    // text of the earlier success.
    EXPECT_FALSE(host.SendHttpRequest("http://127.0.0.1:1/Collab/x?password=pw", reply, reason));
    EXPECT_TRUE(reply.IsEmpty());
    EXPECT_FALSE(reason.IsEmpty());
}

TEST(FrameCollabHost, TheAccountIsKeptForTheSessionOnly) {
    DocumentProgram p;
    CFrameDocumentHost host(*p.frame);
    EXPECT_EQ(host.GetRememberedCollabPassword(), "");
    host.RememberCollabCredentials("ann@example.com", "Pa ss&word~9");
    EXPECT_EQ(host.GetRememberedCollabPassword(), "Pa ss&word~9");
    EXPECT_EQ(p.app.GetProfileString("Collab", "User", ""), "ann@example.com");
    // The default "x" would come back if the entry were missing, so the empty result means that an
    // empty password was written to the profile.
    EXPECT_EQ(p.app.GetProfileString("Collab", "Password", "x"), "");
    // The session copy is held scrambled and has to be unscrambled before it can be compared.
    EXPECT_EQ(p.app.UnscramblePassword(p.app.GetSessionCollabPassword()), "Pa ss&word~9");

    host.SetCollabServerAddress("eu.example.com");
    EXPECT_EQ(host.GetCollabServerAddress(), "eu.example.com");
    EXPECT_EQ(p.app.GetCollabServerAddress(), "eu.example.com");
    EXPECT_EQ(host.GetCollabDisplayName(), p.app.GetCollabNames().GetDisplayName());
    EXPECT_EQ(host.GetCollabFolderName(), p.app.GetCollabNames().GetFolderName());
}

TEST(FrameCollabHost, OpenDocumentsAreTheApplicationsInListOrder) {
    DocumentProgram p;
    CFrameDocumentHost host(*p.frame);
    EXPECT_TRUE(host.GetOpenDocuments().empty());
    p.app.OnFileNew();
    p.app.OnFileNew();
    const std::vector<CTW2Doc1*> documents = host.GetOpenDocuments();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0], p.app.GetFirstDocument());
    EXPECT_EQ(documents[1], p.app.GetNextDocument(documents[0]));
    host.CountCollabOpening();
    EXPECT_EQ(host.GetCollabOpeningCount(), 1);
}

TEST(CollabCredentials, UnscramblingReversesScrambling) {
    CTarnwell2App app;
    // Covers the empty password and bytes outside the printable range as well as ordinary text.
    for (const char* password : {"", "secret", "A long one with blanks & signs ~!", "\x7f\x01"})
        EXPECT_EQ(app.UnscramblePassword(app.ScramblePassword(password)), password) << password;
}

TEST(FrameCollabHost, ZipDocumentsGetTheApplicationsProjectFolders) {
    DocumentProgram p;
    CFrameDocumentHost host(*p.frame);
    const std::filesystem::path root = zem::testing::TestEnvironment::Root() / "Projects";
    p.app.WriteProfileString("Project Location Options", "Project Location", CString(root.string()));
    // The profile entry has no slash at its end; the host adds one, so that folder names can be
    // appended directly.
    EXPECT_EQ(host.GetProjectsRoot(), CString(root.string() + "/"));
    const CString folder = host.CreateNewProjectFolder(true);
    // No project exists under this root yet, so numbering starts at 0001.
    EXPECT_EQ(folder, CString((root / "Project_0001/").string()));
    EXPECT_TRUE(std::filesystem::is_directory(folder.str()));
}
