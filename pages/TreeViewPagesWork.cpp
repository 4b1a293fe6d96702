// Working in the Document Explorer: the keys, drag and drop, level moves, renaming in place, the context
// menu with its enabling rules, and expanding and collapsing.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/PageTreeMoves.h"
#include "pages/SelectQueryDlg.h"
#include "pages/SlideShowDlg.h"
#include "pages/TreeViewPages.h"
#include "pages/UserSort.h"
#include "pages/UserSortDlg.h"
#include "platform/base/Profile.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/UiService.h"

namespace {

// These ids tie the menu to its code: FillMenu stores each id in its action, the action passes it
// to OnCommand, and IsCommandEnabled and CommandText look up state and label by it. Ids of entries
// read from the menu resource must equal the ids there. A value changed here alone would leave its
// entry without its case, and IsCommandEnabled would fall to its default and enable it.
enum : UINT {
    ID_RENAME = 33966,
    ID_CHANGE_IMAGE = 34092,
    ID_DOWNLOAD_SELECTED = 34005,
    ID_DOWNLOAD_BOOKMARKED = 34035,
    ID_INSERT_PAGES = 32773,
    ID_INSERT_PAGES_AS_FOLDERS = 32772,
    ID_INSERT_FOLDER = 34080,
    ID_INSERT_DOCUMENT_FOLDER = 34110,
    ID_INSERT_FOLDERS_FROM_LIST = 34150,
    ID_INSERT_DIRECTORY = 34166,
    ID_INSERT_PDF_PROGRAM = 34224,
    ID_INSERT_PDF_ADOBE = 34225,
    ID_REPLACE_RETIRE = 34202,
    ID_RETIRE = 34209,
    ID_REMOVE_PAGES = 32774,
    ID_COMPARE = 34203,
    ID_UNDO = 57643,
    ID_REDO = 57644,
    ID_CUT = 34228,
    ID_COPY = 34227,
    ID_PASTE = 34229,
    ID_PROTECT = 34173,
    ID_UNPROTECT = 34174,
    ID_SECURE_PAGES = 34193,
    ID_CREATE_HOTSPOT_MENUS = 34107,
    ID_UPDATE_MENU_PAGES = 34160,
    ID_IMPORT_PAGE_LIST = 34008,
    ID_EXPORT_PAGE_LIST = 34009,
    ID_PRINT_PAGE_LIST = 33976,
    ID_CONVERT_TO_PROGRAM = 34252,
    ID_CONVERT_TO_ADOBE = 34253,
    ID_SELECT_ALL = 34019,
    ID_SELECT_NONE = 34021,
    ID_BOOKMARK_SELECTED = 34038,
    ID_BOOKMARK_ALL = 34036,
    ID_CLEAR_BOOKMARKS = 34037,
    ID_SHOW_BOOKMARKS = 34159,
    ID_EXPAND_ALL = 34086,
    ID_EXPAND_SELECTED = 34088,
    ID_COLLAPSE_ALL = 34087,
    ID_SORT = 34115,
    ID_QUICK_SORT = 34116,
    ID_USER_SORT = 34153,
    ID_MAKE_FOLDER_DIRECTORIES = 34126,
    ID_SELECT_QUERY = 34102,
    ID_SLIDE_SHOW = 34077,
    ID_SEARCH_REPLACE = 34073,
    ID_PROPERTIES = 34016,
    ID_UNITS = 34022,
    ID_DEFINE_HOTSPOT_JUMP = 34071,
};

// Menu resource numbers. CreateContextMenu loads one or the other, depending on whether a hotspot
// jump is being defined.
constexpr UINT kPageTreeMenu = 134;
constexpr UINT kHotspotJumpMenu = 752;

// Builds the Qt menu from the resource items, calling itself for popups, so nesting can go to any
// depth. The pane is the context object of the connections, so Qt drops them if the pane is
// destroyed before the menu.
void FillMenu(QMenu* menu, const std::vector<CMenuResourceItem>& items, CTreeViewPages& pane) {
    for (const CMenuResourceItem& item : items) {
        switch (item.kind) {
            case CMenuResourceItem::Kind::Separator:
                menu->addSeparator();
                break;
            case CMenuResourceItem::Kind::Popup: {
                QMenu* sub = menu->addMenu(QString::fromStdString(item.text.str()));
                FillMenu(sub, item.items, pane);
                break;
            }
            case CMenuResourceItem::Kind::Command: {
                QAction* action = menu->addAction(QString::fromStdString(item.text.str()));
                // The lambda runs long after this loop step, so it holds its own copy of the id
                // and not a reference into the resource item.
                const UINT id = item.id;
                // CreateContextMenu reads this value back to set the action's state and text.
                action->setData(static_cast<int>(id));
                QObject::connect(action, &QAction::triggered, &pane, [&pane, id] { pane.OnCommand(id); });
                break;
            }
        }
    }
}

// Visits the commands of a menu and, through recursion, those of its submenus. Separators and the
// entries that open a submenu are passed over, so the visitor can take it that the action stands
// for a command.
void ForEachAction(QMenu* menu, const std::function<void(QAction*)>& visit) {
    for (QAction* a : menu->actions()) {
        if (a->menu())
            ForEachAction(a->menu(), visit);
        else if (!a->isSeparator())
            visit(a);
    }
}

// The label edit box: Esc and Enter reach it before the frame's shortcuts. Enter is told apart from a click
// elsewhere: both store the text, only Enter goes on to the next page of a run.
class CLabelDelegate : public QStyledItemDelegate {
public:
    // The callback may be empty; eventFilter tests it before calling.
    CLabelDelegate(QObject* parent, std::function<void()> onEnter)
        : QStyledItemDelegate(parent), m_onEnter(std::move(onEnter)) {}

protected:
    // Sees the edit box's events before the box does. For one Enter the ShortcutOverride comes
    // first and the KeyPress after it, so both branches take part in the same keystroke.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The callback has to run before the base filter below, because that filter starts
            // storing the text and closing the box, and OnEndLabelEdit then reads the flag the
            // callback sets.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_onEnter) m_onEnter();
        }
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                // An accepted ShortcutOverride tells Qt not to fire a shortcut for this key but to
                // deliver it as an ordinary key press. Without it a frame shortcut on Esc or Enter
                // would take the key from the edit box.
                event->accept();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    std::function<void()> m_onEnter;
};

}  // namespace

// Gives the tree the delegate that tells Enter from other ways of closing the box, and ends the
// rename run on Esc. A box that closes with its text stored is handled in OnEndLabelEdit instead.
void CTreeViewPages::InstallLabelEditor() {
    auto* delegate = new CLabelDelegate(m_pTree, [this] { m_bRenameGoesOn = true; });
    // setItemDelegate does not take ownership; the delegate lives as long as the tree because the
    // tree is its QObject parent.
    m_pTree->setItemDelegate(delegate);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // Esc ends the run without storing.
                if (hint == QAbstractItemDelegate::RevertModelCache) {
                    // Pages already renamed earlier in the run keep their new titles. EndRenameRun
                    // records the old ones, so they can still be undone.
                    EndRenameRun();
                    Repaint();
                }
            });
}

// ---------------------------------------------------------------------------------------------------------
// The tree control's keys and mouse

bool CPageTreeControl::event(QEvent* event) {
    // The tree's own keys reach it before the frame's shortcuts (Del, Esc and the arrows).
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Delete || key == Qt::Key_Escape) {
            // Accepting makes Qt send the key on as a normal press, which reaches keyPressEvent
            // and from there OnKeyDown.
            event->accept();
            return true;
        }
    }
    return QTreeView::event(event);
}

void CPageTreeControl::keyPressEvent(QKeyEvent* event) {
    // True from OnKeyDown means the key is used up. False lets QTreeView act on it too, which is
    // how Up and Down still move the current row.
    if (m_pane.OnKeyDown(event->key(), event->modifiers(), event->isAutoRepeat())) return;
    QTreeView::keyPressEvent(event);
}

// Handles a drag in two phases: a pending press becomes a drag once the pointer has moved far
// enough, and from then on moves go to DragMove and not to QTreeView, which would otherwise act on
// them itself.
void CPageTreeControl::mouseMoveEvent(QMouseEvent* event) {
    if (m_pane.IsDragging()) {
        const QModelIndex index = indexAt(event->pos());
        // indexAt answers for the row, while visualRect covers the item without its indentation. A
        // pointer in the indentation therefore counts as being over no item.
        m_pane.DragMove(index.isValid() && visualRect(index).contains(event->pos())
                            ? CPageTreeModel::ItemAt(index)
                            : nullptr);
        return;
    }
    // The distance is the sum of both axes and must exceed the platform's threshold. With a
    // threshold of 10, a move of 6 across and 5 down (11) starts the drag, and 5 and 5 (10) does
    // not.
    if ((event->buttons() & Qt::LeftButton) && m_pPendingDrag &&
        (event->pos() - m_pressPoint).manhattanLength() > QApplication::startDragDistance()) {
        CPageTreeItem* item = m_pPendingDrag;
        // Cleared first, so one press leads to one attempt. If BeginDrag declines, as it does for
        // the root, later moves go to the tree as usual.
        m_pPendingDrag = nullptr;
        m_pane.BeginDrag(item);
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void CPageTreeControl::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    m_pane.OnRButtonDown(CPageTreeModel::ItemAt(index), event->globalPos());
}

// ---------------------------------------------------------------------------------------------------------
// Moving pages

void CTreeViewPages::DropSelection(CPageTreeItem* target, bool ctrl) {
    // Moves the selected pages to the target and brings document, tree and selection back in step.
    // The root is a valid target; a marked item is not, since it belongs to what is being moved.
    if (!m_pDocument || !target || target->marked || !target->node) return;
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    // A folder is never dropped into itself: nothing moves when the target lies inside the selection.
    if (pages.empty() || IsInsideSelection(target->node, pages)) return;
    // The order must be recorded before the move, while it is still the old one. If nothing moves,
    // the step is taken off again, but only if one was really recorded; otherwise RemoveLast would
    // discard an earlier, unrelated step.
    CUndoAction* recorded = m_pDocument->GetUndoList().RecordPageOrder(TRUE);
    // Rebuilding the tree and selecting the current item can scroll the view, so both positions
    // are kept here and put back at the end.
    const int h = m_pTree->horizontalScrollBar()->value(), v = m_pTree->verticalScrollBar()->value();
    const std::vector<CPageNode*> moved = MovePagesOnto(pages, target->node, ctrl);
    if (moved.empty()) {
        if (recorded) m_pDocument->GetUndoList().RemoveLast(TRUE);
        return;
    }
    m_pDocument->m_nPagesChanged = 1;
    m_pDocument->MarkModified(true);
    // From here on the work is done with page nodes. Tree items are looked up again through
    // m_items, since the rebuild may have replaced those held before it.
    m_pDocument->RebuildPageTree();
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    if (!m_pDocument->GetCurrentPage())
        m_pDocument->SetCurrentPage(m_pDocument->GetDocumentModel()->GetPageByIndex(1));
    // SetCurrentItem comes before ReselectPages, so that the moved pages and not the current page
    // end up as the selection.
    if (CPageNode* current = m_pDocument->GetCurrentPage()) SetCurrentItem(current);
    ReselectPages(moved);
    m_pTree->horizontalScrollBar()->setValue(h);
    m_pTree->verticalScrollBar()->setValue(v);
    Repaint();
}

// Moves the selected pages a level out or in: OnKeyDown passes -1 for Left and +1 for Right. It
// follows the same order as DropSelection: record, move, drop the step if nothing moved, rebuild,
// number, reselect, restore the scroll position.
void CTreeViewPages::ShiftSelectionLevel(int direction, bool ctrl) {
    if (!m_pDocument) return;
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    CPageNode* root = m_pDocument->GetDocumentModel()->GetRoot();
    // The root has no level to move to, so it is taken out of the list. If it was the whole
    // selection, the list is now empty and the method ends before an undo step is recorded.
    pages.erase(std::remove(pages.begin(), pages.end(), root), pages.end());
    if (pages.empty()) return;
    CUndoAction* recorded = m_pDocument->GetUndoList().RecordPageOrder(TRUE);
    const int h = m_pTree->horizontalScrollBar()->value(), v = m_pTree->verticalScrollBar()->value();
    const std::vector<CPageNode*> moved = ShiftPagesLevel(pages, direction, ctrl, root);
    if (moved.empty()) {
        if (recorded) m_pDocument->GetUndoList().RemoveLast(TRUE);
        return;
    }
    m_pDocument->m_nPagesChanged = 1;
    m_pDocument->MarkModified(true);
    m_pDocument->RebuildPageTree();
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    if (CPageNode* current = m_pDocument->GetCurrentPage()) SetCurrentItem(current);
    ReselectPages(moved);
    m_pTree->horizontalScrollBar()->setValue(h);
    m_pTree->verticalScrollBar()->setValue(v);
    Repaint();
}

// Rebuilds the selection from page nodes after the tree has been rebuilt. SortPages sets the
// multi-selection flag once more afterwards, to what it was before the sort.
void CTreeViewPages::ReselectPages(const std::vector<CPageNode*>& pages) {
    // The moved pages are the selection again, and only they: the first holds the caret.
    m_selection.SelectNone();
    bool first = true;
    for (CPageNode* page : pages) {
        CPageTreeItem* item = m_items.ItemOf(page);
        // A page without a tree item is skipped and does not use up the caret. If the first of
        // three pages has no item, the caret goes to the second.
        if (!item) continue;
        if (first) m_selection.SetCaret(item);
        m_selection.MarkItem(item, true);
        first = false;
    }
    // Counts the pages passed in, not the items found: two pages of which one has no item still
    // give a multi-selection.
    m_selection.SetMultiSelection(pages.size() > 1);
}

// The return value tells keyPressEvent whether the key is used up. Left and Right are, so the tree
// does not also collapse or expand a row; Up, Down and Delete are passed on to it.
bool CTreeViewPages::OnKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    switch (key) {
        case Qt::Key_Left:
            ShiftSelectionLevel(-1, ctrl);
            return true;
        case Qt::Key_Right:
            ShiftSelectionLevel(+1, ctrl);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // A plain arrow step ends a multi-selection before the tree moves the current row.
            if (m_selection.IsMultiSelection()) {
                m_selection.ClearMultiSelection();
                Repaint();
            }
            return false;
        case Qt::Key_Delete:
            // Auto-repeat is ignored so that holding the key down does not remove one page after
            // another.
            if (!autoRepeat && m_bEditable) OnCommand(ID_REMOVE_PAGES);
            return false;
        case Qt::Key_Home:
        case Qt::Key_End: {
            // With Shift the selection reaches from the caret to the first or the last page shown, as a
            // Shift-click there would make it.
            if (!(modifiers & Qt::ShiftModifier) || !m_items.Root()) return false;
            // The walk starts after the root, so the root is not a target. With A, B and C shown
            // below it, Home reaches A; for End the loop goes on until there is no next item and
            // stops at C. Pages in collapsed folders are not shown and so not reached.
            CPageTreeItem* target = CPageTreeItems::GetNextVisible(m_items.Root());
            if (key == Qt::Key_End)
                for (CPageTreeItem* at = target; at; at = CPageTreeItems::GetNextVisible(at)) target = at;
            // With no page shown below the root there is nothing to select, yet the key is still
            // used up.
            if (!target) return true;
            m_selection.SelectItemMulti(target, kKeyShift, true);
            m_pTree->setCurrentIndex(m_model.IndexOf(target));
            m_pTree->scrollTo(m_model.IndexOf(target));
            Repaint();
            ShowFileSizeStatus();
            return true;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Renaming in place

QString CTreeViewPages::LabelEditText(const CPageTreeItem* item) const {
    if (!item || !item->node) return {};
    // The item without a parent is the root and stands for the document, so its label is the
    // document title. OnEndLabelEdit makes the same distinction when it stores the text.
    if (!item->parent && m_pDocument) return QString::fromStdString(m_pDocument->GetDocumentTitle().str());
    return QString::fromStdString(item->node->GetDisplayTitle(false));
}

// Starts a rename run at the first selected item, or at the caret if none is selected. With
// several items selected, Enter carries the run on through OnEndLabelEdit, and EndRenameRun closes
// it with one undo step.
void CTreeViewPages::OnRename() {
    CPageTreeItem* item = m_selection.GetFirstSelectedItem();
    if (!item) item = m_selection.GetCaret();
    if (!item || !m_pDocument || m_pDocument->m_bOrdering) return;
    if (m_selection.IsMultiSelection() && item->parent) GoToItem(item, false, false);
    m_bLabelEditing = true;
    m_bRenameGoesOn = false;
    m_renameBefore.clear();
    m_renameBefore.emplace_back(item->node, item->node->GetTitle());
    // The other selected pages may be renamed in the same run, so their titles are saved too,
    // before any text is stored. The first item is already in the list and is left out here.
    for (CPageTreeItem* i = m_selection.GetFirstSelectedItem(); i; i = m_selection.GetNextSelectedItem(i))
        if (i->node && i != item) m_renameBefore.emplace_back(i->node, i->node->GetTitle());
    m_pTree->setFocus();
    m_pTree->edit(m_model.IndexOf(item));
    m_pDocument->m_nPagesChanged = 1;
    m_pDocument->MarkModified(true);
}

// Ends the run and turns the saved titles into a single undo step for all its pages. The list is
// emptied afterwards, so a second call records nothing.
void CTreeViewPages::EndRenameRun() {
    m_bLabelEditing = false;
    if (m_pDocument && !m_renameBefore.empty()) {
        std::vector<std::pair<CPageNode*, std::string>> before;
        for (const auto& entry : m_renameBefore)
            if (m_pDocument->IsPageInDocument(entry.first)) before.push_back(entry);
        m_pDocument->GetUndoList().RecordPageTitles(before, TRUE);
    }
    m_renameBefore.clear();
}

// Stores the edited text and decides whether the run goes on: Enter moves to the next selected
// item, Shift+Enter to the previous one, and anything else ends the run. Outside a run it does
// nothing.
void CTreeViewPages::OnEndLabelEdit(CPageTreeItem* item, const QString& edited) {
    if (!m_bLabelEditing || !item || !item->node || !m_pDocument) return;
    // Blanks at both ends are cut off, so "  Plan A " is stored as "Plan A".
    const std::string text = edited.trimmed().toStdString();
    if (item->parent) {
        item->node->SetTitle(text);
    } else {
        m_pDocument->SetDocumentTitle(CString(text.c_str()));
        if (IDocumentView* view = m_pDocument->GetView()) view->Repaint();
    }
    m_model.Changed(item);
    // A click elsewhere (the edit box losing the focus) stores the text and ends the run.
    const bool goesOn = m_bRenameGoesOn;
    // Reset at once, so that the next box starts as if it would be left by a click until Enter is
    // pressed in it.
    m_bRenameGoesOn = false;
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    CPageTreeItem* next = !goesOn                    ? nullptr
                          : keys & Qt::ShiftModifier ? m_selection.GetPrevSelectedItem(item)
                                                     : m_selection.GetNextSelectedItem(item);
    // At either end of the selection there is no further item, so Enter on the last one ends the
    // run as well.
    if (!next || !next->node) {
        EndRenameRun();
        Repaint();
        return;
    }
    // Ctrl+Enter also gives this text to the next page before its box opens. Repeating it carries
    // one title through the whole selection.
    if (keys & Qt::ControlModifier) {
        next->node->SetTitle(text);
        m_model.Changed(next);
    }
    GoToItem(next, true, false);
    // The edit box closes after this returns; the next one opens once it has.
    QTimer::singleShot(0, this, [this, next] {
        if (m_bLabelEditing && m_items.ItemOf(next->node) == next) m_pTree->edit(m_model.IndexOf(next));
    });
}

// ---------------------------------------------------------------------------------------------------------
// The context menu

bool CTreeViewPages::IsCommandEnabled(UINT id) const {
    if (!m_pDocument) return false;
    const CPageTreeItem* caret = m_selection.GetCaret();
    const CPageTreeItem* first = m_selection.GetFirstSelectedItem();
    if (!caret) caret = first;
    IDocumentHost* host = GetDocumentHost();
    const bool ordering = m_pDocument->m_bOrdering != FALSE;
    // Locked is wider than ordering: the host can also lock page editing. Without a host, ordering
    // alone decides.
    const bool locked = ordering || (host && host->IsPageEditingLocked());
    const bool pages = m_pDocument->GetDocumentModel()->GetPageCount() > 0;
    const bool signedDoc = m_pDocument->HasOwnedSignatures();
    const bool multi = m_selection.IsMultiSelection();
    const bool project = !m_pDocument->GetProjectId().IsEmpty();
    // An item with a parent is a page or folder; the root has none. Commands that test caretPage
    // are therefore disabled on the document itself.
    const bool caretPage = caret && caret->parent;
    const bool caretFolder = caretPage && caret->IsFolder();
    const CPageNode* firstPage = first && first->parent ? first->node : nullptr;
    // -1 stands for no page and matches none of the kinds below, so holderKind is then false.
    const int firstKind = firstPage ? firstPage->GetKind() : -1;
    const bool holderKind = firstKind == 1 || firstKind == 3 || firstKind == 5 || firstKind == 8;
    switch (id) {
        case ID_RENAME:
        case ID_SEARCH_REPLACE:
            return !ordering && caret;
        case ID_CHANGE_IMAGE:
            return caretPage && !signedDoc;
        case ID_DOWNLOAD_SELECTED:
        case ID_DOWNLOAD_BOOKMARKED:
            return m_pDocument->IsRemote() && !ordering && caret;
        case ID_INSERT_PAGES:
        case ID_INSERT_PAGES_AS_FOLDERS:
        case ID_INSERT_FOLDER:
        case ID_INSERT_DOCUMENT_FOLDER:
        case ID_INSERT_PDF_PROGRAM:
        case ID_INSERT_PDF_ADOBE:
            return m_bEditable && !locked && !multi;
        case ID_INSERT_FOLDERS_FROM_LIST:
        case ID_INSERT_DIRECTORY:
            return m_bEditable && !locked;
        case ID_REPLACE_RETIRE:
            return m_bEditable && !locked && !multi && firstPage && !holderKind;
        // Milder than the case above: a page of a holder kind can be retired as long as it has no
        // children. A page of kind 3 without children gets this command but not Replace/Retire;
        // with two children it gets neither.
        case ID_RETIRE:
            return m_bEditable && !locked && !multi && firstPage &&
                   !(holderKind && firstPage->GetChildCount() > 0);
        case ID_REMOVE_PAGES:
            return m_bEditable && !locked && pages;
        case ID_COMPARE:
        case ID_SELECT_ALL:
        case ID_SELECT_NONE:
        case ID_BOOKMARK_SELECTED:
        case ID_BOOKMARK_ALL:
        case ID_CLEAR_BOOKMARKS:
        case ID_SHOW_BOOKMARKS:
        case ID_EXPAND_ALL:
        case ID_EXPAND_SELECTED:
        case ID_COLLAPSE_ALL:
            return true;
        case ID_UNDO:
            return m_pDocument->GetUndoList().GetCount() > 0;
        case ID_REDO:
            return m_pDocument->GetRedoList().GetCount() > 0;
        case ID_CUT:
            return caretPage && m_bEditable && !locked && !signedDoc && pages;
        case ID_COPY:
            return pages;
        case ID_PASTE:
            return host && host->GetPageClipboardCount() > 0 && m_bEditable && !locked && !signedDoc;
        case ID_PROTECT:
        case ID_UNPROTECT:
            return m_bEditable && !ordering;
        case ID_SECURE_PAGES:
            return m_bEditable && !ordering && pages;
        case ID_CREATE_HOTSPOT_MENUS: {
            const CPageViewData* data = caretFolder ? GetPageViewData(caret->node) : nullptr;
            // The data pointer is tested before its flags because the caret may not be a folder,
            // or the folder may have no view data.
            return caretFolder && data && (data->flags & 1) && m_bEditable && !signedDoc && pages;
        }
        case ID_UPDATE_MENU_PAGES:
            return caretFolder && m_bEditable && !signedDoc && pages;
        case ID_IMPORT_PAGE_LIST:
        case ID_EXPORT_PAGE_LIST:
        case ID_PRINT_PAGE_LIST:
        case ID_SORT:
        case ID_QUICK_SORT:
            return !ordering && pages;
        case ID_USER_SORT:
            return m_bEditable && !ordering;
        // The two conversions cross over: each is enabled when the selection holds a PDF of the
        // other sort, and neither in a document with a project id.
        case ID_CONVERT_TO_PROGRAM:
            return !project && IsAnySelectedAdobePdf();
        case ID_CONVERT_TO_ADOBE:
            return !project && IsAnySelectedZembrixPdf();
        case ID_PROPERTIES:
        case ID_UNITS:
            return caretPage && !ordering;
        // Commands without a case are enabled, among them the slide show, the select query and the
        // hotspot jump target. A new command that needs a condition must get its own case.
        default:
            return true;
    }
}

// Gives the label for commands whose text depends on the current state. An empty result means that
// the entry keeps the text it already has.
QString CTreeViewPages::CommandText(UINT id) const {
    if (!m_pDocument) return {};
    if (id == ID_UNDO) {
        CUndoManager& undo = m_pDocument->GetUndoList();
        // The newest step is the last one, so with three steps the name comes from index 2. QMenu
        // shows what follows the tab in its shortcut column.
        return undo.GetCount()
                   ? QString::fromStdString(
                         ("Undo " + undo.GetTransactionName(undo.GetCount() - 1) + "\tCtrl+Z").str())
                   : QString("Nothing to Undo\tCtrl+Z");
    }
    if (id == ID_REDO) {
        CUndoManager& redo = m_pDocument->GetRedoList();
        return redo.GetCount()
                   ? QString::fromStdString(
                         ("Redo " + redo.GetTransactionName(redo.GetCount() - 1) + "\tCtrl+Y").str())
                   : QString("Nothing to Redo\tCtrl+Y");
    }
    if (id == ID_QUICK_SORT) {
        // Reads the same profile values as OnQuickSort, so the label tells what the command will
        // do. Nothing stored gives "All Pages, Ascending, Description"; Direction 1 and Basis 1
        // give "All Pages, Descending, Filename", which OnQuickSort turns into method 1 * 2 + 1 =
        // 3. A change to the keys or defaults must be made in both places.
        QString text = "Quick Sort - ";
        text += GetProfileInt("Quick Sort", "Pages To Sort", 0) == 1 ? "Selected, " : "All Pages, ";
        text += GetProfileInt("Quick Sort", "Direction", 0) == 1 ? "Descending, " : "Ascending, ";
        text += GetProfileInt("Quick Sort", "Basis", 0) == 1 ? "Filename" : "Description";
        return text;
    }
    return {};
}

// Builds the menu for a right-click and sets its entries to the present state, so it has to be
// made anew for each click. The result is null without a document or while a label is being
// edited.
std::unique_ptr<QMenu> CTreeViewPages::CreateContextMenu(CPageTreeItem* item) {
    if (!m_pDocument || m_bLabelEditing) return nullptr;
    // A right-click on an unmarked item moves the selection there. On a marked one the selection
    // stays, so the chosen command still applies to all the selected pages.
    if (item && !item->marked) {
        m_selection.ClearMultiSelection();
        m_selection.SetCaret(item);
        Repaint();
    }
    // While a hotspot jump is being defined the menu offers only that.
    IDocumentHost* host = GetDocumentHost();
    const bool definingJump = host && host->IsHotspotJumpDefinitionOpen();
    const CMenuResourceItem* resource =
        CResourceTable::Instance().GetMenu(definingJump ? kHotspotJumpMenu : kPageTreeMenu);
    auto menu = std::make_unique<QMenu>(this);
    // The resource is expected to hold one popup at the top, whose items form the menu. If it does
    // not, the caller gets an empty menu and not null.
    if (!resource || resource->items.empty() ||
        resource->items.front().kind != CMenuResourceItem::Kind::Popup)
        return menu;
    FillMenu(menu.get(), resource->items.front().items, *this);
    // Replace and retire join the menu after "Insert Pages and Folders" when they can apply.
    if (!definingJump) {
        QAction* insertPopup = nullptr;
        const QList<QAction*> top = menu->actions();
        // insertAction puts an entry before a given one, so the entry after "Insert Pages and
        // Folders" is what is kept here. The search goes by the label, which must match the
        // resource text exactly; without a match, or with nothing following, the two entries are
        // left out.
        for (int i = 0; i < top.size(); ++i)
            if (top[i]->text() == "Insert Pages and Folders" && i + 1 < top.size()) insertPopup = top[i + 1];
        const CPageTreeItem* first = m_selection.GetFirstSelectedItem();
        if (insertPopup && m_bEditable && !m_pDocument->m_bOrdering && !m_selection.IsMultiSelection() &&
            first && first->parent) {
            for (const auto& entry :
                 {std::pair<UINT, const char*>{ID_REPLACE_RETIRE, "Replace/Retire Page..."},
                  {ID_RETIRE, "Retire Page"}}) {
                const UINT id = entry.first;  // clang 14 cannot capture a structured binding
                auto* action = new QAction(entry.second, menu.get());
                action->setData(static_cast<int>(id));
                connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
                // Both go in before the same entry, so they appear in the order of the list:
                // Replace/Retire first, then Retire.
                menu->insertAction(insertPopup, action);
            }
        }
    }
    // Runs after the two entries were inserted, so that they get their enabled state here as well.
    ForEachAction(menu.get(), [this](QAction* a) {
        const UINT id = static_cast<UINT>(a->data().toInt());
        a->setEnabled(IsCommandEnabled(id));
        const QString text = CommandText(id);
        if (!text.isEmpty()) a->setText(text);
        if (id == ID_SHOW_BOOKMARKS) {
            a->setCheckable(true);
            a->setChecked(m_bCheckBoxes);
        }
    });
    return menu;
}

// exec returns when the menu closes, and the chosen command has run by then. The menu is destroyed
// at the end of this method.
void CTreeViewPages::OnRButtonDown(CPageTreeItem* item, const QPoint& globalPos) {
    std::unique_ptr<QMenu> menu = CreateContextMenu(item);
    if (menu) menu->exec(globalPos);
}

// Carries out a command from the menu or, for Delete, from OnKeyDown. The three handlers are asked
// first, and an id that one of them takes does not reach the switch.
void CTreeViewPages::OnCommand(UINT id) {
    if (!m_pDocument) return;
    IDocumentHost* host = GetDocumentHost();
    if (OnReshapeCommand(id)) return;
    if (OnInsertCommand(id)) return;
    if (OnImageCommand(id)) return;
    switch (id) {
        case ID_RENAME:
            OnRename();
            break;
        case ID_CREATE_HOTSPOT_MENUS:
            CreateHotspotMenus(false, nullptr);
            break;
        case ID_UPDATE_MENU_PAGES:
            OnUpdateMenuPages();
            break;
        case ID_DEFINE_HOTSPOT_JUMP: {
            // The open jump and zoom window of the view takes the chosen page as the hotspot's target.
            CPageTreeItem* item = m_selection.GetFirstSelectedItem();
            IDocumentView* view = m_pDocument->GetView();
            // The last condition does the work: DefineHotspotJumpToPage is called only once item,
            // node and view are known to exist, and its failure leads to the same message as a
            // missing one of them.
            if (!item || !item->node || !view || !view->DefineHotspotJumpToPage(item->node))
                if (host) host->SetStatusText("No hotspot jump is being defined.", 0, 256);
            break;
        }
        case ID_MAKE_FOLDER_DIRECTORIES:
            CreateFolderDirectories(CString());
            break;
        case ID_SELECT_QUERY:
            RunSelectQuery(*m_pDocument, window());
            break;
        case ID_USER_SORT:
            OnUserSort();
            break;
        case ID_SLIDE_SHOW: {
            std::vector<CPageNode*> selected;
            GetSelectedPages(selected);
            CSlideShowDlg dialog(m_pDocument, std::move(selected), window());
            CUiService::Instance().RunModal(dialog);
            break;
        }
        case ID_UNDO:
            m_pDocument->GetUndoList().ExecuteLast();
            break;
        case ID_REDO:
            m_pDocument->GetRedoList().ExecuteLast();
            break;
        case ID_SELECT_ALL:
            OnSelectAll();
            break;
        case ID_SELECT_NONE:
            OnSelectNone();
            break;
        case ID_BOOKMARK_SELECTED: {
            std::vector<CPageNode*> pages;
            GetSelectedPages(pages);
            for (CPageNode* page : pages)
                if (CPageViewData* data = AppData(page)) data->SetBookmarked(1);
            Repaint();
            break;
        }
        case ID_BOOKMARK_ALL:
            m_pDocument->BookmarkAllPages(1);
            Repaint();
            break;
        case ID_CLEAR_BOOKMARKS:
            m_pDocument->BookmarkAllPages(0);
            Repaint();
            break;
        case ID_SHOW_BOOKMARKS:
            ShowCheckBoxes(-1);
            break;
        case ID_EXPAND_ALL:
        case ID_COLLAPSE_ALL:
            // ExpandSubtree leaves the item it is given as it is, so Collapse All keeps the root
            // open and its direct children visible.
            if (m_items.Root() && !m_items.Root()->children.empty())
                ExpandSubtree(m_items.Root(), id == ID_EXPAND_ALL);
            // Expanding or collapsing shifts the rows, so the current item is brought back into
            // view. scrollTo may also scroll sideways, which is why the horizontal position is
            // reset after it.
            if (m_pCurrentItem) m_pTree->scrollTo(m_model.IndexOf(m_pCurrentItem));
            m_pTree->horizontalScrollBar()->setValue(0);
            break;
        case ID_EXPAND_SELECTED:
            if (CPageTreeItem* first = m_selection.GetFirstSelectedItem()) {
                // The item has to be expanded here because ExpandSubtree works on what lies below
                // it.
                m_pTree->setExpanded(m_model.IndexOf(first), true);
                ExpandSubtree(first, true);
            }
            if (m_pCurrentItem) m_pTree->scrollTo(m_model.IndexOf(m_pCurrentItem));
            m_pTree->horizontalScrollBar()->setValue(0);
            break;
        case ID_IMPORT_PAGE_LIST:
            OnImportPageList();
            break;
        case ID_EXPORT_PAGE_LIST:
            OnExportPageList();
            break;
        case ID_PRINT_PAGE_LIST:
            OnPrintPageList();
            break;
        case ID_SEARCH_REPLACE:
            OnSearchAndReplace();
            break;
        case ID_CONVERT_TO_PROGRAM:
            OnConvertToProgramView();
            break;
        case ID_CONVERT_TO_ADOBE:
            OnConvertToAdobeView();
            break;
        case ID_PROPERTIES:
            if (host) host->ShowOptionsSheet(7);
            break;
        case ID_UNITS:
            if (host) host->ShowOptionsSheet(108);
            break;
        case ID_SECURE_PAGES:
            m_pDocument->SecureSelectedPages();
            break;
        default:
            break;
    }
}

// Expands or collapses the folders below the item, the deepest first, but not the item itself.
// Children that have no children of their own are skipped.
void CTreeViewPages::ExpandSubtree(CPageTreeItem* item, bool expand) {
    if (!item) return;
    for (const auto& child : item->children) {
        if (child->children.empty()) continue;
        ExpandSubtree(child.get(), expand);
        m_pTree->setExpanded(m_model.IndexOf(child.get()), expand);
        // The state is held in three places: the tree view, the item and the page's view data.
        // They are set together so that they agree; OnDragTimer, for one, decides by the item's
        // flag whether to open a folder.
        child->expanded = expand;
        if (CPageViewData* data = AppData(child->node)) data->treeExpanded = expand ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Drag and drop

void CTreeViewPages::BeginDrag(CPageTreeItem* item) {
    // The root cannot be dragged, and a drag already under way is not started again.
    if (!item || !item->parent || m_bDragging) return;
    m_bDragging = true;
    m_bClickPending = false;
    m_nDragTicks = m_nHoverTicks = 0;
    m_pHoverItem = nullptr;
    // With the mouse grabbed, moves still arrive when the pointer leaves the viewport. EndDrag has
    // to release it.
    m_pTree->viewport()->grabMouse();
    // The timer is created for the first drag and then reused; EndDrag only stops it.
    if (!m_pDragTimer) {
        m_pDragTimer = new QTimer(this);
        connect(m_pDragTimer, &QTimer::timeout, this, &CTreeViewPages::OnDragTimer);
    }
    // One tick every 10 ms. The tick counts in OnDragTimer rest on this interval, so changing it
    // changes the scroll speed and the time until a folder opens.
    m_pDragTimer->start(10);
    DragMove(item);
}

void CTreeViewPages::DragMove(CPageTreeItem* over) {
    // A marked item is no target, as the selection cannot be dropped on itself. Whether the target
    // lies deeper inside a selected folder is tested at the drop, in DropSelection.
    m_pDropTarget = over && !over->marked ? over : nullptr;
    // One page or several under the arrow while there is somewhere to drop them.
    const UINT cursor = m_selection.IsMultiSelection() ? kDragPagesCursor : kDragPageCursor;
    m_pTree->viewport()->setCursor(m_pDropTarget ? CResourceTable::Instance().GetCursorResource(cursor)
                                                 : QCursor(Qt::ForbiddenCursor));
}

// Runs on a timer and not on mouse moves, so that scrolling and the opening of folders go on while
// the pointer rests.
void CTreeViewPages::OnDragTimer() {
    if (!m_bDragging) return;
    ++m_nDragTicks;
    const QPoint at = m_pTree->viewport()->mapFromGlobal(QCursor::pos());
    const QRect area = m_pTree->viewport()->rect();
    auto scrolls = [&](int d) {
        // The further the pointer is into the edge zone, the shorter the wait between scroll
        // steps. At d = 6 the step is 20 - 2 = 18 ticks, or 180 ms; from d = 57 it is 1, a scroll
        // on each tick. The lower limit of 1 also keeps the modulo from dividing by zero.
        const int step = std::max(1, 20 - d / 3);
        return m_nDragTicks % step == 0;
    };
    QScrollBar* bar = m_pTree->verticalScrollBar();
    if (at.y() < area.top() + 15 && area.contains(QPoint(area.center().x(), area.top()))) {
        // The depth is measured from 15 pixels inside the edge. A pointer 5 pixels below the top
        // gives d = 10 and moves by single steps; one 45 pixels above it gives d = 60 and moves by
        // pages.
        const int d = area.top() + 15 - at.y();
        if (scrolls(d)) bar->setValue(bar->value() - (d >= 60 ? bar->pageStep() : bar->singleStep()));
        return;
    }
    // The zone at the bottom mirrors the one at the top. Both return early, so the hover count
    // does not advance while the pointer is in them.
    if (at.y() > area.bottom() - 15) {
        const int d = at.y() - (area.bottom() - 15);
        if (scrolls(d)) bar->setValue(bar->value() + (d >= 60 ? bar->pageStep() : bar->singleStep()));
        return;
    }
    CPageTreeItem* over = CPageTreeModel::ItemAt(m_pTree->indexAt(at));
    // Moving to another item starts the count again. Resting on a closed folder opens it when the
    // count passes 50, that is after about half a second.
    if (over != m_pHoverItem) {
        m_pHoverItem = over;
        m_nHoverTicks = 0;
    } else if (over && ++m_nHoverTicks > 50 && !over->children.empty() && !over->expanded) {
        m_pTree->setExpanded(m_model.IndexOf(over), true);
    }
}

// Ends the drag and, given a target, drops the selection there. With a null or marked target the
// drag is cancelled and nothing moves.
void CTreeViewPages::EndDrag(CPageTreeItem* target, bool ctrl) {
    if (!m_bDragging) return;
    if (m_pDragTimer) m_pDragTimer->stop();
    m_pTree->viewport()->releaseMouse();
    m_pTree->viewport()->unsetCursor();
    m_bDragging = false;
    m_bClickPending = false;
    m_pDropTarget = nullptr;
    // Comes last, when timer, mouse grab, cursor and drag flags are already reset, because the
    // drop rebuilds the tree.
    if (target && !target->marked) DropSelection(target, ctrl);
}

// ---------------------------------------------------------------------------------------------------------
// The file-size status and PDF pages expanded in place

void CTreeViewPages::ShowFileSizeStatus() {
    // The status is for a single page: with a multi-selection, on the root, or for a page without
    // an image file, the status text is left as it was.
    CPageTreeItem* caret = m_selection.GetCaret();
    if (m_selection.IsMultiSelection() || !caret || !caret->parent || !caret->node || !m_pDocument) return;
    const std::string name = caret->node->GetImageFile(false);
    if (name.empty()) return;
    const long long size = m_pDocument->FindDisplayImageFile(CString(name.c_str()), false);
    // A size of zero or less gives no message.
    if (size <= 0) return;
    const bool preview = m_pDocument->GetView() && m_pDocument->GetView()->GetDisplayMode() == 2;
    CString text;
    // The text starts with a blank so that the prefix can be put straight in front: " a.tif is
    // 2048 bytes." becomes "Preview of a.tif is 2048 bytes."
    text.Format(" %s is %lld bytes.", name.c_str(), size);
    if (IDocumentHost* host = GetDocumentHost())
        host->SetStatusText(preview ? "Preview of" + text : text, 0, 256);
}
