#pragma once

// The model behind the tuning-view editor window: the tuning views of the
// project's definition copy ("mainController.ini") as rows that the user
// retitles, conditions, reorders, removes, adds from legacy files or from
// dashboard pages, and edits as dashboard pages. Edits stay in memory until
// the application controller writes serialize() into the definition copy.
//
// GUI thread only. Operations that can fail return an error text, empty on
// success.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <utility>
#include <vector>

namespace vl::project {
class ProjectManager;
}
namespace vl::dash {
struct DashboardPage;
struct TuningViewEntry;
}
class DashboardController;

class TuningViewEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool modified READ modified NOTIFY changed)

public:
    TuningViewEditorController(vl::project::ProjectManager *project, DashboardController *dashboard,
                               QObject *parent = nullptr);

    QVariantList rows() const { return m_rowMaps; }
    bool modified() const { return m_listModified || m_layoutEdited; }

    Q_INVOKABLE QString load();
    Q_INVOKABLE void setTitle(int row, const QString &title);
    Q_INVOKABLE void setCondition(int row, const QString &condition);
    Q_INVOKABLE void move(int row, int delta);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE QString addFromFile(const QString &pathOrUrl);
    Q_INVOKABLE QString addFromPage(const QString &pageId);
    Q_INVOKABLE QString editLayout(int row);
    Q_INVOKABLE QVariantList pages() const;
    Q_INVOKABLE QString preview(int row) const;

    // The definition copy in the project folder; empty without a project file.
    QString iniPath() const;
    // The new definition text. Throws std::runtime_error: a row without a tab
    // title, a view that reading the text would leave out, the writer's
    // checks, or a definition copy that changed since load.
    QByteArray serialize();
    // (name, MD5 of the data written) of the rows made from or linked to pages,
    // as the last serialize recorded them.
    std::vector<std::pair<QString, QString>> views() const { return m_savedViews; }

signals:
    void changed();

private:
    struct Row {
        QString name;
        QString title;
        QString hash;
        QString condition;
        QByteArray data;
        QByteArray line;
        QByteArray encoded;
        bool leftOut = false; // its data passed the budget when read: kept as stored
        QString initialTitle;
        QString initialCondition;
        bool fromPage = false;
        QString pageId;
        QByteArray snapshot;
    };

    void refreshRows();
    QString appendRow(Row row);
    QByteArray pageLayoutJson(const vl::dash::DashboardPage &page) const;
    QByteArray pageViewXml(const vl::dash::DashboardPage &page) const;
    QByteArray editedViewXml(const Row &row) const;
    QByteArray viewXmlForRow(const Row &row) const;
    vl::dash::TuningViewEntry entryOf(const Row &row) const;
    QList<vl::dash::TuningViewEntry> entriesOf(const std::vector<Row> &rows) const;
    bool validRow(int row) const { return row >= 0 && row < int(m_rows.size()); }

    vl::project::ProjectManager *m_project;
    DashboardController *m_dashboard;
    std::vector<Row> m_rows;
    QVariantList m_rowMaps;
    QByteArray m_definitionText;
    std::vector<std::pair<QString, QString>> m_savedViews;
    bool m_listModified = false;
    bool m_layoutEdited = false;
    QTimer m_refreshTimer;
};
