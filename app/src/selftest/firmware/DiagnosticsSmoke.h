#pragma once

// The ECU console and the TCP packet proxy against the simulated ECU of the
// "Mock" protocol: console send, reply, history, delimiters and export; a
// port that another listener holds is refused; while the proxy runs it owns
// the ECU link (no local polling, console input disabled) and an outside
// client gets the signature, console replies and a tune write through it;
// the packet log decodes and exports raw bytes; after the proxy stops the
// program reconnects, finds the outside tune change, keeps the console
// usable while the decision is pending and resumes polling; closing the
// sniffer window stops a running proxy. Window grabs go to
// VL_WIDGET_EVIDENCE_DIR when set. Ends with "diagnostics: PASS ..." or one
// "diagnostics: <reason>" line.

#include "selftest/SmokeScenario.h"

bool diagnosticsSmoke(SmokeContext &context);
