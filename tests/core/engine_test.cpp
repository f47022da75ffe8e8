// The link engine against a scripted controller, over TCP and over a pseudo-terminal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/support/Links.h"
#include "core/support/TestClocks.h"
#include "sim/Qrtsim.h"

namespace zul::test {
namespace {

// Replies to each received frame with EchoReply of that frame. The int argument is ignored here;
// the retry scripts below rely on it counting frames the peer has received, starting at 0.
PeerScript Echo() {
    return [](const Bytes& f, int) { return std::vector<PeerStep>{{EchoReply(f)}}; };
}
// An empty step list means the peer never answers, so every attempt runs to the engine's reply
// timeout.
PeerScript Silent() {
    return [](const Bytes&, int) { return std::vector<PeerStep>{}; };
}
// The reply is captured by value, so the lambda keeps its own copy and returns the same bytes for
// any frame, whatever the frame holds. The refusal tests use this to return fixed device replies.
PeerScript Answer(Bytes reply) {
    return [reply](const Bytes&, int) { return std::vector<PeerStep>{{reply}}; };
}

// These are the caller bytes for command 1. In the expected frame below, they sit at offsets 5..7,
// after a 0 at offset 4. The tests pass them with length 0: for command 1, the three bytes are
// taken from the pointer whatever the length says, and a null pointer is refused.
const uint8_t kReadTable5[3] = {5, 0, 3};

// ---------------------------------------------------------------- frames

TEST(EngineFrames, ReadCommandFrameVector) {
    EngineOnPeer e(Transport::kTcp);
    e.peer.SetScript(Echo());
    // The ErrorText after << is printed only if the assertion fails, so a refusal shows the
    // engine's own reason.
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0)) << e.box.ErrorText();
    ASSERT_EQ(e.peer.frames().size(), 1u);
    // Frame layout: start byte 0xCC, address 1, then length 0x0A. The length is the whole frame
    // size, 10 here, including the two check bytes at the end. Next comes command 1, then the
    // body, then the check.
    EXPECT_EQ(e.peer.frames()[0], (Bytes{0xCC, 0x01, 0x0A, 0x01, 0x00, 0x05, 0x00, 0x03, 0x31, 0xA4}));
}

// Returns the newest frame the peer recorded, or an empty Bytes if the count did not grow. An
// exchange refused before sending then fails the size assertion in checkFrame, and that failure
// names the command. The Exchange result is ignored because Echo answers everything.
Bytes Sent(EngineOnPeer& e, uint8_t cmd, const Bytes& data) {
    size_t before = e.peer.frames().size();
    e.box.Exchange(cmd, data.data(), int(data.size()), 0);
    auto f = e.peer.frames();
    return f.size() > before ? f.back() : Bytes{};
}

TEST(EngineFrames, EveryCommandBodyAndLength) {
    // Address 9 keeps the address byte apart from the length and command bytes in every header
    // check.
    EngineOnPeer e(Transport::kTcp, 9);
    e.peer.SetScript(Echo());
    // Exactly 12 and 4 bytes are copied. The frames must carry these at offsets 4..15 and 16..19
    // for the commands that include them.
    std::memcpy(e.box.writePassword.data(), "secret-pass!", 12);
    std::memcpy(e.box.identCode.data(), "ID42", 4);
    const Bytes pw(e.box.writePassword.begin(), e.box.writePassword.end());
    const Bytes id(e.box.identCode.begin(), e.box.identCode.end());
    auto slice = [](const Bytes& f, size_t from, size_t n) { return Bytes(f.begin() + from, f.begin() + from + n); };
    // Every frame, whatever its command, must start with 0xCC and the address. Its length byte
    // must equal its real size. Crc16 over the whole frame, check bytes included, must come to 0.
    auto checkFrame = [&](const Bytes& f, uint8_t cmd, size_t len) {
        ASSERT_EQ(f.size(), len) << "command " << int(cmd);
        EXPECT_EQ(f[0], 0xCC);
        EXPECT_EQ(f[1], 9);
        EXPECT_EQ(f[2], len);
        EXPECT_EQ(f[3], cmd);
        EXPECT_EQ(Crc16(f.data(), uint16_t(len)), 0);
    };

    // Command 2 layout: 4 header bytes, 12 password bytes, 4 ident bytes, a zero at 20, then the 5
    // caller bytes at 21..25, then 2 check bytes. That gives 4+12+4+1+5+2 = 28.
    Bytes f = Sent(e, 2, {4, 1, 2, 0xAA, 0xBB});
    checkFrame(f, 2, 28);
    EXPECT_EQ(slice(f, 4, 12), pw);
    EXPECT_EQ(slice(f, 16, 4), id);
    EXPECT_EQ(f[20], 0);
    EXPECT_EQ(slice(f, 21, 5), (Bytes{4, 1, 2, 0xAA, 0xBB}));

    // Each of these commands has a fixed body with no password. The frame length is body + 6 (4
    // header + 2 check), for example 15 + 6 = 21 for command 8. Filling the body with 0x10, 0x11,
    // ... makes any shifted or dropped byte show up.
    for (auto [cmd, body, len] : {std::tuple{7, 7, 13}, {8, 15, 21}, {14, 13, 19}, {15, 11, 17}, {16, 9, 15}}) {
        Bytes data(static_cast<size_t>(body));
        for (int i = 0; i < body; ++i) data[size_t(i)] = uint8_t(0x10 + i);
        f = Sent(e, uint8_t(cmd), data);
        checkFrame(f, uint8_t(cmd), size_t(len));
        EXPECT_EQ(slice(f, 4, size_t(body)), data);
    }
    // Fewer caller bytes than the body: the rest of the body is 0.
    f = Sent(e, 8, {1, 2});
    checkFrame(f, 8, 21);
    // Only the two given bytes are taken; the remaining 13 body bytes are zero-filled, and the
    // frame is still 21 bytes long.
    EXPECT_EQ(slice(f, 4, 15), (Bytes{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Command 12 carries password and ident, then exactly two caller bytes: 4+12+4+2+2 = 24.
    f = Sent(e, 12, {0x85, 0x03});
    checkFrame(f, 12, 24);
    EXPECT_EQ(slice(f, 4, 12), pw);
    EXPECT_EQ(slice(f, 16, 4), id);
    EXPECT_EQ(slice(f, 20, 2), (Bytes{0x85, 0x03}));

    // With no caller data these frames are password, ident and check only: 4+12+4+2 = 22.
    for (uint8_t cmd : {25, 32, 33}) {
        f = Sent(e, cmd, {});
        checkFrame(f, cmd, 22);
        EXPECT_EQ(slice(f, 4, 12), pw);
        EXPECT_EQ(slice(f, 16, 4), id);
    }
}

TEST(EngineFrames, PreamblesGoAheadOfTheFrame) {
    EngineOnPeer e(Transport::kTcp);
    e.peer.SetScript(Echo());
    // preambleCount puts that many 0xFF bytes on the line ahead of the 0xCC start. raw() shows
    // them, while frames(), as compared in the other tests, holds the frame alone.
    e.box.preambleCount = 3;
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.peer.raw()[0], (Bytes{0xFF, 0xFF, 0xFF, 0xCC, 0x01, 0x0A, 0x01, 0x00, 0x05, 0x00, 0x03, 0x31, 0xA4}));
}

// ---------------------------------------------------------------- refused before sending

class CountingPort : public SerialPort {
public:
    // CountingPort never delivers a byte, because ReadSome returns 0 and WaitReadable returns
    // false. Any exchange that gets as far as the line therefore sees a silent controller. The
    // counters show whether the engine opened, wrote or cleared errors, and writeOk makes every
    // Write fail.
    bool OpenComPort(int, int, int, int, int, int, int, bool, bool) override { ++opens; open = true; return true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool SetBaudRate(int) override { return true; }
    bool Purge() override { return true; }
    bool SetRts(bool) override { return false; }
    bool SetDtr(bool) override { return false; }
    bool ClearComErrors() override { ++clears; return true; }
    bool Write(const uint8_t*, size_t) override { ++writes; return writeOk; }
    int ReadSome(uint8_t*, size_t) override { return 0; }
    bool WaitReadable(int) override { return false; }
    std::string DevicePath() const override { return "double"; }
    int opens = 0, writes = 0, clears = 0;
    bool open = false, writeOk = true;
};

TEST(EngineRefusals, UnknownCommandSendsNothingAndOpensNoPort) {
    Qrtbox box(1);
    // box.port takes ownership through reset. The raw pointer is kept only to read the counters
    // while box is alive.
    auto* port = new CountingPort;
    box.port.reset(port);
    uint8_t data[3] = {0, 0, 1};
    // Command 3 is refused with error 2. Zero opens and writes show the command is checked before
    // the port is touched.
    EXPECT_FALSE(box.Exchange(3, data, 3, 0));
    EXPECT_EQ(box.errorCode, 2u);
    EXPECT_EQ(port->opens, 0);
    EXPECT_EQ(port->writes, 0);
    EXPECT_EQ(box.ErrorText(), "Команда 3.  Неверно задан код функции");
}

TEST(EngineRefusals, OversizedRequestsAreRefusedCleanly) {
    Qrtbox box(1);
    auto* port = new CountingPort;
    box.port.reset(port);
    // For command 2, 3 + 230 caller bytes would make the frame 21 + 233 + 2 = 256 bytes, which no
    // longer fits the one-byte length. The request is refused as kErrRequestTooLong without
    // opening the port.
    std::vector<uint8_t> big(3 + 230, 0x11);
    EXPECT_FALSE(box.Exchange(2, big.data(), int(big.size()), 0));
    EXPECT_EQ(box.errorCode, uint32_t(kErrRequestTooLong));
    std::vector<uint8_t> sixteen(16, 1);
    // Command 8 has a 15-byte body, so 16 caller bytes are refused.
    EXPECT_FALSE(box.Exchange(8, sixteen.data(), 16, 0));
    EXPECT_EQ(box.errorCode, uint32_t(kErrRequestTooLong));
    EXPECT_FALSE(box.Exchange(1, nullptr, 0, 0));
    EXPECT_EQ(port->writes, 0);
    EXPECT_EQ(port->opens, 0);
    // 229 value bytes is the most a frame holds, and it is sent.
    std::vector<uint8_t> max(3 + 229, 0x22);
    box.attempts = 1;
    box.replyTimeoutMs = 1;
    box.openPerExchange = 1;
    EXPECT_FALSE(box.Exchange(2, max.data(), int(max.size()), 0));
    EXPECT_EQ(box.errorCode, uint32_t(kErrNoReply));
    EXPECT_EQ(box.request[2], 255);
    EXPECT_EQ(port->writes, 1);
}

TEST(EngineRefusals, AbortFlagStopsBeforeSendingAndIsCleared) {
    EngineOnPeer e(Transport::kTcp);
    e.peer.SetScript(Echo());
    // Setting the flag before the call refuses the exchange with error 19 and resets the flag to
    // 0. The next call then runs normally, and its frame is the only one the peer saw.
    e.box.abortRequest = 1;
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 19u);
    EXPECT_EQ(e.box.abortRequest, 0);
    EXPECT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.peer.frames().size(), 1u);
}

TEST(EngineRefusals, WriteFailureOnTheLineIsError3) {
    Qrtbox box(1);
    auto* port = new CountingPort;
    port->writeOk = false;
    box.port.reset(port);
    box.attempts = 1;
    // A failed Write is reported as error 3. ClearComErrors is called exactly once for the single
    // attempt.
    EXPECT_FALSE(box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(box.errorCode, 3u);
    EXPECT_EQ(port->clears, 1);
}

TEST(EngineRefusals, ZeroAttemptsStillMakesOneAttempt) {
    EngineOnPeer e(Transport::kTcp);
    e.peer.SetScript(Silent());
    // With attempts set to 0, one frame is still sent and the exchange still ends with error 10
    // (no reply).
    e.box.attempts = 0;
    e.box.replyTimeoutMs = 50;
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 10u);
    EXPECT_EQ(e.peer.frames().size(), 1u);
}

// ---------------------------------------------------------------- both transports

class EngineOverLine : public ::testing::TestWithParam<Transport> {};

TEST_P(EngineOverLine, SilentControllerTimesOutOnEveryAttemptWithTheSameFrame) {
    EngineOnPeer e(GetParam());
    e.peer.SetScript(Silent());
    // With two attempts and a silent peer, the same frame goes out twice, byte for byte. Each
    // attempt waits the full 120 ms, so the call takes at least 240 ms.
    e.box.attempts = 2;
    e.box.replyTimeoutMs = 120;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(e.box.errorCode, 10u);
    EXPECT_EQ(e.box.ErrorText(), "Команда 1.  Устройство не отвечает");
    ASSERT_EQ(e.peer.frames().size(), 2u);
    EXPECT_EQ(e.peer.frames()[0], e.peer.frames()[1]);
    EXPECT_GE(ms, 240);  // both attempts waited their whole reply time
}

TEST_P(EngineOverLine, SecondAttemptSucceedsAfterASilentFirst) {
    EngineOnPeer e(GetParam());
    // The first frame gets no answer and the second gets an echo with data 7, 8, 9. In the stored
    // reply, reply[8] is the first data byte after the echoed request bytes.
    e.peer.SetScript([](const Bytes& f, int i) {
        return i == 0 ? std::vector<PeerStep>{} : std::vector<PeerStep>{{EchoReply(f, {7, 8, 9})}};
    });
    e.box.replyTimeoutMs = 100;
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.reply[8], 7);
    EXPECT_EQ(e.peer.frames().size(), 2u);
}

TEST_P(EngineOverLine, StallAfterStartAndAddressIsInterByteTimeout) {
    EngineOnPeer e(GetParam());
    e.peer.SetScript([](const Bytes& f, int) {
        // The step stalls the reply for 400 ms partway through, well past the 60 ms inter-byte
        // limit. The engine reports error 5 for this, not error 10 for a reply timeout.
        return std::vector<PeerStep>{{EchoReply(f), 0, 400, 4}};
    });
    e.box.attempts = 1;
    e.box.interByteTimeoutMs = 60;
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 5u);
}

TEST_P(EngineOverLine, SlowButSteadyBytesAreAccepted) {
    EngineOnPeer e(GetParam());
    // Bytes come 10 ms apart, below the 80 ms inter-byte limit, so the slow reply is accepted
    // whole.
    e.peer.SetScript([](const Bytes& f, int) { return std::vector<PeerStep>{{EchoReply(f, {1, 2}), 0, 10}}; });
    e.box.interByteTimeoutMs = 80;
    EXPECT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0)) << e.box.ErrorText();
}

TEST_P(EngineOverLine, BadCheckIsError7EvenWithTheRightCode) {
    EngineOnPeer e(GetParam());
    e.peer.SetScript([](const Bytes& f, int) {
        Bytes r = EchoReply(f, {1, 2, 3});
        // Flipping the low bit of the last check byte breaks the check. The engine gives error 7,
        // yet reply[3] still holds 0x81, so the bytes were stored before the check rejected them.
        r.back() ^= 0x01;
        return std::vector<PeerStep>{{r}};
    });
    e.box.attempts = 1;
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 7u);
    EXPECT_EQ(e.box.reply[3], 0x81);
}

TEST_P(EngineOverLine, DeviceRefusalsCarryTheirTexts) {
    EngineOnPeer e(GetParam());
    e.box.attempts = 1;
    uint8_t w[4] = {6, 0, 1, 5};
    // A reply whose command byte lacks the 0x80 bit (0x02 here, and 0x01 or 0x7F below) is a
    // device refusal, reported as error 8. Its first data byte picks the text: known codes have
    // their own text, while 0 and 65 are shown as a plain code number. For code 60, the third byte
    // (14) is the table named in the text.
    e.peer.SetScript(Answer(ReplyFrame(1, 0x02, {3, 0})));
    EXPECT_FALSE(e.box.Exchange(2, w, 4, 0));
    EXPECT_EQ(e.box.errorCode, 8u);
    EXPECT_EQ(e.box.ErrorText(), "Команда 2.  Неправильный пароль на запись");
    // The repeated call shows ErrorText does not change on a second read.
    EXPECT_EQ(e.box.ErrorText(), "Команда 2.  Неправильный пароль на запись");  // stable on repeat

    e.peer.SetScript(Answer(ReplyFrame(1, 0x01, {60, 0, 14})));
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.ErrorText(), "Команда 1.  Разрушена таблица 14");

    e.peer.SetScript(Answer(ReplyFrame(1, 0x01, {0})));
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.ErrorText(), "Команда 1.  Код ошибки = 0");

    e.peer.SetScript(Answer(ReplyFrame(1, 0x7F, {65})));
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.ErrorText(), "Команда 1.  Код ошибки = 65");

    e.peer.SetScript(Answer(ReplyFrame(1, 0x01, {38})));
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.ErrorText(), "Команда 1.  Переход в режим работы \"Автомат\" невозможен");
}

TEST_P(EngineOverLine, HuntsForTheStartPastNoiseOtherAddressesAndShortLengths) {
    EngineOnPeer e(GetParam());
    e.peer.SetScript([](const Bytes& f, int) {
        // Reply frames start with 0x33 (see the address-write test), so 0x00, 0x55 and 0xCC are
        // noise. 0x33 0x05 is a start from a foreign address, 0x33 0x01 0x03 has a length below 6,
        // and the ReplyFrame from address 2 is foreign too. The engine must pass over each of them
        // and still take the good echo at the end.
        Bytes junk{0x00, 0x55, 0xCC, 0x33, 0x05};        // noise, then a start with a foreign address
        Bytes shortLen{0x33, 0x01, 0x03};                 // length below 6: hunt again
        Bytes other = ReplyFrame(2, 0x81, {0, 5, 0, 3, 9, 9, 9});
        Bytes all = junk;
        all.insert(all.end(), shortLen.begin(), shortLen.end());
        all.insert(all.end(), other.begin(), other.end());
        Bytes good = EchoReply(f, {0x41, 0x42, 0x43});
        all.insert(all.end(), good.begin(), good.end());
        return std::vector<PeerStep>{{all}};
    });
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0)) << e.box.ErrorText();
    EXPECT_EQ(e.box.reply[1], 1);
    EXPECT_EQ(e.box.reply[8], 0x41);
    EXPECT_EQ(e.box.address, 1);
}

TEST_P(EngineOverLine, BroadcastTakesTheAddressThatAnswers) {
    // Address 0xFF goes out as the request address. The controller at 7 answers with the echoed
    // request bytes f[5..7], and the engine adopts 7 as its own address for the following frames.
    EngineOnPeer e(GetParam(), 0xFF);
    e.peer.SetScript([](const Bytes& f, int) {
        return std::vector<PeerStep>{{ReplyFrame(7, 0x81, {0, f[5], f[6], f[7], 1, 2, 3})}};
    });
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0)) << e.box.ErrorText();
    EXPECT_EQ(e.box.address, 7);
    EXPECT_EQ(e.peer.frames()[0][1], 0xFF);
    // From now on the engine talks to address 7.
    e.peer.SetScript(Echo());
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.peer.frames()[1][1], 7);
}

TEST_P(EngineOverLine, AddressWriteAcceptsTheNewAddressAndSkipsOthers) {
    EngineOnPeer e(GetParam(), 1);
    const uint8_t w[4] = {3, 0, 1, 7};  // table 3 field 0: new address 7
    e.peer.SetScript([](const Bytes& f, int) {
        // After the foreign address 9, the very next byte is read as an address without a new 0x33
        // start. That is why the good frame is appended from ok.begin() + 1, dropping its own
        // start byte.
        Bytes r{0x33, 0x09};  // address 9 is skipped, the next byte is again an address
        // f[21..23] are the first three caller bytes of the command 2 frame, so the reply echoes
        // table 3, field 0 and 1.
        Bytes ok = ReplyFrame(7, 0x82, {0, f[21], f[22], f[23]});
        r.insert(r.end(), ok.begin() + 1, ok.end());
        return std::vector<PeerStep>{{r}};
    });
    ASSERT_TRUE(e.box.Exchange(2, w, 4, 0)) << e.box.ErrorText();
    EXPECT_EQ(e.box.reply[1], 7);
    // The reply came from address 7, but box.address stays 1; only a broadcast exchange, as above,
    // rewrites it.
    EXPECT_EQ(e.box.address, 1);  // only its owner changes the address

    e.peer.SetScript(Echo());  // the old address still answers
    ASSERT_TRUE(e.box.Exchange(2, w, 4, 0)) << e.box.ErrorText();

    // Outside the address write a foreign address is rejected.
    e.peer.SetScript(Answer(ReplyFrame(7, 0x81, {0, 5, 0, 3, 1, 2, 3})));
    e.box.attempts = 1;
    e.box.replyTimeoutMs = 100;
    // A reply from 7 to a read is ignored as foreign. The single 100 ms attempt then ends as no
    // reply, error 10.
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 10u);
}

TEST_P(EngineOverLine, AbortDuringTheWaitStopsWithError19) {
    EngineOnPeer e(GetParam());
    e.peer.SetScript(Silent());
    // The 5000 ms reply time makes sure it is the abort, set from the UI events callback after
    // about 100 ms, that ends the wait.
    e.box.replyTimeoutMs = 5000;
    auto t0 = std::chrono::steady_clock::now();
    e.ui.onEvents = [&] {
        if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(100)) e.box.abortRequest = 1;
    };
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 19u);
    EXPECT_EQ(e.box.abortRequest, 0);
    EXPECT_EQ(e.peer.frames().size(), 1u);  // no second attempt after an abort
}

TEST_P(EngineOverLine, AnEndRequestLetsTheExchangeUnderWayFinishAndRefusesTheNext) {
    EngineOnPeer e(GetParam());
    e.peer.SetScript(Echo());
    // The callback runs while the first exchange is under way. That exchange still completes and
    // returns true. The next call is refused with the end-of-work text and sends no frame.
    e.ui.onEvents = [&] { e.ui.endRequested = true; };  // once the first exchange has begun
    EXPECT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0)) << e.box.ErrorText();
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.ErrorText(), "Команда 1.  Обмен прерван по признаку завершения работы программы");
    EXPECT_EQ(e.peer.frames().size(), 1u);
}

TEST_P(EngineOverLine, ObserverSeesEveryRequestAndReply) {
    // Log copies each event's bytes, because the event only points at them. It is declared before
    // e, so it outlives the engine that holds a pointer to it.
    struct Log : ExchangeObserver {
        void OnExchangeEvent(const ExchangeEvent& ev) override {
            events.push_back({ev.kind, Bytes(ev.bytes, ev.bytes + ev.count), ev.attempt, ev.errorCode, ev.monotonicNs});
        }
        struct Item { ExchangeEvent::Kind kind; Bytes bytes; int attempt; uint32_t error; int64_t t; };
        std::vector<Item> events;
    } log;
    EngineOnPeer e(GetParam());
    e.box.observer = &log;
    e.box.replyTimeoutMs = 80;
    e.peer.SetScript([](const Bytes& f, int i) {
        return i == 0 ? std::vector<PeerStep>{} : std::vector<PeerStep>{{EchoReply(f, {5, 6, 7})}};
    });
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0));
    // One silent attempt followed by one good one gives exactly four events, each attempt a
    // request then a reply. The failed reply has error 10 and no bytes, attempts count from 1, and
    // the final reply matches reply up to its length byte reply[2].
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[0].kind, ExchangeEvent::kRequest);
    EXPECT_EQ(log.events[0].bytes, e.peer.frames()[0]);
    EXPECT_EQ(log.events[1].kind, ExchangeEvent::kReply);
    EXPECT_EQ(log.events[1].error, 10u);
    EXPECT_TRUE(log.events[1].bytes.empty());
    EXPECT_EQ(log.events[2].attempt, 2);
    EXPECT_EQ(log.events[3].error, 0u);
    EXPECT_EQ(log.events[3].bytes, Bytes(e.box.reply.begin(), e.box.reply.begin() + e.box.reply[2]));
    // Event timestamps must never go backwards.
    for (size_t i = 1; i < log.events.size(); ++i) EXPECT_GE(log.events[i].t, log.events[i - 1].t);
}

// A slow link: the first attempt's answer comes after the reply time, once the retry
// has gone, and the retry's answer after it (soon, or later than one more reply time).
// The retried exchange takes one of the two, and every later one its own answer.
TEST_P(EngineOverLine, AnswersOwedToARetriedExchangeNeverAnswerTheNext) {
    // retryAnswerMs is how long the peer waits before answering the second frame it receives.
    struct Case {
        const char* what;
        uint8_t command;
        int retryAnswerMs;
    };
    const Case cases[] = {
        {"read, the retry's answer soon (dropped by the wait after)", 1, 20},
        {"read, the retry's answer late (its echo is of the request before)", 1, 600},
        {"archive page, soon", 8, 20},
        {"archive page, late (a copy of the page before)", 8, 600},
    };
    for (const Case& c : cases) {
        EngineOnPeer e(GetParam());
        e.box.attempts = 3;
        e.box.replyTimeoutMs = 400;
        // The frame index i counts across the whole run, so only the first exchange is disturbed.
        // Frame 0 is answered after 600 ms, past the 400 ms reply time, frame 1 after
        // retryAnswerMs, and all later frames at once. The answers differ by request: for command
        // 1, data byte (5+k)*10, so 50 for k=0; for command 8, k at reply[8].
        e.peer.SetScript([&c](const Bytes& f, int i) {
            const Bytes answer = f[3] == 1 ? EchoReply(f, {uint8_t(f[5] * 10)})
                                           : ReplyFrame(f[1], 0x88, {0, 0, 1, 1, f[6], f[6], f[6]});
            return std::vector<PeerStep>{{answer, i == 0 ? 600 : i == 1 ? c.retryAnswerMs : 0}};
        });
        for (uint8_t k = 0; k < 3; ++k) {
            // For command 1 the body starts with table 5+k, so reply[5] tells whose answer was
            // taken. For command 8, body[2] = k ends up at f[6] and comes back as reply[8].
            uint8_t body[15] = {uint8_t(5 + k), 0, 1};
            if (c.command == 8) body[0] = 0, body[1] = 6, body[2] = k;
            // Only three caller bytes are filled; for command 8 the length is 15 and the rest of
            // the body stays 0.
            ASSERT_TRUE(e.box.Exchange(c.command, body, c.command == 8 ? 15 : 0, 0)) << c.what << ", " << int(k);
            if (c.command == 1) {
                EXPECT_EQ(e.box.reply[5], 5 + k) << c.what << ", exchange " << int(k);
                EXPECT_EQ(e.box.reply[8], (5 + k) * 10) << c.what << ", exchange " << int(k);
            } else {
                EXPECT_EQ(e.box.reply[8], k) << c.what << ", exchange " << int(k);
            }
        }
    }
}

// The test names take the transport name, so each case runs once over TCP and once over the
// pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(Both, EngineOverLine, ::testing::Values(Transport::kTcp, Transport::kPty),
                         [](const auto& info) { return TransportName(info.param); });

// ---------------------------------------------------------------- transport specific

TEST(EngineTcp, EachAttemptStartsWithTheSendPause) {
    struct Requests : ExchangeObserver {
        void OnExchangeEvent(const ExchangeEvent& ev) override {
            if (ev.kind == ExchangeEvent::kRequest) at.push_back(ev.monotonicNs);
        }
        std::vector<int64_t> at;
    } requests;
    EngineOnPeer e(Transport::kTcp);
    // The box reads time from this clock, and the request timestamps come from it too, so the
    // bounds below are checked in its time.
    SkippingClock clock;
    e.box.clock = &clock;
    e.box.observer = &requests;
    e.peer.SetScript(Silent());
    e.box.tcpSendPauseMs = 500;
    e.box.replyTimeoutMs = 50;
    e.box.attempts = 2;
    const int64_t t0 = clock.MonotonicNs();
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 10u);
    ASSERT_EQ(requests.at.size(), 2u);
    EXPECT_EQ(e.peer.frames().size(), 2u);
    // The first request goes out only after the 500 ms send pause. The second follows the 50 ms
    // reply wait plus another 500 ms pause: at least 550 ms.
    EXPECT_GE(requests.at[0] - t0, 500LL * 1000000);
    EXPECT_GE(requests.at[1] - requests.at[0], 550LL * 1000000);  // the wait, then the pause again
}

// A relay on loopback between the engine and the simulated controller that holds
// the reply to one request (counted from 0) back for `holdMs`, as a slow network
// path does; every other byte goes straight through.
class DelayingRelay {
public:
    // sin_port is left at 0, so bind takes a free loopback port, read back with getsockname. If
    // any step fails, port_ stays 0 and no thread starts; the test checks for this.
    DelayingRelay(uint16_t target, int delayed, int holdMs) : target_(target), delayed_(delayed), holdMs_(holdMs) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // Run polls with a 10 ms timeout, so it sees stop_ within about one poll before the join.
    ~DelayingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }

private:
    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // A single thread serves one client. After accepting it, the thread connects to the target and
    // then copies bytes both ways. Each recv from the client counts as one request. When the count
    // reaches delayed_, the server's bytes are buffered in held until release.
    void Run() {
        int client = -1, server = -1;
        int requests = 0;
        // -1 means nothing is held yet and -2 that the one held reply has been sent. Neither is >=
        // 0, so server bytes go straight through in both states.
        int64_t release = -1;  // when the held reply goes on
        std::string held;
        uint8_t buf[4096];
        while (!stop_) {
            if (release >= 0 && NowMs() >= release) {
                if (!held.empty()) ::send(client, held.data(), held.size(), MSG_NOSIGNAL);
                held.clear();
                release = -2;  // the one held reply has gone
            }
            // Until a client arrives, only the listening socket is polled. With no server
            // descriptor, nfds is 1 and the second entry is ignored.
            pollfd p[2] = {{client < 0 ? listen_ : client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, server < 0 ? 1 : 2, 10) <= 0) continue;
            if (client < 0) {
                client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                server = TcpConnect("127.0.0.1", target_, 2000);
                continue;
            }
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                // A closed or failed client ends the relay, as does the same on the server side
                // below.
                if (n <= 0) break;
                ::send(server, buf, size_t(n), MSG_NOSIGNAL);
                // The counter is compared before it is incremented, so delayed_ = 0 holds the
                // reply to the very first request.
                if (requests++ == delayed_) release = NowMs() + holdMs_;
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0) break;
                if (release >= 0) held.append(reinterpret_cast<char*>(buf), size_t(n));
                else ::send(client, buf, size_t(n), MSG_NOSIGNAL);
            }
        }
        if (client >= 0) ::close(client);
        TcpClose(server);
    }
    uint16_t target_, port_ = 0;
    int delayed_, holdMs_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One reply that comes after its wait: that exchange fails, and every later one
// gets its own reply (the late one is not taken for the next request's).
TEST(EngineTcp, ALateReplyLeavesLaterExchangesInStep) {
    // The delay is 2500 ms against a 500 ms reply time, so the held exchange fails with
    // kErrNoReply while its reply is still in flight. Both the first and a middle position are
    // tried.
    const uint8_t tables[] = {0, 2, 3, 5, 6, 14, 15};
    for (int delayed : {0, 3}) {
        sim::Qrtsim controller;
        ASSERT_TRUE(controller.StartTcp());
        DelayingRelay relay(controller.tcpPort(), delayed, 2500);
        ASSERT_NE(relay.port(), 0);
        Qrtbox box(1);
        box.linkKind = kLinkEthernet;
        box.openPerExchange = 0;
        box.tcpSendPauseMs = 0;
        box.attempts = 1;
        box.replyTimeoutMs = 500;
        box.sock = TcpConnect("127.0.0.1", relay.port(), 2000);
        ASSERT_GT(box.sock, 0);
        for (int i = 0; i < int(sizeof tables); ++i) {
            const uint8_t read[3] = {tables[i], 0, 1};
            const bool ok = box.Exchange(1, read, 0, 0);
            if (i == delayed) {
                EXPECT_FALSE(ok) << "delayed " << delayed;
                EXPECT_EQ(box.errorCode, uint32_t(kErrNoReply));
                // The late reply is waiting on the socket before the next request goes.
                for (int w = 0; w < 1000 && TcpBytesWaiting(box.sock) <= 0; ++w) ::usleep(10000);
                EXPECT_GT(TcpBytesWaiting(box.sock), 0);
                continue;
            }
            EXPECT_TRUE(ok) << "delayed " << delayed << ", exchange " << i << ": " << box.ErrorText();
            EXPECT_EQ(box.reply[5], tables[i]) << "delayed " << delayed << ", exchange " << i;
        }
        TcpClose(box.sock);
    }
}

TEST(EngineTcp, PeerClosingTheConnectionIsARecvFailure) {
    EngineOnPeer e(Transport::kTcp);
    // The step sends no bytes and then closes the connection (the final true). The engine reports
    // this as error 21, not as a timeout.
    e.peer.SetScript([](const Bytes&, int) { return std::vector<PeerStep>{{{}, 0, 0, SIZE_MAX, true}}; });
    e.box.attempts = 1;
    // A wait no test run would sit out: the closure ends the exchange, not the deadline.
    e.box.replyTimeoutMs = 60000;
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, 21u);
}

TEST(EngineTcp, SendOnAClosedSocketIsError20) {
    Qrtbox box(1);
    box.linkKind = kLinkEthernet;
    box.openPerExchange = 0;
    box.tcpSendPauseMs = 0;
    // With sock set to 0 the send fails, which is reported as error 20 with the Ethernet send
    // text.
    box.sock = 0;
    EXPECT_FALSE(box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(box.errorCode, 20u);
    EXPECT_EQ(box.ErrorText(), "Команда 1.  Ithernet. Не выполнена команда send (посылка запроса)");
}

TEST(EnginePty, PortOpenedPerExchangeIsFreeBetweenExchanges) {
    EngineOnPeer e(Transport::kPty);
    // The port is closed first so that this exchange opens it itself. With openPerExchange set, it
    // closes the port again afterwards.
    e.box.ClosePort();
    e.box.openPerExchange = 1;
    e.peer.SetScript(Echo());
    ASSERT_TRUE(e.box.Exchange(1, kReadTable5, 0, 0)) << e.box.ErrorText();
    EXPECT_FALSE(e.box.PortOpen());
    // Another program can take the line now.
    int fd = ::open(e.peer.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // The exclusive non-blocking flock succeeds only because the engine no longer holds the line.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST(EnginePty, BusyPortIsError6AfterThePortWait) {
    EngineOnPeer e(Transport::kPty);
    e.box.ClosePort();
    // The test takes the exclusive lock first, so the engine cannot get the port. It tries for
    // portWaitSeconds, at least 1000 ms, then gives error 6 without sending a frame.
    int fd = ::open(e.peer.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    e.box.openPerExchange = 1;
    e.box.portWaitSeconds = 1;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(e.box.errorCode, 6u);
    EXPECT_EQ(e.box.ErrorText(), "Команда 1.  Коммуникационный порт COM41 недоступен");
    EXPECT_GE(ms, 1000);
    EXPECT_TRUE(e.peer.frames().empty());
    ::close(fd);
}

TEST(EnginePty, HangUpOfTheLineIsALostLinkNotASilentController) {
    EngineOnPeer e(Transport::kPty);
    // The peer hangs up the line without answering. The engine must report kErrLinkLost rather
    // than the no-reply error 10, and the 60000 ms reply time shows the hang-up, not the deadline,
    // ended the exchange.
    e.peer.SetScript([](const Bytes&, int) { return std::vector<PeerStep>{{{}, 0, 0, SIZE_MAX, true}}; });
    e.box.attempts = 1;
    e.box.replyTimeoutMs = 60000;  // the hang-up ends the exchange, not the deadline
    EXPECT_FALSE(e.box.Exchange(1, kReadTable5, 0, 0));
    EXPECT_EQ(e.box.errorCode, uint32_t(kErrLinkLost));
}

}  // namespace
}  // namespace zul::test
