/*
 * Opens a TCP connection to a controller and turns its failures into two lines of text for the
 * user. TcpConnect resolves the host to its first IPv4 address and hands it to TcpConnectTo, which
 * connects without blocking. It polls in slices of at most 20 ms so that the caller's idle
 * callback can process events and its cancel callback can stop the wait. Both report through an
 * optional TcpFailure, which TcpFailureMessage reads, and TcpClose releases the descriptor.
 */
#include "link/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "shell/SystemReason.h"

namespace zul {

void TcpFailureMessage(const TcpFailure& f, const std::string& where, std::string& line1, std::string& line2) {
    // Cleared first so that kinds giving only a headline leave no stale second line.
    line2.clear();
    switch (f.kind) {
    case TcpFailure::kNone:
        line1.clear();
        return;
    case TcpFailure::kNoSocket:
        line1 = "Ошибка вызова socket";
        return;
    case TcpFailure::kTimedOut:
        line1 = "Превышено время ожидания соединения сервер/клиент";
        return;
    case TcpFailure::kStopped:
        line1 = "Установка связи прервана пользователем";
        return;
    case TcpFailure::kNoAddress: {
        line1 = "Соединение сервер/клиент не установлено";
        // EAI_SYSTEM keeps its cause in errno rather than in the code, so cause stays null and
        // errno is read below. Codes not listed fall back to the address-not-found text.
        const char* cause = f.code == EAI_NONAME || f.code == EAI_NODATA ? "адрес не найден"
                            : f.code == EAI_AGAIN                        ? "сервер имён не отвечает"
                            : f.code == EAI_FAIL                         ? "ошибка сервера имён"
                            : f.code == EAI_SYSTEM                       ? nullptr
                                                                         : "адрес не найден";
        line2 = where + ": " + (cause ? std::string(cause) : SystemReason(errno));
        return;
    }
    case TcpFailure::kRefused:
    case TcpFailure::kFailed:
        line1 = "Соединение сервер/клиент не установлено";
        line2 = where + ": " + SystemReason(f.code);
        return;
    }
}

int TcpConnect(const std::string& host, uint16_t port, int timeoutMs,
               const std::function<void()>& idle, const std::function<bool()>& cancel, TcpFailure* why) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int found = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
    if (found != 0 || !res) {
        if (res) ::freeaddrinfo(res);
        // A zero result with an empty list still fails, and EAI_NONAME is reported for it.
        if (why) *why = {TcpFailure::kNoAddress, found != 0 ? found : EAI_NONAME};
        return -1;
    }
    // Only the first address is tried. The hints allow only IPv4, which makes the sockaddr_in cast
    // hold.
    sockaddr_in addr = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
    ::freeaddrinfo(res);
    return TcpConnectTo(addr, timeoutMs, idle, cancel, why);
}

int TcpConnectTo(const sockaddr_in& addr, int timeoutMs, const std::function<void()>& idle,
                 const std::function<bool()>& cancel, TcpFailure* why) {
    TcpFailure none;
    TcpFailure& f = why ? *why : none;
    f = {};
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        f = {TcpFailure::kNoSocket, errno};
        return kTcpNoSocket;
    }
    // Each failure after the socket exists closes it here, telling a refusal apart from other
    // errors.
    const auto failed = [&](int err) {
        f = {err == ECONNREFUSED ? TcpFailure::kRefused : TcpFailure::kFailed, err};
        ::close(fd);
        return -1;
    };
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // A non-blocking connect returns EINPROGRESS while the handshake runs; any other error is
    // final.
    if (r != 0 && errno != EINPROGRESS) return failed(errno);
    const auto start = std::chrono::steady_clock::now();
    while (r != 0) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start).count();
        const bool stopped = cancel && cancel();
        // Checked before each poll. With timeoutMs 50, the waits run 20, 20, then about 10 ms
        // before the timeout is reported.
        if (elapsed >= timeoutMs || stopped) {
            f = {stopped ? TcpFailure::kStopped : TcpFailure::kTimedOut, 0};
            ::close(fd);
            return -1;
        }
        pollfd pfd{fd, POLLOUT, 0};
        int left = int(timeoutMs - elapsed);
        int pr = ::poll(&pfd, 1, left < 20 ? left : 20);
        if (pr > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) return failed(err);
            r = 0;
        } else if (pr < 0 && errno != EINTR) {
            return failed(errno);
        }
        if (idle) idle();
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int TcpBytesWaiting(int sock) {
    int n = 0;
    // Bytes readable now, or -1 when the query fails.
    if (::ioctl(sock, FIONREAD, &n) < 0) return -1;
    return n;
}

void TcpClose(int sock) {
    // A descriptor of 0 or below counts as no connection, matching a sock of 0.
    if (sock > 0) ::close(sock);
}

}  // namespace zul
