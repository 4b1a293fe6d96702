#pragma once

#include <functional>
#include <vector>

#include "platform/ui/Dialog.h"

class CEntity;
class CTW2Doc1;

// The names of "Disciplines.txt" in the program folder that the note filters offer: entries 01 to
// "Number" - 1 (list position i stands for entry i + 1).
std::vector<CString> ReadDisciplines();

// What a search for notes looks for.
struct CNoteSearch {
    bool notes = true, attachments = true, text = false;
    bool withWord = false;
    CString word;
    bool since = false;
    int minutes = 0;  // below 1: no age limit
    bool withDiscipline = false;
    CString disciplineList;  // the chosen list positions, each followed by ","
};

// The controls the two filter dialogs share.
class CNoteFilterDlg : public CDialog {
    Q_OBJECT
public:
    enum : int {
        kNotes = 1738,
        kAttachments = 1739,
        kText = 1740,
        kAnyWord = 1741,
        kThisWord = 1742,
        kWord = 1744,
        kAnyTime = 1745,
        kInTheLast = 1746,
        kPeriod = 1467,
        kAnyDiscipline = 1748,
        kTheseDisciplines = 1749,
        kDisciplines = 1787,
    };
    // The period list of the combo, in order.
    static const std::vector<const char*>& Periods();

protected:
    CNoteFilterDlg(UINT templateId, QWidget* parent);
    // Builds the shared controls into the dialog's layout, the kind boxes first.
    void BuildFilters(const std::vector<std::pair<int, const char*>>& kinds);
    // Reads the settings of the section into the controls.
    void LoadFilters(const char* section,
                     const std::vector<std::pair<int, std::pair<const char*, int>>>& kinds);
    void FollowRadios();
    // At least one kind stays ticked.
    void KeepOneKind();
    CString ChosenPositions() const;
    std::vector<CString> ChosenNames() const;
    std::vector<int> m_kindIds;
};

// "Find Notes & Attachments": steps through the document to the next note, attachment or text that
// matches, shows its page and opens it. The search itself is handed in (the document's FindNote).
class CFindNotesDlg : public CNoteFilterDlg {
    Q_OBJECT
public:
    static constexpr UINT IDD = 925;
    static constexpr int kFindNext = 1743;
    using FindNoteFn = std::function<CEntity*(const CNoteSearch&)>;
    CFindNotesDlg(CTW2Doc1* document, QWidget* parent = nullptr);

    FindNoteFn m_findNote;
    // The filters as the controls show them, the period in minutes.
    CNoteSearch GetSearch() const;
    // Find Next: the next match shown and opened, or "No Annotation was found."
    void FindNext();
    // Goes to a found note (opened), attachment (selected) or text (its page shown).
    static void GoToFound(CTW2Doc1& document, CEntity* found);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;  // Done
    void StandBesideNoteWindow(const CEntity* note);

private:
    void StoreDisciplineChoice();
    CTW2Doc1* m_pDocument;
};

// "MarkUp Summary Filters": what the markup summary report lists. After "Create Report" the choices are
// stored and the chosen discipline names are in m_disciplineNames.
class CMarkUpSummaryFiltersDlg : public CNoteFilterDlg {
    Q_OBJECT
public:
    static constexpr UINT IDD = 938;
    static constexpr int kAnnotations = 1743, kHeader = 1747, kReset = 1767;
    explicit CMarkUpSummaryFiltersDlg(QWidget* parent = nullptr);

    CNoteSearch m_search;
    bool m_bAnnotations = true, m_bHeader = true;
    std::vector<CString> m_disciplineNames;

protected:
    bool OnInitDialog() override;
    void OnOK() override;  // Create Report
};
