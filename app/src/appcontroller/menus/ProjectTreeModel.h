#pragma once

// The project explorer's tree: the definition's menus as rows, narrowed by a
// filter text. Every rebuild is merged into the rows already shown (moves,
// inserts, removals and per-row data changes), never a reset, so a view keeps
// its expanded rows, its selection and its position.

#include <QAbstractItemModel>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vl::expr {
class ExpressionEvaluator;
}
namespace vl::ini {
struct IniFile;
struct IniMenuItem;
}

class ProjectTreeModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IconNameRole,
        ActionRole,
        NodeEnabledRole,
        NodeTypeRole,
        NodeKeyRole,
        NodeTipRole,
    };

    // One row. A node owns its children; `parent` is a plain back link.
    struct Node {
        QString name;
        QString iconName;
        QString action;
        QString nodeType = QStringLiteral("category");
        bool enabled = true;
        // Why a row is greyed, in words, when its condition is not the reason.
        QString tip;
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    explicit ProjectTreeModel(QObject *parent = nullptr);
    ~ProjectTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);

    // The sentence for a target that opens no screen in this program, empty
    // for one that does; unset, every target opens.
    std::function<QString(const QString &)> noScreenReason;

    // Stores both (either may be null) and rebuilds.
    void setDefinition(const vl::ini::IniFile *definition, vl::expr::ExpressionEvaluator *evaluator);
    // Builds the tree again from the stored definition and filter; enable
    // and visibility conditions are evaluated here and only here.
    void rebuild();

signals:
    void filterTextChanged();
    void treeRebuilt();

private:
    Node *nodeFor(const QModelIndex &index) const;
    std::unique_ptr<Node> buildMenuItemNode(const vl::ini::IniMenuItem &item) const;
    static bool matchesFilter(const Node &node, const QString &lowerFilter);
    static std::unique_ptr<Node> filterNode(const Node &node, const QString &lowerFilter);
    static std::unique_ptr<Node> cloneNode(const Node &node);
    void syncChildren(Node *shown, Node *fresh, const QModelIndex &shownIndex);

    const vl::ini::IniFile *m_definition = nullptr;
    vl::expr::ExpressionEvaluator *m_evaluator = nullptr;
    QString m_filterText;
    std::unique_ptr<Node> m_fullTree;
    std::unique_ptr<Node> m_shownTree;
};
