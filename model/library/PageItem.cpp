/*
 * Builds and copies page images so that each owns its application data. Copies go through Assign,
 * which clones the attachment for the new image.
 */
#include "model/library/PageItem.h"

CPageImage::CPageImage(std::string imageFile, int colour, bool visible, int flags)
    : CPageItem(std::string(), visible, kPageImageItem, flags),
      m_imageFile(std::move(imageFile)),
      m_colour(colour) {
    if (PageImageDataFactory factory = GetPageImageDataFactory()) m_appData = factory(this);
}

CPageImage::CPageImage(const CPageImage& other) : CPageItem(other), m_colour(0) {
    Assign(other);
}

CPageImage::~CPageImage() = default;

std::unique_ptr<CPageItem> CPageImage::Clone() const {
    return std::make_unique<CPageImage>(*this);
}

// A self-assignment must return before the reset, which would destroy the attachment. The base
// assignment also copies m_page, so a clone needs SetPage afterwards.
void CPageImage::Assign(const CPageImage& source) {
    NoteMarkupChange();
    if (&source == this) return;
    CPageItem::operator=(source);
    m_imageFile = source.m_imageFile;
    m_colour = source.m_colour;
    m_appData.reset();
    if (source.m_appData) m_appData = source.m_appData->Clone(this);
}
