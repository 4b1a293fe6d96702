// dunmerel's HTTP/1.0 client on any reply: the first byte picks the road (direct, an HTTP proxy, SOCKS 4,
// SOCKS 4a, SOCKS 5 with or without a login) and where the body goes (memory, events or a file), the rest
// is what the peer sends before it closes. Every download ends with exactly one final event, within its
// limit, and never stores more than it was allowed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "downloader/net/ConnectionTable.h"
#include "downloader/net/DataConnection.h"

namespace {

int Listener(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0)
        std::abort();
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

struct Events : DataConnectionEvents {
    int finals = 0;
    long code = -2;
    std::int64_t streamed = 0;
    void Disconnected(long) override { ++finals; }
    void DownloadFailed(long c, long) override {
        ++finals;
        code = c;
    }
    void StreamBytes(std::int64_t n, const char*, long) override { streamed += n; }
};

std::string Temp(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/dunmerel_reply_fuzz_" + std::to_string(::getpid()) +
           suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int port = 0;
    static const int listener = Listener(port);
    if (size == 0) return 0;
    const unsigned road = data[0] % 6, sink = (data[0] / 6) % 3;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    Events events;
    {
        DataConnection c;
        c.SetEvents(&events);
        c.SetDownloadType(static_cast<long>(sink));
        c.SetUseTempFile(false);
        c.SetFilename(Temp(".bin"));
        c.SetPacketSize(512);
        c.SetIdleTimeout(std::chrono::milliseconds(2000));
        c.SetMaxAcceptedLength(1 << 20);
        if (data[0] & 0x80) c.SetMaxDownload(100);
        if (road != 0) {
            c.SetProxyType(road == 1 ? 1 : road <= 3 ? 2 : 3);
            c.SetProxyUseRemoteDNS(road == 3);
            c.SetProxyAuthentication(road == 5 ? 2 : 0);
            c.SetProxyUsername("ann");
            c.SetProxyPassword("pw");
            c.SetProxyHostname("127.0.0.1");
            c.SetProxyPort(port);
        }
        c.FetchURLString("http://127.0.0.1:" + std::to_string(port) + "/A1234.zip");
        // The peer: take the connection, send the reply whole and close.
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer >= 0) {
            for (std::size_t at = 0; at < reply.size();) {
                const ssize_t n = ::send(peer, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::shutdown(peer, SHUT_WR);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (events.finals == 0 && std::chrono::steady_clock::now() < until)
            ConnectionTable::Instance().Pump(std::chrono::milliseconds(10));
        if (peer >= 0) ::close(peer);
        if (events.finals != 1) std::abort();  // one final event, and it came
        if (c.ReceivedBytes() > (1 << 20)) std::abort();
        if ((data[0] & 0x80) && c.ReceivedBytes() > 100) std::abort();
        if (sink == 1 && c.GetBufferSize() != c.ReceivedBytes() && events.code != DC_TOO_LARGE) std::abort();
        if (events.code >= 0 && DataConnection::FailureToString(events.code).empty()) std::abort();
        (void)c.FailureDetail();
    }
    ::unlink(Temp(".bin").c_str());
    ::unlink(Temp(".bin.part").c_str());
    return 0;
}
