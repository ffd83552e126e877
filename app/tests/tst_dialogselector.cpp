// The dialog selector view on items built by the real dialog engine from a
// fixture definition: the channel picker, the CAN device combo and its
// definition file, the scan button, the log-field check boxes with their
// byte budget, and the script that works out what they show.

#include "DataServiceViews.h"
#include "QmlScriptRunner.h"

#include <QUrl>

// Runs each test on its own fixture: init() opens the log-field project, cleanup() checks the
// collected warnings and drops the fixture. Most tests take a node with item(), show it with
// showSelector() and then look parts up with child(), in that order, since child() searches below
// `view`.
class TestDialogSelector : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    AppController &app() { return fixture->services.app; }
    vl::project::ProjectManager &project() { return app().projectManager(); }
    // Set by showSelector() and cleared in cleanup(), so it stays null in a test that shows
    // something else; such a test has to search from its own root item.
    QQuickItem *view = nullptr;

    // Builds the whole dialog again on each call and picks the node by its type name, so the
    // returned map reflects the project values at that moment. Values that the item depends on
    // must therefore be set before the call.
    QVariantMap item(const char *dialog, const char *typeName)
    {
        return dialogNode(app().dialogs()->buildDialog(QLatin1String(dialog)), QStringLiteral("typeName"),
                          QLatin1String(typeName));
    }
    // The view is created without data and gets its item afterwards, so its bindings also run once
    // with no item set. Returns false when the view could not be created or no frame came, and
    // callers wrap it in QVERIFY so that child() is not used on a null view.
    bool showSelector(const QVariantMap &data)
    {
        view = fixture->show("DialogSelector { }", {400, 500});
        if (!view)
            return false;
        view->setProperty("itemData", data);
        return fixture->nextFrame();
    }
    QQuickItem *child(const QString &name) { return QmlViewFixture::findItem(view, name); }
    // Reads element 0 of a project value; the conversion to int drops a fraction, so this suits
    // whole-number constants such as offsets, sizes and ids.
    int constant(const char *name) { return int(project().value(QLatin1String(name), 0)); }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        QVERIFY(openOfflineProject(*fixture, QStringLiteral("logfields-ecu.ini")));
    }
    void cleanup()
    {
        // Runs after each test function and each data row, so a warning collected while a view was
        // shown fails that test even if its own checks passed.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        view = nullptr;
        fixture.reset();
    }

    // A dialog holding selectors shows them in its slots, not the
    // unsupported-item text.
    void shownInItsDialog()
    {
        QQuickItem *dialog = fixture->show("DialogView { dialogId: \"pairLogging\" }", {600, 600});
        QVERIFY(dialog);
        QVERIFY(fixture->nextFrame());
        // The absence check that follows proves something only once the selector is there: before
        // the slots are filled, the unsupported-item text would be missing too.
        QTRY_VERIFY(QmlViewFixture::findItem(dialog, QStringLiteral("dialogSelector:pairFields")));
        QVERIFY(!QmlViewFixture::findItem(dialog, QStringLiteral("dialogUnsupported")));
    }

    void script_data()
    {
        // A row holds the script function's name, its arguments as a JSON array and the expected
        // result as JSON. This is why an expected string keeps its own quotation marks inside the
        // raw literal.
        QmlScriptRunner::addRowColumns();
        QTest::newRow("name first") << "objectNameFor" << R"([{"name":"fields","typeName":"LogFieldSelector"}])" << R"("dialogSelector:fields")";
        QTest::newRow("type name without a name") << "objectNameFor" << R"([{"name":"","typeName":"ChannelSelector"}])" << R"("dialogSelector:ChannelSelector")";
        // Both channels start at offset 4, so the offset alone does not decide; size 2 matches the
        // second one, which gives index 1. With the second channel gone, the next row gives -1.
        QTest::newRow("channel by offset and size") << "channelIndex" << R"([[{"offset":4,"size":1},{"offset":4,"size":2}],4,2])" << "1";
        QTest::newRow("no channel matches") << "channelIndex" << R"([[{"offset":4,"size":1}],4,2])" << "-1";
        QTest::newRow("device label") << "deviceText" << R"([[{"id":0,"label":"0  -  P"},{"id":3,"label":"3  -  X"}],3])" << R"("3  -  X")";
        QTest::newRow("device unknown") << "deviceText" << R"([[{"id":0,"label":"0  -  P"}],9])" << R"("Current CAN ID: 9")";
        // A null id reads as 0, and the empty object two rows further down likewise counts as 0
        // used and 0 allowed bytes.
        QTest::newRow("device without a value") << "deviceText" << R"([[],null])" << R"("Current CAN ID: 0")";
        QTest::newRow("byte count") << "byteCountText" << R"([{"usedBytes":6,"maxBytes":32}])" << R"("6 / 32 bytes")";
        QTest::newRow("byte count of nothing") << "byteCountText" << R"([{}])" << R"("0 / 0 bytes")";
        QTest::newRow("entry label else name") << "entryText" << R"([{"name":"rpm","label":""}])" << R"("rpm")";
    }
    void script()
    {
        QmlScriptRunner runner(fixture->engine, QStringLiteral("dialogs/DialogSelectorMath.js"));
        QVERIFY2(runner.ready(), qPrintable(runner.errors()));
        runner.compareRow();
    }

    void channelPicker()
    {
        QVERIFY(showSelector(item("ownChannel", "ChannelSelector")));
        // The node of this dialog has no name, so the object name falls back to the type name; in
        // logFieldBudget() the node has one and it is used instead.
        QCOMPARE(view->objectName(), QStringLiteral("dialogSelector:ChannelSelector"));
        QQuickItem *picker = child(QStringLiteral("selectorChannel"));
        QVERIFY(picker);
        // The project's offset and size match no channel yet, so nothing is selected.
        QCOMPARE(picker->property("currentIndex").toInt(), -1);
        const QStringList names = picker->property("model").toStringList();
        const int map = int(names.indexOf(QStringLiteral("map")));
        QVERIFY(map >= 0);
        // Emitting the signal by name does not move currentIndex as a user's choice would. The
        // index reaching `map` below therefore shows that the view itself followed the change,
        // after offset 6 and size 2 were stored.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, map));
        QCOMPARE(constant("canChannelOffset"), 6);
        QCOMPARE(constant("canChannelSize"), 2);
        QTRY_COMPARE(picker->property("currentIndex").toInt(), map);

        // A typed name that is no plain channel is refused; nothing changes.
        picker->setProperty("editText", QStringLiteral("mapBar"));
        // Stands for pressing Enter on the typed text. The offset and size are compared again
        // below because a refused name must leave the earlier choice of `map` stored.
        QMetaObject::invokeMethod(picker, "accepted");
        QCOMPARE(child(QStringLiteral("selectorError"))->property("text").toString(),
                 QStringLiteral("Select a valid controller channel."));
        QVERIFY(child(QStringLiteral("selectorError"))->isVisible());
        QCOMPARE(constant("canChannelOffset"), 6);
        QCOMPARE(constant("canChannelSize"), 2);
    }

    void deviceCombo()
    {
        // Id 9 is set before the view exists and belongs to no listed device, so the combo shows
        // the fallback text while its list still holds one entry.
        project().setValue(QStringLiteral("canDeviceId"), 0, 9);
        QVERIFY(showSelector(item("ecuLogging", "CanDeviceSelector")));
        QQuickItem *combo = child(QStringLiteral("selectorDevice"));
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Current CAN ID: 9"));
        QCOMPARE(combo->property("count").toInt(), 1);
        QVERIFY(child(QStringLiteral("selectorAddDevice"))->isVisible());
        QVERIFY(!child(QStringLiteral("selectorScan"))->isVisible());

        // The definition file is handed over as URL text here and as a plain path in the failing
        // call further down.
        QMetaObject::invokeMethod(view, "attachDevice", Q_ARG(QVariant, 3),
                                  Q_ARG(QVariant, QUrl::fromLocalFile(fixturePath(QStringLiteral("ports-ecu.ini"))).toString()));
        QTRY_COMPARE(combo->property("count").toInt(), 2);
        // Row 1 is the device just attached with id 3, so the constant must receive the device's
        // id and not the row number.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1));
        QCOMPARE(constant("canDeviceId"), 3);
        QTRY_COMPARE(combo->property("displayText").toString(), QStringLiteral("3  -  velmora ports 1.0"));

        QMetaObject::invokeMethod(view, "attachDevice", Q_ARG(QVariant, 4),
                                  Q_ARG(QVariant, fixture->home.filePath(QStringLiteral("missing.ini"))));
        QCOMPARE(child(QStringLiteral("selectorError"))->property("text").toString(),
                 QStringLiteral("Could not load device definition."));
    }

    void scanButtonOffline()
    {
        QVERIFY(showSelector(item("ecuLogging", "CanClientIdSelector")));
        QQuickItem *scan = child(QStringLiteral("selectorScan"));
        QVERIFY(scan->isVisible());
        QVERIFY(!scan->isEnabled());
        QCOMPARE(scan->property("text").toString(), QStringLiteral("Scan CAN devices"));
        QCOMPARE(child(QStringLiteral("selectorScanHint"))->property("text").toString(), QStringLiteral("Connect to scan."));
        // The flag is set directly because the button is disabled offline and cannot start a scan.
        // The label is compared without waiting, so it has to follow the flag at once.
        app().setCanScanActive(true);
        QCOMPARE(scan->property("text").toString(), QStringLiteral("Scanning..."));
        app().setCanScanActive(false);
        QVERIFY(!child(QStringLiteral("selectorAddDevice"))->isVisible());
    }

    void logFieldBudget()
    {
        // The limit has to be stored before item() builds the node, as the node carries the byte
        // budget the view shows.
        project().setValue(QStringLiteral("logBudget"), 0, 2);
        QVERIFY(showSelector(item("pairLogging", "LogFieldSelector")));
        QCOMPARE(view->objectName(), QStringLiteral("dialogSelector:pairFields"));
        QQuickItem *bytes = child(QStringLiteral("selectorBytes"));
        QCOMPARE(bytes->property("text").toString(), QStringLiteral("0 / 2 bytes"));

        QQuickItem *rpm = child(QStringLiteral("selectorEntry:rpm"));
        QVERIFY(rpm);
        // A real click is needed so that the check box toggles itself, which emitting a signal
        // would not do. The point is 8 pixels in from the left edge at half height, mapped to the
        // scene because the window expects its own coordinates.
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {}, rpm->mapToScene(QPointF(8, rpm->height() / 2)).toPoint());
        QTRY_COMPARE(bytes->property("text").toString(), QStringLiteral("2 / 2 bytes"));
        // The entry is looked up by name again instead of through `rpm`, so the check holds even
        // if the refresh has replaced the item.
        QTRY_VERIFY(child(QStringLiteral("selectorEntry:rpm"))->property("checked").toBool());

        // Over the budget: refused with the application's reason, box unticked again.
        QQuickItem *clt = child(QStringLiteral("selectorEntry:clt"));
        // rpm already uses both bytes and clt needs one more, so 2 + 1 = 3 exceeds the limit of 2.
        // The click has ticked the box by itself, so the view must actively set it back.
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {}, clt->mapToScene(QPointF(8, clt->height() / 2)).toPoint());
        QTRY_COMPARE(child(QStringLiteral("selectorError"))->property("text").toString(),
                     QStringLiteral("Selected fields exceed the maximum logging bytes"));
        QTRY_VERIFY(!child(QStringLiteral("selectorEntry:clt"))->property("checked").toBool());
        QCOMPARE(bytes->property("text").toString(), QStringLiteral("2 / 2 bytes"));

        // Another writer of the logging arrays refreshes the boxes.
        QVERIFY(app().setLogFields(item("pairLogging", "LogFieldSelector"), {QStringLiteral("clt")}));
        // The list passed in replaces the selection instead of adding to it: rpm's two bytes are
        // gone and clt's single byte is left, hence 1 / 2.
        QTRY_VERIFY(child(QStringLiteral("selectorEntry:clt"))->property("checked").toBool());
        QTRY_COMPARE(bytes->property("text").toString(), QStringLiteral("1 / 2 bytes"));
    }
};

QTEST_MAIN(TestDialogSelector)
#include "tst_dialogselector.moc"
