/*
 * Keeps pointers to the data connections, which it does not own, and brings them their socket
 * events and deadline checks. Pump does this with poll: it copies what to watch, waits, delivers,
 * then checks connections that have a deadline. An outside event loop can use Sockets,
 * HasDeadlines and NextCheck instead, and the watcher hears of each registration or removal.
 * Deliveries may change the table, so Pump looks a connection up again before it calls it.
 */
#include "downloader/net/ConnectionTable.h"

#include <poll.h>

#include <algorithm>

#include "downloader/net/DataConnection.h"

ConnectionTable& ConnectionTable::Instance() {
    static ConnectionTable table;
    return table;
}

// Null and connections already listed are ignored, so m_live counts each one once. After B leaves
// A, B, C, the next connection takes slot 1.
void ConnectionTable::RegisterConnection(DataConnection* connection) {
    if (!connection || FindConnection(connection) >= 0) return;
    const int free = FindFreeSlot();
    if (free >= 0)
        m_slots[static_cast<std::size_t>(free)] = connection;
    else
        m_slots.push_back(connection);
    ++m_live;
    Changed();
}

void ConnectionTable::UnregisterConnection(DataConnection* connection) {
    const int slot = FindConnection(connection);
    if (slot < 0) return;
    // The slot is emptied and not erased, so the other connections keep their places and their
    // order of delivery.
    m_slots[static_cast<std::size_t>(slot)] = nullptr;
    --m_live;
    if (m_live == 0) m_slots.clear();  // the last one gone: the table starts afresh
    Changed();
}

DataConnection* ConnectionTable::FindConnectionBySocket(int socket) const {
    if (socket < 0) return nullptr;
    for (DataConnection* c : m_slots)
        if (c && c->PollSocket() == socket) return c;
    return nullptr;
}

int ConnectionTable::FindConnection(const DataConnection* connection) const {
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i] == connection) return static_cast<int>(i);
    return -1;
}

int ConnectionTable::FindFreeSlot() const {
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (!m_slots[i]) return static_cast<int>(i);
    return -1;
}

std::vector<ConnectionTable::WatchedSocket> ConnectionTable::Sockets() const {
    std::vector<WatchedSocket> out;
    for (DataConnection* c : m_slots) {
        if (!c || c->PollSocket() < 0) continue;
        const short wanted = c->WantedEvents();
        if (wanted) out.push_back({c->PollSocket(), (wanted & POLLIN) != 0, (wanted & POLLOUT) != 0});
    }
    return out;
}

bool ConnectionTable::HasDeadlines() const {
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [](DataConnection* c) { return c && c->HasDeadline(); });
}

// Gives a wait between 10 and 1000 milliseconds. The cast cuts fractions, so 250.6 ms left becomes
// 250 and the added one makes it 251; otherwise the check could come just before the deadline.
// Overdue ones are raised to 10.
std::chrono::milliseconds ConnectionTable::NextCheck() const {
    using std::chrono::milliseconds;
    milliseconds next(1000);
    const auto now = std::chrono::steady_clock::now();
    for (DataConnection* c : m_slots) {
        if (!c || !c->HasDeadline()) continue;
        if (c->WaitsForConnect()) return milliseconds(10);
        next =
            std::min(next, std::chrono::duration_cast<milliseconds>(c->Deadline() - now) + milliseconds(1));
    }
    return std::max(next, milliseconds(10));
}

void ConnectionTable::Changed() {
    if (m_watcher) m_watcher->SocketsChanged();
}

int ConnectionTable::Pump(std::chrono::milliseconds timeout) {
    struct Entry {
        DataConnection* connection;
        unsigned generation;
    };
    std::vector<pollfd> fds;
    std::vector<Entry> owners;
    auto wait = timeout;
    const auto now = std::chrono::steady_clock::now();
    for (DataConnection* c : m_slots) {
        if (!c) continue;
        if (c->HasDeadline()) {
            // A name lookup gives no socket to wait on: look again soon.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->Deadline() - now);
            if (c->PollSocket() < 0) left = std::min(left, std::chrono::milliseconds(5));
            // An overdue deadline makes left negative, and poll would take a negative time as a
            // wait without end.
            wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
        }
        const short wanted = c->WantedEvents();
        if (c->PollSocket() < 0 || !wanted) continue;
        fds.push_back({c->PollSocket(), wanted, 0});
        // owners and fds grow together, so index i means the same connection in both.
        owners.push_back({c, c->Generation()});
    }
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    int delivered = 0;
    // Events go out in slot order; a connection ended or moved to another socket by an earlier delivery
    // gets nothing that was seen for its old socket.
    auto still = [&](std::size_t i) {
        // The lookup compares pointers only and must come first: a connection deleted by an
        // earlier delivery may not be asked for its generation.
        return FindConnection(owners[i].connection) >= 0 &&
               owners[i].connection->Generation() == owners[i].generation;
    };
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        const short got = fds[i].revents;
        if (!got) continue;
        // Errors and hang-ups go to whichever event was asked for, so a connection waiting only to
        // write learns of a failed connect. The read test calls still again because the write
        // delivery may have ended the connection.
        if ((got & (POLLOUT | POLLERR | POLLHUP)) && (fds[i].events & POLLOUT) && still(i)) {
            owners[i].connection->ProcessMessage(FD_WRITE_EVENT);
            ++delivered;
        }
        if ((got & (POLLIN | POLLERR | POLLHUP)) && (fds[i].events & POLLIN) && still(i)) {
            owners[i].connection->ProcessMessage(FD_READ_EVENT);
            ++delivered;
        }
    }
    // Finished name lookups and connects past their time.
    std::vector<DataConnection*> pending;
    for (DataConnection* c : m_slots)
        if (c && c->HasDeadline()) pending.push_back(c);
    // Works on a copy, since CheckProgress may change m_slots. A new generation or a vanished
    // deadline counts as a delivery.
    for (DataConnection* c : pending)
        if (FindConnection(c) >= 0 && c->HasDeadline()) {
            const unsigned before = c->Generation();
            c->CheckProgress();
            if (c->Generation() != before || !c->HasDeadline()) ++delivered;
        }
    return delivered;
}

// "ab\r\ncd" gives "ab" and then the unfinished rest "cd". Empty text can mean a blank line or an
// empty buffer.
std::string TakeLine(std::string& buffer) {
    const std::size_t at = buffer.find("\r\n");
    if (at == std::string::npos) {
        std::string all;
        all.swap(buffer);
        return all;
    }
    std::string line = buffer.substr(0, at);
    buffer.erase(0, at + 2);
    return line;
}

// POSIX sockets need no start-up, so this cannot fail and StopWinsock has nothing to undo.
bool StartWinsock(std::string& description) {
    description = "POSIX sockets";
    return true;
}

void StopWinsock() {}
