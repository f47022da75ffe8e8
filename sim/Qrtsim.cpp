/*
 * Simulates the controller on a loopback TCP port and on a pseudo-terminal, serving both from one
 * background loop thread. Run polls a wake pipe, the listening socket and each connection. Bytes
 * pass through Feed, and the optional modem on the pseudo-terminal, to FeedFrames, which cuts out
 * frames and hands each to Serve. Serve answers from a replay capture or the simulated controller
 * and applies the configured faults; the reply is either sent at once by Deliver or queued on the
 * connection for DeliverDue. Connections are touched only by the loop thread and by Stop after the
 * join, while mu_ guards everything shared with callers.
 */
#include "sim/Qrtsim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>

#include "link/Qrtbox.h"  // Crc16 only

namespace zul::sim {

namespace {

// Monotonic nanoseconds, so pacing and timeouts do not move with wall-clock changes.
int64_t MonoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sleeps to an absolute monotonic deadline and restarts after a signal, so an interruption never
// shortens the wait.
void SleepUntilNs(int64_t t) {
    timespec ts{time_t(t / 1000000000), long(t % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// Rewrites the last two bytes with the Crc16 of the rest, low byte first, after a fault has
// changed a reply. A reply under 6 bytes is left as is.
void FixCrc(std::vector<uint8_t>& r) {
    if (r.size() < 6) return;
    const uint16_t crc = Crc16(r.data(), uint16_t(r.size() - 2));
    r[r.size() - 2] = uint8_t(crc & 0xFF);
    r[r.size() - 1] = uint8_t(crc >> 8);
}

// A request that stays incomplete this long is dropped.
constexpr int64_t kPartialFrameNs = 1000000000;
// After the other end of the pseudo-terminal has gone, look again this often.
constexpr int64_t kHangupRetryNs = 5000000;

}  // namespace

// Per-connection state, owned by the loop thread. The pseudo-terminal's entry uses the master
// descriptor as its fd.
struct Qrtsim::Conn {
    int fd = -1;
    bool pty = false;
    std::vector<uint8_t> frame;
    int64_t lastByteNs = 0;
    int64_t lineEndNs = 0;   // when the bytes received so far would have left a real line
    // Replies delivered so far; Deliver compares this with the drop fault's count.
    int exchanges = 0;
    // For the pseudo-terminal only: its descriptor is not polled until this moment after a
    // hang-up.
    int64_t hangupUntilNs = 0;
    // Set when a TCP peer has gone or the modem unplugs. The loop closes and erases the connection
    // at the end of its pass.
    bool dead = false;
    // Replies held back by the late fault, in the order they go, and the earliest
    // moment the next reply may leave.
    struct Held {
        int64_t dueNs;
        std::vector<uint8_t> wire;
        int baud, drop;
    };
    std::deque<Held> held;
    int64_t holdUntilNs = 0, lastDueNs = 0;
};

// If the wake pipe cannot be made, both ends stay -1 and Wake does nothing. The loop then sees new
// settings only at its next timeout.
Qrtsim::Qrtsim(const SimSettings& settings) : controller_(settings) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

// Stop joins the loop thread before the pipe is closed, because the loop polls its read end.
Qrtsim::~Qrtsim() {
    Stop();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

// One byte on the pipe makes the loop's poll return, so the loop rebuilds its descriptor list and
// timeout. A full pipe already means a wake is pending, so the write result is ignored.
void Qrtsim::Wake() {
    if (wake_[1] >= 0) {
        const uint8_t b = 1;
        [[maybe_unused]] ssize_t r = ::write(wake_[1], &b, 1);
    }
}

// Starts the loop thread only when none runs. stop_ is cleared first so that a loop started after
// Stop keeps running.
void Qrtsim::EnsureThread() {
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
}

// Listens on the loopback address only. With port 0 the system picks a port, which getsockname
// reads back into tcpPort_. A second call closes and replaces the earlier listening socket.
bool Qrtsim::StartTcp(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return false;
    }
    SetNonBlocking(fd);
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = fd;
        tcpPort_ = ntohs(a.sin_port);
    }
    EnsureThread();
    Wake();
    return true;
}

// Opens a raw pseudo-terminal at 38400 baud both ways; StartPty calls it with mu_ held. The master
// is non-blocking because the loop reads it after poll and SendPaced waits on it with poll.
bool Qrtsim::OpenPtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B38400);
    cfsetospeed(&raw, B38400);
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) return false;
    // The slave side is closed here and opened by the program under test; until
    // then the master reports a hang-up, which the loop waits out.
    ::close(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(master);
    ptyMaster_ = master;
    ptyDevice_ = name;
    return true;
}

// With linkPath, a symbolic link to the device is made there. An existing link is replaced, but
// any other file at that path makes the call fail and closes the master.
bool Qrtsim::StartPty(const std::string& linkPath) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (ptyMaster_ >= 0) return false;  // one pseudo-terminal per simulator
        if (!OpenPtyPair()) return false;
        if (!linkPath.empty()) {
            struct stat st{};
            if (::lstat(linkPath.c_str(), &st) == 0) {
                if (!S_ISLNK(st.st_mode)) {  // never replace anything but a link
                    ::close(ptyMaster_);
                    ptyMaster_ = -1;
                    return false;
                }
                ::unlink(linkPath.c_str());
            }
            if (::symlink(ptyDevice_.c_str(), linkPath.c_str()) != 0) {
                ::close(ptyMaster_);
                ptyMaster_ = -1;
                return false;
            }
            ptyLink_ = linkPath;
        }
    }
    EnsureThread();
    Wake();
    return true;
}

// The link when one was made, otherwise the device name.
std::string Qrtsim::ptyPath() const {
    std::lock_guard<std::mutex> lock(mu_);
    return ptyLink_.empty() ? ptyDevice_ : ptyLink_;
}

// The thread is joined before descriptors are closed, so the loop never polls a closed one. The
// pseudo-terminal entry's fd is closed once, through ptyMaster_, and the link is removed.
void Qrtsim::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        Wake();
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& c : conns_)
        if (c->fd >= 0 && !c->pty) ::close(c->fd);
    conns_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    if (ptyMaster_ >= 0) ::close(ptyMaster_);
    ptyMaster_ = -1;
    if (!ptyLink_.empty()) ::unlink(ptyLink_.c_str());
    ptyLink_.clear();
}

// Each pass snapshots the shared descriptors under mu_ and builds the poll list, with owners
// holding the matching Conn or null. It then polls, handles events, runs the modem, drops stale
// partial frames and removes dead connections.
void Qrtsim::Run() {
    std::vector<pollfd> pfds;
    std::vector<Conn*> owners;
    uint8_t buf[4096];
    while (!stop_) {
        int listenFd, master;
        {
            std::lock_guard<std::mutex> lock(mu_);
            listenFd = listenFd_;
            master = ptyMaster_;
        }
        // The master gets a connection entry only when none exists. After an unplug ptyMaster_ is
        // -1, so no entry is added again.
        if (master >= 0 && std::none_of(conns_.begin(), conns_.end(), [](auto& c) { return c->pty; })) {
            auto c = std::make_unique<Conn>();
            c->fd = master;
            c->pty = true;
            conns_.push_back(std::move(c));
        }
        const int64_t now = MonoNs();
        pfds.clear();
        owners.clear();
        pfds.push_back({wake_[0], POLLIN, 0});
        owners.push_back(nullptr);
        if (listenFd >= 0) {
            pfds.push_back({listenFd, POLLIN, 0});
            owners.push_back(nullptr);
        }
        // The default timeout is 100 ms. It is shortened to the next hang-up retry, partial-frame
        // expiry, held reply or modem event.
        int64_t timeoutNs = 100000000;
        for (auto& c : conns_) {
            // A hung-up pseudo-terminal is left out of poll and the loop wakes at its retry time
            // instead.
            if (c->pty && c->hangupUntilNs > now) {
                timeoutNs = std::min(timeoutNs, c->hangupUntilNs - now);
                continue;
            }
            pfds.push_back({c->fd, POLLIN, 0});
            owners.push_back(c.get());
            if (!c->frame.empty()) timeoutNs = std::min(timeoutNs, std::max<int64_t>(0, c->lastByteNs + kPartialFrameNs - now));
        }
        // Due held replies are sent before polling, and the earliest one still waiting bounds the
        // timeout.
        const int64_t heldDue = DeliverDue();
        if (heldDue != INT64_MAX) timeoutNs = std::min(timeoutNs, std::max<int64_t>(0, heldDue - MonoNs()));
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (modem_ && modem_->NextDueNs() != INT64_MAX)
                timeoutNs = std::max<int64_t>(0, std::min(timeoutNs, modem_->NextDueNs() - now));
        }
        // Nanoseconds round up to whole milliseconds: 1 ns polls for 1 ms instead of 0, while
        // exactly 0 stays 0.
        int r = ::poll(pfds.data(), nfds_t(pfds.size()), int((timeoutNs + 999999) / 1000000));
        // After a signal the loop just starts another pass; any other poll error ends the loop.
        if (r < 0 && errno != EINTR) break;
        if (stop_) break;
        for (size_t i = 0; i < pfds.size(); ++i) {
            const pollfd& p = pfds[i];
            if (!p.revents) continue;
            // The pipe is drained fully, so several wakes cost a single pass.
            if (p.fd == wake_[0]) {
                while (::read(wake_[0], buf, sizeof buf) > 0) {
                }
                continue;
            }
            if (p.fd == listenFd && !owners[i]) {
                // The accepted socket gets TCP_NODELAY so that short replies are not held back by
                // Nagle's algorithm.
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    auto c = std::make_unique<Conn>();
                    c->fd = fd;
                    conns_.push_back(std::move(c));
                }
                continue;
            }
            Conn* c = owners[i];
            if (!c) continue;
            // Data is read before the hang-up flags are looked at, so bytes that arrive together
            // with a hang-up are still served.
            if (p.revents & POLLIN) {
                ssize_t n = ::read(c->fd, buf, sizeof buf);
                if (n > 0) {
                    Feed(*c, buf, int(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // On end of file or an error, the pseudo-terminal is kept, its partial frame
                    // is dropped and it is retried after kHangupRetryNs. A TCP connection is
                    // marked dead instead.
                    if (c->pty) {
                        c->hangupUntilNs = MonoNs() + kHangupRetryNs;
                        c->frame.clear();
                    } else {
                        c->dead = true;
                    }
                }
            } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                if (c->pty) {
                    c->hangupUntilNs = MonoNs() + kHangupRetryNs;
                    c->frame.clear();
                } else {
                    c->dead = true;
                }
            }
        }
        ModemTick();
        // A partial frame is forgotten once 1 s has passed since its last byte, for example a
        // request cut off mid-frame.
        const int64_t later = MonoNs();
        for (auto& c : conns_)
            if (!c->frame.empty() && later - c->lastByteNs > kPartialFrameNs) c->frame.clear();
        // Connections are erased only here, after all events of the pass, so the raw pointers in
        // owners never point to a freed Conn.
        for (auto it = conns_.begin(); it != conns_.end();) {
            if ((*it)->dead) {
                ::close((*it)->fd);
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Creates the modem, or updates the settings of the existing one. Wake lets the loop take the
// modem's due time into its timeout.
void Qrtsim::EnableModem(const ModemSettings& settings) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (modem_)
            modem_->SetSettings(settings);
        else
            modem_ = std::make_unique<SimModem>(settings);
    }
    Wake();
}

bool Qrtsim::ModemEnabled() const {
    std::lock_guard<std::mutex> lock(mu_);
    return modem_ != nullptr;
}

ModemStats Qrtsim::modemStats() const {
    std::lock_guard<std::mutex> lock(mu_);
    return modem_ ? modem_->stats() : ModemStats{};
}

// Sends the bytes unpaced (baud 0); used for modem text and a lost carrier.
void Qrtsim::WriteRaw(Conn& c, const std::string& bytes) {
    if (!bytes.empty()) SendPaced(c, std::vector<uint8_t>(bytes.begin(), bytes.end()), 0);
}

// Runs the modem's due work (end of an escape, a dial outcome) on the pseudo-terminal.
void Qrtsim::ModemTick() {
    // Returns at once when nothing is due. Tick runs under mu_, and its output goes to every live
    // pseudo-terminal connection after the lock is released.
    std::string toHost;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!modem_ || modem_->NextDueNs() > MonoNs()) return;
        modem_->Tick(MonoNs(), toHost);
    }
    for (auto& c : conns_)
        if (c->pty && !c->dead) WriteRaw(*c, toHost);
}

// On the pseudo-terminal with a modem, the bytes go to the modem first. It returns its own text
// for the host and the bytes it passes on to the controller. Otherwise all bytes go straight to
// frame assembly. bytesIn counts the raw bytes in both cases.
void Qrtsim::Feed(Conn& c, const uint8_t* data, int n) {
    if (c.pty) {
        std::string toHost;
        std::vector<uint8_t> toController;
        bool modem;
        {
            std::lock_guard<std::mutex> lock(mu_);
            modem = modem_ != nullptr;
            if (modem) {
                stats_.bytesIn += uint64_t(n);
                modem_->FromHost(data, n, MonoNs(), toHost, toController);
            }
        }
        if (modem) {
            WriteRaw(c, toHost);
            if (!toController.empty()) FeedFrames(c, toController.data(), int(toController.size()));
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        stats_.bytesIn += uint64_t(n);
    }
    FeedFrames(c, data, n);
}

// A frame starts at 0xCC, and its third byte is its total length. Serve may mark the connection
// dead, which stops the scan.
void Qrtsim::FeedFrames(Conn& c, const uint8_t* data, int n) {
    const int64_t now = MonoNs();
    int baud;
    {
        std::lock_guard<std::mutex> lock(mu_);
        baud = faults_.paceBaud < 0 ? controller_.LineSpeed() : faults_.paceBaud;
    }
    // Extends the time the request would take on a real line, at 10 bit times per byte. For
    // example, 8 bytes at 9600 baud add about 8.33 ms. SendPaced starts the reply no earlier than
    // this moment.
    if (baud > 0) c.lineEndNs = std::max(c.lineEndNs, now) + int64_t(n) * 10 * 1000000000 / baud;
    for (int i = 0; i < n && !c.dead; ++i) {
        const uint8_t b = data[i];
        c.lastByteNs = now;
        auto& f = c.frame;
        if (f.empty()) {
            if (b == 0xCC) f.push_back(b);  // preambles and noise are skipped
            continue;
        }
        // A length under 6 is rejected, and the search for a start byte begins again.
        if (f.size() == 2 && b < 6) {
            f.clear();
            if (b == 0xCC) f.push_back(b);
            continue;
        }
        f.push_back(b);
        // For example, with length byte 9 the frame is complete at its ninth byte. The swap leaves
        // the buffer empty for the next frame.
        if (f.size() >= 3 && f.size() == f[2]) {
            std::vector<uint8_t> frame;
            frame.swap(f);
            Serve(c, frame);
        }
    }
}

// A fault rule with times 0 is off, and command 0 matches every command. Matching frames first use
// up skip, and a negative times never runs out. For example, skip 2 and times 1 make the third
// matching frame fire, after which the rule is off.
bool Qrtsim::Take(FaultRule& r, uint8_t command) {
    if (r.times == 0 || (r.command != 0 && r.command != command)) return false;
    if (r.skip > 0) {
        --r.skip;
        return false;
    }
    if (r.times > 0) --r.times;
    return true;
}

// The answer is decided under mu_ but sent after the lock is released, so answer delays and pacing
// never hold mu_.
void Qrtsim::Serve(Conn& c, const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> wire;
    std::string lostCarrier;  // the modem's "NO CARRIER" when the call drops at this frame
    int delayMs = 0, baud = 0, drop = 0, lateMs = -1, gapMs = 0;
    bool replayed = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Counted before the checks, so rejected frames are counted too.
        ++stats_.framesSeen;
        const uint8_t addr = frame[1];
        // A frame is answered only when the Crc16 over all its bytes, checksum included, is 0. Its
        // address must also be the controller's, 0xFF, or one the replay capture holds.
        if (Crc16(frame.data(), uint16_t(frame.size())) != 0 ||
            (addr != controller_.Address() && addr != 0xFF && !(replay_ && replay_->Holds(addr))))
            return;
        if (c.pty && modem_) {
            // The modem may drop the call, in which case lostCarrier holds its text and no answer
            // is built. It may also unplug, which ends the pseudo-terminal for good.
            const auto action = modem_->BeforeFrame(lostCarrier);
            if (action == SimModem::FrameAction::kUnplug) {
                // The modem goes away: the master side closes and the port hangs up.
                ptyMaster_ = -1;
                c.dead = true;
                return;
            }
        }
        // A captured answer takes precedence; a frame the capture lacks is counted, and the
        // simulated controller answers it.
        if (lostCarrier.empty() && replay_) {
            if (replay_->Answer(frame, wire)) {
                ++stats_.replayed;
                stats_.bytesOut += wire.size();
                replayed = true;
            } else {
                ++stats_.notCaptured;
            }
        }
        if (lostCarrier.empty() && !replayed) {
            const uint8_t cmd = frame[3];
            Faults& f = faults_;
            baud = f.paceBaud < 0 ? controller_.LineSpeed() : f.paceBaud;
            // The silence fault sends no answer at all.
            if (Take(f.silence, cmd)) return;
            std::vector<uint8_t> reply;
            // These flags are set anew on every frame, so the outOfOrder and ahead faults touch
            // only the command 15 or 16 frame on which they fired.
            controller_.archiveErrorFlag = f.archiveError;
            controller_.averageOutOfOrder = (cmd == 15 || cmd == 16) && Take(f.outOfOrder, cmd);
            controller_.averageAhead = (cmd == 15 || cmd == 16) && Take(f.ahead, cmd);
            if (Take(f.refuse, cmd)) {
                reply = controller_.Refusal(cmd, f.refuseCode, f.refuseExtra);
            } else if (!controller_.Handle(frame.data(), int(frame.size()), reply)) {
                return;
            }
            // Adds one to byte 5 and recomputes the CRC, so the changed reply still passes its
            // check.
            if (Take(f.wrongEcho, cmd) && reply.size() >= 8) {
                reply[5] = uint8_t(reply[5] + 1);
                FixCrc(reply);
            }
            // Gives the positions of the entry count and the first date byte. Command 7 has them
            // at 10 and 11, command 8 at 6 and 8, and commands 15 and 16 at 4 and 5. The fault
            // changes the byte only in an answer with the command's top bit set that holds at
            // least one entry.
            const size_t count = cmd == 7 ? 10 : cmd == 8 ? 6 : 4, first = count + (cmd == 8 ? 2 : 1);
            if ((cmd == 7 || cmd == 8 || cmd == 15 || cmd == 16) && reply.size() > first + 8 &&
                reply[3] == (cmd | 0x80) && reply[count] > 0 && Take(f.damageDate, cmd)) {
                ++reply[first];
                FixCrc(reply);
            }
            // Flips the last byte, which FixCrc fills with the CRC's high byte, so the frame fails
            // its check.
            if (Take(f.badCheck, cmd)) reply.back() ^= 0xFF;
            if (Take(f.garbage, cmd)) {
                for (int i = 0; i < f.garbageBytes; ++i) wire.push_back(uint8_t(0x10 + 0x25 * i) == 0x33 ? 0x34 : uint8_t(0x10 + 0x25 * i));
            }
            // ReplyPreambles() bytes of 0xFF go before the reply.
            wire.insert(wire.end(), controller_.ReplyPreambles(), 0xFF);
            // A copy addressed to another controller goes out first, with a valid CRC; address 254
            // becomes 1, and any other address gets one added.
            if (Take(f.otherAddress, cmd)) {
                std::vector<uint8_t> other = reply;
                other[1] = uint8_t(reply[1] == 254 ? 1 : reply[1] + 1);
                FixCrc(other);
                wire.insert(wire.end(), other.begin(), other.end());
            }
            size_t frameBytes = reply.size();
            // Cuts the reply to stallAfterBytes; a negative value sends none of it.
            if (Take(f.stall, cmd)) frameBytes = std::min<size_t>(frameBytes, size_t(std::max(f.stallAfterBytes, 0)));
            wire.insert(wire.end(), reply.begin(), reply.begin() + long(frameBytes));
            delayMs = f.answerDelayMs;
            drop = f.dropAfterExchanges;
            if (Take(f.late, cmd)) lateMs = f.lateMs;
            gapMs = f.lateGapMs;
            ++stats_.repliesSent;
            stats_.bytesOut += wire.size();
        }
    }
    if (!lostCarrier.empty()) return WriteRaw(c, lostCarrier);
    if (replayed && wire.empty()) return;  // the captured attempt got no answer
    // The answer delay sleeps on the loop thread, so every connection waits with it.
    if (delayMs > 0) SleepUntilNs(MonoNs() + int64_t(delayMs) * 1000000);
    // Example with late 500 ms and gap 100 ms: a request at 0 is held until 500, and holdUntilNs
    // becomes 600. A retry at 200 is then answered at max(200, 500+100) = 600. Later replies queue
    // behind anything still held, in order.
    const int64_t now = MonoNs(), gap = int64_t(gapMs) * 1000000;
    int64_t due = now;
    if (lateMs >= 0) {
        // Held back; what comes before it has gone, and for one gap more, follows it.
        due = std::max(now + int64_t(lateMs) * 1000000, c.lastDueNs);
        c.holdUntilNs = due + gap;
    } else if (now < c.holdUntilNs) {
        due = std::max(now, c.lastDueNs + gap);  // the retry's answer, a gap after the held one
    } else if (!c.held.empty()) {
        due = std::max(now, c.lastDueNs);  // after what is still held, in order
    } else {
        return Deliver(c, wire, baud, drop);
    }
    c.lastDueNs = due;
    c.held.push_back({due, std::move(wire), baud, drop});
}

// For TCP only, the connection ends when the drop count is reached; drop 3 closes it after the
// third reply.
void Qrtsim::Deliver(Conn& c, const std::vector<uint8_t>& wire, int baud, int drop) {
    SendPaced(c, wire, baud);
    ++c.exchanges;
    if (!c.pty && drop > 0 && c.exchanges >= drop) c.dead = true;
}

// Sends each held reply whose time has come, in queue order. Returns the earliest due time still
// waiting, or INT64_MAX when none is.
int64_t Qrtsim::DeliverDue() {
    int64_t next = INT64_MAX;
    for (auto& c : conns_) {
        while (!c->held.empty() && !c->dead && c->held.front().dueNs <= MonoNs()) {
            Conn::Held h = std::move(c->held.front());
            c->held.pop_front();
            Deliver(*c, h.wire, h.baud, h.drop);
        }
        if (!c->held.empty() && !c->dead) next = std::min(next, c->held.front().dueNs);
    }
    return next;
}

// With a baud of 0 or less, the bytes are written without pacing. A blocked write waits up to 100
// ms for room, after which the rest is given up. Another write error marks a TCP connection dead
// but is ignored on the pseudo-terminal.
void Qrtsim::SendPaced(Conn& c, const std::vector<uint8_t>& bytes, int baud) {
    auto writeAll = [&](const uint8_t* p, size_t n) {
        while (n > 0) {
            ssize_t w = c.pty ? ::write(c.fd, p, n) : ::send(c.fd, p, n, MSG_NOSIGNAL);
            if (w > 0) {
                p += w;
                n -= size_t(w);
            } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd pf{c.fd, POLLOUT, 0};
                if (::poll(&pf, 1, 100) <= 0) return;
            } else {
                if (!c.pty) c.dead = true;
                return;
            }
        }
    };
    if (baud <= 0) {
        writeAll(bytes.data(), bytes.size());
        return;
    }
    // Each byte leaves when a real line would have delivered it, after the request
    // itself has had its line time.
    const int64_t charNs = int64_t(10) * 1000000000 / baud;
    const int64_t t0 = std::max(MonoNs(), c.lineEndNs);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int64_t now = MonoNs();
        const int64_t elapsed = now - t0;
        const size_t due = elapsed <= 0 ? 0 : size_t(std::min<int64_t>(int64_t(bytes.size()), elapsed / charNs));
        if (due > sent) {
            writeAll(bytes.data() + sent, due - sent);
            sent = due;
            continue;
        }
        SleepUntilNs(t0 + int64_t(sent + 1) * charNs);
    }
    // The line stays busy until the reply's last byte, so the next paced send starts after it.
    c.lineEndNs = t0 + int64_t(bytes.size()) * charNs;
}

void Qrtsim::SetFaults(const Faults& f) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_ = f;
}

Faults Qrtsim::faults() const {
    std::lock_guard<std::mutex> lock(mu_);
    return faults_;
}

std::vector<uint8_t> Qrtsim::Field(int t, int f) {
    std::lock_guard<std::mutex> lock(mu_);
    return controller_.Field(t, f);
}

std::vector<uint8_t> Qrtsim::TableBytes(int t) {
    std::lock_guard<std::mutex> lock(mu_);
    return controller_.TableBytes(t);
}

bool Qrtsim::SetField(int t, int f, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    return controller_.SetField(t, f, bytes);
}

bool Qrtsim::SetByte(int t, int f, uint8_t v) { return SetField(t, f, {v}); }

void Qrtsim::DamageTable(int t, uint8_t state) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.DamageTable(t, state);
}

void Qrtsim::RepairTable(int t) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.RepairTable(t);
}

void Qrtsim::SetTableMissing(int t, bool missing) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.SetTableMissing(t, missing);
}

uint8_t Qrtsim::Address() {
    std::lock_guard<std::mutex> lock(mu_);
    return controller_.Address();
}

// The date-time double is converted with SecondsFromDateTime before the controller gets it.
void Qrtsim::SetClock(double dateTime) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.SetClock(SecondsFromDateTime(dateTime));
}

void Qrtsim::RunClockTo(double dateTime) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.RunClockTo(SecondsFromDateTime(dateTime));
}

void Qrtsim::SetClockRate(double rate) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.clock().SetRate(rate);
}

double Qrtsim::ClockNow() {
    std::lock_guard<std::mutex> lock(mu_);
    return DateTimeFromSeconds(controller_.Now());
}

// The archives are synchronised before reading, and first, when given, receives the first entry's
// index. Each entry is copied out as its 24 bytes.
std::vector<std::array<uint8_t, 24>> Qrtsim::Interventions(uint32_t* first) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.SyncArchives();
    if (first) *first = controller_.archives().FirstInterventionIndex();
    std::vector<std::array<uint8_t, 24>> out;
    for (auto& e : controller_.archives().Interventions()) out.push_back(e.bytes);
    return out;
}

std::vector<std::array<uint8_t, 24>> Qrtsim::Diagnostics(uint32_t* first) {
    std::lock_guard<std::mutex> lock(mu_);
    controller_.SyncArchives();
    if (first) *first = controller_.archives().FirstDiagnosticIndex();
    std::vector<std::array<uint8_t, 24>> out;
    for (auto& e : controller_.archives().Diagnostics()) out.push_back(e.bytes);
    return out;
}

// f runs with mu_ held, so it must not call this object's locking methods; the mutex is not
// recursive and such a call would deadlock.
void Qrtsim::WithController(const std::function<void(SimController&)>& f) {
    std::lock_guard<std::mutex> lock(mu_);
    f(controller_);
}

void Qrtsim::SetReplay(std::unique_ptr<SimReplay> replay) {
    std::lock_guard<std::mutex> lock(mu_);
    replay_ = std::move(replay);
    // What the capture lacks is answered from the captured controller's address too.
    if (replay_ && replay_->ControllerAddress() != 0) controller_.SetField(3, 0, {replay_->ControllerAddress()});
}

SimStats Qrtsim::stats() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stats_;
}

}  // namespace zul::sim
