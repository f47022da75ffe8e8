#include "shell/SystemReason.h"

#include <cerrno>

namespace zul {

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

}  // namespace zul
