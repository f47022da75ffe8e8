/*
 * Checks before a read that the output folder accepts new files, and after the read writes the
 * file or, failing that, a copy in a keep folder.
 */
#include "cli/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "shell/SystemReason.h"
#include "shell/UserInterface.h"

namespace zul::cli {

namespace {
std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name lives in the current folder.
    return folder.empty() ? "." : folder;
}
}  // namespace

bool OutputCanBeMade(const std::string& path, UserInterface& ui) {
    // Creating a file needs write and search permission on the folder, checked for the effective
    // ids.
    if (::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    ui.ShowMessageBox(kMsgError, "Ошибка открытия файла", FileReasonLine(path, errno, true));
    return false;
}

bool WriteOrKeep(const std::string& path, const std::function<bool(const std::string&)>& write,
                 const std::string& keepFolder, UserInterface& ui) {
    errno = 0;
    if (write(path)) return true;
    // errno is saved before the second write can change it.
    const int err = errno;
    std::string line2 = FileReasonLine(path, err, true);
    const std::string kept = keepFolder + "/" + std::filesystem::path(path).filename().string();
    std::error_code ec;
    std::filesystem::create_directories(keepFolder, ec);
    // No second attempt when the keep path is the failing path itself; false is returned even when
    // the copy is kept.
    if (kept != path && write(kept)) line2 += "; записи сохранены в файле " + kept;
    ui.ShowMessageBox(kMsgError, "Ошибка открытия файла", line2);
    return false;
}

}  // namespace zul::cli
