/*
 * Gives the checks their shared means to report a failure, let events run, look up objects and
 * pick a channel or constant that suits a test. The two reporting helpers return false, so a check
 * can print and fail in one return statement. Lookups give null or an empty result when nothing
 * fits, which the caller has to test.
 */
#include "selftest/FullRunHelpers.h"

#include "ini/IniFile.h"
#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSValue>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <cmath>

namespace {
constexpr int kEventPassMs = 50;
constexpr int kSettleRounds = 15;
} // namespace

bool failWith(const QString &line)
{
    smokeLine(line);
    return false;
}

bool checkFailed(const QString &check)
{
    smokeLine(QStringLiteral("%1 failed").arg(check));
    return false;
}

QQuickWindow *firstQuickWindow()
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    // Only the first window is considered: if it is not a Qt Quick window the result is null, even
    // when a later one is.
    return windows.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(windows.first());
}

void eventPass()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, kEventPassMs);
}

void settleRun()
{
    UiDriver::pumpEvents(kSettleRounds);
}

QString layoutEvidenceDir()
{
    return qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR");
}

// Follows QObject ownership and leaves root itself out, whereas the next helper follows the visual
// item tree and includes it.
QObject *findObjectBelow(QObject *root, const QString &name)
{
    return root ? root->findChild<QObject *>(name) : nullptr;
}

QQuickItem *findQuickItemBelow(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findQuickItemBelow(child, name))
            return found;
    }
    return nullptr;
}

QVariantMap variantToMap(const QVariant &value)
{
    // A script object held in a variant has to be converted by QJSValue first; toMap() alone would
    // not give its properties.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

void pressKeyOnly(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (window) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, false, 1);
        // Delivered before the call returns, so the event can live on the stack. Without a window
        // only the event rounds run.
        QCoreApplication::sendEvent(window, &press);
    }
    UiDriver::pumpEvents(5);
}

void flushDeferredDeletes()
{
    // Naming the event type matters: processEvents() does not carry out deletions requested at the
    // current loop level. The null receiver means every object of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString ecuChannel(const vl::ini::IniFile &definition)
{
    for (const auto &[name, channel] : definition.OutputChannels) {
        if (channel.Type == vl::ini::IniFieldKind::Scalar && !channel.Expression && !channel.IsPcVariable)
            return name;
    }
    return {};
}

QString roomyConstant(const vl::ini::IniFile &definition, const std::function<double(const QString &)> &value,
                      double step, double reach)
{
    // Allows for rounding: 0.3 / 0.1 comes out just below 3 and still counts as whole, while 0.25
    // / 0.1 = 2.5 does not.
    const auto whole = [](double steps) { return std::abs(steps - std::round(steps)) < 1e-9; };
    for (const auto &[number, page] : definition.Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            // A scale of zero or less is refused before the division by it.
            if (field.Type != vl::ini::IniFieldKind::Scalar || field.IsPcVariable || field.ScaleExpression
                || field.TranslateExpression || field.MinExpression || field.MaxExpression || field.Scale <= 0
                || !whole(step / field.Scale) || !field.HasMax)
                continue;
            const double now = value(field.Name);
            // With a maximum of 100 and a reach of 10, a present value of 90 fits and 91 does not.
            if (now >= field.Min && now + reach <= field.Max)
                return field.Name;
        }
    }
    return {};
}
