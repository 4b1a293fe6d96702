// Saving a document: the one write operation every writer goes through, File Save, File Save As and the
// close-time question.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "formats/DocFormat.h"
#include "formats/FormatKeeps.h"
#include "formats/ZemmlFormat.h"
#include "foundation/ErrorCodes.h"
#include "foundation/LogFile.h"
#include "model/document/DocFileServices.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/base/File.h"
#include "platform/base/Profile.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/UiService.h"
#include "platform/ui/WinApp.h"

namespace fs = std::filesystem;

namespace {

// Saving completes the drawing in progress, so a measurement readout left in the status bar would describe
// nothing any more: the current tool's prompt takes its place.
void ShowToolPromptAfterCompletion(const CTW2Doc1& doc) {
    if (IDocumentHost* host = GetDocumentHost())
        host->SetStatusText(LoadStringResource(UINT(doc.GetCurrentTool())), 0, 256);
}

constexpr UINT kCheckPageIdsCommand = 34254;

struct SaveFormat {
    const char* filter;
    int type;
    int code;
};

// The Save As entries in their order; the last one signs the document first.
constexpr SaveFormat kSaveFormats[] = {
    {"Formatted for ZemReader (*.zemFR)|*.zemFR|", DOC_TYPE_ZX2000, 2011},
    {"Formatted for ZemTakeOff (*.zemTK)|*.zemTK|", DOC_TYPE_ZX2000, 2012},
    {"Formatted for ZemMarkUp (*.zemMU)|*.zemMU|", DOC_TYPE_ZX2000, 2013},
    {"Formatted for ZemAuthor (*.zemEV)|*.zemEV|", DOC_TYPE_ZX2000, 0},
    {"XML format for ZemAuthor (*.xml)|*.xml|", DOC_TYPE_ZEMML, 0},
    {"Formatted for Tarnwell (*.twd)|*.twd|", DOC_TYPE_TWENC, 1},
    {"Create Secure Document (*.zemFR)|*.zemFR||", DOC_TYPE_ZX2000, 2011},
};
constexpr int kSecureEntry = 7;
constexpr int kFormatCount = static_cast<int>(sizeof kSaveFormats / sizeof kSaveFormats[0]);

// The entry a chosen name stands for when the dialog does not report one.
int EntryFromExtension(const CString& path) {
    const CString ext = CSplitPath(path).m_strExt;
    static const char* const extensions[] = {".zemFR", ".zemTK", ".zemMU", ".zemEV", ".xml", ".twd"};
    for (int i = 0; i < 6; ++i)
        if (ext.CompareNoCase(extensions[i]) == 0) return i + 1;
    return 1;
}

// Where a stored path reaches the file system: "\" separates like "/".
std::string NativePath(const CString& path) {
    std::string p = path.str();
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

fs::path FolderOf(const CString& documentPath) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(NativePath(documentPath)), ec);
    return ec ? fs::path() : p.parent_path().lexically_normal();
}

// The library's text, and why the file system refused the write when the writer was told.
CString SaveErrorText(const CString& path, ZV_ERR code, const std::string& native) {
    CString text = "Unable to save\n\n" + path + "\n\n" + CString(ErrorCodeText(code));
    const CWriteFailure& failure = LastWriteFailure();
    if (code == ZV_ERR_WRITE && failure.osError != 0 && failure.path == native)
        text += "\n" + WriteFailureReason(failure);
    return text;
}

}  // namespace

BOOL CTW2Doc1::SaveToFile(const char* pszPath, int nFormatType, int nHeaderCode, BOOL bRefreshSignatureDigest,
                          BOOL bConvertToCurrent, BOOL bRenewHashStamps, BOOL bWarnPdfPages) {
    IDocumentHost* host = GetDocumentHost();
    CDocFileServices& services = DocFileServices();
    CString path = pszPath ? pszPath : "";

    if (bWarnPdfPages && services.hasZembrixPdfPages && services.hasZembrixPdfPages(*this) &&
        GetProfileInt("ZemMessage", "Collapse Before Saving", 0) == 0) {
        const CString text =
            "This document contains PDF pages converted to\r\n"
            "View in Zembrix version 5.0 or higher!\r\n\r\n"
            "To be compatible with older versions of Zembrix,\r\n"
            "you can convert to View in Adobe before saving.\r\n\r\n"
            "Do you want to continue with the save?";
        const int answer = host ? host->MessageWithCheck(text, "Collapse Before Saving", 1)
                                : CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            // Unattended, the question counts as declined: that is a save that did not happen.
            if (MessagesSuppressed())
                ReportFailure("Unable to save\n\n" + path +
                              "\n\nThe document holds converted PDF pages; saving it needs an answer that "
                              "/nomessages does not give.");
            return FALSE;
        }
    }
    if (host && host->IsPageIdCheckOn() && RepairPageIds(FALSE, FALSE)) {
        const bool repair = CUiService::Instance().MessageBox(
                                "There is at least one bad page ID in this Document!\n\r\n\r"
                                "Do you want to repair the document?",
                                MB_YESNO | MB_ICONQUESTION) == IDYES;
        const bool save = CUiService::Instance().MessageBox(
                              repair ? "Do you want to save the repaired document?\n\r\n\r"
                                     : "Do you want to save the UN-repaired document?\n\r\n\r",
                              MB_YESNO | MB_ICONQUESTION) == IDYES;
        if (repair) RepairPageIds(TRUE, FALSE);
        if (!save) return FALSE;
    }
    if (host) host->ArmSaveReminder();

    if (bConvertToCurrent) {
        nFormatType = DOC_TYPE_ZX2000;
        nHeaderCode = 2011;
        path = CSplitPath(path).WithExtension(".zemFR");
    } else if (nFormatType == DOC_TYPE_ZEMML) {
        nHeaderCode = 0;
        path = CSplitPath(path).WithExtension(".xml");
    } else if (nFormatType == DOC_TYPE_ZX2000 && nHeaderCode >= 2011 && nHeaderCode <= 2013) {
        static const char* const extensions[] = {".zemFR", ".zemTK", ".zemMU"};
        path = CSplitPath(path).WithExtension(extensions[nHeaderCode - 2011]);
    }
    // A format with no place for some of the document's content: the user decides before anything is
    // written; unattended, the log says what was left behind and the save goes on.
    if (const auto losses = ContentTheFormatDrops(*m_pModel, nFormatType); !losses.empty()) {
        const CString text = CString(FormatDisplayName(nFormatType)) + " will not keep " +
                             CString(DescribeLosses(losses)) + ". Save anyway?";
        if (MessagesSuppressed()) {
            CLogFile::WriteLine(("Saving " + path.str() + ": " + FormatDisplayName(nFormatType) +
                                 " does not keep " + DescribeLosses(losses) + ".")
                                    .c_str());
        } else if (CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return FALSE;
        }
    }
    const std::string native = NativePath(path);
    if (native.empty()) {
        m_nLastSaveError = ZV_ERR_ARGUMENT;
        ReportFailure(SaveErrorText(path, m_nLastSaveError, native), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    std::error_code ec;
    const fs::path parent = fs::path(native).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);

    const std::string oldVersion = m_pModel->GetVersion();
    const std::string oldModelPath = m_pModel->GetPath();
    int oldType = 0;
    int oldCode = 0;
    m_pModel->GetFormat(oldType, oldCode);
    m_pModel->SetVersion("6.02");
    PrepareSavePages();

    // The page images are rebased for what is written; the document takes its new name only after the
    // write succeeded, so a failed save leaves the path and the image paths as they were.
    const CString base = !m_strSavedPath.IsEmpty() ? m_strSavedPath : m_strPath;
    std::vector<std::function<void()>> rebased;
    if (!base.IsEmpty() && FolderOf(base) != FolderOf(path)) rebased = RebaseImagePaths(base, path);
    // A document still called "Untitled document" takes the name of the file it is first saved as.
    const bool untitled = GetDocumentTitle() == "Untitled document";
    if (untitled) SetDocumentTitle(CSplitPath(path).m_strFName);
    const ZV_ERR result = m_pModel->Save(native.c_str(), nFormatType, nHeaderCode, "",
                                         bRefreshSignatureDigest != FALSE, bRenewHashStamps != FALSE);
    if (result != ZV_OK) {
        if (untitled) SetDocumentTitle("Untitled document");
        for (auto it = rebased.rbegin(); it != rebased.rend(); ++it) (*it)();
        m_pModel->SetPath(oldModelPath);
        m_pModel->SetFormat(oldType, oldCode);
        m_pModel->SetVersion(oldVersion);
        m_nLastSaveError = result;
        ReportFailure(SaveErrorText(path, result, native), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    m_nLastSaveError = 0;
    if (nFormatType == DOC_TYPE_ZEMML && host && !LastZemmlWriteWarnings().empty()) {
        // The format has no place for some entities: the save went on without them, and says so.
        const auto& left = LastZemmlWriteWarnings();
        host->SetStatusText(left.size() == 1
                                ? CString(left[0].c_str())
                                : CString(StringPrintf("%d entities were not written. %s",
                                                       static_cast<int>(left.size()), left[0].c_str())
                                              .c_str()),
                            0, 256);
    }
    m_strPath = path;
    m_strSavedPath = path;  // the image paths are relative to the written file from now on
    SetPathName(path, true);
    if (nFormatType == DOC_TYPE_ZX2000 && host) host->AddToRecentFileList(path);
    MarkModified(false);
    // Converted page images turn with the save that records their rotation, so the file and the saved
    // document always agree on the base the next turn counts from.
    if (services.saveImageRotations) services.saveImageRotations(*this);
    if (services.syncPageAppData) services.syncPageAppData(*this);
    return TRUE;
}

BOOL CTW2Doc1::Save(BOOL bRefreshSignatureDigest, BOOL bRenewHashStamps) {
    // The drawing under the mouse is part of what the user saves.
    if (m_pView) m_pView->CompleteDrawingInProgress();
    ShowToolPromptAfterCompletion(*this);
    CDocFileServices& services = DocFileServices();
    if (services.closeNoteWindows) services.closeNoteWindows(*this);
    BOOL saved = FALSE;
    const CSplitPath split(m_strPath);
    struct stat st {};
    const bool exists = !m_strPath.IsEmpty() && ::stat(NativePath(m_strPath).c_str(), &st) == 0;
    const bool readOnly = exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (split.m_strFName.IsEmpty() || readOnly) {
        saved = OnFileSaveAs();
    } else {
        int type = 0;
        int code = 0;
        m_pModel->GetFormat(type, code);
        if (services.hasOwnedSignatures && services.hasOwnedSignatures(*this)) type = DOC_TYPE_ZX2000;
        saved =
            SaveToFile(m_strPath.c_str(), type, 2011, bRefreshSignatureDigest, FALSE, bRenewHashStamps, TRUE);
    }
    if (services.recordFileTime) services.recordFileTime(*this);
    return saved;
}

BOOL CTW2Doc1::OnFileSave() {
    return Save(FALSE, TRUE);
}

bool CTW2Doc1::DoFileSave() {
    return OnFileSave() != FALSE;
}

BOOL CTW2Doc1::OnFileSaveAs() {
    if (m_pView) m_pView->CompleteDrawingInProgress();
    ShowToolPromptAfterCompletion(*this);
    IDocumentHost* host = GetDocumentHost();
    CDocFileServices& services = DocFileServices();
    CString restriction;
    if (host && host->GetSaveAsRestriction(restriction)) {
        if (restriction.IsEmpty()) {
            CUiService::Instance().MessageBox("The File SaveAs function has been disabled!", MB_OK);
            return FALSE;
        }
        if (CUiService::Instance().MessageBox(restriction, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    }
    if (services.closeNoteWindows) services.closeNoteWindows(*this);

    const bool signedDocument = services.hasOwnedSignatures && services.hasOwnedSignatures(*this);
    CString filter;
    if (signedDocument) {
        filter = "Formatted for ZemReader (*.zemFR)|*.zemFR||";
    } else {
        for (const SaveFormat& f : kSaveFormats) filter += f.filter;
    }

    CString proposed = CSplitPath(m_strPath).WithExtension(".zemFR");
    if (m_strPath.IsEmpty()) proposed.Empty();
    if (!m_strSaveAsName.IsEmpty()) proposed = m_strSaveAsName;
    const CSplitPath split(proposed);
    if (split.m_strDir.IsEmpty() && split.m_strDrive.IsEmpty() && host) {
        const CString folder = host->CreateNewProjectFolder(true);
        if (!folder.IsEmpty()) proposed = folder + proposed;
    }

    CString chosen = proposed;
    int entry = 1;
    const bool answered =
        host
            ? host->ChooseDocumentFile(false, "Save Zembrix Project As", filter, "zemFR", chosen, entry, this)
            : ChooseDocumentFileWithUiService(false, "Save Zembrix Project As", filter, chosen, entry);
    if (!answered || chosen.IsEmpty()) return FALSE;
    if (entry < 1 || entry > kFormatCount) entry = EntryFromExtension(chosen);
    if (signedDocument) entry = 1;
    if (CSplitPath(chosen).m_strExt.IsEmpty()) chosen += ".zemFR";

    const CString oldPath = m_strPath;
    const CString savedBefore = m_strSavedPath;
    // Asked only when a page file lies outside the folder saved to (the service knows); without it, when the
    // folder changes.
    const bool askCopy = !oldPath.IsEmpty() &&
                         (services.needsCopyPagesQuestion ? services.needsCopyPagesQuestion(*this, chosen)
                                                          : FolderOf(chosen) != FolderOf(oldPath));
    if (askCopy) {
        if (services.copyPages) {
            switch (services.copyPages(*this, chosen, oldPath)) {
                case 1636:
                case 1635:
                    m_strSavedPath = chosen;
                    break;
                case 1637:
                    m_strSavedPath = oldPath;
                    break;
                case 1638:
                    return FALSE;
                default:
                    break;
            }
        } else {
            // Copying the page files comes with the page operations: until then they stay where they
            // are and the saved document points at them there.
            m_strSavedPath = oldPath;
        }
    }

    const SaveFormat& format = kSaveFormats[entry - 1];
    bool signedNow = false;
    if (entry == kSecureEntry) {
        // Without a signature there is no secure document: the save stops, the file untouched.
        if (!services.signDocument || !services.signDocument(*this)) {
            CUiService::Instance().MessageBox("Save As Aborted!", MB_OK);
            m_strSavedPath = savedBefore;
            return FALSE;
        }
        signedNow = true;
    }

    const bool collabProject = !m_pModel->GetProjectId().empty();
    const BOOL saved = SaveToFile(chosen.c_str(), format.type, format.code, signedNow ? TRUE : FALSE, FALSE,
                                  collabProject ? FALSE : TRUE, TRUE);
    if (!saved) m_strSavedPath = savedBefore;

    if (saved && GetProfileInt("File Save", "Delete Original", 0) != 0 && !oldPath.IsEmpty()) {
        const CSplitPath from(oldPath);
        const CSplitPath to(m_strPath);
        const bool sameName = from.m_strDrive.CompareNoCase(to.m_strDrive.c_str()) == 0 &&
                              from.m_strDir.CompareNoCase(to.m_strDir.c_str()) == 0 &&
                              from.m_strFName.CompareNoCase(to.m_strFName.c_str()) == 0;
        if (sameName && from.m_strExt.CompareNoCase(to.m_strExt.c_str()) != 0) {
            const CString text =
                "Saving as\n  " + m_strPath + "\nDo you want to delete the original file?\n  " + oldPath;
            if (CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                std::error_code ec;
                fs::remove(fs::path(NativePath(oldPath)), ec);
            }
        }
    }
    if (services.recordFileTime) services.recordFileTime(*this);
    return saved;
}

bool CTW2Doc1::SaveModified() {
    // A drawing still in progress becomes an object first, so that the question covers it.
    if (m_pView) m_pView->CompleteDrawingInProgress();
    const CString keptTitle = GetTitle();
    SetTitle(GetDocumentTitle());
    bool mayClose = true;
    if (IsModified()) {
        const CString name = m_strPath.IsEmpty() ? GetDocumentTitle() : m_strPath;
        const int answer = CUiService::Instance().MessageBox(
            "Do you want to save the changes to\n" + name + "?", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) {
            mayClose = false;
        } else if (answer == IDYES) {
            // A save that failed or was cancelled keeps the document open: closing would lose the changes.
            mayClose = OnFileSave() != FALSE;
        }
        // "No" writes nothing; page images the view turned go back to what the saved document records.
        if (answer == IDNO) RevertImageRotations();
    }
    SetTitle(keptTitle);
    return mayClose;
}

BOOL CTW2Doc1::QuerySaveForCloseAll() {
    if (m_pView) m_pView->CompleteDrawingInProgress();
    if (!IsModified()) return TRUE;
    CUiService::Instance().WarningTone();
    const int answer = CUiService::Instance().MessageBox(
        "Do you want to save the changes to\r\n" + m_strPath + "\r\nNOW?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return FALSE;
    if (answer == IDNO) {
        RevertImageRotations();
        return TRUE;
    }
    return OnFileSave() ? TRUE : FALSE;
}

void CTW2Doc1::RegisterFileCommands() {
    auto noOpenCopies = [this] {
        CDocFileServices& services = DocFileServices();
        return !services.countOpenCopies || services.countOpenCopies(*this) < 1;
    };
    OnCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    OnUpdateCommand(ID_FILE_SAVE, [noOpenCopies](CCmdUI* ui) { ui->Enable(noOpenCopies()); });
    OnUpdateCommand(ID_FILE_SAVE_AS, [noOpenCopies](CCmdUI* ui) {
        CString message;
        IDocumentHost* host = GetDocumentHost();
        const bool disabled = host && host->GetSaveAsRestriction(message) && message.IsEmpty();
        ui->Enable(noOpenCopies() && !disabled);
    });
    OnCommand(kCheckPageIdsCommand, [this] { OnCheckPageIds(); });
}
