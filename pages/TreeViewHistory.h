#pragma once

// The "History" pane: the pages the user has left, newest first. A click, Up, Down, Home and End show the
// page of an entry; Go Back and Go Forward walk the list.

#include <QListWidget>

#include "model/document/DocumentHost.h"
#include "pages/PageHistory.h"

class CTW2Doc1;

class CTreeViewHistory : public QListWidget, public IHistoryPane {
    Q_OBJECT
public:
    explicit CTreeViewHistory(CTW2Doc1* document, QWidget* parent = nullptr);

    const CPageHistory& GetHistory() const { return m_history; }
    void OnClearHistory();
    bool GoBack();
    bool GoForward();
    // n entries from the newest; false when there are fewer.
    bool ShowEntry(int n);

    // --- IHistoryPane
    void Clear() override { OnClearHistory(); }
    void AddEntry(CPageNode* page) override;
    bool TakeLastEntry(CPageNode*& entry) override;
    int GetEntryTitles(std::vector<CString>& titles, int n) override;
    void GoToEntry(int n) override { ShowEntry(n); }
    void Forward() override { GoForward(); }
    void Back() override { GoBack(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Refill();
    // Drops the entries whose page is no longer in the document (removed, turned back into one page, cut,
    // retired, its undo purged): the list must never read, show or open a page that left. Only the
    // entries' addresses are compared, so a page already deleted is never read.
    void DropPagesThatLeft();
    static CString EntryText(CPageNode* page);

    CTW2Doc1* m_pDocument;
    CPageHistory m_history;
    bool m_bShowing = false;
};
