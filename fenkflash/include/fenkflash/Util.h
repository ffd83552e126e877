#pragma once

// Text formatting, the steady clock, paths of the running program and small
// file helpers, and the CRC-32 used by images, backups and the trace.
// Every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fenkflash {

// printf into a string of any length; empty when the format yields nothing.
std::string formatString(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The C library's name of an errno value in English whatever the user's
// locale ("No such file or directory"): the failure classes and the trace
// read these texts. "Unknown error N" for a value it has no name for.
std::string systemErrorText(int error);

// Seconds of the steady clock; only differences mean anything.
double monotonicSeconds();
// Blocks the calling thread; returns at once for zero or less.
void sleepSeconds(double seconds);

// The running program from /proc/self/exe, "." when unreadable.
std::string executablePath();
// The folder of executablePath(), "." when it has none.
std::string executableDir();

bool isRegularFile(const std::string &path);
std::string fileNameOf(const std::string &path);
std::string joinPath(const std::string &folder, const std::string &name);
// The name starts with the prefix and ends in ".ini" in any case.
bool isIniNamed(const std::string &name, const std::string &prefix);

// CRC-32/ISO-HDLC of the bytes.
std::uint32_t crc32(const std::uint8_t *data, std::size_t size);

// The first line of a file without its CR and LF; empty when unreadable.
std::string readFirstLine(const std::string &path);

// The ASCII letters of the text lower-cased.
std::string asciiLower(std::string text);

} // namespace fenkflash
