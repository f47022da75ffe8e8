/*
 * Loads both configurations into table images and walks every compared table field by field. It
 * emits one difference for each field whose bytes differ. For tables 1 and 4 it instead emits one
 * difference for each differing part of such a field. Captions and units come from the newer
 * image, while each side's whole-field values are rendered from that side's own image.
 * ChangedFields condenses the list into a count and a string of table.field pairs.
 */
#include "tables/ConfigCompare.h"

#include <cstring>

#include "shell/Suplfunc.h"
#include "tables/FieldCatalogue.h"
#include "tables/TableImage.h"

namespace zul {

namespace {

// Put in place of both values of a differing secret field, but only when the options keep secrets.
constexpr const char* kSecret = "***";
// The offset of the unit code inside a table 1 parameter record; it matches the catalogue's Unit
// part at offset 50.
constexpr int kParamUnitByte = 50;

// A field's bytes as a value of at most 4 bytes (shorter fields zero-padded).
std::array<uint8_t, 4> ValueBytes(const uint8_t* field, int size) {
    std::array<uint8_t, 4> v{};
    // Copies at most 4 bytes, so longer fields never overrun the array; a 2-byte field AB CD
    // becomes AB CD 00 00.
    std::memcpy(v.data(), field, size_t(size < 4 ? size : 4));
    return v;
}

std::string Trimmed(std::string s) {
    // An all-space string makes find_first_not_of return npos, and erase(0, npos) then empties it.
    s.erase(0, s.find_first_not_of(' '));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Hex(const uint8_t* p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Sprintf("%02X", p[i]);
    return s;
}

// The unit of parameter f (table 1) as every view shows it.
std::string ParamUnit(const TableImage& image, int f) {
    const uint8_t* p = image.Field(1, f);
    // Codes 12 and above, like a missing table 1 field, give an empty unit rather than an index
    // past kUnits2.
    return p && p[kParamUnitByte] < 12 ? kUnits2[p[kParamUnitByte]] : "";
}

// A whole field's value as the editor shows it.
std::string FieldText(int t, int f, const uint8_t* field, int size, const TableImage& image) {
    const FieldEntry* e = FindField(t, f);
    if (e && e->kind == ValueKind::NamePiece) {  // a configuration keeps its names in cp1251
        size_t n = 0;
        while (n < size_t(size) && field[n]) ++n;
        std::string s = Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(field), n));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Fields of at most 4 bytes with a renderable kind go through the catalogue's renderer on a
    // zero-padded copy; other fields fall to hex, so bytes 01 AB read "01AB".
    if (e && e->kind != ValueKind::None && size <= 4) return FieldValueText(t, f, ValueBytes(field, size).data(), image);
    return Hex(field, size);  // a reserved field: its bytes
}

std::string FieldUnit(int t, int f, const TableImage& image) {
    const FieldEntry* e = FindField(t, f);
    if (!e) return {};
    if (e->kind == ValueKind::Speed) return "бит/с";
    // Only speeds and floats whose decimals come from table 1 carry a unit; such a float takes
    // parameter f's unit.
    if (e->kind == ValueKind::Float && e->decimals < 0) return ParamUnit(image, f);
    return {};
}

}  // namespace

std::vector<ConfigDifference> CompareConfigurations(const ConfigurationRecord& older, const ConfigurationRecord& newer,
                                                    const CompareOptions& options) {
    TableImage a, b;
    // All tables are copied before any is rendered, because captions and values of other tables
    // read table 1 (names, decimals, units) from the image.
    std::vector<uint8_t> tables(kConfigurationTables, kConfigurationTables + 24);
    for (uint8_t t : tables) {
        CopyTableToImage(older, t, a);
        CopyTableToImage(newer, t, b);
    }
    std::vector<ConfigDifference> out;
    for (uint8_t t : tables) {
        if (t == 2 || options.leaveOut[t]) continue;
        const TableDescriptor& d = Table(t);
        for (int f = 0; f < d.fieldCount; ++f) {
            const uint8_t* x = a.Field(t, f);
            const uint8_t* y = b.Field(t, f);
            // A field missing from either image, or identical over its full size, yields nothing.
            if (!x || !y || std::memcmp(x, y, size_t(d.fieldSize)) == 0) continue;
            const std::vector<FieldPart>& parts = FieldParts(t);
            if (parts.empty()) {
                // Without a part only table 13 counts as secret; with secrets off such a field is
                // dropped, not masked.
                const bool secret = FieldIsSecret(t, nullptr);
                if (secret && !options.secrets) continue;
                out.push_back({t, f, Trimmed(FieldCaption(t, f, b)), secret ? kSecret : FieldText(t, f, x, d.fieldSize, a),
                               secret ? kSecret : FieldText(t, f, y, d.fieldSize, b), FieldUnit(t, f, b)});
                continue;
            }
            const std::string caption = Trimmed(FieldCaption(t, f, b));
            for (const FieldPart& p : parts) {
                // Each part is compared on its own, so one field can give several differences
                // sharing table and field.
                if (std::memcmp(x + p.offset, y + p.offset, p.size) == 0) continue;
                const bool secret = FieldIsSecret(t, &p);
                if (secret && !options.secrets) continue;
                const bool ranged = p.kind == PartKind::Float;
                out.push_back({t, f, caption + ": " + p.caption, secret ? kSecret : FieldPartText(p, x),
                               secret ? kSecret : FieldPartText(p, y), ranged ? ParamUnit(b, f) : ""});
            }
        }
    }
    return out;
}

int ChangedFields(const std::vector<ConfigDifference>& differences, std::string& fields) {
    fields.clear();
    int n = 0, lastTable = -1, lastField = -1;
    for (const ConfigDifference& d : differences) {
        // Only repeats that directly follow are skipped; this holds because all parts of a field
        // are emitted together: 1.3, 1.3, 4.0 give "1.3 4.0" and 2.
        if (d.table == lastTable && d.field == lastField) continue;
        lastTable = d.table, lastField = d.field;
        fields += Sprintf("%s%d.%d", n++ ? " " : "", d.table, d.field);
    }
    return n;
}

}  // namespace zul
