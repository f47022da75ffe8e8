// Configuration records and files: the defaults, the layout, password scrambling,
// every refusal of a file, saving under the proposed name, and the check that runs
// before a restore.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/support/FakeUi.h"
#include "tables/ConfigCheck.h"
#include "tables/ConfigFile.h"
#include "tables/ConfigRecord.h"
#include "tables/Conffun.h"
#include "tables/Dtfun.h"
#include "tables/TableImage.h"

namespace zul::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The areas of a record that hold no table.
struct Area {
    // Offset and length in bytes within ConfigurationRecord::bytes; the tests compare each span
    // with the same number of zero bytes.
    int offset, size;
};
// These are spans that NewConfiguration leaves zero and that ConfigurationFromImage must not fill.
// Both the defaults test and the image test walk this list, so an offset that starts to hold table
// data has to leave the list as well.
constexpr Area kZeroAreas[] = {{19, 10},   {1309, 100}, {1469, 20}, {1493, 100}, {1605, 100}, {1721, 46},
                               {1775, 50}, {2145, 200}, {2365, 100}, {2545, 100}, {2725, 100}, {2905, 100},
                               {3085, 100}, {3265, 100}, {3367, 8},  {3403, 64},  {3819, 100}, {3925, 10},
                               {4035, 300}};

// Reads the four bytes at offset as a float in host byte order. memcpy is used because offsets
// such as 2465 + 4 * field need not be aligned for a float.
float FloatAt(const ConfigurationRecord& r, int offset) {
    float v;
    std::memcpy(&v, r.At(offset), 4);
    return v;
}

// mkdtemp creates the folder and rewrites the XXXXXX of tmpl in place with a unique suffix. The
// returned pointer is copied into the std::string before tmpl goes out of scope.
std::string TempFolder() {
    char tmpl[] = "/tmp/zul_cfg_XXXXXX";
    return mkdtemp(tmpl);
}

// Reads the whole file as raw bytes. A missing file gives a stream that yields nothing, so the
// result is an empty vector.
Bytes FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Creates or truncates the file and writes b verbatim. The temporary stream is flushed and closed
// at the end of the statement, so the file is complete before any later read.
void PutFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Compares NewConfiguration with fixed bytes, span by span, and checks the float limits and the
// default names.
TEST(ConfigRecord, DefaultsByteForByte) {
    ConfigurationRecord r;
    // The 0x77 fill exposes any byte that NewConfiguration skips: such a byte would read 0x77
    // instead of its expected value or zero.
    r.bytes.fill(0x77);
    NewConfiguration(r);
    struct Expect {
        int offset;
        Bytes bytes;
    };
    // Each entry pairs a record offset with the bytes expected there, and the trailing notes name
    // the table. Table 1 records are 64 bytes from offset 29, so record 12 starts at 29 + 768 =
    // 797, and the last case reads from its byte 50.
    const Expect cases[] = {
        {0, {0, 0, 73, 0, 17, 0}},                                          // origin, table 0
        {1489, {1, 11, 3, 0}},                                              // table 3
        {1593, {3, 201, 3, 10, 201, 4, 9, 1, 0, 1, 0, 1}},                  // table 6
        {1705, {1, 11, 0, 0, 150, 5, 0, 1, 0, 0, 0, 1, 0, 0, 20, 30}},      // table 14
        {1767, {1, 11, 0, 0, 150, 5, 1, 0}},                                // table 15
        {3919, {1, 11, 5, 20, 3, 2}},                                       // table 9
        {1825, {1, 2, 163, 1, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
        {1845, {2, 0, 0, 0, ' '}},                                          // entry 1
        {2125, {16, 0, 0, 0, ' '}},                                         // entry 15
        {2345, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0}},                 // table 21
        {3365, {1, 0}},                                                     // table 28
        {3467, {' ', ' ', ' ', ' ', 0, 0, ' '}},                            // table 4, entry 0
        {3467 + 22 * 15 + 17, {' ', ' ', ' ', ' ', ' '}},                   // entry 15, bytes 17..21
        {3375, Bytes(28, 0)},                                               // table 29
        {3935, Bytes(100, 0)},                                              // tables 43, 44
        {29 + 59, {0x59, 0x1B, 4, 0, 0}},                                   // table 1 record 0: 7001
        {29 + 64 * 12 + 50, {7, 0, 0, 0, 0, 0, 0, 0xC8, 0x42, 0x65, 0x1B, 4, 6, 0}},
    };
    // The failure message carries the offset, so a wrong span is found without counting.
    for (const Expect& e : cases)
        EXPECT_EQ(Bytes(r.At(e.offset), r.At(e.offset) + e.bytes.size()), e.bytes) << "offset " << e.offset;
    // Every zero area must be zero across its whole size, not just at its first byte.
    for (const Area& a : kZeroAreas)
        EXPECT_EQ(Bytes(r.At(a.offset), r.At(a.offset + a.size)), Bytes(size_t(a.size), 0)) << "zero area " << a.offset;

    struct Limit {
        int table, field;
        float value;
    };
    // Tables 22 to 26 hold floats, 180 bytes apart from offset 2465, at four bytes per field. For
    // example, table 24 field 17 sits at 2465 + 2 * 180 + 17 * 4 = 2893.
    const Limit limits[] = {{22, 0, 0.01f}, {22, 19, 0.0001f}, {23, 8, 95}, {24, 17, 350},
                            {25, 7, 0},     {25, 19, 0.425f},  {26, 12, 1.05f}, {26, 19, 0.85f}};
    for (const Limit& l : limits)
        EXPECT_EQ(FloatAt(r, 2465 + 180 * (l.table - 22) + 4 * l.field), l.value) << l.table << "." << l.field;

    // The controller name is stored at 1409 in code page 1251 and is converted only for the
    // comparison.
    EXPECT_EQ(Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(r.At(1409)), 17)), "Контроллер ЗУЛ_17");
    EXPECT_EQ(Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(r.At(1429)), 7)), "Нитка 1");
    // A zero byte follows the 17 bytes of the name.
    EXPECT_EQ(r.bytes[1409 + 17], 0);
    // Record 15's name has a Latin "e" in its third word.
    const std::string name15 = Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(r.At(29 + 64 * 15)), 25));
    // The literal is split so that the Latin e stays one distinct character; the stored default
    // must hold that same single byte.
    EXPECT_EQ(name15, "Сумма МД вс" "e" "х компонентов");
    // Bytes 40 to 47 of record 15 hold a shorter form of its name.
    EXPECT_EQ(Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(r.At(29 + 64 * 15 + 40)), 8)), "Сумма МД");
}

// Checks where ConfigurationFromImage puts image bytes, and that CopyTableToImage returns each
// table to an empty image.
TEST(ConfigRecord, ImageCopiedToItsOffsetsAndBack) {
    TableImage image;
    // Each byte is set to i * 7 + 3, so neighbouring bytes differ and a copy from the wrong place
    // shows up as a wrong value.
    for (int i = 0; i < TableImage::Size(); ++i) image.Bytes()[i] = uint8_t(i * 7 + 3);
    ConfigurationRecord r;
    NewConfiguration(r);
    ConfigurationFromImage(r, image);
    // After loading an image, byte 0 is 1, where NewConfiguration had left 0.
    EXPECT_EQ(r.bytes[0], 1);
    // The zero areas stay zero even though the whole image was written.
    for (const Area& a : kZeroAreas)
        EXPECT_EQ(Bytes(r.At(a.offset), r.At(a.offset + a.size)), Bytes(size_t(a.size), 0)) << "zero area " << a.offset;
    // Each of the 16 flow entries is 20 bytes from 1825. Bytes 0 to 3 come from tables 18, 17, 19
    // and 20 at index i, in that order, and bytes 4 to 19 are blanks, not image data. Entry 3, for
    // example, takes bytes 1885 to 1888 from the image.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(r.bytes[size_t(1825 + 20 * i)], image.Byte(18, i));
        EXPECT_EQ(r.bytes[size_t(1826 + 20 * i)], image.Byte(17, i));
        EXPECT_EQ(r.bytes[size_t(1827 + 20 * i)], image.Byte(19, i));
        EXPECT_EQ(r.bytes[size_t(1828 + 20 * i)], image.Byte(20, i));
        EXPECT_EQ(Bytes(r.At(1829 + 20 * i), r.At(1845 + 20 * i)), Bytes(16, ' '));
    }
    // Every configuration table goes back into an empty image unchanged, but the
    // passwords, which are never read.
    TableImage back;
    // Every listed configuration table must round-trip; table 2 is the one exception.
    for (uint8_t t : kConfigurationTables) {
        // CopyTableToImage returns false for table 2 and copies nothing, so there is nothing to
        // compare.
        if (t == 2) {
            EXPECT_FALSE(CopyTableToImage(r, t, back));
            continue;
        }
        ASSERT_TRUE(CopyTableToImage(r, t, back)) << int(t);
        // The record's bytes 4 to 19 of each flow entry were blanked on loading, so table 13 comes
        // back as 256 blanks instead of the image bytes.
        const Bytes want = t == 13 ? Bytes(256, ' ') : Bytes(image.Data(t), image.Data(t) + Table(t).Bytes());
        EXPECT_EQ(Bytes(back.Data(t), back.Data(t) + Table(t).Bytes()), want) << "table " << int(t);
    }
}

TEST(ConfigRecord, PasswordScrambling) {
    // Each pair fits stored = (4 - plain) modulo 256. For example, 4 - 0x20 = -28, which is 0xE4.
    // So the mapping is its own inverse, and 0x00 and 0x04 swap.
    const std::pair<uint8_t, uint8_t> cases[] = {{0x20, 0xE4}, {0x00, 0x04}, {0x04, 0x00}, {0xFF, 0x05},
                                                 {0x05, 0xFF}, {'A', 0xC3},  {0x84, 0x80}};
    // Both directions are checked on every pair, so a change to only one function fails.
    for (auto [plain, stored] : cases) {
        EXPECT_EQ(ScramblePasswordByte(plain), stored) << int(plain);
        EXPECT_EQ(UnscramblePasswordByte(stored), plain) << int(stored);
    }
}

TEST(ConfigRecord, ProposedName) {
    ConfigurationRecord r;
    NewConfiguration(r);
    // The name takes the first five packed values as two digits each (24 03 05 14 07) and leaves
    // out the sixth, 41.
    const uint8_t when[6] = {24, 3, 5, 14, 7, 41};
    EXPECT_EQ(ProposedConfigurationName(r, FromPacked(when)), "zul_17-Контроллер ЗУЛ_17-2403051407.cnf");
    // Blanks around the name go, a separator inside it cannot make a folder.
    std::memcpy(r.At(1409), "  A/B               ", 20);
    // The blanks before and after the 20-byte name are trimmed, and the slash becomes an
    // underscore, giving A_B.
    EXPECT_EQ(ProposedConfigurationName(r, FromPacked(when)), "zul_17-A_B-2403051407.cnf");
}

// Describes one refused file: its size, the bytes written at offsets 2 and 4, and the message kind
// and lines expected. A size of SIZE_MAX means no file is written at all.
struct FileCase {
    const char* what;
    size_t size;
    int byte2, byte4;
    int kind;
    const char* line1;
    const char* line2;
};

// Checks that each refusal shows one message and leaves the record as it was.
TEST(ConfigFile, RefusalsLeaveTheRecordAlone) {
    const std::string dir = TempFolder();
    // A valid file is 4335 bytes with 73 at offset 2 and 17 at offset 4, as in the defaults; each
    // case breaks one of these.
    const FileCase cases[] = {
        {"one byte more", 4336, 73, 17, kMsgPlain, "Файл f.cnf не является файлом конфигурации",
         "контроллера ЗУЛ_QRT_510"},
        {"one byte less", 4334, 73, 17, kMsgPlain, "Файл f.cnf не является файлом конфигурации",
         "контроллера ЗУЛ_QRT_510"},
        {"empty", 0, 0, 0, kMsgPlain, "Файл f.cnf не является файлом конфигурации", "контроллера ЗУЛ_QRT_510"},
        {"other type", 4335, 72, 17, kMsgPlain, "Файл f.cnf не является файлом конфигурации", "контроллера ЗУЛ"},
        {"version 14", 4335, 73, 14, kMsgPlain, "Файл параметров конфигурации f.cnf подготовлен",
         "для контроллера ЗУЛ с версией ПО 14"},
        {"missing", SIZE_MAX, 0, 0, kMsgError, "Ошибка открытия файла", ": файл не найден"},  // after the path
    };
    for (const FileCase& c : cases) {
        const std::string path = dir + "/f.cnf";
        ::unlink(path.c_str());
        // The file from the previous case was unlinked above, so the missing-file case really
        // finds nothing.
        if (c.size != SIZE_MAX) {
            Bytes b(c.size, 0);
            // The empty file gets no bytes set. The sizes one byte off keep 73 and 17, so only
            // their size is wrong.
            if (c.size > 4) b[2] = uint8_t(c.byte2), b[4] = uint8_t(c.byte4);
            PutFile(path, b);
        }
        // Both records start from the same 0x5A fill, so equality afterwards shows the refusal
        // wrote nothing into r.
        ConfigurationRecord r, untouched;
        r.bytes.fill(0x5A);
        untouched.bytes.fill(0x5A);
        FakeUi ui;
        // The queued path is what the fake file dialog returns.
        ui.files = {path};
        EXPECT_FALSE(LoadConfigurationFile(r, ui, dir + "/")) << c.what;
        ASSERT_EQ(ui.shown.size(), 1u) << c.what;
        EXPECT_EQ(ui.shown[0].kind, c.kind) << c.what;
        EXPECT_EQ(ui.shown[0].line1, c.line1) << c.what;
        // A second line beginning with a colon is appended to the full path, because the
        // open-error message names the file it could not open.
        EXPECT_EQ(ui.shown[0].line2, c.line2[0] == ':' ? path + c.line2 : std::string(c.line2)) << c.what;
        EXPECT_EQ(r.bytes, untouched.bytes) << c.what;
        // Each case has a fresh FakeUi, so exactly one dialog, with the load title, must have been
        // opened.
        ASSERT_EQ(ui.dialogs.size(), 1u);
        EXPECT_EQ(ui.dialogs[0].title, "Выбор файла с параметрами конфигурации");
    }
    // A cancelled dialog reads nothing and says nothing.
    ConfigurationRecord r;
    // No file is queued here, so the dialog is taken as cancelled.
    FakeUi ui;
    EXPECT_FALSE(LoadConfigurationFile(r, ui, dir));
    EXPECT_TRUE(ui.shown.empty());
}

// Saves a record under the proposed name, inspects the bytes on disk, and loads them back.
TEST(ConfigFile, SavedAndLoadedBack) {
    const std::string dir = TempFolder();
    ConfigurationRecord r;
    NewConfiguration(r);
    // Flow entry 2 gets a 16-byte plain password, so its scrambled form on disk can be compared
    // with it.
    std::memcpy(r.FlowEntry(2) + kCfgPasswordOffset, "secret-password!", 16);
    // The seconds differ from the ProposedName test, but seconds are not part of the name, so the
    // proposed name is the same.
    const uint8_t when[6] = {24, 3, 5, 14, 7, 0};
    const std::string proposed = dir + "/zul_17-Контроллер ЗУЛ_17-2403051407.cnf";
    FakeUi ui;
    ui.files = {proposed};
    // The dialog returns the proposed path itself; writing to it asks no question, and one
    // confirmation message follows.
    ASSERT_TRUE(SaveConfigurationFile(r, ui, dir, FromPacked(when)));
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].title, "Выбор файла для записи параметров конфигурации");
    EXPECT_EQ(ui.dialogs[0].proposed, proposed);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].line1, "Параметры конфигурации");
    EXPECT_EQ(ui.shown[0].line2, "сохранены в файле zul_17-Контроллер ЗУЛ_17-2403051407.cnf");

    // On disk: 4335 bytes, the passwords scrambled, the rest as in memory.
    const Bytes disk = FileBytes(proposed);
    // The size is 4335 bytes, exactly what the loader accepts.
    ASSERT_EQ(disk.size(), 4335u);
    // Entry 2's first password byte, 's', is stored as 4 - 's'. The blanks of entry 5 are stored
    // as 0xE4.
    EXPECT_EQ(disk[1825 + 20 * 2 + 4], uint8_t(4 - 's'));
    EXPECT_EQ(disk[1825 + 20 * 5 + 4], 0xE4);  // a blank
    // Bytes outside the passwords are written as they are in memory.
    EXPECT_EQ(disk[1409], r.bytes[1409]);
    // Only the file is scrambled: the record in memory keeps its plain password. The - 1 drops the
    // literal's terminating zero.
    EXPECT_EQ(Bytes(r.At(1829 + 40), r.At(1845 + 40)), Bytes(std::begin("secret-password!"), std::end("secret-password!") - 1));

    ConfigurationRecord back;
    FakeUi ui2;
    ui2.files = {proposed};
    // Loading unscrambles the passwords, so the record read back equals r byte for byte, and a
    // successful load shows no message.
    ASSERT_TRUE(LoadConfigurationFile(back, ui2, dir));
    EXPECT_TRUE(ui2.shown.empty());
    EXPECT_EQ(back, r);
}

// Describes one pass through the save dialog: the paths it returns in turn, whether site.cnf and
// the proposed file already exist, the answers to replace questions, the file that must end up
// written, and how many replace questions must be asked.
struct SaveCase {
    const char* what;
    std::vector<std::string> choices;  // relative to the folder; "" cancels
    bool otherExists;
    std::deque<bool> answers;
    const char* written;               // nullptr: nothing written
    int questions;
};

TEST(ConfigFile, SaveDialogRules) {
    const uint8_t when[6] = {24, 3, 5, 14, 7, 0};
    const char* proposed = "zul_17-Контроллер ЗУЛ_17-2403051407.cnf";
    // Overwriting the proposed name asks nothing. Any other existing name asks once, and No
    // returns to the dialog for another choice. A name without an extension gets .cnf, and a name
    // with its own extension keeps it.
    const SaveCase cases[] = {
        {"the proposed name", {proposed}, false, {}, proposed, 0},
        {"the proposed name, existing", {proposed}, true, {}, proposed, 0},
        {"cancelled", {""}, false, {}, nullptr, 0},
        {"another name gets the extension", {"site"}, false, {}, "site.cnf", 0},
        {"an existing file replaced on yes", {"site"}, true, {true}, "site.cnf", 1},
        {"no returns to the dialog", {"site.cnf", "other.cnf"}, true, {false}, "other.cnf", 1},
        {"no, then cancelled", {"site.cnf", ""}, true, {false}, nullptr, 1},
        {"a name with its own extension", {"site.bak"}, false, {}, "site.bak", 0},
    };
    for (const SaveCase& c : cases) {
        // Each case gets a fresh folder, so a file left by an earlier case never counts as
        // existing.
        const std::string dir = TempFolder();
        ConfigurationRecord r;
        NewConfiguration(r);
        // Ten bytes can never be a valid 4335-byte file, so an overwrite shows up in the size and
        // a kept file in its content.
        const Bytes old(10, 'x');
        if (c.otherExists) {
            PutFile(dir + "/site.cnf", old);
            PutFile(dir + "/" + proposed, old);
        }
        FakeUi ui;
        // An empty choice stays empty, which the fake dialog takes as cancel; any other choice
        // becomes a full path in this folder.
        for (const std::string& f : c.choices) ui.files.push_back(f.empty() ? f : dir + "/" + f);
        ui.answers = c.answers;
        EXPECT_EQ(SaveConfigurationFile(r, ui, dir, FromPacked(when)), c.written != nullptr) << c.what;
        int questions = 0;
        // Only question messages are counted. Each must name site.cnf, the one existing file that
        // is not the proposed name.
        for (const ShownMessage& m : ui.shown)
            if (m.kind == kMsgQuestion) {
                ++questions;
                EXPECT_EQ(m.line1, "Файл site.cnf уже есть.") << c.what;
                EXPECT_EQ(m.line2, "Вы хотите заменить существующий файл?");
            }
        EXPECT_EQ(questions, c.questions) << c.what;
        // A written file must be a complete 4335-byte record.
        if (c.written) EXPECT_EQ(FileBytes(dir + "/" + c.written).size(), 4335u) << c.what;
        // When site.cnf existed but the final choice was a different name or a cancel, its old ten
        // bytes must still be there.
        if (c.otherExists && (!c.written || std::string(c.written) != "site.cnf"))
            EXPECT_EQ(FileBytes(dir + "/site.cnf"), old) << c.what;
    }
}

// Checks that a write into a folder that does not exist reports the error.
TEST(ConfigFile, UnwritableFolderIsReported) {
    ConfigurationRecord r;
    NewConfiguration(r);
    FakeUi ui;
    // The folder does not exist, so opening fails, and one error message shows the path followed
    // by the reason.
    EXPECT_FALSE(WriteConfigurationFile("/nonexistent-folder/x.cnf", r, ui, true));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, kMsgError);
    EXPECT_EQ(ui.shown[0].line1, "Ошибка открытия файла");
    EXPECT_EQ(ui.shown[0].line2, "/nonexistent-folder/x.cnf: папка не существует");
}

// A record that passes: the defaults and one commissioning engineer.
ConfigurationRecord ValidRecord() {
    ConfigurationRecord r;
    NewConfiguration(r);
    // Table 4 entries are 22 bytes long: the name is at bytes 0 to 3, the level at byte 4 and the
    // code at bytes 18 to 21. Level 1 in slot 0 gives the record its one maker.
    uint8_t* e = r.TableAt(4);
    std::memcpy(e, "NAL ", 4);
    e[4] = 1;
    std::memcpy(e + 18, "1111", 4);
    return r;
}

// Writes the slot's name, level and code; the other bytes of the entry keep whatever they held.
// For example, slot 6 starts 132 bytes into table 4.
void AddUser(ConfigurationRecord& r, int slot, const char* name, uint8_t level, const char* code) {
    uint8_t* e = r.TableAt(4) + 22 * slot;
    std::memcpy(e, name, 4);
    e[4] = level;
    std::memcpy(e + 18, code, 4);
}

// Describes one check: a change to the valid record, whether table 4 is to be written, and the two
// lines of the expected input error. A null line1 means the record must pass.
struct CheckCase {
    const char* what;
    std::function<void(ConfigurationRecord&)> change;
    bool withAccessTable;
    const char* line1;  // nullptr: passes
    const char* line2;
};

TEST(ConfigCheck, RulesInOrder) {
    // Bytes 7, 8 and 9 of table 6 switch the address checks for the chromatograph, moisture meter
    // and flow computers on or off. Byte 0 of table 9 gives the flow computer count: 16 passes and
    // 17 is refused. User numbers in messages count from 1, so slots 1 and 4 appear as 2 and 5.
    const CheckCase cases[] = {
        {"defaults and one maker", [](ConfigurationRecord&) {}, true, nullptr, ""},
        {"chromatograph present without address", [](ConfigurationRecord& r) { r.TableAt(14)[0] = 0; }, true,
         "Неверно задан адрес хроматографа", ""},
        {"chromatograph absent without address",
         [](ConfigurationRecord& r) { r.TableAt(14)[0] = 0, r.TableAt(6)[7] = 0; }, true, nullptr, ""},
        {"moisture meter present without address",
         [](ConfigurationRecord& r) { r.TableAt(6)[8] = 1, r.TableAt(15)[0] = 0; }, true,
         "Неверно задан адрес влагомера", ""},
        {"both missing: the chromatograph first",
         [](ConfigurationRecord& r) { r.TableAt(6)[8] = 1, r.TableAt(15)[0] = 0, r.TableAt(14)[0] = 0; }, true,
         "Неверно задан адрес хроматографа", ""},
        {"third of three flow computers without address",
         [](ConfigurationRecord& r) { r.TableAt(9)[0] = 3, r.FlowEntry(2)[0] = 0; }, true,
         "Неверно заданы адреса вычислителей РГ", ""},
        {"fourth, not connected, without address",
         [](ConfigurationRecord& r) { r.TableAt(9)[0] = 3, r.FlowEntry(3)[0] = 0; }, true, nullptr, ""},
        {"flow computers absent",
         [](ConfigurationRecord& r) { r.TableAt(9)[0] = 3, r.FlowEntry(2)[0] = 0, r.TableAt(6)[9] = 0; }, true,
         nullptr, ""},
        {"more flow computers than a table holds", [](ConfigurationRecord& r) { r.TableAt(9)[0] = 17; }, true,
         "Неверно заданы адреса вычислителей РГ", ""},
        {"sixteen flow computers",
         [](ConfigurationRecord& r) { r.TableAt(9)[0] = 16; }, true, nullptr, ""},
        // The user-entry rules, only when table 4 is to be written.
        {"no maker", [](ConfigurationRecord& r) { r.TableAt(4)[4] = 3; }, true,
         "В списке зарегистрированных пользователей", "не зарегистрирован производитель-наладчик"},
        {"no maker, table 4 not written", [](ConfigurationRecord& r) { r.TableAt(4)[4] = 3; }, false, nullptr, ""},
        {"a second maker", [](ConfigurationRecord& r) { AddUser(r, 6, "SEC ", 1, "2222"); }, true,
         "Может быть зарегистрирован", "только один производитель-наладчик"},
        {"a user without a code", [](ConfigurationRecord& r) { AddUser(r, 2, "OPR ", 4, "    "); }, true,
         "Номер пользователя в таблице: 3.", "Не задан код идентификации пользователя"},
        {"entries 2 and 5 with one name",
         [](ConfigurationRecord& r) { AddUser(r, 1, "ABCD", 3, "2222"), AddUser(r, 4, "ABCD", 4, "5555"); }, true,
         "Пользователи   2 и 5.", "Совпадение имен пользователей"},
        {"a free entry with the maker's code",
         [](ConfigurationRecord& r) { AddUser(r, 9, "GONE", 0, "1111"); }, true, nullptr, ""},
    };
    // Each case starts from a fresh valid record, so changes never accumulate between cases.
    for (const CheckCase& c : cases) {
        ConfigurationRecord r = ValidRecord();
        c.change(r);
        TableImage image;
        FakeUi ui;
        const bool ok = ValidateConfiguration(r, c.withAccessTable, image, ui);
        EXPECT_EQ(ok, c.line1 == nullptr) << c.what;
        if (c.line1) {
            // A refusal shows exactly one message, of kind kMsgInputError.
            ASSERT_EQ(ui.shown.size(), 1u) << c.what;
            EXPECT_EQ(ui.shown[0].kind, kMsgInputError);
            EXPECT_EQ(ui.shown[0].line1, c.line1) << c.what;
            EXPECT_EQ(ui.shown[0].line2, c.line2) << c.what;
        } else {
            EXPECT_TRUE(ui.shown.empty()) << c.what;
        }
    }
    // Refused for its makers, the record keeps its free entries as they were: the
    // correction that follows shows what the file holds.
    ConfigurationRecord r = ValidRecord();
    // A second maker refuses the record. Slot 9 is a free entry (level 0) that a passing check
    // would blank.
    AddUser(r, 6, "SEC ", 1, "2222");
    AddUser(r, 9, "GONE", 0, "3333");
    TableImage image;
    FakeUi ui;
    EXPECT_FALSE(ValidateConfiguration(r, true, image, ui));
    // After the refusal, slot 9 still holds its name.
    EXPECT_EQ(std::memcmp(r.TableAt(4) + 22 * 9, "GONE", 4), 0);
}

TEST(ConfigCheck, ImageFilledTableByTable) {
    // A pass leaves every configuration table of the record in the image.
    ConfigurationRecord r = ValidRecord();
    // Each flow entry's 16 password bytes get their own letter, so entry 3 holds 'd' and must show
    // up as table 13 field 3.
    for (int i = 0; i < 16; ++i) std::memset(r.FlowEntry(i) + 4, 'a' + i, 16);
    TableImage image;
    // A pass leaves each configuration table in the image exactly as CopyTableToImage would put it
    // there.
    ASSERT_TRUE(CheckConfiguration(r, true, image).refused == false);
    for (uint8_t t : kConfigurationTables) {
        if (t == 2) continue;
        TableImage want;
        CopyTableToImage(r, t, want);
        EXPECT_EQ(Bytes(image.Data(t), image.Data(t) + Table(t).Bytes()),
                  Bytes(want.Data(t), want.Data(t) + Table(t).Bytes())) << "table " << int(t);
    }
    // Record byte 1845 (entry 1, byte 0) is 2 by default and lands in table 18 at index 1. Byte
    // 1826 (entry 0, byte 1) is 2 and lands in table 17 at index 0.
    EXPECT_EQ(image.Byte(18, 1), 2);
    EXPECT_EQ(image.Byte(17, 0), 2);
    EXPECT_EQ(Bytes(image.Field(13, 3), image.Field(13, 3) + 16), Bytes(16, 'd'));

    // Refused at the moisture meter: tables up to 14 are in, 15 onwards are not.
    ConfigurationRecord bad = ValidRecord();
    // The moisture meter is switched on with a zero address, which the check refuses.
    bad.TableAt(6)[8] = 1;
    bad.TableAt(15)[0] = 0;
    TableImage partial;
    // Tables 3, 6 and 14, checked before the moisture meter, already show their values, such as 11
    // at table 3 byte 1. Tables 9 and 15 are still zero, although their defaults are nonzero.
    EXPECT_TRUE(CheckConfiguration(bad, true, partial).refused);
    EXPECT_EQ(partial.Byte(14, 0), 1);
    EXPECT_EQ(partial.Byte(6, 8), 1);
    EXPECT_EQ(partial.Byte(3, 1), 11);
    EXPECT_EQ(partial.Byte(9, 0), 0);
    EXPECT_EQ(partial.Byte(15, 1), 0);

    // Without the access table, table 4 is neither examined nor copied.
    ConfigurationRecord users = ValidRecord();
    // Level 0 in slot 0 leaves no maker, which would be refused if table 4 were checked.
    users.TableAt(4)[4] = 0;  // no maker at all
    TableImage noAccess;
    EXPECT_FALSE(CheckConfiguration(users, false, noAccess).refused);
    // Table 4 is 352 bytes (16 entries of 22), and it stays zero in the image.
    EXPECT_EQ(Bytes(noAccess.Data(4), noAccess.Data(4) + 352), Bytes(352, 0));
}

TEST(ConfigCheck, FreeEntriesBlankedAndReservedCleared) {
    ConfigurationRecord r = ValidRecord();
    // Slot 5 is a free entry with a leftover name, text, code and byte 5.
    uint8_t* free5 = r.TableAt(4) + 22 * 5;
    std::memcpy(free5, "OLD", 3);
    std::memcpy(free5 + 6, "leftover", 8);
    std::memcpy(free5 + 18, "9999", 4);
    free5[5] = 7;
    // Byte 5 of the used slot 0 is also set, to show that it gets cleared.
    r.TableAt(4)[5] = 3;
    TableImage image;
    ASSERT_FALSE(CheckConfiguration(r, true, image).refused);
    // A pass blanks the name and bytes 6 to 21 of each free entry.
    EXPECT_EQ(Bytes(free5, free5 + 4), Bytes(4, ' '));
    EXPECT_EQ(Bytes(free5 + 6, free5 + 22), Bytes(16, ' '));
    EXPECT_EQ(free5[5], 0);
    // Byte 5 is zeroed in every entry, including the used slot 0.
    EXPECT_EQ(r.TableAt(4)[5], 0);
    // The image receives table 4 after this correction, not as it was read.
    EXPECT_EQ(Bytes(image.Data(4), image.Data(4) + 352), Bytes(r.TableAt(4), r.TableAt(4) + 352));
}

}  // namespace
}  // namespace zul::test
