// The main window's reports: "Паспорт ЗУЛ показателей за сутки" and "... за месяц",
// read from the controller and filled into the templates, saved in REPORT.
#include <cstring>

#include <QApplication>

#include "measurements/ExcRep_Date.h"
#include "measurements/ReportRead.h"
#include "shell/Folders.h"
#include "shell/Main.h"
#include "shell/Suplfunc.h"
#include "shell/Wait.h"
#include "tables/Conffun.h"
#include "tables/Dtfun.h"
#include "tables/TableImage.h"

namespace zul {

// Both callbacks share `days`: the range callback reads the controller's day range into it, and
// the month fill passes the same range to ReadMonth. This relies on MakeReport calling the range
// before the fill.
void TFormMain::ExcReport(bool month) {
    TableIo io(*qrtbox_, *image_, ui_);
    AvailableRange days;
    ReportFetch fetch(io, ui_, mainBar_, programFolder_);
    auto range = [&](AvailableRange& out) {
        Hourglass h(ui_);
        if (!ReadAvailableRange(io, kUnitDay, days)) return false;
        out = days;  // the month's read keeps to it too
        return true;
    };
    MakeReport(month, range, [&](const uint8_t* day, const std::string& object, ReportSheet& sheet) {
        uint8_t date[4];
        std::memcpy(date, day, 3);
        // The dialog's date gives only year, month and day; the fourth byte comes from the table
        // image.
        date[3] = image_->Byte(6, 6);  // the contract hour
        bool ok = false;
        if (month) {
            MonthReportData d;
            if ((ok = fetch.ReadMonth(date, days, d))) sheet = MonthReportCells(d, fetch.Units(), object);
        } else {
            DayReportData d;
            if ((ok = fetch.ReadDay(date, d))) sheet = DayReportCells(d, fetch.Units(), object);
        }
        // The message timer starts whether or not the read succeeded.
        ui_.StartMessageTimer();
        return ok;
    });
}

// The template is located first, so a missing file stops before any exchange. Then come the
// available days, the date and object dialog, the sheet and the workbook. Each step that fails or
// is cancelled ends it quietly, since the callbacks report their own failures.
void TFormMain::MakeReport(bool month, const ReportRange& range, const ReportFill& fill) {
    const char* name = month ? kMonthTemplate : kDayTemplate;
    const std::string templatePath = FindDataFile(name);
    if (templatePath.empty()) {
        ShowMissingTemplate(ui_, name);
        return;
    }
    AvailableRange days;
    if (!range(days)) return;
    TFormExcRep_Date dialog(days, month, *settings_, ui_, this);
    dialog.exec();
    if (!dialog.accepted()) return;
    ReportSheet sheet;
    if (!fill(dialog.date(), dialog.object(), sheet)) return;
    const std::string file =
        month ? MonthReportName(dialog.object(), dialog.date()) : DayReportName(dialog.object(), dialog.date());
    TFormWait wait(kWaitReport, this);
    wait.show();
    // Lets the wait window paint before ProduceReport blocks without pumping events.
    QApplication::processEvents();
    ProduceReport(ui_, templatePath, sheet, WorkFolderPath(kFolderReport) + "/" + file);
    CloseWaitWindow(&wait);
}

void TFormMain::NExcDayClick() { ExcReport(false); }
void TFormMain::NExcMonClick() { ExcReport(true); }

}  // namespace zul
