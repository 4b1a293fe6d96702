/*
 * Builds a message row by row that explains bookmarking and ordering pages, with small pictures
 * set into the sentences. The free functions paint the menu and check box pictures at run time
 * from the dialog's own font, palette and style, so they match the rest of the window; the page
 * icons come from CTreeViewPages. OnInitDialog creates all controls first and then calls
 * UpdateData(false), which puts the member's value into the check box; UpdateData(true) takes it
 * back.
 */
#include "pages/OrderPagesInfoDlg.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "pages/TreeViewPages.h"

namespace {

// Pictures of the things the text points at, drawn from this program's own menus and tree icons.
QPixmap MenuItemPicture(const QWidget* owner, const QString& menu, const QString& item) {
    // Two rows of equal height: the menu's name above, the item below on the highlight colour,
    // like an open menu with that item selected. A font 16 pixels high gives rows of 22 and a
    // picture of 44.
    const QFontMetrics fm(owner->font());
    const int height = fm.height() + 6;
    // The wider text sets the width; the extra 24 pixels cover the item's indent of 12 and leave
    // 12 free at its right.
    const int width = std::max(fm.horizontalAdvance(menu), fm.horizontalAdvance(item)) + 24;
    QPixmap picture(width, 2 * height);
    picture.fill(owner->palette().color(QPalette::Window));
    QPainter p(&picture);
    p.setFont(owner->font());
    p.setPen(owner->palette().color(QPalette::WindowText));
    p.drawText(QRect(6, 0, width, height), Qt::AlignVCenter, menu);
    p.fillRect(QRect(0, height, width, height), owner->palette().color(QPalette::Highlight));
    p.setPen(owner->palette().color(QPalette::HighlightedText));
    p.drawText(QRect(12, height, width, height), Qt::AlignVCenter, item);
    return picture;
}

QPixmap CheckBoxPicture(const QWidget* owner) {
    QStyleOptionButton option;
    // initFrom also sets rect and state from the whole widget, so both are replaced after it; the
    // other way round the indicator would get the dialog's size and state.
    option.initFrom(owner);
    const int side = owner->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, owner);
    option.rect = QRect(0, 0, side, side);
    option.state = QStyle::State_On | QStyle::State_Enabled;
    QPixmap picture(side, side);
    picture.fill(owner->palette().color(QPalette::Window));
    QPainter p(&picture);
    owner->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, owner);
    return picture;
}

QLabel* Picture(QWidget* parent, const QPixmap& pixmap) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

}  // namespace

COrderPagesInfoDlg::COrderPagesInfoDlg(QWidget* parent) : CDialog(IDD, parent) {}

bool COrderPagesInfoDlg::OnInitDialog() {
    setWindowTitle("Order Pages Information");
    auto* layout = new QVBoxLayout(this);
    auto text = [this](const char* line) { return new QLabel(line, this); };
    layout->addWidget(text("This document contains low resolution preview images."));
    layout->addWidget(text("You can use Zembrix to locate the pages that are of  interest to you."));
    layout->addWidget(text("As you identify each page you would like to have in high resolution"));
    // A sentence with a picture in it is a row of its own; the stretch at its end keeps the pieces
    // together at the left.
    auto* add = new QHBoxLayout;
    add->addWidget(text("you should bookmark it by selecting"));
    add->addWidget(Picture(this, MenuItemPicture(this, "File", "Add Current Page to Shopping Cart")));
    add->addStretch();
    layout->addLayout(add);
    auto* toggle = new QHBoxLayout;
    toggle->addWidget(text("Another way to toggle the bookmark "));
    toggle->addWidget(text("is to click on the checkbox"));
    toggle->addWidget(Picture(this, CheckBoxPicture(this)));
    toggle->addStretch();
    layout->addLayout(toggle);
    auto* icons = new QHBoxLayout;
    icons->addWidget(text("to the left of the page icon in the Document explorer."));
    // A page before and after it was bookmarked.
    icons->addWidget(Picture(this, CTreeViewPages::IconPixmap(0)));
    icons->addWidget(Picture(this, CTreeViewPages::IconPixmap(1)));
    icons->addStretch();
    layout->addLayout(icons);
    layout->addWidget(text("When you have bookmarked all of the pages you want to order"));
    auto* order = new QHBoxLayout;
    order->addWidget(text("in high resolution, select"));
    order->addWidget(Picture(this, MenuItemPicture(this, "File", "Order Bookmarked Pages")));
    order->addStretch();
    layout->addLayout(order);

    auto* bottom = new QHBoxLayout;
    // Registered under the id that UpdateData uses, so this has to come before the
    // UpdateData(false) below.
    bottom->addWidget(RegisterControl(kDontShowAgain, new QCheckBox("Don't show this message again.", this)));
    bottom->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    bottom->addWidget(AddButton(IDOK, ok));
    layout->addLayout(bottom);
    UpdateData(false);
    return true;
}

// Nothing is validated, so both directions succeed. The member starts at 0: the box is unchecked
// unless the caller sets the member before the dialog is initialized.
bool COrderPagesInfoDlg::UpdateData(bool save) {
    if (save)
        m_bDontShowAgain = IsDlgButtonChecked(kDontShowAgain) == BST_CHECKED;
    else
        CheckDlgButton(kDontShowAgain, m_bDontShowAgain ? BST_CHECKED : BST_UNCHECKED);
    return true;
}
