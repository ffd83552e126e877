#pragma once

// The dashboard import scenario (VL_DASH_IMPORT_FILE, VL_DASH_IMPORT_MODE):
// dashboard packages or layout files imported into the tuning or the
// dash-mode dashboard, that dashboard opened in the main window, and every
// image of every page checked to have loaded and to really show. In tuning
// mode with expected pages it also checks that a deleted tuning-view page
// stays deleted and that one saved without its stamps is rebuilt.
//
// A project named by VL_DASH_IMPORT_PROJECT is copied into a temporary
// folder and opened offline there, so that neither it nor its ECU is
// written.

#include "selftest/SmokeScenario.h"

#include <QStringList>

bool dashImportSmoke(SmokeContext &context);

// The parts of a ";"-separated list, empty parts left out.
QStringList dashImportList(const QString &text);
