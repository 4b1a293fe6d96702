#pragma once

#include <QFont>
#include <array>
#include <functional>

#include "platform/base/String.h"
#include "platform/ui/View.h"

class QTableWidget;
class QPrinter;

// The information window: a grid of text cells that the document fills row by row with measurement results
// and other listings. Its text can be copied, exported to a spreadsheet file and printed, and a double-click
// on a row's first cell selects or deselects the entity that the row names.
class CInfoView : public CView {
    Q_OBJECT
public:
    static constexpr int kRows = 50;
    static constexpr int kColumns = 20;

    enum : UINT {
        ID_INFO_COPY_ALL = 33972,
        ID_INFO_COPY_SELECTED = 34113,
        ID_INFO_EXPORT_ALL = 34271,
        ID_INFO_EXPORT_SELECTED = 34270,
        ID_INFO_PRINT_ALL = 34091,
        ID_INFO_PRINT_SELECTED = 34114,
        ID_INFO_OPTIONS = 34151,
    };

    explicit CInfoView(QWidget* parent = nullptr);
    ~CInfoView() override;

    void ClearGrid();
    void SetCell(const CString& text, bool scrollIntoView = false, bool bold = false, bool italic = false,
                 bool underline = false);
    void NextRow(int n = 1);
    // A cell that a spreadsheet recomputes: the export writes it as a formula.
    void SetFormulaCell(const CString& text);
    // A cell shown as `shown` that the export writes as `exported`, with the shown text in a column of its
    // own just right of it (a length in feet and inches goes out as decimal feet beside its text).
    void SetExportedCell(const CString& shown, const CString& exported, bool bold = false);
    void SetResizableColumns(bool on);
    QTableWidget* GetGrid() const { return m_pGrid; }
    int GetCurrentRow() const { return m_nCurrentRow; }
    int GetCurrentColumn() const { return m_nCurrentColumn; }

    // The grid's text, tab-separated lines ending with CR LF, of all cells or only of the selected ones.
    CString GetGridText(bool all);
    // The text written by an export: every cell quoted as a spreadsheet needs it, separated by the list
    // separator given.
    CString GetExportText(bool all, char separator);

    void CopyToClipboard(bool all);
    // Writes "Info.csv" in the program's private temporary folder (or the folder given, ending with "/") and
    // opens it with the desktop's program for spreadsheet files; when none opens it, says so and offers to
    // save it elsewhere. The path written, empty when it could not be written.
    CString Export(bool all, const CString& folder = CString());
    // Prints on the printer given, or asks for one (false when cancelled or nothing could print).
    bool Print(bool all, QPrinter* printer = nullptr);

    // What the context menu's "Information Window Options" does: opens the options sheet's tool pages on the
    // information window page. The main frame installs it.
    static void SetOptionsOpener(std::function<void(int logicalPage, bool toolSheet, int value)> opener);
    // A double-click on a row's first cell selects or deselects the entity it names on the current
    // document's current page, then redraws the page view and refills the window. A test may put its own
    // toggler in place of the document's selection.
    void SetEntityToggler(std::function<void(int entityId)> toggler) { m_toggler = std::move(toggler); }
    // False when there is no document with a view, or no such entity the user may select.
    static bool ToggleEntitySelection(int entityId);
    // How an exported file is opened: by the desktop's program for text/csv unless a test puts something
    // else here; false when nothing opened it.
    static void SetFileOpener(std::function<bool(const CString& path)> opener);
    // The entity id at the start of a row's first cell ("12 - Polyline" names 12), or 0.
    static int EntityIdOfCell(const CString& text);
    // The list separator of the user's locale.
    static char LocaleListSeparator();

    void OnDraw(CDC*) override {}

    void ShowContextMenu(const QPoint& globalPos);
    void OnRowDoubleClicked(int row, int column);

private:
    void ApplyResizableColumns();
    // The cells taken from a row: all of them, or the selected ones; empty when none.
    bool TakeRow(int row, bool all, std::vector<CString>& cells, std::vector<bool>* formulas = nullptr,
                 std::vector<int>* columns = nullptr);

    // The width a text needs in the grid's font; the advances of plain ASCII characters are kept, so that
    // a refresh of thousands of cells does not lay out every text.
    int TextWidth(const QString& text);

    QTableWidget* m_pGrid = nullptr;
    QFont m_widthFont;
    std::array<int, 128> m_advances{};
    bool m_bAdvancesValid = false;
    int m_nCurrentRow = 1;
    int m_nCurrentColumn = 0;
    CString m_strText;
    bool m_bResizableColumns = false;
    std::function<void(int)> m_toggler;
};
