// Every dialog of a definition and the five standard screens build a tree
// (not the empty map of a name that cannot be shown) and show in a dialog
// view offscreen without a QML warning; online with the simulated ECU, a
// value typed into a field row reaches the ECU's page. VL_DEFINITION names the definition by an absolute path;
// without it the fixture dialogs are used. The online part always runs on
// the fixture.

#include "QmlViewFixture.h"

#include "DefinitionUnderTest.h"
#include "dialogs/DialogController.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

// A dialog this large (the builder cuts a tree at 20,000 item nodes) is
// checked as a tree but not shown: a view of every row would take minutes.
constexpr int kMostShownNodes = 5000;



void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

class DialogDefinitionTest : public QObject
{
    Q_OBJECT

    QString definition;

private slots:
    void initTestCase()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto [path, refusal] = chosenDefinition(QStringLiteral("dialogs.ini"));
        if (!refusal.isEmpty())
            QFAIL(qPrintable(refusal));
        definition = path;
    }

    void everyDialogShows()
    {
        QmlViewFixture fixture;
        QVERIFY(openDefinitionProject(fixture, definition, false));
        AppController &app = fixture.services.app;
        const vl::ini::IniFile &ini = *app.projectManager().definition;
        QStringList names;
        for (qsizetype i = 0; i < ini.Dialogs.size(); ++i)
            names << ini.Dialogs.at(i).first;
        const int dialogs = int(names.size());
        names << kStandardScreens;

        QQuickItem *view = fixture.show("DialogView {}", {1000, 800});
        QVERIFY2(view, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QStringList empty;
        QStringList slow;
        QStringList tooLarge;
        for (const QString &name : std::as_const(names)) {
            const QVariantMap tree = app.dialogs()->buildDialog(name);
            // A dialog whose every item is hidden or blank is still a
            // dialog; only the empty map means nothing can be shown.
            if (tree.isEmpty()) {
                empty << name;
                continue;
            }
            if (nodeCount(tree) > kMostShownNodes) {
                tooLarge << name;
                continue;
            }
            QElapsedTimer clock;
            clock.start();
            view->setProperty("dialogId", name);
            QVERIFY(fixture.nextFrame());
            if (clock.elapsed() > 2000)
                slow << QStringLiteral("%1 (%2 ms)").arg(name).arg(clock.elapsed());
            const QVariantMap shown = view->property("dialogNode").toMap();
            if (shown.value(QStringLiteral("kind")).toString().isEmpty())
                empty << name;
            if (!fixture.warnings.isEmpty())
                QFAIL(qPrintable(name + QStringLiteral(": ") + fixture.warnings.join(QLatin1Char('\n'))));
        }
        std::printf("dialogs: %d\n", dialogs);
        if (!tooLarge.isEmpty())
            std::printf("built but not shown, over %d nodes: %s\n", kMostShownNodes,
                        qPrintable(tooLarge.join(QStringLiteral(", "))));
        if (!slow.isEmpty())
            std::printf("slow to show: %s\n", qPrintable(slow.join(QStringLiteral(", "))));
        std::fflush(stdout);
        QVERIFY2(empty.isEmpty(), qPrintable(QStringLiteral("empty: ") + empty.join(QStringLiteral(", "))));
    }

    // A number typed into a field row and confirmed with Enter, followed
    // until the ECU's pages equal the tune's.
    void typedValueReachesTheEcu()
    {
        QmlViewFixture fixture;
        QVERIFY(openDefinitionProject(fixture, fixturePath(QStringLiteral("dialogs.ini")), true));
        AppController &app = fixture.services.app;
        EcuPages ecu;
        ecu.install(app.commsController(), app.projectManager().pageImages());
        QQuickItem *view = fixture.show("DialogView { dialogId: \"enables\" }", {900, 600});
        QVERIFY2(view, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QVERIFY(fixture.nextFrame());
        QQuickItem *box = QmlViewFixture::findItem(view, QStringLiteral("dialogValue:idleTarget"));
        QVERIFY(box);
        const double before = app.tuneFieldInfo(QStringLiteral("idleTarget")).value(QStringLiteral("value")).toDouble();
        const QString typed = before == 1234 ? QStringLiteral("1235") : QStringLiteral("1234");
        box->forceActiveFocus();
        QMetaObject::invokeMethod(box, "selectAll");
        typeText(fixture.window.get(), typed);
        QTest::keyClick(fixture.window.get(), Qt::Key_Return);
        QCOMPARE(app.tuneFieldInfo(QStringLiteral("idleTarget")).value(QStringLiteral("value")).toString(), typed);
        QTRY_VERIFY_WITH_TIMEOUT(ecu.current() == app.projectManager().pageImages(), 10000);
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(DialogDefinitionTest)
#include "tst_dialogdefinition.moc"
