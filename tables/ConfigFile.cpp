/*
 * Reads, checks and writes configuration files, each holding one raw configuration record with its
 * passwords scrambled. Reading checks size, type and version before copying the bytes and
 * unscrambling. Writing scrambles a copy and writes it atomically. The load and save functions
 * wrap these with the open and save dialogs, and the save loop adds the extension and asks before
 * replacing a file.
 */
#include "tables/ConfigFile.h"

#include <cerrno>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "link/IniFile.h"
#include "shell/UserInterface.h"
#include "tables/Stringi.h"
#include "shell/SystemReason.h"

namespace zul {

namespace {

constexpr const char* kFilter = "*.cnf";

std::string Format(const char* fmt, const std::string& s) {
    char buf[512];
    // Output longer than the 512-byte buffer is cut short; fmt must take exactly one %s.
    std::snprintf(buf, sizeof buf, fmt, s.c_str());
    return buf;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

ConfigFileRefusal CheckConfigurationBytes(const std::string& fileName, const uint8_t* data, size_t size) {
    ConfigFileRefusal r;
    r.refused = true;
    r.line1 = Format("Файл %s не является файлом конфигурации", fileName);
    // The checks run in this order so that bytes 2 and 4 are read only once the whole record is
    // known to be there.
    if (size != size_t(kConfigRecordSize)) {
        r.line2 = "контроллера ЗУЛ_QRT_510";
    } else if (data[2] != kConfigType) {
        r.line2 = "контроллера ЗУЛ";
    } else if (data[4] != kConfigVersion) {
        r.line1 = Format("Файл параметров конфигурации %s подготовлен", fileName);
        // The message names the version number the file itself carries.
        r.line2 = "для контроллера ЗУЛ с версией ПО " + std::to_string(data[4]);
    } else {
        // Accepted: a default refusal with no text.
        return {};
    }
    return r;
}

bool ReadConfigurationFile(const std::string& path, ConfigurationRecord& record, UserInterface& ui) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ui.ShowMessageBox(kMsgError, "Ошибка открытия файла", ReadFailureLine(path));
        return false;
    }
    // One byte more than a record tells a longer file from a record.
    uint8_t data[kConfigRecordSize + 1];
    // An empty or short file gives a smaller n, which the size check refuses.
    const size_t n = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    const ConfigFileRefusal r = CheckConfigurationBytes(FileBaseName(path), data, n);
    if (r.refused) {
        ui.ShowMessageBox(kMsgPlain, r.line1, r.line2);
        return false;
    }
    std::memcpy(record.bytes.data(), data, kConfigRecordSize);
    // Files hold the passwords scrambled; the record in memory holds them plain.
    UnscramblePasswords(record);
    return true;
}

bool LoadConfigurationFile(ConfigurationRecord& record, UserInterface& ui, const std::string& folder) {
    std::string path;
    if (!ui.ChooseOpenFile("Выбор файла с параметрами конфигурации", folder, kFilter, path)) return false;
    return ReadConfigurationFile(path, record, ui);
}

std::string WithConfigurationExtension(const std::string& path) {
    const std::string name = FileBaseName(path);
    // Only the base name is checked for a dot, so a dotted folder does not count: "dir.v/cfg"
    // becomes "dir.v/cfg.cnf", while "cfg.bak" stays.
    return name.find('.') == std::string::npos ? path + ".cnf" : path;
}

bool WriteConfigurationFile(const std::string& path, const ConfigurationRecord& record, UserInterface& ui,
                            bool report) {
    ConfigurationRecord scrambled = record;
    // Scrambling a copy keeps the caller's record plain; clearing errno first keeps an earlier
    // error out of the failure line.
    errno = 0;
    ScramblePasswords(scrambled);
    const bool ok = WriteFileAtomically(
        path, std::string(reinterpret_cast<const char*>(scrambled.bytes.data()), scrambled.bytes.size()));
    if (report) {
        if (ok)
            ui.ShowMessageBox(kMsgPlain, "Параметры конфигурации", Format("сохранены в файле %s", FileBaseName(path)));
        else
            ui.ShowMessageBox(kMsgError, "Ошибка открытия файла", WriteFailureLine(path, errno));
    }
    return ok;
}

bool SaveConfigurationFile(const ConfigurationRecord& record, UserInterface& ui, const std::string& folder,
                           double now) {
    const std::string proposed = folder + "/" + ProposedConfigurationName(record, now);
    std::string path = proposed;
    for (;;) {
        if (!ui.ChooseSaveFile("Выбор файла для записи параметров конфигурации", kFilter, path)) return false;
        // The proposed name is taken as it is, with no extension step and no replace question.
        if (path == proposed) break;
        path = WithConfigurationExtension(path);
        if (path == proposed || !Exists(path)) break;
        // Declining the replace question loops back to the dialog, which starts from the path just
        // chosen; cancelling the dialog returns false without writing.
        if (ui.ShowMessageBox(kMsgQuestion, Format("Файл %s уже есть.", FileBaseName(path)),
                              "Вы хотите заменить существующий файл?"))
            break;
    }
    return WriteConfigurationFile(path, record, ui, true);
}

}  // namespace zul
