#pragma once

// Helpers of the agent command tests: a fresh project from a fixture
// definition and the JSON envelope of one run.

#include "CliRunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

inline QString agentFixture(const QString &name)
{
    return QStringLiteral(VL_FIXTURE_DIR "/agent/") + name;
}

// A definition the project library's tests keep (lib/project/tests/fixtures),
// read from there rather than copied here.
inline QString projectFixture(const QString &name)
{
    return QStringLiteral(VL_SOURCE_DIR "/lib/project/tests/fixtures/") + name;
}

// The envelope printed on standard output (empty when it is no JSON object).
inline QJsonObject envelope(const CliRun &run)
{
    return QJsonDocument::fromJson(run.out).object();
}

inline QJsonObject resultData(const CliRun &run)
{
    return envelope(run).value(QStringLiteral("data")).toObject();
}

// Creates "<dir>/project/Agent.vlproj" from the definition; returns its path.
inline QString createAgentProject(const QTemporaryDir &dir, const QString &definition = agentFixture("agent-ecu.ini"))
{
    const CliRun run = runCli({"create-project", "--name", "Agent", "--ini", definition, "--folder",
                               dir.filePath("project")});
    if (run.exitCode != 0)
        qWarning("create-project failed: %s", run.out.constData());
    return dir.filePath("project/Agent.vlproj");
}
