#pragma once

#include "platform/base/String.h"

// A file path cut into drive, directory, file name and extension, mostly so that it can be put together
// again with another name or extension. "\" and "/" both separate; a drive is a letter and a colon at the
// start; a network path ("\\server\share\...") keeps "\\server" as its drive.
class CSplitPath {
public:
    CString m_strDrive;  // "C:", or "\\server" for a network path
    CString m_strDir;    // with its leading and trailing separators
    CString m_strFName;  // without the extension
    CString m_strExt;    // with its dot; a page suffix (";PG2") stays part of it
    CString m_strPath;   // the whole path as given

    CSplitPath() = default;
    explicit CSplitPath(const CString& path) { Split(path); }

    void Split(const CString& path);

    // Drive + directory + file name + the given extension (with its leading "."); the split is unchanged.
    CString WithExtension(const char* extension) const;
};
