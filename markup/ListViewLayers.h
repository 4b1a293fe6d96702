#pragma once

// The Layers tab: one row for every layer and the foreground image of the current page. Here the user
// makes a layer active, shows and hides layers, adds, renames, deletes, locks and unlocks them, moves the
// selected entities onto another layer and synchronises layers with their attributes.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/document/DocumentHost.h"

class CLayer;
class CPageItem;
class CPageNode;
class CTW2Doc1;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;

class CListViewLayers : public QWidget, public ILayerListPane {
    Q_OBJECT
public:
    // The commands of the pane's context menu.
    enum Command : UINT {
        kRename = 33967,
        kAddLayer = 33960,
        kDeleteLayers = 33961,
        kLockLayers = 34144,
        kUnlockLayers = 34145,
        kChangeLayer = 34139,
        kSetLayerAttributes = 34135,
        kUseSaveLayerAttributes = 34131,
        kLayerTemplates = 34136,
        kSynchronizeNow = 34137,
        kAutoSynchronize = 34138,
        kShowSelected = 34156,
        kHideSelected = 34157,
    };
    // Row colours (colour words: red in the low byte).
    static constexpr unsigned kActive = 0x00FFFF, kActiveLocked = 0xBFEFFF, kLocked = 0xDFDFDF,
                              kSystem = 0xD0D0D0, kSelectedLocked = 0xBF7F5F;
    // The authentication square: no signature, a digest that differs, one that matches, one not decided.
    static constexpr unsigned kUnsigned = 0xBFBFBF, kSignatureBroken = 0x0000FF, kSignatureValid = 0x00FF00,
                              kSignatureUnknown = 0x00FFFF;

    CListViewLayers(CTW2Doc1* document, QWidget* parent);
    ~CListViewLayers() override;

    // ILayerListPane
    void SetView(CView* view) override { m_pView = view; }
    void DeleteAllItems() override { ClearList(); }
    void InsertLayerItem(CPageItem* item) override;
    void SelectLayerItem(CPageItem* item) override;

    void ClearList();
    int FindLayerItem(const CPageItem* item) const;
    CPageItem* ItemAt(int row) const;
    int GetRowCount() const;
    QListWidget* GetList() const { return m_pList; }
    QCheckBox* GetAlwaysVisible() const { return m_pAlwaysVisible; }
    QLineEdit* GetLabelEditor() const { return m_pEditor; }

    CLayer* AddLayer(bool startRenaming);
    bool ConfirmUnlock(CLayer* layer);
    void MakeActive(int row);
    void OnCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    // The context menu as it opens for the row under the cursor (-1: none).
    std::unique_ptr<QMenu> CreateContextMenu(int row);
    void SetSelectedLayersVisible(bool visible);

    // The user's layer prefix (empty when none is chosen), and the dialogs of the attribute and template
    // commands, which the application gives.
    void SetPrefixSource(std::function<std::string()> source) { m_prefix = std::move(source); }
    using RowDialog = std::function<void(CListViewLayers& pane, int row)>;
    void SetAttributeSheetOpener(RowDialog opener) { m_openSheet = std::move(opener); }
    void SetDialogOpener(UINT command, std::function<void(CListViewLayers& pane)> opener);

    CTW2Doc1* GetDocument() const { return m_pDocument; }
    std::string LayerPrefix() const { return Prefix(); }
    // Shows a layer's new name in its row.
    void RenameRow(const CLayer* layer);
    CPageNode* CurrentPage() const;
    std::vector<int> SelectedRows() const;
    static bool IsUserRow(int row) { return row > 2; }
    // Refreshes the markup toolbars after the active layer or its attributes changed.
    void RefreshToolbars() const;
    void Repaint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string Prefix() const { return m_prefix ? m_prefix() : std::string(); }
    void ShowCurrentPageAgain();
    void ToggleVisible(int row);
    void StartRename(int row);
    void EndRename(bool accept);
    void DeleteLayers();
    void LockLayers();
    void UnlockLayers();
    void ChangeLayer();
    void SynchronizeNow();
    void SetAllLayerAttributes();
    void OnAlwaysVisible(bool checked);

    CTW2Doc1* m_pDocument;
    CView* m_pView = nullptr;
    QListWidget* m_pList = nullptr;
    QCheckBox* m_pAlwaysVisible = nullptr;
    QLineEdit* m_pEditor = nullptr;
    int m_nEditedRow = -1;
    bool m_bRenameRequested = false;
    bool m_bSuppressNotifications = false;
    std::function<std::string()> m_prefix;
    RowDialog m_openSheet;
    std::vector<std::pair<UINT, std::function<void(CListViewLayers&)>>> m_dialogs;
};
