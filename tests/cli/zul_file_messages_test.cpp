// What `zul` says of files it cannot read or write (the program's first line, the
// path, the system's cause in Russian) and of a cut file, still shown, exported
// and printed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli/Process.h"
#include "cli/StoppedSim.h"
#include "link/IniFile.h"

namespace zul::test {
namespace {

namespace fs = std::filesystem;

TEST(ZulFiles, FailuresAndCutFilesAreTold) {
    sim::Qrtsim controller(StoppedAt(12, 0, 0));
    ASSERT_TRUE(controller.StartTcp());
    const std::string d = (fs::temp_directory_path() / ("zul-files-" + std::to_string(getpid()))).string();
    fs::create_directories(d + "/ro");
    ::chmod(d.c_str(), 0777);  // the runs as nobody write here
    ::chmod((d + "/ro").c_str(), 0555);  // nobody may write here
    for (const std::vector<std::string>& read : {std::vector<std::string>{"archive", "meas", "--period",
                                                 "2024-03-15 10:00:00", "2024-03-15 10:59:59", "-o", d + "/m.mch"},
                                                 {"events", "interv", "--last", "5", "-o", d + "/i.aud"}}) {
        std::vector<std::string> args = {"--tcp", TcpAddress(controller), "--send-pause-ms", "0"};
        args.insert(args.end(), read.begin(), read.end());
        ASSERT_EQ(RunProgram(ZUL_BIN, args).status, 0);
    }
    for (const char* n : {"m", "i"}) {  // cut as `head -c` cuts: 2 records in 5
        const std::string ext = *n == 'm' ? ".mch" : ".aud", whole = ReadWholeFile(d + "/" + n + ext);
        ASSERT_TRUE(WriteFileAtomically(d + "/cut" + ext, whole.substr(0, 905 + (whole.size() - 905) * 2 / 5)));
        for (const std::string& f : {d + "/" + n + ext, d + "/cut" + ext}) ::chmod(f.c_str(), 0644);
    }
    const std::string open = "Ошибка открытия файла " + d, none = ": файл не найден\n", denied = ": нет прав на запись\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"show", d + "/none.mch"}, 1, open + "/none.mch" + none},
        {{"show", d + "/none.aud"}, 1, open + "/none.aud" + none},
        {{"check", d + "/none.ala"}, 1, open + "/none.ala" + none},
        {{"export", d + "/none.mch", "-o", d + "/b.xlsx"}, 1, open + "/none.mch" + none},
        {{"print", d + "/none.aud", "-o", d + "/r.pdf"}, 1, open + "/none.aud" + none},
        {{"config", "check", d + "/none.cnf"}, 1, open + "/none.cnf" + none},
        {{"export", d + "/m.mch", "-o", d + "/ro/b.xlsx"}, 1, "Ошибка работы с файлом! " + d + "/ro/b.xlsx" + denied},
        {{"print", d + "/i.aud", "-o", d + "/ro/r.pdf"}, 1, "Ошибка печати данных " + d + "/ro/r.pdf" + denied},
        {{"config", "new", "-o", d + "/ro/x.cnf"}, 1, open + "/ro/x.cnf" + denied},
        {{"show", d + "/cut.mch"}, 0, "Файл неполон: в нем 8 записей из 20\n"},
        {{"show", d + "/cut.aud"}, 0, "Файл неполон: в нем 2 записей из 5\n"},
        {{"export", d + "/cut.mch", "-o", d + "/cut.xlsx"}, 0, "Файл неполон: в нем 8 записей из 20\n"},
        {{"print", d + "/cut.aud", "-o", d + "/cut.pdf"}, 0, "Файл неполон: в нем 2 записей из 5\n"},
        {{"show", d + "/m.mch"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = RunProgram(ZUL_BIN, c.args, 60000, true);  // as nobody
        if (::geteuid() == 0 && r.err.find("setpriv") != std::string::npos) GTEST_SKIP() << r.err;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.args[0] == "show" && c.status == 0) EXPECT_GE(Lines(r.out).size(), 6u);  // what the file holds
    }
    EXPECT_NE(RunProgram("/usr/bin/pdftotext", {d + "/cut.pdf", "-"}).out.find("Перечень сообщений о вмешательствах"),
              std::string::npos);
    fs::remove_all(d);
}

}  // namespace
}  // namespace zul::test
