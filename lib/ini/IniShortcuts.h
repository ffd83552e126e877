#pragma once

// Page refresh triggers ([EventTriggers]), user shortcuts ([UserShortcuts])
// and key actions ([KeyActions]). Key combinations, key names and modifiers
// are kept as written.

#include <QString>

namespace vl::ini {

struct IniFile;

// A page to refresh while a condition holds; a timed refresh has the
// condition "timer:<interval>".
struct IniPageRefresh {
    qint32 PageNumber = 0;
    QString Condition;
};

struct IniUserShortcut {
    QString Id; // the key in IniFile::UserShortcuts
    QString Name;
    QString Key;
    QString Modifiers;
    QString Target;                             // what the shortcut opens
    QString TargetType = QStringLiteral("Unknown"); // see targetType()
    bool IsToggle = false;
    QString Condition; // empty = always
};

struct IniKeyAction {
    QString ActionType = QStringLiteral("showPanel");
    QString KeyCombination;
    QString TargetDialog;
};

// The kind of definition object a name denotes: "Table", "Curve",
// "Dialog", "Scalar", "Field", "OutputChannel" or "Unknown", tested in that
// order.
QString targetType(const IniFile &definition, const QString &name);

} // namespace vl::ini
