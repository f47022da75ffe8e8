/*
 * Implements the `store` and `collect` commands. RunStoreCommand pulls --store out of its
 * arguments wherever it stands and dispatches on the verb: list and check, export as the program's
 * file or CSV, collections, zone, configs and config. Each of these opens the store through
 * OpenStore, read-only except for zone, and ends with kOk or kFail, while CommandUsage handles
 * wrong arguments. RunCollectCommand parses options into a CollectRequest, opens the store for
 * writing and hands link, store and a stdout line printer to CollectController. CollectController
 * identifies the controller, collects kind by kind, keeps the configuration and closes the
 * collection with Finish.
 */
#include "cli/StoreCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/CliDates.h"
#include "cli/TerminalUi.h"
#include "link/Clock.h"
#include "link/IniFile.h"
#include "measurements/Completeness.h"
#include "shell/ConnectionStart.h"
#include "shell/Folders.h"
#include "store/Collector.h"
#include "store/StoreBrowse.h"
#include "store/StoreFiles.h"
#include "tables/ArchiveFile.h"
#include "tables/ConfigFile.h"
#include "tables/Conffun.h"
#include "tables/TableImage.h"
#include "shell/SystemReason.h"

namespace zul::cli {

const char* const kCollectHelp =
    "Usage: zul [LINK OPTIONS] collect [--store STORE] [--kinds KIND,...] [--since \"YYYY-MM-DD HH:MM:SS\"]\n"
    "       [--config]\n"
    "Collects into the archive store what the controller holds that the store does not:\n"
    "the event archives from the newest index held + 1, the others from the last moment\n"
    "held; the first collection of a kind takes the whole window the controller still\n"
    "holds, or what lies from --since. Records held with a failed check are asked for\n"
    "again while the controller has them, until three damaged copies have come.\n"
    "KIND: diag interv meas hour day clb wmeas whour wday (default: every kind the\n"
    "controller has). STORE: an SQLite file (created when missing), a postgresql:// URI\n"
    "or a key=value connection string (\"host=/run/postgresql dbname=zul\"); default\n"
    "\"archive-store.sqlite\" in the program folder. Records are kept as they arrive, whole\n"
    "replies only: a collection cut short keeps what arrived and exits 1; NEW counts\n"
    "what was committed. On stdout (control characters of a field printed as blanks):\n"
    "  controller<TAB>MAC<TAB>NAME\n"
    "  KIND<TAB>NEW<TAB>HELD<TAB>FIRST<TAB>LAST      one line per kind collected\n"
    "  config<TAB>CHANGED<TAB>FIELDS                  a new snapshot of the configuration kept\n"
    "The configuration (24 tables, its passwords left out) is read and kept when it differs\n"
    "from the snapshot held: at the controller's first collection, when new intervention\n"
    "records came, and always with --config.\n"
    "\n"
    "Usage: zul [TIMING OPTIONS] collect --subscribers ethernet|direct|phone [--jobs N] [--store STORE]\n"
    "       [--kinds KIND,...] [--since \"YYYY-MM-DD HH:MM:SS\"]\n"
    "Collects from every subscriber of the program's list of that kind (the direct line:\n"
    "the one controller of its settings), each over the link its settings describe;\n"
    "Ethernet subscribers up to N at once (default 1), a direct line or a modem one at a\n"
    "time. --reply-timeout-ms, --inter-byte-ms, --send-pause-ms and --connect-wait-s\n"
    "override the stored timings, --serial or --modem the stored port. Each subscriber's\n"
    "lines follow a line\n"
    "  subscriber<TAB>NAME<TAB>ok    or    subscriber<TAB>NAME<TAB>failed<TAB>MESSAGE\n"
    "in the list's order; one failure never stops the rest. A summary (subscribers ok\n"
    "and failed, records added, time) ends on stderr. Exit 0 when every subscriber was\n"
    "collected, 1 otherwise (also for a list that is missing or holds nobody).\n";

const char* const kStoreHelp =
    "Usage: zul store list [--store STORE]\n"
    "       zul store check [--store STORE]\n"
    "       zul store export MAC KIND --period START END -o FILE [--store STORE]\n"
    "       zul store export MAC KIND --period START END --csv -o FILE.csv [--store STORE]\n"
    "       zul store collections [MAC] [--store STORE]\n"
    "       zul store zone MAC +HH:MM [--store STORE]\n"
    "       zul store configs MAC [--store STORE]\n"
    "       zul store config MAC [--at \"YYYY-MM-DD HH:MM:SS\"] -o FILE.cnf [--store STORE]\n"
    "list: one line per controller and kind held, MAC<TAB>KIND<TAB>HELD<TAB>FIRST<TAB>LAST<TAB>GAPS.\n"
    "check: the lines of \"zul check\" for everything held of each controller and kind, each\n"
    "block after a line MAC<TAB>KIND; exit 1 when something is missing or has a bad check.\n"
    "export: the program's own file of KIND for the period (both ends included, moments\n"
    "\"YYYY-MM-DD HH:MM:SS\"; hours \"YYYY-MM-DD HH\" and days \"YYYY-MM-DD\" also for\n"
    "hour, day, whour and wday), the records byte for byte as a read of that period\n"
    "writes them; the kind's extension is added to a name without one. With --csv: the\n"
    "rows of the store's SQL view of the kind (zul_value, zul_diagnostic, zul_intervention)\n"
    "for the period, a heading row first (RFC 4180, UTF-8).\n"
    "collections: one line per collection, newest first, STARTED<TAB>MAC<TAB>SUBSCRIBER<TAB>\n"
    "LINK<TAB>CLOCK<TAB>ADDED<TAB>RESULT (ok, or failed<TAB>MESSAGE); STARTED the computer's\n"
    "local time, CLOCK the controller's, both \"YYYY-MM-DD HH:MM:SS\".\n"
    "Records of one moment (the autumn hour repeated, a clock set back) are all kept and\n"
    "exported in the order the controller wrote them.\n"
    "configs: the snapshots of the controller's configuration, newest first, MOMENT<TAB>\n"
    "CHANGED<TAB>FIELDS (MOMENT its clock when read; CHANGED the fields that differ from the\n"
    "snapshot before, \"-\" for the first; FIELDS those as TABLE.FIELD). config: the file\n"
    "of the snapshot held at that moment (the newest without --at), its passwords blank.\n"
    "zone: the controller's standard offset from UTC (summer time left out), from which\n"
    "the SQL views reckon the true instant `at` of its records; at first the computer's.\n"
    "All but zone only read the store (nothing is written, no schema is made): a file\n"
    "without write permission or a PostgreSQL role granted SELECT only will do.\n";

// The program folder as chosen from the environment. It gives the default store path and the
// scratch folder that collect passes to the Collector.
std::string ProgramFolderOfRun() { return ChooseProgramFolder(ProgramFolderSourcesFromEnvironment("")); }

// An empty location means the default store file in the program folder. On failure the reason goes
// to stderr and null is returned, so callers only need to return kFail.
std::unique_ptr<ArchiveStore> OpenStore(const std::string& location, StoreAccess access) {
    std::string why;
    const std::string where = location.empty() ? DefaultStorePath(ProgramFolderOfRun()) : location;
    auto store = OpenArchiveStore(where, why, access);
    if (!store)
        std::fprintf(stderr, "%s %s\n", "Ошибка открытия хранилища архивов", StoreProblemLine(where, why).c_str());
    return store;
}

// Returns 0 with record.bytes filled from the first snapshot, in the order Configs gives, whose
// moment is not after `at` and whose size equals the record's. Otherwise it returns 1 with `why`
// set. With snapshots listed newest first at 12:00 and 10:00 and `at` at 11:00, the 12:00 one is
// passed over and the 10:00 one is copied. An unknown MAC fails FindController and is reported as
// a store read error.
int StoredConfiguration(ArchiveStore& store, const std::string& mac, int64_t at, ConfigurationRecord& record,
                        std::string& why) {
    std::vector<StoreConfig> all;
    StoreController c;
    if (!store.FindController(mac, c) || !store.Configs(mac, all, true)) {
        why = std::string("Ошибка чтения хранилища архивов ") + StoreProblemLine(store.location(), store.errorText());
        return 1;
    }
    for (const StoreConfig& k : all) {
        // memcpy copies exactly record.bytes.size() bytes, so a snapshot of any other size is
        // skipped rather than copied in part.
        if (k.moment > at || k.bytes.size() != record.bytes.size()) continue;
        std::memcpy(record.bytes.data(), k.bytes.data(), record.bytes.size());
        return 0;
    }
    why = "Нет конфигурации контроллера " + mac + " в хранилище на этот момент";
    return 1;
}

void StoreReadFailed(const ArchiveStore& store) {
    std::fprintf(stderr, "%s %s\n", "Ошибка чтения хранилища архивов",
                 StoreProblemLine(store.location(), store.errorText()).c_str());
}

namespace {

constexpr int kOk = 0, kFail = 1;

// Appends one kind per comma-separated name. The first unknown name fails the whole list, although
// kinds parsed before it are already in `kinds`. On the last item comma is npos, so the substr
// length runs to the end of the text.
bool ParseKinds(const std::string& text, std::vector<ArchiveKind>& kinds) {
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        ArchiveKind k;
        if (!ArchiveKindByName(text.substr(from, comma - from), k)) return false;
        kinds.push_back(k);
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

// One held key, or "-" when nothing is held.
std::string KeyOrDash(ArchiveKind kind, const KindSummary& s, bool last) {
    // `last` chooses between the summary's newest key and its first one; StoreKeyText renders
    // either in the kind's own key format.
    return s.held == 0 ? "-" : StoreKeyText(kind, last ? s.Last() : s.first);
}

// A period end: a moment, or for the hour and day kinds also the hour or day.
bool ParseEnd(const std::string& text, ArchiveKind kind, PackedDateTime& out) {
    // A full moment is accepted for any kind. Kinds whose period takes 6 bytes accept nothing
    // else. Those with 4 accept an hour, and any other size accepts a day. The unit's first four
    // bytes become the packed moment with minutes and seconds zero, so an hour end means that
    // hour's :00:00.
    if (ParsePackedMoment(text, out)) return true;
    const int bytes = KindInfo(kind).periodBytes;
    uint8_t unit[5];
    if (bytes == 6 || !ParseUnit(text, bytes == 4 ? kUnitHour : kUnitDay, unit)) return false;
    out = PackedDateTime{unit[0], unit[1], unit[2], unit[3], 0, 0};
    return true;
}

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::optional<std::string>& v) {
    // An absent value becomes an empty field, the same as an empty string. Inside the quotes each
    // quote is doubled, so the value He said "hi" becomes "He said ""hi""".
    if (!v) return {};
    if (v->find_first_of(",\"\r\n") == std::string::npos) return *v;
    std::string out = "\"";
    for (char c : *v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The view of a kind's rows in SQL.
const char* ViewOfKind(ArchiveKind kind) {
    // The null for calibration is what makes Export refuse --csv for clb. Every kind other than
    // diagnostic, intervention and calibration shares zul_value and is told apart by kind name.
    switch (kind) {
    case kArchAla: return "zul_diagnostic";
    case kArchAud: return "zul_intervention";
    case kArchClb: return nullptr;
    default: return "zul_value";
    }
}

int ExportCsv(const std::string& mac, ArchiveKind kind, const PackedDateTime& start, const PackedDateTime& end,
              const std::string& file, const std::string& location) {
    // Opened to write where it may be: a store of an earlier version is upgraded and gains its views.
    std::string why;
    // Unlike the other verbs this one asks for a store it may upgrade, because the CSV reads SQL
    // views that an older store lacks.
    bool readOnly = false;
    const std::string where = location.empty() ? DefaultStorePath(ProgramFolderOfRun()) : location;
    auto store = OpenArchiveStoreToUse(where, why, readOnly);
    if (!store) {
        std::fprintf(stderr, "%s %s\n", "Ошибка открытия хранилища архивов", StoreProblemLine(where, why).c_str());
        return kFail;
    }
    const char* view = ViewOfKind(kind);
    std::vector<std::string> heading;
    std::vector<ArchiveStore::ViewRow> rows;
    // Only zul_value mixes kinds, so only it gets the kind's name to filter by; the other views
    // get none.
    const std::string kindName = view == std::string("zul_value") ? KindInfo(kind).name : "";
    // A store still without views, one that could not be upgraded here, is refused with a message
    // that only its owner can upgrade it.
    if (!store->HasViews()) {
        std::fprintf(stderr, "%s %s\n", "Ошибка чтения хранилища архивов",
                     StoreProblemLine(store->location(), "хранилище прежней версии, обновить его может только владелец")
                         .c_str());
        return kFail;
    }
    // Both ends are rendered as measurement-kind keys of their seconds, so every view is filtered
    // by the same moment text, whatever the kind.
    if (!store->ViewRows(view, mac, kindName, StoreKeyText(kArchMch, SecondsOfPacked(start.data())),
                         StoreKeyText(kArchMch, SecondsOfPacked(end.data())), heading, rows)) {
        StoreReadFailed(*store);
        return kFail;
    }
    // An empty period is a failure here just as in the file export, and no file is written.
    if (rows.empty()) {
        std::fprintf(stderr, "Нет данных за указанный период\n");
        return kFail;
    }
    // The whole CSV is built in memory with CRLF after every row, the heading included, and then
    // written in one atomic step.
    std::string text;
    for (size_t i = 0; i < heading.size(); ++i) text += (i ? "," : "") + CsvField(heading[i]);
    text += "\r\n";
    for (const ArchiveStore::ViewRow& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + CsvField(row[i]);
        text += "\r\n";
    }
    // errno is cleared so that WriteFailureLine reports only an error left by this write.
    errno = 0;
    if (!WriteFileAtomically(file, text)) {
        std::fprintf(stderr, "Ошибка открытия файла %s\n", WriteFailureLine(file, errno).c_str());
        return kFail;
    }
    return kOk;
}

int Export(const std::vector<std::string>& all, const std::string& location) {
    // `--csv` may stand anywhere. What remains must be exactly export MAC KIND --period START END
    // -o FILE, eight words in all.
    auto usage = [](const std::string& what) { return CommandUsage("store", kStoreHelp, what); };
    std::vector<std::string> args;
    bool csv = false;
    for (const std::string& a : all) {
        if (a == "--csv") csv = true;
        else args.push_back(a);
    }
    if (args.size() != 8 || args[3] != "--period" || args[6] != "-o")
        return usage("export MAC KIND --period START END [--csv] -o FILE expected");
    const std::string& mac = args[1];
    ArchiveKind kind;
    if (!ArchiveKindByName(args[2], kind)) return usage("unknown kind " + args[2]);
    // The clb refusal comes before the dates are parsed, so it is reported even when the dates are
    // wrong too.
    if (csv && !ViewOfKind(kind)) return usage("calibration records have no SQL view: no --csv for clb");
    PackedDateTime start{}, end{};
    if (!ParseEnd(args[4], kind, start) || !ParseEnd(args[5], kind, end))
        return usage("dates as \"YYYY-MM-DD HH:MM:SS\"");
    // The ends are compared in seconds. Equal ends are allowed and give a one-moment period, since
    // both ends are included.
    if (SecondsOfPacked(end.data()) < SecondsOfPacked(start.data())) return usage("the period ends before it starts");
    // CSV export opens its own store; the file export below opens one for reading only.
    if (csv) return ExportCsv(mac, kind, start, end, args[7], location);
    auto store = OpenStore(location, StoreAccess::kRead);
    if (!store) return kFail;
    StoredPeriod p;
    if (!LoadStoredPeriod(*store, mac, kind, start, end, ToPacked(SystemClock::Instance().LocalNow()), p)) {
        StoreReadFailed(*store);
        return kFail;
    }
    if (p.count == 0) {
        std::fprintf(stderr, "Нет данных за указанный период\n");
        return kFail;
    }
    // The kind's extension is added to a file name without one. The CSV name is used exactly as
    // given.
    const std::string file = WithExtension(args[7], KindInfo(kind).extension);
    errno = 0;
    if (!WriteFileAtomically(file, StoredPeriodFileBytes(p))) {
        std::fprintf(stderr, "Ошибка открытия файла %s\n", WriteFailureLine(file, errno).c_str());
        return kFail;
    }
    return kOk;
}

// configs: the snapshots held, newest first.
int ListConfigs(const std::vector<std::string>& args, const std::string& location) {
    // FindController is asked first, so an unknown MAC is reported as a read error rather than
    // printing an empty list.
    if (args.size() != 2) return CommandUsage("store", kStoreHelp, "configs MAC expected");
    auto store = OpenStore(location, StoreAccess::kRead);
    if (!store) return kFail;
    std::vector<StoreConfig> all;
    StoreController c;
    if (!store->FindController(args[1], c) || !store->Configs(args[1], all)) {
        StoreReadFailed(*store);
        return kFail;
    }
    for (const StoreConfig& k : all)
        std::printf("%s\n", TabLine({StoreKeyText(kArchMch, k.moment), k.changed < 0 ? "-" : std::to_string(k.changed),
                                      k.fields})
                                .c_str());
    return kOk;
}

// config: the snapshot of a moment as a configuration file.
int SaveConfig(const std::vector<std::string>& args, const std::string& location) {
    auto usage = [](const std::string& what) { return CommandUsage("store", kStoreHelp, what); };
    std::string mac, at, file;
    // --at and -o each take the following word, in any order. The first other word is the MAC, and
    // any further word is refused.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--at" && i + 1 < args.size()) at = args[++i];
        else if (args[i] == "-o" && i + 1 < args.size()) file = args[++i];
        else if (mac.empty()) mac = args[i];
        else return usage("unexpected argument " + args[i]);
    }
    PackedDateTime moment{};
    if (mac.empty() || file.empty()) return usage("config MAC [--at MOMENT] -o FILE.cnf expected");
    if (!at.empty() && !ParsePackedMoment(at, moment)) return usage("--at \"YYYY-MM-DD HH:MM:SS\"");
    auto store = OpenStore(location, StoreAccess::kRead);
    if (!store) return kFail;
    ConfigurationRecord record;
    std::string why;
    // Without --at the limit is INT64_MAX, which makes the newest snapshot held the one written.
    const int rc = StoredConfiguration(*store, mac, at.empty() ? INT64_MAX : SecondsOfPacked(moment.data()), record, why);
    if (rc != kOk) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return rc;
    }
    // This notice on stderr comes before the write: passwords are not kept in the store, so the
    // file has them empty.
    std::fprintf(stderr, "Пароли в хранилище не хранятся: в файле они пусты, как в новой конфигурации\n");
    TerminalUi ui;
    return WriteConfigurationFile(WithConfigurationExtension(file), record, ui, false) ? kOk : kFail;
}

// zone: the controller's standard offset, kept for the views.
int SetZone(const std::vector<std::string>& args, const std::string& location) {
    // The offset is parsed before the store is opened, so a malformed zone touches nothing. Zone
    // is the only verb of `store` that opens it for writing.
    int64_t seconds = 0;
    if (args.size() != 3) return CommandUsage("store", kStoreHelp, "zone MAC +HH:MM expected");
    if (!ZoneSecondsOf(args[2], seconds)) return CommandUsage("store", kStoreHelp, "the zone as +HH:MM or -HH:MM");
    auto store = OpenStore(location, StoreAccess::kWrite);
    if (!store) return kFail;
    StoreController c;
    // An unknown MAC fails FindController and is reported like a failed write.
    if (!store->FindController(args[1], c) || !store->SetZone(args[1], seconds)) {
        std::fprintf(stderr, "%s %s\n", "Ошибка записи в хранилище архивов",
                     StoreProblemLine(store->location(), store->errorText()).c_str());
        return kFail;
    }
    return kOk;
}

// list and check: every controller and every kind held.
int ListOrCheck(bool check, const std::string& location) {
    auto store = OpenStore(location, StoreAccess::kRead);
    if (!store) return kFail;
    std::vector<StoreController> controllers;
    if (!store->Controllers(controllers)) {
        StoreReadFailed(*store);
        return kFail;
    }
    // Every controller is tried against each kind number from 0 to kArchiveKindCount-1.
    // CheckStoredKind runs only when something is held, and its report gives both the check text
    // and the GAPS column of list.
    bool whole = true;
    for (const StoreController& c : controllers)
        for (int k = 0; k < kArchiveKindCount; ++k) {
            const ArchiveKind kind = ArchiveKind(k);
            KindSummary s;
            CompletenessReport r;
            if (!store->Summary(c.mac, kind, s) || (s.held > 0 && !CheckStoredKind(*store, c.mac, kind, r))) {
                StoreReadFailed(*store);
                return kFail;
            }
            // Kinds with nothing held print no line in either mode.
            if (s.held == 0) continue;
            if (check) {
                std::printf("%s\n%s", TabLine({c.mac, KindInfo(kind).name}).c_str(), CompletenessText(r).c_str());
                // stdout is flushed before the details go to stderr, so on one terminal each
                // block's summary appears ahead of its details.
                std::fflush(stdout);
                std::fputs(CompletenessDetails(r).c_str(), stderr);
                // Only check can clear `whole`; list exits 0 unless a read fails.
                whole = whole && r.Whole();
            } else {
                std::printf("%s\n", TabLine({c.mac, KindInfo(kind).name, std::to_string(s.held),
                                              KeyOrDash(kind, s, false), KeyOrDash(kind, s, true),
                                              std::to_string(r.gaps.size())})
                                         .c_str());
            }
        }
    return whole ? kOk : kFail;
}

// collections: newest first, of one controller or of all.
int ListCollections(const std::vector<std::string>& args, const std::string& location) {
    auto store = OpenStore(location, StoreAccess::kRead);
    if (!store) return kFail;
    std::vector<StoreCollection> all;
    // A MAC narrows the list to that controller; null asks for every controller.
    if (!store->Collections(args.size() == 2 ? &args[1] : nullptr, all)) {
        StoreReadFailed(*store);
        return kFail;
    }
    for (const StoreCollection& c : all) {
        const std::string line = TabLine({StoreKeyText(kArchMch, c.startedSeconds), c.mac, c.subscriber, c.link,
                                          c.clock.empty() ? "-" : c.clock, std::to_string(c.added),
                                          c.ok ? "ok" : "failed"});
        // A failed collection gets its message as one more TAB field, passed through TabLine like
        // the other fields.
        std::printf("%s%s\n", line.c_str(), c.ok ? "" : ("\t" + TabLine({c.message})).c_str());
    }
    return kOk;
}

}  // namespace

int RunStoreCommand(const std::vector<std::string>& all) {
    auto usage = [](const std::string& what) { return CommandUsage("store", kStoreHelp, what); };
    if (all.size() == 1 && all[0] == "--help") {
        std::fputs(kStoreHelp, stdout);
        return kOk;
    }
    // --store anywhere after the verb.
    std::vector<std::string> args;
    std::string location;
    // Each --store followed by a value is taken wherever it stands, and a later one overrides an
    // earlier one. A trailing --store with no value stays in args and is then refused by the
    // verb's own checks.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == "--store" && i + 1 < all.size()) location = all[++i];
        else args.push_back(all[i]);
    }
    if (args.empty()) return usage("list, check, export, collections, zone, configs or config expected");
    if (args[0] == "list" || args[0] == "check") {
        // For list or check, args[1] exists whenever the size is not 1, because args is not empty
        // here.
        if (args.size() != 1) return usage("unexpected argument " + args[1]);
        return ListOrCheck(args[0] == "check", location);
    }
    if (args[0] == "export") return Export(args, location);
    if (args[0] == "collections") {
        if (args.size() > 2) return usage("unexpected argument " + args[2]);
        return ListCollections(args, location);
    }
    if (args[0] == "zone") return SetZone(args, location);
    if (args[0] == "configs") return ListConfigs(args, location);
    if (args[0] == "config") return SaveConfig(args, location);
    return usage("list, check, export, collections, zone, configs or config expected");
}

// An option that needs a value is only recognised when a word follows it; otherwise it falls to
// "unexpected argument". Repeated --kinds append to the same list. --jobs must be a whole decimal
// number from 1 to 256: "4x" leaves `end` on "x" and is refused, and an empty value parses to 0
// and is refused.
bool ParseCollectArgs(const std::vector<std::string>& args, CollectRequest& out, std::string& why) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool value = i + 1 < args.size();
        if (a == "--store" && value) {
            out.location = args[++i];
        } else if (a == "--kinds" && value) {
            if (!ParseKinds(args[++i], out.kinds)) {
                why = "kinds among diag interv meas hour day clb wmeas whour wday";
                return false;
            }
        } else if (a == "--since" && value) {
            if (!ParsePackedMoment(args[++i], out.since)) {
                why = "--since \"YYYY-MM-DD HH:MM:SS\"";
                return false;
            }
            out.sinceSet = true;
        } else if (a == "--config") {
            out.config = true;
        } else if (a == "--subscribers" && value) {
            out.subscribers = args[++i];
            if (out.subscribers != "ethernet" && out.subscribers != "direct" && out.subscribers != "phone") {
                why = "--subscribers ethernet, direct or phone";
                return false;
            }
        } else if (a == "--jobs" && value) {
            char* end = nullptr;
            out.jobs = std::strtol(args[++i].c_str(), &end, 10);
            if (*end || out.jobs < 1 || out.jobs > 256) {
                why = "--jobs 1..256";
                return false;
            }
        } else {
            why = "unexpected argument " + a;
            return false;
        }
    }
    // Any --jobs other than 1 needs --subscribers; --jobs 1 alone passes.
    if (out.jobs != 1 && out.subscribers.empty()) {
        why = "--jobs goes with --subscribers";
        return false;
    }
    return true;
}

// Emits the controller, kind and config lines through `line` as they come, and returns the
// outcome. When identification, the claim or Begin fails, the outcome stays not ok and nothing is
// collected.
CollectOutcome CollectController(TableIo& io, UserInterface& ui, ArchiveStore& store, const CollectRequest& request,
                                 const std::string& scratchFolder, const std::function<void(const std::string&)>& line) {
    CollectOutcome out;
    if (!IdentifyFirst(io, ui)) return out;
    MemoryStatusBar bar;
    Collector collector(io, ui, &bar, SystemClock::Instance(), scratchFolder, store);
    collector.SetOrigin(request.subscriber, request.link);
    if (request.sinceSet) collector.SetSince(SecondsOfPacked(request.since.data()));
    // With a claim callback, the controller is identified before Begin and offered to it. When the
    // callback sets `already`, the collection ends at once as ok, with the controller line
    // printed, its message moved to `note`, and nothing collected or finished.
    if (request.claim) {
        // The controller as the store would take it, nothing stored before the check.
        if (!collector.Identify(true)) return out;
        bool already = false;
        if (!request.claim(collector.controller(), collector.serial(), out.message, already)) return out;
        if (already) {
            line(TabLine({"controller", collector.controller().mac, collector.controller().name}));
            out.ok = true;
            out.note = out.message;
            out.message.clear();
            return out;
        }
    }
    if (!collector.Begin()) return out;
    line(TabLine({"controller", collector.controller().mac, collector.controller().name}));
    // Without --kinds, every kind the controller reports is collected.
    const std::vector<ArchiveKind> kinds = request.kinds.empty() ? collector.KindsOfController() : request.kinds;
    out.ok = true;
    bool interventions = false;
    for (ArchiveKind kind : kinds) {
        CollectedKind r;
        collector.Collect(kind, r);
        // A failed kind does not stop the loop: later kinds are still collected and only `ok`
        // drops. Added counts are summed whatever the result.
        out.ok = out.ok && r.ok;
        out.added += r.added;
        if (kind == kArchAud && r.added > 0) interventions = true;
        // After a failed kind the held summary is read again from the store. If that read fails as
        // well, the kind's line is left out.
        if (r.ok || store.Summary(collector.controller().mac, kind, r.held))
            line(TabLine({KindInfo(kind).name, std::to_string(r.added), std::to_string(r.held.held),
                          KeyOrDash(kind, r.held, false), KeyOrDash(kind, r.held, true)}));
        // Only a stop ends the loop early; the kinds after it are neither collected nor printed.
        if (r.end == ReadEnd::kStopped) {
            ui.ShowMessageBox(kMsgPlain, "Сбор архивов в хранилище", "прерван");
            out.ok = false;
            out.stopped = true;
            break;
        }
    }
    // The configuration is only considered when every kind succeeded. KeepConfiguration is given
    // the --config flag and whether new intervention records came, and it may decide not to store
    // a snapshot.
    if (out.ok) {
        StoreConfig kept;
        bool stored = false;
        out.ok = collector.KeepConfiguration(request.config, interventions, kept, stored);
        if (stored) {
            out.configChanged = kept.changed > 0;  // the first snapshot is no change
            // A changed count below 0 marks the controller's first snapshot and is printed as "-".
            line(TabLine({"config", kept.changed < 0 ? "-" : std::to_string(kept.changed), kept.fields}));
        }
    }
    // The reason given to Finish is the stop message after a stop, otherwise the link's last error
    // on one line. When that is empty, a generic store-write message is used instead.
    const std::string why = out.stopped ? std::string("Сбор архивов в хранилище прерван")
                                        : OneLine(io.box().ErrorText());
    // Finish runs on every path that passed Begin, a stop included, and its failure turns an ok
    // outcome into a failure.
    if (!collector.Finish(out.ok, out.added, why.empty() ? "Ошибка записи в хранилище архивов" : why)) out.ok = false;
    return out;
}

int RunCollectCommand(TableIo& io, TerminalUi& ui, const std::vector<std::string>& args, bool argumentsOnly,
                      const std::string& link) {
    CollectRequest request;
    request.link = link;
    std::string why;
    if (!ParseCollectArgs(args, request, why)) return CommandUsage("collect", kCollectHelp, why);
    // argumentsOnly stops after validation, exiting 0 without opening the store or using the link.
    if (argumentsOnly) return kOk;

    auto store = OpenStore(request.location, StoreAccess::kWrite);
    if (!store) return kFail;
    // Each line is printed and flushed at once, so a collection cut short still leaves the lines
    // of the kinds already done on stdout.
    const CollectOutcome r = CollectController(io, ui, *store, request, ProgramFolderOfRun(), [](const std::string& l) {
        std::printf("%s\n", l.c_str());
        std::fflush(stdout);
    });
    return r.ok ? kOk : kFail;
}

}  // namespace zul::cli
