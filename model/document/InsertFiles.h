#pragma once

// What inserting files into a document needs besides the document itself: percent escapes in file names,
// names reduced to one safe folder or file name, containment on normalised paths, copies that never
// replace a file unasked, and an index of the files the pages use so that each lookup is one probe.

#include <string>
#include <unordered_set>

#include "platform/base/String.h"

// The path with "\\" turned into "/", the separator of the file system.
std::string NativeSeparators(std::string path);

// The first "%" of the text with the two characters after it when both are decimal digits; "" otherwise
// (only the first "%" is looked at).
CString FindPercentEscape(const CString& text);

// One name component that may become a file or folder name: separators, ":", wildcard and quote
// characters, control characters and NUL become "_", leading dots and blanks are dropped; "" when nothing
// is left.
CString SafeNameComponent(const CString& text);

// Whether the native path lies in the folder or below it, after both are normalised (".." and "." folded,
// symbolic links of existing parts resolved).
bool IsInsideFolder(const std::string& path, const std::string& folder);

// Copies a file: with replace false an existing target is left alone and false is returned (reason
// "exists"); with replace true the copy is written beside the target and renamed over it, so a failed
// copy leaves the old file as it was.
bool CopyFileNoClobber(const std::string& source, const std::string& target, bool replace,
                       std::string& reason);

// The referenced files of a document, keyed as the reference lookup compares them (native separators,
// without case).
class CFileReferenceIndex {
public:
    static std::string Key(const std::string& nativeAbsolute);
    void Add(const std::string& nativeAbsolute) { m_keys.insert(Key(nativeAbsolute)); }
    bool Contains(const std::string& nativeAbsolute) const { return m_keys.count(Key(nativeAbsolute)) != 0; }
    size_t Size() const { return m_keys.size(); }

private:
    std::unordered_set<std::string> m_keys;
};
