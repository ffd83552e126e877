// [KeyActions]: key combinations that show a dialog.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {

void IniParser::parseKeyActionsLine(IniFile &definition, const QString &key, const QString &value)
{
    if (key.compare(u"showPanel", Qt::CaseInsensitive) != 0)
        return;
    const QStringList values = splitValues(value);
    // Without a second value there is no dialog to show, so the line is dropped. Values past the
    // second are ignored, and a repeated combination is added again, in line order.
    if (values.size() < 2)
        return;
    IniKeyAction action;
    action.KeyCombination = values.at(0).trimmed();
    action.TargetDialog = values.at(1).trimmed();
    definition.KeyActions.push_back(std::move(action));
}

} // namespace vl::ini
