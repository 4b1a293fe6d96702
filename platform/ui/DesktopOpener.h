#pragma once

#include <QString>
#include <functional>
#include <string>

// Hands a file or a web address to the desktop's "open" (xdg-open, an argument vector, never a shell) and
// watches it. Returns why nothing could be shown when the opener cannot be started or ends within waitMs
// saying that no program took the target; empty otherwise. An opener still running after waitMs (it waits
// for the viewer it started) is left running, and a failure it reports later goes to lateFailure.
std::string OpenThroughDesktop(const QString& target, int waitMs,
                               std::function<void(const std::string& reason)> lateFailure);

// What an exit code of xdg-open means for the user; empty for a success or a code it does not document
// (that code is the viewer's own, and the viewer did start).
std::string DesktopOpenerFailure(int exitCode);
