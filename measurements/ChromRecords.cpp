/*
 * Lays out the chromatograph's archive tables as text cells for the viewers and gives their files
 * and workbooks names. ChromTable keeps the caller's record bytes, and Scan checks each record's
 * CRC once into valid_ and averages each parameter over the usable records. Cell routes a row to
 * the heading, measurement, average or calibration formatter. Each formatter reads the record
 * through ReadCheckedRecord and takes the stored verdict rather than checking again. Moments are
 * printed as day.month.year and hour:minute:second from bytes 2,1,0 and 3,4,5.
 */
#include "measurements/ChromRecords.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "link/Crc16.h"
#include "measurements/ArchiveRecord.h"
#include "measurements/ChromFetch.h"
#include "shell/Suplfunc.h"
#include "tables/Stringi.h"

namespace zul {

namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // Output past 255 characters is cut; a formatting error gives an empty string.
    return std::string(buf, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buf - 1));
}

// "dd.mm.yy hh:mm:ss" of a 6-byte date-time.
std::string DateTimeText(const uint8_t* p) {
    return Printf("%02d.%02d.%02d %02d:%02d:%02d", p[2], p[1], p[0], p[3], p[4], p[5]);
}

}  // namespace

// The size comes from the KindInfo entry of the kind's archive kind.
int ChromRecordSize(ChromTableKind kind) { return KindInfo(ChromArchiveKind(kind)).recordSize; }

// A record is valid when Crc16 over all its bytes, check bytes included, comes to zero.
bool ChromRecordValid(const uint8_t* record, int size) { return Crc16(record, uint16_t(size)) == 0; }

std::string CentreInTen(const std::string& text) {
    const int length = Utf8Length(text);
    // Pads on the left to centre in ten characters: "abc" gets 3 blanks; ten or more characters
    // get a single blank.
    const int blanks = length < 10 ? (10 - length) / 2 : 1;
    return std::string(size_t(blanks), ' ') + text;
}

ChromTable::ChromTable(ChromTableKind kind, const ArchiveFileHeader& header, const uint8_t* records, size_t count)
    : kind_(kind), header_(header), records_(records), count_(records ? count : 0),
      recordSize_(ChromRecordSize(kind)) {
    const int n = header.ParameterCount();
    // A parameter count outside 1..kMaxHeaderParameters gives no value columns.
    params_ = n >= 1 && n <= kMaxHeaderParameters ? n : 0;
    Scan();
}

int ChromTable::FixedColumns() const {
    switch (kind_) {
    case kChromMeasurement: return 2;
    case kChromCalibration: return 0;
    default: return 3;
    }
}

int ChromTable::Columns() const {
    switch (kind_) {
    // Measurements have date and time plus one column per parameter, e.g. 5 parameters give 7.
    // Averages add end time and count before the values; calibrations have four fixed columns.
    case kChromMeasurement: return params_ + 2;
    case kChromCalibration: return 4;
    default: return params_ + 4;
    }
}

int ChromTable::Decimals(int param) const {
    if (param < 0 || param >= params_) return 0;
    return header_.Slot(param).decimals;
}

std::string ChromTable::Caption() const {
    const uint8_t* s = header_.PeriodStart();
    const uint8_t* e = header_.PeriodEnd();
    switch (kind_) {
    case kChromMeasurement:
        return "Измерительные данные хроматографа за период  с  " + DateTimeText(s) + "  по  " + DateTimeText(e);
    case kChromHourly:
        return Printf("Часовые данные хроматографа за период с %02d.%02d.%02d  %02dч  по  %02d.%02d.%02d  %02dч", s[2],
                      s[1], s[0], s[3], e[2], e[1], e[0], e[3]);
    case kChromDaily:
        return Printf("Суточные данные хроматографа за период с %02d.%02d.%02d  по  %02d.%02d.%02d", s[2], s[1], s[0],
                      e[2], e[1], e[0]);
    case kChromCalibration:
        return "Калибровочные данные хроматографа за период  с  " + DateTimeText(s) + "  по  " + DateTimeText(e);
    default: break;  // the moisture meter's tables are MoistTable's
    }
    return {};
}

std::string ChromTable::Cell(int row, int column) const {
    // Any cell outside the table is empty.
    if (row < 0 || column < 0 || row >= Rows() || column >= Columns()) return {};
    if (row < FixedRows()) return HeadingCell(row, column);
    // Record index is the row less the heading rows.
    const size_t i = size_t(row - FixedRows());
    const uint8_t* r = Record(i);
    switch (kind_) {
    case kChromMeasurement: return MeasurementCell(r, valid_[i], column);
    case kChromCalibration: return CalibrationCell(r, valid_[i], column);
    default: return AverageCell(r, valid_[i], column);
    }
}

std::string ChromTable::HeadingCell(int row, int column) const {
    static const char* const kMeasurement[2][2] = {{"   Дата", "   Время"}, {"", ""}};
    static const char* const kAverage[2][4] = {{"   Дата", "   Время", "  Время", "Кол. ликв."},
                                               {"  начала", "  начала", "  конца", " данных"}};
    const int fixed = FixedColumns();
    if (column < fixed) return kind_ == kChromMeasurement ? kMeasurement[row][column] : kAverage[row][column];
    if (kind_ != kChromMeasurement && column == 3) return kAverage[row][3];
    const int p = column - FirstValueColumn();
    const ParameterSlot slot = header_.Slot(p);
    if (row == 0) return CentreInTen(Cp1251ToUtf8(slot.Name()));
    const uint8_t unit = slot.unitCode;
    // Unit codes of 12 and above show a blank unit.
    return CentreInTen(unit < 12 ? kUnits2[unit] : "");
}

std::string ChromTable::MeasurementCell(const uint8_t* bytes, bool valid, int column) const {
    // A record that failed its check shows the two-word notice in columns 2 and 3 and nothing
    // else.
    if (!valid) {
        if (column == 2) return "  Данные";
        if (column == 3) return " недостов.";
        return {};
    }
    const uint8_t* r = bytes;
    if (column == 0) return Printf(" %02d.%02d.%02d", r[2], r[1], r[0]);
    if (column == 1) return Printf(" %02d:%02d:%02d", r[3], r[4], r[5]);
    const ArchiveRecord rec = ReadCheckedRecord(kind_, bytes, true);
    // Off wins over no link, and both win over the value.
    if (rec.Off()) return " 0";
    if (rec.NoLink()) return " ";
    const int p = column - 2;
    const RecordValue v = rec.Value(p);
    if (!v.present) return "  NAN";
    // Alarm '#' wins over warning '*', which wins over the calibration mark '"'.
    const char mark = v.alarm ? '#' : v.warn ? '*' : rec.Calibrating() ? '"' : ' ';
    return " " + FormatFixed(v.value, Decimals(p)) + " " + mark;
}

std::string ChromTable::AverageCell(const uint8_t* bytes, bool valid, int column) const {
    if (!valid) {
        if (column == 1) return "     Данные";
        if (column == 2) return "недостов.";
        return {};
    }
    const uint8_t* r = bytes;
    const ArchiveRecord rec = ReadCheckedRecord(kind_, bytes, true);
    switch (column) {
    case 0: return Printf(" %02d.%02d.%02d", r[2], r[1], r[0]);
    case 1: return Printf(" %02d:%02d:%02d", r[3], r[4], r[5]);
    case 2:
        return Printf(" %02d:%02d:%02d%s", rec.endHour, rec.endMinute, rec.endSecond,
                      kind_ == kChromDaily && !rec.endMark ? "*" : "");
    case 3: return Printf(" %d", int(rec.count));
    default: break;
    }
    if (rec.Off() || rec.NoLink()) return " 0";
    const RecordValue v = rec.Value(column - 4);
    if (!v.present) return "  NAN";
    // Any status bit set marks the average with '"'.
    const char mark = rec.status ? '"' : ' ';
    return " " + FormatFixed(v.value, Decimals(column - 4)) + " " + mark;
}

std::string ChromTable::CalibrationCell(const uint8_t* r, bool valid, int column) const {
    if (!valid) {
        if (column == 0) return " Данные";
        if (column == 1) return "недостов.";
        return {};
    }
    const ArchiveRecord rec = ReadCheckedRecord(kind_, r, true);
    switch (column) {
    case 0: return Printf(" %02d.%02d.%02d", r[2], r[1], r[0]);
    case 1: return Printf(" %02d:%02d:%02d", r[3], r[4], r[5]);
    case 2: return rec.failed ? "   Неудачная" : "   Норма";
    // Status as two hex bytes, high first.
    default: return Printf("%02X %02X", rec.statusHigh, rec.status);
    }
}

void ChromTable::Scan() {
    valid_.resize(count_);
    // The verdict is stored once here; cells and averages reuse it rather than checking again.
    for (size_t i = 0; i < count_; ++i) valid_[i] = ChromRecordValid(Record(i), recordSize_);
    if (kind_ == kChromCalibration) return;
    // Calibrations have no values, so they stop before this; sums are kept in double.
    double sum[kMaxHeaderParameters] = {};
    size_t valid[kMaxHeaderParameters] = {};
    for (size_t i = 0; i < count_; ++i) {
        if (!valid_[i]) continue;
        const ArchiveRecord rec = ReadCheckedRecord(kind_, Record(i), true);
        if (rec.Off() || rec.NoLink()) continue;
        for (int p = 0; p < params_; ++p) {
            const RecordValue v = rec.Value(p);
            if (!v.present) continue;
            sum[p] += double(v.value);
            ++valid[p];
        }
    }
    // Values 1.0, 2.0 and NaN average to 1.5; a parameter with no usable value averages to 0.
    for (int p = 0; p < params_; ++p) averages_[size_t(p)] = valid[p] ? float(sum[p] / double(valid[p])) : 0.0f;
}

std::string ChromTable::StatusCaption(size_t i) const {
    const uint8_t* r = Record(i);
    switch (kind_) {
    case kChromMeasurement:
        return Printf(" Измерительные данные (%02d.%02d.%02d  %02d:%02d:%02d)", r[2], r[1], r[0], r[3], r[4], r[5]);
    case kChromHourly: {
        // The captions pass the stored verdict, not a fresh check.
        const ArchiveRecord a = ReadCheckedRecord(kind_, r, RecordValid(i));
        return Printf(" Часовые данные с %02d.%02d.%02d %02d:%02d:%02d по %02d:%02d:%02d", r[2], r[1], r[0], r[3], r[4],
                      r[5], a.endHour, a.endMinute, a.endSecond);
    }
    case kChromDaily: {
        const ArchiveRecord a = ReadCheckedRecord(kind_, r, RecordValid(i));
        return Printf(" Суточные данные с %02d.%02d.%02d %02d:%02d:%02d по %02d:%02d:%02d%c", r[2], r[1], r[0], r[3],
                      r[4], r[5], a.endHour, a.endMinute, a.endSecond, a.endMark ? '*' : ' ');
    }
    case kChromCalibration:
        return Printf("Статус калибровки   %02d.%02d.%02d   %02d:%02d:%02d", r[2], r[1], r[0], r[3], r[4], r[5]);
    default: break;
    }
    return {};
}

const char* ChromFileExtension(ChromTableKind kind) {
    // Kinds past kMoistDaily get no extension.
    return kind <= kMoistDaily ? KindInfo(ChromArchiveKind(kind)).extension : "";
}

std::string ChromFileName(ChromTableKind kind, uint8_t address, const uint8_t* first) {
    static const uint8_t kNone[6] = {};
    // A null first moment gives zeros in the name.
    const uint8_t* f = first ? first : kNone;
    // Address 5 with first bytes 24,3,7 gives "zul17_005_240307" plus the extension; calibrations
    // also append "-" and bytes 3..5.
    std::string name = Printf("zul%02d_%03d_%02d%02d%02d", 17, address, f[0], f[1], f[2]);
    if (kind == kChromCalibration) name += Printf("-%02d%02d%02d", f[3], f[4], f[5]);
    return name + ChromFileExtension(kind);
}

std::string ChromWorkbookName(ChromTableKind kind, uint8_t address, const uint8_t* first) {
    static const uint8_t kNone[6] = {};
    const uint8_t* f = first ? first : kNone;
    static const char* const kSuffix[4] = {"_mom", "_hou", "_day", "_clb"};
    // The suffix is picked by the low two bits of the kind.
    return Printf("zul%02d_%03d_%02d%02d%02d%s.xlsx", 17, address, f[0], f[1], f[2], kSuffix[kind & 3]);
}

}  // namespace zul
