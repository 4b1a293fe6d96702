#pragma once

// Only what these headers declare leaves libtolvane.so; everything else stays inside it.
#if defined(TOLVANE_BUILDING)
#define TOLVANE_API __attribute__((visibility("default")))
#else
#define TOLVANE_API
#endif
