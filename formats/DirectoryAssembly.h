#pragma once

#include <functional>
#include <string>
#include <vector>

// Turning a tree of folders into a ZEMML document: every folder a folder page, every image file a page,
// every office or drawing file an external-document page, titles taken from the file names.

// "A101_._First Floor Plan": mode 1 gives the title after the first "_._", any other mode the key before it;
// a name without "_._" loses a sort prefix ("__" and four digits) in every mode.
std::string SplitTitleKey(const std::string& name, const std::string& separator, int mode);
// Every occurrence of find, matched without case, replaced; a replacement is never searched again.
std::string ReplaceAllNoCase(const std::string& text, const std::string& find,
                             const std::string& replacement);
// The pairs "find,replacement" in order; without the flag the find texts match without case.
std::string ApplySearchAndReplace(const std::vector<std::string>& pairs, const std::string& text,
                                  bool caseSensitive);
// The image of folder F inside it: F.<ext> or F_._<anything>.<ext> with ext TIF, CAL or JPG; the candidate
// names <folder>/F/F.TIF. Empty when there is none.
std::string FindFolderImage(const std::string& candidate);

// What the walk asks of the document that runs it.
struct CDirectoryAssemblyHooks {
    std::function<void(const std::string& text)> status;
    // Pages of a TIFF file (values below 1 count as 1).
    std::function<int(const std::string& path)> tiffPageCount;
    // Draws a menu page showing the text into the file.
    std::function<void(const std::string& path, const std::string& text)> drawMenuPage;
};

struct CDirectoryAssembly {
    std::string root;         // the folder of the document, without a trailing separator
    int imageMode = 0;        // 0 folders without image, 1 menu pages, 2 one common image
    std::string commonImage;  // mode 2: the image's path as the folder pages name it
    bool overwrite = false;   // a folder's own image is ignored
    std::vector<std::string> searchAndReplace;
    CDirectoryAssemblyHooks hooks;
    std::string text;  // the output, appended to
    // The files of the folders that became no page, each as "path: reason", in the order met.
    std::vector<std::string> leftOut;
};

// The host of the document type declaration's address ("ZEMML Documents"/"DTD Host").
std::string ZemmlDtdHost();
// The declaration, the document type, the root's start tag with the title.
void AppendAssemblyHead(CDirectoryAssembly& assembly, const std::string& title);
// The "page" elements of one folder (and, with recurse, of every folder below it, each after its folder).
void AppendDirectoryPages(CDirectoryAssembly& assembly, const std::string& directory, int indent,
                          bool recurse);
void AppendAssemblyTail(CDirectoryAssembly& assembly);
