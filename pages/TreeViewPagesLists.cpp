// Finding pages by title, the page list files, and the PDF pages of the page tree.
#include <fcntl.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/LogFile.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "pages/PageList.h"
#include "pages/PageSearchReplaceDlg.h"
#include "pages/PageTitleSearch.h"
#include "pages/TreeViewPages.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------------
// Finding

namespace {
// The caller passes the search text already in upper case; here only the title is converted, so
// the match ignores case and may sit anywhere in the title. An item without a node does not match,
// while an empty text would match every item that has one.
bool TitleHas(const CPageTreeItem* item, const std::string& upper) {
    return item && item->node &&
           UpperCase(item->node->GetDisplayTitle(false)).find(upper) != std::string::npos;
}
}  // namespace

// Searches depth first: the item itself, then each child with all that lies below it, so the match
// highest up in the tree view wins. Reaching stop cuts off that item and its subtree but not the
// siblings after it; a null stop searches everything below item.
CPageTreeItem* CTreeViewPages::FindTitleInSubtree(const CString& text, CPageTreeItem* item,
                                                  CPageTreeItem* stop) const {
    if (!item || item == stop) return nullptr;
    const std::string upper = UpperCase(text.str());
    if (TitleHas(item, upper)) return item;
    for (const auto& child : item->children)
        if (CPageTreeItem* found = FindTitleInSubtree(text, child.get(), stop)) return found;
    return nullptr;
}

// Looks for the next match in tree order and wraps around. With items A B C D and start at C, the
// order of testing is D, A, B. The start item itself is left out, so a title that matches only
// there gives nullptr.
CPageTreeItem* CTreeViewPages::FindNextByTitle(const CString& text, CPageTreeItem* start) const {
    const std::string upper = UpperCase(text.str());
    for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(start); at;
         at = CPageTreeItems::GetNextItemInOrder(at))
        if (TitleHas(at, upper)) return at;
    // Second half of the round: from the root down to, but not including, start.
    for (CPageTreeItem* at = m_items.Root(); at && at != start; at = CPageTreeItems::GetNextItemInOrder(at))
        if (TitleHas(at, upper)) return at;
    return nullptr;
}

namespace {
// Shared ending of both searches. A hit becomes the caret and the current row of the tree control;
// a miss leaves the caret alone and scrolls back to start. The upper-case text serves the status
// line here, as the search is already done.
void ReportFind(CTreeViewPages& pane, CPageTreeItem* found, const std::string& upper, CPageTreeItem* start,
                QLineEdit* box, bool openFound) {
    IDocumentHost* host = GetDocumentHost();
    if (found) {
        pane.GetSelection().ClearMultiSelection();
        pane.GetSelection().SetCaret(found);
        pane.GetTreeControl()->setCurrentIndex(pane.GetModel().IndexOf(found));
        pane.GetTreeControl()->scrollTo(pane.GetModel().IndexOf(found));
        if (host) host->SetStatusText(CString((upper + " found!").c_str()), 0, 256);
        // The root has no parent and is selected without being opened. Opening a page can take the
        // keyboard focus, so the find box gets it back and the user can go on typing.
        if (openFound && found->parent) {
            pane.GoToItem(found, false, false);
            if (box) box->setFocus();
        }
        pane.Repaint();
    } else {
        if (host) host->SetStatusText(CString((upper + " not found!").c_str()), 0, 256);
        if (start) pane.GetTreeControl()->scrollTo(pane.GetModel().IndexOf(start));
    }
}
}  // namespace

// Searches again from the root at each change of the text, not from the caret, so a longer text
// can still land on a page above the current hit. The caret serves only as the place to scroll
// back to when nothing matches.
void CTreeViewPages::OnFindTextChanged(const QString& text) {
    if (text.isEmpty() || !m_items.Root()) return;
    CPageTreeItem* start = m_selection.GetCaret() ? m_selection.GetCaret() : m_items.Root();
    const CString upper(UpperCase(text.toStdString()).c_str());
    ReportFind(*this, FindTitleInSubtree(upper, m_items.Root(), nullptr), upper.str(), start, m_pFindBox,
               m_bOpenFoundFile);
}

void CTreeViewPages::OnFindNext() {
    const QString text = m_pFindBox->text();
    if (text.isEmpty() || !m_items.Root()) return;
    CPageTreeItem* caret = m_selection.GetCaret();
    // Without a caret, or with the caret on the root, there is no page to continue from, so this
    // becomes a search from the top, which also tests the root's own title.
    if (!caret || !caret->parent) return OnFindTextChanged(text);
    const CString upper(UpperCase(text.toStdString()).c_str());
    ReportFind(*this, FindNextByTitle(upper, caret), upper.str(), caret, m_pFindBox, m_bOpenFoundFile);
}

void CTreeViewPages::OnSearchAndReplace() {
    CPageSearchReplaceDlg dialog(m_pDocument, this, this);
    dialog.DoModal();
}

// ---------------------------------------------------------------------------------------------------------
// Page lists

bool CTreeViewPages::ExportPageListTo(const CString& path, const char* separator) {
    // Collects the selected pages, turns each into a line of image file and title, and leaves the
    // joining with the separator to WritePageListFile. It returns false on failure after the
    // reason has been reported and stored.
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    std::vector<CPageListLine> lines;
    // A page without a parent is the root of the tree and gets no line in the list.
    for (CPageNode* page : pages)
        if (page->GetParent()) lines.push_back({page->GetImageFile(false), page->GetDisplayTitle(false)});
    std::string why;
    if (WritePageListFile(path.str(), lines, separator, why)) return true;
    const CString text = "Unable to Open\n\n" + path + "\n\n" + CString(why.c_str());
    // With messages suppressed, a message box would hold up a run nobody is watching, so the text
    // goes to the log instead.
    if (IDocumentHost* host = GetDocumentHost(); host && host->AreMessagesSuppressed())
        CLogFile::WriteLine(("/exportpagelist: " + text).c_str());
    else
        CUiService::Instance().MessageBox(text, MB_OK);
    // Written on failure only, so the return value, not this text, tells whether the latest export
    // worked.
    m_strLastPageListError = why.c_str();
    return false;
}

// The export that asks nothing: the path comes from the document's base path with the extension
// .pgl, and the fields are parted by <|> instead of the blank used by OnExportPageList.
bool CTreeViewPages::ExportPageList() {
    if (!m_pDocument) return false;
    const CString path = CSplitPath(m_pDocument->GetDocumentBasePath()).WithExtension(".pgl");
    return ExportPageListTo(path, "<|>");
}

void CTreeViewPages::OnExportPageList() {
    if (!m_pDocument) return;
    const CString proposed = CSplitPath(m_pDocument->GetDocumentBasePath()).WithExtension(".txt");
    const CString chosen = CUiService::Instance().GetSaveFileName(
        "Export Page List", "Text File (*.txt)|*.txt|All files (*.*)|*.*||", proposed);
    if (chosen.IsEmpty()) return;
    // The extension is set again after the dialog, so a name chosen under "All files" with another
    // ending is still written as .txt.
    ExportPageListTo(CSplitPath(chosen).WithExtension(".txt"), " ");
}

// Gives the titles in the file to the selected pages by position: first title to first page, and
// so on. The shorter side ends the run: 3 titles for 5 pages rename the first 3 pages, and 5
// titles for 3 pages leave 2 titles unused.
void CTreeViewPages::OnImportPageList() {
    if (!m_pDocument) return;
    const CSplitPath doc(m_pDocument->GetDocumentBasePath());
    const CString path = CUiService::Instance().GetOpenFileName(
        "Import Page List", "Text File (*.txt)|*.txt|All files (*.*)|*.*||",
        doc.m_strDrive + doc.m_strDir + "*.txt");
    if (path.IsEmpty()) return;
    std::error_code ec;
    const std::string native = ResolveNativeFile(path.str(), "");
    // The error_code form reports a failing lookup as "does not exist" instead of throwing.
    if (!fs::exists(native, ec)) {
        CUiService::Instance().MessageBox("File " + path + " does not exist!", MB_OK);
        return;
    }
    // Binary mode hands the line endings to ReadPageListTitles just as they stand in the file.
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        CUiService::Instance().MessageBox("Unable to Open\n\n" + path, MB_OK);
        return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::vector<std::string> titles;
    if (!ReadPageListTitles(bytes.str(), titles)) {
        CUiService::Instance().MessageBox(path + " is not valid for the Import Pages function!", MB_OK);
        return;
    }
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    size_t n = 0;
    std::vector<std::pair<CPageNode*, std::string>> before;
    for (CPageNode* page : pages) {
        if (n >= titles.size()) break;
        // The old title has to be saved before SetTitle replaces it, since this list is what the
        // undo record is made from.
        before.emplace_back(page, page->GetTitle());
        page->SetTitle(titles[n++]);
    }
    m_pDocument->GetUndoList().RecordPageTitles(before, TRUE);
    if (n > 0) {
        m_pDocument->m_nPagesChanged = 1;
        m_pDocument->MarkModified(true);
    }
    Repaint();
}

namespace {
// Prints item and the siblings after it, and calls itself for the children 200 units further
// right. The y it returns is where the next line goes, possibly on a later page, so the caller
// must carry on from that value rather than its own.
int PrintItems(QPainter& painter, CTreeViewPages& pane, const CPageTreeItem* item, int x, int y,
               int lineHeight, int pageHeight, QPrinter& printer, int ascent) {
    for (; item;) {
        const QString text = pane.GetModel().data(pane.GetModel().IndexOf(item), Qt::DisplayRole).toString();
        // drawText takes the baseline for y, so the ascent is added to keep the top of the text at
        // y.
        painter.drawText(QPoint(x, y + ascent), text);
        // Checks whether one more line fits below the one just drawn. With a page height of 1000
        // and a line height of 90, the line at 810 gives 990 and the next goes to 900; there the
        // sum is 1080, so a new page starts at 0.
        if (pageHeight < y + 2 * lineHeight) {
            printer.newPage();
            y = 0;
        } else {
            y += lineHeight;
        }
        if (!item->children.empty())
            y = PrintItems(painter, pane, item->children.front().get(), x + 200, y, lineHeight, pageHeight,
                           printer, ascent);
        const CPageTreeItem* parent = item->parent;
        // Relies on row being the item's index in its parent's children. The root has no parent,
        // so the loop ends after its subtree.
        const size_t next = static_cast<size_t>(item->row) + 1;
        item = parent && next < parent->children.size() ? parent->children[next].get() : nullptr;
    }
    return y;
}
}  // namespace

// Prints the whole tree, regardless of the selection, to a printer that is already set up. The
// document name is set before the painter begins, because that starts the print job.
bool CTreeViewPages::PrintPageListTo(QPrinter& printer) {
    if (!m_items.Root()) return false;
    printer.setDocName("Page List");
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The metrics are taken for the printer, not the screen, and the page height below is asked
    // for at the printer's resolution, so line height, page height and y all count in the same
    // pixels.
    const QFontMetrics metrics(painter.font(), &printer);
    const int lineHeight = metrics.boundingRect("Abc").height();
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    PrintItems(painter, *this, m_items.Root(), 0, 0, lineHeight, pageHeight, printer, metrics.ascent());
    return painter.end();
}

void CTreeViewPages::OnPrintPageList() {
    IDocumentHost* host = GetDocumentHost();
    QPrinter printer(QPrinter::HighResolution);
    // Without a host, or when the user cancels the printer choice, this ends without a message;
    // the message below is for a print that was started and failed.
    if (!host || !host->ChoosePrinter(printer)) return;
    if (!PrintPageListTo(printer))
        CUiService::Instance().MessageBox("The page list could not be printed.", MB_OK);
}

// ---------------------------------------------------------------------------------------------------------
// PDF pages

namespace {

// Recognises pages shown by the program itself by their kind alone, without looking at the file.
// IsAdobePdf is the counterpart for external-document pages and has to determine the file type.
bool IsZembrixPdf(const CPageNode* page) {
    return page && (page->GetKind() == kPdfTiffPageKind || page->GetKind() == kPdfTiffFolderKind);
}

bool IsAdobePdf(CTW2Doc1* doc, const CPageNode* page) {
    if (!doc || !page || !page->IsExternalDocument()) return false;
    const std::string file = page->GetImageFile(false);
    if (file.empty()) return false;
    // The stored reference may be relative to the document, so it is made absolute before the file
    // type is asked for.
    return doc->GetImageFileType(doc->GetAbsolutePath(CString(file.c_str()))) == IMAGE_TYPE_PDF;
}

// The PDF of an own PDF page: its reference without the page suffix.
std::string PdfOf(const CPageNode* page) {
    return CPageNode::StripPageSuffix(page->GetImageFile(false));
}

}  // namespace

// True means that a PDF was found or that the selection was too long to check, so it is no proof
// for any single page. ConvertPdfToProgramView tests its page again for that reason.
bool CTreeViewPages::IsAnySelectedAdobePdf() const {
    int looked = 0;
    for (const CPageTreeItem* at = m_selection.GetFirstSelectedItem(); at;
         at = m_selection.GetNextSelectedItem(at)) {
        if (IsAdobePdf(m_pDocument, at->node)) return true;
        // Caps the work, as each item may need its file type looked up: 25 items without a match
        // are accepted, and the 26th ends the loop with true.
        if (++looked > 25) return true;
    }
    return false;
}

bool CTreeViewPages::IsAnySelectedZembrixPdf() const {
    int looked = 0;
    for (const CPageTreeItem* at = m_selection.GetFirstSelectedItem(); at;
         at = m_selection.GetNextSelectedItem(at)) {
        if (IsZembrixPdf(at->node)) return true;
        if (++looked > 25) return true;
    }
    return false;
}

// Marks every program-view page whose reference, less the page suffix, equals that of item, and
// returns how many there were. The comparison is by exact text, so the same PDF stored under a
// different spelling of its path counts as another one. Marks already set are kept.
int CTreeViewPages::SelectPagesOfSamePdf(CPageTreeItem* item) {
    if (!item || !item->node) return 0;
    const std::string pdf = PdfOf(item->node);
    if (pdf.empty()) return 0;
    int marked = 0;
    for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(m_items.Root()); at;
         at = CPageTreeItems::GetNextItemInOrder(at))
        if (IsZembrixPdf(at->node) && PdfOf(at->node) == pdf) {
            m_selection.MarkItem(at, true);
            ++marked;
        }
    m_selection.SetMultiSelection(true);
    Repaint();
    return marked;
}

// Replaces one external-document page by one page for each page of its PDF. Everything that can
// refuse is checked before the tree is touched. It opens the first new page but returns the item
// of the last one; nullptr means no conversion took place.
CPageTreeItem* CTreeViewPages::ConvertPdfToProgramView(CPageTreeItem* item) {
    if (!item || !item->node || !m_pDocument) return nullptr;
    CPageNode* page = item->node;
    if (!IsAdobePdf(m_pDocument, page)) return nullptr;
    const std::string stored = page->GetImageFile(false);
    CImageIO* io = m_pDocument->GetEngine() ? m_pDocument->GetEngine()->GetImageIO() : nullptr;
    if (!io) return nullptr;
    io->OpenImageString(m_pDocument->GetAbsolutePath(CString(stored.c_str())).str(), 0, true);
    const int count = io->PageCount();
    // The type is checked once more on the file actually opened, and a PDF without pages would
    // leave nothing to put in place of the old page.
    if (io->DetectedType() != IMAGE_TYPE_PDF || count < 1) return nullptr;
    std::string title = page->GetTitle();
    if (title.empty()) {
        const CSplitPath split(stored.c_str());
        title = (split.m_strFName + split.m_strExt).str();
    }
    // The new pages stand where the external-document page stood, in its place among its siblings.
    CPageNode* anchor = page;
    std::vector<CPageNode*> added;
    for (int g = 1; g <= count; ++g) {
        CPageNode* created = nullptr;
        // The number is padded to four places with blanks, so page 7 of "Plan" is titled "Plan Pg.
        // 7".
        anchor->InsertNewPage(created, kPdfTiffPageKind, StringPrintf("%s Pg.%4d", title.c_str(), g),
                              kInsertAfter);
        if (!created) break;
        // Keeps the reference as it was stored, not the absolute path used for opening, and adds
        // the page: "plan.pdf" becomes "plan.pdf;PG3" for the third. PdfOf takes this suffix off
        // again to find pages that belong together.
        created->SetImageFile(StringPrintf("%s;PG%d", stored.c_str(), g), false);
        added.push_back(created);
        // Each page goes after the one before it. Inserting all of them after the old page would
        // put them in reverse order.
        anchor = created;
    }
    if (added.empty()) return nullptr;
    // Pages kept below the external-document folder stay, after the PDF's pages.
    while (page->GetChildCount() > 0) {
        // Taking the first child each time works because a successful move removes it from this
        // list; a failed move must end the loop, or the same child would come up forever.
        CPageNode* child = page->GetChildPages().front().get();
        if (!child->MoveTo(anchor, kInsertAfter)) break;
        anchor = child;
    }
    // Hotspots that jumped to the external page now jump to the first PDF page.
    m_pDocument->RetargetIncomingLinks(page, added.front());
    // Must follow the moving of the children and the retargeting of the links, which both still
    // need the old page. It is not used after this.
    m_pDocument->RemovePageFromDocument(page);
    m_pDocument->RebuildPageTree();
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    int progress = 0, n = 0;
    for (CPageNode* p : added) m_pDocument->LocateImagesInDirectory(p, &progress, n, 0);
    // Items are looked up again by node after the rebuild; the item passed in belongs to the tree
    // as it was before.
    CPageTreeItem* first = m_items.ItemOf(added.front());
    if (first) GoToItem(first, false, false);
    return m_items.ItemOf(added.back());
}

// Replaces all program-view pages of the item's PDF, wherever they stand in the tree, by a single
// external-document page. If the user answers NO the unchanged item is returned, so a result other
// than nullptr does not by itself mean that a conversion took place.
CPageTreeItem* CTreeViewPages::ConvertPdfToAdobeView(CPageTreeItem* item, bool noWarning) {
    if (!item || !IsZembrixPdf(item->node) || !m_pDocument) return nullptr;
    const std::string pdf = PdfOf(item->node);
    m_selection.ClearMultiSelection();
    std::vector<CPageNode*> pages;
    bool markup = false;
    for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(m_items.Root()); at;
         at = CPageTreeItems::GetNextItemInOrder(at)) {
        if (!IsZembrixPdf(at->node) || PdfOf(at->node) != pdf) continue;
        pages.push_back(at->node);
        // One annotated page is enough to ask, since the conversion drops the annotations of all
        // pages of this PDF.
        markup = markup || at->node->HasMarkupEntities();
    }
    if (markup && !noWarning) {
        const CString text =
            "WARNING!!\r\n\r\n"
            "If you convert this PDF document to view in Adobe\r\n"
            "you will loose the Zembrix annotations you have\r\n"
            "placed on the Zembrix format pages!\r\n\r\n"
            "THERE IS NO UNDO FOR THIS PROCESS!!!\r\n\r\n"
            "Do you want to continue with the conversion?\r\n\r\n"
            "Click YES to continue with the conversion.\r\n"
            "Click NO  to leave the PDF pages in Zembrix format.\r\n";
        if (CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return item;
    }
    m_selection.SetMultiSelection(true);
    if (pages.empty()) return nullptr;
    // The external page goes where the first PDF page stood, also directly below the root.
    CPageNode* first = pages.front();
    const CSplitPath split(pdf.c_str());
    CPageNode* created = nullptr;
    // The title is the file name without its extension, and the page goes in before the old ones
    // are removed because the first of them marks the place.
    first->InsertNewPage(created, kExternalDocumentKind, split.m_strFName.str(), kInsertBefore);
    if (!created) return nullptr;
    created->SetImageFile(pdf, false);
    // Pages below the PDF's first page that belong to other files stay: they move up to the new page.
    for (CPageNode* page : pages)
        while (page->GetChildCount() > 0) {
            CPageNode* child = page->GetChildPages().front().get();
            if (std::find(pages.begin(), pages.end(), child) != pages.end()) break;
            child->MoveTo(created, kInsertLastChild);
        }
    // The pages were collected in tree order, parents before the pages below them. Going backwards
    // removes a PDF page below a PDF folder before the folder itself.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        // Links to any page of the PDF end up on the one new page, so the distinction between its
        // pages is lost.
        m_pDocument->RetargetIncomingLinks(*it, created);
        m_pDocument->RemovePageFromDocument(*it);
    }
    m_pDocument->RebuildPageTree();
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    int progress = 0, n = 0;
    m_pDocument->LocateImagesInDirectory(created, &progress, n, 0);
    CPageTreeItem* result = m_items.ItemOf(created);
    // Moves to the new page only if the removal left the document without a current page;
    // otherwise the user's view stays where it is.
    if (!m_pDocument->GetCurrentPage() && result) GoToItem(result, false, true);
    return result;
}

void CTreeViewPages::OnConvertToProgramView() {
    // Nodes are collected up front instead of items, because each conversion rebuilds the tree.
    // The item is then looked up just before it is used.
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    for (CPageNode* page : pages) {
        if (CPageTreeItem* item = m_items.ItemOf(page)) ConvertPdfToProgramView(item);
        if (m_pDocument) m_pDocument->MarkModified(true);
    }
}

void CTreeViewPages::OnConvertToAdobeView() {
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    bool warn = true;
    for (CPageNode* page : pages) {
        // Converting one page removes all pages of its PDF, so later entries of the list may be
        // gone. With pages 1, 2 and 3 of one PDF selected, the first pass replaces all three and
        // the other two are skipped here. This test must come before any other use of page.
        if (!m_pDocument || !m_pDocument->IsPageInDocument(page)) continue;
        if (warn && IsZembrixPdf(page)) {
            const std::string pdf = PdfOf(page);
            bool markup = false;
            // Looks at all pages of the PDF, not just the selected one, since all of them will be
            // converted. It stops at the first page with annotations.
            for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(m_items.Root()); at && !markup;
                 at = CPageTreeItems::GetNextItemInOrder(at))
                markup = IsZembrixPdf(at->node) && PdfOf(at->node) == pdf && at->node->HasMarkupEntities();
            if (markup) {
                const CString text =
                    "WARNING!!\r\n\r\n"
                    "Some of the Zembrix format PDF pages\r\n"
                    "you selected contain annotations!\r\n\r\n"
                    "If you convert these PDF pages to view in Adobe\r\n"
                    "you will loose the Zembrix annotations!\r\n\r\n"
                    "THERE IS NO UNDO FOR THIS PROCESS!!!\r\n\r\n"
                    "Do you want to continue converting the pages you selected?  \r\n\r\n"
                    "Click YES to continue converting PDF pages.\r\n"
                    "Click NO  to stop converting PDF pages.\r\n";
                // NO ends the whole run, but PDFs converted in earlier passes stay converted.
                // After a YES this question is not asked again for the remaining pages.
                if (CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
                warn = false;
            }
        }
        if (CPageTreeItem* item = m_items.ItemOf(page)) ConvertPdfToAdobeView(item, false);
        m_pDocument->MarkModified(true);
    }
}
