#pragma once

// What the two primecal scenarios share: their helper set (20 ms waits with
// a short sleep, no settle), their lines on standard error ("primecal: "
// and the text; "primecal: PASS <check>" / "primecal: FAIL <check>"), the
// bounded wait in 20 ms slices, and the end of the workers that a failed
// run leaves behind. GUI thread only.

#include "selftest/UiDriver.h"

#include <QString>

#include <functional>

namespace vl::plugins {
class PluginManager;
}

HelperSet primecalHelpers();

void printPrimecalLine(const QString &text);
// Prints the PASS or FAIL line of the check; gives passed.
bool primecalVerdict(bool passed, const char *check);

// Polls the condition every 20 ms until it holds or more than boundMs have
// passed; one last test decides.
bool waitPrimecal(const UiDriver &driver, const std::function<bool()> &condition, qint64 boundMs);

// Stops every worker and waits for the manager to be idle, unless the run
// passed or nothing runs.
void stopWorkersUnlessPassed(bool passed, vl::plugins::PluginManager &manager, const UiDriver &driver);
