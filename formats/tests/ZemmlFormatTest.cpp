/*
 * Checks CZemmlFormat in both directions between XML text and a CDocumentModel. The reader tests
 * feed it typed XML and compare the resulting pages, layers, entities and blocks, or the error
 * code and the place of the damage. The writer tests compare exact bytes, read the output back,
 * write it a second time and hand it to xmllint. ReadText and WriteText make a new format object
 * for each call, and ReadText starts a new document first, so one model can be read into
 * repeatedly. RichModel supplies the content for the writer tests that typed XML would not
 * produce.
 */
#include "formats/ZemmlFormat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/tests/DocFixture.h"
#include "foundation/security/Sha1.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using zem::fixture::Thrown;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// Style flags that sit above the 24 colour bits of a fill or background colour. The first is
// unsigned because 0x80000000 does not fit an int; colours that carry it are negative as int and
// are cast to unsigned before they are compared.
constexpr unsigned kBit31 = 0x80000000u;
constexpr int kBit30 = 0x40000000;
constexpr int kBit29 = 0x20000000;

std::string Temp(const std::string& name) {
    return (TestEnvironment::TempFolder() / name).string();
}

// Read from the source tree, so the build has to define ZEM_SOURCE_DIR.
std::string TypedFixture() {
    return ReadFile(fs::path(ZEM_SOURCE_DIR) / "testdata/zemml/typed.xml");
}

// NewDocument comes first, so a model that already holds pages can be passed again. The ASSERT
// leaves only this helper, and the calling test goes on after it has failed. An error in the text
// is thrown by ReadContent and passes through to the caller.
void ReadText(const std::string& text, CDocumentModel& model) {
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CZemmlFormat format;
    format.ReadContent(text, &model);
}

// The warnings belong to the format object and are copied out before it is destroyed. Writing can
// change the model, which is why it is not const: a page with id 0 has a real id afterwards.
std::string WriteText(CDocumentModel& model, std::vector<std::string>* warnings = nullptr) {
    CZemmlFormat format;
    std::string text = format.Format(&model);
    if (warnings) *warnings = format.GetWarnings();
    return text;
}

// Written, read and written again: the second file is the first.
void ExpectStableOnRewrite(CDocumentModel& model) {
    // Comparing text with text also covers properties that have no check of their own. It cannot
    // show a value that is already lost in the first write, since both texts then lack it; the
    // tests that look at blocks are there for that.
    const std::string first = WriteText(model);
    CDocumentModel again;
    ReadText(first, again);
    EXPECT_EQ(WriteText(again), first);
}

// xmllint, a reader of its own, on a written file: 0 when it is well-formed XML.
int Xmllint(const std::string& path, const std::string& extra = "", std::string* output = nullptr) {
    // The path is put between single quotes for the shell and so must not contain one. The extra
    // options are pasted in as they are, which lets a caller pass an XPath expression with its own
    // quotes.
    const std::string command = "xmllint --noout --nonet " + extra + " '" + path + "' 2>&1";
    if (output) {
        // When the output is wanted, --noout is dropped so that there is something to read, and
        // messages go to /dev/null so that they do not mix with the result.
        const std::string cmd = "xmllint --nonet " + extra + " '" + path + "' 2>/dev/null";
        FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return -1;
        char buffer[4096];
        std::size_t n;
        output->clear();
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
        // Like std::system below, pclose gives a wait status and not the plain exit code, so
        // callers should only compare it with 0. A pipe that cannot be opened gives -1.
        return pclose(pipe);
    }
    return std::system(command.c_str());
}

CLayer* LayerAt(CPageNode* page, int index) {
    return page->GetLayerAt(index);
}

// Gives null when block i is of another class, so one call both checks the kind of block and
// yields the typed pointer.
template <class T>
T* Block(CEntity* entity, int i) {
    return dynamic_cast<T*>(entity->GetBlockAt(i));
}

// A rect hotspot without "fill" is filled, as a circle is; the writer never writes "fill" for either, so
// the fill also survives a save and a reopen.
TEST(ZemmlReader, ARectWithoutFillIsFilledAndStaysFilledWhenSaved) {
    CDocumentModel model;
    ReadText(ReadFile(fs::path(ZEM_SOURCE_DIR) / "testdata/zemml/fill-rule.xml"), model);
    // The first pass looks at the typed file and ends by writing the model and reading that text
    // back into it; the second pass repeats the same checks on the result.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "written and read back" : "typed");
        // Collected anew in each pass, because the read at the end of the loop replaces the
        // document and pointers to its former pages must not be used again.
        std::vector<CPageNode*> pages;
        model.CollectPages(&pages, nullptr);
        ASSERT_EQ(pages.size(), 1u);
        CLayer* hotspots = pages[0]->GetHotspotsLayer();
        ASSERT_EQ(hotspots->GetEntityCount(), 3);

        CEntity* filled = hotspots->GetEntity(0);
        EXPECT_EQ(filled->GetType(), kRectangularHotspot);
        auto* shape = Block<CPointListBlock>(filled, 0);
        ASSERT_NE(shape, nullptr);
        // A rect is held as five points, the last equal to the first, so that its outline is
        // closed.
        const std::vector<CVector3> corners = {
            {10, -20, 0}, {10, 20, 0}, {40, 20, 0}, {40, -20, 0}, {10, -20, 0}};
        EXPECT_EQ(shape->GetPoints(), corners);
        EXPECT_TRUE(shape->GetFill());
        EXPECT_TRUE(shape->IsStroked());
        EXPECT_EQ(shape->GetStrokeColor(), 0x0000ff);
        EXPECT_EQ(shape->GetFillColor(), 0x00ff00);
        auto* jump = Block<CActionBlock>(filled, 1);
        ASSERT_NE(jump, nullptr);

        auto* open = Block<CPointListBlock>(hotspots->GetEntity(1), 0);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->GetFillColor(), 0x302010);
        // The unfilled state can be checked in the typed pass alone: as no "fill" is written for a
        // rect, the second pass has nothing to read it from.
        if (pass == 0) {
            EXPECT_FALSE(open->GetFill());
        }

        auto* circle = Block<CArcBlock>(hotspots->GetEntity(2), 0);
        ASSERT_NE(circle, nullptr);
        EXPECT_TRUE(circle->GetFill());
        EXPECT_EQ(circle->GetFillColor(), 0x060504);
        // A circle lives in the points of an arc block: the third lies at (5, 6) and the first at
        // the same height, 2 further to the right.
        EXPECT_EQ(circle->GetThirdPoint(), CVector3(5, 6, 0));
        EXPECT_EQ(circle->GetFirstPoint(), CVector3(7, 6, 0));

        const std::string written = WriteText(model);
        ReadText(written, model);
    }
}

TEST(ZemmlReader, ReadsEveryElementOfTheTypedFixture) {
    CDocumentModel model;
    ReadText(TypedFixture(), model);
    EXPECT_EQ(model.GetTitle(), "Job & \"Site\"\nPlans");
    EXPECT_EQ(model.GetInitialPage(), 2);
    EXPECT_EQ(model.GetZoomState(), 1);
    EXPECT_EQ(model.GetBanner(), "Banner <B> 'x'");

    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    ASSERT_EQ(pages.size(), 6u);
    CPageNode* cover = pages[0];
    EXPECT_EQ(cover->GetImageFile(false), "sheets\\A101.tif;PG2");
    EXPECT_EQ(cover->GetTitle(), "Cover");
    EXPECT_EQ(cover->PeekId(), 7u);
    EXPECT_EQ(cover->GetRotation(), 1);
    EXPECT_DOUBLE_EQ(cover->GetScale(), 2.5);
    EXPECT_EQ(cover->GetForegroundColor(), 0x332211);
    EXPECT_EQ(cover->GetBackgroundColor(), 0xfcfdfe);
    EXPECT_TRUE(cover->GetUseOwnColors());
    EXPECT_EQ(cover->GetLinearUnitName(), "Feet");
    EXPECT_EQ(cover->GetKind(), kPageKind);

    // Items: the page's own three, then the extra image and the two layers in file order.
    ASSERT_EQ(cover->GetItemCount(), 6);
    auto* extra = dynamic_cast<CPageImage*>(cover->GetItem(3));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetImageFileName(), "over.tif");
    EXPECT_EQ(extra->GetColor(), 0xff0000);

    CLayer* hotspots = cover->GetHotspotsLayer();
    ASSERT_EQ(hotspots->GetEntityCount(), 4);
    CEntity* rect = hotspots->GetEntity(0);
    EXPECT_EQ(rect->GetType(), kRectangularHotspot);
    auto* rectShape = Block<CPointListBlock>(rect, 0);
    ASSERT_NE(rectShape, nullptr);
    const std::vector<CVector3> corners = {{10, 20, 0}, {10, 15, 0}, {40, 15, 0}, {40, 20, 0}, {10, 20, 0}};
    EXPECT_EQ(rectShape->GetPoints(), corners);
    EXPECT_EQ(rectShape->GetStrokeColor(), 0x0000ff);
    // With bit 31 set the colour is negative as an int; the cast makes both sides unsigned, so
    // that the flag and the 24 colour bits are compared together.
    EXPECT_EQ(static_cast<unsigned>(rectShape->GetFillColor()), 0x00ff00u | kBit31);
    EXPECT_FALSE(rectShape->IsStroked());
    EXPECT_FALSE(rectShape->GetFill());
    EXPECT_DOUBLE_EQ(rectShape->GetStrokeWidth(), 2.0);
    auto* jump = Block<CActionBlock>(rect, 1);
    ASSERT_NE(jump, nullptr);
    // With type 2 the action value is a page id, here 9, and the reader also links the page
    // itself. Type 1 holds a page number instead, as the label further down shows before it is
    // linked.
    EXPECT_EQ(jump->GetActionType(), 2);
    EXPECT_EQ(jump->GetActionValue(), 9);
    EXPECT_EQ(jump->GetTargetPage(), pages[1]);
    EXPECT_TRUE(jump->GetZoomFlag());
    EXPECT_EQ(jump->GetZoomCorner1(), (CVector3{1, 2, 0}));
    EXPECT_EQ(jump->GetZoomCorner2(), (CVector3{3, 4, 0}));
    EXPECT_TRUE(jump->GetCommandFlag());
    EXPECT_EQ(jump->GetCommandText(), "run \"x\"");
    EXPECT_TRUE(jump->GetSoundFlag());
    EXPECT_EQ(jump->GetSoundFile(), "ding.wav");
    EXPECT_EQ(jump->GetProgramCommand(), 1);

    CEntity* circle = hotspots->GetEntity(1);
    EXPECT_EQ(circle->GetType(), kRoundHotspot);
    auto* arc = Block<CArcBlock>(circle, 0);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->GetThirdPoint(), (CVector3{5, 6, 0}));
    EXPECT_EQ(arc->GetFirstPoint().x, 7);
    EXPECT_EQ(arc->GetSecondPoint().x, 7);
    EXPECT_EQ(arc->GetFirstPoint().y, 6);
    EXPECT_EQ(arc->GetStrokeColor(), 0x030201);
    EXPECT_EQ(arc->GetFillColor(), 0x060504 | kBit30);
    EXPECT_FALSE(arc->IsStroked());
    EXPECT_FALSE(arc->GetFill());
    EXPECT_DOUBLE_EQ(arc->GetStrokeWidth(), 1.5);
    auto* toDoc = Block<CActionBlock>(circle, 1);
    // A jump into another document is told by the document flag and the path; the action type
    // stays 0, unlike the jumps inside this document.
    EXPECT_EQ(toDoc->GetActionType(), 0);
    EXPECT_TRUE(toDoc->GetDocumentFlag());
    EXPECT_EQ(toDoc->GetDocumentPath(), "other.xml");
    EXPECT_EQ(toDoc->GetActionValue(), 3);
    EXPECT_EQ(toDoc->GetProgramCommand(), 2);

    CEntity* polygon = hotspots->GetEntity(2);
    EXPECT_EQ(polygon->GetType(), kPolylineHotspot);
    auto* outline = Block<CPointListBlock>(polygon, 0);
    EXPECT_EQ(outline->GetKind(), kPointListBlock);
    EXPECT_EQ(outline->GetPointCount(), 4);  // closed by the reader
    EXPECT_EQ(outline->GetFillColor(), 0x0f0e0d | kBit29);
    EXPECT_EQ(outline->GetStrokeColor(), 0x0c0b0a);
    auto* zoom = Block<CActionBlock>(polygon, 1);
    EXPECT_TRUE(zoom->GetZoomFlag());
    EXPECT_EQ(zoom->GetZoomCorner1(), (CVector3{1.5, 2.5, 48}));  // the set-scale value in z
    EXPECT_EQ(zoom->GetZoomCorner2(), (CVector3{3.5, 4.5, 0}));
    EXPECT_EQ(zoom->GetProgramCommand(), 3);
    EXPECT_EQ(zoom->GetReferenceText(), "Feet");

    CEntity* label = hotspots->GetEntity(3);
    EXPECT_EQ(label->GetType(), kLabeledHotspot);
    EXPECT_EQ(static_cast<unsigned>(Block<CTextBlock>(label, 0)->GetBackgroundColor()), 0xffffffu | kBit31);
    auto* byNumber = Block<CActionBlock>(label, 1);
    // Page number 1 counts from 0 in document order: the folder, now linked by its id.
    EXPECT_EQ(byNumber->GetActionType(), 2);
    EXPECT_EQ(byNumber->GetTargetPage(), pages[1]);
    EXPECT_EQ(byNumber->GetZoomCorner2(), (CVector3{7, 8, 0}));

    // The index counts the page's items and not its layers: three items of its own, the extra
    // image at 3, then "Markup" at 4 and the hidden layer at 5.
    CLayer* markup = LayerAt(cover, 4);
    ASSERT_NE(markup, nullptr);
    EXPECT_EQ(markup->GetName(), "Markup");
    EXPECT_TRUE(markup->IsVisible());
    EXPECT_EQ(markup->GetFlags(), 0);
    ASSERT_EQ(markup->GetEntityCount(), 10);
    auto* line = Block<CArrowBlock>(markup->GetEntity(0), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetArrowType(), 3);
    EXPECT_DOUBLE_EQ(line->GetArrowSize(), 0.4);
    EXPECT_DOUBLE_EQ(line->GetStrokeWidth(), 0.02);
    auto* polyline = Block<CArrowBlock>(markup->GetEntity(1), 0);
    ASSERT_NE(polyline, nullptr);
    EXPECT_FALSE(polyline->IsStroked());
    EXPECT_EQ(polyline->GetPointCount(), 3);  // a polyline stays open
    auto* entityArc = Block<CArcBlock>(markup->GetEntity(2), 0);
    EXPECT_EQ(entityArc->GetFirstPoint(), (CVector3{1, 0, 0.5}));
    EXPECT_EQ(entityArc->GetSecondPoint(), (CVector3{0, 1, 0}));
    EXPECT_DOUBLE_EQ(entityArc->GetStrokeWidth(), 0.1);
    EXPECT_FALSE(entityArc->IsStroked());
    EXPECT_FALSE(entityArc->GetFill());
    EXPECT_EQ(entityArc->GetFillColor(), 0xefcdab);
    auto* text = Block<CTextBlock>(markup->GetEntity(3), 0);
    EXPECT_EQ(text->GetText(), "Line one\ntwo");
    EXPECT_EQ(text->GetAnchor(), (CVector3{3, 4, 0}));
    EXPECT_DOUBLE_EQ(text->GetCharWidth(), 0.2);
    EXPECT_DOUBLE_EQ(text->GetLineSpacing(), 1.5);
    EXPECT_EQ(text->GetAngle(), 900);
    EXPECT_EQ(text->GetJustification(), 1);
    EXPECT_EQ(text->GetForegroundColor(), 0x0000ff);
    EXPECT_EQ(text->GetBackgroundColor(), 0xffff00 | kBit30);
    EXPECT_EQ(text->GetWeight(), 700);
    EXPECT_TRUE(text->IsItalic());
    EXPECT_TRUE(text->IsUnderline());
    EXPECT_EQ(text->GetFontName(), "Courier");
    EXPECT_EQ(Block<CArrowBlock>(markup->GetEntity(4), 0)->GetPoint(0), (CVector3{7, 8, 0}));
    EXPECT_EQ(Block<CTextBlock>(markup->GetEntity(5), 0)->GetJustification(), 2);
    auto* rectangle = Block<CArrowBlock>(markup->GetEntity(6), 0);
    EXPECT_EQ(rectangle->GetPointCount(), 5);  // closed
    EXPECT_TRUE(rectangle->GetFill());
    EXPECT_EQ(markup->GetEntity(7)->GetType(), kImageOverlay);
    // An overlay read from a file has its image block at 0 and its two-point shape at 1. RichModel
    // adds the two the other way round, so the order of the blocks is not fixed for the writer.
    EXPECT_EQ(Block<CImageBlock>(markup->GetEntity(7), 0)->GetImageFile(), "logo.tif");
    EXPECT_EQ(Block<CArrowBlock>(markup->GetEntity(7), 1)->GetPointCount(), 2);
    EXPECT_EQ(markup->GetEntity(8)->GetType(), kSketch);
    EXPECT_EQ(markup->GetEntity(9)->GetBlockCount(), 1);  // "<action/>": the shape only
    EXPECT_FALSE(LayerAt(cover, 5)->IsVisible());

    // The kinds and parents are checked for the whole tree. Pages 2 and 5 both belong to the
    // folder at 1, although page 3 and its child stand between them in document order.
    EXPECT_EQ(pages[1]->GetKind(), kFolderKind);
    EXPECT_EQ(pages[2]->GetParent(), pages[1]);
    EXPECT_EQ(pages[2]->GetKind(), kExternalDocumentKind);
    EXPECT_EQ(pages[3]->GetKind(), kPdfTiffFolderKind);
    EXPECT_EQ(pages[4]->GetParent(), pages[3]);
    EXPECT_EQ(pages[4]->GetKind(), kPdfTiffPageKind);
    EXPECT_EQ(pages[5]->GetParent(), pages[1]);
    EXPECT_EQ(pages[5]->GetKind(), kExternalDocumentFolderKind);
    // The page without an id gets one past every id of the file.
    EXPECT_EQ(pages[2]->PeekId(), 14u);
    // The counter has to stand past the id 14 that was just given out, or the next new page would
    // get the same one.
    EXPECT_GE(model.GetNextPageId(), 15u);
}

TEST(ZemmlReader, RefusesBrokenFilesWithTheirCode) {
    const std::string head = "<?xml version=\"1.0\" ?>\n<ZEMML>\n";
    // These builders put a fragment into surroundings that are valid by themselves, so that a
    // refusal comes from the fragment and not from its wrapping.
    auto page = [&](const std::string& body) {
        return head + "\t<page src=\"a.tif\">\n" + body + "\t</page>\n</ZEMML>";
    };
    auto hotspot = [&](const std::string& shape) {
        return page("<hotspot>" + shape + "<action></action></hotspot>");
    };
    auto arc = [&](const std::string& coords) {
        return page("<layer title=\"L\" visible=\"yes\"><ent_arc><arc>" + coords +
                    "</arc></ent_arc></layer>");
    };
    // An arc takes three coords, each as a self-closing tag. The rows below try two, four, and
    // three of which the last has an end tag of its own.
    const std::string c = "<coord x=\"1\" y=\"2\" />";
    const struct {
        const char* what;
        std::string text;
        ZV_ERR code;
    } cases[] = {
        {"empty", "", ZV_ERR_CORRUPT},
        {"capital declaration", "<?XML version=\"1.0\"?><ZEMML></ZEMML>", ZV_ERR_CORRUPT},
        {"another root", "<?xml ?><ZEMMLX></ZEMMLX>", ZV_ERR_CORRUPT},
        {"truncated inside a tag", head + "\t<page src=\"a.tif", ZV_ERR_CORRUPT},
        {"no end tag of the root", head + "\t<page src=\"a.tif\"/>\n", ZV_ERR_CORRUPT},
        {"wrong end tag", head + "\t<page src=\"a\">\n\t</layer>\n</ZEMML>", ZV_ERR_CORRUPT},
        {"line break after the name", head + "\t<page\nsrc=\"a\"/>\n</ZEMML>", ZV_ERR_CORRUPT},
        {"text between tags", head + "hello\n</ZEMML>", ZV_ERR_CORRUPT},
        {"unknown element in a page", page("<square/>"), ZV_ERR_CORRUPT},
        {"unknown hotspot shape", hotspot("<square/>"), ZV_ERR_CORRUPT},
        {"hotspot without action", page("<hotspot><rect/></hotspot>"), ZV_ERR_CORRUPT},
        {"four arc coords", arc(c + c + c + c), ZV_ERR_CORRUPT},
        {"two arc coords", arc(c + c), ZV_ERR_CORRUPT},
        {"arc coord with an end tag", arc(c + c + "<coord x=\"1\"></coord>"), ZV_ERR_CORRUPT},
        {"colour of five digits", hotspot("<rect fillcolor=\"12345\"/>"), ZV_ERR_CORRUPT},
        {"colour of seven digits", hotspot("<rect fillcolor=\"1234567\"/>"), ZV_ERR_CORRUPT},
        {"colour that is not hex", page("<image src=\"x\" color=\"12345g\"/>"), ZV_ERR_CORRUPT},
        {"unquoted value", head + "\t<page src=a.tif>\n\t</page>\n</ZEMML>", ZV_ERR_CORRUPT},
    };
    // Each row gets its own model and format object, so nothing left over from one broken text can
    // influence the next.
    for (const auto& k : cases) {
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        CZemmlFormat format;
        EXPECT_EQ(Thrown([&] { format.ReadContent(k.text, &model); }), k.code) << k.what;
    }
}

// Damage is named by line and column, with what was expected there; numbers no drawing holds are damage.
TEST(ZemmlReader, DamageIsNamedByLineAndColumnAndWhatWasExpected) {
    const std::string head = "<?xml version=\"1.0\"?>\n<ZEMML version=\"1.0\">\n";
    auto rect = [&](const std::string& attributes) {
        return head + "\t<page src=\"a.tif\">\n\t\t<hotspot>\n\t\t\t<rect " + attributes +
               "/>\n\t\t\t<action></action>\n\t\t</hotspot>\n\t</page>\n</ZEMML>\n";
    };
    // The limits are tried one step past the edge: an indent of 257 against 256, and a title of
    // DOC_MAX_TEXT + 1 = 2097153 bytes against 2097152. The expected texts hold these numbers, so
    // a changed limit has to be changed here as well.
    const struct {
        const char* what;
        std::string text;
        const char* place;
    } cases[] = {
        {"cut inside a page", head + "\t<page src=\"a.tif\">\n\t\t<hot",
         "it breaks off in line 4, column 7, before the document's end tag \"</ZEMML>\""},
        {"an action missing", head + "\t<page src=\"a.tif\">\n\t\t<hotspot><rect/></hotspot>\n",
         "line 4, column 19: \"<action>\" was expected, \"</hotspot>\" stands there"},
        {"nan", rect("xorg=\"nan\""), "line 5, column 4: the number \"nan\" is not one a drawing holds"},
        {"minus infinity", rect("yorg=\"-inf\""),
         "line 5, column 4: the number \"-inf\" is not one a drawing holds"},
        {"1e308", rect("width=\"1e308\""),
         "line 5, column 4: the number \"1e308\" is not one a drawing holds"},
        {"an indent beyond 256 levels", head + "\t<page src=\"a.tif\" indent=\"257\"/>\n</ZEMML>\n",
         "line 3, column 2: the page's indent 257 is deeper than any drawing set nests (256)"},
        {"a title beyond 2 MB",
         head + "\t<page src=\"a.tif\" title=\"" + std::string(DOC_MAX_TEXT + 1, 't') + "\"/>\n</ZEMML>\n",
         "line 3, column 2: a text of 2097153 bytes is longer than any a document holds (2097152)"},
        {"a colour of five digits", rect("fillcolor=\"12345\""),
         "line 5, column 4: the colour \"12345\" is not six hexadecimal digits (rrggbb)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CDocumentModel model;
        ASSERT_EQ(model.NewDocument(), ZV_OK);
        CZemmlFormat format;
        EXPECT_EQ(Thrown([&] { format.ReadContent(k.text, &model); }), ZV_ERR_CORRUPT);
        // The place of the damage is kept outside the format object and the exception, so it is
        // fetched separately after the throw has been caught.
        EXPECT_EQ(LastDocReadFailure().place, k.place);
    }
    // Large but sane values still read.
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CZemmlFormat format;
    // A negative width is accepted; the range check is aimed at values such as nan, infinity and
    // 1e308, not at the sign.
    format.ReadContent(rect("xorg=\"123456.5\" width=\"-9999\""), &model);
    // A successful read must clear the place left by the last row of the table, or a caller could
    // report an old failure for a good file.
    EXPECT_TRUE(LastDocReadFailure().place.empty());
}

TEST(ZemmlReader, ABrokenFileLeavesAnEmptyModelAndSaysWhy) {
    const std::string good = TypedFixture();
    // Cut in the middle, so that the reader has already passed the root's attributes and may have
    // built pages before it meets the damage.
    const std::string path = WriteFile(Temp("cut.xml"), good.substr(0, good.size() / 2)).string();
    CDocumentModel model;
    // Load returns the code, where ReadContent throws it. The partly read title and pages must be
    // gone afterwards, as the next two checks show.
    EXPECT_EQ(model.Load(path.c_str(), "", 0), ZV_ERR_CORRUPT);
    EXPECT_EQ(model.GetPageCount(), 0);
    EXPECT_EQ(model.GetTitle(), "");
    EXPECT_EQ(ErrorCodeText(ZV_ERR_CORRUPT), "File is corrupt or format is unsupported");
}

TEST(ZemmlReader, NeverOpensAPipeADeviceOrAFolderNamedAsImage) {
    const fs::path dir = TestEnvironment::TempFolder() / "odd";
    fs::create_directories(dir / "folder.tif");
    // Nobody ever writes to this pipe, so opening it for reading would block; an error here shows
    // as a test that hangs, not one that fails.
    ASSERT_EQ(::mkfifo((dir / "pipe.tif").c_str(), 0600), 0);
    const std::string sheet = "sheet bytes";
    WriteFile(dir / "sheet.tif", sheet);
    const std::string text =
        "<?xml ?><ZEMML>"
        "<page src=\"pipe.tif\"></page>"
        "<page src=\"/dev/zero\"></page>"
        "<page src=\"folder.tif\"></page>"
        "<page src=\"sheet.tif\"></page></ZEMML>";
    const std::string path = WriteFile(dir / "odd.xml", text).string();
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);  // a pipe or /dev/zero would never end the read
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    ASSERT_EQ(pages.size(), 4u);
    // An empty digest shows that the image was not read. The load as a whole still succeeds, so an
    // unusable image does not cost the user the document.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(pages[i]->IsImageDigestEmpty()) << i;
    unsigned char expected[20];
    CSha1::Compute(sheet.data(), sheet.size(), expected);
    // The ordinary file is given by name alone and is found beside odd.xml. Its digest proves that
    // images are read at all; without it the three empty digests above would prove little.
    EXPECT_EQ(CPageNode::DigestToString(pages[3]->GetImageDigest()), CPageNode::DigestToString(expected));
}

// A model with every entity, hotspot, style and action the format has, and the states the reader never
// makes itself: pages without ids, a jump by page number, an open rectangle, a Line without arrow.
struct RichModel {
    CDocumentModel model;
    // These point at pages that the model owns, so they are valid only as long as the model keeps
    // them.
    CPageNode* first = nullptr;
    CPageNode* folder = nullptr;
    CPageNode* child = nullptr;

    RichModel() {
        // EXPECT and not ASSERT, because the ASSERT macros return from the function in a way that
        // a constructor does not allow.
        EXPECT_EQ(model.NewDocument(), ZV_OK);
        // Mixes characters that need escaping, a line break and a tab with two control bytes that
        // XML cannot carry and that the writer leaves out.
        model.SetTitle("A & B <\"quoted\"> 'it'\nnext line\ttab\x01\x1f");
        model.SetBanner("Banner");
        model.SetZoomState(2);
        auto page = std::make_unique<CPageNode>(kPageKind, "Plan \xC3\xA9 & Co");
        page->SetIndent(1);
        first = model.AddPageAtIndent(std::move(page));
        first->SetId(0);  // ids 0 and none are not stored: each gets a fresh one
        first->SetImageFile("img\\a&b.tif;PG2", false);
        first->SetRotation(3);
        first->SetScale(1.000001);  // written as 1.00000, so not at all
        first->SetForegroundColor(0x01000000);
        first->SetBackgroundColor(0x00332211);
        first->SetLinearUnitName("");
        first->AddImageItem("second.tif", 0x123456, true, 0);

        CLayer* hs = first->GetHotspotsLayer();
        CEntity* rect = hs->NewEntity(kRectangularHotspot);
        auto* rp = static_cast<CPointListBlock*>(rect->NewBlock(kPointListBlock));
        rp->GetPoints() = {{0, 0, 0}, {0, 5, 0}, {5, 5, 0}, {5, 0, 0}, {0, 0, 0}};
        rp->SetFillColor(static_cast<int>(0x00ff00u | kBit31));
        auto* ra = static_cast<CActionBlock*>(rect->NewBlock(kActionBlock));
        ra->SetActionType(1);  // by page number, unresolved: the folder is page 1 counting from 0
        ra->SetActionValue(1);
        ra->SetZoomFlag(true);
        // The fractions are there on purpose: a zoom inside a jump is stored in whole numbers and
        // cut, not rounded, so 10.7 comes back as 10.
        ra->SetZoomCorner1({10.7, 20.2, 0});
        ra->SetZoomCorner2({30.9, -40.5, 0});
        ra->SetCommandFlag(true);
        ra->SetCommandText("say \"hi\" & <go>");
        ra->SetSoundFlag(true);
        ra->SetSoundFile("");  // a sound without a file is no sound
        ra->SetProgramCommand(1);

        CEntity* circle = hs->NewEntity(kRoundHotspot);
        auto* ca = static_cast<CArcBlock*>(circle->NewBlock(kArcBlock));
        ca->SetThirdPoint({3, 4, 0});
        ca->SetFirstPoint({6, 8, 0});
        ca->SetFillColor(static_cast<int>(0x000080u | kBit31));  // a button
        auto* cact = static_cast<CActionBlock*>(circle->NewBlock(kActionBlock));
        cact->SetActionType(1);
        cact->SetActionValue(99);  // names no page: stays a page number
        cact->SetProgramCommand(3);
        // Program command 3 keeps its scale value in the z of the first zoom corner, here 24, as
        // the polygon of the typed fixture does with 48.
        cact->SetZoomCorner1({0, 0, 24});

        CEntity* poly = hs->NewEntity(kPolylineHotspot);
        auto* pp = static_cast<CPointListBlock*>(poly->NewBlock(kPointListBlock));
        // Three points without the closing one; after writing and reading the outline has four.
        pp->GetPoints() = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        pp->SetFilled(true);
        pp->SetFillColor(0x0000ff | kBit30);  // transparent, filled
        auto* pa = static_cast<CActionBlock*>(poly->NewBlock(kActionBlock));
        // This zoom belongs to an action without a page jump. The typed fixture shows that such a
        // zoom can hold fractions, for example 1.5.
        pa->SetZoomFlag(true);
        pa->SetZoomCorner1({10.7, 20.2, 0});
        pa->SetZoomCorner2({30.9, 40.5, 0});
        pa->SetProgramCommand(2);

        CEntity* label = hs->NewEntity(kLabeledHotspot);
        auto* lt = static_cast<CTextBlock*>(label->NewBlock(kTextBlock));
        lt->SetText("Label");
        lt->SetBackgroundColor(0xffffff | kBit29);
        auto* la = static_cast<CActionBlock*>(label->NewBlock(kActionBlock));
        la->SetDocumentFlag(true);
        la->SetDocumentPath("other doc.xml");
        la->SetActionValue(4);

        // What the format cannot hold is left out with a warning.
        hs->NewEntity(kLine)->NewBlock(kPointListBlock);
        hs->NewEntity(kRectangularHotspot)->NewBlock(kPointListBlock);

        CLayer* layer = first->AddLayer("Markup & notes", true, 0);
        CEntity* line = layer->NewEntity(kLine);
        // A plain point list block in place of the arrow block that the next line gets. The
        // difference has to survive the file, though both are entities of the kind kLine.
        static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock))->GetPoints() = {{0, 0, 0}, {1, 1, 0}};
        CEntity* arrow = layer->NewEntity(kLine);
        auto* ab = static_cast<CArrowBlock*>(arrow->NewBlock(kArrowBlock));
        ab->GetPoints() = {{2, 2, 0}, {3, 3, 0}};
        ab->SetArrowType(5);
        ab->SetStrokeWidth(0.015);
        CEntity* polyline = layer->NewEntity(kPolyline);
        auto* pl = static_cast<CArrowBlock*>(polyline->NewBlock(kArrowBlock));
        pl->GetPoints() = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
        pl->SetFilled(true);
        pl->SetFillColor(0xabcdef | kBit29);
        CEntity* arcEntity = layer->NewEntity(kArc);
        auto* ar = static_cast<CArcBlock*>(arcEntity->NewBlock(kArcBlock));
        ar->SetStroked(false);
        ar->SetFilled(true);
        // With five decimals this is zero, but with a minus sign. Such a value would break the
        // byte comparison if the sign were written once and gone after reading.
        ar->SetStrokeWidth(-0.0000001);
        CEntity* textEntity = layer->NewEntity(kText);
        auto* tb = static_cast<CTextBlock*>(textEntity->NewBlock(kTextBlock));
        tb->SetText("two\r\nlines");
        // Height and width differ as numbers but both print as 0.12346. If the writer compared the
        // numbers to decide whether a width is needed, the first file would have one and the
        // second would not.
        tb->SetCharHeight(0.123456);
        tb->SetCharWidth(0.123457);  // the same once written
        tb->SetJustification(7);
        tb->SetWeight(500);
        tb->SetFontName("");
        // Two style flags at once, a combination on which the first and the second write still
        // have to agree.
        tb->SetBackgroundColor(static_cast<int>(0xffffffu | kBit31 | kBit30));
        layer->NewEntity(kPoint)->NewBlock(kArrowBlock);
        CEntity* symbol = layer->NewEntity(kSymbol);
        static_cast<CTextBlock*>(symbol->NewBlock(kTextBlock))->SetFontName("Symbol");
        CEntity* rectangle = layer->NewEntity(kRectangle);
        // Four corners without the closing point; the file holds the rectangle closed, so five
        // points come back.
        static_cast<CArrowBlock*>(rectangle->NewBlock(kArrowBlock))->GetPoints() = {
            {0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
        CEntity* overlay = layer->NewEntity(kImageOverlay);
        static_cast<CArrowBlock*>(overlay->NewBlock(kArrowBlock))->GetPoints() = {{1, 1, 0}, {2, 2, 0}};
        static_cast<CImageBlock*>(overlay->NewBlock(kImageBlock))->SetImageFile("over lay.tif");
        layer->NewEntity(kSketch)->NewBlock(kArrowBlock);
        layer->NewEntity(kNote);
        // Marked as not to be saved. It has a block like its neighbours, so the mark is the only
        // thing that keeps it out of the file.
        CEntity* unsaved = layer->NewEntity(kPolyline);
        unsaved->NewBlock(kArrowBlock);
        unsaved->SetNotSaved(true);
        first->AddLayer("Empty", false, 0);

        // This folder kind has no word of its own in the format and comes back as kFolderKind. The
        // child at indent 2 must still end up below it and not beside it.
        auto f = std::make_unique<CPageNode>(kZemFolderKind, "Folder");
        f->SetIndent(1);
        folder = model.AddPageAtIndent(std::move(f));
        auto c = std::make_unique<CPageNode>(kPdfTiffPageKind, "Child");
        c->SetIndent(2);
        child = model.AddPageAtIndent(std::move(c));
        // No valid page number, so the writer has to put a usable one in its place; the file is
        // expected to say 1.
        model.SetInitialPage(-1);
    }
};

TEST(ZemmlWriter, WriteReadWriteGivesTheSameBytes) {
    RichModel rich;
    std::vector<std::string> warnings;
    const std::string first = WriteText(rich.model, &warnings);
    CDocumentModel again;
    ReadText(first, again);
    EXPECT_EQ(WriteText(again), first);

    // The typed file is not compared with the first output, because text typed by hand need not
    // have the writer's form. The comparison starts with the first text the writer made.
    CDocumentModel typed;
    ReadText(TypedFixture(), typed);
    ExpectStableOnRewrite(typed);
}

TEST(ZemmlWriter, MendsWhatReaderAndWriterWouldDisagreeOn) {
    RichModel rich;
    std::vector<std::string> warnings;
    const std::string text = WriteText(rich.model, &warnings);
    // 4294967295 is what -1 looks like when printed as an unsigned 32-bit number, the form an
    // initial page of -1 could take.
    EXPECT_EQ(text.find("4294967295"), std::string::npos);
    EXPECT_NE(text.find("initial_page=\"1\""), std::string::npos);
    // Writing gave the pages real ids in the model itself. They must differ as well, since jumps
    // are written by id and would otherwise reach the wrong page.
    EXPECT_NE(rich.first->PeekId(), 0u);
    EXPECT_NE(rich.first->PeekId(), rich.folder->PeekId());

    CDocumentModel back;
    ReadText(text, back);
    std::vector<CPageNode*> pages;
    back.CollectPages(&pages, nullptr);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2]->GetParent(), pages[1]);  // a folder the format has no word for keeps its pages
    EXPECT_EQ(pages[1]->GetKind(), kFolderKind);
    CLayer* hs = pages[0]->GetHotspotsLayer();
    // Six hotspots were added and four come back: the two that the format cannot hold are gone,
    // and the rest keep their order.
    ASSERT_EQ(hs->GetEntityCount(), 4);
    // The jump by page number lands on the page it named, by that page's id.
    auto* jump = Block<CActionBlock>(hs->GetEntity(0), 1);
    // It was set up as type 1 with the number 1. Counted from 0 that is the folder, so it was
    // written by id and reads back as type 2.
    EXPECT_EQ(jump->GetActionType(), 2);
    EXPECT_EQ(jump->GetTargetPage(), pages[1]);
    EXPECT_EQ(jump->GetZoomCorner1(), (CVector3{10, 20, 0}));  // a nested zoom keeps whole numbers
    EXPECT_FALSE(jump->GetSoundFlag());
    auto* unresolved = Block<CActionBlock>(hs->GetEntity(1), 1);
    EXPECT_EQ(unresolved->GetActionType(), 1);
    EXPECT_EQ(unresolved->GetActionValue(), 99);
    EXPECT_EQ(unresolved->GetTargetPage(), nullptr);
    // A circle's button style comes back on the word it was written from.
    EXPECT_EQ(static_cast<unsigned>(Block<CArcBlock>(hs->GetEntity(1), 0)->GetFillColor()), 0x80u | kBit31);
    auto* transparent = Block<CPointListBlock>(hs->GetEntity(2), 0);
    EXPECT_TRUE(transparent->GetFill());
    EXPECT_EQ(transparent->GetFillColor(), 0x0000ff | kBit30);
    EXPECT_EQ(transparent->GetPointCount(), 4);
    CLayer* markup = pages[0]->GetLayerAt(4);
    ASSERT_NE(markup, nullptr);
    EXPECT_EQ(markup->GetEntity(0)->GetBlockAt(0)->GetKind(), kPointListBlock);  // a Line without arrow
    EXPECT_EQ(markup->GetEntity(1)->GetBlockAt(0)->GetKind(), kArrowBlock);
    EXPECT_EQ(static_cast<unsigned>(Block<CArrowBlock>(markup->GetEntity(2), 0)->GetFillColor()),
              0xabcdefu | 0x20000000u);
    EXPECT_EQ(Block<CArrowBlock>(markup->GetEntity(7), 0)->GetPointCount(), 5);  // written closed

    // One warning for each hotspot that was left out. Each must name the page by its title, so
    // that a user can find where something is missing.
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string& w : warnings) EXPECT_NE(w.find("\"Plan \xC3\xA9 & Co\""), std::string::npos) << w;
}

TEST(ZemmlWriter, ATextOfControlBytesOnlyIsWrittenAsNoText) {
    // Such a text reads back empty, so it is not written as an attribute the first time either.
    CDocumentModel model;
    ReadText(
        "<?xml ?><ZEMML><page src=\"\" title=\"\x06\" uom=\"Inches\x01\"><layer title=\"L\" visible=\"yes\">"
        "<ent_text><text txt=\"x\" font=\"\x02\"/></ent_text></layer></page></ZEMML>",
        model);
    const std::string text = WriteText(model);
    // The whole tag is compared, so neither a title nor a uom may appear; "Inches" without its
    // control byte is left out too. The page had no id and gets 1.
    EXPECT_NE(text.find("\t<page src=\"\" id=\"1\">\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("font="), std::string::npos) << text;
    ExpectStableOnRewrite(model);
}

TEST(ZemmlWriter, ExactBytesOfAPageAndItsParts) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    model.SetTitle("T");
    auto folder = std::make_unique<CPageNode>(kFolderKind, "F");
    folder->SetId(3);
    CPageNode* f = model.AddPageAtIndent(std::move(folder));
    auto page = std::make_unique<CPageNode>(kPageKind, "");
    page->SetId(4);
    // An indent of 2 right after a page without indent, which skips a level; the file must repeat
    // the 2 as it was set.
    page->SetIndent(2);
    CPageNode* p = model.AddPageAtIndent(std::move(page));
    p->SetImageFile("a.tif", false);
    CEntity* label = p->GetHotspotsLayer()->NewEntity(kLabeledHotspot);
    auto* text = static_cast<CTextBlock*>(label->NewBlock(kTextBlock));
    text->SetText("x");
    text->SetJustification(3);
    auto* action = static_cast<CActionBlock*>(label->NewBlock(kActionBlock));
    // No action value is set, so the page="3" expected below comes from the id of the target page.
    action->SetTargetPage(f);
    action->SetActionType(2);
    action->SetZoomFlag(true);
    action->SetZoomCorner1({10.7, 20.2, 0});
    action->SetZoomCorner2({30.9, 40.5, 0});
    CLayer* layer = p->AddLayer("L", false, 0);
    auto* arc = static_cast<CArcBlock*>(layer->NewEntity(kArc)->NewBlock(kArcBlock));
    arc->SetFilled(false);
    // Values at their defaults are not written: the text block has no font, width or weight in the
    // output, and its justification of 3 leaves no trace either. The zoom corners appear cut to
    // whole numbers, and nothing follows the root's end tag, not even a line break.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<ZEMML version=\"1.0\" title=\"T\" initial_page=\"1\" zoom_state=\"FitAll\" print_banner=\"\">\n"
        "\t<page src=\"\" title=\"F\" id=\"3\" type=\"Folder\">\n"
        "\t</page>\n"
        "\t<page src=\"a.tif\" id=\"4\" indent=\"2\">\n"
        "\t\t<hotspot>\n"
        "\t\t\t<text txt=\"x\" xorg=\"0.00000\" yorg=\"0.00000\" charheight=\"0.25000\" "
        "foregroundcolor=\"000000\" backgroundcolor=\"ffffff\" style=\"transparent\" />\n"
        "\t\t\t<action>\n"
        "\t\t\t\t<jump_to_id page=\"3\">\n"
        "\t\t\t\t\t<zoom ax=\"10\" ay=\"20\" bx=\"30\" by=\"40\" />\n"
        "\t\t\t\t</jump_to_id>\n"
        "\t\t\t</action>\n"
        "\t\t</hotspot>\n"
        "\t\t<layer title=\"L\" visible=\"no\">\n"
        "\t\t\t<ent_arc>\n"
        "\t\t\t\t<arc strokecolor=\"000000\" fill=\"no\">\n"
        "\t\t\t\t\t<coord title=\"pntA\" x=\"1.00000\" y=\"0.00000\" />\n"
        "\t\t\t\t\t<coord title=\"pntB\" x=\"1.00000\" y=\"0.00000\" />\n"
        "\t\t\t\t\t<coord title=\"pntC\" x=\"0.00000\" y=\"0.00000\" />\n"
        "\t\t\t\t</arc>\n"
        "\t\t\t</ent_arc>\n"
        "\t\t</layer>\n"
        "\t</page>\n"
        "</ZEMML>";
    EXPECT_EQ(WriteText(model), expected);
}

TEST(ZemmlWriter, EveryFileWrittenIsWellFormedForXmllint) {
    RichModel rich;
    const std::string path = Temp("rich.xml");
    // Goes through Save and a real file, where the other writer tests call Format directly, since
    // xmllint needs a path to read.
    ASSERT_EQ(rich.model.Save(path.c_str(), DOC_TYPE_ZEMML, 0, "", false, false), ZV_OK);
    EXPECT_EQ(Xmllint(path), 0) << ReadFile(path);
    // An independent reader decodes the escaped title; "&#13;" is a carriage return to it, a line feed
    // here, and the control bytes XML cannot carry were left out.
    std::string title;
    ASSERT_EQ(Xmllint(path, "--xpath 'string(/ZEMML/@title)'", &title), 0);
    if (!title.empty() && title.back() == '\n') title.pop_back();  // xmllint ends its output with a line
    // The tab comes out as a space because an XML reader turns a raw tab in an attribute value
    // into one. The line break was escaped and so keeps its own character.
    EXPECT_EQ(title, "A & B <\"quoted\"> 'it'\rnext line tab");

    CDocumentModel typed;
    ReadText(TypedFixture(), typed);
    const std::string typedPath = Temp("typed-out.xml");
    ASSERT_EQ(typed.Save(typedPath.c_str(), DOC_TYPE_ZEMML, 0, "", false, false), ZV_OK);
    EXPECT_EQ(Xmllint(typedPath), 0);
}

TEST(ZemmlWriter, TextsThatAreNotUtf8AreWrittenAsUtf8AndReadBackTheSame) {
    // Windows-1252 bytes in a stored file read as their characters.
    CDocumentModel model;
    // The bytes 0x93 and 0x94 are curly quotation marks in Windows-1252, and none of the three
    // high bytes forms valid UTF-8 here. The declaration names no encoding, so the reader has to
    // tell from the bytes.
    ReadText("<?xml ?><ZEMML title=\"Caf\xE9 \x93quoted\x94\"></ZEMML>", model);
    EXPECT_EQ(model.GetTitle(), "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D");
    const std::string written = WriteText(model);
    // The output declares utf-8, so the converted characters must be written and not the bytes
    // that were read: 0xE9 has become C3 A9.
    EXPECT_NE(written.find("title=\"Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D\""), std::string::npos);
}

}  // namespace
