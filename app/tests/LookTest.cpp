// What the user sees of the program's own pictures and texts: drawn command icons, the splash with the
// program's name and version, and an options sheet whose tabs show their whole captions.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "app/tests/AppTestSupport.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/SplashDlg.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"

namespace {

// The drawings are light (white, or the highlighter's yellow) on a dark tile.
bool IsWhite(QRgb c) {
    return qAlpha(c) > 160 && qGray(c) > 170;
}

int CountWhite(const QImage& image, const QRect& within) {
    int n = 0;
    const QRect r = within.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += IsWhite(image.pixel(x, y));
    return n;
}

}  // namespace

TEST(Look, EveryToolbarCommandHasADrawnIconAndItsButtonShowsIt) {
    Program p;
    p.Open();
    std::set<UINT> seen;
    for (CControlBar* bar : p.frame->ControlBars()) {
        auto* toolbar = dynamic_cast<CToolBar*>(bar);
        if (!toolbar) continue;
        for (int i = 0; i < toolbar->GetCount(); ++i) {
            const UINT id = toolbar->GetItemID(i);
            if (id == ID_SEPARATOR || !seen.insert(id).second) continue;
            // A drawing, not a lettered tile.
            QFile svg(QString(":/zembrix/icons/%1.svg").arg(id));
            ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << id;
            const QByteArray text = svg.readAll();
            EXPECT_FALSE(text.contains("<text")) << id;
            const QImage drawn = CResourceTable::Instance().GetCommandIcon(id).pixmap(16, 16).toImage();
            ASSERT_FALSE(drawn.isNull()) << id;
            EXPECT_GE(CountWhite(drawn, drawn.rect()), 6) << id;  // the white drawing on its tile
        }
    }
    EXPECT_GT(seen.size(), 80u);

    // The button on screen shows that picture, not a text.
    p.frame->UpdateBarsOfDocument(nullptr);
    p.frame->show();
    QCoreApplication::processEvents();
    auto* open = p.frame->StartBar().GetToolBar()->findChild<QToolButton*>("btn57601");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible());
    EXPECT_EQ(open->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const QImage shot = open->grab().toImage();
    const QImage icon = CResourceTable::Instance().GetCommandIcon(ID_FILE_OPEN).pixmap(16, 16).toImage();
    int tile = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            tile += QColor(shot.pixel(x, y)).rgb() == qRgb(0x3b, 0x6e, 0xa5);
    EXPECT_GT(tile, 60);  // the file family's tile
    EXPECT_EQ(CountWhite(shot, shot.rect()) >= CountWhite(icon, icon.rect()) / 2, true);
}

TEST(Look, TheSplashShowsTheProgramsNameAndVersionAndAClickClosesIt) {
    CSplashDlg splash(5000);
    splash.show();
    QCoreApplication::processEvents();
    ASSERT_NE(splash.NameLabel(), nullptr);
    ASSERT_NE(splash.VersionLabel(), nullptr);
    EXPECT_EQ(splash.NameLabel()->text(), "Zembrix");
    EXPECT_EQ(splash.VersionLabel()->text(), "Version 6.02");
    const QImage shot = splash.grab().toImage();
    for (QLabel* label : {splash.NameLabel(), splash.VersionLabel()}) {
        EXPECT_TRUE(shot.rect().contains(label->geometry())) << label->text().toStdString();
        // The letters are drawn in white over the dark picture.
        EXPECT_GT(CountWhite(shot, label->geometry()), label->height()) << label->text().toStdString();
    }
    EXPECT_FALSE(splash.NameLabel()->geometry().intersects(splash.VersionLabel()->geometry()));
    // The picture is there behind them: not one flat colour.
    std::set<QRgb> colours;
    for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, 60));
    EXPECT_GT(colours.size(), 2u);

    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(splash.result(), QDialog::Accepted);
    EXPECT_FALSE(splash.isVisible());
}

TEST(Look, TheOptionsSheetShowsEveryTabsWholeCaption) {
    Program p;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    int sheets = 0;
    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& d) {
        auto& sheet = static_cast<CPropertySheet&>(d);
        ++sheets;
        sheet.show();
        QCoreApplication::processEvents();
        EXPECT_LE(sheet.width(), 800);  // fits a small screen
        std::vector<QRect> placed;
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            QAbstractButton* tab = sheet.GetTab(i);
            const QString caption = QString::fromUtf8(sheet.GetPage(i)->GetCaption().c_str());
            EXPECT_EQ(tab->text(), caption);
            EXPECT_TRUE(tab->isVisible()) << caption.toStdString();
            // Wide enough for its text, and inside the sheet.
            EXPECT_GE(tab->width(), tab->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
            EXPECT_GE(tab->width(), tab->sizeHint().width()) << caption.toStdString();
            const QRect r(tab->mapTo(&sheet, QPoint(0, 0)), tab->size());
            EXPECT_TRUE(sheet.rect().contains(r)) << caption.toStdString();
            for (const QRect& other : placed) EXPECT_FALSE(other.intersects(r)) << caption.toStdString();
            placed.push_back(r);
        }
        // A click on a tab of another row brings its page to the front.
        QAbstractButton* last = sheet.GetTab(sheet.GetPageCount() - 1);
        QTest::mouseClick(last, Qt::LeftButton);
        EXPECT_EQ(sheet.GetActiveIndex(), sheet.GetPageCount() - 1);
        EXPECT_TRUE(last->isChecked());
        EXPECT_FALSE(sheet.GetTab(0)->isChecked());
        return IDCANCEL;
    });
    p.Open();
    p.frame->ShowOptionsSheet(0, false, 0);  // the general pages: the most tabs
    p.frame->ShowOptionsSheet(6, true, 0);   // the tool pages
    EXPECT_EQ(sheets, 2);
}
