// [PortEditor]: the programmable output ports editor. Its first line, of
// any key, brings the editor into being.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

// Member 0 names the constant; the labels that follow are appended.
void readLabelledList(const QString &value, QString &fieldName, QStringList &labels)
{
    // Member 0 is read without a size check, so this relies on splitValues giving at least one
    // member, even for an empty value.
    const QStringList values = splitValues(value);
    fieldName = values.at(0).trimmed();
    // A line `f, "A", "B"` sets fieldName to f and appends A and B. If the key comes again, the
    // new name replaces the old one, but its labels join those already in the list.
    for (qsizetype i = 1; i < values.size(); ++i)
        labels.append(unquoteTrimmed(values.at(i)));
}

// The member that a key naming one constant fills, or null.
QString *fieldNameMember(IniPortEditor &editor, const QString &key)
{
    // The table points into the editor passed in, so it is built anew on each call and cannot be
    // static.
    const struct {
        const char16_t *key;
        QString *member;
    } kMembers[] = {
        {u"threshold", &editor.ThresholdFieldName},
        {u"hysteresis", &editor.HysteresisFieldName},
        {u"powerOnValue", &editor.PowerOnValueFieldName},
        {u"triggerValue", &editor.TriggerValueFieldName},
        {u"outputOffset", &editor.OutputOffsetFieldName},
        {u"outputSize", &editor.OutputSizeFieldName},
        {u"outputName", &editor.OutputNameFieldName},
        {u"outputCanId", &editor.OutputCanIdFieldName},
        {u"portActiveDelay", &editor.ActiveDelayFieldName},
        {u"portInactiveDelay", &editor.InactiveDelayFieldName},
    };
    for (const auto &entry : kMembers) {
        if (keyIs(key, entry.key))
            return entry.member;
    }
    // Null lets the caller go on to test the keys that do not name a constant.
    return nullptr;
}

} // namespace

void IniParser::parsePortEditorLine(IniFile &definition, const QString &key, const QString &value)
{
    // Created once only: a second emplace would discard what earlier lines stored. A key that no
    // branch below knows changes nothing more.
    if (!definition.PortEditor)
        definition.PortEditor.emplace();
    IniPortEditor &editor = *definition.PortEditor;
    if (keyIs(key, u"portEditor")) {
        const QStringList values = splitValues(value);
        editor.Name = values.at(0).trimmed();
        // A line with a name alone leaves the title as it was.
        if (values.size() >= 2)
            editor.Title = unquoteTrimmed(values.at(1));
    } else if (keyIs(key, u"topicHelp")) {
        // The value is not split, so a comma stays part of the help text.
        editor.TopicHelp = unquoteTrimmed(value);
    } else if (keyIs(key, u"enabledPorts")) {
        readLabelledList(value, editor.EnabledFieldName, editor.EnabledPorts);
    } else if (keyIs(key, u"operators")) {
        readLabelledList(value, editor.OperatorsFieldName, editor.Operators);
    } else if (keyIs(key, u"conditionRelationship")) {
        readLabelledList(value, editor.ConditionRelationshipFieldName, editor.ConditionRelationships);
    } else if (QString *member = fieldNameMember(editor, key)) {
        *member = value.trimmed();
    } else if (keyIs(key, u"activateOption")) {
        // Options are only ever switched on.
        const QString option = value.trimmed();
        // An option of another name is passed over.
        if (keyIs(option, u"extendedDataInSize"))
            editor.ExtendedDataInSize = true;
        else if (keyIs(option, u"filter32BitChannels"))
            editor.Filter32BitChannels = true;
    }
}

} // namespace vl::ini
