#pragma once

#include <string>

// Where a path stored by a document reaches the file system: "\" becomes "/", a relative path is
// taken from the document's folder, and a missing file is looked for by a case-insensitive match of
// each component, then (for an absolute Windows path too) by its name in the document's folder.
// Gives the first existing candidate, else the path with native separators.
std::string ResolveNativeFile(const std::string& path, const std::string& documentPath);
