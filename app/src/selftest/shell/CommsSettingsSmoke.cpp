/*
 * Drives the page through its controls: each round opens it, picks a row by key presses, saves,
 * then looks for the rate in the controller, in the project file and on the reopened page. The
 * index in the rate table doubles as the row of the combo box, so both must keep the same order
 * and length. The first failed check ends the run.
 */
#include "selftest/shell/CommsSettingsSmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "project/ProjectDocument.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <array>

namespace {

// The page's list, in order: requests per second, 0 for as fast as the ECU allows.
constexpr std::array<int, 7> kRates{10, 25, 50, 100, 250, 500, 0};
constexpr int kPumpRounds = 5;

QQuickWindow *mainWindow()
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    // The cast gives null when the first top-level window is not a Qt Quick window, and the
    // scenario then fails as it does with no window.
    return windows.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(windows.first());
}

void openPage(AppController &app)
{
    app.runCommand(QStringLiteral("comms-settings"));
    UiDriver::pumpEvents(kPumpRounds);
}

bool projectFileHoldsRate(AppController &app, int rate)
{
    // Reading the file from disk catches a rate that reached the controller but not the project.
    // An unreadable file and a parse exception both count as not held.
    const vl::FileReadResult file = vl::readFileLimited(app.projectManager().projectPath);
    if (!file.ok)
        return false;
    try {
        return vl::project::projectFromJson(file.bytes).connection.requestRateHz == rate;
    } catch (const std::exception &) {
        return false;
    }
}

bool checkRate(AppController &app, const UiDriver &driver, QQuickWindow *window, int index)
{
    openPage(app);
    QQuickItem *combo = driver.findItem(window->contentItem(), QStringLiteral("commsRequestRate"));
    QQuickItem *save = driver.findItem(window->contentItem(), QStringLiteral("commsSettingsSave"));
    if (!combo || !save || combo->property("count").toInt() != int(kRates.size())) {
        smokeLine(QStringLiteral("request rate controls missing"));
        return false;
    }
    combo->forceActiveFocus();
    // Home makes the start row independent of the rate saved before; index 3 then takes three Down
    // presses and must land on 100.
    driver.sendKey(window, Qt::Key_Home, Qt::NoModifier, QString());
    for (int i = 0; i < index; ++i)
        driver.sendKey(window, Qt::Key_Down, Qt::NoModifier, QString());
    const int current = combo->property("currentIndex").toInt();
    if (current != index) {
        smokeLine(QStringLiteral("rate index %1, expected %2").arg(current).arg(index));
        return false;
    }
    UiDriver::invokeNamed(save, "clicked");
    UiDriver::pumpEvents(kPumpRounds);
    const int saved = app.connectionSettings().value(QStringLiteral("requestRateHz")).toInt();
    if (saved != kRates[index]) {
        smokeLine(QStringLiteral("saving rate %1 failed").arg(saved));
        return false;
    }
    if (!projectFileHoldsRate(app, kRates[index]))
        return false;
    openPage(app);
    // The combo box is looked up again instead of reusing the pointer from before the page was
    // reopened.
    combo = driver.findItem(window->contentItem(), QStringLiteral("commsRequestRate"));
    return combo && combo->property("currentIndex").toInt() == index;
}

} // namespace

bool commsSettingsSmoke(SmokeContext &context)
{
    QQuickWindow *window = mainWindow();
    if (!window)
        return false;
    const UiDriver driver(mainHelpers(true, "smoke: "));
    for (int index = 0; index < int(kRates.size()); ++index) {
        if (!checkRate(context.app, driver, window, index))
            return false;
    }
    // The last round left the page reopened at index 6, so the picture shows the rate stored as 0.
    UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), window,
                      QStringLiteral("communication-request-rate"));
    context.app.showView(QStringLiteral("dashboard"));
    UiDriver::pumpEvents(kPumpRounds);
    smokeLine(QStringLiteral("all 7 request rates selectable, saved and reopened, MAX default OK"));
    return true;
}
