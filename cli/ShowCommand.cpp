/*
 * Runs `zul show FILE`. It picks a reader by matching the file's extension against a fixed table,
 * and each reader works against an empty table image. An open failure or a refusal goes to stderr
 * with exit 1, and so does a short file, but that file is still shown. The viewer's text goes to
 * stdout. Readable and TellShortFile are declared in the header so that other commands share the
 * same stderr lines.
 */
#include "cli/ShowCommand.h"

#include <cstdio>

#include "cli/ArchiveCommand.h"
#include "events/DiagnosticFile.h"
#include "events/InterventionFile.h"
#include "tables/ArchiveFile.h"
#include "tables/TableImage.h"
#include "shell/SystemReason.h"

namespace zul::cli {

const char* const kShowHelp =
    "Usage: zul show FILE\n"
    "Prints an archive or event file as its viewer shows it: the caption, then one line\n"
    "per grid row with the cells separated by TAB (UTF-8). Kinds: .ala .aud .mch .hch .dch .clb .mwm .hwm .dwm\n";

// Prints the refusal or the open failure; true when the file was read.
bool Readable(ArchiveFileStatus s, const std::string& path, const char* refusal2) {
    // Only these two statuses stop a show. Every other status counts as read, so a file with fewer
    // records than its header says still gets printed.
    if (s == ArchiveFileStatus::kCannotOpen) {
        std::fprintf(stderr, "Ошибка открытия файла %s\n", ReadFailureLine(path).c_str());
        return false;
    }
    if (s == ArchiveFileStatus::kRefused) {
        std::fprintf(stderr, "Файл %s не является файлом, содержащим %s\n", FileNameOnly(path).c_str(), refusal2);
        return false;
    }
    return true;
}

void TellShortFile(uint32_t present, uint32_t headerCount) {
    const std::string text = ShortFileText(present, headerCount);
    // ShortFileText pads its text with leading blanks, and these are cut here so the stderr line
    // starts at the first word. An empty text means the file holds every record its header counts.
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.substr(text.find_first_not_of(' ')).c_str());
}

namespace {

int ShowDiagnostic(const std::string& path, const TableImage& image) {
    DiagnosticView v;
    if (!Readable(ReadDiagnosticFile(path, image, v), path, kDiagnosticRefusal2)) return 1;
    // The short-file note is only a warning: the viewer text follows and the exit stays 0.
    TellShortFile(v.present, v.header.RecordCount());
    std::fputs(DiagnosticShowText(v).c_str(), stdout);
    return 0;
}

int ShowIntervention(const std::string& path, const TableImage& image) {
    InterventionView v;
    if (!Readable(ReadInterventionFile(path, image, v), path, kInterventionRefusal2)) return 1;
    // The intervention view keeps no count of records present, so the number of rows read is
    // compared with the header's count instead.
    TellShortFile(uint32_t(v.rows.size()), v.header.RecordCount());
    std::fputs(InterventionShowText(v).c_str(), stdout);
    return 0;
}

struct Kind {
    const char* extension;
    int (*show)(const std::string& path, const TableImage& image);
};

// One line per kind of file.
const Kind kKinds[] = {
    {".ala", ShowDiagnostic},
    {".mch", ShowMeasurementFile},
    {".hch", ShowHourlyFile},
    {".dch", ShowDailyFile},
    {".clb", ShowCalibrationFile},
    {".mwm", ShowMoistMeasurementFile},
    {".hwm", ShowMoistHourlyFile},
    {".dwm", ShowMoistDailyFile},
    {".aud", ShowIntervention},
};

}  // namespace

int RunShowCommand(const std::vector<std::string>& args) {
    // Exit codes: 0 for a shown file or help, 1 for an unreadable or refused file, 2 for wrong
    // arguments or an unknown kind.
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(kShowHelp, stdout);
        return 0;
    }
    if (args.size() != 1) {
        std::fputs(kShowHelp, stderr);
        return 2;
    }
    const std::string& path = args[0];
    const std::string ext = ExtensionOf(path);
    // No controller is asked: the table image holds nothing (chromatograph type 0).
    const TableImage image;
    // The first entry whose extension equals the file's exactly wins. An extension not in the
    // table falls through to the usage message and exit 2.
    for (const Kind& k : kKinds)
        if (ext == k.extension) return k.show(path, image);
    std::fprintf(stderr, "zul show: unknown kind of file %s\n", path.c_str());
    std::fputs(kShowHelp, stderr);
    return 2;
}

}  // namespace zul::cli
