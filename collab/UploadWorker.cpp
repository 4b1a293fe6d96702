/*
 * Carries out one FTP upload from start to end and formats the numbers that describe it. RunUpload
 * connects, makes and enters the remote directory, checks that the local file can be read and then
 * sends it, passing a progress record to the callback as bytes go out. Each way out ends with a
 * report whose state is final, and the caller stops the transfer through an atomic flag.
 */
#include "collab/UploadWorker.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/LogFile.h"

std::string FormatTimeSpan(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[16];
    // Hours wrap at 24: 90061 seconds is a day, an hour, a minute and a second, and gives
    // "01:01:01".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string GroupDigits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    std::string out;
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For "1234567" lead is 1, so commas go before positions 1 and 4: "1,234,567". Adding 3
        // first keeps the unsigned subtraction from wrapping when i is less than lead.
        if (i != 0 && (i + 3 - lead) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::int64_t RemainingSeconds(std::uint64_t total, std::uint64_t sent, std::int64_t elapsed) {
    if (sent == 0 || sent >= total) return 0;
    // Assumes the average speed so far holds: 250 of 1000 bytes in 10 seconds leaves 750 * 10 /
    // 250 = 30 seconds. Adding 0.5 rounds to the nearest second.
    return static_cast<std::int64_t>(
        static_cast<double>(total - sent) * static_cast<double>(elapsed) / static_cast<double>(sent) + 0.5);
}

void RunUpload(const CUploadRequest& request, const std::atomic<bool>& stop,
               const std::function<void(const CUploadProgress&)>& report) {
    CUploadProgress p;
    struct stat st {};
    if (::stat(request.localFile.c_str(), &st) == 0) p.total = static_cast<std::uint64_t>(st.st_size);
    auto fail = [&](const std::string& status) {
        p.state = CUploadProgress::State::Failed;
        p.status = status;
        report(p);
    };

    CFtpOptions options = request.ftp;
    options.server = request.server;
    options.user = request.user;
    options.password = request.password;
    CFtpSession ftp;
    if (!ftp.Connect(options)) {
        CLogFile::WriteLine(("UploadThreadProc Catch Error: " + ftp.GetError()).c_str());
        return fail("GetFtpConnection Error: " + ftp.GetError());
    }
    std::string dir = request.remoteDir;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    // Makes each level in turn, parents first: "a/b" creates "a", then "a/b". A leading slash
    // gives an empty first prefix, which is skipped. Results are ignored here because
    // ChangeDirectory below shows whether the path can be used.
    for (std::size_t at = dir.find('/');; at = dir.find('/', at + 1)) {
        const std::string prefix = dir.substr(0, at);
        if (!prefix.empty()) ftp.CreateDirectory(prefix);  // existing folders answer 550
        if (at == std::string::npos) break;
    }
    if (!ftp.ChangeDirectory(dir)) return fail("SetCurrentDirectory Error: " + ftp.GetError());
    // Opened only as a test, so that an unreadable local file gets its own message before the
    // transfer begins.
    std::ifstream readable(request.localFile, std::ios::binary);
    if (!readable) return fail("File Open Error: " + request.localFile + " cannot be read");
    readable.close();

    const std::string name = std::filesystem::path(request.localFile).filename().string();
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    const bool sent =
        ftp.PutFile(request.localFile, dir, name, FtpBlockSize(p.total), [&](std::uint64_t bytes) {
            p.sent = bytes;
            p.elapsed = seconds();
            p.remaining = RemainingSeconds(p.total, bytes, p.elapsed);
            // An empty file counts as 100 percent, which also avoids dividing by zero.
            p.percent = p.total ? static_cast<int>(bytes * 100 / p.total) : 100;
            report(p);
            // Returning false cancels the transfer; the stop flag is looked at only here, so a
            // stop does not interrupt connecting or making directories.
            return !stop.load();
        });
    p.sent = ftp.GetSent();
    p.elapsed = seconds();
    p.percent = p.total ? static_cast<int>(p.sent * 100 / p.total) : 100;
    // A stop is no failure, but neither is it success: one that comes after the last byte, while the
    // server's verdict is awaited, leaves the file unconfirmed (a 552 may be on its way).
    const bool stopped = !sent && ftp.GetFailure() == CFtpSession::Failure::Cancelled;
    if (!sent && !stopped) return fail(ftp.GetError());
    p.remaining = 0;
    p.state = stopped ? CUploadProgress::State::Stopped : CUploadProgress::State::Finished;
    report(p);
}
