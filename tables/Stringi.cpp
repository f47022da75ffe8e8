/*
 * Builds the table catalogue from a fixed list: each table's field count, field size and
 * configuration flag, plus its byte offset in one table image, found by adding up the sizes of the
 * tables before it. Out-of-range table numbers get a trailing empty descriptor, so lookups never
 * read past the array. Also holds the fixed name and unit lists, the speed-code mapping, and text
 * helpers that blank control characters and join a multi-line message into one line.
 */
#include "tables/Stringi.h"

namespace zul {

namespace {

// One row per table number; count times size gives the table's bytes, and a count of 0 means the
// table has no fields.
struct Entry {
    uint8_t count, size, config;
    const char* name;
};

// The index is the table number. Entries 8, 31, 38 and 39 are empty, and entry 36 has a name but
// no fields; they keep the later numbers in place.
constexpr Entry kEntries[kTableCount] = {
    {18, 1, 0, " Общие параметры идентификации"},
    {20, 64, 1, " Измеряемые параметры хроматографа"},
    {8, 1, 1, " Текущие дата и время контроллера"},
    {4, 1, 1, " Параметры связи с верхним уровнем (ВУ)"},
    {16, 22, 1, " Доступ к таблицам параметров конфигурации"},
    {3, 20, 1, " Наименование контроллера"},
    {12, 1, 1, " Системные параметры"},
    {45, 1, 0, " Состояние таблиц параметров конфигурации"},
    {0, 0, 0, ""},
    {6, 1, 1, " Параметры связи с ВРГ"},
    {2, 4, 0, " Граничные индексы записей в архиве диагностики"},
    {2, 4, 0, " Граничные индексы записей в архиве вмешательств"},
    {2, 4, 0, " Гран. индексы записей в архиве оценок качества калибровки хроматографа"},
    {16, 16, 1, " Пароль на запись в вычислитель расхода газа"},
    {16, 1, 1, " Параметры связи с хроматографом по MODBUS прот."},
    {8, 1, 1, "Параметры связи с влагомером по MODBUS прот."},
    {18, 1, 0, " Обобщенные признаки наличия нештатных ситуаций"},
    {16, 1, 1, " Тип вычислителя (корректора) расхода газа"},
    {16, 1, 1, " Адреса подключенных ВРГ"},
    {16, 1, 1, " Необходимость записи параметров газа для трубопроводов ВРГ"},
    {16, 1, 1, " Порядок байтов в многобайтных переменных ВРГ"},
    {20, 1, 1, " Необходимость записи значений параметров газа в ВРГ"},
    {20, 4, 1, " Зона нечувствительности изменений параметров газа"},
    {20, 4, 1, " Нижняя предупредительная уставка параметров газа"},
    {20, 4, 1, " Верхняя предупредительная уставка параметров газа"},
    {20, 4, 1, " Нижний предел знач. парам. газа, допускаемого для записи в ВРГ"},
    {20, 4, 1, " Верхний предел знач. парам. газа, допускаемого для записи в ВРГ"},
    {3, 6, 0, " Дата первой записи в архив мгн. данных хроматографа"},
    {2, 1, 1, " Период записи средних за час значений параметров газа в ВРГ"},
    {7, 4, 1, " Параметры связи по Ethernet"},
    {22, 4, 0, " Мгновенные данные хроматографа"},
    {0, 0, 0, ""},
    {20, 1, 0, " Зона параметра газа "},
    {2, 1, 0, " Наличие связи с  хроматографом"},
    {16, 1, 0, " Наличие связи с  вычислителем расхода газа"},
    {16, 1, 0, " Состояние процесса записи параметров в ВРГ"},
    {0, 0, 0, " Скользящие средние значения данных нитки 1 хроматографа и влагомера"},
    {7, 4, 0, " Мгновенные данные влагомера"},
    {0, 0, 0, ""},
    {0, 0, 0, ""},
    {1, 6, 0, " MAC-адрес контроллера"},
    {1, 4, 0, " Дополнительные параметры контроллера"},
    {6, 1, 0, " Время хроматографа"},
    {20, 1, 1, " Необх. постановки на константу значений параметров газа. Нитка 1"},
    {20, 4, 1, " Значения констант параметров газа. Нитка 1"},
};

struct Catalogue {
    TableDescriptor d[kTableCount + 1];
    // Offsets follow from the entry order: table 0 takes 18*1 bytes at offset 0, table 1 starts at
    // 18 and takes 20*64 = 1280 bytes, so table 2 starts at 1298.
    Catalogue() : d{} {
        int offset = 0;
        for (int t = 0; t < kTableCount; ++t) {
            const Entry& e = kEntries[t];
            // A table without fields gets offset -1 and adds nothing to the running offset.
            d[t] = TableDescriptor{e.count, e.size, e.config, e.name, e.count ? offset : -1};
            offset += e.count * e.size;
        }
        // The extra slot is the empty descriptor that Table returns for bad numbers.
        d[kTableCount] = TableDescriptor{0, 0, 0, "", -1};
    }
};

// The function-local static is built once, on the first call, even when several threads call at
// the same time.
const Catalogue& Cat() {
    static const Catalogue c;
    return c;
}

}  // namespace

// Table(-1) and Table(45) both return d[45], which has no fields and offset -1.
const TableDescriptor& Table(int t) { return Cat().d[IsTableNumber(t) ? t : kTableCount]; }
bool IsTableNumber(int t) { return t >= 0 && t < kTableCount; }

// These are exactly the entries whose configuration flag is 1, in ascending order; the list and
// kEntries must be kept in step.
const uint8_t kConfigurationTables[24] = {1, 2, 3, 4, 5, 6, 9, 13, 14, 15, 17, 18,
                                          19, 20, 21, 22, 23, 24, 25, 26, 28, 29, 43, 44};

const char* const kUnits1[37] = {
    "", "МПа", "°С", "В", "A", "%", "МДж", "кПа", "бит/с", "МДж/м3",
    "кг/м3", "м3/ч", "м3", "сс/кПа", "кгс/м2", "c", "сс", "мин", "1/сс", "кПа/cc",
    "кгc/см2", "дс", "бар", "МПа/cc", "бар/cc", "кгс/см2*сс)", "г/см3", "мг/м3", "мм", "см3",
    "г", "мс", "мА", "°C/кПа", "°C/МПа", "°C/бар", "°C/(кгс/см2)",
};
const char* const kUnits2[12] = {"", "%", "МДж", "ккал", "МДж/м3", "ккал/м3",
                                 "кВт*ч/м3", "кг/м3", "°C", "Па", "кПа", "МПа"};
const char* const kMonthNames[13] = {"", "Январь", "Февраль", "Март", "Апрель", "Май", "Июнь",
                                     "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kWeekDayNames[8] = {"", "Воскресенье", "Понедельник", "Вторник",
                                      "Среда", "Четверг", "Пятница", "Суббота"};
const char* const kWeekOrdinals[5] = {"Первый", "Второй", "Третий", "Предпоследний", "Последний"};
const char* const kTimeKinds[2] = {"Летнее", "Зимнее"};
const char* const kNoTimeChange = "Переход запрещен";

// The code is the index into this list: for example, code 11 is 9600 bit/s.
const int kSpeedCodes[kSpeedCodeCount] = {300, 600, 1200, 2400, 3200, 3600, 4800, 5760,
                                          6400, 7200, 7680, 9600, 11520, 12800, 14400, 19200,
                                          23040, 28800, 38400, 57600, 115200, 230400};

int SpeedFromCode(int code) { return code >= 0 && code < kSpeedCodeCount ? kSpeedCodes[code] : -1; }

// The speeds are unique, so the first match is the code: 9600 gives 11, and 250000 gives -1.
int CodeFromSpeed(int bps) {
    for (int i = 0; i < kSpeedCodeCount; ++i)
        if (kSpeedCodes[i] == bps) return i;
    return -1;
}

// A path with no '/' comes back whole, and a trailing '/' gives "".
std::string FileBaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BlankedControls(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = uint8_t(utf8[i]);
        // The loop works on bytes: C0 controls and DEL become one blank each. Other multibyte
        // UTF-8 characters pass through unchanged, because their bytes are all 0x80 or above.
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < utf8.size() && uint8_t(utf8[i + 1]) >= 0x80 && uint8_t(utf8[i + 1]) <= 0x9F) {
            out += ' ';  // U+0080..U+009F
            ++i;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string OneLine(const std::string& utf8) {
    std::string joined;
    joined.reserve(utf8.size());
    bool afterBreak = false;
    for (char c : utf8) {
        const bool blank = c == ' ' || c == '\t';
        // Blanks before a line break are dropped. Several breaks in a row only set the flag again.
        if (c == '\n' || c == '\r') {
            while (!joined.empty() && (joined.back() == ' ' || joined.back() == '\t')) joined.pop_back();
            afterBreak = true;
        } else if (!(afterBreak && blank)) {
            // The joining blank is added only when the next visible character comes, so the result
            // never starts or ends with one: "a \n\t b\n" gives "a b".
            if (afterBreak && !joined.empty()) joined += ' ';
            afterBreak = false;
            joined += c;
        }
    }
    // Control characters left inside a line, such as a TAB between words, are blanked here.
    return BlankedControls(joined);
}

}  // namespace zul
