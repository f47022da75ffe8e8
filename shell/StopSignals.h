// The stop signals: Ctrl+C (SIGINT), and SIGTERM and SIGHUP, which `timeout`, a
// service manager, a logout or a closed terminal send. Left to their default they end
// the program where it stands, and a serial port it holds stays in exclusive mode: the
// kernel keeps TIOCEXCL as long as the line's other end is open (a pseudo-terminal's
// master, a getty, a bridge), and nobody but root opens the port again. Caught here,
// they are only counted; the program looks at the count, ends what it does by its own
// way out and closes the port as it should.
#pragma once

namespace zul {

class StopSignals {
public:
    // Catches the three signals until destroyed, which puts the handling before back;
    // the count starts again from 0. One at a time.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Stop signals caught since the last one was made (it stays after it has gone).
    static int Count();
    // The number of the last one caught (0: none).
    static int Last();
};

}  // namespace zul
