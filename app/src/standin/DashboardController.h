#pragma once

// Stand-in until the dashboard is built: the surface the application
// controller uses. It holds no layout and shows nothing.

#include <QObject>
#include <QString>

namespace vl::project {
class ProjectManager;
}

class DashboardController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int activePageIndex READ activePageIndex WRITE setActivePageIndex NOTIFY layoutChanged)

public:
    DashboardController(vl::project::ProjectManager *, QObject *parent) : QObject(parent) {}

    void setDashMode(bool on) { m_dashMode = on; }
    bool dashMode() const { return m_dashMode; }
    void loadProject() {}
    void clearLayout() {}
    int activePageIndex() const { return 0; }
    // A layout without pages ignores every index.
    void setActivePageIndex(int) {}
    void syncIniTuningViews(const QString &, const QString &) {}

signals:
    void layoutChanged();
    void widgetsChanged();

private:
    bool m_dashMode = false;
};
