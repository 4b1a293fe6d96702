/*
 * Shows the document's pages as a tree and turns clicks, title searches and document calls into
 * selection, navigation and new pages. The pane owns the items; the model hands Qt raw pointers to
 * them, the tree control passes mouse events to the pane, and the pane changes the items and tells
 * the model. Selecting and showing are separate paths: a press goes to the selection, while
 * GoToItem moves the bold current item and shows its page in the view. Bulk refills run between
 * SetRedraw(false) and SetRedraw(true), which bracket one model reset; the open branches are then
 * restored from flags kept in the items.
 */
#include "pages/TreeViewPages.h"

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "imaging/input/ImageIO.h"
#include "markup/CompareDlg.h"
#include "model/document/Authentication.h"
#include "model/document/DocEngine.h"
#include "model/document/NewPageUnits.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"

namespace {

// Only Ctrl and Shift are passed on. Alt and the other modifiers are dropped, so an Alt-click
// arrives as 0 and counts as a plain click.
int KeyFlags(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ControlModifier ? kKeyCtrl : 0) | (modifiers & Qt::ShiftModifier ? kKeyShift : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Model

CPageTreeItem* CPageTreeModel::ItemAt(const QModelIndex& index) {
    // The index carries the item's address itself. An index kept after its item is freed would
    // dangle, which is why changes to the items must be bracketed by the model's reset or insert
    // calls.
    return index.isValid() ? static_cast<CPageTreeItem*>(index.internalPointer()) : nullptr;
}

// Builds the same row and pointer as index() does, so item->row has to match the item's place
// among its siblings. Null gives the invalid index, which Qt takes as the invisible parent of the
// root.
QModelIndex CPageTreeModel::IndexOf(const CPageTreeItem* item) const {
    return item ? createIndex(item->row, 0, const_cast<CPageTreeItem*>(item)) : QModelIndex();
}

// Qt's invisible parent has at most one child, the document's root item at row 0. Below it a row
// is a position in the children vector: for an item with 3 children, rows 0 to 2 are valid and row
// 3 gives an invalid index.
QModelIndex CPageTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        CPageTreeItem* root = m_pane.GetItems().Root();
        return row == 0 && root ? createIndex(0, 0, root) : QModelIndex();
    }
    CPageTreeItem* p = ItemAt(parent);
    if (!p || size_t(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex CPageTreeModel::parent(const QModelIndex& child) const {
    CPageTreeItem* item = ItemAt(child);
    return item && item->parent ? IndexOf(item->parent) : QModelIndex();
}

int CPageTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return m_pane.GetItems().Root() ? 1 : 0;
    CPageTreeItem* p = ItemAt(parent);
    return p ? static_cast<int>(p->children.size()) : 0;
}

// ItemIsSelectable is left out on purpose of the pane's own marks, which data() paints through the
// colour roles. A row is editable only while a label edit is running.
Qt::ItemFlags CPageTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (m_pane.AreCheckBoxesShown()) f |= Qt::ItemIsUserCheckable;
    if (m_pane.IsLabelEditing()) f |= Qt::ItemIsEditable;
    return f;
}

// Nothing is cached here: each request reads the item, its page and the pane's settings anew, so
// the code must stay cheap enough to run for every painted row.
QVariant CPageTreeModel::data(const QModelIndex& index, int role) const {
    CPageTreeItem* item = ItemAt(index);
    if (!item || !item->node) return {};
    const bool isRoot = item->parent == nullptr;
    CTW2Doc1* doc = m_pane.GetDocument();
    const CPageViewData* data = GetPageViewData(item->node);
    switch (role) {
        case Qt::DisplayRole: {
            const CString text = isRoot
                                     ? GetRootDisplayText(doc ? doc->GetDocumentTitle()
                                                              : CString(item->node->GetDisplayTitle(false)))
                                     : GetItemDisplayText(*item->node, data, m_pane.DisplayState());
            // A row shows the start of a long title: laying out megabytes of text in a row would stall
            // the pane.
            QString label = QString::fromStdString(text.str());
            // A title of 300 characters stays whole; one of 301 is cut to 300 and gains the
            // ellipsis.
            if (label.size() > kLongestLabel) label = label.left(kLongestLabel) + QChar(0x2026);
            return label;
        }
        // The authentication view replaces the ordinary icons altogether. Otherwise the icon also
        // depends on whether the item is open and whether it is the current one, so a change of
        // either needs a repaint.
        case Qt::DecorationRole:
            if (m_pane.GetShowAuthentication()) {
                const CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
                return CTreeViewPages::IconPixmap(
                    isRoot ? GetRootAuthenticationIcon(model ? model->GetSignature(0) : nullptr)
                           : GetAuthenticationIcon(*item->node));
            }
            return CTreeViewPages::IconPixmap(GetItemIcon(*item->node, data, isRoot, item->expanded,
                                                          item == m_pane.GetCurrentItem(),
                                                          m_pane.DisplayState()));
        case Qt::FontRole: {
            QFont font = m_pane.font();
            font.setBold(item->bold);
            return font;
        }
        // Qt's own selection is switched off in the tree control, so marked rows borrow the
        // palette's highlight colours here and in the foreground role.
        case Qt::BackgroundRole:
            if (item->marked) return m_pane.palette().brush(QPalette::Highlight);
            return {};
        case Qt::ForegroundRole:
            if (item->marked) return m_pane.palette().brush(QPalette::HighlightedText);
            return {};
        case Qt::EditRole:
            return m_pane.LabelEditText(item);
        // The root's tick is kept in its item, while a page's tick is the bookmark in its view
        // data. An empty value makes Qt draw no box at all.
        case Qt::CheckStateRole:
            if (!m_pane.AreCheckBoxesShown()) return {};
            if (isRoot) return item->checked ? Qt::Checked : Qt::Unchecked;
            return data && data->bookmarked ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

// Takes two kinds of change. Edited text goes to the pane, and true is returned whatever the pane
// makes of it; a tick is accepted only while the check boxes are shown.
bool CPageTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    CPageTreeItem* item = ItemAt(index);
    if (item && role == Qt::EditRole) {
        m_pane.OnEndLabelEdit(item, value.toString());
        return true;
    }
    if (!item || role != Qt::CheckStateRole || !m_pane.AreCheckBoxesShown()) return false;
    const bool on = value.toInt() == Qt::Checked;
    if (!item->parent) {
        // The root's box stands for the whole document, so any row's box may change; one repaint
        // of the pane covers them instead of a signal for each row.
        if (CTW2Doc1* doc = m_pane.GetDocument()) doc->BookmarkAllPages(on ? 1 : 0);
        item->checked = on;
        m_pane.Repaint();
    } else {
        // The item and every page below it: a folder's box bookmarks its pages.
        std::function<void(CPageTreeItem*)> mark = [&](CPageTreeItem* i) {
            // A page without view data is passed over, but the pages below it are still visited.
            if (CPageViewData* data = AppData(i->node)) data->SetBookmarked(on ? 1 : 0);
            Changed(i);
            for (const auto& child : i->children) mark(child.get());
        };
        mark(item);
    }
    return true;
}

// Must be called before the item is added and be followed by EndInsert. The row is the place the
// new item will take; first and last are equal because items are announced one at a time.
void CPageTreeModel::BeginInsert(CPageTreeItem* parent, int row) {
    beginInsertRows(IndexOf(parent), row, row);
}

void CPageTreeModel::Changed(const CPageTreeItem* item) {
    const QModelIndex i = IndexOf(item);
    if (i.isValid()) emit dataChanged(i, i);
}

// ---------------------------------------------------------------------------------------------------------
// Tree control

CPageTreeControl::CPageTreeControl(CTreeViewPages& pane) : QTreeView(&pane), m_pane(pane) {
    setHeaderHidden(true);
    // Keeps Qt from marking rows itself, which would compete with the marks the pane's selection
    // keeps in the items.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view take one row's height for all, so a long page list is laid out without asking
    // for every label.
    setUniformRowHeights(true);
    setIconSize(QSize(16, 15));
    // A double click shows the page; folding on it as well would do two things at once. The root
    // is handled by hand in mouseDoubleClickEvent.
    setExpandsOnDoubleClick(false);
    // The single column is as wide as its contents, so long labels can be scrolled sideways.
    // AutoScroll depends on that.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
}

namespace {
// Whether a point hits the item's icon or label (not the lines and buttons left of it).
bool HitsItem(QTreeView& tree, const QModelIndex& index, const QPoint& pos) {
    return index.isValid() && tree.visualRect(index).contains(pos);
}
}  // namespace

void CPageTreeControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (!HitsItem(*this, index, event->pos())) {
        // The buttons and lines: expanding and collapsing.
        QTreeView::mousePressEvent(event);
        return;
    }
    // A click in the check box turns the bookmark over and selects nothing.
    if (m_pane.AreCheckBoxesShown()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        // The option must say that the row has a check box, or the style lays the row out without
        // one and the hit test has no rectangle to match.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect check = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        if (check.contains(event->pos())) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // Going through setData gives a click the same rules as any other tick: on a folder it
            // reaches every page below, on the root the whole document.
            model()->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
    // The base class does not get this press, so the view's current row has to be set by hand.
    setCurrentIndex(index);
    m_pressPoint = event->pos();
    m_pPendingDrag = CPageTreeModel::ItemAt(index);
    m_pane.OnLButtonDown(m_pPendingDrag, KeyFlags(event->modifiers()), true);
}

void CPageTreeControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QTreeView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->pos());
    m_pPendingDrag = nullptr;
    // A release that ends a drag is not a click, so OnLButtonUp is skipped. Letting go beside the
    // rows hands EndDrag a null target.
    if (m_pane.IsDragging()) {
        m_pane.EndDrag(HitsItem(*this, index, event->pos()) ? CPageTreeModel::ItemAt(index) : nullptr,
                       (event->modifiers() & Qt::ControlModifier) != 0);
        return;
    }
    m_pane.OnLButtonUp(CPageTreeModel::ItemAt(index), KeyFlags(event->modifiers()),
                       HitsItem(*this, index, event->pos()));
}

void CPageTreeControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->pos());
    CPageTreeItem* item = CPageTreeModel::ItemAt(index);
    // On the root a double click opens or closes the tree, as the root has no page that GoToItem
    // would show. While several pages are marked it does nothing.
    if (item && !item->parent) {
        if (m_pane.GetSelection().IsMultiSelection()) return;
        setExpanded(index, !isExpanded(index));
        return;
    }
    if (HitsItem(*this, index, event->pos())) m_pane.OnLButtonDblClk(item);
}

// ---------------------------------------------------------------------------------------------------------
// Pane

CTreeViewPages::CTreeViewPages(CTW2Doc1* document, QWidget* parent)
    : QWidget(parent),
      m_pDocument(document),
      m_selection(m_items, document ? document->GetDocumentModel() : nullptr),
      m_model(*this) {
    setObjectName("Document Explorer");
    // 0 is no numbering, 1 page numbering and 2 folder numbering; 2 is also the default when the
    // profile has no entry.
    m_nPageNumberMethod = GetProfileInt("Pagelist", "Page Number Method", 2);
    m_bOpenFoundFile = GetProfileInt("General", "Open Found File", 1) != 0;

    m_pFindBox = new QLineEdit(this);
    // Object names are the control ids as text, "110" for the find box, so a control can also be
    // found by its id.
    m_pFindBox->setObjectName(QString::number(kFindBox));
    // The pane's controls have no labels of their own: these are what a screen reader names them.
    m_pFindBox->setAccessibleName("Find Page Title");
    m_pFindNext = new QPushButton("Find Next", this);
    m_pFindNext->setObjectName(QString::number(kFindNext));
    m_pTree = new CPageTreeControl(*this);
    m_pTree->setModel(&m_model);
    m_pTree->setAccessibleName("Pages");
    InstallLabelEditor();
    m_pShowFileNames = new QCheckBox("Show Filenames", this);
    m_pShowFileNames->setObjectName(QString::number(kShowFileNames));
    m_pNumbering = new QCheckBox(this);
    m_pNumbering->setObjectName(QString::number(kNumbering));
    RelabelNumbering();
    m_pNumbering->setEnabled(GetProfileInt("Pagelist", "Suppress Page Numbers", 0) != 1);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(3, 4, 3, 0);
    top->addWidget(m_pFindBox, 1);
    top->addWidget(m_pFindNext);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(m_pTree, 1);
    layout->addWidget(m_pShowFileNames);
    layout->addWidget(m_pNumbering);

    // The signal is clicked and not toggled: it comes from the user's clicks but not from
    // setChecked, so OnPaneControl and RelabelNumbering can set the boxes without being called
    // again.
    connect(m_pShowFileNames, &QCheckBox::clicked, this,
            [this](bool on) { OnPaneControl(kShowFileNames, on); });
    connect(m_pNumbering, &QCheckBox::clicked, this, [this](bool on) { OnPaneControl(kNumbering, on); });
    connect(m_pFindNext, &QPushButton::clicked, this, [this] {
        // A search still waiting from the typing is called off; it would otherwise run shortly
        // after this one and could move away from the page just found.
        if (auto* delay = findChild<QTimer*>("findDelay", Qt::FindDirectChildrenOnly)) delay->stop();
        OnFindNext();
        emit FindRequested(kFindNext, m_pFindBox->text());
    });
    // The search runs once the typing pauses, so that "zzz" typed at speed is not first taken for "z" and
    // the view does not jump to a page on every key.
    auto* findDelay = new QTimer(this);
    findDelay->setObjectName("findDelay");
    findDelay->setSingleShot(true);
    findDelay->setInterval(300);
    connect(findDelay, &QTimer::timeout, this, [this] {
        const QString text = m_pFindBox->text();
        OnFindTextChanged(text);
        emit FindRequested(kFindBox, text);
    });
    // Starting a running timer begins its 300 ms anew: keys at 0, 100 and 250 ms lead to one
    // search at 550 ms.
    connect(m_pFindBox, &QLineEdit::textChanged, findDelay,
            [findDelay](const QString&) { findDelay->start(); });
    // Copies each opening or closing into the item and the page's view data. The items are thrown
    // away by a refill but the view data is read again by InsertPageItem, so the same branches
    // come back open.
    auto follow = [](const QModelIndex& index, bool on) {
        CPageTreeItem* item = CPageTreeModel::ItemAt(index);
        if (!item) return;
        item->expanded = on;
        if (CPageViewData* data = AppData(item->node)) data->treeExpanded = on ? 1 : 0;
    };
    connect(m_pTree, &QTreeView::expanded, this, [follow](const QModelIndex& i) { follow(i, true); });
    connect(m_pTree, &QTreeView::collapsed, this, [follow](const QModelIndex& i) { follow(i, false); });
}

CTreeViewPages::~CTreeViewPages() {
    // The document may already be going: the compare is closed without touching its pages.
    if (m_pCompareDlg) m_pCompareDlg->Abandon();
}

QWidget* CTreeViewPages::GetControl(int id) const {
    switch (id) {
        case kShowFileNames:
            return m_pShowFileNames;
        case kFindNext:
            return m_pFindNext;
        case kFindBox:
            return m_pFindBox;
        case kNumbering:
            return m_pNumbering;
        default:
            return nullptr;
    }
}

// Gathers what the label and icon functions need, so that they do not depend on the pane. Without
// a document, or without a view, the fields concerned keep their defaults.
CPageTreeDisplayState CTreeViewPages::DisplayState() const {
    CPageTreeDisplayState s;
    s.pageNumberMethod = m_nPageNumberMethod;
    s.showFileNames = m_bShowFileNames;
    s.checkBoxes = m_bCheckBoxes;
    s.rootTicked = m_bCheckBoxes && m_items.Root() && m_items.Root()->checked;
    s.showAuthentication = m_bShowAuthentication;
    if (m_pDocument) {
        s.ordering = m_pDocument->m_bOrdering;
        s.orderingPrefix = m_pDocument->m_strOrderPagePrefix;
        s.remote = m_pDocument->IsRemote();
        if (IDocumentView* view = m_pDocument->GetView()) s.displayMode = view->GetDisplayMode();
    }
    return s;
}

void CTreeViewPages::SetShowAuthentication(bool on) {
    m_bShowAuthentication = on;
    if (m_pDocument) m_pDocument->RebuildPageTree();
    Repaint();
}

// Methods 0 and 1 share the text "Page Numbering"; only the tick tells them apart.
void CTreeViewPages::RelabelNumbering() {
    m_pNumbering->setText(m_nPageNumberMethod == 2 ? "Folder Numbering" : "Page Numbering");
    m_pNumbering->setChecked(m_nPageNumberMethod != 0);
}

void CTreeViewPages::OnPaneControl(int id, bool ticked) {
    switch (id) {
        case kShowFileNames:
            m_bShowFileNames = ticked;
            m_pShowFileNames->setChecked(ticked);
            break;
        case kNumbering:
            // The tick that came with the click is ignored: each click steps on, from 2 to 0, then
            // 1, then 2 again, and RelabelNumbering sets the box to suit. Stepping to 0 does not
            // call NumberPages.
            m_nPageNumberMethod = (m_nPageNumberMethod + 1) % 3;
            if (m_nPageNumberMethod != 0 && m_pDocument) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
            RelabelNumbering();
            WriteProfileInt("Pagelist", "Page Number Method", m_nPageNumberMethod);
            break;
        case kFindNext:
            if (auto* delay = findChild<QTimer*>("findDelay", Qt::FindDirectChildrenOnly)) delay->stop();
            OnFindNext();
            emit FindRequested(kFindNext, m_pFindBox->text());
            return;
        default:
            return;
    }
    Repaint();
}

// Off opens a model reset and on closes it; asking for the state already in force does nothing.
// Callers restore the value returned, which makes nesting work: inside a running rebuild an inner
// call gets false back, and restoring false leaves the outer reset open.
bool CTreeViewPages::SetRedraw(bool on) {
    const bool previous = m_bRedraw;
    if (on == m_bRedraw) return previous;
    m_bRedraw = on;
    if (!on) {
        m_model.BeginReset();
        m_bResetting = true;
    } else if (m_bResetting) {
        m_bResetting = false;
        m_model.EndReset();
        // A reset makes the view forget which rows were open, so they are opened again from the
        // items.
        ApplyExpansion();
    }
    return previous;
}

void CTreeViewPages::ApplyExpansion() {
    if (!m_items.Root()) return;
    // From here on folders are no longer opened automatically. A reset that ends without a root
    // returns earlier and leaves the first fill still to come.
    m_bFirstFill = false;
    for (CPageTreeItem* at = m_items.Root(); at; at = CPageTreeItems::GetNextItemInOrder(at))
        if (at->expanded && !at->children.empty()) m_pTree->setExpanded(m_model.IndexOf(at), true);
}

void CTreeViewPages::DeleteAllItems() {
    const bool own = !m_bResetting;
    if (own) m_model.BeginReset();
    m_selection.Reset();
    m_pCurrentItem = nullptr;
    m_items.Clear();
    if (own) m_model.EndReset();
}

IPageTreePane::TreeItem CTreeViewPages::InsertPageItem(CPageNode* page, TreeItem parent) {
    auto* p = static_cast<CPageTreeItem*>(parent);
    // Inside a reset rows need no announcement, as Qt reads the whole tree again afterwards.
    // Outside one, the row is announced first as the parent's child count, so with 3 children it
    // is row 3; this relies on m_items.Insert adding at the end. A null parent is announced as the
    // root.
    const bool own = !m_bResetting && m_items.Root();
    if (own) {
        CPageTreeItem* at = p ? p : m_items.Root();
        m_model.BeginInsert(at, static_cast<int>(at->children.size()));
    }
    CPageTreeItem* item = m_items.Insert(page, p);
    if (CPageViewData* data = AppData(page); data && item->parent) {
        // The first fill of a document opens its folders, so the Explorer shows every page.
        if (m_bFirstFill && item->parent) data->treeExpanded = 1;
        item->expanded = data->treeExpanded != 0;
    }
    if (own) {
        m_model.EndInsert();
        // Has to wait for EndInsert: before that the view does not know the row and could not open
        // it.
        if (item->expanded) m_pTree->setExpanded(m_model.IndexOf(item), true);
    }
    return item;
}

// Works only while the setting reads YES, in any case. The indent counts steps of 19, so 2 scrolls
// to 38 and the default 0 to the left edge; the scroll bar holds the value within its own range.
void CTreeViewPages::AutoScroll() {
    if (!EqualsNoCase(GetProfileString("Screen Options", "DE Auto Scroll", "YES").str(), "YES")) return;
    m_pTree->horizontalScrollBar()->setValue(19 *
                                             GetProfileInt("Screen Options", "DE Auto Scroll Indent", 0));
}

// Null is accepted, so ClearBold can pass the result of a lookup that found nothing.
void CTreeViewPages::SetBold(CPageTreeItem* item, bool on) {
    if (!item) return;
    item->bold = on;
    m_model.Changed(item);
}

// Shows the item's page, unlike SetCurrentItem, which only moves the bold. Null and the root are
// ignored, so callers may pass the result of a walk unchecked. The current item is shown again
// only when forced or while a zoom rectangle is pending.
void CTreeViewPages::GoToItem(CPageTreeItem* item, bool record, bool force) {
    if (!item || !item->parent || !m_pDocument) return;
    if (item == m_pCurrentItem && !force && !m_pDocument->m_bPendingZoomRect) return;
    IDocumentView* view = m_pDocument->GetView();
    // Tested before anything changes, so that without a view the bold, the current item and the
    // history all stay as they were.
    if (!view) return;
    if (m_pCurrentItem)
        SetBold(m_pCurrentItem, false);
    else
        m_selection.SetCaret(item);
    SetBold(item, true);
    m_pCurrentItem = item;
    // The history lists the pages left.
    CPageNode* leaving = m_pDocument->GetCurrentPage();
    // The page being left was asked for before ShowPage moves on. Showing the same page again, as
    // a double click on the current item does, adds no entry.
    if (record && leaving && leaving != item->node) m_pDocument->AddHistoryEntry(leaving);
    view->ShowPage(item->node);
    const int kind = item->node->GetKind();
    if (kind == 2 || kind == 5)
        m_pDocument->OpenExternalPageFile(CString(item->node->GetImageFile(false)));
    else if (IDocumentHost* host = GetDocumentHost())
        host->CloseHtmlWindow();  // an HTML page shown over the view belongs to the page left
    m_pTree->scrollTo(m_model.IndexOf(item));
    AutoScroll();
    Repaint();
}

// An unmarked item is selected at once. For a marked one, selecting now could drop the other marks
// before a drag had the chance to carry them, so OnLButtonUp does it.
void CTreeViewPages::OnLButtonDown(CPageTreeItem* item, int keyFlags, bool hitOnItem) {
    if (!item) return;
    if (item->marked) {
        // A drag moves the whole selection: the click waits for the release.
        m_bClickPending = true;
        return;
    }
    m_bClickPending = false;
    m_selection.SelectItemMulti(item, keyFlags, hitOnItem);
    Repaint();
    ShowFileSizeStatus();
}

// Finishes the click that OnLButtonDown put off: with three pages marked, a plain click on one of
// them reaches the selection only here. A release over no item drops the pending click.
void CTreeViewPages::OnLButtonUp(CPageTreeItem* item, int keyFlags, bool hitOnItem) {
    const bool pending = m_bClickPending && item;
    if (pending) m_selection.SelectItemMulti(item, keyFlags, hitOnItem);
    m_bClickPending = false;
    Repaint();
    if (pending) ShowFileSizeStatus();
    // "Click Rename": a click on the text of an item that was already selected starts renaming it.
    if (pending && hitOnItem && keyFlags == 0 && GetProfileInt("General Options", "Click Rename", 0) != 0)
        OnRename();
}

void CTreeViewPages::OnLButtonDblClk(CPageTreeItem* item) {
    if (!item || !m_pDocument) return;
    // A jump is recorded for undo only when there is a page to come back to, and before GoToItem
    // changes it.
    if (m_pDocument->GetCurrentPage()) m_pDocument->GetUndoList().RecordPageJump(TRUE);
    GoToItem(item, true, true);
}

void CTreeViewPages::OnSelectAll() {
    m_selection.SelectAll();
    Repaint();
}

void CTreeViewPages::OnSelectNone() {
    m_selection.SelectNone();
    Repaint();
}

// Looks at the first selected item alone, so a selection led by the root answers false even when
// pages follow it.
bool CTreeViewPages::HasNonRootSelection() const {
    const CPageTreeItem* first = m_selection.GetFirstSelectedItem();
    return first && first->parent;
}

// Selects and shows in one call, unlike a single click. A nonzero flag records the page left in
// the history; a page that is already current is not shown again.
void CTreeViewPages::SelectPageItem(CPageNode* page, int flag) {
    CPageTreeItem* item = m_items.ItemOf(page);
    if (!item) return;
    m_selection.ClearMultiSelection();
    m_selection.SetCaret(item);
    m_pTree->setCurrentIndex(m_model.IndexOf(item));
    GoToItem(item, flag != 0, false);
}

// Goes round from the last page to the first one below the root, since GoToItem refuses the root
// itself. With a single page the walk comes back to the current item. Nothing happens until some
// item is current.
void CTreeViewPages::GoToNextPage() {
    if (!m_pCurrentItem || !m_pDocument) return;
    m_pDocument->GetUndoList().RecordPageJump(TRUE);
    CPageTreeItem* next = CPageTreeItems::GetNextItemInOrder(m_pCurrentItem);
    if (!next && m_items.Root() && !m_items.Root()->children.empty())
        next = m_items.Root()->children.front().get();
    GoToItem(next, true, false);
}

void CTreeViewPages::GoToPreviousPage() {
    if (!m_pCurrentItem || !m_pDocument) return;
    m_pDocument->GetUndoList().RecordPageJump(TRUE);
    CPageTreeItem* previous = CPageTreeItems::GetPrevItemInOrder(m_pCurrentItem, false);
    // With no earlier item the walk goes round to the last one, the mirror of GoToNextPage.
    if (!previous) previous = m_items.GetLastItem();
    GoToItem(previous, true, false);
}

void CTreeViewPages::MakeCurrentAndVisible(CPageNode* page) {
    SetCurrentItem(page);
    EnsurePageVisible(page);
}

// Moves the bold without telling the view or the history, for cases where the page is not to be
// shown anew, such as after the rebuild in ShowCheckBoxes. The caret is set only when there is
// none, so the user's selection is kept.
void CTreeViewPages::SetCurrentItem(CPageNode* page) {
    CPageTreeItem* item = m_items.ItemOf(page);
    if (!item) return;
    if (m_pCurrentItem && m_pCurrentItem != item) SetBold(m_pCurrentItem, false);
    m_pCurrentItem = item;
    SetBold(item, true);
    if (!m_selection.GetCaret()) m_selection.SetCaret(item);
}

void CTreeViewPages::EnsurePageVisible(CPageNode* page) {
    // While redrawing is off the control still holds the rows of before the reset: a scroll now would
    // lay out rows that are gone (a sort run inside a rebuild). The rebuild's own auto-scroll follows.
    if (m_bResetting) return;
    if (CPageTreeItem* item = m_items.ItemOf(page)) m_pTree->scrollTo(m_model.IndexOf(item));
}

void CTreeViewPages::AddToSelection(CPageNode* page) {
    if (CPageTreeItem* item = m_items.ItemOf(page)) {
        m_selection.MarkItem(item, true);
        m_selection.SetMultiSelection(true);
        Repaint();
    }
}

// Also forgets the current item when it is this page's; GoToNextPage and GoToPreviousPage then do
// nothing until another item becomes current.
void CTreeViewPages::ClearBold(CPageNode* page) {
    CPageTreeItem* item = m_items.ItemOf(page);
    SetBold(item, false);
    if (item == m_pCurrentItem) m_pCurrentItem = nullptr;
}

void CTreeViewPages::SetItemCheck(TreeItem item, bool checked) {
    auto* i = static_cast<CPageTreeItem*>(item);
    if (!i || !m_bCheckBoxes) return;
    i->checked = checked;
    m_model.Changed(i);
}

// Redrawing is enough after a change of display settings, because texts and icons are computed as
// rows are painted. It is skipped while SetRedraw(false) holds.
void CTreeViewPages::Repaint() {
    if (m_bRedraw) m_pTree->viewport()->update();
}

void CTreeViewPages::ShowCheckBoxes(int mode) {
    // 1 shows the boxes, 0 hides them and any other value turns them over.
    m_bCheckBoxes = mode == 1 ? true : mode == 0 ? false : !m_bCheckBoxes;
    // The page is remembered instead of its item, because the rebuild replaces the items;
    // SetCurrentItem then finds the new item of the same page.
    CPageNode* current = m_pCurrentItem ? m_pCurrentItem->node : nullptr;
    if (m_pDocument) m_pDocument->RebuildPageTree();
    if (current) {
        SetCurrentItem(current);
        EnsurePageVisible(current);
    }
    AutoScroll();
    WriteProfileInt("Bookmarks", "Visible", m_bCheckBoxes ? 1 : 0);
}

// Appends to the vector without clearing it, in the selection's order. A marked root is included,
// so callers that want pages only must sort it out.
void CTreeViewPages::GetSelectedPages(std::vector<CPageNode*>& pages) const {
    for (const CPageTreeItem* at = m_selection.GetFirstSelectedItem(); at;
         at = m_selection.GetNextSelectedItem(at))
        if (at->node) pages.push_back(at->node);
}

// Creates page nodes only and leaves the tree items alone, so the caller has to refill the tree. A
// null page means the root, and at the root the position is always first child. The pages come
// back in file order; the list is empty without a document or a root.
std::vector<CPageNode*> CTreeViewPages::MakeImageFilePages(CPageNode* at, const CString& file,
                                                           const CString& title, int kind, int position,
                                                           int pageCount) {
    std::vector<CPageNode*> added;
    if (!m_pDocument) return added;
    CDocumentModel* model = m_pDocument->GetDocumentModel();
    if (!at) at = model->GetRoot();
    if (!at) return added;
    if (!at->GetParent()) position = kInsertFirstChild;
    // The file's number of image pages, through the document's image input.
    const std::string path = ResolveNativeFile(file.str(), m_pDocument->GetPathName().str());
    bool multiFile = false;
    int filePages = 1;
    if (CDocEngine* engine = m_pDocument->GetEngine(); engine && engine->GetImageIO()) {
        CImageIO* io = engine->GetImageIO();
        io->OpenImageString(path, 0, false);
        multiFile = io->IsMultiPage();
        // A reported count of 0 is raised to 1, so the loop below still makes a page.
        filePages = std::max(1, io->PageCount());
    }
    // Kinds 0, 4 and 8 can be split by the file or by pageCount, kind 1 only by the file. For a
    // three-page file, kind 0 with pageCount 5 gives 5 pages, with pageCount 1 or 0 it gives 3;
    // kind 1 gives 3 whatever pageCount says; the remaining kinds give 1.
    const bool ownKind = kind == 0 || kind == 4 || kind == 8;
    const bool multi = (multiFile && (ownKind || kind == 1)) || (pageCount > 0 && ownKind);
    const int count = multi ? (pageCount > 1 && ownKind ? pageCount : filePages) : 1;
    IDocumentHost* host = GetDocumentHost();
    // The part after the last slash of either sort, so both "scans/plan.tif" and "scans\plan.tif"
    // give "plan.tif"; a name without a slash is taken whole.
    const std::string name = file.str().substr(
        file.str().find_last_of("/\\") == std::string::npos ? 0 : file.str().find_last_of("/\\") + 1);
    for (int g = 1; g <= count; ++g) {
        std::string pageTitle = title.str(), reference = file.str();
        int pageKind = kind, mode = position;
        CPageNode* target = at;
        if (multi) {
            // The number is padded to four places so that titles line up: page 7 becomes "plan.tif
            // Pg.   7", and its reference ends in ";PG7". A title given by the caller is used
            // unchanged for every page.
            if (pageTitle.empty()) pageTitle = StringPrintf("%s Pg.%4d", name.c_str(), g);
            reference = StringPrintf("%s;PG%d", file.c_str(), g);
            if (host) host->SetStatusText(CString(pageTitle), 0, 256);
            // Here the first page holds the others: it keeps kind 8 or 1, and the rest become 4 or
            // 0. Of three pages, page 2 goes in as the first child of page 1 and page 3 after page
            // 2.
            if (g > 1 && (kind == 8 || kind == 1)) {
                pageKind = kind == 8 ? 4 : 0;
                target = g == 2 ? added.front() : added.back();
                mode = g == 2 ? kInsertFirstChild : kInsertAfter;
            } else if (g > 1) {
                // Each page follows the one made before it. Reusing the caller's target with a
                // position of first child or after would put the pages in reverse order.
                target = added.back();
                mode = kInsertAfter;
            }
        }
        CPageNode* page = nullptr;
        target->InsertNewPage(page, pageKind, pageTitle, mode);
        // A failed insertion ends the run, but the pages already made stay and are returned.
        if (!page) break;
        ApplyNewPageUnits(*page);
        page->SetImageFile(reference, g == 1);
        // The pages share one file, so the later ones take over the digest of the first.
        if (g > 1) page->SetImageDigest(added.front()->GetImageDigest());
        added.push_back(page);
    }
    if (multi && host) host->SetStatusText(CString(), 0, 256);
    return added;
}

void CTreeViewPages::RefillFromDocument() {
    CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    if (!model) return;
    if (m_pDocument->GetPageTreeView() == this) {
        m_pDocument->RebuildPageTree();
    } else {
        // A pane the document does not hold (a second view of its pages) fills itself the same way.
        const bool redraw = SetRedraw(false);
        DeleteAllItems();
        CPageNode* root = model->GetRoot();
        // Leads from each page to its new item, so that children find their parent. It relies on
        // the iterator giving a parent before its children; a parent not yet met would look up as
        // null.
        std::map<const CPageNode*, CPageTreeItem*> items{
            {root, static_cast<CPageTreeItem*>(InsertPageItem(root, nullptr))}};
        for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next()) {
            auto* item = static_cast<CPageTreeItem*>(InsertPageItem(page, items[page->GetParent()]));
            items[page] = item;
            if (CPageViewData* data = AppData(page)) data->treeItem = item;
        }
        // Restores the former state instead of turning redrawing on, so a refill inside a larger
        // rebuild does not end the outer reset early.
        SetRedraw(redraw);
    }
}

// Makes the pages, refills the tree and numbers them if numbering is on. For a multi-page file of
// kind 8 or 1 the item returned is the last child, not the first page that holds it.
CPageTreeItem* CTreeViewPages::InsertImageFilePages(CPageTreeItem* anchor, const CString& file,
                                                    const CString& title, int kind, int position,
                                                    std::vector<CPageTreeItem*>* collected, int pageCount) {
    if (!m_pDocument) return nullptr;
    if (!anchor || !anchor->parent) position = kInsertFirstChild;
    const std::vector<CPageNode*> added =
        MakeImageFilePages(anchor ? anchor->node : nullptr, file, title, kind, position, pageCount);
    if (added.empty()) return nullptr;
    // The refill replaces the items, so the anchor and any other item pointer from before must not
    // be used past this point. The results are looked up again from their pages.
    RefillFromDocument();
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    if (collected)
        for (CPageNode* page : added) collected->push_back(m_items.ItemOf(page));
    return m_items.ItemOf(added.back());
}
