// `zul collect` and `zul store list|check|export`, run as programs against the
// simulated controller over loopback TCP: the second collection reads only what
// the simulator's archive grew by, a collection killed at random moments and
// resumed loses and doubles nothing, a record with a bad check is replaced by an
// intact copy, and an export equals the direct read of the same period.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "cli/Process.h"
#include "cli/StoppedSim.h"
#include "core/support/PgServer.h"
#include "tables/Stringi.h"

namespace zul::test {
namespace {

namespace fs = std::filesystem;

// The bytes of a file the program writes, its built moment (header bytes 873..878) blanked.
std::string WithoutBuiltMoment(std::string bytes) {
    if (bytes.size() >= 879) bytes.replace(873, 6, 6, '\0');
    return bytes;
}

class ZulStore : public ::testing::Test {
protected:
    void Start(int spanDays, double corrupt = 0, double start = 0) {
        sim::SimSettings s = StoppedAt(12, 0, 0);
        if (start > 0) s.startDateTime = start;
        s.spanDays = spanDays;
        s.corruptFraction = corrupt;
        sim = std::make_unique<sim::Qrtsim>(s);
        ASSERT_TRUE(sim->StartTcp());
        tcp = TcpAddress(*sim);
        dir = fs::temp_directory_path() / ("zul-store-" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("ZUL_HOME", dir.c_str(), 1);
        store = (dir / "s.sqlite").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> Link(std::vector<std::string> args) const {
        std::vector<std::string> all = {"--tcp", tcp, "--send-pause-ms", "0", "--reply-timeout-ms", "1000"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    RunResult Zul(std::vector<std::string> args) { return RunProgram(ZUL_BIN, Link(std::move(args)), 60000); }
    RunResult Local(std::vector<std::string> args) { return RunProgram(ZUL_BIN, args); }
    // KIND -> {NEW, HELD, FIRST, LAST} of a collection's output.
    static std::map<std::string, std::vector<std::string>> Kinds(const std::string& out) {
        std::map<std::string, std::vector<std::string>> m;
        for (const std::string& line : Lines(out)) {
            std::vector<std::string> cells;
            size_t from = 0;
            for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
                cells.push_back(line.substr(from, tab - from));
            cells.push_back(line.substr(from));
            if (cells.size() == 5) m[cells[0]] = {cells[1], cells[2], cells[3], cells[4]};
        }
        return m;
    }
    std::string Mac() {
        RunResult r = Local({"store", "list", "--store", store});
        return r.out.substr(0, r.out.find('\t'));
    }
    std::unique_ptr<sim::Qrtsim> sim;
    std::string tcp, store;
    fs::path dir;
};

TEST_F(ZulStore, SecondCollectionReadsOnlyWhatTheArchiveGrewBy) {
    Start(2);
    RunResult first = Zul({"collect", "--store", store});
    ASSERT_EQ(first.status, 0) << first.err;
    auto lines = Lines(first.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("controller\t", 0), 0u) << lines[0];
    auto a = Kinds(first.out);
    // Two days of 3-minute measurements, both ends of the window included.
    ASSERT_EQ(a.count("meas"), 1u);
    EXPECT_EQ(a["meas"][0], "961");
    EXPECT_EQ(a["meas"][1], "961");
    EXPECT_EQ(a["meas"][3], "2024-03-15 12:00:00");
    for (const char* k : {"diag", "interv", "meas", "hour", "day", "clb"}) {
        ASSERT_EQ(a.count(k), 1u) << k;
        EXPECT_EQ(a[k][0], a[k][1]) << k << ": a first collection adds all it holds";
        EXPECT_NE(a[k][1], "0") << k;
    }
    EXPECT_EQ(a.count("wmeas"), 0u) << "no moisture meter connected";

    // Nothing new: no record added, and few exchanges for all kinds together.
    const uint64_t before = sim->stats().repliesSent;
    RunResult same = Zul({"collect", "--store", store});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_LE(sim->stats().repliesSent - before, 20u);
    auto b = Kinds(same.out);
    for (auto& [k, cells] : b) {
        EXPECT_EQ(cells[0], "0") << k;
        EXPECT_EQ(cells[1], a[k][1]) << k;
    }

    // Three hours later: 60 measurements, 3 hours, and the read starts after the last held.
    sim->SetClock(sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, 3, 15, 15, 0, 0)));
    RunResult grown = Zul({"collect", "--store", store, "--kinds", "meas,hour"});
    ASSERT_EQ(grown.status, 0) << grown.err;
    auto c = Kinds(grown.out);
    EXPECT_EQ(c["meas"][0], "60");
    EXPECT_EQ(c["meas"][1], "1021");
    EXPECT_EQ(c["meas"][3], "2024-03-15 15:00:00");
    EXPECT_EQ(c["hour"][0], "3");
    EXPECT_EQ(c.size(), 2u);

    RunResult list = Local({"store", "list", "--store", store});
    ASSERT_EQ(list.status, 0) << list.err;
    bool seen = false;
    for (const std::string& l : Lines(list.out))
        if (l.find("\tmeas\t") != std::string::npos) {
            EXPECT_NE(l.find("\tmeas\t1021\t2024-03-13 12:00:00\t2024-03-15 15:00:00\t0"), std::string::npos) << l;
            seen = true;
        }
    EXPECT_TRUE(seen) << list.out;
}

TEST_F(ZulStore, ExportEqualsTheDirectReadOfThePeriod) {
    Start(3);
    ASSERT_EQ(Zul({"collect", "--store", store}).status, 0);
    const std::string mac = Mac();
    ASSERT_EQ(mac.size(), 17u);
    struct Case {
        const char* kind;
        std::vector<std::string> direct;  // the read of the same period
        const char* from;
        const char* to;
        const char* ext;
    } cases[] = {
        {"meas", {"archive", "meas", "--period", "2024-03-13 10:00:00", "2024-03-14 10:00:00"}, "2024-03-13 10:00:00",
         "2024-03-14 10:00:00", ".mch"},
        {"hour", {"archive", "hour", "--from", "2024-03-13 10", "--to", "2024-03-14 10"}, "2024-03-13 10",
         "2024-03-14 10", ".hch"},
        {"day", {"archive", "day", "--from", "2024-03-13", "--to", "2024-03-14"}, "2024-03-13", "2024-03-14", ".dch"},
        // Beyond what is held at both ends: clipped as a direct read clips to what the controller holds.
        {"hour", {"archive", "hour", "--from", "2024-03-01 00", "--to", "2024-03-20 00"}, "2024-03-01 00",
         "2024-03-20 00", ".hch"},
        {"day", {"archive", "day", "--from", "2024-03-01", "--to", "2024-03-20"}, "2024-03-01", "2024-03-20", ".dch"},
        {"clb", {"archive", "clb", "--period", "2024-03-12 00:00:00", "2024-03-15 12:00:00"}, "2024-03-12 00:00:00",
         "2024-03-15 12:00:00", ".clb"},
        {"diag", {"events", "diag", "--period", "2024-03-12 13:00:00", "2024-03-15 11:00:00"}, "2024-03-12 13:00:00",
         "2024-03-15 11:00:00", ".ala"},
        {"interv", {"events", "interv", "--period", "2024-03-12 00:00:00", "2024-03-15 12:00:00"},
         "2024-03-12 00:00:00", "2024-03-15 12:00:00", ".aud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto direct = c.direct;
        direct.insert(direct.end(), {"-o", (dir / "direct").string()});
        RunResult d = Zul(direct);
        ASSERT_EQ(d.status, 0) << d.err;
        RunResult e = Local({"store", "export", mac, c.kind, "--period", c.from, c.to, "-o", (dir / "stored").string(),
                             "--store", store});
        ASSERT_EQ(e.status, 0) << e.err;
        const std::string a = ReadWholeFile((dir / ("direct" + std::string(c.ext))).string());
        const std::string b = ReadWholeFile((dir / ("stored" + std::string(c.ext))).string());
        ASSERT_GT(a.size(), 905u);
        EXPECT_EQ(WithoutBuiltMoment(a), WithoutBuiltMoment(b));
        // The program's own readers take it as any other file.
        RunResult shown = Local({"show", (dir / ("stored" + std::string(c.ext))).string()});
        EXPECT_EQ(shown.status, 0) << shown.err;
        fs::remove(dir / ("direct" + std::string(c.ext)));
        fs::remove(dir / ("stored" + std::string(c.ext)));
    }
    // Refusals: a period the store holds nothing of, an unknown controller, bad usage.
    struct Refusal {
        std::vector<std::string> args;
        int status;
        const char* err;
    } refusals[] = {
        {{"store", "export", mac, "meas", "--period", "2023-01-01 00:00:00", "2023-01-02 00:00:00", "-o", "x"}, 1,
         "Нет данных за указанный период"},
        {{"store", "export", "00:00:00:00:00:01", "meas", "--period", "2024-03-13 00:00:00", "2024-03-14 00:00:00", "-o",
          "x"},
         1, "в хранилище нет такого контроллера"},
        {{"store", "export", mac, "hours", "--period", "2024-03-13 00:00:00", "2024-03-14 00:00:00", "-o", "x"}, 2,
         "unknown kind"},
        {{"store", "export", mac, "meas", "--period", "2024-03-13 00", "2024-03-14 00", "-o", "x"}, 2, "dates as"},
        {{"store", "export", mac, "clb", "--period", "2024-03-13 00:00:00", "2024-03-14 00:00:00", "--csv", "-o", "x"},
         2, "no --csv for clb"},
        {{"store", "export", mac, "meas", "--period", "2023-01-01 00:00:00", "2023-01-02 00:00:00", "--csv", "-o", "x"},
         1, "Нет данных за указанный период"},
        {{"store", "zone", "00:00:00:00:00:01", "+03:00"}, 1, "в хранилище нет такого контроллера"},
        {{"store", "sweep"}, 2, "list, check, export, collections, zone, configs or config"},
    };
    for (const Refusal& r : refusals) {
        auto args = r.args;
        args.insert(args.end(), {"--store", store});
        RunResult got = Local(args);
        EXPECT_EQ(got.status, r.status) << got.err;
        EXPECT_NE(got.err.find(r.err), std::string::npos) << got.err;
        EXPECT_FALSE(fs::exists(dir / "x.mch"));
    }
    RunResult badKinds = Zul({"collect", "--store", store, "--kinds", "meas,weekly"});
    EXPECT_EQ(badKinds.status, 2);
}

TEST_F(ZulStore, KilledCollectionsResumeWithoutLossOrDoubles) {
    Start(8);
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(20, 900);
    for (int kill = 0; kill < 4; ++kill) {
        Process p(ZUL_BIN, Link({"collect", "--store", store, "--kinds", "meas,diag,hour"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        p.Signal(SIGKILL);
        p.Wait(10000);
    }
    RunResult last = Zul({"collect", "--store", store, "--kinds", "meas,diag,hour"});
    ASSERT_EQ(last.status, 0) << last.err;
    auto k = Kinds(last.out);
    EXPECT_EQ(k["meas"][1], std::to_string(8 * 480 + 1));
    EXPECT_EQ(k["hour"][1], std::to_string(8 * 24));
    uint32_t firstIndex = 0;
    const size_t diagnostics = sim->Diagnostics(&firstIndex).size();
    EXPECT_EQ(k["diag"][1], std::to_string(diagnostics));
    EXPECT_EQ(k["diag"][2], std::to_string(firstIndex));
    // Nothing missing and nothing twice: the whole window exported equals its direct read.
    RunResult d = Zul({"archive", "meas", "--period", "2024-03-07 12:00:00", "2024-03-15 12:00:00", "-o",
                       (dir / "direct").string()});
    ASSERT_EQ(d.status, 0) << d.err;
    RunResult e = Local({"store", "export", Mac(), "meas", "--period", "2024-03-07 12:00:00", "2024-03-15 12:00:00",
                         "-o", (dir / "stored").string(), "--store", store});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(WithoutBuiltMoment(ReadWholeFile((dir / "direct.mch").string())),
              WithoutBuiltMoment(ReadWholeFile((dir / "stored.mch").string())));
    RunResult check = Local({"store", "check", "--store", store});
    EXPECT_NE(check.out.find("\tmeas\nexpected: 3841\nreceived: 3841\ninvalid: 0\ngaps: 0\n"), std::string::npos)
        << check.out;
}

// A record damaged on the line with a date a year ahead (the last one read, or one in
// the middle): it never decides where the next collection starts, LAST stays the newest
// intact record, and an intact copy that comes later takes the damaged one's place.
TEST_F(ZulStore, ADamagedDateNeverDecidesWhereTheNextCollectionStarts) {
    struct Case {
        const char* what;
        int skip;           // command-8 replies before the damaged one
        const char* last;   // LAST after the first collection
    } cases[] = {
        {"the newest record", 60, "2024-03-15 11:57:00"},
        {"a record in the middle", 30, "2024-03-15 12:00:00"},
    };
    for (const Case& c : cases) {
        Start(2);
        sim::Faults f;
        f.damageDate = {1, c.skip, 8};
        sim->SetFaults(f);
        RunResult first = Zul({"collect", "--store", store, "--kinds", "meas", "--since", "2024-03-15 06:00:00"});
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(Kinds(first.out)["meas"][1], "121") << c.what;
        EXPECT_EQ(Kinds(first.out)["meas"][3], c.last) << c.what;
        sim->SetClock(sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, 3, 15, 15, 0, 0)));
        RunResult later = Zul({"collect", "--store", store, "--kinds", "meas"});
        ASSERT_EQ(later.status, 0) << later.err;
        // Three hours; the damaged newest record came again intact and took its place (61 if kept beside it).
        EXPECT_EQ(Kinds(later.out)["meas"][0], "60") << c.what;
        EXPECT_EQ(Kinds(later.out)["meas"][3], "2024-03-15 15:00:00") << c.what;
        TearDown();
    }
}

// A controller not reached for longer than its archives hold: the collection says
// which records were overwritten before anyone collected them, kind by kind.
TEST_F(ZulStore, RecordsOverwrittenBeforeTheCollectionAreNamed) {
    Start(2);
    RunResult first = Zul({"collect", "--store", store, "--kinds", "diag,meas,hour"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string lastDiag = Kinds(first.out)["diag"][3], lastHour = Kinds(first.out)["hour"][3];
    sim->SetClock(sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, 3, 16, 12, 0, 0)));
    uint32_t oldest = 0;
    sim->Diagnostics(&oldest);  // the day's events are written first
    sim->WithController([](sim::SimController& c) { c.archives().Overwrite(sim::SecondsFromFields(2024, 3, 16, 0, 0, 0)); });
    sim->Diagnostics(&oldest);
    RunResult later = Zul({"collect", "--store", store, "--kinds", "diag,meas,hour"});
    ASSERT_EQ(later.status, 0) << later.err;
    const std::string hourAfter = lastHour.substr(0, 11) + std::to_string(std::stoi(lastHour.substr(11, 2)) + 1) + ":00:00";
    EXPECT_EQ(later.err, "Записи с " + std::to_string(std::stoul(lastDiag) + 1) + " по " + std::to_string(oldest - 1) +
                             " затёрты в контроллере до сбора (diag)\n"
                             "Записи с 2024-03-15 12:03:00 по 2024-03-15 23:57:00 затёрты в контроллере до сбора (meas)\n"
                             "Записи с " + hourAfter + " по 2024-03-15 23:00:00 затёрты в контроллере до сбора (hour)\n");
    // The check lists each such hole as lost, apart from the gaps a collection could fill.
    RunResult check = Local({"store", "check", "--store", store});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("gaps: 0\nlost: 1\nLOST 15.03.2024 12:03:00 15.03.2024 23:57:00 239\n"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("LOST " + std::to_string(std::stoul(lastDiag) + 1) + " " + std::to_string(oldest - 1)),
              std::string::npos)
        << check.out;
}

// Records of one moment: a clock set back (behind the newest record held, or not)
// and the autumn hour (table 6: the last Sunday of October, 04:00 back to 03:00).
// Every record is kept, a clock behind what is held is told once, the store's export
// of the period equals the direct read (record order included), the collections are
// listed, and collecting again adds nothing.
TEST_F(ZulStore, RecordsOfOneMomentAreAllKeptInTheOrderOfWriting) {
    struct Case {
        const char* what;
        int month, day, hour, minute;             // the simulator's start (2024)
        std::vector<std::array<int, 2>> moves;    // the clock set to these times of the day, in turn
        const char* written;                      // then table 2 written by the program (hex), or nothing
        const char* from;                         // the period compared, up to the clock
        const char* to;
        const char* added;                        // NEW of the second collection
        const char* told;                         // its stderr
    } cases[] = {
        {"set back behind the newest held", 3, 15, 12, 0, {{10, 0}, {11, 0}}, nullptr, "2024-03-15 10:00:00",
         "2024-03-15 12:00:00", "21", "Часы контроллера переведены назад: 2024-03-15 12:00:00 -> 2024-03-15 11:00:00\n"},
        {"set back, still after the newest held", 3, 15, 12, 0, {{12, 30}, {12, 10}, {12, 40}}, nullptr,
         "2024-03-15 11:00:00",
         "2024-03-15 12:40:00", "20", ""},
        // Only the intervention archive tells that the clock went back over what is held.
        {"set back by a write of table 2", 3, 15, 12, 0, {{12, 30}}, "18030F0B00000680", "2024-03-15 11:00:00",
         "2024-03-15 12:30:00", "41", ""},
        {"the autumn hour", 10, 27, 3, 30, {{4, 30}}, nullptr, "2024-10-27 02:30:00", "2024-10-27 04:00:00", "20", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(2, 0, sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, c.month, c.day, c.hour, c.minute, 0)));
        const std::string since = Sprintf("2024-%02d-%02d %02d:00:00", c.month, c.day, c.hour - 2);
        RunResult first = Zul({"collect", "--store", store, "--kinds", "interv,meas", "--since", since});
        ASSERT_EQ(first.status, 0) << first.err;
        for (auto [h, m] : c.moves)
            sim->RunClockTo(sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, c.month, c.day, h, m, 0)));
        if (c.written) {
            RunResult w = Zul({"--ident", "3333", "--password", "333333", "write", "2", "0", c.written});
            ASSERT_EQ(w.status, 0) << w.err;
            sim->SetClock(sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, c.month, c.day, 12, 30, 0)));
        }
        RunResult second = Zul({"collect", "--store", store, "--kinds", "interv,meas"});
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.err, c.told);
        EXPECT_EQ(Kinds(second.out)["meas"][0], c.added);
        RunResult third = Zul({"collect", "--store", store, "--kinds", "interv,meas"});
        EXPECT_EQ(Kinds(third.out)["meas"][0], "0") << third.err;
        EXPECT_EQ(third.err, c.told) << "the autumn hour is no clock set back";
        RunResult d = Zul({"archive", "meas", "--period", c.from, c.to, "-o", (dir / "direct").string()});
        ASSERT_EQ(d.status, 0) << d.err;
        RunResult e = Local({"store", "export", Mac(), "meas", "--period", c.from, c.to, "-o",
                             (dir / "stored").string(), "--store", store});
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(WithoutBuiltMoment(ReadWholeFile((dir / "direct.mch").string())),
                  WithoutBuiltMoment(ReadWholeFile((dir / "stored.mch").string())));
        // Newest first, each with the controller's clock it read and what it added.
        RunResult listed = Local({"store", "collections", Mac(), "--store", store});
        ASSERT_EQ(Lines(listed.out).size(), 3u) << listed.out;
        const std::vector<std::string> newest = Cells(Lines(listed.out)[0]), middle = Cells(Lines(listed.out)[1]);
        EXPECT_EQ(newest.size(), 7u);
        EXPECT_EQ(newest[2], "-");
        EXPECT_EQ(newest[3], "tcp " + tcp);
        EXPECT_EQ(newest[5] + " " + newest[6], "0 ok");
        EXPECT_EQ(middle[5], std::to_string(std::stoi(Kinds(second.out)["interv"][0]) + std::stoi(c.added)));
        TearDown();
    }
}

TEST_F(ZulStore, ARecordWithABadCheckIsReplacedByAnIntactCopy) {
    Start(2, 0.05);
    RunResult first = Zul({"collect", "--store", store, "--kinds", "meas", "--since", "2024-03-15 06:00:00"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(Kinds(first.out)["meas"][1], "121");
    RunResult check = Local({"store", "check", "--store", store});
    EXPECT_EQ(check.status, 1);
    const auto bad = check.out.find("invalid: ");
    ASSERT_NE(bad, std::string::npos) << check.out;
    const int invalid = std::stoi(check.out.substr(bad + 9));
    ASSERT_GT(invalid, 0) << "the seed gives some damaged records among 121";

    // The controller now sends them intact: each later collection mends three of
    // them (its share of asking again), adding nothing.
    sim->WithController([](sim::SimController& c) { c.archives().corruptFraction = 0; });
    for (int left = invalid; left > 0; left -= 3) {
        RunResult again = Zul({"collect", "--store", store, "--kinds", "meas"});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(Kinds(again.out)["meas"][0], "0");
        EXPECT_EQ(Kinds(again.out)["meas"][1], "121");
        RunResult now = Local({"store", "check", "--store", store});
        EXPECT_NE(now.out.find("invalid: " + std::to_string(std::max(left - 3, 0)) + "\n"), std::string::npos)
            << now.out;
    }
    RunResult mended = Local({"store", "check", "--store", store});
    EXPECT_EQ(mended.status, 0) << mended.out;
    EXPECT_NE(mended.out.find("invalid: 0\ngaps: 0"), std::string::npos) << mended.out;
}

// A store this user may only read: an SQLite file without write permission, in a
// folder the user may write or not (run as nobody when the test runs as root, whom
// permissions do not bind), and a PostgreSQL role granted SELECT only. It is
// listed, checked and exported as its owner sees it; a collection into it is
// refused in words that name it.
TEST_F(ZulStore, AReadOnlyStoreIsListedCheckedAndExportedButNotCollectedInto) {
    Start(1);
    fs::create_directories(dir / "out");
    fs::permissions(dir / "out", fs::perms::all);
    struct Case {
        std::string owner, reader;
        fs::perms folder;  // SQLite: the file's folder after the collection
        std::string db;    // PostgreSQL: the database, read by the role "reader"
    };
    std::vector<Case> cases;
    for (fs::perms mode : {fs::perms::all, fs::perms(0555)}) {
        const fs::path f = dir / ("folder" + std::to_string(int(mode)));
        fs::create_directories(f);
        cases.push_back({(f / "s.sqlite").string(), (f / "s.sqlite").string(), mode, ""});
    }
    test::PgServer& pg = test::PgServer::Shared();
    if (pg.installed()) {
        ASSERT_TRUE(pg.running()) << pg.why();
        const std::string db = pg.CreateDatabase(), uri = pg.Uri(db);
        cases.push_back({uri, "postgresql://reader" + uri.substr(uri.find('@')), {}, db});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        ASSERT_EQ(Zul({"collect", "--store", c.owner, "--kinds", "meas,diag"}).status, 0);
        if (c.db.empty()) {
            fs::permissions(c.owner, fs::perms(0444));
            fs::permissions(fs::path(c.owner).parent_path(), c.folder);
        } else {
            pg.Query(c.db, "CREATE ROLE reader LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader");
        }
        RunResult owned = Local({"store", "list", "--store", c.owner});
        ASSERT_EQ(owned.status, 0) << owned.err;
        const std::string file = (dir / "out" / (std::to_string(&c - cases.data()) + ".mch")).string();
        const std::vector<std::string> runs[] = {
            {"store", "list", "--store", c.reader},
            {"store", "check", "--store", c.reader},
            {"store", "export", owned.out.substr(0, 17), "meas", "--period", "2024-03-15 00:00:00",
             "2024-03-15 12:00:00", "-o", file, "--store", c.reader},
            Link({"collect", "--store", c.reader}),
        };
        for (const std::vector<std::string>& args : runs) {
            RunResult r = RunProgram(ZUL_BIN, args, 60000, true);
            const bool collect = args[0] != "store";
            EXPECT_EQ(r.status, collect ? 1 : 0) << args[1] << ": " << r.err;
            if (args[1] == "list") EXPECT_EQ(r.out, owned.out);
            if (collect)
                EXPECT_NE(r.err.find(std::string("Ошибка открытия хранилища архивов ") +
                                     (c.db.empty() ? "Файл " : "База данных ") + c.reader +
                                     ": хранилище доступно только для чтения"),
                          std::string::npos)
                    << r.err;
        }
        EXPECT_GT(fs::file_size(file), 905u);
        if (!c.db.empty()) continue;
        // Nothing left beside the file that the owner's next collection could not write.
        EXPECT_FALSE(fs::exists(c.owner + "-shm"));
        fs::permissions(fs::path(c.owner).parent_path(), fs::perms::all);
    }
}

// Connection strings that libpq refuses in two lines, or by echoing them: one line
// each, the password masked.
TEST_F(ZulStore, StoreMessagesAreOneLineAndShowNoPassword) {
    Start(1);
    for (const char* location : {
             "postgresql://zul:s3cretpw@127.0.0.1:1/zul",
             "postgresql://zul:s3cretpw@[::1/zul",
             "postgresql://zul@127.0.0.1:1/zul?password=s3cretpw",
             "host=127.0.0.1 port=1 user=zul password='s3cretpw x'",
         }) {
        SCOPED_TRACE(location);
        RunResult r = Local({"store", "list", "--store", location});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.find("s3cretpw"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("Ошибка открытия хранилища архивов База данных ", 0), 0u) << r.err;
    }
}

// The configuration's history: the first collection keeps a snapshot, one with nothing
// new reads none, a field written through the controller (which logs an intervention)
// makes the next collection keep one that the compare shows as that one change.
TEST_F(ZulStore, AChangedFieldIsKeptAsANewSnapshotThatCompareShows) {
    Start(1);
    RunResult first = Zul({"collect", "--store", store});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("\nconfig\t-\t\n"), std::string::npos) << first.out;
    RunResult same = Zul({"collect", "--store", store});
    EXPECT_EQ(same.out.find("config"), std::string::npos) << same.out;
    const std::string mac = Mac();
    const std::string before = Lines(Local({"store", "configs", mac, "--store", store}).out).at(0);

    sim->SetClock(sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, 3, 15, 12, 30, 0)));
    // Written twice: two intervention records (an archive of one tells its first and
    // newest index alike, as an empty one does).
    for (const char* value : {"05", "07"})
        ASSERT_EQ(Zul({"--ident", "3333", "--password", "333333", "write", "28", "0", value}).status, 0);
    RunResult changed = Zul({"collect", "--store", store});
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(changed.out.find("\nconfig\t1\t28.0\n"), std::string::npos) << changed.out;
    const auto configs = Lines(Local({"store", "configs", mac, "--store", store}).out);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0], "2024-03-15 12:30:00\t1\t28.0");
    EXPECT_EQ(configs[1], before);

    const std::string then = "store:" + mac + "@" + before.substr(0, 19);
    RunResult cmp = Local({"config", "compare", then, "store:" + mac, "--store", store});
    EXPECT_EQ(cmp.status, 1) << cmp.err;
    ASSERT_EQ(Lines(cmp.out).size(), 1u) << cmp.out;
    EXPECT_EQ(cmp.out.rfind("28\t0\tПериод рассылки параметров газа в ВРГ\t", 0), 0u) << cmp.out;
    EXPECT_NE(cmp.out.find("\t7ч\t"), std::string::npos) << cmp.out;
    // The controller now against the older snapshot: the same one line; the file of
    // that snapshot is that snapshot.
    RunResult live = Zul({"config", "compare", then, "controller", "--store", store});
    EXPECT_EQ(live.status, 1) << live.err;
    EXPECT_EQ(live.out, cmp.out);
    const std::string file = (dir / "then.cnf").string();
    ASSERT_EQ(Local({"store", "config", mac, "--at", before.substr(0, 19), "-o", file, "--store", store}).status, 0);
    EXPECT_EQ(Local({"config", "compare", file, then, "--store", store}).status, 0);
    EXPECT_EQ(Local({"config", "compare", then, "store:00:00:00:00:00:01", "--store", store}).status, 2);
}

}  // namespace
}  // namespace zul::test
