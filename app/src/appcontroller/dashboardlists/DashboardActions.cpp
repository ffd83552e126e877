// The click and long-press actions of dashboard widgets. A widget stores an
// action as one text: the id, "?" and an argument that may be empty.

#include "appcontroller/AppController.h"

#include "autotune/AutoTuneController.h"
#include "dashboard/DashboardController.h"
#include "datalog/DatalogController.h"

namespace {

constexpr int kDashboardLogRate = 50;

// `arg` tells which kind of argument the action takes. It is empty except for showDialog, the one
// action that runDashAction refuses without an argument.
QVariantMap dashAction(const QString &id, const QString &label, const QString &arg = {})
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("label"), label}, {QStringLiteral("arg"), arg}};
}

} // namespace

// The ids must match the names runDashAction tests for. An id added only here would end there in
// "Unknown dashboard action".
QVariantList AppController::dashActions() const
{
    return {dashAction({}, QStringLiteral("None")),
            dashAction(QStringLiteral("burn"), QStringLiteral("Send burn command")),
            dashAction(QStringLiteral("startDatalogging"), QStringLiteral("Start data logging")),
            dashAction(QStringLiteral("stopDatalogging"), QStringLiteral("Stop data logging")),
            dashAction(QStringLiteral("toggleDatalogging"), QStringLiteral("Toggle data logging")),
            dashAction(QStringLiteral("showDialog"), QStringLiteral("Show settings dialog"), QStringLiteral("dialog")),
            dashAction(QStringLiteral("previousDash"), QStringLiteral("Move to dash on left")),
            dashAction(QStringLiteral("nextDash"), QStringLiteral("Move to dash on right")),
            dashAction(QStringLiteral("saveTune"), QStringLiteral("Save current tune")),
            dashAction(QStringLiteral("toggleAutoTune"), QStringLiteral("Toggle AutoTune")),
            dashAction(QStringLiteral("exit"), QStringLiteral("Exit"))};
}

bool AppController::runDashAction(const QString &action)
{
    // Only the first "?" splits the text, so an argument may hold more of them: "showDialog?a?b"
    // gives the name "showDialog" and the argument "a?b". Without a "?" the whole text is the
    // name.
    const qsizetype mark = action.indexOf(QLatin1Char('?'));
    const QString name = mark < 0 ? action : action.left(mark);
    const QString argument = mark < 0 ? QString() : action.mid(mark + 1);
    // The "None" action has an empty id: it does nothing and reports nothing.
    if (name.isEmpty())
        return false;

    if (name == QLatin1String("burn")) {
        burn();
        return true;
    }
    // Tested by suffix, so a name such as "xDatalogging" is also handled there and does not reach
    // the unknown-action message below.
    if (name.endsWith(QLatin1String("Datalogging")))
        return runDatalogAction(name);
    if (name == QLatin1String("showDialog")) {
        if (argument.isEmpty())
            return false;
        navigate(argument);
        return true;
    }
    if (name == QLatin1String("nextDash") || name == QLatin1String("previousDash")) {
        const int step = name == QLatin1String("nextDash") ? 1 : -1;
        m_dashboard->setActivePageIndex(m_dashboard->activePageIndex() + step);
        return true;
    }
    if (name == QLatin1String("saveTune")) {
        saveProject();
        return true;
    }
    if (name == QLatin1String("toggleAutoTune")) {
        if (m_autoTune->active())
            m_autoTune->stop();
        else
            m_autoTune->start();
        return true;
    }
    if (name == QLatin1String("exit")) {
        // Quitting is left to whoever handles the signal; true here means only that it was
        // requested.
        emit uiCommandRequested(QStringLiteral("exit"));
        return true;
    }
    setStatusMessage(QStringLiteral("Unknown dashboard action: %1").arg(action));
    return false;
}

// "startDatalogging", "toggleDatalogging" and every other name ending in
// "Datalogging", which stops a recording.
bool AppController::runDatalogAction(const QString &name)
{
    const bool recording = m_datalog->recording();
    // Starting while a recording runs is a success that changes nothing, while toggling falls
    // through to the stop below.
    if (name == QLatin1String("startDatalogging") || name == QLatin1String("toggleDatalogging")) {
        if (!recording)
            return startDatalogFromDashboard();
        if (name == QLatin1String("startDatalogging"))
            return true;
    }
    // Stopping with no recording under way still returns true, but sends no request.
    if (recording)
        emit m_datalog->stopRequested();
    return true;
}

bool AppController::startDatalogFromDashboard()
{
    // The status alone is not enough, since Work Offline also rules out logging. The message is
    // given Connected as the change that ends it, so it does not stay once the link is up.
    if (m_connectionStatus != QLatin1String("Connected") || workOffline()) {
        showStateStatus(QStringLiteral("Connect to the ECU to start logging."), StatusLine::Change::Connected);
        return false;
    }
    m_datalog->startRecording(defaultDatalogPath(), kDashboardLogRate, {});
    return true;
}
