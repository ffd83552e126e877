#pragma once

// What the dashboard dialogs use of the application controller, as a test
// object: a dashboard controller that records every call the dialogs make
// and answers from values the test sets, list sources, and the display-text
// and file-path services.

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

// One recorded call: its name and its arguments in order.
struct DashboardCall {
    QString name;
    QVariantList args;
};

class DashboardDialogTestDashboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString transferError READ transferError NOTIFY transferErrorChanged)
    Q_PROPERTY(bool dashMode MEMBER dashMode NOTIFY layoutChanged)
    Q_PROPERTY(int activePageIndex READ activePageIndex WRITE setActivePageIndex NOTIFY layoutChanged)

public:
    QString transferError() const { return m_transferError; }
    void setTransferError(const QString &text)
    {
        m_transferError = text;
        emit transferErrorChanged();
    }
    int activePageIndex() const { return m_activePage; }
    void setActivePageIndex(int index)
    {
        calls.append({QStringLiteral("setActivePageIndex"), {index}});
        m_activePage = index;
        emit layoutChanged();
    }

    // The calls of one name, in order.
    QList<QVariantList> callsOf(const QString &name) const
    {
        QList<QVariantList> found;
        for (const DashboardCall &call : calls) {
            if (call.name == name)
                found << call.args;
        }
        return found;
    }
    void storeWidget(const QVariantMap &record)
    {
        widgets.insert(record.value(QStringLiteral("id")).toString(), record);
        emit widgetsChanged();
    }

    Q_INVOKABLE QVariantMap widgetById(const QString &id) const { return widgets.value(id); }
    Q_INVOKABLE bool applyWidgetProperties(const QString &id, const QVariantMap &properties)
    {
        calls.append({QStringLiteral("applyWidgetProperties"), {id, properties}});
        return answer;
    }
    Q_INVOKABLE QVariantMap pageProperties(int index) const { return pages.value(index).toMap(); }
    Q_INVOKABLE bool applyPageProperties(const QString &id, const QVariantMap &properties)
    {
        calls.append({QStringLiteral("applyPageProperties"), {id, properties}});
        return answer;
    }
    Q_INVOKABLE QUrl assetUrl(const QString &path) const
    {
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    Q_INVOKABLE QVariantList exportPages(const QString &source)
    {
        calls.append({QStringLiteral("exportPages"), {source}});
        return layoutPages.value(source).toList();
    }
    Q_INVOKABLE QVariantMap inspectDashboard(const QString &file)
    {
        calls.append({QStringLiteral("inspectDashboard"), {file}});
        return inspection;
    }
    Q_INVOKABLE bool importDashboard(const QString &file, const QString &destination, bool replace, int pageIndex)
    {
        calls.append({QStringLiteral("importDashboard"), {file, destination, replace, pageIndex}});
        return answer;
    }
    Q_INVOKABLE bool exportDashboard(const QString &file, const QString &source, const QString &pageId)
    {
        calls.append({QStringLiteral("exportDashboard"), {file, source, pageId}});
        return answer;
    }

    QList<DashboardCall> calls;
    QMap<QString, QVariantMap> widgets;
    QVariantList pages;                 // pageProperties by index
    QVariantMap layoutPages;            // exportPages by source
    QVariantMap inspection;             // inspectDashboard's answer
    bool answer = true;                 // what the storing calls return
    bool dashMode = false;

signals:
    void transferErrorChanged();
    void layoutChanged();
    void widgetsChanged();

private:
    QString m_transferError;
    int m_activePage = 0;
};

class DashboardDialogTestApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DashboardDialogTestDashboard *dashboard READ dashboard CONSTANT)
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(int displayRevision READ displayRevision NOTIFY displayValuesChanged)

public:
    DashboardDialogTestDashboard *dashboard() { return &m_dashboard; }
    bool hasProject() const { return true; }
    int displayRevision() const { return 0; }

    Q_INVOKABLE QVariantList widgetListSources(bool scalars) const
    {
        return scalars ? scalarSources : channelSources;
    }
    Q_INVOKABLE QStringList outputChannelNames() const { return {}; }
    Q_INVOKABLE QString localFilePath(const QString &pathOrUrl) const
    {
        const QUrl url(pathOrUrl);
        return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    }
    // Expands "{units}" only; records what was sent.
    Q_INVOKABLE QString displayText(const QString &source, int)
    {
        expanded << source;
        return QString(source).replace(QStringLiteral("{units}"), QStringLiteral("kPa"));
    }

    QVariantList channelSources;
    QVariantList scalarSources;
    QStringList expanded;

signals:
    void projectChanged();
    void displayValuesChanged();

private:
    DashboardDialogTestDashboard m_dashboard;
};
