#pragma once

// The process table and the signal the shim stop uses; tests point them at a
// /proc fixture and a recorder so that only their own processes are signalled.

#include <functional>
#include <string>
#include <sys/types.h>

namespace fenkflash::detail {

using SignalSender = std::function<int(pid_t pid, int signal)>;

void setProcRoot(const std::string &root); // "/proc" by default
void setSignalSender(SignalSender sender);  // empty: kill(2)

} // namespace fenkflash::detail
