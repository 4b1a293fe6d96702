/*
 * Exports the C functions through which a program makes, uses and releases the library's object.
 * Creation first starts the imaging libraries, once for all objects, and then builds a
 * CMainInterface, whose constructor and destructor keep the live count that the unload question
 * reads. Text handed out is allocated with malloc and has to come back through
 * kavotte_free_string.
 */
#include "automation/lib/KavotteModule.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "automation/lib/MainInterface.h"
#include "platform/kits/KitLibraries.h"

namespace kavotte {
namespace {

// Guards g_starter and g_started; the object count is atomic and needs no lock.
std::mutex g_lock;
LibraryStarter g_starter = &KitLoadLibraries;
bool g_started = false;
std::atomic<int> g_objects{0};

// Ends the libraries when the library is unloaded (or the program ends).
struct ModuleEnd {
    // Runs before g_lock is destroyed, since statics end in reverse order of their definition.
    // Libraries that never came up are not unloaded.
    ~ModuleEnd() {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_started) KitUnloadLibraries(kLibraryMask, kLibraryFlags);
        g_started = false;
    }
} g_moduleEnd;

}  // namespace

bool StartModule() {
    // Held while the starter runs, so two threads creating their first objects start the libraries
    // only once.
    std::lock_guard<std::mutex> hold(g_lock);
    // A failed start is tried again by the next creation; a library that came up later is then found.
    if (!g_started) g_started = g_starter(kLibraryMask, kLibraryFlags) == kLibraryMask;
    return g_started;
}

void SetLibraryStarter(LibraryStarter starter) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_starter = starter ? starter : &KitLoadLibraries;
    g_started = false;
}

void NoteObjectCreated() {
    g_objects.fetch_add(1, std::memory_order_relaxed);
}

void NoteObjectReleased() {
    g_objects.fetch_sub(1, std::memory_order_relaxed);
}

int LiveObjects() {
    return g_objects.load(std::memory_order_relaxed);
}

}  // namespace kavotte

extern "C" {

KAVOTTE_API uint32_t kavotte_create(IMainInterface** object) {
    if (!object) return KAVOTTE_E_POINTER;
    *object = nullptr;
    if (!kavotte::StartModule()) return KAVOTTE_E_MOD_NOT_FOUND;
    CMainInterface* made = new (std::nothrow) CMainInterface;
    if (!made) return KAVOTTE_E_OUTOFMEMORY;
    *object = made;
    return KAVOTTE_S_OK;
}

KAVOTTE_API void kavotte_release(IMainInterface* object) {
    // The cast back to the class that was created makes the right destructor run, which lowers the
    // live count. Null is allowed.
    delete static_cast<CMainInterface*>(object);
}

KAVOTTE_API uint32_t kavotte_can_unload(void) {
    return kavotte::LiveObjects() == 0 ? KAVOTTE_S_OK : KAVOTTE_S_FALSE;
}

KAVOTTE_API uint32_t kavotte_register(void) {
    return KAVOTTE_S_OK;
}

KAVOTTE_API uint32_t kavotte_unregister(void) {
    return KAVOTTE_S_OK;
}

KAVOTTE_API void kavotte_free_string(char* text) {
    std::free(text);
}

// One line for each note, in memory the caller has to free. Null means no object or no memory; no
// notes give an empty string.
KAVOTTE_API char* kavotte_last_notes(IMainInterface* object) {
    if (!object) return nullptr;
    std::string text;
    for (const std::string& line : static_cast<CMainInterface*>(object)->Notes()) text += line + "\n";
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

KAVOTTE_API uint32_t kavotte_set_password(IMainInterface* object, const char* password) {
    if (!object) return KAVOTTE_E_POINTER;
    static_cast<CMainInterface*>(object)->SetPassword(password);
    return KAVOTTE_S_OK;
}

}  // extern "C"
