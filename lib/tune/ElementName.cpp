#include "tune/ElementName.h"

namespace vl::tune {

QString elementName(const QString &name, qint64 index, qint64 columns, qint64 rows)
{
    if (columns > 0 && rows > 1)
        return QStringLiteral("%1[row %2, col %3]").arg(name).arg(index / columns).arg(index % columns);
    return QStringLiteral("%1[%2]").arg(name).arg(index);
}

QString elementName(const ini::IniField &field, qint64 index)
{
    if (field.Type != ini::IniFieldKind::Array)
        return field.Name;
    const qint64 columns = field.Shape.empty() ? 0 : field.Shape[0];
    const qint64 rows = field.Shape.size() >= 2 ? field.Shape[1] : 1;
    return elementName(field.Name, index, columns, rows);
}

QString elementName(const TuneValue &value, qint64 index)
{
    if (!value.arrayValues)
        return value.name;
    return elementName(value.name, index, value.cols.value_or(0), value.rows.value_or(1));
}

} // namespace vl::tune
