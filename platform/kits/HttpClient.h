#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One HTTP(S) GET on libcurl, with nothing kept between calls. Only http and https are spoken, redirects are
// not followed (a server never chooses where a request goes next), HTTPS certificates are always verified,
// and only a 2xx status counts as an answer. Qt-free.

struct CHttpGetOptions {
    std::string userAgent = "Zembrix";
    std::size_t maxBodyBytes = 5000;  // the body is read up to this many bytes; the rest is not fetched
    bool noCache = false;             // sends "Pragma: no-cache" (asked of https requests)
    long connectTimeoutMs = 30000;    // 0: the library's own
    long timeoutMs = 120000;          // the whole request; 0: none
    std::string caBundle;             // a certificate file to trust instead of the system's; empty: system
};

struct CHttpReply {
    bool ok = false;         // a 2xx answer arrived and its body (up to the limit) was read
    long status = 0;         // the HTTP status, 0 when no answer arrived
    std::string body;        // at most maxBodyBytes, also kept for an error status
    bool truncated = false;  // the body was longer than the limit
    std::string error;       // why the request failed; empty when ok
};

CHttpReply HttpGet(const std::string& url, const CHttpGetOptions& options = {});

// The URL as it may be written to a log: without user name, password, query and fragment.
std::string UrlForLog(const std::string& url);

// The host name of an http(s) URL ("" when there is none), for status texts.
std::string UrlHost(const std::string& url);

// One HTTP(S) GET whose body goes into a file. The same rules as HttpGet (http and https only, no redirects,
// certificates verified, only 2xx is an answer); the body is written to a private file beside the target and
// renamed over it only when the whole body arrived, so a failure or a cancel leaves the target as it was.
struct CHttpDownloadOptions {
    std::string userAgent = "Zembrix";
    long connectTimeoutMs = 30000;  // 0: the library's own
    long lowSpeedSeconds = 60;      // gives up when less than a byte a second came for this long; 0: never
    std::string caBundle;           // a certificate file to trust instead of the system's; empty: system
    std::string proxy;              // "socks5h://host:port", "http://host:port"; empty: none
    std::string proxyUser, proxyPassword;
    // Told the bytes received and the announced total (-1 when unknown); false stops the download.
    std::function<bool(std::int64_t received, std::int64_t total)> progress;
};

struct CHttpDownloadResult {
    bool ok = false;
    long status = 0;
    std::int64_t bytes = 0;
    std::string error;
};

CHttpDownloadResult HttpDownloadToFile(const std::string& url, const std::string& path,
                                       const CHttpDownloadOptions& options = {});
