// The user-interface port of the command line: message boxes as their two lines
// joined by one blank on stderr (the first message after a failed exchange ends
// with the engine's reason, which the window shows beside it in its status bar),
// every question answered "Нет", progress on stderr
// when it is a terminal, the stop signals (Ctrl+C, SIGTERM, SIGHUP: StopSignals, held
// by the command's run) as the stop request of an archive read (what arrived is kept)
// and as the end of any other command after its current exchange; the exit statuses
// every command shares.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include "link/Qrtbox.h"
#include "shell/ConnectionStart.h"
#include "shell/StopSignals.h"
#include "shell/UserInterface.h"
#include "tables/Conffun.h"
#include "tables/Stringi.h"

namespace zul::cli {

constexpr int kExitOk = 0;
constexpr int kExitLink = 1;  // the controller could not be reached or refused
constexpr int kExitUsage = 2;

// A line of TAB-separated fields as every command prints it: in each field TABs,
// line ends and other control characters are blanks, so that no field (a
// controller's or a subscriber's name, a message) splits or forges a line.
inline std::string TabLine(std::initializer_list<std::string> fields) {
    std::string line;
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) line += '\t';
        line += BlankedControls(f);
        first = false;
    }
    return line;
}

// A message as the command line tells it, on one line: its two lines joined by one
// blank and, when it is the first since `box`'s last exchange failed, the engine's
// reason (unless the message already gives it: a refusal's text in line 2);
// `reasonTold` keeps the exchange whose reason was told.
inline std::string MessageText(const std::string& line1, const std::string& line2, Qrtbox* box,
                               uint64_t& reasonTold) {
    std::string text = line1;
    if (!line2.empty()) text += " " + line2;
    if (box && box->errorCode != 0 && reasonTold != box->ExchangeCount()) {
        reasonTold = box->ExchangeCount();
        const std::string& reason = box->ErrorText();
        const size_t cut = reason.find(".  ");
        if (text.find(cut == std::string::npos ? reason : reason.substr(cut + 3)) == std::string::npos)
            text += " " + reason;
    }
    return OneLine(text);
}

class TerminalUi : public UserInterface {
public:
    bool ShowMessageBox(int, const std::string& line1, const std::string& line2) override {
        EndProgressLine();
        const std::string text = MessageText(line1, line2, box, reasonTold_);
        std::fprintf(stderr, "%s\n", text.c_str());
        ++shown;
        answerFlag = false;
        return false;
    }
    bool StopRequested() const override { return StopSignals::Count() != stopsTaken_; }
    void ClearStopRequest() override { stopsTaken_ = StopSignals::Count(); }
    bool EndRequested() const override { return StopSignals::Count() != 0; }
    void EndArchiveRead() override { EndProgressLine(); }
    void SetProgress(int value, int max) override {
        if (max <= 0 || !isatty(2)) return;
        std::fprintf(stderr, "\r%d / %d", value, max);
        progressShown_ = true;
    }
    // True when a message has told why the engine's last exchange failed.
    bool ReasonTold() const { return box && reasonTold_ == box->ExchangeCount(); }
    int shown = 0;
    Qrtbox* box = nullptr;  // the engine whose failures the messages tell

private:
    void EndProgressLine() {
        if (progressShown_) std::fputc('\n', stderr);
        progressShown_ = false;
    }
    int stopsTaken_ = 0;  // stop signals a read has already stopped for
    bool progressShown_ = false;
    uint64_t reasonTold_ = UINT64_MAX;
};

// A command's bad usage: "zul COMMAND: what", then the command's help; kExitUsage.
inline int CommandUsage(const char* command, const char* help, const std::string& what) {
    std::fprintf(stderr, "zul %s: %s\n", command, what.c_str());
    std::fputs(help, stderr);
    return kExitUsage;
}

// What every command that talks to the controller does first, as the window's start
// does: table 0 identifies it (another type or version is refused), then the base
// tables are read (another chromatograph code is refused).
inline bool IdentifyFirst(TableIo& io, UserInterface& ui) {
    return IdentifyController(io, ui, nullptr) && ReadBaseTables(io, ui, nullptr);
}

// Prints the engine's error text unless a message has already said why; kExitLink.
inline int Failed(Qrtbox& box, TerminalUi& ui) {
    if (box.errorCode != 0 ? !ui.ReasonTold() : ui.shown == 0) std::fprintf(stderr, "%s\n", box.ErrorText().c_str());
    return kExitLink;
}

}  // namespace zul::cli
