#pragma once

// The plug-in read self-test (VL_PLUGIN_READ_SMOKE): a synthetic project on
// the definition named by VL_PLUGIN_READ_INI, connected to the mock ECU at
// 100 requests per second, and two example plug-ins from the fixture folder
// (or the signed test catalog, or ready manifests): live telemetry in a
// native panel, the host's refusal of a read outside a plug-in's
// capabilities, stale marking while offline, subscriptions released with the
// panel, the channel catalogue after a math-channel edit, and datalog reads
// over generated MLG logs (comparison, cancellation, bounded pages, log ids
// revoked by a closed log and by a closed project). With VL_PLUGIN_READ_LOAD
// it times instead the live-data poll and a recording for 30 s without and
// 30 s with five read workers (a slow consumer, a flooding one and one that
// hangs after 5 s) and prints "plugin read load: <report>" on standard
// output. Evidence goes to VL_PLUGIN_READ_EVIDENCE when set. Lines:
// "plugin reads: FAIL <reason>" on standard error, or "plugin read smoke
// passed" on standard output.

#include "selftest/SmokeScenario.h"

#include <QJsonObject>

namespace vl::plugins {
class ReadHost;
}

bool pluginReadSmoke(SmokeContext &context);

// A worker "read" request of the given operation at the read host's current
// generation: no handle, offset 0, count 32, no id, text or channels.
QJsonObject buildReadRequest(const vl::plugins::ReadHost &host, int op);
