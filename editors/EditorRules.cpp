/*
 * Stateless helpers behind the editor dialogs. They parse digits and decimals, format fixed-point
 * numbers, read and write fixed-size text fields, and encode the time-change rule bytes. They also
 * read and write little-endian 32-bit integers and floats and look up a per-parameter table of
 * limit ranges. They pack flow-computer, constant and identification data to and from a
 * TableImage. The rule helpers convert combo-box item indexes to stored bytes and back, so each
 * From/With function has an inverse used when loading.
 */
#include "editors/EditorRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tables/TableImage.h"

namespace zul {

// --- numbers -------------------------------------------------------------------

bool ParseUnsigned(const std::string& text, uint64_t* value) {
    // Only ASCII digits are accepted; empty text, signs and blanks all yield false.
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t d = uint64_t(c - '0');
        // Overflow saturates instead of wrapping, so "99999999999999999999" yields UINT64_MAX and
        // true, and any upper-bound check on the result still fails.
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    *value = v;
    return true;
}

bool ParseFloat(const std::string& text, float* value) {
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = '.';
    while (!t.empty() && t.back() == ' ') t.pop_back();
    size_t start = t.find_first_not_of(' ');
    // Blank-only text is rejected after trimming spaces at both ends.
    if (start == std::string::npos) return false;
    const char* s = t.c_str() + start;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(s, &end);
    // The whole trimmed text must be consumed and NaN is refused.
    if (end == s || *end != '\0' || std::isnan(v)) return false;
    *value = v;
    return true;
}

std::string FormatFixed(double value, int decimals, int maxSignificant) {
    if (decimals < 0) decimals = 0;
    const double a = std::fabs(value);
    if (a >= 1) {
        // Values of 1 or more keep at most maxSignificant digits; for example 1234.5 with 3
        // decimals and 6 significant gives intDigits 4, then decimals 2, so "1234.50". Values
        // below 1 keep all requested decimals, and negative decimals count as 0.
        const int intDigits = int(std::floor(std::log10(a))) + 1;
        decimals = std::max(0, std::min(decimals, maxSignificant - intDigits));
    }
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// --- texts -------------------------------------------------------------------------

std::string FieldText(const uint8_t* field, int size) {
    // The text ends at the first zero byte or at size, so a field filled to the end needs no
    // terminator.
    int n = 0;
    while (n < size && field[n]) ++n;
    return std::string(reinterpret_cast<const char*>(field), size_t(n));
}

void StoreFieldText(uint8_t* field, int size, const std::string& text, uint8_t pad) {
    // Longer text is cut at size bytes; the rest of the field is filled with pad, and no
    // terminator is added when the text fills it.
    const int n = std::min<int>(size, int(text.size()));
    std::memcpy(field, text.data(), size_t(n));
    std::memset(field + n, pad, size_t(size - n));
}

// Only spaces are trimmed; tabs and other blanks stay.
std::string TrimBlanks(const std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const size_t e = text.find_last_not_of(' ');
    return text.substr(b, e - b + 1);
}

std::string Utf8Left(const std::string& text, int chars) {
    size_t i = 0;
    // Each step skips one lead byte and its continuation bytes (10xxxxxx), so chars counts code
    // points; "абв" with chars 2 returns its first 4 bytes.
    for (int c = 0; i < text.size() && c < chars; ++c) {
        ++i;
        while (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// --- time-change rules ---------------------------------------------------------

int RuleMonthFromItem(bool winter, int item) {
    // Item 0 and items outside the list give month 0 (no transition); winter items 1-4 give months
    // 9-12 and summer items 1-4 give months 2-5.
    if (item <= 0 || item >= RuleMonthItemCount()) return 0;
    return winter ? item + 8 : item + 1;
}

int RuleItemFromMonth(bool winter, int month) {
    if (month == 0) return 0;
    // Months a list cannot show give -1, which SelectItem turns into no selection.
    const int item = winter ? month - 8 : month - 1;
    return item >= 1 && item < RuleMonthItemCount() ? item : -1;
}

int RuleMonthItemCount() { return 5; }

int RuleDaysInMonth(int month) {
    // February is fixed at 28 days; months outside the ones listed give 0.
    switch (month) {
    case 2: return 28;
    case 4: case 9: case 11: return 30;
    case 3: case 5: case 10: case 12: return 31;
    default: return 0;
    }
}

// Item 0 is hour 1 in winter and hour 0 in summer.
int RuleHourFromItem(bool winter, int item) { return winter ? item + 1 : item; }

int RuleItemFromHour(bool winter, int hour) {
    const int item = winter ? hour - 1 : hour;
    return item >= 0 && item < kRuleHourItems ? item : -1;
}

// Bit 7 set selects the weekday method; otherwise the low 7 bits hold a day of month 1-31.
bool DayByteIsWeekday(uint8_t day) { return day & 0x80; }

int DayByteDayItem(uint8_t day) {
    const int d = day & 0x7F;
    return d >= 1 && d <= 31 ? d - 1 : -1;
}

// Weekday method: bits 0-2 hold a count and bit 6 counts from the month's end. Items 0-2 are
// counts 1-3 from the start, item 3 is count 2 from the end and item 4 is count 1 from the end.
int DayByteOrdinalItem(uint8_t day) {
    const bool fromEnd = day & 0x40;
    const int n = day & 0x07;
    if (!fromEnd) return n >= 1 && n <= 3 ? n - 1 : -1;
    return n == 1 ? 4 : n == 2 ? 3 : -1;
}

int DayByteWeekdayItem(uint8_t day) {
    // Bits 3-5 hold the weekday 1-7, shown as items 0-6.
    const int d = (day >> 3) & 0x07;
    return d >= 1 && d <= 7 ? d - 1 : -1;
}

uint8_t DayByteWithMethod(uint8_t day, bool weekday) {
    return uint8_t((day & 0x7F) | (weekday ? 0x80 : 0));
}

// Keeps bit 7 and writes item+1 into the low 7 bits, for example item 30 gives day 31; this
// overwrites the ordinal and weekday bits, which share those positions.
uint8_t DayByteWithDayItem(uint8_t day, int item) { return uint8_t((day & 0x80) | ((item + 1) & 0x7F)); }

uint8_t DayByteWithOrdinalItem(uint8_t day, int item) {
    const int fromEnd = item >= 3 ? 1 : 0;
    const int n = item >= 3 ? 5 - item : item + 1;
    // Mask 0x47 clears bits 0-2 and 6 before setting them; for example item 4 gives fromEnd 1 and
    // count 1, bits 0x41.
    return uint8_t((day & ~0x47) | (fromEnd << 6) | (n & 0x07));
}

uint8_t DayByteWithWeekdayItem(uint8_t day, int item) {
    // Clears bits 3-5 and stores item+1 there; item 6 gives 7 << 3, that is 0x38.
    return uint8_t((day & ~0x38) | (((item + 1) & 0x07) << 3));
}

// --- bytes ------------------------------------------------------------------------

uint32_t GetU32(const uint8_t* p) {
    // Byte 0 is least significant, whatever the host byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

float GetFloat(const uint8_t* p) {
    const uint32_t u = GetU32(p);
    float f;
    // memcpy reinterprets the 32 bits as a float without pointer casts.
    std::memcpy(&f, &u, 4);
    return f;
}

void PutFloat(uint8_t* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(p, u);
}

// --- limits -------------------------------------------------------------------------

namespace {
// One row per gas parameter: min22/max22 bound kind 0, min/max bound every other kind, and each
// kind has its own decimals and default.
struct LimitRow {
    float min22, max22, min, max;
    int decimals[kLimitKinds];
    float defaults[kLimitKinds];
};
constexpr LimitRow kLimitRows[kGasParams] = {
    {0.0001f, 0.1f, 0, 0.6f, {4, 3, 3, 3, 3}, {0.01f, 0.002f, 0.6f, 0.001f, 0.6f}},
    {0.0001f, 0.5f, 0, 6, {4, 3, 3, 3, 3}, {0.05f, 0.05f, 6, 0.01f, 6}},
    {0.0001f, 0.1f, 0, 1.2f, {4, 3, 3, 3, 3}, {0.01f, 0.002f, 1.2f, 0.001f, 1.2f}},
    {0.0001f, 0.1f, 0, 1.2f, {4, 3, 3, 3, 3}, {0.01f, 0.002f, 1.2f, 0.001f, 1.2f}},
    {0.0001f, 0.1f, 0, 1.2f, {4, 4, 3, 4, 3}, {0.01f, 0.0002f, 1.2f, 0.0001f, 1.2f}},
    {0.0001f, 0.1f, 0, 1.2f, {4, 4, 3, 4, 3}, {0.01f, 0.0002f, 1.2f, 0.0001f, 1.2f}},
    {0.0001f, 0.1f, 0, 1.2f, {4, 4, 3, 4, 3}, {0.01f, 0.0002f, 1.2f, 0.0001f, 1.2f}},
    {0.0001f, 10, 0, 18, {4, 3, 3, 3, 3}, {0.05f, 0.2f, 12, 0, 18}},
    {0.0001f, 50, 40, 100, {4, 3, 3, 3, 3}, {5, 95, 100, 90, 100}},
    {0.0001f, 10, 0, 12, {4, 3, 3, 3, 3}, {0.05f, 0.01f, 8, 0, 12}},
    {0.0001f, 0.5f, 0, 12, {4, 3, 3, 3, 3}, {0.05f, 0.1f, 10, 0.01f, 12}},
    {0.0001f, 50, 35, 45, {4, 0, 0, 0, 0}, {5, 36, 45, 35, 45}},
    {0.0001f, 0.001f, 0.66f, 1.05f, {4, 3, 3, 3, 3}, {0.0001f, 0.67f, 1, 0.66f, 1.05f}},
    {0.0001f, 50, 40, 55, {4, 0, 0, 0, 0}, {5, 45, 55, 40, 55}},
    {0.0001f, 0.01f, 0.997f, 1, {4, 4, 4, 4, 4}, {0.001f, 0.998f, 0.999f, 0.997f, 1}},
    {0.0001f, 0.1f, 97, 103, {4, 1, 0, 1, 1}, {0.01f, 98, 103, 97, 103}},
    {0.0001f, 0.1f, 54, 62, {4, 0, 0, 1, 1}, {0.01f, 59, 62, 54, 62}},
    {0.0001f, 0.1f, 150, 350, {2, 0, 0, 1, 1}, {0.1f, 290, 350, 150, 350}},
    {0.0001f, 10, 30, 40, {2, 0, 0, 0, 0}, {4, 32, 40, 30, 40}},
    {0.0001f, 0.001f, 0.425f, 0.85f, {4, 3, 3, 3, 3}, {0.0001f, 0.5f, 0.7f, 0.425f, 0.85f}},
};
}  // namespace

LimitRange LimitRangeOf(int kind, int row) {
    // A kind or row out of range gives an all-zero range.
    if (kind < 0 || kind >= kLimitKinds || row < 0 || row >= kGasParams) return {0, 0, 0, 0};
    const LimitRow& r = kLimitRows[row];
    return kind == 0 ? LimitRange{r.min22, r.max22, r.decimals[0], r.defaults[0]}
                     : LimitRange{r.min, r.max, r.decimals[kind], r.defaults[kind]};
}

bool LimitAccepts(int kind, int row, float value) {
    const LimitRange r = LimitRangeOf(kind, row);
    // Both bounds widen by 0.00001 so a value that rounds just past a bound as a float, such as
    // 0.6f, is still accepted; NaN always fails.
    const float hi = float(double(r.max) + 0.00001);
    const float lo = float(double(r.min) - 0.00001);
    return !std::isnan(value) && value <= hi && value >= lo;
}

// --- data types ----------------------------------------------------------------------

int UnitItemOf(int dataType, int unitCode) {
    const ParamDataType& t = DataType(dataType);
    // The unit item is the code's offset from the type's first unit code, or -1 outside its
    // unitCount.
    const int item = unitCode - t.firstUnitCode;
    return item >= 0 && item < t.unitCount ? item : -1;
}

// --- flow computers ----------------------------------------------------------------

void FlowRecordsFromImage(const TableImage& image, int count, FlowRecord* records) {
    // count is clamped to 0..kMaxFlowComputers and records must have that many entries; each
    // record is space-filled before its first four bytes are read.
    count = std::clamp(count, 0, kMaxFlowComputers);
    for (int i = 0; i < count; ++i) {
        FlowRecord& r = records[i];
        r.fill(' ');
        r[0] = image.Byte(18, i);
        r[1] = image.Byte(17, i);
        r[2] = image.Byte(19, i);
        r[3] = image.Byte(20, i);
    }
}

void FlowRecordsToImage(TableImage& image, int count, const FlowRecord* records) {
    count = std::clamp(count, 0, kMaxFlowComputers);
    *image.Field(9, 0) = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        const FlowRecord& r = records[i];
        *image.Field(18, i) = r[0];
        *image.Field(17, i) = r[1];
        *image.Field(19, i) = r[2];
        *image.Field(20, i) = r[3];
        std::memcpy(image.Field(13, i), r.data() + 4, 16);
    }
}

bool CheckFlowRecords(const FlowRecord* records, int count, std::string* line1, std::string* line2) {
    char buf[64];
    for (int i = 0; i < count; ++i) {
        const FlowRecord& r = records[i];
        // A record fails if byte 0 is 0 or 255, byte 1 is above 3 or byte 3 is above 1; only the
        // first failure is reported.
        if (r[0] == 0 || r[0] == 255 || r[1] > 3 || r[3] > 1) {
            std::snprintf(buf, sizeof buf, "Вычислитель № %d", i + 1);
            *line1 = buf;
            *line2 = "Неверно заданы параметры";
            return false;
        }
        for (int j = i + 1; j < count; ++j) {
            // Byte 0 must be unique among records; a repeat is reported as an address with an
            // empty second line.
            if (records[j][0] == r[0]) {
                std::snprintf(buf, sizeof buf, "Повтор адреса %d", r[0]);
                *line1 = buf;
                line2->clear();
                return false;
            }
        }
    }
    return true;
}

// Type 1 has one pipeline and every other type has three.
int PipelinesOfType(int type) { return type == 1 ? 1 : 3; }

// --- constants ----------------------------------------------------------------------

void ConstRecordFromImage(const TableImage& image, int n, uint8_t* record) {
    n = std::clamp(n, 0, kGasParams);
    // The record is zeroed first, then gets n bytes from table 43 followed, at offset kGasParams,
    // by 4*n bytes from table 44.
    std::memset(record, 0, kConstRecordSize);
    std::memcpy(record, image.Data(43), size_t(n));
    std::memcpy(record + kGasParams, image.Data(44), size_t(4 * n));
}

void ConstRecordToImage(TableImage& image, int n, const uint8_t* record) {
    n = std::clamp(n, 0, kGasParams);
    // Mirrors ConstRecordFromImage but leaves image bytes past n untouched.
    std::memcpy(image.Data(43), record, size_t(n));
    std::memcpy(image.Data(44), record + kGasParams, size_t(4 * n));
}

}  // namespace zul

namespace zul {

namespace {
std::string Part2(int v, bool ok) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    // Two zero-padded digits, or "**" when the part is out of range.
    return ok ? b : "**";
}
}  // namespace

void IdentRows(const uint8_t* t, bool display, IdentRow* rows) {
    static const char* const kCaptions[kIdentRows] = {
        "Код типа контроллера",
        "Версия аппаратного обеспечения",
        "Версия программного обеспечения",
        "Дата создания ПО",
        "Порядок расположения байтов",
        "Наличие разрушенных таблиц",
        "Возможность работы на разных\nскоростях обмена",
        "Возможность изменения адреса\nконтроллера",
        "Номер последней версии протокола\nNVS-CC33-T, которая поддерживается\nконтроллером",
    };
    char b[64];
    // Rows 0 and 2 are always filled; without display the other rows keep empty values.
    for (int i = 0; i < kIdentRows; ++i) rows[i] = IdentRow{kCaptions[i], {}, false};
    rows[0].value = std::to_string(t[1]);
    rows[2].value = std::to_string(t[3]);
    if (!display) return;
    rows[1].value = std::to_string(t[2]);
    const int year = t[4], month = t[5], day = t[6], hour = t[7], minute = t[8], second = t[9];
    // Date parts come from t[4..9] as day.month.year hour:minute:second, and each part out of
    // range shows "**"; for example t[5] = 13 gives "**" for the month.
    rows[3].value = Part2(day, day != 0 && day < 32) + "." + Part2(month, month != 0 && month <= 12) + "." +
                    Part2(year, year < 100) + "  " + Part2(hour, hour <= 23) + ":" + Part2(minute, minute < 60) +
                    ":" + Part2(second, second < 60);
    rows[4].value = t[10] == 0 ? "Мл. адрес - ст. байт" : t[10] == 1 ? "Мл. адрес - мл. байт" : " ? ";
    // A nonzero t[0] names the table number and sets the row's alarm flag.
    if (t[0] == 0) {
        rows[5].value = "Разрушенных таблиц нет";
    } else {
        std::snprintf(b, sizeof b, "Разрушена таблица %d", t[0]);
        rows[5].value = b;
        rows[5].alarm = true;
    }
    rows[6].value = t[11] == 0 ? "Нет" : "Есть";
    // t[13] == 0 reports the address as changeable; otherwise the value shows t[13] as the fixed
    // address.
    if (t[13] == 0) {
        rows[7].value = "Есть";
    } else {
        std::snprintf(b, sizeof b, "Нет. Адрес = %d", t[13]);
        rows[7].value = b;
    }
    std::snprintf(b, sizeof b, "%d.%d.%d", t[14], t[15], t[16]);
    rows[8].value = b;
}

}  // namespace zul

namespace zul {

void DeleteFlowRecord(FlowList& list, int index) {
    const int count = std::clamp<int>(list.count, 0, kMaxFlowComputers);
    // An index outside the clamped count is ignored.
    if (index < 0 || index >= count) return;
    // Later entries shift down one place and each shifted slot is marked for password writing; the
    // vacated last slot keeps its old contents, and deleting the last entry only lowers count.
    for (int i = index; i + 1 < count; ++i) {
        list.records[i] = list.records[i + 1];
        list.sou[i] = list.sou[i + 1];
        list.passwordToWrite[i] = 1;
    }
    list.count = uint8_t(count - 1);
}

}  // namespace zul
