#pragma once

// "Slide Show": the pages of the document one after the other at a fixed pause, all pages in document
// order or the pages selected in the Document Explorer, once or round and round.

#include <vector>

#include "model/library/PageIterator.h"
#include "platform/ui/Dialog.h"

class QTimer;
class CTW2Doc1;
class CPageNode;

class CSlideShowDlg : public CDialog {
    Q_OBJECT
public:
    enum {
        IDD = 843,
        kAllPages = 1520,
        kSelectedPages = 1521,
        kOneCycle = 1890,
        kSpin = 1522,
        kPause = 1523,
        kRun = 1524,
        kStop = 1525,
        kNext = 1527,
    };
    // The selected pages are taken as the Document Explorer has them when the show is opened.
    CSlideShowDlg(CTW2Doc1* document, std::vector<CPageNode*> selected, QWidget* parent = nullptr);

    bool IsRunning() const { return m_bRunning; }
    // The pause in seconds as the box holds it.
    double GetPause() const;
    QTimer* GetTimer() const { return m_pTimer; }

    void OnRun();
    void OnStop();
    void OnNext();
    // One tick of the show's timer.
    void OnTimer();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    // One step; false when the cycle ended (the show then stops).
    bool Step(bool oneCycleRule);
    void ReadControls();
    void OnPauseEdited();
    void OnSpin(int steps);
    void RestartTimerIfRunning();

    CTW2Doc1* m_pDocument;
    std::vector<CPageNode*> m_selected;
    size_t m_nextSelected = 0;
    CPageIterator m_pages;
    QTimer* m_pTimer = nullptr;
    int m_nCycle = 0;  // 0 all pages, 1 selected pages
    bool m_bOneCycle = false;
    bool m_bRunning = false;
    bool m_bAdvanced = false;
    bool m_bInitialised = false;
    bool m_bRewriting = false;
};
