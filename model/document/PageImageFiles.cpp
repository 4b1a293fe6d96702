/*
 * Takes page image references apart as text, without looking at the disk.
 */
#include "model/document/PageImageFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

std::string Slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

void SplitPageReference(const std::string& reference, std::string& file, int& page) {
    page = 1;
    file = reference;
    if (const size_t at = file.find(";PG"); at != std::string::npos) {
        // The digits start three characters after the semicolon. A suffix without a number reads
        // as 0, and max lifts that to page 1.
        page = std::max(1, std::atoi(file.c_str() + at + 3));
        file.resize(at);
    }
}

bool HasPdfExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".pdf";
}
