/*
 * Implements the archive and export commands of the terminal program, and the commands that show
 * archive files. RunArchiveCommand parses the kind word and its options, then checks the dates. It
 * then identifies the controller and reads the clock or the available range. Records are fetched
 * through ChromFetch, with an OrderAnswerUi wrapped around the terminal UI, and are then either
 * printed through ShowText or written as an archive file. ReadChromFile and ChromKindOfPath serve
 * both the show functions and RunExportCommand, which turns a measurement, hourly or daily file
 * into a workbook without a controller.
 */
#include "cli/ArchiveCommand.h"

#include "cli/OutputFile.h"

#include <cerrno>
#include <cstdio>

#include "cli/CliDates.h"
#include "cli/ShowCommand.h"
#include "cli/TerminalUi.h"
#include "events/PeriodChoice.h"
#include "link/Clock.h"
#include "link/IniFile.h"
#include "measurements/ChromFetch.h"
#include "measurements/MoistRecords.h"
#include "measurements/XlsxExport.h"
#include "shell/ConnectionStart.h"
#include "shell/Folders.h"
#include "tables/ArchiveFile.h"
#include "tables/Conffun.h"
#include "tables/Dtfun.h"
#include "tables/TableImage.h"
#include "shell/SystemReason.h"

namespace zul::cli {

// Handed to CommandUsage together with the reason whenever the arguments are rejected.
const char* const kArchiveHelp =
    "Usage: zul [LINK OPTIONS] archive meas|clb --period \"YYYY-MM-DD HH:MM:SS\" \"YYYY-MM-DD HH:MM:SS\" [--moisture] [-o FILE]\n"
    "       zul [LINK OPTIONS] archive hour|day --from FIRST --to LAST [--moisture] [--yes] [-o FILE]\n"
    "Reads the chromatograph's measurements (meas) or calibrations (clb) of a period\n"
    "(command 8), or its hourly (hour, \"YYYY-MM-DD HH\") or daily (day, \"YYYY-MM-DD\")\n"
    "averages (commands 15 and 16); with --moisture the moisture meter's measurements,\n"
    "hourly or daily averages. Without -o the rows are printed as \"zul show\" prints\n"
    "them; with -o the archive file is written (.mch .clb .hch .dch .mwm .hwm .dwm added\n"
    "to a name without extension). The order question of the hourly and daily reads is answered\n"
    "\"Нет\", or \"Да\" with --yes. Ctrl+C stops a read after the current exchange.\n";

const char* const kExportHelp =
    "Usage: zul export FILE.mch|.hch|.dch -o BOOK.xlsx\n"
    "Writes the table of a measurement, hourly or daily file into a workbook as\n"
    "\"Сохранить в формате Excel\" of its viewer does (\".xlsx\" added to a name without one).\n";

namespace {

// The process exit codes for success and failure.
constexpr int kOk = 0, kFail = 1;
// OrderAnswerUi compares a message's first line with this text exactly, so any change in the order
// question's wording disables --yes.
const char* const kOrderQuestion = "Передаваемые контроллером данные не соответствуют";


// The terminal's port that answers the order question "Да" (--yes).
class OrderAnswerUi : public UserInterface {
public:
    OrderAnswerUi(UserInterface& inner, bool yes) : inner_(inner), yes_(yes) {}
    // Every message is still shown through the inner UI. The answer is true only when --yes was
    // given and the message is a question whose first line is kOrderQuestion. Any other question
    // gets false, which means "Нет", and answerFlag records the same value.
    bool ShowMessageBox(int kind, const std::string& l1, const std::string& l2) override {
        inner_.ShowMessageBox(kind, l1, l2);
        answerFlag = yes_ && kind == kMsgQuestion && l1 == kOrderQuestion;
        return answerFlag;
    }
    // The remaining calls are forwarded, so Ctrl+C, progress and the busy cursor behave as they do
    // in the terminal UI itself.
    void ProcessEvents() override { inner_.ProcessEvents(); }
    bool StopRequested() const override { return inner_.StopRequested(); }
    void ClearStopRequest() override { inner_.ClearStopRequest(); }
    void BeginArchiveRead(int max) override { inner_.BeginArchiveRead(max); }
    void EndArchiveRead() override { inner_.EndArchiveRead(); }
    void StartMessageTimer() override { inner_.StartMessageTimer(); }
    void SetProgress(int v, int m) override { inner_.SetProgress(v, m); }
    void SetBusyCursor(bool b) override { inner_.SetBusyCursor(b); }

private:
    // Held by reference, so the terminal UI must outlive this wrapper; in RunArchiveCommand both
    // are locals of the same call.
    UserInterface& inner_;
    bool yes_;
};

}  // namespace

// Prints the reason on stderr and returns false when the file cannot be opened or is refused for
// this kind. On success it passes the records present and the header's count to TellShortFile.
bool ReadChromFile(const std::string& path, ChromTableKind kind, const TableImage& image, ArchiveFileData& d) {
    switch (ReadArchiveFile(path, ChromArchiveKind(kind), image, ChromRecordSize(kind), d)) {
    case ArchiveFileStatus::kCannotOpen:
        std::fprintf(stderr, "Ошибка открытия файла %s\n", ReadFailureLine(path).c_str());
        return false;
    case ArchiveFileStatus::kRefused:
        std::fprintf(stderr, "Файл %s не является файлом, содержащим %s\n", FileNameOnly(path).c_str(),
                     ChromRefusalLine(kind));
        return false;
    case ArchiveFileStatus::kOk: break;
    }
    TellShortFile(d.present, d.header.RecordCount());
    return true;
}

// The extension runs from the last dot, dot included, and the first kind whose extension matches
// wins. A path with no dot, or with a dot only in a folder name, matches no kind.
bool ChromKindOfPath(const std::string& path, ChromTableKind& kind) {
    const size_t dot = path.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    for (ChromTableKind k : {kChromMeasurement, kChromHourly, kChromDaily, kChromCalibration, kMoistMeasurement,
                             kMoistHourly, kMoistDaily})
        if (ext == ChromFileExtension(k)) {
            kind = k;
            return true;
        }
    return false;
}

namespace {

// The rows of a table of either instrument as `zul show` prints them.
std::string ShowText(ChromTableKind kind, const ArchiveFileHeader& header, const uint8_t* records, size_t count) {
    // Moisture kinds go through MoistTable, and all other kinds through ChromTable.
    if (IsMoistKind(kind)) return MoistShowText(MoistTable(kind, header, records, count));
    return ChromShowText(ChromTable(kind, header, records, count));
}

// Shows the records actually present in the file, not the count its header claims.
int ShowFile(const std::string& path, const TableImage& image, ChromTableKind kind) {
    ArchiveFileData d;
    if (!ReadChromFile(path, kind, image, d)) return kFail;
    std::fputs(ShowText(kind, d.header, d.rows.data(), d.present).c_str(), stdout);
    return kOk;
}

}  // namespace

int ShowMeasurementFile(const std::string& p, const TableImage& i) { return ShowFile(p, i, kChromMeasurement); }
int ShowHourlyFile(const std::string& p, const TableImage& i) { return ShowFile(p, i, kChromHourly); }
int ShowDailyFile(const std::string& p, const TableImage& i) { return ShowFile(p, i, kChromDaily); }
int ShowCalibrationFile(const std::string& p, const TableImage& i) { return ShowFile(p, i, kChromCalibration); }
int ShowMoistMeasurementFile(const std::string& p, const TableImage& i) { return ShowFile(p, i, kMoistMeasurement); }
int ShowMoistHourlyFile(const std::string& p, const TableImage& i) { return ShowFile(p, i, kMoistHourly); }
int ShowMoistDailyFile(const std::string& p, const TableImage& i) { return ShowFile(p, i, kMoistDaily); }

int RunArchiveCommand(TableIo& io, TerminalUi& ui, const std::vector<std::string>& args, bool argumentsOnly) {
    auto usage = [](const std::string& what) { return CommandUsage("archive", kArchiveHelp, what); };
    // With no kind word, usage is shown and nothing is read.
    if (args.empty()) return usage("meas, clb, hour or day expected");
    ChromTableKind kind;
    if (args[0] == "meas") kind = kChromMeasurement;
    else if (args[0] == "clb") kind = kChromCalibration;
    else if (args[0] == "hour") kind = kChromHourly;
    else if (args[0] == "day") kind = kChromDaily;
    else return usage("meas, clb, hour or day expected");
    // meas and clb take --period; hour and day take --from and --to.
    const bool byPeriod = kind == kChromMeasurement || kind == kChromCalibration;
    std::string a1, a2, out;
    bool yes = false, period = false, from = false, to = false, moisture = false;
    // Each option is accepted only for the kinds it fits. For example, --yes with meas, --moisture
    // with clb, or -o with no value all end in "unexpected argument".
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" && i + 1 < args.size()) out = args[++i];
        else if (a == "--period" && byPeriod && i + 2 < args.size()) period = true, a1 = args[++i], a2 = args[++i];
        else if (a == "--from" && !byPeriod && i + 1 < args.size()) from = true, a1 = args[++i];
        else if (a == "--to" && !byPeriod && i + 1 < args.size()) to = true, a2 = args[++i];
        else if (a == "--yes" && !byPeriod) yes = true;
        else if (a == "--moisture" && kind != kChromCalibration) moisture = true;
        else return usage("unexpected argument " + a);
    }
    // The moisture meter's twins of meas, hour and day.
    if (moisture) kind = ChromTableKind(kind + kMoistMeasurement);
    PeriodInput input;
    ShortPeriod range;
    // Only day, or its moisture twin, works in days; every other kind uses hours, although meas
    // and clb never use the unit.
    const int unit = ChromTwin(kind) == kChromDaily ? kUnitDay : kUnitHour;
    if (byPeriod) {
        if (!period) return usage("give --period START END");
        if (!ParseMoment(a1, input.startDate, input.startHour, input.startMinute, input.startSecond) ||
            !ParseMoment(a2, input.endDate, input.endHour, input.endMinute, input.endSecond))
            return usage("dates as \"YYYY-MM-DD HH:MM:SS\"");
    } else {
        if (!from || !to) return usage("give --from FIRST --to LAST");
        if (!ParseUnit(a1, unit, range.start) || !ParseUnit(a2, unit, range.end))
            return usage(unit == kUnitHour ? "hours as \"YYYY-MM-DD HH\"" : "days as \"YYYY-MM-DD\"");
    }
    // With argumentsOnly set, the arguments are checked but no exchange happens.
    if (argumentsOnly) return 0;
    // An empty path means the rows are printed instead of written.
    const std::string path = out.empty() ? out : WithExtension(out, ChromFileExtension(kind));
    // Checked before any exchange, so an unusable output path fails before the link is used.
    if (!path.empty() && !OutputCanBeMade(path, ui)) return kFail;

    // What the window holds before an archive read: identity and the base tables.
    if (!IdentifyFirst(io, ui)) return kFail;
    MemoryStatusBar bar;
    // The fetch talks through the wrapper, while the input errors below go straight to ui.
    OrderAnswerUi answers(ui, yes);
    // The program folder comes from the environment alone; the write below uses its work folder.
    const std::string programFolder = ChooseProgramFolder(ProgramFolderSourcesFromEnvironment(""));
    ChromFetch fetch(io, answers, &bar, SystemClock::Instance(), programFolder);
    ChromFetchResult r;
    bool fetched;
    if (byPeriod) {
        // An invalid period is reported as an input error before anything is read.
        const PeriodCheck c = CheckPeriod(input);
        if (!c.ok) {
            ui.ShowMessageBox(kMsgInputError, c.line1, c.line2);
            return kFail;
        }
        // The clock is read before the read by period.
        fetched = fetch.ReadClock() && fetch.ByPeriod(kind, c.start, c.end, r);
    } else {
        AvailableRange available;
        // The requested hours or days are checked against the range the controller reports for
        // that unit.
        if (!ReadAvailableRange(io, unit, available)) return kFail;
        const ShortDateCheck c = ShortDateAccept(available, unit, range);
        if (c != kShortDateOk) {
            ui.ShowMessageBox(kMsgInputError, ShortDateCheckLine(c, 0), ShortDateCheckLine(c, 1));
            return kFail;
        }
        fetched = fetch.ByRange(kind, range, r);
        // The window shows nothing when the first reply is empty; here it is said.
        if (!fetched && r.end == ReadEnd::kEmpty) ui.ShowMessageBox(kMsgPlain, "Нет данных за указанный период", "");
    }
    if (!fetched) return kFail;
    // Printing uses the header's record count, while writing uses the size of the records buffer.
    if (out.empty()) {
        std::fputs(ShowText(kind, r.header, r.records.data(), r.header.RecordCount()).c_str(), stdout);
    } else if (!WriteOrKeep(path,
                            [&](const std::string& p) {
                                return WriteArchiveFile(p, r.header, r.records.data(), r.records.size());
                            },
                            WorkFolderPath(programFolder, ChromWorkFolder(kind)), ui)) {
        return kFail;
    }
    // A stopped read still prints or writes what arrived, then says so and exits with failure.
    if (r.end == ReadEnd::kStopped) ui.ShowMessageBox(kMsgPlain, ChromReadTitle(kind), "прочитаны не полностью");
    // An empty first reply never gets here, because fetched is then false.
    return r.end == ReadEnd::kFailed || r.end == ReadEnd::kStopped ? kFail : kOk;
}

int RunExportCommand(const std::vector<std::string>& args) {
    auto usage = [](const std::string& what) { return CommandUsage("export", kExportHelp, what); };
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(kExportHelp, stdout);
        return kOk;
    }
    // Accepts exactly FILE -o BOOK; any other shape is a usage error.
    if (args.size() != 3 || args[1] != "-o") return usage("FILE -o BOOK.xlsx expected");
    const std::string& path = args[0];
    ChromTableKind kind;
    // Calibration and moisture files are refused, as is any unknown extension.
    if (!ChromKindOfPath(path, kind) || kind == kChromCalibration || IsMoistKind(kind)) return usage("a .mch, .hch or .dch file expected");
    const TableImage image;  // no controller: chromatograph type 0
    ArchiveFileData d;
    if (!ReadChromFile(path, kind, image, d)) return kFail;
    const ChromTable t(kind, d.header, d.rows.data(), d.present);
    const std::string book = WithExtension(args[2], ".xlsx");
    // errno is cleared so that WriteFailureLine reports this write's error and not one left from
    // earlier.
    errno = 0;
    if (!WriteChromWorkbook(t, book, nullptr)) {
        std::fprintf(stderr, "Ошибка работы с файлом! %s\n", WriteFailureLine(book, errno).c_str());
        return kFail;
    }
    return kOk;
}

}  // namespace zul::cli
