#include "tune/ElementName.h"

#include <QStringList>

#include <optional>

namespace vl::tune {

QString elementName(const QString &name, qint64 index, qint64 columns, qint64 rows)
{
    if (columns > 0 && rows > 1)
        return QStringLiteral("%1[row %2, col %3]").arg(name, QString::number(index / columns), QString::number(index % columns));
    return QStringLiteral("%1[%2]").arg(name, QString::number(index));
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

namespace {

std::optional<double> axisNumber(const Tune &tune, const QString &axis, qint64 at)
{
    const TuneValue *value = axis.isEmpty() ? nullptr : tune.fields.find(axis);
    if (!value || !value->arrayValues || at < 0 || at >= value->arrayValues->size())
        return std::nullopt;
    return value->arrayValues->at(qsizetype(at));
}

// A table's label as it reads before a number: without the colon and the
// blanks a definition ends it with ("Fuel Load: ").
QString labelBeforeNumber(const QString &label)
{
    QString text = label.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text = text.chopped(1).trimmed();
    return text;
}

QString axisWords(const QString &label, const QString &axis, std::optional<double> number)
{
    const QString shown = labelBeforeNumber(label);
    return QStringLiteral("%1 %2").arg(shown.isEmpty() ? axis : shown, QString::number(*number, 'g', 10));
}

} // namespace

QString elementNameAt(const ini::IniFile &definition, const Tune &tune, const QString &field, qint64 index)
{
    const TuneValue *value = tune.fields.find(field);
    const QString name = value ? elementName(*value, index) : QStringLiteral("%1[%2]").arg(field, QString::number(index));
    if (!value || !value->arrayValues)
        return name;
    QStringList at;
    for (const auto &[id, table] : definition.Tables) {
        if (table.ZBinVariable != field || !value->cols || *value->cols < 1)
            continue;
        const qint64 columns = *value->cols;
        const std::optional<double> x = axisNumber(tune, table.XBinVariable, index % columns);
        const std::optional<double> y = axisNumber(tune, table.YBinVariable, index / columns);
        if (x)
            at.append(axisWords(table.XyLabels.value(0), table.XBinVariable, x));
        if (y)
            at.append(axisWords(table.XyLabels.value(1), table.YBinVariable, y));
        break;
    }
    if (at.isEmpty()) {
        for (const auto &[id, curve] : definition.Curves) {
            if (curve.YBinVariable != field)
                continue;
            if (const std::optional<double> x = axisNumber(tune, curve.XBinVariable, index))
                at.append(axisWords(curve.ColumnLabels.value(0), curve.XBinVariable, x));
            break;
        }
    }
    return at.isEmpty() ? name : QStringLiteral("%1 at %2").arg(name, at.join(QStringLiteral(", ")));
}

} // namespace vl::tune
