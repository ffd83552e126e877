/*
 * Builds the list of tables and curves a definition's menus lead to. One walk object takes the
 * menus in order and resolves each entry to a table, a curve or a dialog whose panels are walked
 * in turn. Its sets of seen names last for the whole walk, so the first place that shows a target
 * fixes its position. The leftovers are added last, which is why rest() has to follow the menus.
 */
#include "ini/MenuOrder.h"

#include "ini/IniFile.h"

#include <QSet>

namespace vl::ini {

namespace {

class MenuWalk
{
public:
    explicit MenuWalk(const IniFile &definition) : m_definition(definition) {}

    void enterItems(const std::vector<IniMenuItem> &items)
    {
        for (const IniMenuItem &item : items) {
            if (item.Type == QLatin1StringView("Menu"))
                enterItems(item.SubItems); // group entries nest one level only
            else if (item.Type != QLatin1StringView("Separator"))
                enter(item.Action);
        }
    }

    // What no menu shows, in the definition's order.
    std::vector<ShownTarget> rest()
    {
        for (const auto &[id, table] : m_definition.Tables)
            add(ShownTarget::Kind::Table, id);
        for (const auto &[id, curve] : m_definition.Curves)
            add(ShownTarget::Kind::Curve, id);
        // Hands the list over by move, so a walk gives its result once.
        return std::move(m_shown);
    }

private:
    // A dialog's panels are followed depth first through a stack of
    // (dialog, next item), so panels that hold each other end.
    void enter(const QString &target)
    {
        std::vector<std::pair<const IniDialog *, size_t>> stack;
        const auto open = [&](const QString &name) {
            if (name.isEmpty())
                return;
            // The order of these tests decides when a name fits several kinds: a table's own key
            // wins over a 3D identifier, then come curves, then dialogs.
            if (m_definition.Tables.contains(name)) {
                add(ShownTarget::Kind::Table, name);
            } else if (const QString table = tableOf3d(name); !table.isEmpty()) {
                add(ShownTarget::Kind::Table, table);
            } else if (m_definition.Curves.contains(name)) {
                add(ShownTarget::Kind::Curve, name);
            } else if (const IniDialog *dialog = m_definition.Dialogs.find(name); dialog && !m_dialogs.contains(name)) {
                // Marked before its panels are read, so a dialog that leads back to itself is not
                // pushed again.
                m_dialogs.insert(name);
                stack.emplace_back(dialog, 0);
            }
        };
        open(target);
        // With panels t1, E, t2 in a dialog and t3 in dialog E, the order is t1, t3, t2: E is
        // finished before its parent goes on.
        while (!stack.empty()) {
            auto &[dialog, position] = stack.back();
            if (position >= dialog->Items.size()) {
                stack.pop_back();
                continue;
            }
            // The position advances before open() runs, because a push can move the stack's
            // elements and leave both bound names dangling.
            const IniDialogItem &item = dialog->Items[position++];
            if (item.Type == QLatin1StringView("Panel"))
                open(item.Action); // may grow the stack
        }
    }

    QString tableOf3d(const QString &name) const
    {
        for (const auto &[id, table] : m_definition.Tables) {
            if (!table.Map3dId.isEmpty() && table.Map3dId == name)
                return id;
        }
        return {};
    }

    void add(ShownTarget::Kind kind, const QString &id)
    {
        // Tables and curves have separate sets, so a curve may share its id with a table and both
        // are listed.
        QSet<QString> &seen = kind == ShownTarget::Kind::Table ? m_tables : m_curves;
        if (seen.contains(id))
            return;
        seen.insert(id);
        m_shown.push_back({kind, id});
    }

    const IniFile &m_definition;
    std::vector<ShownTarget> m_shown;
    QSet<QString> m_tables;
    QSet<QString> m_curves;
    QSet<QString> m_dialogs;
};

} // namespace

std::vector<ShownTarget> tablesAndCurvesByMenus(const IniFile &definition)
{
    MenuWalk walk(definition);
    for (const IniMenu &menu : definition.Menus)
        walk.enterItems(menu.Items);
    return walk.rest();
}

} // namespace vl::ini
