/*
 * Supplies the defaults a UI node starts with and the rules that decide whether a property value
 * may stand. A node value enters through isValidNodeValue, which picks a rule by type number and
 * reads its limits from the node's other properties; table texts go on from there to
 * isPluginTableText. Compare grids take another path: compareGridError parses both grids with
 * parseNumberGrid and measures the axes against the shape that results. Nothing is kept between
 * calls but two constant statics. The type numbers in the switches are those of UiNodeType, so
 * renumbering the enum would silently change the rules.
 */
#include "plugins/UiNodeModel.h"

#include <QRegularExpression>

#include <cmath>

namespace vl::plugins {

namespace {

// Lines split at line feeds, empty lines kept.
qsizetype lineCount(const QString &text)
{
    // Empty text counts as one line, so a caller to whom it means "no entries" has to test for
    // emptiness itself.
    return text.count(QLatin1Char('\n')) + 1;
}

bool isWhole(double value)
{
    // floor(inf) equals inf, so without the finite test an infinity would pass as whole.
    return std::isfinite(value) && std::floor(value) == value;
}

bool finiteNumber(const QJsonValue &value, double *out)
{
    // A JSON string such as "5" is refused rather than converted, and out keeps its old content on
    // failure.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    *out = value.toDouble();
    return true;
}

bool readCell(const QString &cell, double *out)
{
    bool ok = false;
    const double value = cell.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

} // namespace

const QStringList &uiPropertyNames()
{
    // A name's number is its index plus one, so a name inserted in the middle shifts the numbers
    // of those behind it. kUiPropertyCount is a separate constant and has to match the length.
    static const QStringList names{
        QStringLiteral("title"),     QStringLiteral("value"),          QStringLiteral("enabled"),
        QStringLiteral("visible"),   QStringLiteral("minimum"),        QStringLiteral("maximum"),
        QStringLiteral("step"),      QStringLiteral("decimals"),       QStringLiteral("units"),
        QStringLiteral("options"),   QStringLiteral("tooltip"),        QStringLiteral("error"),
        QStringLiteral("bindValue"), QStringLiteral("bindEnabled"),    QStringLiteral("bindVisible"),
        QStringLiteral("twoWay"),    QStringLiteral("persist"),        QStringLiteral("minWidth"),
        QStringLiteral("preferredWidth"), QStringLiteral("maxWidth"),  QStringLiteral("fill"),
        QStringLiteral("columns"),   QStringLiteral("data"),           QStringLiteral("source"),
        QStringLiteral("help"),      QStringLiteral("readOnly"),       QStringLiteral("minHeight"),
        QStringLiteral("preferredHeight"), QStringLiteral("maxHeight"), QStringLiteral("stretch"),
        QStringLiteral("target"),    QStringLiteral("xBins"),          QStringLiteral("yBins"),
        QStringLiteral("columnLayout")};
    return names;
}

bool isContainerType(quint32 type)
{
    // 24 is Form, which stands apart from the other containers in the enum.
    return (type >= 1 && type <= 7) || type == 24;
}

char valueKind(quint32 type)
{
    // Has to agree with isValidNodeValue: a type listed under 'n' starts with a number here and is
    // tested as a number there. Unknown type numbers count as text in both.
    switch (type) {
    case 12:
    case 13:
        return 'b';
    case 5:
    case 6:
    case 11:
    case 14:
    case 15:
    case 17:
    case 20:
    case 21:
    case 22:
        return 'n';
    default:
        return 't';
    }
}

QVariantMap defaultNodeProps(quint32 type)
{
    QVariantMap props;
    for (const char *name : {"title", "units", "options", "tooltip", "error", "bindValue", "bindEnabled",
                             "bindVisible", "data", "source", "help", "target", "xBins", "yBins", "columnLayout"})
        props.insert(QLatin1String(name), QString());
    for (const char *name : {"enabled", "visible", "fill"})
        props.insert(QLatin1String(name), true);
    for (const char *name : {"twoWay", "persist", "readOnly"})
        props.insert(QLatin1String(name), false);
    for (const char *name : {"minimum", "minWidth", "preferredWidth", "minHeight", "preferredHeight"})
        props.insert(QLatin1String(name), 0.0);
    props.insert(QStringLiteral("maximum"), 100.0);
    props.insert(QStringLiteral("step"), 1.0);
    props.insert(QStringLiteral("stretch"), 1.0);
    props.insert(QStringLiteral("maxWidth"), 10000.0);
    props.insert(QStringLiteral("maxHeight"), 10000.0);
    props.insert(QStringLiteral("decimals"), 2);
    props.insert(QStringLiteral("columns"), 2);
    // "value" is the one default that depends on the type: a check box starts with false, a slider
    // with 0.0, a label with an empty string.
    switch (valueKind(type)) {
    case 'b':
        props.insert(QStringLiteral("value"), false);
        break;
    case 'n':
        props.insert(QStringLiteral("value"), 0.0);
        break;
    default:
        props.insert(QStringLiteral("value"), QString());
    }
    return props;
}

QJsonObject defaultNodeJson(quint32 type)
{
    QJsonObject props = QJsonObject::fromVariantMap(defaultNodeProps(type));
    // The general default 0.0 would break the splitter's own rule, which wants 0.1 to 0.9.
    if (type == 6)
        props.insert(QStringLiteral("value"), 0.5);
    return props;
}

bool isValidUiId(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,127}$"));
    return pattern.match(text).hasMatch();
}

bool isValidUiText(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // The limit counts encoded bytes, not characters: 2048 two-byte letters fit, 2049 do not.
    return !text.contains(QChar(0)) && text.toUtf8().size() <= 4096;
}

bool isValidNodeValue(quint32 type, const QJsonValue &value, const QJsonObject &props)
{
    double number = 0;
    switch (type) {
    case 12:
    case 13:
        return value.isBool();
    case 5:
        return finiteNumber(value, &number) && isWhole(number) && number >= 0 && number <= 4095;
    case 6:
        return finiteNumber(value, &number) && number >= 0.1 && number <= 0.9;
    case 14: {
        if (!finiteNumber(value, &number))
            return false;
        const QString options = props.value(QLatin1String("options")).toString();
        if (options.isEmpty())
            return number == 0 || number == -1;
        // With three option lines -1, 0, 1 and 2 pass and 3 fails. -1 is valid as a stored value,
        // although UiHost::input refuses it from the user.
        return isWhole(number) && number >= -1 && number < double(lineCount(options));
    }
    case 17:
        return finiteNumber(value, &number) && number >= 0 && number <= 1;
    case 20:
    case 21:
    case 22:
        return finiteNumber(value, &number) && isWhole(number) && number >= -1
               && number < double(lineCount(props.value(QLatin1String("data")).toString()));
    case 11:
    case 15:
        // The limits are the node's own properties, so a changed minimum or maximum can make an
        // unchanged value invalid.
        return finiteNumber(value, &number) && number >= props.value(QLatin1String("minimum")).toDouble(0)
               && number <= props.value(QLatin1String("maximum")).toDouble(100);
    case 26:
    case 27:
    case 28:
        // The number-grid rule holds just for editors without a target; with one, "value" is plain
        // bounded text.
        if (props.value(QLatin1String("target")).toString().isEmpty())
            return isPluginTableText(value, props);
        return isValidUiText(value);
    default:
        return isValidUiText(value);
    }
}

bool isPluginTableText(const QJsonValue &value, const QJsonObject &props)
{
    if (!isValidUiText(value))
        return false;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return true;
    // Missing properties count as 0 here, also "maximum", so callers need to pass the full set.
    // Without "columns" no filled text passes, since a row has at least one cell.
    const double columns = props.value(QLatin1String("columns")).toDouble(0);
    const double minimum = props.value(QLatin1String("minimum")).toDouble(0);
    const double maximum = props.value(QLatin1String("maximum")).toDouble(0);
    qsizetype cells = 0;
    for (const QString &row : text.split(QLatin1Char('\n'))) {
        const QStringList parts = row.split(QLatin1Char('\t'));
        if (double(parts.size()) != columns)
            return false;
        for (const QString &cell : parts) {
            double number = 0;
            // The count runs over the whole text, not per row: 16 rows of 32 cells pass, a 513th
            // cell fails.
            if (++cells > 512 || !readCell(cell, &number) || number < minimum || number > maximum)
                return false;
        }
    }
    return true;
}

bool parseNumberGrid(const QString &text, QList<QList<double>> *rows)
{
    // Cleared first and filled last, so after a failure the caller holds an empty grid and no
    // half-read rows. Empty text is a success with no rows.
    rows->clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    QList<QList<double>> parsed;
    for (const QString &line : trimmed.split(QLatin1Char('\n'))) {
        QList<double> row;
        for (const QString &cell : line.split(QLatin1Char('\t'))) {
            double number = 0;
            if (!readCell(cell, &number))
                return false;
            row.append(number);
        }
        // The first row sets the width: "1\t2\n3\t4" gives two rows of two, "1\t2\n3" fails.
        if (!parsed.isEmpty() && row.size() != parsed.first().size())
            return false;
        parsed.append(row);
    }
    *rows = parsed;
    return true;
}

bool isValidBins(const QString &text, int count, bool allowed)
{
    // Tested before "allowed", so absent bins pass even where bins are forbidden.
    if (text.isEmpty())
        return true;
    if (!allowed)
        return false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 2)
        return false;
    for (const QString &line : lines) {
        QList<QList<double>> rows;
        // Lines are parsed one by one, and a blank one yields no row and fails. With count 3,
        // "1\t2\t3" passes, but the same text with a line feed at its end does not.
        if (!parseNumberGrid(line, &rows) || rows.size() != 1 || rows.first().size() != count)
            return false;
    }
    return true;
}

QString compareGridError(const QJsonObject &props)
{
    QList<QList<double>> data;
    QList<QList<double>> current;
    if (!parseNumberGrid(props.value(QLatin1String("data")).toString(), &data))
        return QStringLiteral("data must be rows of tab-separated finite numbers");
    if (!parseNumberGrid(props.value(QLatin1String("value")).toString(), &current))
        return QStringLiteral("value must be rows of tab-separated finite numbers");
    // Without data there is no shape to compare with, so the value's shape, the bins and the
    // options go unchecked.
    if (data.isEmpty())
        return {};
    const qsizetype rows = data.size();
    const qsizetype columns = data.first().size();
    // Stands before the bins checks, which narrow these sizes to int.
    if (rows > 64 || columns > 64)
        return QStringLiteral("at most 64 x 64 cells");
    if (!current.isEmpty() && (current.size() != rows || current.first().size() != columns))
        return QStringLiteral("value must have the same shape as data");
    if (!isValidBins(props.value(QLatin1String("xBins")).toString(), int(columns), true))
        return QStringLiteral("xBins needs one value per column, on one or two lines");
    // A single row is a curve and has no second axis, so there yBins has to be empty.
    if (!isValidBins(props.value(QLatin1String("yBins")).toString(), int(rows), rows > 1))
        return QStringLiteral("yBins needs one value per row, on one or two lines (none for a curve)");
    const QString options = props.value(QLatin1String("options")).toString();
    if (!options.isEmpty() && lineCount(options) != 2)
        return QStringLiteral("options must be two labels");
    return {};
}

} // namespace vl::plugins
