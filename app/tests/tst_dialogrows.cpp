// The rows and small components of the dialog views offscreen, against a
// fake application surface: when a field row writes (only what the user
// finished changing, once), the boolean bits rule, the drop-down and radio
// writes, the command button, the runtime panel's colours and which help
// links leave the program.

#include "FakeDialogApp.h"
#include "QmlViewFixture.h"

#include <QDesktopServices>
#include <QJsonDocument>

namespace {

// Stands in for the desktop's URL opener. QDesktopServices calls a handler slot by its name, so
// open must stay a slot that takes one QUrl. The addresses are kept as text so that a test can
// compare the whole list, order included.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl &url) { urls << url.toString(); }
};

// Text that does not parse, or whose top level is not an object, gives an empty map instead of an
// error, so a slip in a literal shows up later as a field without a value.
QVariantMap json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).toVariant().toMap();
}


// Types the text key by key into the window's focused item.
void typeText(QWindow *window, const QString &text)
{
    // toLatin1 turns a character outside Latin-1 into 0, so the texts typed here must stay within
    // that set.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The result is in scene coordinates, which the mouse functions of QTest take as window positions.
// It is rounded to whole pixels: an item 25 wide has its middle at 12.5, which becomes 13.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// Each test puts values into the fake, builds a small view from QML text, acts on it with keys,
// clicks or signals, and then reads back what the fake recorded. Writes are recorded as text such
// as "idle=12" or "angles[2]=9", so one list comparison checks value, order and count together.
class DialogRowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // Owned here, while the QML engine holds only a plain pointer to it under the name App. It
    // therefore has to stay alive as long as the view does.
    std::unique_ptr<FakeDialogApp> fake;

    // A view made from QML text against the fake application.
    QQuickItem *showFake(const QByteArray &qml, QSize size = {700, 400})
    {
        // Set before the view is loaded, because the bindings look up App when they are first
        // evaluated. An unknown name would raise QML warnings, which the tests print or fail on.
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("App"), fake.get());
        QQuickItem *item = fixture->show(qml, size);
        // A null item is handed on as it is: callers check it with QVERIFY2 and print the
        // fixture's warnings as the reason.
        if (item)
            fixture->nextFrame();
        return item;
    }
    // Gives null when no item carries the name. booleanBits depends on that to show that a
    // drop-down was not built.
    QQuickItem *find(QQuickItem *root, const QString &name) { return QmlViewFixture::findItem(root, name); }
    void click(QQuickItem *item)
    {
        // The click goes to the window at a position, not to the item itself, so the item has to
        // be in place there before the button is pressed.
        QmlViewFixture::waitUntilClickable(fixture->window.get(), item);
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {}, centreOf(item));
    }

private slots:
    // Runs before each test function and again before each data row, so the lists of writes and
    // commands start afresh and the fields are back at these values.
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        fake = std::make_unique<FakeDialogApp>();
        fake->fields[QStringLiteral("idle")] = json(R"({"value": 800, "digits": 0, "units": "rpm"})");
        fake->fields[QStringLiteral("angles")] = json(R"({"values": [1, 2, 3, 4], "digits": 0})");
        // Three options, so this field cannot be shown as a check box. The value is the index of
        // an option: 2 selects "Auto".
        fake->fields[QStringLiteral("mode")] =
            json(R"({"isBits": true, "value": 2, "options": [{"index": 0, "label": "Off"},
                    {"index": 1, "label": "Low"}, {"index": 2, "label": "Auto"}]})");
    }
    void cleanup()
    {
        // The view goes first because its bindings still refer to the fake. Qt Test calls this
        // after a failed test as well.
        fixture.reset();
        fake.reset();
    }

    // ---------------------------------------------------------------- field rows

    void valueBoxCommits_data()
    {
        QTest::addColumn<QByteArray>("node");
        // Steps separated by "|", carried out from left to right. "type:" replaces the text of the
        // box with what follows it, so typed text cannot itself contain "|".
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QStringList>("writes");
        // The text of the box after the last step, which can differ from the value written.
        QTest::addColumn<QString>("shown");

        const QByteArray idle = R"({"kind": "field", "fieldName": "idle", "label": "Idle"})";
        QTest::newRow("enter twice writes once") << idle << "type:12|enter|enter" << QStringList{"idle=12"} << "12";
        // Return and the loss of focus can both finish an edit. The second one must find nothing
        // new to write.
        QTest::newRow("enter then focus leaving writes once")
            << idle << "type:7|enter|tab" << QStringList{"idle=7"} << "7";
        QTest::newRow("tab through writes nothing") << idle << "tab" << QStringList{} << "800";
        // The write keeps 12.5 and drops the units. The field has 0 digits, so the box shows 13:
        // rounding for display must not reach the stored value.
        QTest::newRow("number followed by units") << idle << "type:12.5 ms|tab" << QStringList{"idle=12.5"} << "13";
        // Text without a number is neither written nor replaced by the old value 800, so the user
        // can still correct it.
        QTest::newRow("letters only write nothing and stay") << idle << "type:abc|tab" << QStringList{} << "abc";
        // Element indexes count from zero: index 2 is the third entry of [1, 2, 3, 4], and the
        // write names that element and not the whole array.
        QTest::newRow("element row writes its element")
            << QByteArray(R"({"kind": "field", "fieldName": "angles", "elementIndex": 2})") << "type:9|enter"
            << QStringList{"angles[2]=9"} << "9";
        QTest::newRow("display-only field writes nothing")
            << QByteArray(R"({"kind": "field", "fieldName": "idle", "readOnly": true})") << "type:5|enter"
            << QStringList{} << "800";
    }
    void valueBoxCommits()
    {
        QFETCH(QByteArray, node);
        QFETCH(QString, actions);
        QFETCH(QStringList, writes);
        QFETCH(QString, shown);
        // The second text field gives Tab another place to move the focus to, which is what ends
        // the edit in the box.
        QQuickItem *root = showFake("Column {\n"
                                    "    FieldRow { objectName: \"row\"; width: 600; itemData: " + node + " }\n"
                                    "    ETextField { objectName: \"next\"; width: 100 }\n"
                                    "}");
        QVERIFY2(root, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *row = find(root, QStringLiteral("row"));
        // The name is read from the row because the box's object name is built from it:
        // "dialogValue:idle" in some data rows, "dialogValue:angles" in another.
        const QString field = row->property("fieldName").toString();
        QQuickItem *box = find(root, QStringLiteral("dialogValue:") + field);
        QVERIFY(box);
        // Key events go to the window's focused item, so without this step the typed text would
        // not reach the box.
        box->forceActiveFocus();
        QVERIFY(box->hasActiveFocus());
        for (const QString &action : actions.split(QLatin1Char('|'))) {
            if (action.startsWith(QLatin1String("type:"))) {
                // Selecting everything makes the first typed character replace the old text.
                // Otherwise "12" would be inserted next to the 800 already there.
                QMetaObject::invokeMethod(box, "selectAll");
                typeText(fixture->window.get(), action.mid(5));
            } else if (action == QLatin1String("enter")) {
                QTest::keyClick(fixture->window.get(), Qt::Key_Return);
            } else if (action == QLatin1String("tab")) {
                QTest::keyClick(fixture->window.get(), Qt::Key_Tab);
            }
        }
        // The whole list is compared, so a repeated write fails the test even when its value is
        // right.
        QCOMPARE(fake->writes, writes);
        QCOMPARE(box->property("text").toString(), shown);
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // The write emits projectChanged inside the call: the row refreshes
    // once there and once after the call returns; a radio click only once.
    void refreshesAroundWrites()
    {
        QQuickItem *root = showFake("Column {\n"
                                    "    FieldRow { objectName: \"box\"; width: 600\n"
                                    "               itemData: ({kind: \"field\", fieldName: \"idle\"}) }\n"
                                    "    FieldRow { objectName: \"radios\"; width: 600\n"
                                    "               itemData: ({kind: \"field\", fieldName: \"mode\", radio: true}) }\n"
                                    "}");
        QVERIFY2(root, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *boxRow = find(root, QStringLiteral("box"));
        QQuickItem *radioRow = find(root, QStringLiteral("radios"));
        QQuickItem *box = find(boxRow, QStringLiteral("dialogValue:idle"));
        box->forceActiveFocus();
        QMetaObject::invokeMethod(box, "selectAll");
        typeText(fixture->window.get(), QStringLiteral("900"));
        // Both counters are read after the typing, so the differences below come from the Return
        // key alone.
        const int boxBefore = boxRow->property("valueRevision").toInt();
        const int radioBefore = radioRow->property("valueRevision").toInt();
        QTest::keyClick(fixture->window.get(), Qt::Key_Return);
        QCOMPARE(boxRow->property("valueRevision").toInt(), boxBefore + 2);
        // The radio row shows another field and did not make the write, so it counts only the
        // projectChanged signal.
        QCOMPARE(radioRow->property("valueRevision").toInt(), radioBefore + 1);

        QQuickItem *low = find(radioRow, QStringLiteral("dialogRadio:mode:1"));
        QVERIFY(low);
        click(low);
        QCOMPARE(fake->writes, (QStringList{"idle=900", "mode=1"}));
        // Counted from the same start as above: one refresh from the write to idle and one from
        // this click make two.
        QCOMPARE(radioRow->property("valueRevision").toInt(), radioBefore + 2);
        QVERIFY(low->property("checked").toBool());
        // A change from elsewhere reaches both rows.
        fake->changeField(QStringLiteral("mode"), 0);
        // The buttons are named by option index, so setting the field to 0 must check the one for
        // "Off" and release the one for "Low".
        QVERIFY(find(radioRow, QStringLiteral("dialogRadio:mode:0"))->property("checked").toBool());
        QVERIFY(!low->property("checked").toBool());
    }

    // Checked stands for the option labelled on, yes, true, enabled, active
    // or 1, and a toggle writes that option's index (or the other's).
    void booleanBits_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("tooltip");

        // Here the label "Enabled" decides and not the number: value 0 is checked, and unchecking
        // writes 1. The tooltip still names the unchecked state first, whatever the order of the
        // options.
        QTest::newRow("enabled listed first at index 0")
            << QByteArray(R"([{"index": 0, "label": "Enabled"}, {"index": 1, "label": "Disabled"}])") << 0 << true
            << "flag=1" << "Unchecked: Disabled\nChecked: Enabled";
        // The second option has index 3, so the write must be 3. Its position in the list, 1,
        // would be wrong.
        QTest::newRow("on at index 3") << QByteArray(R"([{"index": 0, "label": "Off"}, {"index": 3, "label": "On"}])")
                                       << 0 << false << "flag=3" << "Unchecked: Off\nChecked: On";
        // Labels are matched without regard to case or surrounding spaces, but the tooltip shows
        // them exactly as given, which is why the spaces around "no" remain.
        QTest::newRow("checked yes writes no")
            << QByteArray(R"([{"index": 0, "label": " no "}, {"index": 1, "label": "YES"}])") << 1 << true << "flag=0"
            << "Unchecked:  no \nChecked: YES";
        QTest::newRow("false and true give no tooltip")
            << QByteArray(R"([{"index": 0, "label": "false"}, {"index": 1, "label": "true"}])") << 1 << true
            << "flag=0" << "";
        // Value 5 matches no option and counts as unchecked, so a click writes the index of "On".
        QTest::newRow("value of neither option")
            << QByteArray(R"([{"index": 0, "label": "Off"}, {"index": 1, "label": "On"}])") << 5 << false << "flag=1"
            << "Unchecked: Off\nChecked: On";
    }
    void booleanBits()
    {
        QFETCH(QByteArray, options);
        QFETCH(int, value);
        QFETCH(bool, checked);
        QFETCH(QString, written);
        QFETCH(QString, tooltip);
        // The field must be in place before the view is made, since the row chooses between check
        // box and drop-down from its options.
        fake->fields[QStringLiteral("flag")] =
            json(QByteArray(R"({"isBits": true, "value": )") + QByteArray::number(value) + R"(, "options": )" + options
                 + "}");
        QQuickItem *row = showFake("FieldRow { itemData: ({kind: \"field\", fieldName: \"flag\"}) }");
        QVERIFY2(row, qPrintable(fixture->warnings.join('\n')));
        QVERIFY(row->property("isBoolBits").toBool());
        QQuickItem *check = find(row, QStringLiteral("dialogCheck:flag"));
        QVERIFY(check && check->isVisible());
        QVERIFY(!find(row, QStringLiteral("dialogCombo:flag"))); // only the check box is built
        QCOMPARE(check->property("checked").toBool(), checked);
        QCOMPARE(check->property("tip").toString(), tooltip);
        click(check);
        QCOMPARE(fake->writes, QStringList{written});
        QCOMPARE(check->property("checked").toBool(), !checked);
    }

    // The drop-down writes only what the user picks; a value set from
    // elsewhere moves the selection without a write.
    void dropDownWritesOnlyPicks()
    {
        QQuickItem *row = showFake("FieldRow { itemData: ({kind: \"field\", fieldName: \"mode\"}) }");
        QVERIFY2(row, qPrintable(fixture->warnings.join('\n')));
        QObject *combo = find(row, QStringLiteral("dialogCombo:mode"));
        QCOMPARE(combo->property("currentIndex").toInt(), 2);
        fake->changeField(QStringLiteral("mode"), 0);
        QCOMPARE(combo->property("currentIndex").toInt(), 0);
        // No option has index 7, so nothing is selected. Keeping the previous entry would show a
        // value the field does not have.
        fake->changeField(QStringLiteral("mode"), 7);
        QCOMPARE(combo->property("currentIndex").toInt(), -1);
        QVERIFY(fake->writes.isEmpty());
        // Sends the signal of a user's pick without opening the list. The index checked at the end
        // shows that the selection then agrees with the written value.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1));
        QCOMPARE(fake->writes, QStringList{"mode=1"});
        QCOMPARE(combo->property("currentIndex").toInt(), 1);
    }

    // A disabled row names its condition on the caption when the preference
    // is on; a click that leaves the slider where it was writes nothing.
    void sliderAndConditionTooltip()
    {
        fake->tooltips = true;
        QQuickItem *root = showFake("Column {\n"
                                    "    FieldRow { objectName: \"off\"; width: 600\n"
                                    "        itemData: ({kind: \"field\", fieldName: \"idle\", enabled: false,"
                                    "                    condition: \"launchOn\", tooltip: \"Own tip\"}) }\n"
                                    "    FieldRow { objectName: \"slide\"; width: 600\n"
                                    "        itemData: ({kind: \"field\", fieldName: \"idle\", slider: true}) }\n"
                                    "}");
        QVERIFY2(root, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *off = find(root, QStringLiteral("off"));
        QCOMPARE(off->opacity(), 0.75);
        // The row's own tip comes first, then an empty line, then the condition.
        QCOMPARE(find(off, QStringLiteral("dialogCaption:idle"))->property("tip").toString(),
                 QStringLiteral("Own tip\n\nEnable condition: launchOn"));
        QQuickItem *slider = find(find(root, QStringLiteral("slide")), QStringLiteral("dialogSlider:idle"));
        QVERIFY(slider && slider->isVisible());
        QMetaObject::invokeMethod(slider, "forceActiveFocus");
        QTest::mousePress(fixture->window.get(), Qt::LeftButton, {}, centreOf(slider));
        QTest::mouseRelease(fixture->window.get(), Qt::LeftButton, {}, centreOf(slider));
        // The press moved the handle to the middle: that one write, then a
        // press and release on the handle that does not move it.
        const int after = fake->writes.size();
        // An upper bound and not an exact count, so that the test also holds if the middle is
        // where the handle already stood.
        QVERIFY(after <= 1);
        QTest::mousePress(fixture->window.get(), Qt::LeftButton, {}, centreOf(slider));
        QTest::mouseRelease(fixture->window.get(), Qt::LeftButton, {}, centreOf(slider));
        QCOMPARE(fake->writes.size(), after);

        // Its value stands beside it and can be typed.
        QQuickItem *box = find(find(root, QStringLiteral("slide")), QStringLiteral("dialogValue:idle"));
        QVERIFY(box && box->isVisible());
        // Compares the left edge of the box with the right edge of the slider, both in scene
        // coordinates because the two items may have different parents.
        QVERIFY(box->mapToScene({0, 0}).x() > slider->mapToScene({slider->width(), 0}).x());
        // Read from the fake and not assumed to be 800, since the first press on the slider may
        // have changed it. The format uses 0 decimals like the field's digits.
        const double stored = fake->fields.value(QStringLiteral("idle")).value(QStringLiteral("value")).toDouble();
        QCOMPARE(box->property("text").toString(), QString::number(stored, 'f', 0));
        box->forceActiveFocus();
        QMetaObject::invokeMethod(box, "selectAll");
        QTest::keyClick(fixture->window.get(), Qt::Key_4);
        QTest::keyClick(fixture->window.get(), Qt::Key_2);
        QTest::keyClick(fixture->window.get(), Qt::Key_Return);
        // Only the last entry is compared, as the slider may have added one before it.
        QCOMPARE(fake->writes.last(), QStringLiteral("idle=42"));
    }

    // ---------------------------------------------------------------- panel items

    void commandButtonNeedsConnection()
    {
        QQuickItem *panel = showFake("DialogPanel { node: ({kind: \"dialog\", name: \"cmds\", items: [\n"
                                     "    {kind: \"commandButton\", command: \"cmd_reset\", label: \"Reset\"}]}) }");
        QVERIFY2(panel, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *button = find(panel, QStringLiteral("dialogCommand:cmd_reset"));
        QVERIFY(button);
        // The fake has not been given a connection yet, so the button must start out disabled.
        QVERIFY(!button->isEnabled());
        fake->setConnectionStatus(QStringLiteral("Connected"));
        QVERIFY(button->isEnabled());
        // The button has only just become enabled, so a frame is let through before the mouse
        // event is sent.
        fixture->nextFrame();
        click(button);
        QCOMPARE(fake->commands, QStringList{"cmd_reset"});
    }

    void runtimeColours_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("colour"); // "accent": the theme's
        QTest::addColumn<QString>("text");

        QTest::newRow("inside the warnings") << 100.0 << "accent" << "100.0 kPa";
        // The limits in the panel below are 10 and 20 on the low side, 200 and 240 on the high
        // side. A value equal to a limit does not pass it, so 200.0 keeps the accent colour while
        // 200.5 changes it.
        QTest::newRow("exactly the high warning") << 200.0 << "accent" << "200.0 kPa";
        QTest::newRow("just above the high warning") << 200.5 << "#ffca28" << "200.5 kPa";
        // 245 lies above both 200 and 240. The danger colour has to win over the warning colour.
        QTest::newRow("above the high danger") << 245.0 << "#ef5350" << "245.0 kPa";
        // 15 is below the warning limit 20 but not below the danger limit 10, so it gets the
        // warning colour.
        QTest::newRow("below the low warning") << 15.0 << "#ffca28" << "15.0 kPa";
        // Comparisons with NaN are false, so no limit counts as passed. The text is a dash without
        // units.
        QTest::newRow("not a number") << qQNaN() << "accent" << "—";
    }
    void runtimeColours()
    {
        QFETCH(double, value);
        QFETCH(QString, colour);
        QFETCH(QString, text);
        fake->live[QStringLiteral("map")] = value;
        QQuickItem *panel = showFake(
            "RuntimePanel { itemData: ({name: \"r\", panelType: \"readouts\", columns: 2, condition: \"enable\",\n"
            "    entries: [{channel: \"map\", title: \"MAP\", units: \"kPa\", digits: 1, lowDanger: 10,"
            "               lowWarn: 20, highWarn: 200, highDanger: 240}]}) }");
        QVERIFY2(panel, qPrintable(fixture->warnings.join('\n')));
        // The accent is read from the theme at run time, so a changed theme does not break these
        // rows. QColor::name gives lower case "#rrggbb", and the colours in the table must be
        // written the same way.
        const QString expected =
            colour == QLatin1String("accent")
                ? fixture->services.theme.property("accent").value<QColor>().name()
                : colour;
        // The border is an object of its own with a colour inside, so it is fetched as a QObject
        // first and asked for the colour next.
        QCOMPARE(find(panel, QStringLiteral("runtimeValueBox"))->property("border").value<QObject *>()
                     ->property("color").value<QColor>().name(),
                 expected);
        QCOMPARE(find(panel, QStringLiteral("runtimeValueText"))->property("text").toString(), text);
        // The panel's condition reads 0: dimmed, still following the value.
        QCOMPARE(panel->opacity(), 0.45);
        fake->setLive(QStringLiteral("enable"), 1);
        QCOMPARE(panel->opacity(), 1.0);
    }

    void indicatorsFollowTheirCondition()
    {
        QQuickItem *panel = showFake(
            "RuntimePanel { itemData: ({name: \"lamps\", panelType: \"indicators\", columns: 2, entries: [\n"
            "    {condition: \"launch\", offLabel: \"Off\", onLabel: \"On\", offBackground: \"white\",\n"
            "     offForeground: \"black\", onBackground: \"green\", onForeground: \"black\"},\n"
            "    {offLabel: \"Never\", onLabel: \"Never on\", offBackground: \"gray\", onBackground: \"red\"}]}) }");
        QVERIFY2(panel, qPrintable(fixture->warnings.join('\n')));
        const QList<QQuickItem *> texts = QmlViewFixture::findAll(panel, QStringLiteral("runtimeIndicatorText"));
        // Checked before the entries are indexed below. A list that is too short would otherwise
        // be read past its end.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0]->property("text").toString(), QStringLiteral("Off"));
        fake->setLive(QStringLiteral("launch"), 1);
        QCOMPARE(texts[0]->property("text").toString(), QStringLiteral("On"));
        // The background belongs to the item around the text, hence the step to the parent.
        QCOMPARE(texts[0]->parentItem()->property("color").value<QColor>(), QColor("green"));
        // NaN is not zero, yet it must not light the indicator: a condition without a usable value
        // counts as off.
        fake->setLive(QStringLiteral("launch"), qQNaN());
        QCOMPARE(texts[0]->property("text").toString(), QStringLiteral("Off"));
        // The second entry has no condition, so it keeps its off label throughout. The panel has
        // none either and is therefore not dimmed.
        QCOMPARE(texts[1]->property("text").toString(), QStringLiteral("Never"));
        QCOMPARE(panel->opacity(), 1.0);
    }

    // Links in help pages leave the program only for web addresses.
    void helpLinksOpenOnlyWebAddresses()
    {
        QQuickItem *page = showFake("DialogHelpPage { itemData: ({name: \"topic\", text: \"See <a href='x'>x</a>\"}) }");
        QVERIFY2(page, qPrintable(fixture->warnings.join('\n')));
        // Must outlive the handlers registered below, which point to it until they are unset.
        UrlCatcher catcher;
        const QStringList schemes{"http", "https", "file", "javascript", "ftp"};
        // The unwanted schemes get a handler too. A link that is wrongly let through then lands in
        // the list and fails the comparison, and is not opened on the machine running the test.
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        QObject *text = find(page, QStringLiteral("dialogHelpText"));
        // The signal is sent directly with each address, so the link in the page's own text plays
        // no part. The upper case "HTTP" checks that the scheme is recognised whatever its case.
        for (const char *link : {"https://example.invalid/a", "HTTP://example.invalid/b", "file:///etc/passwd",
                                 "javascript:alert(1)", "ftp://example.invalid/c"})
            QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, QString::fromLatin1(link)));
        // The handlers are shared by the whole process. They are removed before the comparison
        // because a failing QCOMPARE returns at once and would leave them set for later tests.
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        // QUrl turns the scheme into lower case, so the second address comes back with "http".
        QCOMPARE(catcher.urls, (QStringList{"https://example.invalid/a", "http://example.invalid/b"}));
    }

};

// Supplies main with the application object the views need. The moc file is included after it
// because the classes with Q_OBJECT are declared in this source file and not in a header.
QTEST_MAIN(DialogRowsTest)
#include "tst_dialogrows.moc"
