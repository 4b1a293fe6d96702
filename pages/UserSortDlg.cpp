/*
 * Shows the user sort list as a tree under one fixed root and lets the user edit it. OnInitDialog
 * reads the file and Load builds the tree; adding, renaming, deleting, switching and dragging then
 * work on the tree items alone, and ListItems turns the tree back into lines when SaveSortList
 * runs. No pages are sorted here: Sort Now ends the dialog with IDOK, Save and Exit with IDCANCEL.
 * Load, AddItem and OnItemRenamed set m_bRenaming while they change items, because the tree
 * reports such changes through the same signal as a user's rename.
 */
#include "pages/UserSortDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "pages/UserSort.h"
#include "platform/ui/UiService.h"

namespace {

// Each item carries its kind as data under this role, apart from its label.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kLabelLength = 60;

// The result fits CUserSortEntry::depth, as the root counts as one ancestor: "General" under "Main
// Menu" has two and is written with one ">".
int DepthOf(const QTreeWidgetItem* item) {
    int depth = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++depth;
    return depth;  // direct children of the root are depth 1
}

bool Inside(const QTreeWidgetItem* item, const QTreeWidgetItem* subtree) {
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        if (p == subtree) return true;
    return false;
}

}  // namespace

// Qt's own drag and drop is not switched on; the mouse handlers below do the dragging and call
// Drop.
CSortTreeCtrl::CSortTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// A null item counts as the root, so callers that rule out the root also rule out a missing item.
int CSortTreeCtrl::KindOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kKindRole).toInt() : kRoot;
}

void CSortTreeCtrl::SetKind(QTreeWidgetItem* item, int kind) {
    item->setData(0, kKindRole, kind);
    const QStyle* style = QApplication::style();
    const QStyle::StandardPixmap icon = kind == kRoot     ? QStyle::SP_ComputerIcon
                                        : kind == kFolder ? QStyle::SP_DirIcon
                                        : kind == kPage   ? QStyle::SP_FileIcon
                                                          : QStyle::SP_DialogCancelButton;
    item->setIcon(0, style->standardIcon(icon));
    if (kind != kRoot) item->setFlags(item->flags() | Qt::ItemIsEditable);
}

// Moves an item with its subtree and returns whether it moved. With Ctrl it lands right after the
// target. Without it, a folder or the root takes it as first child, a page item takes only
// exclusions and has others put right after itself, and an exclusion takes nothing. Refusals sound
// a warning, except for a missing item, a drop on itself or a drag of the root.
bool CSortTreeCtrl::Drop(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool ctrl) {
    if (!dragged || !target || target == dragged || KindOf(dragged) == kRoot) return false;
    auto refuse = [] {
        CUiService::Instance().WarningTone();
        return false;
    };
    // Below itself the item would be cut off from the root together with its new parent.
    if (Inside(target, dragged)) return refuse();
    const int from = KindOf(dragged) == kRoot ? kPage : KindOf(dragged);
    const int onto = KindOf(target);
    QTreeWidgetItem* parent = nullptr;
    int row = 0;
    if (ctrl) {
        // After the target, beside it; the root has no place beside it that the list could keep.
        if (onto == kRoot) return refuse();
        parent = target->parent();
        row = parent->indexOfChild(target) + 1;
    } else if (onto == kExclusion || (onto == kRoot && from == kExclusion)) {
        return refuse();
    } else if (onto == kPage && from != kExclusion) {
        parent = target->parent();
        row = parent->indexOfChild(target) + 1;
    } else {
        parent = target;
        row = 0;
    }
    // The item moves with its sub-items in their order.
    QTreeWidgetItem* old = dragged->parent();
    const int at = old->indexOfChild(dragged);
    // Taking the item out shifts later siblings up by one. With A, B, C and A dropped after C, row
    // is 3 and at is 0; C then stands at 1, so A must go in at 2.
    if (old == parent && at < row) --row;
    old->takeChild(at);
    parent->insertChild(row, dragged);
    parent->setExpanded(true);
    dragged->setExpanded(true);
    setCurrentItem(dragged);
    return true;
}

void CSortTreeCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    m_pDragged = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    m_pressAt = event->position().toPoint();
    m_bDragging = false;
}

void CSortTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (m_pDragged && (event->buttons() & Qt::LeftButton)) {
        // The drag starts once the mouse has gone Qt's start distance from the press, so a click
        // with a small slip still counts as a click. From then on the base class gets no moves,
        // and the current item follows the mouse to show the target.
        if (!m_bDragging &&
            (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
            m_bDragging = true;
        if (m_bDragging) {
            if (QTreeWidgetItem* over = itemAt(event->position().toPoint())) setCurrentItem(over);
            return;
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CSortTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidgetItem* dragged = m_pDragged;
    const bool dropping = m_bDragging && dragged;
    m_pDragged = nullptr;
    m_bDragging = false;
    if (!dropping) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The move handler changed the current item, so a refused drop selects the dragged item again.
    if (!Drop(dragged, target, event->modifiers() & Qt::ControlModifier)) setCurrentItem(dragged);
}

void CSortTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_pDragged) {
        // Esc while dragging puts the drag away.
        m_pDragged = nullptr;
        m_bDragging = false;
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

CUserSortDlg::CUserSortDlg(const std::string& path, QWidget* parent)
    : CDialog(IDD, parent), m_strPath(path) {}

bool CUserSortDlg::OnInitDialog() {
    setWindowTitle("User Sort");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Sort Order:", this), 0, 0);
    m_pTree = new CSortTreeCtrl(this);
    // Nine rows: the check box, six buttons, Sort Now and Cancel stand beside the tree in rows 1
    // to 9.
    layout->addWidget(RegisterControl(kTree, m_pTree), 1, 0, 9, 1);
    auto* enable = new QCheckBox("Enable changes", this);
    layout->addWidget(RegisterControl(kEnableChanges, enable), 1, 1);
    const struct {
        int id;
        const char* text;
    } buttons[] = {{kAddPage, "Add Page Sort Item"},      {kAddFolder, "Add Folder Sort Item"},
                   {kSwitch, "Switch: Folder <--> Page"}, {kAddExclusion, "Add Sort Item Exclusion"},
                   {kDelete, "Delete Item + Subitems"},   {kSaveAndExit, "Save and Exit"}};
    int row = 2;
    for (const auto& b : buttons)
        layout->addWidget(RegisterControl(b.id, new QPushButton(b.text, this)), row++, 1);
    auto* sort = new QPushButton("Sort Now", this);
    sort->setDefault(true);
    layout->addWidget(RegisterControl(kSortNow, sort), row++, 1);
    layout->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)), row, 1);

    connect(enable, &QCheckBox::toggled, this, [this] { OnEnableChanges(); });
    connect(GetDlgItemAs<QPushButton>(kAddPage), &QPushButton::clicked, this,
            [this] { AddItem(CSortTreeCtrl::kPage); });
    connect(GetDlgItemAs<QPushButton>(kAddFolder), &QPushButton::clicked, this,
            [this] { AddItem(CSortTreeCtrl::kFolder); });
    connect(GetDlgItemAs<QPushButton>(kAddExclusion), &QPushButton::clicked, this,
            [this] { AddItem(CSortTreeCtrl::kExclusion); });
    connect(GetDlgItemAs<QPushButton>(kDelete), &QPushButton::clicked, this, [this] { OnDeleteItem(); });
    connect(GetDlgItemAs<QPushButton>(kSwitch), &QPushButton::clicked, this, [this] { OnSwitchKind(); });
    // The result is IDCANCEL although the list is saved, which tells this exit apart from Sort Now
    // and its IDOK.
    connect(GetDlgItemAs<QPushButton>(kSaveAndExit), &QPushButton::clicked, this, [this] {
        SaveSortList();
        EndDialog(IDCANCEL);
    });
    connect(sort, &QPushButton::clicked, this, [this] {
        if (IsDlgButtonChecked(kEnableChanges)) SaveSortList();
        EndDialog(IDOK);
    });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateSwitchButton(); });
    connect(m_pTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnItemRenamed(item); });
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { m_strOldLabel = item->text(0); });

    std::vector<std::string> items = ReadUserSortList(m_strPath);
    if (items.empty() &&
        CUiService::Instance().MessageBox("The user sort list is currently empty.\nDo you want to load the "
                                          "default sort list?",
                                          MB_YESNO | MB_ICONQUESTION) == IDYES) {
        // Written at once, without waiting for Enable changes, so Cancel does not take the default
        // list back. If the user declines, the tree shows just the root.
        items = DefaultUserSortList();
        WriteUserSortList(m_strPath, items);
    }
    Load(items);
    for (int id : {kAddPage, kAddFolder, kSwitch, kDelete, kAddExclusion, kSaveAndExit})
        EnableDlgItem(id, false);
    return true;
}

void CUserSortDlg::Load(const std::vector<std::string>& items) {
    m_bRenaming = true;
    m_pTree->clear();
    m_pRoot = new QTreeWidgetItem(m_pTree, QStringList("Zembrix Doc"));
    CSortTreeCtrl::SetKind(m_pRoot, CSortTreeCtrl::kRoot);
    std::vector<QTreeWidgetItem*> latest{m_pRoot};  // the item most recently put at each depth
    for (const std::string& raw : items) {
        if (raw.empty()) continue;
        const CUserSortEntry e = ParseUserSortItem(raw);
        // An item deeper than the one above it allows goes below the deepest there is.
        const size_t depth = std::min<size_t>(static_cast<size_t>(e.depth), latest.size());
        auto* item = new QTreeWidgetItem(latest[depth - 1], QStringList(QString::fromStdString(e.text)));
        CSortTreeCtrl::SetKind(item, e.exclusion ? CSortTreeCtrl::kExclusion : CSortTreeCtrl::kFolder);
        // Deeper items of the previous branch no longer take sub-items. After "Main Menu",
        // ">General" and ">>D", latest holds four entries; ">Civil" goes below latest[1], cuts it
        // to two and becomes latest[2].
        latest.resize(depth);
        latest.push_back(item);
    }
    // Items without sub-items other than exclusions are page items.
    std::function<void(QTreeWidgetItem*)> settle = [&](QTreeWidgetItem* item) {
        bool holds = false;
        for (int i = 0; i < item->childCount(); ++i) {
            settle(item->child(i));
            holds = holds || CSortTreeCtrl::KindOf(item->child(i)) != CSortTreeCtrl::kExclusion;
        }
        // The file does not tell folders from pages, so a folder saved without sub-items comes
        // back as a page item. ">>S" with only its exclusions becomes a page item, while
        // ">Structural" above it stays a folder.
        if (CSortTreeCtrl::KindOf(item) == CSortTreeCtrl::kFolder && !holds)
            CSortTreeCtrl::SetKind(item, CSortTreeCtrl::kPage);
    };
    settle(m_pRoot);
    m_pTree->expandAll();
    m_pTree->setCurrentItem(m_pRoot);
    m_bRenaming = false;
}

void CUserSortDlg::OnEnableChanges() {
    const bool on = IsDlgButtonChecked(kEnableChanges) != 0;
    for (int id : {kAddPage, kAddFolder, kDelete, kAddExclusion, kSaveAndExit}) EnableDlgItem(id, on);
    SetDlgItemText(kSortNow, on ? "Save and Sort" : "Sort Now");
    if (on)
        UpdateSwitchButton();
    else
        EnableDlgItem(kSwitch, false);
}

// Offers the switch for a page item, or a folder that holds nothing but exclusions, since a page
// item is not meant to hold other sub-items. With changes off the button stays disabled.
void CUserSortDlg::UpdateSwitchButton() {
    if (!IsDlgButtonChecked(kEnableChanges)) return;
    QTreeWidgetItem* item = m_pTree->currentItem();
    bool enable = item && CSortTreeCtrl::KindOf(item) != CSortTreeCtrl::kRoot &&
                  CSortTreeCtrl::KindOf(item) != CSortTreeCtrl::kExclusion;
    for (int i = 0; enable && i < item->childCount(); ++i)
        enable = CSortTreeCtrl::KindOf(item->child(i)) == CSortTreeCtrl::kExclusion;
    EnableDlgItem(kSwitch, enable);
}

// The new item goes last under the selected one, except that a page item takes only exclusions: a
// new page or folder then goes last among its siblings.
void CUserSortDlg::AddItem(int kind) {
    QTreeWidgetItem* selected = m_pTree->currentItem();
    if (!selected) {
        CUiService::Instance().MessageBox("You must select an item under which to the insert new item.",
                                          MB_OK);
        return;
    }
    const int at = CSortTreeCtrl::KindOf(selected);
    if (at == CSortTreeCtrl::kExclusion) {
        CUiService::Instance().WarningTone();
        return;
    }
    QTreeWidgetItem* parent = selected;
    if (kind == CSortTreeCtrl::kExclusion) {
        if (at == CSortTreeCtrl::kRoot) {
            CUiService::Instance().MessageBox("You cannot add an exlusion item to the root item.", MB_OK);
            return;
        }
    } else if (at == CSortTreeCtrl::kPage) {
        parent = selected->parent();
    }
    m_bRenaming = true;
    auto* item = new QTreeWidgetItem(
        parent, QStringList(kind == CSortTreeCtrl::kExclusion ? "Exclude this" : "New item"));
    CSortTreeCtrl::SetKind(item, kind);
    m_bRenaming = false;
    selected->setExpanded(true);
    parent->setExpanded(true);
    // Set after the guarded changes and before the editor opens, so that a first rename to nothing
    // gives "New Item" and a refused one goes back to the starting label.
    m_bNewItem = true;
    m_strOldLabel = item->text(0);
    m_pTree->setCurrentItem(item);
    m_pTree->editItem(item);
}

void CUserSortDlg::OnItemRenamed(QTreeWidgetItem* item) {
    // The signal also comes for changes of icon and kind and for the setText below; without the
    // guard that setText would call this method again.
    if (m_bRenaming || !item) return;
    QString text = item->text(0).left(kLabelLength);
    QString fixed = text;
    // In the file these marks would change the meaning: a top-level label ">X" would be read back
    // as "X" at depth 2.
    if (text.startsWith('>')) {
        CUiService::Instance().MessageBox("Sort items cannot begin with a '>' character.", MB_OK);
        fixed = m_strOldLabel;
    } else if (text.startsWith("!$#")) {
        CUiService::Instance().MessageBox("Sort items cannot begin with the string of characters: '!$#'",
                                          MB_OK);
        fixed = m_strOldLabel;
    } else if (text.isEmpty()) {
        fixed = m_bNewItem ? QString("New Item") : m_strOldLabel;
    }
    m_bNewItem = false;
    m_bRenaming = true;
    item->setText(0, fixed);
    m_bRenaming = false;
    m_strOldLabel = fixed;
}

void CUserSortDlg::OnDeleteItem() {
    QTreeWidgetItem* item = m_pTree->currentItem();
    if (!item) {
        CUiService::Instance().MessageBox("You must first select an item to delete.", MB_OK);
        return;
    }
    // The root stays, as ListItems starts its walk there; only its sub-items go, each with all
    // that is below it.
    if (item == m_pRoot) {
        if (CUiService::Instance().MessageBox(
                "You cannot delete the root item. \nDo you wish to delete all the items under it?",
                MB_OKCANCEL | MB_DEFBUTTON2) == IDOK)
            qDeleteAll(m_pRoot->takeChildren());
        return;
    }
    if (CUiService::Instance().MessageBox(
            "Are you sure that you want to delete the selected item\nand the items nested below it?.",
            MB_OKCANCEL | MB_DEFBUTTON2) == IDOK)
        delete item;
}

void CUserSortDlg::OnSwitchKind() {
    QTreeWidgetItem* item = m_pTree->currentItem();
    // Read once, so that the second test does not undo the change of the first. With no current
    // item the kind is that of the root and nothing happens.
    const int kind = CSortTreeCtrl::KindOf(item);
    if (kind == CSortTreeCtrl::kFolder) CSortTreeCtrl::SetKind(item, CSortTreeCtrl::kPage);
    if (kind == CSortTreeCtrl::kPage) CSortTreeCtrl::SetKind(item, CSortTreeCtrl::kFolder);
}

// Lists each item straight before its sub-items, the order that Load and UserSortPages need to
// find an item's parent and exclusions. Folders and pages are written alike, and the root is left
// out.
std::vector<std::string> CUserSortDlg::ListItems() const {
    std::vector<std::string> items;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            CUserSortEntry e;
            e.depth = DepthOf(child);
            e.exclusion = CSortTreeCtrl::KindOf(child) == CSortTreeCtrl::kExclusion;
            e.text = child->text(0).toStdString();
            items.push_back(FormatUserSortItem(e));
            walk(child);
        }
    };
    if (m_pRoot) walk(m_pRoot);
    return items;
}

bool CUserSortDlg::SaveSortList() {
    return WriteUserSortList(m_strPath, ListItems());
}

void CUserSortDlg::OnCancel() {
    // Asks whenever changes are enabled, as edits are not tracked; any answer but OK keeps the
    // dialog open.
    if (IsDlgButtonChecked(kEnableChanges) &&
        CUiService::Instance().MessageBox(
            "Are you sure that you want to discard\nany changes that you may have made?",
            MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    CDialog::OnCancel();
}
