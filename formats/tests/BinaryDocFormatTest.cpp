#include "formats/BinaryDocFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/security/DocScrambler.h"
#include "formats/security/SignatureList.h"
#include "formats/tests/DocFixture.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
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

TEST(BinaryDocSmoke, SavesAndLoadsAPage) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    model.SetTitle("Plans");
    CPageNode* root = model.GetRoot();
    auto page = std::make_unique<CPageNode>(0, "A101");
    root->InsertPage(page, kInsertLastChild);
    std::string path = Temp("smoke.zemFR");
    ASSERT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    CDocumentModel back;
    ASSERT_EQ(back.Load(path.c_str(), nullptr, 0), ZV_OK);
    EXPECT_EQ(back.GetTitle(), "Plans");
    ASSERT_EQ(back.GetPageCount(), 1);
    EXPECT_EQ(back.GetPageByIndex(1)->GetTitle(), "A101");
}

}  // namespace
