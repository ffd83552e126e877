#pragma once

// What the benchmarks of QML views share: program options that keep the
// program inside a temporary home and off the network, and a wait for the
// next frame of a window.

#include "appcontroller/ProgramServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace bench {

inline ProgramOptions viewOptions(const QTemporaryDir &home)
{
    ProgramOptions options;
    options.dataDir = QDir(home.path()).filePath(QStringLiteral("Velmora"));
    options.applicationDir = QCoreApplication::applicationDirPath();
    options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
    return options;
}

// Runs the event loop until the window has swapped one more frame, or gives
// up after ten seconds. It asks for no frame itself: a caller that has
// changed nothing calls window->update() first.
inline bool waitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

// A frame drawn now, whether or not anything changed.
inline bool waitForUpdatedFrame(QQuickWindow *window)
{
    window->update();
    return waitForFrame(window);
}

} // namespace bench
