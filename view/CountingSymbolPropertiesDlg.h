#pragma once

// "Counting Symbol Properties": the symbol, colour and size of the symbols to place (kept by a layer that
// uses its own attributes, else by the settings) or of one symbol entity being edited.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"

class CLayer;
class CTextBlock;
class QListWidget;
class QPushButton;

class CCountingSymbolPropertiesDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 672 };
    enum Control { kDescriptions = 1257, kSymbols = 1259, kSize = 1236, kColor = 1262 };

    // The counting symbols (text, description) in list order; the application fills it.
    using SymbolList = std::function<std::vector<std::pair<std::string, std::string>>()>;
    static SymbolList& Symbols();

    explicit CCountingSymbolPropertiesDlg(QWidget* parent = nullptr);
    // What the dialog edits: a layer's symbol attributes, or an existing symbol's text block.
    void SetLayer(CLayer* layer) { m_pLayer = layer; }
    void SetEditedSymbol(CTextBlock* text) { m_pText = text; }

    int m_nIndex = 0;
    std::string m_strSymbol;
    int m_nColor = 0;
    std::string m_strSize;

    void SelectRow(int row);
    void SetColor(int colour);

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    void ChooseColor();
    void PaintColor();

    CLayer* m_pLayer = nullptr;
    CTextBlock* m_pText = nullptr;
    std::vector<std::pair<std::string, std::string>> m_symbols;
    QListWidget* m_pDescriptions = nullptr;
    QListWidget* m_pSymbolList = nullptr;
    QPushButton* m_pColor = nullptr;
};
