#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "Internal.h"

namespace tolvane::internal {
namespace {

std::atomic<const GuiHooks*> g_hooks{nullptr};
std::once_flag g_loadOnce;

}  // namespace

void InstallGuiHooks(const GuiHooks* hooks) {
    g_hooks.store(hooks);
}

const GuiHooks* CurrentGuiHooks() {
    if (const GuiHooks* hooks = g_hooks.load()) return hooks;
    // A program that did not link the Qt part still gets its dialog when the part is installed beside us;
    // loading it installs its hooks. It stays loaded for the life of the process.
    std::call_once(g_loadOnce, [] { dlopen(TOLVANE_GUI_SONAME, RTLD_NOW | RTLD_GLOBAL); });
    return g_hooks.load();
}

}  // namespace tolvane::internal
