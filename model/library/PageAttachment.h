#pragma once

#include <memory>

class CPageNode;
class CPageImage;

// What the application attaches to every page and page image (its page data). The library makes them
// through the two factories below, copies them with Clone and deletes them with their owner. The
// automation library registers no factory, so every use accepts a null attachment.
class CPageAttachment {
public:
    virtual ~CPageAttachment() = default;
    virtual std::unique_ptr<CPageAttachment> Clone(CPageNode* newPage) const = 0;
};

class CPageImageAttachment {
public:
    virtual ~CPageImageAttachment() = default;
    virtual std::unique_ptr<CPageImageAttachment> Clone(CPageImage* newImage) const = 0;
};

using PageDataFactory = std::unique_ptr<CPageAttachment> (*)(CPageNode* page);
using PageImageDataFactory = std::unique_ptr<CPageImageAttachment> (*)(CPageImage* image);

// Registered once at start-up, before any document exists; null unregisters.
void SetPageDataFactory(PageDataFactory factory);
void SetPageImageDataFactory(PageImageDataFactory factory);
PageDataFactory GetPageDataFactory();
PageImageDataFactory GetPageImageDataFactory();
