#pragma once

#include <string>

// A path split into drive, directory, name and extension. "\" and "/" are both separators; a drive is
// a letter and a colon at the start (a colon elsewhere belongs to a Linux name). The directory keeps
// its leading separator but not its trailing one; the extension keeps its dot.
class CPathParts {
public:
    explicit CPathParts(const std::string& path);

    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;

    std::string Folder() const { return drive + directory; }  // without a trailing separator
};

// Removes leading blanks and tabs in place; a text made only of them is left as it is.
void StringTrimLeft(std::string& text);
