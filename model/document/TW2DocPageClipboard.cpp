/*
 * Holds deep copies of cut or copied pages in one shared clipboard and repairs the links of those
 * pages once they are pasted. AddCopyOf stores each copy with the identifiers of its originals,
 * and SetSource records the document and folder they came from. After the paste, LinkPastedPages
 * walks the pasted pages in the same depth-first order to match them with those identifiers. It
 * then redirects or clears hotspots and, between folders, rewrites image references. The clipboard
 * must still hold the same pages at that point.
 */
#include "model/document/TW2DocPageClipboard.h"

#include <map>
#include <set>

#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"

CPageClipboard& CPageClipboard::Instance() {
    static CPageClipboard clipboard;
    return clipboard;
}

void CPageClipboard::Clear() {
    m_pages.clear();
    m_ids.clear();
    m_pSource = nullptr;
    m_strSourceBase.clear();
    m_bCut = false;
}

// The folder is stored as text, so references can still be resolved after ForgetDocument has
// dropped the pointer.
void CPageClipboard::SetSource(CTW2Doc1* document, bool cut) {
    m_pSource = document;
    m_strSourceBase = document ? document->GetDocumentBasePath().str() : std::string();
    m_bCut = cut;
}

// Appends to the list without clearing it. For A with children B and C, and D below B, the order
// is A, B, D, C. AddCopyOf and LinkPastedPages both depend on this order to pair pages by index.
void CollectSubtree(CPageNode* page, std::vector<CPageNode*>& pages) {
    if (!page) return;
    pages.push_back(page);
    for (const auto& child : page->GetChildPages()) CollectSubtree(child.get(), pages);
}

void CPageClipboard::AddCopyOf(const CPageNode& page) {
    auto copy = std::make_unique<CPageNode>(kPageKind, std::string());
    copy->Assign(page);
    std::vector<CPageNode*> originals;
    // The cast only satisfies the parameter type of CollectSubtree; the originals are read, not
    // changed.
    CollectSubtree(const_cast<CPageNode*>(&page), originals);
    std::vector<std::uint32_t> ids;
    ids.reserve(originals.size());
    for (const CPageNode* original : originals) ids.push_back(original->PeekId());
    // Both lists grow together, so index n names the same page in each.
    m_pages.push_back(std::move(copy));
    m_ids.push_back(std::move(ids));
}

// Counts the pages added, not those below them: one page copied with three children counts as one.
int IDocumentHost::GetPageClipboardCount() const {
    return CPageClipboard::Instance().GetCount();
}

namespace {

// The hotspot actions on the pages given.
std::vector<CActionBlock*> ActionsOn(const std::vector<CPageNode*>& pages) {
    std::vector<CActionBlock*> actions;
    for (CPageNode* page : pages)
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (CLayer* layer = page->GetLayerAt(i))
                for (const auto& entity : layer->GetEntities())
                    if (auto* action = dynamic_cast<CActionBlock*>(entity->GetBlock(kActionBlock, 1)))
                        if (action->GetActionType() == 2) actions.push_back(action);
    return actions;
}

}  // namespace

// Call it after the pages are in the target document, since it looks up which identifiers that
// document already holds.
void LinkPastedPages(CTW2Doc1& target, const std::vector<CPageNode*>& pasted) {
    CPageClipboard& clipboard = CPageClipboard::Instance();
    CDocumentModel* model = target.GetDocumentModel();
    if (!model) return;
    // The originals' identifiers and the pasted page of each.
    std::map<std::uint32_t, CPageNode*> copies;
    std::vector<CPageNode*> all;
    for (size_t n = 0; n < pasted.size() && n < static_cast<size_t>(clipboard.GetCount()); ++n) {
        std::vector<CPageNode*> pages;
        CollectSubtree(pasted[n], pages);
        const std::vector<std::uint32_t>& ids = clipboard.GetOriginalIds(static_cast<int>(n));
        // The shorter list ends the pairing. If an identifier occurs twice, emplace keeps the
        // first page.
        for (size_t i = 0; i < pages.size() && i < ids.size(); ++i)
            if (ids[i] != kNoPageId) copies.emplace(ids[i], pages[i]);
        all.insert(all.end(), pages.begin(), pages.end());
    }
    CTW2Doc1* source = clipboard.GetSource();
    if (source == &target) {
        if (!clipboard.WasCut()) return;  // copies within a document jump where the originals jump
        // All free identifiers are gathered before any is assigned. When a page cut with
        // identifier 7 is pasted twice, the first paste takes 7; the second finds it in use and
        // keeps its own.
        std::map<std::uint32_t, CPageNode*> taken;
        for (auto [id, page] : copies)
            if (!model->FindPageById(id)) taken.emplace(id, page);
        for (auto [id, page] : taken) page->SetId(id);
        std::vector<CActionBlock*> actions;
        model->CollectIdLinkedActions(actions);
        for (CActionBlock* action : actions) {
            auto it = taken.find(static_cast<std::uint32_t>(action->GetActionValue()));
            if (it != taken.end()) action->SetTargetPage(it->second);
        }
        return;
    }
    // Runs only while the source document is open; after ForgetDocument the pointer is null and
    // just the pasted pages are adjusted.
    if (source && clipboard.WasCut())
        if (CDocumentModel* from = source->GetDocumentModel()) {
            std::vector<CActionBlock*> actions;
            from->CollectIdLinkedActions(actions);
            for (CActionBlock* action : actions)
                if (copies.count(static_cast<std::uint32_t>(action->GetActionValue())))
                    action->SetTargetPage(nullptr);
        }
    // If page 12 was copied and page 30 was not, a jump to 12 leads to its pasted page and a jump
    // to 30 is cleared.
    for (CActionBlock* action : ActionsOn(all)) {
        auto it = copies.find(static_cast<std::uint32_t>(action->GetActionValue()));
        action->SetTargetPage(it != copies.end() ? it->second : nullptr);
    }
    const std::string& base = clipboard.GetSourceBase();
    // With the same folder on both sides, the relative references already name the right files.
    if (base.empty() || base == target.GetDocumentBasePath().str()) return;
    for (CPageNode* page : all) {
        const std::string reference = page->GetImageFile(false);
        if (reference.empty()) continue;
        // The page suffix is no part of the file name, so it is taken off before the path is
        // resolved and put back unchanged behind the new relative path.
        const std::string bare = CPageNode::StripPageSuffix(reference);
        const std::string file = ResolveNativeFile(bare, base);
        page->SetImageFile(
            target.GetRelativePath(CString(file.c_str())).str() + reference.substr(bare.size()), false);
    }
}
