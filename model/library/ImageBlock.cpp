/*
 * Gives image blocks their copying and path lookup, and attachment blocks their data and
 * transforms. An image name is resolved by climbing from the block's entity to the document, while
 * the attachment transforms move its position and leave the carried bytes alone.
 */
#include "model/library/ImageBlock.h"

#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"

// A field added to the class must be added here too. The base copy brings the entity pointer
// along, so a copy names the source's entity until it is given its own.
CImageBlock::CImageBlock(const CImageBlock& other)
    : CEntityBlock(other), m_imageFile(other.m_imageFile), m_color(other.m_color) {}

// If the entity, layer, page or document is absent, the stored name comes back unresolved.
std::string CImageBlock::ResolveImagePath() const {
    if (m_imageFile.empty()) return {};
    const CLayer* layer = m_entity ? m_entity->GetLayer() : nullptr;
    const CPageNode* page = layer ? layer->GetPage() : nullptr;
    const CDocumentModel* model = page ? page->GetDocument() : nullptr;
    return model ? ResolveNativeFile(model->ResolveRelativePath(m_imageFile, 0), model->GetPath())
                 : m_imageFile;
}

// The old data is cleared before the copy, so bytes must not point into this block's own data.
void CAttachmentBlock::SetData(const void* bytes, int length) {
    Changed();
    m_data.clear();
    if (bytes && length > 0) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        m_data.assign(p, p + length);
    }
}

void CAttachmentBlock::DivideBy(double d) {
    Changed();
    m_position = {m_position.x / d, m_position.y / d, m_position.z / d};
}

// The last four arguments are ignored: the position turns about the origin.
void CAttachmentBlock::RotateBy(double c, double s, double, double, double, double) {
    Changed();
    m_position = RotatePoint(m_position, c, s);
}

void CAttachmentBlock::ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) {
    Changed();
    m_position = ScalePointAbout(m_position, sx, sy, sz, cx, cy, cz);
}

void CAttachmentBlock::MoveBy(double dx, double dy, double dz) {
    Changed();
    m_position = m_position.Add(dx, dy, dz);
}
void CAttachmentBlock::NegateX() {
    Changed();
    m_position = NegatePointX(m_position);
}
void CAttachmentBlock::NegateY() {
    Changed();
    m_position = NegatePointY(m_position);
}
