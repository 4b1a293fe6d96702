// A page image opened as a new, unsaved document beside it.
#include <filesystem>
#include <memory>
#include <system_error>

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/DocFileServices.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

// Turns one image file into a new document whose pages refer to that image. The image type first
// decides the page kind and whether the file may hold several pages; two TIFF types have to be
// converted first, which the user may be asked to confirm. The page count is then read through the
// engine's image input. These refusals come before the undo history is cleared, so they leave the
// open document as it is. After that the model starts afresh and the pages are added under its
// root.
BOOL CTW2Doc1::OpenImageAsDocument(const CString& path, int imageType) {
    int kind = kPageKind;
    bool mayHoldPages = false;
    switch (imageType) {
        case IMAGE_TYPE_TIFF_PACKBITS:
        case IMAGE_TYPE_TIFF_G3: {
            bool convert = m_nImageConversion == 1;
            // A setting of -1 asks the user, 1 converts without a question, and other values
            // refuse the image without a message.
            if (m_nImageConversion == -1) {
                CString text;
                text.Format("The image %s\r\n", path.c_str());
                text +=
                    "is NOT an image format accepted by Zembrix!\r\n\r\n"
                    "Do you want to convert it to a format accepted by Zembrix?\r\n\r\n"
                    "To avoid this message in the future go to Options - Image.";
                convert = CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
            }
            if (!convert) return FALSE;
            // The accepted copy goes into the image cache; the user's file stays as it is and the page
            // keeps naming it.
            CString why;
            if (!ConvertImageToAccepted(path, &why)) {
                CUiService::Instance().MessageBox("The image " + path + "\r\ncannot be converted: " + why, MB_OK);
                return FALSE;
            }
            break;
        }
        case IMAGE_TYPE_PDF:
            kind = kPdfTiffPageKind;
            mayHoldPages = true;
            break;
        case IMAGE_TYPE_TIFF:
        case IMAGE_TYPE_TIFF_G4:
        case IMAGE_TYPE_COLOUR:
            mayHoldPages = true;
            break;
        case IMAGE_TYPE_CALS:
        case IMAGE_TYPE_JPEG:
        case IMAGE_TYPE_BITMAP:
        case IMAGE_TYPE_C4:
            break;
        default:
            ReportFailure("The image " + path + "\r\ncannot be opened as a document.");
            return FALSE;
    }

    int pages = 1;
    if (mayHoldPages) {
        std::error_code ec;
        fs::path absolute = fs::absolute(fs::path(path.str()), ec);
        CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
        if (!io) return FALSE;
        // If the path cannot be made absolute, the path as given is tried instead.
        io->OpenImageString(ec ? path.str() : absolute.string(), OPEN_IMAGE_PLAIN, false);
        // A file without a page is refused before the document changes: an empty document would
        // look like a successful open.
        if (io->DetectedType() < 0 || (io->IsMultiPage() && io->PageCount() < 1)) {
            ReportFailure("The image " + path + "\r\nholds no pages.");
            return FALSE;
        }
        pages = io->IsMultiPage() ? io->PageCount() : 1;
        // From here on the flag tells what the file is, not what its type could be. A plain single
        // image gets one page without a page suffix; a multi-page file keeps the suffix even when
        // its count is 1.
        if (io->IsMultiPage() == false) mayHoldPages = false;
    }

    const CSplitPath split(path);
    const CString name = split.m_strFName + split.m_strExt;
    ClearUndoHistory();
    // Cleared before the model starts over, so that neither still points at a page of the old
    // document.
    m_pCurrentPage = m_pPreviousPage = nullptr;
    if (m_pModel->NewDocument() != ZV_OK) return FALSE;
    SetDocumentTitle("Untitled document");
    CPageNode* root = m_pModel->GetRoot();
    CDocFileServices& services = DocFileServices();
    auto addPage = [&](const CString& title, const CString& file) {
        CPageNode* position = nullptr;
        CPageNode* page = root->InsertNewPage(position, kind, title.str(), kInsertLastChild);
        if (!page) return;
        page->SetImageFile(file.str(), false);
        if (page->PeekId() == kNoPageId) m_pModel->AllocatePageId(page);
    };
    if (mayHoldPages) {
        for (int n = 1; n <= pages; ++n) {
            CString title;
            // For scan.tif and n = 3 the title is "scan.tif Pg.   3", the number padded to four
            // places, and the file reference ends in "scan.tif;PG3" without padding.
            title.Format("%s Pg.%4d", name.c_str(), n);
            CString file;
            file.Format("%s;PG%d", path.c_str(), n);
            addPage(title, file);
        }
        if (services.titlePagesFromImageNames) services.titlePagesFromImageNames(*this, path, 1, -1);
    } else {
        addPage(name, path);
        if (services.titlePagesFromImageNames) services.titlePagesFromImageNames(*this, path, 1, -1);
    }
    m_bCurrentImage = TRUE;
    // scan.tif gives scan.zemFR. Nothing is written under that name here, and the document is
    // marked modified.
    m_strPath = split.WithExtension(".zemFR");
    MarkModified(true);
    return TRUE;
}
