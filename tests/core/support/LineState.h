// Whether a serial device is left open to others: its exclusive mode (TIOCEXCL;
// root opens an exclusive line all the same, so the mode itself is asked) and the
// lock the program takes on it.
//
//   EXPECT_EQ(zul::test::ExclusiveMode(device), 0);   // free again after a run
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zul::test {

// 1 when the device is in exclusive mode, 0 when it is not and nobody holds its
// lock, -1 otherwise (it cannot be opened or asked, or it is locked).
inline int ExclusiveMode(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY ? 1 : -1;
    int exclusive = -1;
    const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (!asked) return -1;
    return exclusive ? 1 : locked ? -1 : 0;
}

}  // namespace zul::test
