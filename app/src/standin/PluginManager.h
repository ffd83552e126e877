#pragma once

// Stand-in until the plug-in runtime is built: the surface the start-up
// and the main window use. It loads and starts no plug-in, so a shutdown
// has nothing to wait for.

#include <QObject>
#include <QString>

namespace vl::plugins {

class PluginManager : public QObject
{
    Q_OBJECT

public:
    PluginManager(const QString &workerPath, bool developmentAllowed, bool safeMode, QObject *parent,
                  const QString &dataDir)
        : QObject(parent), workerPath(workerPath), developmentAllowed(developmentAllowed), safeMode(safeMode),
          dataDir(dataDir)
    {
    }

    QString bundledPluginsDir;
    const QString workerPath;
    const bool developmentAllowed;
    const bool safeMode;
    const QString dataDir;

    bool loadDevelopment(const QString &) { return false; }
    Q_INVOKABLE bool requestShutdown() { return true; }

signals:
    void activationRequested(const QString &id);
    void shutdownFinished();
};

} // namespace vl::plugins
