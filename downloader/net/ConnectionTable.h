#pragma once

#include <chrono>
#include <string>
#include <vector>

class DataConnection;

// The process's one table of live connections: it maps a socket to the connection that owns it and delivers
// each socket event to that connection on the owner's thread, in the order the events happened. The table
// does not keep its connections alive: a connection enters it when made and leaves it when it ends.
//
// The owner's event loop drives it: either by calling Pump (a plain loop, tests, the command line) or by
// watching the sockets the table names (SocketsChanged tells it when they change) and calling Pump(0) when
// one is ready. Qt-free.
class ConnectionTable {
public:
    // Told whenever a connection's socket or the events it waits for change.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void SocketsChanged() = 0;
    };

    static ConnectionTable& Instance();

    void RegisterConnection(DataConnection* connection);
    void UnregisterConnection(DataConnection* connection);
    DataConnection* FindConnectionBySocket(int socket) const;
    int FindConnection(const DataConnection* connection) const;  // its slot, -1 when absent
    int FindFreeSlot() const;                                    // the first empty slot, -1 when none
    int SlotCount() const { return static_cast<int>(m_slots.size()); }
    int LiveCount() const { return m_live; }

    // Waits up to timeout for an event of any live connection (or a pending connect's deadline) and
    // delivers what is ready, slot by slot. Returns the number of events delivered.
    int Pump(std::chrono::milliseconds timeout);

    struct WatchedSocket {
        int socket;
        bool read;
        bool write;
    };
    std::vector<WatchedSocket> Sockets() const;
    bool HasDeadlines() const;  // a connect, a name lookup or a connection's idle time runs somewhere
    // How soon the table wants Pump again for its deadlines alone (a pending lookup is looked at often).
    std::chrono::milliseconds NextCheck() const;
    void SetWatcher(Watcher* watcher) { m_watcher = watcher; }
    Watcher* GetWatcher() const { return m_watcher; }
    void Changed();  // called by connections

private:
    ConnectionTable() = default;
    std::vector<DataConnection*> m_slots;
    int m_live = 0;
    Watcher* m_watcher = nullptr;
};

// Removes and returns the text up to the first CR LF (both removed); without one, the whole buffer.
std::string TakeLine(std::string& buffer);

// The dispatcher needs no start on this platform; the pair is kept for owners that bracket their downloads.
bool StartWinsock(std::string& description);
void StopWinsock();
