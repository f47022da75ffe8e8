// The archive store: every record ever read from every controller, kept as the
// bytes the controller sent, so that any period can be given back as the
// program's own file. One small interface; the engine behind it (an SQLite file
// or a PostgreSQL database) keeps its queries to itself. What the interface
// promises holds for both engines alike: `added` counts only what was committed,
// a text it gives (errorText, the `why` of an open) is one line and never shows a
// password of the location, and a store that can only be read is opened for
// reading or refused for a collection in the same words.
//
//   std::string why;
//   std::unique_ptr<ArchiveStore> store = OpenArchiveStore("/home/op/zul/archive-store.sqlite", why);
//   if (!store) { ... why ... }
//   store->PutController(controller);                       // by MAC, as last seen
//   StoreRecord recs[2] = ...;                              // one reply's records
//   int added = 0;
//   store->PutRecords("00:1A:2B:3C:4D:5E", kArchMch, recs, 2, added);   // one transaction
//   KindSummary s;
//   store->Summary("00:1A:2B:3C:4D:5E", kArchMch, s);       // held, first, last, bad
//   std::vector<StoreRecord> period;
//   store->Records("00:1A:2B:3C:4D:5E", kArchMch, from, to, period);   // key order
//
// A record's key is its global index (event archives, KindInfo(kind).byIndex) or
// its moment (the others); a kind also names its instrument (KindInfo(kind).source),
// so the moisture meter's archives are kept apart from the chromatograph's.
// Moments are whole seconds on the controller's calendar (SecondsOfPacked).
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/StoreDecoded.h"
#include "tables/ArchiveHeader.h"

namespace zul {

// A controller as it was last seen.
struct StoreController {
    std::string mac;                // table 40: "00:1A:2B:3C:4D:5E"
    uint8_t type = 0;               // table 0 field 1
    uint8_t hardware = 0, software = 0;  // table 0 fields 2 and 3
    uint8_t address = 0;            // the address that answered
    std::string name;               // table 5 field 0, trimmed, UTF-8
    std::vector<uint8_t> image;     // the table image the files' headers are built from
    int64_t seen = 0;               // when it was seen (seconds): the date of its table 1 in the store
};

// A record of a moment kind whose check failed and whose moment cannot be its place
// (no date, or not after the record before it, or after the controller's clock) is
// placed just after the record the read gave before it: its key is then not its
// moment. An intact record that arrives later between the same neighbours replaces it.
//
// Records of one moment: the autumn repeat of an hour and a clock set back make the
// controller write two records of the same moment. Both are kept, told apart by
// `pass` (0 for the first record of a moment held, 1 for the next, ...), and `seq`
// keeps the order the controller wrote them in: the read gives records in that order,
// and a record whose moment lies before the one the read gave before it (`back`)
// begins a new run of moments. seq = run << kRunShift | key; event archives: the index.
// A record is the same record as one held when its moment and bytes are the same.
struct StoreRecord {
    int64_t key = 0;                // index or moment
    int64_t moment = 0;             // the record's own moment (seconds); events: for periods
    bool intact = true;             // its check was right
    std::vector<uint8_t> bytes;     // as the controller sent it
    int64_t after = INT64_MIN;      // moment kinds: the key of the record the read gave before it
    bool back = false;              // moment kinds: its moment is before the record the read gave before it
    int pass = 0;                   // set by the store
    int64_t seq = 0;                // set by the store
    StoreDecoded decoded;           // set by the store: what SQL reads of it
    // What the store does with it (set by PutRecords for the engine).
    enum class Put : uint8_t { kNew, kCopy, kMend, kHeld } put = Put::kNew;
};
constexpr int kRunShift = 34;

// Where one read stands in the order of writing, carried from one PutRecords to the
// next of the same read (run -1: not yet known, the newest run held is taken).
struct StoreOrder {
    int64_t run = -1;
};

// A configuration as a collection read it, its secrets blank (the bytes of a .cnf
// record), at the controller's clock, and how it differs from the one held before.
struct StoreConfig {
    int64_t moment = 0;
    int changed = -1;             // fields that differ from the snapshot before; -1 for the first
    std::string fields;           // those fields as "TABLE.FIELD" joined by blanks
    std::vector<uint8_t> bytes;   // empty when asked without them
};

// One collection as the store remembers it.
struct StoreCollection {
    int64_t startedSeconds = 0;     // the computer's local time (seconds, the calendar of the moments)
    std::string mac;                // "-" when the controller gave none
    std::string subscriber;         // "-" for a single collection
    std::string link;               // "tcp 127.0.0.1:5020", "serial /dev/ttyUSB0", "phone +7..."
    std::string clock;              // the controller's clock read by it, "" when not read
    int64_t added = 0;
    bool ok = true;
    std::string message;            // why it failed
};

struct KindSummary {
    uint64_t held = 0;
    uint64_t bad = 0;               // held with a failed check
    int64_t first = 0, newest = 0;  // keys, when held > 0
    // The newest intact record at or before the bound asked for (where a collection
    // goes on from: a damaged date or a record ahead of the clock never decides it).
    bool anyIntact = false;
    int64_t last = 0;
    int64_t newestIntact = INT64_MIN;  // whatever the bound (INT64_MIN: none intact)
    // The key the store's lines print as LAST: the newest intact record, else the newest.
    int64_t Last() const { return anyIntact ? last : newest; }
};

// How a store is opened: for collections (its schema made when missing), or only
// to be read (list, check, export, reports): no schema transaction, nothing written,
// so that a file without write permission or a role with SELECT only will do.
enum class StoreAccess { kWrite, kRead };

class ArchiveStore {
public:
    virtual ~ArchiveStore() = default;

    // Inserts the controller or brings its row up to date (by MAC); its parameters
    // (table 1) are kept from `seen` on when they differ from those held. A new
    // controller's zone is the computer's standard offset.
    bool PutController(const StoreController& controller);
    // The controller's standard offset from UTC (seconds east) the SQL views reckon with.
    virtual bool SetZone(const std::string& mac, int64_t seconds) = 0;
    bool FindController(const std::string& mac, StoreController& out);
    // Every controller held, by MAC.
    bool Controllers(std::vector<StoreController>& out) { return QueryControllers(nullptr, out); }

    // The records of one or more whole replies, in one transaction: a key already
    // held is left alone, except that an intact record replaces a held one whose
    // check failed (and a damaged copy of it is counted).
    // `added`: the keys that were not held before, 0 when the transaction failed
    // (it was rolled back: nothing of it is held). The controller must be known.
    // Moment kinds: a record whose moment and bytes are held is that record; an intact
    // one of a held moment with other bytes is kept beside it (the next pass); a damaged
    // one of a held moment never adds a pass. `order` carries the run across the
    // replies of one read (null: each call begins at the newest run held).
    bool PutRecords(const std::string& mac, ArchiveKind kind, const StoreRecord* records, size_t count, int& added,
                    StoreOrder* order = nullptr);
    // `intactUpTo` bounds `last` (moment kinds: the controller's clock).
    virtual bool Summary(const std::string& mac, ArchiveKind kind, KindSummary& out,
                         int64_t intactUpTo = INT64_MAX) = 0;
    // Records with keys from..to (both included) in the order of writing (seq, pass),
    // with their pass;
    // `byMoment` selects by the records' moments instead (the event archives' periods).
    virtual bool Records(const std::string& mac, ArchiveKind kind, int64_t from, int64_t to,
                         std::vector<StoreRecord>& out, bool byMoment = false) = 0;
    // Keys of the records held with a failed check whose damaged copy came fewer than
    // `copies` times, oldest first, at most `limit`.
    virtual bool BadKeys(const std::string& mac, ArchiveKind kind, size_t limit, int copies,
                         std::vector<int64_t>& out) = 0;

    // Records the controller had overwritten before any collection took them (keys
    // first..last, both included): a hole no later collection can fill.
    virtual bool PutLost(const std::string& mac, ArchiveKind kind, int64_t first, int64_t last) = 0;
    virtual bool Lost(const std::string& mac, ArchiveKind kind, std::vector<std::pair<int64_t, int64_t>>& out) = 0;
    // Remembers a collection; the collections held, newest first (of one MAC, or all).
    virtual bool PutCollection(const StoreCollection& c) = 0;
    virtual bool Collections(const std::string* mac, std::vector<StoreCollection>& out) = 0;

    // Keeps a snapshot (one per controller and moment); the snapshots held, newest first.
    virtual bool PutConfig(const std::string& mac, const StoreConfig& config) = 0;
    virtual bool Configs(const std::string& mac, std::vector<StoreConfig>& out, bool withBytes = false) = 0;

    // The rows of one of the public views (zul_value, zul_diagnostic, ...) of one
    // controller and kind (`kind` "" for a view without one) with moments from..to
    // ("YYYY-MM-DD HH:MM:SS", both included), in the order of `at`, as texts (a NULL
    // as nullopt); `heading` its column names. Not for a store of an earlier version
    // opened only to read (it has no views).
    using ViewRow = std::vector<std::optional<std::string>>;
    virtual bool ViewRows(const std::string& view, const std::string& mac, const std::string& kind,
                          const std::string& from, const std::string& to, std::vector<std::string>& heading,
                          std::vector<ViewRow>& rows) = 0;
    // False when the store is of an earlier version, read as it stands (no views).
    bool HasViews() const { return !version1_ && !beforeViews_; }

    // Why the last call failed (one line, passwords masked).
    std::string errorText() const;
    // The location as given to the open (may hold a password: show it only through StoreProblemLine).
    const std::string& location() const { return location_; }
    // The engine found that this user can only read the store.
    bool readOnly() const { return readOnly_; }

protected:
    virtual bool UpsertController(const StoreController& controller) = 0;
    // The parameter sets held for a controller, oldest first; new ones added (one statement).
    virtual bool ParameterSets(const std::string& mac, std::vector<StoreParameterSet>& out) = 0;
    virtual bool AddParameterSets(const std::string& mac, const std::vector<StoreParameterSet>& sets) = 0;
    // Sets the decoded columns of held records (by key and pass), in the caller's transaction.
    virtual bool WriteDecoded(const std::string& mac, ArchiveKind kind, const std::vector<StoreRecord>& records) = 0;
    // An upgrade's last step, in its transaction: every record held gains its decoded
    // columns, every controller its parameters (from its first record on) and its zone.
    bool DecodeEveryRecord();
    // The engine's transaction of PutRecords: in it, the records held at the records'
    // keys (every pass: key, pass, seq, intact, bytes) and, when `order.run` is not
    // known, the newest run held (0 when none) are read, Decide is called, and each
    // record is put as decided; `added` as it counted. Writers of the same controller
    // and kind at once are taken one after the other.
    virtual bool InsertRecords(const std::string& mac, ArchiveKind kind, std::vector<StoreRecord>& records,
                               int& added, StoreOrder& order) = 0;
    // Each record's `put`, `pass`, `seq` and season against what is held.
    void Decide(ArchiveKind kind, std::vector<StoreRecord>& records, std::vector<StoreRecord>& held,
                       StoreOrder& order);
    // The controllers held, by MAC: all of them, or the one of `mac` (none when unknown).
    virtual bool QueryControllers(const std::string* mac, std::vector<StoreController>& out) = 0;
    // A query of this version's tables as the first version's tables answer it (one
    // record per key, no collections), for a store of that version opened only to read.
    static std::string ForVersion1(const std::string& sql);
    std::string error_;
    std::string location_;   // as given to the engine's open
    bool version1_ = false;  // opened to read, of the first version
    bool beforeViews_ = false;  // opened to read, of a version before the views
    bool readOnly_ = false;  // set by an open for writing that found no right to write

private:
    // The controller's image and parameter sets, as the decoding needs them.
    const StoreContext* Context(const std::string& mac);
    std::string contextMac_;
    std::unique_ptr<StoreContext> context_;
};

// The store at `location`: an SQLite file (created when missing for kWrite) or a
// PostgreSQL connection URI or string. Null with `why` when it cannot be opened,
// its schema is newer than this program's, or (kWrite) it can only be read.
std::unique_ptr<ArchiveStore> OpenArchiveStore(const std::string& location, std::string& why,
                                               StoreAccess access = StoreAccess::kWrite);
// For a program that lists, reports and collects: the store opened for writing, or,
// when this user can only read it, opened for reading with `readOnly` set (a
// collection into it is then the caller's to refuse). Null with `why` as above.
std::unique_ptr<ArchiveStore> OpenArchiveStoreToUse(const std::string& location, std::string& why, bool& readOnly);
// `location` to be remembered: a connection URI or string without its password
// (a password file or the environment gives it again).
std::string StoreLocationWithoutPassword(const std::string& location);
// `text` as the store tells it: on one line, every password of a connection URI or
// string in it (and the password of `location`) as "***".
std::string StoreMessage(const std::string& text, const std::string& location);
// The store used without --store: "archive-store.sqlite" in the program folder.
std::string DefaultStorePath(const std::string& programFolder);

// A key as the store's commands print it: "YYYY-MM-DD HH:MM:SS" of a moment, the
// index as a decimal number.
std::string StoreKeyText(ArchiveKind kind, int64_t key);
// The kind as the store's tables name it: the moisture meter's kinds under their
// chromatograph twin's name (the instrument tells them apart).
std::string StoreKindName(ArchiveKind kind);
// Table 40 of the image as "00:1A:2B:3C:4D:5E".
std::string MacText(const uint8_t* mac);

}  // namespace zul
