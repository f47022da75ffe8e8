// The version of the programs (zulqrt, zul, qrtsim), as the project states it, and
// the line their --version prints.
#pragma once
#include <string>

namespace zul {

const char* ProgramVersion();
// "PROGRAM VERSION", e.g. "zul 0.1".
std::string VersionLine(const char* program);

}  // namespace zul
