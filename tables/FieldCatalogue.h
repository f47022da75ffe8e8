// The one catalogue of the configuration's fields: for each field of the
// configuration tables (and each part of a table 1 parameter record and a table 4
// user record) what it is called and how its value reads. The intervention viewer,
// the configuration compare and the store's history read it; nothing else spells a
// caption or a value list of a field.
//
//   const FieldEntry* e = FindField(14, 6);                 // "Тип хроматографа", a list
//   FieldCaption(14, 6, image);                             // the caption, numbers filled in
//   FieldValueText(14, 6, bytes, image);                    // "NGC8200" of the list
//   for (const FieldPart& p : FieldParts(1)) ...            // name, designation, unit, ... of table 1
//   FieldIsSecret(4, 0, part)                               // passwords never shown
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zul {

class TableImage;

// How a value of a field is rendered.
enum class ValueKind : uint8_t {
    None,       // never shown (passwords, descriptions)
    TwoDigit,   // "  %02d" of the first byte
    Decimal,    // the first byte in decimal
    Speed,      // bit/s of a speed code; the unit becomes "бит/с"
    Hours,      // "%dч"
    Hex14,      // "0x %02X"
    Hex19,      // " 0x%02X"
    List,       // a text of a value list
    DaySpec,    // day of month, or ordinal and weekday of a season-change rule
    NamePiece,  // four characters of a name
    IpAddress,  // four bytes, highest first
    U32,        // unsigned 32-bit
    Float,      // single-precision float with the given decimals
};

// A value list: texts by index; a null text or an index past the list reads as
// `otherwise` ("?" unless the list says another text for any other value).
struct ValueList {
    const char* const* texts;
    int count;
    const char* otherwise;
};

// How the caption takes its number.
enum class CaptionArg : uint8_t {
    None,
    FieldPlus1,   // f + 1
    TableField,   // t, f
    FieldMinus2,  // f - 2
    FieldMinus4,  // f - 4
    ParamName,    // name of parameter f from table 1 of the configuration
};

// One catalogue line: the fields first..last of a table.
struct FieldEntry {
    uint8_t table;
    uint8_t firstField;
    uint8_t lastField;
    const char* caption;  // printf text, UTF-8
    CaptionArg arg;
    ValueKind kind;
    const ValueList* list;  // ValueKind::List
    int8_t decimals;        // ValueKind::Float: -1 = the parameter's own (table 1 byte 61)
};

// The catalogue line of (t, f), or nullptr when the catalogue does not list it.
const FieldEntry* FindField(int table, int field);

// The caption of table t field f, numbers and parameter names filled in.
std::string FieldCaption(int table, int field, const TableImage& image);
// One value (the 4 bytes as stored, a field's or an intervention's) rendered by its field's kind.
std::string FieldValueText(int table, int field, const uint8_t* value, const TableImage& image);

// The parts of a field longer than a value: table 1's parameter records (64 bytes)
// and table 4's user records (22 bytes); empty for every other table.
enum class PartKind : uint8_t { Text, Byte, U16, Float, Unit, DataType, Secret };
struct FieldPart {
    uint8_t offset, size;
    PartKind kind;
    const char* caption;
};
const std::vector<FieldPart>& FieldParts(int table);
// A part's value as the editor shows it ("" for a secret one: it is never shown).
std::string FieldPartText(const FieldPart& part, const uint8_t* field);
// Passwords (table 13, and the password and code of a table 4 record) are never shown.
inline bool FieldIsSecret(int table, const FieldPart* part) {
    return table == 13 || (part && part->kind == PartKind::Secret);
}

// Data types of table 1 byte 62 with the units each offers.
struct ParamDataType {
    const char* text;
    int unitCount;
    const char* units[3];
    uint8_t firstUnitCode;  // stored unit code = firstUnitCode + unit item
};
constexpr int kParamDataTypes = 9;
const ParamDataType& DataType(int code);  // code outside 0..8: an empty type

// Float text: fixed notation with `decimals` decimals after rounding to 10
// significant digits; too large for that, exponent notation; NaN and infinity "?".
std::string FormatFloatFixed(float value, int decimals);

}  // namespace zul
