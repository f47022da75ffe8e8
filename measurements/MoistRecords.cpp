/*
 * Turns moisture-meter archive records into text cells and headings for a table. `MoistTable`
 * keeps the header, a pointer to the record bytes, a count and the record size. `Cell` writes date
 * and time itself and hands the other columns to `MeasurementCell` or `AverageCell` by kind.
 * Value-column headings come from `MoistValueHeading` and depend on the header's meter type.
 */
#include "measurements/MoistRecords.h"


#include "measurements/ArchiveRecord.h"
#include "shell/Suplfunc.h"
#include "tables/Stringi.h"

namespace zul {

const char* MoistValueHeading(uint8_t meterType, int value, int line) {
    static const char* const kHeadings[kMoistValueCount][4] = {
        {"Т т.росы", "WDP", "при Рраб.", "°С"},
        {"Т т.росы", "HDP", "при Рраб.", "°С"},
        {"Р изб.", "WDP", "", "bar"},
        {"Прив. Т т.росы", "по воде", "к Р абс.", "°С"},
    };
    static const char* const kPressure[4] = {"Давление", " ", " ", "bar"};
    // A value index outside 0..`kMoistValueCount`-1 or a line outside 0..3 gets an empty heading.
    if (value < 0 || value >= kMoistValueCount || line < 0 || line > 3) return "";
    // For meter type 2, value 2 takes the pressure headings instead of its table row.
    if (value == 2 && meterType == 2) return kPressure[line];
    return kHeadings[value][line];
}

MoistTable::MoistTable(ChromTableKind kind, const ArchiveFileHeader& header, const uint8_t* records, size_t count)
    : kind_(kind), header_(header), records_(records), count_(records ? count : 0), size_(ChromRecordSize(kind)) {}

bool MoistTable::RecordValid(size_t i) const { return i < count_ && ChromRecordValid(Record(i), size_); }

std::string MoistTable::Caption() const {
    const uint8_t* s = header_.PeriodStart();
    const uint8_t* e = header_.PeriodEnd();
    switch (kind_) {
    case kMoistHourly:
        // Period bytes are stored year, month, day, hour and printed day first; the hourly caption
        // adds the hour byte.
        return Sprintf("Часовые данные влагомера за период с %02d.%02d.%02d  %02dч  по  %02d.%02d.%02d  %02dч", s[2],
                       s[1], s[0], s[3], e[2], e[1], e[0], e[3]);
    case kMoistDaily:
        return Sprintf("Суточные данные влагомера за период с %02d.%02d.%02d  по  %02d.%02d.%02d", s[2], s[1], s[0],
                       e[2], e[1], e[0]);
    default:
        return "Мгновенные данные влагомера за период  с  " + MomentText(s) + "  по  " + MomentText(e);
    }
}

std::vector<std::string> MoistTable::Heading(int column) const {
    // Columns 4 up to `kMoistColumns` show values, indexed from 0 as column - 4.
    if (column >= 4 && column < kMoistColumns) {
        std::vector<std::string> h;
        for (int line = 0; line < 4; ++line) h.emplace_back(MoistValueHeading(header_.MoistType(), column - 4, line));
        return h;
    }
    if (kind_ == kMoistMeasurement) {
        switch (column) {
        case 0: return {"Дата"};
        case 1: return {"Время"};
        case 2: return {"Статус", "контроллера"};
        case 3: return {" Признаки ", "состояния", "влагомера"};
        default: return {};
        }
    }
    switch (column) {
    case 0: return {"Дата", "начала  "};
    case 1: return {"Время", "начала  "};
    case 2: return {"Время", "конца"};
    case 3: return {"Статус", "контроллера"};
    default: return {};
    }
}

std::string MoistTable::Cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= Rows() || column >= Columns()) return {};
    const uint8_t* r = Record(size_t(row));
    // An invalid record shows a two-part marker across the date and time cells and leaves the
    // other cells empty.
    if (!RecordValid(size_t(row))) {
        if (column == 0) return "     Данные";
        if (column == 1) return " недостов.";
        return {};
    }
    if (column == 0) return Sprintf("  %02d.%02d.%02d", r[2], r[1], r[0]);
    if (column == 1) return Sprintf("  %02d:%02d:%02d", r[3], r[4], r[5]);
    return kind_ == kMoistMeasurement ? MeasurementCell(r, column) : AverageCell(r, column);
}

std::string MoistTable::MeasurementCell(const uint8_t* r, int column) const {
    const ArchiveRecord rec = ReadCheckedRecord(kind_, r, true);
    // The controller status is always shown. When the controller is off or has no link, that text
    // replaces the other columns.
    if (column == 2) return rec.status == 0 ? "  Норма" : Sprintf("  0x%02X", rec.status);
    if (rec.Off()) return column == 3 ? "" : "  Выкл.";
    if (rec.NoLink()) return column == 3 ? " Нет связи" : "       0";
    if (column == 3) return rec.meterStatus == 0 ? "  Норма" : Sprintf("  0x%04X", rec.meterStatus);
    return "  " + FormatMoistureValue(rec.Value(column - 4).value);
}

std::string MoistTable::AverageCell(const uint8_t* r, int column) const {
    const ArchiveRecord rec = ReadCheckedRecord(kind_, r, true);
    if (column == 2)
        return Sprintf("   %02d:%02d:%02d%s", rec.endHour, rec.endMinute, rec.endSecond,
                       kind_ == kMoistDaily && !rec.endMark ? "*" : "");
    if (column == 3) return rec.status == 0 ? "  Норма" : Sprintf("  0x%02X", rec.status);
    if (rec.Off()) return "  Выкл.";
    if (rec.NoLink()) return "       0";
    return "  " + FormatMoistureValue(rec.Value(column - 4).value);
}

}  // namespace zul
