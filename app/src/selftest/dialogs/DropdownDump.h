#pragma once

// The drop-down dump mode (VL_DROPDOWN_DUMP names the output file): for
// every bit-option constant of the definition, once, in page and field
// order, one line of the name and the entries the drop-downs offer as
// "label=index", separated by U+001F and ended by a line feed. Written
// whole through the save-file helper; a missing definition or a file that
// cannot be written gives "dialog layouts: ..." and false.

#include "selftest/SmokeScenario.h"

#include <QByteArray>
#include <QVariantMap>

#include <functional>

namespace vl::ini {
struct IniFile;
}

// The dump's text for the definition; the options of a field come from the
// description that fieldInfo gives for its name.
QByteArray dropdownDumpText(const vl::ini::IniFile &definition,
                            const std::function<QVariantMap(const QString &)> &fieldInfo);

bool dropdownDump(SmokeContext &context);
