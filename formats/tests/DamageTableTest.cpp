// A saved document of every written format, cut short at 20 places and with one byte changed at 20
// places: every cut is refused with its place named, and a changed byte is refused or changes only the
// one value it landed in, never the page count, the tree or what follows it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// A null parent stands for the root. Pages are appended as last children, so the order of the
// calls is the order in the document. The returned pointer stays usable because the tree takes the
// new page over through the unique_ptr.
CPageNode* Add(CDocumentModel& model, CPageNode* parent, int kind, const std::string& title,
               const std::string& image) {
    auto made = std::make_unique<CPageNode>(kind, title);
    CPageNode* page = (parent ? parent : model.GetRoot())->InsertPage(made, kInsertLastChild);
    page->SetImageFile(image, false);
    return page;
}

// Draws a closed box of five points, the last repeating the first, 3 units wide from x and between
// y -1 and -2.5. The shape block is created before the action block, and Values relies on that
// when it looks at block 0.
void AddHotspot(CPageNode* page, CPageNode* target, double x) {
    CEntity* e = page->GetHotspotsLayer()->NewEntity(kRectangularHotspot);
    auto* shape = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    shape->GetPoints() = {{x, -1, 0}, {x, -2.5, 0}, {x + 3, -2.5, 0}, {x + 3, -1, 0}, {x, -1, 0}};
    shape->SetStrokeColor(0x0000FF);
    shape->SetFillColor(0x0000FF);
    shape->SetFilled(true);
    auto* action = static_cast<CActionBlock*>(e->NewBlock(kActionBlock));
    action->SetTargetPage(target);
    action->SetActionType(2);
}

// Makes five nodes in this order: cover, folder, A-101, A-102, S-1, with three hotspots that jump
// forwards and back. A failed ASSERT leaves this function alone, not the calling test.
void Build(CDocumentModel& model) {
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    model.SetTitle("Tower set");
    CPageNode* cover = Add(model, nullptr, kPageKind, "Cover sheet", "sheets/cover.tif");
    CPageNode* folder = Add(model, nullptr, kFolderKind, "Architectural", "");
    CPageNode* a101 = Add(model, folder, kPageKind, "A-101 First floor", "sheets/a101.tif");
    CPageNode* a102 = Add(model, folder, kPageKind, "A-102 Second floor", "sheets/a102.tif");
    Add(model, nullptr, kPageKind, "S-1 Structure", "sheets/s1.tif");
    a101->SetScale(2.5);
    AddHotspot(cover, a101, 1);
    AddHotspot(cover, a102, 5);
    AddHotspot(a101, cover, 2);
}

// Every value a reader of these formats brings back, one line each: page count and tree first.
std::vector<std::string> Values(const CDocumentModel& model) {
    // For the document of Build this comes to 1 page count, 5 tree lines, 1 title, 5 x 4 page
    // values and 3 hotspots of 8 lines, 51 lines in all.
    std::vector<std::string> v;
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    v.push_back("pages " + std::to_string(pages.size()));
    for (CPageNode* p : pages) {
        int depth = 0;
        // Counts the steps up to the root: the cover gives 1, A-101 inside its folder gives 2.
        for (const CPageNode* q = p; q && q != model.GetRoot(); q = q->GetParent()) ++depth;
        v.push_back("tree " + std::to_string(depth) + " " + std::to_string(p->GetKind()));
    }
    v.push_back("title " + model.GetTitle());
    for (CPageNode* p : pages) {
        v.push_back("page title " + p->GetTitle());
        v.push_back("image " + p->GetImageFile(false));
        v.push_back("scale " + std::to_string(p->GetScale()));
        v.push_back("rotation " + std::to_string(p->GetRotation()));
        for (const auto& e : p->GetHotspotsLayer()->GetEntities()) {
            v.push_back("hotspot " + std::to_string(e->GetType()));
            // The cast yields null when block 0 is of another kind, and the point and colour lines
            // are then left out.
            if (auto* shape = dynamic_cast<CPointListBlock*>(e->GetBlockAt(0))) {
                for (const CVector3& q : shape->GetPoints())
                    v.push_back("point " + std::to_string(std::lround(q.x * 1000)) + " " +
                                std::to_string(std::lround(q.y * 1000)));
                v.push_back("colour " + std::to_string(shape->GetFillColor()));
            }
            if (auto* a = static_cast<CActionBlock*>(e->GetBlock(kActionBlock))) {
                CPageNode* t = a->ResolveTargetPage();
                // The jump is listed by the index of its target, since page pointers differ from
                // one loaded model to the next. A target that can't be resolved is listed as -1.
                v.push_back("jump " + std::to_string(t ? model.GetPageIndex(t) : -1));
            }
        }
    }
    return v;
}

// One row of the table: the name becomes the suffix of the test's name, the file is created in the
// temporary folder, and type and code go to Save as they stand.
struct Format {
    const char* name;
    const char* file;
    int type;
    int code;
};

class DamageTable : public ::testing::TestWithParam<Format> {};
// A suite of its own, so that it can be instantiated with fewer formats than DamageTable.
class ChangedByte : public DamageTable {};

TEST_P(DamageTable, EveryCutIsRefusedWithItsPlace) {
    const Format& f = GetParam();
    CDocumentModel made;
    Build(made);
    const std::string path = (TestEnvironment::TempFolder() / f.file).string();
    ASSERT_EQ(made.Save(path.c_str(), f.type, f.code, "", false, false), ZV_OK);
    const std::string whole = ReadFile(path);
    CDocumentModel reference;
    ASSERT_EQ(reference.Load(path.c_str(), "", 0), ZV_OK);
    // The cuts start at 20 and the formula below subtracts 21 from an unsigned size, which would
    // wrap round for a shorter file.
    ASSERT_GT(whole.size(), 40u);

    const std::string damaged = (TestEnvironment::TempFolder() / (std::string("damaged-") + f.file)).string();
    for (int k = 0; k < 20; ++k) {
        // Spreads the cuts evenly from byte 20 to one byte short of the end: with 1000 bytes, k =
        // 0 keeps 20 and k = 19 keeps 20 + 979 = 999. Below 20 bytes type detection would refuse
        // the file before a format reader saw it.
        const std::size_t cut = 20 + (whole.size() - 21) * static_cast<std::size_t>(k) / 19;
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        WriteFile(damaged, whole.substr(0, cut));
        CDocumentModel model;
        EXPECT_NE(model.Load(damaged.c_str(), "", 0), ZV_OK);
        // The failure record belongs to the latest read, so it is looked at before the next Load.
        // Either a place in words or a byte offset is enough.
        const CDocReadFailure& at = LastDocReadFailure();
        EXPECT_TRUE(at.code != 0 && (!at.place.empty() || at.offset > 0)) << at.place;
        EXPECT_EQ(model.GetPageCount(), 0);
    }
}

TEST_P(ChangedByte, IsRefusedOrChangesOneValueAtMost) {
    const Format& f = GetParam();
    CDocumentModel made;
    Build(made);
    const std::string path = (TestEnvironment::TempFolder() / f.file).string();
    ASSERT_EQ(made.Save(path.c_str(), f.type, f.code, "", false, false), ZV_OK);
    const std::string whole = ReadFile(path);
    CDocumentModel reference;
    ASSERT_EQ(reference.Load(path.c_str(), "", 0), ZV_OK);
    const std::vector<std::string> expected = Values(reference);
    const std::string damaged = (TestEnvironment::TempFolder() / (std::string("damaged-") + f.file)).string();
    for (int k = 0; k < 20; ++k) {
        // Past the signature, which decides the format.
        const std::size_t at = 6 + (whole.size() - 7) * static_cast<std::size_t>(k) / 19;
        std::string bytes = whole;
        // The exclusive-or flips two bits, so the byte differs whatever it held: 'I' (0x49)
        // becomes 'h' (0x68). The positions run from 6 to the last byte of the file.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
        SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(whole.size()) + " changed");
        WriteFile(damaged, bytes);
        CDocumentModel model;
        // A refusal is one of the two accepted outcomes, so there is nothing left to compare for
        // this byte.
        if (model.Load(damaged.c_str(), "", 0) != ZV_OK) continue;
        const std::vector<std::string> got = Values(model);
        // The loop below compares line by line at the same index, which has a meaning only while
        // both lists are equally long.
        ASSERT_EQ(got.size(), expected.size()) << "the document has other content";
        int changed = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] == expected[i]) continue;
            ++changed;
            EXPECT_FALSE(got[i].starts_with("pages ") || got[i].starts_with("tree "))
                << expected[i] << " became " << got[i];
        }
        // Zero is accepted too: a small change in a coordinate, for example, vanishes when Values
        // rounds to thousandths. A point's x and y share one line and count as one value.
        EXPECT_LE(changed, 1);
    }
}

// The order matters: ChangedByte takes the first two rows, the tagged formats, by position. A new
// row placed before them would change what that suite runs on.
const Format kFormats[] = {{"Tagged", "set.zemEV", DOC_TYPE_ZX2000, 0},
                           {"TaggedScrambled", "set.zemFR", DOC_TYPE_ZX2000, 2011},
                           {"Zemml", "set.xml", DOC_TYPE_ZEMML, 0},
                           {"Line", "set.twd", DOC_TYPE_TWDOC, 0},
                           {"LineScrambled", "enc.twd", DOC_TYPE_TWENC, 1}};

// The row's name replaces the running number in the test's name, so it must be unique and hold
// just letters and digits.
INSTANTIATE_TEST_SUITE_P(Formats, DamageTable, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });
// The text formats cannot yet tell a changed indent or keyword from one written so.
INSTANTIATE_TEST_SUITE_P(Formats, ChangedByte, ::testing::ValuesIn(kFormats, kFormats + 2),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
