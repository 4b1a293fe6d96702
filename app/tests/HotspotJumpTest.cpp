// A hotspot that leads to another document: the user's click runs the document's hotspot action, and the
// program shows the other document at the page the hotspot names.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/tests/DrawingProgram.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;

namespace {

// A document of named pages, the first one holding a hotspot that jumps to the target's page.
std::string SaveDocument(const fs::path& path, const std::string& title, int pages, const std::string& target,
                         int targetPage) {
    CDocumentModel model;
    model.SetTitle(title);
    CPageNode* root = model.CreateRoot();
    CPageNode* first = nullptr;
    for (int i = 1; i <= pages; ++i) {
        CPageNode* position = nullptr;
        CPageNode* page =
            root->InsertNewPage(position, kPageKind, title + " sheet " + std::to_string(i), kInsertLastChild);
        if (!first) first = page;
    }
    if (!target.empty()) {
        CEntity* hotspot = first->CreateHotspotEntity(kRectangularHotspot);
        auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
        action->SetDocumentFlag(true);
        action->SetDocumentPath(target);
        action->SetActionValue(targetPage);
    }
    EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK) << path;
    return path.string();
}

CEntity* FirstHotspot(CTW2Doc1* doc) {
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return nullptr;
    for (int i = 0; i < page->GetItemCount(); ++i)
        if (CLayer* layer = page->GetLayerAt(i))
            for (const auto& e : layer->GetEntities())
                if (e->GetBlock(kActionBlock)) return e.get();
    return nullptr;
}

}  // namespace

TEST(HotspotJump, AHotspotOpensTheOtherDocumentAtItsPage) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);  // the sheets have no images
    const fs::path folder = zem::testing::TestEnvironment::Root() / "jobs";
    fs::create_directories(folder);
    SaveDocument(folder / "Details.zemFR", "Details", 5, "", 0);
    // Stored as the other program wrote it: a bare name beside the document.
    const std::string plans = SaveDocument(folder / "Plans.zemFR", "Plans", 2, "Details.zemFR", 3);

    DrawingProgram p;
    CTW2Doc1* from = p.OpenDrawing(plans.c_str());
    ASSERT_NE(from, nullptr);
    CEntity* hotspot = FirstHotspot(from);
    ASSERT_NE(hotspot, nullptr);
    ASSERT_TRUE(from->ExecuteHotspotAction(hotspot));
    DrawingProgram::DeleteClosed();

    // The jump left the first document for the second, shown at its third page.
    ASSERT_EQ(p.tmpl->GetDocumentCount(), 1);
    auto* to = dynamic_cast<CTW2Doc1*>(p.frame->GetCurrentDocument());
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(fs::path(to->m_strPath.str()).filename(), "Details.zemFR");
    ASSERT_NE(to->GetCurrentPage(), nullptr);
    EXPECT_EQ(to->GetCurrentPage()->GetTitle(), "Details sheet 3");
    CChildFrame* window = DrawingProgram::WindowOf(to);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), to->GetTitle().str());
    EXPECT_NE(window->windowTitle().indexOf("Details"), -1);
    EXPECT_EQ(p.frame->MDIClient()->subWindowList().size(), 1);
    for (const auto& m : answerer.messages)
        EXPECT_EQ(std::string(m.text).find("not available yet"), std::string::npos) << m.text;
}
