// Texts from outside (a definition, a plug-in) are drawn as plain text: a
// picture reference in a title, a unit, a label, a help text, a menu text,
// an indicator label or a tool tip is shown as typed and never fetched. The
// views open offscreen on a definition whose every such text names a
// picture on a loopback server; the server must see no request.

#include "LoopbackHttpServer.h"
#include "QmlViewFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

// The fixture definition with every @IMG@ naming a picture on the server.
QString markedDefinition(const QString &folder, quint16 port)
{
    QFile source(fixturePath(QStringLiteral("outside-markup-ecu.ini")));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = source.readAll();
    text.replace("@IMG@", "<img src='http://127.0.0.1:" + QByteArray::number(port) + "/x.png'>");
    const QString path = QDir(folder).filePath(QStringLiteral("outside-markup.ini"));
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(text) != text.size())
        return {};
    return path;
}

} // namespace

class OutsideTextPlainTest : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server;

    // Lets the views draw and any loader start its requests.
    static void settle(QmlViewFixture &fixture)
    {
        for (int i = 0; i < 5; ++i)
            QVERIFY(fixture.nextFrame());
        QTest::qWait(300);
    }

private slots:
    void viewsFetchNothing()
    {
        QmlViewFixture fixture;
        QQuickItem *shell = fixture.show("MainView { }", QSize(1280, 800));
        QVERIFY2(shell, qPrintable(fixture.warnings.join('\n')));
        const QString definition = markedDefinition(fixture.home.path(), server.port());
        QVERIFY(!definition.isEmpty());
        AppController &app = fixture.services.app;
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(app.createProject(QStringLiteral("Marked"), folder, QString(), definition,
                                  {{QStringLiteral("protocol"), QStringLiteral("Mock")}}));
        QVERIFY(QTest::qWaitFor(
            [&] { return app.connectionStatus() == QLatin1String("Connected") || app.syncPending(); }, 15000));
        if (app.syncPending())
            app.resolveSync(0);
        settle(fixture);

        // The main window with its menus and front page, then a dialog, a
        // table, a curve and the dashboard.
        for (const char *target : {"idleDialog", "veTbl", "loadCurve"}) {
            app.navigate(QString::fromLatin1(target));
            settle(fixture);
        }
        app.showView(QStringLiteral("dashboard"));
        settle(fixture);

        // A tool tip with the same text, as a plug-in node or a help text
        // gives one.
        QQuickItem *tipped = qobject_cast<QQuickItem *>(fixture.create(
            "Item { property bool shown: false; width: 10; height: 10; ToolTip.visible: shown; "
            "ToolTip.text: \"<img src='" + server.url(QStringLiteral("/tip.png")).toUtf8() + "'>tip\" }"));
        QVERIFY(tipped);
        tipped->setParentItem(fixture.window->contentItem());
        tipped->setProperty("shown", true);
        settle(fixture);
        auto *tip = fixture.engine.property("_q_QQuickToolTip").value<QObject *>();
        QVERIFY(tip && tip->property("visible").toBool());
        QVERIFY(tip->property("text").toString().endsWith("'>tip"));

        QCOMPARE(server.log(), QStringList());
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }
};

QTEST_MAIN(OutsideTextPlainTest)
#include "tst_outsidetextplain.moc"
