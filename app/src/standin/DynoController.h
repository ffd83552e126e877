#pragma once

// Stand-in until the dyno is built: the surface the application controller
// uses. It detects no pulls.

#include <QHash>
#include <QObject>
#include <QString>

class AppController;

class DynoController : public QObject
{
    Q_OBJECT

public:
    explicit DynoController(AppController *parent);

    void clearProject() {}
    void loadProject() {}
    void setConnected(bool connected) { m_connected = connected; }
    bool connected() const { return m_connected; }
    void liveSample(const QHash<QString, double> &, double) {}

private:
    bool m_connected = false;
};
