/*
 * Turns raw 22-byte diagnostic records into text cells, and packs those cells into fixed-width
 * text rows and back. DecodeDiagnostic first checks the record's Crc16. It then writes the date
 * and time from bytes 0..5 and picks the event text from byte 6. The object/cause cell is filled
 * by rules for each code, using bytes 8 and 9 and the two 32-bit values at bytes 10 and 14.
 * Chromatograph and moisture-meter faults depend on the device models in the context, and
 * parameter names and units come from table 1 of the context's image. ToTextRow and FromTextRow
 * move cells 1..7 to and from a 300-byte row through kDiagnosticFields.
 */
#include "events/DiagnosticDecoder.h"

#include <cstdio>
#include <cstring>

#include "link/Crc16.h"
#include "shell/Suplfunc.h"
#include "tables/Stringi.h"
#include "tables/TableImage.h"

namespace zul {

namespace {

// Indexed directly by the event code from byte 6. DecodeDiagnostic looks it up only for codes
// 0..81, matching its 82 entries, and prints any higher code as a number.
const char* const kEventTexts[82] = {
    "",
    "Состояние хроматографа",
    "Снято напряжение питания",
    "Подано напряжение питания",
    "Реинициализация",
    "Сбой в работе хроматографа",
    "Завершен цикл калибровки хроматографа",
    "Неудачный цикл калибровки хроматографа",
    "Выполнена верификация хроматографа",
    "Неудачная верификация хроматографа",
    "Пропала связь",
    "Появилась связь",
    "Значение стало ниже нижней АУ",
    "Значение стало выше нижней АУ",
    "Значение стало ниже нижней ПУ",
    "Значение стало выше нижней ПУ",
    "Значение стало ниже верхней ПУ",
    "Значение стало выше верхней ПУ",
    "Значение стало ниже верхней АУ",
    "Значение стало выше верхней АУ",
    "Значение стало ненормальным",
    "Значение стало нормальным",
    "Значение стало \"ИСТИНА\"",
    "Значение стало \"ЛОЖЬ\"",
    "Начало калибровки хроматографа",
    "Резерв",
    "Резерв",
    "Резерв",
    "Команда \"Закрыть\" с пульта",
    "Команда \"Открыть\" с пульта",
    "Команда \"Открыть\" от ЭВМ пар.1",
    "Команда \"Закрыть\" от ЭВМ пар.1",
    "Команда \"Открыть\" от ЭВМ пар.2",
    "Команда \"Закрыть\" от ЭВМ пар.2",
    "Ком. \"Останов ГРС\" от ЭВМ пар.1",
    "Ком. \"Останов ГРС\" от ЭВМ пар.2",
    "Изменился код состояния крана",
    "Ком. \"Останов ГРС\" от кнопки",
    "Скорректировано время в хроматографе",
    "Скорректировано время в хроматографе",
    "Не прошла запись в EEPROM",
    "Не прошла запись в FRAM",
    "Таблица разрушена",
    "Таблица восстановлена",
    "Значение стало ниже НДП",
    "Значение стало выше НДП",
    "Значение стало ниже ВДП",
    "Значение стало выше ВДП",
    "Парам. газа не записаны в ВРГ",
    "Параметры газа записаны в ВРГ",
    "Команда не передана",
    "Команда не выполнена",
    "Выдан упр. импульс на агрегат",
    "Значение стало меньше уставки",
    "Значение стало больше уставки",
    "Знач. стало меньше или равно уставке",
    "Знач. стало больше или равно уставке",
    "Знач. признака (бит поля) стало \"ИСТИНА\"",
    "Знач. признака (бит поля) стало \"ЛОЖЬ\"",
    "Изменилась контрольная сумма прошивки",
    "Значение стало ниже нижней АУ 2",
    "Значение стало выше нижней АУ 2",
    "Значение стало ниже верхней АУ 2",
    "Значение стало выше верхней АУ 2",
    "Команда не подана",
    "Значение стало ниже нижнего предела измер.",
    "Значение стало выше нижнего предела измер.",
    "Значение стало ниже верхнего предела измер.",
    "Значение стало выше верхнего предела измер.",
    "Поле таблицы разрушено",
    "Поле таблицы восстановлено",
    "Пропало",
    "Появилось",
    "С ВУ начали поступать необновляемые значения",
    "С ВУ начали поступать обновляемые значения (норма)",
    "Изменилась зона значения",
    "Программа перевела контроллер в режим «Ручное управление»",
    "Рестарт подключенного контроллера",
    "Изменение программного обеспечения",
    "Значение перестало обновляться",
    "Значение начало обновляться (норма)",
    "Нет данных для рассылки",
};
// Indexed by the object byte for code 4, for objects 0..9 only; other objects show " ?".
const char* const kArchiveAreas[10] = {
    "Архив диагностики",
    "Архив вмешательств",
    "Глобальные индексы архива диагностики",
    "Глобальные индексы архива вмешательств",
    "Диапазон времени на стр. архива диагностики",
    "Диапазон времени на стр. архива вмешательств",
    "Архив данных, связанных с авар. ситуациями",
    "Архив оценок качества калибровки хроматографа",
    "Глоб. инд. архива качества калибр. хроматографа",
    "Диап. вр. на стр. арх. качества калибр. хромат.",
};
// Fault texts for chromatograph model 0, indexed by the record's index byte 0..9. Beyond that,
// ChromFault falls back to the table/index text.
const char* const kChromFaults0[10] = {
    "Норма",
    "Ошибка Response Factor",
    "Хроматограф не отвечает",
    "Сервисный интервал исчерпан",
    "Превышение диапазона измерений пика",
    "Ошибка управления давлением газа носителя",
    "Ошибка температуры нагревателя",
    "Ошибка определения базовой линии",
    "Ошибка давления газа носителя",
    "Перегрев нагревателя",
};
// Fault texts for chromatograph model 1, indexed by the index byte 0..16.
const char* const kChromFaults1[17] = {
    "Норма",
    "Ошибка Response Factor",
    "Общая ошибка",
    "Ошибка ОЗУ",
    "Ошибка блокировки времени удерживания",
    "Ошибка связи",
    "Сбой часов реального времени",
    "Разряд батареи",
    "Хроматограф не отвечает",
    "Сервисный интервал исчерпан",
    "Высота пика хроматограммы выше допуска",
    "Ошибка управления давлением газа носителя",
    "Ошибка температуры нагревателя",
    "Ошибка базовой линии",
    "Ошибка давления газа носителя",
    "Ошибка температуры нагревателя",
    "Не поступают данные от хроматографа",
};
// Faults of moisture-meter model 0, one text per bit number 0..15 carried in the index byte.
const char* const kMoistBits[16] = {
    "Бит 0. General fault condition",
    "Бит 1. Reserved",
    "Бит 2. HCDP too high",
    "Бит 3. WDP too high",
    "Бит 4. DP below minimum temperature",
    "Бит 5. Cool rate limit",
    "Бит 6. Reserved",
    "Бит 7. Ambient temp too high",
    "Бит 8. Ambient temp too low",
    "Бит 9. Pressure too high",
    "Бит 10. Liquid in cell",
    "Бит 11. COMM failure",
    "Бит 12. Reserved",
    "Бит 13. Reserved",
    "Бит 14. Reserved",
    "Бит 15. Reserved",
};
// Events of moisture-meter model 2, indexed by the index byte 0..7.
const char* const kMoistEvents[8] = {
    "Грязное зеркало",
    "Ошибка записи",
    "Ошибка чтения",
    "Ошибка датчика давления",
    "Первый замер",
    "Изменены константы",
    "Изменены  настройки",
    "Изменены часы",
};
const char* const kMemoryAreas[3] = {"Предыдущий год", "Базовый год", "Тип времени"};  // objects 242..244

// Every argument is widened to long, and trailing arguments the format does not use are ignored.
// snprintf cuts any result longer than 159 characters.
std::string Format(const char* fmt, long a = 0, long b = 0, long c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// Eight upper-case hex digits, zero-padded: 0x1A2B gives "00001A2B".
std::string Hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// The fallback object text: object 7 with index 3 gives "Табл. = 7  Инд. = 3".
std::string TableIndex(int object, int index) { return Format("Табл. = %ld  Инд. = %ld", object, index); }

// Reads four bytes little-endian: bytes 01 02 00 00 give 0x201 = 513.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// memcpy carries the four bytes' bit pattern into a float without a pointer cast.
float F32(const uint8_t* p) {
    const uint32_t u = U32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Name (bytes 0..39 up to the first zero) and unit (second list at byte 50) of
// parameter p from table 1 of the image held now.
std::string ParameterName(const TableImage* image, int p) {
    // With no image, or when table 1 has no field p, the name is empty.
    const uint8_t* f = image ? image->Field(1, p) : nullptr;
    if (!f) return {};
    size_t n = 0;
    while (n < 40 && f[n]) ++n;
    // Stops at the first zero byte or after 40 bytes, whichever comes first, then converts the
    // cp1251 bytes to UTF-8.
    return Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(f), n));
}

std::string ParameterUnit(const TableImage* image, int p) {
    // Reads the same table-1 field as the name. A null image or missing field gives no unit.
    const uint8_t* f = image ? image->Field(1, p) : nullptr;
    // A unit code beyond the second list shows no unit.
    return f && f[50] < 12 ? kUnits2[f[50]] : "";
}

// Linear search of a short literal list of codes.
bool In(int code, std::initializer_list<int> codes) {
    for (int c : codes)
        if (c == code) return true;
    return false;
}

// Known models use their own fault table while the index is in range; otherwise the table/index
// text is shown. For models 0 and 1, the first value also goes to cell 5 as an error number, even
// when the index was out of range.
void ChromFault(DiagnosticRow& r, int model, int object, int index, uint32_t v1) {
    if (model == 0 && index <= 9) {
        r.cells[4] = kChromFaults0[index];
    } else if (model == 1 && index <= 16) {
        r.cells[4] = kChromFaults1[index];
    } else {
        r.cells[4] = TableIndex(object, index);
    }
    if (model == 0 || model == 1) r.cells[5] = Format("Err %lu", long(v1));
}

std::string MoistFault(int model, int object, int index) {
    switch (model) {
    case 0:
        return index <= 15 ? kMoistBits[index] : Format("??? (ZEGAZ 5000. Табл. = %ld  Инд. = %ld)", object, index);
    case 1:
        return Format("??? ( ФОГ-3Г. Табл. = %ld  Инд. = %ld)", object, index);
    case 2:
        return index <= 7 ? kMoistEvents[index] : Format("??? (TOROS. Табл. = %ld  Инд. = %ld)", object, index);
    default:
        return Format("??? (Код влаг. %ld. Табл. = %ld  Инд. = %ld)", model, object, index);
    }
}

}  // namespace

// Seven fields for columns 1..7, laid end to end: 20+20+100+100+20+20+20 = 300 bytes, exactly
// kDiagnosticTextRowSize.
const TextField kDiagnosticFields[kDiagnosticColumns - 1] = {
    {0, 20}, {20, 20}, {40, 100}, {140, 100}, {240, 20}, {260, 20}, {280, 20},
};

DiagnosticRow DecodeDiagnostic(const uint8_t* rec, const DiagnosticContext& ctx) {
    DiagnosticRow r;
    // A record passes only when Crc16 over all 22 bytes, stored check included, is zero. A failing
    // record keeps only the mark in its date cell and valid=false; FromTextRow later recovers that
    // flag from the mark.
    if (Crc16(rec, 22) != 0) {
        r.valid = false;
        r.cells[1] = kBadRecordMark;
        return r;
    }
    // The date bytes are printed in reverse of their stored order: bytes 0,1,2 = 24,5,17 give "
    // 17.05.24".
    r.cells[1] = Format("  %02ld.%02ld.%02ld", rec[2], rec[1], rec[0]);
    // The time bytes 3,4,5 are printed in stored order, two digits each.
    r.cells[2] = Format("  %02ld:%02ld:%02ld", rec[3], rec[4], rec[5]);
    const int code = DiagnosticCode(rec), object = rec[8], index = rec[9];
    const uint32_t v1 = U32(rec + 10), v2 = U32(rec + 14);
    // Codes 0..81 take the table text; code 90, for example, gives "Код диагностики = 90".
    r.cells[3] = code <= 81 ? kEventTexts[code] : Format("Код диагностики = %ld", code);
    std::string& c4 = r.cells[4];
    // These codes need only the event text, so the cause cell stays empty.
    if (In(code, {2, 3, 6, 7, 8, 9, 24, 81})) {
        // nothing more to say
    } else if (code == 4) {
        c4 = object <= 9 ? kArchiveAreas[object] : " ?";
    } else if (code == 5) {
        if (object == 14)
            ChromFault(r, ctx.chromModel, object, index, v1);
        else
            c4 = " ?";
    } else if (code == 10 || code == 11) {
        // For these codes, object 33 with index 0 or 1 gets a fixed name, and object 34 carries an
        // address in the index byte.
        if (object == 33 && index == 0)
            c4 = "Хроматограф";
        else if (object == 33 && index == 1)
            c4 = "Влагомер";
        else if (object == 34)
            c4 = Format("Вычислитель расхода газа (Адр. = %ld)", index);
        else
            c4 = Format("Тaбл. = %ld", object);  // a Latin "a": as the controller's own texts have it
    } else if ((code >= 12 && code <= 17) || (code >= 44 && code <= 47) || (code >= 60 && code <= 68)) {
        // For this code range, the index byte is a parameter number in table 1. Only 0..19 are
        // looked up, and the unit cell stays empty outside that range. Cells 5 and 6 always take
        // the floats at bytes 10 and 14.
        c4 = index <= 19 ? ParameterName(ctx.image, index) : "  ?";
        r.cells[5] = FormatValue(F32(rec + 10));
        r.cells[6] = FormatValue(F32(rec + 14));
        if (index <= 19) r.cells[7] = ParameterUnit(ctx.image, index);
    } else if (code == 22 || code == 23) {
        // Object 200 is decoded as a chromatograph fault and object 201 as a moisture-meter fault,
        // each chosen by the model in the context.
        if (object == 200)
            ChromFault(r, ctx.chromModel, object, index, v1);
        else if (object == 201)
            c4 = MoistFault(ctx.moistModel, object, index);
        else
            c4 = TableIndex(object, index);
    } else if (code == 38) {
        c4 = "По времени вычислителя";
    } else if (code == 39) {
        c4 = "По времени PC";
    } else if (code == 40 || code == 41) {
        // Objects 242..244 take the memory-area name at object-242, so 243 gives the second name;
        // any other object prints its table number.
        c4 = object >= 242 && object <= 244 ? kMemoryAreas[object - 242] : Format("Таблица %ld", object);
    } else if (code == 42 || code == 43) {
        c4 = Format("Таблица %ld", object);
    } else if (code == 48 || code == 49) {
        c4 = Format("Вычислитель расхода газа. (Адр. = %ld)", index);
    } else if (code == 59) {
        // The value from bytes 10..13 goes in the cause cell and the one from bytes 14..17 in cell
        // 5, both as eight hex digits.
        c4 = "Старое значение КС = " + Hex8(v1);
        r.cells[5] = Hex8(v2);
    } else {
        // Every other code gets the raw object and index, including codes above 81.
        c4 = TableIndex(object, index);
    }
    return r;
}

void ToTextRow(const DiagnosticRow& row, uint8_t* text) {
    // Starts at cells[1], skipping the empty margin column, so the seven cells line up with
    // kDiagnosticFields.
    PackTextRow(&row.cells[1], kDiagnosticFields, kDiagnosticColumns - 1, kDiagnosticTextRowSize, text);
}

DiagnosticRow FromTextRow(const uint8_t* text) {
    DiagnosticRow row;
    UnpackTextRow(text, kDiagnosticFields, kDiagnosticColumns - 1, &row.cells[1]);
    // Validity is not stored in the text row; it is recovered by comparing the date cell with the
    // bad-record mark.
    row.valid = row.cells[1] != kBadRecordMark;
    return row;
}

}  // namespace zul
