#pragma once

#include <vector>

#include "platform/base/String.h"

// How the document starts outside programs and hands files and web addresses to the desktop. Nothing here
// goes through a shell: a program gets its arguments as a vector, a file or address goes to the desktop's
// "open". Tests install a launcher that only records.
class IExternalLauncher {
public:
    virtual ~IExternalLauncher() = default;
    // Starts the program detached with exactly these arguments; false when it could not be started.
    virtual bool RunProgram(const CString& program, const std::vector<CString>& arguments) = 0;
    // Opens a local file or a web or mail address with the desktop's handler; false when none took it.
    virtual bool Open(const CString& pathOrUrl) = 0;
    // The full path of a program found on the search path, empty when there is none.
    virtual CString FindProgram(const CString& name) = 0;
    // Opens a local file with the desktop's program for its MIME type ("text/csv"), started through
    // RunProgram; false when no program is set up for the type or it could not be started.
    virtual bool OpenWith(const CString& path, const CString& mimeType);
};

// The desktop entry (an application's ".desktop" file) that opens files of a MIME type, found as the
// desktop's own lookup finds it: the defaults of the mimeapps.list files, then the applications folders'
// caches, then any entry that lists the type. Empty when none does.
CString DesktopEntryForMimeType(const CString& mimeType);
// The program and its arguments that a desktop entry's Exec line gives for one file; empty when the entry
// has no command.
std::vector<CString> DesktopEntryCommand(const CString& entryPath, const CString& file);

// The desktop's launcher: QProcess::startDetached, and xdg-open watched for a failure to report.
class CDesktopLauncher : public IExternalLauncher {
public:
    bool RunProgram(const CString& program, const std::vector<CString>& arguments) override;
    bool Open(const CString& pathOrUrl) override;
    CString FindProgram(const CString& name) override;
};

// The installed launcher, else the desktop's.
IExternalLauncher& GetExternalLauncher();
// Null puts the desktop's launcher back.
void SetExternalLauncher(IExternalLauncher* launcher);

// Whether a text names a web or mail address rather than a file: a scheme of two or more letters before
// a colon ("http:", "mailto:"), or a text beginning with "www.". A drive letter is no scheme.
bool IsUrl(const CString& text);
// Whether a document may hand the address to the desktop: only http, https and mailto are opened.
bool IsOpenableUrl(const CString& text);
