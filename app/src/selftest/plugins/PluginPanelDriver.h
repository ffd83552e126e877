#pragma once

// What the plug-in panel scenarios use to drive native plug-in panels: the
// input control of a node ("pluginInput:<node>") in a window, top-level
// windows by objectName, typing into a field, clicks and key clicks on a
// window, bounded waits of 6500 ms in 20 ms slices, and reads of a panel's
// node properties that never add a node or property (a missing one reads
// as an invalid value: empty text, 0, false). GUI thread only.

#include "selftest/UiDriver.h"

#include <QPointF>
#include <QString>
#include <QVariant>

#include <functional>

class QQuickItem;
class QQuickWindow;
namespace vl::plugins {
class UiHost;
class UiInstance;
}

class PluginPanelDriver
{
public:
    static constexpr qint64 kWaitMs = 6500;
    static constexpr int kSliceMs = 20;
    static constexpr int kAfterClickMs = 120;
    static constexpr int kAfterTypingMs = 150;

    // Failure lines read "<area>: FAIL <label>".
    PluginPanelDriver(const QByteArray &area, vl::plugins::UiHost &host);

    QQuickItem *findItem(QQuickItem *root, const QString &name) const;
    // "pluginInput:<node>" in the window's content; null for a null window.
    QQuickItem *findPluginInput(QQuickWindow *window, const QString &node) const;

    void pause(int ms) const;
    // True once the condition holds; tested again after the bound.
    bool waitUntil(const std::function<bool()> &condition) const;
    bool waitPanelOpen(const QString &key) const;
    bool waitPanelGone(const QString &key) const;

    // A left click at the item's centre, then 120 ms; false for a missing
    // or disabled item (nothing is sent).
    bool clickItem(QQuickItem *item);
    // A left click at a scene point of the window.
    void clickAt(QQuickWindow *window, const QPointF &scenePos);
    // Press and release of the key on the window.
    void key(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // Active focus to the control behind an input item (a list's rows, say).
    static void giveFocus(QQuickItem *item);
    // Focus, Ctrl+A, the text as one key event without key code, then a
    // click of the key and 150 ms; false for a missing or disabled item.
    bool typeIntoInput(QQuickItem *item, const QString &text, int key) const;

    // A property of a panel's node; invalid when the panel, node or
    // property is missing.
    static QVariant property(const vl::plugins::UiInstance *panel, const QString &node, const QString &name);
    static QString text(const vl::plugins::UiInstance *panel, const char *node, const char *name);
    static double number(const vl::plugins::UiInstance *panel, const char *node, const char *name);
    static bool flag(const vl::plugins::UiInstance *panel, const char *node, const char *name);

    // Prints the failure line; false.
    bool fail(const char *label) const;

private:
    vl::plugins::UiHost &m_host;
    UiDriver m_driver;
};
