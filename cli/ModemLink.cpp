/*
 * Dials the modem before a command-line run and hangs it up afterwards, using the shared
 * Connectmodem code on the engine's port. DialUi passes the terminal's interface through but turns
 * each new stop signal into a single Esc press. ProgressLine shows the dialling progress on
 * stderr.
 */
#include "cli/ModemLink.h"

#include <unistd.h>

#include <cstdio>

#include "link/Connectmodem.h"
#include "link/Qrtbox.h"
#include "shell/StopSignals.h"
#include "shell/UserInterface.h"

namespace zul::cli {

namespace {

// The terminal's interface while dialling, with a stop signal (Ctrl+C, SIGTERM,
// SIGHUP) standing for Esc; one that came before the dialling stops it at once.
class DialUi : public UserInterface {
public:
    explicit DialUi(UserInterface& ui) : ui_(ui) {}
    bool ShowMessageBox(int kind, const std::string& line1, const std::string& line2) override {
        answerFlag = ui_.ShowMessageBox(kind, line1, line2);
        return answerFlag;
    }
    void ProcessEvents() override { ui_.ProcessEvents(); }
    bool EndRequested() const override { return ui_.EndRequested(); }
    // taken_ starts at 0, so a signal counted before dialling reads as Esc on the first poll; each
    // later signal is reported once.
    bool TakeEscPress() override {
        const int count = StopSignals::Count();
        if (count == taken_) return false;
        taken_ = count;
        return true;
    }

private:
    UserInterface& ui_;
    int taken_ = 0;
};

// Dialling progress on stderr, when it is a terminal.
class ProgressLine : public StatusBar {
public:
    void SetPanelText(int, const std::string& text) override {
        std::string shown;
        // CR and LF are shown as \r and \n, so each panel text stays on one stderr line.
        for (char c : text) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
        std::fprintf(stderr, "%s\n", shown.c_str());
        text_ = text;
    }
    std::string PanelText(int) const override { return text_; }

private:
    std::string text_;
};
}  // namespace

bool DialForCommand(Qrtbox& box, UserInterface& ui, const ModemCall& call) {
    ProgressLine progress;
    DialUi dialUi(ui);
    Connectmodem modem(*box.port, &dialUi, *box.clock);
    // Progress is shown only when stderr is a terminal.
    const int code = modem.DialModem(call.phone, call.init, ::isatty(STDERR_FILENO) ? &progress : nullptr,
                                     call.attempts, call.connectWaitSeconds);
    if (code == kModemConnected) return true;
    std::fprintf(stderr, "%s\n", ModemResultText(code));
    return false;
}

void HangUpAfterCommand(Qrtbox& box, UserInterface& ui) {
    // Hangs up only while the port is still open.
    if (box.PortOpen()) Connectmodem(*box.port, &ui, *box.clock).HangUp();
}

}  // namespace zul::cli
