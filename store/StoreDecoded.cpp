/*
 * Decodes raw archive records into the extra columns a store keeps beside each record, and builds
 * the SQL text that names those columns. StoreContextOf reads the controller models and the
 * parameter count out of a table image by building archive headers that are used only for that
 * reading. ParameterSetsOf turns the image into the parameter lists for instrument 0 and
 * instrument 1. DecodeForStore fills a StoreDecoded for each record, using SetInForce to stamp
 * which parameter set applied at that moment. DecodedCells lays those values out in
 * kDecodedColumnNames order, the same order DecodedColumnList and DecodedAssignments follow;
 * winter-time and zone helpers complete the file.
 */
#include "store/StoreDecoded.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

#include "events/DiagnosticDecoder.h"
#include "events/InterventionDecoder.h"
#include "measurements/ArchiveRecord.h"
#include "measurements/ChromFetch.h"
#include "measurements/Completeness.h"
#include "measurements/MoistRecords.h"
#include "store/ArchiveStore.h"
#include "tables/ClockRules.h"
#include "tables/Dtfun.h"
#include "tables/Stringi.h"

namespace zul {

namespace {

constexpr int64_t kDaySeconds = 86400;
constexpr int kMoistDecimals = 2;

// Converts seconds into the day count ToPacked takes: 129600 s becomes 1.5 days.
PackedDateTime PackedOf(int64_t seconds) { return ToPacked(double(seconds) / double(kDaySeconds)); }

// Trims spaces only, not tabs; an all-space string becomes empty.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Stops at the first zero byte or at `size`, whichever comes first, then converts from CP1251 and
// trims.
std::string ZeroPadded(const uint8_t* p, size_t size) {
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return Trimmed(Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(p), n)));
}

}  // namespace

// `since` is not compared, so two sets that differ only in their starting moment are equal.
bool StoreParameterSet::operator==(const StoreParameterSet& o) const {
    if (instrument != o.instrument || params.size() != o.params.size()) return false;
    for (size_t i = 0; i < params.size(); ++i) {
        const StoreParameter &a = params[i], &b = o.params[i];
        if (a.name != b.name || a.shortName != b.shortName || a.unit != b.unit || a.decimals != b.decimals)
            return false;
    }
    return true;
}

// The headers are built with no records and an empty date, only to read the models and the count.
// A count outside 1..kMaxHeaderParameters becomes 0, so no parameter fields are read at all.
StoreContext StoreContextOf(const TableImage& image) {
    StoreContext ctx;
    ctx.image = image;
    const ArchiveFileHeader h = BuildArchiveHeader(kArchAla, image, 0, PackedDateTime{}, nullptr, nullptr, 0);
    ctx.chromModel = h.ChromType();
    ctx.moistModel = h.MoistType();
    const ArchiveFileHeader m = BuildArchiveHeader(kArchMch, image, 0, PackedDateTime{}, nullptr, nullptr, 0);
    const int n = m.ParameterCount();
    ctx.chromParams = n >= 1 && n <= kMaxHeaderParameters ? n : 0;
    return ctx;
}

std::vector<StoreParameterSet> ParameterSetsOf(const StoreContext& ctx, int64_t since) {
    // Always two sets: [0] for instrument 0 and [1] for instrument 1, both starting at `since`.
    // Instrument 0's loop stops at the first missing field, so it can hold fewer than chromParams
    // entries.
    std::vector<StoreParameterSet> out(2);
    out[0].since = out[1].since = since;
    out[1].instrument = 1;
    for (int i = 0; i < ctx.chromParams; ++i) {
        const uint8_t* f = ctx.image.Field(1, i);
        if (!f) break;
        StoreParameter p;
        p.name = ZeroPadded(f, 40);
        p.shortName = ZeroPadded(f + 40, 10);
        // Only unit indexes below 12 are looked up in kUnits2; any other index gives an empty
        // unit.
        p.unit = f[50] < 12 ? Trimmed(kUnits2[f[50]]) : "";
        p.decimals = f[61];
        out[0].params.push_back(std::move(p));
    }
    // The moisture meter's value columns, headed as its viewer heads them.
    for (int i = 0; i < kMoistValueCount; ++i) {
        StoreParameter p;
        for (int line = 0; line < 3; ++line) {
            const std::string part = Trimmed(MoistValueHeading(ctx.moistModel, i, line));
            if (!part.empty()) p.name += (p.name.empty() ? "" : " ") + part;
        }
        p.shortName = Trimmed(MoistValueHeading(ctx.moistModel, i, 1));
        p.unit = Trimmed(MoistValueHeading(ctx.moistModel, i, 3));
        p.decimals = kMoistDecimals;
        out[1].params.push_back(std::move(p));
    }
    return out;
}

// Picks the latest `since` of that instrument that is not after `moment`. If `moment` precedes
// every set, the oldest is used, and if the instrument has no set, 0. With sets at 100 and 200:
// moment 150 gives 100, moment 50 gives 100, and moment 250 gives 200.
int64_t SetInForce(const StoreContext& ctx, int instrument, int64_t moment) {
    int64_t best = 0, oldest = 0;
    bool any = false, found = false;
    for (const StoreParameterSet& s : ctx.sets) {
        if (s.instrument != instrument) continue;
        if (!any || s.since < oldest) oldest = s.since;
        any = true;
        if (s.since <= moment && (!found || s.since > best)) best = s.since, found = true;
    }
    return found ? best : oldest;
}

// A record shorter than its kind's size yields an empty StoreDecoded. Event kinds need an intact
// record to get any columns, while measured kinds still get status and counts but every value
// becomes NaN.
StoreDecoded DecodeForStore(ArchiveKind kind, const StoreRecord& r, const StoreContext& ctx) {
    StoreDecoded d;
    const size_t size = size_t(KindInfo(kind).recordSize);
    if (r.bytes.size() < size) return d;
    const uint8_t* b = r.bytes.data();
    if (kind == kArchAla) {
        if (!r.intact) return d;
        d.code = DiagnosticCode(b);
        const DiagnosticRow row = DecodeDiagnostic(b, DiagnosticContext{ctx.chromModel, ctx.moistModel, &ctx.image});
        d.texts = row.valid;
        for (int c = 0; c < kStoreTextColumns; ++c) d.t[size_t(c)] = Trimmed(row.cells[size_t(3 + c)]);
        return d;
    }
    if (kind == kArchAud) {
        if (!r.intact) return d;
        bool bad = false;
        const EventRow row = DecodeIntervention(b, ctx.image, &bad);
        d.texts = !bad;
        d.table = InterventionTable(b);
        d.field = InterventionField(b);
        for (int c = 0; c < kStoreTextColumns; ++c) d.t[size_t(c)] = Trimmed(row[size_t(2 + c)]);
        return d;
    }
    d.measured = true;
    if (kind == kArchClb) {
        d.status = ReadCheckedRecord(kChromCalibration, b, r.intact).status;
        return d;
    }
    const ArchiveRecord rec = ReadCheckedRecord(ChromKindOfArchive(kind), b, r.intact);
    const int instrument = KindInfo(kind).source;
    d.status = rec.status;
    // Instrument 1 takes the record's own value count; instrument 0 takes the count found in the
    // image.
    d.values = instrument ? rec.ValueCount() : ctx.chromParams;
    d.paramSince = SetInForce(ctx, instrument, r.moment);
    for (int i = 0; i < d.values; ++i) {
        const RecordValue v = rec.Value(i);
        d.value[size_t(i)] = v.present && r.intact ? double(v.value) : std::nan("");
        // Value i sets bit i of warn and alarm, so an index must stay below 64 to fit the int64_t.
        if (v.warn) d.warn |= int64_t(1) << i;
        if (v.alarm) d.alarm |= int64_t(1) << i;
    }
    return d;
}

// Returns 1 when either rule field is absent or the summer rule's first byte is zero, and 0 when
// only the winter rule's first byte is zero. In the hour before the change, `pass` chooses which
// of the two runs is meant.
int WinterOf(const StoreContext& ctx, int64_t moment, int pass) {
    const uint8_t* summer = ctx.image.Field(6, 0);
    const uint8_t* winter = ctx.image.Field(6, 3);
    if (!summer || !winter) return 1;
    const PackedDateTime p = PackedOf(moment);
    if (summer[0] == 0 || winter[0] == 0) return summer[0] == 0 ? 1 : 0;
    PackedDateTime change;
    if (WinterChangeOf(p[0], summer, winter, change)) {
        const int64_t at = SecondsOfPacked(change.data());
        if (moment >= at - 3600 && moment < at) return pass > 0 ? 1 : 0;  // the hour run twice
    }
    return WinterTimeFlag(p.data(), summer, winter) ? 1 : 0;
}

std::string StoredValueText(double value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, float(value));
    return std::string(buf, r.ptr);
}

// POSIX `timezone` counts seconds west of UTC; the sign is flipped so east is positive, turning
// UTC+3's -10800 into 10800.
int64_t ComputerZoneSeconds() {
    tzset();
    return -int64_t(timezone);
}

// For example, -12600 becomes "-03:30".
std::string ZoneText(int64_t s) {
    const int64_t a = s < 0 ? -s : s;
    return Sprintf("%c%02d:%02d", s < 0 ? '-' : '+', int(a / 3600), int(a % 3600 / 60));
}

// Accepts only "±HH:MM" with hours up to 14 and minutes up to 59, so "+05:30" gives 19800.
// `seconds` is unchanged on false.
bool ZoneSecondsOf(const std::string& t, int64_t& seconds) {
    if (t.size() != 6 || (t[0] != '+' && t[0] != '-') || t[3] != ':') return false;
    for (size_t i : {1, 2, 4, 5})
        if (t[i] < '0' || t[i] > '9') return false;
    const int h = (t[1] - '0') * 10 + (t[2] - '0'), m = (t[4] - '0') * 10 + (t[5] - '0');
    if (h > 14 || m > 59) return false;
    seconds = (t[0] == '-' ? -1 : 1) * int64_t(h * 3600 + m * 60);
    return true;
}

}  // namespace zul

namespace zul {

// The positions are fixed: 0 winter, 1–5 measurement data, 6 code, 7–8 tbl/fld, 9–13 texts, 14–33
// values. DecodedCells indexes by these numbers.
const char* const kDecodedColumnNames[kDecodedColumnCount] = {
    "winter", "status", "warn", "alarm", "nval", "pset", "code", "tbl", "fld", "t1", "t2", "t3", "t4", "t5",
    "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13", "v14", "v15",
    "v16", "v17", "v18", "v19",
};

// Text cells point into `d`, so `d` must outlive the returned array. Cells not filled keep their
// value-initialized state.
std::array<DecodedCell, kDecodedColumnCount> DecodedCells(const StoreDecoded& d) {
    std::array<DecodedCell, kDecodedColumnCount> c{};
    auto integer = [](int64_t v) {
        DecodedCell x;
        x.type = DecodedCell::kInt;
        x.i = v;
        return x;
    };
    const bool values = d.measured;
    c[0] = integer(d.winter);
    if (values) {
        c[1] = integer(d.status);
        c[2] = integer(d.warn);
        c[3] = integer(d.alarm);
        c[4] = integer(d.values);
        c[5] = integer(d.paramSince);
    }
    if (d.code >= 0) c[6] = integer(d.code);
    if (d.table >= 0) c[7] = integer(d.table), c[8] = integer(d.field);
    for (int t = 0; t < kStoreTextColumns && d.texts; ++t) {
        c[size_t(9 + t)].type = DecodedCell::kText;
        c[size_t(9 + t)].s = &d.t[size_t(t)];
    }
    // NaN values, meaning absent or not intact, leave their cell unset.
    for (int v = 0; v < d.values && v < kStoreValueColumns; ++v) {
        if (std::isnan(d.value[size_t(v)])) continue;
        c[size_t(14 + v)].type = DecodedCell::kReal;
        c[size_t(14 + v)].d = d.value[size_t(v)];
    }
    return c;
}

// The dialect supplies the time, boolean, integer, value and zone expressions. zul_value turns
// each record into one row per parameter through param_no rows with n < nval. It finds a
// parameter's name by matching pset to p.since, prefixes instrument 1's kinds with 'w', gives a
// null value when the record is not intact, and shifts out warn and alarm bit n.
std::string PublicViews(const ViewDialect& d) {
    const std::string moment = d.Time("r.moment"), at = d.at, intact = "r.intact" + d.asInteger + " AS intact";
    return "CREATE VIEW zul_controller AS SELECT mac, name, type, hardware, software, address, " + d.zone +
           " AS zone FROM controller;"
           "CREATE VIEW zul_parameter AS SELECT c.mac, " + d.Time("p.since") + " AS since, p.param, p.name, p.short,"
           " p.unit, p.decimals FROM parameter p JOIN controller c ON c.id = p.controller WHERE p.instrument = 0;"
           "CREATE VIEW zul_value AS SELECT c.mac, CASE WHEN r.instrument = 1 THEN 'w' || r.kind ELSE r.kind END AS kind, " +
           at + " AS at, " + moment + " AS moment, r.winter, n.n AS param, p.name, p.short, p.unit, CASE WHEN r.intact" +
           d.isTrue + " THEN " + d.value + " END AS value, (r.warn >> n.n) & 1 AS warn, (r.alarm >> n.n) & 1 AS alarm,"
           " r.status, " + intact +
           " FROM record r JOIN controller c ON c.id = r.controller JOIN param_no n ON n.n < r.nval"
           " LEFT JOIN parameter p ON p.controller = r.controller AND p.instrument = r.instrument AND p.since = r.pset"
           " AND p.param = n.n WHERE r.kind IN ('meas', 'hour', 'day');"
           "CREATE VIEW zul_diagnostic AS SELECT c.mac, r.key AS idx, " + at + " AS at, " + moment +
           " AS moment, r.winter, r.code, r.t1 AS event, r.t2 AS object, r.t3 AS value, r.t4 AS setpoint, r.t5 AS unit, " +
           intact + " FROM record r JOIN controller c ON c.id = r.controller WHERE r.kind = 'diag';"
           "CREATE VIEW zul_intervention AS SELECT c.mac, r.key AS idx, " + at + " AS at, " + moment +
           " AS moment, r.winter, r.tbl, r.fld, r.t1 AS caption, r.t2 AS old, r.t3 AS new, r.t4 AS unit,"
           " r.t5 AS operator, " + intact + " FROM record r JOIN controller c ON c.id = r.controller"
           " WHERE r.kind = 'interv';"
           "CREATE VIEW zul_collection AS SELECT " + d.Time("started") + " AS started, mac, subscriber, link, " +
           d.clock + " AS clock, added, CASE WHEN ok" + d.isTrue + " THEN 'ok' ELSE 'failed' END AS result"
           " FROM collection;";
}

std::string DecodedColumnList() {
    std::string s;
    for (const char* n : kDecodedColumnNames) s += std::string(s.empty() ? "" : ", ") + n;
    return s;
}

// DecodedAssignments(3, '$') gives "winter=$3, status=$4, ...", numbering the placeholders
// consecutively from `first`.
std::string DecodedAssignments(int first, char mark) {
    std::string s;
    for (int i = 0; i < kDecodedColumnCount; ++i)
        s += Sprintf("%s%s=%c%d", i ? ", " : "", kDecodedColumnNames[i], mark, first + i);
    return s;
}

}  // namespace zul
