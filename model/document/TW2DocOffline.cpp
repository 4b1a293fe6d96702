// Copying a document opened from a server to a folder of this computer, with its page files, and
// opening the copy in its place.
#include <filesystem>
#include <string>
#include <system_error>

#include "model/document/CopyOfflineDlg.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

void CTW2Doc1::RegisterOfflineCommands() {
    OnCommand(ID_COPY_DOCUMENT_OFFLINE, [this] { OnCopyDocumentOffline(); });
    OnUpdateCommand(ID_COPY_DOCUMENT_OFFLINE, [this](CCmdUI* ui) { ui->Enable(IsRemote()); });
}

void CTW2Doc1::OnCopyDocumentOffline() {
    CopyDocumentOffline(0);
}

void CTW2Doc1::CopyDocumentOffline(int mode) {
    CUiService& ui = CUiService::Instance();
    if (!GetProjectId().IsEmpty()) {
        // The projects folder, the server's download record and its upload belong to the
        // collaboration client.
        ShowStatusMessage("Copying a project document for off-line viewing is not available yet.");
        return;
    }
    CFileDialogRequest request;
    request.open = false;
    request.initial = m_strPath;
    CFileDialogState state;
    if (!ui.RunFileDialog(request, state) || state.fileName.IsEmpty()) return;
    const CString target = state.fileName;

    std::error_code ec;
    fs::create_directories(fs::path(target.str()).parent_path(), ec);

    // Mode 1 copies the bookmarked pages, 2 the whole document, 3 what is in the cache.
    CCopyOfflineDlg dialog(this);
    int choice = mode == 1 ? 2 : mode == 2 ? 3 : 0;
    if (mode == 0) {
        if (ui.RunModal(dialog) != IDOK) return;
        choice = dialog.m_nChoice;
    }
    if (choice != 0 && (mode != 0 || dialog.m_download[choice] > 0)) {
        // Nothing is copied half: pages still on the server would leave the copy with missing sheets.
        ShowStatusMessage("Fetching page images from the server is not available yet.");
        return;
    }

    // The copy is told apart from success: the user would otherwise open a copy that is not there.
    const fs::path from(m_strPath.str()), to(target.str());
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
        ui.MessageBox("The document cannot be copied onto itself.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
        ui.MessageBox(CString(("The document could not be copied to " + to.string() + ": " + ec.message() + ".")
                                  .c_str()),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const CCopyPagesReport report = CopyPageFiles(m_strPath, target, false);
    if (!report.failed.empty()) {
        CString text;
        text.Format("%d page files could not be copied; the first is %s.", int(report.failed.size()),
                    report.failed.front().c_str());
        ui.MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }

    IDocumentHost* host = GetDocumentHost();
    if (mode == 0) {
        const int answer = ui.MessageBox(
            "The document was successfully copied.\r\n\r\n"
            "Do you want to close the \"on-line\" document,\r\n"
            "and open the \"off-line\" copy of the document now?",
            MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) return;
    }
    if (host) host->JumpToDocument(this, target, true, false);
}
