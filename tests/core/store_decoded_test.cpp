// What the store keeps of a record for SQL: the season of a moment under table 6's
// rules (the autumn hour twice: summer in its first pass, winter in the next), the
// zone texts of `zul store zone`, and a measurement's values with the flag bits
// apart, NULL for a value without value and for every value of a damaged record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "link/Qrtbox.h"
#include "measurements/Completeness.h"
#include "store/ArchiveStore.h"

namespace zul {
namespace {

int64_t At(int month, int day, int hour, int minute = 0) {
    const uint8_t p[6] = {24, uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute), 0};
    return SecondsOfPacked(p);
}

TEST(StoreDecoded, SeasonsFollowTableSixAndTheOrderOfWriting) {
    const uint8_t summer[3] = {3, 0xC9, 2}, winter[3] = {10, 0xC9, 3};  // last Sundays, 2 h and 3 h
    struct Case {
        const char* what;
        bool noSummer, noWinter;
        int64_t moment;
        int pass, winter;
    } cases[] = {
        {"January", false, false, At(1, 15, 12), 0, 1},
        {"July", false, false, At(7, 1, 12), 0, 0},
        {"the autumn hour, first pass", false, false, At(10, 27, 2, 30), 0, 0},
        {"the autumn hour, second pass", false, false, At(10, 27, 2, 30), 1, 1},
        {"after the change", false, false, At(10, 27, 3, 0), 0, 1},
        {"a record of July's second pass is still summer", false, false, At(7, 1, 12), 1, 0},
        {"no summer rule: winter all year", true, false, At(7, 1, 12), 0, 1},
        {"no winter rule: summer all year", false, true, At(1, 15, 12), 0, 0},
    };
    for (const Case& c : cases) {
        TableImage image;
        std::memcpy(image.Field(6, 0), summer, 3);
        std::memcpy(image.Field(6, 3), winter, 3);
        if (c.noSummer) image.Field(6, 0)[0] = 0;
        if (c.noWinter) image.Field(6, 3)[0] = 0;
        EXPECT_EQ(WinterOf(StoreContextOf(image), c.moment, c.pass), c.winter) << c.what;
    }
}

TEST(StoreDecoded, ZonesAsTheCommandLineWritesThem) {
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
    } cases[] = {{"+03:00", true, 10800}, {"-05:30", true, -19800}, {"+00:00", true, 0}, {"+14:00", true, 50400},
                 {"3:00", false, 0},      {"+15:00", false, 0},     {"+03:60", false, 0}, {"+0300", false, 0}};
    for (const Case& c : cases) {
        int64_t s = -1;
        EXPECT_EQ(ZoneSecondsOf(c.text, s), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(s, c.seconds) << c.text;
        if (c.ok) EXPECT_EQ(ZoneText(s), c.text);
    }
}

TEST(StoreDecoded, MeasurementValuesFlagsAndDamage) {
    TableImage image;
    image.Field(14, 14)[0] = 3;  // three parameters in use
    StoreContext ctx = StoreContextOf(image);
    StoreRecord r;
    r.bytes.assign(94, 0);
    const uint8_t when[6] = {24, 3, 15, 12, 0, 0};
    std::memcpy(r.bytes.data(), when, 6);
    const uint32_t bits[3] = {0x41460001u /* 12.375 warning */, 0x41460003u /* 12.375 alarm */, 0x7FC00000u};
    for (int p = 0; p < 3; ++p) std::memcpy(r.bytes.data() + 12 + 4 * p, &bits[p], 4);
    const uint16_t crc = Crc16(r.bytes.data(), 92);
    r.bytes[92] = uint8_t(crc), r.bytes[93] = uint8_t(crc >> 8);
    r.moment = SecondsOfPacked(when);
    for (bool intact : {true, false}) {
        r.intact = intact;
        const StoreDecoded d = DecodeForStore(kArchMch, r, ctx);
        EXPECT_EQ(d.values, 3);
        EXPECT_EQ(d.warn, 0b011);
        EXPECT_EQ(d.alarm, 0b010);
        EXPECT_EQ(std::isnan(d.value[0]), !intact);
        if (intact) EXPECT_EQ(d.value[0], 12.375) << "the flag bits cleared";
        EXPECT_TRUE(std::isnan(d.value[2])) << "NaN stays without value";
    }
}

}  // namespace
}  // namespace zul
