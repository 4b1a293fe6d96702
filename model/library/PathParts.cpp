/*
 * Splits a path by looking at its characters alone, without asking the file system, and trims
 * leading blanks from a text.
 */
#include "model/library/PathParts.h"

#include <cctype>

CPathParts::CPathParts(const std::string& path) {
    std::size_t start = 0;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        drive = path.substr(0, 2);
        start = 2;
    }
    // "C:\docs\a.b.txt" gives drive "C:", directory "\docs", name "a.b" and extension ".txt": the
    // last separator and the last dot decide.
    const std::size_t lastSep = path.find_last_of("\\/");
    std::string file;
    if (lastSep != std::string::npos && lastSep >= start) {
        directory = path.substr(start, lastSep - start);
        file = path.substr(lastSep + 1);
    } else {
        file = path.substr(start);
    }
    const std::size_t dot = file.rfind('.');
    // A bare ".hidden" with nothing before it in the whole path has no extension.
    const bool onlyLeadingDot = dot == 0 && start == 0 && lastSep == std::string::npos;
    // "C:.txt" has start 2, so it becomes an empty name with extension ".txt".
    if (dot != std::string::npos && !onlyLeadingDot) {
        name = file.substr(0, dot);
        extension = file.substr(dot);
    } else {
        name = file;
    }
}

void StringTrimLeft(std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return;
    text.erase(0, first);
}
