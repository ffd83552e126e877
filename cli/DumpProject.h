#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vl::project {
class ProjectManager;
struct LegacyTuneUpgradePrompt;
}

namespace vl::cli {

// dump-project <file.vlproj> <out.json>: opens the project (a legacy tune is
// upgraded in memory, nothing is saved) and dumps its state.
int dumpProject(const QStringList &args);

// dump-project-legacy <file.ini> <image.bin> <out.json>: builds the fixed
// legacy project in a temporary folder, opens it and dumps its state.
int dumpProjectLegacy(const QStringList &args);

// The state of an opened project as canonical JSON; the exit code.
int writeProjectState(const project::ProjectManager &manager, const QString &projectPath, const QString &outputPath);

// The legacy-upgrade answer of the project dumps: upgrade in memory, never
// save.
void upgradeWithoutSaving(project::LegacyTuneUpgradePrompt &prompt);

// A time stamp with exactly seven fraction digits ("Z" kept).
QByteArray normalizeTimestamp(const QString &text);

} // namespace vl::cli
