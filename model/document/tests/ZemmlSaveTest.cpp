/*
 * Saves a document with two entities the format cannot hold, then loads the file into a fresh
 * model to see what was kept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/DocFormat.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

class ZemmlSave : public DocumentTest {};

TEST_F(ZemmlSave, WhatTheFormatCannotHoldIsLeftOutAndTheSaveSaysSo) {
    auto doc = MakeDocument(2);
    // Page indexes start at 1, so this is the last page.
    CPageNode* page = doc->GetDocumentModel()->GetPageByIndex(2);
    // A line on the Hotspots layer and a hotspot without its action: neither stops the save.
    page->GetHotspotsLayer()->NewEntity(kLine)->NewBlock(kArrowBlock);
    page->GetHotspotsLayer()->NewEntity(kRoundHotspot)->NewBlock(kArcBlock);
    const fs::path path = zem::testing::TestEnvironment::TempFolder() / "kept.xml";
    ASSERT_TRUE(doc->SaveToFile(path.c_str(), DOC_TYPE_ZEMML, 0, FALSE, FALSE, FALSE, FALSE));
    // The count covers both entities, while the reason given is the one for the line, the first of
    // them.
    EXPECT_EQ(host.status[0], "2 entities were not written. Not written: a " + CEntity::TypeName(kLine) +
                                  " on page \"Page 2\": only hotspots are kept on the "
                                  "Hotspots layer");
    CDocumentModel back;
    ASSERT_EQ(back.Load(path.c_str(), "", 0), ZV_OK);
    EXPECT_EQ(back.GetPageCount(), 2);
    // The round hotspot is missing as well, since it has an arc block but no action.
    EXPECT_EQ(back.GetPageByIndex(2)->GetHotspotsLayer()->GetEntityCount(), 0);
}
