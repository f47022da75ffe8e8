// What the store keeps of a record beside its bytes, for SQL: its season, its
// status and values (flag bits apart), or the texts an event viewer shows of it.
// Made by the archive kind's own reader (measurements/ArchiveRecord.h,
// DecodeDiagnostic, DecodeIntervention); nothing here reads a record's bytes.
//
//   StoreContext ctx = StoreContextOf(image, zoneSeconds);       // once per controller
//   record.decoded = DecodeForStore(kArchMch, record, ctx);       // before the put
//   ... the store decides the record's pass, then:
//   record.decoded.winter = WinterOf(ctx, record.moment, record.pass);
//
// The parameters (names, short names, units, decimals) a value row carries are the
// controller's table 1 as seen at a collection: a `StoreParameterSet`, dated, and
// each value record points at the set in force at its moment (`paramSince`).
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tables/ArchiveHeader.h"
#include "tables/TableImage.h"

namespace zul {

struct StoreRecord;

constexpr int kStoreValueColumns = kMaxHeaderParameters;  // v0..v19
constexpr int kStoreTextColumns = 5;                      // t1..t5: the viewer's columns 3..7

struct StoreDecoded {
    int winter = 1;               // 1 winter time, 0 summer time
    bool measured = false;        // a record of values (or a calibration): status and values set
    int status = 0;               // the record's status byte (value kinds)
    int64_t warn = 0, alarm = 0;  // bit i: value i beyond the warning / alarm limit
    int values = 0;               // values the record holds (0 for the event kinds)
    std::array<double, kStoreValueColumns> value{};  // NaN: a value without value (NULL)
    int code = -1;                // diagnostic: the event code; -1 none
    int table = -1, field = -1;   // intervention: the field written
    bool texts = false;           // t[] are set (events, intact)
    std::array<std::string, kStoreTextColumns> t;
    int64_t paramSince = 0;       // the parameter set in force (value kinds)
};

// One parameter as a value row names it.
struct StoreParameter {
    std::string name, shortName, unit;
    int decimals = 0;
};
// A controller's parameters from `since` (seconds) on: instrument 0 table 1's
// records, instrument 1 the moisture meter's four value columns.
struct StoreParameterSet {
    int instrument = 0;
    int64_t since = 0;
    std::vector<StoreParameter> params;
    bool operator==(const StoreParameterSet& o) const;
};

struct StoreContext {
    TableImage image;
    uint8_t chromModel = 0, moistModel = 0;  // as a file header built from the image holds them
    int chromParams = 0;                     // parameters of table 1 in use (header byte 52)
    std::vector<StoreParameterSet> sets;     // held, by instrument, oldest first
};
StoreContext StoreContextOf(const TableImage& image);
// The parameter sets an image gives (instrument 0 and 1) from `since` on.
std::vector<StoreParameterSet> ParameterSetsOf(const StoreContext& ctx, int64_t since);
// The `since` of the set of `instrument` in force at `moment`: the newest from at or
// before it, else the oldest held; 0 when none is held.
int64_t SetInForce(const StoreContext& ctx, int instrument, int64_t moment);

StoreDecoded DecodeForStore(ArchiveKind kind, const StoreRecord& record, const StoreContext& ctx);
// The season of a moment under table 6's rules; the hour the autumn change runs
// twice is summer time in its first pass and winter time in a later one.
int WinterOf(const StoreContext& ctx, int64_t moment, int pass);

// A value column's text in the store's exports: the shortest text that gives the
// controller's float back ("12.345").
std::string StoredValueText(double value);

// The computer's standard offset from UTC (seconds east, summer time left out).
int64_t ComputerZoneSeconds();
// "+03:00" of seconds east of UTC; false from ZoneSecondsOf for a text not of that form.
std::string ZoneText(int64_t seconds);
bool ZoneSecondsOf(const std::string& text, int64_t& seconds);

}  // namespace zul

namespace zul {

// The decoded columns of the store's record table, in the order the engines bind them.
constexpr int kDecodedColumnCount = 9 + kStoreTextColumns + kStoreValueColumns;
extern const char* const kDecodedColumnNames[kDecodedColumnCount];
struct DecodedCell {
    enum Type : uint8_t { kNull, kInt, kReal, kText } type = kNull;
    int64_t i = 0;
    double d = 0;
    const std::string* s = nullptr;  // points into the StoreDecoded
};
std::array<DecodedCell, kDecodedColumnCount> DecodedCells(const StoreDecoded& d);
// The public views (zul_controller ... zul_collection) in an engine's words: what
// differs between the engines is how a time, a zone, a value and a truth are spelt.
struct ViewDialect {
    std::string Time(const std::string& seconds) const { return time.first + seconds + time.second; }
    std::pair<std::string, std::string> time;  // around seconds from 30.12.1899: the local time
    std::string at;                            // the true instant of a record r of controller c
    std::string zone;                          // "+03:00" of controller.zone
    std::string value;                         // value n.n of record r
    std::string isTrue;                        // "= 1" or "" after a truth column
    std::string asInteger;                     // "" or "::integer" after r.intact
    std::string clock;                         // collection.clock as a time
};
std::string PublicViews(const ViewDialect& d);

// "winter, status, ..., v19" and "winter=?N, status=?N+1, ..." for the statements.
std::string DecodedColumnList();
std::string DecodedAssignments(int firstParameter, char mark);

}  // namespace zul
