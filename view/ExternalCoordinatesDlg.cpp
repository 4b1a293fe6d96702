/*
 * Runs the modeless window in which two reference points are picked or typed and then registered
 * to the current page. Open keeps a single dialog alive and switches the document to tool 32; the
 * Extract and Locate buttons set the pick mode, and Pick writes a clicked position into the fields
 * of that mode. The edit fields are the working copy of the coordinates: nothing reaches the page
 * until Register reads their text back, parses it and passes the result on. Closing by Done brings
 * back the tool remembered by Open, closing by Enter does not.
 */
#include "view/ExternalCoordinatesDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "measure/UnitsOfMeasure.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/ui/UiService.h"
#include "view/TW2View1.h"

namespace {

// The QPointer turns null by itself once the dialog is destroyed, so no closing path has to clear
// it and Open can then create a new dialog.
QPointer<CExternalCoordinatesDlg>& OpenDialog() {
    static QPointer<CExternalCoordinatesDlg> dialog;
    return dialog;
}

std::string Text(const CControlMap& map, int id) {
    return map.GetDlgItemText(id).str();
}

}  // namespace

CExternalCoordinatesDlg* CExternalCoordinatesDlg::Current() {
    return OpenDialog().data();
}

CExternalCoordinatesDlg* CExternalCoordinatesDlg::Open(CTW2View1* view) {
    CTW2Doc1* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return nullptr;
    if (!OpenDialog()) {
        auto* dialog = new CExternalCoordinatesDlg(view);
        // Must be read before tool 32 is selected below. It is done only for a new dialog, so a
        // repeated Open cannot overwrite the remembered tool with 32.
        dialog->m_nRememberedTool = doc->GetCurrentTool();
        OpenDialog() = dialog;
        dialog->CreateModeless();
    }
    // Runs for an already open dialog too, so repeating the command returns to the tool after
    // another one was chosen.
    doc->ShowToolbarsForTool(32);
    return OpenDialog().data();
}

CExternalCoordinatesDlg::CExternalCoordinatesDlg(CTW2View1* view) : CDialog(IDD, nullptr), m_pView(view) {
    setWindowTitle("External Coordinates");
}

CExternalCoordinatesDlg::~CExternalCoordinatesDlg() = default;

// Asks the view each time instead of keeping the document; the guarded view pointer becomes null
// if the view is destroyed first, and callers must accept a null result.
CTW2Doc1* CExternalCoordinatesDlg::Document() const {
    return m_pView ? m_pView->GetDocument() : nullptr;
}

bool CExternalCoordinatesDlg::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Real World  Coordinates", this), 0, 1, 1, 2);
    grid->addWidget(new QLabel("Image  Coordinates", this), 0, 4, 1, 2);
    const struct {
        int row;
        const char* point;
        int extract, outsideX, outsideY, locate, imageX, imageY;
        const char* extractText;
        const char* locateText;
    } rows[] = {
        {1, "A", kExtractA, kOutsideAX, kOutsideAY, kLocateA, kImageAX, kImageAY, "Extract  A", "Locate  A"},
        {2, "B", kExtractB, kOutsideBX, kOutsideBY, kLocateB, kImageBX, kImageBY, "Extract  B", "Locate  B"}};
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(r.point, this), r.row, 0);
        // The edits have to be registered before the GetDlgItem calls below, which look them up by
        // id to place them in the grid.
        for (int id : {r.outsideX, r.outsideY, r.imageX, r.imageY}) RegisterControl(id, new QLineEdit(this));
        grid->addWidget(GetDlgItem(r.outsideX), r.row, 1);
        grid->addWidget(GetDlgItem(r.outsideY), r.row, 2);
        grid->addWidget(AddButton(r.extract, new QPushButton(r.extractText, this)), r.row, 3);
        grid->addWidget(GetDlgItem(r.imageX), r.row, 4);
        grid->addWidget(GetDlgItem(r.imageY), r.row, 5);
        grid->addWidget(AddButton(r.locate, new QPushButton(r.locateText, this)), r.row, 6);
        for (int id : {r.extract, r.locate}) {
            // With auto-default left on, a focused button would take the Enter key away from the
            // hidden IDOK button.
            static_cast<QPushButton*>(GetDlgItem(id))->setAutoDefault(false);
            OnCommand(UINT(id), [this, id] { SetPickMode(id); });
        }
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* reg = new QPushButton("Register", this);
    reg->setAutoDefault(false);
    buttons->addWidget(AddButton(kRegister, reg));
    OnCommand(kRegister, [this] { Register(); });
    auto* done = new QPushButton("Done", this);
    done->setAutoDefault(false);
    // Done carries IDCANCEL, so it ends in OnCancel and restores the remembered tool.
    buttons->addWidget(AddButton(IDCANCEL, done));
    // Enter closes the dialog and keeps the tool; it has no button of its own.
    auto* enter = new QPushButton(this);
    enter->setDefault(true);
    enter->setFixedSize(0, 0);
    AddButton(IDOK, enter);
    layout->addLayout(buttons);

    CTW2Doc1* doc = Document();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    // Without a page the fields show default-constructed points rather than staying blank.
    Fill(page ? measure::StoredReferencePoints(*page) : measure::CReferencePoints{});
    PaintModeButtons();
    return true;
}

// Outside values are cut to four decimals, so 12.34567 appears as 12.3457. Register reads this
// text, not the original numbers, so the further digits are lost when it is pressed.
void CExternalCoordinatesDlg::Fill(const measure::CReferencePoints& p) {
    SetDlgItemText(kOutsideAX, measure::FormatC("%0.4lf", p.Ax).c_str());
    SetDlgItemText(kOutsideAY, measure::FormatC("%0.4lf", p.Ay).c_str());
    SetDlgItemText(kOutsideBX, measure::FormatC("%0.4lf", p.Bx).c_str());
    SetDlgItemText(kOutsideBY, measure::FormatC("%0.4lf", p.By).c_str());
    SetDlgItemText(kImageAX, measure::FormatC("%d", p.ax).c_str());
    SetDlgItemText(kImageAY, measure::FormatC("%d", p.ay).c_str());
    SetDlgItemText(kImageBX, measure::FormatC("%d", p.bx).c_str());
    SetDlgItemText(kImageBY, measure::FormatC("%d", p.by).c_str());
}

// Shows the current mode as the sunken button. It has to run after each change of m_nPickMode or
// m_bModeButtonsEnabled, since the buttons hold no state of their own.
void CExternalCoordinatesDlg::PaintModeButtons() {
    for (int id : {kExtractA, kExtractB, kLocateA, kLocateB}) {
        QWidget* b = GetDlgItem(id);
        if (!b) continue;
        const bool current = id == m_nPickMode;
        b->setEnabled(m_bModeButtonsEnabled);
        b->setStyleSheet(current
                             ? "QPushButton { background: rgb(223,223,223); border: 2px inset #808080; }"
                             : "QPushButton { background: rgb(191,191,191); border: 2px outset #e0e0e0; }");
    }
}

// The id of the pressed button doubles as the mode, so a new pick button also needs a case in
// Pick.
void CExternalCoordinatesDlg::SetPickMode(int mode) {
    m_nPickMode = mode;
    PaintModeButtons();
    if (CTW2Doc1* doc = Document()) doc->ShowToolbarsForTool(32);
}

void CExternalCoordinatesDlg::EnableModeButtons(bool enable) {
    m_bModeButtonsEnabled = enable;
    PaintModeButtons();
}

// The mode stays as it was after a pick, so a second click overwrites the same pair of fields.
// Extract uses only the page point, Locate only the image pixel.
void CExternalCoordinatesDlg::Pick(CPoint imagePixel, const CVector3& pagePoint) {
    switch (m_nPickMode) {
        case kExtractA:
        case kExtractB: {
            const bool a = m_nPickMode == kExtractA;
            SetDlgItemText(a ? kOutsideAX : kOutsideBX, measure::FormatC("%0.4lf", pagePoint.x).c_str());
            SetDlgItemText(a ? kOutsideAY : kOutsideBY, measure::FormatC("%0.4lf", pagePoint.y).c_str());
            break;
        }
        case kLocateA:
        case kLocateB: {
            const bool a = m_nPickMode == kLocateA;
            SetDlgItemText(a ? kImageAX : kImageBX, measure::FormatC("%d", imagePixel.x).c_str());
            SetDlgItemText(a ? kImageAY : kImageBY, measure::FormatC("%d", imagePixel.y).c_str());
            break;
        }
        default:
            break;
    }
}

bool CExternalCoordinatesDlg::Register() {
    CTW2Doc1* doc = Document();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return false;
    // The order is outside A, outside B, image A, image B, each x before y; the parser gets plain
    // strings and can tell them apart only by position.
    const std::array<std::string, 8> fields{
        Text(*this, kOutsideAX), Text(*this, kOutsideAY), Text(*this, kOutsideBX), Text(*this, kOutsideBY),
        Text(*this, kImageAX),   Text(*this, kImageAY),   Text(*this, kImageBX),   Text(*this, kImageBY)};
    measure::CReferencePoints points;
    std::string why = measure::ParseReferenceFields(fields, points);
    // An empty text means success in both steps, so registration is tried only with fields that
    // parsed.
    if (why.empty()) why = measure::RegisterReferencePoints(*page, points);
    if (!why.empty()) {
        CUiService::Instance().MessageBox(CString(why.c_str()), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    doc->UpdateImageExtents();
    doc->MarkModified(true);
    if (m_pView) {
        m_pView->update();
        m_pView->UpdateInfoWindow();
    }
    return true;
}

// The current tool is left alone here. Deletion is deferred because this handler still runs inside
// the dialog.
void CExternalCoordinatesDlg::OnOK() {
    EndDialog(IDOK);
    deleteLater();
}

void CExternalCoordinatesDlg::OnCancel() {
    // Tool and document are fetched before the dialog ends, so the last step depends on no member
    // of the closing dialog.
    const int tool = m_nRememberedTool;
    CTW2Doc1* doc = Document();
    EndDialog(IDCANCEL);
    deleteLater();
    if (doc) doc->ShowToolbarsForTool(tool);
}
