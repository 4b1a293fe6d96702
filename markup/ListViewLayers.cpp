/*
 * Shows the current page's items as rows and runs the layer commands on them: activate, show or
 * hide, rename, add, delete, lock, move entities and synchronise. Each row holds a plain pointer
 * to its page item, so rows and page have to change together. Input reaches the pane through
 * eventFilter, which handles clicks and keys itself or opens the context menu; menu entries go
 * through OnCommand to the methods that do the work. Those methods change the layers, mark the
 * document modified where they need to, and then repaint the rows, the page and the toolbars.
 */
#include "markup/ListViewLayers.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "markup/LayerAttributeSheet.h"
#include "markup/LayerRules.h"
#include "markup/LayerSync.h"
#include "markup/LayerTemplatesDlg.h"
#include "markup/SynchronizeLayersDlg.h"
#include "model/document/EnterPasswordDlg.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {

constexpr int kCheckColumn = 16;  // the check box column
constexpr int kSwatches = 18;     // three swatches of 6 pixels
constexpr int kRowHeight = 18;

// Colour words hold red in the low byte, then green, then blue: 0x0000FF is red and 0xFF0000 is
// blue.
QColor Word(unsigned w) {
    return QColor(int(w & 0xFF), int(w >> 8 & 0xFF), int(w >> 16 & 0xFF));
}

// Null both for no item and for an item that is not a layer, so callers test only the result.
CLayer* AsLayer(CPageItem* item) {
    return item && item->GetKind() == kLayerItem ? static_cast<CLayer*>(item) : nullptr;
}

bool AutoSynchronize() {
    return GetProfileInt("Synchronize Layers", "Auto", 0) != 0;
}

int Ask(const CString& text, UINT type) {
    return CUiService::Instance().MessageBox(text, type);
}

// Draws a row from the live state of its page item, so a changed layer needs only a repaint; just
// the name comes from the row's own text. The pane is the delegate's parent and so deletes it.
class CLayerRowDelegate : public QStyledItemDelegate {
public:
    explicit CLayerRowDelegate(CListViewLayers& pane) : QStyledItemDelegate(&pane), m_pane(pane) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }

    // Paints from back to front: row background, swatches or signature colour, check box, then the
    // name. The text colour and the name's left edge are settled on the way and used at the end.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        CPageItem* item = m_pane.ItemAt(row);
        CPageNode* page = m_pane.CurrentPage();
        CLayer* layer = AsLayer(item);
        const bool active = layer && page && page->GetActiveLayer() == layer;
        const bool swatches = CListViewLayers::IsUserRow(row);
        const bool locked = layer && layer->HasPassword();
        const bool selected = option.state & QStyle::State_Selected;
        const bool focus = m_pane.GetList()->hasFocus();
        const QPalette& pal = option.palette;
        const QRect r = option.rect;
        p->save();
        QColor text = pal.color(QPalette::Text);
        // Only rows that are not user rows are highlighted across their full width here. User rows
        // get a plain or locked background first, and their highlight is painted later to the
        // right of the swatches, so it does not cover the colours.
        if (focus && !swatches && selected) {
            text = pal.color(QPalette::HighlightedText);
            p->fillRect(r, locked ? Word(CListViewLayers::kSelectedLocked) : pal.color(QPalette::Highlight));
        } else if (active && !swatches) {
            p->fillRect(r, Word(locked ? CListViewLayers::kActiveLocked : CListViewLayers::kActive));
        } else if (swatches) {
            p->fillRect(r, locked ? Word(CListViewLayers::kLocked) : pal.color(QPalette::Base));
        } else {
            p->fillRect(r, Word(CListViewLayers::kSystem));
        }
        QRect label(r.left() + kCheckColumn - 1, r.top(), r.width() - kCheckColumn + 1, r.height() - 1);
        int nameLeft = label.left() + 2;
        CTW2Doc1* doc = m_pane.GetDocument();
        if (doc && doc->GetShowAuthentication()) {
            // While the tree shows authentication states each row shows its layer's instead of swatches.
            unsigned w = CListViewLayers::kUnsigned;
            if (layer && layer->GetSignature()) {
                // Of the results, -1 means broken and 1 valid; any other value shows as unknown. A
                // row without a signed layer keeps the unsigned colour.
                const int check = layer->CheckSignatureDigest();
                w = check == -1  ? CListViewLayers::kSignatureBroken
                    : check == 1 ? CListViewLayers::kSignatureValid
                                 : CListViewLayers::kSignatureUnknown;
            }
            p->fillRect(QRect(label.left(), label.top(), kSwatches, label.height()), Word(w));
            nameLeft = label.left() + kSwatches + 2;
        } else if (swatches && layer) {
            // A layer that does not use its own attributes shows three grey swatches, since its
            // colours are not in effect.
            const bool own = layer->GetFlagAttribute(kAttrUseLayerAttributes);
            const int ids[3] = {kAttrLineColor, kAttrFillColor, kAttrSymbolColor};
            for (int i = 0; i < 3; ++i) {
                const unsigned w = own ? unsigned(layer->GetColorAttribute(ids[i])) : 0xD0D0D0u;
                p->fillRect(QRect(label.left() + 6 * i, label.top(), 6, label.height()), Word(w));
            }
            // Begins behind the swatches, so selection and active colours leave them visible.
            // Selection is tested first and wins over the active colour.
            QRect rest(label.left() + kSwatches, label.top(), label.width() - kSwatches, label.height());
            if (selected) {
                text = pal.color(QPalette::HighlightedText);
                p->fillRect(rest,
                            locked ? Word(CListViewLayers::kSelectedLocked) : pal.color(QPalette::Highlight));
            } else if (active) {
                p->fillRect(rest, Word(locked ? CListViewLayers::kActiveLocked : CListViewLayers::kActive));
            }
            nameLeft = rest.left() + 2;
        }
        // The check box mirrors the item's visible flag; half-blended while every layer is shown anyway.
        QStyleOptionButton box;
        box.rect = QRect(r.left() + 2, r.top() + (r.height() - 13) / 2, 13, 13);
        box.state =
            QStyle::State_Enabled | (item && item->IsVisible() ? QStyle::State_On : QStyle::State_Off);
        // Set back to full right after the box, or the name would be drawn pale as well.
        if (doc && doc->m_bShowAllLayers) p->setOpacity(0.5);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        p->setOpacity(1.0);
        QFont font = option.font;
        if (active) {
            font.setBold(true);
            font.setUnderline(true);
        }
        p->setFont(font);
        p->setPen(text);
        const QRect nameRect(nameLeft, r.top(), r.right() - nameLeft, r.height());
        const QString name =
            QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width());
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        p->restore();
    }

private:
    CListViewLayers& m_pane;
};

}  // namespace

// Builds the list, the "Always Visible" box and a hidden line edit that serves all renames. The
// rows are not filled here; they come through InsertLayerItem.
CListViewLayers::CListViewLayers(CTW2Doc1* document, QWidget* parent)
    : QWidget(parent), m_pDocument(document) {
    setObjectName("layerList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_pList = new QListWidget(this);
    m_pList->setObjectName("layerRows");
    m_pList->setAccessibleName("Layers");
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list's own editing is off because renaming goes through m_pEditor, which handles the
    // prefix and the unlocking.
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setItemDelegate(new CLayerRowDelegate(*this));
    m_pList->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Mouse and context menu events arrive at the viewport but keys at the list itself, so both
    // need the filter.
    m_pList->viewport()->installEventFilter(this);
    m_pList->installEventFilter(this);
    layout->addWidget(m_pList, 1);
    m_pAlwaysVisible = new QCheckBox("Always Visible", this);
    m_pAlwaysVisible->setObjectName("alwaysVisible");
    m_pAlwaysVisible->setFixedHeight(20);
    layout->addWidget(m_pAlwaysVisible);
    // The clicked signal comes only from the user; setting the box from code does not flip the
    // document's flag.
    connect(m_pAlwaysVisible, &QCheckBox::clicked, this, [this](bool on) { OnAlwaysVisible(on); });
    // A child of the viewport, so the rectangle of a row can be used as its geometry without
    // conversion.
    m_pEditor = new QLineEdit(m_pList->viewport());
    m_pEditor->setObjectName("layerLabelEditor");
    m_pEditor->hide();
    m_pEditor->installEventFilter(this);
    m_openSheet = [](CListViewLayers& pane, int row) { ShowLayerAttributes(pane, row); };
}

CListViewLayers::~CListViewLayers() = default;

CPageNode* CListViewLayers::CurrentPage() const {
    return m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
}

void CListViewLayers::ClearList() {
    // An open edit refers to a row by number, so it is given up before the rows go.
    if (m_pEditor->isVisible()) EndRename(false);
    m_pList->clear();
}

// Appends a row at the end; AddLayer relies on this to find its new row. The row stores the item's
// pointer without owning it, so it must be gone before anyone reads it after the item is deleted.
void CListViewLayers::InsertLayerItem(CPageItem* item) {
    if (!item) return;
    m_bSuppressNotifications = true;
    auto* row = new QListWidgetItem(QString::fromUtf8(item->GetName().c_str()), m_pList);
    row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
    m_bSuppressNotifications = false;
}

int CListViewLayers::FindLayerItem(const CPageItem* item) const {
    for (int i = 0; i < m_pList->count(); ++i)
        if (ItemAt(i) == item) return i;
    return -1;
}

// Null for a row out of range, which lets callers pass -1 or an outdated number.
CPageItem* CListViewLayers::ItemAt(int row) const {
    QListWidgetItem* it = row >= 0 ? m_pList->item(row) : nullptr;
    return it ? static_cast<CPageItem*>(it->data(Qt::UserRole).value<void*>()) : nullptr;
}

int CListViewLayers::GetRowCount() const {
    return m_pList->count();
}

// Rows come in ascending order: front() is the topmost selected row, and DeleteLayers walks the
// list backwards for the same reason.
std::vector<int> CListViewLayers::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < m_pList->count(); ++i)
        if (m_pList->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

void CListViewLayers::RenameRow(const CLayer* layer) {
    const int row = FindLayerItem(layer);
    if (row >= 0) m_pList->item(row)->setText(QString::fromUtf8(layer->GetName().c_str()));
}

void CListViewLayers::Repaint() {
    m_pList->viewport()->update();
}

void CListViewLayers::RefreshToolbars() const {
    IDocumentHost* host = GetDocumentHost();
    if (!host) return;
    for (DocBar bar :
         {DocBar::CountingSymbolBar, DocBar::LineBar, DocBar::ArrowColorBar, DocBar::HighlightBar})
        host->RefreshBar(bar);
}

void CListViewLayers::ShowCurrentPageAgain() {
    if (IDocumentView* view = m_pDocument ? m_pDocument->GetView() : nullptr) view->Repaint();
}

void CListViewLayers::OnAlwaysVisible(bool) {
    if (!m_pDocument) return;
    // This only schedules the painting, so the rows are drawn later, when the flag below has
    // already changed.
    Repaint();
    m_pDocument->m_bShowAllLayers = !m_pDocument->m_bShowAllLayers;
    ShowCurrentPageAgain();
}

void CListViewLayers::ToggleVisible(int row) {
    CPageItem* item = ItemAt(row);
    if (!item || !m_pDocument) return;
    // While all layers are shown anyway, switching one would have no visible effect, so the click
    // only sounds a warning and changes nothing.
    if (m_pDocument->m_bShowAllLayers) {
        CUiService::Instance().WarningTone();
        return;
    }
    if (m_bSuppressNotifications) return;
    item->SetVisible(!item->IsVisible());
    Repaint();
    ShowCurrentPageAgain();
}

void CListViewLayers::SetSelectedLayersVisible(bool visible) {
    for (int row : SelectedRows())
        if (CPageItem* item = ItemAt(row)) item->SetVisible(visible);
    Repaint();
    ShowCurrentPageAgain();
}

// Tells whether the caller may go on with the layer. An unlocked layer passes at once and a signed
// locked one is refused without asking. Otherwise the user is asked for the password, and success
// removes it: the layer stays unlocked afterwards, even if the caller's action is then cancelled.
bool CListViewLayers::ConfirmUnlock(CLayer* layer) {
    if (!layer) return false;
    if (!layer->HasPassword()) return true;
    if (layer->GetSignature()) return false;
    CEnterPasswordDlg dialog(CString(layer->GetTextAttribute(kAttrPassword)), nullptr, this);
    dialog.SetPrompt(CString("Enter the password to UNLOCK \"") + layer->GetName().c_str() + "\" now.");
    if (CUiService::Instance().RunModal(dialog) != IDOK) return false;
    layer->SetTextAttribute(kAttrPassword, "");
    if (m_pDocument) m_pDocument->MarkModified(true);
    Repaint();
    return true;
}

// Activating a locked layer first asks for its password, and giving up there leaves the active
// layer as it was. The layer is also made visible, so that the user does not draw on a hidden one.
void CListViewLayers::MakeActive(int row) {
    CLayer* layer = AsLayer(ItemAt(row));
    CPageNode* page = CurrentPage();
    if (!IsUserRow(row) || !layer || !page) return;
    if (!ConfirmUnlock(layer)) return;
    layer->SetVisible(true);
    page->SetActiveLayer(layer);
    Repaint();
    RefreshToolbars();
    ShowCurrentPageAgain();
}

CLayer* CListViewLayers::AddLayer(bool startRenaming) {
    CPageNode* page = CurrentPage();
    if (!page || !m_pDocument) return nullptr;
    // The name is built from the prefix and the number of markup layers before this one is added.
    CLayer* layer = page->AddLayer(NewLayerName(Prefix(), page->CountMarkupLayers()), true, 0);
    CTW2Doc1::LoadMarkupSettings(layer);
    InsertLayerItem(layer);
    page->SetActiveLayer(layer);
    Repaint();
    if (startRenaming) {
        // StartRename does nothing unless this flag is set beforehand.
        m_bRenameRequested = true;
        StartRename(GetRowCount() - 1);
    }
    RefreshToolbars();
    m_pDocument->MarkModified(true);
    return layer;
}

// Places the shared line edit over the row's name and fills it without the prefix. A refused start
// also clears the request, so it cannot carry over to a later call.
void CListViewLayers::StartRename(int row) {
    CLayer* layer = AsLayer(ItemAt(row));
    if (!m_bRenameRequested || !IsUserRow(row) || !layer) {
        m_bRenameRequested = false;
        return;
    }
    // A value of 0 or more marks an edit in progress; EndRename and the focus handling both test
    // it.
    m_nEditedRow = row;
    m_pList->setCurrentRow(row);
    const QRect r = m_pList->visualItemRect(m_pList->item(row));
    m_pEditor->setGeometry(r.left() + kCheckColumn + kSwatches, r.top(), r.width() - kCheckColumn - kSwatches,
                           r.height());
    m_pEditor->setText(QString::fromUtf8(EditableLayerName(layer->GetName(), Prefix()).c_str()));
    m_pEditor->selectAll();
    m_pEditor->show();
    m_pEditor->setFocus();
}

void CListViewLayers::EndRename(bool accept) {
    if (m_nEditedRow < 0) return;
    const int row = m_nEditedRow;
    // Reset before the editor is hidden: hiding it or moving the focus can send a FocusOut that
    // calls EndRename again, and that nested call then returns at once.
    m_nEditedRow = -1;
    m_bRenameRequested = false;
    const std::string text = m_pEditor->text().toStdString();
    m_pEditor->hide();
    CLayer* layer = AsLayer(ItemAt(row));
    // Escape, a vanished layer or a name of blanks leaves the old name in place.
    if (!accept || !layer || CString(text).Trim().IsEmpty()) {
        m_pList->setFocus();
        return;
    }
    // The prefix is put back when the document has owned signatures or the user's setting asks for
    // it; otherwise the text is stored as typed.
    const bool prefixed = (m_pDocument && m_pDocument->HasOwnedSignatures()) ||
                          GetProfileInt("User Info", "Layer Prefix", 0) != 0;
    layer->SetName(prefixed ? RenamedLayerName(text, Prefix()) : text);
    // May alter the name, so the row's text is read back from the layer instead of taken from the
    // editor.
    layer->MakeNameUnique();
    m_pList->item(row)->setText(QString::fromUtf8(layer->GetName().c_str()));
    if (m_pDocument) m_pDocument->MarkModified(true);
    m_pList->setFocus();
}

// Asks once for the whole selection, then unlocks layer by layer, and only then starts to remove.
// Layers that could not be unlocked are left out, with one message however many there are, and the
// others are still deleted.
void CListViewLayers::DeleteLayers() {
    CPageNode* page = CurrentPage();
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Ask("No layers were selected!", MB_OK);
        return;
    }
    const CString question = rows.size() > 1
                                 ? CString("Are you sure you want to delete ALL the selected layers?")
                                 : CString("Are you sure you want to delete the layer '") +
                                       m_pList->item(rows.front())->text().toUtf8().constData() + "'?";
    if (CUiService::Instance().MessageBox(question, MB_YESNO | MB_ICONQUESTION, "Delete layer?") != IDYES)
        return;
    std::vector<int> passed;
    bool told = false;
    for (int row : rows) {
        CLayer* layer = AsLayer(ItemAt(row));
        if (IsUserRow(row) && ConfirmUnlock(layer)) {
            passed.push_back(row);
        } else if (!told && IsUserRow(row)) {
            Ask("Locked layers will NOT be deleted!", MB_OK);
            told = true;
        }
    }
    if (!page || passed.empty()) return;
    // The selection may hold entities of the layers about to go, so it is emptied first.
    if (CPageViewData* data = AppData(page)) data->ClearSelection();
    IDocumentView* view = m_pDocument->GetView();
    // From the last row to the first, so that taking a row out does not shift the rows still to
    // come.
    for (auto it = passed.rbegin(); it != passed.rend(); ++it) {
        CLayer* layer = AsLayer(ItemAt(*it));
        // Note windows of the layer's notes close with it.
        if (view)
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kNote) view->CloseNoteWindow(e.get());
        // The layer leaves the page first, then its row; nothing may read the row's pointer
        // between the two.
        page->RemoveItem(layer);
        delete m_pList->takeItem(*it);
    }
    m_pDocument->MarkModified(true);
    CLayer* active = page->GetActiveLayer();
    // The active layer may have been among the deleted ones; the page's default layer then takes
    // its place.
    if (!active || page->FindItemIndex(active) < 0) page->SetActiveLayer(page->FindDefaultLayer(true));
    if (page->GetActiveLayer()) RefreshToolbars();
    m_pList->clearSelection();
    // The rows were taken away from the last to the first: the row of the last one taken is selected.
    const int select = std::min(*std::min_element(passed.begin(), passed.end()), GetRowCount() - 1);
    if (select >= 0) m_pList->item(select)->setSelected(true);
    Repaint();
    ShowCurrentPageAgain();
}

// Gives one password to all selected layers. The new password is entered twice before any layer is
// touched, and an empty one ends the command.
void CListViewLayers::LockLayers() {
    CEnterPasswordDlg first(CString(), nullptr, this);
    first.SetPrompt("Enter the NEW password.");
    if (CUiService::Instance().RunModal(first) != IDOK || first.GetEnteredText().IsEmpty()) return;
    // Asked twice: a typing mistake would lock the user out of the markup.
    CEnterPasswordDlg again(first.GetEnteredText(), nullptr, this);
    again.SetPrompt("Enter the NEW password again.");
    if (CUiService::Instance().RunModal(again) != IDOK) return;
    const std::string password = first.GetEnteredText().str();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Ask("No layers were selected!", MB_OK);
        return;
    }
    bool changed = false;
    for (int row : rows) {
        CPageItem* item = ItemAt(row);
        CLayer* layer = AsLayer(item);
        if (!layer || layer->IsPrinterExtents()) continue;
        const std::string old = layer->GetTextAttribute(kAttrPassword);
        // Only a layer locked with a different password needs the questions; one that is unlocked
        // or has the same password is set straight away.
        if (!old.empty() && old != password) {
            CString text;
            text.Format("Layer %d, %s is already locked!\n\nDo you want to change the password?", row + 1,
                        layer->GetName().c_str());
            const int answer = Ask(text, MB_YESNOCANCEL);
            // Cancel ends the loop but keeps the locks already set, which is why the changed flag
            // is looked at after the loop. No passes over this layer alone.
            if (answer == IDCANCEL) break;
            if (answer != IDYES) continue;
            CEnterPasswordDlg original(CString(old), nullptr, this);
            original.SetPrompt("Enter the ORIGINAL password.");
            if (CUiService::Instance().RunModal(original) != IDOK) continue;
        }
        layer->SetTextAttribute(kAttrPassword, password);
        changed = true;
    }
    if (changed) m_pDocument->MarkModified(true);
    Repaint();
    RefreshToolbars();
}

// Collects the selected layers that have a password and no signature, asks once, and tries that
// entry on all of them. Layers with another password are asked about one at a time.
void CListViewLayers::UnlockLayers() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Ask("No layers were selected!", MB_OK);
        return;
    }
    std::vector<CLayer*> candidates;
    for (int row : rows) {
        CLayer* layer = AsLayer(ItemAt(row));
        if (layer && !layer->IsPrinterExtents() && layer->HasPassword() && !layer->GetSignature())
            candidates.push_back(layer);
    }
    if (candidates.empty()) {
        Ask("No layers THAT CAN BE UNLOCKED were selected!", MB_OK);
        return;
    }
    // The dialog is given the password of the first candidate, so the first entry has to be that
    // layer's.
    CEnterPasswordDlg dialog(CString(candidates.front()->GetTextAttribute(kAttrPassword)), nullptr, this);
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    const std::string entered = dialog.GetEnteredText().str();
    bool changed = false;
    for (CLayer* layer : candidates) {
        const std::string password = layer->GetTextAttribute(kAttrPassword);
        // One entry opens every layer that shares the password: with three layers of which two
        // share it, only the third brings up the question below.
        if (password.empty() || password == entered) {
            layer->SetTextAttribute(kAttrPassword, "");
            changed = true;
            continue;
        }
        CString text;
        text.Format("Layer %d, %s has a different password!\n\nDo you want to enter a different password?",
                    layer->GetIndexInPage() + 1, layer->GetName().c_str());
        const int answer = Ask(text, MB_YESNOCANCEL);
        // Layers unlocked before the cancel stay unlocked and are still marked as a change below.
        if (answer == IDCANCEL) break;
        if (answer != IDYES) continue;
        CEnterPasswordDlg other(CString(password), nullptr, this);
        if (CUiService::Instance().RunModal(other) == IDOK) {
            layer->SetTextAttribute(kAttrPassword, "");
            changed = true;
        }
    }
    if (changed) m_pDocument->MarkModified(true);
    Repaint();
    RefreshToolbars();
}

// The rows name the target and the page's selection names the entities. With several rows
// selected, the topmost one is the target.
void CListViewLayers::ChangeLayer() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Ask("First select the \"target\" layer!", MB_OK);
        return;
    }
    // This goes by the row's position in the list, not by a password on the layer.
    if (!IsUserRow(rows.front())) {
        Ask("The \"target\" layer MUST NOT be one of the \"locked\" layers!", MB_OK);
        return;
    }
    CLayer* target = AsLayer(ItemAt(rows.front()));
    CPageNode* page = CurrentPage();
    CPageViewData* data = page ? AppData(page) : nullptr;
    if (!data || data->GetSelectionCount() == 0) Ask("No entities were selected!", MB_OK);
    MoveSelectionToLayer(m_pDocument, page, target);
    // Runs over every user layer of every page, not just the target, so that moved entities take
    // on the attributes of their new layer.
    if (AutoSynchronize()) SynchronizeAllLayers(m_pDocument);
    ShowCurrentPageAgain();
}

// Collects layers in two steps, first the pages and then the layers on each, and hands them over
// as one set, so that a single undo takes the whole command back.
void CListViewLayers::SynchronizeNow() {
    CSynchronizeLayersDlg dialog(this);
    dialog.m_nPages = GetProfileInt("Synchronize Layers", "Pages", 0);
    dialog.m_nLayers = GetProfileInt("Synchronize Layers", "Layers", 0);
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    // The choices are remembered only after OK; cancelling keeps the earlier ones.
    WriteProfileInt("Synchronize Layers", "Pages", dialog.m_nPages);
    WriteProfileInt("Synchronize Layers", "Layers", dialog.m_nLayers);
    std::vector<CPageNode*> pages;
    if (dialog.m_nPages == 0) {
        if (CurrentPage()) pages.push_back(CurrentPage());
    } else if (dialog.m_nPages == 1) {
        if (auto* tree = dynamic_cast<IPageTreeSelection*>(m_pDocument->GetPageTreeView()))
            tree->GetSelectedPages(pages);
    } else {
        CPageIterator it(m_pDocument->GetDocumentModel());
        for (CPageNode* page = it.Current(); page; page = it.Next().Current()) pages.push_back(page);
    }
    // Selected layers: the layers at the same positions among each page's items.
    std::vector<int> positions;
    // Positions are taken on the current page and looked up on each chosen page. A layer at index
    // 3 here stands for whatever layer has index 3 there, even under another name; a page without
    // a layer at that index adds none.
    for (int row : SelectedRows())
        if (CLayer* layer = IsUserRow(row) ? AsLayer(ItemAt(row)) : nullptr)
            positions.push_back(layer->GetIndexInPage());
    std::vector<CLayer*> set;
    for (CPageNode* page : pages) {
        if (dialog.m_nLayers == 0) {
            if (CLayer* active = page->GetActiveLayer()) set.push_back(active);
        } else if (dialog.m_nLayers == 1) {
            for (int at : positions) {
                CLayer* layer = page->GetLayerAt(at);
                // The same position can hold a system layer on another page, so the kind is
                // checked again here.
                if (layer && !layer->IsHotspotsLayer() && !layer->IsPrinterExtents()) set.push_back(layer);
            }
        } else {
            for (CLayer* layer : UserLayersOf(page)) set.push_back(layer);
        }
    }
    SynchronizeLayerSet(m_pDocument, set);
    ShowCurrentPageAgain();
}

void CListViewLayers::SetAllLayerAttributes() {
    CSetAllLayerAttributesDlg dialog(this);
    dialog.m_pDocument = m_pDocument;
    if (CUiService::Instance().RunModal(dialog) == IDOK) Repaint();
}

// Registers a replacement for a command's built-in handling. Openers are tried in the order they
// were added and the first match wins, so a second one for the same command is not reached.
void CListViewLayers::SetDialogOpener(UINT command, std::function<void(CListViewLayers&)> opener) {
    m_dialogs.emplace_back(command, std::move(opener));
}

// Renaming and deleting depend on the topmost selected row only; DeleteLayers itself leaves out
// the other rows that are not user rows.
bool CListViewLayers::IsCommandEnabled(UINT id) const {
    const std::vector<int> rows = SelectedRows();
    switch (id) {
        case kRename:
        case kDeleteLayers:
            return !rows.empty() && IsUserRow(rows.front());
        case kAddLayer:
            return m_pDocument && m_pDocument->IsCurrentPageShown() && !m_pDocument->IsRemote();
        case kShowSelected:
        case kHideSelected:
            return !rows.empty();
        default:
            return true;
    }
}

// Registered openers come before the built-in handling and end the command. Without a document
// nothing runs.
void CListViewLayers::OnCommand(UINT id) {
    if (!m_pDocument) return;
    for (auto& [command, opener] : m_dialogs)
        if (command == id && opener) {
            // Ctrl with "Set Layer Attributes..." asks for the set-all dialog.
            opener(*this);
            return;
        }
    const std::vector<int> rows = SelectedRows();
    switch (id) {
        case kRename:
            // A locked layer has to be unlocked before it can be renamed.
            if (!rows.empty() && IsUserRow(rows.front()) && ConfirmUnlock(AsLayer(ItemAt(rows.front())))) {
                m_bRenameRequested = true;
                StartRename(rows.front());
            }
            break;
        case kAddLayer:
            AddLayer(true);
            break;
        case kDeleteLayers:
            DeleteLayers();
            break;
        case kLockLayers:
            LockLayers();
            break;
        case kUnlockLayers:
            UnlockLayers();
            break;
        case kChangeLayer:
            ChangeLayer();
            break;
        // Holding Ctrl leads to the dialog for all layers; otherwise the sheet opens with -1,
        // which means that no particular row was clicked.
        case kSetLayerAttributes: {
            IDocumentHost* host = GetDocumentHost();
            if (host && host->IsCtrlDown())
                SetAllLayerAttributes();
            else if (m_openSheet)
                m_openSheet(*this, -1);
            break;
        }
        case kUseSaveLayerAttributes:
            SetAllLayerAttributes();
            break;
        case kLayerTemplates: {
            CLayerTemplatesDlg dialog(this);
            dialog.m_pDocument = m_pDocument;
            // With the pane set, layers restored onto the current page get their rows at once.
            dialog.m_pPane = this;
            CUiService::Instance().RunModal(dialog);
            break;
        }
        case kSynchronizeNow:
            SynchronizeNow();
            break;
        case kAutoSynchronize:
            WriteProfileInt("Synchronize Layers", "Auto", AutoSynchronize() ? 0 : 1);
            break;
        case kShowSelected:
            SetSelectedLayersVisible(true);
            break;
        case kHideSelected:
            SetSelectedLayersVisible(false);
            break;
        default:
            break;
    }
}

// The row under the pointer joins the selection and does not replace it, so the commands act on it
// together with the rows selected before. A row of -1 leaves the selection alone. The caller owns
// the menu and has to keep it while it is open.
std::unique_ptr<QMenu> CListViewLayers::CreateContextMenu(int row) {
    if (row >= 0 && m_pList->item(row)) m_pList->item(row)->setSelected(true);
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName("layerMenu");
    struct Entry {
        UINT id;
        const char* text;
    };
    // An entry without text becomes a separator.
    static const Entry kEntries[] = {{kRename, "Rename"},
                                     {kAddLayer, "Add Layer"},
                                     {kDeleteLayers, "Delete Layers"},
                                     {0, nullptr},
                                     {kLockLayers, "Lock Layers"},
                                     {kUnlockLayers, "Unlock Layers"},
                                     {0, nullptr},
                                     {kChangeLayer, "Change Layer"},
                                     {0, nullptr},
                                     {kSetLayerAttributes, "Set Layer Attributes..."},
                                     {kUseSaveLayerAttributes, "Use / Save Layer Attributes..."},
                                     {kLayerTemplates, "Layer Templates..."},
                                     {0, nullptr},
                                     {kSynchronizeNow, "Synchronize Layers Now..."},
                                     {kAutoSynchronize, "Automatically Synchronize Layers"},
                                     {0, nullptr},
                                     {kShowSelected, "Show Selected Layers"},
                                     {kHideSelected, "Hide Selected Layers"}};
    for (const Entry& e : kEntries) {
        if (!e.text) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(e.text);
        const UINT id = e.id;
        a->setData(static_cast<int>(id));
        // Evaluated when the menu is built, after the clicked row was selected, so a right click
        // on an unselected row already enables its commands.
        a->setEnabled(IsCommandEnabled(id));
        if (id == kAutoSynchronize) {
            a->setCheckable(true);
            a->setChecked(AutoSynchronize());
        }
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    return menu;
}

// Serves three objects: the rename editor, the list for its keys and the viewport for the mouse.
// True means that the event is used up; false lets the widget handle it as usual.
bool CListViewLayers::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pEditor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // Return and Enter store the name and Escape drops it; the key is used up, so the
                // editor does not see it.
                EndRename(key != Qt::Key_Escape);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_nEditedRow >= 0) {
            // A click or Tab elsewhere ends the edit; a menu or another window taking the keys does not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason) EndRename(true);
        }
        return false;
    }
    if (watched == m_pList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const std::vector<int> rows = SelectedRows();
        // A held key does not count, so the question is not asked again and again. The topmost
        // selected row must be a user row, the same condition as in the menu.
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat() && !rows.empty() &&
            IsUserRow(rows.front())) {
            DeleteLayers();
            return true;
        }
        return false;
    }
    if (watched != m_pList->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QListWidgetItem* it = m_pList->itemAt(mouse->position().toPoint());
            if (!it || mouse->button() != Qt::LeftButton) return false;
            const int row = m_pList->row(it);
            const int x = mouse->position().toPoint().x();
            // The x position decides: 0 to 15 is the check box and 16 to 33 the swatches. A press
            // used here does not reach the list, so the selection stays as it is.
            if (x < kCheckColumn) {
                ToggleVisible(row);
                return true;
            }
            CLayer* layer = AsLayer(ItemAt(row));
            // Swatches open the attribute sheet only on an unlocked user layer; on other rows the
            // press goes on to the list and selects the row.
            if (IsUserRow(row) && layer && !layer->HasPassword() && x < kCheckColumn + kSwatches &&
                m_openSheet) {
                m_openSheet(*this, row);
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QListWidgetItem* it = m_pList->itemAt(mouse->position().toPoint());
            // A double click on the check box column is left out, so quick clicks there do not
            // activate the layer.
            if (it && mouse->position().toPoint().x() >= kCheckColumn) MakeActive(m_pList->row(it));
            return true;
        }
        case QEvent::ContextMenu: {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            QListWidgetItem* it = m_pList->itemAt(menuEvent->pos());
            // Below the last row there is no item, and -1 gives a menu for the existing selection.
            // The menu runs modally, so it can be dropped right after exec returns.
            std::unique_ptr<QMenu> menu = CreateContextMenu(it ? m_pList->row(it) : -1);
            menu->exec(menuEvent->globalPos());
            return true;
        }
        default:
            return false;
    }
}

// Makes the item's row the only selected one and scrolls to it; an item without a row leaves the
// selection unchanged.
void CListViewLayers::SelectLayerItem(CPageItem* item) {
    const int row = FindLayerItem(item);
    if (row < 0 || !m_pList) return;
    m_pList->clearSelection();
    m_pList->setCurrentRow(row);
    m_pList->scrollToItem(m_pList->item(row));
}
