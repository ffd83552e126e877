/*
 * Builds the column list of a live-value recording and the rows that go with it. datalogColumns
 * grows the fields and their channels in step through addField, which also settles each column's
 * unique name. datalogRow then yields one value per channel in the order it is given, so it must
 * get the channel list that was built with the fields. A selection that cannot be recorded ends in
 * an exception before there are any columns to use.
 */
#include "comms/DatalogColumns.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniFile.h"
#include "mlg/MlgFile.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vl::comms {
namespace {

constexpr int kNameWidth = 33;
constexpr quint8 kFloat = 7;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

quint8 typeCode(const QString &word)
{
    const QString w = word.toLower();
    if (w == u"int" || w == u"int32" || w == u"s32")
        return 5;
    if (w == u"uint" || w == u"uint32" || w == u"u32")
        return 4;
    if (w == u"short" || w == u"int16" || w == u"s16")
        return 3;
    if (w == u"ushort" || w == u"uint16" || w == u"u16")
        return 2;
    if (w == u"byte" || w == u"int8" || w == u"s08")
        return 1;
    if (w == u"ubyte" || w == u"uint8" || w == u"u08")
        return 0;
    return kFloat;
}

// Digits after a dot win: "%.3f" gives 3. Without them "%d" gives 0, while an empty format or one
// without a "d" gives 2. A digit run too long for an int counts as 0.
int formatDigits(const QString &format)
{
    static const QRegularExpression decimals(QStringLiteral("\\.(\\d+)"));
    const QRegularExpressionMatch match = decimals.match(format);
    if (match.hasMatch()) {
        bool ok = false;
        const int digits = match.captured(1).toInt(&ok);
        return ok ? digits : 0;
    }
    if (format.isEmpty())
        return 2;
    return format.contains(u'd') ? 0 : 2;
}

QString latin1Name(const QString &name)
{
    QString result = name;
    for (QChar &c : result) {
        if (c.unicode() > 0xFF)
            c = u'?';
    }
    return result.left(kNameWidth);
}

QString outputUnits(const ini::IniFile &definition, const QString &channel)
{
    const auto *field = definition.OutputChannels.find(channel);
    return field ? field->Units : QString();
}

void addField(DatalogColumns &columns, const QString &channel, const QString &name, const QString &units,
              const QString &category, int digits, quint8 type)
{
    QString cut = latin1Name(name);
    if (cut.isEmpty())
        cut = channel.left(kNameWidth);
    auto taken = [&columns](const QString &candidate) {
        for (const mlg::MlgField &field : std::as_const(columns.fields)) {
            if (field.name.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QString unique = cut;
    // Names are compared without case, so "rpm" after "RPM" becomes "rpm_2". The suffix goes on
    // the first cut and not on the last candidate, so a third one ends in "_3". The cut is
    // shortened to make room: a name of 33 characters keeps its first 31 before "_2".
    for (int n = 2; taken(unique); ++n) {
        const QString suffix = QStringLiteral("_%1").arg(n);
        unique = cut.left(kNameWidth - suffix.size()) + suffix;
    }
    mlg::MlgField field;
    field.dataType = type;
    field.name = unique;
    field.units = units;
    field.category = category;
    field.scale = 1.0f;
    field.transform = 0.0f;
    field.displayStyle = 0;
    // Bounded before the narrowing, as a large count from the format text would wrap in a qint8.
    field.digits = qint8(qBound(0, digits, 9));
    columns.fields.append(field);
    columns.channels.append(channel);
}

} // namespace

DatalogColumns datalogColumns(const ini::IniFile &definition, expr::ExpressionEvaluator &evaluator,
                              const QHash<QString, double> &values, const QStringList &requestedChannels)
{
    DatalogColumns columns;
    // The time column is added unconditionally and first; the check for an empty selection below
    // counts on it.
    addField(columns, QStringLiteral("time"), QStringLiteral("Time"), QStringLiteral("s"), QStringLiteral("Time"), 3,
             kFloat);
    // Live values take precedence over the evaluator's host, and a name has the value 0 when there
    // is no host either.
    const expr::SymbolResolver resolver = [&values, &evaluator](const QString &name) {
        const auto found = values.constFind(name);
        if (found != values.constEnd())
            return found.value();
        return evaluator.host() ? evaluator.host()->value(name) : 0.0;
    };
    for (const ini::IniDatalogEntry &entry : definition.DatalogEntries) {
        const QString &channel = entry.ChannelName;
        // For a channel listed twice the first entry that was added wins. "time" is skipped in any
        // case of letters because its column already exists.
        if (channel.compare(u"time", Qt::CaseInsensitive) == 0 || columns.channels.contains(channel))
            continue;
        if (!requestedChannels.isEmpty() && !requestedChannels.contains(channel))
            continue;
        if (!entry.EnabledCondition.isEmpty()) {
            const double enabled = evaluator.evaluateWith(entry.EnabledCondition, resolver);
            // A condition that gives NaN or infinity counts as disabled.
            if (enabled == 0 || !std::isfinite(enabled))
                continue;
        }
        addField(columns, channel, entry.Label, outputUnits(definition, channel), entry.Category,
                 formatDigits(entry.Format), typeCode(entry.Type));
    }
    // Besides channels without a datalog entry, this picks up requested ones whose entry was
    // disabled above: an explicit request outweighs the condition, but the column then has the
    // channel's own name, two digits and the float type.
    for (const QString &channel : requestedChannels) {
        if (channel.isEmpty() || columns.channels.contains(channel))
            continue;
        if (!definition.OutputChannels.find(channel))
            fail(QStringLiteral("Unknown channel: ") + channel);
        addField(columns, channel, channel, outputUnits(definition, channel), QStringLiteral("Live graph"), 2, kFloat);
    }
    // One field means that nothing but the time column was added.
    if (columns.fields.size() == 1)
        fail(QStringLiteral("No enabled datalog channels in this definition."));
    qint64 width = 0;
    for (const mlg::MlgField &field : std::as_const(columns.fields))
        width += mlg::MlgFile::fieldSize(field.dataType);
    // Both the record's bytes and the number of fields must fit in 16 bits.
    if (width > 65535 || columns.fields.size() > 65535)
        fail(QStringLiteral("Too many fields for an MLG record."));
    return columns;
}

QList<double> datalogRow(const QStringList &channels, const QHash<QString, double> &values, double seconds)
{
    QList<double> row;
    row.reserve(channels.size());
    for (const QString &channel : channels) {
        if (channel == u"time")
            row.append(seconds);
        else
            row.append(values.value(channel, std::numeric_limits<double>::quiet_NaN()));
    }
    return row;
}

} // namespace vl::comms
