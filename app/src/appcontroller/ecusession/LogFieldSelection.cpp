// The ECU's own log-field selection: the definition's datalog entries as
// check boxes over two array constants of the tune, one byte offset and
// one byte size per slot. Nothing is kept between calls; the arrays are
// read back every time.

#include "appcontroller/AppController.h"

#include "viewdata/CheckedFieldEdits.h"
#include "viewdata/LogChannels.h"

#include <cmath>
#include <exception>

namespace {

const QString kOffsetConstant = QStringLiteral("offsetConstant");
const QString kLenConstant = QStringLiteral("lenConstant");

// The shorter array decides, since a slot needs both numbers: 16 offsets and 12 sizes give 12
// slots. It is 0 when either constant has no element count.
qint32 slotCapacity(vl::project::ProjectManager &project, const QVariantMap &item)
{
    const auto offsets = vl::viewdata::fieldElementCount(project, item.value(kOffsetConstant).toString());
    const auto lengths = vl::viewdata::fieldElementCount(project, item.value(kLenConstant).toString());
    return offsets && lengths ? qMin(*offsets, *lengths) : 0;
}

} // namespace

// Works back from the arrays: each used slot is matched to raw output channels by offset and size,
// and an entry counts as selected when all the raw channels it depends on were found.
QVariantMap AppController::logFieldData(const QVariantMap &item)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return {};
    const QString offsetName = item.value(kOffsetConstant).toString();
    const QString lenName = item.value(kLenConstant).toString();
    const qint32 capacity = slotCapacity(m_project, item);

    int usedBytes = 0;
    QSet<QString> selectedRaw;
    for (qint32 slot = 0; slot < capacity; ++slot) {
        const int length = int(m_project.value(lenName, slot));
        // A size of 0 marks a free slot, as setLogFields() writes it. Its offset of 0 must not be
        // taken for a channel at byte 0.
        if (length <= 0)
            continue;
        // Added before the matching, so a slot that fits no known channel still counts as used
        // bytes.
        usedBytes += length;
        const int offset = int(m_project.value(offsetName, slot));
        for (const auto &[name, channel] : definition->OutputChannels) {
            // Offset and size must both agree: a slot with offset 24 and size 2 selects every
            // two-byte channel at byte 24, but not a one-byte channel there.
            if (channel.Offset == offset && vl::viewdata::logChannelBytes(channel) == length)
                selectedRaw.insert(name);
        }
    }

    const QMap<QString, QSet<QString>> dependencies = vl::viewdata::logDependencies(*definition);
    QVariantList entries;
    for (const vl::ini::IniDatalogEntry &entry : definition->DatalogEntries) {
        const auto sources = dependencies.constFind(entry.ChannelName);
        // An entry without known sources cannot be expressed in slots, so it is not offered;
        // setLogFields() refuses such a name as well.
        if (sources == dependencies.constEnd())
            continue;
        const bool selected = std::all_of(sources->begin(), sources->end(),
                                          [&selectedRaw](const QString &raw) { return selectedRaw.contains(raw); });
        entries.append(QVariantMap{{QStringLiteral("name"), entry.ChannelName},
                                   {QStringLiteral("label"), entry.Label},
                                   {QStringLiteral("selected"), selected}});
    }

    const QString maxExpression = item.value(QStringLiteral("maxBytesExpression")).toString();
    // Without an expression the limit is four bytes per slot, so 16 slots allow 64. A result that
    // is not finite or not positive becomes 0, which leaves no room for any channel.
    double maxBytes = maxExpression.isEmpty() ? 4.0 * capacity : dialogExpression(maxExpression);
    if (!std::isfinite(maxBytes) || maxBytes <= 0)
        maxBytes = 0;
    return {{QStringLiteral("entries"), entries},
            {QStringLiteral("usedBytes"), usedBytes},
            {QStringLiteral("maxBytes"), maxBytes},
            {QStringLiteral("capacity"), capacity}};
}

// Replaces the whole selection. Channels are packed from slot 0 in the order of OutputChannels,
// whatever the order of the names passed in. The checks come before applyFieldEditsOrReport(), so
// a refused selection writes nothing.
bool AppController::setLogFields(const QVariantMap &item, const QStringList &channels)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return false;
    const QMap<QString, QSet<QString>> dependencies = vl::viewdata::logDependencies(*definition);
    QSet<QString> wanted;
    for (const QString &name : channels) {
        const auto sources = dependencies.constFind(name);
        if (sources == dependencies.constEnd())
            return false;
        // Being a set, it gives a raw channel that two entries share only one slot.
        wanted.unite(*sources);
    }
    const QVariantMap data = logFieldData(item);
    const qint32 capacity = data.value(QStringLiteral("capacity")).toInt();
    const double maxBytes = data.value(QStringLiteral("maxBytes")).toDouble();
    if (wanted.size() > capacity) {
        setStatusMessage(QStringLiteral("Too many source channels for the logging arrays"));
        return false;
    }
    const QString offsetName = item.value(kOffsetConstant).toString();
    const QString lenName = item.value(kLenConstant).toString();
    std::vector<vl::viewdata::FieldEdit> edits;
    qint32 slot = 0;
    double total = 0;
    for (const auto &[name, channel] : definition->OutputChannels) {
        if (!wanted.contains(name))
            continue;
        const int bytes = vl::viewdata::logChannelBytes(channel);
        edits.push_back({double(channel.Offset), slot, offsetName});
        edits.push_back({double(bytes), slot, lenName});
        total += bytes;
        ++slot;
    }
    if (total > maxBytes) {
        setStatusMessage(QStringLiteral("Selected fields exceed the maximum logging bytes"));
        return false;
    }
    // Clears what is left after the last used slot: with 5 channels and 16 slots, slots 5 to 15
    // become 0. Otherwise sizes from a longer earlier selection would be read back as still
    // selected.
    for (; slot < capacity; ++slot) {
        edits.push_back({0.0, slot, offsetName});
        edits.push_back({0.0, slot, lenName});
    }
    return applyFieldEditsOrReport(edits);
}

bool AppController::setLogFieldSelected(const QVariantMap &item, const QString &channel, bool selected)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return false;
    const QMap<QString, QSet<QString>> dependencies = vl::viewdata::logDependencies(*definition);
    const auto own = dependencies.constFind(channel);
    if (own == dependencies.constEnd())
        return false;
    // Rebuilds the full list of names from the arrays, because setLogFields() takes a complete
    // selection and not a change.
    QStringList names;
    const QVariantList entries = logFieldData(item).value(QStringLiteral("entries")).toList();
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (!entry.value(QStringLiteral("selected")).toBool() || name == channel)
            continue;
        // Selection is read from raw channels, so an entry that shares a source with the cleared
        // one has to go too, or it would keep that source logged. If A needs x and B needs x and
        // y, clearing A also clears B.
        if (!selected && dependencies.value(name).intersects(*own))
            continue;
        names.append(name);
    }
    if (selected)
        names.append(channel);
    return setLogFields(item, names);
}
