#pragma once

// The title a field is shown by: the label of the first dialog row that
// edits it, else the title of the first table or curve whose values it
// holds, else that of the first table or curve whose axis it holds with
// the axis's label ("VE Table RPM axis"), else the title a built-in
// screen of the program shows it by ("Required fuel"); a field without any
// of these that the definition calls unused is told by where it lies
// ("Unused field at page 13, offset 42"); else its name.
//
// FieldTitles holds the title of every field the definition titles, read
// once; a caller that names many fields of one definition keeps one and
// asks it. fieldTitle reads the definition for one field.

#include "ini/IniFile.h"

#include <QHash>
#include <QString>

namespace vl::tune {

class FieldTitles
{
public:
    FieldTitles() = default;
    explicit FieldTitles(const ini::IniFile &definition);

    QString of(const QString &name) const;

private:
    QHash<QString, QString> m_titles; // only the names the definition titles
};

QString fieldTitle(const ini::IniFile &definition, const QString &name);

} // namespace vl::tune
