/*
 * Writes a finished report to disk and opens it for the user, turning a failure into a sentence
 * for the caller's message.
 */
#include "measure/ReportFiles.h"

#include "model/document/ExternalLauncher.h"
#include "platform/base/File.h"
#include "platform/base/Profile.h"

namespace measure {

bool WriteReportFile(const std::string& path, const std::string& bytes, std::string& problem) {
    try {
        WriteFileAtomic(path.c_str(), bytes);
        return true;
    } catch (const CFileException&) {
        problem = "The report could not be written to " + path + ": " +
                  WriteFailureReason(LastWriteFailure()).str();
    }
    return false;
}

bool OpenReportFile(const std::string& path, std::string& problem) {
    IExternalLauncher& launcher = GetExternalLauncher();
    // An empty browser name stands for the desktop's opener, so a switched-off setting and a
    // missing entry take the same path; a configured browser that fails to start is not retried
    // there.
    const CString browser =
        GetProfileInt("OS", "Use Browser", 1) != 0 ? GetProfileString("OS", "Browser", "") : CString();
    const bool opened = browser.IsEmpty() ? launcher.Open(CString(path.c_str()))
                                          : launcher.RunProgram(browser, {CString(path.c_str())});
    if (!opened) problem = "The report was written to " + path + " but could not be opened.";
    return opened;
}

}  // namespace measure
