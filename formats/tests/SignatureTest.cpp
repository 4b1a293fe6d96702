/*
 * Tests signatures at four levels: a single CDigitalSignature, the CSignatureList of a
 * CDocumentModel, the .DDS records in a document file, and separate signature object files. The
 * record tests spell out the bytes by hand and compare them with what Save writes or feed them to
 * Load, so a layout change shows even when reader and writer change together. The object file
 * tests write through WriteObject and read through ReadObject, which share one key. WriteObject
 * uses one fixed file name, so a test has to finish reading one object before it writes the next.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/BinaryDocFormat.h"
#include "formats/tests/DocFixture.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureList.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using zem::fixture::Bytes;
using zem::fixture::Thrown;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

std::string Temp(const std::string& name) {
    return (TestEnvironment::TempFolder() / name).string();
}

// Fills only the id and the other information, the two texts the lookups work on; a test sets
// further fields itself. The second text also decides the key: "Site office::p-7" gives "p-7", and
// a text without "::" gives no key.
CSignatureFields Fields(const char* id, const char* other) {
    CSignatureFields f;
    f.Id = id;
    f.OtherInformation = other;
    return f;
}

TEST(DigitalSignature, FieldsImageAndCompactName) {
    CSignatureFields f = Fields("Office", "Site office::p-7");
    f.SignatoryName = "J. R. Smith";
    f.Notes = "n";
    f.Password = "pw";
    f.Lock = SIG_NO_AUTHENTICATION;
    const std::uint8_t picture[] = {1, 2, 3};
    f.Image = picture;
    f.ImageLength = 3;
    CDigitalSignature s(f);
    EXPECT_EQ(s.GetField(SIG_FIELD_ID), "Office");
    EXPECT_EQ(s.GetField(SIG_FIELD_SIGNATORY), "J. R. Smith");
    EXPECT_EQ(s.GetField(SIG_FIELD_PASSWORD), "pw");
    // Numbers that name no field are tolerated: reading 5 or -1 gives an empty text, and writing 7
    // below must leave the real fields as they were.
    EXPECT_EQ(s.GetField(5), "");
    EXPECT_EQ(s.GetField(-1), "");
    s.SetField(7, "ignored");
    EXPECT_EQ(s.GetField(SIG_FIELD_NOTES), "n");
    EXPECT_EQ(s.GetLock(), -1);
    EXPECT_EQ(s.GetTimeStamp(), 0);
    EXPECT_EQ(s.GetDigestRecord().GetState(), 0);
    EXPECT_EQ(s.GetImageLength(), 3u);
    // The key is the part after "::" with its case kept. In the compact name below, "J. R. Smith"
    // has lost its dots and spaces and become "JRSmith".
    EXPECT_EQ(s.GetKey(), "p-7");
    EXPECT_EQ(s.GetCompactName(), "OfficeJRSmithOff");
    // A length of 0 clears the image although the pointer still leads to three bytes; afterwards
    // GetImage gives null, not an empty buffer.
    s.SetImage(picture, 0);
    EXPECT_EQ(s.GetImageLength(), 0u);
    EXPECT_EQ(s.GetImage(), nullptr);
}

TEST(SignatureList, LookupsByNameAndKey) {
    CDocumentModel model;
    CSignatureList* list = model.GetSignatures();
    ASSERT_NE(list, nullptr);
    list->AddNew(Fields("plain", "P-7"));  // no "::", so no key
    CDigitalSignature* a = list->AddNew(Fields("A", "Site office::p-7"));
    CDigitalSignature* b = list->AddNew(Fields("B", "Trailer::P-7"));
    // Keys match without regard to case, and the first match in list order wins: a with "p-7" was
    // added before b with "P-7". The entry at index 0 is passed over because its text has no "::".
    EXPECT_EQ(list->FindByKey("P-7"), a);
    // The name decides between two entries with the same key, again without regard to case. A
    // right key with a wrong name gives null, not the closest entry.
    EXPECT_EQ(list->FindByKeyAndName("P-7", "b"), b);
    EXPECT_EQ(list->FindByKeyAndName("P-7", "c"), nullptr);
    EXPECT_EQ(list->FindByName("PLAIN"), list->GetAt(0));
    EXPECT_EQ(model.FindSignatureByKey("p-7"), a);
    // The list holds three entries, so 3 is the first index past the end. The list throws there,
    // while the model's GetSignature below gives null for the same index. The exception is caught
    // by hand so that its text can be compared.
    try {
        list->GetAt(3);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(model.GetSignature(3), nullptr);
    EXPECT_EQ(model.GetSignature(-1), nullptr);
}

TEST(SignatureList, AddingRemovingAndTheOwner) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    auto page = std::make_unique<CPageNode>(0, "p");
    CPageNode* p = model.GetRoot()->InsertPage(page, kInsertLastChild);
    // The page gets both hash records now so that the removals further down can be told apart:
    // RemoveAll(false) must leave the DH record, RemoveAll(true) must drop both.
    p->CreateHashRecordIH();
    p->CreateHashRecordDH();
    model.SetHeaderRevision(5);
    CSignatureList* list = model.GetSignatures();
    CDigitalSignature* first = list->AddNew(Fields("one", ""));
    EXPECT_EQ(model.GetHeaderRevision(), 1);  // the first signature sets the digest version
    // Put back to 5 so that the second AddNew can show that it leaves the number alone; the first
    // one, into an empty list, has just set it to 1.
    model.SetHeaderRevision(5);
    list->AddNew(Fields("two", ""));
    EXPECT_EQ(model.GetHeaderRevision(), 5);

    CDigitalSignature stranger(Fields("x", ""));
    // A signature that is not in the list gives 0 and changes nothing. Removing a listed one gives
    // 1 and moves the later entries down, so "two" is then found at index 0.
    EXPECT_EQ(list->Remove(&stranger), 0);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->Remove(first), 1);
    EXPECT_EQ(list->GetAt(0)->GetField(SIG_FIELD_ID), "two");

    EXPECT_EQ(list->RemoveAll(false), 0);
    EXPECT_NE(p->GetHashRecordDH(), nullptr);
    list->AddNew(Fields("three", ""));
    EXPECT_EQ(list->RemoveAll(true), 0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(p->GetHashRecordIH(), nullptr);
    EXPECT_EQ(p->GetHashRecordDH(), nullptr);

    // A list made outside a model has no owner. AddNew then refuses quietly with null and adds
    // nothing, while Remove and RemoveAll throw ZV_ERR_INTERNAL.
    CSignatureList orphan;
    EXPECT_EQ(orphan.AddNew(Fields("x", "")), nullptr);
    EXPECT_EQ(orphan.GetCount(), 0);
    EXPECT_EQ(Thrown([&] { orphan.Remove(nullptr); }), ZV_ERR_INTERNAL);
    EXPECT_EQ(Thrown([&] { orphan.RemoveAll(true); }), ZV_ERR_INTERNAL);
}

// A NULL-coded document with the given signature section, for the record layout.
std::string DocumentWithSection(const std::string& section) {
    // The section goes in just before the closing ".---" record, so it may hold several whole .DDS
    // records but must not bring an end record of its own.
    return Bytes()
        .Raw("ZX2000NULL")
        .Tag("InPg")
        .I32(1)
        .Tag("PgZm")
        .I32(0)
        .Tag("nPag")
        .U32(0)
        .Raw(section)
        .Tag(".---")
        .U32(0)
        .str();
}

TEST(SignatureRecords, LayoutAndByteCount) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CSignatureFields f = Fields("ID1", "other");
    f.SignatoryName = "Name";
    f.Notes = "";
    f.Password = "pw";
    f.Lock = SIG_UNLOCKED;
    ASSERT_NE(model.CreateSignature(f), nullptr);
    // Four different bytes, so that a value stored in the wrong byte order cannot pass.
    model.GetSignature(0)->SetTimeStamp(0x01020304);
    std::string path = Temp("sig.zemEV");
    ASSERT_EQ(model.Save(path.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    // The count covers what follows it up to and including "--". Eight fields with a two-character
    // name and a four-byte length take 48, the fixed values of HD, TS and LK take 20 + 4 + 4 = 28,
    // and "--" takes 2, which makes 78. The text lengths 3, 4, 5, 0 and 2 bring it to 92.
    std::string record = Bytes()
                             .Tag(".DDS")
                             .U32(78 + 3 + 4 + 5 + 0 + 2)
                             .Raw("ID")
                             .Text("ID1")
                             .Raw("SN")
                             .Text("Name")
                             .Raw("OI")
                             .Text("other")
                             .Raw("NT")
                             .Text("")
                             .Raw("HD")
                             .Text(std::string(20, '\0'))
                             .Raw("TS")
                             .U32(4)
                             .U32(0x01020304)
                             .Raw("LK")
                             .U32(4)
                             .U32(0)
                             .Raw("PW")
                             .Text("pw")
                             .Raw("--")
                             .Tag(".---")
                             .U32(0)
                             .str();
    std::string stored = ReadFile(path);
    // A file shorter than the record would make the unsigned subtraction below wrap around, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(stored.size(), record.size());
    // Only the tail is compared: the signature and end records come last, so the test does not
    // depend on the header and page bytes before them.
    EXPECT_EQ(stored.substr(stored.size() - record.size()), record);
}

TEST(SignatureRecords, ReaderSkipsUnknownFieldsAndKeepsTheDefaultLock) {
    // Both records state a byte count of 0 although fields follow, so the reader has to find the
    // end by "--". It steps over the unknown "XX" by its length of 3; otherwise "abc" would be
    // taken for the next field name.
    std::string section = Bytes()
                              .Tag(".DDS")
                              .U32(0)
                              .Raw("ID")
                              .Text("who")
                              .Raw("XX")
                              .U32(3)
                              .Raw("abc")
                              .Raw("SI")
                              .Text("img")
                              .Raw("--")
                              .Tag(".DDS")
                              .U32(0)
                              .Raw("LK")
                              .U32(4)
                              .I32(-1)
                              .Raw("SN")
                              .Text(std::string("cut\0here", 8))
                              .Raw("--")
                              .str();
    std::string path = WriteFile(Temp("read.zemEV"), DocumentWithSection(section)).string();
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), nullptr, 0), ZV_OK);
    ASSERT_EQ(model.GetSignatures()->GetCount(), 2);
    EXPECT_EQ(model.GetSignature(0)->GetField(SIG_FIELD_ID), "who");
    // The first record has no LK field and so keeps the default lock; the second stores -1, which
    // must survive as it is.
    EXPECT_EQ(model.GetSignature(0)->GetLock(), SIG_LOCKED);
    EXPECT_EQ(model.GetSignature(0)->GetImageLength(), 3u);
    EXPECT_EQ(model.GetSignature(1)->GetLock(), -1);
    // The stored value has eight bytes with a zero after "cut", and the text ends at that zero.
    EXPECT_EQ(model.GetSignature(1)->GetField(SIG_FIELD_SIGNATORY), "cut");

    // A digest field of another length than 20 is a broken file.
    std::string bad = Bytes().Tag(".DDS").U32(0).Raw("HD").Text(std::string(21, 'h')).Raw("--").str();
    WriteFile(path, DocumentWithSection(bad));
    CDocumentModel broken;
    EXPECT_EQ(broken.Load(path.c_str(), nullptr, 0), ZV_ERR_CORRUPT);
}

// Signature object files, written and read with one key.
constexpr const char* kKey = "5A6B7C8D";

// The cast is unchecked and rests on the arguments 2 and 2099 choosing the binary format. The
// writer is destroyed on return, before the caller opens the file.
std::string WriteObject(const CBinaryDocFormat::SignatureObject& object) {
    std::string path = Temp("person.dso");
    auto writer = CreateDocFormat(2, 2099, kKey);
    static_cast<CBinaryDocFormat*>(writer.get())->WriteSignatureObject(path.c_str(), object);
    return path;
}

// Turns a thrown error into a return value, with ZV_OK when nothing was thrown. Creating the
// reader happens inside the guarded call too, so a key refused there is reported in the same way.
// The key is needed twice, by CreateDocFormat and by ReadSignatureObject.
ZV_ERR ReadObject(const std::string& path, CString& name, CString& description,
                  std::vector<std::uint8_t>& image, const char* key = kKey) {
    return Thrown([&] {
        auto reader = CreateDocFormat(2, 2099, key);
        static_cast<CBinaryDocFormat*>(reader.get())
            ->ReadSignatureObject(path.c_str(), key, name, description, image);
    });
}

TEST(SignatureObjectFile, ReadsNameDescriptionAndPicture) {
    CBinaryDocFormat::SignatureObject object;
    object.identity = "ID-12345";
    object.name = "Pat Lee";
    object.address = "1 Main St";  // no company: no leading line break
    object.information = {"Licensed", "Since 2001"};
    // Ends in a zero byte, which would get lost if the picture were handled as text.
    object.image = {0x89, 'P', 'N', 'G', 0};
    std::string path = WriteObject(object);
    std::string stored = ReadFile(path);
    EXPECT_EQ(stored.substr(0, 5), "ZXDSO");
    EXPECT_EQ(stored.find("Pat Lee"), std::string::npos);  // scrambled

    CString name;
    CString description;
    std::vector<std::uint8_t> image;
    ASSERT_EQ(ReadObject(path, name, description, image), ZV_OK);
    EXPECT_EQ(name, "Pat Lee");
    EXPECT_EQ(description, "Address: 1 Main St\r\nLicensed\r\nSince 2001");
    EXPECT_EQ(image, object.image);

    // The same variables are passed in again, so this also shows that a second read replaces the
    // old description and does not append to it.
    object.company = "Acme";
    ASSERT_EQ(ReadObject(WriteObject(object), name, description, image), ZV_OK);
    EXPECT_EQ(description, "Company Name: Acme\r\nAddress: 1 Main St\r\nLicensed\r\nSince 2001");
}

TEST(SignatureObjectFile, TextsStoredInWindows1252ReadAsTheirCharacters) {
    // Written with the bytes an earlier program stored.
    CBinaryDocFormat::SignatureObject object;
    object.name = "J\xFCrgen Gro\xDF";
    object.company = "M\xFCller & S\xF6hne";
    // The literal is split after \xDF because the "e" that follows would otherwise be read as a
    // further digit of the escape.
    object.address =
        "Stra\xDF"
        "e 1, Z\xFCrich";
    // The byte 0x96 is a dash in Windows-1252 but a control character in Latin-1, so it tells the
    // two conversions apart.
    object.information = {"Ing\xE9nieur \x96 45\xB0"};
    CString name;
    CString description;
    std::vector<std::uint8_t> image;
    ASSERT_EQ(ReadObject(WriteObject(object), name, description, image), ZV_OK);
    EXPECT_EQ(name, "J\xC3\xBCrgen Gro\xC3\x9F");
    EXPECT_EQ(description,
              "Company Name: M\xC3\xBCller & S\xC3\xB6hne\r\nAddress: Stra\xC3\x9F"
              "e 1, Z\xC3\xBCrich\r\n"
              "Ing\xC3\xA9nieur \xE2\x80\x93 45\xC2\xB0");
}

TEST(SignatureObjectFile, RefusesBrokenFilesAndKeys) {
    CBinaryDocFormat::SignatureObject object;
    object.name = "Pat";
    std::string path = WriteObject(object);
    std::string stored = ReadFile(path);
    CString name;
    CString description;
    std::vector<std::uint8_t> image;

    // Ends right after a field's value, without a final name.
    WriteFile(path, stored.substr(0, stored.size() - 2));
    EXPECT_EQ(ReadObject(path, name, description, image), ZV_ERR_EOF);
    // Not a signature object at all.
    WriteFile(path, "ZXDSA" + stored.substr(5));
    EXPECT_EQ(ReadObject(path, name, description, image), ZV_ERR_CORRUPT);
    // A picture longer than the file is refused before it is allocated.
    std::string plain = Bytes().Raw("ZXDSO").Raw("12345678").Raw("SI").U32(0xFFFFFF00).Raw("--").str();
    // Scrambles what follows the five-byte mark with the same number and key that ReadObject uses,
    // so the reader recovers exactly this text and meets the picture length 0xFFFFFF00, nearly 4
    // GiB.
    CDocScrambler(std::to_string(2099).c_str(), kKey).Apply(plain.data() + 5, plain.size() - 5);
    WriteFile(path, plain);
    EXPECT_EQ(ReadObject(path, name, description, image), ZV_ERR_EOF);
    EXPECT_EQ(ReadObject("", name, description, image), ZV_ERR_ARGUMENT);
    // A key of fewer than eight characters cannot even make the reader.
    EXPECT_EQ(Thrown([] { CreateDocFormat(2, 2099, "1234567"); }), ZV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Thrown([] { CreateDocFormat(2, 2099, nullptr); }), ZV_ERR_NOT_SUPPORTED);
}

}  // namespace
