// The words of the messages that give a cause: the port named by the port map, a
// connection that failed (the resolver's codes without any lookup), a system error.
#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>

#include "link/Comportfunctions.h"
#include "link/PortMap.h"
#include "link/TcpSocket.h"
#include "shell/SystemReason.h"

namespace zul {
namespace {

TEST(UserMessages, PortsAreNamedByThePortMap) {
    SetPortDevicePath(100, "/tmp/zul-port-map-test");
    struct Case {
        int number;
        const char* device;
        const char* com;
        const char* text;
    } cases[] = {
        {1, "", "COM", "Коммуникационный порт COM1 недоступен"},
        {1, "/dev/ttyUSB3", "COM", "Коммуникационный порт COM20 недоступен"},
        {1, "/dev/ttyS9", "COM", "Коммуникационный порт COM10 недоступен"},
        {1, "/dev/ttyACM0", "\xD0\xA1\xD0\x9E\xD0\x9C", "Коммуникационный порт \xD0\xA1\xD0\x9E\xD0\x9C" "33 недоступен"},
        {1, "/tmp/zul-port-map-test", "COM", "Коммуникационный порт COM100 недоступен"},
        {1, "/dev/pts/77", "COM", "Коммуникационный порт /dev/pts/77 недоступен"},
    };
    for (const Case& c : cases) EXPECT_EQ(PortUnavailableText(c.number, c.device, c.com), c.text) << c.device;
    SetPortDevicePath(100, "");

    const std::pair<const char*, int> names[] = {
        {"COM5", 5}, {"com255", 255}, {"\xD0\xA1\xD0\x9E\xD0\x9C" "7", 7}, {"COM0", 0}, {"COM256", 0},
        {"COM+1", 0}, {"COM", 0}, {"COM5x", 0}, {"/dev/ttyS4", 0},
    };
    for (const auto& [name, n] : names) EXPECT_EQ(PortNumberOfName(name), n) << name;
}

TEST(UserMessages, FailedConnectionsSayWhy) {
    struct Case {
        TcpFailure failure;
        const char* line1;
        const char* line2;
    } cases[] = {
        {{TcpFailure::kTimedOut, 0}, "Превышено время ожидания соединения сервер/клиент", ""},
        {{TcpFailure::kRefused, ECONNREFUSED}, "Соединение сервер/клиент не установлено",
         "node:5020: соединение отвергнуто"},
        {{TcpFailure::kNoAddress, EAI_NONAME}, "Соединение сервер/клиент не установлено", "node:5020: адрес не найден"},
        {{TcpFailure::kNoAddress, EAI_NODATA}, "Соединение сервер/клиент не установлено", "node:5020: адрес не найден"},
        {{TcpFailure::kNoAddress, EAI_AGAIN}, "Соединение сервер/клиент не установлено",
         "node:5020: сервер имён не отвечает"},
        {{TcpFailure::kFailed, ENETUNREACH}, "Соединение сервер/клиент не установлено", "node:5020: сеть недоступна"},
        {{TcpFailure::kStopped, 0}, "Установка связи прервана пользователем", ""},
        {{TcpFailure::kNoSocket, EMFILE}, "Ошибка вызова socket", ""},
    };
    for (const Case& c : cases) {
        std::string line1, line2;
        TcpFailureMessage(c.failure, "node:5020", line1, line2);
        EXPECT_EQ(line1, c.line1);
        EXPECT_EQ(line2, c.line2);
    }
}

TEST(UserMessages, SystemReasonsAreRussian) {
    struct Case {
        int err;
        bool writing;
        const char* reason;
    } cases[] = {
        {ENOENT, false, "файл не найден"},   {ENOENT, true, "папка не существует"},
        {EACCES, false, "нет прав на чтение"}, {EACCES, true, "нет прав на запись"},
        {ENOTTY, false, "не терминал"},      {EISDIR, false, "на этом месте папка"},
        {12345, false, "системная ошибка 12345"},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemReason(c.err, c.writing), c.reason) << c.err;
    EXPECT_EQ(FileReasonLine("/x/y.mch", ENOENT), "/x/y.mch: файл не найден");
}

}  // namespace
}  // namespace zul
