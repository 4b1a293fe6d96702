// The Qt part of the library: the folder dialog and the window helpers. Loading this library (by linking it
// or through the dlopen that FolderPicker does) installs them into libtolvane.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include "Internal.h"
#include "tolvane/AutomationError.h"

namespace {

using tolvane::internal::GuiHooks;

QWidget* WindowOf(long handle) {
    if (handle == 0 || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return QWidget::find(static_cast<WId>(handle));
}

std::optional<std::string> PickFolder(long owner, const std::string& title, const std::string& startDir) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw tolvane::AutomationError(429, "FolderPicker",
                                       "The folder dialog needs a running Qt application.");
    QFileDialog dialog(WindowOf(owner), QString::fromStdString(title), QString::fromStdString(startDir));
    dialog.setObjectName("FolderPicker");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (QGuiApplication::platformName() == "offscreen")
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}

bool Flash(long handle, bool) {
    QWidget* window = WindowOf(handle);
    if (!window) return false;
    QApplication::alert(window->window());
    return true;
}

bool StayOnTop(long handle, bool onTop) {
    QWidget* window = WindowOf(handle);
    if (!window) return false;
    window = window->window();
    // Changing a window's flags hides it; it comes back where it was, shown and not activated.
    const QRect geometry = window->geometry();
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    window->setGeometry(geometry);
    window->show();
    return true;
}

QPointer<QWidget> g_locked;

bool LockWindow(long handle) {
    if (handle == 0) {
        if (g_locked) g_locked->setUpdatesEnabled(true);
        g_locked = nullptr;
        return true;
    }
    QWidget* window = WindowOf(handle);
    if (!window || (g_locked && g_locked != window)) return false;
    window->setUpdatesEnabled(false);
    g_locked = window;
    return true;
}

const GuiHooks g_hooks{PickFolder, Flash, StayOnTop, LockWindow};

struct Installer {
    Installer() { tolvane::internal::InstallGuiHooks(&g_hooks); }
    ~Installer() { tolvane::internal::InstallGuiHooks(nullptr); }
} g_installer;

}  // namespace

// A symbol a program can name so that its linker keeps this library even with --as-needed.
extern "C" TOLVANE_API const char* tolvane_gui_version() {
    return "1";
}
