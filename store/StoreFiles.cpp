/*
 * Rebuilds, from what the archive store holds of one controller, the bytes an archive file of a
 * period would have, and checks each held kind for gaps. LoadStoredPeriod restores the
 * controller's last table image, widens an hour or day period to whole units, reads the records
 * and lays them end to end at the kind's record size behind a header built from that image.
 * StoredPeriodFileBytes then turns such a period into file bytes. CheckStoredKind reads every
 * record of a kind, runs the index or the chromatograph completeness check, and adds the gaps the
 * store reports as lost.
 */
#include "store/StoreFiles.h"

#include <cstring>
#include <limits>

#include "events/DiagnosticFile.h"
#include "events/EventFetch.h"
#include "events/InterventionFile.h"
#include "measurements/ChromFetch.h"
#include "measurements/Completeness.h"

namespace zul {

namespace {

constexpr int64_t kHour = 3600, kDay = 86400;

// Copies the stored image only when its size is exactly the table image's size; otherwise `image`
// is left as it was and false is returned. Both callers here ignore the result, so they go on with
// a default image.
bool RestoreImage(const StoreController& c, TableImage& image) {
    if (c.image.size() != size_t(TableImage::Size())) return false;
    std::memcpy(image.Bytes(), c.image.data(), c.image.size());
    return true;
}

// Each record gets at least `size` bytes: one shorter is padded with zero bytes, e.g. 30 bytes at
// size 32 gets 2 zeros, and one longer is kept whole. `invalid` counts the records not marked
// intact.
std::vector<uint8_t> Concatenated(const std::vector<StoreRecord>& records, int size, uint32_t& invalid) {
    std::vector<uint8_t> out;
    out.reserve(records.size() * size_t(size));
    invalid = 0;
    for (const StoreRecord& r : records) {
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        out.resize(out.size() + size_t(size) - std::min(r.bytes.size(), size_t(size)));  // never short
        if (!r.intact) ++invalid;
    }
    return out;
}

}  // namespace

bool LoadStoredPeriod(ArchiveStore& store, const std::string& mac, ArchiveKind kind, const PackedDateTime& start,
                      const PackedDateTime& end, const PackedDateTime& builtAt, StoredPeriod& out) {
    out = StoredPeriod{};
    out.kind = kind;
    if (!store.FindController(mac, out.controller)) return false;
    RestoreImage(out.controller, out.image);
    int64_t from = SecondsOfPacked(start.data()), to = SecondsOfPacked(end.data());
    const ArchiveKindInfo& k = KindInfo(kind);
    PackedDateTime first = start, last = end;
    KindSummary held;
    // Only the header's ends `first` and `last` are clipped to the held range; the read range
    // from..to stays as asked. A failed summary or an empty kind leaves the ends unclipped.
    if (k.periodBytes < 6 && store.Summary(mac, kind, held) && held.held > 0) {
        // As a direct read clips hours and days to what the controller holds: to what is held.
        if (from < held.first) first = ToPacked(double(held.first) / double(kDay));
        if (to > held.Last()) last = ToPacked(double(held.Last()) / double(kDay));
    }
    if (k.periodBytes < 6) {
        // Whole hours or days: the records of the units the ends fall in.
        const int64_t unit = k.periodBytes == 4 ? kHour : kDay;
        // Example with hours: from 7325 becomes 7200, and to 7325 becomes 7325 + 3599 - 125 =
        // 10799, so the whole hour 7200..10799 is read.
        from -= from % unit;
        to += unit - 1 - to % unit;
    }
    std::vector<StoreRecord> records;
    if (!store.Records(mac, kind, from, to, records, k.byIndex)) return false;
    uint32_t invalid = 0;
    out.records = Concatenated(records, k.recordSize, invalid);
    out.count = uint32_t(records.size());
    // The header's record count is the number of records read, not the number of bytes divided by
    // the record size.
    out.header = BuildArchiveHeader(kind, out.image, out.controller.address, builtAt, first.data(), last.data(),
                                    out.count);
    return true;
}

std::string StoredPeriodFileBytes(const StoredPeriod& p) {
    // For these two kinds the file is written by the diagnostic and intervention file builders
    // from a by-period view of the records; every other kind is the header bytes followed directly
    // by the records.
    if (p.kind == kArchAla)
        return DiagnosticFileBytes(DiagnosticViewFromRecords(kViewByPeriod, p.header, p.records.data(), 0, p.image));
    if (p.kind == kArchAud)
        return InterventionFileBytes(
            InterventionViewFromRecords(kViewByPeriod, p.header, p.records.data(), 0, p.image));
    std::string bytes(reinterpret_cast<const char*>(p.header.bytes.data()), p.header.bytes.size());
    bytes.append(reinterpret_cast<const char*>(p.records.data()), p.records.size());
    return bytes;
}

namespace {

// The gaps of holes the controller overwrote before they were collected, apart.
bool MarkLost(ArchiveStore& store, const std::string& mac, ArchiveKind kind, CompletenessReport& out) {
    std::vector<std::pair<int64_t, int64_t>> lost;
    if (!store.Lost(mac, kind, lost)) return false;
    out.MarkLost(lost);
    return true;
}

}  // namespace

bool CheckStoredKind(ArchiveStore& store, const std::string& mac, ArchiveKind kind, CompletenessReport& out) {
    out = CompletenessReport{};
    StoreController c;
    std::vector<StoreRecord> records;
    // The full key range is read, so every record of the kind held for the controller is checked.
    if (!store.FindController(mac, c) ||
        !store.Records(mac, kind, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), records))
        return false;
    const ArchiveKindInfo& k = KindInfo(kind);
    uint32_t invalid = 0;
    const std::vector<uint8_t> bytes = Concatenated(records, k.recordSize, invalid);
    // Index kinds are checked by their keys alone, with the count of records not intact passed
    // along.
    if (k.byIndex) {
        std::vector<int64_t> keys;
        keys.reserve(records.size());
        for (const StoreRecord& r : records) keys.push_back(r.key);
        out = CheckIndexKeys(keys, invalid);
        // A failing Lost query makes the result false even though `out` already holds the check.
        return MarkLost(store, mac, kind, out);
    }
    TableImage image;
    RestoreImage(c, image);
    PackedDateTime first{}, last{};
    if (!records.empty()) {
        // The first and last records returned are taken as the ends, their keys turned from
        // seconds into days for the packed form.
        first = ToPacked(double(records.front().key) / double(kDay));
        last = ToPacked(double(records.back().key) / double(kDay));
    }
    const ArchiveFileHeader header =
        BuildArchiveHeader(kind, image, c.address, PackedDateTime{}, first.data(), last.data(), uint32_t(records.size()));
    out = CheckChromCompleteness(ChromKindOfArchive(kind), header, bytes.data(), records.size());
    return MarkLost(store, mac, kind, out);
}

}  // namespace zul
