/*
 * Carries out batch and directory commands on the program's real documents. The batch runner calls
 * in through CAppBatchCommands, which narrows the document to CTW2Doc1 where the work needs one.
 * Where the shared BatchServices table has an entry for an operation, that entry does the work;
 * otherwise the document or its page tree does, except for printing, which is then reported as
 * unavailable. The directory commands create a temporary document for its assembly methods and
 * close it once the file is written; OpenDir and OpenDirectory then open that file.
 */
#include "app/startup/BatchCommands.h"

#include <QCoreApplication>
#include <QPointer>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/FileDialogs.h"
#include "foundation/LogFile.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/InsertDialogs.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "resources/CommandIds.h"

CBatchServices& BatchServices() {
    // Built on the first call, so other areas can fill in their entries even during static
    // initialisation, whatever the order of the source files.
    static CBatchServices services;
    return services;
}

namespace {

// The page tree's own hotspot menus, in their batch form, for one top-level folder.
void CreateHotspotMenusInTree(CTW2Doc1& document, CPageNode* folder, int) {
    // A folder without a tree item, or a document without this kind of tree, gets no menu.
    auto* tree = dynamic_cast<CTreeViewPages*>(document.GetPageTreeView());
    CPageViewData* data = AppData(folder);
    if (tree && data && data->treeItem)
        tree->CreateHotspotMenus(true, static_cast<CPageTreeItem*>(data->treeItem));
}

}  // namespace

void SortDocumentPages(CTW2Doc1& document, int method) {
    if (IPageTreePane* tree = document.GetPageTreeView()) tree->SortPages(method);
}

CDocument* CAppBatchCommands::GetCurrentDocument() {
    // When there is a main frame its answer stands, even if it is null; the first document serves
    // only when there is no frame.
    if (CMainFrame* frame = m_app.GetMainFrame()) return frame->GetCurrentDocument();
    return m_app.GetFirstDocument();
}

void CAppBatchCommands::NotAvailable(const CString& feature) {
    // The second part of the insert result is false for a feature already in the set, so a batch
    // with ten print lines reports the missing feature once. The set lives as long as this object,
    // which serves a whole run.
    if (!m_reported.insert(feature.str()).second) return;
    Report(feature + " is not available yet in this version.");
}

void CAppBatchCommands::Report(const CString& text) {
    if (CMainFrame* frame = m_app.GetMainFrame()) frame->SetStatusText(text, 0, 256);
    // A message box waits for somebody to answer it, so it appears only while messages are
    // allowed; the status bar gets the text in either case.
    if (!m_app.IsNoMessages())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    else
        CLogFile::WriteLine(text.c_str());  // an unattended run leaves its reasons in the log
}

void CAppBatchCommands::AppendZemDoc(CDocument* document, const CString& path) {
    auto* doc = dynamic_cast<CTW2Doc1*>(document);
    if (!doc) return;
    // An entry takes the tree's place completely; the two never both insert.
    if (BatchServices().insertExternalDocument) return BatchServices().insertExternalDocument(*doc, path, 1);
    if (auto* tree = dynamic_cast<CTreeViewPages*>(doc->GetPageTreeView()))
        tree->InsertExternalDocument(path);
}

CString CAppBatchCommands::GetDocFilename(CDocument* document) {
    if (auto* doc = dynamic_cast<CTW2Doc1*>(document)) return doc->m_strPath;
    return document ? document->GetPathName() : CString();
}

void CAppBatchCommands::SetDocFilename(CDocument* document, const CString& path) {
    // SaveAsZemFR lines build their target from this same member through GetDocFilename, so a
    // SetDocFilename line decides where a later save goes. Both methods must keep using the same
    // member.
    if (auto* doc = dynamic_cast<CTW2Doc1*>(document))
        doc->m_strPath = path;
    else if (document)
        document->SetPathName(path, false);
}

void CAppBatchCommands::SetDocTitle(CDocument* document, const CString& title) {
    if (auto* doc = dynamic_cast<CTW2Doc1*>(document))
        doc->SetDocumentTitle(title);
    else if (document)
        document->SetTitle(title);
}

void CAppBatchCommands::CloseDoc(CDocument* document) {
    // Closed as it stands: a batch run never asks whether to save.
    if (document) document->OnCloseDocument();
}

// Works on the current document object in place, where NewLastDocument goes through the
// application's file-new command.
void CAppBatchCommands::NewDoc(CDocument* document) {
    if (document) document->OnNewDocument();
}

void CAppBatchCommands::OpenDoc(const CString& path) {
    m_app.OpenDocumentFile(path);
}

CTW2Doc1* CAppBatchCommands::NewLastDocument() {
    m_app.OnFileNew();
    // The new document is picked up as the last in the application's list; the result is null when
    // that one is not a CTW2Doc1, and callers must test for it.
    return dynamic_cast<CTW2Doc1*>(m_app.GetLastDocument());
}

bool CAppBatchCommands::SaveDocument(CTW2Doc1& document, const CString& path, int kind, int code) {
    if (BatchServices().saveToFile) return BatchServices().saveToFile(document, path, kind, code);
    // Unattended: no question about PDF pages; the writer reports its own failures.
    return document.SaveToFile(path.c_str(), kind, code, FALSE, FALSE, FALSE, FALSE) != FALSE;
}

void CAppBatchCommands::OpenDir(const CString& directory) {
    CBatchServices& services = BatchServices();
    CTW2Doc1* maker = NewLastDocument();
    if (!maker) return;
    CString written = services.createXmlDocumentFromDirectory
                          ? services.createXmlDocumentFromDirectory(*maker, directory)
                          : maker->CreateXmlDocumentFromDirectory(directory, 0, CString(), 0);
    // Closed before the result is tested, so a failed assembly leaves no temporary document open.
    maker->OnCloseDocument();
    if (written.IsEmpty()) return;
    auto* doc = dynamic_cast<CTW2Doc1*>(m_app.OpenDocumentFile(written));
    if (!doc) return;
    // Both sorts are called directly here, 0 before 2; OpenDirectory has them done during the
    // first filling of the tree instead.
    SortDocumentPages(*doc, 0);
    SortDocumentPages(*doc, 2);
    SaveDocument(*doc, written, 6, 0);
    // The assembled document opens on its first sheet, shown, as any document does.
    if (!doc->IsCurrentPageShown())
        if (IDocumentView* view = doc->GetView())
            if (CPageNode* page = doc->GetCurrentPage()) view->ShowPage(page);
}

void CAppBatchCommands::CreateHotspotMenus(CDocument* document) {
    auto* doc = dynamic_cast<CTW2Doc1*>(document);
    CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    CPageNode* root = model ? model->GetRoot() : nullptr;
    if (!root) return;
    // The fallback is wrapped in std::function so that both branches of the choice have the same
    // type.
    const auto make = BatchServices().createHotspotMenus ? BatchServices().createHotspotMenus
                                                         : std::function(CreateHotspotMenusInTree);
    // The folders as they stand before the first menu page is added.
    std::vector<CPageNode*> folders;
    // Only folders directly under the root count, not folders inside them. They are collected
    // first because a menu page added under the root during this loop could invalidate its
    // iterators.
    for (const auto& child : root->GetChildPages())
        if (child->GetKind() == kFolderKind || child->GetKind() == kZemFolderKind)
            folders.push_back(child.get());
    for (CPageNode* folder : folders) make(*doc, folder, 1);
}

// The runner puts the file on the saved-document list only when this returns true.
bool CAppBatchCommands::SaveAsZemFR(CDocument* document, const CString& path) {
    auto* doc = dynamic_cast<CTW2Doc1*>(document);
    if (!doc) return false;
    return SaveDocument(*doc, path, 2, 2011);
}

void CAppBatchCommands::Print(CDocument* document, const CBatchPrintJob& job) {
    auto* doc = dynamic_cast<CTW2Doc1*>(document);
    // A document without a view is passed over silently, before the check for a print service, so
    // it causes no report.
    if (!doc || !doc->GetFirstView()) return;
    if (!BatchServices().printDocument) return NotAvailable("Printing from a batch file");
    BatchServices().printDocument(*doc, job);
}

void CAppBatchCommands::PostExit() {
    if (CMainFrame* frame = m_app.GetMainFrame()) {
        // Posted rather than run at once, so the batch line can finish first; the next
        // PumpMessages or the main event loop carries out the exit.
        frame->PostCommand(ID_APP_EXIT);
        m_bExitPosted = true;
    }
}

bool CAppBatchCommands::PumpMessages() {
    // Handling events can destroy the frame; the guarded pointer then turns null instead of
    // dangling.
    QPointer<CMainFrame> frame = m_app.GetMainFrame();
    bool exitRan = false;
    QMetaObject::Connection watch;
    if (frame)
        watch = QObject::connect(frame, &CMDIFrameWnd::commandExecuted, frame,
                                 [&exitRan](unsigned int id) { exitRan = exitRan || id == ID_APP_EXIT; });
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The lambda refers to the local exitRan, so it must be disconnected before this method
    // returns. Without a frame the connection is empty and this does nothing.
    QObject::disconnect(watch);
    // An exit command that ran is not enough: if the frame is still visible afterwards, the
    // program goes on and so does the batch.
    bool ending = QCoreApplication::closingDown() || (exitRan && (!frame || !frame->isVisible()));
    if (ending) {
        // The run may come before the event loop starts: the loop still ends as soon as it runs.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }
    return ending;
}

void CAppBatchCommands::RunFile(const CString& path) {
    CBatchRunner runner(*this, m_saved);
    runner.RunFile(path);
}

CString CAppBatchCommands::AskForBatchFile() {
    CTwdFileOpenDialog dialog(true, nullptr, nullptr, OFN_HIDEREADONLY, kBatchFilter);
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : CString();
}

void CAppBatchCommands::OpenDirectory() {
    CBatchServices& services = BatchServices();
    CBatchServices::OpenDirectoryChoice choice;
    if (services.openDirectoryOptions) {
        if (!services.openDirectoryOptions(choice)) return;
    } else {
        COpenDirectoryOptionsDlg options;
        if (options.DoModal() != IDOK) return;
        choice.menuPages = options.m_nMenuPages;
        choice.menuFile = options.m_strFile;
        choice.overwrite = options.m_bOverwrite ? 1 : 0;
    }

    CProfile& profile = CProfile::Application();
    // The option is held at 2 only while the temporary document is created. It is put back before
    // the null test below, so the user's choice also survives a failed creation; if none was
    // stored, 0 is written.
    const int method = profile.GetProfileInt("Project Location Options", "Establish Project Location", 0);
    profile.WriteProfileInt("Project Location Options", "Establish Project Location", 2);
    CTW2Doc1* maker = NewLastDocument();
    profile.WriteProfileInt("Project Location Options", "Establish Project Location", method);
    if (!maker) return;
    CString written = services.createProjectFromDirectory
                          ? services.createProjectFromDirectory(*maker, choice)
                          : maker->CreateProjectFromDirectory(choice.menuPages, choice.menuFile,
                                                              choice.overwrite, choice.directory);
    maker->OnCloseDocument();
    if (written.IsEmpty()) return;

    // The first filling of the opened document's tree sorts it (methods 0, then 2) once.
    m_app.SetSortAfterRebuild(true);
    auto* doc = dynamic_cast<CTW2Doc1*>(m_app.OpenDocumentFile(written));
    if (!doc) return;
    // 0 leaves the PDF pages alone, 1 converts them and 2 asks: Yes turns 2 into 1, No into 0. The
    // answer is not written back, so a stored 2 asks again next time.
    int convert = profile.GetProfileInt("PDF Options", "Convert", 0);
    if (convert == 2)
        convert = AfxMessageBox("Do you want to convert ALL\r\nPDF documents to TIFF documents?",
                                MB_YESNO | MB_ICONQUESTION) == IDYES
                      ? 1
                      : 0;
    if (convert == 1) {
        if (services.finishOpenDirectory)
            services.finishOpenDirectory(*doc);
        else if (auto* tree = dynamic_cast<CTreeViewPages*>(doc->GetPageTreeView()))
            tree->FinishOpenDirectory();
    }
    // Written back to the path it was opened from, once the conversion step has been called.
    SaveDocument(*doc, written, 6, 0);
    // The assembled document opens on its first sheet, shown, as any document does.
    if (!doc->IsCurrentPageShown())
        if (IDocumentView* view = doc->GetView())
            if (CPageNode* page = doc->GetCurrentPage()) view->ShowPage(page);
}

void CAppBatchCommands::SaveDirectoryTreeAs() {
    CString folder = CUiService::Instance().BrowseForFolder("Select the root directory.");
    // The folder is asked for before the temporary document is made, so cancelling leaves nothing
    // to close.
    if (folder.IsEmpty()) return;
    CTW2Doc1* maker = NewLastDocument();
    if (!maker) return;
    if (BatchServices().writeDirectoryBatchFile)
        BatchServices().writeDirectoryBatchFile(*maker, folder);
    else
        maker->WriteDirectoryBatchFile(folder);
    maker->OnCloseDocument();
}
