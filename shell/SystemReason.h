// Why the system refused an operation on a file, a device or a connection, in the
// program's own words: every message that gives a system error's cause takes it
// from here, so that no English text of the C library gets into a Russian message.
#pragma once
#include <string>

namespace zul {

// The cause of errno `err`. `writing`: the file was being made or written, which
// tells "нет прав на запись" and "папка не существует" from the reading's
// "нет прав на чтение" and "файл не найден".
std::string SystemReason(int err, bool writing = false);
// "PATH: cause", the second line of a file's message.
std::string FileReasonLine(const std::string& path, int err, bool writing = false);
// The line for a file that could not be read: the file is opened and read again to
// learn why ("файл не найден", "нет прав на чтение", "на этом месте папка", ...).
std::string ReadFailureLine(const std::string& path);
// The line for a file that could not be made or written: its folder and the file
// itself are looked at to learn why; `err` (errno of the failed write) where they
// tell nothing.
std::string WriteFailureLine(const std::string& path, int err);

}  // namespace zul
