/*
 * Decodes one operator-intervention record into the seven viewer columns, checking the record
 * first and reading captions, values and units through the field catalogue and the table image.
 */
#include "events/InterventionDecoder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/Crc16.h"
#include "tables/ArchiveHeader.h"
#include "shell/Suplfunc.h"
#include "tables/Stringi.h"
#include "tables/TableImage.h"

namespace zul {

namespace {

// cp1251 bytes up to the first zero (at most n) as UTF-8.
std::string Text(const uint8_t* bytes, int n) {
    int len = 0;
    while (len < n && bytes[len] != 0) ++len;
    return Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(bytes), size_t(len)));
}

}  // namespace

EventRow DecodeIntervention(const uint8_t* r, const TableImage& image, bool* badCheck) {
    EventRow row;
    // The check runs over the whole record, its stored check included, and any nonzero result
    // marks the record bad.
    const bool bad = Crc16(r, uint16_t(KindInfo(kArchAud).recordSize)) != 0;
    if (badCheck) *badCheck = bad;
    if (bad) {
        row[0] = "   ***";
        return row;
    }
    const int t = InterventionTable(r), f = InterventionField(r), unit = r[9];
    // Date bytes 0..2 are printed last to first; time bytes 3..5 in order.
    row[0] = Sprintf("    %02d.%02d.%02d", r[2], r[1], r[0]);
    row[1] = Sprintf("    %02d:%02d:%02d", r[3], r[4], r[5]);
    row[2] = FieldCaption(t, f, image);
    row[3] = FieldValueText(t, f, r + 10, image);
    row[4] = FieldValueText(t, f, r + 14, image);
    const FieldEntry* e = FindField(t, f);
    // Speed fields read in bits per second; other unit codes 0..36 index kUnits1, and larger codes
    // show "?".
    row[5] = e && e->kind == ValueKind::Speed ? "бит/с" : unit <= 36 ? kUnits1[unit] : "?";
    row[6] = Text(r + 18, 4);
    return row;
}

}  // namespace zul
