// The custom channel list and wizard on the real application controller of
// a project on the simulated ECU: creating a math channel through both
// steps, when errors show (touched, the 700 ms check), the picker, saving
// refusals on step 2, editing and deleting from the list, closing with the
// project, and grabs of the wizard in the dark and the light theme.

#include "DialogHostFixture.h"

#include "appcontroller/AppController.h"


namespace {

// Drives the custom channel list and wizard through their named QML items and checks the outcome
// against the channels AppController holds. The host joins the two dialogs by one signal: an edit
// request from the list hands the original name and a draft to the wizard's start. Each test runs
// between init, which opens the host and looks up both dialogs, and cleanup, which closes it, so
// the two pointers hold for the running test alone. startNew opens the wizard on the default
// draft, create takes a channel through both steps, and names reads back what was stored, in the
// controller's order.
const QByteArray kHost = R"(
Item {
    CustomChannelsDialog {
        id: list
        onEditRequested: (originalName, draft) => wizard.start(originalName, draft)
    }
    CustomChannelWizard { id: wizard }
})";

} // namespace

// The window, the root item and the item, click and type helpers come from DialogHostFixture.
// QObject has to stay the first base class, as moc requires.
class TestCustomChannelViews : public QObject, public DialogHostFixture
{
    Q_OBJECT

    QObject *list = nullptr;
    QObject *wizard = nullptr;

    AppController &app() { return f->services.app; }
    // Gives the empty string both when the error item is missing and when it is hidden, so
    // comparing with QString() means "the user sees no message", even while the wizard already
    // holds one in errorText.
    QString errorShown() const
    {
        QQuickItem *error = item(QStringLiteral("customChannelError"));
        return error && error->isVisible() ? error->property("text").toString() : QString();
    }
    void startNew()
    {
        // The arguments are wrapped as QVariant because a QML function with untyped parameters is
        // only found under that signature. The empty original name means a new channel, the same
        // value the list's Add button leads to.
        QVERIFY(QMetaObject::invokeMethod(wizard, "start", Q_ARG(QVariant, QString()),
                                          Q_ARG(QVariant, app().customChannelDefaults())));
        QVERIFY(f->nextFrame());
        QVERIFY(wizard->property("visible").toBool());
    }
    QStringList names()
    {
        QStringList found;
        for (const QVariant &channel : app().customChannels())
            found << channel.toMap().value("name").toString();
        return found;
    }
    // Adds a channel through both steps of the wizard.
    void create(const QString &name, const QString &expression)
    {
        // A failing check inside startNew or here returns from the helper alone, and the calling
        // test runs on to its next check.
        startNew();
        type(item("customChannelName"), name);
        type(item("customChannelExpression"), expression);
        click(item("customChannelNext"));
        QCOMPARE(wizard->property("step").toInt(), 2);
        // The same button is Next on step 1 and Finish on step 2. A refused save leaves the wizard
        // on step 2, so the hidden wizard below shows that the channel was accepted.
        click(item("customChannelNext"));
        QVERIFY(!wizard->property("visible").toBool());
    }

private slots:
    // Closing a test's last window would otherwise ask the application to quit while further tests
    // are still to run.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        QVERIFY(openHost(kHost));
        list = QmlViewFixture::find(root, QStringLiteral("customChannelsDialog"));
        wizard = QmlViewFixture::find(root, QStringLiteral("customChannelWizard"));
        QVERIFY(list && wizard);
    }
    void cleanup() { closeHost(); }

    void wizardCreatesAMathChannel()
    {
        startNew();
        QCOMPARE(item("customChannelStep")->property("text").toString(), QStringLiteral("1 of 2 · Channel and expression"));
        // Untouched: the ticks find the empty draft invalid, nothing shows.
        QTest::qWait(800);
        // The 800 ms wait outlasts one 700 ms check, so errorText is filled by now; the message
        // stays hidden because no field has been touched.
        QVERIFY(!wizard->property("errorText").toString().isEmpty());
        QCOMPARE(errorShown(), QString());

        // Typing shows the latest tick's message at once; the next tick
        // brings it up to date.
        type(item("customChannelName"), QStringLiteral("9lives"));
        QVERIFY(wizard->property("touched").toBool());
        // The name is refused for its leading digit. The limit of 1500 ms leaves room for two
        // checks of 700 ms each.
        QTRY_COMPARE_WITH_TIMEOUT(errorShown(),
                                  QStringLiteral("Use a channel name starting with a letter or underscore, followed "
                                                 "by letters, digits or underscores."),
                                  1500);
        type(item("customChannelName"), QStringLiteral("boostX"));
        type(item("customChannelExpression"), QStringLiteral("notARealChannel + 1"));
        // Next checks the draft itself: the message about the expression is expected at once, with
        // no wait for the timed check.
        click(item("customChannelNext"));
        QCOMPARE(wizard->property("step").toInt(), 1);
        QCOMPARE(errorShown(), QStringLiteral("Unknown channel or parameter: notARealChannel"));

        // The picker filters case-insensitively and inserts at the cursor.
        type(item("customChannelExpression"), QStringLiteral(" * 2"));
        // With the cursor at 0 the picked symbol lands before the typed text: "rpm" in front of "
        // * 2" gives "rpm * 2".
        item("customChannelExpression")->setProperty("cursorPosition", 0);
        type(item("customChannelFilter"), QStringLiteral("RP"));
        QVERIFY(f->nextFrame());
        click(item("customChannelSymbol:rpm"));
        QCOMPARE(item("customChannelExpression")->property("text").toString(), QStringLiteral("rpm * 2"));
        // Kind 2 offers functions. A function is inserted with its parentheses, a channel as its
        // bare name.
        item("customChannelPickerKind")->setProperty("currentIndex", 2);
        type(item("customChannelFilter"), QStringLiteral("MAX"));
        QVERIFY(f->nextFrame());
        QQuickItem *maxFunction = item("customChannelSymbol:max");
        QVERIFY(maxFunction);
        // The cursor is put back to 0, so "max()" goes in front of the whole text. The result is
        // no usable expression; it only shows where the insertion lands, and the next typing
        // replaces it.
        item("customChannelExpression")->setProperty("cursorPosition", 0);
        click(maxFunction);
        QCOMPARE(item("customChannelExpression")->property("text").toString(), QStringLiteral("max()rpm * 2"));
        type(item("customChannelExpression"), QStringLiteral("MAX(rpm, 1) * 2"));
        // Only the prefix is compared, because the number after it depends on rpm. The preview
        // also shows that a function name in capitals is accepted.
        QTRY_COMPARE_WITH_TIMEOUT(wizard->property("previewText").toString().startsWith("Current value: "), true, 1500);
        QCOMPARE(errorShown(), QString());

        // Next validates and moves on without saving.
        click(item("customChannelNext"));
        QCOMPARE(wizard->property("step").toInt(), 2);
        QCOMPARE(names(), QStringList());
        QCOMPARE(item("customChannelNext")->property("text").toString(), QStringLiteral("Finish"));

        // Saving refusals show on step 2; the gauge check only while ticked.
        click(item("customChannelGaugeTemplate"));
        // The maximum of 50 is not greater than the minimum of 100, so Finish is refused and the
        // wizard stays on step 2.
        type(item("customField_gaugeMin"), QStringLiteral("100"));
        type(item("customField_gaugeMax"), QStringLiteral("50"));
        click(item("customChannelNext"));
        QCOMPARE(errorShown(), QStringLiteral("Gauge maximum must be greater than minimum."));
        QCOMPARE(wizard->property("step").toInt(), 2);
        // Once unticked, the gauge limits no longer count: 100 and 50 are left as typed, yet the
        // next refusal is about the decimal places.
        click(item("customChannelGaugeTemplate"));
        click(item("customChannelBack"));
        QCOMPARE(wizard->property("step").toInt(), 1);
        type(item("customChannelDigits"), QStringLiteral("2.5"));
        // The first click moves to step 2 and the second tries to save, which is where 2.5 is
        // turned down for not being an integer.
        click(item("customChannelNext"));
        click(item("customChannelNext"));
        QCOMPARE(errorShown(), QStringLiteral("Decimal places must be an integer from 0 to 6."));
        click(item("customChannelBack"));
        type(item("customChannelDigits"), QStringLiteral("1"));
        type(item("customChannelUnits"), QStringLiteral("kPa"));
        click(item("customChannelNext"));
        click(item("customChannelNext"));
        QVERIFY(!wizard->property("visible").toBool());
        // If nothing was stored, value(0) gives an invalid variant and an empty map, so the
        // comparisons fail instead of reading past the end.
        const QVariantMap stored = app().customChannels().value(0).toMap();
        QCOMPARE(stored.value("name").toString(), QStringLiteral("boostX"));
        QCOMPARE(stored.value("expression").toString(), QStringLiteral("MAX(rpm, 1) * 2"));
        QCOMPARE(stored.value("units").toString(), QStringLiteral("kPa"));
        QCOMPARE(stored.value("digits").toInt(), 1);
    }

    void namedItems()
    {
        startNew();
        click(item("customChannelName"));
        // A popup is not an item in the visual tree, so the dialogs themselves are found through
        // the object tree and their contents through item. A failure prints the name that was not
        // found.
        for (const char *name : {"customChannelWizard", "customChannelName", "customChannelExpression",
                                    "customChannelCancel", "customChannelNext", "customChannelGaugeTemplate",
                                    "customField_gaugeTitle", "customField_gaugeCategory", "customField_gaugeMin",
                                    "customField_gaugeMax", "customField_gaugeLowCritical",
                                    "customField_gaugeLowWarning", "customField_gaugeHighWarning",
                                    "customField_gaugeHighCritical", "customField_gaugeDecimalPlaces"})
            QVERIFY2(item(QLatin1String(name)) || QmlViewFixture::find(root, QLatin1String(name)), name);
        click(item("customChannelCancel"));
        QVERIFY(QMetaObject::invokeMethod(list, "open"));
        QVERIFY(f->nextFrame());
        for (const char *name : {"customChannelsDialog", "customChannelAdd", "customChannelEdit", "customChannelDelete"})
            QVERIFY2(item(QLatin1String(name)) || QmlViewFixture::find(root, QLatin1String(name)), name);
        QVERIFY(!wizard->property("visible").toBool());
    }

    void listEditsAndDeletes()
    {
        QVERIFY(QMetaObject::invokeMethod(list, "open"));
        QVERIFY(f->nextFrame());
        // Without channels no row is selected, and Edit and Delete have nothing to act on.
        QVERIFY(!item("customChannelEdit")->isEnabled());
        QVERIFY(!item("customChannelDelete")->isEnabled());
        // Goes through the host's signal handler, unlike startNew, which calls the wizard
        // directly.
        click(item("customChannelAdd"));
        QVERIFY(wizard->property("visible").toBool());
        QCOMPARE(wizard->property("originalName").toString(), QString());
        click(item("customChannelCancel"));
        QCOMPARE(list->property("channels").toList().size(), 0);

        // create does not use the list's Add button, so the two rows expected below show that the
        // open list follows the controller's channels.
        create(QStringLiteral("first"), QStringLiteral("rpm + 1"));
        create(QStringLiteral("second"), QStringLiteral("map * 2"));
        // Saving while the list is open adds at the end; the first stays selected.
        QTRY_COMPARE(list->property("channels").toList().size(), 2);
        QCOMPARE(list->property("selectedName").toString(), QStringLiteral("first"));

        // Editing without renaming validates, although the name is in use.
        click(item("customChannelRow:second"));
        click(item("customChannelEdit"));
        QCOMPARE(wizard->property("originalName").toString(), QStringLiteral("second"));
        QCOMPARE(item("customChannelName")->property("text").toString(), QStringLiteral("second"));
        type(item("customChannelExpression"), QStringLiteral("map * 3"));
        click(item("customChannelNext"));
        click(item("customChannelNext"));
        QVERIFY(!wizard->property("visible").toBool());
        // Saving an edit replaces the channel in its place, so "second" stays at index 1 and no
        // third entry appears.
        QCOMPARE(names(), QStringList({"first", "second"}));
        QCOMPARE(app().customChannels().value(1).toMap().value("expression").toString(), QStringLiteral("map * 3"));

        // Delete selects the first remaining; a channel removed elsewhere
        // shows the application's message.
        click(item("customChannelDelete"));
        QCOMPARE(names(), QStringList({"first"}));
        QCOMPARE(list->property("selectedName").toString(), QStringLiteral("first"));
        QVERIFY(app().removeCustomChannel(QStringLiteral("first")).value("ok").toBool());
        // The controller has already dropped "first". Putting the row and the selection back by
        // hand makes Delete ask for a channel that is gone.
        list->setProperty("channels", QVariantList{QVariantMap{{"name", "first"}}});
        list->setProperty("selectedName", QStringLiteral("first"));
        click(item("customChannelDelete"));
        QCOMPARE(item("customChannelsError")->property("text").toString(),
                 QStringLiteral("That custom channel no longer exists."));

        // Closing the project closes both popups.
        QVERIFY(QMetaObject::invokeMethod(wizard, "start", Q_ARG(QVariant, QString()),
                                          Q_ARG(QVariant, app().customChannelDefaults())));
        // The wizard was just started over the open list, so both popups are up when the project
        // closes.
        app().closeProject();
        QTRY_VERIFY(!list->property("visible").toBool());
        QVERIFY(!wizard->property("visible").toBool());
    }

    void grabs_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    // Saves pictures of both steps for viewing; they are not compared with a reference, and the
    // test fails only if the steps or the saving fail.
    void grabs()
    {
        QFETCH(QString, theme);
        f->services.theme.setThemeName(theme);
        startNew();
        type(item("customChannelName"), QStringLiteral("boostRatio"));
        type(item("customChannelExpression"), QStringLiteral("map / 100"));
        // Waits for the preview so that the picture of step 1 includes it.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->property("previewText").toString().isEmpty(), 1500);
        QVERIFY(f->nextFrame());
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard-dialogs");
        // Saving an image does not create folders, so the folder has to exist first.
        QDir().mkpath(folder);
        QVERIFY(f->window->grabWindow().save(QDir(folder).filePath(QStringLiteral("wizard-%1.png").arg(theme.toLower()))));
        click(item("customChannelNext"));
        click(item("customChannelGaugeTemplate"));
        // A new channel is logged unless the user says otherwise.
        QVERIFY(item("customChannelDatalog")->property("checked").toBool());
        QVERIFY(f->nextFrame());
        QVERIFY(f->window->grabWindow().save(
            QDir(folder).filePath(QStringLiteral("wizard-step2-%1.png").arg(theme.toLower()))));
    }
};

// Supplies main for the test program. The include after it brings in the moc code, which a
// Q_OBJECT class declared in a .cpp file needs.
QTEST_MAIN(TestCustomChannelViews)
#include "tst_customchannelviews.moc"
