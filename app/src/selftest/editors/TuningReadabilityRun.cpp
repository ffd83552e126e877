/*
 * Supplies the shared tools of the readability scenario: driver parameters, the failure line,
 * synthetic input, a walk over an item tree and the choice of a legible text colour. Keys go
 * through the UiDriver directly. Mouse input goes through sendMouseAt, which also advances the one
 * clock that drags and single clicks share.
 */
#include "selftest/editors/TuningReadabilityRun.h"

#include "selftest/IndicatorToolkit.h"

#include <QColor>

#include <cstdio>

namespace {

constexpr int kAfterInputMs = 30;

} // namespace

HelperSet tuningReadabilityHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 150;
    set.afterKeyMs = kAfterInputMs;
    set.keyRelease = true;
    set.findVisibleOnly = true;
    set.failurePrefix = "tuning readability: ";
    return set;
}

TuningReadabilityRun::TuningReadabilityRun(AppController &app)
    : appController(app), driver(tuningReadabilityHelpers())
{
}

bool TuningReadabilityRun::fail(const QString &reason) const
{
    // The temporary from toUtf8 lives until the end of this statement, so constData stays valid
    // for the print.
    std::fprintf(stderr, "tuning readability: %s\n", reason.toUtf8().constData());
    return false;
}

void TuningReadabilityRun::grabPng(QQuickWindow *window, const QString &name) const
{
    UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), window, name);
}

void TuningReadabilityRun::sendKey(QObject *target, int key, const QString &text, Qt::KeyboardModifiers modifiers) const
{
    driver.sendKey(target, key, modifiers, text);
}

void TuningReadabilityRun::sendMouseAt(const QPointF &scenePos, QQuickWindow *window, QEvent::Type type,
                                       Qt::MouseButton button, Qt::MouseButtons held) const
{
    // From 1000, a press is stamped 1030 and its release 1060. The clock then jumps to 2060, so
    // the next press gets 2090.
    mouseStamp += 30;
    driver.sendMouse(window, scenePos, held, button, type, mouseStamp);
    if (type == QEvent::MouseButtonRelease)
        mouseStamp += 1000;
    waitMs(kAfterInputMs);
}

void TuningReadabilityRun::dragOnItem(QQuickItem *item, QQuickWindow *window, Qt::MouseButton button,
                                      const QPointF &start, const QPointF &end) const
{
    // A null item or window makes the drag a silent no-op, so a caller notices only the missing
    // effect.
    if (!item || !window)
        return;
    // Points are mapped anew for each event, so they follow the item if it moves during the drag.
    sendMouseAt(item->mapToScene(start), window, QEvent::MouseButtonPress, button, button);
    for (const double part : {0.25, 0.5, 0.75, 1.0})
        sendMouseAt(item->mapToScene(start + (end - start) * part), window, QEvent::MouseMove, button, button);
    sendMouseAt(item->mapToScene(end), window, QEvent::MouseButtonRelease, button, Qt::NoButton);
}

QList<QQuickItem *> allItems(QQuickItem *item)
{
    QList<QQuickItem *> items;
    if (!item)
        return items;
    items.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        items.append(allItems(child));
    return items;
}

QColor readableCellTextColor(const QColor &background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}
