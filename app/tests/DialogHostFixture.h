#pragma once

// Dashboard dialogs on the real application controller: a project of the
// widget-list definition on the simulated ECU, the dark theme, a host item
// of dialogs shown at 1280 x 800, and the gestures the tests make on it. A
// test class takes it as a second base beside QObject.

#include "ViewActions.h"
#include "ViewProject.h"

#include <memory>

struct DialogHostFixture {
    std::unique_ptr<QmlViewFixture> f;
    QQuickItem *root = nullptr;

    // Opens the project and shows the host; false when either fails.
    bool openHost(const QByteArray &host)
    {
        f = std::make_unique<QmlViewFixture>();
        if (!openViewProject(*f, QStringLiteral("widgetlist-ecu.ini")))
            return false;
        f->services.theme.setThemeName(QStringLiteral("Dark"));
        root = f->show(host, QSize(1280, 800));
        return root != nullptr;
    }
    // Fails on any QML warning the test caused, then closes everything.
    void closeHost()
    {
        const QStringList warnings = f ? f->warnings : QStringList();
        f.reset();
        root = nullptr;
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    QQuickItem *item(const QString &name) const
    {
        return QmlViewFixture::findItem(f->window->contentItem(), name);
    }
    void click(QQuickItem *target)
    {
        QVERIFY2(target && target->isVisible() && target->isEnabled(), "not clickable");
        QVERIFY(f->nextFrame());
        ::click(f->window.get(), target);
    }
    void type(QQuickItem *field, const QString &text)
    {
        QVERIFY(field);
        typeText(f->window.get(), field, text);
    }
};
