#pragma once

#include <cstdio>

// The display class's small file helpers, used by the image input and the repaint engine.

// Opens a path by a mode text: first letter "r" reads; "w" or "a" writes, creating the file when it does
// not exist ("a" then goes to the end); any other first letter fails. The second letter ("b" binary, "t"
// text) makes no difference here. Null on failure.
FILE* PlixOpenFile(const char* path, const char* mode);

// Formats a printf-style text into a 300-character buffer (longer texts are cut) and writes it.
int PlixPrintToFile(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends a text to a named file and closes it; nothing when the name is empty.
void PlixAppendToFile(const char* name, const char* text);
