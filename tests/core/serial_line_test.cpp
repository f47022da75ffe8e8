// A serial line as Linux gives it: the ways of switching an RS-485 transmitter, in
// the order the engine asks the driver (against a port that records it, and on a
// real pseudo-terminal, which answers ENOTTY to all of them), which failed opens are
// tried again and when a stop gives that up, and a held line that goes away and comes
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <memory>

#include "core/support/Links.h"
#include "core/support/TestClocks.h"

namespace zul::test {
namespace {

// Records what the engine asks of the driver, by the ioctl's name.
class RecordingPort : public SerialPort {
public:
    explicit RecordingPort(VirtualClock& clock) : clock_(clock) {}
    // The open succeeds exactly when openErrno is 0, and that result also becomes the port's open
    // state.
    bool OpenComPort(int, int, int, int, int, int, int, bool, bool) override {
        calls.push_back("open");
        return open = openErrno == 0;
    }
    void Close() override { calls.push_back("close"), open = false; }
    bool IsOpen() const override { return open; }
    bool SetBaudRate(int) override { return true; }
    bool Purge() override { return true; }
    bool SetRts(bool on) override { return calls.push_back(on ? "TIOCMBIS RTS" : "TIOCMBIC RTS"), true; }
    bool SetDtr(bool) override { return true; }
    bool ClearComErrors() override { return true; }
    bool Write(const uint8_t*, size_t) override { return calls.push_back("write"), true; }
    int ReadSome(uint8_t*, size_t) override { return 0; }
    // No byte ever arrives. Instead of sleeping, the wait moves the virtual clock by the wait, at
    // least 1 ms, so reply timeouts pass with no real time spent.
    bool WaitReadable(int ms) override {
        clock_.WaitUntil(clock_.now + int64_t(std::max(ms, 1)) * 1000000);
        return false;
    }
    std::string DevicePath() const override { return "/dev/ttyUSB7"; }
    int LastOpenErrno() const override { return openErrno; }
    bool GetRs485(Rs485Setup& out) override {
        calls.push_back("TIOCGRS485");
        out = driver;
        return driverRs485;  // false: ENOTTY
    }
    bool SetRs485(const Rs485Setup& s) override {
        // The entry records on/off, RTS polarity and the before/after delays, so a case can
        // require exact values such as 2/1. Only a driver with RS-485 keeps the new setup.
        calls.push_back(std::string("TIOCSRS485 ") + (s.enabled ? "on" : "off") +
                        (s.rtsOnSend ? " rts-on-send " : " rts-after-send ") + std::to_string(s.delayBeforeMs) +
                        "/" + std::to_string(s.delayAfterMs));
        if (driverRs485) driver = s;
        return driverRs485;
    }
    bool DrainOutput() override { return calls.push_back("tcdrain"), true; }
    int TransmitterEmpty() override {
        calls.push_back("TIOCSERGETLSR");
        if (lsr.empty()) return -1;
        // Each call uses up one answer, so {0, 0, 1} gives three polls before the transmitter
        // counts as empty.
        const int v = lsr.front();
        lsr.pop_front();
        return v;
    }

    bool driverRs485 = false;
    Rs485Setup driver;
    std::deque<int> lsr;  // answers of TIOCSERGETLSR in turn; none left: the driver cannot tell
    int openErrno = 0;
    std::vector<std::string> calls;
    bool open = false;

private:
    VirtualClock& clock_;
};

struct Line {
    VirtualClock clock{0, 1000000000, 45000};  // only the waits move it
    Qrtbox box{1};
    // After the constructor runs, box owns the port. The raw pointer stays for setting up and
    // inspecting it, and it lives exactly as long as the Line.
    RecordingPort* port = new RecordingPort(clock);
    Line() {
        box.port.reset(port);
        box.clock = &clock;
        box.baudRate = 38400;
        box.openPerExchange = 0;
        box.attempts = 1;
        // With one attempt and 5 ms, each exchange ends in kErrNoReply almost at once, because
        // ReadSome never returns data.
        box.replyTimeoutMs = 5;
    }
};

const uint8_t kReadTable5[3] = {5, 0, 3};
// The peer answers each frame with a single step that echoes a reply built from that frame.
const PeerScript Echo = [](const Bytes& f, int) { return std::vector<PeerStep>{{EchoReply(f)}}; };

TEST(SerialLine, EachWayOfSwitchingTheTransmitterAsksTheDriverInItsOrder) {
    // When the program drives RTS itself: RTS is cleared at open and raised before the write.
    // After tcdrain, the line status is polled (an empty queue answers -1 at once) and RTS is
    // dropped again.
    const std::vector<std::string> programRts = {"open", "TIOCGRS485", "TIOCMBIC RTS", "TIOCMBIS RTS", "write",
                                                 "tcdrain", "TIOCSERGETLSR", "TIOCMBIC RTS", "close"};
    // inForce is the mode the box settles on at open. Auto and Kernel fall back to Program when
    // the driver has no RS-485. The phone line gets Adapter although Program was asked for.
    const struct {
        const char* name;
        uint8_t kind, mode, rtsOnSend;
        bool driverRs485, driverEnabled;
        std::deque<int> lsr;
        uint8_t inForce;
        std::vector<std::string> calls;
    } cases[] = {
        {"automatic, the driver has RS-485", kLinkDirect, kRs485Auto, 1, true, false, {}, kRs485Kernel,
         {"open", "TIOCGRS485", "TIOCSRS485 on rts-on-send 2/1", "write", "TIOCSRS485 off rts-on-send 0/0", "close"}},
        {"the driver's mode, RTS low while sending", kLinkDirect, kRs485Kernel, 0, true, false, {}, kRs485Kernel,
         {"open", "TIOCGRS485", "TIOCSRS485 on rts-after-send 2/1", "write", "TIOCSRS485 off rts-on-send 0/0",
          "close"}},
        {"automatic, no RS-485 in the driver", kLinkDirect, kRs485Auto, 1, false, false, {}, kRs485Program, programRts},
        {"the driver's mode refused", kLinkDirect, kRs485Kernel, 1, false, false, {}, kRs485Program, programRts},
        {"by the program, until the transmitter is empty", kLinkDirect, kRs485Program, 1, false, false, {0, 0, 1},
         kRs485Program,
         {"open", "TIOCGRS485", "TIOCMBIC RTS", "TIOCMBIS RTS", "write", "tcdrain", "TIOCSERGETLSR", "TIOCSERGETLSR",
          "TIOCSERGETLSR", "TIOCMBIC RTS", "close"}},
        {"by the program, RTS low while sending, the driver's own mode off and back", kLinkDirect, kRs485Program, 0,
         true, true, {1}, kRs485Program,
         {"open", "TIOCGRS485", "TIOCSRS485 off rts-on-send 0/0", "TIOCMBIS RTS", "TIOCMBIC RTS", "write", "tcdrain",
          "TIOCSERGETLSR", "TIOCMBIS RTS", "TIOCSRS485 on rts-on-send 0/0", "close"}},
        {"the adapter itself", kLinkDirect, kRs485Adapter, 1, true, false, {}, kRs485Adapter, {"open", "write", "close"}},
        {"a modem line", kLinkPhone, kRs485Program, 1, true, false, {}, kRs485Adapter, {"open", "write", "close"}},
    };
    // A fresh Line per case, so calls holds only that case's sequence.
    for (const auto& c : cases) {
        Line l;
        l.port->driverRs485 = c.driverRs485;
        l.port->driver.enabled = c.driverEnabled;
        l.port->lsr = c.lsr;
        l.box.linkKind = c.kind;
        l.box.rs485Mode = c.mode;
        l.box.rtsOnSend = c.rtsOnSend;
        ASSERT_TRUE(l.box.OpenPort()) << c.name;
        EXPECT_EQ(l.box.Rs485InForce(), c.inForce) << c.name;
        EXPECT_FALSE(l.box.Exchange(1, kReadTable5, 0, 0)) << c.name;
        EXPECT_EQ(l.box.errorCode, uint32_t(kErrNoReply)) << c.name;
        l.box.ClosePort();
        EXPECT_EQ(l.port->calls, c.calls) << c.name;
        // The driver's enabled flag must be back as it was found. Kernel cases turn RS-485 on and
        // then off at close. The program case that found it on turns it off and then back on.
        EXPECT_EQ(l.port->driver.enabled, c.driverEnabled) << c.name << ": the driver as it was";
    }
}

// Only EBUSY and EIO are retried, every 50 ms for portWaitSeconds, which gives 60 opens. An end
// request stops a busy port after one try. ENOENT, ENXIO and EACCES are tried once.
TEST(SerialLine, OnlyABusyPortIsTriedForTheWholePortWait) {
    const struct {
        int err;
        int tries;
        const char* why;
        bool ended = false;  // the program is to end
    } cases[] = {
        {EBUSY, 60, "Порт /dev/ttyUSB7 занят"},  // every 50 ms of the 3 s wait
        {EBUSY, 1, "Порт /dev/ttyUSB7 занят", true},
        {EIO, 60, "Порт /dev/ttyUSB7 не открывается: "},
        {ENOENT, 1, "Устройство /dev/ttyUSB7 не найдено (адаптер не подключён?)."},
        {ENXIO, 1, "Устройство /dev/ttyUSB7 не найдено (адаптер не подключён?)."},
        {EACCES, 1, "Нет прав на устройство /dev/ttyUSB7."},
    };
    for (const auto& c : cases) {
        Line l;
        FakeUi ui;
        ui.endRequested = c.ended;
        l.box.ui = &ui;
        l.port->openErrno = c.err;
        l.box.portWaitSeconds = 3;
        EXPECT_FALSE(l.box.OpenPort());
        // Every failure reports kErrPortBusy whatever the errno. The texts tell the failures apart
        // and are checked as prefixes, since EIO adds the system's message after the colon.
        EXPECT_EQ(l.box.errorCode, uint32_t(kErrPortBusy));
        EXPECT_EQ(std::count(l.port->calls.begin(), l.port->calls.end(), "open"), c.tries) << c.err;
        EXPECT_EQ(l.box.PortOpenFailure().rfind(c.why, 0), 0u) << l.box.PortOpenFailure();
    }
}

// On a pseudo-terminal the RS-485 ioctls answer ENOTTY, so every mode except Adapter falls back to
// Program and the exchange still succeeds. The line status read gives -1 there.
TEST(SerialLine, APseudoTerminalExchangesInEveryWay) {
    for (uint8_t mode : {kRs485Auto, kRs485Adapter, kRs485Kernel, kRs485Program}) {
        EngineOnPeer e(Transport::kPty);
        e.peer.SetScript(Echo);
        e.box.rs485Mode = mode;
        ASSERT_TRUE(e.box.OpenPort()) << int(mode);
        EXPECT_EQ(e.box.Rs485InForce(), mode == kRs485Adapter ? kRs485Adapter : kRs485Program) << int(mode);
        EXPECT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0)) << int(mode) << ": " << e.box.ErrorText();
        EXPECT_EQ(e.box.port->TransmitterEmpty(), -1);
    }
}

// A USB adapter pulled out and plugged back: its stable name points to a new terminal.
TEST(SerialLine, AHeldLineThatGoesAwayIsOpenedAgainWhenItComesBack) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/zul_line_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // The symlink stands in for the adapter's stable name. The box opens the link, never the
    // terminal behind it.
    const fs::path name = fs::path(tmpl) / "usb-Adapter_RS485-if00-port0";
    auto first = std::make_unique<ScriptedPeer>(ScriptedPeer::Kind::kPty);
    first->SetScript(Echo);
    fs::create_symlink(first->path(), name);
    Qrtbox box(1);
    box.portDevice = name.string();
    box.baudRate = 115200;
    box.openPerExchange = 0;
    box.attempts = 2;
    box.replyTimeoutMs = 300;
    box.portWaitSeconds = 20;
    ASSERT_TRUE(box.OpenPort()) << box.PortOpenFailure();
    ASSERT_TRUE(box.Exchange(1, kReadTable5, 0, 0)) << box.ErrorText();

    // After the peer hangs up, the exchange fails as either a lost link or a failed write,
    // depending on where the loss is noticed. Either way, the port is closed.
    first->HangUp();
    EXPECT_FALSE(box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_TRUE(box.errorCode == kErrLinkLost || box.errorCode == kErrPortWrite) << box.ErrorText();
    EXPECT_FALSE(box.PortOpen()) << "the dead line is let go";
    fs::remove(name);
    first.reset();
    EXPECT_FALSE(box.Exchange(1, kReadTable5, 0, 0));  // tried once, not for the 20 s wait
    EXPECT_EQ(box.ErrorText(), "Команда 1.  Коммуникационный порт " + name.string() + " недоступен");
    // With the link removed, the reopen fails as a missing device. ErrorText reports the command
    // and the unavailable port.
    EXPECT_EQ(box.PortOpenFailure(), "Устройство " + name.string() + " не найдено (адаптер не подключён?).");

    // A new terminal behind the same name: the next exchange opens it again without any explicit
    // OpenPort call.
    ScriptedPeer second(ScriptedPeer::Kind::kPty);
    second.SetScript(Echo);
    fs::create_symlink(second.path(), name);
    EXPECT_TRUE(box.Exchange(1, kReadTable5, 0, 0)) << box.ErrorText();
    EXPECT_TRUE(box.PortOpen()) << "held again, as before the loss";
    // Exactly one frame reached the new peer: that exchange's request, sent once after the reopen.
    EXPECT_EQ(second.frames().size(), 1u);
    box.ClosePort();
    fs::remove_all(tmpl);
}

}  // namespace
}  // namespace zul::test
