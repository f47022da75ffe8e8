// TCP client sockets for the Ethernet link.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zul {

// Why a connection was not made. A refusal, an unknown host or an unreachable
// network is known at once; only a peer that does not answer takes the whole wait.
struct TcpFailure {
    enum Kind { kNone, kNoSocket, kNoAddress, kRefused, kFailed, kTimedOut, kStopped } kind = kNone;
    int code = 0;  // kNoAddress: the resolver's code (EAI_...); kRefused, kFailed: errno
};
// The message of a failed connection to `where` ("host:port"): the time-out keeps
// its own words, a refusal or an address not found says so with the cause.
void TcpFailureMessage(const TcpFailure& failure, const std::string& where, std::string& line1,
                       std::string& line2);

// Connects to host:port without blocking the caller for longer than `timeoutMs`;
// `idle` is called every few milliseconds while waiting (event processing), and a
// true result of `cancel` gives up. Returns the connected socket, or -1 with the
// reason in `why`.
int TcpConnect(const std::string& host, uint16_t port, int timeoutMs,
               const std::function<void()>& idle = {}, const std::function<bool()>& cancel = {},
               TcpFailure* why = nullptr);
// The same for an address already made; one try.
// kTcpNoSocket when no socket could be made at all (no retry helps then).
constexpr int kTcpNoSocket = -2;
int TcpConnectTo(const sockaddr_in& address, int timeoutMs, const std::function<void()>& idle = {},
                 const std::function<bool()>& cancel = {}, TcpFailure* why = nullptr);
// Bytes waiting to be received, or -1.
int TcpBytesWaiting(int sock);
void TcpClose(int sock);

}  // namespace zul
