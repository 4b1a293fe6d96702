/*
 * Checks how a document file is recognised and how the byte services shared by the formats behave.
 * Detection is driven by small files with known first bytes, and the header key by a file with a
 * reserved field for it. ProbeFormat opens the protected reading, writing and digest calls of
 * CDocFormat, so that scrambling and digests can be compared with CDocScrambler and CSha1 used
 * directly. Errors are thrown as ZV_ERR values, which the tests catch and compare. The last test
 * covers the factory and its agreement with IsDocFormatAvailable.
 */
#include "formats/DocFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"

namespace {

using namespace std::string_literals;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

std::string Temp(const char* name) {
    return (TestEnvironment::TempFolder() / name).string();
}

// Turns the thrown error into a return value. The type and code arrive through the references and
// count only when the result is ZV_OK.
ZV_ERR DetectError(const std::string& path, int& type, int& code) {
    try {
        DetectDocFileType(path.c_str(), type, code);
    } catch (ZV_ERR e) {
        return e;
    }
    return ZV_OK;
}

// For a row that expects a failure just the error is compared; its code column is not looked at.
struct DetectCase {
    const char* name;
    std::string head;
    int type;      // expected type, 0 when detection fails
    int code;      // expected header code
    ZV_ERR error;  // expected error when type is 0
};

// The extension and the first bytes are varied together, and the rows around the 20-byte limit
// differ by a single byte: 19 bytes fail to read while 20 are recognised as type 3.
TEST(DocFileType, DetectsEveryKindByItsFirstBytes) {
    const std::string pad(15, 'x');  // 20 bytes with a five-letter signature
    const DetectCase cases[] = {
        {"a.zemFR", "TW20002011" + pad, 1, 2011, 0},
        {"a.zemFR", "ZX20002011" + pad, 2, 2011, 0},
        {"a.zemFA", "ZX20002099" + pad, 2, 2099, 0},
        {"a.zemEV", "ZX2000NULL" + pad, 2, 0, 0},
        {"a.zemEV", "zx2000null" + pad, 2, 0, 0},  // compared after upper-casing
        {"a.zemFR", "ZX200020A9" + pad, 2, 20, 0},
        {"a.twd", "TWDOC" + pad, 3, 0, 0},
        {"a.twd", "TWENC" + pad, 4, 1, 0},
        {"a.twa", "TWANN" + pad, 5, 0, 0},
        {"a.xml", "<?xml version=\"1.0\"?>", 6, 0, 0},
        {"a.ptr", "TWDPT" + pad, 7, 0, 0},
        {"a.ptr", "TWPTR" + pad, 8, 0, 0},
        {"a.ptr", "ZEMPT" + pad, 9, 0, 0},
        {"a.des", "\"PLANS\",\"1\"" + pad, 10, 0, 0},
        {"A.DES", "\"PLANS\",\"1\"" + pad, 10, 0, 0},
        {"a.txt", "\"PK\x03\x04" + pad, 0, 0, ZV_ERR_NOT_SUPPORTED},  // a quote wins over PK
        {"a.zip", std::string("PK\x03\x04", 4) + pad + "x", 11, 0, 0},
        {"a.req", "REQST" + pad, 12, 0, 0},
        {"a.req", "QUEST" + pad, 13, 0, 0},
        {"a.req", "UPDAT" + pad, 14, 0, 0},
        {"a.zemZIP", std::string("MZ\x03\x04", 4) + pad + "x", 15, 0, 0},
        {"a.bin", "GIF89a" + pad, 0, 0, ZV_ERR_NOT_SUPPORTED},
        // Shorter than 20 bytes: "Could not read file", whatever they hold; 20 are enough.
        {"tiny.xml", "<?xml?>", 0, 0, ZV_ERR_READ},
        {"tiny.twd", "TWDOC\n", 0, 0, ZV_ERR_READ},
        {"tiny.zemEV", "ZX2000NULL", 0, 0, ZV_ERR_READ},
        {"nineteen.twd", "TWDOC;VERZX2000 TT\n", 0, 0, ZV_ERR_READ},
        {"twenty.twd", "TWDOC;VERZX2000 TTT\n", 3, 0, 0},
        {"tiny.bin", "TW", 0, 0, ZV_ERR_READ},
        {"empty.bin", "", 0, 0, ZV_ERR_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.head);
        std::string path = Temp(c.name);
        WriteFile(path, c.head);
        // Starting from -1, a value no row expects, shows up a detector that reports success
        // without setting its results.
        int type = -1;
        int code = -1;
        ZV_ERR error = DetectError(path, type, code);
        if (c.type == 0) {
            EXPECT_EQ(error, c.error);
        } else {
            ASSERT_EQ(error, ZV_OK);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST(DocFileType, ReportsMissingFilesAndNullPaths) {
    int type = 0;
    int code = 0;
    EXPECT_EQ(DetectError(Temp("absent.zemFR"), type, code), ZV_ERR_FILE_NOT_FOUND);
    ZV_ERR error = ZV_OK;
    // The null path is passed directly, since DetectError takes a std::string, which can't be made
    // from null.
    try {
        DetectDocFileType(nullptr, type, code);
    } catch (ZV_ERR e) {
        error = e;
    }
    EXPECT_EQ(error, ZV_ERR_ARGUMENT);
}

TEST(DocFileType, HeaderKeyIsKeptInTheReservedField) {
    // The header is 10 + 4 + 12 = 26 bytes long. With the four-byte mark after it, the reserved
    // field of 40 zero bytes covers offsets 30 to 69, and the body starts at 70.
    std::string head = "ZX20002099" + std::string("\x11\x22\x33\x44", 4) + std::string(12, '\x55');
    std::string body = head + "#%$#" + std::string(40, '\0') + "scrambled body";
    std::string path = Temp("secure.zemFA");
    WriteFile(path, body);
    WriteDocHeaderKey(path.c_str(), "0A1B2C3D4E5F");
    std::string key;
    ReadDocHeaderKey(path.c_str(), key);
    EXPECT_EQ(key, "0A1B2C3D4E5F");
    std::string after = ReadFile(path);
    // The key is patched in place: the size stays, and the bytes before offset 30 and from 70 on
    // are compared with the original.
    ASSERT_EQ(after.size(), body.size());
    EXPECT_EQ(after.substr(0, 30), body.substr(0, 30));
    EXPECT_EQ(after.substr(70), body.substr(70));

    // Other codes have no key; a file without the field is never patched.
    std::string plain = Temp("plain.zemFR");
    WriteFile(plain, "ZX20002011InPg" + std::string(60, 'q'));
    // The string still holds the key read above, so the empty result also shows that the call
    // clears what it was given.
    ReadDocHeaderKey(plain.c_str(), key);
    EXPECT_EQ(key, "");
    ZV_ERR error = ZV_OK;
    try {
        WriteDocHeaderKey(plain.c_str(), "0A1B2C3D");
    } catch (ZV_ERR e) {
        error = e;
    }
    EXPECT_EQ(error, ZV_ERR_WRITE);
    // The refused write must leave the file as it was, byte for byte.
    EXPECT_EQ(ReadFile(plain), "ZX20002011InPg" + std::string(60, 'q'));
}

// A bare format object to drive the shared byte services.
class ProbeFormat : public CDocFormat {
public:
    // A virtual call from a constructor reaches this class's own SetUp, which fills the inherited
    // keystream before any byte is read or written.
    explicit ProbeFormat(int code) { SetUp(code, "0A1B2C3D"); }
    void SetUp(int code, const char* key) override { SetUpScramblerMethod(code, key, m_keystream); }
    void Read(const char*, CDocumentModel*, int) override {}
    void Write(const char*, CDocumentModel*) override {}
    void Begin(const std::string& path) { BeginOutput(path.c_str()); }
    void Commit() { CommitOutput(); }
    void ReadBytesPlain(void* out, std::size_t n) { ReadPlain(out, n); }
    // The digest is initialised before the flag is raised, because bytes are counted from the
    // moment the flag is set. It has to be called before Begin or LoadWholeFile.
    void StartDigests() {
        m_docDigest.Init();
        m_digestFlag = true;
    }
    // Flushes before Final, so that bytes still waiting are part of the result. The result is the
    // 20 raw bytes of a SHA-1 digest, not text.
    std::string FinishDigest() {
        FlushDigests();
        m_docDigest.Final();
        return std::string(reinterpret_cast<const char*>(m_docDigest.GetDigest()), 20);
    }
};

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(DocFormatBytes, PeekingDoesNotMoveTheKeystream) {
    // The s suffix makes a std::string with its zero bytes; a plain literal would end at the first
    // one. The text is 20 bytes long and is read below in five pieces of 4.
    const std::string plain = "InPg\x01\x00\x00\x00PgZm\x02\x00\x00\x00nPag"s;
    std::vector<std::uint8_t> stored = Bytes(plain);
    // The scrambler gets no key while ProbeFormat sets one, so the comparison also depends on code
    // 2011 making no use of a key.
    CDocScrambler("2011", "").Apply(stored.data(), stored.size());

    ProbeFormat reader(2011);
    reader.AttachBuffer(stored.data(), stored.size());
    std::string got;
    for (std::size_t piece : {4u, 4u, 4u, 4u, 4u}) {
        std::string peeked(piece, '\0');
        std::string read(piece, '\0');
        // Each piece is peeked and then read. If peeking advanced the keystream, the read after it
        // would be descrambled with the wrong part of it.
        reader.PeekBytes(peeked.data(), piece);
        reader.ReadBytes(read.data(), piece);
        EXPECT_EQ(peeked, read);
        got += read;
    }
    EXPECT_EQ(got, plain);
}

TEST(DocFormatBytes, DescrambleFromLeavesTheBytesBeforeTheOffset) {
    std::string plain = "TWENC" + std::string("the rest of a scrambled line file");
    std::string stored = plain;
    // Scrambles from offset 5 on, behind the five-letter signature, which has to stay readable for
    // type detection.
    CDocScrambler("2011", "").Apply(stored.data() + 5, stored.size() - 5);
    std::vector<std::uint8_t> bytes = Bytes(stored);
    ProbeFormat reader(2011);
    reader.AttachBuffer(bytes.data(), bytes.size());
    reader.DescrambleFrom(5);
    EXPECT_EQ(Bytes(stored), bytes);  // an attached buffer is not changed, a copy is
    std::string back(plain.size(), '\0');
    // Reads without descrambling, as DescrambleFrom has already done that; the ordinary read would
    // apply the keystream a second time.
    reader.ReadBytesPlain(back.data(), back.size());
    EXPECT_EQ(back, plain);
}

TEST(DocFormatBytes, ReadingPastTheEndFailsAndCopiesNothing) {
    std::vector<std::uint8_t> stored = Bytes("abc");
    ProbeFormat reader(0);
    reader.AttachBuffer(stored.data(), stored.size());
    char out[8] = "zzzzzzz";
    ZV_ERR error = ZV_OK;
    try {
        // Asks for 4 bytes where 3 are left. A partial copy would show in the z pattern, and the
        // position must not move either.
        reader.ReadBytes(out, 4);
    } catch (ZV_ERR e) {
        error = e;
    }
    EXPECT_EQ(error, ZV_ERR_EOF);
    EXPECT_STREQ(out, "zzzzzzz");
    EXPECT_EQ(reader.BytesLeft(), 3u);
    error = ZV_OK;
    try {
        // A null target is reported as an internal error although enough bytes are left, so it is
        // not mistaken for the end of the data.
        reader.ReadBytes(nullptr, 1);
    } catch (ZV_ERR e) {
        error = e;
    }
    EXPECT_EQ(error, ZV_ERR_INTERNAL);
}

TEST(DocFormatBytes, WritesScrambleAndUnscrambledBytesAreDigestedToo) {
    const std::string plain = "InPg\x05\x00\x00\x00 some document bytes"s;
    for (int code : {0, 2011}) {
        SCOPED_TRACE(code);
        std::string path = Temp("out.bin");
        ProbeFormat writer(code);
        writer.StartDigests();
        writer.Begin(path);
        // Writes in two calls on purpose: the stored bytes must equal a single scrambling of the
        // whole text, so the keystream has to go on where the first call stopped.
        writer.WriteBytes(plain.data(), 4);
        writer.WriteBytes(plain.data() + 4, plain.size() - 4);
        writer.Commit();
        std::string written = writer.FinishDigest();

        std::string stored = ReadFile(path);
        std::string expected = plain;
        CDocScrambler(code ? "2011" : "NULL", "").Apply(expected.data(), expected.size());
        EXPECT_EQ(stored, expected);

        unsigned char direct[20];
        // The digest is taken over the plain bytes, not the stored ones, so it is the same for
        // both codes and for writer and reader.
        CSha1::Compute(plain.data(), plain.size(), direct);
        EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(direct), 20));

        ProbeFormat reader(code);
        // Digests are started before loading, so that the bytes read are counted from the first
        // one.
        reader.StartDigests();
        reader.LoadWholeFile(path.c_str());
        std::string back(plain.size(), '\0');
        reader.ReadBytes(back.data(), back.size());
        EXPECT_EQ(back, plain);
        EXPECT_EQ(reader.FinishDigest(), written);
    }
}

TEST(DocFormatBytes, LoadWholeFileReportsMissingFilesAndFolders) {
    // One reader serves both cases, so it also has to remain usable after a failed load.
    ProbeFormat reader(0);
    for (const auto& [path, expected] :
         std::vector<std::pair<std::string, ZV_ERR>>{{Temp("none.bin"), ZV_ERR_FILE_NOT_FOUND},
                                                     {TestEnvironment::TempFolder().string(), ZV_ERR_READ}}) {
        ZV_ERR error = ZV_OK;
        try {
            reader.LoadWholeFile(path.c_str());
        } catch (ZV_ERR e) {
            error = e;
        }
        EXPECT_EQ(error, expected) << path;
    }
}

}  // namespace

namespace {

TEST(DocFormatFactory, MakesTaggedFormatsAndRefusesTheOthersClearly) {
    const std::pair<int, ZV_ERR> cases[] = {
        {1, ZV_OK},
        {2, ZV_OK},
        {3, ZV_OK},  // line format, plain and scrambled (header codes 0 and 1)
        {4, ZV_OK},
        {5, ZV_OK},                 // annotation blocks
        {6, ZV_OK},                 // ZEMML
        {10, ZV_OK},                // bid-set indexes
        {7, ZV_ERR_OUT_OF_MEMORY},  // pointer files make no format object
        {8, ZV_ERR_OUT_OF_MEMORY},
        {9, ZV_ERR_NOT_SUPPORTED},
        {11, ZV_ERR_NOT_SUPPORTED},
        {0, ZV_ERR_NOT_SUPPORTED},
    };
    for (const auto& [type, expected] : cases) {
        ZV_ERR error = ZV_OK;
        std::unique_ptr<CDocFormat> format;
        try {
            // The line formats take header code 0 or 1, which is type - 3; the other types are
            // created with 2011. When the call throws, the pointer stays null, and the second
            // check uses that.
            format = CreateDocFormat(type, type == 3 || type == 4 ? type - 3 : 2011, nullptr);
        } catch (ZV_ERR e) {
            error = e;
        }
        EXPECT_EQ(error, expected) << "type " << type;
        EXPECT_EQ(format != nullptr, expected == ZV_OK) << "type " << type;
        // Keeps the availability query in step with the factory, as a caller may ask the one
        // before it uses the other.
        EXPECT_EQ(IsDocFormatAvailable(type), expected == ZV_OK) << "type " << type;
    }
    // These header codes are refused for a tagged document even though a key is supplied.
    for (int code : {1, 1878, 6540, 2004, 20}) {
        ZV_ERR error = ZV_OK;
        try {
            CreateDocFormat(2, code, "0A1B2C3D");
        } catch (ZV_ERR e) {
            error = e;
        }
        EXPECT_EQ(error, ZV_ERR_NOT_SUPPORTED) << "code " << code;
    }
}

}  // namespace
