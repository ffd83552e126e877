// The "&3D Tables" and "&Curves" menus: every table and curve of the
// definition, sorted by title and filed under the first definition menu
// that reaches it, or else under its first letter.

#include "appcontroller/AppController.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// Finds the menu each target belongs to. The whole walk runs in the constructor, after which
// `groups` and `order` hold the result. The definition is kept by reference and must outlive the
// object.
class GroupWalk
{
public:
    explicit GroupWalk(const vl::ini::IniFile &definition) : m_definition(definition)
    {
        // A menu may name a table by its Map3dId instead of its name. This has to be filled before
        // the first walk, because visit resolves each target through it.
        for (const auto &[name, table] : definition.Tables) {
            if (!table.Map3dId.isEmpty())
                m_aliases.insert(table.Map3dId, name);
        }
        for (const vl::ini::IniMenu &menu : definition.Menus) {
            // Ampersands mark shortcut keys and are dropped, so "&Fuel" files under "Fuel". Two
            // menus that end up with the same label share one group.
            m_label = QString(menu.Name).remove(QLatin1Char('&')).trimmed();
            if (!order.contains(m_label))
                order.append(m_label);
            // The visited names count for one menu only, while `groups` lasts over all of them. A
            // later menu may walk a dialog again but cannot move what is already filed.
            m_visited.clear();
            walk(menu.Items);
        }
    }

    QHash<QString, QString> groups; // target name -> group label
    QStringList order;              // group labels in menu order

private:
    void walk(const std::vector<vl::ini::IniMenuItem> &items)
    {
        for (const vl::ini::IniMenuItem &item : items) {
            if (item.Type == QLatin1String("Separator"))
                continue;
            // Submenus are walked under the unchanged m_label, so a nested item is filed under its
            // top-level menu.
            if (item.Type == QLatin1String("Menu"))
                walk(item.SubItems);
            else
                visit(item.Action);
        }
    }

    void visit(const QString &name)
    {
        const QString resolved = m_aliases.value(name, name);
        if (resolved.isEmpty() || m_visited.contains(resolved))
            return;
        // Marked before the descent into the panels: if dialog A holds panel B and B holds A, the
        // second visit to A stops instead of recursing without end.
        m_visited.insert(resolved);
        if (!groups.contains(resolved))
            groups.insert(resolved, m_label);
        // A table shown as a panel inside a dialog, at whatever depth, is filed under the menu
        // that opens the dialog.
        if (const vl::ini::IniDialog *dialog = m_definition.Dialogs.find(resolved)) {
            for (const vl::ini::IniDialogItem &item : dialog->Items) {
                if (item.Type == QLatin1String("Panel"))
                    visit(item.Action);
            }
        }
    }

    const vl::ini::IniFile &m_definition;
    QHash<QString, QString> m_aliases;
    QSet<QString> m_visited;
    QString m_label;
};

// "#" for a label that starts with no letter.
QString letterKey(const QString &label)
{
    const QString text = label.trimmed();
    if (text.isEmpty())
        return QStringLiteral("#");
    const QChar upper = text.front().toUpper();
    // Plain ASCII needs the range test, and other scripts go by isLetter. "fuel" gives "F",
    // "émission" gives "É" and "2nd map" gives "#".
    if ((upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) || (upper.unicode() >= 0x80 && upper.isLetter()))
        return QString(upper);
    return QStringLiteral("#");
}

// Sorts pointers to the container's entries, so tables and curves are not copied. Equal titles
// keep the definition's order. The comparison respects case, which puts "Zeta" before "alpha".
template<typename Map>
QList<QPair<QString, QVariantMap>> sortedEntries(const AppController &app, const Map &items, char32_t icon)
{
    std::vector<const typename Map::Entry *> sorted;
    for (const auto &entry : items)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto *a, const auto *b) { return a->second.Title < b->second.Title; });
    QList<QPair<QString, QVariantMap>> pairs;
    for (const auto *entry : sorted) {
        // The icon is a code point beyond 16 bits, which a single QChar cannot hold, hence the
        // conversion from UCS-4.
        QVariantMap record = app.menuEntry(entry->second.Title, {}, {}, true, QString::fromUcs4(&icon, 1));
        record.insert(QStringLiteral("navigate"), entry->second.Id);
        pairs.append({entry->second.Id, record});
    }
    return pairs;
}

QVariantMap listMenu(const QString &label, const QVariantList &items)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("items"), items}};
}

} // namespace

// Splits the entries into those a menu reaches and the rest, filed by letter. Entries are appended
// in the order they arrive, so each submenu keeps the title order of sortedEntries.
QVariantList AppController::groupMenuEntries(const QList<QPair<QString, QVariantMap>> &pairs,
                                             const QHash<QString, QString> &groups, const QStringList &order) const
{
    QHash<QString, QVariantList> named;
    QMap<QString, QVariantList> letters; // ordered by key in code-unit order
    for (const auto &[id, entry] : pairs) {
        const auto group = groups.constFind(id);
        if (group != groups.cend())
            named[*group].append(entry);
        else
            letters[letterKey(entry.value(QStringLiteral("label")).toString())].append(entry);
    }

    QVariantList items;
    for (const QString &label : order) {
        const auto group = named.constFind(label);
        // Menus that reach no table or curve of this kind get no submenu.
        if (group == named.cend())
            continue;
        QVariantMap entry = menuEntry(label, {}, {}, true, {});
        entry.insert(QStringLiteral("submenu"), *group);
        items.append(entry);
    }
    // The separator is added only when there is something on both sides of it.
    if (!items.isEmpty() && !letters.isEmpty())
        items.append(QVariantMap{{QStringLiteral("separator"), true}});
    // The map iterates by key, which puts "#" before "A" and accented letters after "Z".
    for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
        QVariantMap entry = menuEntry(it.key(), {}, {}, true, {});
        entry.insert(QStringLiteral("submenu"), it.value());
        items.append(entry);
    }
    return items;
}

QVariantList AppController::tableAndCurveMenus(const vl::ini::IniFile &definition) const
{
    // One walk serves both menus, as it files targets by name whatever their kind. A definition
    // without tables or without curves gets no menu for them.
    const GroupWalk walk(definition);
    QVariantList menus;
    if (!definition.Tables.isEmpty()) {
        menus.append(listMenu(QStringLiteral("&3D Tables"),
                              groupMenuEntries(sortedEntries(*this, definition.Tables, 0x1F4CA), walk.groups,
                                               walk.order)));
    }
    if (!definition.Curves.isEmpty()) {
        menus.append(listMenu(QStringLiteral("&Curves"),
                              groupMenuEntries(sortedEntries(*this, definition.Curves, 0x1F4C8), walk.groups,
                                               walk.order)));
    }
    return menus;
}
