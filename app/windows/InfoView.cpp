/*
 * Shows results in a grid that is written cell by cell at a cursor, and hands its contents on as
 * text, a CSV file or a printout. SetCell writes at the cursor and moves it on; the formula and
 * export variants then mark the cell they have just written. Copy, export and print each read rows
 * through TakeRow, up to the cursor's row, either whole or limited to the selection. A
 * double-click in the first column toggles the selection of the entity whose number the cell
 * holds.
 */
#include "app/windows/InfoView.h"

#include "measure/SpreadsheetFormula.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <string>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/PrinterDefaults.h"
#include "model/document/ExternalLauncher.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/File.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {
// One opener serves all windows of this class. Being a static inside a function, it is created at
// first use, whatever the order in which other statics start up.
std::function<void(int, bool, int)>& OptionsOpener() {
    static std::function<void(int, bool, int)> opener;
    return opener;
}
std::function<bool(const CString&)>& FileOpener() {
    static std::function<bool(const CString&)> opener;
    return opener;
}

QString ToQt(const CString& s) {
    return QString::fromUtf8(s.GetString(), s.GetLength());
}
CString FromQt(const QString& s) {
    return CString(s.toUtf8().toStdString());
}

// Marks the cells that hold formulas of our own.
constexpr int kFormulaRole = Qt::UserRole + 1;
// What the export writes in place of a cell's text, which then goes into a column of its own.
constexpr int kExportRole = Qt::UserRole + 2;

// One cell as a spreadsheet should read it: a text with a leading character that a spreadsheet would take
// for a formula is defused with an apostrophe (plain numbers stay numbers), our own formulas go as they are,
// and a cell holding the separator, a quote or a line break is quoted.
std::string CsvField(std::string cell, char separator, bool formula = false) {
    const bool risky = !cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' ||
                                         cell[0] == '@' || cell[0] == '\t' || cell[0] == '\r');
    // The apostrophe goes in before the quoting below, so it ends up inside the quotes: \"=A1;B1\"
    // from a text cell is written as \"'=A1;B1\" when the separator is a semicolon.
    if (risky && !formula && !measure::IsPlainNumber(cell)) cell.insert(cell.begin(), '\'');
    if (cell.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char ch : cell) {
        // A quote inside a quoted field is doubled, so a reader does not take it for the end of
        // the field.
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    return quoted + '"';
}
}  // namespace

CInfoView::CInfoView(QWidget* parent) : CView(parent) {
    m_bResizableColumns = GetProfileInt("Info Window", "Resizable Columns", 0) != 0;

    m_pGrid = new QTableWidget(kRows, kColumns, this);
    m_pGrid->verticalHeader()->hide();
    m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pGrid);
    ApplyResizableColumns();

    connect(m_pGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(m_pGrid->viewport()->mapToGlobal(pos)); });
    connect(m_pGrid, &QTableWidget::cellDoubleClicked, this, &CInfoView::OnRowDoubleClicked);

    OnCommand(ID_INFO_COPY_ALL, [this] { CopyToClipboard(true); });
    OnCommand(ID_INFO_COPY_SELECTED, [this] { CopyToClipboard(false); });
    OnCommand(ID_INFO_EXPORT_ALL, [this] { Export(true); });
    OnCommand(ID_INFO_EXPORT_SELECTED, [this] { Export(false); });
    OnCommand(ID_INFO_PRINT_ALL, [this] { Print(true); });
    OnCommand(ID_INFO_PRINT_SELECTED, [this] { Print(false); });
    OnCommand(ID_INFO_OPTIONS, [] {
        // The command does nothing until SetOptionsOpener has supplied a function.
        if (OptionsOpener()) OptionsOpener()(6, true, 0);
    });
}

CInfoView::~CInfoView() = default;

void CInfoView::SetOptionsOpener(std::function<void(int, bool, int)> opener) {
    OptionsOpener() = std::move(opener);
}
void CInfoView::SetFileOpener(std::function<bool(const CString&)> opener) {
    FileOpener() = std::move(opener);
}

// The header is what the user drags to resize, so it is shown only while resizing is allowed.
void CInfoView::ApplyResizableColumns() {
    QHeaderView* header = m_pGrid->horizontalHeader();
    header->setVisible(m_bResizableColumns);
    header->setSectionResizeMode(m_bResizableColumns ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void CInfoView::SetResizableColumns(bool on) {
    m_bResizableColumns = on;
    ApplyResizableColumns();
}

void CInfoView::ClearGrid() {
    m_pGrid->clear();
    // Going down to no rows and columns and back up drops the widths that SetCell has widened, so
    // the new contents start from default columns.
    m_pGrid->setRowCount(0);
    m_pGrid->setColumnCount(0);
    m_pGrid->setRowCount(kRows);
    m_pGrid->setColumnCount(kColumns);
    ApplyResizableColumns();
    m_nCurrentColumn = 0;
    // Writing begins at row 1, while the readers begin at row 0, so output of the whole grid
    // starts with a blank line unless something is written there.
    m_nCurrentRow = 1;
}

// Writes one cell at the cursor, widens its column if needed, and moves the cursor to the next
// cell. Callers that need the cell afterwards must note the position first.
void CInfoView::SetCell(const CString& text, bool scrollIntoView, bool bold, bool italic, bool underline) {
    QTableWidgetItem* item = m_pGrid->item(m_nCurrentRow, m_nCurrentColumn);
    const bool plain = !bold && !italic && !underline;
    const auto fontOf = [&] {
        QFont font = m_pGrid->font();
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        font.setItalic(italic);
        font.setUnderline(underline);
        return font;
    };
    if (!item) {
        // A new cell is filled before it goes into the grid: one change for the grid to take in, not four.
        item = new QTableWidgetItem(ToQt(text));
        if (!plain) item->setFont(fontOf());
        m_pGrid->setItem(m_nCurrentRow, m_nCurrentColumn, item);
    } else {
        // A reused cell may still carry the font and marks of its former contents. The font is
        // therefore set even for plain text, and both roles are emptied, or an old formula mark
        // would change how the new text is exported.
        item->setFont(fontOf());
        item->setText(ToQt(text));
        item->setData(kFormulaRole, QVariant());
        item->setData(kExportRole, QVariant());
    }

    // Columns only ever widen, so earlier rows stay readable.
    const int needed = TextWidth(item->text()) + 8;
    if (needed > m_pGrid->columnWidth(m_nCurrentColumn)) m_pGrid->setColumnWidth(m_nCurrentColumn, needed);

    if (scrollIntoView) {
        // The row below is tested, not the one just written, so the grid scrolls a line early. On
        // the last row there is none below, and the null rectangle forces the scroll.
        const int next = m_nCurrentRow + 1;
        const QRect cell = next < m_pGrid->rowCount()
                               ? m_pGrid->visualRect(m_pGrid->model()->index(next, m_nCurrentColumn))
                               : QRect();
        if (cell.isNull() || !m_pGrid->viewport()->rect().contains(cell)) {
            // Scrolling must not take the focus from the page view the user is measuring in.
            QWidget* focus = QApplication::focusWidget();
            m_pGrid->scrollToItem(item);
            if (focus) focus->setFocus();
        }
    }

    // Past the last column the cursor wraps to the start of the next row.
    if (m_nCurrentColumn + 1 < m_pGrid->columnCount())
        ++m_nCurrentColumn;
    else
        NextRow(1);
}

// Adds up cached character widths, which spares a full text measurement for each cell. The cache
// holds one entry for each of the 128 ASCII codes, with -1 for one not measured yet, and is
// emptied when the grid's font changes.
int CInfoView::TextWidth(const QString& text) {
    const QFont font = m_pGrid->font();
    if (!m_bAdvancesValid || font != m_widthFont) {
        m_widthFont = font;
        m_advances.fill(-1);
        m_bAdvancesValid = true;
    }
    // The sum of the characters' own advances is never narrower than the laid-out text by more than the
    // kerning of a pair, which the padding of the column covers.
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // One character outside ASCII is enough to drop the partial sum and have the whole text
        // measured.
        if (u >= 128) return QFontMetrics(font).horizontalAdvance(text);
        int& advance = m_advances[u];
        if (advance < 0) advance = QFontMetrics(font).horizontalAdvance(c);
        width += advance;
    }
    return width;
}

void CInfoView::SetFormulaCell(const CString& text) {
    // SetCell moves the cursor, possibly to another row, so the position is noted before the call.
    // The mark has to follow the call because SetCell clears it on a reused cell.
    const int row = m_nCurrentRow, column = m_nCurrentColumn;
    SetCell(text);
    if (QTableWidgetItem* item = m_pGrid->item(row, column)) item->setData(kFormulaRole, true);
}

// The shown text stays in the cell, and the export text is stored beside it under its own role,
// where GetExportText finds it.
void CInfoView::SetExportedCell(const CString& shown, const CString& exported, bool bold) {
    const int row = m_nCurrentRow, column = m_nCurrentColumn;
    SetCell(shown, false, bold);
    if (QTableWidgetItem* item = m_pGrid->item(row, column)) item->setData(kExportRole, ToQt(exported));
}

void CInfoView::NextRow(int n) {
    m_nCurrentColumn = 0;
    m_nCurrentRow += n;
    // Rows are added as the cursor runs past the end, so it rests on an existing row. From row 4,
    // a step of 2 goes to row 6 and leaves row 5 blank.
    if (m_nCurrentRow >= m_pGrid->rowCount()) m_pGrid->setRowCount(m_nCurrentRow + 1);
}

// Collects the cells of one row, with two optional lists that run parallel to them: whether a cell
// is a formula, and which grid column it came from. The result tells whether any cell was taken
// before trimming, so a selected row of empty cells returns true with an empty list.
bool CInfoView::TakeRow(int row, bool all, std::vector<CString>& cells, std::vector<bool>* formulas,
                        std::vector<int>* columnsTaken) {
    cells.clear();
    if (formulas) formulas->clear();
    if (columnsTaken) columnsTaken->clear();
    const int columns = std::min(kColumns, m_pGrid->columnCount());
    bool took = false;
    for (int c = 0; c < columns; ++c) {
        if (!all && !m_pGrid->selectionModel()->isSelected(m_pGrid->model()->index(row, c))) continue;
        const QTableWidgetItem* item = m_pGrid->item(row, c);
        cells.push_back(item ? FromQt(item->text()) : CString());
        if (formulas) formulas->push_back(item && item->data(kFormulaRole).toBool());
        if (columnsTaken) columnsTaken->push_back(c);
        took = true;
    }
    // Trailing empty cells carry nothing.
    while (!cells.empty() && cells.back().IsEmpty()) {
        // The parallel lists shrink in step, or their indexes would no longer match the cells.
        cells.pop_back();
        if (formulas) formulas->pop_back();
        if (columnsTaken) columnsTaken->pop_back();
    }
    return took;
}

CString CInfoView::GetGridText(bool all) {
    std::string text;
    std::vector<CString> cells;
    // Rows below the cursor have not been written since the last clear, so the loop stops at the
    // cursor's row.
    for (int row = 0; row <= m_nCurrentRow && row < m_pGrid->rowCount(); ++row) {
        const bool took = TakeRow(row, all, cells);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) text += '\t';
            text += cells[i].GetString();
        }
        // With the whole grid taken, blank rows keep their empty line. In a selected copy, a row
        // with nothing selected leaves no line at all.
        if (took || all) text += "\r\n";
    }
    m_strText = CString(text);
    return m_strText;
}

// Works in two passes. The first gives each row a map from grid column to output column, and the
// second writes the fields by that map. The map is used only for the whole grid, since a selected
// export packs its cells together.
CString CInfoView::GetExportText(bool all, char separator) {
    const int rows = std::min(m_nCurrentRow + 1, m_pGrid->rowCount());
    // An invalid QVariant means that the cell is exported just as it is shown.
    const auto exportedOf = [this](int row, int column) -> const QVariant {
        const QTableWidgetItem* item = m_pGrid->item(row, column);
        return item ? item->data(kExportRole) : QVariant();
    };
    // A cell exported otherwise than shown gets the column right of it for its shown text. Within a block
    // of rows (rows without a blank one between them: a heading, its rows and their sums) every row makes
    // room in the same columns, so that the sums still add up their own column.
    std::vector<std::vector<int>> outColumn(static_cast<size_t>(rows));
    {
        std::vector<CString> cells;
        std::vector<int> taken;
        int blockStart = 0;
        // Runs one step past the last row so that the final block is closed as well.
        for (int row = 0; row <= rows; ++row) {
            // The comma operator makes TakeRow fill the cells before they are tested; the step
            // past the end is counted as blank without reading the grid.
            const bool blank = row == rows || (TakeRow(row, all, cells, nullptr, &taken), cells.empty());
            if (!blank) continue;
            std::vector<bool> widened(kColumns, false);
            for (int r = blockStart; r < row; ++r)
                for (int c = 0; c < kColumns; ++c)
                    if (exportedOf(r, c).isValid()) widened[size_t(c)] = true;
            std::vector<int> map(kColumns, 0);
            for (int c = 0, out = 0; c < kColumns; ++c) {
                // With only column 1 widened, columns 0, 1, 2 and 3 go to 0, 1, 3 and 4, which
                // leaves output column 2 for the shown text.
                map[size_t(c)] = out;
                out += widened[size_t(c)] ? 2 : 1;
            }
            // The blank row that ends a block gets the block's map too, and the second condition
            // keeps the step past the end out of the vector.
            for (int r = blockStart; r <= row && r < rows; ++r) outColumn[size_t(r)] = map;
            blockStart = row + 1;
        }
    }

    std::string text;
    std::vector<CString> cells;
    std::vector<bool> formulas;
    std::vector<int> columns;
    for (int row = 0; row < rows; ++row) {
        const bool took = TakeRow(row, all, cells, &formulas, &columns);
        std::vector<std::string> out;
        const auto put = [&out](size_t at, std::string field) {
            // Positions skipped on the way stay as empty fields, which keeps later fields in their
            // columns.
            if (out.size() <= at) out.resize(at + 1);
            out[at] = std::move(field);
        };
        for (size_t i = 0; i < cells.size(); ++i) {
            // In a selected export the cells close up, so each goes where the last one ended.
            const size_t at = all ? size_t(outColumn[size_t(row)][size_t(columns[i])]) : out.size();
            const QVariant exported = exportedOf(row, columns[i]);
            if (exported.isValid()) {
                // The export value takes the cell's own place, and the shown text goes directly to
                // its right, in the room made by the map.
                put(at, CsvField(FromQt(exported.toString()).str(), separator));
                put(at + 1, CsvField(cells[i].str(), separator));
                continue;
            }
            // Spreadsheets read only A1 references from these files. In a selected export the cells move,
            // so the formulas go as text there.
            const std::string a1 =
                all && formulas[i] ? measure::R1C1ToA1(cells[i].str(), row, int(at)) : std::string();
            // In a full export each grid row gives one line, so the row number is also the line's
            // position in the file. The output column is passed rather than the grid column
            // because widening may have moved the formula. An empty conversion result sends the
            // cell out as ordinary text.
            put(at, a1.empty() ? CsvField(cells[i].str(), separator) : CsvField(a1, separator, true));
        }
        for (size_t i = 0; i < out.size(); ++i) {
            if (i) text += separator;
            text += out[i];
        }
        if (took || all) text += "\r\n";
    }
    m_strText = CString(text);
    return m_strText;
}

char CInfoView::LocaleListSeparator() {
    // Where the decimal mark is a comma, spreadsheets split lists at semicolons.
    return QLocale().decimalPoint() == QStringLiteral(",") ? ';' : ',';
}

void CInfoView::CopyToClipboard(bool all) {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) return;
    clipboard->setText(ToQt(GetGridText(all)));
}

// Returns the path of the file that holds the export, or an empty string if the first write
// failed. If the user saves it elsewhere, the new path is returned; a refusal, a cancelled dialog
// or a failed second write returns the first.
CString CInfoView::Export(bool all, const CString& folder) {
    const std::string text = GetExportText(all, LocaleListSeparator()).GetString();
    // The program's own temporary folder: nobody else can put a file or a link in the export's place.
    const std::string path =
        std::string((folder.IsEmpty() ? CPlatformDirs::TempFolder() : folder).GetString()) + "Info.csv";
    try {
        WriteFileAtomic(path.c_str(), text);
    } catch (...) {
        CUiService::Instance().MessageBox(
            CString("Could not open ") + path.c_str() + "\n" + WriteFailureReason(LastWriteFailure()), MB_OK);
        return CString();
    }
    // An opener that has been set replaces the external launcher altogether.
    const bool opened =
        FileOpener() ? FileOpener()(path.c_str()) : GetExternalLauncher().OpenWith(path.c_str(), "text/csv");
    if (opened) return path.c_str();
    // Without a program for spreadsheet files the export would lie unseen in a private folder.
    const int answer = CUiService::Instance().MessageBox(
        CString("No program is set up to open spreadsheet files (text/csv), so the export could not be "
                "opened.\n\nSave it somewhere else?"),
        MB_YESNO | MB_ICONEXCLAMATION);
    // The first file is already written, so its path is still a valid answer.
    if (answer != IDYES) return path.c_str();
    const CString target = CUiService::Instance().GetSaveFileName(
        "Save Export", "Spreadsheet Files (*.csv)|*.csv|All Files (*.*)|*.*||", "Info.csv");
    if (target.IsEmpty()) return path.c_str();
    try {
        WriteFileAtomic(target.GetString(), text);
    } catch (...) {
        CUiService::Instance().MessageBox(
            CString("Could not save ") + target + "\n" + WriteFailureReason(LastWriteFailure()), MB_OK);
        return path.c_str();
    }
    return target;
}

// Prints on the given printer, or asks the user for one when it is null. False means that no
// printer was chosen or that painting could not begin.
bool CInfoView::Print(bool all, QPrinter* given) {
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = given;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!CPrinterDefaults::Application().ChoosePrinter(*own, this)) return false;
        printer = own.get();
    }
    printer->setDocName("Information Window");

    QPainter painter;
    if (!painter.begin(printer)) return false;
    const QFont font("Courier", 10);
    painter.setFont(font);
    const QString probe = QStringLiteral("Contiguous Boundary Data, Total Symbols");
    const QFontMetrics printerMetrics(font, printer);
    const int lineHeight = printerMetrics.height();
    const int screenWidth = QFontMetrics(font).horizontalAdvance(probe);
    // Scales screen widths to the printer: if the probe is 300 wide on screen and 2400 on paper,
    // the ratio is 8 and a column of 120 takes 960. A probe without width falls back to 1.
    const double ratio =
        screenWidth > 0 ? double(printerMetrics.horizontalAdvance(probe)) / screenWidth : 1.0;
    const int pageHeight = printer->pageLayout().paintRectPixels(printer->resolution()).height();

    std::vector<CString> cells;
    int y = 0;
    bool pageOpen = true;  // QPainter::begin opened the first page
    for (int row = 0; row <= m_nCurrentRow && row < m_pGrid->rowCount(); ++row) {
        const bool took = TakeRow(row, all, cells);
        if (!took) continue;
        // The page break is carried out only when another row follows, so a printout that ends at
        // the foot of a page gets no blank sheet after it.
        if (!pageOpen) {
            printer->newPage();
            pageOpen = true;
        }
        double x = 0;
        int column = 0;
        // The cells hold only the taken columns, so a separate counter walks them while c walks
        // the grid. An unselected column is skipped without adding its width, which closes the gap
        // on paper.
        for (int c = 0; c < kColumns && column < static_cast<int>(cells.size()); ++c) {
            if (!all && !m_pGrid->selectionModel()->isSelected(m_pGrid->model()->index(row, c))) continue;
            painter.drawText(QPointF(x, y + printerMetrics.ascent()), ToQt(cells[column++]));
            x += m_pGrid->columnWidth(c) * ratio;
        }
        y += lineHeight;
        // Leaves at least one line free at the foot. With a page height of 1000 and lines of 100,
        // y is 900 after the ninth line, and 1000 < 1100 ends the page.
        if (pageHeight < y + 2 * lineHeight) {
            pageOpen = false;
            y = 0;
        }
    }
    painter.end();
    return true;
}

void CInfoView::ShowContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    // Menu entries send their command id through OnCmdMsg, so they reach the handlers registered
    // in the constructor.
    auto add = [&](QMenu* m, const char* text, UINT id) {
        QAction* a = m->addAction(text);
        connect(a, &QAction::triggered, this, [this, id] { OnCmdMsg(id, nullptr); });
        return a;
    };
    add(&menu, "Copy All to Clipboard", ID_INFO_COPY_ALL)
        ->setEnabled(m_nCurrentRow != 0 || m_nCurrentColumn != 0);
    add(&menu, "Copy Selected to Clipboard", ID_INFO_COPY_SELECTED);
    add(&menu, "Export All to Excel", ID_INFO_EXPORT_ALL);
    add(&menu, "Export Selected to Excel", ID_INFO_EXPORT_SELECTED);
    QMenu* print = menu.addMenu("Print");
    add(print, "All", ID_INFO_PRINT_ALL);
    add(print, "Selected", ID_INFO_PRINT_SELECTED);
    add(&menu, "Information Window Options", ID_INFO_OPTIONS);
    menu.exec(globalPos);
}

int CInfoView::EntityIdOfCell(const CString& text) {
    std::string s = text.GetString();
    const size_t dash = s.find('-');
    // Cuts at the first dash, so \"12-3\" gives 12. Text that does not begin with a number gives
    // 0, as does \"-5\", where nothing is left before the dash.
    if (dash != std::string::npos) s.resize(dash);
    return std::atoi(s.c_str());
}

void CInfoView::OnRowDoubleClicked(int row, int column) {
    if (column != 0) return;
    const QTableWidgetItem* item = m_pGrid->item(row, 0);
    if (!item) return;
    const int id = EntityIdOfCell(FromQt(item->text()));
    // Headings and other text come out as 0 and are ignored here.
    if (id <= 0) return;
    // A toggler that has been set takes the place of the selection code below.
    if (m_toggler)
        m_toggler(id);
    else
        ToggleEntitySelection(id);
}

// Selects the entity on the current page, or deselects it if it is already selected. False means
// that nothing was changed: there is no document, view or page to work on, or the entity cannot be
// selected.
bool CInfoView::ToggleEntitySelection(int entityId) {
    CTarnwell2App* app = GetApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    auto* doc = frame ? dynamic_cast<CTW2Doc1*>(frame->GetCurrentDocument()) : nullptr;
    IDocumentView* view = doc ? doc->GetView() : nullptr;
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    // Each pointer in this chain is null when the one before it is, so the single test below
    // covers the whole chain.
    CPageViewData* data = page ? AppData(page) : nullptr;
    if (!view || !data) return false;
    CEntity* selected = nullptr;
    for (int i = 0; i < data->GetSelectionCount() && !selected; ++i)
        if (CEntity* e = data->GetSelectedEntity(i); e && e->GetId() == entityId) selected = e;
    // The layer check applies only to selecting, so an entity that is already selected can be
    // removed whatever its layer.
    if (selected) {
        data->RemoveFromSelection(selected);
    } else {
        CEntity* entity = data->FindEntityById(entityId);
        // An entity on a layer with a password is not the user's to select.
        if (!entity || (entity->GetLayer() && entity->GetLayer()->HasPassword())) return false;
        data->AddToSelection(entity);
    }
    // The selection has changed in both branches, so the page and the information window are
    // brought up to date together.
    view->Repaint();
    view->UpdateInfoWindow();
    return true;
}
