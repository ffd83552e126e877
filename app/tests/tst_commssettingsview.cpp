// The connection settings page offscreen with the program's real root
// objects and a project on the built-in simulator: what it shows for stored
// and missing settings, how it reads the typed numbers, the request rate
// round trip through the project, the J2534 cable list, the port list kept
// open while the port is typed, and what Save and Cancel do with and without
// a project.

#include "ListedPorts.h"
#include "ViewActions.h"
#include "ViewProject.h"

#include "comms/J2534Driver.h"

namespace {

using vl::comms::j2534::DriverInfo;

// The library path is what identifies a cable in the settings: the tests compare it with
// j2534Device. The name and the vendor are not compared.
DriverInfo driver(const QString &name, const QString &library)
{
    DriverInfo info;
    info.name = name;
    info.vendor = QStringLiteral("Test");
    info.library = library;
    return info;
}

// Items of one type in the order of the visual tree.
QList<QQuickItem *> itemsOf(QQuickItem *root, const char *className)
{
    // The list is built depth first, a parent before its children. Hidden items are included, so
    // the positions used by Page do not shift when a transport's fields are hidden. inherits()
    // also accepts types derived from the one named.
    QList<QQuickItem *> found;
    if (root->inherits(className))
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found.append(itemsOf(child, className));
    return found;
}

// The page in a window, with its J2534 drivers and serial ports injected.
struct Page {
    QmlViewFixture fixture;
    // Tests may change this list while the page is open; the page sees the change when it next
    // asks for the drivers.
    std::vector<DriverInfo> drivers;
    QQuickItem *view = nullptr;

    Page()
    {
        // The function reads the drivers at the time of the call, not a copy made here. It holds
        // the address of this Page, so a Page must not be copied or moved.
        fixture.services.app.j2534DriverList = [this] { return drivers; };
    }

    bool open(const QByteArray &qml = "CommsSettingsView {}")
    {
        // The controller is switched to this view kind first, so that the return to the dashboard
        // after Save or Cancel can be seen in viewKind().
        fixture.services.app.showView(QStringLiteral("commssettings"));
        // A second call replaces the view, so items fetched before it belong to the earlier page
        // and have to be looked up again.
        view = fixture.show(qml, {1000, 900});
        return view != nullptr;
    }

    QQuickItem *at(const QString &name) const { return QmlViewFixture::findItem(view, name); }
    // The boxes are known by their position in the tree: 0 is the type, 2 the port and 3 the baud
    // rate. A combo box added ahead of them in the page shifts these numbers. A position past the
    // end gives null.
    QQuickItem *combo(int index) const { return itemsOf(view, "QQuickComboBox").value(index); }
    QQuickItem *typeBox() const { return combo(0); }
    QQuickItem *portBox() const { return combo(2); }
    QQuickItem *baudBox() const { return combo(3); }
    QQuickItem *field(const QString &placeholder) const
    {
        const QList<QQuickItem *> fields = itemsOf(view, "QQuickTextField");
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i]->property("placeholderText").toString() == placeholder)
                return fields[i];
        }
        return nullptr;
    }
    QQuickItem *hostField() const { return field(QStringLiteral("IP address or hostname")); }
    QQuickItem *tcpPortField() const
    {
        // The port field is taken as the text field that follows the host field in the tree, so
        // the order of the two in the page matters and the host field has to be found.
        const QList<QQuickItem *> fields = itemsOf(view, "QQuickTextField");
        return fields.value(fields.indexOf(hostField()) + 1);
    }
    QString chosen() const { return view->property("chosen").toString(); }
    void choose(const QString &protocol) const
    {
        // The position in the page's protocol list is used as the position in the type box, so
        // both must have the same order. The protocol must be listed: indexOf gives -1 for any
        // other, which leaves a combo box without a selection.
        typeBox()->setProperty("currentIndex", view->property("protocols").toStringList().indexOf(protocol));
    }
    // The map is built by the page from its controls at the time of the call, so a test can look
    // at the values without saving them.
    QVariantMap current() const { return mapOf(callView(view, "currentSettings")); }
    void press(const QString &text) const { click(fixture.window.get(), buttonWithText(view, text)); }
};

// The order matters: eachRateSurvivesSaveAndReopen uses one index for this list, for its list of
// rates and for the box in the page. Index 0 is 10 requests per second, and index 6, the last,
// stands for a stored rate of 0.
const QStringList kRateLabels{"10 requests/s",  "25 requests/s",  "50 requests/s",    "100 requests/s",
                              "250 requests/s", "500 requests/s", "Max (ECU limited)"};

} // namespace

// The test bodies build a Page of their own and end by requiring that the fixture collected no
// warnings, so a fault in the page's bindings fails a test even when the values it compares are
// right.
class CommsSettingsViewTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheValuesRead_data();
    void showsTheValuesRead();
    void readsTypedNumbers_data();
    void readsTypedNumbers();
    void eachRateSurvivesSaveAndReopen_data();
    void eachRateSurvivesSaveAndReopen();
    void unknownProtocolIsSavedAsSerial();
    void sendsEveryTransportsFields();
    void fastLinkOverTcpFollowsTheFastLinkBox();
    void j2534CableListAndRefresh();
    void cancelStoresNothing();
    void saveWithoutProjectOnlyReturns();
    void portBoxKeepsItsListAndTheTypedText_data();
    void portBoxKeepsItsListAndTheTypedText();
};

void CommsSettingsViewTest::showsTheValuesRead_data()
{
    // The settings column holds a JavaScript object that is pasted into the QML text. The round
    // brackets around it make the braces an object and not a block of statements.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("tcpPort");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("fastLink");
    QTest::addColumn<bool>("fastLinkTcp");
    QTest::newRow("nothing stored") << QByteArray("({})") << "USB / serial" << "Max (ECU limited)" << "115200"
                                    << "29001" << true << true << false;
    // The shown rate is not the nearest one offered: 20 is 5 away from 25 and 10 away from 10, yet
    // the box shows 10.
    QTest::newRow("rate 20 is not offered")
        << QByteArray(R"(({"requestRateHz": 20}))") << "USB / serial" << "10 requests/s" << "115200" << "29001"
        << true << true << false;
    // A stored 0 is a valid choice, the entry without a limit of its own, and looks the same as a
    // missing rate.
    QTest::newRow("rate 0") << QByteArray(R"(({"requestRateHz": 0}))") << "USB / serial" << "Max (ECU limited)"
                            << "115200" << "29001" << true << true << false;
    QTest::newRow("unknown protocol") << QByteArray(R"(({"protocol": "Carrier pigeon"}))") << "USB / serial"
                                      << "Max (ECU limited)" << "115200" << "29001" << true << true << false;
    // A stored port replaces the default 29001, while the baud rate, which is not stored here,
    // still shows its default of 115200.
    QTest::newRow("tcp bridge") << QByteArray(R"(({"protocol": "TcpBridge", "tcpPort": 5555, "requestRateHz": 50}))")
                                << "TCP/IP" << "50 requests/s" << "115200" << "5555" << true << true << false;
    // Only an exact false clears the first two boxes; only an exact true ticks the third.
    QTest::newRow("flags not booleans")
        << QByteArray(R"(({"verifyOnBurn": 0, "fastLink": "", "fastLinkTcp": 1}))") << "USB / serial"
        << "Max (ECU limited)" << "115200" << "29001" << true << true << false;
    QTest::newRow("flags inverted") << QByteArray(R"(({"verifyOnBurn": false, "fastLink": false, "fastLinkTcp": true}))")
                                    << "USB / serial" << "Max (ECU limited)" << "115200" << "29001" << false << false
                                    << true;
    QTest::newRow("simulator at 9600") << QByteArray(R"(({"protocol": "Mock", "baudRate": 9600}))")
                                       << "Built-in simulator" << "Max (ECU limited)" << "9600" << "29001" << true
                                       << true << false;
}

void CommsSettingsViewTest::showsTheValuesRead()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, type);
    Page page;
    QVERIFY2(page.open("CommsSettingsView { settings: " + settings + " }"), qPrintable(failures(page.fixture)));
    QCOMPARE(page.typeBox()->property("displayText").toString(), type);
    // QTEST compares with the column of the given name in the current row, so these columns need
    // no QFETCH. The type is fetched because it is used again below.
    QTEST(page.at("commsRequestRate")->property("displayText").toString(), "rate");
    QTEST(page.baudBox()->property("editText").toString(), "baud");
    QTEST(page.tcpPortField()->property("text").toString(), "tcpPort");
    QTEST(page.at("commsVerifyOnBurn")->property("checked").toBool(), "verify");
    QTEST(page.at("commsFastLink")->property("checked").toBool(), "fastLink");
    QTEST(page.at("commsFastLinkTcp")->property("checked").toBool(), "fastLinkTcp");
    // The third box is visible for TCP/IP alone, but its tick was compared above for every row, so
    // it must be right while hidden too.
    QCOMPARE(page.at("commsFastLinkTcp")->isVisible(), type == QLatin1String("TCP/IP"));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::readsTypedNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("tcpPort");
    // The same text goes into both fields, so the two number columns differ just where a default
    // steps in. Reading skips leading blanks, takes a sign and digits, and stops at the first
    // other character.
    QTest::newRow("plain") << "57600" << 57600 << 57600;
    // Zero counts as no number, like an empty text or one that starts with a letter, and gives the
    // default of the field: 115200 or 29001.
    QTest::newRow("zero") << "0" << 115200 << 29001;
    QTest::newRow("empty") << "" << 115200 << 29001;
    QTest::newRow("starts with a letter") << "x9600" << 115200 << 29001;
    QTest::newRow("digits then a unit") << "57600 baud" << 57600 << 57600;
    QTest::newRow("leading blanks and plus") << "  +38400" << 38400 << 38400;
    // A negative number is passed on as typed; the defaults replace zero and unreadable text, not
    // values out of range.
    QTest::newRow("negative") << "-9600" << -9600 << -9600;
    // Reading stops at the point, so 9600.5 gives 9600.
    QTest::newRow("decimal point") << "9600.5" << 9600 << 9600;
}

void CommsSettingsViewTest::readsTypedNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, baudRate);
    QFETCH(int, tcpPort);
    Page page;
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    // The texts are set as properties instead of being typed, so they reach the page whole,
    // whatever the fields would accept from the keyboard.
    page.baudBox()->setProperty("editText", text);
    page.tcpPortField()->setProperty("text", text);
    const QVariantMap sent = page.current();
    QCOMPARE(sent.value("baudRate").toInt(), baudRate);
    QCOMPARE(sent.value("tcpPort").toInt(), tcpPort);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::eachRateSurvivesSaveAndReopen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("rate");
    // These go with kRateLabels by position; 0 comes last, like the label for the highest rate.
    const QList<int> rates{10, 25, 50, 100, 250, 500, 0};
    for (int i = 0; i < rates.size(); ++i)
        QTest::newRow(qPrintable(kRateLabels[i])) << i << rates[i];
}

void CommsSettingsViewTest::eachRateSurvivesSaveAndReopen()
{
    QFETCH(int, index);
    QFETCH(int, rate);
    Page page;
    // Saving needs an open project. Without one the page just returns, as
    // saveWithoutProjectOnlyReturns shows.
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    // Start from another rate so that the save has something to change.
    page.fixture.services.app.applyConnectionSettings({{"protocol", "Mock"}, {"requestRateHz", index == 0 ? 25 : 10}});
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    page.at("commsRequestRate")->setProperty("currentIndex", index);
    click(page.fixture.window.get(), page.at("commsSettingsSave"));
    QCOMPARE(page.fixture.services.app.viewKind(), QStringLiteral("dashboard"));
    QCOMPARE(page.fixture.services.app.connectionSettings().value("requestRateHz").toInt(), rate);
    QCOMPARE(page.fixture.services.app.statusMessage(), QStringLiteral("Connection settings saved"));

    // The page is opened again without settings of its own, so what it shows comes from the stored
    // values. The protocol is checked too, because saving sends the other fields along with the
    // rate and must not reset them.
    QVERIFY(page.open());
    QCOMPARE(page.at("commsRequestRate")->property("displayText").toString(), kRateLabels[index]);
    QCOMPARE(page.chosen(), QStringLiteral("Mock"));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::unknownProtocolIsSavedAsSerial()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    page.fixture.services.app.applyConnectionSettings({{"protocol", "Carrier pigeon"}});
    // This makes sure that the controller stores the unknown name unchanged. The change to Serial
    // seen later is then the work of the page and of saving it.
    QCOMPARE(page.fixture.services.app.connectionSettings().value("protocol").toString(),
             QStringLiteral("Carrier pigeon"));
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    QCOMPARE(page.chosen(), QStringLiteral("Serial"));
    // Nothing was edited, yet saving replaces the stored name, since the page sends the protocol
    // it shows.
    click(page.fixture.window.get(), page.at("commsSettingsSave"));
    QCOMPARE(page.fixture.services.app.connectionSettings().value("protocol").toString(), QStringLiteral("Serial"));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::sendsEveryTransportsFields()
{
    Page page;
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    QCOMPARE(page.chosen(), QStringLiteral("Serial"));
    page.portBox()->setProperty("editText", QStringLiteral("/dev/ttyTEST7"));
    page.baudBox()->setProperty("editText", QStringLiteral("57600"));
    // The page is switched to TCP and back to show that the fields of a hidden transport keep
    // their text.
    page.choose(QStringLiteral("TcpBridge"));
    QVERIFY(!page.portBox()->isVisible());
    QVERIFY(page.hostField()->isVisible());
    // The blanks around the address are deliberate: the expected map below has them too, so the
    // page passes the text on untrimmed.
    page.hostField()->setProperty("text", QStringLiteral(" 127.0.0.1 "));
    page.tcpPortField()->setProperty("text", QStringLiteral("29002"));
    page.choose(QStringLiteral("Serial"));
    QCOMPARE(page.portBox()->property("editText").toString(), QStringLiteral("/dev/ttyTEST7"));
    QCOMPARE(page.baudBox()->property("editText").toString(), QStringLiteral("57600"));

    const QVariantMap sent = page.current();
    const QVariantMap expected{{"protocol", "Serial"},     {"port", "/dev/ttyTEST7"}, {"baudRate", 57600},
                               {"host", " 127.0.0.1 "},    {"tcpPort", 29002},        {"j2534Device", ""},
                               {"requestRateHz", 0},       {"verifyOnBurn", true},    {"fastLink", true},
                               {"fastLinkTcp", false}};
    // keys() of a QVariantMap is sorted, so this finds missing and additional fields whatever
    // order the page builds them in.
    QCOMPARE(sent.keys(), expected.keys());
    // The values are compared as text because a number from QML may arrive as another numeric type
    // than the int written here; 57600 reads "57600" either way.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(sent.value(it.key()).toString(), it.value().toString());
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::fastLinkOverTcpFollowsTheFastLinkBox()
{
    Page page;
    QVERIFY2(page.open(R"(CommsSettingsView { settings: ({"protocol": "TcpBridge", "fastLinkTcp": true}) })"),
             qPrintable(failures(page.fixture)));
    // The item can be kept for the whole test because the page is opened just once.
    QQuickItem *tcp = page.at("commsFastLinkTcp");
    QVERIFY(tcp->isVisible());
    QVERIFY(tcp->isEnabled());
    // Clearing the first box disables the second but does not clear it: the settings then hold
    // fastLink false and fastLinkTcp true, so the earlier choice is back when the first box is
    // ticked again.
    click(page.fixture.window.get(), page.at("commsFastLink"));
    QVERIFY(!page.at("commsFastLink")->property("checked").toBool());
    QVERIFY(!tcp->isEnabled());
    QCOMPARE(page.current().value("fastLink").toBool(), false);
    QCOMPARE(page.current().value("fastLinkTcp").toBool(), true);
    // Hidden with another transport, still sent as it stands.
    page.choose(QStringLiteral("Mock"));
    QVERIFY(!tcp->isVisible());
    QCOMPARE(page.current().value("fastLinkTcp").toBool(), true);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::j2534CableListAndRefresh()
{
    Page page;
    // The drivers are set before the page opens, so that the stored cable can be found in the list
    // when the page is built.
    page.drivers = {driver("Cable A", "/opt/a.so"), driver("Cable B", "/opt/b.so")};
    QVERIFY2(page.open(R"(CommsSettingsView { settings: ({"protocol": "J2534", "j2534Device": "/opt/b.so"}) })"),
             qPrintable(failures(page.fixture)));
    // The page decides which transports exist on a platform, so it has to be open before this can
    // be asked. Without the entry the rest of the test has nothing to work on.
    if (!page.view->property("protocols").toStringList().contains(QStringLiteral("J2534")))
        QSKIP("J2534 cables are offered on Linux and Windows only");
    QCOMPARE(page.chosen(), QStringLiteral("J2534"));
    QQuickItem *cable = page.at("commsJ2534Cable");
    QVERIFY(cable->isVisible());
    QVERIFY(cable->isEnabled());
    // The stored device is matched by its library path: /opt/b.so selects the second entry, where
    // an ignored setting would leave the first.
    QCOMPARE(page.current().value("j2534Device").toString(), QStringLiteral("/opt/b.so"));
    const QString noDriver =
        QStringLiteral("No J2534 driver found. Install the driver that came with the cable, then press Refresh.");
    // The hint is part of the tree even while it is hidden, so it can be found here and its
    // visibility checked.
    QVERIFY(!itemsWithText(page.view, noDriver).first()->isVisible());

    // The chosen cable stays chosen while it is listed.
    page.drivers = {driver("Cable C", "/opt/c.so"), driver("Cable B", "/opt/b.so")};
    page.press(QStringLiteral("Refresh"));
    QCOMPARE(page.current().value("j2534Device").toString(), QStringLiteral("/opt/b.so"));
    // Gone: the first entry.
    page.drivers = {driver("Cable C", "/opt/c.so")};
    page.press(QStringLiteral("Refresh"));
    QCOMPARE(page.current().value("j2534Device").toString(), QStringLiteral("/opt/c.so"));
    // None left: the box is disabled, the hint shows and nothing is sent.
    page.drivers.clear();
    page.press(QStringLiteral("Refresh"));
    QVERIFY(!cable->isEnabled());
    QVERIFY(itemsWithText(page.view, noDriver).first()->isVisible());
    // The last cable, /opt/c.so, must not linger in the settings after its driver is gone.
    QCOMPARE(page.current().value("j2534Device").toString(), QString());
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::cancelStoresNothing()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    // The whole map is kept, so a change to any setting is noticed and not just to the two edited
    // below.
    const QVariantMap before = page.fixture.services.app.connectionSettings();
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    // Index 2 is "50 requests/s". Together with the click on the verify box there are two unsaved
    // edits, which Cancel has to drop.
    page.at("commsRequestRate")->setProperty("currentIndex", 2);
    click(page.fixture.window.get(), page.at("commsVerifyOnBurn"));
    page.press(QStringLiteral("Cancel"));
    QCOMPARE(page.fixture.services.app.viewKind(), QStringLiteral("dashboard"));
    QCOMPARE(page.fixture.services.app.connectionSettings(), before);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void CommsSettingsViewTest::saveWithoutProjectOnlyReturns()
{
    Page page;
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    const QString status = page.fixture.services.app.statusMessage();
    // The listing is taken after the page opened, so files made at startup do not count. Saving
    // without a project must add no entry to the home folder.
    const QStringList before = QDir(page.fixture.home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    click(page.fixture.window.get(), page.at("commsSettingsSave"));
    QCOMPARE(page.fixture.services.app.viewKind(), QStringLiteral("dashboard"));
    // The unchanged status line shows that nothing was reported as saved; with a project the same
    // click gives "Connection settings saved".
    QCOMPARE(page.fixture.services.app.statusMessage(), status);
    QCOMPARE(QDir(page.fixture.home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

// The generated code is included here because the class is defined in this source file. The
// functions below it still belong to the test, as their slots are declared in the class.
QTEST_MAIN(CommsSettingsViewTest)
#include "tst_commssettingsview.moc"

void CommsSettingsViewTest::portBoxKeepsItsListAndTheTypedText_data()
{
    // The close column selects the branch at the end of the test; the port column is the text
    // expected in the box and in the settings afterwards.
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("port");
    QTest::newRow("Enter") << "enter" << "/dev/ttyS5";
    QTest::newRow("Escape") << "escape" << "/dev/ttyS5";
    QTest::newRow("a click beside the list") << "outside" << "/dev/ttyS5";
    // The list holds ttyACM0 and ttyUSB1 and the first is chosen, so one step down followed by
    // Enter picks the second and replaces the typed text.
    QTest::newRow("a port picked after typing") << "down and enter" << "ttyUSB1";
}

// A click into the text of the open port list places the cursor and leaves
// the list open; what is typed then stays in the box however the list is
// closed, unless a port is picked from the list after it.
void CommsSettingsViewTest::portBoxKeepsItsListAndTheTypedText()
{
    QFETCH(QString, close);
    Page page;
    // A fixed list takes the place of the machine's real ports, so the entries and their order are
    // known. It has to be in place before the page opens.
    page.fixture.services.app.serialProviderFactory = [] {
        return std::make_unique<ListedPorts>(QStringList{QStringLiteral("ttyACM0"), QStringLiteral("ttyUSB1")});
    };
    QVERIFY2(page.open(R"(CommsSettingsView { settings: ({"protocol": "Serial", "port": "ttyACM0"}) })"),
             qPrintable(failures(page.fixture)));
    QQuickItem *box = page.portBox();
    QObject *popup = box->property("popup").value<QObject *>();
    auto *field = box->property("contentItem").value<QQuickItem *>();
    QVERIFY(box && popup && field);
    QQuickWindow *window = page.fixture.window.get();
    // The point is given in window coordinates, 20 pixels from the left edge of the text at half
    // its height. This first click opens the list.
    const QPoint onText = field->mapToScene(QPointF(20, field->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, onText);
    QTRY_VERIFY(popup->property("visible").toBool());

    // The spy is created once the list is open, so it counts changes caused by the second click.
    // The popup is known here just as a QObject, which is why the signal is named as text.
    QSignalSpy shown(popup, SIGNAL(visibleChanged()));
    const QPoint atEnd = field->mapToScene(QPointF(field->width() - 2, field->height() / 2)).toPoint();
    QTest::mouseMove(window, atEnd);
    QTest::mousePress(window, Qt::LeftButton, {}, atEnd);
    // The pauses let the page react to the press before the release arrives, and to the release
    // before the checks, so a list that closes on either is noticed.
    QTest::qWait(100);
    QTest::mouseRelease(window, Qt::LeftButton, {}, atEnd);
    QTest::qWait(100);
    QVERIFY(popup->property("visible").toBool());
    // Being visible is not enough, since a list that closed and opened again would be visible too.
    // No change at all may have been signalled.
    QCOMPARE(shown.size(), 0);
    QVERIFY(field->hasActiveFocus());
    // The click landed to the right of the text, so the cursor stands at its end: "ttyACM0" has 7
    // characters. The 7 backspaces below rely on this to empty the box.
    QCOMPARE(field->property("cursorPosition").toInt(), 7);

    for (int i = 0; i < 7; ++i)
        QTest::keyClick(window, Qt::Key_Backspace);
    // The text is typed key by key, because the keys must reach the text field and not the open
    // list. The name typed is not among the listed ports.
    for (const char c : QByteArray("/dev/ttyS5"))
        QTest::keyClick(window, c);
    QCOMPARE(box->property("editText").toString(), QStringLiteral("/dev/ttyS5"));
    QVERIFY(popup->property("visible").toBool());

    if (close == QLatin1String("enter")) {
        QTest::keyClick(window, Qt::Key_Return);
    } else if (close == QLatin1String("escape")) {
        QTest::keyClick(window, Qt::Key_Escape);
    } else if (close == QLatin1String("outside")) {
        // The point lies 8 pixels in from the lower right corner of the window, away from the
        // list.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 8, window->height() - 8));
    } else {
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
    }
    // Closing may take a moment, so the test waits for it before comparing. Then both the text
    // shown and the port in the settings must match, as one could be right without the other.
    QTRY_VERIFY(!popup->property("visible").toBool());
    QTEST(box->property("editText").toString(), "port");
    QTEST(page.current().value(QStringLiteral("port")).toString(), "port");
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}
