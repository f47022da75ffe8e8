// What `zul` says of files it cannot read or write (the program's first line, the
// file's path and the system's cause in Russian) and of a cut file, which is still
// shown, exported and printed.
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

class ZulFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim::Qrtsim controller(StoppedAt(12, 0, 0));
        ASSERT_TRUE(controller.StartTcp());
        dir = (fs::temp_directory_path() / ("zul-files-" + std::to_string(getpid()))).string();
        fs::create_directories(dir + "/ro");
        ::chmod(dir.c_str(), 0755);
        ::chmod((dir + "/ro").c_str(), 0555);  // nobody may write here
        setenv("ZUL_HOME", dir.c_str(), 1);
        const std::vector<std::string> link = {"--tcp", TcpAddress(controller), "--send-pause-ms", "0"};
        for (const std::vector<std::string>& read :
             {std::vector<std::string>{"archive", "meas", "--period", "2024-03-15 10:00:00", "2024-03-15 10:59:59",
                                       "-o", dir + "/m.mch"},
              std::vector<std::string>{"events", "interv", "--last", "5", "-o", dir + "/i.aud"}}) {
            std::vector<std::string> args = link;
            args.insert(args.end(), read.begin(), read.end());
            RunResult r = RunProgram(ZUL_BIN, args);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        // Cut as `head -c` cuts: the header and part of the records.
        for (const char* name : {"m.mch", "i.aud"}) {
            const std::string whole = ReadWholeFile(dir + "/" + name);
            ASSERT_TRUE(WriteFileAtomically(dir + "/cut" + fs::path(name).extension().string(),
                                            whole.substr(0, 905 + (whole.size() - 905) * 2 / 5)));
        }
        for (const char* name : {"/m.mch", "/i.aud", "/cut.mch", "/cut.aud"}) ::chmod((dir + name).c_str(), 0644);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    static std::string dir;
};
std::string ZulFiles::dir;

TEST_F(ZulFiles, FailuresNameTheFileAndTheCause) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"show", dir + "/none.mch"}, "Ошибка открытия файла " + dir + "/none.mch: файл не найден\n"},
        {{"show", dir + "/none.aud"}, "Ошибка открытия файла " + dir + "/none.aud: файл не найден\n"},
        {{"check", dir + "/none.ala"}, "Ошибка открытия файла " + dir + "/none.ala: файл не найден\n"},
        {{"export", dir + "/none.mch", "-o", dir + "/b.xlsx"}, "Ошибка открытия файла " + dir + "/none.mch: файл не найден\n"},
        {{"print", dir + "/none.aud", "-o", dir + "/r.pdf"}, "Ошибка открытия файла " + dir + "/none.aud: файл не найден\n"},
        {{"config", "check", dir + "/none.cnf"}, "Ошибка открытия файла " + dir + "/none.cnf: файл не найден\n"},
        {{"export", dir + "/m.mch", "-o", dir + "/ro/b.xlsx"},
         "Ошибка работы с файлом! " + dir + "/ro/b.xlsx: нет прав на запись\n"},
        {{"print", dir + "/i.aud", "-o", dir + "/ro/r.pdf"}, "Ошибка печати данных " + dir + "/ro/r.pdf: нет прав на запись\n"},
        {{"config", "new", "-o", dir + "/ro/x.cnf"}, "Ошибка открытия файла " + dir + "/ro/x.cnf: нет прав на запись\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = RunProgram(ZUL_BIN, c.args, 60000, true);
        if (::geteuid() == 0 && r.err.find("setpriv") != std::string::npos) GTEST_SKIP() << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ZulFiles, ACutFileIsShownWithAWord) {
    const std::string mch = "Файл неполон: в нем 8 записей из 20\n";
    const std::string aud = "Файл неполон: в нем 2 записей из 5\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        size_t minOut;  // lines on stdout at least
    } cases[] = {
        {{"show", dir + "/cut.mch"}, mch, 1 + 2 + 8},
        {{"show", dir + "/cut.aud"}, aud, 1 + 5},
        {{"export", dir + "/cut.mch", "-o", dir + "/cut.xlsx"}, mch, 0},
        {{"print", dir + "/cut.aud", "-o", dir + "/cut.pdf"}, aud, 0},
        {{"show", dir + "/m.mch"}, "", 1 + 2 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = RunProgram(ZUL_BIN, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_GE(Lines(r.out).size(), c.minOut);
    }
    EXPECT_TRUE(fs::exists(dir + "/cut.xlsx"));
    RunResult text = RunProgram("/usr/bin/pdftotext", {"-layout", dir + "/cut.pdf", "-"});
    EXPECT_NE(text.out.find("Перечень сообщений о вмешательствах оператора"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace zul::test
