#include "foundation/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/base/Clock.h"
#include "platform/base/TextEncoding.h"

namespace {

class Log {
public:
    ~Log() { Close(); }

    void Open(const char* path) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_fd >= 0) ::close(m_fd);
            m_fd = -1;
            m_path = path ? path : "";
            if (path && *path) m_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
        WriteLine("Log started.");
    }

    void Close() {
        WriteLine("Log stopped.");
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    void WriteLine(const char* text) {
        if (!m_enabled.load()) return;
        CLocalDateTime now = CClock::LocalNow();
        // The time is taken outside the lock: two threads may write in the other order of their stamps.
        std::string line = CLogFile::LinePrefix(now.year, now.month, now.day, now.hour, now.minute,
                                                now.second, now.millisecond)
                               .str();
        line += text ? text : "";
        line += "\r\n";
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd < 0) return;
        // One append per line keeps lines whole even against another process writing the same log.
        size_t done = 0;
        while (done < line.size()) {
            ssize_t put = ::write(m_fd, line.data() + done, line.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            done += static_cast<size_t>(put);
        }
        ::fdatasync(m_fd);
    }

    std::atomic<bool> m_enabled{true};
    std::mutex m_lock;
    int m_fd = -1;
    std::string m_path;
};

Log& TheLog() {
    static Log log;
    return log;
}

}  // namespace

void CLogFile::Open(const char* path) {
    TheLog().Open(path);
}

void CLogFile::WriteLine(const char* text) {
    TheLog().WriteLine(text);
}

void CLogFile::Printf(const char* format, ...) {
    if (!IsEnabled()) return;
    va_list args;
    va_start(args, format);
    std::string text = StringPrintfV(format, args);
    va_end(args);
    text.resize(Utf8CutLength(text, 255));
    TheLog().WriteLine(text.c_str());
}

void CLogFile::Close() {
    TheLog().Close();
}

void CLogFile::SetEnabled(bool enabled) {
    TheLog().m_enabled.store(enabled);
}

bool CLogFile::IsEnabled() {
    return TheLog().m_enabled.load();
}

CString CLogFile::GetPath() {
    std::lock_guard<std::mutex> guard(TheLog().m_lock);
    return CString(TheLog().m_path);
}

CString CLogFile::LinePrefix(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
    return CString(StringPrintf("%s %.8s.%hu ", date, time, static_cast<unsigned short>(millisecond)));
}
