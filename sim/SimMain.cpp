/*
 * Turns command-line options into simulator settings and fault rules, builds one or more simulated
 * controllers, starts their TCP listeners or pseudo-terminal, and waits for SIGINT or SIGTERM.
 * Options are parsed in one pass into SimSettings, Faults, ModemSettings and a few overrides where
 * -1 means not given. Checks that span several options run after that pass. Each controller then
 * gets its own seed and the same overrides, faults, modem and replay log. The listening lines go
 * to stdout before the wait, and stop signals stay blocked until sigsuspend so that none is lost
 * between start-up and the wait.
 */
#include "sim/SimMain.h"

#include <signal.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/Qrtsim.h"
#include "sim/SimTime.h"
#include "shell/Version.h"

namespace zul::sim {

namespace {

// Parses the whole string with strtol base 0, so "0x1F" gives 31 and a leading 0 means octal
// ("010" gives 8). It returns false on empty input, trailing characters, overflow or a value
// outside lo..hi, and leaves `out` unchanged on any failure.
bool ParseInt(const std::string& s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // errno is cleared first because strtol only sets it on overflow, and a stale value would
    // reject a good number.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Accepts a string only when strtod consumes all of it; `out` is written even on failure, and
// range checks such as >= 0 are left to the caller.
bool ParseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return *end == 0;
}

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS" (seconds optional) -> date-time value.
bool ParseMoment(const std::string& s, double& out) {
    // Hour, minute and second default to 0, so a date alone ("2024-03-05", three fields) means
    // midnight.
    int y, mo, d, h = 0, mi = 0, se = 0;
    char sep = 0;
    int n = std::sscanf(s.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &se);
    // sscanf counts the converted fields: 3 is a date alone, 6 a moment without seconds and 7 a
    // full one, while 4 or 5 (a separator and hour but no minute) is rejected. Characters after
    // the seconds are not checked.
    if (n != 3 && n < 6) return false;
    // The character read right after the day must be a space or 'T', so "2024-03-05_10:00" fails.
    if (n > 3 && sep != ' ' && sep != 'T') return false;
    // The packed form stores the year as an offset from 2000; a year such as 1999 would wrap to
    // 255 in uint8_t, which is why the range is checked on the next line.
    uint8_t p[6] = {uint8_t(y - 2000), uint8_t(mo), uint8_t(d), uint8_t(h), uint8_t(mi), uint8_t(se)};
    // Only years 2000..2099 are taken, and the six packed bytes must also pass PlausiblePacked
    // before any conversion.
    if (y < 2000 || y > 2099 || !PlausiblePacked(p)) return false;
    // The packed bytes become seconds through SecondsFromPacked and then the date-time value that
    // SimSettings::startDateTime holds.
    out = DateTimeFromSeconds(SecondsFromPacked(p));
    return true;
}

// "00:1A:2B:3C:4D:5E" (either case).
bool ParseMac(const std::string& s, std::array<uint8_t, 6>& out) {
    // The string must be exactly 17 characters: six two-digit hex pairs and five colons, so a
    // one-digit pair such as "0:1A:..." fails on length.
    if (s.size() != 17) return false;
    for (int i = 0; i < 6; ++i) {
        // The colons sit at positions 2, 5, 8, 11 and 14, just before each pair after the first,
        // which starts at 3*i.
        if (i > 0 && s[size_t(3 * i - 1)] != ':') return false;
        const std::string pair = s.substr(size_t(3 * i), 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        // Both characters were already checked as hex digits, so stoul gets a valid pair here;
        // "1A" gives 0x1A.
        out[size_t(i)] = uint8_t(std::stoul(pair, nullptr, 16));
    }
    return true;
}

// Set only by OnSignal and polled by the wait loop in RunSimMain; volatile sig_atomic_t keeps the
// handler's write defined and visible there.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

}  // namespace

// Writes the option summary to stdout; RunSimMain calls it for --help or -h and then returns 0.
void PrintSimUsage(const char* program) {
    std::printf(
        "Usage: %s [OPTIONS]\n"
        "Runs a simulated ЗУЛ_QRT_510 controller until SIGINT or SIGTERM.\n"
        "Prints \"tcp 127.0.0.1:PORT\" and/or \"pty PATH\" first, one line each.\n"
        "\n"
        "Transports (without either: --tcp 0):\n"
        "  --tcp PORT            listen on 127.0.0.1:PORT (0: an ephemeral port)\n"
        "  --controllers N       N controllers in this process (1..5000, TCP only), the k-th\n"
        "                        (from 0) with seed + k on port PORT + k (each ephemeral with\n"
        "                        --tcp 0); one \"tcp 127.0.0.1:PORT\" line each, in that order\n"
        "  --pty[=PATH]          create a pseudo-terminal; with PATH a symbolic link to it\n"
        "  --modem               a GSM modem in front of the controller on the pseudo-terminal\n"
        "                        (implies --pty): AT commands, ATD dials, \"+++\" escapes\n"
        "\n"
        "Controller:\n"
        "  --address N           controller address, table 3 field 0 (1..254, default 1)\n"
        "  --seed N              seed of the generated archives and of the MAC address (default 1)\n"
        "  --mac XX:XX:XX:XX:XX:XX  MAC address of table 40 (default: follows the seed)\n"
        "  --start MOMENT        simulated clock at start, \"YYYY-MM-DD HH:MM:SS\" (default: host time)\n"
        "  --rate X              simulated seconds per real second (default 1; 0 freezes the clock)\n"
        "  --span-days N         archive depth before the start (default 61)\n"
        "  --corrupt F           share 0..1 of archive records with a damaged check (default 0)\n"
        "  --moisture            a moisture meter is connected (table 6 field 8 = 1)\n"
        "  --moisture-type N     the same, with the meter type of table 15 field 6 (2: value 2 is a pressure)\n"
        "  --cp1251              names of table 5 kept in code page 1251 (table 0 field 12 = 1)\n"
        "  --type N              controller type code, table 0 field 1 (default 73)\n"
        "  --software-version N  software version, table 0 field 3 (default 17);\n"
        "                        also --version N\n"
        "  --chromatograph N     chromatograph type code, table 14 field 6 (default 0)\n"
        "  --damage T            mark table T damaged in table 7 (repeatable)\n"
        "The clock: a write of table 2 or a correction (command 12) that sets it back begins\n"
        "a new run of the clock; what was written before stays, and a period read gives every\n"
        "measurement and calibration whose moment lies in the period, run after run, in the\n"
        "order of writing (the same moment of a later run has other values). At the winter\n"
        "rule's hour of table 6 (default: last Sunday of October, 04:00) the running clock goes\n"
        "back an hour the same way: the autumn hour written twice. Hours and days keep one\n"
        "record each.\n"
        "  --missing T           answer requests for table T with \"no such table\" (repeatable)\n"
        "  --replay FILE         answer as the controller of an exchange capture (zul --capture)\n"
        "                        did; requests it lacks are answered as above and counted\n"
        "\n"
        "Faults (COUNT: how many requests; without it every request):\n"
        "  --silent[=COUNT]      give no reply\n"
        "  --bad-check[=COUNT]   damage the check bytes of the reply\n"
        "  --stall K[:COUNT]     stop the reply after K bytes of its frame\n"
        "  --wrong-echo[=COUNT]  echo table number + 1 in the reply\n"
        "  --refuse CODE[:COUNT] refuse with device code CODE\n"
        "  --refuse-extra N      frame byte 6 of the refusal (the table for code 60)\n"
        "  --garbage[=COUNT]     noise bytes before the reply\n"
        "  --other-address[=COUNT] a reply from another address first\n"
        "  --damage-date[=COUNT] commands 7, 8, 15, 16: the first record's year one more,\n"
        "                        its own check left as it was\n"
        "  --late MS[:COUNT]     hold the reply back MS ms (past the program's wait), and\n"
        "                        send the replies to requests that come meanwhile or one\n"
        "                        gap after it (its retry) after it, --late-gap-ms apart\n"
        "  --late-gap-ms N       the gap after a held reply (default 5)\n"
        "  --fault-command C     faults apply to command C only\n"
        "  --fault-skip N        faults let N matching requests pass first\n"
        "  --drop-after N        close each TCP connection after N replies\n"
        "  --delay-ms N          wait N ms before every reply\n"
        "  --pace[=BAUD]         serial pacing at BAUD bit/s (without BAUD: table 3's speed)\n"
        "  --archive-error       flag an archive error in command-8 replies\n"
        "\n"
        "Modem (with --modem):\n"
        "  --modem-dial R[:COUNT] dials end with R: busy, no-carrier, no-dialtone,\n"
        "                        no-answer or error (COUNT dials, then they connect)\n"
        "  --modem-cpas-error    answer ERROR to AT+CPAS\n"
        "  --modem-silent        a modem that never answers\n"
        "  --modem-carrier-lost N  the call drops after N frames (\"NO CARRIER\")\n"
        "  --modem-unplug N      the modem goes away after N frames (the port hangs up)\n"
        "  --modem-guard-ms N    escape guard time (default 1000)\n"
        "  --modem-dial-ms N     time from ATD to its outcome (default 300)\n"
        "  --help                this text\n"
        "  --version             the program's version\n",
        program);
}

// Every argv element from index 0 is parsed as an option, so a program name there would be refused
// as unknown, and `program` names the tool in messages. It returns 0 after --help, a bare
// --version or a stop signal, 2 on a bad option, and 1 when the capture, a listener or the
// pseudo-terminal fails.
int RunSimMain(int argc, char** argv, const char* program) {
    SimSettings settings;
    Faults faults;
    bool tcp = false, pty = false;
    long tcpPort = 0, controllers = 1;
    std::string ptyLink;
    // -1 marks an override that was not given, so those table bytes keep the controller's own
    // defaults.
    long type = -1, version = -1, chromatograph = -1, refuseExtra = -1;
    // These are applied to every collected fault rule only after parsing, so --fault-command and
    // --fault-skip work in any position relative to the fault options.
    long faultCommand = 0, faultSkip = 0;
    std::vector<long> damage, missing;
    // Holds pointers into `faults`, which outlives the loop, so the command and skip filters can
    // later be set on each rule that was switched on.
    std::vector<FaultRule*> rules;
    bool modem = false;
    ModemSettings modemSettings;
    std::string replayPath;

    // Reports a usage error on stderr with a hint and yields exit code 2, which the option
    // branches return directly.
    auto bad = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", program, what.c_str());
        std::fprintf(stderr, "Try '%s --help'.\n", program);
        return 2;
    };
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i], value;
        bool hasValue = false;
        // Only long options are split, at the first '=': "--pace=9600" gives a = "--pace" and
        // value "9600", while "-h" is never split.
        if (a.rfind("--", 0) == 0) {
            auto eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasValue = true;
            }
        }
        // Takes an inline "=value" when present, or else consumes the next argument whatever it
        // looks like, so "--tcp --pty" reads "--pty" as the port and fails there. It returns false
        // only when nothing follows.
        auto need = [&](std::string& out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        // Handles options with an optional "=COUNT". With no value, times stays -1 (every request,
        // per the help text); a given value must lie in -1..1000000. Only the '=' form is read,
        // and a separate next argument is never taken as the count.
        auto count = [&](FaultRule& r) {
            long n = -1;
            if (hasValue && !ParseInt(value, -1, 1000000, n)) return false;
            r.times = int(n);
            rules.push_back(&r);
            return true;
        };
        // CODE[:COUNT]
        auto codeCount = [&](FaultRule& r, long lo, long hi, long& code) {
            // Needs a value of the form CODE[:COUNT], split at the first colon: "--stall 5:3"
            // gives code 5 and times 3, and "--refuse 60" gives code 60 and times -1.
            std::string v;
            if (!need(v)) return false;
            long n = -1;
            auto colon = v.find(':');
            if (colon != std::string::npos) {
                if (!ParseInt(v.substr(colon + 1), -1, 1000000, n)) return false;
                v = v.substr(0, colon);
            }
            if (!ParseInt(v, lo, hi, code)) return false;
            r.times = int(n);
            rules.push_back(&r);
            return true;
        };
        std::string v;
        long n = 0;
        double d = 0;
        if (a == "--help" || a == "-h") {
            PrintSimUsage(program);
            return 0;
        } else if (a == "--tcp") {
            if (!need(v) || !ParseInt(v, 0, 65535, tcpPort)) return bad("--tcp needs a port 0..65535");
            tcp = true;
        } else if (a == "--controllers") {
            if (!need(v) || !ParseInt(v, 1, 5000, controllers)) return bad("--controllers needs 1..5000");
        } else if (a == "--mac") {
            std::array<uint8_t, 6> mac{};
            if (!need(v) || !ParseMac(v, mac)) return bad("--mac needs six hex pairs joined by ':'");
            settings.mac = mac;
        } else if (a == "--pty") {
            // The path is optional. It is either an "=PATH" value or the next argument, unless
            // that argument starts with '-'; otherwise ptyLink stays empty.
            pty = true;
            if (hasValue) {
                ptyLink = value;
            } else if (i + 1 < argc && argv[i + 1][0] != '-') {
                ptyLink = argv[++i];
            }
        } else if (a == "--modem") {
            // The modem sits on the pseudo-terminal, so this switches the pty transport on as
            // well.
            modem = pty = true;
        } else if (a == "--modem-dial") {
            if (!need(v)) return bad("--modem-dial R[:COUNT]");
            long times = -1;
            const auto colon = v.find(':');
            if (colon != std::string::npos) {
                if (!ParseInt(v.substr(colon + 1), -1, 1000000, times)) return bad("--modem-dial R[:COUNT]");
                v = v.substr(0, colon);
            }
            // The index k is cast to DialOutcome, so this list must keep that enum's order.
            // "connect" is also accepted, though the error text does not list it.
            const char* const names[] = {"connect", "busy", "no-carrier", "no-dialtone", "no-answer", "error"};
            int k = 0;
            while (k < 6 && v != names[k]) ++k;
            if (k == 6) return bad("--modem-dial: busy, no-carrier, no-dialtone, no-answer or error");
            modemSettings.dialOutcome = DialOutcome(k);
            modemSettings.dialFailures = int(times);
        } else if (a == "--modem-cpas-error") {
            modemSettings.cpasError = true;
        } else if (a == "--modem-silent") {
            modemSettings.silent = true;
        } else if (a == "--modem-carrier-lost" || a == "--modem-unplug") {
            // One parse serves both options, and the conditional picks which ModemSettings field
            // receives the frame count.
            if (!need(v) || !ParseInt(v, 0, 1000000, n)) return bad(a + " needs a frame count");
            (a == "--modem-unplug" ? modemSettings.unplugAfterFrames : modemSettings.carrierLostAfterFrames) = int(n);
        } else if (a == "--modem-guard-ms" || a == "--modem-dial-ms") {
            if (!need(v) || !ParseInt(v, 0, 600000, n)) return bad(a + " needs 0..600000");
            (a == "--modem-guard-ms" ? modemSettings.guardMs : modemSettings.dialMs) = int(n);
        } else if (a == "--address") {
            if (!need(v) || !ParseInt(v, 1, 254, n)) return bad("--address needs 1..254");
            settings.address = uint8_t(n);
        } else if (a == "--seed") {
            // The full uint32_t range is accepted; each extra controller later adds its index to
            // this seed.
            if (!need(v) || !ParseInt(v, 0, 0xFFFFFFFFL, n)) return bad("--seed needs a number");
            settings.seed = uint32_t(n);
        } else if (a == "--start") {
            if (!need(v) || !ParseMoment(v, d)) return bad("--start needs \"YYYY-MM-DD HH:MM:SS\" in 2000..2099");
            settings.startDateTime = d;
        } else if (a == "--rate") {
            if (!need(v) || !ParseDouble(v, d) || d < 0) return bad("--rate needs a number >= 0");
            settings.rate = d;
        } else if (a == "--span-days") {
            if (!need(v) || !ParseInt(v, 0, 3650, n)) return bad("--span-days needs 0..3650");
            settings.spanDays = int(n);
        } else if (a == "--corrupt") {
            if (!need(v) || !ParseDouble(v, d) || d < 0 || d > 1) return bad("--corrupt needs 0..1");
            settings.corruptFraction = d;
        } else if (a == "--moisture") {
            settings.moistureMeter = true;
        } else if (a == "--moisture-type") {
            if (!need(v) || !ParseInt(v, 0, 255, n)) return bad("--moisture-type needs 0..255");
            // A meter type implies the meter itself, so --moisture-type alone also sets table 6
            // field 8, as --moisture does.
            settings.moistureMeter = true;
            settings.moistureType = uint8_t(n);
        } else if (a == "--cp1251") {
            settings.names1251 = true;
        } else if (a == "--type") {
            if (!need(v) || !ParseInt(v, 0, 255, type)) return bad("--type needs 0..255");
        } else if (a == "--version" && !hasValue && (i + 1 >= argc || argv[i + 1][0] == '-')) {
            std::printf("%s\n", VersionLine(program).c_str());
            return 0;
        } else if (a == "--software-version" || a == "--version") {
            if (!need(v) || !ParseInt(v, 0, 255, version)) return bad(a + " needs 0..255");
        } else if (a == "--chromatograph") {
            if (!need(v) || !ParseInt(v, 0, 255, chromatograph)) return bad("--chromatograph needs 0..255");
        } else if (a == "--replay") {
            // An empty "--replay=" is refused; the file itself is read only after all options are
            // parsed.
            if (!need(v) || v.empty()) return bad("--replay needs a capture file");
            replayPath = v;
        } else if (a == "--damage" || a == "--missing") {
            // Each occurrence adds one table from 0..44, and the whole list is applied later to
            // every controller.
            if (!need(v) || !ParseInt(v, 0, 44, n)) return bad(a + " needs a table 0..44");
            (a == "--damage" ? damage : missing).push_back(n);
        } else if (a == "--silent") {
            if (!count(faults.silence)) return bad("--silent=COUNT");
        } else if (a == "--bad-check") {
            if (!count(faults.badCheck)) return bad("--bad-check=COUNT");
        } else if (a == "--wrong-echo") {
            if (!count(faults.wrongEcho)) return bad("--wrong-echo=COUNT");
        } else if (a == "--garbage") {
            if (!count(faults.garbage)) return bad("--garbage=COUNT");
        } else if (a == "--other-address") {
            if (!count(faults.otherAddress)) return bad("--other-address=COUNT");
        } else if (a == "--stall") {
            long k = 0;
            if (!codeCount(faults.stall, 0, 255, k)) return bad("--stall K[:COUNT]");
            faults.stallAfterBytes = int(k);
        } else if (a == "--refuse") {
            long code = 0;
            if (!codeCount(faults.refuse, 0, 255, code)) return bad("--refuse CODE[:COUNT]");
            faults.refuseCode = uint8_t(code);
        } else if (a == "--damage-date") {
            if (!count(faults.damageDate)) return bad("--damage-date=COUNT");
        } else if (a == "--late") {
            long ms = 0;
            if (!codeCount(faults.late, 0, 600000, ms)) return bad("--late MS[:COUNT]");
            faults.lateMs = int(ms);
        } else if (a == "--late-gap-ms") {
            if (!need(v) || !ParseInt(v, 0, 600000, n)) return bad("--late-gap-ms needs 0..600000");
            faults.lateGapMs = int(n);
        } else if (a == "--refuse-extra") {
            if (!need(v) || !ParseInt(v, 0, 255, refuseExtra)) return bad("--refuse-extra needs 0..255");
        } else if (a == "--fault-command") {
            if (!need(v) || !ParseInt(v, 1, 255, faultCommand)) return bad("--fault-command needs 1..255");
        } else if (a == "--fault-skip") {
            if (!need(v) || !ParseInt(v, 0, 1000000, faultSkip)) return bad("--fault-skip needs a count");
        } else if (a == "--drop-after") {
            if (!need(v) || !ParseInt(v, 1, 1000000, n)) return bad("--drop-after needs a count");
            faults.dropAfterExchanges = int(n);
        } else if (a == "--delay-ms") {
            if (!need(v) || !ParseInt(v, 0, 600000, n)) return bad("--delay-ms needs 0..600000");
            faults.answerDelayMs = int(n);
        } else if (a == "--pace") {
            // -1 stands for pacing at table 3's own speed. Only "--pace=BAUD" gives a rate; the
            // next argument is never taken.
            faults.paceBaud = -1;
            if (hasValue) {
                if (!ParseInt(value, 50, 4000000, n)) return bad("--pace=BAUD needs 50..4000000");
                faults.paceBaud = int(n);
            }
        } else if (a == "--archive-error") {
            faults.archiveError = true;
        } else {
            return bad("unknown option " + a);
        }
    }
    // Only an explicit --refuse-extra overrides the refusal's frame byte 6; otherwise Faults keeps
    // its own value.
    if (refuseExtra >= 0) faults.refuseExtra = uint8_t(refuseExtra);
    // Every switched-on fault rule gets the same filters; faultCommand stays 0 when
    // --fault-command was absent.
    for (FaultRule* r : rules) {
        r->command = uint8_t(faultCommand);
        r->skip = int(faultSkip);
    }
    // With neither transport chosen, the default is TCP on port 0, an ephemeral port.
    if (!tcp && !pty) tcp = true;
    if (controllers > 1) {
        if (pty) return bad("--controllers works over TCP only");
        if (settings.mac) return bad("--mac names one controller: not with --controllers");
        // Ports run from tcpPort to tcpPort + N - 1, so "--tcp 65530 --controllers 10" would end
        // at 65539 and is refused. Port 0 skips this check because each controller takes its own
        // ephemeral port.
        if (tcpPort != 0 && tcpPort + controllers - 1 > 65535) return bad("--tcp PORT + --controllers passes 65535");
    }

    CaptureLog log;
    if (!replayPath.empty()) {
        // The whole capture is read into memory. A file that cannot be opened leaves `in` failed,
        // which the check below catches.
        std::ifstream in(replayPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!in) {
            std::fprintf(stderr, "%s: cannot read the capture %s\n", program, replayPath.c_str());
            return 1;
        }
        // The capture is parsed once, and every controller later builds its own SimReplay from
        // this same log.
        if (!ParseCapture(text.str(), log, why)) {
            std::fprintf(stderr, "%s: %s: %s\n", program, replayPath.c_str(), why.c_str());
            return 1;
        }
    }
    std::vector<std::unique_ptr<Qrtsim>> sims;
    for (long k = 0; k < controllers; ++k) {
        SimSettings own = settings;
        // Controller k gets seed + k, wrapping in uint32_t, which per the help also gives each
        // controller a distinct default MAC.
        own.seed = settings.seed + uint32_t(k);
        auto& sim = *sims.emplace_back(std::make_unique<Qrtsim>(own));
        // Overrides are written after construction and only when given, so they replace the
        // controller's defaults: type in table 0 field 1, software version in table 0 field 3,
        // chromatograph type in table 14 field 6.
        if (type >= 0) sim.SetByte(0, 1, uint8_t(type));
        if (version >= 0) sim.SetByte(0, 3, uint8_t(version));
        if (chromatograph >= 0) sim.SetByte(14, 6, uint8_t(chromatograph));
        // The same damaged and missing tables are applied to every controller.
        for (long t : damage) sim.DamageTable(int(t));
        for (long t : missing) sim.SetTableMissing(int(t));
        sim.SetFaults(faults);
        if (modem) sim.EnableModem(modemSettings);
        if (!replayPath.empty()) sim.SetReplay(std::make_unique<SimReplay>(log));
    }

    // Signals are taken before the transports start, so that a stop request is never lost.
    struct sigaction sa{};
    // sa_mask and sa_flags stay zero from the value-initialisation above.
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a TCP peer that has closed fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    // Held back until the wait below, which takes them atomically: a stop request
    // that comes right after the first lines must not slip in before the wait.
    sigset_t stopSignals, unblocked;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // `unblocked` receives the mask in force before this call, which both sigsuspend and the
    // restore below put back.
    sigprocmask(SIG_BLOCK, &stopSignals, &unblocked);

    if (tcp) {
        for (size_t k = 0; k < sims.size(); ++k) {
            // With --tcp 0 every controller asks for an ephemeral port; otherwise controller k
            // listens on tcpPort + k.
            const long port = tcpPort == 0 ? 0 : tcpPort + long(k);
            if (!sims[k]->StartTcp(uint16_t(port))) {
                std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%ld: %s\n", program, port, std::strerror(errno));
                return 1;
            }
            // The line shows the port actually bound, so an ephemeral port is reported to whoever
            // reads stdout, one line per controller in order.
            std::printf("tcp 127.0.0.1:%u\n", unsigned(sims[k]->tcpPort()));
        }
    }
    if (pty) {
        // Only the first controller gets the pseudo-terminal; the --controllers check above makes
        // it the only one whenever pty is on.
        Qrtsim& sim = *sims.front();
        if (!sim.StartPty(ptyLink)) {
            std::fprintf(stderr, "%s: cannot create the pseudo-terminal%s%s\n", program, ptyLink.empty() ? "" : " ",
                         ptyLink.c_str());
            return 1;
        }
        std::printf("pty %s\n", sim.ptyPath().c_str());
    }
    // stdout may be block-buffered when piped, so the tcp and pty lines are flushed before the
    // process goes to sleep.
    std::fflush(stdout);
    while (!gStop) sigsuspend(&unblocked);
    // sigsuspend returns after each handled signal and the loop re-checks gStop; once it is set,
    // the original mask is restored here.
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    uint64_t replayed = 0, notCaptured = 0;
    for (auto& sim : sims) {
        // Stops each controller in turn and sums its replay counters across all of them.
        sim->Stop();
        replayed += sim->stats().replayed;
        notCaptured += sim->stats().notCaptured;
    }
    // The summary goes to stderr, and only when a capture was replayed, which keeps stdout for the
    // transport lines.
    if (!replayPath.empty()) {
        std::fprintf(stderr, "%s: %llu requests answered from the capture, %llu not in it\n", program,
                     static_cast<unsigned long long>(replayed), static_cast<unsigned long long>(notCaptured));
    }
    return 0;
}

}  // namespace zul::sim
