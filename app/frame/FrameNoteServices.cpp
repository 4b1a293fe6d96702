// The note dialogs of the markup authoring joined to the document's own search and report: Ctrl+F opens
// Find Notes, whose Find Next asks the view's search, and the MarkUp summary report asks its filters first.
#include "app/frame/FrameNoteServices.h"

#include "markup/FindNotesDlg.h"
#include "markup/TimeSpan.h"
#include "measure/FindNotes.h"
#include "measure/MarkupSummaryReport.h"
#include "model/document/Authentication.h"
#include "model/document/DocumentHost.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/UiService.h"
#include "view/TW2View1.h"

namespace {

std::string DisciplinesFile() {
    return CPlatformDirs::ProgramFolder().str() + "Disciplines.txt";
}

}  // namespace

measure::CNoteSearch ToDocumentSearch(const CNoteSearch& s, std::string& problem) {
    measure::CNoteSearch out;
    out.notes = s.notes;
    out.attachments = s.attachments;
    out.texts = s.text;
    out.wordOn = s.withWord;
    out.word = s.word.str();
    out.timeOn = s.since && s.minutes > 0;
    out.minutes = s.minutes;
    if (s.withDiscipline)
        out.disciplines = measure::ReadDisciplineNames(DisciplinesFile(), s.disciplineList.str(), problem);
    return out;
}

void InstallNoteServices() {
    CTW2View1::FindNotesDialog() = [](CTW2View1& view) {
        CFindNotesDlg dialog(view.GetDocument(), &view);
        dialog.m_findNote = [&view](const CNoteSearch& search) -> CEntity* {
            std::string problem;
            const measure::CNoteSearch s = ToDocumentSearch(search, problem);
            if (!problem.empty()) {
                // A discipline filter whose list cannot be read would match every note: it is left off.
                if (IDocumentHost* host = GetDocumentHost())
                    host->SetStatusText(CString(problem.c_str()), 0, 256);
            }
            return view.FindNextNote(s);
        };
        CUiService::Instance().RunModal(dialog);
    };
    measure::CMarkupSummaryServices& report = measure::MarkupSummaryServices();
    report.parseTimeSpanMinutes = [](const std::string& span) { return ParseTimeSpanMinutes(span); };
    // A typed word or a discipline code matches whatever its case in the notes.
    report.matchFilterTerms = [](const std::string& text, const std::string& filter) {
        return MatchFilterTerms(CString(filter.c_str()), CString(text.c_str()), false);
    };
    report.chooseFilters = [](measure::CMarkupSummaryFilters& f) {
        CMarkUpSummaryFiltersDlg dialog;
        if (CUiService::Instance().RunModal(dialog) != IDOK) return false;
        const CNoteSearch& s = dialog.m_search;
        f.notes = s.notes;
        f.attachments = s.attachments;
        f.text = s.text;
        f.annotations = dialog.m_bAnnotations;
        f.header = dialog.m_bHeader;
        f.wordOn = s.withWord;
        f.word = s.word.str();
        f.timeOn = s.since;
        f.span = dialog.GetDlgItemText(CNoteFilterDlg::kPeriod).str();
        f.disciplineOn = s.withDiscipline;
        f.disciplines.clear();
        for (const CString& name : dialog.m_disciplineNames) f.disciplines.push_back(name.str());
        return true;
    };
}

void RemoveNoteServices() {
    CTW2View1::FindNotesDialog() = nullptr;
    measure::MarkupSummaryServices().chooseFilters = nullptr;
    measure::MarkupSummaryServices().parseTimeSpanMinutes = nullptr;
    measure::MarkupSummaryServices().matchFilterTerms = nullptr;
}
