/*
 * Lays page B's image over page A as a transient item, lets the user swap which of the two is
 * drawn on top, and takes the overlay away again on Done. OnInitDialog adds the overlay and starts
 * a timer that polls CloseIfPagesGone. Swap, Done and the timer check PagesPresent, directly or
 * through GetOverlay, before they use page A, because a page can leave the document while the
 * dialog is open. All closing paths end in Close, which does its work once.
 */
#include "markup/CompareDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageItem.h"
#include "model/library/PageNode.h"

CCompareDlg::CCompareDlg(CPageNode* pageA, CPageNode* pageB, CTW2Doc1* document, QWidget* parent)
    : CDialog(IDD, parent), m_pPageA(pageA), m_pPageB(pageB), m_pDocument(document) {
    // Pages can leave the document through any command (and undo); a cheap look at the page index
    // catches every way.
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, [this] { CloseIfPagesGone(); });
}

CCompareDlg::~CCompareDlg() = default;

bool CCompareDlg::PagesPresent() const {
    // A page counts as present while its index in the model is above 0. After Abandon the document
    // is null, so both pages count as gone.
    const CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    return model && m_pPageA && m_pPageB && model->GetPageIndex(m_pPageA) > 0 &&
           model->GetPageIndex(m_pPageB) > 0;
}

CPageImage* CCompareDlg::GetOverlay() const {
    // The order of the tests matters: page A is asked about the item only after PagesPresent has
    // found the page in the model.
    if (!m_pOverlay || m_bClosed || !PagesPresent() || m_pPageA->FindItemIndex(m_pOverlay) < 0)
        return nullptr;
    return m_pOverlay;
}

bool CCompareDlg::OnInitDialog() {
    setWindowTitle("Compare");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* titleA = new QLineEdit(this);
    auto* titleB = new QLineEdit(this);
    titleA->setReadOnly(true);
    titleB->setReadOnly(true);
    titleA->setMinimumWidth(260);
    RegisterControl(kTitleA, titleA);
    RegisterControl(kTitleB, titleB);
    grid->addWidget(new QLabel("Compare:", this), 0, 0);
    grid->addWidget(titleA, 0, 1);
    grid->addWidget(new QLabel("With:", this), 1, 0);
    grid->addWidget(titleB, 1, 1);
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(AddButton(kSwap, new QPushButton("Swap Foreground/Background", this)));
    auto* done = new QPushButton("Done", this);
    done->setDefault(true);
    row->addWidget(AddButton(IDCANCEL, done));
    layout->addLayout(row);
    OnCommand(kSwap, [this] { Swap(); });

    if (!PagesPresent()) {
        Close();
        return true;
    }
    titleA->setText(QString::fromStdString(m_pPageA->GetDisplayTitle(false)));
    titleB->setText(QString::fromStdString(m_pPageB->GetDisplayTitle(false)));
    // Last in the item list, so every stored item keeps its place.
    m_pOverlay = m_pPageA->AddImageItem(m_pPageB->GetImageFile(false), kOverlayColour, true, kTransientItem);
    if (CLayer* extents = m_pPageA->GetPrinterExtentsLayer()) extents->DeleteAllEntities();
    m_pDocument->ShowPageInView(m_pPageA);
    // Started last, so a dialog that closed above for want of a page never has a running timer.
    m_watch.start();
    return true;
}

void CCompareDlg::Swap() {
    CPageImage* overlay = GetOverlay();
    if (!overlay) {
        CloseIfPagesGone();
        return;
    }
    m_bSwapped = !m_bSwapped;
    // Only the kDrawnBelowItem bit changes; the overlay's other flags are kept.
    overlay->SetFlags(m_bSwapped ? (overlay->GetFlags() | kDrawnBelowItem)
                                 : (overlay->GetFlags() & ~kDrawnBelowItem));
    Repaint();
}

void CCompareDlg::Repaint() {
    if (m_pDocument && PagesPresent()) m_pDocument->ShowPageInView(m_pPageA);
}

void CCompareDlg::OnCancel() {
    if (CPageImage* overlay = GetOverlay()) {
        m_pPageA->RemoveItem(overlay);
        m_bSwapped = false;
        Repaint();
    }
    Close();
}

bool CCompareDlg::CloseIfPagesGone() {
    if (m_bClosed || PagesPresent()) return false;
    // When page A went, its overlay went with it (dropped as it was taken out); when only page B went,
    // page A loses the overlay here.
    const CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    if (model && m_pPageA && model->GetPageIndex(m_pPageA) > 0 && m_pPageA->FindItemIndex(m_pOverlay) >= 0) {
        m_pPageA->RemoveItem(m_pOverlay);
        m_pDocument->ShowPageInView(m_pPageA);
    }
    Close();
    return true;
}

void CCompareDlg::Abandon() {
    // Without a document, PagesPresent fails and Repaint does nothing, so no later call reaches
    // the model or the view.
    m_pDocument = nullptr;
    Close();
}

void CCompareDlg::Close() {
    if (m_bClosed) return;
    // Set before the base call, so that a nested call to Close returns at the test above.
    m_bClosed = true;
    m_pOverlay = nullptr;
    m_watch.stop();
    CDialog::OnCancel();
    // Deletion is deferred to the event loop, which lets the button handler or timer callback that
    // led here return first.
    deleteLater();
}
