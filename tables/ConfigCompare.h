// How two configurations differ, field by field (and part by part of table 1's
// parameter records and table 4's user records), in the words of the field
// catalogue: the caption, the old and new value as the editor shows them, the unit.
//
//   CompareOptions o;
//   o.leaveOut[13] = true;                         // one side never held the passwords
//   for (const ConfigDifference& d : CompareConfigurations(older, newer, o))
//       print(d.table, d.field, d.caption, d.oldText, d.newText, d.unit);
//
// Tables and fields come in numeric order; a secret field that differs shows
// "***" for both values, never its content. The clock (table 2) is not compared.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "tables/ConfigRecord.h"
#include "tables/Stringi.h"

namespace zul {

struct ConfigDifference {
    int table = 0, field = 0;
    std::string caption, oldText, newText, unit;
};

struct CompareOptions {
    std::array<bool, kTableCount> leaveOut{};  // tables one side cannot hold
    bool secrets = true;                       // false: a side keeps none (the store): left out
};

// The changed fields of a compare, once each: their number and "TABLE.FIELD ..." (the
// store's history of configurations keeps them so).
int ChangedFields(const std::vector<ConfigDifference>& differences, std::string& fields);

std::vector<ConfigDifference> CompareConfigurations(const ConfigurationRecord& older, const ConfigurationRecord& newer,
                                                    const CompareOptions& options = {});

}  // namespace zul
