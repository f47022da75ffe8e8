// The main window's "Хранилище архивов": the store last opened there (at first the
// one in the program folder), its collection from the connected controller through
// the window's progress and Esc, a period of it opened in the viewer of its kind,
// and the day and month reports built from it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "events/EventFetch.h"
#include "link/Comportfunctions.h"
#include "events/DiagnosticFile.h"
#include "events/Iniala.h"
#include "events/Iniaud.h"
#include "events/InterventionFile.h"
#include "link/Clock.h"
#include "measurements/ChromFetch.h"
#include "measurements/ChromView.h"
#include "measurements/MoistView.h"
#include "shell/ConnectionStart.h"
#include "shell/Folders.h"
#include "shell/Main.h"
#include "shell/MessageBox.h"
#include "store/Collector.h"
#include "store/StoreBrowse.h"
#include "store/StoreReport.h"
#include "store/StoreView.h"
#include "tables/Conffun.h"

namespace zul {

namespace {

// The link as the store's list of collections names it.
std::string LinkOriginOf(const Qrtbox& box) {
    // For Ethernet the origin is the socket's peer as "tcp host:port". When the socket is not
    // positive, getpeername fails, or the family is neither IPv4 nor IPv6, it reads "tcp ?:0".
    if (box.linkKind == kLinkEthernet) {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        char host[INET6_ADDRSTRLEN] = "?";
        int port = 0;
        if (box.sock > 0 && ::getpeername(box.sock, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
            if (a.ss_family == AF_INET) {
                const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
                ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
                port = ntohs(v4->sin_port);
            } else if (a.ss_family == AF_INET6) {
                const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
                ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
                port = ntohs(v6->sin6_port);
            }
        }
        return "tcp " + std::string(host) + ":" + std::to_string(port);
    }
    // A named device wins over the numbered port's path. Phone links are prefixed "phone ", every
    // other kind "serial ".
    const std::string device = box.portDevice.empty() ? PortDevicePath(box.portNumber) : box.portDevice;
    return (box.linkKind == kLinkPhone ? "phone " : "serial ") + device;
}

}  // namespace

// Assembles the callbacks the store form calls. Collection is offered only with an established
// link; opening, reports and remembering the location are always set.
void TFormMain::NStoreClick() {
    TFormStore::Actions actions;
    if (linkEstablished)
        actions.collect = [this](ArchiveStore& s, UserInterface& ui) {
            TableIo io(*qrtbox_, *image_, ui);
            Collector collector(io, ui, mainBar_, SystemClock::Instance(), programFolder_, s);
            collector.SetOrigin("-", LinkOriginOf(*qrtbox_));
            int added = 0;
            bool ok = true;
            bool interventions = false;
            // When Begin fails, the callback returns 0 at once, without Finish.
            if (!collector.Begin()) return added;
            // Kinds are collected in the order KindsOfController gives. `added` sums over all of
            // them, `ok` turns false at the first failed kind, and `interventions` notes new
            // kArchAud records.
            for (ArchiveKind kind : collector.KindsOfController()) {
                CollectedKind r;
                collector.Collect(kind, r);
                added += r.added;
                ok = ok && r.ok;
                interventions = interventions || (kind == kArchAud && r.added > 0);
                // Esc ends the loop with `ok` still true, so what was collected so far still gets
                // its configuration kept.
                if (r.end == ReadEnd::kStopped || !r.ok) break;  // Esc, or a failure already told
            }
            StoreConfig kept;
            bool stored = false;
            // The configuration is kept only when every collected kind succeeded. Its result
            // becomes the status passed to Finish with the engine's error text.
            if (ok) ok = collector.KeepConfiguration(false, interventions, kept, stored);
            collector.Finish(ok, added, qrtbox_->ErrorText());
            return added;
        };
    // kArchAla and kArchAud periods open their own forms with their own work folders. Every other
    // kind is mapped to its measurement kind and opened in the moisture or the chromatograph
    // viewer.
    actions.open = [this](StoredPeriod& p) {
        if (p.kind == kArchAla) {
            TFormAla form(DiagnosticViewFromRecords(kViewByPeriod, p.header, p.records.data(), 0, p.image),
                          QString::fromStdString(workFolder(kFolderAlaFiles)), this);
            form.exec();
        } else if (p.kind == kArchAud) {
            TFormAud form(InterventionViewFromRecords(kViewByPeriod, p.header, p.records.data(), 0, p.image),
                          QString::fromStdString(workFolder(kFolderAudFiles)), this);
            form.exec();
        } else if (IsMoistKind(ChromKindOfArchive(p.kind))) {
            TMoistView view(ChromKindOfArchive(p.kind), p.header, p.records, this);
            view.exec();
        } else {
            TChromView view(ChromKindOfArchive(p.kind), p.header, p.records, this);
            view.exec();
        }
    };
    // The day and month reports of `zul report --store`, asked for as the controller's are.
    actions.report = [this](ArchiveStore& s, const std::string& chosen, bool month) {
        // StoredReportController takes the controller by reference and may change it, so the
        // chosen one is copied first; when it fails, nothing is shown.
        std::string mac = chosen;
        if (!StoredReportController(s, mac, ui_)) return;
        // The reference captures hold because MakeReport calls both callbacks before it returns.
        MakeReport(month, [&](AvailableRange& days) { return StoredReportDays(s, mac, ui_, days); },
                   [&](const uint8_t* date, const std::string& object, ReportSheet& sheet) {
                       return StoredReportSheet(s, mac, date, month, object, ui_, sheet);
                   });
    };
    const std::string zulIni = settings_->ZulIni(), defaultStore = DefaultStorePath(programFolder_);
    // The default store is remembered as an empty string, and any other location is saved as it
    // is.
    actions.remember = [zulIni, defaultStore](const std::string& location) {
        RememberStoreLocation(zulIni, location == defaultStore ? std::string() : location);
    };
    // The form starts at the location remembered in the ini file, with the default path given as
    // well.
    TFormStore form(RememberedStoreLocation(zulIni, defaultStore), defaultStore, actions, settings_->archive, ui_,
                    this);
    form.exec();
}

}  // namespace zul
