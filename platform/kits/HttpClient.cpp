/*
 * Runs single blocking GET requests on libcurl, into a size-limited string or into a file. Both
 * paths make a fresh easy handle, share the same basic settings and pass a small state struct to
 * the callbacks. Those structs record why a callback stopped a transfer, because libcurl's result
 * code alone doesn't tell a reached limit, a disk error or a cancel from other failures. The code
 * after the transfer therefore looks at these flags together with the result code and the HTTP
 * status. A separate splitter cuts URLs into parts for logs and status texts and plays no part in
 * the requests.
 */
#include "platform/kits/HttpClient.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <mutex>

namespace {

// Several threads may start their first request together; call_once makes the others wait until
// the library is set up. It must run before curl_easy_init.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodySink {
    std::string* body;
    std::size_t limit;
    bool truncated = false;
};

// Returning fewer bytes than were offered makes libcurl end the transfer with CURLE_WRITE_ERROR.
// With a limit of 5000 and 4096 bytes held, a block of 2000 finds room for 904: those are kept and
// truncated is set.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    size_t n = size * count;
    size_t room = sink->limit - std::min(sink->limit, sink->body->size());
    // A body of exactly the limit still fits and isn't marked as truncated.
    if (n > room) {
        sink->body->append(data, room);
        sink->truncated = true;
        return 0;  // stops the transfer: the rest is never read
    }
    sink->body->append(data, n);
    return n;
}

// The parts of "scheme://userinfo@host:port/path?query#fragment" that matter here.
struct UrlParts {
    std::string scheme;    // with "://", empty when the URL has none
    std::string userinfo;  // without the "@"
    std::string hostport;  // host and optional port
    std::string path;      // from the first "/" up to the query
    bool valid = false;
};

UrlParts SplitUrl(const std::string& url) {
    UrlParts p;
    size_t start = 0;
    size_t sep = url.find("://");
    if (sep != std::string::npos && url.find_first_of("/?#") > sep) {
        p.scheme = url.substr(0, sep + 3);
        start = sep + 3;
    }
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    // The last "@" ends the user information, so a password with an unescaped "@" doesn't spill
    // into the host.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        p.userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
    }
    p.hostport = authority;
    size_t queryAt = url.find_first_of("?#", end);
    // When no path is present, end already stands on the "?" or "#" or at the end of the text, and
    // the path comes out empty.
    p.path = url.substr(end, (queryAt == std::string::npos ? url.size() : queryAt) - end);
    p.valid = !p.hostport.empty();
    return p;
}

// What every request of ours sets: a plain GET over HTTP or HTTPS, no redirects, verified certificates.
void SetUpGet(CURL* curl, const std::string& url, const std::string& userAgent, const std::string& caBundle,
              long connectTimeoutMs, char* errorText) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Makes libcurl refuse other schemes, such as file, whatever the URL says.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host asked for; the setting above checks
    // only the chain of trust.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
    // Keeps libcurl from using signals for timeouts, which doesn't go well with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps this pointer, so the caller's buffer of CURL_ERROR_SIZE bytes must live as
    // long as the handle uses it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    if (connectTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
}

}  // namespace

std::string UrlForLog(const std::string& url) {
    UrlParts p = SplitUrl(url);
    return p.scheme + p.hostport + p.path;
}

std::string UrlHost(const std::string& url) {
    std::string hp = SplitUrl(url).hostport;
    // The colons inside an IPv6 address must not be taken for the port: "[::1]:8080" gives
    // "[::1]", brackets included.
    if (!hp.empty() && hp.front() == '[') {
        size_t close = hp.find(']');
        return close == std::string::npos ? hp : hp.substr(0, close + 1);
    }
    return hp.substr(0, hp.find(':'));
}

CHttpReply HttpGet(const std::string& url, const CHttpGetOptions& options) {
    CHttpReply reply;
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "The internet library could not start a request.";
        return reply;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    // The sink writes straight into the reply, and libcurl holds its address, so both must stay in
    // place until the transfer ends.
    BodySink sink{&reply.body, options.maxBodyBytes};
    curl_slist* headers = nullptr;
    if (options.noCache) headers = curl_slist_append(headers, "Pragma: no-cache");

    SetUpGet(curl, url, options.userAgent, options.caBundle, options.connectTimeoutMs, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (options.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    reply.status = status;
    reply.truncated = sink.truncated;

    // A write error with truncated set is WriteBody's own stop at the limit and not a failure; the
    // status then decides. A real failure clears the partial body, while an unwanted status keeps
    // it.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.truncated)) {
        // libcurl doesn't fill the buffer for every error, so the general text for the code stands
        // in.
        reply.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        reply.body.clear();
    } else if (status < 200 || status > 299) {
        reply.error = "The server answered with status " + std::to_string(status) + ".";
    } else {
        reply.ok = true;
    }
    // libcurl uses the list without copying it, so it can be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

namespace {

struct FileSink {
    int fd = -1;
    bool failed = false;
};

// One write may take only part of the block, so the loop goes on from done. An interrupted write
// is tried again; a result of 0 counts as failure, which keeps the loop from spinning.
size_t WriteFileBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const size_t n = size * count;
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            sink->failed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    return n;
}

struct ProgressState {
    const CHttpDownloadOptions* options;
    bool cancelled = false;
};

// A result other than 0 makes libcurl abort the transfer. libcurl gives a total of 0 while the
// length is unknown, which is passed on as -1.
int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* state = static_cast<ProgressState*>(user);
    if (!state->options->progress) return 0;
    if (!state->options->progress(received, total > 0 ? total : -1)) {
        state->cancelled = true;
        return 1;
    }
    return 0;
}

}  // namespace

// Downloads into a temporary file and renames it at the very end. After that file exists, each way
// out other than success must unlink it.
CHttpDownloadResult HttpDownloadToFile(const std::string& url, const std::string& path,
                                       const CHttpDownloadOptions& options) {
    CHttpDownloadResult result;
    GlobalInit();
    const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    // For "/data/a.bin" this is "/data/.a.bin-XXXXXX.part". Staying in the target's folder
    // normally keeps both names on one file system, which rename requires.
    std::string partial = folder + "/." + path.substr(path.rfind('/') + 1) + "-XXXXXX.part";
    FileSink sink;
    // Replaces the X characters in place, so partial holds the real name afterwards. The 5 is the
    // length of ".part".
    sink.fd = ::mkstemps(partial.data(), 5);
    if (sink.fd < 0) {
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        ::close(sink.fd);
        ::unlink(partial.c_str());
        result.error = "The internet library could not start a request.";
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    ProgressState progress{&options};
    SetUpGet(curl, url, options.userAgent, options.caBundle, options.connectTimeoutMs, errorText);
    // Set even when empty, because libcurl would otherwise take a proxy from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());  // "" uses no proxy at all
    if (!options.proxyUser.empty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
    if (!options.proxyPassword.empty())
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteFileBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Progress is off by default in libcurl, and OnProgress would then not be called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    // This covers statuses from 400 up. The body of a redirect still goes into the temporary file
    // and is rejected by the status test below.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // an error page never reaches the file
    // No limit is set on the total time, so a large file may take long as long as bytes keep
    // coming.
    if (options.lowSpeedSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t bytes = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    curl_easy_cleanup(curl);
    result.status = status;
    result.bytes = bytes;
    // Like the download manager's own client: the rename keeps an unfinished body from the target, and a
    // download cut short by a crash is fetched again, so the file is not forced to disk first.
    const bool flushed = true;
    // Closed before the rename, since close can still report a write error.
    const bool closed = ::close(sink.fd) == 0;
    // A cancel and a failed write also surface as libcurl errors, so they are asked about first to
    // give the more exact text.
    if (progress.cancelled) {
        result.error = "The download was stopped.";
    } else if (sink.failed || !flushed || !closed) {
        result.error = path + ": the file could not be written";
    } else if (code != CURLE_OK) {
        result.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    } else if (status < 200 || status > 299) {
        result.error = "The server answered with status " + std::to_string(status) + ".";
    } else if (::rename(partial.c_str(), path.c_str()) != 0) {
        result.error = path + ": " + std::strerror(errno);
    } else {
        result.ok = true;
        // Returns ahead of the unlink: after the rename the temporary name no longer exists.
        return result;
    }
    ::unlink(partial.c_str());
    return result;
}
