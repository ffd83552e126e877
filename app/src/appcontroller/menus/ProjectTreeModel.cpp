/*
 * Turns the definition's menus into the rows of an item model. A rebuild makes a complete tree in
 * m_fullTree, takes a filtered or plain copy of it, then compares that copy with m_shownTree level
 * by level and announces each difference to the views. Indexes point at nodes of m_shownTree, so
 * its root stays the same object and its rows change only inside the merge. Conditions are read
 * while the tree is built, so a changed tune value shows up only after another rebuild.
 */
#include "appcontroller/menus/ProjectTreeModel.h"

#include "appcontroller/menus/MenuTarget.h"

#include "expr/ExpressionEvaluator.h"
#include "ini/IniFile.h"
#include "ini/IniMenu.h"

#include <QStringList>

#include <algorithm>

namespace {

using Node = ProjectTreeModel::Node;

std::unique_ptr<Node> copyOfFields(const Node &node)
{
    auto copy = std::make_unique<Node>();
    copy->name = node.name;
    copy->iconName = node.iconName;
    copy->action = node.action;
    copy->nodeType = node.nodeType;
    copy->enabled = node.enabled;
    copy->tip = node.tip;
    return copy;
}

void adopt(Node &parent, std::unique_ptr<Node> child)
{
    child->parent = &parent;
    parent.children.push_back(std::move(child));
}

// Decides whether a fresh node is a row already shown. Enabled state, icon and tip are left out
// because the merge updates them in place; a new name, action or type means another row.
bool sameRow(const Node &a, const Node &b)
{
    return a.name == b.name && a.action == b.action && a.nodeType == b.nodeType;
}

// Each text is preceded by its length, so a colon or slash inside a name cannot make two different
// paths read alike. The name "Fuel" without an action gives "4:Fuel0:".
QString keyComponent(const Node &node)
{
    return QString::number(node.name.size()) + QLatin1Char(':') + node.name + QString::number(node.action.size())
         + QLatin1Char(':') + node.action;
}

} // namespace

ProjectTreeModel::ProjectTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_fullTree(std::make_unique<Node>()), m_shownTree(std::make_unique<Node>())
{
}

ProjectTreeModel::~ProjectTreeModel() = default;

// ---- item model -------------------------------------------------------------

ProjectTreeModel::Node *ProjectTreeModel::nodeFor(const QModelIndex &index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return m_shownTree.get();
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeFor(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    // The index carries the node's raw address. That address survives moves and inserts, because
    // the vector shifts the unique_ptrs and not the nodes; it ends when the row is erased.
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

QModelIndex ProjectTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // A top-level row has the root as its parent, and the root has no index, so the answer is
    // invalid. Row numbers are not stored: a deeper row's parent is searched for among the
    // grandparent's children.
    const Node *parentNode = nodeFor(index)->parent;
    if (!parentNode || parentNode == m_shownTree.get() || !parentNode->parent)
        return {};
    const auto &siblings = parentNode->parent->children;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [parentNode](const std::unique_ptr<Node> &n) { return n.get() == parentNode; });
    return createIndex(int(found - siblings.begin()), 0, const_cast<Node *>(parentNode));
}

int ProjectTreeModel::rowCount(const QModelIndex &parent) const
{
    return int(nodeFor(parent)->children.size());
}

int ProjectTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ProjectTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeFor(index);
    if (!index.isValid() || node == m_shownTree.get())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return node->name;
    case IconNameRole:
        return node->iconName;
    case ActionRole:
        return node->action;
    case NodeEnabledRole:
        return node->enabled;
    case NodeTypeRole:
        return node->nodeType;
    case NodeTipRole:
        return node->tip;
    // The walk stops at the root, which has no parent, and prepending puts the top-level menu
    // first. "VE Table" with action "veTable1" under the menu "Fuel" gives "4:Fuel0:/8:VE
    // Table8:veTable1". Siblings with the same name and action share a key.
    case NodeKeyRole: {
        QStringList components;
        for (const Node *n = node; n && n->parent; n = n->parent)
            components.prepend(keyComponent(*n));
        return components.join(QLatin1Char('/'));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ProjectTreeModel::roleNames() const
{
    return {{NameRole, "name"},           {IconNameRole, "iconName"}, {ActionRole, "action"},
            {NodeEnabledRole, "nodeEnabled"}, {NodeTypeRole, "nodeType"}, {NodeKeyRole, "nodeKey"},
            {NodeTipRole, "nodeTip"}};
}

// ---- filter and rebuild -----------------------------------------------------

void ProjectTreeModel::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    emit filterTextChanged();
    // One or two characters narrow too little to be worth it: the rows stay
    // as they are until the filter is cleared or reaches three characters.
    if (text.isEmpty() || text.size() > 2)
        rebuild();
}

void ProjectTreeModel::setDefinition(const vl::ini::IniFile *definition, vl::expr::ExpressionEvaluator *evaluator)
{
    m_definition = definition;
    m_evaluator = evaluator;
    rebuild();
}

void ProjectTreeModel::rebuild()
{
    m_fullTree = std::make_unique<Node>();
    if (m_definition) {
        for (const vl::ini::IniMenu &menu : m_definition->Menus) {
            auto menuNode = std::make_unique<Node>();
            menuNode->name = vl::ini::withoutMnemonics(menu.Name);
            menuNode->iconName = QStringLiteral("folder");
            for (const vl::ini::IniMenuItem &item : menu.Items) {
                if (auto child = buildMenuItemNode(item))
                    adopt(*menuNode, std::move(child));
            }
            adopt(*m_fullTree, std::move(menuNode));
        }
    }

    std::unique_ptr<Node> candidate;
    // One or two characters count as no filter here, so a rebuild that comes from setDefinition()
    // then shows the whole tree: "fu" filters nothing, "fue" does.
    if (m_filterText.size() > 2) {
        const QString lowerFilter = m_filterText.toLower();
        candidate = std::make_unique<Node>();
        for (const auto &menu : m_fullTree->children) {
            if (auto copy = filterNode(*menu, lowerFilter))
                adopt(*candidate, std::move(copy));
        }
    } else {
        candidate = cloneNode(*m_fullTree);
    }

    // The merge moves new nodes out of candidate and leaves null slots behind; m_fullTree stays
    // whole because candidate is a copy.
    syncChildren(m_shownTree.get(), candidate.get(), {});
    emit treeRebuilt();
}

std::unique_ptr<ProjectTreeModel::Node> ProjectTreeModel::buildMenuItemNode(const vl::ini::IniMenuItem &item) const
{
    if (item.Type == QLatin1String("Separator"))
        return nullptr;
    const MenuItemState state = menuItemState(item, m_evaluator);
    // A hidden submenu drops out here with everything below it, and the conditions of its entries
    // are not evaluated.
    if (!state.visible)
        return nullptr;

    auto node = std::make_unique<Node>();
    node->name = vl::ini::withoutMnemonics(item.Label);
    node->enabled = state.enabled;

    if (item.Type == QLatin1String("Menu")) {
        node->iconName = QStringLiteral("folder");
        for (const vl::ini::IniMenuItem &sub : item.SubItems) {
            if (auto child = buildMenuItemNode(sub))
                adopt(*node, std::move(child));
        }
        return node;
    }

    node->action = menuTarget(item);
    if (noScreenReason) {
        node->tip = noScreenReason(node->action);
        if (!node->tip.isEmpty())
            node->enabled = false;
    }
    // Tables and curves are looked up by the plain action, not by the target with its page number.
    // A name found in both counts as a table.
    if (m_definition && m_definition->Tables.contains(item.Action))
        node->nodeType = QStringLiteral("table");
    else if (m_definition && m_definition->Curves.contains(item.Action))
        node->nodeType = QStringLiteral("curve");
    else
        node->nodeType = QStringLiteral("dialog");
    node->iconName = node->nodeType;
    return node;
}

bool ProjectTreeModel::matchesFilter(const Node &node, const QString &lowerFilter)
{
    return node.name.toLower().contains(lowerFilter) || node.action.toLower().contains(lowerFilter);
}

// A leaf is kept by its own match, a folder when it or something below it matches. Children are
// filtered in either case: with "fuel", a folder "Fuel" holding just "VE Table" (action
// "veTable1") comes back without children.
std::unique_ptr<ProjectTreeModel::Node> ProjectTreeModel::filterNode(const Node &node, const QString &lowerFilter)
{
    if (node.children.empty())
        return matchesFilter(node, lowerFilter) ? copyOfFields(node) : nullptr;

    std::vector<std::unique_ptr<Node>> kept;
    for (const auto &child : node.children) {
        if (auto copy = filterNode(*child, lowerFilter))
            kept.push_back(std::move(copy));
    }
    if (kept.empty() && !matchesFilter(node, lowerFilter))
        return nullptr;
    auto copy = copyOfFields(node);
    for (auto &child : kept)
        adopt(*copy, std::move(child));
    return copy;
}

std::unique_ptr<ProjectTreeModel::Node> ProjectTreeModel::cloneNode(const Node &node)
{
    auto copy = copyOfFields(node);
    for (const auto &child : node.children)
        adopt(*copy, cloneNode(*child));
    return copy;
}

// ---- merge ------------------------------------------------------------------

void ProjectTreeModel::syncChildren(Node *shown, Node *fresh, const QModelIndex &shownIndex)
{
    // Makes the rows equal to the fresh ones position by position: after pass i, rows 0 to i are
    // settled and the later ones still wait for a match. Shown A, B, C against fresh C, A, D moves
    // C to the front, keeps A, inserts D at row 2 and finally removes B, by then row 3.
    auto &rows = shown->children;
    const int freshCount = int(fresh->children.size());
    for (int i = 0; i < freshCount; ++i) {
        std::unique_ptr<Node> &freshChild = fresh->children[std::size_t(i)];
        // The search starts at i, so a settled row is not matched twice and equal siblings pair up
        // in order.
        const auto match = std::find_if(rows.begin() + std::min<qsizetype>(i, qsizetype(rows.size())), rows.end(),
                                        [&](const std::unique_ptr<Node> &n) { return sameRow(*n, *freshChild); });
        if (match == rows.end()) {
            // The new node goes in with its whole subtree, so one inserted row is announced and
            // nothing below it needs comparing.
            beginInsertRows(shownIndex, i, i);
            freshChild->parent = shown;
            rows.insert(rows.begin() + i, std::move(freshChild));
            endInsertRows();
            continue;
        }
        const int from = int(match - rows.begin());
        if (from != i) {
            // Here from is greater than i, so the destination i means "before row i" in the old
            // numbering. The rotation shifts rows i to from - 1 down by one, which matches what
            // was announced.
            beginMoveRows(shownIndex, from, from, shownIndex, i);
            std::rotate(rows.begin() + i, rows.begin() + from, rows.begin() + from + 1);
            endMoveRows();
        }
        Node *shownChild = rows[std::size_t(i)].get();
        const QModelIndex childIndex = index(i, 0, shownIndex);
        if (shownChild->enabled != freshChild->enabled || shownChild->iconName != freshChild->iconName
            || shownChild->tip != freshChild->tip) {
            shownChild->enabled = freshChild->enabled;
            shownChild->iconName = freshChild->iconName;
            shownChild->tip = freshChild->tip;
            emit dataChanged(childIndex, childIndex, {NodeEnabledRole, IconNameRole, NodeTipRole});
        }
        syncChildren(shownChild, freshChild.get(), childIndex);
    }
    if (int(rows.size()) > freshCount) {
        beginRemoveRows(shownIndex, freshCount, int(rows.size()) - 1);
        rows.erase(rows.begin() + freshCount, rows.end());
        endRemoveRows();
    }
}
