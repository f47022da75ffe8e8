// `zul collect` and `zul store list|check|export`: the archive store from the
// shell, through the same collector, file builder and completeness rules as the window.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/ArchiveStore.h"
#include "tables/ConfigRecord.h"
#include "tables/Dtfun.h"

namespace zul {
class TableIo;
class UserInterface;
}

namespace zul::cli {

class TerminalUi;

// What `zul collect` was asked.
struct CollectRequest {
    std::string location;            // --store ("" the default file)
    std::vector<ArchiveKind> kinds;  // --kinds (empty: every kind the controller has)
    bool sinceSet = false;
    PackedDateTime since{};
    std::string subscribers;         // --subscribers ethernet|direct|phone ("" without)
    long jobs = 1;                   // --jobs
    bool config = false;             // --config: the configuration read whatever the triggers say
    std::string subscriber = "-";    // as the store's list of collections names it
    std::string link = "-";          // "tcp HOST:PORT", "serial DEVICE", "phone NUMBER"
    // A fleet run's check that no other subscriber of the run answered with the same
    // MAC: false refuses the controller (`why` the message); `already` set when it is
    // the same controller reached twice (nothing more is collected, the line says why).
    std::function<bool(const StoreController&, uint32_t serial, std::string& why, bool& already)> claim;
};
// The arguments of collect; false with what is wrong in `why`.
bool ParseCollectArgs(const std::vector<std::string>& args, CollectRequest& out, std::string& why);

struct CollectOutcome {
    bool ok = false;       // identified and every kind collected
    bool stopped = false;  // Ctrl+C
    long long added = 0;   // records added
    bool configChanged = false;  // a snapshot of the configuration kept that differs from the one before
    std::string note;      // the same controller as an earlier subscriber of the run: why nothing was collected
    std::string message;   // a refusal of the run (a MAC that another controller answered with)
};
// Identifies the controller on `io`, reads its base tables and collects the kinds
// asked into `store`, the reads' scratch files in `scratchFolder`; each output
// line (without its line end) goes to `line` as soon as it is known.
CollectOutcome CollectController(TableIo& io, UserInterface& ui, ArchiveStore& store, const CollectRequest& request,
                                 const std::string& scratchFolder, const std::function<void(const std::string&)>& line);
// The store of --store (or the default file), for collecting or only for reading;
// null after telling why on stderr.
std::unique_ptr<ArchiveStore> OpenStore(const std::string& location, StoreAccess access);
// The program folder of this run (ends in '/').
std::string ProgramFolderOfRun();

extern const char* const kCollectHelp;
extern const char* const kStoreHelp;
// With `argumentsOnly` the arguments are checked (usage: 2) and nothing else is done (0).
// `link` names the link in the store's list of collections.
int RunCollectCommand(TableIo& io, TerminalUi& ui, const std::vector<std::string>& args, bool argumentsOnly = false,
                      const std::string& link = "-");
int RunStoreCommand(const std::vector<std::string>& args);
// The snapshot held at or before `at` (seconds; INT64_MAX the newest) of a controller's
// configuration; 0, or 1 with the message in `why`.
int StoredConfiguration(ArchiveStore& store, const std::string& mac, int64_t at, ConfigurationRecord& record,
                        std::string& why);

}  // namespace zul::cli
