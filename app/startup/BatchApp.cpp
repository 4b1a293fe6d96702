/*
 * Connects the application's menu commands and its batch runner hook to the batch operations. Each
 * handler builds a short-lived CAppBatchCommands, so notes such as the features already reported
 * start fresh, while the saved-document list belongs to the application and carries over from run
 * to run.
 */
#include "app/startup/BatchCommands.h"
#include "app/startup/Tarnwell2App.h"
#include "platform/ui/CmdTarget.h"
#include "resources/CommandIds.h"

// --- the application's batch commands ---

void CTarnwell2App::DoBatch() {
    CAppBatchCommands(*this, m_savedDocuments).RunFile(m_strBatchFilePath);
}

void CTarnwell2App::OnRunBatchFile() {
    CString path = CAppBatchCommands(*this, m_savedDocuments).AskForBatchFile();
    // A cancelled dialog leaves the previous batch file path in place.
    if (path.IsEmpty()) return;
    m_strBatchFilePath = path;
    DoBatch();
}

void CTarnwell2App::OnOpenDirectory() {
    CAppBatchCommands(*this, m_savedDocuments).OpenDirectory();
}

void CTarnwell2App::OnSaveDirectoryTreeAs() {
    CAppBatchCommands(*this, m_savedDocuments).SaveDirectoryTreeAs();
}

int CTarnwell2App::PumpMessages() {
    return CAppBatchCommands(*this, m_savedDocuments).PumpMessages() ? 1 : 0;
}

void CTarnwell2App::RegisterBatchCommands() {
    // The hook stores the path first because DoBatch takes it from the member, as Run Batch File
    // does.
    SetBatchRunner([this](const CString& path) {
        m_strBatchFilePath = path;
        DoBatch();
    });
    OnCommand(ID_RUN_BATCH_FILE, [this] { OnRunBatchFile(); });
    OnCommand(ID_OPEN_DIRECTORY, [this] { OnOpenDirectory(); });
    OnUpdateCommand(ID_OPEN_DIRECTORY, [](CCmdUI* ui) { ui->Enable(true); });
    OnCommand(ID_BATCH_FOR_TREE, [this] { OnSaveDirectoryTreeAs(); });
}
