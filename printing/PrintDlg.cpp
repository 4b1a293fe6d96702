/*
 * Lets the user choose pages, copies and scale for a print run, with a preview of the current page
 * on the paper. The constructor builds and registers the controls, and OnInitDialog fills them and
 * remembers the page's scale and print area. Scale changes act on the current page at once, so the
 * document views and the preview show them while the dialog is open. OnOK copies the controls into
 * the members that describe the run, and OnCancel puts the remembered scale and area back.
 * UpdateSizes is the common last step of most changes: it refreshes the size fields and repaints
 * the preview.
 */
#include "printing/PrintDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "printing/PageList.h"
#include "printing/PrintHost.h"

namespace {

constexpr const char* kBadListText =
    "Enter the desired pages or page ranges seperated by commas. (e.g.: 1, 3, 7-12)";

// Null for a missing area, a missing block or a block of another type, so callers need one test.
// LayOutPreview takes block 1 as the clip and block 2 as the printable extents.
CPointListBlock* AreaBlock(CEntity* area, int n) {
    return area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, n)) : nullptr;
}

// Looks at the first four points at most, in whatever order they come. The rectangle is in page
// units, where y grows upwards, so its top() is the lowest y and its bottom() the highest. A block
// without points gives a rectangle of negative size.
QRectF Bounds(const CPointListBlock& b) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < std::min(4, b.GetPointCount()); ++i) {
        const CVector3 p = b.GetPoint(i);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// The preview: drawn from the dialog's geometry whenever it repaints.
class CPrintPreview : public QWidget {
public:
    explicit CPrintPreview(CPrintDlg* dlg) : m_dlg(dlg) { setMinimumSize(220, 200); }

protected:
    // The geometry is worked out anew for the present widget size at each repaint, so a caller
    // only needs update(). When there is nothing to lay out, the plain background stays.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        if (!m_dlg->LayOutPreview(size())) return;
        const CPrintPreviewGeometry& g = m_dlg->GetPreviewGeometry();
        p.fillRect(g.paper, Qt::white);
        p.fillRect(g.image, Qt::white);
        // The hatch leaves its gaps unpainted; the white fill before it keeps the window colour
        // from showing where the image reaches past the paper.
        p.fillRect(g.image, QBrush(QColor(63, 63, 63), Qt::BDiagPattern));
        p.setPen(QColor(63, 63, 63));
        p.drawRect(g.image);
        p.setPen(QPen(QColor(0, 0, 255), 1));
        p.drawRect(g.extents);
    }

private:
    CPrintDlg* m_dlg;
};

}  // namespace

// Controls are reached later by the ids given to RegisterControl, so each must be registered
// before GetDlgItem asks for it, as the connection to the Pages button does below.
CPrintDlg::CPrintDlg(CTW2Doc1* document, QWidget* parent) : CDialog(IDD, parent), m_pDoc(document) {
    setWindowTitle("Print");
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;

    auto* range = new QGroupBox("Page Range");
    auto* rg = new QGridLayout(range);
    auto* group = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
    } radios[] = {{kAll, "&All"},
                  {kCurrent, "&Current"},
                  {kBookmarked, "&Bookmarked"},
                  {kSelected, "&Selected in Pagelist"},
                  {kPages, "&Pages:"}};
    int row = 0;
    for (const auto& r : radios) {
        auto* b = new QRadioButton(r.text);
        group->addButton(b);
        rg->addWidget(RegisterControl(r.id, b), row++, 0);
    }
    auto* list = new QLineEdit;
    list->setToolTip(kBadListText);
    // After the loop row is 5: the list goes beside "Pages:" in row 4 and the hint below it in row
    // 5.
    rg->addWidget(RegisterControl(kPageList, list), row - 1, 1);
    auto* hint =
        new QLabel("Enter page numbers and/or page ranges separated by commas.  For example: 1, 3, 7 -12");
    hint->setWordWrap(true);
    rg->addWidget(hint, row, 0, 1, 2);
    left->addWidget(range);
    connect(list, &QLineEdit::textEdited, this, [this] { OnPageListChanged(); });
    connect(static_cast<QRadioButton*>(GetDlgItem(kPages)), &QRadioButton::clicked, list,
            [list] { list->setFocus(); });

    auto* copies = new QGroupBox("Copies");
    auto* cg = new QHBoxLayout(copies);
    auto* spin = new QSpinBox;
    spin->setRange(1, 99);
    cg->addWidget(RegisterControl(kCopies, spin));
    cg->addWidget(RegisterControl(kCollate, new QCheckBox("C&ollate")));
    cg->addWidget(RegisterControl(kReverse, new QCheckBox("Print in &reverse order")));
    left->addWidget(copies);

    auto* scale = new QGroupBox("Print Scale");
    auto* sg = new QVBoxLayout(scale);
    m_pScale = new QComboBox;
    m_pScale->setEditable(true);
    m_pScale->addItems(
        {"Fit CURRENT Page to Printer", "1.0 ( Full Scale - 100% )", "0.5 ( Half Scale - 50% )"});
    sg->addWidget(RegisterControl(kScale, m_pScale));
    sg->addWidget(RegisterControl(kApplyToAll, new QCheckBox("Apply Print Scale to All Pages")));
    left->addWidget(scale);
    // The activated and textEdited signals come from the user alone. Setting the index or the text
    // from code does not raise them, so OnInitDialog and OnScaleChosen can fill the box without
    // calling these handlers again.
    connect(m_pScale, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnScaleChosen(i); });
    connect(m_pScale->lineEdit(), &QLineEdit::textEdited, this, [this] { OnScaleEdited(); });

    auto* showArea = new QCheckBox("Show Print Area");
    left->addWidget(RegisterControl(kShowPrintArea, showArea));
    connect(showArea, &QCheckBox::clicked, this, [this] {
        if (showPrintArea) showPrintArea();
        if (QWidget* p = GetDlgItem(kPreview)) p->update();
    });
    auto* banner = new QCheckBox("Show Print Banner");
    left->addWidget(RegisterControl(kShowBanner, banner));
    // Stored at the click, unlike Print Hotspots, which waits for OnOK.
    connect(banner, &QCheckBox::clicked, this, [this](bool on) {
        WriteProfileInt("Banner", "Visible", on ? 1 : 0);
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    });
    left->addWidget(RegisterControl(kPrintHotspots, new QCheckBox("Print Hotspots")));
    auto* setup = new QPushButton("Print Setup");
    left->addWidget(RegisterControl(kPrintSetup, setup));
    // The setup may have changed the paper or the printer, on which the sizes and the preview
    // depend.
    connect(setup, &QPushButton::clicked, this, [this] {
        if (IPrintHost* host = GetPrintHost()) host->RunPrintSetup();
        UpdateSizes();
    });

    auto* right = new QVBoxLayout;
    auto* modes = new QGroupBox("Preview Paper && Image Size");
    auto* mg = new QGridLayout(modes);
    auto* modeGroup = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
    } modeRadios[] = {{kScaledImage, "Scaled Image"}, {kPaper, "Paper"}, {kPrintable, "Printable Area"}};
    // Serves both as the column and as the button's id, which becomes m_nPreviewMode: 0 scaled
    // image, 1 paper, 2 printable area. UpdateSizes relies on these numbers, so the order of
    // modeRadios must not change by itself.
    int m = 0;
    for (const auto& r : modeRadios) {
        auto* b = new QRadioButton(r.text);
        modeGroup->addButton(b, m);
        mg->addWidget(RegisterControl(r.id, b), 0, m++);
    }
    connect(modeGroup, &QButtonGroup::idClicked, this, [this](int mode) {
        m_nPreviewMode = mode;
        UpdateSizes();
    });
    mg->addWidget(new QLabel("W ="), 1, 0);
    auto* w = new QLineEdit;
    w->setReadOnly(true);
    mg->addWidget(RegisterControl(kWidth, w), 1, 1);
    mg->addWidget(new QLabel("H ="), 2, 0);
    auto* h = new QLineEdit;
    h->setReadOnly(true);
    mg->addWidget(RegisterControl(kHeight, h), 2, 1);
    right->addWidget(modes);
    right->addWidget(RegisterControl(kPreview, new CPrintPreview(this)), 1);

    top->addLayout(left);
    top->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("PRINT NOW");
    ok->setDefault(true);
    buttons->addWidget(AddButton(IDOK, ok));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel")));
    outer->addLayout(buttons);
}

// Numbers other than 1 to 4 mean all pages. OnOK sets the range again from the radio buttons.
void CPrintDlg::SetRange(int kind) {
    m_range = kind == 1   ? kRangeCurrent
              : kind == 2 ? kRangeBookmarked
              : kind == 3 ? kRangeSelected
              : kind == 4 ? kRangePages
                          : kRangeAll;
}

// The dialog opens with the current page chosen and one copy. Without a page the controls still
// get their defaults, and just the scale and the saved area are left out.
bool CPrintDlg::OnInitDialog() {
    m_bFilling = true;
    CheckDlgButton(kCurrent, 1);
    SetDlgItemInt(kCopies, 1);
    CPageNode* page = m_pDoc ? m_pDoc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    CLayer* extents = page ? page->GetPrinterExtentsLayer() : nullptr;
    CheckDlgButton(kShowPrintArea, extents && extents->IsVisible() ? 1 : 0);
    CheckDlgButton(kShowBanner, GetProfileInt("Banner", "Visible", 1) ? 1 : 0);
    CheckDlgButton(kPrintHotspots, GetProfileInt("Printing", "Print Hotspots", 1) ? 1 : 0);
    CheckDlgButton(kScaledImage, 1);
    if (data) {
        // Comes before the scale and the points are saved, so what OnCancel restores is the state
        // after this call.
        data->UpdatePrintArea(true);
        m_dSavedScale = data->GetPrintScale();
        if (CEntity* area = page->GetPrintAreaEntity())
            for (int n = 1; n <= 2; ++n)
                if (CPointListBlock* b = AreaBlock(area, n)) {
                    // Saved as plain numbers, x, y and z in turn, and not as a pointer, because
                    // OnScaleChosen may remove the area entity. Four points make 12 numbers.
                    std::vector<double> points;
                    for (const CVector3& p : b->GetPoints()) points.insert(points.end(), {p.x, p.y, p.z});
                    m_savedArea.push_back(points);
                }
        // A page laid out to fit (or not laid out at all, without a printer) holds no scale of its own.
        if (data->GetPrintScale() > 0)
            m_pScale->setEditText(QString::asprintf("%g", data->GetPrintScale()));
        else
            m_pScale->setCurrentIndex(0);
    }
    m_bFilling = false;
    UpdateSizes();
    return true;
}

// Typing a list selects Pages. Emptying it selects All, whatever was chosen before.
void CPrintDlg::OnPageListChanged() {
    const bool empty = GetDlgItemText(kPageList).IsEmpty();
    CheckDlgButton(empty ? kAll : kPages, 1);
}

// Runs when an entry is picked from the list. Entry 0 fits the page here; the two fixed scales go
// through OnScaleEdited as if they had been typed.
void CPrintDlg::OnScaleChosen(int index) {
    m_nScaleIndex = index;
    CPageNode* page = m_pDoc ? m_pDoc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    if (!data) return;
    if (index == 0) {
        // Fitted to the printer, without touching "Printer"/"Default Scale".
        if (CLayer* extents = page->GetPrinterExtentsLayer()) {
            if (CEntity* area = page->GetPrintAreaEntity()) {
                // The present print area is taken off the page, first from the view data and then
                // from its layer, before UpdatePrintArea is asked for the fitted one.
                data->ForgetEntity(area);
                extents->RemoveEntity(area);
            }
        }
        // -1.0 asks for the fit, the same value GetRunScale returns for it. The scale that results
        // is read back below.
        data->UpdatePrintArea(false, -1.0);
        // The entry now shows the scale found, with six decimals: 0.42 reads "0.420000 ( Fit Page
        // to Printer )".
        m_pScale->setItemText(0,
                              QString::asprintf("%lf", data->GetPrintScale()) + " ( Fit Page to Printer )");
        m_pScale->setCurrentIndex(0);
    } else {
        m_pScale->setEditText(index == 1 ? "1.0" : "0.5");
        OnScaleEdited();
        // OnScaleEdited has set the index to -1 for a typed scale, so it is set again here. The
        // views and sizes are already refreshed, hence the early return.
        m_nScaleIndex = index;
        return;
    }
    if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    UpdateSizes();
}

// Runs at each keystroke, so half-typed text is normal. atof takes the leading number, 0.5 from
// "0.5 ( Half Scale - 50% )", and gives 0 for empty text or words. Values that are not positive
// and finite are not applied, and the page keeps its last good scale.
void CPrintDlg::OnScaleEdited() {
    m_nScaleIndex = -1;
    const double value = std::atof(m_pScale->currentText().toUtf8().constData());
    CPageNode* page = m_pDoc ? m_pDoc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    if (data && value > 0 && std::isfinite(value)) {
        m_dTypedScale = value;
        data->SetPrintScale(value);
        data->UpdatePrintArea(false, value);
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    }
    UpdateSizes();
}

// 0 means no common scale, -1 means fit to the printer, and a positive number is the scale for all
// pages. m_bApplyToAll is set in OnOK, so the answer counts once the dialog has been accepted.
double CPrintDlg::GetRunScale() const {
    if (!m_bApplyToAll) return 0.0;
    if (m_nScaleIndex == 0) return -1.0;
    return std::atof(m_pScale->currentText().toUtf8().constData());
}

// Fills m_geometry with the paper, image and extents in widget pixels. It is emptied first, so
// after a false return no rectangles of an earlier layout remain.
bool CPrintDlg::LayOutPreview(QSize size) {
    m_geometry = CPrintPreviewGeometry();
    CPageNode* page = m_pDoc ? m_pDoc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    if (!data || !m_pDoc->IsCurrentPageShown()) return false;
    data->UpdatePrintArea(true);
    CEntity* area = page->GetPrintAreaEntity();
    CPointListBlock* clip = AreaBlock(area, 1);
    CPointListBlock* paper = AreaBlock(area, 2);
    if (!clip || !paper) return false;
    // A page without a scale of its own counts as full scale, which also keeps the margin
    // divisions below from dividing by zero.
    const double ps = data->GetPrintScale() > 0 ? data->GetPrintScale() : 1.0;
    const QRectF extents = Bounds(*paper);
    CVector3 a, b;
    if (!data->ImageToPage(0, 0, a) || !data->ImageToPage(data->GetImageWidth(), data->GetImageHeight(), b))
        return false;
    // The two opposite corners may come out in either order on the page; normalizing makes width
    // and height positive.
    const QRectF image = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
    // The paper: the printable part widened by the printer's unprintable margins, in page units.
    QRectF paperRect = extents;
    if (IPrintHost* host = GetPrintHost()) {
        QString why;
        if (auto device = host->OpenPrintDevice(why)) {
            const QSizeF inches = device->PaperInches();
            const QRectF printable = device->PrintableRect();
            // Half of what the printable part leaves of the paper, in inches, divided by the
            // scale. For 8.5 inches of paper and 2400 pixels at 300 dpi it is (8.5 - 8) / 2 =
            // 0.25, at half scale 0.5 page units. Both sides are taken to have equal margins.
            const double mx = (inches.width() - printable.width() / device->DpiX()) / 2 / ps;
            const double my = (inches.height() - printable.height() / device->DpiY()) / 2 / ps;
            paperRect = extents.adjusted(-mx, -my, mx, my);
        }
    }
    // The image may be larger than the paper or lie partly beside it, so the box to be shown has
    // to hold both.
    const QRectF box = paperRect.united(image);
    // Leaves 23 pixels at the left and top and 1 at the right and bottom: a widget of 220 x 200
    // gives 196 x 176.
    const QRectF draw(23, 23, size.width() - 24, size.height() - 24);
    if (box.width() <= 0 || box.height() <= 0 || draw.width() <= 1 || draw.height() <= 1) return false;
    // One factor for both directions keeps the proportions, and the smaller one makes everything
    // fit. A box of 8.5 x 11 in 196 x 176 gives min(195 / 8.5, 175 / 11), about 15.9, so the
    // height decides and the spare width is split evenly by ox. The pixel taken off leaves room
    // for the outline.
    const double k = std::min((draw.width() - 1) / box.width(), (draw.height() - 1) / box.height());
    const double ox = draw.left() + (draw.width() - box.width() * k) / 2;
    const double oy = draw.top() + (draw.height() - box.height() * k) / 2;
    // Page y grows upwards, the preview's downwards.
    auto map = [&](const QRectF& r) {
        // bottom() is the highest y here, so a rectangle reaching the top of the box on the page
        // lands at oy, the upper edge of the drawing.
        return QRectF(ox + (r.left() - box.left()) * k, oy + (box.bottom() - r.bottom()) * k, r.width() * k,
                      r.height() * k);
    };
    m_geometry.paper = map(paperRect);
    m_geometry.image = map(image);
    m_geometry.extents = map(extents);
    return true;
}

void CPrintDlg::UpdateSizes() {
    CPageNode* page = m_pDoc ? m_pDoc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    // Without a page or a resolution the fields keep their text, but the preview is repainted all
    // the same.
    if (data && page->GetImageResolution() > 0) {
        const double ps = data->GetPrintScale() > 0 ? data->GetPrintScale() : 1.0;
        double w = 0, h = 0;
        if (m_nPreviewMode == 0) {
            // Pixels over resolution give inches, times the scale: 3400 pixels at 400 per inch are
            // 8.5 inches, at half scale 4.25.
            w = data->GetImageWidth() / page->GetImageResolution() * ps;
            h = data->GetImageHeight() / page->GetImageResolution() * ps;
        } else if (IPrintHost* host = GetPrintHost()) {
            QString why;
            if (auto device = host->OpenPrintDevice(why)) {
                const QSizeF inches = device->PaperInches();
                w = m_nPreviewMode == 1 ? inches.width() : device->PrintableRect().width() / device->DpiX();
                h = m_nPreviewMode == 1 ? inches.height() : device->PrintableRect().height() / device->DpiY();
            }
        }
        SetDlgItemText(kWidth, CString(QString::asprintf("%g", w).toStdString()));
        SetDlgItemText(kHeight, CString(QString::asprintf("%g", h).toStdString()));
    }
    if (QWidget* p = GetDlgItem(kPreview)) p->update();
}

// The page list is checked before any member is changed, and just when Pages is chosen, so
// leftover text does not block another range.
void CPrintDlg::OnOK() {
    const std::string text = GetDlgItemText(kPageList).str();
    if (IsDlgButtonChecked(kPages)) {
        const int bad = FindBadPageListCharacter(text);
        if (bad >= 0) {
            CUiService::Instance().MessageBox(kBadListText, MB_OK | MB_ICONEXCLAMATION,
                                              "You have made an in valid entry");
            auto* edit = GetDlgItemAs<QLineEdit>(kPageList);
            // Selects from the first bad character to the end, so typing replaces it. If the x in
            // "1, 3x, 7" is reported, that is position 4 and 4 characters. The return keeps the
            // dialog open.
            edit->setSelection(bad, int(text.size()) - bad);
            edit->setFocus();
            return;
        }
    }
    // Emptied first, so a list from an earlier call does not stay behind when another range is
    // chosen.
    m_pageList.clear();
    if (IsDlgButtonChecked(kPages)) {
        m_range = kRangePages;
        m_pageList = ParsePageList(text, m_nPageCount);
    } else if (IsDlgButtonChecked(kCurrent)) {
        m_range = kRangeCurrent;
    } else if (IsDlgButtonChecked(kBookmarked)) {
        m_range = kRangeBookmarked;
    } else if (IsDlgButtonChecked(kSelected)) {
        m_range = kRangeSelected;
    } else {
        m_range = kRangeAll;
    }
    m_nCopies = std::max(1, GetDlgItemInt(kCopies));
    m_bCollate = IsDlgButtonChecked(kCollate) != 0;
    m_bReverse = IsDlgButtonChecked(kReverse) != 0;
    m_bApplyToAll = IsDlgButtonChecked(kApplyToAll) != 0;
    WriteProfileInt("Printing", "Print Hotspots", IsDlgButtonChecked(kPrintHotspots) ? 1 : 0);
    // Comes last: the members must hold the choices by the time the dialog closes.
    CDialog::OnOK();
}

void CPrintDlg::OnCancel() {
    // What the scale box changed on the page goes back: Cancel prints nothing and changes nothing.
    CPageNode* page = m_pDoc ? m_pDoc->GetCurrentPage() : nullptr;
    if (CPageViewData* data = AppData(page)) {
        data->SetPrintScale(m_dSavedScale);
        CEntity* area = page->GetPrintAreaEntity();
        // The area is fetched from the page again, because fitting may have replaced the entity
        // since the dialog opened. Blocks are matched by number: the first saved list goes to
        // block 1, the second to block 2.
        for (int n = 1; n <= 2 && area && size_t(n) <= m_savedArea.size(); ++n)
            if (CPointListBlock* b = AreaBlock(area, n)) {
                const std::vector<double>& saved = m_savedArea[size_t(n - 1)];
                // The count is set before the points, as the block may have another number of them
                // by now; 12 saved numbers make 4 points.
                b->SetPointCount(int(saved.size() / 3));
                for (size_t i = 0; i + 2 < saved.size(); i += 3)
                    b->SetPoint(int(i / 3), saved[i], saved[i + 1], saved[i + 2]);
            }
        // The banner is laid out once scale and area are back, and the views are refreshed after
        // that.
        data->LayOutBanner();
        if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
    }
    CDialog::OnCancel();
}
