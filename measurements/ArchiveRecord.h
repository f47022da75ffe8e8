// One record of the chromatograph's or the moisture meter's archives as values:
// the one place that knows where a record keeps its moment, status, values and
// check. The viewers, trends, reports, the spreadsheet export and the store read
// records through it; nothing else looks inside the bytes.
//
//   ArchiveRecord r = ReadArchiveRecord(kChromMeasurement, bytes);
//   if (!r.intact) ...                        // the check failed: nothing else is to be trusted
//   if (r.Off() || r.NoLink()) ...           // no values were measured
//   RecordValue v = r.Value(3);               // flag bits cleared, warn/alarm apart
//   if (v.present) use(v.value, v.warn, v.alarm);
//
// Layouts (bytes):
//  chromatograph measurement (94): moment 0..5, status 7, chromatograph status word
//    8..9, 20 values at 12 + 4*i whose two low mantissa bits are zone flags (bit 0
//    warning, bit 1 alarm), check 92..93.
//  chromatograph hourly and daily (94): start 0..5, end hour 6 (daily: bit 7 a mark),
//    end minute 7, end second 8, status 9, count 10..11, 20 averages at 12 + 4*i
//    used as they are, check 92..93.
//  calibration (10): moment 0..5, status low 6 (bit 0: failed), status high 7, check 8..9.
//  moisture measurement (29): moment 0..5, status 6, meter status word 9 (low) and
//    10 (high), 4 values at 11 + 4*i, check 27..28.
//  moisture hourly and daily (28): start 0..5, end 6..8 as above, status 9, 4 averages
//    at 10 + 4*i, check 26..27.
#pragma once
#include <cstdint>

#include "measurements/ChromRecords.h"

namespace zul {

// Bits of a record's status byte.
constexpr uint8_t kRecordOff = 0x02;          // the controller was switched off
constexpr uint8_t kChromNoLink = 0x20;        // no link with the chromatograph
constexpr uint8_t kMoistNoLink = 0x04;        // no link with the moisture meter
constexpr uint8_t kChromCalibrating = 0x80;   // measured during a calibration

struct RecordValue {
    float value = 0;       // the flag bits cleared (measurements of the chromatograph)
    bool present = false;  // false for a value without value (NaN or infinity)
    bool warn = false;     // beyond the warning limit
    bool alarm = false;    // beyond the alarm limit
};

struct ArchiveRecord {
    ChromTableKind kind = kChromMeasurement;
    const uint8_t* bytes = nullptr;  // the caller's; the moment is bytes[0..5]
    bool intact = false;             // the check bytes are right
    uint8_t status = 0;              // the controller's status byte
    uint16_t meterStatus = 0;        // measurements: the instrument's status word
    // Hourly and daily records: the end of the interval and the records averaged.
    uint8_t endHour = 0, endMinute = 0, endSecond = 0;
    bool endMark = false;            // daily: bit 7 of the end hour
    uint16_t count = 0;
    // Calibration records.
    bool failed = false;
    uint8_t statusHigh = 0;

    const uint8_t* Moment() const { return bytes; }
    bool Off() const { return (status & kRecordOff) != 0; }
    bool NoLink() const { return (status & (IsMoistKind(kind) ? kMoistNoLink : kChromNoLink)) != 0; }
    bool Calibrating() const { return kind == kChromMeasurement && (status & kChromCalibrating) != 0; }
    // Values the kind holds: 20 of the chromatograph, 4 of the moisture meter, none
    // of a calibration.
    int ValueCount() const;
    // Value i (0 .. ValueCount()-1; another i gives an absent value).
    RecordValue Value(int i) const;
};

// `bytes` holds ChromRecordSize(kind) bytes; the record keeps pointing into them.
ArchiveRecord ReadArchiveRecord(ChromTableKind kind, const uint8_t* bytes);
// The same for a record whose check the caller has made already (a table checks each
// record once): `intact` is taken as it is given.
ArchiveRecord ReadCheckedRecord(ChromTableKind kind, const uint8_t* bytes, bool intact);

}  // namespace zul
