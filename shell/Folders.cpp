/*
 * Chooses and prepares the program folder and the working folders under it, finds read-only data
 * files, and sets up a runtime folder before Qt starts. ChooseProgramFolder turns
 * ProgramFolderSources (usually built by ProgramFolderSourcesFromEnvironment) into an absolute
 * folder ending in '/'. SetProgramFolder keeps that folder in a function-local static, which
 * ProgramFolder, WorkFolderPath and FindDataFile then read. Filesystem errors are passed through
 * std::error_code, so a missing or unreadable path gives a fallback value instead of an exception.
 */
#include "shell/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace zul {

namespace {
// Indexed by the WorkFolder value, so this list must keep the enum's order and count.
const char* const kFolderNames[kWorkFolderCount] = {
    "CONFIG", "ALAFILES", "AUDFILES", "CALIBRARHIV", "MOMDATA", "HOURDATA", "DAYDATA", "REPORT", "INI",
};

// A function-local static is built on first use, so callers before or during static initialisation
// still get a valid string.
std::string& CurrentProgramFolder() {
    static std::string folder;
    return folder;
}

// "a" becomes "a/", "a/" is unchanged, and an empty string becomes "/".
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// On error the path comes back unchanged; otherwise "." and ".." are folded, for example
// "/opt/x/../y" becomes "/opt/y".
std::string Absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

// Needs both write and search permission, since files are created inside the folder; an empty name
// is never writable.
bool Writable(const std::string& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
}  // namespace

const char* const kScratchFiles[kScratchFileCount] = {
    "datafile.aud", "datafile.ala", "datafile.msd", "datafile.clb", "datafile.hdm", "datafile.vrf",
};

const char* WorkFolderName(WorkFolder folder) {
    // Out-of-range values give "", so WorkFolderPath then yields the program folder itself.
    return folder >= 0 && folder < kWorkFolderCount ? kFolderNames[folder] : "";
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by the folder existing afterwards, so a folder that already exists counts,
    // and create_directories' own error is ignored.
    return std::filesystem::is_directory(path, ec);
}

std::string ChooseProgramFolder(const ProgramFolderSources& s) {
    std::string folder;
    if (!s.homeOption.empty()) folder = s.homeOption;
    else if (!s.envHome.empty()) folder = s.envHome;
    else if (!s.installed && Writable(s.exeFolder)) folder = s.exeFolder;
    else {
        std::string data = s.xdgDataHome;
        // A relative XDG_DATA_HOME is ignored; with HOME empty too, the base is
        // "/tmp/.local/share".
        if (data.empty() || data[0] != '/') data = WithSlash(s.userHome.empty() ? "/tmp" : s.userHome) + ".local/share";
        folder = WithSlash(data) + "zul-qrt510";
    }
    // A relative choice is resolved against the current directory. A failure to create the folder
    // is not reported here.
    folder = WithSlash(Absolute(folder));
    MakeFolders(folder);
    return folder;
}

std::string ExecutableFolder() {
    std::error_code ec;
    // Reading /proc/self/exe is Linux-only; when it fails, the current directory stands in.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return WithSlash(Absolute("."));
    return WithSlash(exe.parent_path().string());
}

std::string InstalledDataFolder(const std::string& exeFolder) {
    std::error_code ec;
    // "/usr/bin/" gives parent_path "/usr/bin" with filename "bin", so the data folder looked for
    // is "/usr/share/zul-qrt510".
    const std::filesystem::path bin = std::filesystem::path(WithSlash(exeFolder)).parent_path();
    if (bin.filename() != "bin") return {};
    const std::filesystem::path data = bin.parent_path() / "share" / "zul-qrt510";
    return std::filesystem::is_directory(data, ec) ? WithSlash(data.string()) : std::string();
}

std::string FindDataFile(const std::string& name) {
    const std::string exe = ExecutableFolder();
    const std::string installed = InstalledDataFolder(exe);
    std::error_code ec;
    // Search order is the program folder, then the installed data, then the build's templates. An
    // unset program folder or a missing installed folder is skipped.
    for (const std::string& folder : {ProgramFolder(), installed, WithSlash(exe) + "../templates/"}) {
        if (folder.empty()) continue;
        const std::filesystem::path p = std::filesystem::path(WithSlash(folder)) / name;
        if (std::filesystem::is_regular_file(p, ec)) return p.lexically_normal().string();
    }
    return {};
}

ProgramFolderSources ProgramFolderSourcesFromEnvironment(const std::string& homeOption) {
    const std::string exe = ExecutableFolder();
    // "installed" is true only when <prefix>/share/zul-qrt510 exists.
    return {homeOption, Env("ZUL_HOME"), exe, Env("XDG_DATA_HOME"), Env("HOME"), !InstalledDataFolder(exe).empty()};
}

namespace {
// A folder Qt accepts as the runtime folder: ours, a folder, mode 0700.
bool OwnPrivateFolder(const std::string& path) {
    // Requires the folder to be owned by the effective user with permissions exactly 0700, not
    // merely at most 0700.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}
}  // namespace

std::string PrepareRuntimeFolder() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    // A value already set is returned as is, without checks.
    if (set && *set) return set;
    const std::string uid = std::to_string(::geteuid());
    std::string folder = "/run/user/" + uid;
    if (!OwnPrivateFolder(folder)) {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zul-runtime-" + uid;
        ::mkdir(folder.c_str(), 0700);
        if (!OwnPrivateFolder(folder)) return {};
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return folder;
}

const std::string& ProgramFolder() { return CurrentProgramFolder(); }

void SetProgramFolder(const std::string& folder) { CurrentProgramFolder() = WithSlash(folder); }

std::string WorkFolderPath(const std::string& programFolder, WorkFolder folder) {
    return WithSlash(programFolder) + WorkFolderName(folder);
}

std::string WorkFolderPath(WorkFolder folder) { return WorkFolderPath(ProgramFolder(), folder); }

int CreateWorkFolders(const std::string& programFolder) {
    int failed = 0;
    for (int i = 0; i < kWorkFolderCount; ++i)
        if (!MakeFolders(WorkFolderPath(programFolder, WorkFolder(i)))) ++failed;
    return failed;
}

int DeleteScratchFiles(const std::string& programFolder) {
    int deleted = 0;
    for (const char* name : kScratchFiles) {
        const std::string path = WithSlash(programFolder) + name;
        // A file that is absent makes unlink fail and is not counted.
        if (::unlink(path.c_str()) == 0) ++deleted;
    }
    return deleted;
}

}  // namespace zul
