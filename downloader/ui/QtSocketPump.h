#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>

#include "downloader/net/ConnectionTable.h"

// Lets the Qt event loop drive the process's connection table: a notifier per socket and event the table
// waits for, and a short timer while a connect or name lookup is pending. Whatever wakes it, the table
// delivers the ready events itself, in order.
class CQtSocketPump : public QObject, public ConnectionTable::Watcher {
    Q_OBJECT
public:
    explicit CQtSocketPump(QObject* parent = nullptr);
    ~CQtSocketPump() override;
    void SocketsChanged() override;

private:
    void Wake();
    struct Watch {
        std::unique_ptr<QSocketNotifier> read, write;
    };
    std::map<int, Watch> m_watches;
    QTimer m_timer;
    bool m_pumping = false;
    bool m_dirty = false;
};
