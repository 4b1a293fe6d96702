/*
 * Checks the tagged binary document format from both sides: the bytes a model writes, and what the
 * reader makes of sound, older, altered and cut streams. Reader tests build a stream by hand with
 * Bytes and load it from a file in the temp folder. Writer and round-trip tests call NewDocument,
 * fill the model, save it, and compare the stored bytes once Plain has descrambled them. Page
 * indexes start at 1 and run depth first, and user layers follow the three built-in ones, from
 * item 3. A digest state of 1 is a match, -1 a mismatch and 0 unknown.
 */
#include "formats/BinaryDocFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/tests/DocFixture.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/DocScrambler.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureList.h"
#include "platform/base/TextEncoding.h"
#include "platform/testing/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using zem::fixture::Bytes;
using zem::fixture::Thrown;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// Puts the name into the folder for test files. AFailedSaveLeavesTheOldFile counts the entries of
// that folder and expects exactly one, so a helper that leaves extra files there would break it.
std::string Temp(const std::string& name) {
    return (TestEnvironment::TempFolder() / name).string();
}

// A null parent means a child of the root, so the model needs a root first, which NewDocument
// gives it. The page goes in as the last child, so the order of the calls is the order the page
// indexes follow. The returned pointer belongs to the model's tree and must not be used after the
// model is gone.
CPageNode* AddPage(CDocumentModel& model, CPageNode* parent, int kind, const std::string& title) {
    auto page = std::make_unique<CPageNode>(kind, title);
    return (parent ? parent : model.GetRoot())->InsertPage(page, kInsertLastChild);
}

// The plain stream of a tagged file: the scrambled part descrambled, the header field left alone.
std::string Plain(const std::string& stored, const char* method, const char* key = "") {
    // Bytes 0 to 9 hold "ZX2000" and the four method characters and are stored as they are. "InPg"
    // and "PgZm" with their numbers take 8 bytes each and fill bytes 10 to 25, so a header field
    // starts at byte 26. Its 4 marker bytes and 40 bytes of content end just before byte 70.
    std::string out = stored;
    CDocScrambler scrambler(method, key);
    // The marker can be looked for before descrambling because the field itself is stored
    // unscrambled. One scrambler then handles both stretches in file order, the 16 bytes before
    // the field and the rest from byte 70, and passes over the 44 bytes between.
    if (out.size() >= 70 && out.compare(26, 4, "#%$#") == 0) {
        scrambler.Apply(out.data() + 10, 16);
        scrambler.Apply(out.data() + 70, out.size() - 70);
    } else if (out.size() > 10) {
        // The size test above keeps the unsigned out.size() - 10 from wrapping when the stream is
        // no longer than its header.
        scrambler.Apply(out.data() + 10, out.size() - 10);
    }
    return out;
}

// Turns an edited plain stream back into file form with the same Apply that Plain uses, as a
// second pass from a fresh scrambler restores the bytes. It handles everything from byte 10 as one
// stretch, so it fits streams without a header field, and plain must hold at least the ten header
// bytes.
std::string Scramble(const std::string& plain, const char* method) {
    std::string out = plain;
    CDocScrambler(method, "").Apply(out.data() + 10, out.size() - 10);
    return out;
}

// The first document of the Part's byte form, as this writer must produce it.
std::string MinimalDocumentBytes(const std::string& timeText) {
    // Whole files are compared with this string, so the order of the chunks counts as much as
    // their values. The three layers are those a new page gets, with the visibility bytes 1, 1 and
    // 0. The first ".---" ends the page record and the second ends the document. The time is a
    // parameter because a save stamps its own.
    return Bytes()
        .Raw("ZX2000NULL")
        .Tag("InPg")
        .I32(1)
        .Tag("PgZm")
        .I32(0)
        .Tag("DTtl")
        .Text("Plans")
        .Opt(".HVr", 1)
        .Tag("Banr")
        .Text("")
        .Tag("Time")
        .Text(timeText)
        .Tag("AuId")
        .Text("")
        .Opt(".KvP", 0)
        .Opt(".npi", 2)
        .Tag("._CI")
        .Text("")
        .Tag(".COI")
        .Text("")
        .Tag(".PPO")
        .Text("")
        .Opt("._Sd", 0)
        .Tag("._Si")
        .Text("")
        .Tag("nPag")
        .U32(1)
        .Tag("PTtl")
        .Text("Sheet A101")
        .Tag("BTCL")
        .U32(1)
        .Text("a101.tif")
        .I32(0)
        .Byte(1)
        .Tag("ImSz")
        .I32(0)
        .Tag("PgID")
        .U32(1)
        .Opt(".Shp", 0)
        .Tag("nLay")
        .U32(3)
        .Tag("Layr")
        .Byte(1)
        .Text("Hotspots")
        .Tag("Ents")
        .U32(0)
        .Tag("Layr")
        .Byte(1)
        .Text("Foreground")
        .Tag("Ents")
        .U32(0)
        .Tag("Layr")
        .Byte(0)
        .Text("Printer Extents")
        .Tag("Ents")
        .U32(0)
        .Tag(".---")
        .U32(0)
        .Tag(".---")
        .U32(0)
        .str();
}

// The model is given just a title and one page with an image name, so the other chunks in the
// expected string show what the writer puts out for values nobody has set.
TEST(BinaryDocWriter, WritesTheUnscrambledFormByteForByte) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    model.SetTitle("Plans");
    AddPage(model, nullptr, 0, "Sheet A101")->SetImageFile("a101.tif", false);
    std::string path = Temp("minimal.zemEV");
    ASSERT_EQ(model.Save(path.c_str(), 2, 0, nullptr, true, false), ZV_OK);
    // The date and time take 24 characters and the line feed is the 25th. Volatile skips exactly
    // 25 bytes after the "Time" chunk's length, so a time text of another length would break the
    // round-trip comparisons.
    ASSERT_EQ(model.GetTimeStamp().size(), 25u);
    EXPECT_EQ(model.GetTimeStamp().back(), '\n');
    EXPECT_EQ(ReadFile(path), MinimalDocumentBytes(model.GetTimeStamp()));

    // The same model with a scrambling method differs from byte 10 on, and only by the keystream.
    std::string scrambled = Temp("minimal.zemFR");
    ASSERT_EQ(model.Save(scrambled.c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    std::string stored = ReadFile(scrambled);
    EXPECT_EQ(stored.substr(0, 10), "ZX20002011");
    // Built again from the model after the second save, because that save may have stamped a later
    // time than the first. The method name takes the place of "NULL" at bytes 6 to 9.
    std::string expected = MinimalDocumentBytes(model.GetTimeStamp());
    expected.replace(6, 4, "2011");
    EXPECT_EQ(Plain(stored, "2011"), expected);
    // Without this check a scrambler that changes nothing would pass the comparison above as well.
    EXPECT_NE(stored.substr(10), expected.substr(10));
}

// Starts from bytes instead of a saved model, so a mistake shared by the writer and the reader
// can't cancel itself out. The time is a fixed text of the same 25 characters that a save
// produces.
TEST(BinaryDocReader, ReadsTheHandWrittenForm) {
    std::string path =
        WriteFile(Temp("hand.zemEV"), MinimalDocumentBytes("Mon Jan  1 00:00:00 2024\n")).string();
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), nullptr, 0), ZV_OK);
    int type = 0;
    int code = -1;
    // Both values come from the file: "ZX2000" gives type 2 and the method "NULL" gives code 0.
    // The code starts at -1 so that a call that leaves it untouched is noticed.
    model.GetFormat(type, code);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(model.GetTitle(), "Plans");
    EXPECT_EQ(model.GetRoot()->GetTitle(), "Plans");
    EXPECT_EQ(model.GetTimeStamp(), "Mon Jan  1 00:00:00 2024\n");
    // The ".npi" chunk holds 2, and the one page has the id 1, so the stored number stands as it
    // is.
    EXPECT_EQ(model.GetNextPageId(), 2u);
    ASSERT_EQ(model.GetPageCount(), 1);
    CPageNode* page = model.GetPageByIndex(1);
    EXPECT_EQ(page->GetTitle(), "Sheet A101");
    EXPECT_EQ(page->GetImageFile(false), "a101.tif");
    EXPECT_EQ(page->PeekId(), 1u);
    EXPECT_EQ(page->GetItemCount(), 3);
    EXPECT_FALSE(page->GetPrinterExtentsLayer()->IsVisible());
    // The stream has no ".PHR" chunk. A page without stored digests has a null record, not an
    // empty one, so callers have to test the pointer before they ask for a state.
    EXPECT_EQ(page->GetHashRecordDH(), nullptr);
}

// Variations of a one-page document built from parts, for the reader's rules.
struct PagePieces {
    // These chunks go in front of "DTtl", so the title and the page count that follow also show
    // whether the reader found its place again after them.
    std::string documentChunks;  // before "nPag"
    std::string pageChunks;      // before "nLay"
    // By default a page record closes with its own end chunk. A case that sets this to an empty
    // string leaves a single ".---" in the whole file, after the last page.
    std::string afterLayers = Bytes().Tag(".---").U32(0).str();
    std::string header = "ZX2000NULL";
    std::string afterHeader;  // between "PgZm" and the document chunks
};

// Assembles a stream around the pieces of one case. The page pieces are repeated for each page, so
// a page chunk that is wrong is met on the first page already.
std::string BuildDocument(const PagePieces& p, int pages = 1) {
    Bytes b;
    // The numbers 3 and 1 differ from the 1 and 0 used in other streams here, so the test can see
    // that they were read and not just left at a default. afterHeader starts at byte 26, the place
    // where Plain looks for the header field.
    b.Raw(p.header).Tag("InPg").I32(3).Tag("PgZm").I32(1).Raw(p.afterHeader);
    b.Raw(p.documentChunks).Tag("DTtl").Text("T").Tag("nPag").U32(static_cast<std::uint32_t>(pages));
    for (int i = 0; i < pages; ++i) {
        b.Raw(p.pageChunks).Tag("nLay").U32(3);
        b.Tag("Layr").Byte(1).Text("Hotspots").Tag("Ents").U32(0);
        b.Tag("Layr").Byte(1).Text("Foreground").Tag("Ents").U32(0);
        b.Tag("Layr").Byte(0).Text("Printer Extents").Tag("Ents").U32(0);
        b.Raw(p.afterLayers);
    }
    b.Tag(".---").U32(0);
    return b.str();
}

// Each call overwrites the same file. The name ends in ".zemFR" although most streams given to it
// are unscrambled, which works because the method is taken from the header and not from the file's
// name. The model is handed in so that the caller can look at it after a failed load too.
ZV_ERR LoadBytes(const std::string& bytes, CDocumentModel& model) {
    std::string path = WriteFile(Temp("case.zemFR"), bytes).string();
    return model.Load(path.c_str(), nullptr, 0);
}

// Each case changes one thing in a two-page document and names the error it must give. The rule
// behind the first three is in the tag: a chunk whose tag begins with a dot is optional and can be
// passed over by its byte count, while an unknown tag without the dot ends the load.
TEST(BinaryDocReader, AppliesTheFormatRules) {
    struct Case {
        const char* name;
        PagePieces pieces;
        ZV_ERR error;
    };
    std::vector<Case> cases;
    {
        // One unknown chunk stands among the document's chunks and one within each page, as both
        // levels have to skip them. The payloads have 3 bytes, so the reader must go by the stored
        // count and can't assume 4-byte values.
        PagePieces p;
        p.documentChunks = Bytes().Tag(".Zzz").U32(3).Raw("abc").str();
        p.pageChunks = Bytes().Tag(".Qqq").U32(3).Raw("xyz").Tag("BTCL").U32(0).str();
        cases.push_back({"unknown optional chunks are skipped", p, ZV_OK});
    }
    {
        PagePieces p;
        p.documentChunks = Bytes().Tag("Zzzz").U32(0).str();
        cases.push_back({"an unknown core chunk is refused", p, ZV_ERR_CORRUPT});
    }
    {
        PagePieces p;
        p.pageChunks = Bytes().Tag("Qqqq").U32(0).str();
        cases.push_back({"an unknown core page chunk is refused", p, ZV_ERR_CORRUPT});
    }
    {
        // This case and the next sit on either side of the text limit: 0x200000 is 2,097,152 bytes
        // and is still taken, one byte more is refused. The bytes are really present in both, so
        // the refusal comes from the limit and not from the end of the file.
        PagePieces p;
        p.documentChunks = Bytes().Tag("Banr").U32(0x200000).Raw(std::string(0x200000, 'b')).str();
        cases.push_back({"a text of 0x200000 bytes is taken", p, ZV_OK});
    }
    {
        PagePieces p;
        p.documentChunks = Bytes().Tag("Banr").U32(0x200001).Raw(std::string(0x200001, 'b')).str();
        cases.push_back({"a text of 0x200001 bytes is refused", p, ZV_ERR_CORRUPT});
    }
    {
        // The length claims 4096 bytes, well under the text limit, but the stream ends a few
        // hundred bytes later. The length therefore has to be held against what is left of the
        // file as well.
        PagePieces p;
        p.documentChunks = Bytes().Tag("Banr").U32(0x1000).Raw("short").str();
        cases.push_back({"a text longer than the file", p, ZV_ERR_CORRUPT});
    }
    {
        // The marker and 40 bytes make up the 44 bytes of the field. The document's method is
        // "NULL", so the field is skipped by its marker even where no key is needed.
        PagePieces p;
        p.afterHeader = Bytes().Raw("#%$#").Raw(std::string(40, 'k')).str();
        cases.push_back({"the header field is passed over", p, ZV_OK});
    }
    {
        // The chunk itself is well formed, as 19 bytes are announced and 19 follow. It is refused
        // because a digest holds 20 bytes, which is what the code that uses it copies and
        // compares.
        PagePieces p;
        p.pageChunks = Bytes().Tag(".PID").U32(19).Raw(std::string(19, 'd')).str();
        cases.push_back({"an image digest that is not 20 bytes", p, ZV_ERR_CORRUPT});
    }
    {
        // The count of 54 is right for its content: two letters, a 4-byte length and 20 bytes make
        // 26, twice that is 52, and the closing "--" adds 2. The repeated "IH" is thus the one
        // thing the reader can object to.
        PagePieces p;
        p.afterLayers = Bytes()
                            .Tag(".PHR")
                            .U32(54)
                            .Raw("IH")
                            .Text(std::string(20, 'i'))
                            .Raw("IH")
                            .Text(std::string(20, 'j'))
                            .Raw("--")
                            .Tag(".---")
                            .U32(0)
                            .str();
        cases.push_back({"a second image digest record", p, ZV_ERR_CORRUPT});
    }
    {
        PagePieces p;
        p.afterLayers = "";  // an older file: the record ends at the next page's "BTCL"
        p.pageChunks = Bytes().Tag("BTCL").U32(0).str();
        cases.push_back({"page records without their end chunk", p, ZV_OK});
    }
    // Two pages are loaded so that a page which leaves the reader at a wrong position also spoils
    // the page after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocumentModel model;
        EXPECT_EQ(LoadBytes(BuildDocument(c.pieces, 2), model), c.error);
        if (c.error == ZV_OK) {
            EXPECT_EQ(model.GetPageCount(), 2);
            // The stored 3 is kept although the document has two pages, so code that uses the
            // initial page has to check it against the page count.
            EXPECT_EQ(model.GetInitialPage(), 3);
            EXPECT_EQ(model.GetZoomState(), 1);
        } else {
            // The root is gone as well, so a model has to go through NewDocument or a successful
            // Load before it can be filled again.
            EXPECT_EQ(model.GetRoot(), nullptr);  // a failed load leaves no partly read page
        }
    }
}

// Reads four pages whose place in the tree is given by their indents alone, along with ids and
// kinds that need adjusting on the way in.
TEST(BinaryDocReader, PageFieldsAndTheTreeFromIndents) {
    auto page = [](const char* title, std::uint32_t id, int kind, int indent) {
        Bytes b;
        b.Tag("PTtl").Text(title).Tag("BTCL").U32(0).Tag("PgID").U32(id);
        // A kind of 0 and a negative indent leave their chunks out, so the page "Last" shows that
        // a record without either is accepted.
        if (kind) b.Opt(".Fld", static_cast<std::uint32_t>(kind));
        if (indent >= 0) b.Opt(".Ind", static_cast<std::uint32_t>(indent));
        b.Tag("nLay").U32(0).Tag(".---").U32(0);
        return b.str();
    };
    Bytes b;
    // The stored next id is 3, too low for the ids that follow. The largest of those is 9, so the
    // model ends at 10. The unset id 0xCDCDCDCD must not take part in that, or the next id would
    // land far above.
    b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0).Opt(".npi", 3).Tag("nPag").U32(4);
    b.Raw(page("Folder", 1, 1, 1));
    b.Raw(page("Deep", 0xCDCDCDCD, 0, 2));  // an unset id
    b.Raw(page("Viewer PDF", 9, 3, 0));     // kind 3 is a folder, indent 0 means 1
    b.Raw(page("Last", 2, 0, -1));
    b.Tag(".---").U32(0);
    CDocumentModel model;
    ASSERT_EQ(LoadBytes(b.str(), model), ZV_OK);
    ASSERT_EQ(model.GetPageCount(), 4);
    CPageNode* folder = model.GetPageByIndex(1);
    EXPECT_EQ(folder->GetChildCount(), 1);
    // "Deep" has the indent 2 and follows the level 1 folder, so it becomes that folder's child.
    // The next record goes back to level 1 and with that closes the folder.
    CPageNode* deep = model.GetPageByIndex(2);
    EXPECT_EQ(deep->GetParent(), folder);
    EXPECT_EQ(deep->PeekId(), kNoPageId);
    CPageNode* pdf = model.GetPageByIndex(3);
    EXPECT_EQ(pdf->GetKind(), kFolderKind);
    EXPECT_EQ(pdf->GetIndent(), 1);
    EXPECT_EQ(pdf->GetParent(), model.GetRoot());
    EXPECT_EQ(model.GetNextPageId(), 10u);  // raised past the largest id read
}

// Damage that would open as another document without a word: a page count that leaves pages behind, an
// indent that skips levels of the tree (the levels between would be lost).
TEST(BinaryDocReader, RefusesACountOrAnIndentThatDisagreesWithThePagesHeld) {
    // An indent of 1 is left out of the record, as it is what the reader assumes without the
    // chunk. The other values are written, even those that no tree can hold.
    auto page = [](int kind, std::uint32_t indent) {
        Bytes b;
        b.Tag("BTCL").U32(0);
        if (kind) b.Opt(".Fld", static_cast<std::uint32_t>(kind));
        if (indent != 1) b.Opt(".Ind", indent);
        b.Tag("nLay").U32(0).Tag(".---").U32(0);
        return b.str();
    };
    // Each page is a pair of kind and indent, and place is the beginning of the message the failed
    // load must leave. The highest level allowed for a page is one below the folder before it:
    // after a folder at level 1 an indent of 2 fits and 3 does not. The value 0xFFFFFFFF is
    // reported as 4294967295, so it isn't taken for -1 and let through.
    struct Case {
        const char* name;
        std::uint32_t count;
        std::vector<std::pair<int, std::uint32_t>> pages;  // kind, indent
        const char* place;                                 // "" when the document reads
    } cases[] = {
        {"all counted", 3, {{1, 1}, {0, 2}, {0, 1}}, ""},
        {"a count of 0 before six pages",
         0,
         {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}},
         "it says it holds 0 pages, but another page record follows (at byte "},
        {"a count short by one", 2, {{0, 1}, {0, 1}, {0, 1}}, "it says it holds 2 pages"},
        {"an indent two levels below its folder",
         2,
         {{1, 1}, {0, 3}},
         "page 2 has the indent 3, more than one level below the folder it follows (level 1)"},
        {"an indent of 0xffffffff", 1, {{0, 0xFFFFFFFFu}}, "page 1 has the indent 4294967295"},
        {"a first page below the root's children", 1, {{0, 2}}, "page 1 has the indent 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0).Tag("nPag").U32(c.count);
        for (const auto& [kind, indent] : c.pages) b.Raw(page(kind, indent));
        b.Tag(".---").U32(0);
        CDocumentModel model;
        const ZV_ERR e = LoadBytes(b.str(), model);
        // An empty place marks the case that must load. The check has to come before the message
        // is looked at, because a successful load gives this test no new failure to read.
        if (!*c.place) {
            EXPECT_EQ(e, ZV_OK);
            EXPECT_EQ(model.GetPageCount(), static_cast<int>(c.pages.size()));
            continue;
        }
        EXPECT_EQ(e, ZV_ERR_CORRUPT);
        // rfind with position 0 matches at the start of the text alone, so the table can leave out
        // the end of a message, such as the byte position. LastDocReadFailure takes no model and
        // has to be read before another load can replace its content.
        EXPECT_EQ(LastDocReadFailure().place.rfind(c.place, 0), 0u) << LastDocReadFailure().place;
    }
}

// Each page is a folder one level deeper than the one before, so the number of pages is also the
// depth reached. The limit itself must load and one level more must fail, which pins the
// comparison to the exact number.
TEST(BinaryDocReader, RefusesFoldersNestedBeyondAnyDrawingSet) {
    for (int depth : {BINARY_MAX_DEPTH, BINARY_MAX_DEPTH + 1}) {
        Bytes b;
        b.Raw("ZX2000NULL")
            .Tag("InPg")
            .I32(1)
            .Tag("PgZm")
            .I32(0)
            .Tag("nPag")
            .U32(static_cast<std::uint32_t>(depth));
        // The indent rises by exactly 1 per record. A larger step would be refused for skipping a
        // level, and the depth limit would not be tested.
        for (int i = 1; i <= depth; ++i)
            b.Tag("BTCL")
                .U32(0)
                .Opt(".Fld", 1)
                .Opt(".Ind", static_cast<std::uint32_t>(i))
                .Tag("nLay")
                .U32(0)
                .Tag(".---")
                .U32(0);
        b.Tag(".---").U32(0);
        CDocumentModel model;
        EXPECT_EQ(LoadBytes(b.str(), model), depth > BINARY_MAX_DEPTH ? ZV_ERR_CORRUPT : ZV_OK) << depth;
    }
}

// A document that uses every entity type and every block kind, with values that differ from the
// defaults wherever a writer could leave one out.
void FillRichDocument(CDocumentModel& model) {
    // Unusual values are set on purpose, as a field the writer forgets comes back as its default
    // and would not show if it had been set to that. Callers run NewDocument first. The tests look
    // pages up by index, so the order matters: the folder is page 1, "A101" is 2, the untitled
    // page is 3 and the external document is 4.
    model.SetTitle("Rich \xC3\xA9 set");
    model.SetVersion("6.1");
    model.SetBanner("CONFIDENTIAL");
    model.SetAuthorId("estimator-7");
    model.SetProjectString("P-7::Site office");
    model.SetProjectCode("C-19");
    model.SetPPOText("ppo");
    model.SetSdValue(77);
    model.SetSiText("si");
    model.SetHasPreviews(true);
    model.SetInitialPage(2);
    model.SetZoomState(2);

    CPageNode* folder = AddPage(model, nullptr, kFolderKind, "Architectural");
    CPageNode* page = AddPage(model, folder, kPageKind, "A101");
    page->SetImageFile("sheets/a101.tif;PG2", false);
    // This is the page's second image, after the one from SetImageFile, and the round trip test
    // expects a count of 2. Image items share the page's item list with the layers.
    page->AddImageItem("colour/red.tif", 0x0000FF, false, 0);
    page->SetRotation(1);
    page->SetImageSize(7);
    page->SetEntitiesInPixels(true);
    page->SetUseOwnColors(true);
    page->SetUsePageScale(true);
    page->SetForegroundColor(0x112233);
    page->SetBackgroundColor(0x445566);
    page->SetScale(48.0);
    page->SetLinearUnitName("Feet");
    page->SetAreaUnitName("Sq. Feet");
    page->SetSecondaryLinearUnitName("Meters");
    page->SetSecondaryAreaUnitName("Sq. Meters");
    page->SetPrimaryConversion(12.0);
    page->SetSecondaryConversion(0.3048);
    page->SetPrimarySecondaryConversion(2.5);
    page->SetDsFlag(true);
    page->SetShpFlag(true);
    // The digest has the 20 bytes the reader insists on, and the values 1 to 20 all differ, so
    // bytes that are swapped or shifted would show.
    unsigned char pid[20];
    for (int i = 0; i < 20; ++i) pid[i] = static_cast<unsigned char>(i + 1);
    page->SetImageDigest(pid);
    page->AddPassword("sesame");
    page->AddPassword("second");
    CExternalCoordinates& gis = page->GetExternalCoordinates();
    gis.pagePointA = {1, 2, 0};
    gis.pagePointB = {3, 4, 0};
    gis.externalPointA = {5, 6, 0};
    gis.externalPointB = {7, 8, 0};
    gis.rotation = 0.5;
    gis.areaPoints = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

    CLayer* markup = page->AddLayer("Markup", true, 0);
    markup->SetColorAttribute(kAttrLineColor, 0x00FF00);
    markup->SetStyleAttribute(kAttrLineWidth, 5);
    markup->SetStyleAttribute(kAttrHighlightSize, 20);  // the value the old writer dropped
    markup->SetSizeAttribute(kAttrTextHeight, 0.5);
    markup->SetTextAttribute(kAttrFontName, "Liberation Sans");
    markup->SetTextAttribute(kAttrPassword, "layerpw");
    markup->SetColorAttribute(kAttrNoteColor, 0x123456);
    markup->SetFlagAttribute(kAttrFill, true);
    CSignatureFields layerFields;
    layerFields.Id = "Office";
    layerFields.SignatoryName = "J. R. Smith";
    // The signature is made by the layer, not by the model. It is stored with the layer and is
    // separate from the document's own signatures, of which the round trip test counts just one.
    markup->CreateSignature(layerFields);

    CLayer* quiet = page->AddLayer("Not saved attrs", false, 0);
    quiet->SetFlagAttribute(kAttrSaveAttributes, false);
    quiet->SetColorAttribute(kAttrFillColor, 0x0A0B0C);  // kept although attribute 0 is clear
    // The active layer is a different one from the layer that holds the entities, so a reader that
    // falls back on the first user layer would be caught.
    page->SetActiveLayer(quiet);

    // Makes one entity of each type from kLine to kArrow, 18 in all, which is the count the round
    // trip test expects. The creation scale depends on the type, so entities that change places
    // can't look alike.
    for (int type = kLine; type <= kArrow; ++type) {
        CEntity* e = markup->NewEntity(type);
        e->SetCreationScale(1.5 + type);
        for (int kind = kPointListBlock; kind <= kAttachmentBlock; ++kind) {
            // The first test takes one kind out of every three, shifted by the type, so that
            // neighbouring types get different mixes. The second adds the kind (type % 7) + 1. For
            // a type of 8 that gives the kinds 1, 4 and 7 from the first test and kind 2 from the
            // second.
            if ((type + kind) % 3 != 0 && kind != (type % 7) + 1) continue;
            CEntityBlock* block = e->NewBlock(kind);
            switch (kind) {
                case kPointListBlock:
                case kArrowBlock: {
                    // An arrow block is a point list with three more fields, so both kinds share
                    // this branch and the arrow fields are added below. The cast is unchecked and
                    // relies on NewBlock making the class that belongs to the kind.
                    auto* pl = static_cast<CPointListBlock*>(block);
                    pl->SetFilled(true);
                    pl->SetStroked(false);
                    pl->SetFillColor(0x0102);
                    pl->SetStrokeColor(0x0304);
                    // Negative numbers here and in the stroke width show that the sign survives
                    // storage. The same goes for the character height and the angle of the text
                    // block.
                    pl->SetStyleWord(-2);
                    pl->SetMarkerStyle(6);
                    pl->SetStrokeWidth(-1.25);
                    // The number of points grows with the type, so a count that is read wrongly
                    // shifts everything after it. The first point stays at the origin and the rest
                    // move away from it by fixed steps.
                    for (int i = 0; i < 3 + type; ++i) pl->AddPoint({i * 1.5, -i * 2.25, 0.125});
                    if (kind == kArrowBlock) {
                        auto* a = static_cast<CArrowBlock*>(block);
                        a->SetArrowType(0x40000087);
                        a->SetArrowStyle(3);
                        a->SetArrowSize(0.75);
                    }
                    break;
                }
                case kTextBlock: {
                    auto* t = static_cast<CTextBlock*>(block);
                    t->SetUpVector({0, -1, 0});
                    t->SetDirection({-1, 0, 0});
                    t->SetAnchor({4, 5, 6});
                    for (int i = 0; i < 5; ++i) t->GetFrame()[i] = {i * 1.0, i * 2.0, 0};
                    t->SetCharHeight(-12);
                    t->SetCharWidth(0.3);
                    t->SetLineSpacing(1.25);
                    t->SetJustification(3);
                    t->SetForegroundColor(0xFF);
                    // The highest bit is set, so as an int the value is negative. All 32 bits have
                    // to come back, not just the 24 of a plain colour.
                    t->SetBackgroundColor(static_cast<int>(0x80FFFFFFu));
                    t->SetReserved1(11);
                    t->SetReserved2(12);
                    t->SetAngle(-900);
                    t->SetReserved3(13);
                    t->SetWeight(700);
                    t->SetBoxFlag(true);
                    t->SetItalic(true);
                    t->SetUnderline(true);
                    t->SetStrikeOut(true);
                    t->SetFontName("Courier");
                    t->SetText("Line one\nline two");
                    break;
                }
                case kArcBlock: {
                    auto* a = static_cast<CArcBlock*>(block);
                    a->SetStroked(false);
                    a->SetFullCircle(true);
                    a->SetFilled(true);
                    a->SetStrokeColor(0x0A);
                    a->SetFillColor(0x0B);
                    a->SetStyleWord(2);
                    a->SetStrokeWidth(3.5);
                    a->SetTolerance(0.01);
                    a->SetArcParam(2, 0.1);
                    a->SetArcParam(3, 0.2);
                    a->SetArcParam(4, 0.9);
                    a->SetFirstPoint({1, 1, 0});
                    a->SetSecondPoint({2, 2, 0});
                    a->SetThirdPoint({0, 0, 0});
                    break;
                }
                case kActionBlock: {
                    auto* a = static_cast<CActionBlock*>(block);
                    a->SetZoomFlag(true);
                    a->SetZoomCorner1({1, 2, 3});
                    a->SetZoomCorner2({4, 5, 6});
                    a->SetActionType(2);
                    a->SetActionValue(type == kNote ? 0 : 1);
                    a->SetDocumentFlag(true);
                    a->SetDocumentPath("author::Estimating");
                    a->SetCommandFlag(true);
                    a->SetCommandText("note text");
                    a->SetSoundFlag(true);
                    a->SetSoundFile("01/02/24, 10:30");
                    a->SetProgramCommand(type == kNote ? 4 : 3);
                    a->SetReferenceText("parent note");
                    break;
                }
                case kImageBlock:
                    static_cast<CImageBlock*>(block)->SetImageFile("seal.png");
                    break;
                case kAttachmentBlock: {
                    auto* a = static_cast<CAttachmentBlock*>(block);
                    a->SetPosition({9, 8, 7});
                    a->SetAttachFlag(false);
                    a->SetFileName("spec.pdf");
                    // The length 7 must be given, as the data has a zero byte in fifth place and a
                    // plain literal would end there after "%PDF". An attachment may hold such
                    // bytes, so it is stored by length.
                    std::string data = std::string("%PDF\0\x01\x02", 7);
                    a->SetData(data.data(), static_cast<int>(data.size()));
                    break;
                }
            }
        }
    }
    // Entities that are still being drawn are never stored.
    markup->NewEntity(kLine)->SetNotSaved(true);

    CPageNode* second = AddPage(model, folder, kPageKind, "");
    second->SetImageFile("sheets/a102.tif", false);
    CLayer* hot = second->GetHotspotsLayer();
    // The block keeps its defaults, as a counterpart to the fully set blocks above, and a built-in
    // layer gets an entity of its own.
    hot->NewEntity(kRectangularHotspot)->NewBlock(kPointListBlock);
    AddPage(model, nullptr, kExternalDocumentKind, "Other set");
}

// Byte positions where two saves of one model may differ: the time texts and time stamps.
std::vector<std::pair<std::size_t, std::size_t>> Volatile(const std::string& plain) {
    // The text starts 8 bytes after the tag begins, behind 4 bytes of tag and 4 of length. The
    // first "Time" found is taken for the chunk, so the texts stored before it must not contain
    // that word.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t at = plain.find("Time");
    if (at != std::string::npos) spans.push_back({at + 8, at + 8 + 25});
    // A time stamp is "TS", the length 4 and then four bytes of time: 2 + 4 = 6 bytes to skip and
    // the span ends at 10. The pattern has zero bytes in it, so its length 6 is passed explicitly.
    // The stream has to be plain, since scrambled bytes would not show the pattern.
    for (std::size_t ts = plain.find(std::string("TS\x04\0\0\0", 6)); ts != std::string::npos;
         ts = plain.find(std::string("TS\x04\0\0\0", 6), ts + 1))
        spans.push_back({ts + 6, ts + 10});
    return spans;
}

// The spans are taken from the first stream alone, which is enough because both must have the same
// length and so hold their times at the same offsets. A failed assertion here leaves just this
// helper, and the calling test goes on.
void ExpectSameExceptTimes(const std::string& a, const std::string& b) {
    ASSERT_EQ(a.size(), b.size());
    auto spans = Volatile(a);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        bool inSpan = false;
        for (auto [from, to] : spans) inSpan = inSpan || (i >= from && i < to);
        ASSERT_TRUE(inSpan) << "differs at byte " << i;
    }
}

// Saves the rich document, loads it, saves it again and compares the two plain streams, so data
// lost on the way shows up as a length or a byte that differs. The checks on the model afterwards
// catch what the streams can't: a value already missing from the first file would be missing from
// both.
TEST(BinaryDocRoundTrip, KeepsEveryPageLayerEntityAndBlock) {
    struct Method {
        int code;
        const char* name;
        const char* key;
    };
    // The methods run from unscrambled to keyed. 2099 is the one with a key, and its stream
    // carries the header field that sends Plain down its other branch.
    for (const Method m : {Method{0, "NULL", ""}, Method{2011, "2011", ""}, Method{2012, "2012", ""},
                           Method{2013, "2013", ""}, Method{2099, "2099", "0A1B2C3D4E"}}) {
        SCOPED_TRACE(m.name);
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        FillRichDocument(model);
        CSignatureFields seal;
        seal.Id = "Office";
        seal.SignatoryName = "Pat Lee";
        seal.Lock = SIG_LOCKED;
        std::string picture("\x89PNG-ish", 8);
        // The signature fields hold a bare pointer into picture, so the string has to live at
        // least until CreateSignature has returned. The length is set separately because the bytes
        // are not a text.
        seal.Image = reinterpret_cast<const std::uint8_t*>(picture.data());
        seal.ImageLength = static_cast<std::uint32_t>(picture.size());
        ASSERT_NE(model.CreateSignature(seal), nullptr);

        std::string first = Temp("first.zemFR");
        std::string second = Temp("second.zemFR");
        ASSERT_EQ(model.Save(first.c_str(), 2, m.code, m.key, true, true), ZV_OK);
        CDocumentModel back;
        // The keyed document finds its key in its own header.
        ASSERT_EQ(back.Load(first.c_str(), nullptr, 0), ZV_OK);
        // The second save has both flags false, so the hash records and the signature have to be
        // written as they were read. New digests at this point could hide a difference from the
        // first file.
        ASSERT_EQ(back.Save(second.c_str(), 2, m.code, m.key, false, false), ZV_OK);
        std::string a = Plain(ReadFile(first), m.name, m.key);
        std::string b = Plain(ReadFile(second), m.name, m.key);
        ExpectSameExceptTimes(a, b);

        // The repaired round trips, checked on the model itself.
        CPageNode* page = back.GetPageByIndex(2);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle(), "A101");
        EXPECT_EQ(page->CountImageItems(), 2);
        CLayer* markup = page->FindLayerByName("Markup");
        ASSERT_NE(markup, nullptr);
        EXPECT_EQ(markup->GetEntityCount(), 18);
        EXPECT_EQ(markup->GetStyleAttribute(kAttrHighlightSize), 20);
        EXPECT_EQ(markup->GetTextAttribute(kAttrPassword), "layerpw");
        ASSERT_NE(markup->GetSignature(), nullptr);
        EXPECT_EQ(markup->GetSignature()->GetField(SIG_FIELD_SIGNATORY), "J. R. Smith");
        CLayer* quiet = page->FindLayerByName("Not saved attrs");
        ASSERT_NE(quiet, nullptr);
        EXPECT_FALSE(quiet->GetFlagAttribute(kAttrSaveAttributes));
        EXPECT_EQ(quiet->GetColorAttribute(kAttrFillColor), 0x0A0B0C);
        EXPECT_EQ(page->GetStoredActiveLayer(), quiet);
        EXPECT_EQ(page->GetPasswordCount(), 2);
        EXPECT_EQ(back.GetSignatures()->GetCount(), 1);
        EXPECT_EQ(back.GetSignature(0)->GetImageLength(), 8u);
        // These states come from the load, which compares the digests stored by the first save
        // with the stream it has just read.
        EXPECT_EQ(back.GetSignature(0)->GetDigestRecord().GetState(), 1);
        EXPECT_EQ(page->GetHashRecordDH()->GetState(), 1);
    }
}

// The page has two image items in addition to its layers. The stored active layer has to be found
// again with these in the list, and a place counted differently by writer and reader would give
// "one", or nothing, instead of "two".
TEST(BinaryDocRoundTrip, KeepsPdfViewerPagesAndActiveLayersBehindImageItems) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* pdf = AddPage(model, nullptr, kZemFolderKind, "viewer page");
    CPageNode* page = AddPage(model, nullptr, kPageKind, "colours");
    page->AddImageItem("red.tif", 0xFF, true, 0);
    page->AddImageItem("blue.tif", 0xFF0000, true, 0);
    page->AddLayer("one", true, 0);
    CLayer* two = page->AddLayer("two", true, 0);
    page->SetActiveLayer(two);
    std::string path = Temp("kinds.zemEV");
    ASSERT_EQ(model.Save(path.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    CDocumentModel back;
    ASSERT_EQ(back.Load(path.c_str(), nullptr, 0), ZV_OK);
    EXPECT_EQ(back.GetPageByIndex(1)->GetKind(), kFolderKind);  // kind 3 is read as the folder it is
    EXPECT_EQ(back.GetPageByIndex(1)->GetTitle(), pdf->GetTitle());
    ASSERT_NE(back.GetPageByIndex(2)->GetStoredActiveLayer(), nullptr);
    EXPECT_EQ(back.GetPageByIndex(2)->GetStoredActiveLayer()->GetName(), "two");
}

// Drives the reader directly on a buffer instead of going through a file for each cut, which is
// what makes so many cuts affordable.
TEST(BinaryDocReader, EveryTruncationIsACleanError) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    FillRichDocument(model);
    ASSERT_NE(model.CreateSignature(CSignatureFields{}), nullptr);
    std::string path = Temp("whole.zemFR");
    ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, true), ZV_OK);
    std::string whole = ReadFile(path);
    std::vector<std::uint8_t> bytes(whole.begin(), whole.end());
    // Every cut short of the closing chunk is an error, never a crash; cuts inside the trailing
    // signature section and closing chunk may read.
    std::size_t pageEnd = whole.size() - 8;
    // The first cut keeps just the ten header bytes. Up to byte 400 each length is tried, as the
    // document and page chunks change quickly there. After that the step of 7 saves time and still
    // falls at varying offsets within the 4-byte fields.
    for (std::size_t cut = 10; cut < whole.size(); cut += (cut < 400 ? 1 : 7)) {
        // ReadLoaded is called without Load, so the model is given its empty document here. Thrown
        // turns an error that leaves the reader as an exception into a code the checks below can
        // compare.
        CDocumentModel m;
        ASSERT_EQ(m.NewDocument(), ZV_OK);
        CBinaryDocFormat reader(2011, nullptr);
        reader.AttachBuffer(bytes.data(), cut);
        ZV_ERR e = Thrown([&] { reader.ReadLoaded(&m); });
        if (cut < pageEnd - 200)
            EXPECT_EQ(e, ZV_ERR_CORRUPT) << "cut at " << cut;
        else
            EXPECT_TRUE(e == ZV_OK || e == ZV_ERR_CORRUPT) << "cut at " << cut;
    }
}

// Puts a block with a false length into an otherwise sound document. The error must come from
// comparing the length with the bytes that are left, before memory is asked for: 0xFFFFFFF0 points
// of 24 bytes would take about 103 billion bytes.
TEST(BinaryDocReader, LengthsAreCheckedBeforeAnythingIsAllocated) {
    auto withBlock = [](const std::string& block) {
        PagePieces p;
        std::string entity = Bytes().Tag("Ent_").U32(1).U32(4).Double(1).Tag("nSR_").U32(1).Raw(block).str();
        Bytes b;
        b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0).Tag("nPag").U32(1);
        b.Tag("BTCL").U32(0).Tag("nLay").U32(4);
        b.Tag("Layr").Byte(1).Text("Hotspots").Tag("Ents").U32(0);
        b.Tag("Layr").Byte(1).Text("Foreground").Tag("Ents").U32(0);
        b.Tag("Layr").Byte(0).Text("Printer Extents").Tag("Ents").U32(0);
        // The block belongs to the single entity of a fourth, user-made layer. After it come just
        // the two end chunks, which are 16 bytes. The case that claims two points needs 48 bytes,
        // but the 24 of its one point and those 16 make 40, so the count is refused.
        b.Tag("Layr").Byte(1).Text("Mine").Tag("Ents").U32(1).Raw(entity);
        b.Tag(".---").U32(0).Tag(".---").U32(0);
        return b.str();
    };
    // The fixed part of a point list, up to where the count of points follows. The cases append
    // different counts to it, and the last check appends a true one.
    std::string plin = Bytes().Tag("PLIN").U32(0).U32(1).U32(0).U32(0).U32(0).U32(0).Double(0).str();
    std::string att = Bytes().Tag(".ATT").U32(36).Double(0).Double(0).Double(0).U32(1).Text("f").str();
    const std::pair<const char*, std::string> cases[] = {
        {"a huge point count", plin + Bytes().U32(0xFFFFFFF0).str()},
        {"a point count one beyond the bytes", plin + Bytes().U32(2).Double(1).Double(2).Double(3).str()},
        {"a huge attachment", att + Bytes().U32(0xFFFFFFFF).str()},
        {"a huge entity count", Bytes().Tag("Ent_").str()},
        {"an unknown block tag", Bytes().Tag("ZZZZ").str()},
    };
    for (const auto& [name, block] : cases) {
        SCOPED_TRACE(name);
        CDocumentModel model;
        EXPECT_EQ(LoadBytes(withBlock(block), model), ZV_ERR_CORRUPT);
    }
    // And the well-formed version of the first case reads.
    CDocumentModel model;
    // Without a version that loads, the cases above could fail for some other mistake in the
    // stream and still look right.
    ASSERT_EQ(LoadBytes(withBlock(plin + Bytes().U32(1).Double(1).Double(2).Double(3).str()), model), ZV_OK);
    auto* block = static_cast<CPointListBlock*>(
        model.GetPageByIndex(1)->FindLayerByName("Mine")->GetEntity(0)->GetBlockAt(0));
    ASSERT_EQ(block->GetPointCount(), 1);
    EXPECT_EQ(block->GetPoint(0).y, 2);
}

// Compares layer records in the file with what the reader builds from them, for a layer with a
// built-in layer's name, entities that are not saved, and an attachment without a name.
TEST(BinaryDocWriter, LayerRecordsFollowTheirRules) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* page = AddPage(model, nullptr, 0, "p");
    CLayer* layer = page->AddLayer("Hotspots", true, 0);  // a user layer of that name, at item 3
    for (int i = 0; i < 5; ++i) layer->NewEntity(kLine)->NewBlock(kPointListBlock);
    // Entities 1 and 3 are in the middle of the list, so the writer has to skip them one by one
    // and can't just cut off the end. Three of the five remain, and that is the number "Ents" must
    // show.
    layer->GetEntity(1)->SetNotSaved(true);
    layer->GetEntity(3)->SetNotSaved(true);
    CEntity* attachment = page->AddLayer("att", true, 0)->NewEntity(kAttachment);
    static_cast<CAttachmentBlock*>(attachment->NewBlock(kAttachmentBlock))->SetFileName("");
    std::string path = Temp("layers.zemEV");
    ASSERT_EQ(model.Save(path.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    std::string stored = ReadFile(path);

    // A new layer saves its attributes: ".bSA" true and nothing else but its highlighter width,
    // which the reader's default does not cover.
    std::string userLayer =
        Bytes().Tag("Layr").Byte(1).Text("Hotspots").Opt(".bSA", 1).Tag("Ents").U32(3).str();
    EXPECT_NE(stored.find(userLayer), std::string::npos);
    // The 36 adds up from three doubles for the position, 24 bytes, the flag with 4, the length of
    // the empty name with 4 and the length of the data with 4.
    std::string attachmentChunk = Bytes().Tag(".ATT").U32(36).str();
    EXPECT_NE(stored.find(attachmentChunk), std::string::npos);

    CDocumentModel back;
    ASSERT_EQ(back.Load(path.c_str(), nullptr, 0), ZV_OK);
    CPageNode* read = back.GetPageByIndex(1);
    // Three built-in layers and two added ones. The first three records become the built-in layers
    // by their position, not by name, so the user's "Hotspots" stays a layer of its own at item 3
    // and the real one stays empty.
    ASSERT_EQ(read->GetItemCount(), 5);
    EXPECT_EQ(read->GetHotspotsLayer()->GetEntityCount(), 0);
    EXPECT_EQ(read->GetLayerAt(3)->GetName(), "Hotspots");
    EXPECT_EQ(read->GetLayerAt(3)->GetEntityCount(), 3);
}

// Tries three kinds of failing save and compares the file with its old content after the last two,
// which go to the same path. A save must therefore not open the target for writing until the new
// content is complete.
TEST(BinaryDocWriter, AFailedSaveLeavesTheOldFile) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    AddPage(model, nullptr, 0, "kept");
    std::string path = Temp("keep.zemFR");
    ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    std::string before = ReadFile(path);

    // A folder that does not exist.
    EXPECT_EQ(model.Save(Temp("no/such/folder.zemFR").c_str(), 2, 0, nullptr, false, false), ZV_ERR_WRITE);
    // A keyed save without a key is refused before anything is written.
    EXPECT_EQ(model.Save(path.c_str(), 2, 2099, "0A1B2C3", false, false), ZV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ReadFile(path), before);
    AddPage(model, nullptr, 0, std::string(BINARY_TEXT_MAX + 1, 'x'));  // no reader takes that back
    // The page title is one byte over the text limit. The writer checks the same limit as the
    // reader, so that it doesn't produce a file that can't be opened again.
    EXPECT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, false, false), ZV_ERR_ARGUMENT);
    EXPECT_EQ(ReadFile(path), before);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(TestEnvironment::TempFolder())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

// A signed document with three pages; returns the plain stream of its saved form.
std::string SaveSigned(const char* method, int code, const std::string& path) {
    // The checks in this helper are EXPECT and not ASSERT because the fatal form can't be used in
    // a function that returns a value. The page titles and the layer name "ink" are what the tests
    // search for in the returned stream.
    CDocumentModel model;
    EXPECT_EQ(model.NewDocument(), ZV_OK);
    for (const char* title : {"one", "two", "three"}) {
        CPageNode* page = AddPage(model, nullptr, 0, title);
        page->AddLayer("ink", true, 0)->NewEntity(kLine)->NewBlock(kPointListBlock);
    }
    // Hash records are written just for documents with a signature, so it has to be there before
    // the save with both flags set.
    EXPECT_NE(model.CreateSignature(CSignatureFields{}), nullptr);
    EXPECT_EQ(model.Save(path.c_str(), 2, code, nullptr, true, true), ZV_OK);
    return Plain(ReadFile(path), method);
}

// Changes one byte of a signed file and expects the load to succeed all the same: damage to a
// digest is reported as a state, not as an error. Both methods are tried because the digests have
// to cover the content in either form.
TEST(BinaryDocDigests, AlteredPagesShowAsInvalidWhetherOrNotScrambled) {
    for (const auto& [method, code] : {std::pair<const char*, int>{"2011", 2011}, {"NULL", 0}}) {
        SCOPED_TRACE(method);
        std::string path = Temp("signed.zemFR");
        std::string plain = SaveSigned(method, code, path);
        {
            CDocumentModel intact;
            ASSERT_EQ(intact.Load(path.c_str(), nullptr, 0), ZV_OK);
            EXPECT_EQ(intact.GetSignature(0)->GetDigestRecord().GetState(), 1);
            for (int i = 1; i <= 3; ++i)
                EXPECT_EQ(intact.GetPageByIndex(i)->GetHashRecordDH()->GetState(), 1);
            // The page names no image, so its image record is a marker in place of a digest.
            EXPECT_TRUE(intact.GetPageByIndex(1)->GetHashRecordIH()->IsHashMarker());
        }
        // Change the visibility byte of page two's "ink" layer.
        std::size_t second = plain.find("two");
        // The search starts at the second page's title, since the other pages have a layer of that
        // name too. The pattern includes the text's length, so it begins right after the
        // visibility byte, and ink - 1 is that byte. It goes from 1 to 0, the length of the stream
        // stays the same and the records still read.
        std::size_t ink = plain.find(Bytes().Text("ink").str(), second);
        ASSERT_NE(ink, std::string::npos);
        plain[ink - 1] = 0;
        WriteFile(path, code ? Scramble(plain, method) : plain);
        CDocumentModel altered;
        ASSERT_EQ(altered.Load(path.c_str(), nullptr, 0), ZV_OK);
        EXPECT_EQ(altered.GetSignature(0)->GetDigestRecord().GetState(), -1);
        EXPECT_EQ(altered.GetPageByIndex(1)->GetHashRecordDH()->GetState(), 1);
        // Page two and the document as a whole no longer match, while pages one and three still
        // do, so the page digests are independent of each other.
        EXPECT_EQ(altered.GetPageByIndex(2)->GetHashRecordDH()->GetState(), -1);
        EXPECT_EQ(altered.GetPageByIndex(3)->GetHashRecordDH()->GetState(), 1);
    }
}

// Removes a whole chunk, so that the stream is still well formed but one page has lost its
// digests. A missing record has to be kept apart from one that doesn't match.
TEST(BinaryDocDigests, APageWithoutHashRecordsIsUnknownAndTheRestAreChecked) {
    std::string path = Temp("added.zemFR");
    std::string plain = SaveSigned("2011", 2011, path);
    // Drop page one's hash records, as if the page had been added after signing.
    std::string phr = Bytes().Tag(".PHR").U32(54).str();
    std::size_t at = plain.find(phr);
    ASSERT_NE(at, std::string::npos);
    // The chunk is 8 bytes of tag and count and 54 bytes of content, 62 in all. The first one
    // found belongs to page one, because the pages are stored in order.
    plain.erase(at, 8 + 54);
    WriteFile(path, Scramble(plain, "2011"));
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), nullptr, 0), ZV_OK);
    EXPECT_EQ(model.GetPageByIndex(1)->GetHashRecordDH(), nullptr);
    EXPECT_EQ(model.GetPageByIndex(2)->GetHashRecordDH()->GetState(), 1);
    EXPECT_EQ(model.GetPageByIndex(3)->GetHashRecordDH()->GetState(), 1);
    EXPECT_EQ(model.GetSignature(0)->GetDigestRecord().GetState(), -1);  // the document did change
}

// Such digests can't tell whether the content was changed. They must give state 0 and not -1, or
// untouched older files would be reported as altered.
TEST(BinaryDocDigests, DigestsOfNothingFromEarlierUnscrambledFilesAreUnknown) {
    std::string path = Temp("old.zemEV");
    std::string plain = SaveSigned("NULL", 0, path);
    unsigned char empty[20];
    CSha1::Compute("", 0, empty);
    std::string nothing(reinterpret_cast<const char*>(empty), 20);
    // Every stored digest becomes the digest of the empty message, as earlier writers stored them.
    for (const char* name : {"DH", "HD"}) {
        // A stored digest is its two letters, the length 20 as four bytes and the digest, so the
        // 20 bytes to replace start at at + 6. The length pattern has zero bytes in it and is
        // built with an explicit size. The replacement has the same size, so the offsets of the
        // rest don't move.
        for (std::size_t at = plain.find(std::string(name) + std::string("\x14\0\0\0", 4));
             at != std::string::npos;
             at = plain.find(std::string(name) + std::string("\x14\0\0\0", 4), at + 1))
            plain.replace(at + 6, 20, nothing);
    }
    WriteFile(path, plain);
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), nullptr, 0), ZV_OK);
    EXPECT_EQ(model.GetSignature(0)->GetDigestRecord().GetState(), 0);
    EXPECT_EQ(model.GetPageByIndex(2)->GetHashRecordDH()->GetState(), 0);
}

// The digests are read from the model that was saved, without a load: the save puts the records it
// makes into the model's pages.
TEST(BinaryDocDigests, ImageDigestsComeFromTheImageFileOnly) {
    std::string image = WriteFile(Temp("a101.tif"), "II*\0 not really a tiff").string();
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    // The suffix ";PG2" picks a page within the image file and is not part of its name. It has to
    // be taken off before the file is opened, and the digest covers the whole file and not the one
    // page.
    AddPage(model, nullptr, 0, "found")->SetImageFile(image + ";PG2", false);
    AddPage(model, nullptr, 0, "missing")->SetImageFile(Temp("gone.tif"), false);
    ASSERT_NE(model.CreateSignature(CSignatureFields{}), nullptr);
    std::string path = Temp("images.zemFR");
    ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, true), ZV_OK);
    CDigestRecord* found = model.GetPageByIndex(1)->GetHashRecordIH();
    unsigned char expected[20];
    // The expected digest is made from the bytes read back from the disk, so it holds for whatever
    // was really written. Digests are compared as strings of explicit length because they may
    // contain zero bytes.
    std::string content = ReadFile(image);
    CSha1::Compute(content.data(), content.size(), expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found->GetBytes()), 20),
              std::string(reinterpret_cast<const char*>(expected), 20));
    EXPECT_EQ(found->GetState(), 1);
    // An image that cannot be read is not vouched for with the digest of nothing.
    CDigestRecord* missing = model.GetPageByIndex(2)->GetHashRecordIH();
    EXPECT_TRUE(missing->IsEmpty());
    EXPECT_EQ(missing->GetState(), 0);
}

// The image files of a sealing save are digested ahead of the pages on several threads; every page in
// a folder tree must still get its own file's digest, pages of one multi-page file the same one, a page
// whose record is kept (no refresh) its old bytes, and the document digest must not depend on which
// file was digested first.
TEST(BinaryDocDigests, EveryPageOfALargeTreeGetsItsOwnFilesDigest) {
    // The nine files grow from 1,000 to 321,000 bytes, so the time to digest them differs and they
    // need not be done in the order of the pages. Each has its own letter and length, so no two
    // share a digest.
    std::vector<std::string> images, expected;
    for (int f = 0; f < 9; ++f) {
        std::string bytes(size_t(1000 + 40000 * f), char('a' + f));
        bytes[size_t(f)] = 'x';
        images.push_back(WriteFile(Temp("tree" + std::to_string(f) + ".tif"), bytes).string());
        unsigned char d[20];
        CSha1::Compute(bytes.data(), bytes.size(), d);
        expected.emplace_back(reinterpret_cast<const char*>(d), 20);
    }
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    std::vector<std::pair<CPageNode*, int>> pages;  // the page and the file it names (-1 none)
    for (int folder = 0; folder < 4; ++folder) {
        CPageNode* parent = AddPage(model, nullptr, kFolderKind, "F" + std::to_string(folder));
        for (int p = 0; p < 6; ++p) {
            // Counts the pages from 0 to 23 across the folders and goes round in tens: page 0
            // gives -1 and names no file, page 1 gives file 0, page 9 gives file 8 and page 10 is
            // without a file again. Page 11 names file 0 like page 1 but with another ";PG"
            // number, so both must get the same digest.
            const int file = (folder * 6 + p) % 10 - 1;
            CPageNode* page = AddPage(model, parent, kPageKind, "P" + std::to_string(p));
            if (file >= 0) page->SetImageFile(images[size_t(file)] + ";PG" + std::to_string(p + 1), false);
            pages.emplace_back(page, file);
        }
    }
    ASSERT_NE(model.CreateSignature(CSignatureFields{}), nullptr);
    std::string path = Temp("tree.zemFR");
    ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, true), ZV_OK);
    for (const auto& [page, file] : pages) {
        const CDigestRecord* ih = page->GetHashRecordIH();
        ASSERT_NE(ih, nullptr);
        if (file < 0) {
            EXPECT_TRUE(ih->IsHashMarker()) << page->GetTitle();
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(ih->GetBytes()), 20), expected[size_t(file)])
                << page->GetParent()->GetTitle() << "/" << page->GetTitle();
        }
    }
    // A kept record is not digested again; the rest of the document's records are.
    unsigned char kept[20] = {7, 7, 7};
    pages[1].first->GetHashRecordIH()->SetBytes(kept);
    ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    EXPECT_EQ(std::memcmp(pages[1].first->GetHashRecordIH()->GetBytes(), kept, 20), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pages[2].first->GetHashRecordIH()->GetBytes()), 20),
              expected[size_t(pages[2].second)]);
    CDocumentModel read;
    ASSERT_EQ(read.Load(path.c_str(), nullptr, 0), ZV_OK);
    // The planted bytes don't match their image file, and still the document and its pages are
    // valid. The states are about the stored stream, not about the image files.
    EXPECT_EQ(read.GetSignature(0)->GetDigestRecord().GetState(), 1);
    // The loop covers 28 pages, the four folders among them, so folders carry a digest of their
    // own record too.
    for (int i = 1; i <= read.GetPageCount(); ++i)
        EXPECT_EQ(read.GetPageByIndex(i)->GetHashRecordDH()->GetState(), 1) << i;
}

// Both flags ask for digests, but without a signature there is nothing they would serve. The file
// is saved unscrambled so that the tags can be searched for in the raw bytes.
TEST(BinaryDocWriter, UnsignedDocumentsGetNoHashRecords) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    AddPage(model, nullptr, 0, "p");
    std::string path = Temp("unsigned.zemFR");
    ASSERT_EQ(model.Save(path.c_str(), 2, 0, nullptr, true, true), ZV_OK);
    std::string stored = ReadFile(path);
    EXPECT_EQ(stored.find(".PHR"), std::string::npos);
    EXPECT_EQ(stored.find(".DDS"), std::string::npos);
}

// Fixes where the key is stored: the marker at byte 26 and the key from byte 30, both outside the
// scrambled part, as the reader needs the key before it can descramble. A load with a null key
// takes it from there.
TEST(BinaryDocWriter, KeyedDocumentsKeepTheirKeyInTheHeader) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    AddPage(model, nullptr, 0, "secure");
    std::string path = Temp("secure.zemFA");
    ASSERT_EQ(model.Save(path.c_str(), 2, 2099, "0A1B2C3D4E5F", false, false), ZV_OK);
    std::string stored = ReadFile(path);
    EXPECT_EQ(stored.substr(0, 10), "ZX20002099");
    EXPECT_EQ(stored.substr(26, 4), "#%$#");
    EXPECT_EQ(stored.substr(30, 12), "0A1B2C3D4E5F");
    CDocumentModel back;
    ASSERT_EQ(back.Load(path.c_str(), nullptr, 0), ZV_OK);
    EXPECT_EQ(back.GetPageByIndex(1)->GetTitle(), "secure");
    // A wrong key gives a broken document, not a crash.
    CDocumentModel wrong;
    // A key passed by the caller is used in place of the one in the file, otherwise this load
    // would succeed. The wrong key yields tags and lengths that make no sense, and the reader's
    // usual checks turn these into an error.
    EXPECT_EQ(wrong.Load(path.c_str(), "FFFFFFFF", 0), ZV_ERR_CORRUPT);
}

}  // namespace

namespace {

// Goes through the arguments and the states a model passes on its way: a failed load, a new
// document, a save with a path and a save without one. The order counts, since each step relies on
// what the one before left in the model.
TEST(DocumentModelIO, ProbeLoadAndSaveArguments) {
    int type = 0;
    int code = 0;
    EXPECT_EQ(ProbeDocumentFile(nullptr, type, code), ZV_ERR_ARGUMENT);
    EXPECT_EQ(ProbeDocumentFile(Temp("absent.zemFR").c_str(), type, code), ZV_ERR_FILE_NOT_FOUND);
    // The file has 20 bytes, the ten of the header, a tag and six zeros. A probe looks just at the
    // start and accepts it, while a load needs the rest and fails below. The code 2013 comes from
    // the header.
    std::string path = WriteFile(Temp("probe.zemMU"), "ZX20002013InPg" + std::string(6, '\0')).string();
    EXPECT_EQ(ProbeDocumentFile(path.c_str(), type, code), ZV_OK);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(code, 2013);

    CDocumentModel model;
    EXPECT_EQ(model.Load(nullptr, nullptr, 0), ZV_ERR_ARGUMENT);
    EXPECT_EQ(model.Load(path.c_str(), nullptr, 0), ZV_ERR_CORRUPT);  // a header and nothing else
    EXPECT_EQ(model.GetRoot(), nullptr);
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    ASSERT_NE(model.GetRoot(), nullptr);
    EXPECT_TRUE(model.IsEmpty());
    // The file that failed to load is not taken as the place to save to.
    EXPECT_EQ(model.Save(nullptr, 0, 2011, nullptr, false, false), ZV_ERR_ARGUMENT);
    EXPECT_EQ(ReadFile(path), "ZX20002013InPg" + std::string(6, '\0'));
    // A detected format whose reader refuses the file says so (the root's name is "ZEMML", with case).
    std::string xml = WriteFile(Temp("doc.xml"), "<?xml version=\"1.0\"?><zemml/>").string();
    EXPECT_EQ(model.Load(xml.c_str(), nullptr, 0), ZV_ERR_CORRUPT);
    // Type 0 saves the tagged format and remembers the path.
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    std::string saved = Temp("typed.zemFR");
    ASSERT_EQ(model.Save(saved.c_str(), 0, 2011, nullptr, false, false), ZV_OK);
    model.GetFormat(type, code);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(model.GetPath(), saved);
    EXPECT_EQ(ReadFile(saved).substr(0, 10), "ZX20002011");
    // A null path now means the one remembered from the last save. The file there is replaced, and
    // its header changes from "2011" to "NULL".
    EXPECT_EQ(model.Save(nullptr, 2, 0, nullptr, false, false), ZV_OK);
    EXPECT_EQ(ReadFile(saved).substr(0, 10), "ZX2000NULL");
}

}  // namespace

namespace {

TEST(BinaryDocReader, OlderEntityAndActionRecords) {
    // The fields up to the last number, without the reference text that FillRichDocument sets on
    // its action blocks. The six doubles are the two zoom corners, so the z of the second corner
    // is 6.
    std::string action = Bytes()
                             .Tag("HSAC")
                             .U32(1)
                             .Double(1)
                             .Double(2)
                             .Double(3)
                             .Double(4)
                             .Double(5)
                             .Double(6)
                             .U32(2)
                             .U32(7)
                             .U32(0)
                             .Text("")
                             .U32(1)
                             .Text("cmd")
                             .U32(0)
                             .Text("")
                             .U32(0)
                             .str();
    Bytes b;
    b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0).Tag("nPag").U32(1);
    b.Tag("BTCL").U32(0).Tag("nLay").U32(1);
    // The layer announces two records, but one of them is a ".HUO" that holds no entity. The
    // number counts records, so both have to be used up and the layer ends with one entity.
    b.Tag("Layr").Byte(1).Text("Hotspots").Tag("Ents").U32(2);
    b.Tag(".HUO").Text("a record that holds no entity");
    // The number after the type is 1 here, where the other hand-written entities have 4. With 1
    // the missing reference text must read as empty and not take the bytes of the chunk that
    // follows.
    b.Tag("Ent_").U32(kRectangularHotspot).U32(1).Double(2.0).Tag("nSR_").U32(1).Raw(action);
    b.Tag(".---").U32(0).Tag(".---").U32(0);
    CDocumentModel model;
    ASSERT_EQ(LoadBytes(b.str(), model), ZV_OK);
    CLayer* hotspots = model.GetPageByIndex(1)->GetHotspotsLayer();
    ASSERT_EQ(hotspots->GetEntityCount(), 1);
    CEntity* hotspot = hotspots->GetEntity(0);
    EXPECT_EQ(hotspot->GetCreationScale(), 2.0);
    auto* block = static_cast<CActionBlock*>(hotspot->GetBlock(kActionBlock));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetCommandText(), "cmd");
    EXPECT_EQ(block->GetReferenceText(), "");
    EXPECT_EQ(block->GetZoomCorner2().z, 6);
    // The reader hands its actions to the model, which resolves their targets.
    ASSERT_EQ(model.GetPendingActions().size(), 1u);
    EXPECT_EQ(model.GetPendingActions()[0], block);
}

}  // namespace

namespace {

// A signature record as the reader takes it: the byte count is not used, the fields end with "--".
std::string SignatureRecord(const std::string& id, const std::string& signatory) {
    // Each field is two letters, a length and the content, and that goes for numbers too: "LK" has
    // the length 4 before its value. The count after ".DDS" may be 0 because the end is found by
    // the closing "--".
    return Bytes()
        .Tag(".DDS")
        .U32(0)
        .Raw("ID")
        .Text(id)
        .Raw("SN")
        .Text(signatory)
        .Raw("OI")
        .Text("")
        .Raw("NT")
        .Text("")
        .Raw("LK")
        .U32(4)
        .I32(-1)
        .Raw("--")
        .str();
}

// Where a stored text lands in the model.
enum class Where {
    // A new value needs two things besides its name: a place in DocumentWithTexts that stores the
    // text and a case in TextIn that reads it back from the model.
    Title,
    Banner,
    Author,
    PageTitle,
    UnitName,
    ImageFile,
    LayerName,
    FontName,
    ImageBlock,
    Signatory
};

struct StoredText {
    const char* name;
    Where where;
    std::string stored;    // the bytes in the file
    std::string expected;  // the model's UTF-8
};

// One document that stores each text where the table says.
std::string DocumentWithTexts(const std::vector<StoredText>& texts) {
    // Gives the text the table has for a place, or the default when it has none. The first entry
    // wins if a place is listed twice. The defaults are plain ASCII and so read the same in either
    // encoding.
    auto at = [&](Where w, const char* otherwise) {
        for (const StoredText& t : texts)
            if (t.where == w) return t.stored;
        return std::string(otherwise);
    };
    Bytes b;
    b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0);
    b.Tag("DTtl").Text(at(Where::Title, "T")).Tag("Banr").Text(at(Where::Banner, ""));
    b.Tag("AuId").Text(at(Where::Author, "")).Tag("nPag").U32(1);
    b.Tag("PTtl").Text(at(Where::PageTitle, "p"));
    b.Tag("BTCL").U32(1).Text(at(Where::ImageFile, "a.tif")).I32(0).Byte(1);
    b.Tag("csPL").Text(at(Where::UnitName, "Feet")).Tag("PgID").U32(1);
    std::string entity = Bytes()
                             .Tag("Ent_")
                             .U32(kImageOverlay)
                             .U32(4)
                             .Double(1)
                             .Tag("nSR_")
                             .U32(1)
                             .Tag("IMAG")
                             .Text(at(Where::ImageBlock, "seal.png"))
                             .str();
    b.Tag("nLay").U32(4);
    b.Tag("Layr").Byte(1).Text("Hotspots").Tag("Ents").U32(0);
    b.Tag("Layr").Byte(1).Text("Foreground").Tag("Ents").U32(0);
    b.Tag("Layr").Byte(0).Text("Printer Extents").Tag("Ents").U32(0);
    // The fourth layer record makes a user layer, which TextIn looks up at item 3. It carries the
    // font attribute and the one entity with the image block, so three of the places depend on
    // this layer being read.
    b.Tag("Layr").Byte(1).Text(at(Where::LayerName, "Markup")).Opt(".bSA", 1);
    b.Tag(".csF").Text(at(Where::FontName, "Arial")).Tag("Ents").U32(1).Raw(entity);
    b.Tag(".---").U32(0);
    b.Raw(SignatureRecord("Office", at(Where::Signatory, "Pat")));
    b.Tag(".---").U32(0);
    return b.str();
}

std::string TextIn(const CDocumentModel& model, Where where) {
    // A missing page, layer or block gives a text in brackets instead of a null pointer access, so
    // the failed comparison says what was absent.
    CPageNode* page = model.GetPageByIndex(1);
    CLayer* layer = page ? page->GetLayerAt(3) : nullptr;
    switch (where) {
        case Where::Title:
            return model.GetTitle();
        case Where::Banner:
            return model.GetBanner();
        case Where::Author:
            return model.GetAuthorId();
        case Where::PageTitle:
            return page ? page->GetTitle() : "(no page)";
        case Where::UnitName:
            return page ? page->GetLinearUnitName() : "(no page)";
        case Where::ImageFile:
            return page ? page->GetImageFile(false) : "(no page)";
        case Where::LayerName:
            return layer ? layer->GetName() : "(no layer)";
        case Where::FontName:
            return layer ? layer->GetTextAttribute(kAttrFontName) : "(no layer)";
        case Where::ImageBlock: {
            CEntity* e = layer ? layer->GetEntity(0) : nullptr;
            auto* block = e ? static_cast<CImageBlock*>(e->GetBlock(kImageBlock)) : nullptr;
            return block ? block->GetImageFile() : "(no block)";
        }
        case Where::Signatory:
            return model.GetSignature(0) ? model.GetSignature(0)->GetField(SIG_FIELD_SIGNATORY) : "(none)";
    }
    // Reached just for a value outside the enumeration, as each of its members returns above.
    return {};
}

// Bytes that are not valid UTF-8 are read as Windows-1252, at each place where the format keeps a
// text. The model holds UTF-8 from then on, and a save writes that.
TEST(BinaryDocStoredText, Windows1252TextsReadAsTheirCharactersAndAreSavedAsUtf8) {
    // Two of the bytes tell Windows-1252 from Latin-1: 0x96 is a dash and 0x80 the euro sign,
    // which take three bytes each in UTF-8. Some literals are split because a hex escape goes on
    // as long as hex digits follow, so the "b" of "blich" would be taken into the escape before
    // it.
    const std::vector<StoredText> texts = {
        {"document title", Where::Title, "Pl\xE4ne 1\xBD", "Pl\xC3\xA4ne 1\xC2\xBD"},
        {"banner", Where::Banner,
         "Entwurf \x96 nicht ma\xDF"
         "st\xE4"
         "blich",
         "Entwurf \xE2\x80\x93 nicht ma\xC3\x9F"
         "st\xC3\xA4"
         "blich"},
        {"author", Where::Author, "Jos\xE9", "Jos\xC3\xA9"},
        {"page title", Where::PageTitle,
         "Sch\xFCtzenstra\xDF"
         "e 45\xB0",
         "Sch\xC3\xBCtzenstra\xC3\x9F"
         "e 45\xC2\xB0"},
        {"unit name", Where::UnitName, "M\xE8tres", "M\xC3\xA8tres"},
        {"image file", Where::ImageFile, "r\xE9seau.tif", "r\xC3\xA9seau.tif"},
        {"layer name", Where::LayerName, "R\xE9vision \x80", "R\xC3\xA9vision \xE2\x82\xAC"},
        {"font attribute", Where::FontName, "Caf\xE9 Sans", "Caf\xC3\xA9 Sans"},
        {"image block", Where::ImageBlock,
         "sceau \xAB"
         "A\xBB.png",
         "sceau \xC2\xAB"
         "A\xC2\xBB.png"},
        {"signatory", Where::Signatory, "J\xFCrgen M\xFCller", "J\xC3\xBCrgen M\xC3\xBCller"},
    };
    CDocumentModel model;
    ASSERT_EQ(LoadBytes(DocumentWithTexts(texts), model), ZV_OK);
    for (const StoredText& t : texts) EXPECT_EQ(TextIn(model, t.where), t.expected) << t.name;

    // Saved, the texts are UTF-8 in the file, and they read back as the same characters.
    std::string path = Temp("from1252.zemEV");
    ASSERT_EQ(model.Save(path.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    std::string stored = ReadFile(path);
    CDocumentModel back;
    ASSERT_EQ(back.Load(path.c_str(), nullptr, 0), ZV_OK);
    for (const StoredText& t : texts) {
        // The pattern includes the length, which has to count the new bytes: "Jos\xE9" has 4 in
        // the old file and 5 as UTF-8. The old form must not be left anywhere in the stream.
        EXPECT_NE(stored.find(Bytes().Text(t.expected).str()), std::string::npos) << t.name;
        EXPECT_EQ(stored.find(t.stored), std::string::npos) << t.name;
        EXPECT_EQ(TextIn(back, t.where), t.expected) << t.name;
    }
}

// The mixed text shows that the choice is made for each byte sequence and not for the text as a
// whole. Its first two bytes are a valid character and stay, and the single 0xE9 at the end
// becomes two bytes.
TEST(BinaryDocStoredText, Utf8TextsAreKeptAsTheyAre) {
    // UTF-8 passes unchanged, also beside a stray 1252 byte in the same text; a signature image is
    // bytes, never text.
    const std::vector<StoredText> texts = {
        {"title", Where::Title, "Caf\xC3\xA9 \xC2\xBD \xC2\xB0 \xC3\xBC",
         "Caf\xC3\xA9 \xC2\xBD \xC2\xB0 \xC3\xBC"},
        {"mixed", Where::PageTitle, "\xC3\xA9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"three bytes", Where::LayerName, "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
    };
    CDocumentModel model;
    ASSERT_EQ(LoadBytes(DocumentWithTexts(texts), model), ZV_OK);
    for (const StoredText& t : texts) EXPECT_EQ(TextIn(model, t.where), t.expected) << t.name;

    CSignatureFields fields;
    // These 8 bytes are not valid UTF-8 and would grow if they were converted. The explicit length
    // keeps the zero byte near the end.
    std::string picture("\x89PNG\xE9\xFF\x00\x80", 8);
    fields.Image = reinterpret_cast<const std::uint8_t*>(picture.data());
    fields.ImageLength = static_cast<std::uint32_t>(picture.size());
    ASSERT_NE(model.CreateSignature(fields), nullptr);
    std::string path = Temp("image.zemFR");
    ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    CDocumentModel back;
    ASSERT_EQ(back.Load(path.c_str(), nullptr, 0), ZV_OK);
    // The loaded document already had one signature, from SignatureRecord, so the new one is the
    // second and has the index 1.
    ASSERT_EQ(back.GetSignatures()->GetCount(), 2);
    const CDigitalSignature* signature = back.GetSignature(1);
    ASSERT_EQ(signature->GetImageLength(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(signature->GetImage()), 8), picture);
}

// Starts from a model instead of hand-made bytes, so that the texts are UTF-8 from the beginning.
// If a save or a load converted them once more, each accented character would turn into two.
TEST(BinaryDocStoredText, AccentedNamesSurviveSaveAndReopen) {
    const std::string names[] = {
        "Fa\xC3\xA7"
        "ade \xC3\xA9st",
        "Gr\xC3\xBCn", "45\xC2\xB0 Winkel", "\xC2\xBD\" = 1'-0\""};
    for (const auto& [code, method] : {std::pair<int, const char*>{0, "NULL"}, {2011, "2011"}}) {
        SCOPED_TRACE(method);
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        model.SetTitle(names[0]);
        CPageNode* folder = AddPage(model, nullptr, kFolderKind, names[1]);
        CPageNode* page = AddPage(model, folder, kPageKind, names[2]);
        CLayer* layer = page->AddLayer(names[3], true, 0);
        page->SetActiveLayer(layer);  // as reading chooses one
        layer->SetTextAttribute(kAttrFontName, names[1]);
        // NewEntity and NewBlock hand out pointers that stay owned by the layer and the entity.
        // The cast relies on the kind passed to NewBlock.
        auto* text = static_cast<CTextBlock*>(layer->NewEntity(kText)->NewBlock(kTextBlock));
        text->SetText(names[2]);
        CSignatureFields seal;
        seal.SignatoryName = names[3];
        ASSERT_NE(model.CreateSignature(seal), nullptr);

        std::string first = Temp("accents1.zemFR");
        std::string second = Temp("accents2.zemFR");
        ASSERT_EQ(model.Save(first.c_str(), 2, code, nullptr, false, false), ZV_OK);
        CDocumentModel back;
        ASSERT_EQ(back.Load(first.c_str(), nullptr, 0), ZV_OK);
        EXPECT_EQ(back.GetTitle(), names[0]);
        EXPECT_EQ(back.GetRoot()->GetTitle(), names[0]);
        EXPECT_EQ(back.GetPageByIndex(1)->GetTitle(), names[1]);
        CPageNode* read = back.GetPageByIndex(2);
        EXPECT_EQ(read->GetTitle(), names[2]);
        CLayer* readLayer = read->FindLayerByName(names[3]);
        ASSERT_NE(readLayer, nullptr);
        EXPECT_EQ(readLayer->GetTextAttribute(kAttrFontName), names[1]);
        auto* readText = static_cast<CTextBlock*>(readLayer->GetEntity(0)->GetBlock(kTextBlock));
        ASSERT_NE(readText, nullptr);
        EXPECT_EQ(readText->GetText(), names[2]);
        EXPECT_EQ(back.GetSignature(0)->GetField(SIG_FIELD_SIGNATORY), names[3]);
        // Saved again, the file is the same but for its times.
        ASSERT_EQ(back.Save(second.c_str(), 2, code, nullptr, false, false), ZV_OK);
        ExpectSameExceptTimes(Plain(ReadFile(first), method), Plain(ReadFile(second), method));
    }
}

// A layer's signature covers its texts, and reading changes the bytes of old texts to UTF-8. The
// digest made over the old bytes still has to match afterwards, or opening an old document would
// make its signatures look broken.
TEST(BinaryDocStoredText, LayersSignedOverWindows1252TextsStayValid) {
    // An earlier program held and digested its texts as Windows-1252 bytes: a model given those bytes
    // as they are signs and writes such a document.
    auto signedLayerDocument = [](const std::string& path, const std::string& name, const std::string& text) {
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        CPageNode* page = AddPage(model, nullptr, kPageKind, "p");
        CLayer* layer = page->AddLayer(name, true, 0);
        layer->SetTextAttribute(kAttrFontName, name);
        auto* block = static_cast<CTextBlock*>(layer->NewEntity(kText)->NewBlock(kTextBlock));
        block->SetText(text);
        layer->CreateSignature(CSignatureFields{});
        // The digest is taken after the name, the font and the text are set. Setting one of these
        // later would make the signature invalid before the file is even written.
        ASSERT_EQ(layer->UpdateSignatureDigest(), 1);
        page->SetActiveLayer(layer);
        ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    };
    struct Case {
        const char* name;
        std::string layerName, text;
    };
    // The three cases hold the same kind of layer in Windows-1252, in UTF-8 and in ASCII, where
    // both encodings give the same bytes. The digest must match in each, so accepting the old form
    // may not cost the new one its match.
    const Case cases[] = {
        {"signed over Windows-1252", "R\xE9vision \xBD",
         "Gepr\xFC"
         "ft 45\xB0"},
        {"signed over UTF-8", "R\xC3\xA9vision \xC2\xBD",
         "Gepr\xC3\xBC"
         "ft 45\xC2\xB0"},
        {"plain ASCII", "Review", "Checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Temp("signed-layer.zemFR");
        signedLayerDocument(path, c.layerName, c.text);
        CDocumentModel model;
        ASSERT_EQ(model.Load(path.c_str(), nullptr, 0), ZV_OK);
        CPageNode* page = model.GetPageByIndex(1);
        CLayer* layer = page->GetLayerAt(3);
        ASSERT_NE(layer, nullptr);
        // Shows that the name really was converted on reading, so the digest check below runs on
        // bytes other than those that were signed in the first case.
        EXPECT_TRUE(IsValidUtf8(layer->GetName()));
        EXPECT_EQ(layer->CheckSignatureDigest(), 1);
        EXPECT_EQ(page->GetLayerSignatureState(), 1);
        // Changed after signing, in either form, the layer no longer matches.
        static_cast<CTextBlock*>(layer->GetEntity(0)->GetBlock(kTextBlock))->SetText("changed");
        EXPECT_EQ(layer->CheckSignatureDigest(), -1);
    }
}

// Kind 3 has to act as a folder while the tree is built and not just be renamed afterwards, as
// pages with a deeper indent need it as their parent.
TEST(BinaryDocFolders, AFolderStoredAsKind3HoldsItsChildrenAndReadsAsAFolder) {
    auto record = [](const char* title, int kind, int indent) {
        Bytes b;
        // The id is made from the indent and the kind, so "First" and "Second" both get 2 * 10 + 0
        // = 20. The load accepts that, and the tree is built from the indents without regard to
        // ids.
        b.Tag("PTtl").Text(title).Tag("BTCL").U32(0).Tag("PgID").U32(
            static_cast<std::uint32_t>(indent * 10 + kind));
        if (kind) b.Opt(".Fld", static_cast<std::uint32_t>(kind));
        if (indent > 1) b.Opt(".Ind", static_cast<std::uint32_t>(indent));
        b.Tag("nLay").U32(0).Tag(".---").U32(0);
        return b.str();
    };
    Bytes b;
    b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0).Tag("nPag").U32(6);
    b.Raw(record("Our documents", 3, 1));
    b.Raw(record("First", 0, 2));
    b.Raw(record("Inner", 3, 2));
    b.Raw(record("Deep", 0, 3));
    b.Raw(record("Second", 0, 2));
    b.Raw(record("After", 0, 1));
    b.Tag(".---").U32(0);

    // The indents 1, 2, 2, 3, 2, 1 give a folder with three children, the second of which holds
    // "Deep". "Second" returns from level 3 to level 2 and belongs to the outer folder again, and
    // "After" goes back to the root. The same check runs before and after the save.
    auto expectTree = [](const CDocumentModel& model) {
        ASSERT_EQ(model.GetPageCount(), 6);
        CPageNode* folder = model.GetPageByIndex(1);
        CPageNode* inner = model.GetPageByIndex(3);
        EXPECT_EQ(folder->GetKind(), kFolderKind);
        EXPECT_EQ(inner->GetKind(), kFolderKind);
        EXPECT_EQ(folder->GetParent(), model.GetRoot());
        EXPECT_EQ(model.GetPageByIndex(2)->GetParent(), folder);
        EXPECT_EQ(inner->GetParent(), folder);
        EXPECT_EQ(model.GetPageByIndex(4)->GetParent(), inner);
        EXPECT_EQ(model.GetPageByIndex(5)->GetParent(), folder);
        EXPECT_EQ(model.GetPageByIndex(6)->GetParent(), model.GetRoot());
        EXPECT_EQ(folder->GetChildCount(), 3);
    };
    CDocumentModel model;
    ASSERT_EQ(LoadBytes(b.str(), model), ZV_OK);
    expectTree(model);

    std::string first = Temp("kind3.zemEV");
    ASSERT_EQ(model.Save(first.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    std::string stored = ReadFile(first);
    // The whole chunk is searched for, tag and value together. Finding it twice and the one for
    // kind 3 not at all shows that the folders are stored with kind 1 from now on.
    std::string kind1 = Bytes().Opt(".Fld", 1).str();
    std::size_t at = stored.find(kind1);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(stored.find(kind1, at + 1), std::string::npos);  // both folders
    EXPECT_EQ(stored.find(Bytes().Opt(".Fld", 3).str()), std::string::npos);
    CDocumentModel back;
    ASSERT_EQ(back.Load(first.c_str(), nullptr, 0), ZV_OK);
    expectTree(back);
    std::string second = Temp("kind3again.zemEV");
    ASSERT_EQ(back.Save(second.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    ExpectSameExceptTimes(stored, ReadFile(second));
}

// A missing ".bSA" chunk doesn't mean the same for all layers: a user layer then counts as saving
// its attributes, a built-in one as not saving them. The last case shows that other attribute
// chunks don't change that.
TEST(BinaryDocLayers, AttributeZeroWithoutItsChunkIsTheLayersOwnValue) {
    struct Case {
        const char* name;
        const char* layer;  // the record's layer name; the fourth record makes a user layer
        std::string chunks;
        bool expected;
    };
    const Case cases[] = {
        {"a user layer without the chunk", "Mine", "", true},
        {"a user layer with it clear", "Mine", Bytes().Opt(".bSA", 0).str(), false},
        {"a user layer with it set", "Mine", Bytes().Opt(".bSA", 1).str(), true},
        {"other attributes alone", "Mine", Bytes().Opt(".crL", 0x00FF00).str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0).Tag("nPag").U32(1);
        b.Tag("BTCL").U32(0).Tag("nLay").U32(4);
        b.Tag("Layr").Byte(1).Text("Hotspots").Tag("Ents").U32(0);
        b.Tag("Layr").Byte(1).Text("Foreground").Tag("Ents").U32(0);
        b.Tag("Layr").Byte(0).Text("Printer Extents").Tag("Ents").U32(0);
        b.Tag("Layr").Byte(1).Text(c.layer).Raw(c.chunks).Tag("Ents").U32(0);
        b.Tag(".---").U32(0).Tag(".---").U32(0);
        CDocumentModel model;
        ASSERT_EQ(LoadBytes(b.str(), model), ZV_OK);
        CPageNode* page = model.GetPageByIndex(1);
        ASSERT_NE(page->GetLayerAt(3), nullptr);
        EXPECT_EQ(page->GetLayerAt(3)->GetFlagAttribute(kAttrSaveAttributes), c.expected);
        // The built-in layers had no chunk either, and keep theirs clear.
        EXPECT_FALSE(page->GetHotspotsLayer()->GetFlagAttribute(kAttrSaveAttributes));
        EXPECT_FALSE(page->GetPrinterExtentsLayer()->GetFlagAttribute(kAttrSaveAttributes));
    }
}

// The flag being clear doesn't make the writer drop attributes that were set: the colour of
// "Coloured" is stored and comes back. Without that, opening and saving a document would lose it.
TEST(BinaryDocLayers, ALayerThatDoesNotSaveItsAttributesRoundTripsByteForByte) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* page = AddPage(model, nullptr, kPageKind, "p");
    CLayer* plain = page->AddLayer("Plain", true, 0);
    plain->SetFlagAttribute(kAttrSaveAttributes, false);
    CLayer* coloured = page->AddLayer("Coloured", true, 0);
    coloured->SetFlagAttribute(kAttrSaveAttributes, false);
    coloured->SetColorAttribute(kAttrLineColor, 0x00FF00);
    // An active layer is set so that both saves store the same one. Otherwise the choice made on
    // reading could make the second file differ.
    page->SetActiveLayer(page->AddLayer("Saving", true, 0));

    std::string first = Temp("bsa1.zemFR");
    ASSERT_EQ(model.Save(first.c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    std::string plainFirst = Plain(ReadFile(first), "2011");
    // The layer says that it does not save them; the built-in layers write nothing.
    EXPECT_NE(plainFirst.find(Bytes().Text("Plain").Opt(".bSA", 0).Tag("Ents").str()), std::string::npos);
    EXPECT_NE(plainFirst.find(Bytes().Text("Hotspots").Tag("Ents").str()), std::string::npos);
    EXPECT_NE(plainFirst.find(Bytes().Text("Printer Extents").Tag("Ents").str()), std::string::npos);

    CDocumentModel back;
    ASSERT_EQ(back.Load(first.c_str(), nullptr, 0), ZV_OK);
    CPageNode* read = back.GetPageByIndex(1);
    EXPECT_FALSE(read->FindLayerByName("Plain")->GetFlagAttribute(kAttrSaveAttributes));
    EXPECT_FALSE(read->FindLayerByName("Coloured")->GetFlagAttribute(kAttrSaveAttributes));
    EXPECT_EQ(read->FindLayerByName("Coloured")->GetColorAttribute(kAttrLineColor), 0x00FF00);
    EXPECT_TRUE(read->FindLayerByName("Saving")->GetFlagAttribute(kAttrSaveAttributes));
    std::string second = Temp("bsa2.zemFR");
    ASSERT_EQ(back.Save(second.c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    ExpectSameExceptTimes(plainFirst, Plain(ReadFile(second), "2011"));
}

// The second document lacks chunks the first one has, and a missing chunk sets nothing. The old
// values must therefore be cleared before reading, or they would stay and end up in the next save.
TEST(DocumentModelIO, AReusedModelStartsEachDocumentAfresh) {
    // The first document is signed and has a version text; the second has neither.
    CDocumentModel writer;
    ASSERT_EQ(writer.NewDocument(), ZV_OK);
    writer.SetTitle("Signed");
    writer.SetVersion("6.1");
    writer.SetBanner("DRAFT");
    AddPage(writer, nullptr, kPageKind, "s");
    CSignatureFields seal;
    seal.SignatoryName = "Pat Lee";
    ASSERT_NE(writer.CreateSignature(seal), nullptr);
    std::string signedPath = Temp("signed.zemFR");
    ASSERT_EQ(writer.Save(signedPath.c_str(), 2, 2011, nullptr, true, true), ZV_OK);
    std::string plainPath =
        WriteFile(Temp("plain.zemEV"), MinimalDocumentBytes("Mon Jan  1 00:00:00 2024\n")).string();

    CDocumentModel model;
    // Loading the same file three times must leave one signature each time. If they were added to
    // those already there, the count would be 2 in the second round.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(model.Load(signedPath.c_str(), nullptr, 0), ZV_OK);
        EXPECT_EQ(model.GetSignatures()->GetCount(), 1) << "round " << round;
        EXPECT_EQ(model.GetSignature(0)->GetDigestRecord().GetState(), 1);
    }
    EXPECT_EQ(model.GetVersion(), "6.1");
    ASSERT_EQ(model.Load(plainPath.c_str(), nullptr, 0), ZV_OK);
    EXPECT_EQ(model.GetSignatures()->GetCount(), 0);
    EXPECT_EQ(model.GetVersion(), "");
    EXPECT_EQ(model.GetBanner(), "");
    EXPECT_EQ(model.GetTitle(), "Plans");
    // Saved, the second document carries nothing of the first.
    std::string resaved = Temp("resaved.zemEV");
    ASSERT_EQ(model.Save(resaved.c_str(), 2, 0, nullptr, false, false), ZV_OK);
    // The comparison with the full expected bytes covers fields not asked for one by one above,
    // such as a leftover ".DDS" or ".PHR" chunk.
    EXPECT_EQ(ReadFile(resaved), MinimalDocumentBytes(model.GetTimeStamp()));

    // A file that breaks off inside its signatures leaves none behind; nor does a new document.
    ASSERT_EQ(model.Load(signedPath.c_str(), nullptr, 0), ZV_OK);
    std::string whole = ReadFile(signedPath);
    // The 20 bytes cut off are the closing chunk with 8 and the last 12 of the signature record
    // before it. The record is broken at that point, after the pages have been read, so the failed
    // load has something to clear away.
    std::string cut = WriteFile(Temp("cut.zemFR"), whole.substr(0, whole.size() - 20)).string();
    EXPECT_EQ(model.Load(cut.c_str(), nullptr, 0), ZV_ERR_CORRUPT);
    EXPECT_EQ(model.GetSignatures()->GetCount(), 0);
    ASSERT_EQ(model.Load(signedPath.c_str(), nullptr, 0), ZV_OK);
    // The signed document is loaded again first, so that NewDocument really has a signature to
    // remove.
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    EXPECT_EQ(model.GetSignatures()->GetCount(), 0);
}

}  // namespace
