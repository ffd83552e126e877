/*
 * Names a dialog and locates an item by asking the menus, with the dialogs that hold it as a
 * detour for items no menu opens directly.
 */
#include "ini/DialogTitle.h"

#include "ini/IniFile.h"

#include <QSet>

#include <utility>

namespace vl::ini {

QString dialogTitle(const IniFile &definition, const IniDialog &dialog)
{
    if (!dialog.Label.trimmed().isEmpty())
        return dialog.Label;
    const QString menuText = menuTextOf(definition.Menus, dialog.Name);
    return menuText.isEmpty() ? dialog.Name : menuText;
}

// Searches outward level by level: first the target itself, then the dialogs that hold it as a
// panel, then the dialogs that hold those. The menu entry found in the fewest steps therefore
// wins.
QString menuPlaceOf(const IniFile &definition, const QString &target)
{
    // Nesting deeper than this is no place a tuner would look for.
    constexpr int kDeepestPanel = 4;
    QStringList reached{target};
    QSet<QString> seen{target};
    for (int depth = 0; depth <= kDeepestPanel && !reached.isEmpty(); ++depth) {
        QStringList holders;
        for (const QString &name : std::as_const(reached)) {
            if (const QString path = menuPathOf(definition.Menus, name); !path.isEmpty())
                return path;
            for (const auto &[dialogName, dialog] : definition.Dialogs) {
                for (const IniDialogItem &item : dialog.Items) {
                    // A dialog is queued once at most, so dialogs that hold each other do not
                    // repeat the search.
                    if (item.Type == QLatin1StringView("Panel") && item.Action == name && !seen.contains(dialogName)) {
                        seen.insert(dialogName);
                        holders.append(dialogName);
                    }
                }
            }
        }
        reached = holders;
    }
    return {};
}

} // namespace vl::ini
