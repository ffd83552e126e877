#pragma once

// Read-only view of a definition and a tune that answers by field name
// without regard to case: which field a name denotes and on which page, its
// value, its display text and the definition's small text expressions.
// Values are read from the tune at query time; the definition and the tune
// must outlive the lookup.

#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <QHash>
#include <QString>

namespace vl::tune {

class TuneLookup
{
public:
    struct FieldEntry {
        const ini::IniField *field = nullptr; // null when the name is unknown
        int page = 0;                         // 0 when the name is unknown
    };

    TuneLookup(const ini::IniFile &definition, const Tune &tune);
    // The names of another lookup's definition, folded once for it, over
    // another tune of that definition.
    TuneLookup(const TuneLookup &sameDefinition, const Tune &tune);

    FieldEntry find(const QString &name) const;
    // Scalar value, raw bits value or array element; 0.0 otherwise.
    double value(const QString &name, int index) const;
    // value(name, i) for i from 0 to count - 1, the name looked up once.
    QList<double> values(const QString &name, qsizetype count) const;
    // Option label or string value; empty otherwise.
    QString displayText(const QString &name, int index) const;
    // The value of a braced text expression; other texts come back unchanged.
    QString evaluateText(const QString &text) const;

private:
    const TuneValue *tuneValue(const FieldEntry &entry) const;
    QString bitStringValue(const QString &list, const QString &source) const;

    const ini::IniFile &m_definition;
    const Tune &m_tune;
    QHash<QString, FieldEntry> m_index; // lower-cased name → first field of that name
};

} // namespace vl::tune
