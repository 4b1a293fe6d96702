/*
 * Works out which content a save in the XML or line format would leave out, and puts it into
 * words. The pages of the model are walked one by one, a function for the chosen format judges
 * their items, and a shared tally counts the losses by name. The rules restate what the writers
 * do, so a change to a writer needs the matching change here. The model itself is not altered.
 */
#include "formats/FormatKeeps.h"

#include <algorithm>

#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageItem.h"
#include "model/library/PageNode.h"

namespace {

// The singular doubles as the key under which Tally counts, so two types given the same singular
// would share one count.
struct KindName {
    int type;
    const char* singular;
    const char* plural;
};

constexpr KindName kEntityNames[] = {
    {kLine, "line", "lines"},
    {kPolyline, "polyline", "polylines"},
    {kArc, "arc", "arcs"},
    {kText, "text", "texts"},
    {kPoint, "point", "points"},
    {kSymbol, "counting symbol", "counting symbols"},
    {kNote, "note", "notes"},
    {kNoteReply, "note reply", "note replies"},
    {kRectangle, "rectangle", "rectangles"},
    {kRectangularHotspot, "rectangular hotspot", "rectangular hotspots"},
    {kRoundHotspot, "round hotspot", "round hotspots"},
    {kLabeledHotspot, "labeled hotspot", "labeled hotspots"},
    {kPolylineHotspot, "polyline hotspot", "polyline hotspots"},
    {kImageOverlay, "image overlay", "image overlays"},
    {kSketch, "sketch", "sketches"},
    {kHighlight, "highlight", "highlights"},
    {kAttachment, "attachment", "attachments"},
    {kArrow, "arrow", "arrows"},
};

// A plain list instead of a map, so the losses come out in the order in which they were first met.
class Tally {
public:
    void Add(const char* singular, const char* plural) {
        auto it = std::find_if(m_losses.begin(), m_losses.end(),
                               [&](const CFormatLoss& l) { return l.singular == singular; });
        if (it == m_losses.end()) {
            m_losses.push_back({singular, plural, 1});
        } else {
            ++it->count;
        }
    }
    void AddEntity(int type) {
        for (const KindName& k : kEntityNames)
            if (k.type == type) return Add(k.singular, k.plural);
        // A type without a table entry is still counted, under a general name, so it does not
        // vanish from the report.
        Add("markup item", "markup items");
    }
    // Moves the list out, so call it once, after the last Add.
    std::vector<CFormatLoss> Take() { return std::move(m_losses); }

private:
    std::vector<CFormatLoss> m_losses;
};

// The ZEMML writer has elements for these markup types only, and keeps only hotspots on the Hotspots
// layer.
bool ZemmlKeepsMarkup(int type) {
    switch (type) {
        case kLine:
        case kPolyline:
        case kArc:
        case kText:
        case kPoint:
        case kSymbol:
        case kRectangle:
        case kImageOverlay:
        case kSketch:
            return true;
        default:
            // Any type not listed above is kept only if it is a hotspot, so a new markup type
            // counts as lost until it is added here.
            return IsHotspotType(type);
    }
}

void ZemmlDrops(const CPageNode& page, Tally& tally) {
    const CLayer* hotspots = page.GetHotspotsLayer();
    for (const auto& item : page.GetItems()) {
        if (item->GetKind() != kLayerItem) continue;
        const auto& layer = static_cast<const CLayer&>(*item);
        for (const auto& e : layer.GetEntities()) {
            // An entity marked as not saved is no loss of this format in particular.
            if (e->IsNotSaved()) continue;
            const int type = e->GetType();
            // The layer decides too: a line is kept on an ordinary layer, but on the Hotspots
            // layer only hotspot types are.
            const bool kept = &layer == hotspots ? IsHotspotType(type) : ZemmlKeepsMarkup(type);
            if (!kept) tally.AddEntity(type);
        }
    }
}

// The line format writes the page list, the calibration, the display colours, the image overlays of the
// user layers and the rectangular, round and labeled hotspots of the Hotspots layer; its markup file
// (".twa") is only read.
void LineFormatDrops(const CPageNode& page, Tally& tally) {
    if (page.IsFolderLike() && !page.GetImageFile(false).empty() && !page.IsExternalDocument())
        tally.Add("folder image", "folder images");
    const CLayer* hotspots = page.GetHotspotsLayer();
    int position = 0;
    for (const auto& item : page.GetItems()) {
        // Counts items of every kind, so it must advance before any of the continues below.
        const int at = position++;
        if (item->GetKind() == kPageImageItem) {
            // Page images at index 0 and 1 are not counted as lost; one at index 2 or later is a
            // colour layer.
            if (at > 1) tally.Add("colour layer", "colour layers");
            continue;
        }
        if (item->GetKind() != kLayerItem) continue;
        const auto& layer = static_cast<const CLayer&>(*item);
        for (const auto& e : layer.GetEntities()) {
            if (e->IsNotSaved()) continue;
            const int type = e->GetType();
            // Off the Hotspots layer only image overlays survive, and only from index 2 on: an
            // overlay in a layer at index 1 is counted as lost, the same overlay at index 2 is
            // not.
            const bool kept = &layer == hotspots ? type == kRectangularHotspot || type == kRoundHotspot ||
                                                       type == kLabeledHotspot
                                                 : type == kImageOverlay && at >= 2;
            if (!kept) tally.AddEntity(type);
        }
    }
    // Counts passwords, not pages: two pages with three passwords each give 6.
    for (int i = 0; i < page.GetPasswordCount(); ++i) tally.Add("page password", "page passwords");
}

}  // namespace

// An empty result means either that no loss was found or that the type is not one of those
// examined here.
std::vector<CFormatLoss> ContentTheFormatDrops(const CDocumentModel& model, int type) {
    const bool zemml = type == DOC_TYPE_ZEMML;
    const bool line = type == DOC_TYPE_TWDOC || type == DOC_TYPE_TWENC;
    if (!zemml && !line) return {};
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    Tally tally;
    for (const CPageNode* page : pages) {
        if (zemml)
            ZemmlDrops(*page, tally);
        else
            LineFormatDrops(*page, tally);
    }
    return tally.Take();
}

std::string DescribeLosses(const std::vector<CFormatLoss>& losses) {
    std::string text;
    for (std::size_t i = 0; i < losses.size(); ++i) {
        // The last entry is joined with "and", earlier ones with commas: "2 arcs, 1 note and 3
        // texts". An empty list gives an empty text.
        if (i > 0) text += i + 1 == losses.size() ? " and " : ", ";
        text += std::to_string(losses[i].count) + " " +
                (losses[i].count == 1 ? losses[i].singular : losses[i].plural);
    }
    return text;
}

std::string FormatDisplayName(int type) {
    switch (type) {
        case DOC_TYPE_ZEMML:
            return "XML format for ZemAuthor (*.xml)";
        case DOC_TYPE_TWDOC:
        case DOC_TYPE_TWENC:
            return "Formatted for Tarnwell (*.twd)";
        // Types without a name of their own, unknown numbers included, get the general one instead
        // of an error.
        default:
            return "Zembrix document";
    }
}
