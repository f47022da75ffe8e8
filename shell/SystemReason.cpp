/*
 * Turns errno codes into Russian causes and probes the filesystem to learn why a read or write
 * failed. SystemReason holds the table, and FileReasonLine puts the path in front of it.
 * ReadFailureLine and WriteFailureLine work out an errno themselves and pass it on with the
 * matching writing flag.
 */
#include "shell/SystemReason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zul {

// Only the permission and not-found wording depends on writing. A code with no case becomes
// "системная ошибка" followed by its number.
std::string SystemReason(int err, bool writing) {
    switch (err) {
    case EACCES: case EPERM: return writing ? "нет прав на запись" : "нет прав на чтение";
    case ENOENT: return writing ? "папка не существует" : "файл не найден";
    case ENOTDIR: return "путь проходит не через папку";
    case EISDIR: return "на этом месте папка";
    case EROFS: return "файловая система только для чтения";
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "превышена дисковая квота";
    case EFBIG: return "файл слишком велик";
    case ENAMETOOLONG: return "слишком длинное имя";
    case ELOOP: return "слишком много символических ссылок";
    case EMFILE: case ENFILE: return "открыто слишком много файлов";
    case EEXIST: return "файл уже существует";
    case EBUSY: return "занято другой программой";
    case ETXTBSY: return "файл занят";
    case EIO: return "ошибка ввода-вывода";
    case ENOTTY: return "не терминал";
    case ENXIO: case ENODEV: return "устройство не подключено";
    case ECONNREFUSED: return "соединение отвергнуто";
    case ECONNRESET: return "соединение сброшено";
    case ENETUNREACH: return "сеть недоступна";
    case EHOSTUNREACH: return "узел недоступен";
    case ETIMEDOUT: return "превышено время ожидания";
    case EADDRNOTAVAIL: return "адрес недоступен";
    case ENOMEM: return "недостаточно памяти";
    case EINVAL: return "недопустимое значение";
    default: return "системная ошибка " + std::to_string(err);
    }
}

std::string FileReasonLine(const std::string& path, int err, bool writing) {
    return path + ": " + SystemReason(err, writing);
}

// The cause starts as EIO, which stays when the file opens and its first byte reads (or the file
// is empty). An open failure gives its errno, a directory gives EISDIR, and a failing one-byte
// read gives its errno.
std::string ReadFailureLine(const std::string& path) {
    int err = EIO;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
    } else {
        char byte;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
        else if (::read(fd, &byte, 1) < 0) err = errno;
        ::close(fd);
    }
    return FileReasonLine(path, err, false);
}

// The folder of the path: "data/a.cnf" gives "data", "/a.cnf" gives "/", and "a.cnf" gives ".".
// The first failing check sets the cause: a missing folder, a path that is not a folder, no write
// and search access, or a directory at the path. Only when all checks pass is the caller's err
// kept, with 0 turning into EIO.
std::string WriteFailureLine(const std::string& path, int err) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) err = errno;
    else if (!S_ISDIR(st.st_mode)) err = ENOTDIR;
    else if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) err = errno;
    else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    else if (err == 0) err = EIO;
    return FileReasonLine(path, err, true);
}

}  // namespace zul
