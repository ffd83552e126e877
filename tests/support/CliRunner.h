/*
 * Starts the command-line tool once per call, waits up to a minute, and hands back its exit code
 * with both output streams kept apart.
 */
#pragma once

// Runs velmora-cli (VL_CLI_PATH) as a child process for the tests of its
// commands.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline CliRun runCli(const QStringList &arguments,
                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VL_CLI_PATH), arguments);
    process.waitForFinished(60000);
    CliRun run;
    // A child that crashed has no exit code of its own, so it is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline QByteArray readGolden(const QString &relative)
{
    QFile file(QStringLiteral(VL_SOURCE_DIR "/golden/") + relative);
    // A golden file that cannot be opened reads as empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
