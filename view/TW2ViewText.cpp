// Texts and labeled hotspots of the view: the one-line and full text dialogs while placing, editing a text,
// and the text attributes of a layer.
#include <QGuiApplication>
#include <QScreen>

#include "markup/EnterTextDlg.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/document/UndoManager.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

// Runs the text dialogs against live page entities. A new text or labeled hotspot is created
// before its dialog opens, so the dialog works on the real entity, and a cancelled or empty one
// has to be taken back afterwards. An existing text is edited in the same full dialog, and for
// layer attributes that dialog gets a layer instead of an entity. The host class is the dialogs'
// way back to the view for coordinates, scale, redraws and the tool cursor; it holds a bare view
// pointer and lives on the caller's stack during the modal call.
class CViewTextEntryHost : public CTextEntryHost {
public:
    explicit CViewTextEntryHost(CTW2View1* view) : m_view(view) {}
    CVector3 WindowToPage(int x, int y) override { return m_view->WindowToPage(x, y); }
    double OutputScale() override { return m_view->GetOutputScale(1); }
    // Lays the text out again before touching its border. Only plain texts have the border
    // updated; shapes 5 to 7 are passed on, and any other value goes in as 0 with the two flags
    // swapped.
    void ShowTextChange(CEntity* entity, int shape) override {
        m_view->update();
        m_view->LayOutText(entity);
        if (entity->GetType() == kText) {
            CDrawHost& host = m_view->GetDrawHost();
            const double fluff = m_view->m_settings.cloudFluffRadius;
            if (shape >= 5 && shape <= 7)
                UpdateEntityBorder(entity, fluff, host, true, false, shape);
            else
                UpdateEntityBorder(entity, fluff, host, false, true, 0);
        }
        m_view->update();
    }
    // SaveTextSizeDefaults takes no arguments, so the size travels through m_placementBox; the
    // box's former position is lost.
    void SaveDefaultTextSize(int width, int height) override {
        m_view->m_placementBox = CRect(0, 0, width, height);
        m_view->SaveTextSizeDefaults();
    }
    QRect ViewScreenRect() override { return QRect(m_view->mapToGlobal(QPoint(0, 0)), m_view->size()); }
    void ReapplyToolCursor() override {
        CTW2Doc1* doc = m_view->GetDocument();
        // With no document the tool is -1, which matches neither test below, so doc is not
        // dereferenced when null.
        const int tool = doc ? doc->GetCurrentTool() : -1;
        if (tool == 24 || tool == 6) doc->ApplyToolCursor(tool);
    }

private:
    CTW2View1* m_view;
};

namespace {

bool IsYes(const CString& s) {
    return s.CompareNoCase("YES") == 0;
}

// A text that the view took back: off the page and out of the undo history.
void TakeBack(CTW2View1* view, CTW2Doc1* doc, CEntity* entity) {
    // The undo list and the view let go of the entity while the pointer is still good; Delete
    // comes after both.
    doc->GetUndoList().RemoveAddition(entity);
    view->ForgetEntity(entity);
    entity->Delete();
    view->update();
}

}  // namespace

void CTW2View1::PlaceTextEntity(int x, int y) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return;
    const bool labeled = doc->GetCurrentTool() == 6;
    CLayer* layer = labeled ? page->GetHotspotsLayer() : GetTargetLayer(page);
    if (!layer) return;
    CLayer* active = page->GetActiveLayer();
    // Null unless the active layer imposes its attributes; each look below then comes from that
    // layer or from the saved settings.
    CLayer* own = active && active->GetFlagAttribute(kAttrUseLayerAttributes) ? active : nullptr;
    // One group makes the entity and its blocks a single undo step.
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(labeled ? kLabeledHotspot : kText, layer);
    auto* text = static_cast<CTextBlock*>(entity->NewBlock(kTextBlock));
    if (labeled) entity->NewBlock(kActionBlock);
    doc->EndUndoGroup();
    text->SetBoxFlag(labeled);
    text->SetForegroundColor(own ? own->GetColorAttribute(kAttrTextColor)
                                 : GetProfileInt("MarkUp Tools", "Text Foreground Color", 0));
    // A labeled hotspot always starts as a grey button, whatever the layer's texts are.
    text->SetBackgroundColor(
        labeled ? GetProfileInt("MarkUp Tools", "LabeledHS Background Color", int(0x80BFBFBFu))
        : own   ? own->GetColorAttribute(kAttrTextBackground)
                : GetProfileInt("MarkUp Tools", "Text Background Color", 0x40FFFFFF));
    text->SetJustification(own ? own->GetStyleAttribute(kAttrJustification)
                               : GetProfileInt("MarkUp Tools", "Justification", 1));
    text->SetAnchor(WindowToPage(x, y));

    CViewTextEntryHost host(this);
    bool full = IsYes(GetProfileString("MarkUp Tools", "Text Full Open", "YES"));
    int result = IDCANCEL;
    CString typed;
    // The two dialogs can hand over to each other without losing the entity: More in the one-line
    // dialog opens the full one, and Action in the full one returns a plain text to the one-line
    // dialog. Any other result ends the loop.
    for (;;) {
        if (!full) {
            CEnterTextLineDlg line(this);
            line.m_point = CPoint(x, y), line.m_pEntity = entity, line.m_pText = text, line.m_pHost = &host;
            result = line.DoModal();
            typed = line.m_strText;
            if (result != CEnterTextLineDlg::kResultMore) break;
            full = true;
            continue;
        }
        CEnterTextDlg dlg(this);
        dlg.m_pEntity = entity, dlg.m_pText = text, dlg.m_pHost = &host;
        dlg.m_pActiveLayer = active;
        dlg.m_point = CPoint(x, y);
        dlg.m_bLabeledHotspot = labeled;
        // The dialog's own choice is hidden: it keeps what the setting says.
        dlg.m_bOpenFirst = IsYes(GetProfileString("MarkUp Tools", "Text Full Open", "YES"));
        result = dlg.DoModal();
        typed = CString(text->GetText().c_str());
        WriteProfileString("MarkUp Tools", "Text Full Open", dlg.m_bOpenFirst ? "YES" : "NO");
        // A labeled hotspot's Action button keeps the text and look chosen and goes on to its action.
        if (result == CEnterTextDlg::kResultAction && labeled) break;
        if (result != CEnterTextDlg::kResultAction) break;
        full = false;
    }
    const bool actionChosen = result == CEnterTextDlg::kResultAction && labeled;
    if (actionChosen) result = IDOK;
    // OK with nothing typed counts as a cancel, so no empty text stays on the page.
    if (result != IDOK || text->GetText().empty()) {
        TakeBack(this, doc, entity);
        setFocus();
        return;
    }
    doc->MarkModified(true);
    update();
    // The Action button goes on to the action even when the setting is NO; after a plain OK the
    // setting decides.
    if (labeled && (actionChosen || IsYes(GetProfileString("Hotspot", "Auto Define Action", "YES"))))
        DefineHotspotAction(entity, false);
    setFocus();
}

void CTW2View1::EditTextEntity(CEntity* entity) {
    CTW2Doc1* doc = GetDocument();
    auto* text = entity ? dynamic_cast<CTextBlock*>(entity->GetBlock(kTextBlock)) : nullptr;
    if (!doc || !text) return;
    CViewTextEntryHost host(this);
    CEnterTextDlg dlg(this);
    dlg.m_pEntity = entity, dlg.m_pText = text, dlg.m_pHost = &host;
    dlg.m_bEdit = true;
    dlg.m_bLabeledHotspot = entity->GetType() == kLabeledHotspot;
    dlg.m_bOnPrinterExtents = entity->GetLayer() && entity->GetLayer()->IsPrinterExtents();
    // A negative character height marks a text sized for the display: TextFontHeight then leaves
    // the output scale out.
    dlg.m_bScreenRelative = text->GetCharHeight() < 0;
    const CPoint at = PageToWindow(text->GetAnchor());
    dlg.m_point = at;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        doc->MarkModified(true);
        // With 0 or less the change stays with this one text.
        if (dlg.m_nApplyTo > 0)
            doc->ApplyEntityAttributesToPages(entity, doc->GetCurrentPage(), dlg.m_nApplyTo);
    } else if (result == CEnterTextDlg::kResultAction) {
        DefineHotspotAction(entity, true);
    }
    update();
    setFocus();
}

void CTW2View1::EditLayerTextAttributes() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CLayer* layer = page ? page->GetActiveLayer() : nullptr;
    // Without an active layer, the one that new plain texts would go to is edited.
    if (!layer && page) layer = GetTargetLayer(page);
    if (!layer) return;
    CViewTextEntryHost host(this);
    CEnterTextDlg dlg(this);
    dlg.m_pLayer = layer, dlg.m_pHost = &host;
    dlg.m_bReadOnly = true;
    if (dlg.DoModal() == IDOK) doc->MarkModified(true);
    setFocus();
}
