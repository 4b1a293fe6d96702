/*
 * Shows how the current page lies on the printer's paper and lets the user type the four margins.
 * CPrintMargins::Read turns the print area entity's two point lists into rectangles in print
 * units, SetMargin moves one clip edge in memory, and WriteClip stores the clip rectangle back in
 * the page. The dialog shares one CPrintMargins with its preview widget, which draws it only while
 * the last Read succeeded. A typed margin runs through Read, SetMargin, WriteClip and then
 * Refresh, which reads the page again and refills the boxes.
 */
#include "view/SetPrintMarginsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "view/TW2View1.h"

namespace {

// A missing area and a block that is not a point list both give null, so callers test one pointer.
// In Read and WriteClip, n = 1 is the clip region and n = 2 the maximum print area.
CPointListBlock* AreaBlock(CEntity* area, int n) {
    return area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, n)) : nullptr;
}

// Gives six decimals, so 0.5 becomes "0.500000". A text longer than the buffer is cut by snprintf,
// not overrun.
std::string Fixed(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", v);
    return text;
}

// The preview (control 1379): paper, image, maximum print area and clip region, y growing upwards.
class CMarginsPreview : public QWidget {
public:
    CMarginsPreview(CSetPrintMarginsDlg* dlg, CTW2View1* view, QWidget* parent)
        : QWidget(parent), m_dlg(dlg), m_view(view) {
        setMinimumSize(240, 240);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, QColor(159, 159, 159));
        if (!m_dlg->HasPrintArea()) return;
        const CPrintMargins& m = m_dlg->Margins();
        const std::array<double, 4> paper = m.Paper();
        // The image's extent in print units.
        double ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
        bool image = false;
        if (CPageNode* page =
                m_view && m_view->GetDocument() ? m_view->GetDocument()->GetCurrentPage() : nullptr)
            if (CPageViewData* data = AppData(page); data && data->GetImageWidth() > 0) {
                // The two opposite image corners go through the window to the page, so the view's
                // own mapping decides where they land. On a turned page they may arrive swapped,
                // hence the min and max; multiplying by P gives the print units the other
                // rectangles use.
                const PLIX_POINT a = m_view->ImageToWindow({0, 0});
                const PLIX_POINT b = m_view->ImageToWindow({static_cast<int32_t>(data->GetImageWidth()),
                                                            static_cast<int32_t>(data->GetImageHeight())});
                const CVector3 pa = m_view->WindowToPage(a.x, a.y), pb = m_view->WindowToPage(b.x, b.y);
                ix0 = std::min(pa.x, pb.x) * m.P;
                ix1 = std::max(pa.x, pb.x) * m.P;
                iy0 = std::min(pa.y, pb.y) * m.P;
                iy1 = std::max(pa.y, pb.y) * m.P;
                image = true;
            }
        double bx0 = paper[0], by0 = paper[1], bx1 = paper[2], by1 = paper[3];
        if (image) {
            bx0 = std::min(bx0, ix0);
            by0 = std::min(by0, iy0);
            bx1 = std::max(bx1, ix1);
            by1 = std::max(by1, iy1);
        }
        // An empty box would divide by zero in the scale below.
        if (bx1 <= bx0 || by1 <= by0) return;
        // The smaller scale is used so both axes fit. With a 241 by 241 preview and a box of 8.5
        // by 11, sx is about 28.2 and sy about 21.8, so 21.8 wins and the 8.5 axis is later
        // widened to 11.
        const double sx = (r.width() - 1) / (bx1 - bx0), sy = (r.height() - 1) / (by1 - by0);
        const double scale = std::min(sx, sy);
        // Widen the box on the other axis about its centre so that it fills the preview.
        const double cx = (bx0 + bx1) / 2, cy = (by0 + by1) / 2;
        // Only the low edges are recomputed, because the mapping below needs just an origin and a
        // scale.
        bx0 = cx - (r.width() - 1) / scale / 2;
        by0 = cy - (r.height() - 1) / scale / 2;
        auto at = [&](double x, double y) {
            return QPointF(r.left() + (x - bx0) * scale, r.bottom() - (y - by0) * scale);
        };
        // Widget y grows downwards, so the high y edge becomes the top of the rectangle.
        auto box = [&](double x0, double y0, double x1, double y1) {
            return QRectF(at(x0, y1), at(x1, y0)).normalized();
        };
        painter.fillRect(box(paper[0], paper[1], paper[2], paper[3]), Qt::white);
        const QColor grey(63, 63, 63);
        if (image) {
            const QRectF extent = box(ix0, iy0, ix1, iy1).intersected(QRectF(r));
            painter.fillRect(extent, QBrush(grey, Qt::BDiagPattern));
            painter.setPen(QPen(grey, 0));
            painter.drawRect(extent);
        }
        QRectF maxArea = box(m.maxArea[0], m.maxArea[1], m.maxArea[2], m.maxArea[3]);
        QRectF clip = box(m.clip[0], m.clip[1], m.clip[2], m.clip[3]);
        // Where the clip edge lies on the maximum print area's, it moves one pixel in: both stay seen.
        if (std::lround(clip.left()) == std::lround(maxArea.left())) clip.setLeft(clip.left() + 1);
        if (std::lround(clip.right()) == std::lround(maxArea.right())) clip.setRight(clip.right() - 1);
        if (std::lround(clip.top()) == std::lround(maxArea.top())) clip.setTop(clip.top() + 1);
        if (std::lround(clip.bottom()) == std::lround(maxArea.bottom())) clip.setBottom(clip.bottom() - 1);
        painter.setPen(QPen(QColor(0, 0, 255), 0));
        painter.drawRect(maxArea);
        painter.setPen(QPen(QColor(255, 0, 0), 0));
        painter.drawRect(clip);
    }

private:
    CSetPrintMarginsDlg* m_dlg;
    CTW2View1* m_view;
};

}  // namespace

// Can fail at two points: before anything is changed, or after area has been replaced while the
// lengths still hold the earlier page. Callers must therefore not use the members after a false
// result.
bool CPrintMargins::Read(CTW2Doc1& doc) {
    CPageNode* page = doc.GetCurrentPage();
    if (!page || !doc.IsCurrentPageShown() || !page->GetPrinterExtentsLayer()) return false;
    area = page->GetPrintAreaEntity();
    CPointListBlock* c = AreaBlock(area, 1);
    CPointListBlock* m = AreaBlock(area, 2);
    // Points 0 and 2 are read as opposite corners, so each list needs at least three points.
    if (!c || !m || c->GetPointCount() < 3 || m->GetPointCount() < 3) return false;
    c->GetRectBounds();
    m->GetRectBounds();
    const CVector3 m0 = m->GetPoint(0), m2 = m->GetPoint(2), c0 = c->GetPoint(0), c2 = c->GetPoint(2);
    CPageViewData* data = AppData(page);
    // P and S fall back to 1 when the page gives no positive value, which keeps the divisions by
    // them here and in WriteClip valid.
    P = data && data->GetPrintScale() > 0 ? data->GetPrintScale() : 1.0;
    S = page->GetScale() > 0 ? page->GetScale() : 1.0;
    // Page units times P are print units, and those divided by S are inches. A page x of 100 with
    // P = 0.5 and S = 10 is 5 inches, and becomes 50 print units when multiplied by S at the end.
    const double inches = P / S;
    maxArea = {m0.x * inches, m0.y * inches, m2.x * inches, m2.y * inches};
    clip = {c0.x * inches, c0.y * inches, c2.x * inches, c2.y * inches};
    const double mw = std::fabs(maxArea[2] - maxArea[0]), mh = std::fabs(maxArea[3] - maxArea[1]);
    // Without a host the paper is taken to be as large as the maximum print area, so both offsets
    // come out as 0.
    paperWidth = mw;
    paperHeight = mh;
    if (IDocumentHost* host = GetDocumentHost()) host->GetPrinterPaperSize(paperWidth, paperHeight, mw, mh);
    char text[160];
    std::snprintf(text, sizeof text, "= Paper (%lg x %lg, %lg x %lg)", paperWidth, paperHeight, mw, mh);
    paperText = text;
    // Half of what the paper exceeds the area goes to each side: 8.5 inches of paper around 8
    // inches of area gives 0.25. This needs the lengths still in inches, so the conversion to
    // print units comes after it.
    offsetX = (paperWidth - mw) * 0.5;
    offsetY = (paperHeight - mh) * 0.5;
    for (double& v : maxArea) v *= S;
    for (double& v : clip) v *= S;
    return true;
}

// With S = 10, an area from 0 to 80 and an offset of 0.25 inch, the paper runs from -2.5 to 82.5.
// It does not depend on the clip region, so several margins can be set in a row against the same
// outline.
std::array<double, 4> CPrintMargins::Paper() const {
    return {maxArea[0] - offsetX * S, maxArea[1] - offsetY * S, maxArea[2] + offsetX * S,
            maxArea[3] + offsetY * S};
}

// The distance has no sign: a clip edge outside the paper shows the same number as one equally far
// inside. The top uses index 3, the high y, because y grows upwards here.
double CPrintMargins::Margin(Side side) const {
    const std::array<double, 4> paper = Paper();
    switch (side) {
        case kLeft:
            return std::fabs(clip[0] - paper[0]) / S;
        case kRight:
            return std::fabs(clip[2] - paper[2]) / S;
        case kTop:
            return std::fabs(clip[3] - paper[3]) / S;
        case kBottom:
            return std::fabs(clip[1] - paper[1]) / S;
    }
    return 0;
}

void CPrintMargins::SetMargin(Side side, double inches) {
    const std::array<double, 4> paper = Paper();
    const double d = std::fabs(inches) * S;
    switch (side) {
        case kLeft:
            clip[0] = paper[0] + d;
            break;
        case kRight:
            clip[2] = paper[2] - d;
            break;
        case kTop:
            clip[3] = paper[3] - d;
            break;
        case kBottom:
            clip[1] = paper[1] + d;
            break;
    }
}

// Uses the area found by the latest Read and divides by P to return to page units. The fifth point
// repeats the first to close the outline, and the low corner goes to point 0 and the high one to
// point 2, where Read looks for them.
void CPrintMargins::WriteClip() {
    CPointListBlock* block = AreaBlock(area, 1);
    if (!block) return;
    const double x0 = clip[0] / P, y0 = clip[1] / P, x1 = clip[2] / P, y1 = clip[3] / P;
    block->SetPointCount(5);
    const double xs[5] = {x0, x0, x1, x1, x0}, ys[5] = {y0, y1, y1, y0, y0};
    for (int i = 0; i < 5; ++i) block->SetPoint(i, xs[i], ys[i], 0);
}

// The dialog deletes itself once closed, so it has to be created with new and must not be used
// after close().
CSetPrintMarginsDlg::CSetPrintMarginsDlg(CTW2Doc1* document, CTW2View1* view)
    : CDialog(IDD, view), m_pDocument(document), m_pView(view) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
}

bool CSetPrintMarginsDlg::OnInitDialog() {
    setWindowTitle("Set Print Margins");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addWidget(RegisterControl(kPreview, new CMarginsPreview(this, m_pView, this)), 1);
    layout->addLayout(left);
    auto* scale = new QComboBox(this);
    scale->setEditable(true);
    scale->addItems({"Fit Page to Printer", "Full Scale ( 100% )", "Half Scale ( 50% )"});
    scale->setEnabled(false);  // the print scale and orientation come with the printing commands
    left->addWidget(new QLabel("Print Scale", this));
    left->addWidget(RegisterControl(kScale, scale));
    auto* form = new QFormLayout;
    for (auto [id, label] :
         {std::pair{kLeft, "Left"}, {kRight, "Right"}, {kTop, "Top"}, {kBottom, "Bottom"}}) {
        auto* edit = new QLineEdit(this);
        form->addRow(label, RegisterControl(id, edit));
        // textChanged also fires for setText, which is why UpdateMarginTexts raises m_bWriting
        // around its writes.
        connect(edit, &QLineEdit::textChanged, this, [this, id = id] { OnChangeMargin(id); });
    }
    left->addLayout(form);
    auto* lock = new QCheckBox("Lock Margins", this);
    RegisterControl(kLockMargins, lock);
    left->addWidget(lock);
    connect(lock, &QCheckBox::clicked, this, [this] { OnLockMargins(); });
    left->addWidget(RegisterControl(kPaperText, new QLabel(this)));
    left->addWidget(new QLabel("= Clip Region (Margins)", this));
    left->addWidget(new QLabel("= Max. Print Area", this));
    left->addWidget(new QLabel("= Image", this));
    left->addWidget(AddButton(IDCANCEL, new QPushButton("Done", this)));
    left->addStretch();

    // The print area is updated before Refresh at the end of this method reads it.
    if (CPageNode* page = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr)
        if (CPageViewData* data = AppData(page)) data->UpdatePrintArea(false);
    CheckDlgButton(kLockMargins, GetProfileInt("Printing", "Lock Margins", 1) ? 1 : 0);
    if (QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr) {
        // The size has to be settled before height() is used. The dialog goes to the left screen
        // edge with its bottom just above the frame's: a frame bottom of 900 and a height of 400
        // give y = 494, and a tall dialog stops at 0.
        adjustSize();
        move(0, std::max(0, frame->geometry().bottom() - 6 - height()));
    }
    Refresh();
    return true;
}

void CSetPrintMarginsDlg::Refresh() {
    // m_bRead decides what follows: when it is false the texts are emptied and the preview shows
    // plain grey.
    m_bRead = m_pDocument && m_margins.Read(*m_pDocument);
    SetDlgItemText(kPaperText, m_bRead ? m_margins.paperText : std::string());
    UpdateMarginTexts();
    if (QWidget* preview = GetDlgItem(kPreview)) preview->update();
}

void CSetPrintMarginsDlg::UpdateMarginTexts() {
    m_bWriting = true;
    const std::pair<int, CPrintMargins::Side> boxes[] = {{kLeft, CPrintMargins::kLeft},
                                                         {kRight, CPrintMargins::kRight},
                                                         {kTop, CPrintMargins::kTop},
                                                         {kBottom, CPrintMargins::kBottom}};
    for (const auto& [id, side] : boxes)
        if (auto* edit = GetDlgItemAs<QLineEdit>(id)) {
            // Rewriting the focused box would turn a typed "0.5" into "0.500000" under the cursor.
            if (edit->hasFocus()) continue;  // the user's typing stays as typed
            edit->setText(m_bRead ? QString::fromStdString(Fixed(m_margins.Margin(side))) : QString());
        }
    m_bWriting = false;
}

namespace {
CPrintMargins::Side SideOf(int id) {
    switch (id) {
        case CSetPrintMarginsDlg::kRight:
            return CPrintMargins::kRight;
        case CSetPrintMarginsDlg::kTop:
            return CPrintMargins::kTop;
        case CSetPrintMarginsDlg::kBottom:
            return CPrintMargins::kBottom;
        default:
            return CPrintMargins::kLeft;
    }
}
}  // namespace

void CSetPrintMarginsDlg::OnChangeMargin(int id) {
    // Texts written by UpdateMarginTexts end here; otherwise Refresh would start another change
    // from its own output.
    if (m_bWriting || !m_pDocument) return;
    const std::string text = GetDlgItemText(id).str();
    char* end = nullptr;
    const double a = std::strtod(text.c_str(), &end);
    // Zero counts only when the text is exactly "0", since "0." may be the start of "0.25". Typing
    // 0.25 sets 0, then 0.2, then 0.25; empty text and negative numbers change nothing.
    if (!(a > 0 || text == "0")) return;  // not a length yet
    // The page is read afresh so that the other three edges are written back as they are now.
    if (!m_margins.Read(*m_pDocument)) return;
    m_margins.SetMargin(SideOf(id), a);
    m_margins.WriteClip();
    m_pDocument->MarkModified(true);
    if (m_pView) m_pView->update();
    Refresh();
}

void CSetPrintMarginsDlg::OnLockMargins() {
    const int locked = IsDlgButtonChecked(kLockMargins);
    // The choice is kept in the profile even without a document or print area. Unlocking stops
    // after this; locking goes on to apply the four box texts to the page.
    WriteProfileInt("Printing", "Lock Margins", locked);
    if (!locked || !m_pDocument || !m_margins.Read(*m_pDocument)) return;
    // Read has just overwritten the clip array, so the box texts are applied after it. Text that
    // is not a number counts as 0.
    for (int id : {kLeft, kRight, kTop, kBottom})
        m_margins.SetMargin(SideOf(id), std::atof(GetDlgItemText(id).c_str()));
    m_margins.WriteClip();
    m_pDocument->MarkModified(true);
    if (m_pView) m_pView->update();
    Refresh();
}

void CSetPrintMarginsDlg::OnCancel() {
    CDialog::OnCancel();
    // Closing is what triggers the deletion asked for in the constructor.
    close();
}
