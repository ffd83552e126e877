#pragma once

// The built-in screens' panels loaded alone, offscreen, on a project of the
// std.ini fixture: the panel's item is the node the real dialog builder makes
// for that screen, and keys reach the panel's controls as the user's would.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include "dialogs/DialogController.h"

#include "TestSupport.h"

#include <QKeyEvent>

class StdScreenViews
{
public:
    QmlViewFixture fixture;

    AppController &app() { return fixture.services.app; }
    QQuickWindow *window() { return fixture.window.get(); }

    // A project on std.ini: offline, or on the simulated ECU and connected.
    bool open(bool online)
    {
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("Mock")}};
        if (!online)
            connection.insert(QStringLiteral("workOffline"), true);
        if (!app().createProject(QStringLiteral("StdScreens"), folder, QString(), fixturePath(QStringLiteral("std.ini")),
                                 connection))
            return false;
        if (!online)
            return true;
        return QTest::qWaitFor([&] { return app().connectionStatus() == QLatin1String("Connected"); }, 20000);
    }

    // The first node of that kind in the tree the builder makes for the screen.
    QVariantMap node(const QString &screen, const QString &kind)
    {
        return findKind(app().dialogs()->buildDialog(screen), kind);
    }

    // Shows the QML text in a window with the screen's node as `itemData` of
    // the item named by `panel` (the root when empty).
    QQuickItem *show(const QByteArray &qml, const QVariantMap &item, const QString &panel = QString(),
                     QSize size = {800, 600})
    {
        QQuickItem *root = fixture.show(qml, size);
        if (!root)
            return nullptr;
        QQuickItem *target = panel.isEmpty() ? root : QmlViewFixture::findItem(root, panel);
        if (!target)
            return nullptr;
        target->setProperty("itemData", item);
        window()->requestActivate();
        if (!QTest::qWaitForWindowActive(window()) || !fixture.nextFrame())
            return nullptr;
        return root;
    }

    // Writes the window's image under the build folder for a person to look
    // at: test-artifacts/stdscreens/<name>.png.
    bool grab(const QString &name)
    {
        const QDir dir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../test-artifacts/stdscreens")));
        // The panels draw on the page's background, not on their own.
        window()->setColor(fixture.services.theme.appBackground());
        if (!QDir().mkpath(dir.path()) || !fixture.nextFrame())
            return false;
        return window()->grabWindow().save(dir.filePath(name + QStringLiteral(".png")));
    }

    QQuickItem *item(const QString &name) { return QmlViewFixture::findItem(window()->contentItem(), name); }

    double tune(const QString &name) { return app().projectManager().value(name, 0); }
    void setTune(const QString &name, double value) { app().projectManager().setValue(name, 0, value); }

    void key(int code, Qt::KeyboardModifiers modifiers = {}, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QCoreApplication::sendEvent(window(), &press);
        QCoreApplication::sendEvent(window(), &release);
    }

    // Gives the field the focus and replaces its text by typing.
    void typeInto(QQuickItem *field, const QString &text)
    {
        field->forceActiveFocus();
        QMetaObject::invokeMethod(field, "selectAll");
        if (text.isEmpty()) {
            key(Qt::Key_Delete);
            return;
        }
        for (const QChar c : text)
            key(c.toUpper().unicode(), {}, QString(c));
    }

    // Moves the focus away from whatever holds it, as a click elsewhere does.
    void leaveField(QQuickItem *other) { other->forceActiveFocus(); }

private:
    static QVariantMap findKind(const QVariantMap &tree, const QString &kind)
    {
        if (tree.value(QStringLiteral("kind")).toString() == kind)
            return tree;
        for (const QVariant &child : tree.value(QStringLiteral("items")).toList()) {
            const QVariantMap found = findKind(child.toMap(), kind);
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
};
