/*
 * Drives the folder dialog and the window helpers of miscStuff inside a Qt application.
 * FolderPicker does not return until the dialog closes, so AnswerFolderDialog has to be called
 * before it; its timer then fires inside the dialog's event loop and plays the user's part. The
 * window test follows one window through pinning, releasing and locking, with a second window to
 * show that a lock is exclusive.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "TolvaneTestSupport.h"
#include "platform/testing/TestEnvironment.h"
#include "tolvane/Tolvane.h"

namespace {

using namespace tolvane;
namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

// Runs the answer on the folder dialog once it is shown and modal.
void AnswerFolderDialog(std::function<void(QFileDialog*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // The cast gives null when no modal widget exists or it is of another type; the timer then
        // tries again 10 milliseconds later.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // The timer is stopped before the answer runs, because key events may be processed in
        // there and another tick would answer the dialog twice. It has no parent, so it must also
        // arrange its own deletion.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

TEST(FolderPicker, ReturnsTheFolderTheUserTypesOrNothingWhenCancelled) {
    fs::path start = TestEnvironment::TempFolder() / "storage";
    fs::create_directories(start / "Projects 2026");
    auto misc = Create<miscStuff>();
    QWidget owner;
    owner.show();

    // The answer fills these by reference while the dialog is open; they are compared later, once
    // FolderPicker has returned.
    QString title, directory;
    QWidget* parent = nullptr;
    AnswerFolderDialog([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        parent = dialog->parentWidget();
        // This is the object name inside Qt's own file dialog, so the test depends on that dialog
        // being used and not a native one.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        QTest::keyClicks(name, "Projects 2026");
        QTest::keyClick(name, Qt::Key_Return);
    });
    std::string chosen =
        misc->FolderPicker(static_cast<long>(owner.winId()), "Select the storage folder", start.string());
    EXPECT_EQ(chosen, (start / "Projects 2026").string());
    EXPECT_EQ(title, "Select the storage folder");
    EXPECT_EQ(directory.toStdString(), start.string());
    EXPECT_EQ(parent, &owner);

    // Escape cancels the dialog, which the caller sees as an empty string. The owner is 0 this
    // time, so a call without an owner window is covered as well.
    AnswerFolderDialog([](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(misc->FolderPicker(0, "Select the storage folder", start.string()), "");
}

TEST(WindowHelpers, PinAndLockThisProcesssWindows) {
    auto misc = Create<miscStuff>();
    QWidget window, other;
    window.setGeometry(40, 50, 300, 200);
    window.show();
    other.show();
    const long handle = static_cast<long>(window.winId());
    const QRect geometry = window.geometry();

    // The rectangle differs on purpose from the window's 40, 50, 300, 200, so the geometry check
    // below would notice if it were applied.
    misc->StayOnTop(handle, Rect{3000, 600, 750, 4500});
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a window when its flags are changed, so this checks that it was shown again.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), geometry);  // the window keeps its place and size
    misc->NotStayOnTop(handle, Rect{});
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());

    misc->Lockwindow(handle);
    // A lock shows as switched-off updates, and the window paints nothing until the lock is
    // released.
    EXPECT_FALSE(window.updatesEnabled());
    const std::string refused = "Could not lock window or another window already locked";
    // While one window is locked a second is refused, and the refusal must leave its updates on.
    ExpectAutomationError([&] { misc->Lockwindow(static_cast<long>(other.winId())); }, ERR_INVALID_ARGUMENT,
                          "Lockwindow", refused);
    EXPECT_TRUE(other.updatesEnabled());
    // Handle 0 releases the locked window without naming it.
    misc->Lockwindow(0);
    EXPECT_TRUE(window.updatesEnabled());
    misc->Lockwindow(0);  // releasing twice is quiet
    // Nothing is locked at this point, so the refusal comes from the handle, which belongs to no
    // window here; both cases share one message.
    ExpectAutomationError([&] { misc->Lockwindow(0x7fffff0); }, ERR_INVALID_ARGUMENT, "Lockwindow", refused);
}

}  // namespace
