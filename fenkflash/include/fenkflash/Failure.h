#pragma once

// The closing records of a flash trace: a failure turned into a fixed code with
// a recovery hint for the reader of the trace, or the summary of a successful
// run. Codes and hints exist only in the trace.

#include "fenkflash/Trace.h"

#include <exception>
#include <string>

namespace fenkflash {

struct FailureClass {
    std::string code;
    std::string hint;
};

// The udev rule file that gives the desktop user access to the bootloader.
inline constexpr const char *usbAccessRuleFile = "/etc/udev/rules.d/70-velmora-stm32-dfu.rules";

FailureClass classifyFailure(const std::string &stage, const std::string &message);
// Writes the failure record and the failed END record back to back; never throws.
void traceFailure(const std::string &stage, const std::exception &error);
// Writes RESULT (when fields are given) and END with the outcome; never throws.
void traceSummary(const std::string &outcome, const TraceFields &fields = {});

} // namespace fenkflash
