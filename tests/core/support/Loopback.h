// Loopback peers that make a connection fail in the two ways a user meets: a port
// nobody serves (refused at once) and a listener that never takes the connection
// (its queue full: the connection attempt goes unanswered until the wait ends).
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace zul::test {

// A loopback port nobody listens on (bound for a moment, then let go); 0 when none was had.
inline uint16_t UnservedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(probe);
    return ok ? ntohs(a.sin_port) : 0;
}

// Listens with a queue of none and fills it with connections of its own, so that
// the kernel drops the handshake of every further client.
struct SilentListener {
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        where = "127.0.0.1:" + std::to_string(port);
        // Two connections of our own: the first fills the queue, the second hangs in it.
        for (int i = 0; i < 2; ++i) {
            fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ::usleep(100000);
    }
    ~SilentListener() {
        for (int c : fillers) ::close(c);
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    uint16_t port = 0;
    std::string where;
    std::vector<int> fillers;
};

}  // namespace zul::test
