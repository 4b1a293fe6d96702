/*
 * Keeps an action's link to its target page in step with that page's list of incoming links, and
 * splits the author and discipline stored in one string. A stored target is turned into a page at
 * once by ResolveTargetPage or in a batch: while a CDeferredTargetLinks is active on the thread,
 * ResolveTargetPageDeferred queues id lookups there, and Finish sorts them by id and links them.
 * Both ways need the action's entity to be on a layer of a page in a document.
 */
#include "model/library/ActionBlock.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

CActionBlock::CActionBlock(const CActionBlock& other) : CEntityBlock(other) {
    Assign(other);
    if (other.m_entity && other.m_entity->GetType() == kNote) m_targetValue = 0;
}

CActionBlock::~CActionBlock() {
    if (m_targetPage) m_targetPage->RemoveIncomingLink(this);
}

// m_targetPage is left out because the target page does not list the copy; the stored type and
// value are what a later lookup works from.
void CActionBlock::Assign(const CActionBlock& other) {
    Changed();
    if (&other == this) return;
    m_zoomFlag = other.m_zoomFlag;
    m_zoomCornerA = other.m_zoomCornerA;
    m_zoomCornerB = other.m_zoomCornerB;
    m_linkType = other.m_linkType;
    m_targetValue = other.m_targetValue;
    m_documentFlag = other.m_documentFlag;
    m_documentPath = other.m_documentPath;
    m_commandFlag = other.m_commandFlag;
    m_commandText = other.m_commandText;
    m_soundFlag = other.m_soundFlag;
    m_soundFile = other.m_soundFile;
    m_programCommand = other.m_programCommand;
    m_referenceText = other.m_referenceText;
}

int CActionBlock::SetTargetPage(CPageNode* page) {
    Changed();
    // With no page set, a null page leaves the stored value as it is, so an id that was not found
    // is not replaced by -1.
    if (page == m_targetPage) return m_targetValue;
    if (m_targetPage) m_targetPage->RemoveIncomingLink(this);
    m_targetPage = page;
    if (!page) {
        m_targetValue = -1;
    } else {
        page->AddIncomingLink(this);
        m_targetValue = static_cast<int>(page->GetId());
    }
    return m_targetValue;
}

CPageNode* CActionBlock::ResolveTargetPage() {
    CLayer* layer = m_entity ? m_entity->GetLayer() : nullptr;
    CPageNode* page = layer ? layer->GetPage() : nullptr;
    CDocumentModel* model = page ? page->GetDocument() : nullptr;
    if (!model) return nullptr;
    if (m_linkType == 1) {
        CPageNode* target = model->GetPageByIndex(m_targetValue);
        SetTargetPage(target);
        // The value is now the id of the page found; left at type 1, the next call would read it
        // as a position.
        m_linkType = 2;
        return target;
    }
    if (m_linkType == 2) {
        // -1 is "no target", not the first page that lacks an id.
        if (static_cast<std::uint32_t>(m_targetValue) == kNoPageId) return nullptr;
        CPageNode* target = model->FindPageById(static_cast<std::uint32_t>(m_targetValue));
        SetTargetPage(target);
        return target;
    }
    return nullptr;
}

bool CActionBlock::ResolveTargetPageDeferred() {
    CDeferredTargetLinks* links = CDeferredTargetLinks::Active();
    if (!links) return false;
    if (m_targetPage || m_linkType == 1) {
        // Listed at once, or a position link that may hand out an id: what was collected before goes
        // first, as it would have.
        links->Resolve();
        return false;
    }
    if (m_linkType != 2) return false;
    CLayer* layer = m_entity ? m_entity->GetLayer() : nullptr;
    CPageNode* page = layer ? layer->GetPage() : nullptr;
    CDocumentModel* model = page ? page->GetDocument() : nullptr;
    if (!model || static_cast<std::uint32_t>(m_targetValue) == kNoPageId) return false;
    // Called here because Resolve later sets the page without it; the action and its model must
    // still exist then.
    Changed();
    links->m_pending.push_back({static_cast<std::uint32_t>(m_targetValue), model, this});
    return true;
}

namespace {
thread_local CDeferredTargetLinks* t_deferredLinks = nullptr;
}

// A nested collector stays inactive, so links go on to the outermost one, and its own Finish does
// nothing.
CDeferredTargetLinks::CDeferredTargetLinks() : m_outermost(t_deferredLinks == nullptr) {
    if (m_outermost) t_deferredLinks = this;
}

// Resolves nothing: links still queued here are dropped, so Finish must come first.
CDeferredTargetLinks::~CDeferredTargetLinks() {
    if (m_outermost && t_deferredLinks == this) t_deferredLinks = nullptr;
}

CDeferredTargetLinks* CDeferredTargetLinks::Active() {
    return t_deferredLinks;
}

void CDeferredTargetLinks::Finish() {
    if (!m_outermost) return;
    // Cleared first, so that no action is queued here once the batch is being resolved.
    t_deferredLinks = nullptr;
    Resolve();
}

void CDeferredTargetLinks::Resolve() {
    // In the order of the ids (a stable radix sort): the lookups then read the id table and visit the
    // target pages in order, and the actions of one target come together, each in the order it came.
    std::vector<Pending> pending, spare(m_pending.size());
    pending.swap(m_pending);
    std::uint32_t differing = 0;
    // Gathers the bits in which the ids differ. For 5, 9 and 7 that is 12 | 2 = 14, nothing above
    // bit 15, so one pass is enough; equal ids need none.
    for (const Pending& p : pending) differing |= p.id ^ pending.front().id;
    constexpr int kDigitBits = 16;
    std::vector<std::size_t> start(std::size_t(1) << kDigitBits);
    for (int shift = 0; shift < 32 && (differing >> shift) != 0; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        const auto digit = [shift](const Pending& p) { return (p.id >> shift) & ((1u << kDigitBits) - 1); };
        for (const Pending& p : pending) ++start[digit(p)];
        std::size_t at = 0;
        // Turns counts into start positions: 2, 0, 3 becomes 0, 2, 2.
        for (std::size_t& s : start) at += std::exchange(s, at);
        for (const Pending& p : pending) spare[start[digit(p)]++] = p;
        pending.swap(spare);
    }
    for (std::size_t i = 0; i < pending.size();) {
        std::size_t end = i + 1;
        while (end < pending.size() && pending[end].id == pending[i].id && pending[end].model == pending[i].model)
            ++end;
        // Found by its id, the page's id is the stored value already.
        CPageNode* target = pending[i].model->FindPageById(pending[i].id);
        if (target) target->ReserveIncomingLinks(end - i);
        for (; i < end; ++i) {
            // The loop still runs for a page not found, to move i past the group; those actions
            // keep their id and get no page.
            if (!target) continue;
            pending[i].action->m_targetPage = target;
            target->AddIncomingLink(pending[i].action);
        }
    }
}

std::uint32_t CActionBlock::GetTargetPageId() const {
    return m_targetPage ? m_targetPage->PeekId() : 0;
}

std::string CActionBlock::GetAuthorName() const {
    // Cuts at the first separator: "A::B::C" has author "A" and discipline "B::C".
    const std::size_t cut = m_documentPath.find("::");
    return cut == std::string::npos ? m_documentPath : m_documentPath.substr(0, cut);
}

std::string CActionBlock::GetDiscipline() const {
    const std::size_t cut = m_documentPath.find("::");
    return cut == std::string::npos ? std::string() : m_documentPath.substr(cut + 2);
}

void CActionBlock::SetAuthorName(const char* name) {
    const std::string discipline = GetDiscipline();
    std::string author = name ? name : "";
    if (!discipline.empty()) author += "::" + discipline;
    Set(m_documentPath, author);
}

void CActionBlock::SetDiscipline(const char* discipline) {
    const std::string d = discipline ? discipline : "";
    std::string author = GetAuthorName();
    if (!d.empty() && d != "<none>") author += "::" + d;
    Set(m_documentPath, author);
}
