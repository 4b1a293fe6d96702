// Opening a document: what the path is (an address, a page image, a document file or a file that leads
// to one), the load, and the epilogue every successful open shares.
#include <filesystem>
#include <system_error>

#include "formats/DocFormat.h"
#include "formats/LogFile.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/DocFileServices.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"

namespace fs = std::filesystem;

namespace {

bool IsHttpAddress(const CString& path) {
    const CString lower = CString(path).MakeLower();
    return lower.Left(7) == "http://" || lower.Left(8) == "https://";
}

// Image types that are page images; the rest (documents, pointer files, signature objects) are read
// by the document library.
bool IsPageImageType(int type) {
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

}  // namespace

CDocFileServices& DocFileServices() {
    static CDocFileServices services;
    return services;
}

bool IDocumentHost::ChooseDocumentFile(bool open, const CString& title, const CString& filter,
                                       const CString& /*defaultExtension*/, CString& path, int& filterIndex,
                                       CTW2Doc1* /*document*/) {
    CString chosen = open ? CUiService::Instance().GetOpenFileName(title, filter, path)
                          : CUiService::Instance().GetSaveFileName(title, filter, path);
    if (chosen.IsEmpty()) return false;
    path = chosen;
    filterIndex = 0;  // the caller tells the entry from the chosen name
    return true;
}

int IDocumentHost::MessageWithCheck(const CString& text, const CString& /*key*/, int kind) {
    if (AreMessagesSuppressed()) return 2;
    const int answer =
        CUiService::Instance().MessageBox(text, kind == 0 ? MB_OK : (MB_YESNO | MB_ICONQUESTION));
    return kind == 0 ? 1 : answer;
}

bool CTW2Doc1::MessagesSuppressed() const {
    IDocumentHost* host = GetDocumentHost();
    return host && host->AreMessagesSuppressed();
}

int CTW2Doc1::DetectImageFileType(const CString& path) {
    if (path.IsEmpty()) return -1;
    CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
    if (!io) return -1;
    io->OpenImageString(path.str(), OPEN_IMAGE_PLAIN, false);
    return io->DetectedType();
}

bool CTW2Doc1::OnOpenDocument(const CString& path) {
    ClearEngineState();
    return OpenDocument(path) != FALSE;
}

BOOL CTW2Doc1::OpenDocument(const CString& path) {
    CLogFile::WriteLine("Entering CTW2Doc1::OpenDocument");
    IDocumentHost* host = GetDocumentHost();
    auto unableToOpen = [&](const CString& name) {
        if (!MessagesSuppressed()) CUiService::Instance().MessageBox("Unable to Open\n\n" + name, MB_OK);
    };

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
        m_strPath = path;
    }

    const int imageType = DetectImageFileType(m_strPath);
    if (IsPageImageType(imageType)) {
        if (!OpenImageAsDocument(m_strPath, imageType)) return FALSE;
        FinishOpening();
        return TRUE;
    }

    std::error_code ec;
    if (!fs::exists(fs::path(m_strPath.str()), ec)) {
        // A later save creates the file.
        const CString kept = m_strPath;
        const BOOL made = OnNewDocument() ? TRUE : FALSE;
        m_strPath = kept;
        return made;
    }
    int type = 0;
    int code = 0;
    const ZV_ERR probed = ProbeDocumentFile(m_strPath.c_str(), type, code);
    if (probed == ZV_ERR_NOT_SUPPORTED) {
        type = 0;  // no signature the library knows
    } else if (probed != ZV_OK) {
        unableToOpen(m_strPath);
        return FALSE;
    }
    switch (type) {
        case 0:
            CUiService::Instance().MessageBox("Zembrix does not recognize this file type.", MB_OK);
            return FALSE;
        case DOC_TYPE_TWDPT:
        case DOC_TYPE_TWPTR:
        case DOC_TYPE_ZEMPT:
        case DOC_TYPE_ZIP:
        case DOC_TYPE_REQUEST:
        case DOC_TYPE_QUEST:
        case DOC_TYPE_UPDATE:
        case DOC_TYPE_PACKAGE:
            return OpenIndirectFile(m_strPath, type);
        default:
            break;
    }

    m_bCurrentImage = FALSE;
    m_bExtentsMeasured = FALSE;
    m_pModel->SetZoomState(0);
    ClearUndoHistory();
    m_pCurrentPage = m_pPreviousPage = nullptr;
    if (m_pModel->Load(m_strPath.c_str(), "", 0) != ZV_OK) {
        unableToOpen(m_strPath);
        if (host) host->HideDownloadToolbars();
        return FALSE;
    }

    CDocFileServices& services = DocFileServices();
    if (services.applyPagePasswords && services.applyPagePasswords(*this)) {
        // Entering a page password comes with the page passwords; the locked pages stay locked.
        CString text = "This document has some password protected pages!\r\n\r\n";
        text += "Do you want to enter a page access password now?";
        if (host) host->MessageWithCheck(text, "Enter Page Password", 1);
    }

    m_bCurrentImage = TRUE;
    if (host) {
        const CString folder = host->TakePendingSaveDirectory();
        if (!folder.IsEmpty()) {
            CString name = fs::path(m_strPath.str()).filename().string();
            CString target = folder;
            if (target.Right(1) != "/" && target.Right(1) != "\\") target += "/";
            m_strPath = target + name;
        }
    }
    const bool windowCopy = services.isWindowCopy && services.isWindowCopy(*this);
    if (!windowCopy && services.deleteTemporaryFiles) services.deleteTemporaryFiles(*this);
    FinishOpening();
    return TRUE;
}

void CTW2Doc1::FinishOpening() {
    IDocumentHost* host = GetDocumentHost();
    CDocFileServices& services = DocFileServices();
    if (!m_pView) m_pView = dynamic_cast<IDocumentView*>(GetFirstView());
    CreatePanes();
    if (host) host->ShowDocumentTab(0);

    const int first = m_nOpenPage >= 1 ? m_nOpenPage : m_pModel->GetInitialPage();
    SetCurrentPage(m_pModel->IsEmpty() ? nullptr : m_pModel->GetPageByIndex(first));
    if (GetProfileInt("General", "Suppress Validation", 0) == 0 && services.locateImages)
        services.locateImages(*this);
    RebuildPageTree();
    if (services.mergeCountingSymbols) services.mergeCountingSymbols(*this);
    NumberPages(GetProfileInt("Pagelist", "Page Number Method", 2) == 2);
    FillLayerList(m_pModel->IsEmpty() ? nullptr : m_pModel->GetPageByIndex(m_pModel->GetInitialPage()));
    m_bDynamicDraw = 0;
    if (m_bRemote && m_pPageTree) m_pPageTree->SetEditable(false);
    SetLoaded(true);
    UpdateAllViews(nullptr);
    if (services.recordFileTime) services.recordFileTime(*this);
    CLogFile::WriteLine("Leaving CTW2Doc1::OpenDocument");
}

BOOL CTW2Doc1::OpenIndirectFile(const CString& path, int /*type*/) {
    // Pointer files, request files and zip documents lead to another document; reading them is not
    // part of this build yet.
    if (!MessagesSuppressed())
        CUiService::Instance().MessageBox(
            "Unable to Open\n\n" + path + "\n\nPointer, request and zip files cannot be opened yet.", MB_OK);
    return FALSE;
}
