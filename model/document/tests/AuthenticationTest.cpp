// Authentication of a signed document: the image digests against an outside SHA-1, the states after
// files were changed, deleted or left undigested, the report, the steps to invalid and unknown pages,
// and the filter terms of the markup report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/DigitalSignature.h"
#include "model/document/Authentication.h"
#include "model/document/ExternalLauncher.h"
#include "model/document/PageViewData.h"
#include "model/document/tests/DocSaveTestSupport.h"
#include "model/document/tests/ShowPageTestSupport.h"
#include "platform/base/Profile.h"

namespace {

constexpr std::time_t kNow = 1781712000;     // Wednesday, June 17, 2026, 16:00:00 UTC
constexpr std::time_t kSigned = 1781625600;  // a day earlier

// Runs a command line through the shell and returns what it wrote to standard output. The exit
// status is dropped, so a caller that wants error text too must add 2>&1. A pipe that cannot be
// opened gives an empty string.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Writes a SHA-1 digest the way sha1sum prints it, two lower-case digits a byte, so that the two
// can be compared as text: 20 bytes give 40 characters, and a byte of 0x0a gives "0a", not "a".
// The pointer must lead to at least 20 bytes.
std::string Hex(const unsigned char* bytes) {
    std::string s;
    // Room for two digits and the closing null that snprintf writes.
    char two[3];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        s += two;
    }
    return s;
}

// Takes the place of the desktop: it starts nothing, but adds a line to events for each RunProgram
// or Open call, in order, and answers with works. Setting works to false plays a desktop that
// cannot open the file.
class Launcher : public IExternalLauncher {
public:
    bool RunProgram(const CString& program, const std::vector<CString>& arguments) override {
        std::string line = "run " + program.str();
        // The brackets show where one argument ends, so a path with blanks cannot pass for two
        // arguments.
        for (const CString& a : arguments) line += " [" + a.str() + "]";
        events.push_back(line);
        return works;
    }
    bool Open(const CString& path) override {
        events.push_back("open " + path.str());
        return works;
    }
    // Finds nothing, so the browser seen in events is the one a test wrote into the profile.
    CString FindProgram(const CString&) override { return CString(); }
    std::vector<std::string> events;
    bool works = true;
};

// Gives each test a fixed clock, UTC as time zone, a recording launcher and a folder for images.
// SealedDocument writes the images, seals a document over them and returns it as read back from
// disk; a test then changes files or records and looks at the states.
class Authentication : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        // The report prints its times in local time, so the zone is fixed for kNow to read
        // 16:00:00 on every machine; tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        SetAuthenticationClock([] { return kNow; });
        SetExternalLauncher(&launcher);
        sheets = dir / "sheets";
        fs::create_directories(sheets);
    }
    void TearDown() override {
        // The launcher is a member of the fixture and dies with it, so the pointer handed over in
        // SetUp is withdrawn here.
        SetExternalLauncher(nullptr);
        SetAuthenticationClock(nullptr);
        DocFileTest::TearDown();
    }

    // Six pages: a.tif, b.tif, c.tif, pages 1 and 3 of book.tif, and a page without an image; sealed
    // into set.zemFR and opened again.
    std::unique_ptr<CTW2Doc1> SealedDocument() {
        // The last argument comes to 10, 11 and 12 for a, b and c, so the three files differ in
        // content and therefore in digest.
        for (const char* name : {"a.tif", "b.tif", "c.tif"})
            EXPECT_TRUE(showpage::WriteG4Page(sheets / name, 64, 48, 100, 4, 4, 20, 10 + name[0] - 'a'));
        showpage::WriteG4Page(sheets / "book.tif", 64, 48, 100, 30, 30, 8, 8);
        auto doc = MakeDocument(6);
        // The two book.tif entries share one file. A digest covers the whole file, not the page
        // named after ";PG", so both pages carry the same one.
        const char* images[] = {"sheets/a.tif",        "sheets/b.tif",        "sheets/c.tif",
                                "sheets/book.tif;PG1", "sheets/book.tif;PG3", ""};
        for (int i = 1; i <= 6; ++i) {
            // Pages count from 1, the array of images from 0. The first title holds "<", ">" and
            // "&", which the report has to escape.
            Page(*doc, i)->SetTitle(i == 1 ? "Plan <b>&" : "Sheet " + std::to_string(i));
            Page(*doc, i)->SetImageFile(images[i - 1], false);
        }
        doc->GetDocumentModel()->SetTitle("Job <b>&");
        // The signatory and the information line hold markup characters as well; the notes are
        // plain.
        EXPECT_NE(doc->AddDigitalSignature("0123456789ABCDEF", "Pat <Lee>", "Acme & Co", "Checked", nullptr,
                                           0, 0, ""),
                  nullptr);
        path = dir / "set.zemFR";
        EXPECT_TRUE(doc->SaveToFile(path.c_str(), 2, 2011, TRUE, FALSE, TRUE, FALSE));
        // A second object reads the file, so the tests see the digests as they were stored, not
        // what was left in the memory of the signing document.
        auto opened = std::make_unique<CTW2Doc1>();
        EXPECT_TRUE(opened->OnOpenDocument(path.c_str()));
        // A known signing time makes the report's date line predictable: June 16, 2026, 16:00:00.
        // The value is below 2147483647, so the cast to 32 bits loses nothing.
        opened->GetDocumentModel()->GetSignature(0)->SetTimeStamp(static_cast<std::int32_t>(kSigned));
        for (int i = 1; i <= 6; ++i) AppData(Page(*opened, i))->pageLabel = std::to_string(i).c_str();
        return opened;
    }
    // State of the image digest of page n, counted from 1: 1 is VALID, 0 UNKNOWN and -1 INVALID.
    // The record is used without a null check, so the page must have one; in a sealed document
    // even page 6, which has no image, does.
    static int ImageState(CTW2Doc1& doc, int n) { return Page(doc, n)->GetHashRecordIH()->GetState(); }
    // State of the whole document on the same scale, kept in the digest record of its first
    // signature; the document must have been signed.
    static int DocumentState(CTW2Doc1& doc) {
        return doc.GetDocumentModel()->GetSignature(0)->GetDigestRecord().GetState();
    }

    Launcher launcher;
    fs::path sheets;
    // Set by SealedDocument and empty before it; the report prints it as the document's file name.
    fs::path path;
};

}  // namespace

// The stored image digests are those sha1sum computes; a changed file is INVALID and makes the document
// INVALID, a deleted one and an all-zero digest are UNKNOWN, two pages of one file both check against it.
TEST_F(Authentication, ImageStatesFollowTheFilesAndOnlyLowerTheDocument) {
    auto doc = SealedDocument();
    // Page 6 is left out, as there is no file to hand to sha1sum.
    for (int i = 1; i <= 5; ++i) {
        // Cuts off a ";PG1" or ";PG3" ending, since no file on disk bears that name.
        const std::string file =
            (dir / CPageNode::StripPageSuffix(Page(*doc, i)->GetImageFile(false))).string();
        ASSERT_NE(Page(*doc, i)->GetHashRecordIH(), nullptr) << i;
        // sha1sum prints the digest, blanks and the file name; the first 40 characters are the
        // digest.
        EXPECT_EQ(Hex(Page(*doc, i)->GetHashRecordIH()->GetBytes()),
                  Shell("sha1sum '" + file + "'").substr(0, 40))
            << i;
    }
    // Opening has already found the document itself valid; the image files have not been compared
    // yet.
    EXPECT_EQ(DocumentState(*doc), 1);
    // One argument goes from 4 to 5, enough to change the bytes of the file and so its digest.
    showpage::WriteG4Page(sheets / "a.tif", 64, 48, 100, 5, 4, 20, 10);  // edited after signing
    fs::remove(sheets / "b.tif");
    const unsigned char zero[20] = {};
    // The file c.tif stays as it was, so the state 0 expected below comes from the record and not
    // from the disk.
    Page(*doc, 3)->GetHashRecordIH()->SetBytes(zero);

    doc->AuthenticateImages();
    EXPECT_EQ(ImageState(*doc, 1), -1);
    EXPECT_EQ(ImageState(*doc, 2), 0);
    EXPECT_EQ(ImageState(*doc, 3), 0);
    EXPECT_EQ(ImageState(*doc, 4), 1);
    EXPECT_EQ(ImageState(*doc, 5), 1);
    // A page without an image has nothing that could fail and counts as VALID, so it does not pull
    // the document down.
    EXPECT_EQ(ImageState(*doc, 6), 1);
    // The document takes the lowest state among its images: one -1 outweighs the two 0s of pages 2
    // and 3.
    EXPECT_EQ(DocumentState(*doc), -1);
    EXPECT_EQ(files.status[0], "Authenticating Images Files");

    // Once per document: restoring the file changes nothing until the document is opened again.
    showpage::WriteG4Page(sheets / "a.tif", 64, 48, 100, 4, 4, 20, 10);
    doc->AuthenticateImages();
    EXPECT_EQ(ImageState(*doc, 1), -1);
}

// A file that is there but cannot be read to its end is not VALID.
TEST_F(Authentication, AnUnreadableImageIsUnknownNeverValid) {
    auto doc = SealedDocument();
    // A regular file whose reads fail: the kernel offers no reading of it.
    ASSERT_TRUE(fs::is_regular_file("/proc/self/clear_refs"));
    Page(*doc, 3)->SetImageFile("/proc/self/clear_refs", false);
    doc->AuthenticateImages();
    EXPECT_EQ(ImageState(*doc, 3), 0);
    // No image is INVALID here, so the single UNKNOWN one lowers the document from 1 to 0 and no
    // further.
    EXPECT_EQ(DocumentState(*doc), 0);
}

// The whole report under a fixed clock: every inserted text escaped, and xmllint reads the title back.
TEST_F(Authentication, TheReportIsWrittenEscapedAndOpenedWithTheBrowser) {
    auto doc = SealedDocument();
    showpage::WriteG4Page(sheets / "a.tif", 64, 48, 100, 5, 4, 20, 10);
    fs::remove(sheets / "b.tif");
    WriteProfileString("OS", "Browser", "/opt/browser");
    // With a null second argument the command is carried out. The test never calls
    // AuthenticateImages, so the states in the report show that the command does it.
    ASSERT_TRUE(doc->OnCmdMsg(ID_AUTHENTICATION_REPORT, nullptr));
    // The report lies beside the document and is named after it: set.zemFR gives
    // set_authentication.html.
    const fs::path report = dir / "set_authentication.html";
    ASSERT_TRUE(fs::exists(report));
    const std::string u = "<font color=#cc9900>UNKNOWN</font>";
    const std::string v = "<font color=#009900>VALID</font>";
    const std::string x = "<font color=#cc0000>INVALID</font>";
    // In each page's validity line the first word is for the image file and the second for the
    // page's own data, so the changed a.tif gives INVALID and VALID. A missing file and a page
    // without one have a sentence in place of the name.
    const std::string expected =
        "<b>Report Generation Time:</b> June 17, 2026, 16:00:00\r\n\r\n<p></p><p></p>"
        "<b>Document Filename:</b>\t" +
        path.string() +
        "\r\n<br>"
        "<b>Document Title:</b>\tJob &lt;b&gt;&amp;\r\n\r\n<p></p>"
        "<b>Digital Signature Information</b>\r\n<br><b>Date &amp; Time Signed:</b>\tJune 16, 2026  16:00:00"
        "\r\n<br><b>Signatory Name:</b>\tPat &lt;Lee&gt;\r\n<br><b>Other Information:</b>\r\n<br>Acme &amp; "
        "Co"
        "\r\n<br><b>Notes:</b>\r\n<br>Checked"
        "\r\n\r\n<p></p><b>Overall Document Validation</b>\r\n<br>"
        "Some portion of this document is <b><font color=#cc0000>INVALID!</font></b>"
        "\r\n\r\n<p></p><b>Page Validation Information</b>\r\n\r\n<p></p>"
        "<b>Title 1</b> Plan &lt;b&gt;&amp;,\t<b>Associated file:</b>\tsheets/a.tif\r\n<br>"
        "<b>Associated file &amp; Data validity:\t" +
        x + "\t" + v +
        "</b>\r\n\r\n<p></p>"
        "<b>Title 2</b> Sheet 2,\t<b>Associated file:</b>\tAssociated file is missing.\r\n<br>"
        "<b>Associated file &amp; Data validity:\t" +
        u + "\t" + v +
        "</b>\r\n\r\n<p></p>"
        "<b>Title 3</b> Sheet 3,\t<b>Associated file:</b>\tsheets/c.tif\r\n<br>"
        "<b>Associated file &amp; Data validity:\t" +
        v + "\t" + v +
        "</b>\r\n\r\n<p></p>"
        "<b>Title 4</b> Sheet 4,\t<b>Associated file:</b>\tsheets/book.tif;PG1\r\n<br>"
        "<b>Associated file &amp; Data validity:\t" +
        v + "\t" + v +
        "</b>\r\n\r\n<p></p>"
        "<b>Title 5</b> Sheet 5,\t<b>Associated file:</b>\tsheets/book.tif;PG3\r\n<br>"
        "<b>Associated file &amp; Data validity:\t" +
        v + "\t" + v +
        "</b>\r\n\r\n<p></p>"
        "<b>Title 6</b> Sheet 6,\t<b>Associated file:</b>\tNo associated file.\r\n<br>"
        "<b>Associated file &amp; Data validity:\t" +
        v + "\t" + v + "</b>\r\n\r\n<p></p>";
    EXPECT_EQ(zem::testing::ReadFile(report), expected);
    // Comparing the whole list also proves that the browser was started once and nothing else was
    // opened.
    EXPECT_EQ(launcher.events, std::vector<std::string>{"run /opt/browser [" + report.string() + "]"});
    // string(/) yields the text of the page with its entities turned back into characters, so a
    // title that was escaped properly reads as it was typed.
    const std::string text =
        Shell("xmllint --html --xpath 'string(/)' '" + report.string() + "' 2>/dev/null");
    EXPECT_NE(text.find("Document Title:\tJob <b>&"), std::string::npos) << text;
    EXPECT_NE(text.find("Date & Time Signed:"), std::string::npos) << text;
    // Valid HTML: xmllint has nothing to say about it.
    EXPECT_EQ(Shell("xmllint --html --noout '" + report.string() + "' 2>&1"), "");

    // Again, without a browser: the same file, through the desktop, and no second authentication.
    WriteProfileInt("OS", "Use Browser", 0);
    // A fresh comparison would make page 3 UNKNOWN; that it still reads 1 below shows the first
    // result was kept.
    fs::remove(sheets / "c.tif");
    ASSERT_TRUE(doc->OnCmdMsg(ID_AUTHENTICATION_REPORT, nullptr));
    EXPECT_EQ(launcher.events.back(), "open " + report.string());
    EXPECT_EQ(ImageState(*doc, 3), 1);
    // A desktop that cannot open it is said.
    launcher.works = false;
    // Emptied so that the single message counted below can only come from this run. The command
    // still returns true, as it was handled even though the opening failed.
    answerer.messages.clear();
    ASSERT_TRUE(doc->OnCmdMsg(ID_AUTHENTICATION_REPORT, nullptr));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("cannot be opened"), -1);
}

// The simple report shows the texts plain, without a tag; an unsigned document's report ends early.
TEST_F(Authentication, SimpleAndUnsignedReports) {
    auto doc = SealedDocument();
    WriteProfileInt("Authentication", "Simple Report", 1);
    ASSERT_TRUE(doc->OnCmdMsg(ID_AUTHENTICATION_REPORT, nullptr));
    ASSERT_EQ(answerer.messages.size(), 1u);
    const std::string shown = answerer.messages[0].text.str();
    // The "<b>" typed into the title is dropped like the report's own tags, so "Job <b>&" is shown
    // as "Job &".
    EXPECT_NE(shown.find("Document Title:\tJob &\r\n"), std::string::npos) << shown;  // "<b>" is a tag
    EXPECT_NE(shown.find("Title 1 Plan &,\tAssociated file:\tsheets/a.tif\r\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("<font"), std::string::npos);
    EXPECT_EQ(shown.find("&amp;"), std::string::npos);
    // The simple report goes to a message box, so neither a browser nor the desktop is called.
    EXPECT_TRUE(launcher.events.empty());

    auto plain = MakeDocument(1);
    // This document was never saved, so the path the report prints is set by hand.
    plain->m_strPath = (dir / "plain.zemFR").c_str();
    plain->GetDocumentModel()->SetTitle("Untouched");
    // Without a signature the text stops after the title: no signatory, no overall validation, no
    // list of pages.
    EXPECT_EQ(BuildAuthenticationReport(*plain, false),
              "<b>Report Generation Time:</b> June 17, 2026, 16:00:00\r\n\r\n<p></p><p></p><b>Document "
              "Filename:</b>\t" +
                  (dir / "plain.zemFR").string() +
                  "\r\n<br><b>Document Title:</b>\tUntouched\r\n\r\n<p></p>This document does not contain a "
                  "digital "
                  "signature!");
}

// The steps wrap round the tree, never report the current page, and start at the root without one.
TEST_F(Authentication, StepsToInvalidAndUnknownPages) {
    auto doc = SealedDocument();
    // Page 3 becomes the only INVALID page and page 2, through the deleted file, the only UNKNOWN
    // one; the steps below rest on this.
    showpage::WriteG4Page(sheets / "c.tif", 64, 48, 100, 0, 0, 2, 2);
    fs::remove(sheets / "b.tif");
    std::vector<std::string> log;
    FakePageTree tree(&log);
    doc->m_pPageTree = &tree;
    doc->AuthenticateImages();
    struct Step {
        int from;  // 0: no current page
        UINT command;
        int expected;  // 0: nothing found
        const char* status;
    };
    // From page 1 the previous unknown page is found by going round the end: 6, 5, 4, 3, then 2.
    // From page 3 the next invalid page would be page 3 itself, so the round ends with "NOT
    // found".
    const Step steps[] = {
        {0, ID_FIND_NEXT_INVALID, 3, nullptr},
        {3, ID_FIND_NEXT_INVALID, 0, "Next invalid page was NOT found!"},
        {0, ID_FIND_PREV_UNKNOWN, 2, nullptr},
        {1, ID_FIND_NEXT_UNKNOWN, 2, nullptr},
        {2, ID_FIND_NEXT_UNKNOWN, 0, "Next page with unknown validity was NOT found!"},
        {1, ID_FIND_PREV_UNKNOWN, 2, nullptr},
        {4, ID_FIND_PREV_INVALID, 3, nullptr},
        {3, ID_FIND_PREV_INVALID, 0, "Previous invalid page was NOT found!"},
        {2, ID_FIND_PREV_UNKNOWN, 0, "Previous page with unknown validity was NOT found!"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + " " + std::to_string(s.command));
        doc->SetCurrentPage(s.from ? Page(*doc, s.from) : nullptr);
        // Selection and status line are emptied before each step, so a result left from the step
        // before cannot satisfy the checks. A null status in the table means the line must stay
        // empty.
        tree.selected = nullptr;
        files.status[0].clear();
        ASSERT_TRUE(doc->OnCmdMsg(s.command, nullptr));
        EXPECT_EQ(tree.selected, s.expected ? Page(*doc, s.expected) : nullptr);
        EXPECT_EQ(files.status[0], s.status ? s.status : "");
    }
    // The test never switched the display on itself; the calls above did.
    EXPECT_TRUE(tree.GetShowAuthentication());
    // The tree is declared after the document and so is destroyed before it; the document must not
    // keep a pointer to it.
    doc->m_pPageTree = nullptr;
}

// Without a signature, or with one that asks for no authentication, the display stays off and nothing
// is checked.
TEST_F(Authentication, UnsignedAndUnlockedDocumentsShowNoAuthentication) {
    auto doc = SealedDocument();
    std::vector<std::string> log;
    FakePageTree tree(&log);
    doc->m_pPageTree = &tree;
    // A lock of -1 is the signature that asks for no authentication; setting it to 0 further down
    // asks for it again. The two changed files would show at once if anything were compared.
    doc->GetDocumentModel()->GetSignature(0)->SetLock(-1);
    showpage::WriteG4Page(sheets / "a.tif", 64, 48, 100, 5, 4, 20, 10);
    fs::remove(sheets / "b.tif");
    ASSERT_TRUE(doc->OnCmdMsg(ID_SHOW_AUTHENTICATION, nullptr));
    EXPECT_FALSE(tree.GetShowAuthentication());
    EXPECT_EQ(ImageState(*doc, 1), 0);  // as read: nothing was compared
    EXPECT_EQ(DocumentState(*doc), 1);
    doc->GetDocumentModel()->GetSignature(0)->SetLock(0);
    ASSERT_TRUE(doc->OnCmdMsg(ID_SHOW_AUTHENTICATION, nullptr));
    EXPECT_TRUE(tree.GetShowAuthentication());
    EXPECT_EQ(ImageState(*doc, 1), -1);
    // A null page asks for the symbol of the document as a whole.
    EXPECT_EQ(ValiditySymbolOf(*doc, nullptr), kSymbolDocumentInvalid);
    EXPECT_EQ(ValiditySymbolOf(*doc, Page(*doc, 1)), kSymbolFileInvalidDataValid);
    EXPECT_EQ(ValiditySymbolOf(*doc, Page(*doc, 2)), kSymbolFileMissingDataValid);
    EXPECT_EQ(ValiditySymbolOf(*doc, Page(*doc, 4)), kSymbolBothValid);
    doc->m_pPageTree = nullptr;

    auto plain = MakeDocument(2);
    plain->m_pPageTree = &tree;
    // The tree is shared with the first document, which left the display on; it is switched off so
    // that the check below tells something.
    tree.SetShowAuthentication(false);
    ASSERT_TRUE(plain->OnCmdMsg(ID_SHOW_AUTHENTICATION, nullptr));
    EXPECT_FALSE(tree.GetShowAuthentication());
    // Both pages are unknown, but without a signature the step searches nothing and selects no
    // page.
    ASSERT_TRUE(plain->OnCmdMsg(ID_FIND_NEXT_UNKNOWN, nullptr));
    EXPECT_EQ(tree.selected, nullptr);
    EXPECT_EQ(ValiditySymbolOf(*plain, Page(*plain, 1)), kSymbolBothUnknown);
    answerer.messages.clear();
    ASSERT_TRUE(plain->OnCmdMsg(ID_ADD_AUXILIARY_SIGNATURE, nullptr));
    ASSERT_EQ(answerer.messages.size(), 1u);
    // Find gives the position of the text, so 0 means the message begins with it.
    EXPECT_EQ(answerer.messages[0].text.Find("This document has not been \"sealed\" yet!"), 0);
    plain->m_pPageTree = nullptr;
}

// A filter holding "&" is split there alone and every term must occur in the text; otherwise it is
// split at "|" and one term is enough. Terms keep their blanks, and an empty term occurs in any
// text.
TEST(FilterTerms, AndTermsAllOrTermsAny) {
    struct Case {
        const char* filter;
        const char* text;
        bool caseSensitive;
        bool matches;
    };
    // Two traces: "roof|" has the terms "roof" and "", and the empty one matches "anything";
    // "a|b&c" needs "a|b" and "c", so "a and c" fails for want of "a|b". In the last row the
    // two-byte letter is the same on both sides and must survive the folding of case.
    const Case cases[] = {
        {"WALL|DOOR", "Door frame", false, true},
        {"WALL|DOOR", "Door frame", true, false},
        {"wall&door", "door to wall", false, true},
        {"wall&door", "wall only", false, false},
        {"wall & door", "wall-door", false, false},  // "wall " and " door", each with its blank
        {"wall & door", "wall  and door", false, true},
        {"", "anything", true, true},
        {"roof|", "anything", true, true},
        {"a|b&c", "a|b and c", false, true},  // split only at "&": "A|B" is one term
        {"a|b&c", "a and c", false, false},
        {"w\xc3\xa4ll", "W\xc3\xa4LL", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFilterTerms(c.filter, c.text, c.caseSensitive), c.matches)
            << c.filter << " / " << c.text << " / " << c.caseSensitive;
}

// The same command turns the toolbar on and then off, starting from hidden. Passed a CCmdUI it
// only reports: the check mark follows the bar, and the entry stays enabled in both states.
TEST_F(Authentication, ViewAuthenticationShowsAndHidesTheToolbarAndIsCheckedWhileShown) {
    auto doc = MakeDocument(1);
    for (bool shown : {true, false}) {
        ASSERT_TRUE(doc->OnCmdMsg(ID_VIEW_AUTHENTICATION_BAR, nullptr));
        EXPECT_EQ(files.IsBarVisible(DocBar::AuthenticationBar), shown);
        CCmdUI ui(ID_VIEW_AUTHENTICATION_BAR);
        ASSERT_TRUE(doc->OnCmdMsg(ID_VIEW_AUTHENTICATION_BAR, &ui));
        EXPECT_EQ(ui.m_nCheck, shown ? 1 : 0);
        EXPECT_TRUE(ui.m_bEnabled);
    }
}
