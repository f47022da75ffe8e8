// Runs a program with arguments, collecting its exit status, stdout and stderr;
// and the ways the command-line tests look at what it wrote.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zul::test {

// The lines of a program's output, without their line ends.
inline std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The tab-separated cells of one line of output.
inline std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        cells.push_back(line.substr(from, tab - from));
    cells.push_back(line.substr(from));
    return cells;
}

// The bytes of a file ("" when it cannot be read).
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not end in time
    std::string out, err;
};

// A program started with posix_spawn: the test process runs threads (simulators,
// servers), and a forked child of a threaded process may only call what is safe after
// fork, which building the argument vector is not (under AddressSanitizer, whose
// runtime here has no fork interceptor, such a child could hang before execv).
// Everything is made before the spawn; the child gets stdout and stderr on the pipes,
// the rest of its descriptors as the test has them (the pipes close on exec).
class Process {
public:
    // `unprivileged`: run as nobody (65534) when the test runs as root, so that file
    // permissions hold for the program as they do for a user (through setpriv).
    Process(const std::string& program, const std::vector<std::string>& args, bool unprivileged = false) {
        int o[2], e[2];
        if (::pipe2(o, O_CLOEXEC) != 0) return;
        if (::pipe2(e, O_CLOEXEC) != 0) {
            ::close(o[0]);
            ::close(o[1]);
            return;
        }
        // As nobody: setpriv drops the user, the group and the supplementary groups.
        std::vector<std::string> all;
        if (unprivileged && ::geteuid() == 0) all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        all.push_back(program);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, o[1], 1);
        posix_spawn_file_actions_adddup2(&actions, e[1], 2);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
        ::close(o[1]);
        ::close(e[1]);
        out_ = o[0];
        err_ = e[0];
    }
    ~Process() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    // Reads stdout until a whole line is there; empty when none came in time.
    std::string ReadLine(int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto nl = result.out.find('\n', lineStart_);
            if (nl != std::string::npos) {
                std::string line = result.out.substr(lineStart_, nl - lineStart_);
                lineStart_ = nl + 1;
                return line;
            }
            if (!Pump(until)) return {};
        }
    }
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // Waits for the end, collecting the rest of both streams until they close.
    // A program that could not be started ends with 127, as in a shell.
    RunResult& Wait(int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while ((out_ >= 0 || err_ >= 0) && Pump(until)) {
        }
        if (pid_ <= 0) {
            result.status = 127;
            return result;
        }
        int st = 0;
        for (;;) {
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() > until) break;
            ::usleep(2000);
        }
        return result;
    }
    RunResult result;

private:
    using Moment = std::chrono::steady_clock::time_point;
    // Takes what came on either stream, waiting for it up to `until`; false when
    // nothing came by then or both streams have closed. A signal that cuts the wait
    // short is no reason to stop reading: a child that writes more than a pipe holds
    // would block until the deadline.
    bool Pump(Moment until) {
        for (;;) {
            if (out_ < 0 && err_ < 0) return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            const int n = ::poll(p, 2, int(std::min<long long>(left, 60000)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) continue;  // the deadline is checked above
            char buf[4096];
            for (int i = 0; i < 2; ++i) {
                if (!p[i].revents) continue;
                int& fd = i == 0 ? out_ : err_;
                ssize_t got;
                do got = ::read(fd, buf, sizeof buf);
                while (got < 0 && errno == EINTR);
                if (got > 0) {
                    (i == 0 ? result.out : result.err).append(buf, size_t(got));
                } else {
                    ::close(fd);
                    fd = -1;
                }
            }
            return true;
        }
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
    size_t lineStart_ = 0;
};

// The time-out only guards against a hang: a run under the sanitizers on a loaded
// machine can take ten times its usual second or two.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 60000,
                            bool unprivileged = false) {
    Process p(program, args, unprivileged);
    return p.Wait(timeoutMs);
}

}  // namespace zul::test
