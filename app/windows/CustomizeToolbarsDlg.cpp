/*
 * Shows the frame's bars and their buttons as a tree of ticks and applies each change to the frame
 * at once. OnInitDialog fills the tree through AddBar, which stores the bar's address in a top
 * item and the command id in each child. OnItemChanged reads these back to find what a tick
 * belongs to. Filling the tree raises the same signal as a user's tick, so m_bFilling holds the
 * handler off until the tree is complete.
 */
#include "app/windows/CustomizeToolbarsDlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/frame/MainFrame.h"
#include "platform/ui/UiService.h"

namespace {
// QPointer turns null by itself when the dialog is deleted, so after a close the next Open makes a
// new one.
QPointer<CCustomizeToolbarsDlg>& Instance() {
    static QPointer<CCustomizeToolbarsDlg> instance;
    return instance;
}
constexpr int kBarRole = Qt::UserRole;
constexpr int kCommandRole = Qt::UserRole + 1;
}  // namespace

// Only a dialog made here gets WA_DeleteOnClose; OnCancel relies on that to tell it from one that
// its creator owns.
CCustomizeToolbarsDlg* CCustomizeToolbarsDlg::Open(CMainFrame* frame) {
    if (Instance()) return Instance();
    auto* dlg = new CCustomizeToolbarsDlg(frame, frame);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    Instance() = dlg;
    dlg->CreateModeless();
    return dlg;
}

CCustomizeToolbarsDlg* CCustomizeToolbarsDlg::OpenInstance() {
    return Instance();
}

CCustomizeToolbarsDlg::CCustomizeToolbarsDlg(CMainFrame* frame, QWidget* parent)
    : CDialog(IDD, parent), m_pFrame(frame) {
    setWindowTitle("Customize Toolbars");
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    auto* layout = new QHBoxLayout(this);
    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    m_pTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    RegisterControl(IDC_TOOLBAR_TREE, m_pTree);
    layout->addWidget(m_pTree, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Done", this)));
    buttons->addWidget(
        AddButton(IDC_RESTORE_DEFAULT_TOOLBARS, new QPushButton("Restore Default\nToolbars", this)));
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(330, 360);

    connect(m_pTree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
    OnCommand(IDC_RESTORE_DEFAULT_TOOLBARS, [this] { OnRestoreDefaults(); });
}

CCustomizeToolbarsDlg::~CCustomizeToolbarsDlg() = default;

// The item keeps the bare address of the bar, so the bar must live as long as the tree. The tick
// comes from isHidden(), which stays false for a bar that is out of sight only because its parent
// is.
void CCustomizeToolbarsDlg::AddBar(CControlBar& bar, const char* suffix, CToolBar* buttons) {
    if (!bar.GetWidget()) return;  // a bar that was never made is not offered
    auto* item = new QTreeWidgetItem(m_pTree);
    item->setText(0, QString::fromUtf8(bar.GetWindowText().GetString()) + suffix);
    item->setData(0, kBarRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&bar)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, !bar.GetWidget()->isHidden() ? Qt::Checked : Qt::Unchecked);
    if (!buttons) return;
    for (int i = 0; i < buttons->GetCount(); ++i) {
        const UINT id = buttons->GetItemID(i);
        // Separators and the place of the scale combo box get no child, since there is no button
        // to hide.
        if (id == ID_SEPARATOR || id == ID_PRINT_SCALE_PLACE) continue;
        auto* child = new QTreeWidgetItem(item);
        child->setText(0, QString::fromUtf8(m_pFrame->GetCommandText(id).GetString()));
        // The icon of the command itself, so that skipped places can never shift the pictures.
        if (QAction* action = m_pFrame->GetCommandAction(id)) child->setIcon(0, action->icon());
        child->setData(0, kCommandRole, id);
        child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
        child->setCheckState(0, buttons->IsButtonHidden(id) ? Qt::Unchecked : Qt::Checked);
    }
}

bool CCustomizeToolbarsDlg::OnInitDialog() {
    if (!m_pFrame) return false;
    // Must be set before the first AddBar: the signal is already connected, and setting up an item
    // would otherwise show or hide bars.
    m_bFilling = true;
    AddBar(m_pFrame->PageBar(), "", nullptr);
    AddBar(m_pFrame->InfoBar(), "", nullptr);
    CToolBar* bars[] = {&m_pFrame->FileBar(),   &m_pFrame->ViewBar(),           &m_pFrame->NavigationBar(),
                        &m_pFrame->SelectBar(), &m_pFrame->HotspotBar(),        &m_pFrame->TakeOffBar(),
                        &m_pFrame->MarkUpBar(), &m_pFrame->AuthenticationBar(), &m_pFrame->PrintBar()};
    for (CToolBar* bar : bars) AddBar(*bar, " ToolBar", bar);
    m_pTree->expandAll();
    m_pTree->scrollToTop();
    m_pTree->horizontalScrollBar()->setValue(0);
    m_bFilling = false;
    return true;
}

void CCustomizeToolbarsDlg::OnItemChanged(QTreeWidgetItem* item) {
    if (m_bFilling || !item) return;
    const bool ticked = item->checkState(0) == Qt::Checked;
    // An item with a parent is a button, one without is a whole bar. HideButton takes the opposite
    // of the tick, and the frame is laid out again because the bar's size may change.
    if (QTreeWidgetItem* parent = item->parent()) {
        auto* bar = reinterpret_cast<CToolBar*>(parent->data(0, kBarRole).value<quintptr>());
        bar->HideButton(item->data(0, kCommandRole).toUInt(), !ticked);
        m_pFrame->RecalcLayout();
    } else {
        auto* bar = reinterpret_cast<CControlBar*>(item->data(0, kBarRole).value<quintptr>());
        m_pFrame->ShowControlBar(bar, ticked);
    }
}

void CCustomizeToolbarsDlg::OnRestoreDefaults() {
    m_pFrame->ShowAllToolbarButtons();
    m_pFrame->DockToolbarsInRows(false);
}

void CCustomizeToolbarsDlg::OnCancel() {
    CDialog::OnCancel();
    // Deletion is deferred because this can run inside the click of the Done button, which is a
    // child of the dialog.
    if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
}
