/*
 * Builds a trend's plot series from a chromatograph or moisture-meter table. TrendSource::Of
 * copies a table's record pointer, count and caption, plus each parameter's name and decimals.
 * BuildTrend then reads each wanted parameter across the records and splits its points into runs.
 * A new run starts after an unusable record, at a time that does not advance, or after a gap of
 * more than one and a half steps.
 */
#include "measurements/Trend.h"

#include <algorithm>

#include "measurements/ArchiveRecord.h"
#include "measurements/ChromFetch.h"
#include "measurements/Completeness.h"
#include "measurements/MoistRecords.h"
#include "shell/Suplfunc.h"
#include "tables/Stringi.h"

namespace zul {

namespace {

constexpr int kMoistDecimals = 2;

int64_t Step(ChromTableKind kind) { return KindInfo(ChromArchiveKind(kind)).step; }

}  // namespace

size_t TrendSeries::Points() const {
    size_t n = 0;
    for (const auto& r : runs) n += r.size();
    return n;
}

TrendSource TrendSource::Of(const ChromTable& t) {
    TrendSource s;
    s.kind = t.kind();
    // An empty table gives a null pointer, and BuildTrend then returns no series.
    s.records = t.RecordCount() ? t.Record(0) : nullptr;
    s.count = t.RecordCount();
    s.caption = t.Caption();
    for (int p = 0; p < t.ParamCount(); ++p) {
        s.names.push_back(Cp1251ToUtf8(t.header().Slot(p).Name()));
        s.decimals.push_back(t.Decimals(p));
    }
    return s;
}

TrendSource TrendSource::Of(const MoistTable& t) {
    TrendSource s;
    s.kind = t.kind();
    s.records = t.RecordCount() ? t.Record(0) : nullptr;
    s.count = t.RecordCount();
    s.caption = t.Caption();
    for (int i = 0; i < kMoistValueCount; ++i) {
        std::string name;
        for (int line = 0; line < 3; ++line) {
            const std::string part = MoistValueHeading(t.header().MoistType(), i, line);
            if (part.empty() || part == " ") continue;
            name += (name.empty() ? "" : " ") + part;
        }
        s.names.push_back(name);
        s.decimals.push_back(kMoistDecimals);
    }
    return s;
}

std::vector<TrendSeries> BuildTrend(const TrendSource& src, const std::vector<int>& params) {
    std::vector<TrendSeries> out;
    if (src.kind == kChromCalibration || !src.records) return out;
    const int size = ChromRecordSize(src.kind);
    const bool zones = src.kind == kChromMeasurement;
    // For example, with a step of 60, a point more than 90 after the previous one starts a new
    // run.
    const int64_t gap = Step(src.kind) * 3 / 2;
    for (int p : params) {
        // An index outside the names yields no series at all.
        if (p < 0 || p >= int(src.names.size())) continue;
        TrendSeries s;
        s.param = p;
        s.name = src.names[size_t(p)];
        int64_t last = 0;
        bool broken = true;
        for (size_t i = 0; i < src.count; ++i) {
            const ArchiveRecord r = ReadArchiveRecord(src.kind, src.records + i * size_t(size));
            const RecordValue v = r.Value(p);
            // An unusable record counts in leftOut and ends the current run.
            if (!r.intact || r.Off() || r.NoLink() || !v.present || !IsValidPacked(r.Moment())) {
                ++s.leftOut;
                broken = true;
                continue;
            }
            TrendPoint point;
            point.seconds = SecondsOfPacked(r.Moment());
            point.value = v.value;
            // Warning and alarm zones are kept only for measurement records.
            if (zones) point.zone = v.alarm ? kTrendAlarm : v.warn ? kTrendWarning : kTrendNormal;
            if (broken || point.seconds <= last || point.seconds - last > gap) s.runs.emplace_back();
            broken = false;
            last = point.seconds;
            const bool first = s.Points() == 0;
            // low and high start from the series' first point.
            s.low = first ? point.value : std::min(s.low, point.value);
            s.high = first ? point.value : std::max(s.high, point.value);
            s.runs.back().push_back(point);
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace zul
