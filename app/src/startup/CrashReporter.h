#pragma once

// Crash reporting of the graphical program: one plain-text report per
// process when it dies of a fatal signal, an uncaught exception or a Qt
// fatal message. Everything that runs at crash time uses only static and
// stack buffers and plain system calls; the texts it needs (header, report
// path, log lines, graphics run information) are copied in beforehand.
//
// installCrashReporting is called once by main, before any Qt object exists.
// appendLogLine and appendRunInformation may be called from any thread.

#include <QtGlobal>
#include <QString>

#include <csignal>

class QMessageLogContext;

// The whole set-up: log clock, crash folder with retention of the newest 10
// reports, header, handlers, graphics diagnostics and the message handler.
void installCrashReporting(bool selfTest);

// The async-signal-safe part of the set-up: folder (UTF-8 path) and header.
void installCrashHandlers(const char *folder, const char *header);

// Writes one report: signal 0 for none; information, context and reason may
// be null.
void writeCrashReport(int signal, const siginfo_t *information, void *context, const char *reason);
// Writes the report unless one was started before in this process.
void writeCrashReportOnce(const char *reason);

void onFatalSignal(int signal, siginfo_t *information, void *context);
void onTerminate();
void crashMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Store one NUL-terminated line (cut at 399 bytes) under the line lock.
void appendLogLine(const char *line);
void appendRunInformation(const char *line);

// Raises the fatal event that the value of VL_CRASH_TEST names; never returns.
[[noreturn]] void runCrashTest(const QByteArray &value);
