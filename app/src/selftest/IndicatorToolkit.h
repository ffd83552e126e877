#pragma once

// What the widget indicators scenario shares: live values for the sync and
// gear-shift channels, the background an indicator is expected to draw
// under the theme, the readable-text check (relative luminance and contrast
// ratio as in WCAG 2, at least 4.5), a gauge's effective face colour,
// pressing and holding a dashboard button and typing into one field of the
// widget properties form. No helper prints anything; a missing item gives
// false or an invalid colour. GUI thread only.

#include <QColor>
#include <QString>

class AppController;
class QObject;
class QQuickWindow;
class UiDriver;

// ---- pure colour rules ------------------------------------------------------
// The relative luminance of a colour's red, green and blue.
double relativeLuminance(const QColor &colour);
// (L1 + 0.05) / (L2 + 0.05), the lighter over the darker.
double contrastRatio(const QColor &a, const QColor &b);
// Text on the background is readable: a ratio of at least 4.5.
bool isReadable(const QColor &text, const QColor &background);
// The background an indicator draws for its colour: when on, pure red,
// yellow and the greens (#00FF00, #008000) stand for the theme's "error",
// "warning" and "success"; when off, white stands for "surfaceBackground";
// anything else is drawn as it is. The theme's colours are read as
// properties of the theme object.
QColor themedIndicatorColor(const QObject &theme, const QColor &colour, bool on);

// ---- driving the dashboard -----------------------------------------------------
// Replaces the live values by {triggerSyncState, tcu_isShifting}, then
// waits 180 ms.
void setSyncShiftOverride(AppController &app, const UiDriver &driver, int sync, int shifting);
// The text indicator shows the text exactly on the expected background, in
// a colour readable on it, or does so within 10 s.
bool checkIndicatorState(const UiDriver &driver, QQuickWindow *window, const QString &id, const QString &text,
                         const QColor &background);
// The gauge face colour as the widget item resolves it; invalid when the
// widget or its colour is missing.
QColor gaugeFaceColorOf(const UiDriver &driver, QQuickWindow *window, const QString &id);
// A left press on the button face held for holdMs, then the release and
// 120 ms; false when the face is not shown.
bool holdDashboardButton(const UiDriver &driver, QQuickWindow *window, const QString &id, int holdMs);
// Replaces the text of the form field of the key (select all, the text or
// Backspace, Tab), then 60 ms; false when the field is not shown.
bool enterWidgetProperty(const UiDriver &driver, QQuickWindow *window, const QString &key, const QString &text);
