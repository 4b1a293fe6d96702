/*
 * Runs the print scale box: it turns typed numbers and list choices into the current page's print
 * scale or into commands. Typing goes to OnScaleEditChange at each edit, while a choice goes to
 * OnScaleSelChange, which first restores the typed text from m_strTyped. Full and half scale then
 * take the same path as typing. While a new scale is laid out, m_bUpdating keeps SetScaleText from
 * touching the box.
 */
#include "app/frame/PrintScaleBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include "app/frame/MainFrame.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/ResourceTable.h"
#include "resources/CommandIds.h"
#include "view/TW2View1.h"

// The function object is created on first use and shared by all callers, who get a reference and
// can therefore fill it.
CPrintScaleBar::ApplyToAllPages& CPrintScaleBar::ApplyPrintScaleToAllPages() {
    static ApplyToAllPages apply;
    return apply;
}

bool CPrintScaleBar::CreateControls(CMainFrame& frame, CToolBar& bar, const QFont& font) {
    m_pFrame = &frame;
    m_pBox = new QComboBox;
    m_pBox->setObjectName("ctl34000");
    m_pBox->setEditable(true);
    m_pBox->setInsertPolicy(QComboBox::NoInsert);
    m_pBox->setFixedWidth(80);
    m_pBox->setFont(font);
    m_pBox->addItems({"Fit VISIBLE Page to Printer", "Full Scale ( 100% )", "Half Scale ( 50% )",
                      "Fit ALL Pages to Printer now.", "Fit SELECTED Pages to Printer now.",
                      "Apply print scale to ALL pages now.", "Apply print scale to SELECTED pages now."});
    m_pBox->view()->setMinimumWidth(220);
    m_pBox->lineEdit()->setPlaceholderText("Print Scale");
    // The box is a control, not a command button, so it takes its prompt and tooltip from the string itself.
    const QString prompt = QString::fromUtf8(LoadStringResource(ID_PRINT_SCALE).c_str());
    m_pBox->setStatusTip(prompt.section('\n', 0, 0));
    m_pBox->setToolTip(prompt.section('\n', 1, 1).isEmpty() ? prompt.section('\n', 0, 0)
                                                            : prompt.section('\n', 1, 1));
    // Only the user's typing and choices act; the bar's own rewrites of the text do not.
    QObject::connect(m_pBox->lineEdit(), &QLineEdit::textEdited, m_pBox, [this] {
        // m_strTyped follows real keystrokes, so it still holds the user's text when a list choice
        // overwrites the box.
        m_strTyped = GetScaleText();
        OnScaleEditChange();
    });
    QObject::connect(m_pBox, &QComboBox::activated, m_pBox, [this](int entry) { OnScaleSelChange(entry); });
    const int i = bar.CommandToIndex(ID_PRINT_SCALE);
    SetScaleText(CString());
    // False when the toolbar has no button for ID_PRINT_SCALE or does not accept the control.
    return i >= 0 && bar.SetButtonControl(i, m_pBox) != nullptr;
}

CTW2Doc1* CPrintScaleBar::CurrentDocument() const {
    return m_pFrame ? dynamic_cast<CTW2Doc1*>(m_pFrame->GetCurrentDocument()) : nullptr;
}

void CPrintScaleBar::SetScaleText(const CString& text) {
    // A print area laid out while the user types must not rewrite what is being typed.
    if (!m_pBox || m_bUpdating) return;
    QLineEdit* edit = m_pBox->lineEdit();
    // The caret is read before the next two calls, since both change the text and would lose it.
    // It is later limited to the new length: caret 6 in a text of 3 becomes 3.
    const int caret = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    // Dropping the selected entry also empties an editable box, so the text has to be set
    // afterwards.
    m_pBox->setCurrentIndex(-1);
    edit->setText(QString::fromUtf8(text.c_str()));
    edit->setCursorPosition(std::min(caret, int(edit->text().size())));
    m_strTyped = text;
}

CString CPrintScaleBar::GetScaleText() const {
    return m_pBox ? CString(m_pBox->lineEdit()->text().toUtf8().constData()) : CString();
}

void CPrintScaleBar::OnScaleEditChange() {
    CTW2Doc1* doc = CurrentDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    double value = 0;
    // Unfinished input is ignored: on the way to "0.5" the "0" changes nothing. The negated test
    // also turns away a value that is not a number.
    if (!data || !measure::ParseNumber(GetScaleText().str(), value) || !(value > 0)) return;
    // Must be compared before SetPrintScale overwrites the old value. Entering the scale the page
    // already has hands the focus to the view.
    const bool same = value == data->GetPrintScale();
    m_bUpdating = true;
    data->SetPrintScale(value);
    data->UpdatePrintArea(false);
    m_bUpdating = false;
    doc->MarkModified(true);
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    if (view) {
        view->update();
        if (same) view->setFocus();
    }
}

void CPrintScaleBar::OnScaleSelChange(int entry) {
    CTW2Doc1* doc = CurrentDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    auto* view = doc ? dynamic_cast<CTW2View1*>(doc->GetFirstView()) : nullptr;
    // The list put the entry's text into the box; the typed text is what counts.
    const CString typedText = m_strTyped;
    SetScaleText(typedText);
    if (!doc || !page) return;
    if (CLayer* extents = page->GetPrinterExtentsLayer(); extents && !extents->IsVisible()) {
        extents->SetVisible(true);
        if (view) view->update();
    }
    double typed = 0;
    // Text that is no number above 0 counts as 0, which the apply function takes as fit to the
    // printer.
    if (!measure::ParseNumber(typedText.str(), typed) || !(typed > 0)) typed = 0;
    auto apply = [&](double scale, bool selected) {
        if (ApplyPrintScaleToAllPages())
            ApplyPrintScaleToAllPages()(*doc, scale, selected);
        else
            m_pFrame->SetStatusText("Applying a print scale to several pages is not available yet.", 0, 256);
    };
    switch (entry) {
        case kFitVisible:
            if (view) view->OnCmdMsg(34001, nullptr);
            break;
        case kFullScale:
        case kHalfScale:
            // Full scale runs as if "1.0" had been typed, half scale as if "0.5" had been.
            SetScaleText(entry == kFullScale ? "1.0" : "0.5");
            OnScaleEditChange();
            break;
        case kFitAll:
        case kFitSelected:
            apply(0, entry == kFitSelected);
            break;
        case kApplyAll:
        case kApplySelected:
            apply(typed, entry == kApplySelected);
            break;
        default:
            break;
    }
}
