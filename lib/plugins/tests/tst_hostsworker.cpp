// The UI and read hosts with the real worker and the "panel" test plug-in:
// a committed slider value comes back as the plug-in's patch, a channel
// subscription delivers samples, and previews at a steady pace beside a
// subscription keep the session within its send budget.

#include "plugins/PluginSession.h"
#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"
#include "plugins/UiHost.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::plugins;

namespace {

// One complete setup per test: a session, both hosts attached to it, and a temporary folder for
// their settings. The folder is declared first because the constructors of ui and reads take paths
// inside it, and members are built in declaration order.
struct Run {
    Run()
        : ui(nullptr, dir.filePath(QStringLiteral("plugin-panels.ini")))
        , reads(nullptr, dir.filePath(QStringLiteral("plugin-settings.ini")))
    {
        // Both hosts are attached and the log is connected before start() runs, so nothing the
        // worker sends early is missed.
        ui.attachSession(&session);
        reads.attachSession(&session);
        QObject::connect(&session, &PluginSession::logMessage, &session,
                         [this](quint32, const QString &message) { logs.append(message); });
        reads.setProject(QStringLiteral("/p/demo"), QStringLiteral("demo"),
                         QJsonArray{readItem(QStringLiteral("rpm"), QStringLiteral("RPM"), QStringLiteral("rpm"), 0, 0, 0, 0)},
                         QString());
        reads.setLive(true);
    }
    // Stops a session that is still Ready and keeps the event loop turning for up to 10 seconds,
    // so the shutdown ends before the members are destroyed. Failed also ends the wait.
    ~Run()
    {
        if (session.state() == PluginSession::Ready) {
            session.stop();
            QTRY_VERIFY_WITH_TIMEOUT(
                session.state() == PluginSession::Stopped || session.state() == PluginSession::Failed, 10000);
        }
    }

    bool start()
    {
        return session.start(QStringLiteral(VL_BIN_DIR "/velmora-plugin-host"),
                             QStringLiteral(VL_TEST_PLUGIN_DIR "/plugin-panel.json"), true, false);
    }

    // Sends one sample whose number, time and value all rise together: the first call gives
    // sequence 1 and rpm 901, the second 2 and 902.
    void push()
    {
        LiveSnapshot snapshot;
        snapshot.sequence = ++sequence;
        snapshot.timestamp = double(sequence);
        snapshot.values = {{QStringLiteral("rpm"), 900 + double(sequence)}};
        reads.pushSnapshot(snapshot);
    }

    QTemporaryDir dir;
    PluginSession session;
    UiHost ui;
    ReadHost reads;
    QStringList logs;
    quint64 sequence = 0;
};

} // namespace

// Each test builds its own Run, so logs, subscriptions and the sample counter start afresh.
class TestHostsWorker : public QObject
{
    Q_OBJECT

private slots:
    void committedValueComesBackAsPatch();
    void subscriptionAndPreviewsStayWithinBudget();
};

// Follows a value from the host's input call to the plug-in and back as a change to the echo node.
// The waits poll because the worker answers from another process.
void TestHostsWorker::committedValueComesBackAsPatch()
{
    Run run;
    QVERIFY(run.start());
    QTRY_COMPARE(run.session.state(), PluginSession::Ready);
    // Ready does not imply that the panel is known yet, so its definition is awaited before it is
    // opened.
    QTRY_VERIFY(run.ui.isDefined(QStringLiteral("dev.velmora.panel.main")));
    auto *panel = qobject_cast<UiInstance *>(run.ui.openPanel(QStringLiteral("dev.velmora.panel.main")));
    QVERIFY(panel);
    QCOMPARE(panel->title(), QStringLiteral("Panel test"));
    QVERIFY(run.ui.input(panel, QStringLiteral("gain"), 3, 42.0));
    // The plug-in's text drops the empty fraction: 42.0 comes back as gain=42, while 7.5 below
    // keeps its digit.
    QTRY_COMPARE(panel->node(QStringLiteral("echo"))->prop(QStringLiteral("value")).toString(), QStringLiteral("gain=42"));
    QTRY_VERIFY(run.logs.contains(QStringLiteral("patch code=0")));
    QCOMPARE(panel->revision, 3u);
    // A second value raises the revision again; the answer follows it.
    QVERIFY(run.ui.input(panel, QStringLiteral("gain"), 3, 7.5));
    QTRY_COMPARE(panel->node(QStringLiteral("echo"))->prop(QStringLiteral("value")).toString(), QStringLiteral("gain=7.5"));
}

// Loads the session from two timers at once for five seconds, then checks that it is still Ready
// and that its queue drains.
void TestHostsWorker::subscriptionAndPreviewsStayWithinBudget()
{
    Run run;
    QVERIFY(run.start());
    QTRY_COMPARE(run.session.state(), PluginSession::Ready);
    QTRY_VERIFY(run.ui.isDefined(QStringLiteral("dev.velmora.panel.main")));
    QObject *panel = run.ui.openPanel(QStringLiteral("dev.velmora.panel.main"));
    QVERIFY(panel);
    // One snapshot is pushed before subscribing, so rpm already has a value when the plug-in asks
    // for it.
    run.push();
    QTest::qWait(100); // the project event reaches the plug-in first
    // A nonzero result only shows that the event was sent; the log line and the subscription count
    // below show that the plug-in acted on it.
    QVERIFY(run.session.sendEvent(QStringLiteral("subscribe:rpm")) != 0);
    QTRY_VERIFY(run.logs.contains(QStringLiteral("subscribe code=0")));
    QCOMPARE(run.reads.subscriptionCount(), 1);

    QTimer samples;
    QObject::connect(&samples, &QTimer::timeout, &run.session, [&run] { run.push(); });
    samples.start(20);
    QTimer previews;
    int preview = 0;
    QObject::connect(&previews, &QTimer::timeout, &run.session,
                     [&] { run.ui.input(panel, QStringLiteral("gain"), 2, double(++preview % 100)); });
    // Integer division gives 16 ms, so about 312 previews fit into the five seconds. The floor of
    // 200 checked below leaves room for a slow machine while still proving a steady load.
    previews.start(1000 / 60);
    QTest::qWait(5000);
    samples.stop();
    previews.stop();
    QCOMPARE(run.session.state(), PluginSession::Ready);
    QVERIFY(preview >= 200);
    QVERIFY(std::any_of(run.logs.cbegin(), run.logs.cend(),
                        [](const QString &line) { return line.startsWith(QLatin1String("samples=")); }));
    // Nothing waits for long once the pace stops.
    QTRY_COMPARE(run.ui.queuedEvents(), 0);
}

QTEST_GUILESS_MAIN(TestHostsWorker)
#include "tst_hostsworker.moc"
