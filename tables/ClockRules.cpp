/*
 * Converts local date-time values into the controller's eight clock bytes, finds the moment the
 * winter rule sets the clock back, and computes both the correction and the differences the clock
 * view marks. Each rule is three bytes, and a zero first byte means the clock never changes.
 */
#include "tables/ClockRules.h"

#include <cstdio>
#include <cstring>

#include "tables/Dtfun.h"
#include "tables/Stringi.h"

namespace zul {

ClockBytes ClockFields(double dateTime, const uint8_t* summer, const uint8_t* winter) {
    const PackedDateTime p = ToPacked(dateTime);
    ClockBytes c{};
    std::memcpy(c.data(), p.data(), 6);
    c[6] = uint8_t(WeekDay(CalDate{2000 + p[0], p[1], p[2]}));
    // With one rule missing, the season is fixed: no summer rule gives winter time, and no winter
    // rule gives summer time.
    if (summer[0] == 0 || winter[0] == 0)
        c[7] = summer[0] == 0 ? kWinterTime : 0;
    else
        c[7] = WinterTimeFlag(p.data(), summer, winter);
    return c;
}

bool WinterChangeOf(int year2000, const uint8_t* summer, const uint8_t* winter, PackedDateTime& out) {
    if (summer[0] == 0 || winter[0] == 0) return false;
    int day = RuleDayOfYear(year2000, winter[0], winter[1]), month = 1;
    while (month < 12 && day > DaysInMonth(2000 + year2000, month)) day -= DaysInMonth(2000 + year2000, month++);
    out = PackedDateTime{uint8_t(year2000), uint8_t(month), uint8_t(day), winter[2], 0, 0};
    return true;
}

int16_t ClockCorrection(const uint8_t* c, const uint8_t* p) {
    const int cMinSec = c[4] * 60 + c[5];
    // Same year, month, day and hour gives the exact difference: 10:15:20 against 10:17:00 gives
    // 100.
    if (std::memcmp(c, p, 4) == 0) return int16_t(p[4] * 60 + p[5] - cMinSec);
    if (ComparePacked(c, p) > 0) return int16_t(-cMinSec);
    // C earlier in another hour: C at 10:59:30 gets 3600 - 3570 = 30, which lands it on 11:00:00.
    return int16_t(3600 - cMinSec);
}

ClockDiff CompareClocks(const uint8_t* c, const uint8_t* p) {
    ClockDiff d;
    d.date = c[0] != p[0] || c[1] != p[1] || c[2] != p[2];
    d.time = c[3] != p[3] || c[4] != p[4] || c[5] != p[5];
    d.weekDay = c[6] != p[6];
    // Only zero against non-zero counts, so any two non-zero season bytes agree.
    d.season = (c[7] != 0) != (p[7] != 0);
    return d;
}

const char* SeasonText(uint8_t season) { return kTimeKinds[season != 0 ? 1 : 0]; }

std::string ClockDateText(const uint8_t* c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", c[2], c[1], c[0]);
    return buf;
}

std::string ClockTimeText(const uint8_t* c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c[3], c[4], c[5]);
    return buf;
}

// Index 0 of the names is never used here, since Sunday is 1.
const char* WeekDayText(uint8_t weekDay) { return weekDay >= 1 && weekDay <= 7 ? kWeekDayNames[weekDay] : ""; }

}  // namespace zul
