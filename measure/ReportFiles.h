#pragma once

// Writing a report file and handing it to the browser: the file is written whole or not at all, and it is
// opened only through the desktop's opener or the configured browser with the path as its one argument.

#include <string>

namespace measure {

// False, with the reason and the path it was meant for in `problem`, when the file could not be written;
// an existing file is then left as it was.
bool WriteReportFile(const std::string& path, const std::string& bytes, std::string& problem);

// "OS"/"Browser" when "OS"/"Use Browser" (default 1) is set, started with the file as its one argument;
// otherwise the desktop's opener. False, with the reason in `problem`, when neither took the file.
bool OpenReportFile(const std::string& path, std::string& problem);

}  // namespace measure
