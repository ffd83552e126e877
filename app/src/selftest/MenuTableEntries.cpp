/*
 * Finds which tables a definition's menus can show by following each menu target down through
 * dialog panels. menuTableEntries walks the menus twice, dialogs in the first pass and bare tables
 * in the second, and passes entries that alwaysOffered accepts to tableShownBy. That starts
 * tableBelow, which recurses depth first with a set of the dialogs already entered.
 */
#include "selftest/MenuTableEntries.h"

#include "ini/IniFile.h"

#include <QSet>

namespace {

QString tableBelow(const vl::ini::IniFile &definition, const QString &target, QSet<QString> &seen)
{
    if (definition.Tables.find(target))
        return target;
    const vl::ini::IniDialog *dialog = definition.Dialogs.find(target);
    // The set ends the recursion when panels refer back to each other: with A holding B and B
    // holding A, the second visit to A gives an empty name.
    if (!dialog || seen.contains(target))
        return {};
    seen.insert(target);
    for (const vl::ini::IniDialogItem &item : dialog->Items) {
        // A panel behind a condition may be greyed out or hidden.
        if (item.Type != QLatin1String("Panel") || !item.Condition.trimmed().isEmpty()
            || !item.VisibilityCondition.trimmed().isEmpty())
            continue;
        const QString table = tableBelow(definition, item.Action, seen);
        if (!table.isEmpty())
            return table;
    }
    return {};
}

bool alwaysOffered(const vl::ini::IniMenuItem &entry)
{
    return entry.Type == QLatin1String("Dialog") && entry.Condition.trimmed().isEmpty()
        && entry.VisibilityCondition.trimmed().isEmpty() && !entry.Action.startsWith(QLatin1String("std_"));
}

} // namespace

QString tableShownBy(const vl::ini::IniFile &definition, const QString &target)
{
    QSet<QString> seen;
    return tableBelow(definition, target, seen);
}

std::vector<MenuTableEntry> menuTableEntries(const vl::ini::IniFile &definition, std::size_t most)
{
    std::vector<MenuTableEntry> found;
    QSet<QString> tables;
    // A dialog that holds a table is the harder case for a window that
    // shows it; bare tables fill in only where dialogs are too few.
    for (const bool dialogs : {true, false}) {
        const auto consider = [&](const vl::ini::IniMenuItem &entry) {
            // Comparing with the pass flag lets an entry through in exactly one of the two passes.
            if (found.size() >= most || !alwaysOffered(entry)
                || (definition.Dialogs.find(entry.Action) != nullptr) != dialogs)
                return;
            const QString table = tableShownBy(definition, entry.Action);
            if (table.isEmpty() || tables.contains(table))
                return;
            // The set outlives the first pass, so a bare table that a dialog already showed is not
            // listed again.
            tables.insert(table);
            found.push_back({entry.Action, entry.Label, table});
        };
        for (const vl::ini::IniMenu &menu : definition.Menus) {
            for (const vl::ini::IniMenuItem &entry : menu.Items) {
                consider(entry);
                // A condition on a group drops its children too, and groups nested deeper are not
                // entered.
                if (entry.Type == QLatin1String("Menu") && entry.Condition.trimmed().isEmpty()
                    && entry.VisibilityCondition.trimmed().isEmpty()) {
                    for (const vl::ini::IniMenuItem &child : entry.SubItems)
                        consider(child);
                }
            }
        }
    }
    return found;
}
