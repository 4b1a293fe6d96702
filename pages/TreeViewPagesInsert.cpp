// Inserting into the Document Explorer: page image files, external documents and PDF files next to or
// inside the caret item, another document or a directory tree as a folder, PDF pages expanded, and
// folders from the kept list. The pages are made in the document first; the tree is filled from it once.
#include <QScrollBar>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ErrorCodes.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/InsertFiles.h"
#include "model/document/PagePaths.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "pages/InsertDialogs.h"
#include "pages/SmallDialogs.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// The last separator of either kind is kept, so "a/b.tif" gives "a/" and "b.tif" gives an empty
// string. Callers rely on it: they append a file name directly, or cut off one character to get
// the bare folder.
std::string FolderOf(const std::string& path) {
    const size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// The file types of modes 0 and 1: the name, the form used when it was chosen last, the form otherwise.
struct InsertType {
    // Also the value kept in the profile and compared with the remembered type, so changing the
    // text makes a stored choice unknown.
    const char* name;
    // Null when the type has one form for both cases; InsertPagesFilter then takes the other form.
    const char* chosen;
    const char* other;
};
// The order is that of the dialog's list behind the remembered type. Each form must end in one
// bar, because the forms are simply joined.
const InsertType kInsertTypes[] = {
    {"All image files",
     "All image files|*.cal; *.gp4; *.c4; *.tif; *.tiff; *.jpg; *.bmp; *.rst; *.zsd; *.pdf|",
     "All image files|*.cal; *.gp4; *.c4; *.tif; *.tiff; *.jpg; *.bmp; *.rst; *.zsd|"},
    {"Image Files & External Documents",
     "Image Files & External Documents|*.cal; *.c4; *.tif; *.tiff; *.jpg; *.bmp; *.rst; *.zsd; *.doc; *.rtf; "
     "*.htm; *.html; *.xls; *.pdf; *.dwg; *.dgn|",
     "Image Files & External Documents|*.cal; *.c4; *.tif; *.tiff; *.jpg; *.bmp; *.rst; *.zsd; *.doc; *.rtf; "
     "*.htm; *.html; *.xls; *.pdf; *.dwg|"},
    {"External Documents", "External Documents|*.doc; *.rtf; *.htm; *.html; *.xls; *.pdf; *.dwg; *.dgn|",
     "External Documents|*.doc; *.rtf; *.htm; *.html; *.xls; *.pdf; *.dwg|"},
    {"Zembrix Documents as External Documents", nullptr,
     "Zembrix Documents as External Documents|*.zem*; *.twd|"},
    {"CALS (*.cal; *.rst)", nullptr, "CALS (*.cal; *.rst)|*.cal; *.rst|"},
    {"TIFF (*.tif)", nullptr, "TIFF (*.tif)|*.tif; *.tiff|"},
    {"Zembrix Secure Document (*.zsd)", nullptr, "Zembrix Secure Document (*.zsd)|*.zsd|"},
    {"JPEG (*.jpg)", nullptr, "JPEG (*.jpg)|*.jpg|"},
    {"All files (*.*)", nullptr, "All files (*.*)|*.*|"},
};

// The document of the next numbered project folder ("" when none can be made).
CString NewProjectDocumentPath() {
    // The document is named after its folder: "/p/Proj12" gives "/p/Proj12/Proj12.zemFR".
    IDocumentHost* host = GetDocumentHost();
    std::string folder = host ? NativeSeparators(host->CreateNewProjectFolder(true).str()) : std::string();
    if (folder.empty()) return CString();
    if (folder.back() != '/') folder += '/';
    // The slash is cut off first, because the file name of a path that ends in one is empty.
    const std::string name = fs::path(folder.substr(0, folder.size() - 1)).filename().string();
    return CString((folder + name + ".zemFR").c_str());
}

// A name the user typed, as one file name; asks with the entry dialog (empty on Cancel).
CString AskProjectName(const CString& initial, QWidget* parent) {
    // Callers take an empty result as a cancel, except where they put in a name of their own.
    CEnterStringDlg entry(initial, "Enter the Project Name", parent);
    if (entry.DoModal() != IDOK) return CString();
    return SafeNameComponent(entry.m_strText);
}

}  // namespace

// Puts the remembered type in front in its chosen form and the rest behind it in table order. For
// "JPEG (*.jpg)" the JPEG entry leads in its ordinary form, having no other, and eight entries
// follow. An unknown type matches nothing in the first loop, so all nine come in table order. The
// bar added at the end makes the closing double bar.
CString CTreeViewPages::InsertPagesFilter(const CString& rememberedType) {
    CString filter;
    for (const InsertType& type : kInsertTypes)
        if (rememberedType == type.name) filter += type.chosen ? type.chosen : type.other;
    for (const InsertType& type : kInsertTypes)
        if (rememberedType != type.name) filter += type.other;
    return filter + "|";
}

// The PDF cases win over the file type. While the folder of a PDF is still to be made the result
// is the external-document folder; after that mode 1 gives a PDF folder and any other mode a PDF
// page. For other files the mode itself is returned as the page kind, so the mode numbers must
// stay equal to the kind numbers.
int CTreeViewPages::InsertPageKind(int mode, bool isPdf, bool pdfPending, bool unacceptedType) {
    if (isPdf)
        return pdfPending ? kExternalDocumentFolderKind : mode == 1 ? kPdfTiffFolderKind : kPdfTiffPageKind;
    return unacceptedType ? kExternalDocumentKind : mode;
}

// Gives an unsaved document its path by the method set in the profile: a numbered project folder,
// that folder renamed, the folder of the inserted file, or a choice made in a dialog. False means
// that the user cancelled or no path could be formed, and both callers then insert nothing more.
bool CTreeViewPages::EstablishDocumentLocation(const CString& insertedFile) {
    const int method = GetProfileInt("Project Location Options", "Establish Project Location", 0);
    // Ends in a slash, or is empty when the file has no folder part; the methods that put the
    // document beside the file refuse in that case.
    const std::string fileFolder =
        NativeSeparators(FolderOf(m_pDocument->GetAbsolutePath(insertedFile).str()));
    CString path;
    auto inProjects = [&](const CString& name) {
        // A numbered project folder, renamed after the project when a name is given.
        const CString q = NewProjectDocumentPath();
        // Without a folder there is nothing to rename, and without a name the numbered folder and
        // its document name stay as they are.
        if (q.IsEmpty() || name.IsEmpty()) return q;
        const std::string folder = NativeSeparators(FolderOf(q.str()));
        const fs::path numbered = fs::path(folder.substr(0, folder.size() - 1));
        const fs::path renamed = numbered.parent_path() / name.str();
        const std::string extension = fs::path(q.str()).extension().string();
        std::error_code ec;
        // The folder takes the project's name only if that name is free and the rename succeeds.
        // With "/p/Proj12" and the name "Pump" the result is "/p/Pump/Pump.zemFR"; if "/p/Pump" is
        // there already, the document becomes "/p/Proj12/Pump.zemFR", so an existing project is
        // not mixed with the new one.
        if (!fs::exists(renamed, ec) && std::rename(numbered.c_str(), renamed.c_str()) == 0)
            return CString((renamed / (name.str() + extension)).string().c_str());
        return CString((numbered / (name.str() + extension)).string().c_str());
    };
    switch (method) {
        case 0:
            path = NewProjectDocumentPath();
            break;
        case 1: {
            const CString q = NewProjectDocumentPath();
            if (q.IsEmpty()) return false;
            // The numbered name is offered as the start. Unlike the choice in the dialog of method
            // 6, an empty name here gives up instead of keeping the number.
            const CString name = AskProjectName(CSplitPath(q).m_strFName, this);
            if (name.IsEmpty()) return false;
            const std::string folder = NativeSeparators(FolderOf(q.str()));
            const fs::path numbered = fs::path(folder.substr(0, folder.size() - 1));
            const fs::path renamed = numbered.parent_path() / name.str();
            std::error_code ec;
            if (!fs::exists(renamed, ec) && std::rename(numbered.c_str(), renamed.c_str()) == 0)
                path = (renamed / (name.str() + ".zemFR")).string().c_str();
            else
                path = (numbered / (name.str() + ".zemFR")).string().c_str();
            break;
        }
        case 2:
            if (fileFolder.empty()) return false;
            path = (fileFolder + "untitled.zemFR").c_str();
            break;
        case 3: {
            const CString name = AskProjectName("untitled", this);
            if (name.IsEmpty() || fileFolder.empty()) return false;
            path = (fileFolder + name.str() + ".zemFR").c_str();
            break;
        }
        case 6: {
            CProjectLocationMethodDlg dialog(this);
            if (dialog.DoModal() != IDOK) return false;
            if (dialog.m_nMethod == 0) {
                path = inProjects(SafeNameComponent(dialog.m_strProjectsName));
            } else if (dialog.m_nMethod == 1) {
                CString name = SafeNameComponent(dialog.m_strFirstPageName);
                if (name.IsEmpty()) name = "untitled";
                if (fileFolder.empty()) return false;
                path = (fileFolder + name.str() + ".zemFR").c_str();
            } else if (dialog.m_nMethod == 2) {
                // GetProjectLocation settles the place itself, so this returns at once and passes
                // by the assignments at the end, which would need a path of their own.
                return !m_pDocument->GetProjectLocation(4).IsEmpty();
            } else {
                return false;
            }
            break;
        }
        default: {
            // Methods 4 and 5 count as done only with both an answer and a base path afterwards.
            // Any other number reaching this case succeeds whatever the answer is.
            const CString answer = m_pDocument->GetProjectLocation(method);
            if ((method == 4 || method == 5) && answer.IsEmpty()) return false;
            return !m_pDocument->GetDocumentBasePath().IsEmpty() || (method != 4 && method != 5);
        }
    }
    if (path.IsEmpty()) return false;
    // The document, its path name and its model each hold the path, so the three are set together;
    // otherwise they would disagree about where the document is.
    m_pDocument->m_strPath = path;
    m_pDocument->SetPathName(path, false);
    m_pDocument->GetDocumentModel()->SetPath(path.str());
    return true;
}

// Runs in three stages: choose the files and the place, make the pages file by file in the
// document, then let finish record them and fill the tree once. The mode gives the kind of page,
// and noFile makes one page without a file.
void CTreeViewPages::InsertPages(int mode, bool noFile) {
    if (!m_pDocument) return;
    CTW2Doc1& doc = *m_pDocument;
    // Read before anything is inserted, because the undo record needs the page that was current
    // beforehand.
    CPageNode* currentAtStart = doc.GetCurrentPage();
    // The mode as asked for still picks the dialog's filter and decides whether the type is
    // remembered, after 6 and 7 have been turned into 0 and 2 with a fixed PDF conversion that
    // overrides the profile.
    const int requestedMode = mode;
    int conversionOverride = -1;
    if (mode == 7) {
        conversionOverride = 0;
        mode = 2;
    } else if (mode == 6) {
        conversionOverride = 1;
        mode = 0;
    }

    // The file dialog.
    std::vector<CString> files;
    if (!noFile || mode == 2) {
        CFileDialogRequest request;
        request.multiSelect = true;
        const CString remembered = GetProfileString("Insert Pages", "File Dlg Type", "All image files");
        switch (requestedMode) {
            case 2:
                request.filter =
                    "External Documents|*.zem*; *.twd; *.doc; *.rtf; *.htm; *.html; *.xls; *.pdf; "
                    "*.dwg|All files (*.*)|*.*||";
                break;
            case 6:
                request.filter = "PDF Files as Internal Documents|*.pdf|All files (*.*)|*.*||";
                break;
            case 7:
                request.filter = "PDF Files as External Documents|*.pdf|All files (*.*)|*.*||";
                break;
            default:
                request.filter = InsertPagesFilter(remembered);
        }
        CString chosenType;
        bool typeChosen = false;
        // May run several times while the dialog is open; the last type picked is the one that
        // counts.
        request.onTypeChange = [&](CFileDialogState& state) {
            chosenType = state.typeText;
            typeChosen = true;
        };
        CFileDialogState state;
        const bool ok = CUiService::Instance().RunFileDialog(request, state);
        // Stored before the result is looked at, so a type picked in a cancelled dialog is
        // remembered too. The other modes have fixed filters and must not overwrite it.
        if (typeChosen && (requestedMode == 0 || requestedMode == 1))
            WriteProfileString("Insert Pages", "File Dlg Type",
                               chosenType.IsEmpty() ? "All image files" : chosenType.c_str());
        if (!ok) return;
        // A single choice may come back in fileName with the list left empty.
        files = state.fileNames.empty() ? std::vector<CString>{state.fileName} : state.fileNames;
    }
    // One empty name lets the loop run once and make a page that has no image.
    if (noFile) files = {CString()};

    // The earlier redraw state is kept so that finish can put it back; the tree stays still while
    // pages are made.
    const bool redraw = SetRedraw(false);
    std::vector<CString> pairs;
    if (GetProfileInt("AutoSearch", "Do AutoSearch", 1) != 0 && !noFile) {
        const std::string text = GetProfileString("AutoSearch", "Search and Replace String", "").str();
        // Splits at semicolons and skips empty parts: "a,b;;c" gives "a,b" and "c". The start
        // moves to 4, then 5, then 7, which is past the length of 6 and ends the loop; an empty
        // text ends after one turn with no pairs.
        for (size_t from = 0; from <= text.size();) {
            const size_t semi = std::min(text.find(';', from), text.size());
            if (semi > from) pairs.emplace_back(text.substr(from, semi - from).c_str());
            from = semi + 1;
        }
    }

    // Where the pages go.
    CPageTreeItem* caret = m_selection.GetCaret();
    // Without a caret there is no target, and the loop below does not run.
    CPageNode* target = caret ? caret->node : nullptr;
    int position = kInsertAfter;
    if (caret && caret->IsFolder()) {
        position = kInsertFirstChild;
    } else if (caret && !caret->parent) {
        position = kInsertFirstChild;
    }
    // Asked for folders below the root only, since nothing can stand beside the root. Closing the
    // dialog without its first button means after the folder.
    if (caret && caret->parent && caret->IsFolder()) {
        CQuestionDlg question("Insert   INSIDE FOLDER   or   AFTER FOLDER ?", "INSIDE FOLDER", "AFTER FOLDER",
                              this);
        position = question.DoModal() == IDOK ? kInsertFirstChild : kInsertAfter;
    }
    // With 0 a PDF is treated like any other file. With 2 it goes in over two turns of the loop,
    // first a folder and then its pages; another value makes the pages in one turn.
    const int conversion =
        conversionOverride >= 0 ? conversionOverride : GetProfileInt("PDF Options", "Convert", 0);

    CImageIO* io = doc.GetEngine() ? doc.GetEngine()->GetImageIO() : nullptr;
    // Kept in the order in which the pages were made. The undo step, the marking and the final
    // jump to the first page all use this list.
    std::vector<CPageNode*> created;
    // True between the two turns of one PDF: its folder has been handled and its pages are still
    // to come. The page count below must survive from the first turn to the second.
    bool pdfPending = false;
    int pdfPages = 0;
    // Every way out from here on must pass through finish, which ends the index again.
    doc.BeginReferenceIndex();
    // Used by both exits. A refused document location passes false, and no undo step is recorded.
    // The tree is refilled before items are looked up, because new pages have no items until then;
    // with no new pages just the redraw state is restored and the tree repainted.
    auto finish = [&](bool record) {
        doc.EndReferenceIndex();
        if (record) doc.GetUndoList().RecordInsertPages(currentAtStart, created, TRUE);
        if (!created.empty()) {
            doc.m_nPagesChanged = 1;
            doc.MarkModified(true);
            RefillFromDocument();
            // Method 0 leaves the page numbers alone, 2 numbers with true and any other method
            // with false.
            if (m_nPageNumberMethod != 0) doc.NumberPages(m_nPageNumberMethod == 2);
            // The view learns of the new items when redrawing is on again; only then can they be current.
            SetRedraw(redraw);
            OnSelectNone();
            bool first = true;
            int progress = 0, n = 0;
            for (CPageNode* page : created) {
                CPageTreeItem* item = m_items.ItemOf(page);
                if (!item) continue;
                // The first new page becomes the caret and the current row; the ones after it are
                // added as marks, so multiple selection is switched on from the second page.
                if (first) {
                    m_selection.SetCaret(item);
                    m_pTree->setCurrentIndex(m_model.IndexOf(item));
                } else {
                    m_selection.MarkItem(item, true);
                    m_selection.SetMultiSelection(true);
                }
                first = false;
                doc.LocateImagesInDirectory(page, &progress, n, 0);
            }
            if (CPageTreeItem* item = m_items.ItemOf(created.front())) GoToItem(item, false, false);
        }
        SetRedraw(redraw);
        Repaint();
    };

    CString located;  // where a document never saved was put for these pages
    // Files chosen that went in as no page, each with its reason; told in one message at the end.
    std::vector<std::string> leftOut;
    auto tellLeftOut = [&] {
        if (leftOut.empty()) return;
        std::string text =
            leftOut.size() == 1 ? "One file was not inserted:\r\n" : "These files were not inserted:\r\n";
        for (const std::string& line : leftOut) text += "\r\n" + line;
        AfxMessageBox(CString(text.c_str()), MB_OK | MB_ICONEXCLAMATION);
    };
    // The index moves on only when a file is finished. With conversion 2 a PDF of 5 pages takes
    // two turns at the same index: the first makes the folder with a page count of 0, the second
    // puts the 5 pages inside it.
    for (size_t f = 0; target && (f < files.size() || pdfPending);) {
        CString p = files[f];
        bool isPdf = false;
        // The checks belong to the first turn of a file. In the second turn of a PDF its own
        // folder is already in the reference index, and the file could be reported as used by
        // another page.
        if (!pdfPending && !p.IsEmpty()) {
            std::error_code ec;
            const std::string native = NativeSeparators(doc.GetAbsolutePath(p).str());
            if (!fs::is_regular_file(native, ec)) {
                leftOut.push_back(
                    CSplitPath(p).m_strFName.str() + CSplitPath(p).m_strExt.str() +
                    (fs::exists(native, ec) ? ": it is not a file" : ": the file does not exist"));
                ++f;
                continue;
            }
            // A URL escape in the name: a copy under the decoded name, or the file is left out.
            const CString escape = FindPercentEscape(CSplitPath(p).m_strFName + CSplitPath(p).m_strExt);
            if (!escape.IsEmpty()) {
                const CString text =
                    CString("The filename") + p + "\n" + "contains the URL character " + "\"" + escape +
                    "\"" + " which is not allowed\n" + "in Zembrix document filenames!\n\n" +
                    "Do you want Zembrix to automatically rename this file?\n\n" + "If you click\n" +
                    "YES:\tThis file will be renamed.\n" + "NO:\tThis file will not be inserted.\n" +
                    "CANCEL:\tNone of the files you selected will be inserted.";
                const int answer = AfxMessageBox(text, MB_YESNOCANCEL);
                if (answer == IDCANCEL) break;
                if (answer != IDYES) {
                    ++f;
                    continue;
                }
                const CSplitPath split(p);
                const CString decoded = CTW2Doc1::DecodePercentEscapes(split.m_strFName + split.m_strExt);
                const std::string source = NativeSeparators(doc.GetAbsolutePath(p).str());
                const std::string renamed = FolderOf(source) + decoded.str();
                std::string reason;
                // The first attempt refuses to overwrite, and just the reason "exists" leads to
                // the question whether to replace. The file is copied, not renamed, so other users
                // of the original name still find it.
                bool copied = CopyFileNoClobber(source, renamed, false, reason);
                if (!copied && reason == "exists" &&
                    AfxMessageBox(CString("The file\r\n") + renamed.c_str() +
                                      "\r\nalready exists.\r\n\r\nDo you want to replace it?",
                                  MB_YESNO | MB_ICONQUESTION) == IDYES)
                    copied = CopyFileNoClobber(source, renamed, true, reason);
                if (!copied) {
                    // The reason still reads "exists" when the user declined to replace the file,
                    // and that needs no error message.
                    if (reason != "exists")
                        AfxMessageBox(CString("The file could not be copied to\r\n") + renamed.c_str() +
                                          "\r\n\r\n" + reason.c_str(),
                                      MB_OK);
                    ++f;
                    continue;
                }
                // Everything below works with the copy, for example "plan a.tif" for
                // "plan%20a.tif".
                p = renamed.c_str();
            }
            // A file another page already uses goes in under a new name, or not at all.
            if (doc.IsFileReferenced(p)) {
                const CSplitPath split(p);
                CDuplicateFileReferenceDlg dialog(&doc, p, false, this);
                dialog.m_strMessage = CString("The file\r\n") + split.m_strFName + split.m_strExt + "\r\n" +
                                      "is already included in this project.\r\n\r\n";
                const int answer = dialog.DoModal();
                // A cancel or choice 3 ends the loop, but pages already made from earlier files
                // stay and are recorded. Choice 2 passes over this file alone, and otherwise the
                // path of the copy takes its place.
                if (answer != IDOK || dialog.m_nChoice == 3) break;
                if (dialog.m_nChoice == 2) {
                    ++f;
                    continue;
                }
                p = dialog.m_strCopyPath;
            }
        }
        // Whether it is a PDF, and how many pages it has.
        if (pdfPending) {
            // Second turn of a PDF: the target is the folder just made, so the pages go in as its
            // first children. The file is not opened again; the count from the first turn is used.
            pdfPending = false;
            isPdf = true;
            position = kInsertFirstChild;
        } else if (!p.IsEmpty() && io) {
            io->OpenImageString(NativeSeparators(doc.GetAbsolutePath(p).str()), 0, true);
            if (io->DetectedType() == IMAGE_TYPE_PDF && conversion != 0) {
                isPdf = true;
                pdfPages = io->PageCount();
                if (pdfPages > 0 && conversion == 2) {
                    pdfPending = true;
                    // If the target is a page inside another PDF's folder, the new folder goes
                    // after that folder instead of into it. When two PDFs are chosen, the target
                    // after the first is its last page, and without this step the second PDF would
                    // be nested in the first.
                    const int kind = target->GetKind();
                    CPageNode* parent = target->GetParent();
                    if ((kind == kPdfTiffPageKind || kind == kPdfTiffFolderKind) && parent &&
                        parent->GetKind() == kExternalDocumentFolderKind) {
                        target = parent;
                        position = kInsertAfter;
                    }
                }
            } else {
                pdfPages = 0;
            }
        }
        // A document that has never been saved gets its location first.
        if (!p.IsEmpty() && doc.GetDocumentBasePath().IsEmpty()) {
            if (!EstablishDocumentLocation(p)) {
                finish(false);
                return;
            }
            located = doc.GetDocumentBasePath();
        }
        CString reference = noFile ? CString() : doc.GetRelativePath(p);
        if (!noFile) doc.ImportFileIntoProject(reference, false, true);
        // The doubled backslash puts a backslash and the letter n into the title, two characters
        // and not a line break.
        const CString title = reference.IsEmpty() && mode == 1 ? CString("Folder\\nNo Image") : CString();
        // Depends on pdfPending, so it has to follow the PDF test above: the same file gives a
        // folder kind in the first turn and a page or PDF folder kind in the second.
        const int kind = InsertPageKind(mode, isPdf, pdfPending, IsUnacceptedImageType(reference));
        const std::vector<CPageNode*> made =
            MakeImageFilePages(target, reference, title, kind, position, isPdf && !pdfPending ? pdfPages : 0);
        if (made.empty()) {
            leftOut.push_back(CSplitPath(p).m_strFName.str() + CSplitPath(p).m_strExt.str() +
                              ": no page could be made of it here");
            if (!pdfPending) ++f;
            continue;
        }
        // Each new page enters the reference index at once, so a file chosen later in the same
        // selection is checked against it as well.
        for (CPageNode* page : made) {
            created.push_back(page);
            doc.AddToReferenceIndex(CString(page->GetImageFile(false).c_str()));
        }
        CPageNode* last = made.back();
        // Conversion is offered for a real image file that the document does not accept. PDF files
        // and external documents are left out, since they do not go in as plain images.
        if (!noFile && !reference.IsEmpty() && !isPdf && !IsUnacceptedImageType(reference) &&
            !doc.IsPageImageAccepted(doc.GetAbsolutePath(reference)))
            doc.OfferImageConversion(last, reference);
        if (!pairs.empty()) {
            for (const CString& pair : pairs) {
                const std::string text = pair.str();
                // Split at the first comma: "a,b,c" searches for "a" and puts in "b,c". A pair
                // without a comma is the whole search text with an empty replacement.
                const size_t comma = text.find(',');
                ApplyAutoSearchReplace(last, text.substr(0, comma).c_str(),
                                       comma == std::string::npos ? "" : text.substr(comma + 1).c_str(),
                                       true);
            }
        } else if (last->GetDisplayTitle(false).empty()) {
            last->SetTitle(CSplitPath(CString(last->GetImageFile(false).c_str())).m_strFName.str());
        }
        // The next file goes after the last page made, which keeps the files in the order chosen
        // even when the first went in as a first child.
        target = last;
        position = kInsertAfter;
        if (!pdfPending) ++f;
    }
    finish(true);
    if (!located.IsEmpty())
        if (IDocumentHost* host = GetDocumentHost())
            host->SetStatusText(CString("The new document is ") + NativeSeparators(located.str()).c_str() +
                                    "; its page files are copied into " +
                                    NativeSeparators(FolderOf(located.str())).c_str(),
                                0, 256);
    tellLeftOut();
}

// ---------------------------------------------------------------------------------------------------------
// Documents and directories

void CTreeViewPages::PrefixImagePaths(CPageNode* page, const CString& folder) {
    // Changes the pages below the given one and not that page itself. The folder must end in a
    // separator because it is put straight in front: "Pump/" and "p1.tif" give "Pump/p1.tif". An
    // empty folder means that the references already fit.
    if (!page || folder.IsEmpty() || !m_pDocument) return;
    for (const auto& child : page->GetChildPages()) {
        const std::string reference = child->GetImageFile(false);
        if (!reference.empty())
            child->SetImageFile(m_pDocument->GetRelativePath((folder + reference.c_str())).str(), true);
        // Every folder's pages, an own PDF's pages below its first page included.
        if (child->GetChildCount() > 0) PrefixImagePaths(child.get(), folder);
    }
}

// Inserts another document as a folder page. The file must lie below this document's folder, so
// one from elsewhere is copied there first with its page files; then its pages are inserted and
// their image references are rewritten to start from this document. An empty path opens the file
// dialog.
void CTreeViewPages::InsertExternalDocument(const CString& given) {
    if (!m_pDocument) return;
    CTW2Doc1& doc = *m_pDocument;
    if (doc.GetProjectLocation(-1).IsEmpty()) return;
    CString path = given;
    if (path.IsEmpty()) {
        CFileDialogRequest request;
        request.filter = "External Documents|*.zem*; *.zem; *.twd|All files (*.*)|*.*||";
        CFileDialogState state;
        if (!CUiService::Instance().RunFileDialog(request, state) || state.fileName.IsEmpty()) return;
        path = state.fileName;
    }
    // A document that has never been saved gets its location first, as for pages.
    if (doc.GetDocumentBasePath().IsEmpty() && !EstablishDocumentLocation(path)) return;
    // Read after the location is settled, since an unsaved document has no base path before that.
    const std::string folder = NativeSeparators(FolderOf(doc.GetDocumentBasePath().str()));
    std::string source = NativeSeparators(doc.GetAbsolutePath(path).str());
    if (!IsInsideFolder(source, folder)) {
        const CString question =
            CString(
                "The inserted document must be located in a sudirectory of the current document!\r\n\r\n") +
            "Do you want\r\n\r\n    " + path + "\r\n\r\n" +
            "automatically copied to a subdirectory of the current document now?";
        if (AfxMessageBox(question, MB_ICONQUESTION | MB_YESNO) != IDYES) {
            AfxMessageBox("The document will not be inserted!", MB_OK);
            return;
        }
        const fs::path from(source);
        const std::string name = from.stem().string();
        // The copy gets a folder named after the document: with "/p/Doc/" as base, "/x/Pump.zem"
        // goes to "/p/Doc/Pump/Pump.zem". This keeps its page files apart from those of the
        // current document.
        const fs::path to = fs::path(folder) / name / from.filename();
        std::string reason;
        bool copied = CopyFileNoClobber(source, to.string(), false, reason);
        if (!copied && reason == "exists") {
            // The copy there is replaced only after the user's answer.
            if (AfxMessageBox(CString("The document\r\n") + to.string().c_str() +
                                  "\r\nalready exists.\r\n\r\nDo you want to replace it?",
                              MB_YESNO | MB_ICONQUESTION) != IDYES) {
                AfxMessageBox("The document will not be inserted!", MB_OK);
                return;
            }
            copied = CopyFileNoClobber(source, to.string(), true, reason);
        }
        if (!copied) {
            AfxMessageBox(CString("Could not insert document ") + path + "\r\n\r\n" + reason.c_str(), MB_OK);
            return;
        }
        // The other document's page files go with it, keeping their folders below it.
        CTW2Doc1 other;
        // Loaded from the old place and given the old path, because its page files are still found
        // from there; the pages inserted later are read from the copy.
        if (other.GetDocumentModel()->Load(source.c_str(), "", 0) == ZV_OK) {
            other.m_strPath = source.c_str();
            other.CopyPageFiles(source.c_str(), to.string().c_str(), false);
        }
        // From here on both names mean the copy, so that the relative path and the image prefix
        // lead into this document's folder.
        source = to.string();
        path = source.c_str();
    }
    const CString relative = doc.GetRelativePath(CString(source.c_str()));
    CPageTreeItem* caret = m_selection.GetCaret();
    CPageNode* anchor = caret && caret->node ? caret->node : doc.GetDocumentModel()->GetRoot();
    // Without asking, a root or plain folder takes the document inside, and any other page gets it
    // behind.
    const int position =
        !anchor->GetParent() || anchor->GetKind() == kFolderKind ? kInsertFirstChild : kInsertAfter;
    CPageNode* folderPage = nullptr;
    // Reports through its first argument: a folder page still null afterwards means that nothing
    // was inserted.
    anchor->InsertDocumentPages(folderPage, source, position);
    if (!folderPage) {
        AfxMessageBox(CString("Could not insert document ") + path, MB_OK);
        return;
    }
    doc.GetDocumentModel()->AllocatePageId(folderPage);
    // Comes before the images are located. The inserted pages name their files from their own
    // document, so "p1.tif" of "Pump/Pump.zem" would be looked for one folder too high.
    PrefixImagePaths(folderPage, CString(FolderOf(relative.str()).c_str()));
    int progress = 0, n = 0;
    doc.LocateImagesInDirectory(folderPage, &progress, n, 0);
    doc.m_nPagesChanged = 1;
    doc.MarkModified(true);
    const bool redraw = SetRedraw(false);
    // Taken before the refill and put back after the jump to the new folder, since both can move
    // the scroll bars.
    const int h = m_pTree->horizontalScrollBar()->value(), v = m_pTree->verticalScrollBar()->value();
    RefillFromDocument();
    if (m_nPageNumberMethod != 0) doc.NumberPages(m_nPageNumberMethod == 2);
    SetRedraw(redraw);
    GoToItem(m_items.ItemOf(folderPage), false, false);
    m_pTree->horizontalScrollBar()->setValue(h);
    m_pTree->verticalScrollBar()->setValue(v);
}

// Builds a document from a directory tree and inserts it by the same path as one picked by the
// user. An empty result from the assembly ends the command without a message.
void CTreeViewPages::OnInsertDirectory() {
    if (!m_pDocument || m_pDocument->GetProjectLocation(-1).IsEmpty()) return;
    CString written;
    {
        // The assembly writes its own document; the one that makes it is never shown.
        CTW2Doc1 maker;
        maker.GetDocumentModel()->CreateRoot();
        written = maker.CreateProjectFromDirectory(0, CString(), 0, CString());
    }
    if (!written.IsEmpty()) InsertExternalDocument(written);
}

// ---------------------------------------------------------------------------------------------------------
// PDF pages

void CTreeViewPages::ExpandPdfPage(CPageTreeItem* item) {
    // A missing item or a page that is no PDF is ignored, so ExpandPdfPages can pass whatever it
    // collected.
    if (!item || !item->node || !m_pDocument || !m_pDocument->IsAdobePdfPage(item->node)) return;
    // Only the first page of a PDF stands for it; its other pages below an external-document folder go
    // with the conversion.
    ConvertPdfToProgramView(item);
}

// Collects pages, not tree items: the items are replaced whenever the tree is filled again, while
// a page can be checked against the document before use. Numbering and locating images wait until
// all conversions are done.
void CTreeViewPages::ExpandPdfPages(bool all) {
    if (!m_pDocument) return;
    std::vector<CPageNode*> pages;
    if (all) {
        // Starts behind the root, which is no page to expand.
        for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(m_items.Root()); at;
             at = CPageTreeItems::GetNextItemInOrder(at))
            if (at->node) pages.push_back(at->node);
    } else {
        GetSelectedPages(pages);
    }
    const bool redraw = SetRedraw(false);
    // Each conversion fills the tree again, so the items are looked up afresh.
    for (CPageNode* page : pages)
        if (m_pDocument->IsPageInDocument(page)) ExpandPdfPage(m_items.ItemOf(page));
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    m_pDocument->LocateImages();
    RefillFromDocument();
    SetRedraw(redraw);
}

// ---------------------------------------------------------------------------------------------------------
// Folders from a list

void CTreeViewPages::OnInsertFoldersFromList() {
    CInsertFoldersFromListDlg dialog(this, this);
    dialog.DoModal();
}

// Takes the first selected item as the place, not the caret, and does nothing with an empty list
// or no selection.
void CTreeViewPages::InsertFoldersFromList(const std::vector<CString>& names) {
    if (!m_pDocument || names.empty()) return;
    CPageTreeItem* first = m_selection.GetFirstSelectedItem();
    if (!first) return;
    CPageNode* target = first->node;
    const int position =
        !target->GetParent() || target->GetKind() == kFolderKind ? kInsertFirstChild : kInsertAfter;
    const bool redraw = SetRedraw(false);
    CPageNode* current = m_pDocument->GetCurrentPage();
    // Every folder goes to the same place, so taking the names from the last puts them in list order.
    std::vector<CPageNode*> created;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const std::vector<CPageNode*> made =
            MakeImageFilePages(target, CString(), *name, kFolderKind, position, 0);
        // For the names A, B and C this list ends as C, B, A, the reverse of the tree; the
        // selection code below depends on that.
        created.insert(created.end(), made.begin(), made.end());
    }
    // Nothing has changed, so the redraw state is restored and no undo step or modified mark is
    // made.
    if (created.empty()) {
        SetRedraw(redraw);
        return;
    }
    m_pDocument->GetUndoList().RecordInsertPages(current, created, TRUE);
    m_pDocument->m_nPagesChanged = 1;
    m_pDocument->MarkModified(true);
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    m_pDocument->LocateImages();
    RefillFromDocument();
    SetRedraw(redraw);
    // The folder made first is the last in the tree: it becomes current, and all of them are marked.
    CPageTreeItem* lastItem = m_items.ItemOf(created.front());
    CPageTreeItem* firstItem = m_items.ItemOf(created.back());
    if (lastItem) {
        m_selection.SetCaret(lastItem);
        m_pTree->setCurrentIndex(m_model.IndexOf(lastItem));
        m_pTree->scrollTo(m_model.IndexOf(lastItem));
    }
    // The old marks go after the current row has moved and before the range is marked, which
    // leaves just the new folders selected.
    OnSelectNone();
    if (lastItem && firstItem) m_selection.SelectRange(lastItem, firstItem);
    // A marked root would count as part of the selection in later commands.
    if (m_items.Root()) m_selection.MarkItem(m_items.Root(), false);
    m_selection.SetMultiSelection(true);
    Repaint();
}

// True means that the number was recognised, whatever the user then did in a dialog. The first
// argument of InsertPages is the mode and the second says that no file is used.
bool CTreeViewPages::OnInsertCommand(UINT id) {
    switch (id) {
        case 32773:  // Insert Pages
            InsertPages(0, false);
            return true;
        case 32772:  // Insert Pages as Folders
            InsertPages(1, false);
            return true;
        case 34080:  // Insert Folder with No Image
            InsertPages(1, true);
            return true;
        case 34224:  // Insert PDF to > View in Zembrix
            InsertPages(6, false);
            return true;
        case 34225:  // Insert PDF to > View in Adobe
            InsertPages(7, false);
            return true;
        case 34082:  // an external document without a file
            InsertPages(2, true);
            return true;
        // Both numbers do the same; the empty path makes InsertExternalDocument ask for the file.
        case 34110:  // Insert Zembrix Document as Folder
        case 34084:
            InsertExternalDocument(CString());
            return true;
        case 34166:
            OnInsertDirectory();
            return true;
        case 34150:
            OnInsertFoldersFromList();
            return true;
        case 34213:  // Expand PDF Pages
            ExpandPdfPages(false);
            return true;
        default:
            return false;
    }
}
