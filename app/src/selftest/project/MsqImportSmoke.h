#pragma once

// The MSQ import scenario (VL_MSQ_IMPORT_FILE): an MSQ tune imported with
// preview and apply, the restore points around it, the project packed for
// sharing (notes, one datalog, the package on the clipboard as a file),
// that package imported as a new project, and an edit that survives
// closing and reopening the project.

#include "selftest/SmokeScenario.h"

#include <QStringList>

class AppController;

bool msqImportSmoke(SmokeContext &context);

// The detail lines for fields an import still leaves different: one
// "  still differs: <name> msq=<value> tune=<value>" line for each of the
// first 40 names, the MSQ value looked up among the file's constants, then
// its PC variables.
QStringList stillDifferentLines(AppController &app, const QString &msqPath, const QStringList &names);
