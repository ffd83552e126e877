/*
 * Sends synthetic mouse and key events to a window and reads plug-in panel state back, with
 * bounded waits in between. Events, waits and item lookups go through one driver set up with this
 * file's timings, while panels are looked up in the UI host. Lookups that find nothing yield null
 * or an invalid value, so scenarios can pass results on and let a later check fail.
 */
#include "selftest/plugins/PluginPanelDriver.h"

#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"
#include "plugins/UiNode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

HelperSet panelHelpers(const QByteArray &area)
{
    // Starts from the standard set and replaces only the timings. The pause after a key is 0
    // because key() adds its own short wait.
    HelperSet set = standardHelpers(area);
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.pressHoldMs = 30;
    set.afterClickMs = PluginPanelDriver::kAfterClickMs;
    set.afterKeyMs = 0;
    return set;
}

} // namespace

PluginPanelDriver::PluginPanelDriver(const QByteArray &area, vl::plugins::UiHost &host)
    : m_host(host), m_driver(panelHelpers(area))
{
}

QQuickItem *PluginPanelDriver::findItem(QQuickItem *root, const QString &name) const
{
    return m_driver.findItem(root, name);
}

QQuickItem *PluginPanelDriver::findPluginInput(QQuickWindow *window, const QString &node) const
{
    return window ? m_driver.findItem(window->contentItem(), QStringLiteral("pluginInput:") + node) : nullptr;
}

void PluginPanelDriver::pause(int ms) const
{
    m_driver.waitMs(ms);
}

bool PluginPanelDriver::waitUntil(const std::function<bool()> &condition) const
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the first wait, so one that already holds costs no delay;
    // otherwise there are at most about 6500 / 20 = 325 slices.
    while (!condition() && timer.elapsed() < kWaitMs)
        m_driver.waitMs(kSliceMs);
    // Evaluated again even after success, so a condition runs at least twice. It must be
    // repeatable and must still hold on the second call.
    return condition();
}

bool PluginPanelDriver::waitPanelOpen(const QString &key) const
{
    return waitUntil([this, key] { return m_host.findPanel(key) != nullptr; });
}

bool PluginPanelDriver::waitPanelGone(const QString &key) const
{
    return waitUntil([this, key] { return m_host.findPanel(key) == nullptr; });
}

bool PluginPanelDriver::clickItem(QQuickItem *item)
{
    return m_driver.clickItemAt(item, Qt::LeftButton, 0.5, 0.5);
}

void PluginPanelDriver::clickAt(QQuickWindow *window, const QPointF &scenePos)
{
    // Rounded to whole pixels, so 10.6 becomes 11.
    const QPointF point(qRound(scenePos.x()), qRound(scenePos.y()));
    const qint64 stamp = m_driver.advanceClickCounter();
    m_driver.sendMouse(window, point, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, stamp);
    // On release the set of held buttons is empty while the button that changed is still the left
    // one, as in real Qt events. The time stamp moves on by 40 without an actual wait.
    m_driver.sendMouse(window, point, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, stamp + 40);
    m_driver.waitMs(1);
}

void PluginPanelDriver::key(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers) const
{
    // Only these three keys carry text. With a modifier the text is dropped, so Ctrl+A arrives as
    // a shortcut and types nothing.
    QString text;
    if (key == Qt::Key_Return)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Escape)
        text = QString(QChar(0x1b));
    else if (key == Qt::Key_Tab)
        text = QStringLiteral("\t");
    m_driver.sendKey(window, key, modifiers, modifiers == Qt::NoModifier ? text : QString());
    m_driver.waitMs(1);
}

void PluginPanelDriver::giveFocus(QQuickItem *item)
{
    if (!item)
        return;
    // An item that defines takeFocus() decides itself which inner control gets the focus;
    // indexOfMethod() gives -1 for the others.
    if (item->metaObject()->indexOfMethod("takeFocus()") >= 0)
        QMetaObject::invokeMethod(item, "takeFocus");
    else
        item->forceActiveFocus(Qt::OtherFocusReason);
}

bool PluginPanelDriver::typeIntoInput(QQuickItem *item, const QString &text, int keyCode) const
{
    if (!item || !item->isEnabled() || !item->window())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(item->window());
    item->forceActiveFocus(Qt::OtherFocusReason);
    // Selects the old content, so the text that follows replaces it instead of being added to it.
    key(window, Qt::Key_A, Qt::ControlModifier);
    // Key code 0 with the whole string as text: "abc" is one event, not three. sendEvent()
    // delivers before it returns, so the event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
    key(window, keyCode);
    pause(kAfterTypingMs);
    return true;
}

QVariant PluginPanelDriver::property(const vl::plugins::UiInstance *panel, const QString &node, const QString &name)
{
    // value() returns null for an unknown node and, unlike operator[], does not insert one.
    const vl::plugins::UiNode *found = panel ? panel->nodes.value(node) : nullptr;
    return found ? found->props().value(name) : QVariant();
}

QString PluginPanelDriver::text(const vl::plugins::UiInstance *panel, const char *node, const char *name)
{
    return property(panel, QLatin1String(node), QLatin1String(name)).toString();
}

double PluginPanelDriver::number(const vl::plugins::UiInstance *panel, const char *node, const char *name)
{
    // A missing node gives 0 just like a stored 0, so a check for 0 does not prove that the node
    // exists.
    return property(panel, QLatin1String(node), QLatin1String(name)).toDouble();
}

bool PluginPanelDriver::flag(const vl::plugins::UiInstance *panel, const char *node, const char *name)
{
    return property(panel, QLatin1String(node), QLatin1String(name)).toBool();
}

bool PluginPanelDriver::fail(const char *label) const
{
    m_driver.reportFailure(QLatin1String(label));
    // The constant result lets a step print its label and stop with a single "return fail(...)".
    return false;
}
