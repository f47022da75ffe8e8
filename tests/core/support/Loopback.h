// Loopback peers for the two failures a connection meets: a port nobody serves
// (refused at once) and a listener whose queue is full (never answers).
#pragma once
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace zul::test {

// Listens with a queue of none, filled by two connections of its own; `serve`
// false: the port is let go at once, so that nobody serves it.
struct LoopbackPeer {
    explicit LoopbackPeer(bool serve) {
        sockaddr_in a{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
        socklen_t len = sizeof a;
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) ||
            (serve && ::listen(fd, 0)))
            return;
        port = ntohs(a.sin_port);
        where = "127.0.0.1:" + std::to_string(port);
        for (int& f : fillers)
            if (serve) ::connect(f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0), reinterpret_cast<sockaddr*>(&a), len);
        if (serve) ::usleep(100000);
        else ::close(fd), fd = -1;
    }
    ~LoopbackPeer() {
        for (int f : fillers) if (f >= 0) ::close(f);
        if (fd >= 0) ::close(fd);
    }
    int fd = -1, fillers[2] = {-1, -1};
    uint16_t port = 0;
    std::string where;
};

}  // namespace zul::test
