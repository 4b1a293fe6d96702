#pragma once

#include <QTimer>

#include "platform/ui/Dialog.h"

class CPageNode;
class CPageImage;
class CTW2Doc1;

// "Compare": page A shown with page B's image laid over it in red. The overlay is shown only: it is never
// written to the document nor listed with the page's own images, and Done takes exactly it away again.
// The dialog closes by itself when either page leaves the document, and deletes itself once closed.
class CCompareDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 937;
    enum : int { kTitleA = 1203, kTitleB = 1204, kSwap = 3 };
    static constexpr int kOverlayColour = 255;  // red

    CCompareDlg(CPageNode* pageA, CPageNode* pageB, CTW2Doc1* document, QWidget* parent = nullptr);
    ~CCompareDlg() override;

    CPageNode* GetPageA() const { return m_pPageA; }
    CPageNode* GetPageB() const { return m_pPageB; }
    // Null once the overlay is gone from page A.
    CPageImage* GetOverlay() const;
    bool IsSwapped() const { return m_bSwapped; }

    // Closes at once when page A or B is no longer in the document; true when it did.
    bool CloseIfPagesGone();
    // Closes without touching the pages: their document is going.
    void Abandon();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    bool PagesPresent() const;
    void Swap();
    void Repaint();
    void Close();

    CPageNode* m_pPageA;
    CPageNode* m_pPageB;
    CTW2Doc1* m_pDocument;
    CPageImage* m_pOverlay = nullptr;  // compared by identity only: the page may have dropped it
    bool m_bSwapped = false;
    bool m_bClosed = false;
    QTimer m_watch;
};
