/*
 * Lets the user spread one page over several sheets and shows the cut lines in a preview. Changes
 * of scale or orientation go into m_page, and Recompute derives the grid from it; the row, column
 * and alignment controls change m_grid directly. Both paths end in ShowGrid, which refreshes the
 * boxes and the preview. On OK the same grid supplies the tiles to the printTiles callback.
 * m_bFilling marks changes made by the program, so that handlers do not take them for user input.
 */
#include "printing/TiledPrintingDlg.h"

#include <QButtonGroup>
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

namespace {

class CTilePreview : public QWidget {
public:
    // The grid is held by reference, so a repaint is enough to show the dialog's latest changes;
    // the grid must outlive any painting.
    explicit CTilePreview(const CTileGrid& grid) : m_grid(grid) { setMinimumSize(240, 200); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(159, 159, 159));
        // Written as a negated test so that NaN is refused too, before the divisions below.
        if (!(m_grid.imageWidth > 0) || !(m_grid.imageHeight > 0)) return;
        // The smaller ratio keeps the whole page visible and its proportions intact. One pixel is
        // held back because an outline drawn at the full width would lose its right and bottom
        // edges.
        const double k = std::min((width() - 1) / m_grid.imageWidth, (height() - 1) / m_grid.imageHeight);
        const double ox = (width() - m_grid.imageWidth * k) / 2, oy = (height() - m_grid.imageHeight * k) / 2;
        const QRectF image(ox, oy, m_grid.imageWidth * k, m_grid.imageHeight * k);
        p.fillRect(image, Qt::white);
        p.fillRect(image, QBrush(QColor(191, 191, 191), Qt::BDiagPattern));
        p.setPen(Qt::black);
        p.drawRect(image);
        p.setPen(QPen(QColor(0, 0, 255), 1));
        // Tiles are in page units, so they get the same factor and origin as the page and may
        // reach beyond its outline.
        for (const QRectF& t : m_grid.Tiles())
            p.drawRect(QRectF(ox + t.left() * k, oy + t.top() * k, t.width() * k, t.height() * k));
    }

private:
    const CTileGrid& m_grid;
};

}  // namespace

CTiledPrintingDlg::CTiledPrintingDlg(const CTilePage& page, QWidget* parent)
    : CDialog(IDD, parent), m_page(page) {
    setWindowTitle("Tiled Printing");
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* scale = new QGroupBox("Print Scale");
    auto* sl = new QVBoxLayout(scale);
    m_pScale = new QComboBox;
    m_pScale->setEditable(true);
    m_pScale->addItems({"Fit Page to Printer", "Full Scale ( 100% )", "Half Scale ( 50% )"});
    sl->addWidget(RegisterControl(kScale, m_pScale));
    left->addWidget(scale);
    // Qt sends activated only for a user's choice, so filling the list above does not start this
    // handler.
    connect(m_pScale, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (i == 0) {
            // The page fitted to one sheet.
            const QSizeF paper = m_page.orientation == 2
                                     ? QSizeF(m_page.printableHeight, m_page.printableWidth)
                                     : QSizeF(m_page.printableWidth, m_page.printableHeight);
            const double w = m_page.width / m_page.unitsPerInch, h = m_page.height / m_page.unitsPerInch;
            // The tighter side decides: a page of 16 by 10 inches on a printable 8 by 10 gives
            // ratios 0.5 and 1, so the scale is 0.5.
            if (w > 0 && h > 0) m_page.printScale = std::min(paper.width() / w, paper.height() / h);
        } else {
            m_page.printScale = i == 1 ? 1.0 : 0.5;
        }
        m_bFilling = true;
        // The chosen entry's words are replaced by the number, which OnScaleText can parse if the
        // user goes on editing it.
        m_pScale->setEditText(QString::asprintf("%lf", m_page.printScale));
        m_bFilling = false;
        Recompute(true);
    });
    connect(m_pScale->lineEdit(), &QLineEdit::textEdited, this, [this] { OnScaleText(); });

    auto* orientation = new QGroupBox("Orientation");
    auto* ol = new QVBoxLayout(orientation);
    auto* group = new QButtonGroup(this);
    auto* portrait = new QRadioButton("Portait");
    auto* landscape = new QRadioButton("Landscape");
    // The group ids double as orientation values: 1 is portrait, 2 is landscape.
    group->addButton(portrait, 1);
    group->addButton(landscape, 2);
    ol->addWidget(RegisterControl(kPortrait, portrait));
    ol->addWidget(RegisterControl(kLandscape, landscape));
    left->addWidget(orientation);
    connect(group, &QButtonGroup::idClicked, this, [this](int o) {
        if (m_page.orientation == o) return;
        // When the callback is set, its answer is stored rather than the clicked id, and the grid
        // follows that answer.
        m_page.orientation = setOrientation ? setOrientation(o) : o;
        Recompute(true);
    });

    auto* grid = new QGridLayout;
    auto* rows = new QSpinBox;
    rows->setRange(-1000, 1000);
    auto* columns = new QSpinBox;
    columns->setRange(-1000, 1000);
    rows->setAccessibleName("Rows");
    columns->setAccessibleName("Columns");
    grid->addWidget(new QLabel("Rows"), 0, 0);
    grid->addWidget(RegisterControl(kRows, rows), 0, 1);
    grid->addWidget(new QLabel("Columns"), 1, 0);
    grid->addWidget(RegisterControl(kColumns, columns), 1, 1);
    left->addLayout(grid);
    // valueChanged also fires when ShowGrid writes the box, hence the guard; otherwise a refresh
    // would come back as an edit.
    connect(rows, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (m_bFilling) return;
        m_grid.SetRows(v);
        ShowGrid();
    });
    connect(columns, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (m_bFilling) return;
        m_grid.SetColumns(v);
        ShowGrid();
    });

    auto* align = new QGridLayout;
    const struct {
        int id;
        const char* text;
        int row, column;
    } buttons[] = {{kUp, "Up", 0, 1},
                   {kLeft, "Left", 1, 0},
                   {kHorzCenter, "Horz Center", 1, 1},
                   {kRight, "Right", 1, 2},
                   {kVertCenter, "Vert Center", 2, 1},
                   {kDown, "Down", 3, 1}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text);
        align->addWidget(RegisterControl(b.id, button), b.row, b.column);
        // The lambda needs its own copy of the id, since the loop variable and the local table are
        // gone by the time of a click.
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            // One preview pixel's worth of the page per click.
            QWidget* preview = GetDlgItem(kPreview);
            // This repeats the preview's own scale, so a step matches what is on screen. With k
            // 0.25 and print scale 0.5, the step is 2.
            const double k = preview && m_grid.imageWidth > 0
                                 ? std::min((preview->width() - 1) / m_grid.imageWidth,
                                            (preview->height() - 1) / m_grid.imageHeight)
                                 : 1.0;
            const double step = k > 0 ? m_page.printScale / k : 0;
            if (id == kLeft) m_grid.offsetX -= step;
            if (id == kRight) m_grid.offsetX += step;
            if (id == kUp) m_grid.offsetY += step;
            if (id == kDown) m_grid.offsetY -= step;
            if (id == kHorzCenter) m_grid.CentreHorizontally();
            if (id == kVertCenter) m_grid.CentreVertically();
            ShowGrid();
        });
    }
    left->addLayout(align);
    top->addLayout(left);
    // The preview gets the stretch factor, so extra window width goes to it and not to the
    // controls.
    top->addWidget(RegisterControl(kPreview, new CTilePreview(m_grid)), 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* print = new QPushButton("Print");
    print->setDefault(true);
    row->addWidget(AddButton(IDOK, print));
    row->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel")));
    outer->addLayout(row);
}

// Each start uses full scale, replacing any print scale that came with the page, while the page's
// orientation is kept.
bool CTiledPrintingDlg::OnInitDialog() {
    m_page.printScale = 1.0;
    m_bFilling = true;
    m_pScale->setEditText("1.0");
    CheckDlgButton(m_page.orientation == 2 ? kLandscape : kPortrait, 1);
    m_bFilling = false;
    Recompute(true);
    return true;
}

// Runs on each keystroke. atof reads the leading number and gives 0 for other text, so an empty or
// half-typed entry is ignored.
void CTiledPrintingDlg::OnScaleText() {
    if (m_bFilling) return;
    const double value = std::atof(m_pScale->currentText().toUtf8().constData());
    // Not a positive number: the grid stays as it was.
    if (!(value > 0) || !std::isfinite(value)) return;
    m_page.printScale = value;
    Recompute(true);
}

// Rebuilds the whole grid from m_page. Rows and columns typed by the user are replaced by the
// needed counts, and the offsets are cleared on request. The print scale divides here, so it must
// be above 0.
void CTiledPrintingDlg::Recompute(bool resetOffsets) {
    const QSizeF paper = m_page.orientation == 2 ? QSizeF(m_page.printableHeight, m_page.printableWidth)
                                                 : QSizeF(m_page.printableWidth, m_page.printableHeight);
    m_grid.imageWidth = m_page.width;
    m_grid.imageHeight = m_page.height;
    // The tile is the area of the page that one sheet covers, in page units: 8 inches at 100 units
    // per inch and scale 0.5 cover 1600 units.
    m_grid.tileWidth = paper.width() * m_page.unitsPerInch / m_page.printScale;
    m_grid.tileHeight = paper.height() * m_page.unitsPerInch / m_page.printScale;
    if (resetOffsets) m_grid.offsetX = m_grid.offsetY = 0;
    m_grid.rows = m_grid.NeededRows();
    m_grid.columns = m_grid.NeededColumns();
    ShowGrid();
}

// Writes the grid's own numbers back, so the boxes show what SetRows and SetColumns made of an
// entry.
void CTiledPrintingDlg::ShowGrid() {
    m_bFilling = true;
    SetDlgItemInt(kRows, m_grid.rows);
    SetDlgItemInt(kColumns, m_grid.columns);
    m_bFilling = false;
    if (QWidget* p = GetDlgItem(kPreview)) p->update();
}

void CTiledPrintingDlg::OnOK() {
    // The boxes as the user left them.
    m_grid.SetRows(GetDlgItemInt(kRows));
    m_grid.SetColumns(GetDlgItemInt(kColumns));
    // The callback runs before the base handler closes the dialog, and gets the scale and
    // orientation the tiles were computed with.
    if (printTiles) printTiles(m_grid.Tiles(), m_page.printScale, m_page.orientation);
    CDialog::OnOK();
}
