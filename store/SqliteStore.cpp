/*
 * Keeps the archive store in one SQLite file behind the ArchiveStore interface, and the factory at
 * the end hands it out. Open either sets up a file for collections, making the schema or bringing
 * an older one up to version 3 in one transaction, or opens it only for reading. All later work
 * goes through statements that Prepared builds once per SQL text and keeps, each bound, stepped
 * and reset by Done, Finished or Failed. Those helpers leave the last SQLite message in error_,
 * and Rollback keeps that message across the ROLLBACK. Controllers are found by MAC, and
 * ControllerId caches each row id so that later calls need not look it up again.
 */
#include "store/SqliteStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>

#include "tables/Stringi.h"

namespace zul {

namespace {

// Raised by one whenever the tables change; a file of a newer schema is refused,
// an older one is brought up to this one in place, in the transaction of its open.
constexpr int kSchemaVersion = 3;
// The byte count that Repage compares the file's own page size against.
constexpr int kPageSize = 4096;
#define kPageSizeText "4096"

// Holds one row per named setting; 'schema_version' is what Open and OpenToRead read to choose
// between making, upgrading or refusing a file.
const char* const kMeta = "CREATE TABLE IF NOT EXISTS store_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);";

// Version 2: records of one moment told apart by pass, the order of writing in seq;
// the collections.
const char* const kRecordTable =
    "CREATE TABLE %s("
    " controller INTEGER NOT NULL REFERENCES controller(id), kind TEXT NOT NULL, instrument INTEGER NOT NULL,"
    " key INTEGER NOT NULL, pass INTEGER NOT NULL, seq INTEGER NOT NULL, moment INTEGER NOT NULL,"
    " intact INTEGER NOT NULL, bytes BLOB NOT NULL,"
    // Damaged copies received while the record is held with a failed check.
    " copies INTEGER NOT NULL DEFAULT 1,"
    " PRIMARY KEY(controller, kind, instrument, key, pass)) WITHOUT ROWID;";
// Parts of the version 2 schema other than the record and controller tables, run by one Exec
// because sqlite3_exec runs every statement in the string. lost keeps one row per first key and
// widens its last when PutLost is called again.
const char* const kSchemaRest =
    "CREATE INDEX record_seq ON record(controller, kind, instrument, seq);"
    "CREATE TABLE collection(id INTEGER PRIMARY KEY, started INTEGER NOT NULL, mac TEXT NOT NULL,"
    " subscriber TEXT NOT NULL, link TEXT NOT NULL, clock TEXT NOT NULL, added INTEGER NOT NULL,"
    " ok INTEGER NOT NULL, message TEXT NOT NULL);"
    "CREATE TABLE lost(controller INTEGER NOT NULL REFERENCES controller(id), kind TEXT NOT NULL,"
    " instrument INTEGER NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL,"
    " PRIMARY KEY(controller, kind, instrument, first));";
// Each controller is identified by its unique MAC; its integer id is what the other tables refer
// to.
const char* const kControllerTable =
    "CREATE TABLE controller("
    " id INTEGER PRIMARY KEY, mac TEXT NOT NULL UNIQUE, type INTEGER NOT NULL, hardware INTEGER NOT NULL,"
    " software INTEGER NOT NULL, address INTEGER NOT NULL, name TEXT NOT NULL, image BLOB NOT NULL);";
// Version 1 kept one record per key: each becomes pass 0 of the first run.
const char* const kFromVersion1 =
    "INSERT INTO record_v2(controller, kind, instrument, key, pass, seq, moment, intact, bytes, copies)"
    " SELECT controller, kind, instrument, key, 0, key, moment, intact, bytes, copies FROM record;"
    "DROP TABLE record;"
    "ALTER TABLE record_v2 RENAME TO record;";

// The record table's text filled in with a name: "record" for a new file, "record_v2" when a
// version 1 table is being copied over.
std::string RecordTable(const char* name) { return Sprintf(kRecordTable, name); }

// Version 3: each record's decoded columns (store/StoreDecoded.h), the parameters
// as seen, the controllers' zones and the public views of SQL users.
std::string ToVersion3() {
    // Built as one script run in the open's transaction; its last statement sets schema_version to
    // 3, so a failure anywhere rolls the whole upgrade back.
    std::string s;
    // One added column per decoded column; kDecodedColumnNames and kDecodedColumnCount must list
    // them in the same order as DecodedCells, because BindDecoded binds by position.
    for (int i = 0; i < kDecodedColumnCount; ++i) {
        // The values as their float's bits: 4 bytes where a REAL takes 8 (the views
        // give the REAL back).
        const char* type = i >= 9 && i < 14 ? "TEXT" : "INTEGER";
        // Added with ALTER TABLE, so rows already held get NULL here until they are decoded.
        s += Sprintf("ALTER TABLE record ADD COLUMN %s %s;", kDecodedColumnNames[i], type);
    }
    // param_no is filled below with the 20 numbers 0 to 19 by a recursive CTE; the views join it
    // to turn one record's value columns into one row per parameter.
    s += "ALTER TABLE controller ADD COLUMN zone INTEGER NOT NULL DEFAULT 0;"
         "CREATE TABLE parameter(controller INTEGER NOT NULL REFERENCES controller(id), instrument INTEGER NOT NULL,"
         " since INTEGER NOT NULL, param INTEGER NOT NULL, name TEXT NOT NULL, short TEXT NOT NULL, unit TEXT NOT NULL,"
         " decimals INTEGER NOT NULL, PRIMARY KEY(controller, instrument, since, param));"
         "CREATE TABLE param_no(n INTEGER PRIMARY KEY);"
         "CREATE TABLE config(controller INTEGER NOT NULL REFERENCES controller(id), moment INTEGER NOT NULL,"
         " changed INTEGER NOT NULL, fields TEXT NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY(controller, moment));"
         "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 19)"
         " INSERT INTO param_no SELECT n FROM k;";
    // Moments are seconds from 30.12.1899; 2209161600 of them lie before 1.1.1970.
    ViewDialect d;
    // Turns a moment column into a date and time string.
    d.time = {"datetime(", " - 2209161600, 'unixepoch')"};
    // The local time of a record: the controller's zone is taken off, and a record with winter 0
    // has a further 3600 seconds taken off, while one with winter 1 has none.
    d.at = "datetime(r.moment - 2209161600 - c.zone - 3600 * (1 - r.winter), 'unixepoch')";
    // The zone in seconds as text, e.g. -10800 gives "-03:00" and 19800 gives "+05:30".
    d.zone = "(CASE WHEN zone < 0 THEN '-' ELSE '+' END) || printf('%02d:%02d', abs(zone) / 3600, abs(zone) % 3600 / 60)";
    // A float from its bits, exactly: sign, the mantissa with its leading one, and the
    // power of two (whole values up to 2^62, fractions down to 2^-62; what lies below
    // is 0 here, no gas parameter comes near either end).
    std::string bits = "CASE n.n";
    // Picks column v<n> of the record for the param_no row n, so that every value column can be
    // read through one expression.
    for (int i = 0; i < kStoreValueColumns; ++i) bits += Sprintf(" WHEN %d THEN r.v%d", i, i);
    bits += " END";
    // The 8 exponent bits of the stored float.
    const std::string e = "((b >> 23) & 255)";
    // Worked case 1.0f, bits 0x3F800000: e is 127, which is below 150, so the mantissa 0|8388608
    // is divided by 1<<23 and gives 1.0. Exponents above 212 give NULL and those below 88 give
    // 0.0, which keeps every shift within 62.
    d.value = "(SELECT CASE WHEN b IS NULL OR " + e + " > 212 THEN NULL WHEN " + e + " < 88 THEN 0.0 ELSE"
              " (CASE WHEN b & 2147483648 THEN -1.0 ELSE 1.0 END) * ((b & 8388607) | 8388608) *"
              " (CASE WHEN " + e + " >= 150 THEN 1 << (" + e + " - 150) ELSE 1.0 / (1 << (150 - " + e +
              ")) END) END FROM (SELECT " + bits + " AS b))";
    // The dialect parts that differ from one database to another and that PublicViews puts into
    // the view text.
    d.isTrue = " = 1";
    // An empty clock text is shown as NULL in the views.
    d.clock = "nullif(clock, '')";
    // The version is raised in the same script, so a store that reads 3 has its views.
    s += PublicViews(d) +
         "UPDATE store_meta SET value='3' WHERE name='schema_version';";
    // The script is run as a whole by Exec in Open's transaction.
    return s;
}

// A prepared statement, reset after each use.
class Statement {
public:
    // Owns one sqlite3_stmt. It cannot be copied, so only one object ever finalizes it.
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Finalizing a null statement, as when Prepare failed or was never called, does nothing.
    ~Statement() { sqlite3_finalize(s_); }
    // On failure s_ stays null; Done treats a null statement as SQLITE_ERROR.
    bool Prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
    sqlite3_stmt* get() const { return s_; }
    void Int(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the step.
    void Text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT); }
    // SQLITE_STATIC binds the vector's bytes without copying them: the vector must stay alive and
    // unchanged until the statement is stepped and reset.
    void Blob(int i, const std::vector<uint8_t>& v) {
        sqlite3_bind_blob(s_, i, v.data(), int(v.size()), SQLITE_STATIC);
    }
    int Step() { return sqlite3_step(s_); }
    // Bindings are cleared as well, so each use has to bind every parameter again; any left
    // unbound read as NULL.
    void Reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    // Gives 0 for a NULL column, which Summary and NewestRun rely on when a table is empty.
    int64_t Col(int i) const { return sqlite3_column_int64(s_, i); }
    std::string ColText(int i) const {
        const unsigned char* t = sqlite3_column_text(s_, i);
        // The length comes from sqlite3_column_bytes, so text that holds zero bytes is kept whole;
        // NULL gives an empty string.
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s_, i))) : std::string();
    }
    std::vector<uint8_t> ColBlob(int i) const {
        const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s_, i));
        // A NULL or empty blob gives an empty vector.
        return b ? std::vector<uint8_t>(b, b + sqlite3_column_bytes(s_, i)) : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Implements ArchiveStore for one file; Open must succeed before any other call, which is what
// OpenSqliteStore makes sure of.
class SqliteStore : public ArchiveStore {
public:
    // sqlite3_close refuses to close, returning SQLITE_BUSY, while any statement of the connection
    // is still unfinalized.
    ~SqliteStore() override {
        // Statements first: the connection closes only once they are gone.
        stmts_.clear();
        sqlite3_close(db_);
    }

    // The read path has no transaction and writes nothing; the write path makes or upgrades the
    // schema, all in one transaction.
    bool Open(const std::string& path, StoreAccess access, std::string& why) {
        // Kept for the messages that Connect builds.
        location_ = path;
        if (access == StoreAccess::kRead) return OpenToRead(path, why);
        if (!Connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why)) return false;
        // A file without write permission opens read-only: nothing to make or mend in it.
        if (sqlite3_db_readonly(db_, "main") == 1) {
            // The rest of Open is skipped, so the file is used at whatever schema version it
            // holds.
            readOnly_ = true;
            return true;
        }
        // Pages that hold a record with its decoded columns whole (a new file; an older
        // one is given them after its upgrade). Write-ahead journal: a reply's commit
        // costs no disk flush, and a killed collection leaves every committed reply and
        // nothing of the one after.
        if (!Exec("PRAGMA page_size=" kPageSizeText) || !Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
            !Exec("PRAGMA wal_autocheckpoint=16384") ||
            !Exec("PRAGMA foreign_keys=ON") || !Exec("BEGIN IMMEDIATE") || !Exec(kMeta)) {
            why = "cannot open the store " + path + ": " + error_;
            return false;
        }
        // Stays 0 when store_meta has no schema_version row, which is the case for a file this
        // open has just made.
        int version = 0;
        SchemaVersion(version);
        // A newer file is left untouched: the transaction, with the store_meta it may have just
        // made, is rolled back.
        if (version > kSchemaVersion) {
            Exec("ROLLBACK");
            why = NewerSchema(path, version);
            return false;
        }
        // Version 0 makes the version 2 schema and version 1 is moved up to 2, so that both then
        // go through the single version 3 step below.
        bool made = true;
        // A new file: the tables are made and marked as version 2.
        if (version == 0)
            made = Exec(kControllerTable) && Exec(RecordTable("record").c_str()) && Exec(kSchemaRest) &&
                   Exec("INSERT INTO store_meta VALUES('schema_version','2')");
        else if (version == 1)
            made = Exec("PRAGMA defer_foreign_keys=ON") && Exec(RecordTable("record_v2").c_str()) &&
                   Exec(kFromVersion1) && Exec(kSchemaRest) &&
                   Exec("UPDATE store_meta SET value='2' WHERE name='schema_version'");
        // Every file below 3 gets the decoded columns and new tables, and its existing records are
        // then decoded, still inside the transaction.
        if (made && version < 3) made = Exec(ToVersion3().c_str()) && DecodeEveryRecord();
        // A failure anywhere leaves the file as it was before Open.
        if (!made || !Exec("COMMIT")) {
            // The message is taken before Rollback, since ROLLBACK's own error could replace it.
            why = "cannot open the store " + path + ": " + error_;
            Exec("ROLLBACK");
            return false;
        }
        if (version > 0 && version < 3) Repage();
        return true;
    }

    // The file rewritten with pages of kPageSize, when it has smaller ones (a store of
    // the first versions, whose records spilt over into pages of their own once they
    // had their decoded columns). Only when no other connection has it open; else, or
    // should the disk be too full for the copy, it stays as it is, whole and usable.
    void Repage() {
        // A file whose page size is already kPageSize or larger is left alone, as is one whose
        // page size cannot be read.
        Statement s;
        if (!s.Prepare(db_, "PRAGMA page_size") || s.Step() != SQLITE_ROW || s.Col(0) >= kPageSize) return;
        // The page size cannot change while the file is in WAL mode, so the file leaves it first;
        // when it cannot, which happens while another connection has the file, nothing is
        // rewritten.
        if (Exec("PRAGMA journal_mode=DELETE")) {
            Exec("PRAGMA page_size=" kPageSizeText);
            // VACUUM rebuilds the whole file with the new page size.
            Exec("VACUUM");
        }
        // WAL is set back in every case, whatever happened before.
        Exec("PRAGMA journal_mode=WAL");
        // Errors here are not reported, so they must not reach the next call's message.
        error_.clear();
    }

    // Inserts the controller or refreshes the row that has its MAC. The zone (?8) is written only
    // when the row is new: the DO UPDATE leaves an existing zone as it was, and SetZone changes
    // it.
    bool UpsertController(const StoreController& c) override {
        Statement& s = Prepared(
            "INSERT INTO controller(mac, type, hardware, software, address, name, image, zone)"
            " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)"
            " ON CONFLICT(mac) DO UPDATE SET type=?2, hardware=?3, software=?4, address=?5, name=?6, image=?7");
        // Parameters can be bound in any order; each is used by its number.
        s.Int(8, ComputerZoneSeconds());
        s.Text(1, c.mac);
        s.Int(2, c.type);
        s.Int(3, c.hardware);
        s.Int(4, c.software);
        s.Int(5, c.address);
        s.Text(6, c.name);
        s.Blob(7, c.image);
        // Done steps the statement, resets it and reports the result.
        return Done(s);
    }

    // Writes one reply in a single IMMEDIATE transaction. It reads what is already held at the
    // reply's keys, lets Decide mark each record as held, new, mend or copy, and then applies the
    // marks. `added` counts only new rows that were really inserted, less the placed damaged rows
    // this call removes.
    bool InsertRecords(const std::string& mac, ArchiveKind kind, std::vector<StoreRecord>& put, int& added,
                       StoreOrder& order) override {
        // Starts at zero so that an early failure does not report anything as added.
        added = 0;
        int64_t id = 0;
        // BEGIN goes through Prepared so the same cached statement is reused on every call.
        if (!ControllerId(mac, id) || !Done(Prepared("BEGIN IMMEDIATE"))) return false;
        // Duplicates among these keys are dropped in HeldAt.
        std::vector<int64_t> keys;
        for (const StoreRecord& r : put) keys.push_back(r.key);
        std::vector<StoreRecord> held;
        if (!HeldAt(id, kind, keys, held)) return Rollback();
        // Kinds not read by index need the newest run held when the caller gives none (run < 0).
        // It is taken from the highest seq held before Decide numbers the new records.
        if (!KindInfo(kind).byIndex && order.run < 0 && !NewestRun(id, kind, order.run)) return Rollback();
        Decide(kind, put, held, order);
        // The pointer and count are taken after Decide, which works on put.
        const StoreRecord* records = put.data();
        const size_t count = put.size();
        // Built once per process: the decoded columns follow ?9, starting at ?10. ON CONFLICT DO
        // NOTHING leaves a key and pass that are already held as they are, and sqlite3_changes
        // then counts 0 for it.
        static const std::string kInsert =
            "INSERT INTO record(controller, kind, instrument, key, pass, seq, moment, intact, bytes, " +
            DecodedColumnList() + ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9" + Placeholders(10) + ") ON CONFLICT DO NOTHING";
        // Replaces a damaged copy with an intact one, only while the held row is still damaged
        // (intact=0). Its decoded columns start at ?10, which matches BindDecoded below.
        static const std::string kMend = "UPDATE record SET moment=?6, intact=1, bytes=?7, " +
                                         DecodedAssignments(10, '?') +
                                         " WHERE controller=?1 AND kind=?2 AND instrument=?3 AND key=?4 AND pass=?5"
                                         " AND intact=0";
        Statement& insert = Prepared(kInsert.c_str());
        Statement& mend = Prepared(kMend.c_str());
        // A further damaged copy only raises the count that BadKeys compares against its limit.
        Statement& counted = Prepared(
            "UPDATE record SET copies=copies+1 WHERE controller=?1 AND kind=?2 AND instrument=?3 AND key=?4"
            " AND pass=?5 AND intact=0");
        // Damaged records placed between neighbours give way to the intact one that
        // comes between the same neighbours (looked for only where the kind holds any).
        Statement& placed = Prepared(
            "SELECT EXISTS(SELECT 1 FROM record WHERE controller=?1 AND kind=?2 AND instrument=?3"
            " AND intact=0 AND key<>moment)");
        // Removes the damaged placed rows that lie strictly between ?4 and ?5; the bounds are the
        // intact record's `after` and its own key.
        Statement& unplace = Prepared(
            "DELETE FROM record WHERE controller=?1 AND kind=?2 AND instrument=?3 AND intact=0 AND key<>moment"
            " AND key>?4 AND key<?5");
        bool anyPlaced = false;
        // Placed rows exist only for kinds not read by index, so by-index kinds skip the query and
        // anyPlaced stays false.
        if (!KindInfo(kind).byIndex) {
            Bind(placed, id, kind);
            // `Failed(placed) || Rollback()` keeps Failed's message and still rolls back,
            // returning false.
            if (placed.Step() != SQLITE_ROW) return Failed(placed) || Rollback();
            anyPlaced = placed.Col(0) != 0;
            if (!Finished(placed)) return Rollback();
        }
        using Put = StoreRecord::Put;
        for (size_t i = 0; i < count; ++i) {
            const StoreRecord& r = records[i];
            // Records already held as they are take no statement.
            if (r.put == Put::kHeld) continue;
            // Only an intact record that has a known predecessor (after set) can displace placed
            // damaged rows.
            if (anyPlaced && r.intact && r.after != INT64_MIN) {
                Bind(unplace, id, kind);
                unplace.Int(4, r.after);
                unplace.Int(5, r.key);
                if (!Done(unplace)) return Rollback();
                // Rows removed here were counted as added earlier, so added goes down by them,
                // e.g. 3 new inserts with 1 placed row removed gives 2.
                added -= sqlite3_changes(db_);
            }
            // Anything that is neither new nor mend is a damaged copy and goes to `counted`.
            Statement& s = r.put == Put::kNew ? insert : r.put == Put::kMend ? mend : counted;
            // Each statement takes the controller, kind and instrument as ?1 to ?3, and the key
            // and pass as ?4 and ?5.
            Bind(s, id, kind);
            s.Int(4, r.key);
            s.Int(5, r.pass);
            if (r.put == Put::kNew) {
                s.Int(6, r.seq);
                s.Int(7, r.moment);
                s.Int(8, r.intact ? 1 : 0);
                // r.bytes is bound without copying; put stays alive until after the step below.
                s.Blob(9, r.bytes);
            } else if (r.put == Put::kMend) {
                s.Int(6, r.moment);
                s.Blob(7, r.bytes);
            }
            // A copy only has its count raised, so its decoded values are not written.
            if (r.put != Put::kCopy) BindDecoded(s, 10, r.decoded);
            if (!Done(s)) return Rollback();
            // A key and pass that were already held add 0 here.
            if (r.put == Put::kNew) added += sqlite3_changes(db_);
        }
        // If COMMIT fails, the transaction is rolled back and false is returned.
        return Done(Prepared("COMMIT")) || Rollback();
    }

    // The keys are taken by value so they can be sorted here; each key is queried once, and every
    // pass held at it is returned. `out` holds no moment or decoded values.
    bool HeldAt(int64_t id, ArchiveKind kind, std::vector<int64_t> keys, std::vector<StoreRecord>& out) {
        out.clear();
        // Sorting puts duplicate keys next to each other, so `previous` can skip them; e.g. 7, 3,
        // 7 queries 3 and then 7.
        std::sort(keys.begin(), keys.end());
        Statement& s = Prepared("SELECT key, pass, seq, intact, bytes FROM record"
                                " WHERE controller=?1 AND kind=?2 AND instrument=?3 AND key=?4");
        int64_t previous = INT64_MIN;
        for (int64_t key : keys) {
            if (key == previous) continue;
            previous = key;
            Bind(s, id, kind);
            s.Int(4, key);
            int rc;
            while ((rc = s.Step()) == SQLITE_ROW) {
                StoreRecord& r = out.emplace_back();
                r.key = s.Col(0);
                r.pass = int(s.Col(1));
                r.seq = s.Col(2);
                r.intact = s.Col(3) != 0;
                r.bytes = s.ColBlob(4);
            }
            // A failing step leaves `out` with the rows read so far.
            if (rc != SQLITE_DONE) return Failed(s);
            s.Reset();
        }
        return true;
    }

    // The run is the upper part of seq, above kRunShift bits.
    bool NewestRun(int64_t id, ArchiveKind kind, int64_t& run) {
        run = 0;
        Statement& s = Prepared("SELECT max(seq) FROM record WHERE controller=?1 AND kind=?2 AND instrument=?3");
        Bind(s, id, kind);
        if (s.Step() != SQLITE_ROW) return Failed(s);
        // max(seq) is NULL when the kind holds no record, and that reads as 0, so the run starts
        // at 0.
        run = s.Col(0) >> kRunShift;
        return Finished(s);
    }

    // Appends one row per collection and replaces nothing; the row is not tied to the controller
    // table, only to the MAC text.
    bool PutCollection(const StoreCollection& c) override {
        Statement& s = Prepared(
            "INSERT INTO collection(started, mac, subscriber, link, clock, added, ok, message)"
            " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
        s.Int(1, c.startedSeconds);
        s.Text(2, c.mac);
        s.Text(3, c.subscriber);
        s.Text(4, c.link);
        s.Text(5, c.clock);
        s.Int(6, c.added);
        s.Int(7, c.ok ? 1 : 0);
        s.Text(8, c.message);
        return Done(s);
    }

    // Records a span of lost keys. Another span with the same first key only widens it: held 100
    // to 150, then 100 to 120 keeps 150, and 100 to 180 makes 180.
    bool PutLost(const std::string& mac, ArchiveKind kind, int64_t first, int64_t last) override {
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared("INSERT INTO lost VALUES(?1,?2,?3,?4,?5) ON CONFLICT DO UPDATE SET last=max(last, ?5)");
        Bind(s, id, kind);
        s.Int(4, first);
        s.Int(5, last);
        return Done(s);
    }

    // Spans are returned ordered by their first key.
    bool Lost(const std::string& mac, ArchiveKind kind, std::vector<std::pair<int64_t, int64_t>>& out) override {
        out.clear();
        int64_t id = 0;
        // Only set for files opened to read; a version 1 file has no lost table.
        if (version1_) return true;  // kept none
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared("SELECT first, last FROM lost WHERE controller=?1 AND kind=?2 AND instrument=?3"
                                " ORDER BY first");
        Bind(s, id, kind);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) out.emplace_back(s.Col(0), s.Col(1));
        return rc == SQLITE_DONE ? Finished(s) : Failed(s);
    }

    // Returns the collections, newest start first; those with the same start come latest-inserted
    // first. A null mac lists every controller.
    bool Collections(const std::string* mac, std::vector<StoreCollection>& out) override {
        out.clear();
        if (version1_) return true;  // kept none
        Statement& s = Prepared(mac ? "SELECT started, mac, subscriber, link, clock, added, ok, message FROM collection"
                                      " WHERE mac=?1 ORDER BY started DESC, id DESC"
                                    : "SELECT started, mac, subscriber, link, clock, added, ok, message FROM collection"
                                      " ORDER BY started DESC, id DESC");
        if (mac) s.Text(1, *mac);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            StoreCollection& c = out.emplace_back();
            c.startedSeconds = s.Col(0);
            c.mac = s.ColText(1);
            c.subscriber = s.ColText(2);
            c.link = s.ColText(3);
            c.clock = s.ColText(4);
            c.added = s.Col(5);
            c.ok = s.Col(6) != 0;
            c.message = s.ColText(7);
        }
        return rc == SQLITE_DONE ? Finished(s) : Failed(s);
    }

    // The counts and bounds of one kind in a single row. E.g. keys 5 intact, 7 damaged and 9
    // intact with intactUpTo 8 give held 3, bad 1, first 5, newest 9, last 5, anyIntact true and
    // newestIntact 9.
    bool Summary(const std::string& mac, ArchiveKind kind, KindSummary& out, int64_t intactUpTo) override {
        // Cleared first, so that a failure leaves no values from an earlier call.
        out = KindSummary{};
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared(
            "SELECT count(*), total(intact=0), min(key), max(key), max(CASE WHEN intact=1 AND key<=?4 THEN key END),"
            " max(CASE WHEN intact=1 THEN key END)"
            " FROM record WHERE controller=?1 AND kind=?2 AND instrument=?3");
        Bind(s, id, kind);
        s.Int(4, intactUpTo);
        if (s.Step() != SQLITE_ROW) return Failed(s);
        out.held = uint64_t(s.Col(0));
        // total() is a REAL that is 0.0 when no row matches, unlike sum(), which would give NULL.
        out.bad = uint64_t(sqlite3_column_double(s.get(), 1));
        out.first = s.Col(2);
        out.newest = s.Col(3);
        // anyIntact only tells whether an intact key at or below intactUpTo exists; without one,
        // last reads 0.
        out.anyIntact = sqlite3_column_type(s.get(), 4) != SQLITE_NULL;
        out.last = s.Col(4);
        // newestIntact is left at its default when no intact record is held.
        if (sqlite3_column_type(s.get(), 5) != SQLITE_NULL) out.newestIntact = s.Col(5);
        return Finished(s);
    }

    // Reads by moment or by key, both bounds included, in the order of writing (seq) and then by
    // pass, so that records sharing one moment come back in the order they were taken.
    bool Records(const std::string& mac, ArchiveKind kind, int64_t from, int64_t to, std::vector<StoreRecord>& out,
                 bool byMoment) override {
        out.clear();
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared(byMoment ? "SELECT key, moment, intact, bytes, pass FROM record"
                                           " WHERE controller=?1 AND kind=?2 AND instrument=?3"
                                           " AND moment BETWEEN ?4 AND ?5 ORDER BY seq, pass"
                                         : "SELECT key, moment, intact, bytes, pass FROM record"
                                           " WHERE controller=?1 AND kind=?2 AND instrument=?3"
                                           " AND key BETWEEN ?4 AND ?5 ORDER BY seq, pass");
        Bind(s, id, kind);
        s.Int(4, from);
        s.Int(5, to);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            StoreRecord r;
            r.key = s.Col(0);
            r.moment = s.Col(1);
            r.intact = s.Col(2) != 0;
            r.bytes = s.ColBlob(3);
            r.pass = int(s.Col(4));
            out.push_back(std::move(r));
        }
        return rc == SQLITE_DONE ? Finished(s) : Failed(s);
    }

    // Lists at most `limit` damaged keys, in ascending order, that have had fewer than `copies`
    // damaged copies; with copies 3, a record that has had 3 copies is no longer listed.
    bool BadKeys(const std::string& mac, ArchiveKind kind, size_t limit, int copies,
                 std::vector<int64_t>& out) override {
        out.clear();
        int64_t id = 0;
        // For kinds read by moment, only rows whose key equals their moment are listed.
        if (!ControllerId(mac, id)) return false;
        // A record placed between neighbours cannot be asked for by its moment.
        Statement& s = Prepared(KindInfo(kind).byIndex
                                    ? "SELECT key FROM record WHERE controller=?1 AND kind=?2 AND instrument=?3"
                                      " AND intact=0 AND copies<?5 ORDER BY key LIMIT ?4"
                                    : "SELECT key FROM record WHERE controller=?1 AND kind=?2 AND instrument=?3"
                                      " AND intact=0 AND copies<?5 AND key=moment ORDER BY key LIMIT ?4");
        Bind(s, id, kind);
        s.Int(4, int64_t(limit));
        s.Int(5, copies);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) out.push_back(s.Col(0));
        return rc == SQLITE_DONE ? Finished(s) : Failed(s);
    }

    // Zone offset in seconds; UpsertController does not overwrite it afterwards.
    bool SetZone(const std::string& mac, int64_t seconds) override {
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared("UPDATE controller SET zone=?2 WHERE id=?1");
        s.Int(1, id);
        s.Int(2, seconds);
        return Done(s);
    }

    // Reads rows from one of the public views in order of local time, then by parameter for
    // zul_value or by idx for any other view. Every cell is given as text.
    bool ViewRows(const std::string& view, const std::string& mac, const std::string& kind, const std::string& from,
                  const std::string& to, std::vector<std::string>& heading, std::vector<ViewRow>& rows) override {
        heading.clear();
        rows.clear();
        // Files below version 3 have no views.
        if (!HasViews()) return Fail("the store has no views before its upgrade");
        // ?4 is only put into the SQL when a kind is given; from and to are bound as text and
        // compared with the view's moment column.
        const std::string sql = "SELECT * FROM " + view + " WHERE mac=?1" + (kind.empty() ? "" : " AND kind=?4") +
                                " AND moment BETWEEN ?2 AND ?3 ORDER BY at" +
                                (view == "zul_value" ? ", param" : ", idx");
        // Not cached, since the SQL text changes with the view and the kind.
        Statement s;
        if (!s.Prepare(db_, sql.c_str())) return Fail(sqlite3_errmsg(db_));
        s.Text(1, mac);
        s.Text(2, from);
        s.Text(3, to);
        if (!kind.empty()) s.Text(4, kind);
        // The headings are the view's own column names, in the view's order.
        const int n = sqlite3_column_count(s.get());
        for (int i = 0; i < n; ++i) heading.emplace_back(sqlite3_column_name(s.get(), i));
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            ViewRow& row = rows.emplace_back();
            for (int i = 0; i < n; ++i) {
                const int type = sqlite3_column_type(s.get(), i);
                if (type == SQLITE_NULL) row.emplace_back();
                else if (type == SQLITE_FLOAT) row.emplace_back(StoredValueText(sqlite3_column_double(s.get(), i)));
                else row.emplace_back(s.ColText(i));
            }
        }
        return rc == SQLITE_DONE || Fail(sqlite3_errmsg(db_));
    }

    // One snapshot per controller and moment: a second one at the same moment replaces the changed
    // count, the fields and the bytes.
    bool PutConfig(const std::string& mac, const StoreConfig& c) override {
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared("INSERT INTO config VALUES(?1,?2,?3,?4,?5)"
                                " ON CONFLICT DO UPDATE SET changed=?3, fields=?4, bytes=?5");
        s.Int(1, id);
        s.Int(2, c.moment);
        s.Int(3, c.changed);
        s.Text(4, c.fields);
        s.Blob(5, c.bytes);
        return Done(s);
    }

    // Snapshots are returned newest first; without withBytes each one comes back with empty bytes,
    // selected as x''.
    bool Configs(const std::string& mac, std::vector<StoreConfig>& out, bool withBytes) override {
        out.clear();
        // Files below version 3 have no config table.
        if (!HasViews()) return true;  // kept none
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared(withBytes ? "SELECT moment, changed, fields, bytes FROM config WHERE controller=?1"
                                            " ORDER BY moment DESC"
                                          : "SELECT moment, changed, fields, x'' FROM config WHERE controller=?1"
                                            " ORDER BY moment DESC");
        s.Int(1, id);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            StoreConfig& c = out.emplace_back();
            c.moment = s.Col(0);
            c.changed = int(s.Col(1));
            c.fields = s.ColText(2);
            c.bytes = s.ColBlob(3);
        }
        return rc == SQLITE_DONE ? Finished(s) : Failed(s);
    }

protected:
    // Groups the rows into sets. A new set starts whenever the instrument or the since changes
    // from the row before; the ORDER BY keeps each set's rows together and in param order.
    bool ParameterSets(const std::string& mac, std::vector<StoreParameterSet>& out) override {
        out.clear();
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared("SELECT instrument, since, name, short, unit, decimals FROM parameter"
                                " WHERE controller=?1 ORDER BY since, instrument, param");
        s.Int(1, id);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            // E.g. rows (1, 100), (1, 100), (2, 100) give two sets: two parameters for instrument
            // 1 and one for instrument 2.
            if (out.empty() || out.back().instrument != s.Col(0) || out.back().since != s.Col(1)) {
                out.emplace_back();
                out.back().instrument = int(s.Col(0));
                out.back().since = s.Col(1);
            }
            out.back().params.push_back({s.ColText(2), s.ColText(3), s.ColText(4), int(s.Col(5))});
        }
        return rc == SQLITE_DONE ? Finished(s) : Failed(s);
    }

    // Each parameter's number is its position in its set, so a set with the same instrument and
    // since rewrites the rows it shares by position.
    bool AddParameterSets(const std::string& mac, const std::vector<StoreParameterSet>& sets) override {
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        Statement& s = Prepared("INSERT INTO parameter VALUES(?1,?2,?3,?4,?5,?6,?7,?8) ON CONFLICT DO UPDATE"
                                " SET name=?5, short=?6, unit=?7, decimals=?8");
        // Autocommit means no transaction is open: this call then opens and ends its own.
        // Otherwise it writes inside the caller's transaction and leaves the commit to the caller.
        const bool own = sqlite3_get_autocommit(db_) != 0;
        if (own && !Exec("BEGIN IMMEDIATE")) return false;
        for (const StoreParameterSet& set : sets) {
            for (size_t i = 0; i < set.params.size(); ++i) {
                const StoreParameter& p = set.params[i];
                s.Int(1, id);
                s.Int(2, set.instrument);
                s.Int(3, set.since);
                s.Int(4, int64_t(i));
                s.Text(5, p.name);
                s.Text(6, p.shortName);
                s.Text(7, p.unit);
                s.Int(8, p.decimals);
                // The rollback happens only when this call began the transaction.
                if (!Done(s)) return own ? Rollback() : false;
            }
        }
        return !own || Exec("COMMIT") || Rollback();
    }

    // Rewrites the decoded columns of rows held at each key and pass; it has no transaction of its
    // own and stops at the first failure, leaving the records before it written.
    bool WriteDecoded(const std::string& mac, ArchiveKind kind, const std::vector<StoreRecord>& records) override {
        int64_t id = 0;
        if (!ControllerId(mac, id)) return false;
        // Decoded columns are bound from ?6, after the key (?4) and pass (?5).
        static const std::string kSql = "UPDATE record SET " + DecodedAssignments(6, '?') +
                                        " WHERE controller=?1 AND kind=?2 AND instrument=?3 AND key=?4 AND pass=?5";
        Statement& s = Prepared(kSql.c_str());
        for (const StoreRecord& r : records) {
            Bind(s, id, kind);
            s.Int(4, r.key);
            s.Int(5, r.pass);
            BindDecoded(s, 6, r.decoded);
            if (!Done(s)) return false;
        }
        return true;
    }

private:
    // E.g. first 10 gives ",?10,?11,..." with one placeholder per decoded column.
    static std::string Placeholders(int first) {
        std::string p;
        for (int i = 0; i < kDecodedColumnCount; ++i) p += Sprintf(",?%d", first + i);
        return p;
    }
    // Binds the decoded cells in column order from `first`. A REAL is stored as the 32-bit pattern
    // of its float, a non-negative integer that the views turn back into the value.
    static void BindDecoded(Statement& s, int first, const StoreDecoded& d) {
        const auto cells = DecodedCells(d);
        for (int i = 0; i < kDecodedColumnCount; ++i) {
            const DecodedCell& c = cells[size_t(i)];
            switch (c.type) {
            case DecodedCell::kNull: sqlite3_bind_null(s.get(), first + i); break;
            case DecodedCell::kInt: s.Int(first + i, c.i); break;
            case DecodedCell::kReal: {
                // The double is narrowed to float, so only float precision is kept.
                const float f = float(c.d);
                uint32_t b;
                std::memcpy(&b, &f, 4);
                s.Int(first + i, int64_t(b));
                break;
            }
            // Text is copied by Statement::Text, so the cell's string need only live until this
            // call.
            case DecodedCell::kText: s.Text(first + i, *c.s); break;
            }
        }
    }
    // Any earlier connection is closed first, so Connect can be called again on the same object.
    bool Connect(const std::string& name, int flags, std::string& why) {
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        // sqlite3_open_v2 usually gives a handle even when it fails, which is what sqlite3_errmsg
        // reads here.
        if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            why = "cannot open the store " + location_ + ": " + sqlite3_errmsg(db_);
            return false;
        }
        // A writer that finds the file locked waits up to 10 seconds before failing.
        sqlite3_busy_timeout(db_, 10000);  // another collector writing: wait for it
        return true;
    }
    // The schema version held (0 for none); the result code of the query.
    int SchemaVersion(int& version) {
        // On a file with no store_meta, preparing fails and the result code is the connection's
        // error.
        Statement v;
        v.Prepare(db_, "SELECT value FROM store_meta WHERE name='schema_version'");
        const int rc = v.get() ? v.Step() : sqlite3_errcode(db_);
        // SQLITE_ROW means a version was found; SQLITE_DONE means the table exists with no version
        // row, and the version is then 0 as well.
        version = rc == SQLITE_ROW ? std::atoi(v.ColText(0).c_str()) : 0;
        return rc;
    }
    static std::string NewerSchema(const std::string& path, int version) {
        return "the store " + path + " has schema version " + std::to_string(version) + "; this program knows " +
               std::to_string(kSchemaVersion);
    }
    // No schema transaction, no journal change, nothing written: a connection that
    // only checks the schema version and refuses to write (query_only). One that may
    // write the file and its folder takes the journal's index as any collection does
    // and removes it at its close. A file this user cannot write, with no collection
    // writing it (no journal beside it), is read as it stands: a read-only
    // connection would make the journal and its index, owned by this user, and leave
    // them behind for the owner's next collection, which could not write them. With
    // a journal there, its index serves read-only.
    bool OpenToRead(const std::string& path, std::string& why) {
        // Errors from the filesystem calls go into ec and are not reported.
        std::error_code ec;
        const std::string folder = std::filesystem::absolute(path, ec).parent_path().string();
        // Writing needs the file and also its folder, where the journal files are made.
        const bool writable = ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
        const bool journal = std::filesystem::exists(path + "-wal", ec);
        // A connection that may write refuses writes through query_only; a file with a journal
        // beside it is opened read-only; any other file is opened immutable, which makes no
        // journal files at all.
        const bool opened = writable ? Connect(path, SQLITE_OPEN_READWRITE, why) && Exec("PRAGMA query_only=ON")
                            : journal ? Connect(path, SQLITE_OPEN_READONLY, why)
                                      : Connect("file:" + UriPath(path) + "?immutable=1",
                                                SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, why);
        int version = 0;
        // A file that cannot be opened skips the version query.
        const int rc = opened ? SchemaVersion(version) : SQLITE_ERROR;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // Connect has already written `why` when it failed; otherwise the message is built
            // here.
            if (opened || why.empty()) why = "cannot open the store " + path + ": " + sqlite3_errmsg(db_);
            return false;
        }
        if (version > kSchemaVersion) {
            why = NewerSchema(path, version);
            return false;
        }
        // These flags change later SQL: Prepared rewrites its statements for version 1, and the
        // queries of version 3 tables or views are not run on older files.
        version1_ = version == 1;
        beforeViews_ = version < 3;
        return true;
    }
    // Escapes the characters that a URI would read as its own syntax; e.g. "a?b" becomes "a%3Fb".
    static std::string UriPath(const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == '%' || c == '?' || c == '#') out += Sprintf("%%%02X", unsigned(uint8_t(c)));
            else out += c;
        }
        return out;
    }
    // Sets a message of this code's own, not SQLite's, and returns false.
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }
    // Runs every statement in the string, as the schema scripts need. The error comes from
    // sqlite3_exec's message when it gives one, otherwise from the connection.
    bool Exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
        error_ = msg ? msg : sqlite3_errmsg(db_);
        sqlite3_free(msg);
        return false;
    }
    // Keeps the message of the step that failed rather than ROLLBACK's own.
    bool Rollback() {
        const std::string why = error_;
        Exec("ROLLBACK");
        error_ = why;
        return false;
    }
    // Statements are cached by the caller's SQL text and live until the destructor.
    Statement& Prepared(const char* sql) {
        auto it = stmts_.find(sql);
        if (it != stmts_.end()) return *it->second;
        auto s = std::make_unique<Statement>();
        // (a statement that fails to prepare fails at its first step)
        s->Prepare(db_, version1_ ? ForVersion1(sql).c_str() : sql);
        return *stmts_.emplace(sql, std::move(s)).first->second;
    }
    // Sets the first three parameters that every record statement shares: the controller id, the
    // kind's name and the kind's source as the instrument.
    void Bind(Statement& s, int64_t id, ArchiveKind kind) {
        s.Int(1, id);
        s.Text(2, StoreKindName(kind));
        s.Int(3, KindInfo(kind).source);
    }
    // Steps a statement that returns no rows (or is finished with) and resets it.
    bool Done(Statement& s) {
        // SQLITE_ROW also counts as done, so statements such as COMMIT, or a step that returns a
        // row that is not needed, pass.
        const int rc = s.get() ? s.Step() : SQLITE_ERROR;
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return Failed(s);
        s.Reset();
        return true;
    }
    // For statements whose rows have already been read.
    bool Finished(Statement& s) {
        s.Reset();
        return true;
    }
    // Takes the message before resetting, since the reset can change the connection's error.
    bool Failed(Statement& s) {
        error_ = sqlite3_errmsg(db_);
        s.Reset();
        return false;
    }
    // The id is cached per MAC for the life of the store; a MAC that is not in the file gives its
    // own message.
    bool ControllerId(const std::string& mac, int64_t& id) {
        auto it = ids_.find(mac);
        if (it != ids_.end()) {
            id = it->second;
            return true;
        }
        Statement& s = Prepared("SELECT id FROM controller WHERE mac=?1");
        s.Text(1, mac);
        const int rc = s.Step();
        if (rc != SQLITE_ROW) {
            if (rc == SQLITE_DONE) {
                s.Reset();
                return Fail("no controller " + mac + " in the store");
            }
            return Failed(s);
        }
        // Only ids that were found are cached, so a controller inserted later is found on the next
        // call.
        id = ids_[mac] = s.Col(0);
        s.Reset();
        return true;
    }
    // One controller by MAC, or all controllers ordered by MAC; the zone is not read.
    bool QueryControllers(const std::string* mac, std::vector<StoreController>& out) override {
        out.clear();
        Statement& s = Prepared(mac ? "SELECT mac, type, hardware, software, address, name, image FROM controller"
                                      " WHERE mac=?1"
                                    : "SELECT mac, type, hardware, software, address, name, image FROM controller"
                                      " ORDER BY mac");
        if (mac) s.Text(1, *mac);
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            StoreController c;
            c.mac = s.ColText(0);
            // Each of these fields is narrowed to 8 bits.
            c.type = uint8_t(s.Col(1));
            c.hardware = uint8_t(s.Col(2));
            c.software = uint8_t(s.Col(3));
            c.address = uint8_t(s.Col(4));
            c.name = s.ColText(5);
            c.image = s.ColBlob(6);
            out.push_back(std::move(c));
        }
        return rc == SQLITE_DONE ? Finished(s) : Failed(s);
    }

    // Closed and replaced by Connect; the destructor closes it after the statements.
    sqlite3* db_ = nullptr;
    // Keyed by SQL text; the statements must be finalized before db_ is closed.
    std::map<std::string, std::unique_ptr<Statement>> stmts_;
    // MAC to controller row id, filled by ControllerId.
    std::map<std::string, int64_t> ids_;
};

}  // namespace

// Returns null with `why` set when Open fails; the store closes again as it goes out of scope.
std::unique_ptr<ArchiveStore> OpenSqliteStore(const std::string& path, StoreAccess access, std::string& why) {
    auto store = std::make_unique<SqliteStore>();
    if (!store->Open(path, access, why)) return nullptr;
    return store;
}

}  // namespace zul
