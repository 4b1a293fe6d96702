#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "downloader/net/ConnectionTable.h"
#include "downloader/net/DataConnection.h"

namespace dltest {

// Records a connection's events as short texts, in the order they came.
class Recorder : public DataConnectionEvents {
public:
    void Connected(long) override { events.push_back("Connected"); }
    void Disconnected(long) override {
        events.push_back("Disconnected");
        done = true;
    }
    void DownloadFailed(long code, long) override {
        events.push_back("Failed " + std::to_string(code));
        failure = code;
        done = true;
    }
    void BytesReceived(std::int64_t n, long) override {
        ++pieces;
        last = n;
    }
    void StreamBytes(std::int64_t n, const char* bytes, long) override {
        streamed.append(bytes, static_cast<std::size_t>(n));
    }
    void QuerySent(long) override { events.push_back("QuerySent"); }
    void ObjectMoved(const std::string& location, long) override { events.push_back("Moved " + location); }

    // The events without the byte counts, joined by ", ".
    std::string Sequence() const {
        std::string s;
        for (const std::string& e : events) s += (s.empty() ? "" : ", ") + e;
        return s;
    }

    std::vector<std::string> events;
    bool done = false;
    long failure = -1;
    int pieces = 0;
    std::int64_t last = 0;
    std::string streamed;
};

// Pumps the connection table until the recorder saw the download end, or the time is up.
inline bool RunUntilDone(Recorder& r, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!r.done && std::chrono::steady_clock::now() < until)
        ConnectionTable::Instance().Pump(std::chrono::milliseconds(20));
    return r.done;
}

}  // namespace dltest
