/*
 * Lists a page's image items and edits them in place: a change goes straight to the page, and
 * Refresh then updates the rows and shows the page again. Row i of the list stands for
 * m_images[i], a pointer to an item the page holds, so adding and removing must keep page, vector
 * and list in step. OnInitDialog first clones the page's items and notes the foreground colour and
 * modified state, from which OnCancel restores the page. The first row is the page's own image:
 * Remove refuses it, and Move leaves its flags in place.
 */
#include "markup/ColorLayersDlg.h"

#include <QColorDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageItem.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/ui/UiService.h"

namespace {

QColor FromColourWord(int c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Red goes in the low byte: red 255, green 128, blue 0 gives 0x0080FF. Alpha is dropped.
int ToColourWord(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QIcon Swatch(int colour, int side) {
    QPixmap pixmap(side, side - 2);
    pixmap.fill(FromColourWord(colour));
    return QIcon(pixmap);
}

}  // namespace

CColorLayersDlg::CColorLayersDlg(CPageNode* page, QWidget* parent) : CDialog(IDD, parent), m_pPage(page) {
    // Returns false and leaves the colour untouched when the user cancels, since QColorDialog then
    // returns an invalid colour. ChangeColour relies on this to stop early.
    m_chooseColour = [this](int& colour) {
        const QColor chosen = QColorDialog::getColor(FromColourWord(colour), this, "Color");
        if (!chosen.isValid()) return false;
        colour = ToColourWord(chosen);
        return true;
    };
    // The print area and banner the user placed stay where they are: showing the page draws them again.
    m_refresh = [](CPageNode* shown) {
        if (CPageViewData* data = AppData(shown))
            if (CTW2Doc1* doc = data->GetOwnerDocument()) doc->ShowPageInView(shown);
    };
}

CColorLayersDlg::~CColorLayersDlg() = default;

// Shortens the name as far as the document's own place allows. With the document in C:\jobs,
// D:\x.tif stays whole, C:\in\x.tif loses only its drive, and C:\jobs\x.tif becomes x.tif.
std::string CColorLayersDlg::StoredFileName(const std::string& file, const std::string& documentPath) {
    const CSplitPath doc{CString(documentPath.c_str())}, chosen{CString(file.c_str())};
    if (chosen.m_strDrive != doc.m_strDrive) return file;
    if (chosen.m_strDir != doc.m_strDir) return (chosen.m_strDir + chosen.m_strFName + chosen.m_strExt).str();
    return (chosen.m_strFName + chosen.m_strExt).str();
}

// Null when the page has no view data or that data has no document, so callers test the result.
CTW2Doc1* CColorLayersDlg::Document() const {
    CPageViewData* data = AppData(m_pPage);
    return data ? data->GetOwnerDocument() : nullptr;
}

bool CColorLayersDlg::OnInitDialog() {
    setWindowTitle("Color Layers");
    if (CTW2Doc1* doc = Document()) m_bWasModified = doc->IsModified();
    // The backup must be taken before any edit, as edits act on the live page. Layers are cloned
    // too, but OnCancel uses their clones only to tell where a layer stood among the images.
    m_backupForeground = m_pPage->GetForegroundColor();
    for (const auto& item : m_pPage->GetItems())
        if (!item->IsTransient()) m_backup.push_back(item->Clone());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Double-Click to change visibility.", this));
    auto* row = new QHBoxLayout;
    m_pList = new QListWidget(this);
    RegisterControl(kList, m_pList);
    row->addWidget(m_pList, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(AddButton(kAdd, new QPushButton("Add", this)));
    side->addWidget(AddButton(kRemove, new QPushButton("Remove", this)));
    side->addWidget(AddButton(kUp, new QPushButton("Up", this)));
    side->addWidget(AddButton(kDown, new QPushButton("Down", this)));
    m_pColour = new QPushButton(this);
    m_pColour->setFlat(false);
    side->addWidget(AddButton(kColour, m_pColour));
    side->addStretch();
    row->addLayout(side);
    layout->addLayout(row);
    layout->addLayout(MakeOkCancelRow());

    OnCommand(kAdd, [this] { Add(); });
    OnCommand(kRemove, [this] { Remove(); });
    OnCommand(kUp, [this] { Move(-1); });
    OnCommand(kDown, [this] { Move(+1); });
    OnCommand(kColour, [this] { ChangeColour(); });
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { UpdateColourButton(); });
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { ToggleVisible(); });

    Fill();
    const int n = int(m_images.size());
    EnableFor(n);
    GetDlgItem(kUp)->setEnabled(n >= 2);
    GetDlgItem(kDown)->setEnabled(n >= 2);
    if (n >= 2) {
        m_pList->setFocus();
    } else {
        m_pList->setEnabled(false);
        GetDlgItem(kRemove)->setEnabled(false);
        m_pColour->setEnabled(false);
        GetDlgItem(kAdd)->setFocus();
    }
    if (n > 0) m_pList->setCurrentRow(0);
    // Needed for an empty list, where no row gets selected and so no row change paints the button.
    UpdateColourButton();
    return false;  // the focus is set
}

// Rebuilds vector and rows together in page order. The image is stored and its row added before
// UpdateEntry, which ignores a row missing from either.
void CColorLayersDlg::Fill() {
    m_images.clear();
    m_pList->clear();
    int position = 0;
    for (CPageItem* item = m_pPage->GetFirstItem(position); item; item = m_pPage->GetNextItem(position))
        if (item->GetKind() == kPageImageItem && !item->IsTransient()) {
            m_images.push_back(static_cast<CPageImage*>(item));
            m_pList->addItem(new QListWidgetItem);
            UpdateEntry(int(m_images.size()) - 1);
        }
}

void CColorLayersDlg::UpdateEntry(int row) {
    QListWidgetItem* entry = m_pList->item(row);
    if (!entry || row >= int(m_images.size())) return;
    const CPageImage* image = m_images[size_t(row)];
    // The swatch is two pixels less high than wide, so it matches the text height: a font height
    // of 16 gives 18 by 16.
    const int side = m_pList->fontMetrics().height() + 2;
    entry->setText(image->GetImageFileName().c_str());
    entry->setIcon(Swatch(image->GetColor(), side));
    entry->setForeground(image->IsVisible() ? QColor(0, 0, 0) : QColor(0xBF, 0xBF, 0xBF));
}

void CColorLayersDlg::UpdateColourButton() {
    const int s = Selected();
    QPixmap fill(32, 16);
    fill.fill(s >= 0 ? FromColourWord(m_images[size_t(s)]->GetColor()) : palette().button().color());
    m_pColour->setIcon(QIcon(fill));
    m_pColour->setIconSize(fill.size());
}

// The row is also checked against m_images because list signals can arrive while the two differ in
// length, as in Remove. -1 means no usable selection.
int CColorLayersDlg::Selected() const {
    const int s = m_pList ? m_pList->currentRow() : -1;
    return s >= 0 && s < int(m_images.size()) ? s : -1;
}

void CColorLayersDlg::EnableFor(int count) {
    m_pList->setEnabled(count > 0);
    GetDlgItem(kRemove)->setEnabled(count > 0);
    m_pColour->setEnabled(count > 0);
    GetDlgItem(kUp)->setEnabled(count > 1);
    GetDlgItem(kDown)->setEnabled(count > 1);
}

// Ends each edit. All rows are rewritten, not just the selected one, because Move changes the
// contents of two images.
void CColorLayersDlg::Refresh() {
    for (int i = 0; i < int(m_images.size()); ++i) UpdateEntry(i);
    UpdateColourButton();
    // Every change of the images is a change of the document: closing without saving asks.
    if (CTW2Doc1* doc = Document()) doc->MarkModified(true);
    if (m_refresh) m_refresh(m_pPage);
}

void CColorLayersDlg::ToggleVisible() {
    const int s = Selected();
    if (s < 0) return;
    m_images[size_t(s)]->SetVisible(!m_images[size_t(s)]->IsVisible());
    Refresh();
}

void CColorLayersDlg::ChangeColour() {
    const int s = Selected();
    if (s < 0 || !m_chooseColour) return;
    CPageImage* image = m_images[size_t(s)];
    int colour = image->GetColor();
    if (!m_chooseColour(colour)) return;
    image->SetColor(colour);
    // The page keeps its own foreground colour, which has to follow that of its foreground image.
    if (image->IsForegroundImage()) m_pPage->SetForegroundColor(colour);
    Refresh();
}

// Swaps the contents of two images, not their places in the page, so the pointers in m_images stay
// valid and in order. The ends wrap round: with three images, Up from row 0 goes to row 2, and
// Down from row 2 to row 0.
void CColorLayersDlg::Move(int step) {
    const int n = int(m_images.size()), s = Selected();
    if (s < 0 || n < 2) return;
    const int t = step < 0 ? (s == 0 ? n - 1 : s - 1) : (s == n - 1 ? 0 : s + 1);
    CPageImage* a = m_images[size_t(s)];
    CPageImage* b = m_images[size_t(t)];
    const int flagsA = a->GetFlags(), flagsB = b->GetFlags();
    // The copy holds b's contents, which the next line overwrites.
    const CPageImage copy(*b);
    b->Assign(*a);
    a->Assign(copy);
    // The first entry keeps its flag word: it stays the page's own image.
    if (s == 0 || t == 0) {
        a->SetFlags(flagsA);
        b->SetFlags(flagsB);
    }
    // The selection follows the moved image, so pressing the button again moves it further.
    m_pList->setCurrentRow(t);
    Refresh();
}

void CColorLayersDlg::Add() {
    CFileDialogRequest request;
    request.open = true;
    request.filter = kFilter;
    request.multiSelect = true;
    CFileDialogState state;
    if (!CUiService::Instance().RunFileDialog(request, state)) return;
    std::vector<CString> files = state.fileNames;
    // Falls back on the single file name when the dialog filled no list.
    if (files.empty() && !state.fileName.IsEmpty()) files.push_back(state.fileName);
    const int s = Selected();
    std::string documentPath;
    if (CPageViewData* data = AppData(m_pPage))
        if (CTW2Doc1* doc = data->GetOwnerDocument()) documentPath = doc->GetPathName().str();
    // The anchor row s stays fixed during the loop, so each file goes in just below it: with row 0
    // selected, picking A then B leaves B in row 1 and A in row 2.
    for (const CString& file : files) {
        const CPageItem* after = s >= 0 ? static_cast<const CPageItem*>(m_images[size_t(s)]) : nullptr;
        if (!after) {
            int position = 0;
            after = m_pPage->GetFirstItem(position);
        }
        // Behind the foreground image the new one goes after the printer extents layer instead. If
        // there is no such layer, the file is skipped.
        if (after && static_cast<const CPageImage*>(after)->IsForegroundImage())
            after = m_pPage->GetPrinterExtentsLayer();
        if (!after) continue;
        CPageImage* added =
            m_pPage->InsertImageItemAfter(after, StoredFileName(file.str(), documentPath), 0, true);
        if (!added) continue;
        const int row = s + 1;
        // The vector grows before the list, because selecting the new row makes UpdateColourButton
        // read m_images at that index.
        m_images.insert(m_images.begin() + row, added);
        m_pList->insertItem(row, new QListWidgetItem);
        m_pList->setCurrentRow(row);
    }
    EnableFor(int(m_images.size()));
    if (m_images.size() == 1) {
        GetDlgItem(kUp)->setEnabled(false);
        GetDlgItem(kDown)->setEnabled(false);
    }
    GetDlgItem(kAdd)->setFocus();
    Refresh();
}

void CColorLayersDlg::Remove() {
    const int s = Selected();
    if (s <= 0) return;  // the page's own image stays
    m_pPage->RemoveItem(m_images[size_t(s)]);
    // The pointer has to leave the vector before the row is taken out: takeItem can change the
    // current row, and the handler would then read the removed image.
    m_images.erase(m_images.begin() + s);
    // takeItem hands the entry over to the caller, who must delete it.
    delete m_pList->takeItem(s);
    const int n = int(m_images.size());
    // Selects the entry that moved up, or the new last one: removing row 2 of three leaves n at 2
    // and selects row 1.
    m_pList->setCurrentRow(std::min(s, n - 1));
    if (n <= 1) {
        GetDlgItem(kUp)->setEnabled(false);
        GetDlgItem(kDown)->setEnabled(false);
        GetDlgItem(kRemove)->setEnabled(false);
    }
    if (n == 0) {
        m_pList->setEnabled(false);
        m_pColour->setEnabled(false);
        GetDlgItem(kAdd)->setFocus();
    }
    Refresh();
}

void CColorLayersDlg::OnCancel() {
    // The images go back to what they were. The page's layers are the same objects as before (the dialog
    // only clears the printer extents, which showing the page draws again), so what points at their
    // entities stays good; and the page's child pages are left alone.
    std::vector<CPageItem*> images;
    // The images are collected first, since removing them while walking the page's items would
    // upset the loop.
    for (const auto& item : m_pPage->GetItems())
        if (item->GetKind() == kPageImageItem && !item->IsTransient()) images.push_back(item.get());
    for (CPageItem* image : images) m_pPage->RemoveItem(image);
    std::vector<const CPageItem*> order;
    std::vector<CPageItem*> layers;
    for (const auto& item : m_pPage->GetItems())
        if (!item->IsTransient()) layers.push_back(item.get());
    // Layers are matched by position: the first layer in the backup stands for the first one left
    // on the page, and so on. This holds as long as their number and order are unchanged.
    size_t nextLayer = 0;
    for (const auto& saved : m_backup) {
        if (saved->GetKind() == kPageImageItem)
            order.push_back(m_pPage->AppendItem(saved->Clone()));
        else if (nextLayer < layers.size())
            order.push_back(layers[nextLayer++]);
    }
    // Puts the items in order from the front. Appending leaves L1 L2 I1 I2; for the wanted I1 L1
    // I2 L2 the swaps give I1 L2 L1 I2, then I1 L1 L2 I2, then I1 L1 I2 L2. Places before p are
    // already settled, so an item is only fetched from further back.
    for (int p = 0; p < int(order.size()); ++p) {
        const int q = m_pPage->FindItemIndex(order[size_t(p)]);
        if (q > p) m_pPage->SwapItems(p, q);
    }
    m_pPage->SetForegroundColor(m_backupForeground);
    // These pointers refer to the images removed above, so they are dropped before the page is
    // shown again.
    m_images.clear();
    if (m_refresh) m_refresh(m_pPage);
    // Refresh marked the document as modified at each edit; with the edits undone, the state noted
    // at opening applies again.
    if (CTW2Doc1* doc = Document()) doc->MarkModified(m_bWasModified);
    CDialog::OnCancel();
}
