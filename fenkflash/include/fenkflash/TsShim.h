#pragma once

// The TS shim: a separate program that holds the ECU's USB serial port and
// serves TS requests over TCP. The library chooses its executable, starts it
// detached (confirming the exec), and stops running shims before it takes the
// serial port itself. Everything runs on the caller's thread.

#include <string>

namespace fenkflash {

struct TsShimBinary {
    std::string path;
    std::string name;
};

TsShimBinary selectTsShimBinary(const std::string &folder);
// Returns the path once the exec has succeeded; throws IoError.
std::string startTsShim(const std::string &path, const std::string &workingDirectory);
// SIGTERM to every shim of this user; returns how many were signalled.
int stopTsShim();
std::string readTextFile(const std::string &path);

} // namespace fenkflash
