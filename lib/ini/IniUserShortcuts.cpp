// [UserShortcuts]: named keys that open or toggle a definition object, and
// the classification of a shortcut's target.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {

// Reads shortcut lines into UserShortcuts and labels each target with the kind of object that
// bears its name. The label is worked out once, while the line is parsed, and stored with the
// shortcut. Kinds are tried in a fixed order and the first match wins, so a name that is both a
// table and a curve gives "Table".
QString targetType(const IniFile &definition, const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    if (definition.Tables.contains(name))
        return QStringLiteral("Table");
    if (definition.Curves.contains(name))
        return QStringLiteral("Curve");
    if (definition.Dialogs.contains(name))
        return QStringLiteral("Dialog");
    if (definition.Scalars.contains(name))
        return QStringLiteral("Scalar");
    // Fields are searched page by page, before output channels: a name found in both gives
    // "Field".
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &field : page.Fields) {
            if (field.Name == name)
                return QStringLiteral("Field");
        }
    }
    if (definition.OutputChannels.contains(name))
        return QStringLiteral("OutputChannel");
    return QStringLiteral("Unknown");
}

void IniParser::parseUserShortcutsLine(IniFile &definition, const QString &key, const QString &value)
{
    if (key.compare(u"shortcut", Qt::CaseInsensitive) != 0)
        return;
    const QStringList values = splitValues(value);
    // The first five values are required; the toggle flag and condition are optional.
    if (values.size() < 5)
        return;
    IniUserShortcut shortcut;
    shortcut.Id = values.at(0).trimmed();
    shortcut.Name = unquoteTrimmed(values.at(1));
    shortcut.Key = unquoteTrimmed(values.at(2));
    shortcut.Modifiers = unquoteTrimmed(values.at(3));
    shortcut.Target = unquoteTrimmed(values.at(4));
    // Only "true", in any case, sets the flag; "1" does not.
    if (values.size() > 5)
        shortcut.IsToggle = values.at(5).trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
    if (values.size() > 6)
        shortcut.Condition = unquoteTrimmed(values.at(6));
    // Only what the file defined before this line is known here.
    shortcut.TargetType = targetType(definition, shortcut.Target);
    if (shortcut.Id.isEmpty())
        return;
    // The key is a copy because shortcut, which holds the Id, is moved in the same call.
    const QString id = shortcut.Id;
    definition.UserShortcuts.insertOrAssign(id, std::move(shortcut));
}

} // namespace vl::ini
