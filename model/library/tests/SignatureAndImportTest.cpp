/*
 * Exercises the document model through whole scenarios: signing and unsigning a document,
 * comparing layers between pages, scaling hotspot outlines and importing another document's pages.
 * The steps within a test build on each other, so a changed layer, id or signature affects the
 * checks after it. The import test saves a document to a temporary file and reads it back through
 * the page tree.
 */
#include <gtest/gtest.h>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/tests/ModelTestSupport.h"
#include "platform/testing/TestEnvironment.h"

using zem::testing::AddHotspot;
using zem::testing::EmptyDocument;
using zem::testing::Page;

TEST(CDocumentModel, SignatureWrappersAndPageHashRecords) {
    auto model = EmptyDocument();
    CPageNode* a = model->AddPageAtIndent(Page(kPageKind, "A"));
    CPageNode* b = model->AddPageAtIndent(Page(kPageKind, "B"));
    a->AddLayer("Markup", true, 0);
    EXPECT_EQ(model->GetSignature(0), nullptr);
    EXPECT_EQ(model->GetLastSignatureIndex(), -1);
    CSignatureFields fields;
    fields.Id = "Office";
    fields.OtherInformation = "Site office::P-7";
    CDigitalSignature* seal = model->CreateSignature(fields);
    ASSERT_NE(seal, nullptr);
    EXPECT_EQ(model->GetSignature(0), seal);
    EXPECT_EQ(model->GetSignature(1), nullptr);
    EXPECT_EQ(model->GetSignature(-1), nullptr);
    // The key is the part after "::" in OtherInformation, and it is found in a different letter
    // case.
    EXPECT_EQ(model->FindSignatureByKey("p-7"), seal);
    EXPECT_EQ(model->GetHeaderRevision(), 1);

    model->AddSignatureToAllPages(fields);
    EXPECT_NE(a->GetLayerAt(3)->GetSignature(), nullptr);
    EXPECT_NE(b->GetHotspotsLayer()->GetSignature(), nullptr);
    EXPECT_EQ(a->GetLayerSignatureState(), 1);

    a->CreateHashRecordIH();
    b->CreateHashRecordDH();
    // Equal fields are not enough: this signature was never added to the model, so removing it
    // must leave the model alone.
    CDigitalSignature stranger(fields);
    EXPECT_EQ(model->RemoveSignature(&stranger), 0);
    // Both RemoveAllSignatures calls return 0, so the page hash records tell them apart: they
    // survive false and are gone after true.
    EXPECT_EQ(model->RemoveAllSignatures(false), 0);
    EXPECT_NE(a->GetHashRecordIH(), nullptr);
    model->CreateSignature(fields);
    EXPECT_EQ(model->RemoveAllSignatures(true), 0);
    EXPECT_EQ(a->GetHashRecordIH(), nullptr);
    EXPECT_EQ(b->GetHashRecordDH(), nullptr);
    EXPECT_EQ(model->GetSignature(0), nullptr);
}

TEST(CPageNode, HasEquivalentLayerByNameAndContent) {
    CPageNode here(kPageKind, ""), there(kPageKind, "");
    CLayer* mine = here.AddLayer("Markup", true, 0);
    CLayer* same = there.AddLayer("Markup", true, 0);
    CLayer* renamed = there.AddLayer("Other", true, 0);
    EXPECT_TRUE(here.HasEquivalentLayer(*there.GetPageImage()));
    EXPECT_TRUE(here.HasEquivalentLayer(*there.GetPrinterExtentsLayer()));
    EXPECT_TRUE(here.HasEquivalentLayer(*same));
    EXPECT_FALSE(here.HasEquivalentLayer(*renamed));
    // One line in a single layer is enough to make two layers of the same name differ.
    same->NewEntity(kLine);
    EXPECT_FALSE(here.HasEquivalentLayer(*same));
    // The extra line is still in the other layer, so the match below shows that contents no longer
    // count once both layers have a password, even though the passwords differ.
    mine->SetTextAttribute(kAttrPassword, "a");
    same->SetTextAttribute(kAttrPassword, "b");
    EXPECT_TRUE(here.HasEquivalentLayer(*same));  // two locked layers of one name count as one
}

TEST(CPageNode, PixelCoordinatesAreDividedOnlyByALoadedResolution) {
    CPageNode page(kPageKind, "");
    CEntity* hotspot = page.GetHotspotsLayer()->NewEntity(kRectangularHotspot);
    // The cast relies on the requested block kind matching the class.
    auto* outline = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
    outline->AddPoint({300, 600, 0});
    // Dividing by -1 would turn the point into (-300, -600, 0), so the call has to leave it alone.
    page.DivideEntitiesByResolution();  // -1: no image loaded yet
    EXPECT_EQ(outline->GetPoint(0), CVector3(300, 600, 0));
    page.SetImageResolution(300);
    page.DivideEntitiesByResolution();
    EXPECT_EQ(outline->GetPoint(0), CVector3(1, 2, 0));
}

TEST(CPageNode, InsertDocumentPagesFromAFile) {
    const std::string file = (zem::testing::TestEnvironment::TempFolder() / "other.zemEV").string();
    {
        // The inner scope destroys this document before the import, so the model can take the
        // pages only from the file.
        auto other = EmptyDocument();
        other->SetTitle("Other");
        CPageNode* q1 = other->AddPageAtIndent(Page(kPageKind, "Q1"));
        CPageNode* q2 = other->AddPageAtIndent(Page(kPageKind, "Q2"));
        q1->SetId(1);
        q2->SetId(2);
        AddHotspot(*q1, 2, 2);
        ASSERT_EQ(other->Save(file.c_str(), 2, 0, nullptr, false, false), 0u);
    }
    auto model = EmptyDocument();
    model->AddPageAtIndent(Page(kPageKind, "P"))->SetId(40);
    CPageNode* pos = nullptr;
    CPageNode* folder = model->GetRoot()->InsertDocumentPages(pos, file, kInsertLastChild);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetTitle(), "Other");
    CPageNode* q1 = model->FindPageByTitle("Q1");
    ASSERT_NE(q1, nullptr);
    // Q1 was saved with id 1, but ids up to 40 are in use here, so it gets a new one.
    EXPECT_EQ(q1->PeekId(), 42u);
    EXPECT_EQ(q1->GetDocument(), model.get());
    model->CollectHotspotActions();
    auto* action = static_cast<CActionBlock*>(q1->GetLayerAt(3)->GetEntity(0)->GetBlock(kActionBlock));
    // The hotspot must lead to the imported Q2 although the page ids changed on the way in.
    EXPECT_EQ(action->GetTargetPage(), model->FindPageByTitle("Q2"));

    const std::string missing = (zem::testing::TestEnvironment::TempFolder() / "missing.zemFR").string();
    EXPECT_EQ(model->GetRoot()->InsertDocumentPages(pos, missing, kInsertLastChild), nullptr);
    // P, the folder and its two pages make four; the failed import adds nothing.
    EXPECT_EQ(model->GetPageCount(), 4);
}
