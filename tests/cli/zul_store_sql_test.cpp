// The store as SQL sees it: two simulated controllers collected by `zul collect`
// into a real SQLite file and a real PostgreSQL database, the README's queries run
// as they stand by sqlite3 and psql, and their answers checked against what the
// simulator's own generator wrote; the true instant after `zul store zone`; the CSV
// export read back by Python's csv module; and a store of the previous version
// listing and exporting as before and gaining its views.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/Process.h"
#include "cli/StoppedSim.h"
#include "core/support/PgServer.h"

namespace zul::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The README's SQL blocks by their first line ("-- Daily mean of ...").
std::map<std::string, std::string> ReadmeQueries() {
    std::map<std::string, std::string> out;
    std::istringstream in(ReadText(fs::path(SOURCE_DIR) / "README.md"));
    std::string line, title, body;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```sql") {
            inside = true;
            title.clear();
            body.clear();
        } else if (inside && line == "```") {
            inside = false;
            out[title] = body;
        } else if (inside) {
            if (title.empty() && line.rfind("-- ", 0) == 0) title = line.substr(3);
            else body += line + "\n";
        }
    }
    return out;
}

std::vector<std::vector<std::string>> Rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(out)) {
        std::vector<std::string> cells;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cells.push_back(line.substr(from, tab - from));
        cells.push_back(line.substr(from));
        rows.push_back(cells);
    }
    return rows;
}

// What the simulator wrote, read from its generator with the controller's record
// layout (status byte 7, values at 12 + 4i whose two low bits are the zone flags).
struct Written {
    std::map<std::string, std::pair<double, int>> hsByDay;  // day -> sum, count (status clear)
    std::map<std::string, int> noLinkByDay;                 // day -> records without link
    int beyondLimits = 0;                                   // values beyond a limit on 14 March
};

std::string DayText(sim::SimSeconds t) {
    const auto p = sim::PackedFromSeconds(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2000 + p[0], p[1], p[2]);
    return buf;
}

Written WhatWasWritten(sim::Qrtsim& s, sim::SimSeconds until) {
    Written w;
    const int params = s.Field(14, 14).at(0);
    const sim::SimSeconds dayFrom = sim::SecondsFromFields(2024, 3, 14, 0, 0, 0),
                          dayTo = sim::SecondsFromFields(2024, 3, 15, 0, 0, 0);
    s.WithController([&](sim::SimController& c) {
        const sim::Zones z = c.CurrentZones();
        for (sim::SimSeconds t = c.archives().FirstSlot(); t <= until; t += sim::kSlot) {
            uint8_t r[sim::kChromRecord];
            c.archives().Measurement(t, z, r);
            const std::string day = DayText(t);
            if (r[7] & 0x20) ++w.noLinkByDay[day];
            for (int p = 0; p < params; ++p) {
                uint32_t bits;
                std::memcpy(&bits, r + 12 + 4 * p, 4);
                if ((bits & 3) && t >= dayFrom && t < dayTo) ++w.beyondLimits;
                bits &= ~3u;
                float v;
                std::memcpy(&v, &bits, 4);
                if (p == 11 && !(r[7] & 0x22) && std::isfinite(v)) {
                    w.hsByDay[day].first += double(v);
                    ++w.hsByDay[day].second;
                }
            }
        }
    });
    return w;
}

class ZulStoreSql : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zul-store-sql-" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("ZUL_HOME", dir.c_str(), 1);
        for (uint32_t seed : {1u, 2u}) {
            sim::SimSettings s = StoppedAt(12, 0, 0);
            s.spanDays = 3;
            s.seed = seed;
            sims.push_back(std::make_unique<sim::Qrtsim>(s));
            ASSERT_TRUE(sims.back()->StartTcp());
        }
    }
    void TearDown() override { fs::remove_all(dir); }
    RunResult Zul(std::vector<std::string> args) { return RunProgram(ZUL_BIN, args, 90000); }
    void CollectBoth(const std::string& store) {
        for (auto& s : sims) {
            RunResult r = Zul({"--tcp", TcpAddress(*s), "--send-pause-ms", "0", "collect", "--store", store});
            ASSERT_EQ(r.status, 0) << r.err;
            macs.push_back(Rows(r.out).at(0).at(1));
        }
    }
    // An SQL client of the engine: rows a line, columns TAB-separated.
    std::string Sql(const std::string& store, const std::string& db, const std::string& query) {
        if (db.empty()) return RunProgram("/usr/bin/sqlite3", {"-separator", "\t", store, query}).out;
        return PgServer::Shared().Query(db, query);
    }
    std::vector<std::unique_ptr<sim::Qrtsim>> sims;
    std::vector<std::string> macs;
    fs::path dir;
};

TEST_F(ZulStoreSql, TheReadmeQueriesAnswerWhatTheControllersWroteOnBothEngines) {
    const auto queries = ReadmeQueries();
    ASSERT_EQ(queries.size(), 4u);
    const sim::SimSeconds clock = sim::SecondsFromFields(2024, 3, 15, 12, 0, 0);
    std::vector<Written> written;
    for (auto& s : sims) written.push_back(WhatWasWritten(*s, clock));
    ASSERT_GT(written[0].beyondLimits + written[1].beyondLimits, 0) << "the generator crossed no limit that day";

    struct Engine {
        const char* name;
        bool postgres;
    } engines[] = {{"sqlite", false}, {"postgresql", true}};
    for (const Engine& e : engines) {
        SCOPED_TRACE(e.name);
        std::string store = (dir / "s.sqlite").string(), db;
        if (e.postgres) {
            PgServer& pg = PgServer::Shared();
            if (!pg.installed()) continue;
            ASSERT_TRUE(pg.running()) << pg.why();
            db = pg.CreateDatabase();
            store = pg.Uri(db);
        }
        macs.clear();
        CollectBoth(store);

        // Daily mean of Hs per controller: every day of the three, to the float's precision.
        auto means = Rows(Sql(store, db, queries.at("Daily mean of the higher heating value (Hs) per controller, March 2024")));
        size_t days = 0;
        for (size_t c = 0; c < 2; ++c) days += written[c].hsByDay.size();
        ASSERT_EQ(means.size(), days);
        for (const auto& row : means) {
            ASSERT_EQ(row.size(), 3u);
            const size_t c = row[0] == macs[0] ? 0 : 1;
            const auto& [sum, n] = written[c].hsByDay.at(row[1]);
            EXPECT_NEAR(std::stod(row[2]), sum / n, 1e-9 * std::fabs(sum / n)) << row[0] << " " << row[1];
        }
        // The day's warnings and alarms across both controllers.
        const auto alarms = Rows(Sql(store, db, queries.at("Every warning and alarm of a day, across the fleet")));
        EXPECT_EQ(int(alarms.size()), written[0].beyondLimits + written[1].beyondLimits);
        // Minutes without link, per controller and day.
        std::map<std::pair<std::string, std::string>, int> minutes;
        for (const auto& row : Rows(Sql(store, db, queries.at("Minutes without link to the chromatograph, per controller and day"))))
            minutes[{row.at(0), row.at(1)}] = std::stoi(row.at(2));
        std::map<std::pair<std::string, std::string>, int> expected;
        for (size_t c = 0; c < 2; ++c)
            for (const auto& [day, n] : written[c].noLinkByDay) expected[{macs[c], day}] = 3 * n;
        EXPECT_EQ(minutes, expected);
        // One last collection of each, the newest `zul store collections` lists.
        const auto last = Rows(Sql(store, db, queries.at("The last good collection of each controller")));
        ASSERT_EQ(last.size(), 2u);
        for (const auto& row : last) {
            const auto listed = Rows(Zul({"store", "collections", row.at(0), "--store", store}).out);
            ASSERT_FALSE(listed.empty());
            EXPECT_EQ(row.at(1), listed[0][0]);
        }

        // The true instant: winter time in March, the zone set to +03:00.
        ASSERT_EQ(Zul({"store", "zone", macs[0], "+03:00", "--store", store}).status, 0);
        EXPECT_EQ(Zul({"store", "zone", macs[0], "3h", "--store", store}).status, 2);
        EXPECT_EQ(Sql(store, db, "SELECT zone FROM zul_controller WHERE mac = '" + macs[0] + "'"), "+03:00\n");
        const std::string at = e.postgres ? "to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')" : "at";
        EXPECT_EQ(Sql(store, db, "SELECT " + at + ", moment, winter FROM zul_value WHERE mac = '" + macs[0] +
                                     "' AND kind = 'meas' AND moment = '2024-03-15 12:00:00' AND param = 0"),
                  "2024-03-15 09:00:00\t2024-03-15 12:00:00\t1\n");

        // The CSV export: the view's rows of the day, a heading first, as Python's csv reads them.
        const fs::path csv = dir / "meas.csv";
        RunResult x = Zul({"store", "export", macs[1], "meas", "--period", "2024-03-14 00:00:00", "2024-03-14 23:59:59",
                           "--csv", "-o", csv.string(), "--store", store});
        ASSERT_EQ(x.status, 0) << x.err;
        RunResult py = RunProgram("/usr/bin/python3",
                                  {"-c",
                                   "import csv,sys; r=list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')));"
                                   "print(','.join(r[0])); print(len(r)-1); print(r[1][r[0].index('short')])",
                                   csv.string()});
        const int params = sims[1]->Field(14, 14).at(0);
        EXPECT_EQ(py.out, "mac,kind,at,moment,winter,param,name,short,unit,value,warn,alarm,status,intact\n" +
                              std::to_string(480 * params) + "\nC6+\n")
            << py.err;
        fs::remove(dir / "s.sqlite");
    }
}

// A store of the previous version (the same tables without the decoded columns and
// views): listed and exported as it stands, then upgraded by the first open for
// writing, after which it lists and exports the same and has its views.
TEST_F(ZulStoreSql, AStoreOfThePreviousVersionListsAndExportsAsBeforeAndGainsItsViews) {
    const std::string store = (dir / "old.sqlite").string();
    CollectBoth(store);
    auto exportDay = [&](const std::string& name) {
        RunResult r = Zul({"store", "export", macs[0], "meas", "--period", "2024-03-14 00:00:00", "2024-03-14 23:59:59",
                           "-o", (dir / name).string(), "--store", store});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string bytes = ReadText(dir / (name + ".mch"));
        if (bytes.size() > 879) bytes.replace(873, 6, 6, '\0');  // the moment it was built
        return bytes;
    };
    const std::string list = Zul({"store", "list", "--store", store}).out;
    const std::string file = exportDay("now");
    std::string downgrade = "DROP VIEW zul_controller; DROP VIEW zul_parameter; DROP VIEW zul_value;"
                            "DROP VIEW zul_diagnostic; DROP VIEW zul_intervention; DROP VIEW zul_collection;"
                            "DROP TABLE parameter; DROP TABLE param_no; DROP TABLE config; ALTER TABLE controller DROP COLUMN zone;";
    for (const char* c : {"winter", "status", "warn", "alarm", "nval", "pset", "code", "tbl", "fld", "t1", "t2", "t3",
                          "t4", "t5"})
        downgrade += std::string("ALTER TABLE record DROP COLUMN ") + c + ";";
    for (int i = 0; i < 20; ++i) downgrade += "ALTER TABLE record DROP COLUMN v" + std::to_string(i) + ";";
    downgrade += "UPDATE store_meta SET value = '2';";
    ASSERT_EQ(RunProgram("/usr/bin/sqlite3", {store, downgrade}).status, 0);

    EXPECT_EQ(Zul({"store", "list", "--store", store}).out, list);
    EXPECT_EQ(exportDay("old"), file);
    EXPECT_EQ(Sql(store, "", "SELECT value FROM store_meta"), "2\n") << "read only, it stays as it is";
    ASSERT_EQ(Zul({"store", "zone", macs[0], "+00:00", "--store", store}).status, 0);
    EXPECT_EQ(Sql(store, "", "SELECT value FROM store_meta"), "3\n");
    EXPECT_EQ(Zul({"store", "list", "--store", store}).out, list);
    EXPECT_EQ(exportDay("upgraded"), file);
    EXPECT_EQ(Sql(store, "", "SELECT count(*) FROM zul_value WHERE kind = 'meas' AND moment LIKE '2024-03-14%' AND mac = '" +
                                 macs[0] + "' AND param = 0"),
              "480\n");
    EXPECT_EQ(Sql(store, "", "SELECT count(*) > 0, count(*) = count(event) FROM zul_diagnostic WHERE intact = 1"),
              "1\t1\n");
}

}  // namespace
}  // namespace zul::test
