#include "cli/SubscriberCollect.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "cli/TerminalUi.h"
#include "link/Comportfunctions.h"
#include "link/Rd_wr_ini.h"
#include "link/SubscriberLists.h"
#include "shell/Folders.h"
#include "shell/SystemReason.h"
#include "shell/StopSignals.h"
#include "store/StoreBrowse.h"
#include "tables/Stringi.h"
#include "tables/TableImage.h"
#include "tables/Conffun.h"

namespace zul::cli {

namespace {

namespace fs = std::filesystem;

// A stop signal (Ctrl+C, SIGTERM, SIGHUP) stops every collection.
bool Interrupted() { return StopSignals::Count() != 0; }

// The user-interface port of one collection: the first message it is told, as a
// collection of one controller tells it (the engine's reason included), becomes
// the subscriber's failure message; a stop signal ends it after its current
// exchange, a read among them as on Esc.
class SubscriberUi : public UserInterface {
public:
    bool ShowMessageBox(int, const std::string& line1, const std::string& line2) override {
        const std::string text = MessageText(line1, line2, box, reasonTold_);
        if (message.empty()) message = text;
        answerFlag = false;
        return false;
    }
    bool StopRequested() const override { return Interrupted(); }
    bool EndRequested() const override { return Interrupted(); }
    std::string message;
    Qrtbox* box = nullptr;

private:
    uint64_t reasonTold_ = UINT64_MAX;
};

struct Outcome {
    bool done = false, ok = false;
    std::string message;
    std::string note;   // collected already under another subscriber of the run
    std::string lines;
    long long added = 0;
    bool configChanged = false;  // a new snapshot of its configuration was kept
};

// The link settings of a kind over the options.
void ApplyParams(const LinkParams& p, Options& o) {
    o.address = p.address;
    o.baud = long(p.speed);
    o.preambles = p.preambles;
    o.attempts = std::max<long>(1, p.attempts);
    o.replyTimeoutMs = long(p.replyWaitSeconds) * 1000;
    o.interByteMs = long(p.interByteTimeoutMs);
}

// Timings given on the command line win over the stored ones.
void ApplyGiven(const Options& given, Options& o) {
    if (given.replyTimeoutMs >= 0) o.replyTimeoutMs = given.replyTimeoutMs;
    if (given.interByteMs >= 0) o.interByteMs = given.interByteMs;
    if (given.sendPauseMs >= 0) o.sendPauseMs = given.sendPauseMs;
    if (given.connectWaitS >= 0) o.connectWaitS = given.connectWaitS;
}

// The controllers of one run by MAC: the first subscriber that answered with each.
// A second answer with the same MAC is the same controller reached twice when its
// serial number and name agree, otherwise a clash (a cloned or factory MAC): its
// records are not stored under the first one's.
class MacClaims {
public:
    bool Claim(const std::string& subscriber, const StoreController& c, uint32_t serial, std::string& why,
               bool& already) {
        std::lock_guard<std::mutex> lock(m_);
        auto [it, fresh] = seen_.try_emplace(c.mac, Seen{subscriber, c.name, serial});
        if (fresh) return true;
        const Seen& first = it->second;
        if (first.serial == serial && first.name == c.name) {
            already = true;
            why = "контроллер " + c.mac + " уже собран в этом сборе (абонент " + first.subscriber + ")";
            return true;
        }
        why = "MAC-адрес " + c.mac + " уже назвал другой контроллер в этом сборе (абонент " + first.subscriber +
              ": заводской номер " + std::to_string(first.serial) + ", \"" + first.name + "\"; этот: " +
              std::to_string(serial) + ", \"" + c.name + "\"): архивы не сохранены";
        return false;
    }

private:
    struct Seen {
        std::string subscriber, name;
        uint32_t serial;
    };
    std::mutex m_;
    std::map<std::string, Seen> seen_;
};

std::string LinkText(const Options& link) {
    if (!link.tcp.empty()) return "tcp " + link.tcp;
    if (!link.phone.empty()) return "phone " + link.phone;
    return "serial " + link.serial;
}

// Collects from one subscriber on its own engine and link.
void CollectOne(const Subscriber& s, ArchiveStore& store, CollectRequest request, MacClaims& claims,
                const std::string& scratchFolder, Outcome& out) {
    request.subscriber = s.name;
    request.link = LinkText(s.link);
    request.claim = [&](const StoreController& c, uint32_t serial, std::string& why, bool& already) {
        return claims.Claim(s.name, c, serial, why, already);
    };
    SubscriberUi ui;
    Qrtbox box(uint8_t(s.link.address));
    box.ui = &ui;
    ui.box = &box;
    std::string portWhy;
    if (!OpenLink(s.link, box, ui, &portWhy)) {
        out.message = !ui.message.empty() ? ui.message : portWhy;
        return;
    }
    TableImage image;
    TableIo io(box, image, ui);
    const CollectOutcome r = CollectController(io, ui, store, request, scratchFolder,
                                               [&](const std::string& l) { out.lines += l + "\n"; });
    out.ok = r.ok;
    out.added = r.added;
    out.configChanged = r.configChanged;
    out.note = r.note;
    if (!r.ok) out.message = !r.message.empty() ? r.message : !ui.message.empty() ? ui.message : OneLine(box.ErrorText());
    CloseLink(box, ui);
}

}  // namespace

std::vector<Subscriber> SubscribersOfKind(const LinkSettings& settings, const std::string& kind, const Options& given) {
    std::vector<Subscriber> list;
    if (kind == "ethernet") {
        const EthernetSettings& e = settings.ethernet;
        for (int i = 0; i < e.subscribers.count && i < kMaxSubscribers; ++i) {
            const EthernetSubscriber& entry = e.subscribers.entries[size_t(i)];
            Subscriber s;
            s.name = Cp1251ToUtf8(TextOf(entry.name));
            ApplyParams(e.params, s.link);
            s.link.tcp = IpPortText(entry);
            s.link.address = entry.address;
            s.link.sendPauseMs = e.sendPauseMs;
            s.link.connectWaitS = e.connectWait;
            ApplyGiven(given, s.link);
            list.push_back(std::move(s));
        }
    } else if (kind == "phone") {
        const TelephoneSettings& t = settings.phone;
        for (int i = 0; i < t.subscribers.count && i < kMaxSubscribers; ++i) {
            const TelephoneSubscriber& entry = t.subscribers.entries[size_t(i)];
            Subscriber s;
            s.name = Cp1251ToUtf8(TextOf(entry.name));
            ApplyParams(t.params, s.link);
            s.link.modem = given.modem.empty() ? PortDevicePath(t.params.port) : given.modem;
            s.link.phone = TextOf(entry.phone);
            s.link.modemInit = TextOf(t.modemCommand);
            s.link.address = entry.address;
            s.link.connectWaitS = t.connectWait;
            ApplyGiven(given, s.link);
            list.push_back(std::move(s));
        }
    } else if (kind == "direct") {
        // The direct line has no list: the one controller of its settings.
        Subscriber s;
        s.name = "Непосредственная связь";
        ApplyParams(settings.direct, s.link);
        s.link.serial = given.serial.empty() ? PortDevicePath(settings.direct.port) : given.serial;
        ApplyGiven(given, s.link);
        list.push_back(std::move(s));
    }
    return list;
}

int RunSubscriberCollect(const Options& given, const std::vector<std::string>& args) {
    CollectRequest request;
    std::string why;
    if (!ParseCollectArgs(args, request, why)) return CommandUsage("collect", kCollectHelp, why);
    if (request.subscribers.empty()) return CommandUsage("collect", kCollectHelp, "--subscribers expected");
    if (request.subscribers != "ethernet" && request.jobs != 1)
        return CommandUsage("collect", kCollectHelp, "--jobs: a direct line or a modem serves one controller at a time");

    const std::string folder = ProgramFolderOfRun();
    ProgramSettings settings(WorkFolderPath(folder, kFolderIni));
    settings.Load();
    const std::vector<Subscriber> list = SubscribersOfKind(settings.link, request.subscribers, given);
    if (list.empty()) {
        // A list never saved, or emptied: nothing to collect is a failure, not a success of none.
        const bool ethernet = request.subscribers == "ethernet";
        const std::string path =
            ethernet ? settings.EthernetSubscribersIni() : settings.TelephoneSubscribersIni();
        std::error_code missing;
        std::fprintf(stderr, "%s %s %s\n", ethernet ? "Список абонентов Ethernet" : "Список телефонных абонентов",
                     path.c_str(), fs::exists(path, missing) ? "не содержит абонентов" : "не найден");
        return kExitLink;
    }
    // The store is made (or its schema checked) once before the collections open their own connections.
    if (!OpenStore(request.location, StoreAccess::kWrite)) return kExitLink;

    // Each collection reads into a scratch folder of its own: neither another
    // collection nor the window's reads in the program folder are touched.
    std::error_code ec;
    std::string scratchRoot = (fs::temp_directory_path(ec) / "zul-collect-XXXXXX").string();
    if (ec || !::mkdtemp(scratchRoot.data())) {
        std::fprintf(stderr, "Ошибка открытия файла %s\n", WriteFailureLine(scratchRoot, errno).c_str());
        return kExitLink;
    }

    const auto started = std::chrono::steady_clock::now();
    StopSignals stops;
    std::vector<Outcome> outcomes(list.size());
    std::mutex m;
    std::condition_variable finished;
    std::atomic<size_t> next{0}, completed{0};
    const size_t workers = std::min<size_t>(list.size(), size_t(request.jobs));
    std::vector<std::thread> threads;
    std::vector<std::string> storeErrors(workers);
    MacClaims claims;
    for (size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            const std::string scratch = scratchRoot + "/" + std::to_string(w) + "/";
            fs::create_directory(scratch);
            std::string storeWhy;
            const std::string location =
                request.location.empty() ? DefaultStorePath(folder) : request.location;
            std::unique_ptr<ArchiveStore> store = OpenArchiveStore(location, storeWhy, StoreAccess::kWrite);
            for (size_t i; (i = next++) < list.size();) {
                Outcome o;
                if (Interrupted()) o.message = "Сбор архивов в хранилище прерван";
                else if (!store) o.message = "Ошибка открытия хранилища архивов " + StoreProblemLine(location, storeWhy);
                else CollectOne(list[i], *store, request, claims, scratch, o);
                std::lock_guard<std::mutex> lock(m);
                outcomes[i] = std::move(o);
                outcomes[i].done = true;
                ++completed;
                finished.notify_one();
            }
        });
    }

    // The blocks in the list's order, each as soon as it and those before it are done.
    size_t ok = 0;
    long long added = 0;
    std::string changedConfigs;  // the subscribers whose configuration changed
    const bool terminal = isatty(2);
    for (size_t i = 0; i < list.size(); ++i) {
        Outcome o;
        {
            std::unique_lock<std::mutex> lock(m);
            finished.wait(lock, [&] { return outcomes[i].done; });
            o = std::move(outcomes[i]);
        }
        ok += o.ok ? 1 : 0;
        added += o.added;
        if (o.configChanged) changedConfigs += (changedConfigs.empty() ? "" : ", ") + list[i].name;
        const std::string head = o.ok ? (o.note.empty() ? TabLine({"subscriber", list[i].name, "ok"})
                                                        : TabLine({"subscriber", list[i].name, "ok", o.note}))
                                      : TabLine({"subscriber", list[i].name, "failed", OneLine(o.message)});
        std::printf("%s\n%s", head.c_str(), o.lines.c_str());
        std::fflush(stdout);
        if (terminal) std::fprintf(stderr, "\r%zu / %zu", size_t(completed), list.size());
    }
    for (std::thread& t : threads) t.join();
    fs::remove_all(scratchRoot, ec);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (terminal && !list.empty()) std::fputc('\n', stderr);
    std::fprintf(stderr, "subscribers: %zu ok, %zu failed; records added: %lld; time: %.1f s\n", ok,
                 list.size() - ok, added, seconds);
    if (!changedConfigs.empty())
        std::fprintf(stderr, "configuration changed: %s\n", OneLine(changedConfigs).c_str());
    return ok == list.size() ? kExitOk : kExitLink;
}

}  // namespace zul::cli
