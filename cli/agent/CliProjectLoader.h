#pragma once

// The project of an agent command: a project manager that upgrades a legacy
// tune without asking, opened from --project, alive for one command.

#include "project/ProjectManager.h"

#include <QString>

namespace vl::cli {

class CliProjectLoader
{
public:
    CliProjectLoader();

    // Opens the project file; throws "Project file not found: <absolute path>"
    // and the project manager's own errors.
    void load(const QString &path);

    // After a saved edit: writes the whole tune to the project's ECU and burns
    // it when the ECU's signature is the definition's. Never throws; every
    // failure becomes a "[CLI] ECU sync skipped: " line on standard error.
    void pushEcuChanges(const QString &label);

    // Throw "INI not loaded" / "Tune not loaded" when the part is missing.
    const ini::IniFile &requireDefinition() const;
    tune::Tune &requireTune() const;

    project::ProjectManager manager;
};

// The absolute form of a path with native separators.
QString absoluteNativePath(const QString &path);

// The MLG field type code of a definition data-type word.
int parseIniDataType(const QString &word);

} // namespace vl::cli
