/*
 * Uploads files over FTP, with or without TLS, through one libcurl handle that a session keeps
 * from Connect to Close. Connect logs in and notes the login directory; the directory and upload
 * methods then run their requests through Perform, which turns libcurl's result into a Failure
 * kind and a text. Trace passes the control dialogue to AddTrace, and the replies noted there feed
 * the error texts and the check on MKD. During an upload libcurl calls back for file data and for
 * progress.
 */
#include "platform/kits/FtpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

CURL* Handle(void* curl) {
    return static_cast<CURL*>(curl);
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

int Trace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) return 0;
    // libcurl's data has no terminating NUL, so the length must be given.
    std::string text(data, size);
    // The password never reaches the trace.
    if (type == CURLINFO_HEADER_OUT && text.rfind("PASS ", 0) == 0) text = "PASS ****";
    static_cast<CFtpSession*>(user)->AddTrace((type == CURLINFO_HEADER_OUT ? "> " : "< ") + Trimmed(text));
    return 0;
}

}  // namespace

// State of one upload, shared by PutFile and the two callbacks. It lives on PutFile's stack, so
// the callbacks may use it only while that call runs.
struct CFtpSession::Upload {
    CFtpSession* session = nullptr;
    int fd = -1;
    std::uint64_t size = 0;
    // 0 means as much as libcurl asks for at a time.
    std::size_t block = 0;
    Progress progress;
    // Set by ReadBlock for trouble with the local file; PutFile then reports Failure::Local
    // instead of libcurl's general abort error.
    std::string failure;
    bool cancelled = false;
};

namespace {

size_t ReadBlock(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<CFtpSession::Upload*>(user);
    CFtpSession* session = up->session;
    const std::uint64_t sent = session->GetSent();
    if (sent >= up->size) return 0;
    // The last block takes the rest when less than two blocks remain.
    std::uint64_t want = up->block ? up->block : size * count;
    // With blocks of 1000 and 1500 bytes left, 1500 is below 2000, so all 1500 are wanted at once
    // and no small remainder follows; with 2500 left it stays at 1000. The next line keeps the
    // result within libcurl's buffer.
    if (up->size - sent < 2 * want) want = up->size - sent;
    want = std::min<std::uint64_t>(want, size * count);
    ssize_t n;
    do n = ::read(up->fd, buffer, static_cast<size_t>(want));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        up->failure = std::string("the file cannot be read: ") + std::strerror(errno);
        return CURL_READFUNC_ABORT;
    }
    // The size was announced from fstat when the upload began, so an early end of file is an error
    // and must not look like a normal end.
    if (n == 0) {
        up->failure = "the file got shorter while it was sent (" + std::to_string(sent) + " of " +
                      std::to_string(up->size) + " bytes)";
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(n);
}

}  // namespace

// Splits "host:port" or "[v6]:port". "[::1]:2121" gives host "[::1]" and port 2121. Several colons
// without brackets are taken as a bare IPv6 address, with the default port. If the port is not a
// number from 1 to 65535, the default port stands and the host is not cut at the colon.
void SplitFtpServer(const std::string& server, int defaultPort, std::string& host, int& port) {
    host = server;
    port = defaultPort;
    std::size_t colon = std::string::npos;
    if (!server.empty() && server[0] == '[') {
        const std::size_t close = server.find(']');
        if (close != std::string::npos && close + 1 < server.size() && server[close + 1] == ':')
            colon = close + 1;
        if (close != std::string::npos) host = server.substr(0, close + 1);
    } else if (server.find(':') == server.rfind(':')) {
        colon = server.find(':');
    }
    if (colon == std::string::npos) return;
    const std::string digits = server.substr(colon + 1);
    // At most five digits are let through, so stoi cannot overflow.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return;
    const int p = std::stoi(digits);
    if (p <= 0 || p > 65535) return;
    host = server.substr(0, colon);
    port = p;
}

// A tenth of the file, held between 1 KiB and 64 KiB: 5000 bytes give 1024, 200000 give 20000, and
// 10 million give 65536.
std::size_t FtpBlockSize(std::uint64_t length) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(length / 10, 1024, 65536));
}

CFtpSession::CFtpSession() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CFtpSession::~CFtpSession() {
    Close();
}

// Leaves the failure, its text and the trace alone, so they can still be read after a failed
// Connect.
void CFtpSession::Close() {
    if (m_curl) curl_easy_cleanup(Handle(m_curl));
    m_curl = nullptr;
    m_connected = false;
}

// Also watches the dialogue: the first reply line after an MKD command is kept apart in
// m_mkdReply, because the replies that follow in the same request overwrite m_lastReply.
void CFtpSession::AddTrace(std::string line) {
    if (line.rfind("< ", 0) == 0) {
        m_lastReply = line.substr(2);
        if (m_awaitingMkd) m_mkdReply = m_lastReply;
        m_awaitingMkd = false;
    } else if (line.rfind("> MKD ", 0) == 0) {
        m_awaitingMkd = true;
    }
    m_trace.push_back(std::move(line));
}

// Returns false in every case, so callers can record a failure and return in one statement.
bool CFtpSession::Fail(Failure kind, std::string why) {
    m_failure = kind;
    m_error = std::move(why);
    return false;
}

void CFtpSession::ApplyOptions(bool tls) {
    CURL* curl = Handle(m_curl);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_options.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_options.password.c_str());
    // CURLUSESSL_ALL makes the request fail when the server refuses TLS; there is no fall back to
    // plain FTP. Perform reports that case as NoTls.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     tls ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.caBundle.c_str());
    // Active data connections only in plain FTP (see the header).
    curl_easy_setopt(curl, CURLOPT_FTPPORT, !tls && !m_options.passive ? "-" : nullptr);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    // Binary mode: a text transfer may convert line ends, and the bytes would no longer match the
    // file.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    if (m_options.connectTimeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Trace);
    // The handle keeps pointers to this session and its error buffer, so the session must stay at
    // its address while the handle exists.
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    // Needed for more than logging: without it libcurl never calls Trace, no replies are recorded,
    // and CreateDirectory could not see its 257.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
}

// The handle is reused and keeps its options, so the upload and no-body switches are both set on
// each call. The kind is used for errors that have no more specific Failure below.
bool CFtpSession::Perform(const std::string& url, bool upload, Failure kind) {
    CURL* curl = Handle(m_curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, upload ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, upload ? 0L : 1L);
    m_errorBuffer[0] = 0;
    m_lastReply.clear();
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) return true;
    std::string why = m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code);
    // FTP replies starting with 4 or 5 are refusals; only those are worth quoting next to
    // libcurl's own text.
    if (!m_lastReply.empty() && m_lastReply[0] >= '4') why += " (the server said: " + m_lastReply + ")";
    Failure failure = kind;
    if (code == CURLE_USE_SSL_FAILED)
        failure = Failure::NoTls;
    else if (code == CURLE_LOGIN_DENIED)
        failure = Failure::Login;
    else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
             code == CURLE_OPERATION_TIMEDOUT || code == CURLE_PEER_FAILED_VERIFICATION ||
             code == CURLE_SSL_CONNECT_ERROR)
        failure = Failure::Connect;
    return Fail(failure, why);
}

bool CFtpSession::Connect(const CFtpOptions& options) {
    Close();
    m_options = options;
    m_failure = Failure::None;
    m_error.clear();
    std::string host;
    int port = 21;
    SplitFtpServer(options.server, options.port > 0 ? options.port : 21, host, port);
    if (host.empty()) return Fail(Failure::Connect, "no server is named");
    m_host = host + ":" + std::to_string(port);
    m_curl = curl_easy_init();
    if (!m_curl) return Fail(Failure::Connect, "the internet session cannot be made");
    // allowPlain selects plain FTP from the start; TLS is not tried first.
    m_tls = !options.allowPlain;
    ApplyOptions(m_tls);
    // Logging in on the server's first directory: nothing is listed or changed.
    if (!Perform("ftp://" + m_host + "/", false, Failure::Connect)) {
        Close();
        return false;
    }
    char* entry = nullptr;
    // The string belongs to the handle, so it is copied. Slashes at its end are cut, as
    // CreateDirectory adds its own.
    curl_easy_getinfo(Handle(m_curl), CURLINFO_FTP_ENTRY_PATH, &entry);
    m_entry = entry ? entry : "/";
    while (m_entry.size() > 1 && m_entry.back() == '/') m_entry.pop_back();
    m_connected = true;
    return true;
}

// Escapes each path part by itself so that the slashes between them survive. Empty parts are
// skipped: "/a//b c" with the name "f" ends in "/a/b%20c/f". The path is relative to the login
// directory.
std::string CFtpSession::UrlOf(const std::string& directory, const std::string& name) const {
    std::string url = "ftp://" + m_host + "/";
    CURL* curl = Handle(m_curl);
    auto escape = [&](const std::string& part) {
        char* e = curl_easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
        std::string out = e ? e : "";
        curl_free(e);
        return out;
    };
    std::size_t at = 0;
    while (at <= directory.size()) {
        std::size_t end = directory.find('/', at);
        if (end == std::string::npos) end = directory.size();
        if (end > at) url += escape(directory.substr(at, end - at)) + "/";
        at = end + 1;
    }
    return url + escape(name);
}

bool CFtpSession::CreateDirectory(const std::string& directory) {
    if (!m_connected) return Fail(Failure::Connect, "not connected");
    // The raw command does not go through the URL, so it needs the full path: with the entry
    // "/home/u", "new" becomes "/home/u/new", and with "/" it becomes "/new".
    const std::string absolute = (m_entry == "/" ? std::string() : m_entry) + "/" + directory;
    // "*": a refusal (the folder may exist) does not end the session's connection.
    curl_slist* commands = curl_slist_append(nullptr, ("*MKD " + absolute).c_str());
    curl_easy_setopt(Handle(m_curl), CURLOPT_QUOTE, commands);
    m_mkdReply.clear();
    bool ok = Perform("ftp://" + m_host + "/", false, Failure::Command);
    // Since the "*" makes libcurl ignore a refusal, success of the request proves nothing; only
    // reply 257 says that the folder was made.
    if (ok && m_mkdReply.rfind("257", 0) != 0)
        ok = Fail(Failure::Command, "MKD " + absolute + ": " + m_mkdReply);
    // libcurl keeps the pointer to the list, so the option must be cleared before the list is
    // freed; otherwise the next request would use freed memory.
    curl_easy_setopt(Handle(m_curl), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(commands);
    return ok;
}

// Only tests that the directory can be entered. Nothing is remembered; PutFile takes its directory
// anew.
bool CFtpSession::ChangeDirectory(const std::string& directory) {
    if (!m_connected) return Fail(Failure::Connect, "not connected");
    return Perform(UrlOf(directory, ""), false, Failure::Command);
}

bool CFtpSession::PutFile(const std::string& localPath, const std::string& directory, const std::string& name,
                          std::size_t blockBytes, Progress progress) {
    m_sent = 0;
    if (!m_connected) return Fail(Failure::Connect, "not connected");
    Upload up;
    up.session = this;
    up.fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (up.fd < 0 || ::fstat(up.fd, &st) != 0) {
        // The text is built before close, which may change errno.
        const std::string why = localPath + ": " + std::strerror(errno);
        if (up.fd >= 0) ::close(up.fd);
        return Fail(Failure::Local, why);
    }
    up.size = static_cast<std::uint64_t>(st.st_size);
    up.block = blockBytes;
    up.progress = std::move(progress);
    CURL* curl = Handle(m_curl);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBlock);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(up.size));
    if (blockBytes) {
        // Room for two blocks, because the merged last block can be almost that long. The limits
        // are the range libcurl accepts: blocks of 1024 give 16 KiB, and blocks of 65536 give 128
        // KiB.
        const long buffer =
            static_cast<long>(std::clamp<std::size_t>(2 * blockBytes, 16 * 1024, 2 * 1024 * 1024));
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, buffer);
    }
    // Progress counts the bytes the library has handed to the connection.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &up);
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION,
        +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) -> int {
            auto* u = static_cast<Upload*>(user);
            // Asked also while nothing moves (a slow server), so that a stop is seen.
            const auto now = static_cast<std::uint64_t>(uploaded);
            u->session->m_sent = now;
            if (u->progress && !u->progress(now)) {
                u->cancelled = true;
                // Any value other than 0 makes libcurl abort the transfer.
                return 1;
            }
            return 0;
        });
    const bool ok = Perform(UrlOf(directory, name), true, Failure::Transfer);
    // The handle outlives up, so the progress callback that points to it is switched off before
    // this function returns.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    ::close(up.fd);
    curl_off_t uploaded = 0;
    // Takes the final count from libcurl, as the last progress call may have come before the last
    // bytes.
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    m_sent = static_cast<std::uint64_t>(uploaded);
    // Perform has already recorded a general transfer failure for an abort; the checks here
    // replace it with the real cause, a stop by the caller first.
    if (up.cancelled) return Fail(Failure::Cancelled, "the upload was stopped");
    if (!up.failure.empty()) return Fail(Failure::Local, localPath + ": " + up.failure);
    if (!ok) return false;
    if (m_sent != up.size)
        return Fail(Failure::Transfer,
                    "only " + std::to_string(m_sent) + " of " + std::to_string(up.size) + " bytes were sent");
    return true;
}
