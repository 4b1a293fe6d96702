// Copy, cut and paste of the selected markup through the program's own clipboard.
#include "view/TW2ViewClipboard.h"

#include "imaging/storage/ImageRecord.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/UiService.h"
#include "view/TW2View1.h"

namespace {

// Copies the selected entities into a process-wide list and makes new entities from that list on
// the current page. Copying clones the selection, notes the source page's serial, image size and
// layer names, and turns the clones back to the unrotated page. Pasting creates entities through
// the current document, turns them to that page's rotation and selects them. Both reach the list
// through GetAnnotationClipboard(), which prefers the instance registered in this pointer.
// Clipboard entities hold no layer, so a paste has to choose one for each.
CAnnotationClipboard* g_pApplicationClipboard = nullptr;

constexpr UINT kEditDelete = 33981;

// Gives 0 by 0 when there is no page data or no image; a paste then computes a zero offset.
void ImageSize(CPageViewData* data, int& width, int& height) {
    const IMAGE_POINTER* image = data ? data->GetImagePointer() : nullptr;
    width = image ? image->width : 0;
    height = image ? image->line_count : 0;
}

}  // namespace

// The newest application clipboard takes the registration over from an earlier one.
CAnnotationClipboard::CAnnotationClipboard(Owner) : m_bApplication(true) {
    g_pApplicationClipboard = this;
}

CAnnotationClipboard::~CAnnotationClipboard() {
    // Unregisters only itself: if a later application clipboard has taken the place, that one
    // stays registered.
    if (m_bApplication && g_pApplicationClipboard == this) g_pApplicationClipboard = nullptr;
}

// Ignores a null entity, so the items can be used without a null check. A caller that needs the
// layer's name must put it in the source, since the entity's link to the layer is dropped here.
void CAnnotationClipboard::Add(std::unique_ptr<CEntity> entity, CClipboardSource source) {
    if (!entity) return;
    entity->SetLayer(nullptr);
    m_items.push_back(Item{std::move(entity), std::move(source)});
}

void CAnnotationClipboard::RotateEntities(double cosine, double sine) {
    for (Item& item : m_items) item.entity->RotateBy(cosine, sine);
}

CAnnotationClipboard& GetAnnotationClipboard() {
    // Built on the first call and kept until the process ends. Its items are not carried over when
    // an application clipboard registers later.
    static CAnnotationClipboard own;
    return g_pApplicationClipboard ? *g_pApplicationClipboard : own;
}

void CTW2View1::RegisterClipboardCommands() {
    OnCommand(34230, [this] { OnCopyAnnotations(); });
    OnCommand(34231, [this] { OnCutAnnotations(); });
    OnCommand(34232, [this] { OnPasteAnnotations(); });
    OnCommand(34246, [this] { OnPasteToOriginalLayer(); });
}

// Returns false, with the earlier clipboard contents untouched, when there is no page or nothing
// is selected; the clear comes after those checks.
bool CTW2View1::CopySelectionToClipboard() {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page || !data || data->GetSelectionCount() == 0) return false;
    CAnnotationClipboard& clipboard = GetAnnotationClipboard();
    clipboard.Clear();
    CClipboardSource source;
    source.pageSerial = data->serial;
    ImageSize(data, source.imageWidth, source.imageHeight);
    for (CEntity* selected : data->selection) {
        auto copy = std::make_unique<CEntity>(*selected);
        CClipboardSource from = source;
        // Read from the selected entity because Add() takes the copy off its layer. An entity
        // without a layer leaves the name empty.
        if (CLayer* layer = selected->GetLayer()) from.layerName = CString(layer->GetName());
        clipboard.Add(std::move(copy), from);
    }
    // Kept as the page lies unturned, so a paste on a page shown at another rotation turns them to it.
    switch (data->GetRotation()) {
        // These turns are the inverse of the ones in PasteClipboard() and must change together
        // with them. Copied at rotation 1, an entity turns by cosine 0, sine -1; pasted at
        // rotation 3 it turns by the same again, half a turn in all.
        case 1:
            clipboard.RotateEntities(0, -1);
            break;
        case 2:
            clipboard.RotateEntities(-1, 0);
            break;
        case 3:
            clipboard.RotateEntities(0, 1);
            break;
        default:
            break;
    }
    return !clipboard.empty();
}

// Pastes onto the page's target layer, or with sourceLayer onto the layer each entity was copied
// from, found by name.
void CTW2View1::PasteClipboard(bool sourceLayer) {
    CAnnotationClipboard& clipboard = GetAnnotationClipboard();
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (clipboard.empty() || !page || !data) return;
    const int rotation = data->GetRotation();
    // Deselects first, because the pasted entities are gathered in the selection and the offset at
    // the end moves the whole selection.
    OnSelectNone();
    int width = 0, height = 0;
    ImageSize(data, width, height);
    const double resolution = page->GetImageResolution() > 0 ? page->GetImageResolution() : 1.0;
    // Two percent of the image's size in page units: 3400 pixels at a resolution of 200 give 17
    // units and a shift of 0.34. It keeps copies pasted on their own page from covering the
    // originals.
    const CVector3 offset{width / resolution * 0.02, -(height / resolution * 0.02), 0};
    doc->BeginUndoGroup();
    bool onOrigin = false;
    bool first = true;
    for (const CAnnotationClipboard::Item& item : clipboard.Items()) {
        const bool fromHere = item.source.pageSerial == data->serial;
        if (fromHere) onOrigin = true;
        // Asked for the first item at most, before anything is created, so a refusal leaves no
        // half-finished paste. A source 5000 pixels wide asks on a page narrower than 2500, but
        // not at 2500.
        if (first && !fromHere &&
            (item.source.imageWidth / 2 > width || height < item.source.imageHeight / 2) &&
            CUiService::Instance().MessageBox(
                "You are pasting annotations onto a page that is substantially\r\n"
                "smaller than the page from which they were copied!\r\n\r\n"
                "It is possible the pasted annotations will be\r\n"
                "placed off the visible portion of the page.\r\n\r\n"
                "Do you want to continue?",
                MB_YESNO | MB_ICONQUESTION) != IDYES) {
            // The group is already open, so this early return has to close it too.
            doc->EndUndoGroup();
            return;
        }
        first = false;
        CLayer* layer = nullptr;
        if (!sourceLayer) {
            layer = GetTargetLayer(page);
        } else {
            const std::string name = item.source.layerName.str();
            layer = page->FindLayerByName(name);
            // A named layer the page lacks is created and shown in the layer list. An empty name
            // creates nothing and falls back to the target layer below.
            if (!layer && !name.empty()) {
                layer = page->AddLayer(name, true, 0);
                if (ILayerListPane* list = doc->GetLayerListView()) list->InsertLayerItem(layer);
            }
            if (!layer) layer = GetTargetLayer(page);
        }
        if (!layer) continue;
        CEntity* pasted = doc->NewEntity(item.entity->GetType(), layer);
        if (!pasted) continue;
        pasted->CopyFrom(*item.entity);
        // Set after CopyFrom(), so the entity ends on the chosen layer whatever the copy brought
        // over; the clipboard's entity has none.
        pasted->SetLayer(layer);
        page->SetActiveLayer(layer);
        switch (rotation) {
            case 1:
                pasted->RotateBy(0, 1);
                break;
            case 2:
                pasted->RotateBy(-1, 0);
                break;
            case 3:
                pasted->RotateBy(0, -1);
                break;
            default:
                break;
        }
        data->AddToSelection(pasted);
    }
    doc->EndUndoGroup();
    // Done once for the whole selection, and only if an item came from this very page. On another
    // page the markup keeps its coordinates.
    if (onOrigin) data->MoveSelection(offset.x, offset.y, offset.z);
    doc->MarkModified(true);
    doc->ShowSelectionCount();
    update();
    UpdateInfoWindow();
}

void CTW2View1::OnCopyAnnotations() {
    CopySelectionToClipboard();
}

void CTW2View1::OnCutAnnotations() {
    // The copy must come before the delete command, since it clones the live selection.
    CopySelectionToClipboard();
    OnCmdMsg(kEditDelete, nullptr);
}

void CTW2View1::OnPasteAnnotations() {
    PasteClipboard(false);
}

void CTW2View1::OnPasteToOriginalLayer() {
    PasteClipboard(true);
}
