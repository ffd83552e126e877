#pragma once

// Two tunes of one definition compared field by field (tune A as the local
// side of the difference report, tune B as the remote side) and arranged the
// way a user finds settings: under the definition's menus, down to the
// dialogs, tables and curves their entries open. Changed fields that no menu
// entry reaches are listed as outside the menus.

#include "ini/IniFile.h"
#include "ini/OrderedMap.h"
#include "tune/Tune.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace vl::tune {

class StorageOverlaps;

struct TuneComparison {
    struct FieldChange {
        QString name;
        bool isArray = false;  // an array difference with both matrices
        bool isScalar = false; // not an array, and the definition's field of that name is a scalar
        QString aText;         // A's value as text; empty for arrays
        QString bText;
        double aValue = 0; // A's scalar value when isScalar
        double bValue = 0;
        int rows = 0; // rows of A's matrix; 0 for non-arrays
        int cols = 0; // length of its first row
        std::vector<double> aValues; // A's matrix row after row
        std::vector<double> bValues;
        int changedCells = 0;
    };

    // One menu entry that opens a dialog, table or curve.
    struct MenuTarget {
        QString target; // the entry's action
        QString path;   // labels from the menu's first level down, joined by " › "
        QString kind;   // "table", "curve" or "dialog"
        int changeCount = 0;
    };

    struct MenuGroup {
        QString title;
        QList<MenuTarget> items; // targets with changes, in menu order
    };

    ini::OrderedMap<QString, FieldChange> fields; // in report order
    QList<MenuGroup> menus;                       // menus with changes, in definition order
    QStringList outsideFields;                    // changed fields no menu target covers
    int arrayCount = 0;                           // array differences of the report
    int itemCount = 0;                            // distinct targets with changes
};

TuneComparison compareTunes(const Tune &a, const Tune &b, const ini::IniFile &definition);
// The same with the definition's index of shared storage, built once for it.
TuneComparison compareTunes(const Tune &a, const Tune &b, const ini::IniFile &definition,
                            const StorageOverlaps &overlaps);

// The field changes alone (fields and arrayCount), every field outside the
// menus until the menus are walked.
TuneComparison compareFields(const Tune &a, const Tune &b, const ini::IniFile &definition);
TuneComparison compareFields(const Tune &a, const Tune &b, const ini::IniFile &definition,
                             const StorageOverlaps &overlaps);

} // namespace vl::tune
