// The file a read writes with -o. It is looked at before the read, so that a folder
// the user may not write in costs no read; and when writing still fails after the
// read, the records are kept in the program folder instead, and the message says where.
//
//   if (!OutputCanBeMade(path, ui)) return kFail;               // nothing has been sent yet
//   ... the read ...
//   auto write = [&](const std::string& p) { return WriteArchiveFile(p, header, rows, size); };
//   if (!WriteOrKeep(path, write, WorkFolderPath(programFolder, kFolderDayData), ui)) return kFail;
#pragma once
#include <functional>
#include <string>

namespace zul {
class UserInterface;
}

namespace zul::cli {

// True when the folder of `path` exists and this user may make files in it; otherwise
// "Ошибка открытия файла" / "PATH: reason" (shell/SystemReason.h) is told and false comes back.
bool OutputCanBeMade(const std::string& path, UserInterface& ui);
// Writes through `write`. When that fails the same bytes go to `keepFolder` under the
// file's own name: the message names the file, the reason and where the records are.
// False whenever `path` was not written.
bool WriteOrKeep(const std::string& path, const std::function<bool(const std::string&)>& write,
                 const std::string& keepFolder, UserInterface& ui);

}  // namespace zul::cli
