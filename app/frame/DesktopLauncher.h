#pragma once

#include "platform/base/String.h"

// How the frame hands addresses and programs to the desktop: an address through the desktop's "open"
// (xdg-open), a program as an argument vector (never a shell command line). Tests install a recording
// launcher in place of the desktop's.
class IDesktopLauncher {
public:
    virtual ~IDesktopLauncher() = default;
    // True when the desktop took the address.
    virtual bool OpenUrl(const CString& url) = 0;
    // argv[0] is the program; true when it started.
    virtual bool RunProgram(const CStringArray& argv) = 0;
};

// The desktop's own launcher (QDesktopServices, QProcess::startDetached).
IDesktopLauncher& DesktopLauncher();

// Only web and mail addresses are handed to the desktop's "open": "http://", "https://" (with a host) and
// "mailto:" (with an address), in any case, without blanks or control characters.
bool IsOpenableAddress(const CString& url);
