#pragma once

// The "Document Explorer" pane: the document's page tree with the find box and "Find Next" above it and
// the "Show Filenames" and numbering check boxes below it. A single click only selects; a double click
// shows the page; Ctrl- and Shift-clicks mark pages for later commands.

#include <QAbstractItemModel>
#include <QPointer>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <vector>

#include "markup/CompareDlg.h"
#include "model/document/DocumentHost.h"
#include "pages/PageTitleSearch.h"
#include "pages/PageTreeDisplay.h"
#include "pages/PageTreeItems.h"

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class CTreeViewPages;

// The items as Qt shows them; texts, icons and fonts are computed only when an item is painted.
// The characters of a page's label a row of the tree shows; longer ones end in an ellipsis.
inline constexpr int kLongestLabel = 300;

class CPageTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CPageTreeModel(CTreeViewPages& pane) : m_pane(pane) {}
    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return 1; }
    // The hidden header's one column, as a screen reader announces it (Qt's default is its number).
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        return section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole
                   ? QVariant(QStringLiteral("Page"))
                   : QAbstractItemModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    QModelIndex IndexOf(const CPageTreeItem* item) const;
    static CPageTreeItem* ItemAt(const QModelIndex& index);
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void BeginInsert(CPageTreeItem* parent, int row);
    void EndInsert() { endInsertRows(); }
    void Changed(const CPageTreeItem* item);

private:
    CTreeViewPages& m_pane;
};

// The tree control: it hands its mouse to the pane's selection rules.
class CPageTreeControl : public QTreeView {
    Q_OBJECT
public:
    explicit CPageTreeControl(CTreeViewPages& pane);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CTreeViewPages& m_pane;
    QPoint m_pressPoint;
    CPageTreeItem* m_pPendingDrag = nullptr;  // the item a press may start dragging
};

class CTreeViewPages : public QWidget, public IPageTreePane, public IPageTreeSelection {
    Q_OBJECT
public:
    // Control ids of the pane.
    static constexpr int kShowFileNames = 108, kFindNext = 109, kFindBox = 110, kNumbering = 850;
    // The icons of the image list, 16 by 15 pixels.
    static constexpr int kIconCount = 81;
    // The cursors of a drag: one page, several pages.
    static constexpr UINT kDragPageCursor = 765, kDragPagesCursor = 766;
    static QPixmap IconPixmap(int index);

    CTreeViewPages(CTW2Doc1* document, QWidget* parent = nullptr);
    ~CTreeViewPages() override;

    CTW2Doc1* GetDocument() const { return m_pDocument; }
    CPageTreeControl* GetTreeControl() const { return m_pTree; }
    CPageTreeModel& GetModel() { return m_model; }
    CPageTreeItems& GetItems() { return m_items; }
    CPageTreeSelection& GetSelection() { return m_selection; }
    CPageTreeItem* GetCurrentItem() const { return m_pCurrentItem; }
    QWidget* GetControl(int id) const;
    CPageTreeDisplayState DisplayState() const;

    // Makes an item the current page and shows it; record puts the page being left in the history.
    void GoToItem(CPageTreeItem* item, bool record, bool force);
    // The mouse, as the tree control hands it on (keyFlags: kKeyCtrl, kKeyShift).
    void OnLButtonDown(CPageTreeItem* item, int keyFlags, bool hitOnItem);
    void OnLButtonUp(CPageTreeItem* item, int keyFlags, bool hitOnItem);
    void OnLButtonDblClk(CPageTreeItem* item);
    void OnSelectAll();
    void OnSelectNone();
    int GetSelectedCount() const { return m_selection.GetSelectedCount(); }
    int GetSelectedPageIndexes(std::vector<int>& list) const {
        return m_selection.GetSelectedPageIndexes(list);
    }
    bool HasNonRootSelection() const;
    void OnPaneControl(int id, bool ticked);
    bool AreCheckBoxesShown() const { return m_bCheckBoxes; }
    bool IsEditable() const { return m_bEditable; }
    // Inserts the pages of one page image file next to or below the anchor's page (null: the root, as its
    // first child); position as CPageNode::InsertPage. A multi-page file gives one page per image page;
    // pageCount (0 when unknown) may say how many. The tree is filled again; returns the last item
    // inserted, null when none was.
    CPageTreeItem* InsertImageFilePages(CPageTreeItem* anchor, const CString& file, const CString& title,
                                        int kind, int position, std::vector<CPageTreeItem*>* collected,
                                        int pageCount);
    void AutoScroll();
    // The document's search-and-replace pairs applied to a page being inserted.
    static void ApplyAutoSearchReplace(CPageNode* page, const CString& find, const CString& replace,
                                       bool useFileName) {
        ::ApplyAutoSearchReplace(page, find.str(), replace.str(), useFileName);
    }

    // --- IPageTreePane
    void SetEditable(bool editable) override { m_bEditable = editable; }
    bool SetRedraw(bool on) override;
    void DeleteAllItems() override;
    TreeItem InsertPageItem(CPageNode* page, TreeItem parent) override;
    void SortPages(int mode) override;
    void ApplyAutoScroll() override { AutoScroll(); }
    int GetPageNumberMode() const override { return m_nPageNumberMethod; }
    void SelectPageItem(CPageNode* page, int flag) override;
    void GoToNextPage() override;
    void GoToPreviousPage() override;
    void MakeCurrentAndVisible(CPageNode* page) override;
    void DeselectAll() override { OnSelectNone(); }
    void AddToSelection(CPageNode* page) override;
    void ClearBold(CPageNode* page) override;
    void SetItemCheck(TreeItem item, bool checked) override;
    void Repaint() override;
    void ShowCheckBoxes(int mode) override;
    void SelectAll() override { OnSelectAll(); }
    void EnsurePageVisible(CPageNode* page) override;
    void SetCurrentItem(CPageNode* page) override;
    // The authentication view: the icons tell the validity of the signatures and digests; the tree is
    // filled again when it changes.
    bool GetShowAuthentication() const override { return m_bShowAuthentication; }
    void SetShowAuthentication(bool on) override;
    void RunPaneCommand(UINT id) override { OnCommand(id); }

    // --- IPageTreeSelection
    void GetSelectedPages(std::vector<CPageNode*>& pages) const override;

    // --- working in the tree (keys, drag and drop, renaming, the context menu)
    // Moves the selected pages onto or after the target; one "Arrange Pages" undo step.
    void DropSelection(CPageTreeItem* target, bool ctrl);
    // Moves the selected pages one level down (+1) or up (-1); one "Arrange Pages" undo step.
    void ShiftSelectionLevel(int direction, bool ctrl);
    void ReselectPages(const std::vector<CPageNode*>& pages);
    // A key on the tree; true when it is handled here and the tree's own handling is skipped.
    bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void OnRename();
    void InstallLabelEditor();
    bool IsLabelEditing() const { return m_bLabelEditing; }
    // What the model shows in and takes from a label's edit box.
    QString LabelEditText(const CPageTreeItem* item) const;
    void OnEndLabelEdit(CPageTreeItem* item, const QString& text);
    void OnCommand(UINT id);
    // The context menu's enabling rules (ids the menu does not hold are enabled).
    bool IsCommandEnabled(UINT id) const;
    QString CommandText(UINT id) const;
    // The popup for a right click at the item, built and enabled; the caller shows it.
    std::unique_ptr<QMenu> CreateContextMenu(CPageTreeItem* item);
    void OnRButtonDown(CPageTreeItem* item, const QPoint& globalPos);
    void ExpandSubtree(CPageTreeItem* item, bool expand);
    // Drag and drop, as the tree control hands the mouse on.
    void BeginDrag(CPageTreeItem* item);
    void DragMove(CPageTreeItem* over);
    bool IsDragging() const { return m_bDragging; }
    void EndDrag(CPageTreeItem* target, bool ctrl);
    void OnDragTimer();

    // --- finding pages by title
    void OnFindTextChanged(const QString& text);
    void OnFindNext();
    // The first item of the subtree (the item itself first) whose title contains the text, without case.
    CPageTreeItem* FindTitleInSubtree(const CString& text, CPageTreeItem* item, CPageTreeItem* stop) const;
    // The next item after start whose title contains the text, going round through the root; never start.
    CPageTreeItem* FindNextByTitle(const CString& text, CPageTreeItem* start) const;
    void OnSearchAndReplace();

    // --- page lists
    bool ExportPageList() override;
    bool ExportPageListTo(const CString& path, const char* separator);
    void OnExportPageList();
    void OnImportPageList();
    void OnPrintPageList();
    // Prints the page list into the printer or PDF file the dialog chose; false when nothing was printed.
    bool PrintPageListTo(class QPrinter& printer);

    // --- PDF pages
    CPageTreeItem* ConvertPdfToProgramView(CPageTreeItem* item);
    CPageTreeItem* ConvertPdfToAdobeView(CPageTreeItem* item, bool noWarning);
    int SelectPagesOfSamePdf(CPageTreeItem* item);

    // The status line names the caret page's file and its size (outside multiple selection).
    void ShowFileSizeStatus();
    bool IsAnySelectedAdobePdf() const;
    bool IsAnySelectedZembrixPdf() const;
    void OnConvertToProgramView();
    void OnConvertToAdobeView();

    // --- removing, cutting, copying and pasting, retiring and sorting pages
    // Removes the selected pages with everything below them. confirm asks first, and about the hotspots of
    // other pages that jump to them (which go with them); recordUndo records the removal as two steps, the
    // pages first and the hotspots next; keepIncoming leaves those hotspots alone (Cut). The number of
    // pages removed.
    int RemovePages(bool confirm, bool recordUndo, bool keepIncoming = false);
    // Fills the page clipboard from the selection; true when a page was copied. cut: the pages are then
    // removed, and a paste into this document takes over the hotspots that jumped to them.
    bool CopySelectedPages(bool cut = false);
    void OnCutPages();
    void OnCopyPages();
    void OnPastePages();
    // Retires the selected page (retireOnly), or retires it and puts a page of another file in its place.
    void ReplaceRetirePages(bool retireOnly);
    void OnCompare();
    // The open Compare dialog; null when none (it clears itself when it goes).
    CCompareDlg* GetCompareDlg() const { return m_pCompareDlg.data(); }
    // Hotspot menus on the start item (or, without one, the first top-level item in batch use and the first
    // selected item otherwise) and everything below it, all in one undo step.
    void CreateHotspotMenus(bool batch, CPageTreeItem* startItem);
    // Menu page images for the selected folders, after the "Create Menu Pages" settings.
    void OnUpdateMenuPages();
    // Sorts the whole tree, or the first selected item's children (selectedOnly); one "Arrange Pages" step.
    void SortPages(int method, bool selectedOnly);
    void OnSort();
    void OnQuickSort();
    // The commands above by their ids; false for any other.
    bool OnReshapeCommand(UINT id);
    // --- inserting pages, documents, directories and folders (TreeViewPagesInsert.cpp)
    // The pages of one file made in the document next to or below `at` (null: the root), as
    // InsertImageFilePages makes them, without touching the tree items.
    std::vector<CPageNode*> MakeImageFilePages(CPageNode* at, const CString& file, const CString& title,
                                               int kind, int position, int pageCount);
    // Mode 0 pages, 1 pages as folders, 2 external documents, 6 PDF files as pages, 7 PDF files as external
    // documents; noFile inserts one page without a file. One "Insert Pages" undo step for the run.
    void InsertPages(int mode, bool noFile);
    // Gives a document that has never been saved its path as "Project Location Options" says; false when
    // it still has none.
    bool EstablishDocumentLocation(const CString& insertedFile);
    // Another document of the program as a folder (empty path: asked for); copied into a subfolder first
    // when it lies outside this document's folder.
    void InsertExternalDocument(const CString& path);
    void PrefixImagePaths(CPageNode* folder, const CString& relativeFolder);
    void OnInsertDirectory();
    // An external-document PDF made into the program's own PDF pages; other items are left alone.
    void ExpandPdfPage(CPageTreeItem* item);
    // Every PDF of the selection (all: of the whole tree) expanded, then numbered, located and refilled.
    void ExpandPdfPages(bool all);
    void FinishOpenDirectory() { ExpandPdfPages(true); }
    void ExpandSelectedPdfPages() override { ExpandPdfPages(false); }
    void OnInsertFoldersFromList();
    // Empty folders titled with the names, in their order, next to or inside the first selected item; one
    // "Insert Pages" undo step.
    void InsertFoldersFromList(const std::vector<CString>& names);
    // The open-file filter of modes 0 and 1, led by the type chosen last.
    static CString InsertPagesFilter(const CString& rememberedType);
    // The kind of the page(s) a file becomes.
    static int InsertPageKind(int mode, bool isPdf, bool pdfPending, bool unacceptedType);
    // The insert commands of the context menu and the document window; false for other ids.
    bool OnInsertCommand(UINT id);
    // Change Image, Create Image, the editing switch, downloads and page protection; false for other ids.
    bool OnImageCommand(UINT id);
    void OnChangeImage();
    // Writes nothing over an existing file unless "Replace Existing Image" is ticked.
    void OnCreateImage();
    void OnDownloadSelectedPages();
    // Asks for the password twice, masked; the selected pages that no signature locks get it.
    void OnProtectSelectedPages();

public:
    // --- Folder directories (PageFolderDirectories.cpp)
    // Mirrors the folders of the tree as directories below the base (the document's folder when empty),
    // copies each page's image file into its folder's directory and points the page at the copy. Each
    // title becomes one safe directory name; files of one name get unique names and nothing is
    // overwritten. Returns the number of files that could not be copied (the user is told of them).
    int CreateFolderDirectories(const CString& base);
    // User Sort (34153): the list's dialog, then the document regrouped after it in one undo step.
    void OnUserSort();
    // The directory that mirrors the page's folder chain, created when missing.
    CString GetFolderDirectory(const CString& base, CPageNode* page);

private:
signals:
    // The find box and "Find Next", after the pane has searched.
    void FindRequested(int id, const QString& text);

private:
    void RefillFromDocument();
    void SetBold(CPageTreeItem* item, bool on);
    void RelabelNumbering();
    void ApplyExpansion();

    CTW2Doc1* m_pDocument;
    QPointer<CCompareDlg> m_pCompareDlg;
    CPageTreeItems m_items;
    CPageTreeSelection m_selection;
    CPageTreeModel m_model;
    CPageTreeControl* m_pTree = nullptr;
    QLineEdit* m_pFindBox = nullptr;
    QPushButton* m_pFindNext = nullptr;
    QCheckBox* m_pShowFileNames = nullptr;
    QCheckBox* m_pNumbering = nullptr;
    CPageTreeItem* m_pCurrentItem = nullptr;
    int m_nPageNumberMethod = 2;
    bool m_bOpenFoundFile = true;
    bool m_bShowFileNames = false;
    bool m_bEditable = true;
    bool m_bCheckBoxes = false;
    bool m_bShowAuthentication = false;
    bool m_bRedraw = true;
    bool m_bResetting = false;
    bool m_bClickPending = false;
    bool m_bFirstFill = true;
    bool m_bLabelEditing = false;
    bool m_bRenameGoesOn = false;  // the edit box was left with Enter: the run moves to the next page
    // The titles of a rename run's pages as it began: the whole run is one undo step.
    std::vector<std::pair<CPageNode*, std::string>> m_renameBefore;
    void EndRenameRun();
    bool m_bDragging = false;
    CPageTreeItem* m_pDropTarget = nullptr;
    CPageTreeItem* m_pHoverItem = nullptr;
    int m_nHoverTicks = 0;
    int m_nDragTicks = 0;
    class QTimer* m_pDragTimer = nullptr;
    CString m_strLastPageListError;
};
