/*
 * Checks how page passwords are remembered, how they lock and open pages, and when signatures
 * close a page to new ones. A password is stored as a salted hash in the settings, in a section
 * named by the document's path. ApplyPagePasswords weighs the stored records against the passwords
 * of the pages and sets or clears the flag bit of value 8, which means locked; CheckPagePassword
 * asks the user when no stored record fits. The settings outlive the document object, so the path
 * decides what a document finds remembered.
 */
#include <filesystem>

#include "foundation/security/DigitalSignature.h"
#include "model/document/EnterPasswordDlg.h"
#include "model/document/PasswordHash.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "platform/testing/TestEnvironment.h"

namespace {
constexpr const char* kJob = "C:\\Jobs\\Job.zemFR";
// The section name is the path with its backslashes turned into slashes.
constexpr const char* kSection = "C:/Jobs/Job.zemFR";

// Everything the settings and the program folder hold, as one text.
std::string AllStoredBytes() {
    std::string all;
    for (const auto& root :
         {zem::testing::TestEnvironment::ConfigFolder(), zem::testing::TestEnvironment::ProgramFolder()}) {
        std::error_code ec;
        // With the error code, a folder that cannot be opened ends the loop instead of throwing
        // and adds nothing to the text.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) all += zem::testing::ReadFile(it->path());
    }
    return all;
}

int Flags(CPageNode* page) {
    return AppData(page)->flags;
}
}  // namespace

class PagePassword : public DocumentTest {
protected:
    // Page 1 gets one password, page 2 gets two and page 3 none. Alpha-2 begins with page 1's
    // password, so comparing only the beginnings would open the wrong page.
    std::unique_ptr<CTW2Doc1> Protected(const char* path) {
        auto doc = MakeDocument(3);
        doc->SetPathName(path, false);
        Page(*doc, 1)->AddPassword("Alpha");
        Page(*doc, 2)->AddPassword("Beta");
        Page(*doc, 2)->AddPassword("Alpha-2");
        return doc;
    }
};

TEST_F(PagePassword, RemembersOnlySaltedHashesUnderTheDocumentPath) {
    auto doc = Protected(kJob);
    EXPECT_EQ(CTW2Doc1::GetPagePasswordSection(kJob), kSection);
    // The result is the number of the new record, counted from 1, or 0 when nothing was added.
    EXPECT_EQ(doc->StorePagePassword("Alpha"), 1);
    EXPECT_EQ(doc->StorePagePassword("Alpha"), 0);  // once only
    EXPECT_EQ(doc->StorePagePassword("Beta"), 2);
    // The count is kept in "Page Passwords" under the section's name, while the records PW1, PW2
    // and so on are in the section itself.
    EXPECT_EQ(GetProfileInt("Page Passwords", kSection, 0), 2);
    EXPECT_EQ(doc->GetStoredPagePasswordCount(), 2);

    const CString first = GetProfileString(kSection, "PW1", "");
    EXPECT_TRUE(CPasswordHash::IsRecord(first.str())) << first.str();
    EXPECT_TRUE(CPasswordHash::Verify("Alpha", first.str()));
    EXPECT_FALSE(CPasswordHash::Verify("alpha", first.str()));
    EXPECT_EQ(doc->GetStoredPagePassword(1), first);
    // Records are numbered from 1, so with two stored both 0 and 3 give this text instead of a
    // record.
    EXPECT_EQ(doc->GetStoredPagePassword(0), "Out of Bounds");
    EXPECT_EQ(doc->GetStoredPagePassword(3), "Out of Bounds");

    // Another document with the same password gets another salt.
    auto other = Protected("/jobs/Other.zemFR");
    EXPECT_EQ(other->StorePagePassword("Alpha"), 1);
    EXPECT_NE(GetProfileString("/jobs/Other.zemFR", "PW1", ""), first);

    const std::string stored = AllStoredBytes();
    // An empty text would let the search below pass without having looked at anything.
    ASSERT_FALSE(stored.empty());
    for (const char* secret : {"Alpha", "Beta"}) EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
}

TEST_F(PagePassword, AWrongGuessIsNeverRemembered) {
    auto doc = Protected(kJob);
    // Only a password that belongs to a page of the document is stored; "alpha" differs from page
    // 1's in case alone and is still turned down.
    EXPECT_EQ(doc->StorePagePassword("Gamma"), 0);
    EXPECT_EQ(doc->StorePagePassword("alpha"), 0);
    EXPECT_EQ(GetProfileInt("Page Passwords", kSection, 0), 0);
    EXPECT_FALSE(doc->IsStoredPagePassword("Gamma"));
}

TEST_F(PagePassword, LocksEveryPageNoneOfWhosePasswordsIsKnown) {
    struct Case {
        const char* remembered;
        bool locked[3];
    } cases[] = {
        {nullptr, {true, true, false}},
        {"Alpha", {false, true, false}},
        {"Alpha-2", {true, false, false}},  // either of page 2's passwords opens it
        {"Beta", {true, false, false}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A path for each case, so that a password remembered in one cannot open pages in the
        // next.
        const std::string path = "/jobs/case" + std::to_string(n++) + ".zemFR";
        auto doc = Protected(path.c_str());
        // The bits of value 1 and 2 are set first to show what locking does to them: a locked page
        // ends with 8 and without them, an open one keeps 3.
        for (int i = 1; i <= 3; ++i) AppData(Page(*doc, i))->flags = 3;
        if (c.remembered) {
            ASSERT_GT(doc->StorePagePassword(c.remembered), 0);
        }
        EXPECT_TRUE(doc->ApplyPagePasswords());
        for (int i = 0; i < 3; ++i) {
            const int flags = Flags(Page(*doc, i + 1));
            EXPECT_EQ((flags & 8) != 0, c.locked[i]) << path << " page " << i + 1;
            // Locking drops the page's display set-up; an open page keeps it.
            EXPECT_EQ(flags & 3, c.locked[i] ? 0 : 3) << path << " page " << i + 1;
        }
    }
    auto plain = MakeDocument(2);
    plain->SetPathName("/jobs/plain.zemFR", false);
    AppData(Page(*plain, 1))->flags = 8;
    // Without any passwords the result is FALSE, and a lock bit left from before is taken off.
    EXPECT_FALSE(plain->ApplyPagePasswords());
    EXPECT_EQ(Flags(Page(*plain, 1)) & 8, 0);
}

TEST_F(PagePassword, ANewDocumentObjectOnThePathFindsTheRememberedPasswords) {
    {
        auto first = Protected(kJob);
        ASSERT_EQ(first->StorePagePassword("Beta"), 1);
    }
    // The first object is gone by now, so a match can come only from the settings.
    auto again = Protected(kJob);
    EXPECT_TRUE(again->IsStoredPagePassword("Beta"));
    EXPECT_FALSE(again->IsStoredPagePassword("beta"));
    again->ApplyPagePasswords();
    EXPECT_EQ(Flags(Page(*again, 2)) & 8, 0);
    EXPECT_NE(Flags(Page(*again, 1)) & 8, 0);
    // A document moved elsewhere starts with nothing remembered.
    again->SetPathName("/elsewhere/Job.zemFR", false);
    EXPECT_FALSE(again->IsStoredPagePassword("Beta"));
}

TEST_F(PagePassword, SettingsThatAreNoHashRecordOpenNothing) {
    auto doc = Protected(kJob);
    // The first value is page 1's own password in plain text, the others merely look like hash
    // records; none of them is accepted as a match.
    const char* values[] = {"Alpha", "pbkdf2-sha256$1$00$00",
                            "pbkdf2-sha256$999999999$00112233445566778899$ab"};
    // The count has to cover all three entries for them to be within the stored range.
    WriteProfileInt("Page Passwords", kSection, 3);
    for (int i = 0; i < 3; ++i) WriteProfileString(kSection, StringPrintf("PW%d", i + 1).c_str(), values[i]);
    EXPECT_FALSE(doc->IsStoredPagePassword("Alpha"));
    EXPECT_TRUE(doc->ApplyPagePasswords());
    EXPECT_NE(Flags(Page(*doc, 1)) & 8, 0);
    WriteProfileInt("Page Passwords", kSection, 1000000000);
    // The count is held to 10000, which bounds a loop over the records however large the setting
    // is.
    EXPECT_EQ(doc->GetStoredPagePasswordCount(), 10000);
}

TEST_F(PagePassword, TheRightPasswordAtThePromptOpensThePageAndIsRemembered) {
    auto doc = Protected(kJob);
    doc->ApplyPagePasswords();
    CString prompt;
    answerer.AnswerDialog(IDD_ENTER_PASSWORD, [&](CDialog& d) {
        prompt = d.GetDlgItemText(IDC_PASSWORD_PROMPT);
        d.SetDlgItemText(IDC_PASSWORD_ENTRY, "Alpha");
        return IDOK;
    });
    EXPECT_EQ(doc->CheckPagePassword(Page(*doc, 1)), 1);
    EXPECT_EQ(prompt, "This page is protected!\r\nPlease enter the access password.");
    EXPECT_EQ(Flags(Page(*doc, 1)) & 8, 0);
    EXPECT_EQ(GetProfileInt("Page Passwords", kSection, 0), 1);
    EXPECT_TRUE(answerer.messages.empty());
    // Known now: no second question.
    EXPECT_EQ(doc->CheckPagePassword(Page(*doc, 1)), 1);
    // Still one dialog: the second check was answered by the stored record.
    EXPECT_EQ(answerer.dialogs.size(), 1u);
    EXPECT_EQ(doc->CheckPagePassword(Page(*doc, 3)), 1);  // no passwords at all
}

TEST_F(PagePassword, AWrongPasswordLeavesThePageLockedAndIsNotRemembered) {
    auto doc = Protected(kJob);
    doc->ApplyPagePasswords();
    // ApplyPagePasswords cleared these bits when it locked the page; set again, they show that a
    // failed prompt clears them too.
    AppData(Page(*doc, 1))->flags |= 3;
    answerer.AnswerDialog(IDD_ENTER_PASSWORD, [](CDialog& d) {
        d.SetDlgItemText(IDC_PASSWORD_ENTRY, "Beta");  // page 2's, not page 1's
        return IDOK;
    });
    EXPECT_EQ(doc->CheckPagePassword(Page(*doc, 1)), 0);
    // The mask 11 is 8 + 3, so a result of 8 means locked with the display set-up gone.
    EXPECT_EQ(Flags(Page(*doc, 1)) & 11, 8);
    // Beta does belong to the document, but the prompt remembers only a password that opens the
    // page asked about.
    EXPECT_EQ(GetProfileInt("Page Passwords", kSection, 0), 0);
    EXPECT_FALSE(doc->IsStoredPagePassword("Beta"));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Incorrect page password!\r\n\r\nCANNOT display this page!");
    EXPECT_EQ(answerer.messages[0].text.Find("Alpha"), -1);
    // A wrong entry is no refusal: the next visit asks again, and the right password opens the page.
    answerer.AnswerDialog(IDD_ENTER_PASSWORD, [](CDialog& d) {
        d.SetDlgItemText(IDC_PASSWORD_ENTRY, "Alpha");
        return IDOK;
    });
    EXPECT_EQ(doc->CheckPagePassword(Page(*doc, 1)), 1);
    EXPECT_EQ(answerer.dialogs.size(), 2u);
    EXPECT_EQ(Flags(Page(*doc, 1)) & 8, 0);
}

TEST_F(PagePassword, SignedCollaborationPagesAreClosedToNewPasswords) {
    // The last three rows each lack one condition: a page is closed only when the document has a
    // signature and a project code and the page has its digest record.
    struct Case {
        bool signature, project, digest, locked;
    } cases[] = {
        {true, true, true, true},
        {true, true, false, false},
        {true, false, true, false},
        {false, true, true, false},
    };
    for (const Case& c : cases) {
        auto doc = MakeDocument(1);
        CDocumentModel* model = doc->GetDocumentModel();
        if (c.signature) {
            CSignatureFields fields;
            fields.Id = "1";
            fields.SignatoryName = "Engineer";
            ASSERT_NE(model->CreateSignature(fields), nullptr);
        }
        if (c.project) model->SetProjectCode("PRJ-7");
        if (c.digest) Page(*doc, 1)->CreateHashRecordDH();
        // The digest plays no part in this answer, so the second row has owned signatures and yet
        // a page that is not locked.
        EXPECT_EQ(doc->HasOwnedSignatures(), c.signature && c.project);
        EXPECT_EQ(doc->IsPageSignatureLocked(Page(*doc, 1)), c.locked);
    }
}
