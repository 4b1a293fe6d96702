// The hotspot dialogs of the page view: colour and size, the action, and the jump and zoom window.
#include <QPointer>

#include "markup/HotspotActionDlg.h"
#include "markup/HotspotColorDlg.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/UndoManager.h"
#include "model/library/Entity.h"
#include "view/DefineHotspotJumpZoomDlg.h"
#include "view/TW2View1.h"

namespace {

// Lets the user change a hotspot's colour, size and action, and define the page it jumps to. The
// colour dialog works on the selection's first entity, the action dialog on the hotspot it is
// given; each can ask for the other, which then runs nested inside the first one's handler. The
// jump and zoom window is modeless: the view holds its pointer from creation until the window
// reports that it closed, and meanwhile hands it the pages offered as jump targets.
CEntity* SelectedHotspot(CPageViewData* data) {
    CEntity* e = data && data->GetSelectionCount() > 0 ? data->GetSelectedEntity(0) : nullptr;
    return e && IsHotspotType(e->GetType()) ? e : nullptr;
}

// The dialog's boxes in the form the view applies: a round hotspot's one size is its diameter.
CTW2View1::HotspotChoice ChoiceOf(const CHotspotColorDlg& dlg, bool round) {
    CTW2View1::HotspotChoice c;
    c.color = dlg.m_nColorChoice;
    // One size box serves a round hotspot, so the width and height of the choice keep their
    // defaults here.
    if (round) {
        c.fixedDiameter = dlg.m_bFixed1;
        c.diameter = dlg.m_strSize1;
    } else {
        c.fixedWidth = dlg.m_bFixed1;
        c.width = dlg.m_strSize1;
        c.fixedHeight = dlg.m_bFixed2;
        c.height = dlg.m_strSize2;
    }
    return c;
}

}  // namespace

// The widget's own size stands in while no canvas size is set. A rotated page swaps or mirrors the
// corners, so all four are mapped and the smallest and largest values taken; two opposite corners
// used as they come could put left beyond right.
CRect CTW2View1::GetVisibleImageRect() {
    const CPoint off = PositiveOffsets();
    const int w = m_nCanvasWidth > 0 ? m_nCanvasWidth : width();
    const int h = m_nCanvasHeight > 0 ? m_nCanvasHeight : height();
    // The corners in image pixels, whatever the page's rotation.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const CPoint& c : {CPoint(off.x, off.y), CPoint(off.x + w, off.y), CPoint(off.x, off.y + h),
                            CPoint(off.x + w, off.y + h)}) {
        const CPoint p = WindowToImage(c);
        left = std::min(left, p.x), top = std::min(top, p.y);
        right = std::max(right, p.x), bottom = std::max(bottom, p.y);
    }
    return CRect(left, top, right, bottom);
}

// Call this before an entity is deleted, as DefineHotspotAction does, or the page data and the
// remembered entity would go on pointing at it.
void CTW2View1::ForgetEntity(CEntity* entity) {
    if (CPageViewData* data = CurrentData()) data->ForgetEntity(entity);
    if (m_pRememberedEntity == entity) ForgetRememberedEntity();
}

bool CTW2View1::IsHotspotJumpDefinitionOpen() const {
    return m_pJumpZoomDlg != nullptr;
}

// False tells the caller that no jump window took the page.
bool CTW2View1::DefineHotspotJumpToPage(CPageNode* page) {
    if (!m_pJumpZoomDlg || !page) return false;
    m_pJumpZoomDlg->DefineJumpToPage(page);
    return true;
}

void CTW2View1::JumpZoomDialogClosed(CDefineHotspotJumpZoomDlg* dlg) {
    // A window that is not the one held leaves the pointer alone.
    if (m_pJumpZoomDlg == dlg) m_pJumpZoomDlg = nullptr;
}

void CTW2View1::EditHotspotColor() {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    CEntity* hotspot = SelectedHotspot(data);
    if (!doc) return;
    const int tool = doc->GetCurrentTool();
    CHotspotColorDlg dlg(hotspot, this);
    // A hotspot chosen with the select tool is edited as with the edit tool.
    dlg.m_nMode = hotspot && (tool == 20 || tool == 29) ? 29 : tool;
    if (dlg.DoModal() != IDOK) {
        setFocus();
        return;
    }
    doc->MarkModified(true);
    if (hotspot && dlg.m_nMode == 29) {
        // Other pages follow only when the hotspot itself took the choice and m_nApplyTo is above
        // 0.
        if (ApplyHotspotChoice(hotspot, ChoiceOf(dlg, hotspot->GetType() == kRoundHotspot)) &&
            dlg.m_nApplyTo > 0)
            doc->ApplyEntityAttributesToPages(hotspot, doc->GetCurrentPage(), dlg.m_nApplyTo);
        DrawEntity(hotspot, -1);
    }
    update();
    if (dlg.m_bChangeAction) OnDefineHotspotAction();
    setFocus();
}

void CTW2View1::OnSetHotspotAttributes() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    CHotspotColorDlg dlg(nullptr, this);
    dlg.m_nMode = doc->GetCurrentTool();
    if (dlg.DoModal() == IDOK) {
        // Tool 11 gives the one-size form, a diameter. The pen is then loaded again so that the
        // view works with the stored choice.
        StoreHotspotAttributes(ChoiceOf(dlg, dlg.m_nMode == 11));
        LoadHotspotColor();
    }
    setFocus();
}

void CTW2View1::OnDefineHotspotAction() {
    if (CEntity* hotspot = SelectedHotspot(CurrentData())) DefineHotspotAction(hotspot, true);
    setFocus();
}

void CTW2View1::DefineHotspotAction(CEntity* hotspot, bool edit) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !hotspot) return;
    CDefineHotspotActionDlg dlg(doc, hotspot, this);
    dlg.m_bEdit = edit;
    if (dlg.DoModal() != IDOK) {
        if (!edit) {
            // Cancel takes the new hotspot back, with its own creation in the undo list.
            doc->GetUndoList().RemoveAddition(hotspot);
            ForgetEntity(hotspot);
            hotspot->Delete();
            update();
        }
        setFocus();
        return;
    }
    if (dlg.m_bChangeSizeColor) {
        EditHotspotColor();
        return;
    }
    // No second window opens while one is held. Tool 0 is the navigation tool, with which the user
    // can go to the page wanted.
    if (dlg.m_bDefineJump && !m_pJumpZoomDlg) {
        auto* jump = new CDefineHotspotJumpZoomDlg(this, hotspot, edit);
        m_pJumpZoomDlg = jump;
        jump->CreateModeless();
        doc->SetCurrentTool(0);
    }
    update();
    setFocus();
}
