// The catalogue the list-selection dialog offers a dashboard list widget:
// every scalar, bit and string constant for a scalar list; every output
// channel, with the titles of its gauges, and one lookup row per table and
// curve for a channel list.

#include "appcontroller/AppController.h"

#include "project/MsqUnits.h"
#include "viewdata/CurveInputChannel.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Shared by widgetListRow, which writes the key, and the sort in widgetListSources, which reads
// it; the two must agree.
const QString kDisplayName = QStringLiteral("displayName");

// The titles the definition's gauges give each output channel, in gauge
// order, each once.
QHash<QString, QStringList> gaugeTitles(vl::project::ProjectManager &project, const vl::ini::IniFile &definition)
{
    QHash<QString, QStringList> titles;
    for (const auto &[name, gauge] : definition.Gauges) {
        // Titles go through evaluateText before they are compared, so duplicates are found on the
        // text as shown. Case is ignored: of "Boost" and "BOOST" the first one met stays.
        const QString title = project.evaluateText(gauge.Title).trimmed();
        QStringList &list = titles[gauge.Channel];
        if (!title.isEmpty() && !list.contains(title, Qt::CaseInsensitive))
            list << title;
    }
    return titles;
}

// An expression wins over the plain units and is returned as its own text, not as its result.
QString unitsOf(const vl::ini::IniField &field)
{
    return field.UnitsExpression ? *field.UnitsExpression : field.Units;
}

} // namespace

QString AppController::channelUnits(const QString &name, int) const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    const QString channel = name.trimmed();
    const vl::ini::IniField *field = definition ? definition->OutputChannels.find(channel) : nullptr;
    if (!field)
        return {};
    // Units made only of spaces count as none. The search then goes to the gauges, where the first
    // one in definition order with units for this channel decides.
    if (const QString own = unitsOf(*field); !own.trimmed().isEmpty())
        return own;
    // A formula channel names none: the gauges that show it do.
    for (const auto &[id, gauge] : definition->Gauges) {
        if (gauge.Channel == channel && !gauge.Units.trimmed().isEmpty())
            return gauge.Units;
    }
    return {};
}

// The units texts the definition now gives a channel under any branch:
// its own units, its units expression and the texts that expression
// chooses between, and the units of every gauge that shows it.
QStringList AppController::unitsOptions(const QString &channel) const
{
    QStringList options;
    const vl::ini::IniFile *definition = m_project.definition.get();
    const vl::ini::IniField *field = definition ? definition->OutputChannels.find(channel) : nullptr;
    if (!field)
        return options;
    // Blank units are kept in the list too, so a widget that stored no units can still be
    // recognised as following the channel.
    options << field->Units.trimmed();
    if (field->UnitsExpression) {
        options << field->UnitsExpression->trimmed();
        // Picks out each text in double quotes: from `flag ? "C" : "F"` it adds C and F beside the
        // whole expression.
        static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
        for (auto it = quoted.globalMatch(*field->UnitsExpression); it.hasNext();)
            options << it.next().captured(1).trimmed();
    }
    for (const auto &[id, gauge] : definition->Gauges) {
        if (gauge.Channel == channel)
            options << gauge.Units.trimmed();
    }
    return options;
}

// Gathers the units each channel has had while the same project is open. The set grows across
// definitions, so units from before a settings change are still known after it.
void AppController::noteChannelUnits(const QString &channel) const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return;
    // Another project starts with an empty set, or its widgets would be matched against the units
    // of the previous one. Clearing the definition pointer forces the full scan below.
    if (m_unitsSeenProject != m_project.projectPath) {
        m_unitsSeen.clear();
        m_unitsSeenProject = m_project.projectPath;
        m_unitsSeenDefinition = nullptr;
    }
    // The full scan runs once per definition object and covers every channel, so the units of a
    // channel no widget has asked about yet are remembered before a later definition replaces
    // them.
    if (m_unitsSeenDefinition != definition) {
        m_unitsSeenDefinition = definition;
        for (const auto &[name, field] : definition->OutputChannels) {
            for (const QString &units : unitsOptions(name))
                m_unitsSeen[name].insert(units);
        }
    }
    // Done on each call, so units that changed within the same definition object are still added
    // for this channel.
    for (const QString &units : unitsOptions(channel))
        m_unitsSeen[channel].insert(units);
}

// Decides whether a widget's stored units follow the channel or stay as they are. With C and F
// both seen and F current, a stored "C" becomes "F", while a text that was not seen and cannot be
// converted stays. A name that is not an output channel keeps its stored units.
QString AppController::widgetUnits(const QString &channel, const QString &stored, int) const
{
    const QString name = channel.trimmed();
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition || !definition->OutputChannels.find(name))
        return stored;
    // Must come before the lookup below, which relies on the set being filled for this project and
    // definition.
    noteChannelUnits(name);
    const QString current = channelUnits(name);
    if (m_unitsSeen.value(name).contains(stored.trimmed()))
        return current;
    // A temperature or pressure unit on a channel that now reads in another
    // unit of the same kind was the channel's under another display option,
    // perhaps before the project was last opened: the number is in the
    // current one.
    if (vl::project::convertPhysicalUnits(0, stored, current))
        return current;
    return stored;
}

// A null field is allowed and gives one decimal place and no units.
QVariantMap AppController::widgetListRow(const QString &name, const QString &displayName,
                                         const vl::ini::IniField *field)
{
    const int digits = field ? m_project.digitsOf(*field) : 1;
    const QString units = field ? unitsOf(*field) : QString();
    // The warning limits span the whole range of double, so no finite value lies beyond them.
    // lowest() is the most negative double; min() would be the smallest positive normal one and
    // put zero and negative values under the limit.
    return {{QStringLiteral("channelName"), name},
            {QStringLiteral("fieldName"), name},
            {kDisplayName, displayName},
            {QStringLiteral("units"), units},
            {QStringLiteral("decimalPlaces"), digits},
            {QStringLiteral("digits"), digits},
            {QStringLiteral("warningLow"), std::numeric_limits<double>::lowest()},
            {QStringLiteral("warningHigh"), std::numeric_limits<double>::max()}};
}

QVariantList AppController::widgetListSources(bool scalars)
{
    QVariantList rows;
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return rows;
    if (scalars) {
        for (const auto &[number, page] : definition->Pages) {
            for (const vl::ini::IniField &field : page.Fields) {
                if (field.Type == vl::ini::IniFieldKind::Array)
                    continue;
                // The entry may be missing or have an empty title; the row then goes by the
                // constant's name.
                const vl::ini::IniScalar *entry = definition->Scalars.find(field.Name);
                QVariantMap row = widgetListRow(
                    field.Name, entry && !entry->Title.isEmpty() ? entry->Title : field.Name, &field);
                const bool bits = field.Type == vl::ini::IniFieldKind::Bits;
                row.insert(QStringLiteral("key"), field.Name);
                row.insert(QStringLiteral("kind"), bits ? QStringLiteral("Bitfield")
                                                   : field.Type == vl::ini::IniFieldKind::String ? QStringLiteral("String")
                                                                                                 : QStringLiteral("Scalar"));
                row.insert(QStringLiteral("isBitfield"), bits);
                rows.append(row);
            }
        }
    } else {
        const QHash<QString, QStringList> gauges = gaugeTitles(m_project, *definition);
        for (const QString &name : outputChannelNames()) {
            // find() may return null for a listed name, which widgetListRow accepts.
            QVariantMap row = widgetListRow(name, m_project.resolveLabel(name), definition->OutputChannels.find(name));
            row.insert(QStringLiteral("key"), QStringLiteral("channel:") + name);
            row.insert(QStringLiteral("kind"), QStringLiteral("Channel"));
            row.insert(QStringLiteral("gaugeTitles"), gauges.value(name));
            rows.append(row);
        }
        // The row's name is the input channel, but its units and digits come from the constant
        // holding the looked-up values, since those are what the row shows. The prefix keeps a
        // table and a curve with the same id apart, and widgetListValue reads it back.
        const auto addLookup = [&](const QString &prefix, const QString &kind, const QString &id, const QString &title,
                                   const QString &input, const QString &valueConstant) {
            const auto entry = m_project.findField(valueConstant);
            QVariantMap row = widgetListRow(input, title.isEmpty() ? id : title, entry.field);
            row.insert(QStringLiteral("key"), prefix + id);
            row.insert(QStringLiteral("tableOrCurveId"), prefix + id);
            row.insert(QStringLiteral("kind"), kind);
            rows.append(row);
        };
        for (const auto &[id, table] : definition->Tables)
            addLookup(QStringLiteral("table:"), QStringLiteral("Table"), id, table.Title, table.XBinSource,
                      table.ZBinVariable);
        for (const auto &[id, curve] : definition->Curves)
            addLookup(QStringLiteral("curve:"), QStringLiteral("Curve"), id, curve.Title,
                      vl::viewdata::curveInputChannel(*definition, curve), curve.YBinVariable);
    }
    // The stable sort keeps rows with equal names in the order they were gathered: channels, then
    // tables, then curves.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariant &a, const QVariant &b) {
        return QString::localeAwareCompare(a.toMap().value(kDisplayName).toString(),
                                           b.toMap().value(kDisplayName).toString())
               < 0;
    });
    return rows;
}

// Converts only when it can: a value that is not finite, equal units, or units with no conversion
// between them give the value back unchanged.
double AppController::widgetNumber(double value, const QString &stored, const QString &shown) const
{
    if (!std::isfinite(value) || vl::project::sameUnits(stored, shown))
        return value;
    return vl::project::convertPhysicalUnits(value, stored, shown).value_or(value);
}
