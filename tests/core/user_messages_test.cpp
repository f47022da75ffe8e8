// A failed connection's words, from the failure's kind and the system's or the
// resolver's code alone (no lookup is made).
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "link/TcpSocket.h"

namespace zul {
namespace {

// Each case pairs a failure kind and code with the two lines expected. The timed-out, stopped and
// no-socket kinds give one line and no host. The others put the host text before a reason picked
// by the code, so EAI_NONAME and EAI_AGAIN of the same kind give different reasons.
TEST(UserMessages, FailedConnectionsSayWhy) {
    const char* const kNot = "Соединение сервер/клиент не установлено";
    const struct {
        TcpFailure failure;
        const char *line1, *line2;
    } cases[] = {
        {{TcpFailure::kTimedOut, 0}, "Превышено время ожидания соединения сервер/клиент", ""},
        {{TcpFailure::kRefused, ECONNREFUSED}, kNot, "node:5020: соединение отвергнуто"},
        {{TcpFailure::kNoAddress, EAI_NONAME}, kNot, "node:5020: адрес не найден"},
        {{TcpFailure::kNoAddress, EAI_AGAIN}, kNot, "node:5020: сервер имён не отвечает"},
        {{TcpFailure::kFailed, ENETUNREACH}, kNot, "node:5020: сеть недоступна"},
        {{TcpFailure::kStopped, 0}, "Установка связи прервана пользователем", ""},
        {{TcpFailure::kNoSocket, EMFILE}, "Ошибка вызова socket", ""},
    };
    for (const auto& c : cases) {
        std::string line1, line2;
        TcpFailureMessage(c.failure, "node:5020", line1, line2);
        // Joining the lines with a bar checks both in one assertion and shows them side by side
        // when they differ.
        EXPECT_EQ(line1 + "|" + line2, std::string(c.line1) + "|" + c.line2);
    }
}

}  // namespace
}  // namespace zul
