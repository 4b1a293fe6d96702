#pragma once

#include "platform/base/String.h"

// The process-wide log "ZembrixLog.txt". Any thread may write lines; each line is
// "MM/DD/YY HH:MM:SS.<ms> <text>" + CR LF, written whole and flushed to disk at once, so the log is complete
// when the process ends abnormally. Nothing here reports a failure: a log that cannot be opened or written
// is simply not written.
class CLogFile {
public:
    // Opens (creating or appending to) the file at path; then, opened or not, writes "Log started.".
    static void Open(const char* path);
    // Writes one line; nothing while logging is off.
    static void WriteLine(const char* text);
    // Formats into at most 255 bytes (never splitting a UTF-8 character) and writes the line. The format is
    // checked against its arguments at compile time.
    static void Printf(const char* format, ...) ZEM_PRINTF(1, 2);
    // Writes "Log stopped." and closes the file. Also done at process exit.
    static void Close();

    // The enabled flag: set at start, then set by the application to whether logging is on.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
    static CString GetPath();

    // The prefix of a line stamped at the given time: "12/14/26 16:37:12.5 ".
    static CString LinePrefix(int year, int month, int day, int hour, int minute, int second,
                              int millisecond);
};
