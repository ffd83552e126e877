/*
 * Works out which colours an indicator should show and checks them against the items in the
 * window, and operates dashboard buttons and property fields with synthetic input. Live values are
 * overridden first, then the indicator is polled until text, background and readability agree or
 * the time runs out. Items are found through the driver by a fixed prefix and the widget's id or
 * key, and a missing item gives false or an invalid colour.
 */
#include "selftest/IndicatorToolkit.h"

#include "appcontroller/AppController.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSValue>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinimumRatio = 4.5;
constexpr int kAfterOverrideMs = 180;
constexpr qint64 kIndicatorStateMs = 10000;
constexpr int kAfterButtonMs = 120;
constexpr int kFocusMs = 40;
constexpr int kAfterEntryMs = 60;
constexpr qint64 kButtonStamp = 500;

// Undoes the sRGB encoding, since luminance must be summed from linear light; dark values lie on
// the straight part of the curve.
double linear(float channel)
{
    const double x = channel;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

QColor themeColour(const QObject &theme, const char *name)
{
    const QVariant value = theme.property(name);
    // An unknown property gives an invalid colour, which does not equal a valid one in a later
    // comparison.
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

void keyPress(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text, false, 1);
    QCoreApplication::sendEvent(window, &event);
}

QQuickItem *find(const UiDriver &driver, QQuickWindow *window, const QString &name)
{
    return window ? driver.findItem(window->contentItem(), name) : nullptr;
}

} // namespace

double relativeLuminance(const QColor &colour)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isReadable(const QColor &text, const QColor &background)
{
    // On white, the grey #767676 passes with about 4.54 and #777777 fails with about 4.48.
    return contrastRatio(text, background) >= kMinimumRatio;
}

// Only exact, opaque matches are replaced by theme colours. Red becomes "error" when on but stays
// red when off; white is replaced only when off.
QColor themedIndicatorColor(const QObject &theme, const QColor &colour, bool on)
{
    if (on) {
        if (colour == QColor(0xFF, 0, 0))
            return themeColour(theme, "error");
        if (colour == QColor(0xFF, 0xFF, 0))
            return themeColour(theme, "warning");
        if (colour == QColor(0, 0xFF, 0) || colour == QColor(0, 0x80, 0))
            return themeColour(theme, "success");
    } else if (colour == QColor(0xFF, 0xFF, 0xFF)) {
        return themeColour(theme, "surfaceBackground");
    }
    return colour;
}

void setSyncShiftOverride(AppController &app, const UiDriver &driver, int sync, int shifting)
{
    // Both channels go in as one table, so no state with only one of them changed is shown in
    // between.
    app.commsController()->liveData().setValueOverrides(
        {{QStringLiteral("triggerSyncState"), double(sync)}, {QStringLiteral("tcu_isShifting"), double(shifting)}});
    driver.waitMs(kAfterOverrideMs);
}

static bool indicatorShows(const UiDriver &driver, QQuickWindow *window, const QString &id, const QString &text,
                           const QColor &background)
{
    const QQuickItem *textItem = find(driver, window, QStringLiteral("widgetIndicatorText:") + id);
    const QQuickItem *backgroundItem = find(driver, window, QStringLiteral("widgetBackground:") + id);
    if (!textItem || !backgroundItem)
        return false;
    if (textItem->property("text").toString() != text)
        return false;
    // The match is exact, so the expected colour must already be the themed one. Readability is
    // then judged against this same background.
    if (backgroundItem->property("color").value<QColor>() != background)
        return false;
    return isReadable(textItem->property("color").value<QColor>(), background);
}

bool checkIndicatorState(const UiDriver &driver, QQuickWindow *window, const QString &id, const QString &text,
                         const QColor &background)
{
    // The state follows the override at the next live tick and frame, which
    // a busy machine delays: wait for it, within a bound.
    QElapsedTimer timer;
    timer.start();
    // The condition looks the items up anew on each try, so an item that is created or replaced
    // during the wait is still found.
    return UiDriver::waitUntil(timer, [&] { return indicatorShows(driver, window, id, text, background); },
                               kIndicatorStateMs);
}

QColor gaugeFaceColorOf(const UiDriver &driver, QQuickWindow *window, const QString &id)
{
    const QQuickItem *item = find(driver, window, QStringLiteral("dashboardWidget:") + id);
    if (!item)
        return {};
    QVariant data = item->property("wd");
    // A script object must be converted before it can be read as a map; without this the colour
    // would be missing.
    if (data.canConvert<QJSValue>())
        data = data.value<QJSValue>().toVariant();
    return QColor::fromString(data.toMap().value(QStringLiteral("gaugeFaceColor")).toString());
}

bool holdDashboardButton(const UiDriver &driver, QQuickWindow *window, const QString &id, int holdMs)
{
    const QQuickItem *face = find(driver, window, QStringLiteral("dashboardButton:") + id);
    if (!face)
        return false;
    // Taken once before the press, so the release goes to the same point even if the face moves
    // while held.
    const QPointF centre = face->mapToScene(QPointF(face->width() / 2, face->height() / 2));
    driver.sendMouse(window, centre, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, kButtonStamp);
    driver.waitMs(holdMs);
    // The time stamps differ by exactly the hold time: holding for 800 ms gives 500 and 1300.
    driver.sendMouse(window, centre, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, holdMs + kButtonStamp);
    driver.waitMs(kAfterButtonMs);
    return true;
}

// Replaces the content of a property field as a user would. True means that the field was found
// and the keys were sent, not that the value was accepted.
bool enterWidgetProperty(const UiDriver &driver, QQuickWindow *window, const QString &key, const QString &text)
{
    QQuickItem *field = find(driver, window, QStringLiteral("widgetProperty:") + key);
    if (!field)
        return false;
    driver.scrollIntoView(field); // waits the set's 40 ms
    // Tops the wait up to 40 ms: a set that waits 25 ms after scrolling gets another 15.
    if (driver.set().afterScrollMs < kFocusMs)
        driver.waitMs(kFocusMs - driver.set().afterScrollMs);
    field->forceActiveFocus();
    // Selects the old content, so that the next key replaces it. An empty text needs Backspace for
    // this, as typing nothing would leave the old value.
    keyPress(window, Qt::Key_A, Qt::ControlModifier, QString());
    if (text.isEmpty())
        keyPress(window, Qt::Key_Backspace, Qt::NoModifier, QString());
    else
        keyPress(window, 0, Qt::NoModifier, text);
    // Moves the focus on, which ends the editing in the field.
    keyPress(window, Qt::Key_Tab, Qt::NoModifier, QString());
    driver.waitMs(kAfterEntryMs);
    return true;
}
