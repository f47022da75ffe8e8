// The day and month reports built from the archive store instead of the
// controller: the records the report's reads would bring, taken from what the
// store holds of one controller, then filled in as ever (ReportSheet.h).
//
//   ReportSheet sheet;
//   if (StoredReportController(*store, mac, ui) &&             // mac "": the one held
//       StoredReportSheet(*store, mac, date, month, object, ui, sheet))   // date: yy, mm, dd
//       ProduceReport(ui, templatePath, sheet, outPath, false);
#pragma once
#include <cstdint>
#include <string>

#include "measurements/AverageRange.h"
#include "measurements/ReportSheet.h"
#include "store/ArchiveStore.h"

namespace zul {

class UserInterface;

// False with the message shown when the store fails or lacks the day's record,
// a record it needs has a bad check, or the two instruments' counts differ.
bool StoredDayReport(ArchiveStore& store, const std::string& mac, const uint8_t* date, UserInterface& ui,
                     DayReportData& out, ParameterUnits& units);
// The month of `date` (its day ignored): the daily records of the days held.
bool StoredMonthReport(ArchiveStore& store, const std::string& mac, const uint8_t* date, UserInterface& ui,
                       MonthReportData& out, ParameterUnits& units);
// The workbook's cells of the day (`month`: the month) report of `date` for
// `object`, from StoredDayReport or StoredMonthReport; false as they are.
bool StoredReportSheet(ArchiveStore& store, const std::string& mac, const uint8_t* date, bool month,
                       const std::string& object, UserInterface& ui, ReportSheet& out);
// The days a report may ask for: the first and last daily records of the
// chromatograph held. False with the message shown when the store fails or holds none.
bool StoredReportDays(ArchiveStore& store, const std::string& mac, UserInterface& ui, AvailableRange& out);
// The controller of a report: `mac`, or the one controller the store holds when
// `mac` is empty. False with the reason on the port otherwise.
bool StoredReportController(ArchiveStore& store, std::string& mac, UserInterface& ui);

}  // namespace zul
