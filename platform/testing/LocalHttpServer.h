/*
 * Lets tests make HTTP requests over a real socket without leaving the machine. The constructor
 * opens a listening socket and starts a thread that accepts a client, reads its headers and calls
 * the matching route. Tests add routes and read the last request from their own thread, so one
 * mutex guards both.
 */
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zem::testing {

// A tiny HTTP/1.0 server on 127.0.0.1 for these tests: one connection at a time, each answered by the route
// of its path, then closed. It keeps the raw request text of the last request.
class LocalHttpServer {
public:
    using Route = std::function<void(int socket)>;

    LocalHttpServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free one; getsockname below finds out which.
        addr.sin_port = 0;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 8) != 0)
            ADD_FAILURE() << "the test server cannot listen";
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, because Run() uses the listening socket without a lock.
        m_thread = std::thread([this] { Run(); });
    }
    ~LocalHttpServer() {
        m_stop = true;
        // An idle Run() sees the flag within one 50 ms poll. The join comes before the close so
        // that the thread doesn't poll a closed descriptor.
        m_thread.join();
        close(m_listen);
    }

    void Add(const std::string& path, Route route) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[path] = std::move(route);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string LastRequest() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastRequest;
    }
    int Requests() const { return m_requests; }

    static void Send(int s, const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone into an error instead of a SIGPIPE that would end the test process.
            ssize_t n = send(s, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }
    static std::string Answer(int status, const std::string& body) {
        return "HTTP/1.0 " + std::to_string(status) +
               " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int s = accept(m_listen, nullptr, nullptr);
            if (s < 0) continue;
            std::string request;
            char buf[2048];
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Reads until the blank line after the headers, for at most 5 seconds. Body bytes are
            // kept only if they came along with the headers.
            while (request.find("\r\n\r\n") == std::string::npos &&
                   std::chrono::steady_clock::now() < until) {
                pollfd q{s, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0) continue;
                ssize_t n = recv(s, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lastRequest = request;
            }
            ++m_requests;
            // For "GET /a?x=1 HTTP/1.0" the spaces are at 3 and 10, so the target is "/a?x=1" and
            // the path "/a". Without a space the path is empty.
            size_t a = request.find(' '), b = request.find(' ', a + 1);
            std::string target = a == std::string::npos ? "" : request.substr(a + 1, b - a - 1);
            std::string path = target.substr(0, target.find('?'));
            Route route;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_routes.find(path);
                // The route is copied under the lock and called after its release, so a route may
                // call Add() or LastRequest() without a deadlock.
                if (it != m_routes.end()) route = it->second;
            }
            if (route)
                route(s);
            else
                Send(s, Answer(404, "no such page"));
            shutdown(s, SHUT_WR);
            // Run() closes the socket, so a route must leave it open.
            close(s);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::map<std::string, Route> m_routes;
    std::mutex m_mutex;
    std::string m_lastRequest;
    std::thread m_thread;
};

}  // namespace zem::testing
