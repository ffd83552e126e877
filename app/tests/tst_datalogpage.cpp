// The datalog page as the main view shows it at 1280 x 800, on a
// definition laid out as the generated firmware definitions are (setting
// groups, #if blocks, graph presets after the logger section), talking to
// the simulated ECU: the graph presets in every order of opening the
// project, the page and a log, and both graphs of "Graphs: 2" after a log
// opens, whatever layout an earlier log left.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include "datalog/DatalogController.h"
#include "datalog/tests/DatalogLogs.h"

#include "TestSupport.h"

#include <QDir>

namespace {

struct Shell {
    QmlViewFixture fixture;
    QQuickItem *view = nullptr;

    AppController &app() { return fixture.services.app; }
    DatalogController &datalog() { return *app().datalog(); }
    QQuickWindow *window() { return fixture.window.get(); }
    QString path(const QString &name) const { return QDir(fixture.home.path()).filePath(name); }

    bool show()
    {
        view = fixture.show("MainView { }", QSize(1280, 800));
        return view && fixture.nextFrame();
    }

    bool openProject()
    {
        const QString folder = path(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("Logs"), folder, QString(),
                                 fixturePath(QStringLiteral("datalog-views-ecu.ini")),
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        return settled();
    }
    bool settled()
    {
        return QTest::qWaitFor(
            [&] { return app().connectionStatus() == QLatin1String("Connected") || app().syncPending(); }, 15000);
    }

    // A log as the ECU records it: the datalog labels of the definition.
    bool openLog()
    {
        const QString file = path(QStringLiteral("drive.mlg"));
        writeLog(file, {QStringLiteral("RPM"), QStringLiteral("CLT"), QStringLiteral("IAT"), QStringLiteral("AFR"),
                        QStringLiteral("MAP")},
                 evenTimes(200, 0.1), [](qsizetype r, int c) { return 10.0 * c + r; });
        datalog().openLog(file);
        return QTest::qWaitFor([&] { return !datalog().busy() && datalog().hasLog(); }, 10000) && fixture.nextFrame();
    }

    QQuickItem *item(const QString &name) { return QmlViewFixture::findItem(window()->contentItem(), name); }
    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }
};

} // namespace

class DatalogPageTest : public QObject
{
    Q_OBJECT

private slots:
    // The preset box offers the definition's three views (the third chosen
    // by a setting group's #else branch) however the tuner gets to the page.
    void presetsOfTheDefinition_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("page after the project") << "project, page";
        QTest::newRow("page before the project") << "page, project";
        QTest::newRow("project opened again") << "project, page, reopen";
        QTest::newRow("after a log") << "project, page, log";
    }

    void presetsOfTheDefinition()
    {
        QFETCH(QString, order);
        Shell shell;
        for (const QString &step : order.split(QStringLiteral(", "))) {
            if (step == QLatin1String("project")) {
                QVERIFY(shell.openProject());
            } else if (step == QLatin1String("page")) {
                if (!shell.view)
                    QVERIFY(shell.show());
                shell.app().showView(QStringLiteral("datalog"));
            } else if (step == QLatin1String("reopen")) {
                const QString project = shell.app().projectManager().projectPath;
                shell.app().closeProject();
                QVERIFY(shell.app().openProject(project));
                QVERIFY(shell.settled());
                shell.app().showView(QStringLiteral("datalog"));
            } else if (step == QLatin1String("log")) {
                QVERIFY(shell.openLog());
            }
        }
        if (shell.app().viewKind() != QLatin1String("datalog"))
            shell.app().showView(QStringLiteral("datalog"));
        QVERIFY(shell.fixture.nextFrame());
        QQuickItem *box = shell.item(QStringLiteral("datalogPreset"));
        QVERIFY(box);
        QStringList entries;
        for (int i = 0; i < box->property("count").toInt(); ++i) {
            QString text;
            QMetaObject::invokeMethod(box, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            entries << text;
        }
        QCOMPARE(entries, (QStringList{QStringLiteral("INI graph preset…"), "Fuel", "Temperatures", "Airflow"}));
        click(shell.window(), box);
        QTRY_VERIFY(!itemsWithText(shell.window()->contentItem(), QStringLiteral("Temperatures")).isEmpty());
        QVERIFY(itemsWithText(shell.window()->contentItem(), QStringLiteral("Temperatures")).first()->isVisible());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // "Graphs: 2" shows two graphs once a log is open, each of a usable
    // height inside the page, whatever the project's stored layout names.
    void bothGraphsAfterALog_data()
    {
        QTest::addColumn<QStringList>("storedFields");
        QTest::newRow("nothing stored") << QStringList();
        QTest::newRow("layout of another source") << QStringList{"Engine Speed", "", "", "", "Boost"};
        // The second graph's channel is one this log lacks.
        QTest::newRow("layout sharing one field") << QStringList{"RPM", "", "", "", "Lambda"};
        QTest::newRow("layout sharing a field in each graph") << QStringList{"RPM", "Knock", "", "", "Lambda", "MAP"};
    }

    void bothGraphsAfterALog()
    {
        QFETCH(QStringList, storedFields);
        Shell shell;
        QVERIFY(shell.openProject());
        if (!storedFields.isEmpty()) {
            QVariantList entries;
            for (int i = 0; i < 16; ++i)
                entries << QVariantMap{{"field", storedFields.value(i)}};
            shell.datalog().setPreference(QStringLiteral("graphs"), {{QStringLiteral("entries"), entries}});
        }
        QVERIFY(shell.show());
        shell.app().showView(QStringLiteral("datalog"));
        QVERIFY(shell.openLog());
        QCOMPARE(shell.item(QStringLiteral("datalogGraphCount"))->property("displayText").toString(), "2");
        QQuickItem *page = shell.item(QStringLiteral("datalogView"));
        QVERIFY(page);
        for (const QString &name : {QStringLiteral("datalogGraph:0"), QStringLiteral("datalogGraph:1")}) {
            QTRY_VERIFY2(shell.item(name) && shell.item(name)->isVisible(), qPrintable(name + " hidden"));
            QQuickItem *graph = shell.item(name);
            QTRY_VERIFY2(graph->height() >= 120, qPrintable(name + QStringLiteral(" %1 px high").arg(graph->height())));
            const QPointF bottom = graph->mapToItem(page, QPointF(0, graph->height()));
            QVERIFY2(bottom.y() <= page->height(), qPrintable(name + QStringLiteral(" below the page")));
        }
        // Slots the log has keep their stored channel.
        if (storedFields.value(0) == QLatin1String("RPM"))
            QCOMPARE(shell.datalog().fields().at(shell.datalog().graphSlot(0, 0)).toMap().value("name").toString(),
                     QStringLiteral("RPM"));
        if (storedFields.value(5) == QLatin1String("MAP"))
            QCOMPARE(shell.datalog().graphSlot(1, 0), -1);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // While the dashboards follow the log cursor, a formula channel the log
    // holds shows its logged value in the readouts and the lists alike, not
    // its formula over raw inputs the log lacks.
    void playbackShowsLoggedFormulaChannels()
    {
        Shell shell;
        QVERIFY(shell.openProject());
        QVERIFY(shell.show());
        shell.app().showView(QStringLiteral("datalog"));
        QVERIFY(shell.openLog());
        shell.datalog().seek(2.0);
        QVERIFY(shell.datalog().dashboardPlayback());
        const double logged = 10.0 * 2 + 20; // IAT at record 20
        QCOMPARE(shell.app().liveValue(QStringLiteral("intake")), logged);
        QCOMPARE(shell.app().dialogExpression(QStringLiteral("intake")), logged);
        QCOMPARE(shell.app().widgetListValue({{QStringLiteral("channelName"), QStringLiteral("intake")}}).toDouble(),
                 logged);
    }

    // For review: the page with a log and the default dashboard offline
    // after it, in both themes, at 1280 x 800.
    void pagesInBothThemes()
    {
        Shell shell;
        QVERIFY(shell.openProject());
        QVERIFY(shell.show());
        shell.app().showView(QStringLiteral("datalog"));
        QVERIFY(shell.openLog());
        shell.datalog().seek(2.0);
        shell.datalog().seek(2.1, true);
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/datalog");
        QDir().mkpath(folder);
        const auto grab = [&](const QString &what) {
            for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
                shell.fixture.services.theme.setThemeName(theme);
                QTest::qWait(100);
                QVERIFY(shell.fixture.nextFrame());
                QVERIFY(shell.window()->grabWindow().save(folder + QStringLiteral("/%1-%2.png").arg(what, theme)));
            }
            shell.fixture.services.theme.setThemeName(QStringLiteral("Dark"));
        };
        grab(QStringLiteral("page-with-log"));
        shell.datalog().resumeRealtime();
        shell.app().setWorkOffline(true);
        shell.app().showView(QStringLiteral("dashboard"));
        QTest::qWait(300);
        grab(QStringLiteral("dashboard-offline"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }
};

QTEST_MAIN(DatalogPageTest)
#include "tst_datalogpage.moc"
