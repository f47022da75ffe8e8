/*
 * Gives the build's ZUL_VERSION and the "PROGRAM VERSION" line.
 */
#include "shell/Version.h"

namespace zul {

const char* ProgramVersion() { return ZUL_VERSION; }

std::string VersionLine(const char* program) { return std::string(program) + " " + ProgramVersion(); }

}  // namespace zul
