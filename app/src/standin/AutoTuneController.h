#pragma once

// Stand-in until AutoTune is built: the surface the application controller
// and the start-up use. It never runs.

#include <QHash>
#include <QObject>
#include <QString>

class AppController;

class AutoTuneController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(int runState READ runState NOTIFY changed)

public:
    explicit AutoTuneController(AppController &app);

    bool active() const { return false; }
    int runState() const { return 0; } // idle 0, running 1, paused 2
    void clearProject() {}
    void loadProject() {}
    void save() {}
    void liveSample(const QHash<QString, double> &, double) {}
    Q_INVOKABLE void start() {}
    Q_INVOKABLE void stop() {}

signals:
    void changed();
};
