/*
 * Builds a ZEMML document as text from a folder of page images and documents. The caller runs
 * AppendAssemblyHead, AppendDirectoryPages and AppendAssemblyTail in that order, and the three
 * append to the text of one shared CDirectoryAssembly. AppendDirectoryPages walks the sorted
 * entries, calls itself for subfolders and turns each accepted file into one page element, or
 * several for a TIFF with more pages. Nesting is expressed by the indent number alone, not by
 * nested elements. Hooks supply status messages, drawn folder images and page counts, and the
 * leftOut list collects files passed over with a reason.
 */
#include "formats/DirectoryAssembly.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "formats/ZemmlFormat.h"
#include "platform/base/Profile.h"

namespace {

namespace fs = std::filesystem;

// Changes ASCII letters only and keeps the length, so bytes of UTF-8 names stay intact.
// ReplaceAllNoCase relies on the equal length for its offsets.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Upper(a) == Upper(b);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The extension with its dot ("" for none); a leading dot is part of the name.
std::string ExtensionOf(const std::string& name) {
    // "scan.01.tif" gives ".tif", and ".TIF" alone gives an empty string.
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// Takes the same cut as ExtensionOf, so stem and extension together give back the full name.
std::string StemOf(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsImageExtension(const std::string& ext) {
    const std::string e = Upper(ext);
    // Every ending the image input reads; scanners and editors write TIFF as ".tiff" as often as ".tif".
    static const char* const kinds[] = {".TIF", ".TIFF", ".CAL", ".JPG", ".JPEG",
                                        ".BMP", ".RST",  ".C4",  ".ZSD", ".GP4"};
    for (const char* k : kinds)
        if (e == k) return true;
    return false;
}

bool IsExternalExtension(const std::string& ext) {
    static const char* const kinds[] = {".PDF", ".XLS", ".RTF", ".DOC", ".DWG", ".DWF", ".PLT", ".DXF"};
    const std::string e = Upper(ext);
    for (const char* k : kinds)
        if (e == k) return true;
    // Tests the first four characters only, which accepts ".HTML" as well as ".HTM".
    return e.compare(0, 4, ".HTM") == 0;
}

struct Entry {
    std::string name;
    bool directory = false;
};

// A folder's entries sorted by name without case, so the document does not depend on the file system's
// order. Folders reached through a link are not followed (a link can lead back up the tree); only regular
// files are listed, never a pipe or a device.
std::vector<Entry> List(const std::string& directory) {
    std::vector<Entry> entries;
    // With an error code instead of exceptions, a folder that cannot be opened gives an empty
    // list, and an error on the way keeps the entries found so far.
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        struct stat link {};
        // lstat looks at the link itself, so a linked folder does not count as a directory here.
        // The later stat follows the link, which lets a link to a regular file through and drops a
        // broken one.
        if (::lstat(it->path().c_str(), &link) != 0) continue;
        if (S_ISDIR(link.st_mode)) {
            entries.push_back({name, true});
            continue;
        }
        struct stat target {};
        if (::stat(it->path().c_str(), &target) == 0 && S_ISREG(target.st_mode))
            entries.push_back({name, false});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const std::string ua = Upper(a.name), ub = Upper(b.name);
        // Names that differ only in case, such as "A.tif" and "a.tif", are ordered by their raw
        // bytes, which keeps the result fixed.
        return ua != ub ? ua < ub : a.name < b.name;
    });
    return entries;
}

std::string LastComponent(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The format must contain exactly one %s for the path. Text beyond the buffer is cut off.
void Status(const CDirectoryAssembly& a, const char* format, const std::string& path) {
    if (!a.hooks.status) return;
    char buffer[4200];
    std::snprintf(buffer, sizeof buffer, format, path.c_str());
    a.hooks.status(buffer);
}

// Drops the sort key first, then applies the replacements without regard to case, and trims last
// because both steps can leave blanks in front. "010_._ Floor plan" becomes "Floor plan".
std::string Title(const CDirectoryAssembly& a, const std::string& name) {
    std::string title = ApplySearchAndReplace(a.searchAndReplace, SplitTitleKey(name, "_._", 1), false);
    const std::size_t first = title.find_first_not_of(" \t\r\n");
    title.erase(0, first == std::string::npos ? title.size() : first);
    return title;
}

// The path as the document names it: relative to the document's folder.
std::string Relative(const CDirectoryAssembly& a, const std::string& path) {
    // The added slash keeps a root of "/docs" from matching "/docs2/a.tif". A path outside the
    // root is returned unchanged.
    const std::string prefix = a.root + "/";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

// Source and title are escaped because they come from file names; the type goes in as it is, so
// callers must pass plain words.
void AppendPage(CDirectoryAssembly& a, const std::string& src, const std::string& title, const char* type,
                int indent) {
    std::string& out = a.text;
    out += "<page src=\"";
    out += CZemmlFormat::EscapeText(src);
    out += "\" title=\"";
    out += CZemmlFormat::EscapeText(title);
    out += "\" type=\"";
    out += type;
    out += "\" indent=\"";
    out += std::to_string(indent);
    out += "\"></page>\n";
}

}  // namespace

// Mode 1 returns the part after the first separator, other modes the part before it. Without a
// separator a leading "__" and four digits are removed in either mode, so "__0012Plan" gives
// "Plan".
std::string SplitTitleKey(const std::string& name, const std::string& separator, int mode) {
    const std::size_t at = separator.empty() ? std::string::npos : name.find(separator);
    if (at != std::string::npos) return mode == 1 ? name.substr(at + separator.size()) : name.substr(0, at);
    if (name.size() >= 6 && name[0] == '_' && name[1] == '_' &&
        std::all_of(name.begin() + 2, name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }))
        return name.substr(6);
    return name;
}

std::string ReplaceAllNoCase(const std::string& text, const std::string& find,
                             const std::string& replacement) {
    if (find.empty()) return text;
    // One pass over the text: a replacement is never searched again.
    const std::string upperText = Upper(text), upperFind = Upper(find);
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = upperText.find(upperFind, at)) != std::string::npos;
         at = hit + find.size()) {
        out.append(text, at, hit - at);
        out += replacement;
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Applies the pairs in order, each to the result of the one before, so a later pair can change
// text that an earlier one put in.
std::string ApplySearchAndReplace(const std::vector<std::string>& pairs, const std::string& text,
                                  bool caseSensitive) {
    std::string result = text;
    for (const std::string& pair : pairs) {
        // The first non-empty piece is the find text, the next one the replacement.
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (start <= pair.size()) {
            std::size_t comma = pair.find(',', start);
            if (comma == std::string::npos) comma = pair.size();
            // Empty pieces are dropped, so "a,,b" replaces a with b. A lone "a" deletes its
            // matches, and a third piece is ignored.
            if (comma > start) pieces.push_back(pair.substr(start, comma - start));
            start = comma + 1;
        }
        if (pieces.empty()) continue;
        const std::string& find = pieces[0];
        const std::string replacement = pieces.size() > 1 ? pieces[1] : std::string();
        if (!caseSensitive) {
            result = ReplaceAllNoCase(result, find, replacement);
            continue;
        }
        // The find text cannot be empty here, or the loop would not end. Moving on by the
        // replacement's length keeps "a" to "aa" from matching its own output.
        for (std::size_t at = 0; (at = result.find(find, at)) != std::string::npos; at += replacement.size())
            result.replace(at, find.size(), replacement);
    }
    return result;
}

// Looks in the candidate's folder for an image with the same stem, whatever its extension, and
// returns an empty string if there is none. The list is sorted, so the first match does not depend
// on the file system.
std::string FindFolderImage(const std::string& candidate) {
    const std::size_t cut = candidate.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : candidate.substr(0, cut);
    const std::string name = StemOf(cut == std::string::npos ? candidate : candidate.substr(cut + 1));
    const std::vector<Entry> entries = List(folder);
    auto find = [&](const std::string& prefix) -> std::string {
        for (const Entry& e : entries)
            if (!e.directory && StartsWithNoCase(e.name, prefix) && IsImageExtension(ExtensionOf(e.name)))
                return folder + "/" + e.name;
        return {};
    };
    std::string found = find(name + ".");
    // A plain "Plans.tif" wins over "Plans_._Cover.tif". The separator holds a dot itself, so the
    // last test looks for a dot only after it.
    if (found.empty() && name.find("_._") == std::string::npos) {
        // "F_._*.*": a name that has an extension after the separator.
        for (const Entry& e : entries)
            if (!e.directory && StartsWithNoCase(e.name, name + "_._") &&
                IsImageExtension(ExtensionOf(e.name)) &&
                e.name.find('.', name.size() + 3) != std::string::npos) {
                found = folder + "/" + e.name;
                break;
            }
    }
    return found;
}

std::string ZemmlDtdHost() {
    return CProfile::Application()
        .GetProfileString(ZEMML_SECTION, ZEMML_DTD_HOST_KEY, ZEMML_DEFAULT_DTD_HOST)
        .str();
}

// Opens the root element that AppendAssemblyTail closes, so it must run once, before any page is
// added.
void AppendAssemblyHead(CDirectoryAssembly& a, const std::string& title) {
    a.text += "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    a.text += "<!DOCTYPE ZEMML SYSTEM \"http://" + ZemmlDtdHost() + ZEMML_DTD_PATH + "\">\n";
    a.text += "<ZEMML version=\"1.0\" title=\"" + CZemmlFormat::EscapeText(title) + "\">\n";
}

void AppendAssemblyTail(CDirectoryAssembly& a) {
    a.text += "</ZEMML>\n";
}

// Adds the pages of one folder, with a subfolder's own page ahead of its contents. The directory
// is expected without a trailing slash, because paths and the folder name are derived from it.
void AppendDirectoryPages(CDirectoryAssembly& a, const std::string& directory, int indent, bool recurse) {
    const std::string folderName = LastComponent(directory);
    for (const Entry& e : List(directory)) {
        const std::string path = directory + "/" + e.name;
        if (e.directory) {
            if (!recurse) continue;
            Status(a, "Found directory %s", path);
            const std::string candidate = path + "/" + e.name + ".TIF";
            // With overwrite set, an existing image is not looked for, so mode 1 draws the
            // candidate again. If neither an image nor a mode supplies a source, the folder's page
            // is still added with an empty one.
            std::string image = a.overwrite ? std::string() : FindFolderImage(candidate);
            std::string src;
            if (!image.empty()) {
                src = Relative(a, image);
            } else if (a.imageMode == 1) {
                Status(a, "Creating image %s", candidate);
                if (a.hooks.drawMenuPage) a.hooks.drawMenuPage(candidate, e.name);
                src = Relative(a, candidate);
            } else if (a.imageMode == 2 && !a.commonImage.empty()) {
                src = Relative(a, a.commonImage);
            }
            AppendPage(a, src, Title(a, e.name), "Folder", indent);
            // The subfolder is listed only now, after its image may have been drawn. That file
            // then meets the folder image test below, so "Plans/Plans.TIF" is not added a second
            // time as a page.
            AppendDirectoryPages(a, path, indent + 1, recurse);
            continue;
        }
        const std::string ext = ExtensionOf(e.name);
        const std::string stem = StemOf(e.name);
        const bool image = IsImageExtension(ext);
        if (image) {
            // Mode 0 keeps the part before the separator, so in the folder "Plans" both
            // "Plans.jpg" and "Plans_._Cover.tif" are passed over, without an entry in leftOut.
            if (EqualNoCase(SplitTitleKey(stem, "_._", 0), folderName)) continue;  // the folder's own image
            // The stem must be longer than the suffix: "0001pv.GP4" is left out, while "pv.GP4"
            // stays a page.
            if (EqualNoCase(ext, ".GP4") && stem.size() > 2 &&
                EqualNoCase(stem.substr(stem.size() - 2), "pv")) {
                a.leftOut.push_back(Relative(a, path) + ": a preview of another page image");
                continue;
            }
        } else if (!IsExternalExtension(ext)) {
            if (e.name[0] == '.') continue;  // hidden by convention: nobody expects it as a page
            a.leftOut.push_back(Relative(a, path) + ": not a page image or document this program shows");
            continue;
        }
        Status(a, "Found page %s", path);
        int pages = 1;
        // Only TIFF files are asked for their page count; a hook result of 0 or less counts as one
        // page.
        if ((EqualNoCase(ext, ".TIF") || EqualNoCase(ext, ".TIFF")) && a.hooks.tiffPageCount)
            pages = std::max(1, a.hooks.tiffPageCount(path));
        const std::string src = Relative(a, path);
        const std::string title = Title(a, stem);
        for (int n = 1; n <= pages; ++n) {
            if (pages == 1) {
                AppendPage(a, src, title, image ? "Page" : "ExternalDocument", indent);
                continue;
            }
            char suffix[32];
            // The number is padded to four places in the title but not in the source: page 3 gets
            // " Pg.   3" and ";PG3".
            std::snprintf(suffix, sizeof suffix, " Pg.%4d", n);
            AppendPage(a, src + ";PG" + std::to_string(n), title + suffix,
                       image ? "Page" : "ExternalDocument", indent);
        }
    }
}
