#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/Dialog.h"
#include "platform/ui/ScreenFit.h"

namespace {

struct FitCase {
    const char* name;
    QRect frame;
    QRect expected;
};

// A 1280 x 800 screen with a 30 px panel along its bottom.
const QRect kArea(0, 0, 1280, 770);

class ScreenFitTable : public ::testing::TestWithParam<FitCase> {};

}  // namespace

TEST_P(ScreenFitTable, FrameEndsInsideTheArea) {
    const FitCase& c = GetParam();
    const QRect fitted = FitFrameInside(c.frame, kArea);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_TRUE(kArea.contains(fitted)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFitTable,
    ::testing::Values(
        FitCase{"inside stays", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        // The Enter Text dialog asked for below the screen, at the click near the bottom right.
        FitCase{"bottom right moves up and left", QRect(1100, 700, 480, 150), QRect(800, 620, 480, 150)},
        FitCase{"below only moves up", QRect(10, 760, 400, 100), QRect(10, 670, 400, 100)},
        FitCase{"above and left moves down and right", QRect(-50, -20, 300, 200), QRect(0, 0, 300, 200)},
        FitCase{"taller than the area shrinks to it", QRect(200, 100, 500, 900), QRect(200, 0, 500, 770)},
        FitCase{"wider than the area shrinks to it", QRect(300, 50, 1500, 200), QRect(0, 50, 1280, 200)}),
    [](const ::testing::TestParamInfo<FitCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

namespace {

class TitledDlg : public CDialog {
public:
    explicit TitledDlg(const QString& title) : CDialog(556) { setWindowTitle(title); }

protected:
    bool OnInitDialog() override {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("Password:", this));
        layout->addLayout(MakeOkCancelRow());
        return true;
    }
};

QRect FrameOf(const QWidget& w) {
    return QRect(w.pos(), w.size().grownBy(EstimatedFrameMargins(w)));
}

}  // namespace

// Shown where it was asked to open, near the bottom right corner, the dialog lies wholly on the screen.
TEST(ScreenFit, DialogAskedForTheBottomRightOpensWhollyOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TitledDlg dlg("Enter Text");
    dlg.EnsureInitialized();
    dlg.adjustSize();
    dlg.move(area.right() - 40, area.bottom() - 20);
    dlg.CreateModeless();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(FrameOf(dlg))) << "frame " << FrameOf(dlg).x() << "," << FrameOf(dlg).y() << " "
                                             << FrameOf(dlg).width() << "x" << FrameOf(dlg).height();
    EXPECT_TRUE(area.contains(dlg.geometry()));
    // Shown again after the user (or the program) moved it off the screen: back on it.
    dlg.hide();
    dlg.move(area.left() - 300, area.bottom() + 50);
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(FrameOf(dlg)));
}

// A dialog with a small body and a long title is widened so that its title bar shows all of it; a title
// wider than the screen widens it to the screen and no more.
TEST(ScreenFit, DialogIsWideEnoughForItsTitle) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QString& title : {QString("Enter Password"), QString("Synchronize Layers"),
                                 QString("Edit Callout Attributes"), QString(300, QChar('W'))}) {
        SCOPED_TRACE(title.toStdString());
        TitledDlg dlg(title);
        dlg.CreateModeless();
        QCoreApplication::processEvents();
        const QMargins frame = EstimatedFrameMargins(dlg);
        const int wanted = std::min(TitleBarWidth(title), area.width() - frame.left() - frame.right());
        EXPECT_GE(dlg.width(), wanted);
        if (wanted == TitleBarWidth(title)) {
            EXPECT_GT(dlg.width(), QFontMetrics(dlg.font()).horizontalAdvance(title) + 60);
        }
        EXPECT_TRUE(area.contains(FrameOf(dlg)));
    }
}
