/*
 * Turns a store's failure into a Russian line for the user, reads and writes the remembered store
 * location in an INI file, finds the moment of the last record held, and gathers one collection's
 * messages. StoreProblemLine sends the engine's text through CauseOf, which looks for a
 * schema-version message first and then searches the kCauses table by substring. CollectionNotices
 * stands between a collection and the real UserInterface. Boxes with answer buttons go straight
 * through to the user. Every other box is deduplicated and kept until Tell shows a single summary
 * box.
 */
#include "store/StoreBrowse.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "link/IniFile.h"
#include "shell/Suplfunc.h"
#include "store/PostgresStore.h"
#include "tables/Stringi.h"

namespace zul {

namespace {

// Shared by RememberedStoreLocation and RememberStoreLocation, so the value written is the one
// read back.
constexpr const char* kSection = "ARCHIVE_STORE";
constexpr const char* kKey = "location";

// What the engines (SQLite, libpq, ours) say, and what that means to the user;
// the first entry whose text occurs in the message decides.
struct Cause {
    const char* engine;
    const char* russian;
};
// Matched in array order against the lowercased message, so each engine text must be lowercase. A
// message holding both "database is locked" and "permission denied" gets the locked text.
constexpr Cause kCauses[] = {
    {"file is not a database", "файл не является хранилищем архивов или повреждён"},
    {"database disk image is malformed", "файл хранилища повреждён (возможно, обрезан)"},
    {"no such table", "файл не является хранилищем архивов"},
    {"unable to open database file", "файл не удаётся открыть (нет каталога или прав доступа к нему)"},
    {"disk i/o error", "ошибка чтения или записи диска"},
    {"database or disk is full", "на диске нет места"},
    {"database is locked", "хранилище занято другой программой"},
    {"readonly database", "хранилище доступно только для чтения"},
    {"is read-only for this user", "хранилище доступно только для чтения"},
    {"no password supplied", "сервер требует пароль (укажите его в файле паролей PostgreSQL)"},
    {"password authentication failed", "сервер отклонил имя пользователя или пароль"},
    {"does not exist", "на сервере нет такой базы данных или пользователя"},
    {"connection refused", "сервер базы данных не принимает соединения"},
    {"no such file or directory", "сервер базы данных не найден"},
    {"could not translate host name", "имя сервера базы данных не найдено"},
    {"timeout expired", "превышено время ожидания соединения с сервером"},
    {"permission denied", "нет прав доступа к таблицам хранилища"},
    {"server closed the connection", "сервер разорвал соединение"},
    {"no controller", "в хранилище нет такого контроллера"},
};

// Each char is cast through uint8_t because std::tolower accepts only non-negative values or EOF,
// and Cyrillic bytes are negative as char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
    return s;
}

// The schema message is parsed before the table because its two numbers appear in the answer. For
// "... has schema version 5; this program knows 3", sscanf starts at the match and reads 5 and 3.
// If only one number parses, the table decides instead. A message matching nothing comes back as
// generic text with the original `why` in parentheses.
std::string CauseOf(const std::string& why) {
    int held = 0, known = 0;
    const size_t schema = why.find(" has schema version ");
    if (schema != std::string::npos &&
        std::sscanf(why.c_str() + schema, " has schema version %d; this program knows %d", &held, &known) == 2)
        return Sprintf("хранилище создано более новой версией программы (схема %d, эта программа знает схему %d)",
                       held, known);
    const std::string text = Lower(why);
    for (const Cause& c : kCauses)
        if (text.find(c.engine) != std::string::npos) return c.russian;
    return "ошибка хранилища (" + why + ")";
}

}  // namespace

// The "База данных" or "Файл" prefix follows IsPostgresLocation. `why` goes through StoreMessage
// before CauseOf matches it, and the finished line goes through StoreMessage once more.
std::string StoreProblemLine(const std::string& location, const std::string& why) {
    const bool database = IsPostgresLocation(location);
    return StoreMessage((database ? "База данных " : "Файл ") + StoreLocationWithoutPassword(location) + ": " +
                            CauseOf(StoreMessage(why, location)),
                        location);
}

// An empty value, whether the key is missing or written blank, counts as nothing remembered.
std::string RememberedStoreLocation(const std::string& zulIni, const std::string& fallback) {
    const std::string location = IniFile(zulIni).ReadString(kSection, kKey, "");
    return location.empty() ? fallback : location;
}

// Returns false without writing when the INI file is not readable; otherwise the result is Save's.
// The password is stripped before the write.
bool RememberStoreLocation(const std::string& zulIni, const std::string& location) {
    IniFile ini(zulIni);
    if (!ini.Readable()) return false;
    ini.WriteString(kSection, kKey, StoreLocationWithoutPassword(location));
    return ini.Save();
}

// Summary gives the held count and the last key. Records is then asked for the one-key range
// [Last, Last], and its final entry supplies the moment. `moment` is left untouched on every false
// path.
bool LastHeldMoment(ArchiveStore& store, const std::string& mac, ArchiveKind kind, int64_t& moment) {
    KindSummary s;
    std::vector<StoreRecord> last;
    if (!store.Summary(mac, kind, s) || s.held == 0 || !store.Records(mac, kind, s.Last(), s.Last(), last) ||
        last.empty())
        return false;
    moment = last.back().moment;
    return true;
}

CollectionNotices::CollectionNotices(UserInterface& ui, std::string location)
    : ui_(ui), location_(std::move(location)) {}

// A layout with answer buttons marks a question: it is forwarded, and its answer is kept in
// answerFlag and returned. Every other message is answered false.
bool CollectionNotices::ShowMessageBox(int kind, const std::string& line1, const std::string& line2) {
    if (LayoutMessageBox(kind, line1, line2).answerButtons) return answerFlag = ui_.ShowMessageBox(kind, line1, line2);
    answerFlag = false;
    std::string first = line1, second = line2;
    // Only a trailing " (name)" on line1 is rewritten to " (caption)", and each kind is tried in
    // turn. The size test keeps a line1 that is exactly " (name)" unchanged.
    for (int k = 0; k < kArchiveKindCount; ++k) {
        const std::string name = std::string(" (") + KindInfo(ArchiveKind(k)).name + ")";
        if (first.size() > name.size() && first.compare(first.size() - name.size(), name.size(), name) == 0)
            first.replace(first.size() - name.size(), name.size(),
                          std::string(" (") + KindInfo(ArchiveKind(k)).caption + ")");
    }
    const std::pair<std::string, std::string> message{first, second};
    // Duplicates are judged on the rewritten pair, so only the first occurrence is kept.
    if (std::find(lines_.begin(), lines_.end(), message) != lines_.end()) return false;
    lines_.push_back(message);
    notices_.push_back(OneLine(second.empty() ? first : first + " " + second));
    return false;
}

// Shows nothing when no message came. The list is not cleared, so a second call shows the same box
// again.
void CollectionNotices::Tell() {
    if (lines_.size() == 1) ui_.ShowMessageBox(kMsgPlain, lines_[0].first, lines_[0].second);
    else if (lines_.size() > 1)
        ui_.ShowMessageBox(kMsgPlain, Sprintf("При сборе архивов получено сообщений: %d", int(lines_.size())),
                           "(они перечислены в окне хранилища)");
}

}  // namespace zul
