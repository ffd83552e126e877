#pragma once

// The program's root objects and a view engine that sees them as the program
// does, for loading the module's views offscreen in a test. Every QML warning
// is collected: a view test fails on any.

#include "appcontroller/ProgramServices.h"
#include "session/ProjectSetupController.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

class QmlViewFixture
{
public:
    QmlViewFixture() : services(optionsFor(home))
    {
        // The style can be set once per process, before the first view.
        if (QQuickStyle::name() != QLatin1String("Basic"))
            QQuickStyle::setStyle(QStringLiteral("Basic"));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        services.exposeTo(engine.rootContext());
        // A view that looks for a definition must not reach beyond this
        // machine: the recovery knows no download address.
        services.app.definitionRecovery()->setDownloadUrlProvider([](const QString &) { return QStringList(); });
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &warning : list)
                warnings << warning.toString();
        });
    }

    // Creates an object from QML text that may use the module's types; the
    // object belongs to the fixture.
    QObject *create(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Velmora.App\n" + qml,
                          QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/TestView.qml")));
        return keep(component);
    }

    // Creates the module's view <name>.qml as it ships, from the room of
    // the module that holds it.
    QObject *load(const QString &name)
    {
        QQmlComponent component(&engine, viewUrl(name));
        return keep(component);
    }

    // The resource of the module's view <name>.qml in whichever room of
    // app/qml it lives; a name not in the module gives a URL that names it
    // at the module's root, so the load fails with the name in its error.
    static QUrl viewUrl(const QString &name)
    {
        const QString file = name + QStringLiteral(".qml");
        QDirIterator rooms(QStringLiteral(":/qt/qml/Velmora/App/qml"), {file}, QDir::Files,
                           QDirIterator::Subdirectories);
        const QString path = rooms.hasNext() ? rooms.next() : QStringLiteral(":/qt/qml/Velmora/App/qml/") + file;
        return QUrl(QStringLiteral("qrc") + path);
    }

    // Creates a window of the given size holding the item made from QML
    // text, shows it and waits until it is exposed.
    QQuickItem *show(const QByteArray &qml, QSize size = {800, 600})
    {
        auto *item = qobject_cast<QQuickItem *>(create(qml));
        if (!item)
            return nullptr;
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        item->setParentItem(window->contentItem());
        item->setSize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return item;
    }

    // Waits until the window has drawn one more frame, with every pending
    // layout and positioning done.
    bool nextFrame()
    {
        QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        return frames.wait(5000);
    }

    // Waits until the item can take a click where it shows: visible,
    // enabled, with a size, and laid out. Layouts and positioners place
    // their items as a frame is drawn, so the item is in its place once that
    // place stayed the same over a drawn frame.
    static bool waitUntilClickable(QQuickWindow *window, QQuickItem *target, int timeoutMs = 5000)
    {
        if (!window || !target)
            return false;
        const QDeadlineTimer deadline(timeoutMs);
        std::optional<QRectF> last;
        while (!deadline.hasExpired()) {
            if (target->isVisible() && target->isEnabled() && target->width() > 0 && target->height() > 0) {
                const QRectF place = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
                if (last == place)
                    return true;
                last = place;
            } else {
                last.reset();
            }
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            if (!frames.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
        }
        return false;
    }

    template <typename T = QObject>
    static T *find(QObject *root, const QString &objectName)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == objectName) {
            if (auto *found = qobject_cast<T *>(root))
                return found;
        }
        return root->findChild<T *>(objectName);
    }

    // The item of that name in the visual tree below the root, the root
    // included; reaches the items that repeaters and views create, which
    // have no object parent.
    static QQuickItem *findItem(QQuickItem *root, const QString &objectName)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == objectName)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = findItem(child, objectName))
                return found;
        }
        return nullptr;
    }

    // Every item of that name in the visual tree below the root, the root
    // included, in tree order.
    static QList<QQuickItem *> findAll(QQuickItem *root, const QString &objectName)
    {
        QList<QQuickItem *> found;
        if (!root)
            return found;
        if (root->objectName() == objectName)
            found.append(root);
        for (QQuickItem *child : root->childItems())
            found.append(findAll(child, objectName));
        return found;
    }

    QTemporaryDir home;
    ProgramServices services;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::vector<std::unique_ptr<QObject>> objects;
    QStringList warnings;

private:
    static ProgramOptions optionsFor(const QTemporaryDir &home)
    {
        ProgramOptions options;
        options.dataDir = QDir(home.path()).filePath(QStringLiteral("Velmora"));
        options.applicationDir = QCoreApplication::applicationDirPath();
        options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
        options.selfTest = true;
        return options;
    }

    QObject *keep(QQmlComponent &component)
    {
        QObject *object = component.create();
        if (!object) {
            for (const QQmlError &error : component.errors())
                warnings << error.toString();
            return nullptr;
        }
        objects.emplace_back(object);
        return object;
    }
};
