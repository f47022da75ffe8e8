// Collecting into the archive store: for each archive kind, only what lies after
// the newest record held (events by index from the newest held + 1, clamped to the
// controller's oldest and newest; the others by period, hour or day from the last
// moment held); the first collection of a kind takes the whole window the
// controller still holds, or what lies from `since`. Records held from earlier
// collections with a failed check are asked for again (three per collection, all
// kinds together) while the controller still has them, until an intact copy
// replaces them or three damaged copies have come. Every read goes through the event and chromatograph fetches
// (the one archive reader); each reply is committed to the store as it arrives.
//
//   // identity and base tables read first (IdentifyController, ReadBaseTables)
//   Collector c(io, ui, &bar, clock, programFolder, *store);
//   if (!c.Begin()) return;                        // table 40 missing, store refused: told
//   for (ArchiveKind k : c.KindsOfController()) {
//       CollectedKind r;
//       c.Collect(k, r);                            // r.added, r.held, r.end
//       if (r.end == ReadEnd::kStopped) break;      // Esc / Ctrl+C
//   }
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "events/ArchiveReader.h"
#include "store/ArchiveStore.h"

namespace zul {

class Clock;
class StatusBar;
class TableIo;
class UserInterface;

struct CollectedKind {
    ArchiveKind kind = kArchAla;
    int added = 0;                  // records this collection added
    KindSummary held;               // what the store holds afterwards
    ReadEnd end = ReadEnd::kComplete;
    bool ok = true;                 // false: a read failed or the store refused (told)
    int requests = 0;               // exchanges of the reads
};

class Collector {
public:
    Collector(TableIo& io, UserInterface& ui, StatusBar* bar, const Clock& clock, std::string programFolder,
              ArchiveStore& store);

    // Bounds the first collection of a kind (seconds; events from the first record at or after it).
    void SetSince(int64_t since) { since_ = since, sinceSet_ = true; }
    // Where the collection came from, as the store's list of collections tells it.
    void SetOrigin(std::string subscriber, std::string link) { subscriber_ = std::move(subscriber), link_ = std::move(link); }
    // The controller into the store (MAC of table 40, table 0 and 5 as now held).
    // False with the message told when it has no MAC or the store refuses.
    bool Begin();
    // The first half of Begin: the controller as the store would take it (MAC, name,
    // and with `serial` its serial number), nothing stored; false (told) without a MAC.
    bool Identify(bool serial = false);
    const StoreController& controller() const { return controller_; }
    // Diagnostics, interventions, measurements, hours, days, calibrations, and the
    // moisture meter's three when table 6 says one is connected.
    std::vector<ArchiveKind> KindsOfController() const;
    void Collect(ArchiveKind kind, CollectedKind& out);
    // A snapshot of the configuration (its secrets blank) into the store when asked
    // (`force`), when none is held for the controller, or when this collection took
    // new intervention records (the controller logs every operator change): its 24
    // tables are read and kept when they differ from the snapshot held. `kept` tells
    // what was stored (`stored` false: nothing, it was the same or not read). False
    // (told) when the tables could not be read or the store refuses.
    bool KeepConfiguration(bool force, bool interventionsAdded, StoreConfig& kept, bool& stored);
    // The collection into the store's list (added: what it committed over all kinds);
    // false (told) when the store refuses it.
    bool Finish(bool ok, int64_t added, const std::string& message);
    // The controller's serial number (table 41) read by Identify(true) (0: none given).
    uint32_t serial() const { return serial_; }

private:
    class Sink;
    bool ReadClock();
    // The controller clock and the oldest records (table 27), once per collection;
    // false (told, `out` failed) when they cannot be read.
    bool Window(CollectedKind& out);
    void CollectEvents(ArchiveKind kind, CollectedKind& out);
    void CollectPeriod(ArchiveKind kind, CollectedKind& out);
    void CollectRange(ArchiveKind kind, CollectedKind& out);
    // The index of the first event at or after `since_`, by halving [oldest, newest].
    bool FirstIndexSince(ArchiveKind kind, uint32_t oldest, uint32_t newest, uint64_t& first);
    void StoreFailed();
    // One read into the store: `read` points a fetch at the sink, reads, sets the
    // exchanges it took and returns how it ended; `out` takes the sum. False when
    // the read or the store failed.
    bool SinkRead(ArchiveKind kind, uint32_t firstIndex, int64_t lastKey, CollectedKind& out,
                  const std::function<ReadEnd(Sink&, int&)>& read);
    // The summary held and the keys held with a failed check; false (told, `out.ok`
    // cleared) when the store fails.
    bool Held(ArchiveKind kind, KindSummary& held, CollectedKind& out);
    // The controller's clock read by this collection, in seconds (INT64_MAX before it is read).
    int64_t ClockSeconds() const;
    bool BadKeys(ArchiveKind kind, std::vector<int64_t>& keys, CollectedKind& out);
    // "Записи с FIRST по LAST затёрты в контроллере до сбора (KIND)".
    void Overwritten(ArchiveKind kind, int64_t first, int64_t last);
    // Seconds the controller's clock may have run twice since the last collection: a
    // day when it is behind the newest record held, an event read by this collection
    // says it was written or corrected, or the winter rule's hour has just passed;
    // else none.
    int64_t RerunSpan(const KindSummary& held, int64_t clock) const;
    // The moment of the winter rule (table 6) in the year of `clock` (INT64_MIN: no change of time).
    int64_t WinterChange(int64_t clock) const;
    // The spacing of the two newest records held up to `held.last` (0: fewer than two).
    int64_t HeldSpacing(ArchiveKind kind, const KindSummary& held);
    // True, and one less left, while this collection may still ask for a damaged record again.
    bool Mend();

    TableIo& io_;
    UserInterface& ui_;
    StatusBar* bar_;
    const class Clock& clock_;
    std::string folder_;
    ArchiveStore& store_;
    StoreController controller_;
    int64_t since_ = 0;
    bool sinceSet_ = false;
    bool clockRead_ = false, oldestRead_ = false;
    bool clockBackTold_ = false;  // "Часы контроллера переведены назад" said (once a collection)
    int mendLeft_;  // damaged records this collection may still ask for again
    std::string subscriber_ = "-", link_ = "-";
    int64_t started_ = 0;        // the computer's local time at Begin (seconds)
    uint32_t serial_ = 0;
    bool clockChanged_ = false;
    bool identified_ = false;  // the event archives read show the clock written or corrected
};

}  // namespace zul
