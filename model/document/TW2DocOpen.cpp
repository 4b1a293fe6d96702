// Opening a document: what the path is (an address, a page image, a document file or a file that leads
// to one), the load, and the epilogue every successful open shares.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "foundation/ErrorCodes.h"
#include "foundation/LogFile.h"
#include "imaging/input/ImageIO.h"
#include "model/document/CopyPagesDlg.h"
#include "model/document/DocEngine.h"
#include "model/document/DocFileServices.h"
#include "model/document/EnterPasswordDlg.h"
#include "model/document/IndirectFiles.h"
#include "model/document/InsertFiles.h"
#include "model/document/PagePaths.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/File.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"

namespace fs = std::filesystem;

namespace {

// Whether a file the document refers to (a page image, an image overlay, an attachment, a linked
// document) lies outside the folder of the path the document is about to be saved as: only then do the
// page files need the question whether to copy them.
bool HasPageFileOutside(CTW2Doc1& doc, const CString& newPath) {
    CDocumentModel* model = doc.GetDocumentModel();
    // No pages means no page files, so there is nothing to ask about.
    if (!model || model->GetPageCount() == 0) return false;
    const std::string folder = fs::path(NativeSeparators(newPath.str())).parent_path().string();
    // Without a folder to compare with, the answer is yes, so that the question is asked rather
    // than skipped.
    if (folder.empty()) return true;
    auto outside = [&](const std::string& reference) {
        // The page suffix is no part of the file name and must go before the path is resolved. The
        // reference is made absolute from where the document lies now, then tested against the
        // folder it is about to move to. An empty reference names no file and does not count.
        const std::string stored = CPageNode::StripPageSuffix(reference);
        if (stored.empty()) return false;
        return !IsInsideFolder(NativeSeparators(doc.GetAbsolutePath(CString(stored.c_str())).str()), folder);
    };
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next()) {
        for (const auto& item : page->GetItems())
            if (item->GetKind() == kPageImageItem &&
                outside(static_cast<const CPageImage&>(*item).GetImageFileName()))
                return true;
        for (int i = 0; i < page->GetItemCount(); ++i) {
            CLayer* layer = page->GetLayerAt(i);
            // An item that is not a layer gives null here; page images were already tested in the
            // loop above.
            if (!layer || layer->IsPrinterExtents()) continue;
            for (const auto& e : layer->GetEntities()) {
                const int type = e->GetType();
                if (type == kImageOverlay)
                    if (auto* image = dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock));
                        image && outside(image->GetImageFile()))
                        return true;
                // An attachment with its data in the document needs no file. One without data
                // falls through to the next test as well, since its action may lead to another
                // document outside the folder.
                if (type == kAttachment)
                    if (auto* file = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock));
                        file && file->GetDataSize() == 0 && outside(file->GetFileName()))
                        return true;
                if (IsHotspotType(type) || type == kNote || type == kAttachment)
                    if (auto* action = dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock));
                        action && outside(action->GetDocumentPath()))
                        return true;
            }
        }
    }
    return false;
}

bool IsHttpAddress(const CString& path) {
    const CString lower = CString(path).MakeLower();
    return lower.Left(7) == "http://" || lower.Left(8) == "https://";
}

// Image types that are page images; the rest (documents, pointer files, signature objects) are read
// by the document library.
bool IsPageImageType(int type) {
    // The -1 that DetectImageFileType returns when it could not look ends in the default branch,
    // so such a file goes on to the document probe.
    switch (type) {
        case IMAGE_TYPE_TIFF:
        case IMAGE_TYPE_CALS:
        case IMAGE_TYPE_TIFF_G4:
        case IMAGE_TYPE_TIFF_PACKBITS:
        case IMAGE_TYPE_JPEG:
        case IMAGE_TYPE_BITMAP:
        case IMAGE_TYPE_C4:
        case IMAGE_TYPE_TIFF_G3:
        case IMAGE_TYPE_SECURED:
        case IMAGE_TYPE_PDF:
        case IMAGE_TYPE_COLOUR:
            return true;
        default:
            return false;
    }
}

// A TIFF by its byte order and magic number: a file that begins like one and still could not be read as an
// image is a damaged image, not a file of an unknown kind.
bool BeginsLikeTiff(const CString& path) {
    unsigned char head[4] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // With fewer than four bytes there is no full signature to compare.
    if (got < 4) return false;
    // The number 42 is stored in the file's own byte order: "II" is followed by 42, 0 and "MM" by
    // 0, 42.
    return (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42);
}

// What the document reader met where it stopped, in the user's words.
CString WhyNotLoaded(ZV_ERR code) {
    // The reader's own record is more exact than the code from Load, so that code is used only if
    // nothing was recorded. A named place comes before a page number, and a page number before the
    // header.
    const CDocReadFailure& at = LastDocReadFailure();
    if (at.code == 0) {
        if (code == ZV_ERR_OUT_OF_MEMORY) return "There is not enough memory to read it.";
        if (code == ZV_ERR_NOT_SUPPORTED) return "Documents of this kind cannot be read by this version.";
        return "The document is damaged: " + CString(ErrorCodeText(code)) + ".";
    }
    if (!at.place.empty()) {
        if (at.code == ZV_ERR_FILE_NOT_FOUND) return "It cannot be opened: " + CString(at.place) + ".";
        return "The document is damaged: " + CString(at.place) + ".";
    }
    // A stop in page 3 of 12 at byte 4096, with the file ending there, reads "it breaks off in
    // page 3 of 12 (at byte 4096)". With no page but a known page count, the reader had got past
    // the pages; with neither, it was still in the header.
    CString where;
    if (at.page > 0)
        where.Format("in page %d of %d", at.page, at.pages);
    else if (at.pages > 0)
        where = "after its pages";
    else
        where = "in its header";
    CString byte;
    byte.Format(" (at byte %zu)", at.offset);
    if (at.code == ZV_ERR_EOF) return "The document is damaged: it breaks off " + where + byte + ".";
    if (at.code == ZV_ERR_OUT_OF_MEMORY) return "There is not enough memory to read it.";
    return "The document is damaged " + where + byte + ": what is stored there cannot be read.";
}

}  // namespace

// The default only writes to the log, folded to one line so that a message stays one entry. The
// failure flag is for hosts that override this.
void IDocumentHost::NoteSuppressedMessage(const CString& text, bool /*failure*/) {
    CLogFile::WriteLine(("Not shown (/nomessages): " + AsOneLine(text)).c_str());
}

// A run of line breaks becomes one separator, written only when another character follows:
// "A\r\n\r\nB" gives "A | B". Breaks at the start or the end therefore leave no trace.
CString IDocumentHost::AsOneLine(const CString& text) {
    std::string line;
    bool lineBreak = false;
    for (char c : text.str()) {
        if (c == '\r' || c == '\n') {
            lineBreak = true;
            continue;
        }
        if (lineBreak && !line.empty()) line += " | ";
        lineBreak = false;
        line += c;
    }
    return line;
}

// With messages suppressed the text goes to the host and no box appears, so an unattended run is
// not held up. Without a host nothing is suppressed and the box is shown.
void CTW2Doc1::ReportFailure(const CString& text, UINT type) {
    if (MessagesSuppressed()) {
        if (IDocumentHost* host = GetDocumentHost()) host->NoteSuppressedMessage(text, true);
        return;
    }
    CUiService::Instance().MessageBox(text, type);
}

// An empty result means the file can be read. errno is used straight after the call that set it,
// before another call can change it.
CString CTW2Doc1::WhyNotReadable(const CString& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return ReadFailureReason(errno, path.str());
    // This has to come before the open below, which would succeed on a directory opened for
    // reading.
    if (S_ISDIR(st.st_mode)) return ReadFailureReason(EISDIR, path.str());
    // Opening is the real test of access. O_NONBLOCK keeps a named pipe without a writer from
    // holding the program here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadFailureReason(errno, path.str());
    ::close(fd);
    // Only a regular file is judged by its size; pipes and devices may report 0 and still deliver
    // data.
    if (S_ISREG(st.st_mode) && st.st_size == 0) return "The file is empty.";
    return CString();
}

// Decodes the first page as a trial and returns a reason only for a TIFF that fails. Without an
// engine or image reader, and for other image types, the result is empty and opening goes on.
CString CTW2Doc1::WhyFirstPageNotDecoded(const CString& path) {
    CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
    if (!io) return CString();
    std::string name = path.str();
    io->OpenImage(name, OPEN_IMAGE_ADDING_PAGE, true);  // a file of several pages is named by its first
    const int type = io->DetectedType();
    if (type != IMAGE_TYPE_TIFF_G4 && type != IMAGE_TYPE_TIFF) return CString();
    std::vector<std::string> held;
    // While this pointer is set, image messages can be gathered in the local list instead of being
    // shown. It must be cleared before the function returns, as the list ends with it.
    m_pHeldImageMessages = &held;
    const bool decoded = io->LoadImageRecord(name, false) != nullptr;
    m_pHeldImageMessages = nullptr;
    if (decoded) return CString();
    // A coding no reader here knows would open as a page that never shows.
    if (io->LastFailure() == IMAGE_FAILED_UNSUPPORTED)
        return "The image is stored in a way Zembrix cannot show: " + CString(io->LastFailureReason()) + ".";
    // Other TIFF codings are refused above only when unsupported; a different failure lets the
    // file open. Group 4 pages are also refused as damaged.
    if (type != IMAGE_TYPE_TIFF_G4) return CString();
    // The first message held is preferred to the last error. Trailing breaks, commas and full
    // stops are cut off because the sentence below adds its own full stop.
    std::string why = !held.empty() ? held.front() : LastImageError();
    while (!why.empty() && (why.back() == '\n' || why.back() == ',' || why.back() == '.')) why.pop_back();
    return "The image is damaged: " + CString(why) + ".";
}

// One table serves all documents: it is built on the first call and returned by reference, so
// replacing an entry changes it for every document from then on. An entry may be empty, which is
// why callers test before they call.
CDocFileServices& DocFileServices() {
    // The document's own operations serve until a test or another part puts its own in.
    static CDocFileServices services = [] {
        CDocFileServices s;
        s.applyPagePasswords = [](CTW2Doc1& doc) { return doc.ApplyPagePasswords(); };
        s.hasOwnedSignatures = [](CTW2Doc1& doc) { return doc.HasOwnedSignatures(); };
        s.locateImages = [](CTW2Doc1& doc) { doc.LocateImages(); };
        s.hasZembrixPdfPages = [](CTW2Doc1& doc) { return doc.HasZembrixPdfPages(); };
        s.signDocument = [](CTW2Doc1& doc) { return doc.SignDocument(); };
        s.syncPageAppData = [](CTW2Doc1& doc) { doc.SyncPageAppData(); };
        s.saveImageRotations = [](CTW2Doc1& doc) { doc.SaveImageRotations(); };
        s.recordFileTime = [](CTW2Doc1& doc) { doc.RecordFileTime(); };
        s.isWindowCopy = [](CTW2Doc1& doc) { return doc.IsWindowCopy(); };
        s.countOpenCopies = [](CTW2Doc1& doc) { return doc.CountOpenCopies(); };
        s.deleteTemporaryFiles = [](CTW2Doc1& doc) { doc.DeleteTemporaryFiles(); };
        s.titlePagesFromImageNames = [](CTW2Doc1& doc, const CString& path, int first, int count) {
            doc.TitlePagesFromTiffPageNames(path, first, count);
        };
        s.needsCopyPagesQuestion = [](CTW2Doc1& doc, const CString& path) {
            return HasPageFileOutside(doc, path);
        };
        s.copyPages = [](CTW2Doc1& doc, const CString& newPath, const CString& oldPath) {
            return AskAndCopyPages(doc, newPath, oldPath);
        };
        return s;
    }();
    return services;
}

bool IDocumentHost::ChooseDocumentFile(bool open, const CString& title, const CString& filter,
                                       const CString& /*defaultExtension*/, CString& path, int& filterIndex,
                                       CTW2Doc1* /*document*/) {
    return ChooseDocumentFileWithUiService(open, title, filter, path, filterIndex);
}

// The filter index counts from 1 for the caller and from 0 in the request. With 2 passed in, the
// dialog starts at type 1; picking type 2 there returns 3, and leaving the box alone returns 0. On
// cancel or an empty name, neither path nor index is touched.
bool ChooseDocumentFileWithUiService(bool open, const CString& title, const CString& filter, CString& path,
                                     int& filterIndex) {
    CFileDialogRequest request;
    request.open = open;
    request.title = title;
    request.filter = filter;
    request.initial = path;
    request.typeIndex = filterIndex > 0 ? filterIndex - 1 : 0;
    CFileDialogState state;
    if (!CUiService::Instance().RunFileDialog(request, state) || state.fileName.IsEmpty()) return false;
    path = state.fileName;
    // A type the user picked decides; with the type box untouched the caller goes by the name typed.
    filterIndex = state.typeIndex != request.typeIndex && state.typeIndex >= 0 ? state.typeIndex + 1 : 0;
    return true;
}

// Kind 0 shows an OK box and returns 1; any other kind asks yes or no and returns the box's
// answer. A suppressed message is noted and returns 2, so callers should test for the answer they
// need, as AskForPagePassword does with IDYES.
int IDocumentHost::MessageWithCheck(const CString& text, const CString& /*key*/, int kind) {
    if (AreMessagesSuppressed()) {
        NoteSuppressedMessage(text, false);
        return 2;
    }
    const int answer =
        CUiService::Instance().MessageBox(text, kind == 0 ? MB_OK : (MB_YESNO | MB_ICONQUESTION));
    return kind == 0 ? 1 : answer;
}

bool CTW2Doc1::MessagesSuppressed() const {
    IDocumentHost* host = GetDocumentHost();
    return host && host->AreMessagesSuppressed();
}

// Returns -1 for an empty path or when there is no image reader. The result of the open is not
// needed: the type is read from the reader afterwards.
int CTW2Doc1::DetectImageFileType(const CString& path) {
    if (path.IsEmpty()) return -1;
    CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
    if (!io) return -1;
    io->OpenImageString(path.str(), OPEN_IMAGE_PLAIN, false);
    return io->DetectedType();
}

// The engine state is cleared once for each request, here. OpenPointerFile goes back in through
// OpenDocument, so this clearing is not repeated between a pointer file and its target.
bool CTW2Doc1::OnOpenDocument(const CString& path) {
    ClearEngineState();
    return OpenDocument(path) != FALSE;
}

BOOL CTW2Doc1::OpenDocument(const CString& path) {
    CLogFile::WriteLine("Entering CTW2Doc1::OpenDocument");
    IDocumentHost* host = GetDocumentHost();
    if (host) host->StartTiming();
    auto unableToOpen = [&](const CString& name, const CString& why) {
        ReportFailure("Unable to Open\n\n" + name + (why.IsEmpty() ? CString() : "\n\n" + why));
    };

    // Set afresh on each pass, so when a pointer leads on to another document the flag follows the
    // target, not the pointer.
    m_bRemote = IsHttpAddress(path) ? TRUE : FALSE;
    if (m_bRemote) {
        m_strRemoteUrl = path;
        CString local;
        CString reason;
        if (!host || !host->FetchRemoteDocument(path, local, reason)) {
            CString text;
            text.Format("Unable to access %s.", path.c_str());
            if (!reason.IsEmpty()) text += "\n\n" + reason;
            CUiService::Instance().MessageBox(text, MB_OK | MB_ICONERROR);
            return FALSE;
        }
        m_strPath = local;
    } else {
        m_strPath = RootedDocumentPath(path);
    }

    struct stat st {};
    // Only a file that does not exist starts a new document. Other stat errors, such as a folder
    // that may not be entered, go on to WhyNotReadable, and so does a missing target of a pointer
    // file, where the depth is above 0.
    if (::stat(m_strPath.c_str(), &st) != 0 && errno == ENOENT && m_nIndirectDepth == 0) {
        // A later save creates the file. A file that another one leads to must be there, though.
        const CString kept = m_strPath;
        // The path is put back after OnNewDocument, which may change it, so that a later save goes
        // to the name the user gave.
        const BOOL made = OnNewDocument() ? TRUE : FALSE;
        m_strPath = kept;
        // The user named a file that is not there (a typing slip, a moved folder): say so rather than show
        // an empty document as if it were that file.
        if (made && host)
            host->SetStatusText("The file " + kept +
                                    " does not exist yet: a new document was started, and "
                                    "saving it creates the file.",
                                0, 256);
        return made;
    }
    // What keeps the file from being read is said before anything tries to make sense of its content.
    if (const CString why = WhyNotReadable(m_strPath); !why.IsEmpty()) {
        unableToOpen(m_strPath, why);
        return FALSE;
    }

    const int imageType = DetectImageFileType(m_strPath);
    if (imageType == IMAGE_TYPE_TIFF_G4 || imageType == IMAGE_TYPE_TIFF) {
        // A damaged sheet is said to be damaged now, not taken for a file of another kind when shown.
        if (const CString why = WhyFirstPageNotDecoded(m_strPath); !why.IsEmpty()) {
            unableToOpen(m_strPath, why);
            return FALSE;
        }
    }
    if (IsPageImageType(imageType)) {
        if (!OpenImageAsDocument(m_strPath, imageType)) return FALSE;
        FinishOpening();
        return TRUE;
    }
    // Reached only when the image reader did not report a page image type. Without this test a
    // broken TIFF would go to the document probe and be called an unknown file type.
    if (BeginsLikeTiff(m_strPath)) {
        const CString detail = LastImageError();
        unableToOpen(m_strPath, detail.IsEmpty() ? CString("The image is damaged.") : detail);
        return FALSE;
    }

    int type = 0;
    int code = 0;
    const ZV_ERR probed = ProbeDocumentFile(m_strPath.c_str(), type, code);
    // An unknown signature is not a read error: type 0 leads to the message below, while other
    // failures are reported at once.
    if (probed == ZV_ERR_NOT_SUPPORTED) {
        type = 0;  // no signature the library knows
    } else if (probed != ZV_OK) {
        unableToOpen(m_strPath, "It could not be read: " + CString(ErrorCodeText(probed)) + ".");
        return FALSE;
    }
    switch (type) {
        case 0:
            // A file that is not opened is a failure, also of an unattended run.
            CUiService::Instance().MessageBox("Zembrix does not recognize this file type.\n\n" + m_strPath +
                                                  "\n\nIt is neither a Zembrix document nor a page image.",
                                              MB_OK | MB_ICONERROR);
            return FALSE;
        case DOC_TYPE_TWDPT:
        case DOC_TYPE_TWPTR:
        case DOC_TYPE_ZEMPT:
        case DOC_TYPE_ZIP:
        case DOC_TYPE_REQUEST:
        case DOC_TYPE_QUEST:
        case DOC_TYPE_UPDATE:
        case DOC_TYPE_PACKAGE:
            // The target of a pointer file runs through OpenDocument itself, FinishOpening
            // included, so the result is returned directly and the epilogue is not run a second
            // time here.
            return OpenIndirectFile(m_strPath, type);
        default:
            break;
    }

    m_bCurrentImage = FALSE;
    m_bExtentsMeasured = FALSE;
    m_pModel->SetZoomState(0);
    // The undo history and page pointers refer to the pages held so far, so they are dropped
    // before Load fills the model.
    ClearUndoHistory();
    m_pCurrentPage = m_pPreviousPage = nullptr;
    if (const ZV_ERR loaded = m_pModel->Load(m_strPath.c_str(), "", 0); loaded != ZV_OK) {
        unableToOpen(m_strPath, WhyNotLoaded(loaded));
        if (host) host->HideDownloadToolbars();
        return FALSE;
    }
    if (int type = 0, code = 0; m_pModel->GetFormat(type, code), type == DOC_TYPE_BIDSET) {
        // An index is read, never written: the document is saved beside it, under the name the import made
        // of the project's code and number.
        m_strPath = m_pModel->GetPath().c_str();
        m_pModel->SetFormat(DOC_TYPE_ZX2000, 2011);
    }

    CDocFileServices& services = DocFileServices();
    // The order matters: the page data is synced, then the passwords are applied, and only then is
    // the lock of the initial page read. The user is asked only if that page is still locked.
    if (services.syncPageAppData) services.syncPageAppData(*this);
    if (services.applyPagePasswords && services.applyPagePasswords(*this) && IsInitialPageLocked())
        AskForPagePassword();

    m_bCurrentImage = TRUE;
    if (host) {
        // Only the path for later saves changes, and only after the load has used the real one:
        // "/tmp/plan.x" with the folder "/jobs" becomes "/jobs/plan.x". Nothing is copied here.
        const CString folder = host->TakePendingSaveDirectory();
        if (!folder.IsEmpty()) {
            CString name = fs::path(m_strPath.str()).filename().string();
            CString target = folder;
            if (target.Right(1) != "/" && target.Right(1) != "\\") target += "/";
            m_strPath = target + name;
        }
    }
    const bool windowCopy = services.isWindowCopy && services.isWindowCopy(*this);
    // A copy finds its page files where its source lies.
    if (windowCopy) m_strCopyBase = WindowCopySource(m_strPath.IsEmpty() ? GetPathName() : m_strPath);
    if (!windowCopy && services.deleteTemporaryFiles) services.deleteTemporaryFiles(*this);
    FinishOpening();
    return TRUE;
}

// An empty document and a page without view data both count as not locked. Testing for an empty
// model first keeps the page lookup from running without pages.
bool CTW2Doc1::IsInitialPageLocked() const {
    if (m_pModel->IsEmpty()) return false;
    const CPageViewData* data = AppData(m_pModel->GetPageByIndex(m_pModel->GetInitialPage()));
    return data && (data->flags & 8) != 0;
}

void CTW2Doc1::AskForPagePassword() {
    IDocumentHost* host = GetDocumentHost();
    CString text = "This document has some password protected pages!\r\n\r\n";
    const CString service = host ? host->GetCollabDisplayName() : CString("Zembrix Hub");
    const int role = ValidateOriginator();
    if (role == 3) text += "As the " + service + " project originator\r\n";
    if (role == 2) text += "As a " + service + " project co-originator\r\n";
    if (role == 3 || role == 2) text += "you must have all project files on your system!\r\n\r\n";
    text += "Do you want to enter a page access password now?";
    // The host gets the question first because it may suppress it; an answer other than IDYES
    // leaves the pages locked.
    const int answer = host ? host->MessageWithCheck(text, "Enter Page Password", 1)
                            : CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
    CEnterPasswordDlg dialog(CString(), nullptr);
    dialog.SetPrompt("Please enter a page access password.");
    if (dialog.DoModal() != IDOK || dialog.GetEnteredText().IsEmpty()) return;
    // Only a password that opens a page is remembered; either way the locks are worked out again.
    StorePagePassword(dialog.GetEnteredText());
    // Called without a test for an empty entry: OpenDocument comes here only after this same
    // service has run.
    DocFileServices().applyPagePasswords(*this);
}

// The shared end of opening, for page images and documents alike; the model and m_strPath must be
// ready before it. The view and panes come first, then the current page, then the lists that show
// it.
void CTW2Doc1::FinishOpening() {
    IDocumentHost* host = GetDocumentHost();
    CDocFileServices& services = DocFileServices();
    if (!m_pView) m_pView = dynamic_cast<IDocumentView*>(GetFirstView());
    CreatePanes();
    if (host) host->ShowDocumentTab(0);

    // A page number from a pointer file wins if it is 1 or more; otherwise the document's own
    // initial page is used. An empty document gets no current page.
    const int first = m_nOpenPage >= 1 ? m_nOpenPage : m_pModel->GetInitialPage();
    SetCurrentPage(m_pModel->IsEmpty() ? nullptr : m_pModel->GetPageByIndex(first));
    // A nonzero profile setting skips the search for page images.
    if (GetProfileInt("General", "Suppress Validation", 0) == 0 && services.locateImages)
        services.locateImages(*this);
    RebuildPageTree();
    if (services.mergeCountingSymbols) services.mergeCountingSymbols(*this);
    NumberPages(GetProfileInt("Pagelist", "Page Number Method", 2) == 2);
    FillLayerList(m_pModel->IsEmpty() ? nullptr : m_pModel->GetPageByIndex(m_pModel->GetInitialPage()));
    m_bDynamicDraw = 0;
    // A document opened from an address gets a page tree that cannot be edited. This follows the
    // rebuild, so it applies to the finished tree.
    if (m_bRemote && m_pPageTree) m_pPageTree->SetEditable(false);
    // The document is marked as loaded before the views are told to update, so they already find
    // it in that state.
    SetLoaded(true);
    UpdateAllViews(nullptr);
    if (services.recordFileTime) services.recordFileTime(*this);
    if (host) host->CloseHtmlWindow();
    CLogFile::WriteLine("Leaving CTW2Doc1::OpenDocument");
}

BOOL CTW2Doc1::OpenIndirectFile(const CString& path, int type) {
    // Three groups, each with its own reader: pointer files, request files and archives. A new
    // indirect type must be added both here and to the switch in OpenDocument, or it will not
    // arrive here.
    if (type == DOC_TYPE_TWDPT || type == DOC_TYPE_TWPTR || type == DOC_TYPE_ZEMPT)
        return OpenPointerFile(path);
    if (type == DOC_TYPE_REQUEST || type == DOC_TYPE_QUEST || type == DOC_TYPE_UPDATE)
        return OpenRequestFile(path, type);
    if (type == DOC_TYPE_ZIP || type == DOC_TYPE_PACKAGE) return OpenZipFile(path, type);
    // Only the indirect kinds above are handed here.
    ReportFailure("Unable to Open\n\n" + path);
    return FALSE;
}

// This and the next two methods only pass on to free functions; the rules for reading and
// resolving targets are kept there.
size_t CTW2Doc1::ReadIndirectTarget(const std::string& text, CString& target) {
    return ReadIndirectFileTarget(text, target);
}

CTW2Doc1::PointerFields CTW2Doc1::ParsePointerFile(const std::string& text) {
    return ParsePointerFileText(text);
}

CString CTW2Doc1::ResolvePointerTarget(const CString& pointerPath, const CString& target) {
    return ResolvePointerFileTarget(pointerPath, target);
}

BOOL CTW2Doc1::OpenPointerFile(const CString& path) {
    std::ifstream in(path.str(), std::ios::binary);
    if (!in.is_open()) {
        const CString why = WhyNotReadable(path);
        ReportFailure("Unable to Open\n\n" + path + (why.IsEmpty() ? CString() : "\n\n" + why));
        return FALSE;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const PointerFields f = ParsePointerFile(text);
    // The flag is only ever switched on here: a pointer file without the mark leaves it as it was.
    m_bCollab = f.collab ? TRUE : m_bCollab;
    if (f.ordering) {
        m_bOrdering = TRUE;
        m_strOrderPagePrefix = f.pagePrefix;
        m_strOrderJob = f.job;
        m_strOrderUser = f.user;
        m_strOrderPassword = f.password;
        m_strBookmarks = f.bookmarks;
        // The address in the pointer file comes first, then the one in the profile, then the
        // built-in default.
        m_strOrderAddress =
            f.hasAddress ? f.address
                         : GetProfileString("Plan Ordering", "Address", "https://plans.zembrix.com/order");
    }
    // Set before the target is opened, because FinishOpening reads it at the end of that open. In
    // a chain of pointers each file overwrites it, so the last one decides the page.
    m_nOpenPage = f.openPage;
    if (!f.projectId.IsEmpty()) m_strPointerProjectId = f.projectId;

    // A pointer that leads to itself or round a circle of pointers ends here instead of forever.
    if (m_nIndirectDepth >= 8) {
        // The first pointer file runs at depth 0 and each one it leads to is one deeper, so eight
        // can be followed and the ninth is refused.
        ReportFailure("Unable to Open\n\n" + path + "\n\nThe pointer files lead round in a circle.");
        return FALSE;
    }
    // A web address is taken as it stands; other targets are resolved from the pointer file's own
    // location. An empty result means refusal and is reported below.
    CString target = IsHttpAddress(f.target) ? f.target : ResolvePointerTarget(path, f.target);
    if (target.IsEmpty()) {
        ReportFailure("Unable to Open\n\n" + path +
                      "\n\nThe document it names lies outside its folder: " + f.target);
        return FALSE;
    }
    // The raised depth also tells OpenDocument that a missing target is an error, not the start of
    // a new document. It must drop again whether or not the open succeeds, or later requests would
    // start too deep.
    ++m_nIndirectDepth;
    // When called from OpenDocument, path is a reference to m_strPath, which this nested call
    // overwrites. Do not use path after this point.
    const BOOL opened = OpenDocument(target);
    --m_nIndirectDepth;
    return opened;
}
