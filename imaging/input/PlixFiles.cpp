/*
 * Thin wrappers over C stdio that check their pointers first and open files in binary mode only,
 * so line ends are written as given.
 */
#include "imaging/input/PlixFiles.h"

#include <cstdarg>
#include <cstring>

FILE* PlixOpenFile(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    switch (mode[0]) {
        case 'r':
            return std::fopen(path, "rb");
        case 'w':
            return std::fopen(path, "wb");
        case 'a':
            return std::fopen(path, "ab");
        default:
            return nullptr;
    }
}

int PlixPrintToFile(FILE* file, const char* format, ...) {
    if (!file || !format) return -1;
    char buffer[300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Counts what was written, not the full text: 500 formatted characters give 299, as the
    // terminator takes one place.
    return std::fputs(buffer, file) < 0 ? -1 : int(std::strlen(buffer));
}

void PlixAppendToFile(const char* name, const char* text) {
    if (!name || !*name || !text) return;
    FILE* file = PlixOpenFile(name, "at");
    // A file that cannot be opened drops the text silently.
    if (!file) return;
    std::fputs(text, file);
    std::fclose(file);
}
