// What the window's "Хранилище архивов" needs of the store beyond the list itself:
// the location it opens and remembers in zul.ini (never with a password), a failure
// told in the program's own words, the moment of the last record held (the period
// "Открыть" proposes), and the messages of one collection gathered so that they are
// told once, when it ends.
//
//   std::string location = RememberedStoreLocation(settings.ZulIni(), DefaultStorePath(folder));
//   bool readOnly = false;
//   std::string why;
//   auto store = OpenArchiveStoreToUse(location, why, readOnly);
//   if (!store) ui.ShowMessageBox(kMsgPlain, "Ошибка открытия хранилища архивов", StoreProblemLine(location, why));
//
//   CollectionNotices notices(ui, location);      // the collection talks to `notices`
//   ... Collector c(io, notices, ...) ...
//   notices.Tell();                               // one box, whatever came
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/UserInterface.h"
#include "store/ArchiveStore.h"

namespace zul {

// "Файл PATH: CAUSE" or "База данных URI: CAUSE" (URI without its password): the
// store's own text `why` (an open's or errorText()) told in Russian, by what it names
// (not a store's file, a damaged file, a newer schema, no right, no server, ...).
std::string StoreProblemLine(const std::string& location, const std::string& why);

// zul.ini, section ARCHIVE_STORE, key "location": the store the window opened last;
// `fallback` when none is remembered.
std::string RememberedStoreLocation(const std::string& zulIni, const std::string& fallback);
// Remembers `location` without its password; false when zul.ini cannot be written.
bool RememberStoreLocation(const std::string& zulIni, const std::string& location);

// The own moment of the last record held of `kind` (for the event archives the
// moment of the newest index); false with the store's error, or with none held.
bool LastHeldMoment(ArchiveStore& store, const std::string& mac, ArchiveKind kind, int64_t& moment);

// The user interface of one collection: questions go to `ui` at once; every other
// message is kept (once, however often it comes), a store's failure named in Russian
// and an archive kind by its caption, to be told when the collection is over.
class CollectionNotices : public UserInterface {
public:
    CollectionNotices(UserInterface& ui, std::string location);

    // The messages kept, each on one line ("LINE1 LINE2").
    const std::vector<std::string>& notices() const { return notices_; }
    // One message box: the one message as it came, or how many came (the window lists them).
    void Tell();

    bool ShowMessageBox(int kind, const std::string& line1, const std::string& line2) override;
    void ProcessEvents() override { ui_.ProcessEvents(); }
    bool StopRequested() const override { return ui_.StopRequested(); }
    void ClearStopRequest() override { ui_.ClearStopRequest(); }
    bool EndRequested() const override { return ui_.EndRequested(); }
    void BeginArchiveRead(int progressMax) override { ui_.BeginArchiveRead(progressMax); }
    void EndArchiveRead() override { ui_.EndArchiveRead(); }
    void StartMessageTimer() override { ui_.StartMessageTimer(); }
    bool TakeEscPress() override { return ui_.TakeEscPress(); }
    void SetProgress(int value, int max) override { ui_.SetProgress(value, max); }
    void HoldFullProgress(int max, int ms) override { ui_.HoldFullProgress(max, ms); }
    void SetBusyCursor(bool busy) override { ui_.SetBusyCursor(busy); }

private:
    UserInterface& ui_;
    std::string location_;
    std::vector<std::pair<std::string, std::string>> lines_;
    std::vector<std::string> notices_;
};

}  // namespace zul
