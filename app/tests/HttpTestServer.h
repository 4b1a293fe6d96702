#pragma once

#include <arpa/inet.h>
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

// A tiny HTTP server on 127.0.0.1 for the frame's request tests: one connection at a time, each answered
// with the fixed reply of its path (404 for others) and closed.
class HttpTestServer {
public:
    HttpTestServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 8);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~HttpTestServer() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    void Reply(const std::string& path, int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = "HTTP/1.0 " + std::to_string(status) +
                          " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    std::string Url(const std::string& pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + pathAndQuery;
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
            while (request.find("\r\n\r\n") == std::string::npos &&
                   std::chrono::steady_clock::now() < until) {
                pollfd q{s, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0) continue;
                ssize_t n = recv(s, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            size_t a = request.find(' '), b = request.find_first_of(" ?", a + 1);
            std::string path = a == std::string::npos ? "" : request.substr(a + 1, b - a - 1);
            std::string answer = "HTTP/1.0 404 X\r\nContent-Length: 0\r\n\r\n";
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_replies.find(path);
                if (it != m_replies.end()) answer = it->second;
            }
            for (size_t off = 0; off < answer.size();) {
                ssize_t n = send(s, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
            shutdown(s, SHUT_WR);
            close(s);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;
    std::thread m_thread;
};
