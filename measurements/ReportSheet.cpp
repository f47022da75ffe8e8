/*
 * Turns the reports' records into a list of sheet cells and merged ranges, without touching any
 * file. The Cells helper appends numbers and texts to a ReportSheet. ChromRow walks kColumnMap to
 * lay one chromatograph record across columns 2..23, and MoistRow fills 24..27. Titles and
 * HeadReportColumns add the caption texts and the row-6 headings. DayReportCells and
 * MonthReportCells combine these per record row, then add the day's totals or the month's
 * averages.
 */
#include "measurements/ReportSheet.h"


#include "measurements/ArchiveRecord.h"
#include "measurements/ChromRecords.h"
#include "shell/Suplfunc.h"
#include "tables/Stringi.h"

namespace zul {

namespace {

constexpr int kSkip = -1;
// The chromatograph row: parameter per position (kSkip leaves one column alone).
constexpr int kColumnMap[] = {8, 10, 1, 2, 3, 4, 5, 6, 0, kSkip, 7, 9, 12, 18, 11, 13};
constexpr int kFirstColumn = 2;
constexpr int kMoistColumn = 24;
constexpr int kHeadingRow = 6;
// "--" fills a record that holds no data at all; " NAN" fills one missing value in an otherwise
// usable record.
constexpr const char* kEmpty = "--";
constexpr const char* kNan = " NAN";

bool ThreeColumns(int p) { return p == 18 || p == 11 || p == 13; }

class Cells {
public:
    explicit Cells(ReportSheet& s) : s_(s) {}
    void Number(int row, int column, float v) { s_.cells.push_back({row, column, false, v, {}}); }
    void Text(int row, int column, std::string t) { s_.cells.push_back({row, column, true, 0, std::move(t)}); }
    void Heat(int row, int column, float v, uint8_t unit) {
        std::array<float, 3> three;
        // A heat value fills all three of its columns or none.
        if (!HeatValueColumns(v, unit, three)) return;  // an unknown unit: the template's cells stay
        for (int k = 0; k < 3; ++k) Number(row, column + k, three[size_t(k)]);
    }

private:
    ReportSheet& s_;
};

// One hourly or daily record of the chromatograph across the report's columns.
void ChromRow(Cells& out, int row, const uint8_t* bytes, ChromTableKind kind, const ParameterUnits& units) {
    const ArchiveRecord r = ReadArchiveRecord(kind, bytes);
    const RecordValue probe = r.Value(8);
    // A record counts as empty when it is off, has no link, or has parameter 8 missing or below
    // 0.001. Every column of its row then reads "--", heat columns included.
    const bool empty = r.Off() || r.NoLink() || !probe.present || probe.value < 0.001f;
    int column = kFirstColumn;
    for (int p : kColumnMap) {
        if (p == kSkip) {
            // A skipped position advances one column and writes nothing there.
            ++column;
            continue;
        }
        const int width = ThreeColumns(p) ? 3 : 1;
        const RecordValue v = r.Value(p);
        if (empty || !v.present) {
            for (int k = 0; k < width; ++k) out.Text(row, column + k, empty ? kEmpty : kNan);
        } else if (width == 1) {
            out.Number(row, column, v.value);
        } else {
            out.Heat(row, column, v.value, units[size_t(p)]);
        }
        column += width;
    }
}

// One hourly or daily record of the moisture meter in its four columns.
void MoistRow(Cells& out, int row, const uint8_t* bytes, ChromTableKind kind) {
    const ArchiveRecord r = ReadArchiveRecord(kind, bytes);
    // Only the off and no-link flags blank the moisture columns; the presence of a single value is
    // not tested.
    if (r.Off() || r.NoLink()) {
        for (int k = 0; k < 4; ++k) out.Text(row, kMoistColumn + k, kEmpty);
        return;
    }
    out.Number(row, kMoistColumn, r.Value(0).value);
    out.Number(row, kMoistColumn + 1, r.Value(3).value);
    out.Number(row, kMoistColumn + 2, r.Value(1).value);
    // The product is taken in long double, then narrowed to float for the cell.
    out.Number(row, kMoistColumn + 3, float((long double)r.Value(2).value * 1.019716213L));
}

void Titles(ReportSheet& s, const std::string& object, std::string period) {
    Cells out(s);
    out.Text(2, 7, object);
    // The object's name is merged across columns 7..28 of row 2, and the period across 22..28 of
    // row 4.
    s.merges.push_back({2, 7, 28});
    out.Text(4, 22, std::move(period));
    s.merges.push_back({4, 22, 28});
}

std::string SafeName(std::string object) {
    for (char& c : object)
        if (c == '/') c = '_';
    return object;
}

}  // namespace

void HeadReportColumns(ReportSheet& sheet, const ParameterNames& names, const ParameterUnits& units) {
    Cells out(sheet);
    int column = kFirstColumn;
    for (int p : kColumnMap) {
        if (p == kSkip) {
            ++column;
            continue;
        }
        const std::string& name = names[size_t(p)];
        const uint8_t unit = units[size_t(p)];
        // A unit code of 12 or more gets no unit text, so the heading is the name alone.
        const std::string unitText = unit < 12 ? kUnits2[unit] : "";
        // An empty name writes no cell, leaving the template's own heading.
        if (!name.empty()) out.Text(kHeadingRow, column, ThreeColumns(p) || unitText.empty() ? name : name + ", " + unitText);
        column += ThreeColumns(p) ? 3 : 1;
    }
}

bool HeatValueColumns(float value, uint8_t unitCode, std::array<float, 3>& out) {
    const long double v = value;
    switch (unitCode) {
    // Each case keeps the given value unchanged in its own unit's column and converts it into the
    // other two. Code 5 keeps it in the first column, code 4 in the second, and code 6 in the
    // third.
    case 4: out = {float(v * 239.0800200827217L), value, float(v * 0.277778L)}; return true;
    case 5: out = {value, float(v * 0.0041827L), float(v * 0.0011619L)}; return true;
    case 6: out = {float(v * 860.6592649969876L), float(v * 3.5999971200023038L), value}; return true;
    default: return false;
    }
}

void MonthAverages(const std::vector<uint8_t>& days, float& average11, float& average18) {
    double sum11 = 0, sum18 = 0;
    int n11 = 0, n18 = 0;
    for (size_t at = 0; at + kChromRecordSize <= days.size(); at += kChromRecordSize) {
        const ArchiveRecord r = ReadArchiveRecord(kChromDaily, days.data() + at);
        const RecordValue v2 = r.Value(2), v11 = r.Value(11), v18 = r.Value(18);
        // A day with parameter 2 missing or below 0.001 is left out of both averages. Each average
        // divides by its own count of present values: 10 and 12 on two days, plus a skipped day,
        // give 11.
        if (!v2.present || v2.value < 0.001f) continue;
        if (v11.present) sum11 += v11.value, ++n11;
        if (v18.present) sum18 += v18.value, ++n18;
    }
    average11 = n11 ? float(sum11 / n11) : 0.0f;
    average18 = n18 ? float(sum18 / n18) : 0.0f;
}

std::string DayReportName(const std::string& object, const uint8_t* d) {
    // For example, object "A/B" and date bytes 24, 3, 15 give "A_B_day_240315.xlsx".
    return Sprintf("%s_day_%02d%02d%02d.xlsx", SafeName(object).c_str(), d[0], d[1], d[2]);
}

std::string MonthReportName(const std::string& object, const uint8_t* d) {
    return Sprintf("%s_mon_%02d%02d.xlsx", SafeName(object).c_str(), d[0], d[1]);
}

ReportSheet DayReportCells(const DayReportData& d, const ParameterUnits& units, const std::string& object) {
    ReportSheet s;
    const size_t hours = d.chromHours.size() / kChromRecordSize;
    std::string period;
    if (hours) {
        const uint8_t* a = d.chromHours.data();
        const uint8_t* b = d.chromHours.data() + (hours - 1) * kChromRecordSize;
        // The period spans the first and last hourly record, printed day.month.year with the hour.
        period = Sprintf("За період з %02d.%02d.%02d %02d:00  по  %02d.%02d.%02d %02d:00", a[2], a[1], a[0], a[3], b[2],
                         b[1], b[0], b[3]);
    }
    Titles(s, object, period);
    HeadReportColumns(s, d.names, units);
    Cells out(s);
    for (size_t j = 0; j < hours; ++j) {
        const uint8_t* r = d.chromHours.data() + j * kChromRecordSize;
        // Hourly rows start at 10; at most 24 hours fill rows 10..33, leaving row 34 for the day's
        // records.
        const int row = 10 + int(j);
        out.Text(row, 1, Sprintf("%02d.%02d.%02d  %02d:00", r[2], r[1], r[0], r[3]));
        ChromRow(out, row, r, kChromHourly, units);
        // A moisture row is written only where moistHours holds a whole record at that position.
        if (d.moisture && (j + 1) * kMoistAverageSize <= d.moistHours.size())
            MoistRow(out, row, d.moistHours.data() + j * kMoistAverageSize, kMoistHourly);
    }
    if (d.chromDay.size() >= size_t(kChromRecordSize)) ChromRow(out, 34, d.chromDay.data(), kChromDaily, units);
    if (d.moisture && d.moistDay.size() >= size_t(kMoistAverageSize)) MoistRow(out, 34, d.moistDay.data(), kMoistDaily);
    return s;
}

ReportSheet MonthReportCells(const MonthReportData& d, const ParameterUnits& units, const std::string& object) {
    ReportSheet s;
    const size_t days = d.chromDays.size() / kChromRecordSize;
    std::string period;
    if (days) {
        const uint8_t* a = d.chromDays.data();
        const uint8_t* b = d.chromDays.data() + (days - 1) * kChromRecordSize;
        period = Sprintf("За період з %02d.%02d.%02d по  %02d.%02d.%02d", a[2], a[1], a[0], b[2], b[1], b[0]);
    }
    Titles(s, object, period);
    HeadReportColumns(s, d.names, units);
    Cells out(s);
    // The first row is 9 plus the first record's day, so day n lands on row 9 + n. A range clamped
    // to start on the 5th begins at row 14, and each later record takes the next row.
    const int firstRow = days ? 9 + d.chromDays[2] : 10;
    for (size_t j = 0; j < days; ++j) {
        const int row = firstRow + int(j);
        ChromRow(out, row, d.chromDays.data() + j * kChromRecordSize, kChromDaily, units);
        if (d.moisture && (j + 1) * kMoistAverageSize <= d.moistDays.size())
            MoistRow(out, row, d.moistDays.data() + j * kMoistAverageSize, kMoistDaily);
    }
    // The averages sit under their own columns in row 41: parameter 18 spans columns 15..17 and
    // parameter 11 spans 18..20 in the chromatograph row.
    out.Heat(41, 15, d.average18, units[18]);
    out.Heat(41, 18, d.average11, units[11]);
    return s;
}

}  // namespace zul
