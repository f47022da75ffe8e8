// The suite's helper that runs programs collects what they write also while the
// test process is taking signals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include "cli/Process.h"

namespace zul::test {
namespace {

// SIGALRM every 2 ms cuts the helper's waits short while the child first sleeps,
// then writes more than a pipe holds on each stream.
TEST(Process, KeepsReadingThroughSignalsUntilThePipesClose) {
    struct sigaction tick{}, before{};
    tick.sa_handler = [](int) {};
    sigemptyset(&tick.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &tick, &before), 0);
    const itimerval every2ms{{0, 2000}, {0, 2000}}, off{};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every2ms, nullptr), 0);
    const RunResult r = RunProgram(
        "/bin/sh", {"-c", "sleep 0.3; head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; echo end"}, 20000);
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &before, nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 300004u);
    EXPECT_EQ(r.out.find("end\n"), 300000u);
    EXPECT_EQ(r.err.size(), 200000u);
}

}  // namespace
}  // namespace zul::test
