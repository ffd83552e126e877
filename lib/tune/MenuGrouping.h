#pragma once

// The menu side of the tune comparison: which tune fields a dialog, table
// or curve edits, and the walk of the definition's menus that counts the
// changed fields under each entry.
//
// These read the definition's menu, table, curve and dialog records by their
// member names (Menus with Name, Items, and items with Label, Action, Type,
// SubItems; Tables with Id, Map3dId and the X, Y and Z bin variables; Curves
// with Id, the bin variables and AdditionalYBins; Dialogs with Items of
// Type, FieldName and Action). They are templates over the definition so
// that they work with any model that carries those records; MenuModel tells
// whether a model does.

#include "tune/TuneComparison.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <concepts>
#include <utility>
#include <vector>

namespace vl::tune {

template <typename Definition>
concept MenuModel = requires(const Definition &d, const QString &name) {
    { d.Menus.begin()->Name } -> std::convertible_to<QString>;
    { d.Menus.begin()->Items.begin()->Label } -> std::convertible_to<QString>;
    { d.Menus.begin()->Items.begin()->Action } -> std::convertible_to<QString>;
    { d.Menus.begin()->Items.begin()->Type } -> std::convertible_to<QString>;
    d.Menus.begin()->Items.begin()->SubItems.begin();
    { d.Tables.find(name)->Map3dId } -> std::convertible_to<QString>;
    { d.Tables.find(name)->XBinVariable } -> std::convertible_to<QString>;
    { d.Tables.find(name)->YBinVariable } -> std::convertible_to<QString>;
    { d.Tables.find(name)->ZBinVariable } -> std::convertible_to<QString>;
    { d.Curves.find(name)->XBinVariable } -> std::convertible_to<QString>;
    { d.Curves.find(name)->YBinVariable } -> std::convertible_to<QString>;
    { d.Curves.find(name)->AdditionalYBins.begin()->Variable } -> std::convertible_to<QString>;
    { d.Dialogs.find(name)->Items.begin()->Type } -> std::convertible_to<QString>;
    { d.Dialogs.find(name)->Items.begin()->FieldName } -> std::convertible_to<QString>;
    { d.Dialogs.find(name)->Items.begin()->Action } -> std::convertible_to<QString>;
};

inline const QString &menuPathSeparator()
{
    static const QString separator = QStringLiteral(" \u203A ");
    return separator;
}

// A table by identifier, else the first whose map3d identifier is the name.
template <typename Definition>
auto findTable(const Definition &definition, const QString &name) -> decltype(definition.Tables.find(name))
{
    if (const auto *table = definition.Tables.find(name))
        return table;
    for (const auto &entry : definition.Tables) {
        if (!entry.second.Map3dId.isEmpty() && entry.second.Map3dId == name)
            return &entry.second;
    }
    return nullptr;
}

// The tune fields that a dialog, panel, table or curve edits, each once, in
// order of first occurrence; panels are followed into what they embed, every
// name at most once, so cyclic panels end.
template <typename Definition>
QStringList dialogFieldNames(const Definition &definition, const QString &name)
{
    QStringList names;
    QSet<QString> listed;
    QSet<QString> visited;
    const auto add = [&names, &listed](const QString &field) {
        if (!field.isEmpty() && !listed.contains(field)) {
            listed.insert(field);
            names.append(field);
        }
    };

    // Depth-first through embedded panels without recursion: each frame is a
    // dialog and the position of its next item.
    using Dialog = std::remove_cvref_t<decltype(*definition.Dialogs.find(name))>;
    std::vector<std::pair<const Dialog *, qsizetype>> stack;
    const auto enter = [&](const QString &target) {
        if (target.isEmpty() || visited.contains(target))
            return;
        visited.insert(target);
        if (const auto *table = findTable(definition, target)) {
            add(table->ZBinVariable);
            add(table->XBinVariable);
            add(table->YBinVariable);
        } else if (const auto *curve = definition.Curves.find(target)) {
            for (const auto &line : curve->AdditionalYBins)
                add(line.Variable);
            add(curve->YBinVariable);
            add(curve->XBinVariable);
        } else if (const Dialog *dialog = definition.Dialogs.find(target)) {
            stack.emplace_back(dialog, 0);
        }
    };

    enter(name);
    while (!stack.empty()) {
        auto &[dialog, position] = stack.back();
        if (position >= qsizetype(std::size(dialog->Items))) {
            stack.pop_back();
            continue;
        }
        const auto &item = *(std::begin(dialog->Items) + position);
        ++position;
        if (item.Type == QLatin1StringView("Panel"))
            enter(item.Action); // may grow the stack
        else
            add(item.FieldName);
    }
    return names;
}

namespace detail {

inline QString plainLabel(const QString &label)
{
    return QString(label).remove(u'&').trimmed();
}

template <typename Definition, typename Items>
void collectTargets(const Definition &definition, const Items &items, const QString &prefix,
                    QList<TuneComparison::MenuTarget> &targets)
{
    for (const auto &item : items) {
        if (item.Type == QLatin1StringView("Separator"))
            continue;
        const QString label = plainLabel(item.Label);
        const QString path = prefix.isEmpty() ? label : prefix + menuPathSeparator() + label;
        if (item.Type == QLatin1StringView("Menu")) {
            collectTargets(definition, item.SubItems, path, targets);
            continue;
        }
        if (item.Action.isEmpty())
            continue;
        QString kind;
        if (findTable(definition, item.Action))
            kind = QStringLiteral("table");
        else if (definition.Curves.contains(item.Action))
            kind = QStringLiteral("curve");
        else if (definition.Dialogs.contains(item.Action))
            kind = QStringLiteral("dialog");
        else
            continue;
        targets.append({item.Action, path, kind, 0});
    }
}

} // namespace detail

// Fills menus, outsideFields and itemCount of a comparison whose fields are set.
template <typename Definition>
void groupByMenus(TuneComparison &comparison, const Definition &definition)
{
    QSet<QString> covered;
    QSet<QString> changedTargets;
    comparison.menus.clear();
    for (const auto &menu : definition.Menus) {
        QList<TuneComparison::MenuTarget> targets;
        detail::collectTargets(definition, menu.Items, QString(), targets);
        TuneComparison::MenuGroup group;
        group.title = detail::plainLabel(menu.Name);
        for (TuneComparison::MenuTarget &target : targets) {
            for (const QString &field : dialogFieldNames(definition, target.target)) {
                if (comparison.fields.contains(field)) {
                    ++target.changeCount;
                    covered.insert(field);
                }
            }
            if (target.changeCount > 0) {
                changedTargets.insert(target.target);
                group.items.append(target);
            }
        }
        if (!group.items.isEmpty())
            comparison.menus.append(std::move(group));
    }
    comparison.itemCount = int(changedTargets.size());
    comparison.outsideFields.clear();
    for (const auto &entry : comparison.fields) {
        if (!covered.contains(entry.first))
            comparison.outsideFields.append(entry.first);
    }
}

} // namespace vl::tune
