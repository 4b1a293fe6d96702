/*
 * Stores the page and zoom the user has moved to in a hotspot's action block, then takes the view
 * back. OnInitDialog records the starting page and visible rectangle, which SavePage compares with
 * and ReturnToStart restores. Saving and cancelling both end in Finish, which schedules the
 * dialog's deletion, so it has to be the last call.
 */
#include "view/DefineHotspotJumpZoomDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "model/document/TW2Doc1.h"
#include "model/document/UndoManager.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "view/TW2View1.h"

CDefineHotspotJumpZoomDlg::CDefineHotspotJumpZoomDlg(CTW2View1* view, CEntity* hotspot, bool edit)
    : CDialog(IDD, view), m_pView(view), m_pHotspot(hotspot), m_bEdit(edit) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
}

bool CDefineHotspotJumpZoomDlg::OnInitDialog() {
    setWindowTitle("Define Hotspot Jump and Zoom");
    auto* row = new QHBoxLayout(this);
    auto* save = new QPushButton("Save Page and Zoom", this);
    save->setDefault(true);
    row->addWidget(AddButton(IDOK, save));
    row->addWidget(AddButton(kSavePageOnly, new QPushButton("Save Page Only", this)));
    row->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
    OnCommand(kSavePageOnly, [this] {
        CTW2Doc1* doc = m_pView->GetDocument();
        SavePage(doc ? doc->GetCurrentPage() : nullptr, false);
    });
    // The start has to be recorded before the user can page away: it is the place to return to and
    // tells a zoom within the page from a jump.
    CTW2Doc1* doc = m_pView->GetDocument();
    m_pStartPage = doc ? doc->GetCurrentPage() : nullptr;
    m_startRect = m_pView->GetVisibleImageRect();
    adjustSize();
    // The position needs the final width, so adjustSize comes first; the window's right edge then
    // lines up with the view's.
    const QPoint topRight = m_pView->mapToGlobal(QPoint(m_pView->width(), 0));
    move(topRight.x() - width(), topRight.y());
    // The view keeps the keys, so that its paging and zoom commands work while this stays open.
    QTimer::singleShot(0, m_pView, [view = m_pView] { view->setFocus(); });
    return true;
}

void CDefineHotspotJumpZoomDlg::ReturnToStart() {
    CTW2Doc1* doc = m_pView->GetDocument();
    // The starting page is looked up in the document first, as it may have gone while the dialog
    // was open.
    if (!doc || !m_pStartPage || !doc->IsPageInDocument(m_pStartPage)) return;
    const CRect& r = m_startRect;
    if (doc->GetCurrentPage() != m_pStartPage) {
        // The rectangle is set as pending before the page changes. On the same page no change
        // follows, so the other branch zooms and repaints at once.
        doc->SetPendingZoomRect(r.left, r.top, r.Width(), r.Height());
        if (doc->m_pPageTree) {
            doc->UpdatePageInTree(m_pStartPage, TRUE);
        } else {
            doc->SetCurrentPage(m_pStartPage);
            doc->ShowPageInView(m_pStartPage);
        }
    } else {
        doc->ZoomToImageRect(r.left, r.top, r.Width(), r.Height());
        m_pView->UpdateVisibleArea();
        m_pView->Repaint();
    }
}

void CDefineHotspotJumpZoomDlg::SavePage(CPageNode* target, bool withZoom) {
    CTW2Doc1* doc = m_pView->GetDocument();
    auto* action = m_pHotspot ? dynamic_cast<CActionBlock*>(m_pHotspot->GetBlock(kActionBlock)) : nullptr;
    if (doc && action && target) {
        if (withZoom && target == m_pStartPage) {
            // The same page: a zoom within it, no jump.
            action->SetActionType(0);
            action->SetTargetPage(nullptr);
            action->SetActionValue(-1);
        } else {
            // Saving the page only on the starting page also comes here and stores a jump to that
            // same page.
            action->SetActionType(2);
            action->SetTargetPage(target);
        }
        if (withZoom) {
            // The rectangle has to be read before ReturnToStart moves the view. The second corner
            // holds a size, not a position: a view from (100, 50) to (900, 650) is stored as (100,
            // 50) and (800, 600).
            const CRect r = m_pView->GetVisibleImageRect();
            action->SetZoomFlag(true);
            CVector3 origin(r.left, r.top, 0);
            origin.z = action->GetProgramCommand() == 3 ? action->GetZoomCorner1().z : 0.0;
            action->SetZoomCorner1(origin);
            action->SetZoomCorner2(CVector3(r.Width(), r.Height(), -11.0));
        }
        doc->MarkModified(true);
        // The document's record of the last action is created on first use and then overwritten by
        // each save.
        if (!doc->m_pLastHotspotAction) doc->m_pLastHotspotAction = std::make_unique<CActionBlock>();
        doc->m_pLastHotspotAction->Assign(*action);
    }
    ReturnToStart();
    if (doc) doc->SetCurrentTool(0);
    if (withZoom) m_pView->RefreshZoom();
    Finish();
}

void CDefineHotspotJumpZoomDlg::DefineJumpToPage(CPageNode* page) {
    SavePage(page, false);
}

void CDefineHotspotJumpZoomDlg::OnOK() {
    CTW2Doc1* doc = m_pView->GetDocument();
    SavePage(doc ? doc->GetCurrentPage() : nullptr, true);
}

void CDefineHotspotJumpZoomDlg::OnCancel() {
    ReturnToStart();
    CTW2Doc1* doc = m_pView->GetDocument();
    if (!m_bEdit && m_pHotspot && doc) {
        // The hotspot's own creation leaves the undo list; page jumps recorded since stay.
        doc->GetUndoList().RemoveAddition(m_pHotspot);
        // The undo list and the view let go of the hotspot before it is deleted, and clearing the
        // pointer makes GetHotspot return null when Finish reports to the view.
        m_pView->ForgetEntity(m_pHotspot);
        m_pHotspot->Delete();
        m_pHotspot = nullptr;
        m_pView->Repaint();
    }
    if (doc) doc->SetCurrentTool(0);
    Finish();
}

// The result is IDOK after a cancel too. deleteLater leaves the object alive until control is back
// in the event loop, so the button handler that led here can still return through it.
void CDefineHotspotJumpZoomDlg::Finish() {
    m_pView->JumpZoomDialogClosed(this);
    EndDialog(IDOK);
    hide();
    m_pView->setFocus();
    deleteLater();
}
