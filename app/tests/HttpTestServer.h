#pragma once

#include <string>

#include "platform/testing/LocalHttpServer.h"

// The frame's request tests answer each path with one fixed reply (404 for others).
class HttpTestServer : public zem::testing::LocalHttpServer {
public:
    void Reply(const std::string& path, int status, const std::string& body) {
        Add(path, [status, body](int socket) { Send(socket, Answer(status, body)); });
    }
};
