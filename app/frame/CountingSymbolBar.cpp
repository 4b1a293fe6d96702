/*
 * Fills and runs the symbol list and colour button, and merges a document's own symbols into the
 * application's list. What the bar shows starts from the profile and is overridden by the active
 * layer when that layer has its own attributes; a user's choice is written to the target layer
 * under the same condition. Rows count from 0 while the application's symbols count from 1, and
 * the row number is what layers store. MergeDocumentSymbols changes the application's list first
 * and refills the bar afterwards.
 */
#include "app/frame/CountingSymbolBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QToolButton>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "markup/ColorChooserDlg.h"
#include "measure/DocumentSymbols.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/UiService.h"
#include "resources/CommandIds.h"
#include "view/TW2View1.h"

namespace {

CTarnwell2App* App() {
    return GetApp();
}

// Both layer lookups below filter through this, so a layer that doesn't use its own attributes is
// treated like no layer at all: it is neither read nor written.
bool OwnAttributes(const CLayer* layer) {
    return layer && layer->GetFlagAttribute(kAttrUseLayerAttributes);
}

// What the list shows of a symbol: in the Symbol face, the characters that face draws.
QString Shown(const CString& text, const QString& face) {
    const QString t = QString::fromUtf8(text.c_str());
    return IsSymbolFont(face) ? SymbolFontToUnicode(t) : t;
}

}  // namespace

bool CCountingSymbolBar::CreateControls(CMainFrame& frame, CToolBar& bar, const QFont& font) {
    m_pFrame = &frame;
    m_pList = new QComboBox;
    m_pList->setObjectName("ctl34236");
    m_pList->setFixedWidth(75);
    m_pList->setFont(font);
    m_pList->setMaxVisibleItems(20);
    m_pList->view()->setMinimumWidth(125);
    m_pList->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pColor = new QToolButton;
    m_pColor->setObjectName("ctl34237");
    m_pColor->setAutoRaise(true);
    m_pColor->setFixedSize(22, 20);
    m_pColor->setToolTip("Set Counting Symbol Color");
    // Only the user's choices act: the bar's own selections follow the layer without storing anything.
    QObject::connect(m_pList, &QComboBox::activated, m_pList, [this] { OnSelectSymbol(); });
    QObject::connect(m_pColor, &QToolButton::clicked, m_pColor, [this] { OnSetColor(); });
    const auto place = [&bar](UINT id, QWidget* control) {
        const int i = bar.CommandToIndex(id);
        return i >= 0 && bar.SetButtonControl(i, control) != nullptr;
    };
    // The second placement stands before "&& ok" so that the colour button is still placed when
    // the list found no slot; the result is true only when both were.
    bool ok = place(ID_SYMBOL_SELECT, m_pList);
    ok = place(ID_SYMBOL_COLOR, m_pColor) && ok;
    m_nColor = GetProfileInt("Symbols", "Color", 0);
    if (CLayer* target = TargetLayer()) m_nColor = target->GetColorAttribute(kAttrSymbolColor);
    PaintColor();
    FillSymbols();
    return ok;
}

CPageNode* CCountingSymbolBar::CurrentPage() const {
    auto* doc = m_pFrame ? dynamic_cast<CTW2Doc1*>(m_pFrame->GetCurrentDocument()) : nullptr;
    return doc ? doc->GetCurrentPage() : nullptr;
}

CLayer* CCountingSymbolBar::ActiveLayer() const {
    CPageNode* page = CurrentPage();
    CLayer* layer = page ? page->GetActiveLayer() : nullptr;
    return OwnAttributes(layer) ? layer : nullptr;
}

// Choices are written to the layer the document's first view names as target, which needn't be the
// page's active layer that the display is read from.
CLayer* CCountingSymbolBar::TargetLayer() const {
    auto* doc = m_pFrame ? dynamic_cast<CTW2Doc1*>(m_pFrame->GetCurrentDocument()) : nullptr;
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    auto* view = doc ? dynamic_cast<CTW2View1*>(doc->GetFirstView()) : nullptr;
    CLayer* layer = view && page ? view->GetTargetLayer(page) : nullptr;
    return OwnAttributes(layer) ? layer : nullptr;
}

void CCountingSymbolBar::FillSymbols() {
    if (!m_pList) return;
    const QString face = QString::fromUtf8(GetProfileString("Symbols", "Font Name", "Symbol").c_str());
    m_pList->clear();
    if (CTarnwell2App* app = App()) {
        for (int i = 1; i <= app->GetCountingSymbolCount(); ++i) {
            CString text, label;
            app->GetCountingSymbol(i, text, label);
            // The row shows the converted characters but carries the original text as its data.
            // GetCurrentSymbolText returns that data, so its result can be looked up in the
            // application's list whatever the face.
            m_pList->addItem(Shown(text, face), QString::fromUtf8(text.c_str()));
        }
    }
    SelectCurrentSymbol();
}

// The saved row is checked first and the layer's own symbol replaces it only when it lies inside
// the list. With 10 rows, a saved 12 becomes 0 and a layer value of 4 then wins; a layer value of
// 15 would leave row 0. An empty list selects nothing (-1), yet 0 is returned.
int CCountingSymbolBar::SelectCurrentSymbol() {
    if (!m_pList) return 0;
    const int count = m_pList->count();
    int index = GetProfileInt("Symbols", "Selected Symbol", 0);
    if (index < 0 || index >= count) index = 0;
    if (CLayer* layer = ActiveLayer()) {
        const int own = layer->GetStyleAttribute(kAttrSymbol);
        if (own >= 0 && own < count) index = own;
    }
    m_pList->setCurrentIndex(count > 0 ? index : -1);
    QFont font(MapFontFamily(QString::fromUtf8(GetProfileString("Symbols", "Font Name", "Symbol").c_str())));
    font.setPointSize(9);
    m_pList->setFont(font);
    return index;
}

CString CCountingSymbolBar::GetCurrentSymbolText() const {
    if (!m_pList || m_pList->currentIndex() < 0) return CString();
    return CString(m_pList->currentData().toString().toUtf8().constData());
}

int CCountingSymbolBar::GetCurrentSymbolIndex() const {
    return m_pList ? m_pList->currentIndex() : -1;
}

int CCountingSymbolBar::UpdateColor() {
    m_nColor = GetProfileInt("Symbols", "Color", 0);
    if (CLayer* layer = ActiveLayer()) m_nColor = layer->GetColorAttribute(kAttrSymbolColor);
    PaintColor();
    return m_nColor;
}

// Changes only what the button shows; the next UpdateColor or Refresh reads the layer or the
// profile again and replaces it.
void CCountingSymbolBar::SetColor(int colour) {
    m_nColor = colour;
    PaintColor();
}

void CCountingSymbolBar::Refresh() {
    SelectCurrentSymbol();
    UpdateColor();
}

void CCountingSymbolBar::PaintColor() {
    if (!m_pColor) return;
    // The button shows the colour inside a sunken frame.
    const QColor c = CColorChooserDlg::ToQColor(unsigned(m_nColor));
    m_pColor->setStyleSheet(
        QString("QToolButton { background: %1; border: 2px inset #808080; margin: 2px; }").arg(c.name()));
    m_pColor->update();
}

void CCountingSymbolBar::OnSelectSymbol() {
    if (CLayer* layer = TargetLayer()) {
        // The row index is stored, not the text, so the stored value depends on the order of the
        // application's list. m_pFrame can be used unchecked here because TargetLayer returns null
        // without a frame.
        layer->SetStyleAttribute(kAttrSymbol, m_pList->currentIndex());
        if (auto* doc = dynamic_cast<CTW2Doc1*>(m_pFrame->GetCurrentDocument())) doc->MarkModified(true);
    }
}

void CCountingSymbolBar::OnSetColor() {
    CColorChooserDlg dialog(unsigned(m_nColor), m_pFrame);
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    m_nColor = int(dialog.GetColor());
    // Without a target layer the chosen colour stays on the button alone and no document is marked
    // as modified.
    if (CLayer* layer = TargetLayer()) {
        layer->SetColorAttribute(kAttrSymbolColor, m_nColor);
        if (auto* doc = dynamic_cast<CTW2Doc1*>(m_pFrame->GetCurrentDocument())) {
            doc->MarkModified(true);
            if (auto* list = dynamic_cast<QWidget*>(doc->GetLayerListView())) list->update();
        }
    }
    PaintColor();
}

// Opening with the setting off returns before anything is cut, so symbols merged earlier stay in
// the list. In the other cases the list is first shortened to the user's symbols: with 20 of the
// user's and 5 from an earlier document, it drops to 20 before the new ones are added.
int MergeDocumentSymbols(CTW2Doc1* doc, bool opening) {
    CTarnwell2App* app = App();
    if (!app) return 0;
    const int user = app->GetUserCountingSymbolCount();
    if (opening && GetProfileInt("Symbols", "Auto Doc Symb", 1) != 1) return app->GetCountingSymbolCount();
    // What an earlier document added goes first; the lookup then sees the user's symbols only.
    app->CutCountingSymbols(user);
    measure::CSymbolLists lists;
    const auto known = [app](const std::string& text) {
        CString label;
        return app->FindCountingSymbol(CString(text.c_str()), label) > 0;
    };
    measure::MergeDocumentSymbols(doc ? doc->GetDocumentModel() : nullptr, lists, 0, known);
    // texts and labels run in parallel: entry i of one belongs to entry i of the other.
    for (size_t i = 0; i < lists.texts.size(); ++i)
        app->AddCountingSymbol(CString(lists.texts[i].c_str()), CString(lists.labels[i].c_str()));
    if (auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd)) frame->SymbolBarControls().FillSymbols();
    return app->GetCountingSymbolCount();
}
