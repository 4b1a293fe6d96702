#pragma once

#include <functional>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Dialog.h"

class QAbstractButton;

// The palette the page view pops up at the cursor on a right click: a row of tool buttons and, below, the
// command buttons the view adds. Choosing any of them carries out its command and closes the palette.
class CZipMenuDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 689;
    enum {
        IDC_ZIP_NAVIGATION = 1290,
        IDC_ZIP_PAN = 1288,
        IDC_ZIP_FIT_PAGE = 1287,
        IDC_ZIP_CANCEL_ACTION = 1289,
        IDC_ZIP_CLOSE = IDCANCEL
    };
    enum : UINT {
        ID_TOOL_NAVIGATION = 32811,
        ID_TOOL_PAN = 33933,
        ID_VIEW_WHOLE_PAGE = 32855,
        ID_ESCAPE = 33993
    };
    static constexpr const char* kSeparator = "CTX_SEPERATOR";
    static constexpr DWORD kDisabledStyle = 0x8000000;
    static constexpr int kSeparatorHeight = 3;
    static constexpr int kItemHeight = 18;

    explicit CZipMenuDlg(QWidget* parent = nullptr);
    ~CZipMenuDlg() override;

    void AddItem(const CString& text, UINT commandId, DWORD style = 0, int check = 0);
    int GetItemCount() const { return static_cast<int>(m_itemTexts.size()); }

    // The current tool of the document (0 navigation and 4 pan show pressed); the view that takes the tool
    // buttons' commands; where the palette goes for its size (the view centres it on the cursor).
    void SetCurrentTool(int tool) { m_nCurrentTool = tool; }
    void SetView(CCmdTarget* view) { m_pView = view; }
    void SetPlacer(std::function<QPoint(QSize)> placer) { m_placer = std::move(placer); }
    // Carries out a chosen item's command as a menu would; the main frame's routing unless replaced.
    void SetCommandRouter(std::function<void(UINT)> router) { m_router = std::move(router); }

    // The item button of item i, null for gaps and before the palette opens.
    QAbstractButton* GetItemButton(int index) const;
    UINT GetItemCommand(int index) const {
        return index >= 0 && index < GetItemCount() ? m_itemCommands[static_cast<size_t>(index)] : 0;
    }
    // The resource image a tool button shows (navigation 700/701, pan 693/694).
    static int ToolImage(int control, int currentTool);

protected:
    bool OnInitDialog() override;

private:
    void OnToolButton(UINT command);
    void OnItem(UINT command);

    int m_nCurrentTool = -1;
    CCmdTarget* m_pView = nullptr;
    std::function<QPoint(QSize)> m_placer;
    std::function<void(UINT)> m_router;
    std::vector<QAbstractButton*> m_itemButtons;  // children of the dialog; null for gaps
    std::vector<CString> m_itemTexts;
    std::vector<UINT> m_itemCommands;
    std::vector<DWORD> m_itemStyles;
    std::vector<int> m_itemChecks;
};
