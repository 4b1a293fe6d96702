#pragma once

#include <memory>
#include <string>

#include "model/library/ModelRevision.h"
#include "model/library/PageAttachment.h"

class CPageNode;

// Item kinds and flags.
enum PageItemKind : int { kLayerItem = 1, kPageImageItem = 2 };
// A transient item is shown only: never written to a file nor offered as one of the page's images (a
// compare overlay). Drawn-below puts a transient image under the page's own image.
enum PageItemFlag : int {
    kHotspotsItem = 1,
    kForegroundItem = 2,
    kPrinterExtentsItem = 4,
    kTransientItem = 8,
    kDrawnBelowItem = 16
};

// What a page holds, drawn in list order: layers and page images.
class CPageItem {
public:
    virtual ~CPageItem() = default;
    virtual std::unique_ptr<CPageItem> Clone() const = 0;

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { SetMarkupField(m_name, name); }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { SetMarkupField(m_visible, visible); }
    int GetKind() const { return m_kind; }
    CPageNode* GetPage() const { return m_page; }
    void SetPage(CPageNode* page) { m_page = page; }
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { SetMarkupField(m_flags, flags); }
    bool IsHotspotsLayer() const { return (m_flags & kHotspotsItem) != 0; }
    bool IsForegroundImage() const { return (m_flags & kForegroundItem) != 0; }
    bool IsPrinterExtents() const { return (m_flags & kPrinterExtentsItem) != 0; }
    bool IsTransient() const { return (m_flags & kTransientItem) != 0; }

protected:
    CPageItem(std::string name, bool visible, int kind, int flags)
        : m_name(std::move(name)), m_visible(visible), m_kind(kind), m_flags(flags) {}
    CPageItem(const CPageItem&) = default;
    CPageItem& operator=(const CPageItem&) = default;

    std::string m_name;
    bool m_visible;
    int m_kind;
    CPageNode* m_page = nullptr;
    int m_flags;
};

// A page image: the image file (maybe relative to the document, maybe with a ";PG" page suffix).
class CPageImage : public CPageItem {
public:
    CPageImage(std::string imageFile, int colour, bool visible, int flags);
    CPageImage(const CPageImage& other);
    CPageImage& operator=(const CPageImage&) = delete;
    ~CPageImage() override;

    std::unique_ptr<CPageItem> Clone() const override;
    void Assign(const CPageImage& source);

    const std::string& GetImageFileName() const { return m_imageFile; }
    void SetImageFileName(const std::string& file) { SetMarkupField(m_imageFile, file); }
    int GetColor() const { return m_colour; }
    void SetColor(int colour) { SetMarkupField(m_colour, colour); }
    CPageImageAttachment* GetAppData() const { return m_appData.get(); }
    void SetAppData(std::unique_ptr<CPageImageAttachment> data) { m_appData = std::move(data); }

private:
    std::string m_imageFile;
    int m_colour;
    std::unique_ptr<CPageImageAttachment> m_appData;
};

// The application data of a page image; null for a null item or without a factory.
inline CPageImageAttachment* GetPageImageAppData(const CPageImage* image) {
    return image ? image->GetAppData() : nullptr;
}
