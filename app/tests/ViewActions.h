#pragma once

// Small actions on a view loaded by QmlViewFixture: pressing an item, calling
// a view's function, reading a JavaScript map and the collected warnings.

#include "QmlViewFixture.h"

#include <QJSValue>

inline QString failures(const QmlViewFixture &fixture)
{
    return fixture.warnings.join(QLatin1Char('\n'));
}

// A left click in the middle of the item, once it can take one.
inline void click(QQuickWindow *window, QQuickItem *target)
{
    QmlViewFixture::waitUntilClickable(window, target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Replaces a text field's contents by typing: select all, erase, then one
// key press per character (Latin-1 text).
inline void typeText(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    field->forceActiveFocus();
    QMetaObject::invokeMethod(field, "selectAll");
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

inline QVariantMap mapOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

inline QVariantList listOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toList();
    return value.toList();
}

inline QVariant callView(QObject *view, const char *function)
{
    QVariant result;
    QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result));
    return result;
}

// Every item below the root (the root included) whose text property reads
// the given text; for controls without an objectName.
inline QList<QQuickItem *> itemsWithText(QQuickItem *root, const QString &text)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->property("text").toString() == text)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found.append(itemsWithText(child, text));
    return found;
}

// The first button (an item with a "clicked" signal) showing the text.
inline QQuickItem *buttonWithText(QQuickItem *root, const QString &text)
{
    for (QQuickItem *item : itemsWithText(root, text)) {
        if (item->metaObject()->indexOfSignal("clicked()") >= 0)
            return item;
    }
    return nullptr;
}
