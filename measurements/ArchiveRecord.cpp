/*
 * Decodes the fixed byte layouts of archive records into ArchiveRecord fields and reads single
 * float values out of them. ReadArchiveRecord checks the record's CRC and hands over to
 * ReadCheckedRecord, which fills the status and the kind's own fields. Value then reads value i at
 * the offset ValuesAt gives for the kind.
 */
#include "measurements/ArchiveRecord.h"

#include <cstring>

#include "measurements/MoistRecords.h"
#include "shell/Suplfunc.h"

namespace zul {

namespace {

constexpr int kChromValuesAt = 12;

// Byte offset of value 0; value i lies at offset + 4*i, e.g. moisture measurement value 2 at
// 19..22.
int ValuesAt(ChromTableKind kind) {
    switch (kind) {
    case kMoistMeasurement: return 11;
    case kMoistHourly:
    case kMoistDaily: return 10;
    default: return kChromValuesAt;
    }
}

}  // namespace

int ArchiveRecord::ValueCount() const {
    if (kind == kChromCalibration) return 0;
    return IsMoistKind(kind) ? kMoistValueCount : kMaxHeaderParameters;
}

RecordValue ArchiveRecord::Value(int i) const {
    RecordValue v;
    if (!bytes || i < 0 || i >= ValueCount()) return v;
    uint32_t bits;
    // Copied through memcpy because the offset is not aligned; chromatograph value 3 is bytes
    // 24..27.
    std::memcpy(&bits, bytes + ValuesAt(kind) + 4 * i, 4);
    std::memcpy(&v.value, &bits, 4);
    // Presence is decided on the raw bits, before the flag bits are cleared.
    v.present = !IsNanOrInf(v.value);
    if (kind == kChromMeasurement) {
        v.warn = (bits & 1) != 0;
        v.alarm = (bits & 2) != 0;
        // Clears bits 0 and 1 so the value carries no zone flags.
        bits &= ~3u;
        std::memcpy(&v.value, &bits, 4);
    }
    return v;
}

ArchiveRecord ReadArchiveRecord(ChromTableKind kind, const uint8_t* r) {
    return ReadCheckedRecord(kind, r, r && ChromRecordValid(r, ChromRecordSize(kind)));
}

ArchiveRecord ReadCheckedRecord(ChromTableKind kind, const uint8_t* r, bool intact) {
    ArchiveRecord out;
    out.kind = kind;
    out.bytes = r;
    // A null record keeps its kind, intact false and every other field zero.
    if (!r) return out;
    out.intact = intact;
    switch (kind) {
    case kChromMeasurement:
        out.status = r[7];
        out.meterStatus = uint16_t(r[8] | r[9] << 8);
        break;
    case kChromCalibration:
        out.status = r[6];
        out.failed = (r[6] & 1) != 0;
        out.statusHigh = r[7];
        break;
    case kMoistMeasurement:
        out.status = r[6];
        out.meterStatus = uint16_t(r[9] | r[10] << 8);
        break;
    default:  // hourly and daily of both instruments
        out.status = r[9];
        // The 0x80 mask is applied only when the mark is set, and the mark is read only for the
        // two daily kinds.
        out.endMark = kind == kChromDaily || kind == kMoistDaily ? (r[6] & 0x80) != 0 : false;
        out.endHour = out.endMark ? r[6] & 0x7F : r[6];
        out.endMinute = r[7];
        out.endSecond = r[8];
        // Only chromatograph averages carry a count; for moisture averages bytes 10..13 are
        // already the first value.
        if (!IsMoistKind(kind)) out.count = uint16_t(r[10] | r[11] << 8);
        break;
    }
    return out;
}

}  // namespace zul
