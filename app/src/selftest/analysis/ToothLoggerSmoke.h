#pragma once

// The high-speed (trigger) logger as a tuner uses it: the definition's five
// logger styles, the bounded frame history, a refused offline start, a live
// composite capture against the simulated ECU with its view controls
// (channels, review, zoom, pan, pulse inspection), the four interval styles
// with their own histories, capture files (save, open, refusal of another
// logger's file, writing while capturing), the built-in loggers chosen by
// firmware signature or stdLogger lines, built-in composite and sync-error
// decoding, clear, restart, stop on disconnect and the csv logger's scaled
// records. Evidence into VL_WIDGET_EVIDENCE_DIR when set. Ends with
// "tooth logger: PASS ..." or one "tooth logger: <reason>" line.

#include "selftest/SmokeScenario.h"

#include "ini/IniFile.h"

#include <QByteArray>

// The frames the scenario feeds straight into a controller.
QByteArray ms3CompositeFrame();
QByteArray ms3SyncErrorFrame();
QByteArray oscilloscopeFrame();

// A definition with no pages or channels of its own: the given firmware
// signature and stdLogger lines (built-in loggers), or, for the
// oscilloscope, one csv logger of two scaled 8-bit channels.
vl::ini::IniFile builtInLoggerDefinition(const QString &signature, const QStringList &stdLoggers);
vl::ini::IniFile oscilloscopeDefinition();

bool toothLoggerSmoke(SmokeContext &context);
