#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/document/DynamicHotspots.h"
#include "model/library/PageAttachment.h"
#include "model/library/Vector3.h"
#include "platform/base/Collections.h"
#include "platform/base/String.h"
#include "platform/base/Types.h"
#include "platform/ui/Types.h"

struct IMAGE_POINTER;
class CEntity;
class CEntityBlock;
class CLayer;
class CPageImage;
class CPointListBlock;
class CPageNode;
class CTW2Doc1;
class IDocumentView;


// The application's data of one page: selection, hidden objects, view records and print state.
class CPageViewData : public CPageAttachment {
public:
    explicit CPageViewData(CPageNode* page);
    ~CPageViewData() override;
    std::unique_ptr<CPageAttachment> Clone(CPageNode* newPage) const override;

    CTW2Doc1* GetOwnerDocument() const;
    int* ViewInfo() { return viewInfo; }
    int* GetSecondViewRecord() { return secondViewRecord; }
    int* GetThirdViewRecord() { return thirdViewRecord; }
    int* Scale() { return scaleRecord; }
    double GetPrintScale() const { return printScale; }
    void SetPrintScale(double value) { printScale = value; }
    int GetPrintOrientation() const { return printOrientation; }
    void SetPrintOrientation(int value) { printOrientation = value; }
    const CString& GetPageLabel() const { return pageLabel; }
    bool IsImageFilePresent() const { return (flags & 1) != 0; }
    IMAGE_POINTER* GetImagePointer() const;
    double GetImageWidth() const;
    double GetImageHeight() const;
    void SetImageWidth(double value);
    void SetImageHeight(double value);
    void SetBookmarked(int flag);

    int GetRotation() const;
    int* SetRotation(int n);
    int RotatePage(int n);
    void ApplyPendingPixelConversion();

    // Selection.
    int GetSelectionCount() const { return static_cast<int>(selection.size()); }
    CEntity* GetSelectedEntity(int i) const;
    bool IsSelected(const CEntity* entity) const;
    void ClearSelection() { selection.clear(); }
    void AddToSelection(CEntity* entity);
    CEntity* RemoveFromSelection(CEntity* entity);
    CEntity* RemoveSelectedAt(int i) { return RemoveFromSelection(GetSelectedEntity(i)); }
    int CopySelectionTo(CTypedPtrArray<CPtrArray, CEntity*>& array) const;
    int GetCommonSelectionType() const;
    bool HasSelectedUserLayerEntity() const;
    void MoveSelection(double dx, double dy, double dz);
    int SelectAll(IDocumentView* view);
    int SelectEntitiesInRect(const CRect& rect, IDocumentView* view, bool deselect);
    CEntity* HitTestEntities(CPoint point, IDocumentView* view, bool toggle, bool draw, bool add,
                             bool clickMode, bool keepSelection);
    bool HitTestHotspots(CPoint point, IDocumentView* view, bool perform);
    bool FindDynamicHotspot(CPoint point, IDocumentView* view, bool perform);
    int HitTestEditableEntities(IDocumentView* view, CPoint point, CEntity*& entity, int& part);
    void DrawSelection(IDocumentView* view, int mode);
    int JoinSelectedEntities(IDocumentView* view, CPointListBlock* block);
    void DeleteSelection();
    // A copy of the entity on another page, scaled by the ratio of the two images' physical sizes and
    // moved by the offset; null when either image's size is unknown or no entity can be made.
    CEntity* CopyEntityToPage(CEntity* entity, CPageNode* targetPage, const CVector3& offset,
                              CLayer* targetLayer);

    // Hidden objects.
    void HideSelection();
    void RevealSelection();
    void SelectSecondList();
    bool FindInSecondList(CEntity* entity, bool remove);
    bool IsHidden(const CEntity* entity) const;

    // Queries.
    CEntity* FindEntityById(int id) const;
    CEntity* FindLastEntityOfType(int type) const;
    void CollectMeasuredEntities();
    int GetLinearUnitIndex();
    double GetScaledPageHeight() const;
    // An image pixel position (y downwards) in page coordinates for the page's display rotation;
    // false when the page has no usable resolution or scale.
    bool ImageToPage(double x, double y, CVector3& point) const;

    // Drops every reference to an entity that is leaving the page.
    void ForgetEntity(const CEntity* entity);

    // Print area and banner, kept as markup of the "Printer Extents" layer: a Rectangle whose first
    // point list is the print clip and whose second is the paper outline, and a Text banner.
    void UpdatePrintArea(bool keepExisting);
    // The same with the scale a new print area is laid out at given instead of read from "Printer"/"Default
    // Scale": above 0 that scale, otherwise the page fitted to the printer.
    void UpdatePrintArea(bool keepExisting, double defaultScale);
    void FitPrintAreaToPage(bool resize);
    void LayOutBanner();

    // Files the page names outside the document: page images, overlay and attachment files, and the
    // documents its actions jump to.
    bool FindReferencedFile(bool strict) const;
    // Copies the page's files into the folder and makes the page refer to the copies by bare name;
    // returns the number of files copied.
    int CopyPageFiles(const CString& folder);
    // Fetches the overlay and attachment files of a document on a server; returns the failure count.
    int DownloadEntityFiles();

    // External coordinates (the page's two reference points).
    bool HasOrigin() const;
    int RegisterExternalCoordinates();
    bool DeviceToPage(int x, int y, double& X, double& Y);
    bool PageToDevice(double X, double Y, int& x, int& y);

    // Fields, in declared order.
    int formatWarningShown = 0;
    int storedRotation = -1;
    // The rotation code the converted page image file shows when a turn in the view already turned it;
    // -1 while it shows storedRotation.
    int fileRotation = -1;
    std::vector<CEntity*> measuredEntities;
    std::vector<CEntity*> hiddenEntities;
    std::vector<CEntity*> selection;
    CEntityBlock* hitBlock = nullptr;
    CPageNode* page;
    CString pageLabel;
    void* treeItem = nullptr;
    int flags = 0;
    int bookmarked = 0;
    int viewInfo[5] = {0xFFFF, 0, 0, 0, 0};
    int secondViewRecord[5] = {0xFFFF, 0, 0, 0, 0};
    int thirdViewRecord[5] = {0xFFFF, 0, 0, 0, 0};
    int printOrientation = -1;
    double printAreaWidth = -1;
    double printAreaHeight = -1;
    double printScale = -1;
    int scaleRecord[7] = {0, 0, 0, 1, 1, 0, 0};
    int reserved = 0;
    int unitIndex = -1;
    int smallestZoomIndex = 0;
    int largestZoomIndex = 0;
    std::uint8_t externalRegistered = 0;
    std::uint8_t reservedFlag = 0;
    int reserved2 = 0;
    std::uint8_t treeExpanded = 0;
    std::uint8_t dynamicHotspotsComputed = 0;
    std::vector<CDynamicHotspot> dynamicHotspots;
    std::deque<int> history;
    // Bits of the shown-in-mode word: 1 shown in normal display, 2 shown in preview.
    int shownModes = 0;
    // Marked by a plan-ordering document's bookmark list: the page is one of those ordered.
    int orderMarked = 0;
    // Unique for every page data ever made: undo records check it to tell a page from a later one
    // that happens to reuse the address.
    std::uint64_t serial;

    // Registers the points once; false when they give no usable scale. Once it gave true, the
    // conversions between page and device only read the page (several threads may use them).
    bool EnsureExternalRegistration();
};

// Expands the text macros of a banner for a page. The markup tools install the expander; without one
// the banner prints as it is stored.
using BannerMacroExpander = std::string (*)(const std::string& text, CPageNode* page);
void SetBannerMacroExpander(BannerMacroExpander expander);

// The application's data of one page image.
class CPageImageViewData : public CPageImageAttachment {
public:
    explicit CPageImageViewData(CPageImage* image);
    std::unique_ptr<CPageImageAttachment> Clone(CPageImage* newImage) const override;

    // The document found through image, page, model and owner now, never remembered.
    CTW2Doc1* GetDocument() const;
    void AttachImage(IMAGE_POINTER* record, bool applySecurity);

    IMAGE_POINTER* imagePointer = nullptr;
    CPageImage* pageImage;
    int securityFlags = 0;
};

std::unique_ptr<CPageAttachment> CreatePageViewData(CPageNode* page);
std::unique_ptr<CPageImageAttachment> CreatePageImageViewData(CPageImage* image);
// Registers both factories with the document library (the application does it once at start-up).
void RegisterPageDataFactories();

// The application's data of a page or page image; null for null, or when no factory made any.
CPageViewData* AppData(CPageNode* page);
const CPageViewData* GetPageViewData(const CPageNode* page);
CPageImageViewData* GetPageImageAppData(CPageImage* image);
