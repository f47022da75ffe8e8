// Turns an operator-intervention record into the seven texts of its viewer row:
// date, time, caption of the changed field, old value, new value, unit, operator.
// What each table and field is called and how its value reads comes from the
// field catalogue (tables/FieldCatalogue.h).
#pragma once
#include <cstdint>
#include <string>

#include "events/EventRow.h"
#include "tables/FieldCatalogue.h"

namespace zul {

class TableImage;

// The whole row of a record. `badCheck` is set when the record's check fails; the
// row then holds "   ***" in its date column only. The record is not changed.
EventRow DecodeIntervention(const uint8_t* record, const TableImage& image, bool* badCheck = nullptr);
// The table and field a record tells of (bytes 7 and 8).
inline int InterventionTable(const uint8_t* record) { return record[7]; }
inline int InterventionField(const uint8_t* record) { return record[8]; }

}  // namespace zul
