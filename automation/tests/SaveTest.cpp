/*
 * Saves documents through SaveAs and SaveAsEx and loads the results again to see what was kept and
 * what was changed. The source is a file, so each test writes it to disk before it makes the call.
 * A good save is judged by the loaded document or its raw bytes; a refused one by its error code
 * and by what lies in the target folder afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <iterator>

#include "automation/tests/KavotteFixtures.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/PageIterator.h"
#include "model/library/SignatureList.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using namespace kavfix;
using zem::testing::WriteFile;

TEST(KavotteSaveAs, WritesTheDocumentWithAnotherHeaderCode) {
    const fs::path plans = MakePlans(Folder() / "job");
    const std::string before = Describe(*Load(plans));
    Object o;
    // The source has the code 2011, so the last round keeps the code while the first two change
    // it.
    for (int code : {2012, 0, 2011}) {
        const fs::path copy = Folder() / "job" / ("Copy" + std::to_string(code) + ".zemFR");
        uint32_t err = 1;
        EXPECT_EQ(o->SaveAs(plans.c_str(), copy.c_str(), 2, code, &err), 0);
        ASSERT_EQ(err, 0u) << code;
        auto copied = Load(copy);
        int type = 0, header = 0;
        copied->GetFormat(type, header);
        EXPECT_EQ(type, 2);
        EXPECT_EQ(header, code);
        // The same tree, layers, scales and signatures, whatever the code.
        std::string expected = before;
        // 9 is the length of "code 2011". The description names the header code, so that one place
        // is rewritten, for example to "code 0", and the rest must match unchanged.
        expected.replace(expected.find("code 2011"), 9, "code " + std::to_string(code));
        EXPECT_EQ(Describe(*copied), expected);
    }
}

// SaveAs adds nothing to SaveAsEx with set type 0: the same bytes (written within one second, since the
// document records when it was written).
TEST(KavotteSaveAs, EqualsSaveAsExWithSetTypeZero) {
    const fs::path plans = MakePlans(Folder());
    Object o;
    // When the clock moves on during the three saves, their recorded times may differ, so the
    // round is dropped and done again, five times at most. The first round that stays within one
    // second decides the test and returns.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t start = std::time(nullptr);
        uint32_t a = 1, b = 1, c = 1;
        o->SaveAs(plans.c_str(), (Folder() / "a.zemFR").c_str(), 2, 2011, &a);
        o->SaveAsEx(plans.c_str(), (Folder() / "b.zemFR").c_str(), 2, 2011, 0, nullptr, &b);
        // With set type 0 a null text and an empty one must have the same effect.
        o->SaveAsEx(plans.c_str(), (Folder() / "c.zemFR").c_str(), 2, 2011, 0, "", &c);
        if (std::time(nullptr) != start) continue;
        EXPECT_EQ(a, 0u);
        EXPECT_EQ(b, 0u);
        EXPECT_EQ(c, 0u);
        EXPECT_EQ(Bytes(Folder() / "a.zemFR"), Bytes(Folder() / "b.zemFR"));
        EXPECT_EQ(Bytes(Folder() / "a.zemFR"), Bytes(Folder() / "c.zemFR"));
        // Bytes gives "" for a missing file, so without this check three files that were never
        // written would count as equal.
        EXPECT_FALSE(Bytes(Folder() / "a.zemFR").empty());
        return;
    }
    FAIL() << "no three saves within one second";
}

// Through the same factory, the Tarnwell line format: plain (3, code 0) and scrambled (4, code 1).
TEST(KavotteSaveAs, WritesTarnwellDocuments) {
    const fs::path plans = MakePlans(Folder() / "tw");
    const int pages = Load(plans)->GetPageCount();
    Object o;
    for (int type : {3, 4}) {
        const fs::path copy = Folder() / "tw" / ("Copy" + std::to_string(type) + ".twd");
        uint32_t err = 1;
        // type - 3 gives the header code 0 for type 3 and 1 for type 4.
        EXPECT_EQ(o->SaveAs(plans.c_str(), copy.c_str(), type, type - 3, &err), 0);
        ASSERT_EQ(err, 0u) << type;
        // The first five bytes tell the plain form from the scrambled one.
        EXPECT_EQ(zem::testing::ReadFile(copy).substr(0, 5), type == 3 ? "TWDOC" : "TWENC");
        auto copied = Load(copy);
        int read = 0, header = 0;
        copied->GetFormat(read, header);
        EXPECT_EQ(read, type);
        EXPECT_EQ(copied->GetPageCount(), pages);
    }
}

TEST(KavotteSaveAs, NumbersOutOfRangeWriteNothing) {
    const fs::path plans = MakePlans(Folder());
    Object o;
    // Type 15 and code 2099 are the highest values that get past the argument check: 16 and 2100
    // are argument errors, while the pair 15/2099 is refused with another code, as is a header
    // code that the chosen format doesn't take.
    const struct {
        int type, code;
        uint32_t expected;
    } cases[] = {
        {0, 2011, KAVOTTE_ERR_ARGUMENT}, {16, 2011, KAVOTTE_ERR_ARGUMENT}, {-1, 2011, KAVOTTE_ERR_ARGUMENT},
        {2, -1, KAVOTTE_ERR_ARGUMENT},   {2, 2100, KAVOTTE_ERR_ARGUMENT},  {15, 2099, 0xE0000004u},
        {3, 2011, 0xE0000004u},  // the line format takes only the header codes 0 and 1
    };
    for (const auto& c : cases) {
        // The same path serves all the cases, so a file written by one of them would also fail
        // those after it.
        const fs::path out = Folder() / "out.zemFR";
        uint32_t err = 0;
        o->SaveAs(plans.c_str(), out.c_str(), c.type, c.code, &err);
        EXPECT_EQ(err, c.expected) << c.type << " " << c.code;
        EXPECT_FALSE(fs::exists(out)) << c.type << " " << c.code;
    }
    uint32_t err = 0;
    // With valid numbers the missing source is what gets reported, and no output may be left
    // behind.
    o->SaveAs((Folder() / "missing.zemFR").c_str(), (Folder() / "out.zemFR").c_str(), 2, 2011, &err);
    EXPECT_EQ(err, 0xE0010002u);
    EXPECT_FALSE(fs::exists(Folder() / "out.zemFR"));
}

// Gives one field of each signature in list order, so that comparing the result with a list checks
// number, order and content in one go.
std::vector<std::string> SignatureFields(const CDocumentModel& model, int field) {
    std::vector<std::string> out;
    for (int i = 0; i < model.GetSignatures()->GetCount(); ++i)
        out.push_back(model.GetSignatures()->GetAt(i)->GetField(field));
    return out;
}

TEST(KavotteSaveAsEx, SetTypesChangeTheInformationTextAndTheSignatures) {
    Doc doc("Signed");
    doc.Add(kPageKind, "Only", "");
    AddSignature(*doc.model, "Office", "Site office::P-7");
    AddSignature(*doc.model, "Review", "Reviewer::R-1");
    AddSignature(*doc.model, "Plain", "NoKeyHere");
    const fs::path in = Folder() / "in.zemFR";
    ASSERT_EQ(doc.Save(in), 0u);
    Object o;
    const fs::path out = Folder() / "out.zemFR";
    const std::vector<std::string> ids = {"Office", "Review", "Plain"};
    const std::vector<std::string> infos = {"Site office::P-7", "Reviewer::R-1", "NoKeyHere"};
    // The key is the part of the other information after "::". Type 1 sets the information text, 3
    // deletes the signature with the given key, 4 replaces the key of the first signature, so
    // "Site office::P-7" becomes "Site office::K9". An empty or null key changes nothing, and
    // neither does the unknown type 9.
    const struct {
        int setType;
        const char* data;
        std::string info;
        std::vector<std::string> ids, others;
    } cases[] = {
        {1, "Job 42", "Job 42", ids, infos},
        {3, "R-1", "", {"Office", "Plain"}, {"Site office::P-7", "NoKeyHere"}},
        {3, "P-7", "", ids, infos},  // the first signature is never deleted
        {4, "K9", "", ids, {"Site office::K9", "Reviewer::R-1", "NoKeyHere"}},
        {4, "", "", ids, infos},
        {4, nullptr, "", ids, infos},
        {9, "x", "", ids, infos},
    };
    for (const auto& c : cases) {
        uint32_t err = 1;
        // Each case reads the untouched input again, so a change made by one case cannot carry
        // over to the next.
        o->SaveAsEx(in.c_str(), out.c_str(), 2, 2011, c.setType, c.data, &err);
        ASSERT_EQ(err, 0u) << c.setType;
        auto saved = Load(out);
        EXPECT_EQ(saved->GetProjectString(), c.info) << c.setType;
        EXPECT_EQ(SignatureFields(*saved, SIG_FIELD_ID), c.ids)
            << c.setType << " " << (c.data ? c.data : "null");
        EXPECT_EQ(SignatureFields(*saved, SIG_FIELD_OTHER_INFO), c.others) << c.setType;
    }
    // A key set on a first signature without one.
    Doc plain("Plain");
    plain.Add(kPageKind, "Only", "");
    AddSignature(*plain.model, "Solo", "NoKey");
    ASSERT_EQ(plain.Save(in), 0u);
    uint32_t err = 1;
    o->SaveAsEx(in.c_str(), out.c_str(), 2, 2011, 4, "K9", &err);
    // Without a "::" in the text there is no key to replace, so the separator and the key are
    // appended.
    EXPECT_EQ(SignatureFields(*Load(out), SIG_FIELD_OTHER_INFO), std::vector<std::string>{"NoKey::K9"});
}

TEST(KavotteSaveAsEx, SetTypeTwoSealsTheWrittenDocument) {
    const fs::path plans = MakePlans(Folder());
    Object o;
    const fs::path out = Folder() / "sealed.zemFR";
    uint32_t err = 1;
    o->SaveAsEx(plans.c_str(), out.c_str(), 2, 2011, 2, nullptr, &err);
    ASSERT_EQ(err, 0u);
    auto sealed = Load(out);
    // A reference into the loaded document, which therefore has to stay alive while the digest is
    // looked at.
    const CDigestRecord& digest = sealed->GetSignature(0)->GetDigestRecord();
    EXPECT_FALSE(digest.IsEmpty());
    EXPECT_NE(sealed->GetSignature(0)->GetTimeStamp(), 0);
    // Without set type 2 the seal stays as it was (none).
    o->SaveAsEx(plans.c_str(), out.c_str(), 2, 2011, 0, nullptr, &err);
    // The source is read afresh here, so an empty digest also shows that sealing the copy did not
    // seal the source.
    EXPECT_TRUE(Load(out)->GetSignature(0)->GetDigestRecord().IsEmpty());
}

TEST(KavotteSaveAs, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    const fs::path plans = MakePlans(Folder() / "job");
    const fs::path locked = Folder() / "locked";
    fs::create_directories(locked);
    const fs::path target = locked / "Copy.zemFR";
    // The old file is there before the folder is locked, so that both its content and the number
    // of entries can be checked after the failed save.
    WriteFile(target, "the old copy");
    ::chmod(target.c_str(), 0644);
    const uint32_t code = WithoutWriteAccess(locked, [&] {
        Object o;
        uint32_t err = 0;
        o->SaveAs(plans.c_str(), target.c_str(), 2, 2011, &err);
        return err;
    });
    EXPECT_EQ(code, KAVOTTE_ERR_WRITE);
    EXPECT_EQ(Bytes(target), "the old copy");
    // Exactly one entry, the old file: a failed save may not leave a temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

}  // namespace
