/*
 * Lists the pages visited and goes back to them by click, key, or Back and Forward. m_history
 * holds the entries and the selected one; the rows are only a picture of it, rebuilt by Refill
 * after a change. Pages that are no longer in the document are dropped before entries are shown or
 * handed out. ShowEntry is the common path of navigation, and m_bShowing tells AddEntry that a
 * page comes from the history itself.
 */
#include "pages/TreeViewHistory.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "model/document/TW2Doc1.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"

CTreeViewHistory::CTreeViewHistory(CTW2Doc1* document, QWidget* parent)
    : QListWidget(parent), m_pDocument(document), m_history(GetProfileInt("History", "Max Pages", 6)) {
    setObjectName("History");
    setAccessibleName("History");
    setIconSize(QSize(16, 15));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

CString CTreeViewHistory::EntryText(CPageNode* page) {
    return page ? CString(page->GetDisplayTitle(true)) : CString();
}

// Runs backwards so that removing an entry does not shift those still to be checked. It must come
// before EntryText, which calls into the page. Without a document the history is emptied.
void CTreeViewHistory::DropPagesThatLeft() {
    for (int i = m_history.Count() - 1; i >= 0; --i)
        if (!m_pDocument || !m_pDocument->IsPageInDocument(m_history.At(i)))
            m_history.Forget(m_history.At(i));
}

void CTreeViewHistory::Refill() {
    DropPagesThatLeft();
    clear();
    for (int i = 0; i < m_history.Count(); ++i) {
        // Giving the list as parent appends the row, so row numbers equal history indexes.
        auto* row = new QListWidgetItem(QString::fromStdString(EntryText(m_history.At(i)).str()), this);
        QFont f = font();
        f.setBold(i == m_history.GetSelected());
        row->setFont(f);
    }
    if (m_history.GetSelected() >= 0)
        setCurrentRow(m_history.GetSelected());
    else
        setCurrentRow(-1);
}

void CTreeViewHistory::AddEntry(CPageNode* page) {
    // A page shown from the history keeps the entry it came from selected, so Back goes on from there.
    if (m_history.AddEntry(page, false, m_bShowing) || !m_bShowing) {
        // A page reached in another way leaves no entry selected.
        if (!m_bShowing) m_history.Select(-1);
        Refill();
    }
}

bool CTreeViewHistory::TakeLastEntry(CPageNode*& entry) {
    DropPagesThatLeft();
    const bool taken = m_history.TakeFirstEntry(entry);
    if (taken) Refill();
    return taken;
}

// Appends to titles without clearing it and returns how many were added: with n = 10 and four
// entries, 4.
int CTreeViewHistory::GetEntryTitles(std::vector<CString>& titles, int n) {
    DropPagesThatLeft();
    int added = 0;
    for (int i = 0; i < n && i < m_history.Count(); ++i, ++added)
        titles.push_back(EntryText(m_history.At(i)));
    return added;
}

void CTreeViewHistory::OnClearHistory() {
    m_history.Clear();
    Refill();
}

// n is an index into the rows as the user saw them. Had entry 1 been dropped, row 3 would now be
// index 2 and the wrong page would open, so a changed count only refreshes the list.
bool CTreeViewHistory::ShowEntry(int n) {
    const int count = m_history.Count();
    DropPagesThatLeft();
    if (m_history.Count() != count) {  // the rows the user chose from are no longer the list: show it anew
        Refill();
        return false;
    }
    CPageNode* page = m_history.At(n);
    if (!page) return false;
    m_history.Select(n);
    Refill();
    if (m_pDocument && m_pDocument->GetView()) {
        // Set only around this call, so that an AddEntry made during it keeps the selection just
        // set.
        m_bShowing = true;
        m_pDocument->UpdatePageInTree(page, TRUE);
        m_bShowing = false;
    }
    return true;
}

bool CTreeViewHistory::GoBack() {
    return ShowEntry(m_history.BackIndex());
}

bool CTreeViewHistory::GoForward() {
    return ShowEntry(m_history.ForwardIndex());
}

void CTreeViewHistory::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // Refill deletes the row items, so item must not be used after ShowEntry; its row number is
    // taken before the call.
    if (QListWidgetItem* item = itemAt(event->pos())) ShowEntry(row(item));
}

void CTreeViewHistory::keyPressEvent(QKeyEvent* event) {
    DropPagesThatLeft();
    const int n = m_history.Count();
    // -1 means no move, as for End in an empty history.
    int target = -1;
    switch (event->key()) {
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = n - 1;
            break;
        case Qt::Key_Up:
            target = m_history.GetSelected() > 0 ? m_history.GetSelected() - 1 : -1;
            break;
        case Qt::Key_Down:
            // With nothing selected the index is -1, so Down goes to entry 0; on the last entry it
            // stays.
            target = m_history.GetSelected() + 1 < n ? m_history.GetSelected() + 1 : -1;
            break;
        default:
            QListWidget::keyPressEvent(event);
            return;
    }
    if (target >= 0) ShowEntry(target);
}

void CTreeViewHistory::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("Clear History", this, [this] { OnClearHistory(); });
    menu.exec(event->globalPos());
}
