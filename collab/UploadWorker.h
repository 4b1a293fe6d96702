#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/kits/FtpClient.h"

// One file uploaded to a directory of an FTP server, on whatever thread runs it: the upload dialog runs it
// on its worker thread. It reads only its request, checks the stop flag before each block and reports
// through the callback. Qt-free.
struct CUploadRequest {
    std::string localFile;
    std::string server;  // host, optionally ":port"
    std::string user, password;
    std::string remoteDir;  // "a/b": a and a/b are made (existing ones tolerated) before it is entered
    CFtpOptions ftp;        // TLS, passive mode and the certificates to trust; server and login are set here
};

struct CUploadProgress {
    enum class State { Running, Finished, Stopped, Failed };
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
    int percent = 0;
    std::int64_t elapsed = 0;    // whole seconds since the first block
    std::int64_t remaining = 0;  // estimated seconds left
    std::string status;          // why it failed
    State state = State::Running;
};

// Runs the upload; the last report has the state Finished (every byte sent and the server's final reply
// accepted the file), Stopped (the stop flag was seen, even after the last byte while that reply was still
// awaited: the file is not confirmed) or Failed (with the reason in status). The password is never reported
// or logged.
void RunUpload(const CUploadRequest& request, const std::atomic<bool>& stop,
               const std::function<void(const CUploadProgress&)>& report);

// Seconds as "hh:mm:ss", whole days dropped.
std::string FormatTimeSpan(std::int64_t seconds);
// Digits grouped by three from the right with ","; grouping a grouped text gives it again.
std::string GroupDigits(const std::string& text);
// The estimate of the seconds left after `sent` of `total` bytes in `elapsed` seconds (0 before a byte).
std::int64_t RemainingSeconds(std::uint64_t total, std::uint64_t sent, std::int64_t elapsed);
