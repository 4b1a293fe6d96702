/*
 * Builds the banner page in the constructor, fills it in OnInitDialog and writes it back in
 * OnApply. The banner text belongs to the document, while visibility, location and the default
 * text go to the "Banner" section of the profile. Each change of the text field runs
 * RefreshExpansion, which shows the text with its macros expanded in a read-only field. OnApply
 * does nothing until OnInitDialog has run. The default banner is stored as soon as the user
 * confirms it, without waiting for OnApply.
 */
#include "printing/OptionsBanner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "markup/TextMacros.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

COptionsBanner::COptionsBanner(CTW2Doc1* document) : CPropertyPage(IDD, "Print Banner"), m_pDoc(document) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RegisterControl(kVisible, new QCheckBox("Show Print Banner On Document")));
    m_pText = new QPlainTextEdit;
    m_pText->setAccessibleName("Banner text");
    m_pText->setMaximumHeight(80);
    layout->addWidget(RegisterControl(kText, m_pText));
    connect(m_pText, &QPlainTextEdit::textChanged, this, [this] { RefreshExpansion(); });

    auto* macros = new QGroupBox("Macros");
    auto* grid = new QGridLayout(macros);
    // Label and inserted text differ for %TODAY+n%: the button inserts "%TODAY+%" and the user
    // types the number of days before the last percent sign.
    const struct {
        int id;
        const char* label;
        const char* inserted;
        const char* description;
    } buttons[] = {
        {kDate, "%DATE%", "%DATE%", "Current Date"},
        {kToday, "%TODAY+n%", "%TODAY+%", "Future Date (add n days)"},
        {kTime, "%TIME%", "%TIME%", "Current Time"},
        {kPath, "%PATH%", "%PATH%", "Filename of Current Page"},
        {kDesc, "%DESC%", "%DESC%", "Description of Current Page"},
        {kTitle, "%TITLE%", "%TITLE%", "Document Title"},
        {kZemDoc, "%ZEMDOC%", "%ZEMDOC%", "Document Filename"},
        {kPage, "%PAGE%", "%PAGE%", "Current Page Number"},
        {kCount, "%COUNT%", "%COUNT%", "Total Pages in Document"},
        {kScale, "%SCALE%", "%SCALE%", "Print Scale"},
    };
    int row = 0;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.label);
        // Two macros share a grid row, each taking a button column and a description column. The
        // sixth, %TITLE%, has row 5 and lands in grid row 2, with its button in column 2 and its
        // description in column 3.
        grid->addWidget(RegisterControl(b.id, button), row / 2, (row % 2) * 2);
        grid->addWidget(new QLabel(b.description), row / 2, (row % 2) * 2 + 1);
        // The lambda keeps a copy of this pointer because b ends with the loop pass; the string
        // literal it points to lives as long as the program.
        const char* inserted = b.inserted;
        connect(button, &QPushButton::clicked, this, [this, inserted] { InsertMacro(inserted); });
        ++row;
    }
    layout->addWidget(macros);
    layout->addWidget(new QLabel("Banner:"));
    m_pExpanded = new QPlainTextEdit;
    m_pExpanded->setReadOnly(true);
    m_pExpanded->setMaximumHeight(60);
    m_pExpanded->setAccessibleName("Banner expanded");
    layout->addWidget(RegisterControl(kExpanded, m_pExpanded));

    auto* place = new QGroupBox("Location of Banner");
    auto* pg = new QGridLayout(place);
    auto* group = new QButtonGroup(this);
    const char* names[9] = {"Upper Left",   "Upper Middle", "Upper Right",  "Center Left", "Dead Center",
                            "Center Right", "Lower Left",   "Lower Middle", "Lower Right"};
    // The index is also the value stored in the profile, so names and kLocations must keep the
    // same order. Index 7, "Lower Middle", falls in row 2, column 1.
    for (int i = 0; i < 9; ++i) {
        auto* radio = new QRadioButton(names[i]);
        group->addButton(radio, i);
        pg->addWidget(RegisterControl(kLocations[i], radio), i / 3, i % 3);
    }
    layout->addWidget(place);
    auto* row2 = new QHBoxLayout;
    auto* edit = new QPushButton("Edit Banner Attributes");
    auto* save = new QPushButton("Save as Default Banner");
    row2->addWidget(RegisterControl(kEditAttributes, edit));
    row2->addWidget(RegisterControl(kSaveDefault, save));
    layout->addLayout(row2);
    connect(save, &QPushButton::clicked, this, [this] { SaveAsDefault(); });
    connect(edit, &QPushButton::clicked, this, [this] {
        // The sheet ends with the attributes request; the frame opens the banner's text dialog then.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* sheet = dynamic_cast<CPropertySheet*>(w)) {
                // Applied before the sheet ends, so that the document already holds the text typed
                // here when the banner's dialog opens.
                OnApply();
                sheet->EndDialog(kEditBannerResult);
                return;
            }
    });
}

bool COptionsBanner::OnInitDialog() {
    // From here on OnApply may write, as the controls are about to get their real values.
    m_bInitialized = true;
    const std::string text =
        m_pDoc && m_pDoc->GetDocumentModel() ? m_pDoc->GetDocumentModel()->GetBanner() : "";
    m_pText->setPlainText(QString::fromStdString(text));
    CheckDlgButton(kVisible, GetProfileInt("Banner", "Visible", 1) ? 1 : 0);
    int location = GetProfileInt("Banner", "Location", 7);
    // A stored location outside 0 to 8 would index past kLocations, so it falls back to the lower
    // middle.
    if (location < 0 || location > 8) location = 7;
    CheckDlgButton(kLocations[location], 1);
    RefreshExpansion();
    return true;
}

void COptionsBanner::RefreshExpansion() {
    // The constructor connects the text field before it creates the expansion field, so the
    // pointer can still be null here.
    if (!m_pExpanded) return;
    m_pExpanded->setPlainText(
        QString::fromStdString(ExpandTextMacros(m_pText->toPlainText().toStdString()).text));
}

void COptionsBanner::InsertMacro(const char* macro) {
    // The insertion fires textChanged, so the expansion follows without a call here. The focus
    // then goes back from the button to the text, ready for more typing.
    m_pText->textCursor().insertText(macro);
    m_pText->setFocus();
}

void COptionsBanner::SaveAsDefault() {
    const QString text = m_pText->toPlainText();
    const QString question = "Are you sure you want to save \"" + text + "\",\nwhich expands to \"" +
                             m_pExpanded->toPlainText() + "\",\nas the default banner?";
    // Any answer but Yes leaves the stored default as it was.
    if (CUiService::Instance().MessageBox(CString(question.toStdString()), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // The macros are kept: each new document expands them for itself.
    WriteProfileString("Banner", "Default", text.toStdString().c_str());
}

bool COptionsBanner::OnApply() {
    if (!m_bInitialized) return true;
    if (m_pDoc && m_pDoc->GetDocumentModel()) {
        // An untouched page leaves the document as it was.
        const std::string text = m_pText->toPlainText().toStdString();
        if (text != m_pDoc->GetDocumentModel()->GetBanner()) {
            m_pDoc->GetDocumentModel()->SetBanner(text);
            m_pDoc->MarkModified(true);
        }
    }
    WriteProfileInt("Banner", "Visible", IsDlgButtonChecked(kVisible) ? 1 : 0);
    // The radios exclude one another, so at most one index is written; with none checked the
    // stored location stays.
    for (int i = 0; i < 9; ++i)
        if (IsDlgButtonChecked(kLocations[i])) WriteProfileInt("Banner", "Location", i);
    if (m_pDoc)
        if (CPageViewData* data = AppData(m_pDoc->GetCurrentPage())) {
            data->UpdatePrintArea(true);
            data->LayOutBanner();
        }
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    return true;
}
