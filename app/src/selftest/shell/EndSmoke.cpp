/*
 * Splits one scenario over two program starts, and the project file on disk decides which half
 * runs. The first half leaves an unsaved edit behind; the second listens for errors while the
 * application starts and turns the outcome into the exit code, 0 if something was told and 1 if
 * not.
 */
#include "selftest/shell/EndSmoke.h"

#include "appcontroller/AppController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kTyped = 12;
constexpr int kToldBoundMs = 10000;

QString fieldToEdit()
{
    const QString field = qEnvironmentVariable("VL_END_SMOKE_FIELD");
    return field.isEmpty() ? QStringLiteral("ignitionTable") : field;
}

bool startAgain(AppController &app)
{
    // The flag is shared because the timer callback reads it after this function has returned.
    auto told = std::make_shared<bool>(false);
    // Connected before start(), so that an error emitted during the start itself is caught.
    QObject::connect(&app, &AppController::errorOccurred, &app, [told](const QString &title, const QString &text) {
        *told = true;
        smokeLine(QStringLiteral("end: told at start: %1 | %2").arg(title, text));
    });
    app.start();
    QTimer::singleShot(kToldBoundMs, &app, [told] {
        if (!*told)
            smokeLine(QStringLiteral("end: nothing told at start"));
        QCoreApplication::exit(*told ? 0 : 1);
    });
    // An error told during start() ends the program on the next turn of the event loop, since
    // exit() has no effect before a loop runs. One told later is noted, but the program ends only
    // when the 10000 ms timer fires.
    if (*told)
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return true;
}

} // namespace

bool endSmoke(SmokeContext &context)
{
    AppController &app = context.app;
    const QString folder = qEnvironmentVariable("VL_END_SMOKE");
    const QString projectFile = QDir(folder).filePath(QStringLiteral("EndProject/EndProject.vlproj"));
    if (QFileInfo::exists(projectFile))
        return startAgain(app);
    if (!QDir().mkpath(folder)
        || !app.createProject(QStringLiteral("EndProject"), folder, QString(), context.iniPath,
                              {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                               {QStringLiteral("workOffline"), true}},
                              {})) {
        smokeLine(QStringLiteral("end: FAIL the project was not created"));
        return false;
    }
    app.projectManager().setValue(fieldToEdit(), 0, kTyped);
    smokeLine(QStringLiteral("end: ready %1 (%2 cell 0 = %3, not saved)")
                  .arg(app.projectManager().projectPath, fieldToEdit(), QString::number(kTyped)));
    return true;
}
