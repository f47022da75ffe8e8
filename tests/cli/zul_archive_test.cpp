// `zul archive meas|clb|hour|day`, `zul show` of their files and `zul export`, run
// as programs against the simulated controller over loopback TCP: output lines,
// files written byte for byte as read back, refusals across kinds, exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/Process.h"
#include "cli/StoppedSim.h"

namespace zul::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh simulator on loopback TCP, built from the settings StoppedAt gives for
// 12:00:00, and its own temporary folder set as ZUL_HOME. Zul runs the program against that
// simulator; Local runs it with no link options, for commands that only work on files.
class ZulArchive : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<sim::Qrtsim>(StoppedAt(12, 0, 0));
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(sim->StartTcp());
        tcp = TcpAddress(*sim);
        // The process id in the folder name keeps test processes running at the same time from
        // sharing a folder.
        dir = fs::temp_directory_path() / ("zul-archive-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The last argument 1 overwrites any ZUL_HOME left by the shell or an earlier test.
        setenv("ZUL_HOME", dir.c_str(), 1);
    }
    // Removes everything the test wrote, including -o files, renamed copies and kept records.
    void TearDown() override { fs::remove_all(dir); }
    RunResult Zul(std::vector<std::string> args) {
        // Link options come before the subcommand. A zero send pause and a 300 ms reply timeout
        // keep each run short.
        std::vector<std::string> all = {"--tcp", tcp, "--send-pause-ms", "0", "--reply-timeout-ms", "300"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram(ZUL_BIN, all);
    }
    // No link options: show, export and print only read files that already exist.
    RunResult Local(std::vector<std::string> args) { return RunProgram(ZUL_BIN, args); }
    std::unique_ptr<sim::Qrtsim> sim;
    std::string tcp;
    fs::path dir;
};

// For each of the four kinds, the printed read, the file written by the same read with -o, and
// `show` of that file must agree line for line.
TEST_F(ZulArchive, ReadsPrintWriteAndShowTheSameRows) {
    struct Case {
        std::vector<std::string> read;
        const char* file;
        const char* caption;
        // Counts every line after the caption, including any names and units rows.
        size_t rows;  // grid rows printed after the caption
        const char* firstRow;
    } cases[] = {
        {{"archive", "meas", "--period", "2024-03-15 10:00:00", "2024-03-15 10:59:59"}, "m",
         "Измерительные данные хроматографа за период  с  15.03.24 10:00:00  по  15.03.24 10:59:59", 22,
         " 15.03.24\t 10:00:00\t"},
        {{"archive", "hour", "--from", "2024-03-14 22", "--to", "2024-03-15 02"}, "h",
         "Часовые данные хроматографа за период с 14.03.24  22ч  по  15.03.24  02ч", 7,
         " 14.03.24\t 22:00:00\t 23:00:00\t"},
        {{"archive", "day", "--from", "2024-03-10", "--to", "2024-03-14"}, "d",
         "Суточные данные хроматографа за период с 10.03.24  по  14.03.24", 7, " 10.03.24\t 09:00:00\t 09:00:00\t"},
        {{"archive", "clb", "--period", "2024-03-10 00:00:00", "2024-03-14 23:59:59"}, "c",
         "Калибровочные данные хроматографа за период  с  10.03.24 00:00:00  по  14.03.24 23:59:59", 5, " 10.03.24\t"},
    };
    // Indexed like cases: meas, hour, day, clb.
    const char* ext[] = {".mch", ".hch", ".dch", ".clb"};
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        RunResult printed = Zul(c.read);
        ASSERT_EQ(printed.status, 0) << printed.err;
        auto lines = Lines(printed.out);
        ASSERT_EQ(lines.size(), 1 + c.rows) << c.file;
        EXPECT_EQ(lines[0], c.caption);
        const size_t first = i == 3 ? 1 : 3;  // after the names and units rows
        EXPECT_EQ(lines[first].substr(0, std::string(c.firstRow).size()), c.firstRow) << c.file;

        auto withFile = c.read;
        withFile.push_back("-o");
        // The path has no extension; the program adds the kind's own extension, which is checked
        // at the path built next.
        withFile.push_back((dir / c.file).string());
        RunResult written = Zul(withFile);
        ASSERT_EQ(written.status, 0) << written.err;
        // With -o the rows go to the file, and nothing is printed to standard output.
        EXPECT_TRUE(written.out.empty());
        const fs::path path = dir / (std::string(c.file) + ext[i]);
        ASSERT_TRUE(fs::exists(path)) << path;
        const std::string bytes = ReadWholeFile(path.string());
        // The first three bytes are the kind's magic, in the order of cases.
        EXPECT_EQ(bytes.substr(0, 3), std::string(i == 0 ? "MSA" : i == 1 ? "HOU" : i == 2 ? "DAY" : "CLB"));
        const size_t size = i == 3 ? 10 : 94;
        // A 905-byte header, then one record per data row. Meas, hour and day records are 94
        // bytes, and the two names and units rows are not records. Calibration records are 10
        // bytes, one per printed row. For example, hour gives 905 + (7 − 2) × 94 = 1375 and clb
        // gives 905 + 5 × 10 = 955.
        EXPECT_EQ(bytes.size(), 905 + (c.rows - (i == 3 ? 0 : 2)) * size);

        // Reads the file back with no controller involved.
        RunResult shown = Local({"show", path.string()});
        ASSERT_EQ(shown.status, 0) << shown.err;
        auto shownLines = Lines(shown.out);
        // The same rows; only the moment the header was built differs between two reads.
        EXPECT_EQ(shownLines, lines) << c.file;
    }
}

// A file shown under another kind's extension, or whose content does not match its own extension,
// is refused with status 1, a message on standard error and nothing printed.
TEST_F(ZulArchive, FilesAreRefusedAcrossKinds) {
    // Writes the meas, clb and hour files that the altered copies and the renamed cases start
    // from.
    ASSERT_EQ(Zul({"archive", "meas", "--period", "2024-03-15 10:00:00", "2024-03-15 10:09:59", "-o",
                   (dir / "m").string()}).status, 0);
    ASSERT_EQ(Zul({"archive", "clb", "--period", "2024-03-10 00:00:00", "2024-03-14 23:59:59", "-o",
                   (dir / "c").string()}).status, 0);
    ASSERT_EQ(Zul({"archive", "hour", "--from", "2024-03-14 22", "--to", "2024-03-15 02", "-o",
                   (dir / "h").string()}).status, 0);
    // A moisture-meter hourly file: the chromatograph's with source byte 1.
    std::string hwm = ReadWholeFile((dir / "h.hch").string());
    // Index 3 follows the three-letter magic; the moisture test expects 0x01 there in its own
    // files.
    hwm[3] = 1;
    std::ofstream(dir / "moist.hch", std::ios::binary) << hwm;
    std::string wrongDesignation = ReadWholeFile((dir / "m.mch").string());
    // This copy keeps its .mch extension (case 4), so its refusal shows that the content is
    // checked and not only the extension.
    wrongDesignation[45] = 16;
    std::ofstream(dir / "w.mch", std::ios::binary) << wrongDesignation;
    struct Case {
        std::string file;  // shown under another kind's extension
        // The end of the refusal message, naming what the shown extension expects.
        const char* second;
    } cases[] = {
        {"c.clb", "измерительные данные хроматографа из архива контроллера ЗУЛ_QRT_510"},
        {"m.mch", "данные калибровки хроматографа из архива контроллера ЗУЛ_QRT_510"},
        {"m.mch", "суточные данные хроматографа из архива контроллера ЗУЛ_QRT_510"},
        {"moist.hch", "часовые данные  хроматографа из архива контроллера ЗУЛ_QRT_510"},
        {"w.mch", "измерительные данные хроматографа из архива контроллера ЗУЛ_QRT_510"},
    };
    // Indexed like cases: the clb file as .mch, the meas file as .clb and .dch, the altered hourly
    // file under its own .hch, and the altered meas file as .mch.
    const char* asExt[] = {".mch", ".clb", ".dch", ".hch", ".mch"};
    for (size_t i = 0; i < 5; ++i) {
        // A new name per index, so copy_file never meets an existing target, and the message names
        // the copy rather than the source.
        const fs::path renamed = dir / ("x" + std::to_string(i) + asExt[i]);
        fs::copy_file(dir / cases[i].file, renamed);
        RunResult r = Local({"show", renamed.string()});
        EXPECT_EQ(r.status, 1) << cases[i].file;
        // The message names the file without its folder.
        EXPECT_EQ(r.err, "Файл " + renamed.filename().string() + " не является файлом, содержащим " +
                             cases[i].second + "\n");
        EXPECT_TRUE(r.out.empty());
    }
}

// Reads that fail give status 1 and their message, a malformed command line gives status 2, and no
// -o file is left.
TEST_F(ZulArchive, ExitStatusesAndMessages) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        bool file;
    } cases[] = {
        {{"archive", "meas", "--period", "2023-01-01 00:00:00", "2023-01-02 00:00:00", "-o", "e"}, 1,
         "Нет данных за указанный период\n", false},
        {{"archive", "hour", "--from", "2023-01-01 00", "--to", "2023-01-02 00", "-o", "e"}, 1,
         "В архиве нет данных за указанный период (см. период имеющихся в архиве данных)\n", false},
        {{"archive", "day", "--from", "2024-03-10", "--to", "2024-03-01"}, 1,
         "Дата и время конца опроса должны быть больше даты и времени начала опроса\n", false},
        {{"archive", "hour", "--from", "2024-03-14 22"}, 2, "", false},
        {{"archive", "week", "--from", "2024-03-14 22"}, 2, "", false},
        {{"archive", "meas", "--period", "2024-03-15 10:00", "2024-03-15 10:10:00"}, 2, "", false},
    };
    // Cases with status 2 give no expected text, so their standard error is not compared.
    for (const auto& c : cases) {
        RunResult r = Zul(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        if (!c.err.empty()) EXPECT_EQ(r.err, c.err) << c.args[1];
        // "e" is relative, so these names are looked up in the test's working directory.
        EXPECT_FALSE(fs::exists("e.mch") || fs::exists("e.hch"));
    }
    // The out-of-order record: "Нет" ends the read with what arrived, --yes reads on.
    sim::Faults f;
    // The same Faults value is applied again before the --yes read.
    f.outOfOrder = {1, 1, 0};
    sim->SetFaults(f);
    RunResult no = Zul({"archive", "hour", "--from", "2024-03-14 00", "--to", "2024-03-14 07"});
    EXPECT_EQ(no.status, 1);
    // The caption, the names and units rows, and the three rows that arrived before the read
    // ended.
    EXPECT_EQ(Lines(no.out).size(), 1u + 2 + 3);
    EXPECT_EQ(no.err,
              "Передаваемые контроллером данные не соответствуют запрошенному периоду.    Продолжить чтение?\n"
              "Часовые данные хроматографа из архива прочитаны не полностью\n");
    sim->SetFaults(f);
    RunResult yes = Zul({"archive", "hour", "--from", "2024-03-14 00", "--to", "2024-03-14 07", "--yes"});
    EXPECT_EQ(yes.status, 0) << yes.err;
    // With --yes, all eight hours from 00 to 07 are printed.
    EXPECT_EQ(Lines(yes.out).size(), 1u + 2 + 8);
    // A flagged archive shows its data all the same.
    sim::Faults flagged;
    flagged.archiveError = true;
    sim->SetFaults(flagged);
    RunResult e = Zul({"archive", "meas", "--period", "2024-03-15 10:00:00", "2024-03-15 10:09:59"});
    // The error flag changes only standard error; the read still succeeds.
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.err, "Обнаружена ошибка в архиве измерительных данных\n");
}

// A slow link: one reply of a read comes after the reply time and the retry's answer
// just after it. Every command that pages gives the records of an undisturbed read, over
// TCP and over a serial line.
TEST(ZulArchiveSlowLink, ALateReplyAndTheRetrysAnswerLeaveTheReadInStep) {
    // This test has no fixture because it runs qrtsim as its own process, which lets the
    // late-reply options be passed on its command line.
    const fs::path dir = fs::temp_directory_path() / ("zul-late-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("ZUL_HOME", dir.c_str(), 1);
    struct Case {
        const char* link;  // "--tcp" or "--pty"
        std::vector<std::string> read;
        // The command number the fault options target.
        const char* command;
        const char* skip;  // requests of that command answered in time first
    } cases[] = {
        {"--tcp", {"archive", "meas", "--period", "2024-03-14 00:00:00", "2024-03-14 02:59:59"}, "8", "19"},
        {"--pty", {"archive", "meas", "--period", "2024-03-14 00:00:00", "2024-03-14 02:59:59"}, "8", "19"},
        {"--tcp", {"archive", "hour", "--from", "2024-03-14 00", "--to", "2024-03-14 23"}, "15", "5"},
        {"--pty", {"archive", "day", "--from", "2024-02-01", "--to", "2024-03-14"}, "16", "5"},
        {"--tcp", {"events", "diag", "--last", "60"}, "7", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " command " + c.command);
        std::string printed[2];
        // Pass 0 is an undisturbed read, pass 1 the same read with the late reply; their outputs
        // are compared after the loop.
        for (int late = 0; late < 2; ++late) {
            std::vector<std::string> simArgs = {"--start", "2024-03-15 12:00:00", "--rate", "0", c.link};
            // The TCP form takes a port argument, here 0; the address actually used is read from
            // the simulator's first line.
            if (c.link == std::string("--tcp")) simArgs.push_back("0");
            if (late) simArgs.insert(simArgs.end(), {"--late", "450:1", "--late-gap-ms", "30", "--fault-command", c.command, "--fault-skip", c.skip});
            Process sim(QRTSIM_BIN, simArgs);
            // The first line must be a single cell. Split at its first blank, the word "tcp"
            // selects --tcp and any other word --serial, and the rest is the address.
            const std::vector<std::string> head = Cells(sim.ReadLine(5000));
            ASSERT_EQ(head.size(), 1u);
            const size_t blank = head[0].find(' ');
            std::vector<std::string> args = {head[0].substr(0, blank) == "tcp" ? "--tcp" : "--serial", head[0].substr(blank + 1),
                                             "--send-pause-ms", "0", "--reply-timeout-ms", "300", "--attempts", "3"};
            args.insert(args.end(), c.read.begin(), c.read.end());
            const RunResult r = RunProgram(ZUL_BIN, args);
            EXPECT_EQ(r.status, 0) << (late ? "late: " : "") << r.err;
            printed[late] = r.out;
            // The simulator is stopped and waited for before the next pass starts a new one.
            sim.Signal(SIGINT);
            sim.Wait(5000);
        }
        // Requires more than the caption and header lines, so the comparison covers real records.
        EXPECT_GT(Lines(printed[0]).size(), 3u);
        EXPECT_EQ(printed[1], printed[0]);
    }
    fs::remove_all(dir);
}

// -o where the file cannot be made is told before anything is sent; a file that
// cannot be written after the read (a folder in its place) keeps the records in the
// program folder and says where. Run as a user would be (as nobody under root).
TEST_F(ZulArchive, AnOutputThatCannotBeWrittenLosesNoRead) {
    // Opens the folder to everyone so the program, run as another user, can write in it.
    fs::permissions(dir, fs::perms::all);
    fs::create_directories(dir / "locked");
    // Read and search rights only, with no write right for anyone.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    // A folder takes the name that "taken" with the .dch extension would get.
    fs::create_directories(dir / "taken.dch");
    struct Case {
        const char* out;
        const char* told;  // after "Ошибка открытия файла DIR/"
        bool read;
    } cases[] = {
        {"locked/d", "locked/d.dch: нет прав на запись\n", false},
        {"missing/d", "missing/d.dch: папка не существует\n", false},
        {"taken", "taken.dch: на этом месте папка; записи сохранены в файле ", true},
    };
    for (const Case& c : cases) {
        // An unchanged frame count afterwards shows that nothing was sent.
        const uint64_t before = sim->stats().framesSeen;
        const RunResult r = RunProgram(ZUL_BIN, {"--tcp", tcp, "--send-pause-ms", "0", "archive", "day", "--from",
                                                 "2024-03-10", "--to", "2024-03-14", "-o", (dir / c.out).string()},
                                       60000, true);
        EXPECT_EQ(r.status, 1) << c.out;
        // rfind with position 0 tests that standard error starts with this text.
        EXPECT_EQ(r.err.rfind("Ошибка открытия файла " + (dir / c.told).string(), 0), 0u) << r.err;
        EXPECT_EQ(sim->stats().framesSeen > before, c.read) << c.out;
        if (!c.read) continue;
        // The kept path is the text after the last blank, minus the final newline: for an error
        // ending "... файле /p/k\n" with the blank at index b, the length size − b − 2 drops both
        // the blank and the '\n'.
        const std::string kept = r.err.substr(r.err.rfind(' ') + 1, r.err.size() - r.err.rfind(' ') - 2);
        // The kept records form an archive file that show accepts.
        EXPECT_EQ(Local({"show", kept}).status, 0) << kept;
    }
}

// The moisture meter's archives with --moisture: rows printed, files written under
// their own extension and magic, shown again the same; refused as chromatograph files.
TEST_F(ZulArchive, MoistureMeterArchives) {
    struct Case {
        std::vector<std::string> read;
        const char* ext;
        const char* magic;
        // Bytes per record in the written file.
        size_t size;
        const char* caption;
        size_t rows;
        const char* firstRow;
        // The refusal is checked only by exit status.
        const char* refusedAs;  // the chromatograph twin's extension
    } cases[] = {
        {{"archive", "meas", "--moisture", "--period", "2024-03-15 10:00:00", "2024-03-15 10:59:59"}, ".mwm", "MSA", 29,
         "Мгновенные данные влагомера за период  с  15.03.24 10:00:00  по  15.03.24 10:59:59", 20,
         "  15.03.24\t  10:00:00\t  Норма\t", ".mch"},
        {{"archive", "hour", "--moisture", "--from", "2024-03-14 00", "--to", "2024-03-14 20"}, ".hwm", "HOU", 28,
         "Часовые данные влагомера за период с 14.03.24  00ч  по  14.03.24  20ч", 21,
         "  14.03.24\t  00:00:00\t   01:00:00\t  Норма\t", ".hch"},
        {{"archive", "day", "--moisture", "--from", "2024-03-10", "--to", "2024-03-14"}, ".dwm", "DAY", 28,
         "Суточные данные влагомера за период с 10.03.24  по  14.03.24", 5, "  10.03.24\t  09:00:00\t   09:00:00\t",
         ".dch"},
    };
    for (const auto& c : cases) {
        RunResult printed = Zul(c.read);
        ASSERT_EQ(printed.status, 0) << printed.err;
        const auto lines = Lines(printed.out);
        ASSERT_EQ(lines.size(), 1 + c.rows) << c.ext;
        EXPECT_EQ(lines[0], c.caption);
        EXPECT_EQ(lines[1].substr(0, std::string(c.firstRow).size()), c.firstRow) << c.ext;
        auto withFile = c.read;
        withFile.insert(withFile.end(), {"-o", (dir / "w").string()});
        ASSERT_EQ(Zul(withFile).status, 0) << c.ext;
        const fs::path path = dir / (std::string("w") + c.ext);
        const std::string bytes = ReadWholeFile(path.string());
        // Four bytes: the magic followed by source byte 1.
        EXPECT_EQ(bytes.substr(0, 4), std::string(c.magic) + '\x01');
        // Every printed row is a record; for example, meas gives 905 + 20 × 29 = 1485 bytes.
        EXPECT_EQ(bytes.size(), 905 + c.rows * c.size);
        RunResult shown = Local({"show", path.string()});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(Lines(shown.out), lines) << c.ext;
        // Only the hourly and daily files are printed to PDF and checked.
        if (std::string(c.ext) != ".mwm") {
            // The print of the hourly and daily files, read back from the PDF.
            const fs::path pdf = dir / "w.pdf";
            ASSERT_EQ(Local({"print", path.string(), "-o", pdf.string(), "--organisation", "ООО Газ"}).status, 0);
            // "-" sends the extracted text to standard output.
            const RunResult text = RunProgram("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"});
            EXPECT_NE(text.out.find(c.ext == std::string(".hwm") ? "Часовые измерительные данные влагомера"
                                                                 : "Суточные измерительные данные влагомера"),
                      std::string::npos);
            EXPECT_NE(text.out.find("ООО Газ"), std::string::npos);
            EXPECT_NE(text.out.find("Лист 1 из 1"), std::string::npos);
        }
        const fs::path twin = dir / (std::string("t") + c.refusedAs);
        fs::copy_file(path, twin, fs::copy_options::overwrite_existing);
        EXPECT_EQ(Local({"show", twin.string()}).status, 1) << c.ext;
    }
    // A calibration read with --moisture is a command-line error.
    EXPECT_EQ(Zul({"archive", "clb", "--moisture", "--period", "2024-03-10 00:00:00", "2024-03-14 23:59:59"}).status, 2);
}

// Two reads at once on one program folder, of two controllers with other archives:
// each file holds its own controller's records, and no scratch file is left.
TEST_F(ZulArchive, ReadsSideBySideKeepTheirOwnRecords) {
    // Another seed, so the second controller's records differ; this is checked below.
    sim::SimSettings other = StoppedAt(12, 0, 0);
    other.seed = 7;
    sim::Qrtsim second(other);
    ASSERT_TRUE(second.StartTcp());
    sim::Faults slow;
    slow.answerDelayMs = 10;  // long enough for the two reads to overlap
    sim->SetFaults(slow);
    second.SetFaults(slow);
    // A reply timeout of 3000 ms leaves ample room for the 10 ms answer delay.
    const std::vector<std::string> read = {"--send-pause-ms", "0", "--reply-timeout-ms", "3000", "archive", "meas",
                                           "--period", "2024-03-15 09:00:00", "2024-03-15 10:59:59", "-o"};
    auto args = [&](const std::string& address, const std::string& file) {
        std::vector<std::string> a = {"--tcp", address};
        a.insert(a.end(), read.begin(), read.end());
        a.push_back((dir / file).string());
        return a;
    };
    // Both reads are started before either is waited for, so they run at the same time.
    Process one(ZUL_BIN, args(tcp, "par1")), two(ZUL_BIN, args(TcpAddress(second), "par2"));
    EXPECT_EQ(one.Wait(60000).status, 0) << one.result.err;
    EXPECT_EQ(two.Wait(60000).status, 0) << two.result.err;
    // The same reads one after the other tell whose records are whose.
    sim->SetFaults({});
    second.SetFaults({});
    ASSERT_EQ(RunProgram(ZUL_BIN, args(tcp, "ref1")).status, 0);
    ASSERT_EQ(RunProgram(ZUL_BIN, args(TcpAddress(second), "ref2")).status, 0);
    // Skips the 905-byte header, which can differ between reads of the same records.
    auto records = [&](const char* file) { return ReadWholeFile((dir / file).string()).substr(905); };
    // 09:00:00 to 10:59:59 yields 40 records of 94 bytes, 3760 bytes in all.
    ASSERT_EQ(records("ref1.mch").size(), 40u * 94u);
    EXPECT_NE(records("ref1.mch"), records("ref2.mch"));
    EXPECT_EQ(records("par1.mch"), records("ref1.mch"));
    EXPECT_EQ(records("par2.mch"), records("ref2.mch"));
    // No scratch file starting with "datafile" may be left in the program folder.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("datafile", 0), std::string::npos) << e.path();
}

TEST_F(ZulArchive, ExportWritesAWorkbook) {
    ASSERT_EQ(Zul({"archive", "meas", "--period", "2024-03-15 10:00:00", "2024-03-15 10:59:59", "-o",
                   (dir / "m").string()}).status, 0);
    // The workbook is built beside its target: nothing goes to the temporary folder.
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    // An empty TMPDIR for the export alone, so that anything written there is noticed.
    setenv("TMPDIR", tmp.c_str(), 1);
    RunResult r = Local({"export", (dir / "m.mch").string(), "-o", (dir / "book").string()});
    unsetenv("TMPDIR");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(tmp));
    // The partial file beside the target must be gone once the export ends.
    EXPECT_FALSE(fs::exists(dir / ".book.xlsx.part"));
    const std::string book = (dir / "book.xlsx").string();
    ASSERT_TRUE(fs::exists(book));
    // Prints the row count, A4, B4 and A25 of the active sheet, separated by blanks.
    RunResult read = RunProgram("/usr/bin/python3", {"-c",
        "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(ws.max_row, ws.cell(4, 1).value, ws.cell(4, 2).value, ws.cell(25, 1).value)", book});
    ASSERT_EQ(read.status, 0) << read.err;
    // 25 rows; the first record's date and time are in A4 and B4, and the label "Среднее значение"
    // is in A25.
    EXPECT_EQ(read.out, "25 15.03.24 10:00:00 Среднее значение\n");
    // The target path passes through m.mch, which is a regular file.
    RunResult bad = Local({"export", (dir / "m.mch").string(), "-o", (dir / "m.mch" / "x.xlsx").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Ошибка работы с файлом! " + (dir / "m.mch" / "x.xlsx").string() +
                           ": путь проходит не через папку\n");
    // export without -o is a command-line error.
    EXPECT_EQ(Local({"export", (dir / "m.mch").string()}).status, 2);
}

}  // namespace
}  // namespace zul::test
