// The commands over all notes and pages of a document: Find Next Note, the MarkUp summary report, the page
// size report and the renaming of the page images.
#include <ctime>

#include "measure/FindNotes.h"
#include "measure/MarkupSummaryReport.h"
#include "measure/PageReports.h"
#include "measure/ReportFiles.h"
#include "model/document/DocFileServices.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "platform/base/Clock.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/UiService.h"
#include "view/TW2View1.h"

namespace {

// RegisterReportCommands binds each of these ids to one handler of the view, so two of them must
// not share a number.
constexpr UINT kFindNotes = 34189, kFindNextNote = 34190, kMarkUpSummary = 34182, kPageSizeReport = 34272,
               kRenamePageImages = 34273;

// A document without a model gives an empty vector, which the note search then receives as a
// document without pages. The vector holds plain pointers and frees nothing.
std::vector<CPageNode*> PagesInOrder(CTW2Doc1& doc) {
    std::vector<CPageNode*> pages;
    if (CDocumentModel* model = doc.GetDocumentModel()) model->CollectPages(&pages, nullptr);
    return pages;
}

void Tell(const std::string& text) {
    CUiService::Instance().MessageBox(CString(text.c_str()), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// The function object lives inside this method, so it is built on the first call and can be set
// from any other source file without depending on the order of static initialisation. One object
// serves all views, and it is empty until someone assigns to the returned reference.
std::function<void(CTW2View1&)>& CTW2View1::FindNotesDialog() {
    static std::function<void(CTW2View1&)> dialog;
    return dialog;
}

void CTW2View1::RegisterReportCommands() {
    auto always = [](CCmdUI* ui) { ui->Enable(true); };
    OnCommand(kFindNotes, [this] {
        // The dialog is looked up when the command runs, not when it is registered, so one
        // assigned after this view was set up is still used. The view passes itself along, since
        // the dialog is shared.
        if (FindNotesDialog()) {
            FindNotesDialog()(*this);
        } else if (IDocumentHost* host = GetDocumentHost()) {
            host->SetStatusText("The Find Notes dialog is not available yet: F3 repeats the last search.", 0,
                                256);
        }
    });
    OnUpdateCommand(kFindNotes, always);
    OnCommand(kFindNextNote, [this] { OnFindNextNote(); });
    OnUpdateCommand(kFindNextNote, always);
    OnCommand(kMarkUpSummary, [this] { OnMarkUpSummaryReport(); });
    OnUpdateCommand(kMarkUpSummary, always);
    OnCommand(kPageSizeReport, [this] { OnPageSizeReport(); });
    OnCommand(kRenamePageImages, [this] { OnRenamePageImages(); });
}

// Returns true only when a note was found. The search is handed the pages in order, the current
// page and the last note found, and gives back the page of the hit through the last argument.
bool CTW2View1::FindAndShowNote(const measure::CNoteSearch& search) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return false;
    CPageNode* page = nullptr;
    CEntity* hit = measure::FindNote(PagesInOrder(*doc), doc->GetCurrentPage(), m_lastFoundNote, search,
                                     static_cast<long long>(CClock::TimeNow()), &page);
    if (!hit) {
        CUiService::Instance().MessageBox("No Annotation was found.", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The current page is read again for the second test: if updating the tree has already
    // switched to the page, ShowPage is not called a second time.
    if (page != doc->GetCurrentPage()) doc->UpdatePageInTree(page, TRUE);
    if (page != doc->GetCurrentPage()) doc->ShowPage(page);
    const int type = hit->GetType();
    // A hit of any other type gets no selection and opens no window: its page is shown and the
    // method still returns true.
    if (type == kNote || type == kAttachment) {
        // The service is an optional function, and calling an empty std::function throws, hence
        // the test. Windows of earlier notes are closed before the new one opens.
        if (DocFileServices().closeNoteWindows) DocFileServices().closeNoteWindows(*doc);
        if (CPageViewData* data = AppData(page)) {
            data->ClearSelection();
            // The note opens in its window; the attachment is shown selected.
            if (type == kAttachment) data->AddToSelection(hit);
        }
        if (type == kNote) doc->ExecuteHotspotAction(hit);
        update();
    }
    return true;
}

void CTW2View1::OnFindNextNote() {
    std::string problem;
    // The file name is appended without a separator, so this relies on the program folder's string
    // ending in one.
    const std::string file = CPlatformDirs::ProgramFolder().str() + "Disciplines.txt";
    const measure::CNoteSearch search = measure::ReadFindNextSettings(file, problem);
    // A problem with the settings is only reported in the status bar; the search still runs with
    // whatever settings were returned.
    if (!problem.empty())
        if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(CString(problem.c_str()), 0, 256);
    FindAndShowNote(search);
}

void CTW2View1::OnMarkUpSummaryReport() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    const measure::CMarkupSummaryServices& services = measure::MarkupSummaryServices();
    measure::CMarkupSummaryFilters filters = measure::ReadStoredSummaryFilters();
    // Without a chooser the stored filters are used as they are. A chooser that returns false
    // cancels the command before anything is built.
    if (services.chooseFilters && !services.chooseFilters(filters)) return;
    if (const std::string missing = measure::MissingFilterService(filters, services); !missing.empty()) {
        Tell(missing);
        return;
    }
    IDocumentHost* host = GetDocumentHost();
    measure::CMarkupSummaryInput in;
    in.model = doc->GetDocumentModel();
    in.documentPath = doc->GetPathName().str();
    in.documentTitle = in.model ? in.model->GetTitle() : std::string();
    in.now = CClock::TimeNow();
    // The host is captured as a plain pointer and may be null, so the callback tests it on each
    // call and the report can be built without a status bar.
    in.progress = [host](int percent, const std::string& title) {
        if (!host) return;
        host->SetStatusProgress(percent);
        host->SetStatusText(CString(("Processing " + title).c_str()), 0, 256);
    };
    const std::string report = measure::BuildMarkupSummaryReport(in, filters, services);
    // The builder reports percentages through the callback; -1 lies outside them and is sent once
    // the build has returned.
    if (host) host->SetStatusProgress(-1);
    // The report's path is derived from the document's, so for an unsaved document there is
    // nowhere to write and the built text is dropped.
    if (in.documentPath.empty()) {
        Tell("The document has not been saved yet: save it, and the report is written beside it.");
        return;
    }
    const std::string path = measure::MarkupSummaryReportPath(in.documentPath);
    std::string problem;
    // The file is opened only if writing succeeded, and both steps report through the same string,
    // so one message covers either failure.
    if (!measure::WriteReportFile(path, report, problem) || !measure::OpenReportFile(path, problem)) {
        Tell(problem);
        return;
    }
    if (host) host->SetStatusText(CString(("The MarkUp Summary Report is in " + path + ".").c_str()), 0, 256);
}

void CTW2View1::OnPageSizeReport() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    if (IPageTreePane* tree = doc->GetPageTreeView()) tree->SelectAll();
    const std::vector<measure::CPageSizeEntry> sizes = measure::CollectPageSizes(*doc);
    std::string text = measure::PageSizeListText(sizes);
    const std::string documentPath = doc->GetPathName().str();
    // The list is shown in any case; the HTML file is written only for a document that has a path.
    // A failed write adds its reason below the list instead of stopping the command.
    if (!documentPath.empty()) {
        std::string problem;
        const std::string path = measure::PageSizeReportPath(documentPath);
        if (!measure::WriteReportFile(path, measure::PageSizeReportHtml(sizes), problem))
            text += "\r\n" + problem;
    }
    if (IDocumentHost* host = GetDocumentHost()) host->ShowInformation(CString(text.c_str()));
}

void CTW2View1::OnRenamePageImages() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    const measure::CRenameResult r = measure::RenamePageImages(*doc);
    std::string text = StringPrintf("%d image files were renamed for %d pages.", r.renamed, r.repointed);
    // Any failure turns the result into a message box with one failed file per line; a full
    // success is reported only in the status bar.
    if (!r.failures.empty()) {
        text += " These were left as they were:";
        for (const std::string& f : r.failures) text += "\n" + f;
        Tell(text);
    } else if (IDocumentHost* host = GetDocumentHost()) {
        host->SetStatusText(CString(text.c_str()), 0, 256);
    }
    update();
}

CVector3 CTW2View1::ReadoutPoint(const CVector3& pagePoint, CPoint imagePixel) {
    CPageViewData* data = CurrentData();
    double X = 0, Y = 0;
    // The registered position is used only if there is page data, it is marked as externally
    // registered and the conversion of the pixel succeeds. In every other case the caller's own
    // page point comes back unchanged.
    if (data && data->externalRegistered && data->DeviceToPage(imagePixel.x, imagePixel.y, X, Y))
        return CVector3(X, Y, 0);
    return pagePoint;
}
