#pragma once

// The TS shim: a separate program that holds the ECU's USB serial port and
// serves TS requests over TCP. The library chooses its executable, starts it
// detached (confirming the exec), and stops the running shim before it takes the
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
// SIGTERM to this user's processes that run the shim of programDir (its
// executable, or its script under an interpreter) and to the shim that
// startTsShim started; another program's shim is left alone. Returns how many
// were signalled.
int stopTsShim(const std::string &programDir);
std::string readTextFile(const std::string &path);

} // namespace fenkflash
