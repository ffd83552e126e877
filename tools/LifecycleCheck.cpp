// velmora-plugin-lifecycle-check: runs one development plug-in through its
// life in a worker (start, an event round trip, optionally an open/focus/
// close check of one of its panels on the real UI host without rendering and
// a native window exercise, stop) and exits 0 when every expectation held.

#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/UiHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using vl::plugins::UiHost;

namespace {

// Tallies the worker's window activity from its log lines, since the window lives in another
// process. The texts must match what the plug-in logs; the frame line is matched by its start
// because its rest may vary.
struct Counters {
    quint32 opens = 0, frames = 0, closes = 0, resizes = 0, mouse = 0, keyboard = 0;

    void count(const QString &message)
    {
        if (message == QLatin1String("ImGui native window opened"))
            ++opens;
        else if (message.startsWith(QLatin1String("ImGui rendered frame;")))
            ++frames;
        else if (message == QLatin1String("ImGui native window closed"))
            ++closes;
        else if (message == QLatin1String("ImGui native window resized"))
            ++resizes;
        else if (message == QLatin1String("ImGui mouse input accepted"))
            ++mouse;
        else if (message == QLatin1String("ImGui keyboard input accepted"))
            ++keyboard;
    }
};

} // namespace

// Connects handlers to the session, starts it from the event loop and lets its state changes drive
// the rest: Ready sends events and arms timers, Failed or Stopped sets the exit code. A missing
// manifest returns 2 before any of this.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmora development plugin lifecycle check (unsigned local code)"));
    parser.addHelpOption();
    const QCommandLineOption development(QStringLiteral("development"),
                                         QStringLiteral("Explicitly enable unsigned local development plugins"));
    const QCommandLineOption safeMode(QStringLiteral("safe-mode"), QStringLiteral("Disable all plugins"));
    const QCommandLineOption manifest(QStringLiteral("manifest"), QStringLiteral("Development manifest to load"),
                                      QStringLiteral("path"));
    const QCommandLineOption expectLog(QStringLiteral("expect-log"),
                                       QStringLiteral("Require this text in a worker log before passing"),
                                       QStringLiteral("text"));
    const QCommandLineOption uiPanel(QStringLiteral("ui-panel"),
                                     QStringLiteral("Check definition/open/focus/close without rendering"),
                                     QStringLiteral("id"));
    const QCommandLineOption customWindow(QStringLiteral("custom-window"),
                                          QStringLiteral("Exercise the worker-owned native window"));
    const QCommandLineOption customWindowCrash(QStringLiteral("custom-window-crash"),
                                               QStringLiteral("Verify host survives a worker crash with its window open"));
    parser.addOptions({development, safeMode, manifest, expectLog, uiPanel, customWindow, customWindowCrash});
    // process() ends the program itself for --help or an unknown option.
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(manifest)) {
        out << parser.helpText();
        out.flush();
        return 2;
    }

    // Locals are destroyed in reverse order, so the host goes before the manager and session it
    // was given and before the folder that holds its ui.ini.
    PluginSession session;
    QTemporaryDir temporary;
    PluginManager manager(QString(), false, true, nullptr, QString());
    UiHost host(&manager, temporary.filePath(QStringLiteral("ui.ini")));
    const QString panelId = parser.value(uiPanel);
    // A check that was not asked for counts as passed from the start; expectedSeen below follows
    // the same rule.
    bool panelPassed = !parser.isSet(uiPanel);
    if (parser.isSet(uiPanel)) {
        host.attachSession(&session);
        host.setProject(QStringLiteral("SDK lifecycle fixture"));
    }
    const bool window = parser.isSet(customWindow);
    const bool crash = parser.isSet(customWindowCrash);
    const QString expected = parser.value(expectLog);
    bool eventPending = false;
    bool eventFailed = false;
    bool expectedSeen = !parser.isSet(expectLog);
    Counters counters;

    QObject::connect(&session, &PluginSession::logMessage, &app, [&](quint32 level, const QString &message) {
        out << "[" << level << "] " << message << Qt::endl;
        // Every string contains the empty one, so the guard keeps an empty expected text from
        // matching the first log line.
        if (!expected.isEmpty() && message.contains(expected))
            expectedSeen = true;
        counters.count(message);
    });
    // Both flags describe the latest finished event, and the Stopped branch reads them for the
    // verdict.
    QObject::connect(&session, &PluginSession::operationFinished, &app, [&](quint32, vl_result result) {
        eventPending = false;
        eventFailed = result != 0;
        out << "EVENT result=" << result << Qt::endl;
    });
    const auto sendEvent = [&](const QString &text) { eventPending = session.sendEvent(text) != 0; };
    QObject::connect(&session, &PluginSession::stateChanged, &app, [&](PluginSession::State state) {
        if (state == PluginSession::Ready) {
            out << "READY (development, unsigned)" << Qt::endl;
            sendEvent(window || crash ? QStringLiteral("window.open") : QStringLiteral("SDK event round trip"));
            if (parser.isSet(uiPanel)) {
                QObject *panel = host.openPanel(panelId);
                // Opening the same id again must return the same object, which shows that the open
                // panel was reused and no second one made.
                if (!panel || host.openPanel(panelId) != panel) {
                    err << "UI open/focus failed" << Qt::endl;
                    app.exit(1);
                    return;
                }
                host.closePanel(panel);
                // The panel gets 600 ms to disappear, well before the earliest planned stop at
                // 1200 ms; if it can still be found, panelPassed stays false and the run fails.
                // The timers here capture by reference, so they may use main's locals, which live
                // until exec() returns, but not this handler's own, such as panel.
                QTimer::singleShot(600, &app, [&] {
                    if (!host.findPanel(panelId + QLatin1Char('/'))) {
                        panelPassed = true;
                        out << "UI registration/open/focus/close passed (no rendering)" << Qt::endl;
                    }
                });
            }
            if (crash) {
                // The 800 ms leave time for the window to open and log a frame, which the Failed
                // branch requires. SIGKILL cannot be caught, so the worker gets no chance to close
                // its window. The check on the process number matters because kill() with 0 would
                // signal this program's own process group.
                QTimer::singleShot(800, &app, [&] {
                    if (session.processId() > 0)
                        ::kill(pid_t(session.processId()), SIGKILL);
                });
            } else if (window) {
                // All delays count from Ready and are not chained, so their order rests on the
                // numbers alone: monitor, resize, close, open again, then stop at 2700 ms with the
                // second window still open.
                QTimer::singleShot(1100, &app, [&] { sendEvent(QStringLiteral("window.monitor")); });
                QTimer::singleShot(1300, &app, [&] { sendEvent(QStringLiteral("window.resize")); });
                QTimer::singleShot(1600, &app, [&] { sendEvent(QStringLiteral("window.close")); });
                QTimer::singleShot(1900, &app, [&] { sendEvent(QStringLiteral("window.open")); });
                QTimer::singleShot(2700, Qt::CoarseTimer, &app, [&] { session.stop(); });
            } else {
                QTimer::singleShot(1200, &app, [&] { session.stop(); });
            }
        } else if (state == PluginSession::Failed) {
            err << session.error() << Qt::endl;
            // In crash mode a failed session is the expected end, and it passes only if one window
            // had opened and logged one frame before the kill.
            app.exit(crash && counters.opens == 1 && counters.frames == 1 ? 0 : 1);
        } else if (state == PluginSession::Stopped) {
            // The run opens twice, at Ready and at 1900 ms, and expects one frame line for each
            // opening. Of the two closes, one answers window.close and the other must come from
            // stopping. Mouse and keyboard counts are printed for information and do not affect
            // the verdict.
            const bool windowRight = !window
                || (counters.opens == 2 && counters.frames == 2 && counters.closes == 2 && counters.resizes == 1);
            if (!windowRight)
                err << "Native window lifecycle failed: opens=" << counters.opens << " frames=" << counters.frames
                    << " closes=" << counters.closes << " resizes=" << counters.resizes << " mouse=" << counters.mouse
                    << " keyboard=" << counters.keyboard << Qt::endl;
            // An event still unanswered at the stop fails the run just as a refused one does.
            app.exit(eventPending || eventFailed || !expectedSeen || !windowRight || !panelPassed ? 1 : 0);
        }
    });
    // The start waits for the event loop because app.exit() has no effect before exec() runs: a
    // failure reported from within start() would otherwise be lost and the program would never
    // end. By then every handler is connected. The worker program is looked up beside this one,
    // whatever the current folder.
    QTimer::singleShot(0, &app, [&] {
        session.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmora-plugin-host")),
                      parser.value(manifest), parser.isSet(development), parser.isSet(safeMode));
    });
    return app.exec();
}
