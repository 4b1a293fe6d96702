/*
 * Checks layers and the entities on them: attributes, ids, names, notes, copies and signatures. A
 * layer on a page draws on that page for entity ids and scale, while a free layer works without
 * them. Copies take over contents, attributes and signature but must stay independent of the
 * source and its page. A signature stores a digest of the layer, so the tests sign first and then
 * change something to see the state turn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/security/DigitalSignature.h"
#include "model/library/tests/ModelTestSupport.h"

using zem::testing::AddHotspot;
using zem::testing::EmptyDocument;
using zem::testing::Page;

// Attributes are addressed by number, and each getter and setter serves its own group of numbers.
// The colour group also holds plain numbers, such as the arrow size of 300.
TEST(CLayer, AttributeDefaultsAndGroups) {
    CLayer layer("L", true, 0);
    EXPECT_TRUE(layer.GetFlagAttribute(kAttrSaveAttributes));
    EXPECT_FALSE(layer.GetFlagAttribute(kAttrUnderForeground));
    EXPECT_EQ(layer.GetColorAttribute(kAttrFillColor), 0xDFFFFF);
    EXPECT_EQ(layer.GetColorAttribute(kAttrLineColor), 0xFF);
    EXPECT_EQ(layer.GetColorAttribute(kAttrArrowType), 0x40000087);
    EXPECT_EQ(layer.GetColorAttribute(kAttrArrowSize), 300);
    EXPECT_EQ(layer.GetColorAttribute(kAttrNoteColor), 0x00A0FFFF);
    EXPECT_EQ(layer.GetStyleAttribute(kAttrLineWidth), 2);
    EXPECT_EQ(layer.GetStyleAttribute(kAttrJustification), 3);
    EXPECT_EQ(layer.GetStyleAttribute(kAttrHighlightSize), -200);
    EXPECT_EQ(layer.GetSizeAttribute(kAttrLineSpacing), 1.5);
    EXPECT_EQ(layer.GetTextAttribute(kAttrFontName), "Arial");
    EXPECT_FALSE(layer.HasPassword());

    // An id outside a getter's group answers nothing; a setter outside its group changes nothing.
    EXPECT_FALSE(layer.GetFlagAttribute(7));
    EXPECT_EQ(layer.GetColorAttribute(12), 0);
    EXPECT_EQ(layer.GetStyleAttribute(7), 0);
    EXPECT_EQ(layer.GetSizeAttribute(20), 0.0);
    EXPECT_EQ(layer.GetTextAttribute(0), "");
    // Each id here belongs to another group: 13 is a style and 8 a colour, as the reads below
    // show. Their values must still be the defaults.
    layer.SetColorAttribute(13, 99);
    layer.SetStyleAttribute(8, 99);
    layer.SetSizeAttribute(15, 9.0);
    layer.SetFlagAttribute(7, false);
    EXPECT_EQ(layer.GetStyleAttribute(13), 2);
    EXPECT_EQ(layer.GetColorAttribute(8), 0xFF);
    layer.SetTextAttribute(kAttrPassword, "pw");
    EXPECT_TRUE(layer.HasPassword());
}

// Layers that never set an attribute share the defaults; a set on one (or on its copy) is its own, and a
// copy of a layer with its own attributes carries them. The content digest does not depend on whether the
// defaults are shared or written out.
TEST(CLayer, AnAttributeSetOnOneLayerStaysItsOwn) {
    // The third layer has the same name as the first, so a difference in digest could come only
    // from the attributes.
    CLayer a("A", true, 0), b("B", true, 0), same("A", true, 0);
    unsigned char before[20], after[20];
    a.ComputeDigest(before);
    same.SetColorAttribute(kAttrLineColor, 0xFF);  // the default, written out
    same.ComputeDigest(after);
    EXPECT_EQ(std::memcmp(before, after, 20), 0);

    a.SetColorAttribute(kAttrLineColor, 0x123456);
    a.SetSizeAttribute(kAttrTextHeight, 2.5);
    a.SetTextAttribute(kAttrFontName, "Courier");
    EXPECT_EQ(b.GetColorAttribute(kAttrLineColor), 0xFF);
    EXPECT_EQ(b.GetSizeAttribute(kAttrTextHeight), 0.25);
    EXPECT_EQ(b.GetTextAttribute(kAttrFontName), "Arial");
    // A layer made after the change still sees the default, so the set did not write through to
    // the shared values.
    EXPECT_EQ(CLayer("C", true, 0).GetColorAttribute(kAttrLineColor), 0xFF);
    a.ComputeDigest(after);
    EXPECT_NE(std::memcmp(before, after, 20), 0);

    std::unique_ptr<CPageItem> cloned = a.Clone();
    auto* copy = static_cast<CLayer*>(cloned.get());
    EXPECT_EQ(copy->GetColorAttribute(kAttrLineColor), 0x123456);
    EXPECT_EQ(copy->GetTextAttribute(kAttrFontName), "Courier");
    // Writing to the copy must not reach the layer it came from, although both held the same
    // values until now.
    copy->SetColorAttribute(kAttrLineColor, 0x654321);
    EXPECT_EQ(a.GetColorAttribute(kAttrLineColor), 0x123456);

    std::unique_ptr<CPageItem> plain = b.Clone();
    // The source has no attributes of its own here, so this covers a copy that starts out on the
    // shared defaults and must split off on its first set.
    static_cast<CLayer*>(plain.get())->SetStyleAttribute(kAttrLineWidth, 9);
    EXPECT_EQ(b.GetStyleAttribute(kAttrLineWidth), 2);
    b.Assign(a);
    EXPECT_EQ(b.GetColorAttribute(kAttrLineColor), 0x123456);
    EXPECT_EQ(b.GetSizeAttribute(kAttrTextHeight), 2.5);
}

TEST(CLayer, AddingAnEntityOnAPageGivesItAnIdAndThePageScale) {
    CPageNode page(kPageKind, "");
    // Set before any entity is added, because an entity takes over the page's scale on being
    // added.
    page.SetScale(48);
    CLayer* layer = page.AddLayer("L", true, 0);
    CEntity* a = layer->NewEntity(kLine);
    CEntity* b = layer->NewEntity(kRectangle);
    EXPECT_EQ(a->GetId(), 1);
    EXPECT_EQ(b->GetId(), 2);
    EXPECT_EQ(a->GetCreationScale(), 48);
    EXPECT_EQ(page.GetLastAddedEntity(), b);
    EXPECT_EQ(layer->FindEntityOfType(kRectangle, 1), b);
    EXPECT_EQ(layer->FindEntityOfType(kRectangle, 2), nullptr);
    // Needs no starting value, since GetFirstEntity and GetLastEntity set it. The backward walk
    // starts afresh with GetLastEntity after the forward one has run off the end.
    int pos;
    EXPECT_EQ(layer->GetFirstEntity(pos), a);
    EXPECT_EQ(layer->GetNextEntity(pos), b);
    EXPECT_EQ(layer->GetNextEntity(pos), nullptr);
    EXPECT_EQ(layer->GetLastEntity(pos), b);
    EXPECT_EQ(layer->GetPrevEntity(pos), a);
    EXPECT_EQ(layer->GetPrevEntity(pos), nullptr);

    CLayer other("O", true, 0);
    EXPECT_EQ(other.RemoveEntity(b), nullptr);  // not its entity
    EXPECT_EQ(layer->GetEntityCount(), 2);
    // Ownership passes to the caller. The page must drop its pointer to the last added entity at
    // the same time, or it would point at an entity it no longer controls.
    std::unique_ptr<CEntity> taken = layer->RemoveEntity(b);
    EXPECT_EQ(taken.get(), b);
    EXPECT_EQ(page.GetLastAddedEntity(), nullptr);
    EXPECT_EQ(layer->GetEntity(0), a);
    CEntity* moved = other.AddEntity(std::move(taken));
    EXPECT_EQ(moved->GetId(), 2);  // keeps its id; a free layer gives none
    EXPECT_EQ(other.NewEntity(kLine)->GetId(), -1);
}

TEST(CLayer, MakeNameUniqueAppendsThePositionOfTheClash) {
    CPageNode page(kPageKind, "");
    page.AddLayer("Other", true, 0);
    page.AddLayer("Markup", true, 0);  // item 4
    CLayer* layer = page.AddLayer("Markup", true, 0);
    // A new page starts with three items, so \"Other\" is item 3, the first \"Markup\" item 4 and
    // this layer item 5. The suffix is the 4 of the layer it clashes with, not its own 5.
    EXPECT_TRUE(layer->MakeNameUnique());
    EXPECT_EQ(layer->GetName(), "Markup-4");
    // The name no longer clashes, so a second call reports no change and adds no further suffix.
    EXPECT_FALSE(layer->MakeNameUnique());
    EXPECT_EQ(layer->GetName(), "Markup-4");
    EXPECT_EQ(layer->GetIndexInPage(), 5);
}

TEST(CLayer, NotesRepliesAndNoteNumbers) {
    CPageNode page(kPageKind, "");
    CLayer* layer = page.AddLayer("L", true, 0);
    // The summary joins the text, document path and sound file with commas. Both notes share the
    // last two, so only the title tells them apart.
    auto makeNote = [&](const std::string& title) {
        CEntity* note = layer->NewEntity(kNote);
        static_cast<CTextBlock*>(note->NewBlock(kTextBlock))->SetText(title);
        auto* a = static_cast<CActionBlock*>(note->NewBlock(kActionBlock));
        a->SetDocumentPath("JD::Elec");
        a->SetSoundFile("3/4/05");
        return note;
    };
    CEntity* note = makeNote("Meeting-7");
    makeNote("JD-12");
    EXPECT_EQ(note->GetNoteSummary(), "Meeting-7, JD::Elec, 3/4/05");
    for (int i = 0; i < 2; ++i) {
        CEntity* reply = layer->NewEntity(kNoteReply);
        // A reply belongs to a note through this text, which has to equal the note's summary
        // exactly; no pointer joins the two.
        static_cast<CActionBlock*>(reply->NewBlock(kActionBlock))->SetReferenceText(note->GetNoteSummary());
    }
    layer->NewEntity(kLine);
    EXPECT_EQ(layer->FindNoteBySummary("Meeting-7, JD::Elec, 3/4/05"), note);
    std::vector<CEntity*> replies;
    layer->CollectNoteReplies(note, replies);
    EXPECT_EQ(replies.size(), 2u);
    // The number at the end of the title counts: \"Meeting-7\" gives 7 and \"JD-12\" gives 12,
    // whatever comes before the dash.
    EXPECT_EQ(layer->GetMaxNoteNumber(), 12);
    EXPECT_EQ(page.GetMaxNoteNumber(), 12);

    replies.front()->Delete();  // a reply goes alone
    // Two notes, two replies and a line make five, less the deleted reply. Deleting the note then
    // removes two more and leaves the other note and the line.
    EXPECT_EQ(layer->GetEntityCount(), 4);
    EXPECT_TRUE(note->Delete());  // the note takes the remaining reply along
    EXPECT_EQ(layer->GetEntityCount(), 2);
}

TEST(CLayer, CloneIsIndependentAndCarriesItsSignature) {
    CPageNode page(kPageKind, "");
    CLayer* layer = page.AddLayer("Signed", true, 0);
    auto* points = static_cast<CPointListBlock*>(layer->NewEntity(kPolyline)->NewBlock(kPointListBlock));
    points->AddPoint({1, 1, 0});
    CSignatureFields fields;
    fields.Id = "Office";
    fields.SignatoryName = "J. R. Smith";
    ASSERT_NE(layer->CreateSignature(fields), nullptr);
    // Stores the digest of the layer as it is now, so it has to come after the point was added.
    // The check answers 1 for a match, -1 for a change and 0 when there is no signature.
    EXPECT_EQ(layer->UpdateSignatureDigest(), 1);
    EXPECT_EQ(layer->GetSignature()->GetDigestRecord().GetState(), 1);
    EXPECT_EQ(layer->CheckSignatureDigest(), 1);

    std::unique_ptr<CPageItem> cloned = layer->Clone();
    auto* copy = static_cast<CLayer*>(cloned.get());
    ASSERT_NE(copy->GetSignature(), nullptr);
    // The copy needs a signature object of its own; with a shared one, deleting the copy's
    // signature below would take the original's too.
    EXPECT_NE(copy->GetSignature(), layer->GetSignature());
    EXPECT_EQ(copy->GetSignature()->GetField(0), "Office");
    EXPECT_EQ(std::memcmp(copy->GetSignature()->GetDigestRecord().GetBytes(),
                          layer->GetSignature()->GetDigestRecord().GetBytes(), 20),
              0);
    auto* copiedPoints = static_cast<CPointListBlock*>(copy->GetEntity(0)->GetBlock(kPointListBlock));
    // Changes only the copy's point. The original must keep both its point and its valid digest.
    copiedPoints->SetPoint(0, 5, 5, 0);
    EXPECT_EQ(points->GetPoint(0), CVector3(1, 1, 0));
    copy->DeleteSignature();
    EXPECT_NE(layer->GetSignature(), nullptr);
    EXPECT_EQ(layer->CheckSignatureDigest(), 1);

    points->SetPoint(0, 2, 2, 0);  // a change after signing shows
    EXPECT_EQ(layer->CheckSignatureDigest(), -1);
    CLayer unsigned_("U", true, 0);
    EXPECT_EQ(unsigned_.CheckSignatureDigest(), 0);
    EXPECT_EQ(unsigned_.UpdateSignatureDigest(), 0);
}

TEST(CPageNode, AddSignatureSignsOnlyOpenUnsignedLayers) {
    CPageNode page(kPageKind, "");
    CLayer* open = page.AddLayer("Markup", true, 0);
    CLayer* locked = page.AddLayer("Locked", true, 0);
    // A password marks the layer as closed, so signing passes it by and must not replace the
    // password with the one from the signature.
    locked->SetTextAttribute(kAttrPassword, "keep");
    CSignatureFields fields;
    fields.Id = "X";
    fields.Password = "sig";
    page.AddSignature(fields);
    EXPECT_NE(page.GetHotspotsLayer()->GetSignature(), nullptr);
    ASSERT_NE(open->GetSignature(), nullptr);
    EXPECT_EQ(open->GetTextAttribute(kAttrPassword), "sig");
    EXPECT_EQ(locked->GetSignature(), nullptr);
    EXPECT_EQ(locked->GetTextAttribute(kAttrPassword), "keep");
    EXPECT_EQ(page.GetPrinterExtentsLayer()->GetSignature(), nullptr);
    EXPECT_EQ(page.GetLayerSignatureState(), 0);  // valid, valid, then the unsigned locked layer
    // Clearing the password opens the layer, and the second call signs it. With no unsigned layer
    // left to count, the state rises from 0 to 1.
    locked->SetTextAttribute(kAttrPassword, "");
    page.AddSignature(fields);
    EXPECT_EQ(page.GetLayerSignatureState(), 1);
    open->NewEntity(kLine);
    // One changed layer outweighs the valid ones, so the page as a whole reports -1.
    EXPECT_EQ(page.GetLayerSignatureState(), -1);
    CPageNode plain(kPageKind, "");
    // A page where nothing has been signed answers -2, which keeps it apart from 0 for a page
    // signed in part.
    EXPECT_EQ(plain.GetLayerSignatureState(), -2);
}

// Ids and positions mean nothing in another document, so the copied links are matched through the
// target's image file: both lead to S2 with b.tif, and T2 has b.tif in the receiving document.
TEST(CPageNode, AddLayerCopyRelinksHotspotsByImageFile) {
    auto source = EmptyDocument();
    CPageNode* s1 = source->AddPageAtIndent(Page(kPageKind, "S1"));
    CPageNode* s2 = source->AddPageAtIndent(Page(kPageKind, "S2"));
    s1->SetImageFile("a.tif", false);
    s2->SetImageFile("b.tif", false);
    s2->SetId(8);
    AddHotspot(*s1, 1, 2);  // position 2 (1-based): S2
    AddHotspot(*s1, 2, 8);  // S2 by id, which the target document lacks
    CLayer* sourceLayer = s1->GetLayerAt(3);

    auto target = EmptyDocument();
    target->AddPageAtIndent(Page(kPageKind, "T1"))->SetImageFile("a.tif", false);
    CPageNode* t2 = target->AddPageAtIndent(Page(kPageKind, "T2"));
    t2->SetImageFile("b.tif", false);
    // Differs from the 8 of S2, so a link that kept its old id would find no page here.
    t2->SetId(3);
    CLayer* copy = target->FindPageByTitle("T1")->AddLayerCopy(*sourceLayer, "Imported ");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "Imported Markup");
    EXPECT_EQ(copy->GetPage(), target->FindPageByTitle("T1"));
    ASSERT_EQ(copy->GetEntityCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* a = static_cast<CActionBlock*>(copy->GetEntity(i)->GetBlock(kActionBlock));
        EXPECT_EQ(a->GetTargetPage(), t2) << i;
        EXPECT_EQ(a->GetActionType(), 2);
        // The copied entities are numbered by the receiving page, which starts at 1.
        EXPECT_EQ(copy->GetEntity(i)->GetId(), i + 1);
    }
    EXPECT_EQ(sourceLayer->GetEntityCount(), 2);
}

TEST(CLayer, ACopyOutlivesThePageItWasCopiedFrom) {
    std::unique_ptr<CPageItem> copy;
    {
        CPageNode page(kPageKind, "");
        CLayer* layer = page.AddLayer("L", true, 0);
        layer->NewEntity(kLine);
        // The copy is made while the page exists and is used after the page is destroyed at the
        // end of this block, so it must not keep a pointer to it.
        copy = layer->Clone();
        // Copying must not count as adding: the page still remembers the original entity, not its
        // copy.
        EXPECT_EQ(page.GetLastAddedEntity(), layer->GetEntity(0));
    }
    EXPECT_EQ(static_cast<CLayer*>(copy.get())->GetEntityCount(), 1);
    copy.reset();  // no look at the page that is gone
}
