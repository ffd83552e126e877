/*
 * Answers questions about a logger's layout: which record field holds the time or the tooth time,
 * which fields are channels, and whether the layout can be used. Fields are named by their index
 * in recordFields, which is also their column in a decoded row, because scaledFields keeps the
 * order. The time search tries record fields first and then what the calculated fields refer to.
 * The functions only read the layout and keep no results, so each call searches again.
 */
#include "toothlog/LoggerLayout.h"

#include <QRegularExpression>

#include <cmath>

namespace vl::toothlog {
namespace {

bool equalsIgnoringCase(const QString &text, QLatin1StringView word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// One outer pair of braces is removed, with the blanks around and inside it: "{ refTime }" gives
// "refTime". Text without braces is only trimmed.
QString strippedExpression(const QString &expression)
{
    QString text = expression.trimmed();
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

// The record field of more than one bit with this name (ignoring case), -1 when none.
int recordFieldNamed(const LoggerLayout &layout, const QString &name)
{
    for (qsizetype i = 0; i < layout.recordFields.size(); ++i) {
        const ScaledField &field = layout.recordFields.at(i).field;
        if (field.bitCount > 1 && field.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool isTimeCalc(const LoggerCalcField &calc)
{
    return equalsIgnoringCase(calc.name, QLatin1StringView("time"))
           || equalsIgnoringCase(calc.label, QLatin1StringView("Time"));
}

bool isToothTimeCalc(const LoggerCalcField &calc)
{
    return equalsIgnoringCase(calc.name, QLatin1StringView("toothTime"))
           || equalsIgnoringCase(calc.label, QLatin1StringView("ToothTime"))
           || equalsIgnoringCase(calc.label, QLatin1StringView("TriggerTime"));
}

// "time = { refTime }": the calculated time is a record field.
int aliasedTimeField(const LoggerLayout &layout)
{
    // Only a single word counts as an alias; "refTime / 1000" does not match, since using the
    // field directly would lose the division. The pattern is static so that it is compiled once.
    static const QRegularExpression bareName(QStringLiteral("^\\w+$"));
    for (const LoggerCalcField &calc : layout.calcFields) {
        if (!isTimeCalc(calc))
            continue;
        const QString expression = strippedExpression(calc.expression);
        if (bareName.match(expression).hasMatch()) {
            const int index = recordFieldNamed(layout, expression);
            // A name that leads to no suitable record field does not end the search; a later
            // calculated field may still match.
            if (index >= 0)
                return index;
        }
    }
    return -1;
}

// "toothTime = { refTime - pastValue(refTime, 1) }": the record field is the
// running time whose steps are the tooth times.
int differencedTimeField(const LoggerLayout &layout)
{
    // The back reference \1 demands the same name, in the same case, on both sides, and the lag
    // must be 1. "refTime - pastValue(other, 1)" is refused, because such a difference does not
    // make refTime the running time. Braces are optional.
    static const QRegularExpression difference(
        QStringLiteral("^\\{?\\s*(\\w+)\\s*-\\s*pastValue\\(\\s*\\1\\s*,\\s*1\\s*\\)\\s*\\}?$"));
    for (const LoggerCalcField &calc : layout.calcFields) {
        if (!isToothTimeCalc(calc))
            continue;
        const QRegularExpressionMatch match = difference.match(calc.expression.trimmed());
        if (match.hasMatch()) {
            const int index = recordFieldNamed(layout, match.captured(1));
            if (index >= 0)
                return index;
        }
    }
    return -1;
}

} // namespace

QList<ScaledField> scaledFields(const LoggerLayout &layout)
{
    QList<ScaledField> fields;
    fields.reserve(layout.recordFields.size());
    for (const LoggerRecordField &record : layout.recordFields)
        fields.append(record.field);
    return fields;
}

// A direct match wins over an alias, and an alias over a differenced field. The index may
// therefore belong to a field not called time at all, so callers should take scale, units and bit
// count from the field found.
int timeFieldIndex(const LoggerLayout &layout)
{
    for (qsizetype i = 0; i < layout.recordFields.size(); ++i) {
        const ScaledField &field = layout.recordFields.at(i).field;
        if (equalsIgnoringCase(field.name, QLatin1StringView("time"))
            || equalsIgnoringCase(field.label, QLatin1StringView("Time")))
            return int(i);
    }
    const int alias = aliasedTimeField(layout);
    return alias >= 0 ? alias : differencedTimeField(layout);
}

// Only labels are compared here, not names, and calculated fields are not consulted.
int toothTimeFieldIndex(const LoggerLayout &layout)
{
    for (qsizetype i = 0; i < layout.recordFields.size(); ++i) {
        const ScaledField &field = layout.recordFields.at(i).field;
        if (field.bitCount > 1
            && (equalsIgnoringCase(field.label, QLatin1StringView("ToothTime"))
                || equalsIgnoringCase(field.label, QLatin1StringView("TriggerTime"))))
            return int(i);
    }
    return -1;
}

// Values are record field indices, positions are channel numbers. If fields 0 and 2 are visible
// bits, field 1 is a hidden bit and field 3 has 32 bits, the result is {0, 2}: field 2 is channel
// 1, as hidden fields take no channel.
QList<int> channelFieldIndices(const LoggerLayout &layout)
{
    QList<int> indices;
    for (qsizetype i = 0; i < layout.recordFields.size() && indices.size() < 8; ++i) {
        const LoggerRecordField &record = layout.recordFields.at(i);
        if (record.field.bitCount == 1 && !record.hidden)
            indices.append(int(i));
    }
    return indices;
}

// Returns the position k, ready for use as a bit number, not the record field index. The label
// must match in case too, and the first of several equal labels wins.
int channelPosition(const LoggerLayout &layout, const QString &label)
{
    const QList<int> channels = channelFieldIndices(layout);
    for (qsizetype k = 0; k < channels.size(); ++k) {
        if (layout.recordFields.at(channels.at(k)).field.label == label)
            return int(k);
    }
    return -1;
}

// Reports the first problem found. Whether each field's bits fit the record is not tested here;
// decodeRecords does that.
QString validateLoggerLayout(const LoggerLayout &layout)
{
    // Either a read command or a page number is enough.
    if (layout.dataReadCommand.isEmpty() && layout.loggerPage < 0)
        return QStringLiteral("This logger has no read command in the INI");
    // The upper limit of 8 bytes matches decodeRecords, which reads a record into one 64-bit
    // number.
    if (layout.headerLength < 0 || layout.footerLength < 0 || layout.recordLength < 1 || layout.recordLength > 8)
        return QStringLiteral("Unsupported logger record layout");
    if (layout.recordFields.isEmpty())
        return QStringLiteral("This logger has no record fields in the INI");
    for (const LoggerRecordField &record : layout.recordFields) {
        const ScaledField &field = record.field;
        // A scale of 0 would turn all values of the field into 0, and a NaN or infinite factor
        // would spread into each row.
        if (!std::isfinite(field.scale) || !std::isfinite(field.translate) || field.scale == 0)
            return QStringLiteral("Field %1 has an unusable scale").arg(field.label);
    }
    // completeComposite needs one of these two fields to give its entries a time, so a layout
    // without them is refused before decoding.
    if (layout.type == QLatin1String("composite") && timeFieldIndex(layout) < 0 && toothTimeFieldIndex(layout) < 0)
        return QStringLiteral("This composite logger has no Time or ToothTime field");
    return {};
}

} // namespace vl::toothlog
