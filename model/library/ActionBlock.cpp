#include "model/library/ActionBlock.h"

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

std::uint32_t CActionBlock::GetTargetPageId() const {
    return m_targetPage ? m_targetPage->PeekId() : 0;
}

std::string CActionBlock::GetAuthorName() const {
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
