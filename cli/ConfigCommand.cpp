/*
 * Runs the five config subcommands: read and write move configuration tables between the
 * controller and a file, new and check work on a configuration file alone, and compare prints the
 * field differences between two sides. Parse turns the arguments into ConfigArgs and runs twice:
 * first inside ConfigUsageError, so bad usage is refused before any link is made, then inside
 * RunConfigCommand, which relies on that earlier check. ConfigNeedsLink tells the caller whether a
 * link must be opened first. Link failures go through the caller's failed callback, whose return
 * value is the exit code when no link is given, identification fails or a table write fails.
 */
#include "cli/ConfigCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "cli/CliDates.h"
#include "cli/StoreCommand.h"
#include "cli/TerminalUi.h"
#include "shell/ConnectionStart.h"
#include "shell/UserInterface.h"
#include "tables/ConfigCheck.h"
#include "tables/ConfigCompare.h"
#include "tables/ConfigFile.h"
#include "tables/ConfigIo.h"
#include "measurements/Completeness.h"
#include "tables/ConfigRecord.h"
#include "tables/Conffun.h"
#include "tables/TableImage.h"
#include "shell/SystemReason.h"

namespace zul::cli {

namespace {

// Failures of this command share the exit code used for a failed link.
constexpr int kExitFailed = kExitLink;

// Arguments of one config call: sides and store are filled only for compare, file and output only
// for the other subcommands, and tables stays "all" unless --tables is given.
struct ConfigArgs {
    std::string what, file, output, tables = "all";
    std::string sides[2];  // compare
    std::string store;     // compare: --store
};

// "store:MAC" (the newest snapshot) or "store:MAC@YYYY-MM-DD HH:MM:SS".
bool StoreSide(const std::string& side, std::string& mac, int64_t& at) {
    // Skips the six characters of "store:"; without '@' sep is npos, so mac takes the whole rest.
    const std::string rest = side.substr(6);
    const size_t sep = rest.find('@');
    mac = rest.substr(0, sep);
    // INT64_MAX stands for "no moment given", which selects the newest snapshot.
    at = INT64_MAX;
    // Only the length of the MAC text is checked (17 characters), not its characters.
    if (mac.size() != 17) return false;
    if (sep == std::string::npos) return true;
    PackedDateTime p{};
    // A moment that does not parse rejects the whole side.
    if (!ParsePackedMoment(rest.substr(sep + 1), p)) return false;
    at = SecondsOfPacked(p.data());
    return true;
}

constexpr const char* kController = "controller";

// Fills a and returns true, or puts the message in why and returns false; the comma form both sets
// why and yields false.
bool Parse(const std::vector<std::string>& args, ConfigArgs& a, std::string& why) {
    if (args.empty()) return why = "config needs read, new, check, write or compare", false;
    a.what = args[0];
    if (a.what == "compare") {
        // Two sides, optionally followed by "--store STORE": 3 or 5 arguments counting "compare"
        // itself.
        if (args.size() != 3 && args.size() != 5)
            return why = "config compare needs two sides: FILE.cnf, controller or store:MAC", false;
        for (int i = 0; i < 2; ++i) {
            a.sides[i] = args[size_t(1 + i)];
            // A side that starts with '-' is an option standing where a side belongs.
            if (a.sides[i].rfind("-", 0) == 0) return why = "config: unexpected argument " + a.sides[i], false;
            std::string mac;
            int64_t at = 0;
            // Only store sides are checked here; file and controller sides are taken as they stand
            // until Compare reads them.
            if (a.sides[i].rfind("store:", 0) == 0 && !StoreSide(a.sides[i], mac, at))
                return why = "config compare: store:MAC or store:MAC@\"YYYY-MM-DD HH:MM:SS\"", false;
        }
        // Only --store with its value may follow the sides; with 5 arguments "--store" must be
        // args[3] and its value args[4].
        for (size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--store" && i + 1 < args.size()) a.store = args[++i];
            else return why = "config: unexpected argument " + args[i], false;
        }
        return true;
    }
    // Options and the one file name may come in any order; the first argument not starting with
    // '-' is the file, and a second such argument is refused. Example: "write a.cnf --tables 6,9"
    // gives file "a.cnf" and tables "6,9".
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (s == "-o" || s == "--tables") {
            if (i + 1 >= args.size()) return why = "config: " + s + " needs a value", false;
            (s == "-o" ? a.output : a.tables) = args[++i];
        } else if (a.file.empty() && s.rfind("-", 0) != 0) {
            a.file = s;
        } else {
            return why = "config: unexpected argument " + s, false;
        }
    }
    // read and new produce a file, so they need -o and take no file name; check and write consume
    // one, so it is the other way round.
    if (a.what == "read" || a.what == "new") {
        if (a.output.empty() || !a.file.empty()) return why = "config " + a.what + " needs -o FILE.cnf", false;
    } else if (a.what == "check" || a.what == "write") {
        if (a.file.empty() || !a.output.empty()) return why = "config " + a.what + " needs FILE.cnf", false;
    } else {
        return why = "config needs read, new, check, write or compare", false;
    }
    // Because tables defaults to "all", an explicit "--tables all" passes for any subcommand; any
    // other list is refused unless the subcommand is write.
    if (a.what != "write" && args.size() > 1 && a.tables != "all") return why = "config: --tables only with write", false;
    return true;
}

// "all" or a list of configuration tables (the clock, table 2, is not in a file).
bool ParseTables(const std::string& text, uint8_t* marks) {
    if (text == "all") {
        // marks must hold kTableCount zeroed entries; "all" sets each configuration table to 1
        // except table 2, which gets 0.
        for (uint8_t t : kConfigurationTables) marks[t] = t != 2;
        return true;
    }
    std::stringstream in(text);
    std::string item;
    int n = 0;
    // Each comma-separated item must be a whole decimal number naming a configuration table other
    // than 2, and one bad item rejects the whole list. "6,9,22" marks three tables; "6,6" marks
    // table 6 once and is still accepted; "6a" leaves *end non-zero and fails.
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long t = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end || t < 0 || t >= kTableCount || !Table(int(t)).isConfiguration || t == 2)
            return false;
        marks[t] = 1;
        ++n;
    }
    // An empty text yields no item, so n stays 0 and the list is refused.
    return n > 0;
}

int Save(const ConfigurationRecord& r, const std::string& output, UserInterface& ui) {
    // A name without an extension gets ".cnf".
    const std::string file = WithConfigurationExtension(output);
    // errno is cleared first so the message reports what this write left, not an earlier error.
    errno = 0;
    if (WriteConfigurationFile(file, r, ui, false)) return kExitOk;
    ui.ShowMessageBox(kMsgError, "Ошибка открытия файла", WriteFailureLine(file, errno));
    return kExitFailed;
}


}  // namespace

const char* const kConfigHelp =
    "Usage: zul [LINK OPTIONS] config read -o FILE.cnf\n"
    "       zul config new -o FILE.cnf\n"
    "       zul config check FILE.cnf\n"
    "       zul [LINK OPTIONS] --ident CODE --password TEXT config write FILE.cnf [--tables all|T,T,...]\n"
    "read   every configuration table of the controller (the flow-computer passwords are\n"
    "       never read) into a configuration file; -o replaces an existing file\n"
    "new    a configuration with every default\n"
    "check  the check that runs before a restore, with the user table included; nothing\n"
    "       and exit 0 when it passes, else its two lines on stderr and exit 1\n"
    "write  the tables of a configuration file into the controller (default all; the user\n"
    "       table, 4, goes first without credentials, as a restore of a damaged table does),\n"
    "       after the same check; a failed table stops the write, the tables before it stay\n"
    "compare  zul [LINK OPTIONS] config compare A B [--store STORE], A and B each FILE.cnf,\n"
    "       controller (its tables read as read reads them), store:MAC (the newest snapshot\n"
    "       of the store) or store:MAC@\"YYYY-MM-DD HH:MM:SS\" (the snapshot held then; the\n"
    "       store keeps no passwords: left out): one line per differing field or part of\n"
    "       one, TABLE<TAB>FIELD<TAB>CAPTION<TAB>OLD<TAB>NEW<TAB>UNIT in numeric order, values\n"
    "       as the editors show them, a password that differs as ***; exit 0 the same,\n"
    "       1 they differ, 2 bad usage or a side that could not be read\n"
    "A name after -o without extension gets \".cnf\".\n";

// An empty result means the arguments are usable. For write, the table list is also checked here,
// because RunConfigCommand later uses both parses without looking at their results.
std::string ConfigUsageError(const std::vector<std::string>& args) {
    ConfigArgs a;
    std::string why;
    if (!Parse(args, a, why)) return why;
    uint8_t marks[kTableCount] = {};
    if (a.what == "write" && !ParseTables(a.tables, marks))
        return "config write: --tables takes all or configuration tables other than 2, e.g. 6,9,22";
    return {};
}

// read and write always need the controller, new and check never; compare needs it only when
// "controller" appears among its arguments.
bool ConfigNeedsLink(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "compare")
        return std::find(args.begin() + 1, args.end(), std::string(kController)) != args.end();
    return !args.empty() && (args[0] == "read" || args[0] == "write");
}

namespace {

// config compare: each side read, then one line per difference; 0 the same, 1 they
// differ, 2 a side that could not be read.
int Compare(TableIo* io, UserInterface& ui, const ConfigArgs& a, const std::function<int()>& failed) {
    // The two records are compared in this order: the first side is "old", the second "new".
    ConfigurationRecord sides[2];
    CompareOptions options;
    // identified keeps a second controller side from identifying again; its tables are still read
    // a second time.
    bool identified = false;
    for (int i = 0; i < 2; ++i) {
        if (a.sides[i].rfind("store:", 0) == 0) {
            std::string mac, why;
            int64_t at = 0;
            // Already validated by Parse, so the result is not looked at here.
            StoreSide(a.sides[i], mac, at);
            // The store named by --store is opened anew for each store side.
            auto store = OpenStore(a.store, StoreAccess::kRead);
            if (!store) return kExitUsage;
            if (StoredConfiguration(*store, mac, at, sides[i], why) != 0) {
                std::fprintf(stderr, "%s\n", why.c_str());
                return kExitUsage;
            }
            // The store keeps no passwords, so secrets are not compared once any side is a store
            // side. The notice prints only for the first such side, because secrets is already
            // false by the second.
            if (options.secrets) std::fprintf(stderr, "Пароли в хранилище не хранятся: не сравниваются\n");
            options.secrets = false;
            continue;
        }
        if (a.sides[i] != kController) {
            if (!ReadConfigurationFile(a.sides[i], sides[i], ui)) return kExitUsage;
            continue;
        }
        // The controller side fails without io, or when identification or the read fails; failed()
        // is called only when there is a link to report on.
        if (!io || (!identified && !IdentifyFirst(*io, io->ui())) || !ReadConfiguration(*io, nullptr, 0)) {
            if (io) failed();
            ui.ShowMessageBox(kMsgExchangeResult, "Параметры конфигурации не прочитаны", "");
            return kExitUsage;
        }
        identified = true;
        // The record starts from the defaults and is then filled from the table image just read.
        NewConfiguration(sides[i]);
        ConfigurationFromImage(sides[i], io->image());
        // Table 13 is not read from the controller, so it is left out whenever a controller side
        // takes part.
        options.leaveOut[13] = true;
    }
    if (options.leaveOut[13])
        std::fprintf(stderr, "Таблица 13 (пароли ВРГ) не сравнивается: из контроллера она не читается\n");
    // Each difference becomes one tab-separated line on stdout, and any difference at all gives
    // exit 1.
    const std::vector<ConfigDifference> diff = CompareConfigurations(sides[0], sides[1], options);
    for (const ConfigDifference& d : diff)
        std::printf("%s\n", TabLine({std::to_string(d.table), std::to_string(d.field), d.caption, d.oldText, d.newText,
                                      d.unit})
                                .c_str());
    return diff.empty() ? kExitOk : 1;
}

}  // namespace

int RunConfigCommand(TableIo* io, UserInterface& ui, const std::vector<std::string>& args,
                     const std::function<int()>& failed) {
    ConfigArgs a;
    std::string why;
    Parse(args, a, why);  // checked by the caller
    if (a.what == "compare") return Compare(io, ui, a, failed);
    ConfigurationRecord record;
    if (a.what == "new") {
        // new saves only the defaults; no link or file is touched.
        NewConfiguration(record);
        return Save(record, a.output, ui);
    }
    if (a.what == "check") {
        // A file refused as a file follows the general rule (two lines joined by a
        // blank); the check's own refusal gives its lines each on its own line.
        if (!ReadConfigurationFile(a.file, record, ui)) return kExitFailed;
        TableImage image;
        // true includes the user table in the check; the image is default-constructed, since no
        // controller is asked.
        const ConfigRefusal r = CheckConfiguration(record, true, image);
        if (!r.refused) return kExitOk;
        std::fprintf(stderr, "%s\n%s\n", r.line1.c_str(), r.line2.c_str());
        return kExitFailed;
    }
    // A write is the start sequence's restore, which runs before the base tables are
    // read: it asks only for the controller's type and version, so that it can mend
    // the very tables the further checks read (the chromatograph code of table 14).
    if (!io) return failed();
    if (!(a.what == "read" ? IdentifyFirst(*io, io->ui()) : IdentifyController(*io, io->ui(), nullptr)))
        return failed();
    if (a.what == "read") {
        if (!ReadConfiguration(*io, nullptr, 0)) {
            // failed() reports the link, but its value is dropped here; this path always exits
            // with kExitFailed.
            failed();
            ui.ShowMessageBox(kMsgExchangeResult, "Параметры конфигурации не прочитаны", "");
            return kExitFailed;
        }
        NewConfiguration(record);
        ConfigurationFromImage(record, io->image());
        return Save(record, a.output, ui);
    }
    uint8_t marks[kTableCount] = {};
    // Already accepted by ConfigUsageError, so the result is not looked at.
    ParseTables(a.tables, marks);
    if (!ReadConfigurationFile(a.file, record, ui)) return kExitFailed;
    // The file is validated against the controller's image before anything is written, with the
    // user table included when it is marked.
    if (!ValidateConfiguration(record, marks[4] != 0, io->image(), ui)) return kExitFailed;
    // User table 4 is written first and alone, without credentials; clearing its mark keeps
    // WriteMarkedTables from writing it a second time.
    if (marks[4]) {
        if (!WriteAccessTable(*io, nullptr)) {
            failed();
            ui.ShowMessageBox(kMsgPlain, "Таблица зарегистрированных пользователей не восстановлена",
                              "Запись в таблицы параметров конфигурации недопустима");
            return kExitFailed;
        }
        marks[4] = 0;
    }
    ConfigWriteOptions options;
    // No pause follows the last table written.
    options.finalPauseMs = 0;
    // A failed table stops the write with the earlier tables left in place, and failed() gives the
    // exit code.
    return WriteMarkedTables(*io, marks, nullptr, options) ? kExitOk : failed();
}

}  // namespace zul::cli
