// The output-port editor: the arrays the definition's port editor names,
// turned into one record per port, and single values written back. Port p
// has its own element p of the per-port arrays; its condition c lies at
// element p + c × N of the per-condition arrays, N being the port count.

#include "appcontroller/AppController.h"

#include "viewdata/ChannelNameCode.h"
#include "viewdata/CheckedFieldEdits.h"
#include "viewdata/LogChannels.h"

#include <cmath>
#include <exception>

namespace {

// Reads the arrays behind the port editor into one record for a chosen port and turns a single
// changed value back into field edits. Both directions first work out the layout, and writing also
// builds the port's record, which serves as the check of the port and as the source of the
// condition's current channel. Thresholds and hysteresis are shown in the channel's units and
// stored raw, so the two conversions must stay exact inverses. Nothing is kept here between calls.
constexpr int kAnd = '&';
constexpr int kOr = '|';

// The editor pointer leads into the loaded definition, so a layout must not outlive it; it is
// worked out anew in each call.
struct PortLayout {
    const vl::ini::IniPortEditor *editor = nullptr;
    qint32 ports = 0;
    qint32 conditions = 0;
};

// The declared layout, or nothing when the definition has no usable one.
std::optional<PortLayout> portLayout(vl::project::ProjectManager &project)
{
    const vl::ini::IniFile *definition = project.definition.get();
    if (!project.project || !definition || !definition->PortEditor)
        return std::nullopt;
    const vl::ini::IniPortEditor &editor = *definition->PortEditor;
    const auto offsets = project.findField(editor.OutputOffsetFieldName);
    // The offset array must have two dimensions, as its second one gives the number of conditions
    // per port.
    if (editor.OutputOffsetFieldName.isEmpty() || !offsets.field || offsets.field->Shape.size() != 2
        || offsets.field->Shape[1] <= 0)
        return std::nullopt;
    // The port count comes from the enabled array. If no such field is named the count is 0, and
    // then no port number passes the range check in portEditorData.
    const std::optional<qint32> ports =
        editor.EnabledFieldName.isEmpty() ? std::nullopt
                                          : vl::viewdata::fieldElementCount(project, editor.EnabledFieldName);
    return PortLayout{&editor, ports.value_or(0), offsets.field->Shape[1]};
}

// The stored value of element index of a declared field; 0 when the field
// is not declared.
double stored(vl::project::ProjectManager &project, const QString &field, qint32 index)
{
    if (field.isEmpty())
        return 0;
    const double value = project.value(field, index);
    // A value that is not finite becomes 0, as several callers cast the result to int.
    return std::isfinite(value) ? value : 0;
}

// The extended code adds the kind of number to the byte count: a one-byte type starting with U
// gives 1 + 128 = 129, a four-byte type starting with F gives 4 + 64 = 68. Other types keep the
// plain byte count, as does every type when the extended form is off.
int sizeCode(const vl::ini::IniField &channel, bool extended)
{
    int code = vl::viewdata::logChannelBytes(channel);
    if (extended && channel.DataType.startsWith(QLatin1Char('F')))
        code += 64;
    if (extended && channel.DataType.startsWith(QLatin1Char('U')))
        code += 128;
    return code;
}

// The raw channel a condition names by its stored name code, or by its
// stored offset and size code; null when none matches.
const vl::ini::IniField *conditionChannel(const vl::ini::IniFile &definition, const vl::ini::IniPortEditor &editor,
                                          int nameCode, int offset, int size)
{
    // Size 0 marks a condition without a channel, whatever offset or name code is stored;
    // setPortValue clears a channel the same way.
    if (size == 0)
        return nullptr;
    for (const auto &[name, channel] : definition.OutputChannels) {
        if (vl::viewdata::logChannelBytes(channel) == 0)
            continue;
        // A stored name code takes precedence, and then offset and size are not consulted, even if
        // no name matches. They decide only when the definition has no name field or the code is
        // 0.
        if (!editor.OutputNameFieldName.isEmpty() && nameCode != 0) {
            if (vl::viewdata::channelNameCode(name) == nameCode)
                return &channel;
        } else if (channel.Offset == offset && sizeCode(channel, editor.ExtendedDataInSize) == size) {
            // Channels that share offset and size cannot be told apart here, so the first in
            // definition order wins.
            return &channel;
        }
    }
    return nullptr;
}

QString joinText(int code)
{
    return code == kAnd ? QStringLiteral("&") : code == kOr ? QStringLiteral("|") : QStringLiteral(" ");
}

// A port without a label of its own shows its number counted from 1, so index 0 reads "1".
QString simplifiedLabel(const vl::ini::IniPortEditor &editor, qint32 port)
{
    return port < editor.EnabledPorts.size() ? editor.EnabledPorts.at(port).simplified() : QString::number(port + 1);
}

// Text is tried first, so " 12.5 " from an input field gives 12.5. A bool is no number as text and
// gets its 1 or 0 from the type check below; anything else gives nothing.
std::optional<double> numberOf(const QVariant &value)
{
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok)
        return number;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Bool)
        return value.toDouble();
    return std::nullopt;
}

} // namespace

QVariantMap AppController::portEditorData(int port)
{
    const std::optional<PortLayout> layout = portLayout(m_project);
    // An empty map stands for an unusable layout or port, and setPortValue relies on that to
    // refuse the edit.
    if (!layout || port < 0 || port >= layout->ports)
        return {};
    const vl::ini::IniPortEditor &editor = *layout->editor;
    const vl::ini::IniFile &definition = *m_project.definition;
    const qint32 n = layout->ports;

    QVariantList ports;
    QVariantList portsEnabled;
    for (qint32 p = 0; p < n; ++p) {
        ports.append(simplifiedLabel(editor, p));
        portsEnabled.append(stored(m_project, editor.EnabledFieldName, p) != 0);
    }

    QVariantList conditions;
    // The first condition is always open; each later one is open only while every condition before
    // it is joined on by & or |.
    bool enabled = true;
    for (qint32 c = 0; c < layout->conditions; ++c) {
        // With 8 ports, condition 2 of port 3 lies at 3 + 2 × 8 = 19.
        const qint32 k = port + c * n;
        const int size = int(stored(m_project, editor.OutputSizeFieldName, k));
        const int offset = int(stored(m_project, editor.OutputOffsetFieldName, k));
        const int nameCode = int(stored(m_project, editor.OutputNameFieldName, k));
        const bool last = c == layout->conditions - 1;
        // The last condition has nothing to join to, so whatever is stored there is ignored.
        const int join = last ? 0 : int(stored(m_project, editor.ConditionRelationshipFieldName, k));
        const int op = int(stored(m_project, editor.OperatorsFieldName, k));
        const vl::ini::IniField *channel = conditionChannel(definition, editor, nameCode, offset, size);
        // Without a channel a scale of 1 and a translate of 0 leave the stored numbers as they
        // are.
        const double scale = channel ? m_project.scaleOf(*channel) : 1.0;
        const double translate = channel ? m_project.translateOf(*channel) : 0.0;
        // The threshold is a point on the channel's scale and takes both translate and scale: raw
        // 100 with translate -40 and scale 1.8 shows 108. The hysteresis is a distance, so it
        // takes no translate, and the absolute scale keeps its sign under a negative scale.
        conditions.append(QVariantMap{
            {QStringLiteral("index"), c},
            {QStringLiteral("channel"), channel ? channel->Name : QString()},
            {QStringLiteral("offset"), offset},
            {QStringLiteral("size"), size},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("units"), channel ? m_project.unitsOf(*channel) : QString()},
            {QStringLiteral("operator"), QString(QChar(char16_t(op)))},
            {QStringLiteral("threshold"), (stored(m_project, editor.ThresholdFieldName, k) + translate) * scale},
            {QStringLiteral("hysteresis"), stored(m_project, editor.HysteresisFieldName, k) * std::abs(scale)},
            {QStringLiteral("relationship"), joinText(join)},
        });
        // Updated after the record is added, because this condition's join decides about the next
        // one. With the joins &, blank, & the first two conditions are enabled and all later ones
        // are not.
        enabled = enabled && (join == kAnd || join == kOr);
    }

    QVariantList channels = controllerChannels(0);
    // Matches the refusal of four-byte channels in setPortValue, so the list offers none that
    // could not be set.
    if (editor.Filter32BitChannels)
        channels.removeIf([](const QVariant &entry) { return entry.toMap().value(QStringLiteral("size")).toInt() == 4; });

    return {{QStringLiteral("title"), editor.Title},
            {QStringLiteral("ports"), ports},
            {QStringLiteral("portsEnabled"), portsEnabled},
            {QStringLiteral("enabled"), !editor.EnabledFieldName.isEmpty() && stored(m_project, editor.EnabledFieldName, port) != 0},
            {QStringLiteral("powerOn"), stored(m_project, editor.PowerOnValueFieldName, port)},
            {QStringLiteral("active"), stored(m_project, editor.TriggerValueFieldName, port)},
            {QStringLiteral("activeDelay"), stored(m_project, editor.ActiveDelayFieldName, port)},
            {QStringLiteral("inactiveDelay"), stored(m_project, editor.InactiveDelayFieldName, port)},
            {QStringLiteral("hasActiveDelay"), !editor.ActiveDelayFieldName.isEmpty()},
            {QStringLiteral("hasInactiveDelay"), !editor.InactiveDelayFieldName.isEmpty()},
            {QStringLiteral("conditions"), conditions},
            {QStringLiteral("channels"), channels},
            {QStringLiteral("operators"), editor.Operators},
            {QStringLiteral("relationships"), editor.ConditionRelationships}};
}

// Returns false, with no edit made, for an unknown key, a port or condition out of range, or a
// value that does not fit the key.
bool AppController::setPortValue(int port, int condition, const QString &key, const QVariant &value)
{
    const std::optional<PortLayout> layout = portLayout(m_project);
    const QVariantMap record = layout ? portEditorData(port) : QVariantMap();
    if (record.isEmpty())
        return false;
    const vl::ini::IniPortEditor &editor = *layout->editor;
    const vl::ini::IniFile &definition = *m_project.definition;
    std::vector<vl::viewdata::FieldEdit> edits;
    // A field the definition does not name is passed over, so a channel edit writes just those of
    // its three fields that are declared.
    const auto add = [&edits](const QString &field, qint32 index, double number) {
        if (!field.isEmpty())
            edits.push_back({number, index, field});
    };

    // These keys belong to the port as a whole, so the condition argument is not looked at for
    // them.
    const QHash<QString, QString> portFields{{QStringLiteral("enabled"), editor.EnabledFieldName},
                                             {QStringLiteral("powerOn"), editor.PowerOnValueFieldName},
                                             {QStringLiteral("active"), editor.TriggerValueFieldName},
                                             {QStringLiteral("activeDelay"), editor.ActiveDelayFieldName},
                                             {QStringLiteral("inactiveDelay"), editor.InactiveDelayFieldName}};
    if (const auto portField = portFields.constFind(key); portField != portFields.constEnd()) {
        const std::optional<double> number = numberOf(value);
        if (!number || portField->isEmpty())
            return false;
        add(*portField, port, *number);
    } else {
        // Must come before the record's condition list is indexed below.
        if (condition < 0 || condition >= layout->conditions)
            return false;
        // The stride has to be the same port count that portEditorData used, or the edit would
        // land on another port's element.
        const qint32 k = port + condition * qint32(record.value(QStringLiteral("ports")).toList().size());
        const QVariantMap current = record.value(QStringLiteral("conditions")).toList().at(condition).toMap();
        if (key == QLatin1String("channel")) {
            const QString name = value.toString();
            if (name.isEmpty()) {
                // All three are set to 0, so neither the name code nor the offset and size can
                // still lead to the old channel.
                add(editor.OutputOffsetFieldName, k, 0);
                add(editor.OutputSizeFieldName, k, 0);
                add(editor.OutputNameFieldName, k, 0);
            } else {
                const vl::ini::IniField *channel = definition.OutputChannels.find(name);
                const int bytes = channel ? vl::viewdata::logChannelBytes(*channel) : 0;
                if (bytes == 0 || (editor.Filter32BitChannels && bytes == 4))
                    return false;
                // Offset, size code and name code are written together, since conditionChannel may
                // look the channel up by either way.
                add(editor.OutputOffsetFieldName, k, channel->Offset);
                add(editor.OutputSizeFieldName, k, sizeCode(*channel, editor.ExtendedDataInSize));
                add(editor.OutputNameFieldName, k, vl::viewdata::channelNameCode(name));
            }
        } else if (key == QLatin1String("operator") || key == QLatin1String("relationship")) {
            const bool join = key == QLatin1String("relationship");
            const QString text = value.toString();
            const QStringList &allowed = join ? editor.ConditionRelationships : editor.Operators;
            const QString &field = join ? editor.ConditionRelationshipFieldName : editor.OperatorsFieldName;
            // The value is stored as the code of a single character, ">" as 62, so longer texts
            // are refused even when the definition lists them. The last condition takes no
            // relationship, as its join is never read.
            if (text.size() != 1 || !allowed.contains(text) || field.isEmpty()
                || (join && condition == layout->conditions - 1))
                return false;
            add(field, k, text.at(0).unicode());
        } else if (key == QLatin1String("threshold") || key == QLatin1String("hysteresis")) {
            const std::optional<double> number = numberOf(value);
            if (!number)
                return false;
            // The channel now stored for the condition sets the units in which the entered number
            // is read.
            const vl::ini::IniField *channel =
                definition.OutputChannels.find(current.value(QStringLiteral("channel")).toString());
            const double scale = channel ? m_project.scaleOf(*channel) : 1.0;
            const double translate = channel ? m_project.translateOf(*channel) : 0.0;
            // The scale is a divisor below, and a zero or non-finite one would give no usable raw
            // value.
            if (scale == 0 || !std::isfinite(scale))
                return false;
            if (key == QLatin1String("threshold")) {
                if (editor.ThresholdFieldName.isEmpty())
                    return false;
                // Undoes the display formula in reverse order: 108 with scale 1.8 and translate
                // -40 gives 108 / 1.8 + 40 = 100.
                add(editor.ThresholdFieldName, k, *number / scale - translate);
            } else {
                if (editor.HysteresisFieldName.isEmpty())
                    return false;
                // Divides by the absolute scale, as the display multiplies by it; translate plays
                // no part in a distance.
                add(editor.HysteresisFieldName, k, *number / std::abs(scale));
            }
        } else {
            return false;
        }
    }
    if (edits.empty())
        return false;
    // The edits go out in one call, so the parts of a channel change are handed over together.
    return applyFieldEditsOrReport(edits);
}
