#pragma once

// The run state of the tuning readability scenario, handed from phase to
// phase, and the routines its phases share: event-loop waits of 20 ms
// slices with 5 ms sleeps, a 150 ms settle, lookups of visible items, key
// press and release followed by 30 ms, single mouse events and drags sent
// straight to a window, evidence into VL_LAYOUT_EVIDENCE_DIR and the
// failure line "tuning readability: <reason>". GUI thread only.

#include "selftest/UiDriver.h"

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

class AppController;
class TableEditorController;

// The scenario's helper parameters.
HelperSet tuningReadabilityHelpers();

struct TuningReadabilityRun {
    explicit TuningReadabilityRun(AppController &app);

    AppController &appController;
    UiDriver driver;
    double typedCurveValue = 0;
    QPointer<QQuickWindow> veWindow;
    QPointer<QQuickItem> veTableView;
    QPointer<QQuickItem> veGrid;
    QPointer<QQuickItem> veCrosshair;
    QPointer<TableEditorController> veEditor;
    double veDevicePixelRatio = 1;
    // Stamps of the synthetic mouse events: +30 per event, +1000 after a
    // release, so that two separate clicks never form a double click.
    mutable qint64 mouseStamp = 1000;

    // Prints the failure line and gives false.
    bool fail(const QString &reason) const;
    void settle() const { driver.settle(); }
    void waitMs(int ms) const { driver.waitMs(ms); }
    QQuickItem *findItem(QQuickItem *root, const QString &name) const { return driver.findItem(root, name); }
    void grabPng(QQuickWindow *window, const QString &name) const;
    void sendKey(QObject *target, int key, const QString &text = QString(),
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // One mouse event at a scene point of the window, then 30 ms.
    void sendMouseAt(const QPointF &scenePos, QQuickWindow *window, QEvent::Type type, Qt::MouseButton button,
                     Qt::MouseButtons held) const;
    // Press at start, four moves to a quarter, half, three quarters and all
    // of the way, release at end; points in item coordinates.
    void dragOnItem(QQuickItem *item, QQuickWindow *window, Qt::MouseButton button, const QPointF &start,
                    const QPointF &end) const;
};

// The item followed by all its descendants, depth first, each child's
// subtree in child order; visible or not.
QList<QQuickItem *> allItems(QQuickItem *item);

// The colour a value cell's text must take over its background: black or
// white, whichever contrasts more with it (black on a tie).
QColor readableCellTextColor(const QColor &background);

// The table phases, in the order the scenario runs them; each prints its
// own failure and gives false to stop.
bool veReadabilityPhase(TuningReadabilityRun &run);
bool veEditingPhase(TuningReadabilityRun &run);
bool veSurfacePhase(TuningReadabilityRun &run);
