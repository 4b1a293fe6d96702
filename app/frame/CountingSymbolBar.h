#pragma once

// The controls of the counting symbol bar: the list of the counting symbols (their texts, in the symbol
// face) and the colour button. A choice is kept by the layer that receives new markup when that layer uses
// its own attributes; otherwise the bar only shows it and the settings stay as they are.

#include <QFont>

#include "platform/ui/ControlBar.h"

class CLayer;
class CMainFrame;
class CPageNode;
class QComboBox;
class QToolButton;

class CCountingSymbolBar {
public:
    bool CreateControls(CMainFrame& frame, CToolBar& bar, const QFont& font);

    // Empties the list and adds the text of every counting symbol, then selects the current one.
    void FillSymbols();
    // "Symbols"/"Selected Symbol", or the active layer's symbol when that layer uses its own attributes;
    // 0 when outside the list. Selects that row and returns it.
    int SelectCurrentSymbol();
    CString GetCurrentSymbolText() const;
    int GetCurrentSymbolIndex() const;
    // "Symbols"/"Color", or the active layer's symbol colour when that layer uses its own attributes.
    int UpdateColor();
    int GetColor() const { return m_nColor; }
    void SetColor(int colour);
    // The symbol and colour read again (after the layer or the settings changed).
    void Refresh();

    // The user's choices.
    void OnSelectSymbol();
    void OnSetColor();

    QComboBox* GetList() const { return m_pList; }
    QToolButton* GetColorButton() const { return m_pColor; }

private:
    CPageNode* CurrentPage() const;
    CLayer* ActiveLayer() const;  // the current page's active layer when it uses its own attributes
    CLayer* TargetLayer() const;  // the layer new entities go to, when it uses its own attributes
    void PaintColor();

    CMainFrame* m_pFrame = nullptr;
    QComboBox* m_pList = nullptr;
    QToolButton* m_pColor = nullptr;
    int m_nColor = 0;
};

class CTW2Doc1;

// The document's own symbols into the application's list for as long as the program runs (nothing is
// written to the settings), and the bar filled again. With `opening` set, "Symbols"/"Auto Doc Symb"
// (default 1) decides whether anything is merged. Returns the length of the list.
int MergeDocumentSymbols(CTW2Doc1* doc, bool opening);
