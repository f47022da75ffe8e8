// The store as an SQL data source: N controllers with 30 days of 3-minute
// measurements each (the simulator's generator, put through the store's own
// interface as a collection puts them), then the month query of the README (daily
// mean of one parameter) for one controller and across all, on SQLite and, where a
// PostgreSQL server can be started here, on PostgreSQL; and the store's size
// beside the raw bytes of its records.
//   build/bench/store_sql_bench [CONTROLLERS]   (default 200)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BenchLink.h"
#include "core/support/PgServer.h"
#include "measurements/Completeness.h"
#include "sim/SimController.h"
#include "store/ArchiveStore.h"

using namespace zul;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Gives the time from a to b in seconds, as a double, so that the results print with fractions of
// a second.
double Seconds(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Sets how many days of archive each simulated controller gets, through spanDays in Fill.
constexpr int kDays = 30;
// The %s takes either "mac = '…' AND" for one controller or an empty string for all of them. The
// range runs from 2024-02-14 up to but not including 2024-03-15. Since 2024 is a leap year, that
// is 16 February days (14 to 29) plus 14 March days, 30 in all. So GROUP BY day yields at most 30
// rows, ending just before Fill's last moment of 2024-03-15 12:00.
const char* const kMonth =
    "SELECT date(moment) AS day, avg(value) FROM zul_value WHERE %s kind = 'meas' AND param = 11"
    " AND status & 34 = 0 AND value IS NOT NULL AND moment >= '2024-02-14' AND moment < '2024-03-15'"
    " GROUP BY day";

// Fills the store; false with the store's reason on a failure.
bool Fill(ArchiveStore& store, int controllers, uint64_t& raw, double& seconds) {
    // The time covers generating the records as well as storing them.
    const auto t0 = Steady::now();
    // Counts only the records the store reports as added, so records it refuses as already held do
    // not inflate the raw size.
    raw = 0;
    for (int c = 0; c < controllers; ++c) {
        sim::SimSettings s = bench::StoppedSim();
        // Each controller gets its own seed, starting at 1.
        s.seed = uint32_t(c + 1);
        s.spanDays = kDays;
        sim::SimController sim(s);
        StoreController sc;
        // Takes the controller's key from field 0 of table 40 in the simulator's table image,
        // formatted by MacText.
        const uint8_t* mac = sim.image().Field(40, 0);
        sc.mac = MacText(mac);
        sc.name = "bench " + std::to_string(c);
        // Keeps the whole table image, TableImage::Size() bytes, as a collection would.
        sc.image.assign(sim.image().Bytes(), sim.image().Bytes() + TableImage::Size());
        // Sets last seen to the same fixed moment that ends the filled range. The moment goes from
        // simulator seconds to the packed form and then to the store's seconds.
        sc.seen = SecondsOfPacked(sim::PackedFromSeconds(sim::SecondsFromFields(2024, 3, 15, 12, 0, 0)).data());
        if (!store.PutController(sc)) return false;
        // Takes the zones once; every generated record of this controller uses them.
        const sim::Zones z = sim.CurrentZones();
        std::vector<StoreRecord> reply;
        // One StoreOrder per controller, handed to each of its PutRecords calls.
        StoreOrder order;
        const sim::SimSeconds end = sim::SecondsFromFields(2024, 3, 15, 12, 0, 0);
        // Walks every slot from the archive's first up to end, end included.
        for (sim::SimSeconds t = sim.archives().FirstSlot(); t <= end; t += sim::kSlot) {
            StoreRecord r;
            r.bytes.resize(sim::kChromRecord);
            sim.archives().Measurement(t, z, r.bytes.data());
            // Both the key and the moment come from the packed date and time at the start of the
            // record.
            r.key = r.moment = SecondsOfPacked(r.bytes.data());
            // Links each record to the previous key in the same batch. The first record of a batch
            // has no predecessor in that reply, so it gets INT64_MIN.
            r.after = reply.empty() ? INT64_MIN : reply.back().key;
            reply.push_back(std::move(r));
            // Sends batches of 60 records, like one reply. The last batch is flushed when the next
            // slot would pass end; for 130 slots the batches are 60, 60 and 10.
            if (reply.size() == 60 || t + sim::kSlot > end) {  // a reply's worth
                int added = 0;
                // On failure, main prints the store's errorText.
                if (!store.PutRecords(sc.mac, kArchMch, reply.data(), reply.size(), added, &order)) return false;
                raw += uint64_t(added) * sim::kChromRecord;
                reply.clear();
            }
        }
    }
    seconds = Seconds(t0, Steady::now());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument gives atoi's 0.
    const int controllers = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path dir = bench::BenchFolder("store-sql-bench");
    const std::string path = (dir / "store.sqlite").string();
    std::string why;
    int failures = 0;

    // SQLite.
    {
        auto store = OpenArchiveStore(path, why);
        uint64_t raw = 0;
        double fill = 0;
        if (!store || !Fill(*store, controllers, raw, fill)) {
            std::fprintf(stderr, "sqlite: %s\n", store ? store->errorText().c_str() : why.c_str());
            return 1;
        }
        std::vector<StoreController> all;
        store->Controllers(all);
        // Closes the store before its file is measured and opened read-only, so the size is read
        // after the store's own connection has ended.
        store.reset();
        std::printf("sqlite: %d controllers, %.0f records filled in %.1f s\n", controllers,
                    double(raw) / sim::kChromRecord, fill);
        std::printf("sqlite: store size %.1f MB for %.1f MB of raw records (%.2f x; at most 4)\n",
                    double(fs::file_size(path)) / 1048576.0, double(raw) / 1048576.0,
                    double(fs::file_size(path)) / double(raw));
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        for (bool one : {true, false}) {
            char where[64];
            // Builds the filter for one controller from the first one the store lists; for all
            // controllers it is an empty string.
            std::snprintf(where, sizeof where, one ? "mac = '%s' AND" : "%s", one ? all[0].mac.c_str() : "");
            char sql[512];
            std::snprintf(sql, sizeof sql, kMonth, where);
            double best = 1e9;
            int rows = 0;
            // Keeps the quickest of three rounds.
            for (int round = 0; round < 3; ++round) {
                const auto t0 = Steady::now();
                sqlite3_stmt* s = nullptr;
                rows = 0;
                if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
                    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
                    ++failures;
                    break;
                }
                while (sqlite3_step(s) == SQLITE_ROW) ++rows;
                sqlite3_finalize(s);
                best = std::min(best, Seconds(t0, Steady::now()));
            }
            std::printf("sqlite: month query, %s: %d days in %.3f s (%s)\n", one ? "one controller" : "all controllers",
                        rows, best, one ? "under 0.05" : "under 2");
        }
        sqlite3_close(db);
    }

    // PostgreSQL: the same through psql's timing of the server's work.
    test::PgServer& pg = test::PgServer::Shared();
    if (!pg.running()) {
        std::printf("postgresql: not measured (%s)\n", pg.why().c_str());
    } else {
        // Fills a freshly created database, so that nothing from earlier runs is counted.
        const std::string db = pg.CreateDatabase();
        auto store = OpenArchiveStore(pg.Uri(db), why);
        uint64_t raw = 0;
        double fill = 0;
        if (!store || !Fill(*store, controllers, raw, fill)) {
            std::fprintf(stderr, "postgresql: %s\n", store ? store->errorText().c_str() : why.c_str());
            return 1;
        }
        std::vector<StoreController> all;
        store->Controllers(all);
        store.reset();
        // Vacuums and gathers statistics before the size is read and before the queries are
        // planned.
        pg.Query(db, "VACUUM ANALYZE");
        std::string size = pg.Query(db, "SELECT pg_size_pretty(pg_database_size(current_database()))");
        while (!size.empty() && size.back() == '\n') size.pop_back();
        std::printf("postgresql: %d controllers filled in %.1f s; database size %s for %.1f MB of raw records\n",
                    controllers, fill, size.c_str(), double(raw) / 1048576.0);
        for (bool one : {true, false}) {
            char where[64];
            std::snprintf(where, sizeof where, one ? "mac = '%s' AND" : "%s", one ? all[0].mac.c_str() : "");
            char sql[512];
            std::snprintf(sql, sizeof sql, kMonth, where);
            double best = 1e9;
            for (int round = 0; round < 3; ++round) {
                // EXPLAIN ANALYZE runs the query on the server. The server's "Execution Time" in
                // milliseconds is read after the 16-character label and converted to seconds. If
                // the label is missing, best stays at 1e9.
                const std::string out = pg.Query(db, std::string("EXPLAIN (ANALYZE, TIMING OFF) ") + sql);
                const size_t at = out.find("Execution Time: ");
                if (at != std::string::npos) best = std::min(best, std::atof(out.c_str() + at + 16) / 1000.0);
            }
            std::printf("postgresql: month query, %s: %.3f s (%s)\n", one ? "one controller" : "all controllers", best,
                        one ? "under 0.05" : "under 2");
        }
    }
    fs::remove_all(dir);
    // Only SQLite prepare failures count here. PostgreSQL query failures show only as an unchanged
    // best.
    return failures ? 1 : 0;
}
