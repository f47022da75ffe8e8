/*
 * Maps COM port numbers to device paths and back. It reads per-port overrides from zul.ini, parses
 * "COM<n>" names and checks whether a port's device is present. It also lists adapters under their
 * stable names, with maker and model read from sysfs. The folders used for that listing are shared
 * state guarded by a mutex.
 */
#include "link/PortMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "link/Comportfunctions.h"
#include "link/IniFile.h"

namespace zul {

namespace {
std::string RealPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}
}  // namespace

int ReadPortMap(const IniFile& zulIni) {
    int applied = 0;
    for (const std::string& key : zulIni.Keys(kPortMapSection)) {
        // A key must begin with "COM" in any letter case and have at least one character after it.
        if (key.size() < 4 || (key[0] != 'C' && key[0] != 'c') || (key[1] != 'O' && key[1] != 'o') ||
            (key[2] != 'M' && key[2] != 'm'))
            continue;
        int32_t n = 0;
        if (!IniFile::ParseInteger(key.substr(3), n) || n < 1 || n > kMaxPortNumber) continue;
        if (key[3] < '0' || key[3] > '9') continue;  // no sign: "COM+1" is no port name
        // An empty value is still applied and counted.
        SetPortDevicePath(n, zulIni.ReadString(kPortMapSection, key, ""));
        ++applied;
    }
    return applied;
}

int PortNumberOfName(const std::string& name) {
    static const char* const kPrefixes[] = {"COM", "com", "\xD0\xA1\xD0\x9E\xD0\x9C", "\xD1\x81\xD0\xBE\xD0\xBC"};
    // The first prefix that starts the name decides the result; later prefixes are not tried.
    for (const char* prefix : kPrefixes) {
        const std::string head(prefix);
        // The name must be longer than the prefix, so a bare prefix matches nothing and yields 0.
        if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) continue;
        const std::string digits = name.substr(head.size());
        // "COM1a" and "COM0007" give 0. Since at most 3 digits remain, stoi cannot overflow, and
        // "COM256" is caught by the range check.
        if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
        const int n = std::stoi(digits);
        return n >= 1 && n <= kMaxPortNumber ? n : 0;
    }
    return 0;
}

int PortNumberOfDevice(const std::string& device) {
    if (device.empty()) return 0;
    // The exact string match is tried first; resolving links touches the filesystem for each port.
    for (int n = 1; n <= kMaxPortNumber; ++n)
        if (PortDevicePath(n) == device) return n;
    const std::string real = RealPath(device);
    // A device that does not exist cannot be resolved and gives 0.
    if (real.empty()) return 0;
    for (int n = 1; n <= kMaxPortNumber; ++n) {
        const std::string path = PortDevicePath(n);
        if (!path.empty() && RealPath(path) == real) return n;
    }
    return 0;
}

std::string PortUnavailableText(int portNumber, const std::string& device, const char* com) {
    // With no device, port 3 gives com+"3". A device that maps to no number is named by its own
    // path.
    const int n = device.empty() ? portNumber : PortNumberOfDevice(device);
    const std::string name = n > 0 ? com + std::to_string(n) : device;
    return "Коммуникационный порт " + name + " недоступен";
}

bool PortExists(int portNumber) {
    if (portNumber < 1 || portNumber > kMaxPortNumber) return false;
    const std::string path = PortDevicePath(portNumber);
    if (path.empty()) return false;
    // O_NONBLOCK keeps open from waiting on modem lines, and O_NOCTTY stops the port becoming the
    // controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        // A path that opens but is not a terminal counts as absent.
        const bool terminal = ::isatty(fd) != 0;
        ::close(fd);
        return terminal;
    }
    // In use by another program (exclusive mode) or not ours to open: present.
    return errno == EBUSY || errno == EACCES || errno == EPERM;
}

namespace {

// The mutex guards both strings, because SetNamedPortFolders may run while ListNamedPorts reads
// them.
struct NamedPortFolders {
    std::mutex mu;
    std::string byId = "/dev/serial/by-id";
    std::string sys = "/sys";
};
NamedPortFolders& Folders() {
    static NamedPortFolders f;
    return f;
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The USB device above a terminal in sysfs: the first folder up from the terminal's
// device that names its maker or its product.
void ReadMakerAndModel(const std::string& sys, const std::string& ttyName, NamedPort& p) {
    std::string dir = RealPath(sys + "/class/tty/" + ttyName + "/device");
    const std::string top = RealPath(sys);
    // The walk stops on reaching the resolved sysfs root itself or on leaving it; maker and model
    // stay empty when no folder names them.
    while (!dir.empty() && !top.empty() && dir.size() > top.size() && dir.compare(0, top.size(), top) == 0) {
        p.maker = FirstLine(dir + "/manufacturer");
        p.model = FirstLine(dir + "/product");
        if (!p.maker.empty() || !p.model.empty()) return;
        // Drops the last path component, moving one folder up.
        dir.erase(dir.rfind('/'));
    }
}

}  // namespace

void SetNamedPortFolders(const std::string& byIdFolder, const std::string& sysFolder) {
    std::lock_guard<std::mutex> lock(Folders().mu);
    Folders().byId = byIdFolder.empty() ? "/dev/serial/by-id" : byIdFolder;
    Folders().sys = sysFolder.empty() ? "/sys" : sysFolder;
}

std::vector<NamedPort> ListNamedPorts() {
    // The strings are copied under the lock and the lock is released before the slow directory
    // scan.
    std::string byId, sys;
    {
        std::lock_guard<std::mutex> lock(Folders().mu);
        byId = Folders().byId;
        sys = Folders().sys;
    }
    std::vector<NamedPort> ports;
    DIR* d = ::opendir(byId.c_str());
    if (!d) return ports;  // no adapter plugged in: udev has made no folder
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        NamedPort p;
        p.path = byId + "/" + e->d_name;
        p.device = RealPath(p.path);
        if (p.device.empty()) continue;  // a name left behind by an adapter pulled out
        // The first number whose mapped path resolves to the same device wins. An unmapped number
        // resolves to empty, which never equals a non-empty device.
        for (int n = 1; n <= kMaxPortNumber && !p.portNumber; ++n)
            if (RealPath(PortDevicePath(n)) == p.device) p.portNumber = n;
        // /dev/ttyUSB0 gives the terminal name ttyUSB0.
        ReadMakerAndModel(sys, p.device.substr(p.device.rfind('/') + 1), p);
        ports.push_back(std::move(p));
    }
    ::closedir(d);
    // readdir returns entries in no set order, so the list is sorted by path.
    std::sort(ports.begin(), ports.end(), [](const NamedPort& a, const NamedPort& b) { return a.path < b.path; });
    return ports;
}

}  // namespace zul
