/*
 * Gathers the data of the day and month reports from the archive store instead of the controller.
 * Each report restores the controller's last table image for units, parameter names and whether a
 * moisture meter is in use, then reads the chromatograph's records and, with a moisture meter, the
 * moisture meter's. Every failure shows its own message box before false is returned, so callers
 * only stop. StoredReportSheet picks the day or month report and turns its data into workbook
 * cells; StoredReportController and StoredReportDays choose the controller and the days a report
 * may ask for.
 */
#include "store/StoreReport.h"

#include <algorithm>
#include <cstring>

#include "measurements/Completeness.h"
#include "measurements/ReportRead.h"
#include "shell/UserInterface.h"
#include "store/StoreBrowse.h"
#include "store/StoreFiles.h"
#include "tables/Dtfun.h"
#include "tables/Stringi.h"

namespace zul {

namespace {

constexpr int64_t kHour = 3600, kDay = 86400;

void NoData(UserInterface& ui) {
    ui.ShowMessageBox(kMsgInputError, "В архиве нет данных за указанную дату", "(см. период имеющихся в архиве данных)");
}

// Always false, so a caller can write `return Failed(store, ui)`.
bool Failed(ArchiveStore& store, UserInterface& ui) {
    ui.ShowMessageBox(kMsgPlain, "Ошибка чтения хранилища архивов", StoreProblemLine(store.location(), store.errorText()));
    return false;
}

// Midnight of the packed date: its year, month and day with the time bytes zeroed, as seconds.
int64_t DayStart(const uint8_t* date) {
    const uint8_t p[6] = {date[0], date[1], date[2], 0, 0, 0};
    return SecondsOfPacked(p);
}

// The records of `kind` with keys from..to, concatenated; false when the store fails.
bool Held(ArchiveStore& store, const std::string& mac, ArchiveKind kind, int64_t from, int64_t to, UserInterface& ui,
          std::vector<uint8_t>& out, bool& anyBad) {
    std::vector<StoreRecord> records;
    if (!store.Records(mac, kind, from, to, records)) return Failed(store, ui);
    // Cleared only after a successful read, so on a store failure `out` keeps what it held.
    // Records are laid end to end as stored, without padding.
    out.clear();
    anyBad = false;
    for (const StoreRecord& r : records) {
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        anyBad = anyBad || !r.intact;
    }
    return true;
}

bool SameCount(const std::vector<uint8_t>& chrom, const std::vector<uint8_t>& moist, UserInterface& ui) {
    // Counts whole records of each instrument; e.g. 24 chromatograph and 23 moisture meter records
    // show "(24)" and "(23)" in the message.
    const size_t c = chrom.size() / kChromRecordSize, m = moist.size() / kMoistAverageSize;
    if (c == m) return true;
    ui.ShowMessageBox(kMsgPlain, "Несоответствие количества прочитанных данных",
                      Sprintf("хроматографа (%d) и влагомера (%d)", int(c), int(m)));
    return false;
}

// The controller's tables as last seen: moisture meter, contract hour, units.
bool Tables(ArchiveStore& store, const std::string& mac, UserInterface& ui, TableImage& image) {
    StoreController c;
    if (!store.FindController(mac, c)) return Failed(store, ui);
    // An image of the wrong size leaves the default image in place and still returns true.
    if (c.image.size() == size_t(TableImage::Size())) std::memcpy(image.Bytes(), c.image.data(), c.image.size());
    return true;
}

}  // namespace

bool StoredReportController(ArchiveStore& store, std::string& mac, UserInterface& ui) {
    // A given MAC is used as it stands, without checking that the store holds it.
    if (!mac.empty()) return true;
    std::vector<StoreController> all;
    if (!store.Controllers(all)) return Failed(store, ui);
    if (all.size() == 1) {
        mac = all[0].mac;
        return true;
    }
    // Neither no controller nor several can be settled without a MAC, so both end here with false.
    ui.ShowMessageBox(kMsgPlain, all.empty() ? "В хранилище архивов нет ни одного контроллера"
                                             : "В хранилище архивов несколько контроллеров",
                      all.empty() ? "" : "(укажите MAC-адрес)");
    return false;
}

bool StoredReportDays(ArchiveStore& store, const std::string& mac, UserInterface& ui, AvailableRange& out) {
    KindSummary s;
    // The range comes from the daily chromatograph records alone.
    if (!store.Summary(mac, kArchDch, s)) return Failed(store, ui);
    if (s.held == 0) {
        NoData(ui);
        return false;
    }
    const PackedDateTime first = ToPacked(double(s.first) / double(kDay)), last = ToPacked(double(s.newest) / double(kDay));
    out = AvailableRange{};
    // Only the date bytes of each end are copied: year, month and day.
    std::copy(first.begin(), first.begin() + 3, out.oldest);
    std::copy(last.begin(), last.begin() + 3, out.latest);
    return true;
}

bool StoredDayReport(ArchiveStore& store, const std::string& mac, const uint8_t* date, UserInterface& ui,
                     DayReportData& out, ParameterUnits& units) {
    out = DayReportData{};
    TableImage image;
    if (!Tables(store, mac, ui, image)) return false;
    units = UnitsOfImage(image);
    out.names = NamesOfImage(image);
    // Table 6 byte 8 nonzero means a moisture meter is in use; it decides whether instrument 1 is
    // read below and whether counts are compared.
    out.moisture = image.Byte(6, 8) != 0;
    const int64_t day = DayStart(date);
    // The hourly records start at the contract hour of table 6 byte 6; e.g. hour 10 reads from
    // 10:00 of the date to 09:59:59 of the next day.
    const int64_t first = day + int64_t(image.Byte(6, 6)) * kHour;
    for (int instrument = 0; instrument <= (out.moisture ? 1 : 0); ++instrument) {
        std::vector<uint8_t>& daily = instrument ? out.moistDay : out.chromDay;
        std::vector<uint8_t>& hours = instrument ? out.moistHours : out.chromHours;
        bool bad = false;
        if (!Held(store, mac, instrument ? kArchDwm : kArchDch, day, day + kDay - 1, ui, daily, bad)) return false;
        if (daily.empty()) {
            NoData(ui);
            return false;
        }
        const size_t size = size_t(instrument ? kMoistAverageSize : kChromRecordSize);
        // Only the first record read for the day is kept, cut or padded to one record's size.
        daily.resize(size);  // the day's record
        if (!ChromRecordValid(daily.data(), int(size))) {
            ui.ShowMessageBox(kMsgPlain, instrument ? "Суточные данные влагомера недостоверны"
                                                    : "Суточные данные хроматографа недостоверны",
                              "(не совпадает КС записи");
            return false;
        }
        // The hourly read fails the report when empty, as the daily one does.
        if (!Held(store, mac, instrument ? kArchHwm : kArchHch, first, first + kDay - 1, ui, hours, bad)) return false;
        if (hours.empty()) {
            NoData(ui);
            return false;
        }
    }
    // Without a moisture meter the counts are not compared.
    return !out.moisture || SameCount(out.chromHours, out.moistHours, ui);
}

bool StoredMonthReport(ArchiveStore& store, const std::string& mac, const uint8_t* date, UserInterface& ui,
                       MonthReportData& out, ParameterUnits& units) {
    out = MonthReportData{};
    TableImage image;
    if (!Tables(store, mac, ui, image)) return false;
    units = UnitsOfImage(image);
    out.names = NamesOfImage(image);
    out.moisture = image.Byte(6, 8) != 0;
    const uint8_t firstDay[3] = {date[0], date[1], 1};
    const int64_t from = DayStart(firstDay);
    // Example: year byte 24, month 2 gives DaysInMonth(2024, 2) = 29, so the range ends at from +
    // 29 * 86400 - 1.
    const int64_t to = from + int64_t(DaysInMonth(2000 + date[0], date[1])) * kDay - 1;
    bool bad = false;
    if (!Held(store, mac, kArchDch, from, to, ui, out.chromDays, bad)) return false;
    if (out.chromDays.empty()) {
        NoData(ui);
        return false;
    }
    // The moisture meter's daily records are read and compared with the chromatograph's count only
    // when a moisture meter is in use.
    if (out.moisture && !(Held(store, mac, kArchDwm, from, to, ui, out.moistDays, bad) &&
                          SameCount(out.chromDays, out.moistDays, ui)))
        return false;
    // Averages are taken from the chromatograph's daily records only.
    MonthAverages(out.chromDays, out.average11, out.average18);
    return true;
}

bool StoredReportSheet(ArchiveStore& store, const std::string& mac, const uint8_t* date, bool month,
                       const std::string& object, UserInterface& ui, ReportSheet& out) {
    ParameterUnits units;
    // Each branch keeps its own data; `units` is filled by the report read and then used for the
    // cells.
    if (month) {
        MonthReportData d;
        if (!StoredMonthReport(store, mac, date, ui, d, units)) return false;
        out = MonthReportCells(d, units, object);
    } else {
        DayReportData d;
        if (!StoredDayReport(store, mac, date, ui, d, units)) return false;
        out = DayReportCells(d, units, object);
    }
    return true;
}

}  // namespace zul
