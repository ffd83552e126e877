/*
 * Decides whether a freshly built dialog tree differs enough from the held one to replace it.
 * refresh() takes the tree from the controller, annotate() splits off the enable states in
 * tracking mode, and sameValue() compares the rest. adopt() is the one place that replaces the
 * node and raises nodeChanged, so a true from refresh() means the node was replaced.
 */
#include "dialogs/DialogSnapshot.h"

#include "dialogs/DialogController.h"

#include <QVariantList>

#include <cmath>

namespace {

const QString kItems = QStringLiteral("items");
const QString kEnabled = QStringLiteral("enabled");
const QString kPath = QStringLiteral("path");

bool isNumber(const QVariant &value)
{
    // Only floating types count, as an integer can hold no NaN.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Gives every item of `node` its path, records its enable state and
// returns the node's copy without "enabled" at any depth.
QVariantMap annotate(QVariantMap &node, const QString &path, QHash<QString, bool> &enabled)
{
    QVariantMap stripped = node;
    stripped.remove(kEnabled);
    const auto found = node.find(kItems);
    if (found == node.end())
        return stripped;
    QVariantList items = found->toList();
    QVariantList strippedItems;
    strippedItems.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QVariantMap entry = items.at(i).toMap();
        const QString entryPath = path + QLatin1Char('/') + QString::number(i);
        // The path goes in before the recursion, so both the full entry and its stripped copy
        // carry it. The third child of the second item gets "/1/2".
        entry.insert(kPath, entryPath);
        enabled.insert(entryPath, entry.value(kEnabled, true).toBool());
        strippedItems.append(annotate(entry, entryPath, enabled));
        // Written back after the recursion, as only then does the entry hold the paths of its own
        // items.
        items[i] = entry;
    }
    *found = items;
    stripped.insert(kItems, strippedItems);
    return stripped;
}

} // namespace

DialogSnapshot::DialogSnapshot(QObject *parent) : QObject(parent) {}

bool DialogSnapshot::sameValue(const QVariant &a, const QVariant &b)
{
    const int typeA = a.typeId();
    const int typeB = b.typeId();
    if (typeA == QMetaType::QVariantMap && typeB == QMetaType::QVariantMap) {
        const QVariantMap mapA = a.toMap();
        const QVariantMap mapB = b.toMap();
        if (mapA.size() != mapB.size())
            return false;
        // QVariantMap iterates in key order, so two maps of equal size can be walked in step.
        for (auto i = mapA.cbegin(), j = mapB.cbegin(); i != mapA.cend(); ++i, ++j) {
            if (i.key() != j.key() || !sameValue(i.value(), j.value()))
                return false;
        }
        return true;
    }
    if (typeA == QMetaType::QVariantList && typeB == QMetaType::QVariantList) {
        const QVariantList listA = a.toList();
        const QVariantList listB = b.toList();
        if (listA.size() != listB.size())
            return false;
        for (qsizetype i = 0; i < listA.size(); ++i) {
            if (!sameValue(listA.at(i), listB.at(i)))
                return false;
        }
        return true;
    }
    if (isNumber(a) && isNumber(b) && std::isnan(a.toDouble()) && std::isnan(b.toDouble()))
        return true;
    return a == b;
}

bool DialogSnapshot::refresh(DialogController *controller, const QString &name, bool trackEnabled)
{
    QVariantMap tree;
    bool live = false;
    if (controller) {
        tree = controller->buildDialog(name);
        live = controller->liveDependent();
    }
    m_liveDependent = live;

    if (!trackEnabled) {
        // Clearing the structure makes the next tracked refresh adopt its tree, which the
        // untracked node has no paths for.
        m_structure.clear();
        if (sameValue(tree, m_node))
            return false;
        return adopt(std::move(tree));
    }

    QHash<QString, bool> enabled;
    QVariantMap structure = annotate(tree, QString(), enabled);
    // The table is updated before any adoption, so handlers of nodeChanged already find the states
    // for the new paths. If nothing else changed, m_node keeps its older "enabled" values and
    // isEnabled() has the current ones.
    if (enabled != m_enabled) {
        m_enabled = std::move(enabled);
        ++m_enabledRevision;
        emit enabledChanged();
    }
    if (!m_structure.isEmpty() && sameValue(structure, m_structure))
        return false;
    m_structure = tree.isEmpty() ? QVariantMap() : std::move(structure);
    return adopt(std::move(tree));
}

bool DialogSnapshot::adopt(QVariantMap tree)
{
    m_node = std::move(tree);
    emit nodeChanged();
    return true;
}
