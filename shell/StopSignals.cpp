#include "shell/StopSignals.h"

#include <signal.h>

#include <atomic>

namespace zul {

namespace {

// Lock-free, so the handler may touch them; worker threads read them.
std::atomic<int> gCount{0};
std::atomic<int> gLast{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);
struct sigaction gPrevious[kSignalCount];

void OnStopSignal(int sig) {
    gLast.store(sig);
    gCount.fetch_add(1);
}

}  // namespace

StopSignals::StopSignals() {
    gCount.store(0);
    gLast.store(0);
    struct sigaction stop{};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    // Reads and writes of pipes and terminals go on; waits (poll, sleeps) return early
    // and are taken up again by their loops.
    stop.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &stop, &gPrevious[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
}

int StopSignals::Count() { return gCount.load(); }

int StopSignals::Last() { return gLast.load(); }

}  // namespace zul
