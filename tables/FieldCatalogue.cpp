/*
 * Holds the static catalogue of configuration fields and turns a field's raw bytes into captions
 * and texts. FindField scans the catalogue for the first line covering a table and field.
 * FieldCaption fills that line's printf caption, and FieldValueText renders a 4-byte value by the
 * line's kind through local helpers for lists, day rules, names and floats. Tables 1 and 4 have
 * fixed part layouts, and FieldPartText renders them part by part. Several renderings read table 1
 * of the given image, so it must already hold table 1 for names, decimals and units to appear.
 */
#include "tables/FieldCatalogue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "shell/Suplfunc.h"
#include "tables/Stringi.h"
#include "tables/TableImage.h"

namespace zul {

namespace {

const char* const kTimeKindTexts[] = {"Летнее", "Зимнее"};
const char* const kNoTexts[] = {"Нет"};
const char* const kModbusTexts[] = {" ASCII", " RTU"};
const char* const kParityTexts[] = {"Отсутств.", "Нечетный", "Четный"};
const char* const kChromTypeTexts[] = {"QRT 510 (HMU)", "QRT 510 (HDM)", "Siemens", "Encal3000", "NGC8200",
                                       "NGC8200 Dual", "Emerson-700", "MGC Flex", "Emerson-370"};
const char* const kMoistTypeTexts[] = {"ZEGAZ 5000", "ФОГ-3Г", "TOPOC"};
const char* const kFlowTypeTexts[] = {"ФЛОУТЭК", "ФЛОУКОР, ПМ-3В", "ВР-2", "ДФ-1"};
const char* const kWriteModeTexts[] = {"Не записывать", "В нач. часа (усл.)", "В нач. часа (безусл.)",
                                       "За сутки (безусл.)"};
const char* const kByteOrderTexts[] = {"Мл. адрес -- ст. байт", "Мл. адрес -- мл. байт"};
const char* const kDistributionTexts[] = {"Не рассылать", "Ср. за посл. час", "Ср. за посл. сутки"};
const char* const kOnConstantTexts[] = {"Нет", "Да"};
// Index 0 is the no-transition value, so each month sits at its calendar number.
const char* const kMonthTexts[] = {"Переход запрещен", "Январь", "Февраль", "Март", "Апрель", "Май", "Июнь",
                                   "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
// Index 0 is null so that weekdays sit at 1..7; a stored 0 reads "?" in ListText.
const char* const kWeekDayTexts[] = {nullptr, "Воскресенье", "Понедельник", "Вторник",
                                     "Среда", "Четверг", "Пятница", "Суббота"};

// The count comes from the array's size, so a list stays in step with its texts; otherwise is the
// text for any index past the list.
template <size_t N>
constexpr ValueList L(const char* const (&texts)[N], const char* otherwise = "?") {
    return ValueList{texts, int(N), otherwise};
}

const ValueList kTimeKind = L(kTimeKindTexts);
// Index 0 reads "Нет" and every other value "Есть"; kYesNo gives "Да" for the others in the same
// way.
const ValueList kPresence = L(kNoTexts, "Есть");
const ValueList kYesNo = L(kNoTexts, "Да");
const ValueList kModbus = L(kModbusTexts);
const ValueList kParity = L(kParityTexts);
const ValueList kChromType = L(kChromTypeTexts);
const ValueList kMoistType = L(kMoistTypeTexts);
const ValueList kFlowType = L(kFlowTypeTexts);
const ValueList kWriteMode = L(kWriteModeTexts);
const ValueList kByteOrder = L(kByteOrderTexts);
const ValueList kDistribution = L(kDistributionTexts);
const ValueList kOnConstant = L(kOnConstantTexts);
const ValueList kMonth = L(kMonthTexts);
const ValueList kWeekDay = L(kWeekDayTexts);

using A = CaptionArg;
using K = ValueKind;
// As a last field it covers every field number up to 255, which is the rest of the table after the
// numbered lines.
constexpr uint8_t kAny = 255;

// First match wins; fields a table does not list fall to the generic caption.
const FieldEntry kCatalogue[] = {
    {1, 0, 19, " Описание параметра хроматографа N%d", A::FieldPlus1, K::None, nullptr, 0},

    {2, 0, 0, "Время, год", A::None, K::TwoDigit, nullptr, 0},
    {2, 1, 1, "Время, месяц", A::None, K::TwoDigit, nullptr, 0},
    {2, 2, 2, "Время, день", A::None, K::TwoDigit, nullptr, 0},
    {2, 3, 3, "Время, час", A::None, K::TwoDigit, nullptr, 0},
    {2, 4, 4, "Время, минута", A::None, K::TwoDigit, nullptr, 0},
    {2, 5, 5, "Время, секунда", A::None, K::TwoDigit, nullptr, 0},
    {2, 6, 6, "Время, день недели", A::None, K::List, &kWeekDay, 0},
    {2, 7, 7, "Тип времени", A::None, K::List, &kTimeKind, 0},

    {3, 0, 0, "Адрес контроллера", A::None, K::Decimal, nullptr, 0},
    {3, 1, 1, "Скорость обмена с ВУ", A::None, K::Speed, nullptr, 0},
    {3, 2, 2, "Кол. преамбул при ответе ВУ", A::None, K::Decimal, nullptr, 0},
    {3, 3, 3, "Табл.%d.  Резервное поле № %d", A::TableField, K::None, nullptr, 0},

    {4, 0, kAny, "Параметры доступа пользователя", A::None, K::None, nullptr, 0},

    {5, 0, 0, "Наименование контроллера", A::None, K::NamePiece, nullptr, 0},
    {5, 1, 1, "Наимен. нитки 1 хроматографа", A::None, K::NamePiece, nullptr, 0},
    {5, 2, 2, "Наимен. нитки 2 хроматографа", A::None, K::NamePiece, nullptr, 0},

    {6, 0, 0, "Месяц перехода на летнее время", A::None, K::List, &kMonth, 0},
    {6, 1, 1, "День перехода на летнее время", A::None, K::DaySpec, nullptr, 0},
    {6, 2, 2, "Час перехода на летнее время", A::None, K::Decimal, nullptr, 0},
    {6, 3, 3, "Месяц перехода на зимнее время", A::None, K::List, &kMonth, 0},
    {6, 4, 4, "День перехода на зимнее время", A::None, K::DaySpec, nullptr, 0},
    {6, 5, 5, "Час перехода на зимнее время", A::None, K::Decimal, nullptr, 0},
    {6, 6, 6, "Контрактный час", A::None, K::Decimal, nullptr, 0},
    {6, 7, 7, "Наличие подключенного хроматографа", A::None, K::List, &kPresence, 0},
    {6, 8, 8, "Наличие подключенного влагомера", A::None, K::List, &kPresence, 0},
    {6, 9, 9, "Наличие подключенных ВРГ", A::None, K::List, &kPresence, 0},
    {6, 10, 10, "Синхронизировать время контр. с ВРГ", A::None, K::List, &kYesNo, 0},
    {6, 11, 11, "Синхронизировать время контр. с PC", A::None, K::List, &kYesNo, 0},

    // The speed captions of tables 9, 14 and 15 are written with a Latin "c".
    {9, 0, 0, "Количество подключенных ВРГ", A::None, K::Decimal, nullptr, 0},
    {9, 1, 1, "Скорость обмена c ВРГ", A::None, K::Speed, nullptr, 0},
    {9, 2, 2, "Количество неудачных опросов ВРГ", A::None, K::Decimal, nullptr, 0},
    {9, 3, 3, "Таймаут ожидания ответа от ВРГ", A::None, K::Decimal, nullptr, 0},
    {9, 4, 4, "Кол. преамбул  в запросе к вычислителю РГ", A::None, K::Decimal, nullptr, 0},
    {9, 5, 5, "Режим записи параметров газа в ВРГ", A::None, K::List, &kWriteMode, 0},

    // Passwords are never shown.
    {13, 0, 15, "Пароль на запись в ВРГ %d", A::FieldPlus1, K::None, nullptr, 0},
    {13, 16, kAny, "Пароль на запись в ВРГ № ?", A::None, K::None, nullptr, 0},

    {14, 0, 0, "Адрес хроматографа", A::None, K::Decimal, nullptr, 0},
    {14, 1, 1, "Скорость обмена c хроматографом", A::None, K::Speed, nullptr, 0},
    {14, 2, 2, "Режим обмена MODBUS с хроматографом", A::None, K::List, &kModbus, 0},
    {14, 3, 3, "Тип четности хроматографа", A::None, K::List, &kParity, 0},
    {14, 4, 4, "Таймаут ожидания ответа от хроматографа", A::None, K::Decimal, nullptr, 0},
    {14, 5, 5, "Кол. неудачных опросов хроматографа", A::None, K::Decimal, nullptr, 0},
    {14, 6, 6, "Тип хроматографа", A::None, K::List, &kChromType, 0},
    {14, 7, 7, "Задейств. признаки  хроматографа", A::None, K::Hex14, nullptr, 0},
    {14, 8, 8, "Синхронизировать время хром. с ВРГ", A::None, K::List, &kYesNo, 0},
    {14, 9, 9, "Синхронизировать время хром. с PC", A::None, K::List, &kYesNo, 0},
    {14, 10, 10, "Индекс ВРГ для чтения Тг в нитку 1 хром.", A::None, K::Decimal, nullptr, 0},
    {14, 11, 11, "Номер нитки ВРГ для чтения Тг в нитку 1 хром.", A::None, K::Decimal, nullptr, 0},
    {14, 12, 12, "Индекс ВРГ для чтения Тг в нитку 2 хром.", A::None, K::Decimal, nullptr, 0},
    {14, 13, 13, "Номер нитки ВРГ для чтения Тг в нитку 2 хром.", A::None, K::Decimal, nullptr, 0},
    {14, 14, 14, "Кол. параметров хроматографа для чтения", A::None, K::Decimal, nullptr, 0},
    {14, 15, 15, "Цикл опроса хроматографа", A::None, K::Decimal, nullptr, 0},

    {15, 0, 0, "Адрес влагомера", A::None, K::Decimal, nullptr, 0},
    {15, 1, 1, "Скорость обмена c влагомером", A::None, K::Speed, nullptr, 0},
    {15, 2, 2, "Режим обмена MODBUS с влагомером", A::None, K::List, &kModbus, 0},
    {15, 3, 3, "Тип четности влагомера", A::None, K::List, &kParity, 0},
    {15, 4, 4, "Таймаут ожидания ответа от влагомера", A::None, K::Decimal, nullptr, 0},
    {15, 5, 5, "Кол. неудачных опросов влагомера", A::None, K::Decimal, nullptr, 0},
    {15, 6, 6, "Тип влагомера", A::None, K::List, &kMoistType, 0},
    {15, 7, 7, "Табл.%d.  Резервное поле № %d", A::TableField, K::None, nullptr, 0},

    {17, 0, 15, "Тип ВРГ %d", A::FieldPlus1, K::List, &kFlowType, 0},
    {17, 16, kAny, "Тип ВРГ  № ?", A::None, K::List, &kFlowType, 0},
    {18, 0, 15, "Адрес подключенного ВРГ %d", A::FieldPlus1, K::Decimal, nullptr, 0},
    {18, 16, kAny, "Адрес подключенного ВРГ № ?", A::None, K::Decimal, nullptr, 0},
    {19, 0, 15, "Необходимость записи парам. газа для т/п ВРГ %d", A::FieldPlus1, K::Hex19, nullptr, 0},
    {19, 16, kAny, "Необходимость записи парам. газа для т/п ВРГ ?", A::None, K::Hex19, nullptr, 0},
    {20, 0, 15, "Порядок байтов многоб. перем. ВРГ %d", A::FieldPlus1, K::List, &kByteOrder, 0},
    {20, 16, kAny, "Порядок байтов многоб. перем. ВРГ № ?", A::None, K::List, &kByteOrder, 0},

    {21, 0, 19, "НР  \"%s\"", A::ParamName, K::List, &kDistribution, 0},
    {21, 20, kAny, "НР   ?", A::None, K::List, &kDistribution, 0},
    {22, 0, 19, "ЗН  \"%s\"", A::ParamName, K::Float, nullptr, -1},
    {22, 20, kAny, "ЗН   ?", A::None, K::Float, nullptr, 4},
    {23, 0, 19, "НПУ  \"%s\"", A::ParamName, K::Float, nullptr, -1},
    {23, 20, kAny, "НПУ   ?", A::None, K::Float, nullptr, 4},
    {24, 0, 19, "ВПУ  \"%s\"", A::ParamName, K::Float, nullptr, -1},
    {24, 20, kAny, "ВПУ   ?", A::None, K::Float, nullptr, 4},
    {25, 0, 19, "НДП  \"%s\"", A::ParamName, K::Float, nullptr, -1},
    {25, 20, kAny, "НДП   ?", A::None, K::Float, nullptr, 4},
    {26, 0, 19, "ВДП  \"%s\"", A::ParamName, K::Float, nullptr, -1},
    {26, 20, kAny, "ВДП   ?", A::None, K::Float, nullptr, 4},

    {28, 0, 0, "Период рассылки параметров газа в ВРГ", A::None, K::Hours, nullptr, 0},
    {28, 1, 1, "Табл.%d.  Резервное поле № %d", A::TableField, K::None, nullptr, 0},

    {29, 0, 0, "Параметры Ethernet: Ip адрес", A::None, K::IpAddress, nullptr, 0},
    {29, 1, 1, "Параметры Ethernet: Маска подсети", A::None, K::IpAddress, nullptr, 0},
    {29, 2, 2, "Параметры Ethernet: Шлюз по умолчанию", A::None, K::IpAddress, nullptr, 0},
    {29, 3, 4, "Параметры Ethernet: Порт ВРГ %d", A::FieldMinus2, K::U32, nullptr, 0},
    {29, 5, 6, "Параметры Ethernet: Порт ЗУЛ %d", A::FieldMinus4, K::U32, nullptr, 0},

    // Tables 45 and 46 are the second line's counterparts of 43 and 44.
    {43, 0, 19, "На константе. Нитка 1. \"%s\"", A::ParamName, K::List, &kOnConstant, 0},
    {45, 0, 19, "На константе. Нитка 2. \"%s\"", A::ParamName, K::List, &kOnConstant, 0},
    {44, 0, 19, "Константа. Нитка 1. \"%s\"", A::ParamName, K::Float, nullptr, 4},
    {46, 0, 19, "Константа. Нитка 2. \"%s\"", A::ParamName, K::Float, nullptr, 4},
};


// A stored unit code is firstUnitCode plus the unit's index. Pressure starts at 9, so Па, кПа and
// МПа are codes 9, 10 and 11, inside the below-12 range the unit readers accept.
constexpr ParamDataType kTypes[kParamDataTypes] = {
    {"Компон.состав", 1, {"%"}, 1},
    {"Температура", 1, {"°C"}, 8},
    {" Давление", 3, {"Па", "кПа", "МПа"}, 9},
    {"Тепл. низшая", 3, {"МДж/м3", "ккал/м3", "кВт*ч/м3"}, 4},
    {"Тепл. высшая", 3, {"МДж/м3", "ккал/м3", "кВт*ч/м3"}, 4},
    {"Индекс Воббе", 3, {"МДж/м3", "ккал/м3", "кВт*ч/м3"}, 4},
    {"Плотность абс.", 1, {"кг/м3"}, 7},
    {"Плотность отн.", 1, {""}, 0},
    {"Фактор сжим.  ", 1, {""}, 0},
};
// Returned for codes outside the table, so DataType always has a reference to give.
constexpr ParamDataType kNoType = {"", 0, {}, 0};

// Table 1's parameter record and table 4's user record, as their editors caption them.
const std::vector<FieldPart> kParamParts = {
    {0, 40, PartKind::Text, "Наименование"},
    {40, 10, PartKind::Text, "Условное обозначение"},
    {50, 1, PartKind::Unit, "Единица измерений"},
    {51, 4, PartKind::Float, "Миним. значение"},
    {55, 4, PartKind::Float, "Максим. значение"},
    {59, 2, PartKind::U16, "Адрес регистра Modbus"},
    {61, 1, PartKind::Byte, "Формат отображения данных"},
    {62, 1, PartKind::DataType, "Тип данных"},
};
// A 22-byte user record; byte 5 belongs to no part, so a difference in that byte alone gives no
// compare entry.
const std::vector<FieldPart> kUserParts = {
    {0, 4, PartKind::Text, "Имя"},
    {4, 1, PartKind::Byte, "Уровень доступа"},
    {6, 12, PartKind::Secret, "Пароль"},
    {18, 4, PartKind::Secret, "Идентификационный код"},
};
// A shared empty list for tables without parts, so that FieldParts can return a reference.
const std::vector<FieldPart> kNoParts;

}  // namespace

const ParamDataType& DataType(int code) { return code >= 0 && code < kParamDataTypes ? kTypes[code] : kNoType; }

const std::vector<FieldPart>& FieldParts(int table) {
    // Only tables 1 and 4 are split into parts.
    return table == 1 ? kParamParts : table == 4 ? kUserParts : kNoParts;
}

std::string FieldPartText(const FieldPart& part, const uint8_t* f) {
    const uint8_t* p = f + part.offset;
    switch (part.kind) {
    case PartKind::Text: {
        // Reads up to the first zero within the part, decodes cp1251 and drops trailing spaces
        // only.
        size_t n = 0;
        while (n < part.size && p[n]) ++n;
        std::string t = Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(p), n));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    case PartKind::Byte: return Sprintf("%d", p[0]);
    // Little-endian: bytes 34 12 read 4660.
    case PartKind::U16: return Sprintf("%u", unsigned(p[0] | p[1] << 8));
    case PartKind::Float: {
        float v;
        std::memcpy(&v, p, 4);
        // Decimals come from the record's display-format byte 61, capped at 7, so a stored 9 shows
        // 7 decimals.
        return FormatFloatFixed(v, f[61] > 7 ? 7 : f[61]);
    }
    // A unit code of 12 or more reads "?".
    case PartKind::Unit: return p[0] < 12 ? kUnits2[p[0]] : "?";
    case PartKind::DataType: {
        if (p[0] >= kParamDataTypes) return "?";
        std::string t = kTypes[p[0]].text;
        // Both ends are trimmed, so " Давление" and "Фактор сжим.  " show without their padding.
        t.erase(0, t.find_first_not_of(' '));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    // Secret parts always read empty, whatever their bytes.
    case PartKind::Secret: return {};
    }
    return {};
}

const FieldEntry* FindField(int table, int field) {
    // A linear scan in catalogue order where the first covering line wins, which is why each
    // numbered range precedes its catch-all ending at 255.
    for (const FieldEntry& e : kCatalogue) {
        if (e.table == table && field >= e.firstField && field <= e.lastField) return &e;
    }
    return nullptr;
}

namespace {

constexpr int kParamNameBytes = 40;    // table 1: the parameter's name
constexpr int kParamDecimalsByte = 61; // table 1: its number of decimals
constexpr int kMaxDecimals = 18;
constexpr int kSignificantDigits = 10;

const char* const kWeekDayShort[8] = {nullptr, "Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char* const kOrdinalFromStart[4] = {nullptr, "1", "2", "3"};
// Ordinal 3 counted from the end has an empty prefix, so such a rule shows the weekday alone.
const char* const kOrdinalFromEnd[4] = {nullptr, "п", "пп", ""};

// cp1251 bytes up to the first zero (at most n) as UTF-8.
std::string Text(const uint8_t* bytes, int n) {
    int len = 0;
    while (len < n && bytes[len] != 0) ++len;
    return Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(bytes), size_t(len)));
}

// Assembled little-endian, whatever the host's byte order.
uint32_t U32(const uint8_t* v) { return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24; }

float F32(const uint8_t* v) {
    uint32_t u = U32(v);
    float f;
    // The float's bit pattern is taken from that little-endian word.
    std::memcpy(&f, &u, 4);
    return f;
}

std::string ParamName(int f, const TableImage& image) {
    const uint8_t* p = image.Field(1, f);
    // A missing table 1 field gives an empty name, which then appears between the caption's
    // quotes.
    return p ? Text(p, kParamNameBytes) : std::string();
}

std::string ListText(const ValueList& list, int index) {
    // A null text gives "?" and not the list's otherwise text, which applies only to indices
    // outside 0..count-1.
    if (index >= 0 && index < list.count) return list.texts[index] ? list.texts[index] : "?";
    return list.otherwise;
}

std::string DaySpec(uint8_t b) {
    // With bit 7 clear the low 5 bits are a day of month, so 0x0F reads "15".
    if (!(b & 0x80)) return Sprintf("%d", b & 0x1F);
    // With bit 7 set, bits 3..5 are the weekday 1..7, bits 0..2 the ordinal 1..3, and bit 6 counts
    // from the end. 0x8A gives w=1, n=2 and "2Вс", and 0xCA gives "ппВс".
    const int w = (b >> 3) & 7, n = b & 7;
    if (w < 1 || w > 7 || n < 1 || n > 3) return "?";
    return std::string((b & 0x40) ? kOrdinalFromEnd[n] : kOrdinalFromStart[n]) + kWeekDayShort[w];
}

}  // namespace

std::string FormatFloatFixed(float value, int decimals) {
    if (!std::isfinite(value)) return "?";
    // Decimals are clamped to 0..18.
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    // Ten significant digits first; what needs more before the point goes to exponent form.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", kSignificantDigits - 1, double(value));
    // If the 10-significant-digit form reaches 1e10 in magnitude, that exponent text is returned;
    // 2e10 prints "2.000000000E+10".
    if (std::fabs(std::strtod(buf, nullptr)) >= 1e10) return buf;
    return FormatFixed(double(value), decimals);  // rounded once, from the exact value
}

std::string FieldCaption(int t, int f, const TableImage& image) {
    const FieldEntry* e = FindField(t, f);
    // Fields the catalogue lacks get a generic caption; table 1's carries a leading space, like
    // its catalogued caption.
    if (!e) return Sprintf(t == 1 ? " Табл. %d;  Поле %d" : "Табл. %d;  Поле %d", t, f);
    switch (e->arg) {
    case CaptionArg::None: return e->caption;
    case CaptionArg::FieldPlus1: return Sprintf(e->caption, f + 1);
    case CaptionArg::TableField: return Sprintf(e->caption, t, f);
    // Table 29 fields 3..4 are numbered 1..2, and fields 5..6 are numbered 1..2 again.
    case CaptionArg::FieldMinus2: return Sprintf(e->caption, f - 2);
    case CaptionArg::FieldMinus4: return Sprintf(e->caption, f - 4);
    case CaptionArg::ParamName: return Sprintf(e->caption, ParamName(f, image).c_str());
    }
    return {};
}

std::string FieldValueText(int t, int f, const uint8_t* v, const TableImage& image) {
    const FieldEntry* e = FindField(t, f);
    if (!e) return {};
    // Every kind except NamePiece, IpAddress, U32 and Float reads only the first byte.
    const uint8_t b = v[0];
    switch (e->kind) {
    case ValueKind::None: return {};
    case ValueKind::TwoDigit: return Sprintf("  %02d", b);
    case ValueKind::Decimal: return Sprintf("%d", b);
    // Speed codes past the table show 0.
    case ValueKind::Speed: return Sprintf("%d", b < kSpeedCodeCount ? SpeedFromCode(b) : 0);
    case ValueKind::Hours: return Sprintf("%dч", b);
    case ValueKind::Hex14: return Sprintf("0x %02X", b);
    case ValueKind::Hex19: return Sprintf(" 0x%02X", b);
    case ValueKind::List: return ListText(*e->list, b);
    case ValueKind::DaySpec: return DaySpec(b);
    case ValueKind::NamePiece: {
        // A zero byte ends the text, as it ends the operator's name.
        uint8_t piece[4];
        std::memcpy(piece, v, 4);
        // When the image marks its names as code page 866, the bytes are converted before Text
        // decodes them as cp1251.
        if (image.NamesInCodePage866()) FromControllerCodePage(piece, 4);
        for (int i = 0; i < 4; ++i)
            if (piece[i] == 0) return Text(piece, i);
        // Four non-zero bytes mean the name goes on, which the "..." marks.
        return Text(piece, 4) + "...";
    }
    // Byte 3 is printed first, so bytes 01 00 A8 C0 read 192.168.0.1.
    case ValueKind::IpAddress: return Sprintf("%d.%d.%d.%d", v[3], v[2], v[1], v[0]);
    case ValueKind::U32: return Sprintf("%u", U32(v));
    case ValueKind::Float: {
        // Decimals of -1 take parameter f's byte 61 from table 1, or 4 when the image lacks that
        // field; FormatFloatFixed then caps them at 18.
        int d = e->decimals;
        if (d < 0) {
            const uint8_t* p = image.Field(1, f);
            d = p ? p[kParamDecimalsByte] : 4;
        }
        return FormatFloatFixed(F32(v), d);
    }
    }
    return {};
}

}  // namespace zul
