#pragma once

// The library's module: the imaging libraries it needs are started before the first object is made and
// ended when the library is unloaded; the live objects are counted for kavotte_can_unload.

#include <cstdint>

namespace kavotte {

using LibraryStarter = unsigned (*)(unsigned mask, unsigned flags);

// The imaging libraries the library cannot work without, and the flags it starts them with.
inline constexpr unsigned kLibraryMask = 15;
inline constexpr unsigned kLibraryFlags = 255;

// Starts the libraries when they have not been started yet; false unless all of them are loaded.
bool StartModule();
// Replaces the starter (the imaging kit's, by default) and forgets an earlier start, for the tests.
void SetLibraryStarter(LibraryStarter starter);

void NoteObjectCreated();
void NoteObjectReleased();
int LiveObjects();

}  // namespace kavotte
