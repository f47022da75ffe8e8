/*
 * Turns a subscriber's settings into an IPv4 address and opens the Ethernet link to the controller
 * with it. ConnectTcp checks the subscriber list and builds the address through MakeAddress, which
 * tries dotted text first and the resolver only after that. It then makes one connection try
 * through TcpConnectTo within the configured wait, driving the progress bar and watching for a
 * stop. On success it waits a second and copies the link parameters into the Qrtbox; each failing
 * step clears the busy cursor and shows its own message before returning false.
 */
#include "link/Tcp_fun.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "link/LinkSettings.h"
#include "link/Qrtbox.h"
#include "link/TcpSocket.h"
#include "shell/UserInterface.h"

namespace zul {

// Always succeeds here; ConnectTcp still checks it before making an address.
bool InitSockets(UserInterface&) { return true; }

// inet_aton also takes short forms; a result equal to INADDR_NONE is kept only for the literal
// broadcast text, so any other text that decodes to all ones is refused.
bool ParseDottedAddress(const std::string& text, in_addr& out) {
    if (::inet_aton(text.c_str(), &out) == 0) return false;
    return out.s_addr != INADDR_NONE || text == "255.255.255.255";
}

bool MakeAddress(const std::string& host, const std::string& service, sockaddr_in& out,
                 const char* protocol, UserInterface& ui) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    // An empty host gives INADDR_ANY.
    if (host.empty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (!ParseDottedAddress(host, out.sin_addr)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        // Only the first IPv4 result is used, and the list is freed once its address is copied.
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
            ui.ShowMessageBox(kMsgPlain, "неизвестный хост: " + host, "");
            return false;
        }
        out.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        ::freeaddrinfo(res);
    }
    bool numeric = !service.empty() && service.find_first_not_of("0123456789") == std::string::npos;
    // Up to five digits no greater than 65535 are taken as the port itself, e.g. "502" gives
    // htons(502). The length test keeps stoul clear of overflow on long digit strings. "70000" is
    // numeric but too large, so it falls to the else branch, where no lookup is made and it is
    // reported as an unknown service.
    if (numeric && service.size() <= 5 && std::stoul(service) <= 65535) {
        out.sin_port = htons(uint16_t(std::stoul(service)));
    } else {
        const servent* se = numeric ? nullptr : ::getservbyname(service.c_str(), protocol);
        if (!se) {
            ui.ShowMessageBox(kMsgPlain, "неизвестный сервис: " + service, "");
            return false;
        }
        // getservbyname's s_port is already in network order, so no htons is applied.
        out.sin_port = uint16_t(se->s_port);
    }
    return true;
}

std::string SubscriberHost(const uint8_t ip[4]) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", ip[3], ip[2], ip[1], ip[0]);
    return buf;
}

bool ConnectTcp(Qrtbox& box, EthernetSettings& settings, int address, UserInterface& ui) {
    settings.params.address = uint8_t(address);
    auto& list = settings.subscribers;
    if (list.count == 0 || list.selected >= list.count) {
        ui.ShowMessageBox(kMsgInputError, "Введены не все параметры", "");
        return false;
    }
    const EthernetSubscriber& sub = list.entries[list.selected];
    ui.SetBusyCursor(true);
    if (!InitSockets(ui)) {
        ui.SetBusyCursor(false);
        return false;
    }
    using Clock = std::chrono::steady_clock;
    // The deadline is taken before the address is made, so resolver time counts against the
    // connection wait.
    const auto deadline = Clock::now() + std::chrono::seconds(settings.connectWait);
    sockaddr_in addr{};
    if (!MakeAddress(SubscriberHost(sub.ip.data()), std::to_string(sub.port), addr, "tcp", ui)) {
        ui.SetBusyCursor(false);
        return false;
    }
    // One try for the connection wait, with the wait window's progress in tenths of a
    // second: a refusal is told at once, Esc gives up at once and says so.
    const auto started = Clock::now();
    // At least 10 tenths, even when connectWait is zero or negative; a 5 s wait gives 50.
    const int tenths = std::max(settings.connectWait, 1) * 10;
    // Passed as the idle callback: processes events and shows elapsed tenths, e.g. 2350 ms gives
    // 23 of 50.
    auto progress = [&] {
        ui.ProcessEvents();
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        ui.SetProgress(int(spent / 100), tenths);
    };
    auto stopped = [&] { return ui.StopRequested(); };
    ui.BeginConnecting(tenths);
    // Remaining milliseconds are rounded up here and clamped to zero on the next call, so a passed
    // deadline still gives a zero-length try.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    TcpFailure failure;
    const int fd = TcpConnectTo(addr, int(std::max<long long>(left, 0)), progress, stopped, &failure);
    ui.EndArchiveRead();
    ui.ClearStopRequest();
    // Covers both -1 and kTcpNoSocket.
    if (fd < 0) {
        box.sock = 0;
        ui.SetBusyCursor(false);
        std::string line1, line2;
        TcpFailureMessage(failure, SubscriberHost(sub.ip.data()) + ":" + std::to_string(sub.port), line1, line2);
        ui.ShowMessageBox(kMsgPlain, line1, line2);
        return false;
    }
    box.sock = fd;
    // The controller's side needs a moment after the connection before the first request.
    const auto settle = Clock::now() + std::chrono::seconds(1);
    // Waits in 10 ms steps, processing events, so the window stays responsive during the pause.
    while (Clock::now() < settle) {
        ui.ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    box.ClosePort();
    box.address = sub.address;
    box.linkKind = kLinkEthernet;
    box.openPerExchange = 0;
    box.replyTimeoutMs = settings.params.replyWaitSeconds * 1000;
    box.interByteTimeoutMs = settings.params.interByteTimeoutMs;
    box.preambleCount = settings.params.preambles;
    box.attempts = settings.params.attempts;
    // A negative send pause becomes 0.
    box.tcpSendPauseMs = uint32_t(std::max(settings.sendPauseMs, 0));
    ui.SetBusyCursor(false);
    return true;
}

}  // namespace zul
