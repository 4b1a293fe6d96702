// Page identifiers: the check and repair before a save, and re-targeting labeled hotspots whose target
// no longer matches their label.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/LogFile.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "platform/ui/UiService.h"

namespace {

// Checks and renumbers page identifiers, and points labeled hotspots at a page whose title
// contains their label. Both jobs first copy the model's pages into a vector in iterator order, so
// an index plus one is the page number shown in logs and status text. The repair lets the first
// holder of an identifier keep it and renumbers later holders; relinking goes by titles and uses
// identifiers only to see whether the target would really change. Both mark the document modified
// only after a change to a page or hotspot.
std::vector<CPageNode*> PagesInOrder(const CDocumentModel* model) {
    std::vector<CPageNode*> pages;
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next()) pages.push_back(page);
    return pages;
}

}  // namespace

int CTW2Doc1::GetLargestPageId() const {
    return static_cast<int>(m_pModel->GetMaxPageId());
}

// With repair off, the walk stops at the first bad identifier and returns TRUE without
// renumbering. With repair on, it covers all pages, and TRUE means at least one was renumbered.
// showMessages matters only for a check; a repair reports to the log alone.
BOOL CTW2Doc1::RepairPageIds(BOOL repair, BOOL showMessages) {
    const std::vector<CPageNode*> pages = PagesInOrder(m_pModel.get());
    // Repaired pages must never take an identifier already in use.
    std::uint32_t next = m_pModel->GetNextPageId();
    // Must come before the first allocation below. A stored counter of 10, a highest identifier of
    // 40 and 12 pages give max(10, 41, 13) = 41.
    next = std::max(next, m_pModel->GetMaxPageId() + 1);
    next = std::max(next, static_cast<std::uint32_t>(pages.size()) + 1);
    m_pModel->SetNextPageId(next);

    // Identifier -> its 0-based place among the identifiers met so far; a map keeps large documents
    // linear.
    std::unordered_map<std::uint32_t, int> met;
    met.reserve(pages.size());
    int count = 0;
    bool found = false;
    for (size_t i = 0; i < pages.size(); ++i) {
        CPageNode* page = pages[i];
        const std::uint32_t id = page->PeekId();
        int where = 0;
        bool invalid = id == kNoPageId || id == 0;
        if (!invalid) {
            auto it = met.find(id);
            if (it != met.end()) {
                invalid = true;
                where = it->second;
            }
        }
        std::uint32_t kept = id;
        if (invalid) {
            found = true;
            if (!repair) {
                if (showMessages)
                    CUiService::Instance().MessageBox(
                        "This document contains one or more invalid page IDs!\r\n\r\n"
                        "Please contact Zembrix Support!",
                        MB_OK);
                return TRUE;
            }
            kept = m_pModel->AllocatePageId(page);
            // For identifiers 5, 7, 5 the third page is renumbered and the line ends in 0, the
            // place of the first 5. A page without an identifier also logs 0, because it skips the
            // lookup.
            CLogFile::Printf("Page %d ID changed from %d to %d ... %d", static_cast<int>(i + 1),
                             static_cast<int>(static_cast<std::int32_t>(id)), static_cast<int>(kept), where);
        }
        // The new identifier is entered too, so a later page that carries the same number is
        // caught as a duplicate.
        met.emplace(kept, count++);
    }
    if (!repair && showMessages && !found)
        CUiService::Instance().MessageBox("No invalid page pointers found.", MB_OK);
    if (found && repair) MarkModified(true);
    return found ? TRUE : FALSE;
}

void CTW2Doc1::OnCheckPageIds() {
    RepairPageIds(FALSE, TRUE);
}

// Returns how many hotspots got a new target. A hotspot whose label matches no title keeps the
// target it has.
int CTW2Doc1::RelinkHotspotTargets() {
    const std::vector<CPageNode*> pages = PagesInOrder(m_pModel.get());
    IDocumentHost* host = GetDocumentHost();
    int relinked = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        CPageNode* page = pages[i];
        if (host) {
            CString status;
            status.Format("Page %d, %s", static_cast<int>(i + 1), page->GetDisplayTitle(true).c_str());
            host->SetStatusText(status, 0, 256);
        }
        for (const auto& item : page->GetItems()) {
            if (item->GetKind() != kLayerItem) continue;
            auto* layer = static_cast<CLayer*>(item.get());
            for (const auto& entity : layer->GetEntities()) {
                if (entity->GetType() != kLabeledHotspot) continue;
                auto* action = static_cast<CActionBlock*>(entity->GetBlock(kActionBlock));
                auto* label = static_cast<CTextBlock*>(entity->GetBlock(kTextBlock));
                // Hotspots lacking either block, or whose action is of another type than 2, have
                // no page target to compare and are left alone.
                if (!action || !label || action->GetActionType() != 2) continue;
                const CString text = label->GetText();
                if (text.IsEmpty()) continue;
                CPageNode* target = action->ResolveTargetPage();
                const CString targetTitle = target ? target->GetDisplayTitle(true) : std::string();
                if (target && targetTitle.CompareNoCase(text.c_str()) == 0) continue;
                // From the page after the hotspot's own, round again from the top.
                CString lowerLabel = text;
                lowerLabel.MakeLower();
                CPageNode* match = nullptr;
                // With five pages and the hotspot on index 3, the order is 4, 0, 1, 2, 3: its own
                // page comes last, and the first title containing the label wins.
                for (size_t k = 1; k <= pages.size() && !match; ++k) {
                    CPageNode* candidate = pages[(i + k) % pages.size()];
                    CString title = candidate->GetDisplayTitle(true);
                    title.MakeLower();
                    if (title.Find(lowerLabel.c_str()) >= 0) match = candidate;
                }
                // The present target can itself be the match when its title contains the label
                // without equalling it; then nothing changes and the hotspot is not counted.
                if (!match || (target && match->GetId() == target->GetId())) continue;
                CLogFile::Printf("Destination Page Title = %s", targetTitle.c_str());
                CLogFile::Printf("HS Text = %s", text.c_str());
                CLogFile::Printf("Original Page = %08x, %d",
                                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(target)),
                                 target ? static_cast<int>(target->GetId()) : -1);
                CLogFile::Printf("New Page = %08x, %d",
                                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(match)),
                                 static_cast<int>(match->GetId()));
                action->SetTargetPage(match);
                ++relinked;
            }
        }
    }
    if (relinked > 0) MarkModified(true);
    return relinked;
}
