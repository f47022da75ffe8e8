/*
 * Describes the nine archive kinds in one table and builds, checks and decodes the 905-byte
 * archive header. BuildArchiveHeader fills a zeroed header from the table image (names, instrument
 * types, parameter slots, MAC) and from the caller's moment, period and record count.
 * AcceptArchiveHeader is the test a viewer applies before reading rows. KindInfo,
 * ArchiveFileFilter and ArchiveKindByName all read the same table, whose rows must stay in
 * ArchiveKind order.
 */
#include "tables/ArchiveHeader.h"

#include <cstdio>
#include <cstring>

#include "tables/TableImage.h"

namespace zul {

namespace {

// Fields follow ArchiveKindInfo and the row index is the ArchiveKind value. MSA, HOU and DAY each
// serve two kinds that differ only in the source byte, which is why all six measurement kinds
// check it.
const ArchiveKindInfo kKinds[kArchiveKindCount] = {
    {"ALA", 0, false, 6, ".ala", false, "diag", 22, true, "Диагностические сообщения", -1, 0},
    {"AUD", 0, false, 6, ".aud", false, "interv", 24, true, "Сообщения о вмешательствах оператора", -1, 0},
    {"MSA", 0, true, 6, ".mch", true, "meas", 94, false, "Измерительные данные хроматографа", 0, 180},
    {"HOU", 0, true, 4, ".hch", true, "hour", 94, false, "Часовые данные хроматографа", 1, 3600},
    {"DAY", 0, true, 3, ".dch", true, "day", 94, false, "Суточные данные хроматографа", 2, 86400},
    {"CLB", 0, false, 6, ".clb", true, "clb", 10, false, "Калибровочные данные хроматографа", 3, 0},
    {"MSA", 1, true, 6, ".mwm", true, "wmeas", 29, false, "Измерительные данные влагомера", 4, 180},
    {"HOU", 1, false, 4, ".hwm", true, "whour", 28, false, "Часовые данные влагомера", 5, 3600},
    {"DAY", 1, false, 3, ".dwm", true, "wday", 28, false, "Суточные данные влагомера", 6, 86400},
};

// Copies at most n bytes of table t field f, cut to the field's size; when the image lacks the
// field, the destination keeps what it held (zero in a fresh header).
void CopyField(uint8_t* to, const TableImage& image, int t, int f, size_t n) {
    const uint8_t* p = image.Field(t, f);
    if (!p) return;
    const size_t size = Table(t).fieldSize;
    std::memcpy(to, p, n < size ? n : size);
}

}  // namespace

const ArchiveKindInfo& KindInfo(ArchiveKind kind) {
    // A kind outside the table falls back to the first row (ALA) instead of indexing past the end.
    return kKinds[kind >= 0 && kind < kArchiveKindCount ? kind : 0];
}

std::string ArchiveFileFilter(ArchiveKind kind, bool blank) {
    const std::string mask = std::string("*") + KindInfo(kind).extension;
    // kArchMch gives "DataFiles (*.mch)|*.mch", and without the blank "DataFiles(*.mch)|*.mch".
    return std::string("DataFiles") + (blank ? " (" : "(") + mask + ")|" + mask;
}

bool ArchiveKindByName(const std::string& name, ArchiveKind& kind) {
    for (int k = 0; k < kArchiveKindCount; ++k)
        if (name == kKinds[k].name) {
            // kind is written only on a match; on false it keeps its old value.
            kind = ArchiveKind(k);
            return true;
        }
    return false;
}

ParameterSlot ParameterSlot::FromTable1(const uint8_t* field) {
    ParameterSlot s;
    std::memcpy(s.name.data(), field + 40, s.name.size());
    s.unitCode = field[50];
    s.decimals = field[61];
    return s;
}

ParameterSlot ParameterSlot::FromBytes(const uint8_t* slot) {
    ParameterSlot s;
    std::memcpy(s.name.data(), slot, s.name.size());
    // Byte 10, between the name and the unit, is never read; ToBytes only zeroes it.
    s.unitCode = slot[11];
    s.decimals = slot[12];
    return s;
}

void ParameterSlot::ToBytes(uint8_t* slot) const {
    // Zeroing all 41 bytes first makes bytes 13..40 of the slot read back as zero.
    std::memset(slot, 0, kSize);
    std::memcpy(slot, name.data(), name.size());
    slot[11] = unitCode;
    slot[12] = decimals;
}

std::string ParameterSlot::Name() const {
    size_t n = 0;
    while (n < name.size() && name[n]) ++n;
    return std::string(reinterpret_cast<const char*>(name.data()), n);
}

ParameterSlot ArchiveFileHeader::Slot(int i) const {
    // An index outside 0..19 yields an empty slot instead of reading outside the header.
    if (i < 0 || i >= kMaxHeaderParameters) return {};
    return ParameterSlot::FromBytes(bytes.data() + kSlotOffset + ParameterSlot::kSize * i);
}

uint32_t ArchiveFileHeader::RecordCount() const {
    const uint8_t* p = bytes.data() + kRecordCount;
    // Little-endian: the bytes 20, 1, 0, 0 give 20 + 256 = 276.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ArchiveFileHeader::SetRecordCount(uint32_t count) {
    // Writes the low byte first, matching RecordCount.
    for (int i = 0; i < 4; ++i) bytes[size_t(kRecordCount + i)] = uint8_t(count >> (8 * i));
}

bool ArchiveFileHeader::HasMagic(ArchiveKind kind) const {
    return std::memcmp(bytes.data(), KindInfo(kind).magic, 3) == 0;
}

ArchiveFileHeader BuildArchiveHeader(ArchiveKind kind, const TableImage& image, uint8_t address,
                                     const PackedDateTime& builtAt, const uint8_t* start,
                                     const uint8_t* end, uint32_t count) {
    const ArchiveKindInfo& k = KindInfo(kind);
    ArchiveFileHeader h;
    uint8_t* b = h.bytes.data();
    // The header starts all zero, so byte 48 (ended early) and every field not set here stay zero.
    std::memcpy(b, k.magic, 3);
    b[3] = k.source;
    CopyField(b + 4, image, 5, 0, 20);
    if (k.copiesLineName) CopyField(b + 24, image, 5, 1, 20);
    b[44] = address;
    b[45] = kArchiveDesignation;
    // The chromatograph and moisture-meter types come from byte 6 of tables 14 and 15.
    b[46] = image.Byte(14, 6);
    b[47] = image.Byte(15, 6);
    // Byte 14 of table 14 gives the parameter count; a count of 25 would be cut to 20.
    int n = image.Byte(14, 14);
    if (n > kMaxHeaderParameters) n = kMaxHeaderParameters;  // never past the last slot
    b[52] = uint8_t(n);
    for (int i = 0; i < n; ++i) {
        const uint8_t* field = image.Field(1, i);
        // Only the 13 written bytes of a slot are stored: slot 19 reaches byte 898
        // and its zero tail must not overwrite the trailer from byte 873 on.
        if (!field) break;
        uint8_t slot[ParameterSlot::kSize];
        ParameterSlot::FromTable1(field).ToBytes(slot);
        std::memcpy(b + ArchiveFileHeader::kSlotOffset + ParameterSlot::kSize * i, slot, 13);
    }
    std::memcpy(b + ArchiveFileHeader::kBuiltAt, builtAt.data(), 6);
    // Only periodBytes bytes are copied (6, 4 or 3), so an hourly period fills bytes 879..882 and
    // leaves 883..884 zero.
    if (start) std::memcpy(b + ArchiveFileHeader::kPeriodStart, start, size_t(k.periodBytes));
    if (end) std::memcpy(b + ArchiveFileHeader::kPeriodEnd, end, size_t(k.periodBytes));
    h.SetRecordCount(count);
    // The MAC address takes six bytes of table 40 field 0 into bytes 895..900.
    CopyField(b + ArchiveFileHeader::kMac, image, 40, 0, 6);
    return h;
}

bool AcceptArchiveHeader(const ArchiveFileHeader& header, ArchiveKind kind, const TableImage& image) {
    const ArchiveKindInfo& k = KindInfo(kind);
    // The checks run in order and the first failure refuses. The chromatograph-type test reads the
    // image held now rather than the file, so every file is refused while that byte is above 1.
    if (!header.HasMagic(kind)) return false;
    if (header.bytes[45] != kArchiveDesignation) return false;
    if (image.Byte(14, 6) > 1) return false;
    // The event kinds skip this test, so their files pass with either source byte.
    if (k.checksSource && header.Source() != k.source) return false;
    return true;
}

std::string MomentText(const uint8_t* p) {
    char buf[40];
    // The packed bytes 23, 10, 27, 14, 5, 9 print as "27.10.23 14:05:09": day and year swap places
    // relative to the packed order.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d:%02d", p[2], p[1], p[0], p[3], p[4], p[5]);
    return buf;
}

}  // namespace zul
