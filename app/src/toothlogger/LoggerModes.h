#pragma once

// The logger modes of an ECU definition: built-in standard loggers for ECU
// families whose definitions name them (or whose signature implies them),
// and each definition logger as the decoder's layout.

#include "ini/IniFile.h"
#include "ini/IniLoggerDefinition.h"
#include "toothlog/LoggerLayout.h"

#include <QList>
#include <QString>

// A scale or translate text as a number: a plain number, or an expression
// in which every symbol counts as 0.
double evaluateScale(const QString &text);

// The built-in loggers that apply to the definition.
QList<vl::ini::IniLoggerDefinition> standardLoggers(const vl::ini::IniFile &definition);

// The decoder's view of a logger (scale and translate texts evaluated).
vl::toothlog::LoggerLayout loggerLayout(const vl::ini::IniLoggerDefinition &logger);
