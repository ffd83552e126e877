#pragma once

// What the interface size scenarios measure a window by: where an item lies
// in its window, a frame drawn, the main window on the dashboard at
// 1280 x 800 that they start from and Preferences opened over it.

#include <QRectF>
#include <QString>

class AppController;
class QQuickItem;
class QQuickWindow;
class UiDriver;

namespace windowmeasures {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

QRectF sceneRect(const QQuickItem *item);

// The item lies within its window, half a pixel of rounding allowed.
bool withinWindow(const QQuickItem *item);

// The item lies between its window's left and right sides, half a pixel
// of rounding allowed.
bool withinSides(const QQuickItem *item);

// A part above the item scrolls.
bool insideScrollingPart(const QQuickItem *item);

// The item lies where the window shows it: within the window and within
// the shown height of every part above it that scrolls.
bool inSight(const QQuickItem *item);

// The folder named by VL_WIDGET_EVIDENCE_DIR, made when it is named; empty
// when it is not.
QString evidenceFolder();

// The main window, working offline, on the dashboard, shown at 1280 x 800;
// null when there is no main window with a dashboard.
QQuickWindow *dashboardWindow(AppController &app, UiDriver &driver);

// Waits, up to the bound, until the window has drawn a frame after this
// call, then lets the views settle; false when it drew none.
bool drewFrame(QQuickWindow *window, UiDriver &driver, qint64 boundMs);

// Preferences as the File menu's entry opens it, once it shows (up to the
// bound); null when it does not.
QQuickWindow *openPreferences(AppController &app, UiDriver &driver, qint64 boundMs);

} // namespace windowmeasures
