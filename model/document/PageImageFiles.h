#pragma once

// Names of page image files as the image operations take them from the pages' references.

#include <string>

// The path with "/" for every backslash.
std::string Slashes(std::string path);
// The file and 1-based page a reference names: "plans/A.tif;PG3" is page 3 of plans/A.tif.
void SplitPageReference(const std::string& reference, std::string& file, int& page);
// A ".pdf" file, whatever the case of its extension.
bool HasPdfExtension(const std::string& path);
