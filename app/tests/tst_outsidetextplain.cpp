// Texts from outside (a definition, a plug-in) load nothing. Titles, units,
// labels, help texts, menu texts, indicator labels, tool tips and every text
// of a plug-in panel are drawn as plain text: a picture reference is shown as
// typed and never fetched. The views open offscreen on a definition, and a
// panel of every plug-in node kind, whose every such text names a picture on
// a loopback server; the server must see no connection. A help topic is drawn
// as rich text: however its markup hides a picture, background or style
// sheet address, the page loads none of them, from the network or from disk.

#include "LoopbackHttpServer.h"
#include "PluginViewFakes.h"
#include "QmlViewFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlContext>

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

// Appends the picture to every text of the node and the nodes below it that
// a view shows as words: titles, units, tool tips, errors, text values and
// each line of options and of list, tree and table data.
void markTexts(FakeNode *node, const QString &picture)
{
    const auto eachLine = [&](const QString &text) {
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &line : lines)
            line += picture;
        return lines.join(QLatin1Char('\n'));
    };
    for (const char *name : {"title", "units", "tooltip", "error"})
        node->props.insert(QLatin1String(name), node->props.value(QLatin1String(name)).toString() + picture);
    if (node->type == 8 || node->type == 10 || node->type == 18)
        node->props.insert(QStringLiteral("value"), node->props.value(QStringLiteral("value")).toString() + picture);
    if (!node->props.value(QStringLiteral("options")).toString().isEmpty())
        node->props.insert(QStringLiteral("options"), eachLine(node->props.value(QStringLiteral("options")).toString()));
    if (node->type == 20 || node->type == 21 || node->type == 22)
        node->props.insert(QStringLiteral("data"), eachLine(node->props.value(QStringLiteral("data")).toString()));
    for (FakeNode *child : node->kids)
        markTexts(child, picture);
}

// Every text item below the root that holds the text, as "objectName (class):
// text format" for those not drawn as plain text.
QStringList notPlain(QQuickItem *root, const QString &text)
{
    QStringList found;
    for (QQuickItem *child : root->childItems())
        found << notPlain(child, text);
    const QVariant format = root->property("textFormat");
    if (format.isValid() && root->property("text").toString().contains(text) && format.toInt() != 0)
        found << QStringLiteral("%1 (%2): %3")
                     .arg(root->objectName(), QString::fromLatin1(root->metaObject()->className()))
                     .arg(format.toInt());
    return found;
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

    // A panel with one node of every kind, each of its texts naming a
    // picture: the texts are drawn as typed and nothing is fetched.
    void pluginNodesFetchNothing()
    {
        // The stand-ins outlive the views.
        FakeUiHost host;
        FakeTune tune;
        std::unique_ptr<FakePanel> panel(everyNodeTypePanel());
        QmlViewFixture fixture;
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), &host);
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("PluginTune"), &tune);
        const int before = server.connections();
        const qsizetype logged = server.log().size();
        const QString picture = QStringLiteral("<img src='%1'>").arg(server.url(QStringLiteral("/x.png")));
        panel->title += picture;
        panel->error = QStringLiteral("Failed") + picture;
        for (FakeNode *root : panel->roots)
            markTexts(root, picture);
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("testPanel"), panel.get());
        QQuickItem *view = fixture.show("PluginPanel { panel: testPanel }", QSize(1280, 800));
        QVERIFY2(view, qPrintable(fixture.warnings.join('\n')));
        QVERIFY(QTest::qWaitFor([&] { return view->property("built").toBool(); }));
        settle(fixture);

        const QStringList rich = notPlain(fixture.window->contentItem(), picture);
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join('\n')));
        QCOMPARE(server.log().mid(logged), QStringList());
        QCOMPARE(server.connections(), before);
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }

    // Markup that slips past a filter run once over the text: Qt's reader
    // decodes entities inside tag and attribute names and values. Each row
    // names a picture on the server, or a large picture on disk or in the
    // program's resources that must not be shown either.
    void helpTopicsLoadNothing_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::newRow("picture tag closed up around an inner one")
            << "<i<img src=a>mg src='@HTTP@/a.png'>";
        QTest::newRow("picture tag name with an entity") << "<im&#103; src='@HTTP@/b.png'>";
        QTest::newRow("table background name with an entity")
            << "<table backgroun&#100;='@HTTP@/c.png'><tr><td>x</td></tr></table>";
        QTest::newRow("body background name with an entity") << "<body backgroun&#100;='@HTTP@/c.png'>x</body>";
        QTest::newRow("paragraph style address with an entity")
            << "<p style=\"background-image: u&#114;l(@HTTP@/d.png)\">x</p>";
        QTest::newRow("table style address with an entity")
            << "<table style=\"background-image: u&#114;l(@HTTP@/d.png)\"><tr><td>x</td></tr></table>";
        QTest::newRow("style address the filter makes") << "<p style=\"background-image: urlurl(@HTTP@/e.png)\">x</p>";
        QTest::newRow("picture on disk") << "<im&#103; src='@FILE@'>";
        QTest::newRow("picture of the program") << "<im&#103; src='qrc:/branding/VLLogo.png'>";
    }
    void helpTopicsLoadNothing()
    {
        QFETCH(QString, markup);
        QmlViewFixture fixture;
        const QString wide = QDir(fixture.home.path()).filePath(QStringLiteral("wide.png"));
        QImage image(600, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(wide));
        markup.replace(QLatin1String("@HTTP@"), server.url(QString()));
        markup.replace(QLatin1String("@FILE@"), QUrl::fromLocalFile(wide).toString());
        const int before = server.connections();
        const qsizetype logged = server.log().size();
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("helpMarkup"),
                                                         QStringLiteral("Before ") + markup + QStringLiteral(" after"));
        QQuickItem *page = fixture.show("DialogHelpPage { itemData: ({name: \"topic\", text: helpMarkup}) }");
        QVERIFY2(page, qPrintable(fixture.warnings.join('\n')));
        settle(fixture);
        QTest::qWait(500);

        QCOMPARE(server.log().mid(logged), QStringList());
        QCOMPARE(server.connections(), before);
        // The words are there; no picture widens the page's text.
        QQuickItem *text = QmlViewFixture::findItem(page, QStringLiteral("dialogHelpText"));
        QVERIFY(text);
        QVERIFY(text->property("length").toInt() > 0);
        QVERIFY2(text->property("contentWidth").toReal() < 300, qPrintable(text->property("contentWidth").toString()));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }

    // A combo box's placeholder often names what a definition or an ECU
    // gave, such as the board of the firmware window's box: a picture in it
    // is shown as typed, neither fetched nor read from disk.
    void comboPlaceholderLoadsNothing_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::newRow("picture on the server") << "<img src='@HTTP@/board.png'>";
        QTest::newRow("picture on disk") << "<img src='@FILE@'>";
    }
    void comboPlaceholderLoadsNothing()
    {
        QFETCH(QString, picture);
        QmlViewFixture fixture;
        const QString wide = QDir(fixture.home.path()).filePath(QStringLiteral("wide.png"));
        QImage image(600, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(wide));
        picture.replace(QLatin1String("@HTTP@"), server.url(QString()));
        picture.replace(QLatin1String("@FILE@"), QUrl::fromLocalFile(wide).toString());
        const int before = server.connections();
        const qsizetype logged = server.log().size();
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("boardText"),
                                                         QStringLiteral("No firmware for ") + picture);
        QQuickItem *root = fixture.show("Column { EComboBox { objectName: \"box\"; width: 280; model: []; "
                                        "placeholderText: boardText } "
                                        "EComboBox { width: 280; editable: true; model: []; placeholderText: boardText } }");
        QVERIFY2(root, qPrintable(fixture.warnings.join('\n')));
        settle(fixture);
        QTest::qWait(500);

        QCOMPARE(server.log().mid(logged), QStringList());
        QCOMPARE(server.connections(), before);
        const QStringList rich = notPlain(fixture.window->contentItem(), picture);
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join('\n')));
        // The words are drawn, as typed; no picture widens them.
        const QList<QQuickItem *> shown = QmlViewFixture::findAll(root, QStringLiteral("comboPlaceholder"));
        QCOMPARE(shown.size(), 2);
        for (QQuickItem *text : shown) {
            QVERIFY(text->isVisible());
            QCOMPARE(text->property("text").toString(), QStringLiteral("No firmware for ") + picture);
        }
        auto *box = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("box"));
        QObject *field = box->property("contentItem").value<QObject *>();
        QCOMPARE(field->property("placeholderText").toString(), QString());
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }
};

QTEST_MAIN(OutsideTextPlainTest)
#include "tst_outsidetextplain.moc"
