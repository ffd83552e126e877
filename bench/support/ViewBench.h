#pragma once

// What the benchmarks of QML views share: program options that keep the
// program inside a temporary home and off the network, a scene placed in a
// window, a wait for the next frame of a window, and the main function that
// sets up the offscreen application.

#include "appcontroller/ProgramServices.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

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

// Makes the scene the QML text describes in an engine that already sees
// the program's objects, and shows its root item at the given size in the
// window; root keeps the scene. Null, with the component's errors in
// error, when the scene does not load.
inline QQuickItem *placeScene(QQmlEngine &engine, const QByteArray &qml, const QUrl &url, QQuickWindow &window,
                              QSize size, std::unique_ptr<QObject> &root, QString *error = nullptr)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, url);
    root.reset(component.create());
    auto *item = qobject_cast<QQuickItem *>(root.get());
    if (!item) {
        if (error)
            *error = component.errorString();
        return nullptr;
    }
    window.resize(size);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(size));
    window.show();
    return item;
}

// A temporary home and projects folder, the program's objects, an engine
// that sees them, and a scene's root item in a window.
struct ViewScene {
    QTemporaryDir home;
    QTemporaryDir projects;
    ProgramServices services{viewOptions(home)};
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow window;
    QString error;

    QQuickItem *view() const { return qobject_cast<QQuickItem *>(root.get()); }

    // Shows the scene over the program's objects and waits for its frame.
    bool showScene(const QByteArray &qml, const QUrl &url, QSize size)
    {
        services.exposeTo(engine.rootContext());
        return placeScene(engine, qml, url, window, size, root, &error) && waitForUpdatedFrame(&window);
    }
};

// How the offscreen window draws: the software renderer, or the default
// renderer with native text as the first-frame measurements take it.
enum class Drawing { Software, NativeText };

// The main function of a view benchmark: an offscreen application in the
// Basic style, then the benchmarks named on the command line.
inline int runViewBenchmarks(int argc, char **argv, Drawing drawing)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (drawing == Drawing::Software)
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    if (drawing == Drawing::NativeText)
        QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
