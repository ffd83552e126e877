#pragma once

// Where the library looks for serial ports in sysfs; tests point it at fixture trees.

#include <string>

namespace fenkflash::detail {

void setTtyClassRoot(const std::string &root); // "/sys/class/tty" by default
std::string ttyClassRoot();
void setTtyDeviceDir(const std::string &dir); // "/dev" by default: ports are <dir>/<tty name>
std::string ttyDeviceDir();

} // namespace fenkflash::detail
