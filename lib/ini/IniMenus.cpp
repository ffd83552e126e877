// [Menu]: top-level menus, their entries and groups, and the lines that
// remove, relabel or retarget entries created before them.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

#include <algorithm>

namespace vl::ini {
namespace {

// Calls visit for every top-level entry of every menu and, after each, for
// its sub-entries.
template <typename Visit>
void forEachEntry(std::vector<IniMenu> &menus, Visit visit)
{
    // Entries are handed out by reference for changing in place; visit must not add or remove
    // entries, which would invalidate these loops.
    for (IniMenu &menu : menus) {
        for (IniMenuItem &item : menu.Items) {
            visit(item);
            for (IniMenuItem &sub : item.SubItems)
                visit(sub);
        }
    }
}

// Matches the label exactly as stored, mnemonic ampersands included. A group that matches goes
// together with its sub-entries; the second pass then searches the groups that remain.
void removeEntries(std::vector<IniMenu> &menus, const QString &label)
{
    const auto labelled = [&label](const IniMenuItem &item) { return item.Label == label; };
    for (IniMenu &menu : menus) {
        std::erase_if(menu.Items, labelled);
        for (IniMenuItem &item : menu.Items)
            std::erase_if(item.SubItems, labelled);
    }
}

} // namespace

// Turns "&Fuel && Spark" into "Fuel & Spark".
QString withoutMnemonics(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            result += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            result += QLatin1Char('&');
            // Skips the second ampersand of the pair, so it is not read again as a mnemonic mark.
            // In "&&&" the first two give one ampersand and the third is dropped.
            ++i;
        }
    }
    return result;
}

// Searches in display order, an entry before its sub-entries. The type test keeps separators and
// group entries from matching, though a group's sub-entries are still searched. An empty target is
// refused at once, as it would match an entry without an action.
QString menuTextOf(const std::vector<IniMenu> &menus, const QString &target)
{
    if (target.isEmpty())
        return {};
    for (const IniMenu &menu : menus) {
        for (const IniMenuItem &item : menu.Items) {
            if (item.Type == QLatin1StringView("Dialog") && item.Action == target)
                return withoutMnemonics(item.Label).trimmed();
            for (const IniMenuItem &sub : item.SubItems) {
                if (sub.Action == target && sub.Type == QLatin1StringView("Dialog"))
                    return withoutMnemonics(sub.Label).trimmed();
            }
        }
    }
    return {};
}

// Must search in the same order and with the same tests as menuTextOf, so that both describe the
// same entry for a target.
QString menuPathOf(const std::vector<IniMenu> &menus, const QString &target)
{
    if (target.isEmpty())
        return {};
    const auto shown = [](const QString &text) { return withoutMnemonics(text).trimmed(); };
    // Empty parts are dropped before joining, so an untitled group leaves no doubled separator:
    // "Tools", "" and "Test" give "Tools › Test".
    const auto path = [&](const QStringList &parts) {
        QStringList kept;
        for (const QString &part : parts) {
            if (!part.isEmpty())
                kept.append(part);
        }
        return kept.join(QStringLiteral(" \u203a "));
    };
    for (const IniMenu &menu : menus) {
        for (const IniMenuItem &item : menu.Items) {
            if (item.Type == QLatin1StringView("Dialog") && item.Action == target)
                return path({shown(menu.Name), shown(item.Label)});
            for (const IniMenuItem &sub : item.SubItems) {
                if (sub.Action == target && sub.Type == QLatin1StringView("Dialog"))
                    return path({shown(menu.Name), shown(item.Label), shown(sub.Label)});
            }
        }
    }
    return {};
}

// Accepts two spellings. With target"label" in one value, the conditions are looked for from index
// 1; with target and label as separate values, index 2 may hold the page number and the conditions
// are looked for from there.
IniMenuItem parseMenuItem(const QStringList &values)
{
    IniMenuItem item;
    const QString first = values.isEmpty() ? QString() : values.at(0).trimmed();
    const qsizetype quote = first.indexOf(u'"');
    if (!first.isEmpty() && quote > 0) {
        // Target and label written together: target"label".
        item.Action = first.left(quote).trimmed();
        item.Label = unquoteTrimmed(QStringView(first).mid(quote));
        takeBracedPair(item.Condition, item.VisibilityCondition, values, 1);
    } else {
        item.Action = first;
        // An entry given only a target shows the target's name as its label.
        item.Label = values.size() >= 2 ? unquoteTrimmed(values.at(1)) : item.Action;
        if (values.size() >= 3)
            parseInt(values.at(2), &item.PageNumber);
        takeBracedPair(item.Condition, item.VisibilityCondition, values, 2);
    }
    // Checked after both spellings so that it overrides whatever label the line gave.
    if (item.Action == QLatin1StringView("std_separator")) {
        item.Type = QStringLiteral("Separator");
        item.Label = QStringLiteral("-");
    }
    return item;
}

// Macros are expanded before the line is split, so a macro may supply the key, the "=" or several
// values. The views point into the line or into storage, which is why the results are copied out
// before returning.
bool IniParser::readPlainLine(QStringView trimmed, QString &key, QString &value, QStringList &values)
{
    QString storage;
    const QStringView expanded = expandedView(trimmed, storage);
    QStringView keyView;
    QStringView valueView;
    if (!splitKeyValue(expanded, &keyView, &valueView))
        return false;
    // As this follows the expansion, a semicolon brought in by a macro ends the value too.
    if (const qsizetype semicolon = valueView.indexOf(u';'); semicolon >= 0)
        valueView = valueView.left(semicolon).trimmed();
    key = keyView.toString();
    value = valueView.toString();
    values = splitValues(valueView);
    return true;
}

// Lines depend on those before them: the parser remembers the current menu and the open group
// between calls. Entries with no menu, or sub-entries with no open group, are dropped silently,
// and the lines that remove or change entries reach only what has been added so far.
void IniParser::parseMenuLine(IniFile &definition, QStringView line)
{
    QString key;
    QString value;
    QStringList values;
    if (!readPlainLine(line, key, value, values))
        return;
    std::vector<IniMenu> &menus = definition.Menus;
    const bool haveMenu = m_currentMenu >= 0 && m_currentMenu < qint32(menus.size());

    if (keyIs(key, u"menu")) {
        menus.push_back(IniMenu{unquoteTrimmed(values.at(0)), {}});
        m_currentMenu = qint32(menus.size()) - 1;
        // A new menu closes the group, so a later groupChildMenu needs its own groupMenu first. A
        // subMenu line does not close it.
        m_groupOpen = false;
    } else if (keyIs(key, u"subMenu")) {
        if (haveMenu)
            menus[size_t(m_currentMenu)].Items.push_back(parseMenuItem(values));
    } else if (keyIs(key, u"groupMenu")) {
        if (!haveMenu)
            return;
        IniMenuItem group;
        group.Label = unquoteTrimmed(values.at(0));
        group.Type = QStringLiteral("Menu");
        group.GroupId = ++m_groupCounter;
        menus[size_t(m_currentMenu)].Items.push_back(std::move(group));
        m_groupOpen = true;
        // The group is remembered by menu index and id rather than by pointer, because adding or
        // removing entries can move it in memory.
        m_currentGroup = m_groupCounter;
        m_groupMenu = m_currentMenu;
    } else if (keyIs(key, u"groupChildMenu")) {
        if (!m_groupOpen || m_groupMenu < 0 || m_groupMenu >= qint32(menus.size()))
            return;
        // If the group has been removed meanwhile, no id matches and the sub-entry is dropped.
        for (IniMenuItem &item : menus[size_t(m_groupMenu)].Items) {
            if (item.GroupId == m_currentGroup) {
                item.SubItems.push_back(parseMenuItem(values));
                return;
            }
        }
    } else if (keyIs(key, u"removeSubMenu")) {
        const QString label = unquoteTrimmed(values.at(0));
        // Without this test an empty label would remove every entry that has no label.
        if (!label.isEmpty())
            removeEntries(menus, label);
    } else if (keyIs(key, u"updateSubMenuLabel")) {
        if (values.size() < 2)
            return;
        const QString oldLabel = unquoteTrimmed(values.at(0));
        const QString newLabel = unquoteTrimmed(values.at(1));
        // Changes every entry with the old label, in all menus and groups, not just the first.
        forEachEntry(menus, [&](IniMenuItem &item) {
            if (item.Label == oldLabel)
                item.Label = newLabel;
        });
    } else if (keyIs(key, u"replaceSubMenu")) {
        if (values.size() < 2)
            return;
        const QString oldLabel = unquoteTrimmed(values.at(0));
        const QString target = values.at(1).trimmed();
        // Without a third value the label stays and only the target changes. Type, page number and
        // conditions are kept in either case.
        const QString newLabel = values.size() >= 3 ? unquoteTrimmed(values.at(2)) : oldLabel;
        forEachEntry(menus, [&](IniMenuItem &item) {
            if (item.Label == oldLabel) {
                item.Label = newLabel;
                item.Action = target;
            }
        });
    }
}

} // namespace vl::ini
