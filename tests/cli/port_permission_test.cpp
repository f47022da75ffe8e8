// A serial device the user may not open: the engine's message stays, and the
// command line adds what to do about it (the owning group, logging in again).
// A line one run held exclusively opens again for the next run of an ordinary user,
// also after a run that a stop signal ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Process.h"
#include "cli/StoppedSim.h"
#include "core/support/LineState.h"
#include "link/IniFile.h"

namespace {

using zul::test::Lines;
using zul::test::RunProgram;

TEST(PortPermission, RefusedDeviceNamesItsGroupAndKeepsTheEngineMessage) {
    char tmpl[] = "/tmp/zulpermXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string device = dir + "/ttyLOCKED";
    FILE* f = std::fopen(device.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    std::string program = ZUL_BIN;
    std::vector<std::string> args;
    std::string groupName;
    if (::geteuid() == 0) {
        // Root opens anything: the device belongs to root:dialout, and zul runs as nobody.
        const struct group* dialout = ::getgrnam("dialout");
        if (!dialout) GTEST_SKIP() << "no dialout group here";
        ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
        groupName = "dialout";
        program = "/usr/bin/setpriv";
        args = {"--reuid=65534", "--regid=65534", "--clear-groups", ZUL_BIN};
    } else {
        ASSERT_EQ(::chmod(device.c_str(), 0), 0);
        const struct group* own = ::getgrgid(::getegid());
        ASSERT_NE(own, nullptr);
        groupName = own->gr_name;
    }
    for (const char* a : {"--serial", device.c_str(), "identify"}) args.push_back(a);
    const auto r = RunProgram(program, args);
    std::remove(device.c_str());
    ::rmdir(dir.c_str());
    if (::geteuid() == 0 && r.err.find("setpriv") != std::string::npos)
        GTEST_SKIP() << "root cannot drop its privileges here: " << r.err;

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Коммуникационный порт " + device + " недоступен"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Нет прав на устройство " + device), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("в группу " + groupName + " (sudo usermod -aG " + groupName), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("войдите в систему заново"), std::string::npos) << r.err;
}

TEST(PortPermission, ALineOpensAgainForAnOrdinaryUserAfterARun) {
    zul::sim::Qrtsim controller(zul::test::StoppedAt(12, 0, 0));
    ASSERT_TRUE(controller.StartPty());
    const std::string device = controller.ptyDevice();
    std::string program = ZUL_BIN;
    std::vector<std::string> args;
    if (::geteuid() == 0) {
        // Root passes the exclusive mode: the runs are made as nobody, on a line open to all.
        ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
        program = "/usr/bin/setpriv";
        args = {"--reuid=65534", "--regid=65534", "--clear-groups", ZUL_BIN};
    }
    for (const char* a : {"--serial", device.c_str(), "--preambles", "0", "read", "0", "1"}) args.push_back(a);
    for (int run = 1; run <= 3; ++run) {
        const auto r = RunProgram(program, args);
        if (::geteuid() == 0 && r.err.find("setpriv") != std::string::npos)
            GTEST_SKIP() << "root cannot drop its privileges here: " << r.err;
        EXPECT_EQ(r.status, 0) << "run " << run << ": " << r.err;
        EXPECT_EQ(r.out, "0.1: 49\n") << "run " << run;
    }
}

// A stop signal while the controller keeps `zul` waiting: the run ends after the
// exchange under way, begins no other, and leaves the line as it found it. Root opens
// an exclusive line all the same, so the exclusive mode itself is looked at (TIOCGEXCL).
TEST(PortPermission, AStopSignalLeavesTheLineOpenToOthers) {
    struct Case {
        int signal;
        bool silent;  // else slow: every reply comes 600 ms after its request
        std::vector<std::string> command;
        const char* told;
    };
    const Case cases[] = {
        {SIGTERM, true, {"identify"}, "Команда 1.  Устройство не отвечает"},
        {SIGHUP, true, {"identify"}, "Команда 1.  Устройство не отвечает"},
        // Table 1 takes seven requests: the first is answered, no other is sent.
        {SIGTERM, false, {"read", "1"}, "Команда 1.  Обмен прерван по признаку завершения работы программы"},
        {SIGINT, false, {"read", "1"}, "Команда 1.  Обмен прерван по признаку завершения работы программы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + ", " + c.command[0]);
        zul::sim::Qrtsim controller(zul::test::StoppedAt(12, 0, 0));
        zul::sim::Faults f;
        if (c.silent) f.silence.times = -1;
        else f.answerDelayMs = 600;
        controller.SetFaults(f);
        ASSERT_TRUE(controller.StartPty());
        const std::string device = controller.ptyDevice();
        std::vector<std::string> args = {"--serial", device, "--preambles", "0", "--reply-timeout-ms", "3000"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        zul::test::Process zul(ZUL_BIN, args);
        // Signalled once the first request has reached the controller.
        for (int i = 0; i < 3000 && controller.stats().framesSeen == 0; ++i) ::usleep(10000);
        ASSERT_GE(controller.stats().framesSeen, 1u);
        zul.Signal(c.signal);
        const zul::test::RunResult& r = zul.Wait(60000);
        EXPECT_EQ(r.status, 1) << r.err;  // its own way out, not the signal's
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_LE(controller.stats().framesSeen, 2u);

        EXPECT_EQ(zul::test::ExclusiveMode(device), 0);
    }
}

// The port is named by the number the port map gives its device (zul.ini's
// [PORT_MAP] included), by its path where it has none; "COM<n>" names a port.
TEST(PortPermission, PortMessagesNameThePortMapNumber) {
    zul::sim::Qrtsim controller(zul::test::StoppedAt(12, 0, 0));
    ASSERT_TRUE(controller.StartPty());
    const std::string pty = controller.ptyDevice(), home = "/tmp/zulports-" + std::to_string(::getpid());
    const std::string busy = home + "/held", port = "Коммуникационный порт ";  // the pty under a name of its own
    ASSERT_EQ(::mkdir(home.c_str(), 0755) | ::mkdir((home + "/INI").c_str(), 0755) | ::symlink(pty.c_str(), busy.c_str()), 0);
    ASSERT_TRUE(zul::WriteFileAtomically(home + "/INI/zul.ini", "[PORT_MAP]\r\nCOM100=" + pty + "\r\nCOM101=" + home + "/gone\r\n"));
    ::setenv("ZUL_HOME", home.c_str(), 1);
    const struct {
        std::string serial;
        bool held;          // by a lock of the test's
        std::string told;   // how the one line begins; "" = identify succeeds
    } cases[] = {
        {"/dev/ttyUSB3", false, port + "COM20 недоступен (/dev/ttyUSB3)"},
        {"/dev/ttyS9", false, port + "COM10 недоступен (/dev/ttyS9)"},
        {"/tmp/zul-no-such-device", false, port + "/tmp/zul-no-such-device недоступен"},
        {"COM6", false, port + "COM6 недоступен (/dev/ttyS5)"},
        {"\xD0\xA1\xD0\x9E\xD0\x9C" "101", false, port + "COM101 недоступен (" + home + "/gone)"},
        {"com100", false, ""},
        {busy, true, port + "COM100 недоступен (" + busy + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        const int lock = c.held ? ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
        if (c.held) ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        const auto r = RunProgram(ZUL_BIN, {"--serial", c.serial, "--preambles", "0", "identify"});
        if (lock >= 0) ::close(lock);
        EXPECT_EQ(r.status, c.told.empty() ? 0 : 1) << r.err;
        EXPECT_EQ(r.err.rfind(c.told, 0), 0u) << r.err;
        EXPECT_EQ(Lines(r.err).size(), c.told.empty() ? 0u : 1u) << r.err;
    }
    ::unsetenv("ZUL_HOME");
    std::filesystem::remove_all(home);
}

TEST(PortPermission, MissingDeviceGetsNoAdvice) {
    const auto r = RunProgram(ZUL_BIN, {"--serial", "/tmp/zul-no-such-device", "identify"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("недоступен"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Нет прав"), std::string::npos) << r.err;
}

}  // namespace
