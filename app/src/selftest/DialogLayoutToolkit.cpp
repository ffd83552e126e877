/*
 * Opens tuning pop-out windows for layout checks, finds the editor views inside them, and feeds
 * and reads back graph data through the QML objects' own methods and properties. A caller opens a
 * window first and hands it to the finders. Failure comes back as null, false or an empty list,
 * and the helpers accept a null window or object, so a failed step can be passed on.
 */
#include "selftest/DialogLayoutToolkit.h"

#include "appcontroller/AppController.h"
#include "selftest/UiDriver.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QQuickWindow>

#include <cstdio>

namespace {

constexpr int kSettleMs = 100;

const UiDriver &layoutDriver()
{
    static const UiDriver driver(dialogLayoutHelpers());
    return driver;
}

QQuickItem *findInWindow(QQuickWindow *window, const QString &name)
{
    return window ? layoutDriver().findItem(window->contentItem(), name) : nullptr;
}

} // namespace

// The waits let the window appear after navigation and its layout settle after the resize. A
// window with the right name that is not a QQuickWindow ends the search with null.
QQuickWindow *openLayoutPopout(AppController &app, const QString &name)
{
    std::fprintf(stderr, "dialog layouts: opening %s\n", name.toLocal8Bit().constData());
    app.navigate(name);
    layoutDriver().waitMs(kSettleMs);
    const QString windowName = QStringLiteral("tuningPopout:") + name;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() != windowName)
            continue;
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            return nullptr;
        quick->resize(1100, 850);
        layoutDriver().waitMs(kSettleMs);
        return quick;
    }
    return nullptr;
}

QQuickItem *findTableEditorView(QQuickWindow *window)
{
    return findInWindow(window, QStringLiteral("tableEditorView"));
}

QQuickItem *findCurveEditorView(QQuickWindow *window)
{
    return findInWindow(window, QStringLiteral("curveEditorView"));
}

// The third value of each sample is fixed at 1. The result tells whether the method could be
// invoked, not what it did with the sample.
bool appendGraphSample(QObject *graph, double time, double first, double second)
{
    if (!graph)
        return false;
    const QVariantList values{first, second, 1};
    return QMetaObject::invokeMethod(graph, "appendSample", Q_ARG(QVariant, QVariant(time)),
                                     Q_ARG(QVariant, QVariant(values)));
}

QVariantList graphHistory(QObject *graph)
{
    QVariant result;
    if (!graph || !QMetaObject::invokeMethod(graph, "history", Q_RETURN_ARG(QVariant, result)))
        return {};
    // A JavaScript array can arrive wrapped in a QJSValue, so it is unwrapped before the list
    // conversion.
    if (result.userType() == qMetaTypeId<QJSValue>())
        result = result.value<QJSValue>().toVariant();
    return result.toList();
}

QVariantList listProperty(QObject *object, const char *name)
{
    if (!object)
        return {};
    QVariant value = object->property(name);
    if (value.userType() == qMetaTypeId<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value.toList();
}
