#include "ini/DialogTitle.h"

#include "ini/IniFile.h"

namespace vl::ini {

QString dialogTitle(const IniFile &definition, const IniDialog &dialog)
{
    if (!dialog.Label.trimmed().isEmpty())
        return dialog.Label;
    const QString menuText = menuTextOf(definition.Menus, dialog.Name);
    return menuText.isEmpty() ? dialog.Name : menuText;
}

} // namespace vl::ini
