#pragma once

// A project that a scenario is told to open is opened as a copy: the folder
// of its project file is copied into a temporary folder of the scenario and
// the copy is set to work offline, so that neither the original nor its ECU
// is written by the self-test.

#include <QString>

// The copy's project file inside intoFolder, or empty when the project file
// is not there or the copy cannot be made.
QString offlineProjectCopy(const QString &projectFile, const QString &intoFolder);
