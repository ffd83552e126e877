/*
 * Answers every model query as a tree with one column and no rows, while filter changes and
 * rebuilds are still signalled. setDefinition() stores its two pointers and then runs rebuild(),
 * which only counts and emits.
 */
#pragma once

// Stand-in until the project explorer is built: an empty tree that keeps the
// definition it was given and counts rebuilds.

#include <QAbstractItemModel>
#include <QString>

namespace vl::expr {
class ExpressionEvaluator;
}
namespace vl::ini {
struct IniFile;
}

class ProjectTreeModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)

public:
    explicit ProjectTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

    QModelIndex index(int, int, const QModelIndex & = {}) const override { return {}; }
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    int rowCount(const QModelIndex & = {}) const override { return 0; }
    int columnCount(const QModelIndex & = {}) const override { return 1; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    QString filterText() const { return m_filter; }
    void setFilterText(const QString &text)
    {
        // An unchanged text ends here without a signal, so a two-way binding that writes the value
        // back does not loop.
        if (text == m_filter)
            return;
        m_filter = text;
        emit filterTextChanged();
    }

    // Both pointers are stored before the rebuild, so a treeRebuilt handler that calls
    // definition() gets the new one.
    void setDefinition(const vl::ini::IniFile *definition, vl::expr::ExpressionEvaluator *evaluator)
    {
        m_definition = definition;
        m_evaluator = evaluator;
        rebuild();
    }
    // No model reset is signalled, as there are no rows a view could be holding.
    void rebuild()
    {
        ++m_rebuilds;
        emit treeRebuilt();
    }
    const vl::ini::IniFile *definition() const { return m_definition; }
    int rebuildCount() const { return m_rebuilds; }

signals:
    void filterTextChanged();
    void treeRebuilt();

private:
    QString m_filter;
    // Borrowed, not owned, and null until setDefinition() is called; the model itself never
    // dereferences it.
    const vl::ini::IniFile *m_definition = nullptr;
    vl::expr::ExpressionEvaluator *m_evaluator = nullptr;
    int m_rebuilds = 0;
};
