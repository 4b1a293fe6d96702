/*
 * Registers itself as the connection table's watcher and turns notifier and timer signals into
 * calls of the table's Pump. SocketsChanged sets up notifiers and timer from what the table wants
 * at that moment; their signals run Wake, which pumps and then calls SocketsChanged again if
 * needed. A change reported during a pump is only noted in m_dirty and carried out once the pump
 * is over.
 */
#include "downloader/ui/QtSocketPump.h"

CQtSocketPump::CQtSocketPump(QObject* parent) : QObject(parent) {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &CQtSocketPump::Wake);
    ConnectionTable::Instance().SetWatcher(this);
    SocketsChanged();
}

CQtSocketPump::~CQtSocketPump() {
    // Another watcher may have been set since; only this object's own registration is cleared.
    if (ConnectionTable::Instance().GetWatcher() == this) ConnectionTable::Instance().SetWatcher(nullptr);
}

void CQtSocketPump::Wake() {
    // A handler that runs a nested event loop can lead back here; the inner call returns at once.
    if (m_pumping) return;
    m_pumping = true;
    ConnectionTable::Instance().Pump(std::chrono::milliseconds(0));
    m_pumping = false;
    // Deadlines move with every byte; the timer follows them.
    if (m_dirty || m_timer.isActive()) SocketsChanged();
}

void CQtSocketPump::SocketsChanged() {
    // Notifiers are not rebuilt while the table delivers (a handler may be running inside one of them).
    if (m_pumping) {
        m_dirty = true;
        return;
    }
    m_dirty = false;
    const auto sockets = ConnectionTable::Instance().Sockets();
    std::map<int, Watch> next;
    for (const auto& s : sockets) {
        Watch w;
        auto old = m_watches.find(s.socket);
        // Moving the old entry keeps its notifiers and their connections, so only newly wanted
        // ones are created.
        if (old != m_watches.end()) w = std::move(old->second);
        auto keep = [&](std::unique_ptr<QSocketNotifier>& n, bool wanted, QSocketNotifier::Type type) {
            if (!wanted) {
                n.reset();
            } else if (!n) {
                n = std::make_unique<QSocketNotifier>(s.socket, type);
                connect(n.get(), &QSocketNotifier::activated, this, &CQtSocketPump::Wake);
            }
        };
        keep(w.read, s.read, QSocketNotifier::Read);
        keep(w.write, s.write, QSocketNotifier::Write);
        next[s.socket] = std::move(w);
    }
    for (auto& [socket, w] : m_watches) {
        if (next.count(socket)) continue;
        // A closed socket's notifiers go quietly.
        if (w.read) w.read->setEnabled(false);
        if (w.write) w.write->setEnabled(false);
    }
    m_watches = std::move(next);
    if (ConnectionTable::Instance().HasDeadlines())
        m_timer.start(static_cast<int>(ConnectionTable::Instance().NextCheck().count()));
    else
        m_timer.stop();
}
