#pragma once

#include <functional>

#include "platform/base/String.h"

// What a project made from a folder tree asks of dialogs that other areas provide. While an entry is empty
// the project goes on without the question: the project keeps its numbered folder name (the project name
// prompt comes with the utility dialogs), and menu pages are drawn with the stored "Menu Pages" geometry
// (the Create Menu Pages dialog comes with hotspot menus and menu pages).
struct CDirectoryProjectServices {
    // Asks for the project's name, starting from the numbered one; false for Cancel.
    std::function<bool(CString& name)> askProjectName;
    // Shows the menu page geometry for review; false for any button but OK.
    std::function<bool()> reviewMenuPages;
};

CDirectoryProjectServices& DirectoryProjectServices();
