// The new-project wizard offscreen with the program's real root objects:
// the name and connection checks, when the forward button may be used on
// each step, the delayed inspection of a typed definition path, the offline
// and simulator roads, a whole run that creates a project, and grabs of the
// steps in the dark and light themes.

#include "QmlViewFixture.h"
#include "TextsShownWhole.h"

#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJSValue>
#include <QProcess>

#include <algorithm>
#include <functional>

namespace {

// VL_SOURCE_DIR is pasted in as a string literal at compile time, so the definition is read from
// the source tree whatever the working directory of the test run.
const QString kDemoDefinition = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");

// Gives the QML warnings gathered so far as one text for the failure message of QVERIFY2. Each
// test ends by requiring that list to be empty, so a warning fails a test even when its other
// checks pass.
QString failures(const QmlViewFixture &fixture)
{
    return fixture.warnings.join(QLatin1Char('\n'));
}

QQuickItem *item(QQuickItem *root, const QString &name)
{
    return QmlViewFixture::findItem(root, name);
}

// A JavaScript object read from a QML property or returned by a QML function can arrive as a
// QJSValue wrapped in the QVariant. It is unwrapped first, so that callers can look up keys in a
// plain map. A value that is no map gives an empty one, which the tests read as "nothing there
// yet".
QVariantMap mapOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

// Calls a function of the view that takes no arguments. QML functions without type annotations
// hand their result back as a QVariant, so the return slot has to be exactly that type. If the
// call fails, the result stays an invalid QVariant.
QVariant call(QObject *view, const char *function)
{
    QVariant result;
    QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result));
    return result;
}

// Presses an item as a user would, through the window's event delivery, so a disabled or covered
// button does not react. Tests that use next() instead go round the button.
void click(QQuickWindow *window, QQuickItem *target)
{
    QmlViewFixture::waitUntilClickable(window, target);
    // The centre is taken after the wait because the layout may still move the item before that.
    // Scene coordinates are the window's coordinates, which is what mouseClick expects.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// The wizard in a window, with its projects folder in the fixture's home.
struct Wizard {
    // Declared first, so it is built before and destroyed after the other members. The constructor
    // needs its home folder to work out the projects path.
    QmlViewFixture fixture;
    // Stays null when the view could not be shown. Tests check it straight after building the
    // wizard, since the helpers below work on this item.
    QQuickItem *view = nullptr;
    QString projects;

    // prepare runs before the view is built, e.g. to replace a root object.
    explicit Wizard(const std::function<void(QmlViewFixture &)> &prepare = {})
    {
        // The folder is made before the view is shown, so the location the wizard is given exists
        // from the start. nameErrors() also needs it as the parent of the folder it creates.
        projects = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(projects);
        // An empty std::function tests as false, so the default argument simply skips this step.
        if (prepare)
            prepare(fixture);
        // The window size is relied on elsewhere: grabsUseTheThemeBackground() samples the pixel
        // at 1275, 795, close to the lower right corner of 1280 x 800.
        view = fixture.show("NewProjectView {}", {1280, 800});
        // Without a view there is no field to fill. Skipping the step lets the test report the
        // collected QML warnings as the reason.
        if (view)
            set("projectDirectory", "text", projects);
    }

    QQuickItem *at(const QString &name) const { return item(view, name); }
    // Writes the property directly, which runs bindings and change handlers but sends no key or
    // mouse events. Signals that a control emits on user interaction alone, such as a combo box's
    // activated, have to be raised separately. The named item has to exist in the view.
    void set(const QString &name, const char *property, const QVariant &value) const
    {
        at(name)->setProperty(property, value);
    }
    bool canContinue() const { return view->property("canContinue").toBool(); }
    int step() const { return view->property("step").toInt(); }
    // Calls the view's step function without going through the forward button, so a test that
    // cares whether the button may be used checks canContinue() or clicks "projectNext".
    void next() const { QMetaObject::invokeMethod(view, "nextStep"); }
    // Looks the index up in the view's own list, so tests name a protocol and do not depend on its
    // position. With Serial, TcpBridge, Mock, J2534, the name "Mock" selects index 2. A name not
    // in the list gives -1, which is no selection.
    void protocol(const QString &name) const
    {
        const QStringList protocols = view->property("protocols").toStringList();
        set("projectProtocol", "currentIndex", protocols.indexOf(name));
    }
    // The title of the definition card shows how far the inspection has come: "Waiting for a
    // definition", "Check your definition" or "Definition ready". Tests poll it to learn that a
    // delayed inspection has finished.
    QString cardTitle() const { return at("projectDefinitionTitle")->property("text").toString(); }
};

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. Every test function builds its own Wizard,
// so no step, field or project carries over to the next.
class NewProjectWizardTest : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnTheFirstStep();
    void nameErrors_data();
    void nameErrors();
    void connectionErrors_data();
    void connectionErrors();
    void canContinueOnEachStep();
    void simulatorKeepsTheChosenDefinition();
    void typedPathIsInspectedAfterThePause();
    void offlineSelectionKeepsDefaults();
    void settingsStepKeepsTheUsersChoices();
    void settingsStepShowsTheDefinitionsLabels_data();
    void settingsStepShowsTheDefinitionsLabels();
    void mockRunCreatesTheProject();
    void simulatedEcuRunDownloadsTheDefinition();
    void grabsUseTheThemeBackground_data();
    void grabsUseTheThemeBackground();
    void reviewReachesItsLastCard();
    void dropDownsReadAtTheFieldsSize_data();
    void dropDownsReadAtTheFieldsSize();
};

void NewProjectWizardTest::loadsOnTheFirstStep()
{
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    QCOMPARE(wizard.step(), 0);
    QVERIFY(wizard.view->property("ready").toBool());
    // The order counts as well as the names, because the protocol box is driven by index into this
    // list.
    QCOMPARE(wizard.view->property("protocols").toStringList(),
             (QStringList{"Serial", "TcpBridge", "Mock", "J2534"}));
    QVERIFY(!wizard.at("projectBack")->isVisible());
    QCOMPARE(wizard.at("projectNext")->property("text").toString(), QStringLiteral("Continue"));
    // The name is still empty here, so the location shows a placeholder in its place.
    QCOMPARE(wizard.at("projectLocation")->property("text").toString(), wizard.projects + "/Your project");
    // A folder ending in a separator gives a single one before the name.
    wizard.set("projectDirectory", "text", wizard.projects + "/");
    QCOMPARE(wizard.at("projectLocation")->property("text").toString(), wizard.projects + "/Your project");
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// The columns keep two things apart: the error that blocks the step and whether its text is
// displayed. An untouched, empty name blocks without a message, while three spaces give the same
// error and do show it.
void NewProjectWizardTest::nameErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty") << "" << "Give your project a name." << false;
    QTest::newRow("spaces only") << "   " << "Give your project a name." << true;
    QTest::newRow("escaping") << "../escape" << "Use a folder-safe name without trailing spaces or periods." << true;
    QTest::newRow("trailing period") << "Track." << "Use a folder-safe name without trailing spaces or periods." << true;
    QTest::newRow("reserved") << "CON" << "That name is reserved by Windows. Choose another name." << true;
    // Windows reserves device names regardless of case and even with an extension, so "lpt1.txt"
    // has to be refused just as "CON" is.
    QTest::newRow("reserved with extension") << "lpt1.txt" << "That name is reserved by Windows. Choose another name."
                                             << true;
    QTest::newRow("existing folder") << "Existing"
                                     << "A folder with this project name already exists. Choose another name or location."
                                     << true;
    QTest::newRow("good") << "Track car" << "" << false;
}

void NewProjectWizardTest::nameErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QFETCH(bool, shown);
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    // The folder has to exist before the name is entered, because the check for an existing folder
    // looks at the disk when the name changes. It is created for every row but matters to the row
    // that uses its name.
    QDir(wizard.projects).mkdir(QStringLiteral("Existing"));
    wizard.set("projectName", "text", name);
    QCOMPARE(wizard.view->property("nameError").toString(), error);
    QCOMPARE(wizard.at("projectNameError")->isVisible(), shown);
    // The forward button and the canContinue property must agree with the error text: an empty
    // error means the step can be left, and any other text means it cannot, even where the message
    // is hidden.
    QCOMPARE(wizard.canContinue(), error.isEmpty());
    QCOMPARE(wizard.at("projectNext")->isEnabled(), error.isEmpty());
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// Each row fills all the connection fields, including those its protocol does not use, so that a
// leftover value of another protocol is seen to raise no error. The "mock" row, for instance, has
// TCP port 0 and still expects none.
void NewProjectWizardTest::connectionErrors_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("tcpPort");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("error");
    // These texts are compared word for word with the view's connectionError, so a change of
    // wording there needs the same change here.
    const QString noPort = QStringLiteral("Select a serial port or start offline");
    const QString noBaud = QStringLiteral("Enter a baud rate");
    const QString noHost = QStringLiteral("Enter the bridge address");
    const QString badTcp = QStringLiteral("Use a TCP port from 1 to 65535");
    QTest::newRow("serial ok") << "Serial" << "/dev/ttyACM0" << "115200" << "" << "" << false << "";
    // Two spaces count as no port: the field is judged without its surrounding blanks.
    QTest::newRow("serial no port") << "Serial" << "  " << "115200" << "" << "" << false << noPort;
    QTest::newRow("serial baud 0") << "Serial" << "/dev/ttyACM0" << "0" << "" << "" << false << noBaud;
    // A leading zero is refused although the digits would read as 9600, so the check looks at the
    // text and not just at its numeric value.
    QTest::newRow("serial baud 09600") << "Serial" << "/dev/ttyACM0" << "09600" << "" << "" << false << noBaud;
    QTest::newRow("serial baud fast") << "Serial" << "/dev/ttyACM0" << "fast" << "" << "" << false << noBaud;
    // Working offline switches the field checks off: neither the missing port nor the unreadable
    // baud rate is an error here.
    QTest::newRow("serial offline") << "Serial" << "" << "fast" << "" << "" << true << "";
    QTest::newRow("tcp ok") << "TcpBridge" << "" << "" << "127.0.0.1" << "29001" << false << "";
    QTest::newRow("tcp no host") << "TcpBridge" << "" << "" << " " << "29001" << false << noHost;
    // The port rows test both ends of the range: 0 and 99999 fall outside, 65535 is the highest
    // value accepted, and "29a" is refused for its trailing letter rather than read as 29.
    QTest::newRow("tcp 99999") << "TcpBridge" << "" << "" << "127.0.0.1" << "99999" << false << badTcp;
    QTest::newRow("tcp 0") << "TcpBridge" << "" << "" << "127.0.0.1" << "0" << false << badTcp;
    QTest::newRow("tcp 29a") << "TcpBridge" << "" << "" << "127.0.0.1" << "29a" << false << badTcp;
    QTest::newRow("tcp 65535") << "TcpBridge" << "" << "" << "127.0.0.1" << "65535" << false << "";
    QTest::newRow("tcp offline") << "TcpBridge" << "" << "" << "" << "0" << true << "";
    QTest::newRow("mock") << "Mock" << "" << "" << "" << "0" << false << "";
    QTest::newRow("j2534") << "J2534" << "" << "" << "" << "" << false << "";
}

void NewProjectWizardTest::connectionErrors()
{
    QFETCH(QString, protocol);
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, host);
    QFETCH(QString, tcpPort);
    QFETCH(bool, offline);
    QFETCH(QString, error);
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    QCOMPARE(wizard.step(), 1);
    wizard.protocol(protocol);
    QCOMPARE(wizard.view->property("protocol").toString(), protocol);
    // The box is editable, so the typed text is set through editText. A port such as /dev/ttyACM0
    // need not be in the list of ports found on the machine.
    wizard.set("projectSerialPort", "editText", port);
    QQuickItem *serial = wizard.at("projectSerialPort");
    // The baud rate box is found by its place: it is the combo box among the children of the
    // serial box's grandparent. Moving either box to another level of the layout breaks this
    // search, and the QVERIFY after the loop then reports it.
    QQuickItem *baudBox = nullptr;
    for (QQuickItem *sibling : serial->parentItem()->parentItem()->childItems()) {
        // inherits() compares C++ class names, and QQuickComboBox is the class behind the QML
        // ComboBox, so a styled box derived from it matches too.
        if (sibling->inherits("QQuickComboBox") && sibling != serial)
            baudBox = sibling;
    }
    QVERIFY(baudBox);
    baudBox->setProperty("editText", baud);
    wizard.set("projectHost", "text", host);
    wizard.set("projectTcpPort", "text", tcpPort);
    wizard.set("projectOffline", "checked", offline);

    QCOMPARE(wizard.view->property("connectionError").toString(), error);
    QCOMPARE(wizard.at("projectConnectionError")->isVisible(), !error.isEmpty());
    QQuickItem *identify = wizard.at("projectIdentify");
    // Identifying needs a real connection, so the button is absent for the simulator and for
    // offline work. Where it is shown, the next check ties its use to the connection fields being
    // valid.
    QCOMPARE(identify->isVisible(), protocol != QLatin1String("Mock") && !offline);
    QCOMPARE(identify->isEnabled(), error.isEmpty());
    // Online, nothing is identified yet, so only offline and the simulator go on.
    QCOMPARE(wizard.canContinue(), error.isEmpty() && (offline || protocol == QLatin1String("Mock")));
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// Walks through all five steps, checking at each what holds the forward button back and what
// releases it, then goes back to the first step to see that the fields kept their values.
void NewProjectWizardTest::canContinueOnEachStep()
{
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    QVERIFY(!wizard.canContinue());
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    QVERIFY(wizard.canContinue());
    wizard.next();

    QCOMPARE(wizard.step(), 1);
    QVERIFY(wizard.at("projectBack")->isVisible());
    wizard.protocol(QStringLiteral("TcpBridge"));
    // With TcpBridge chosen online, no ECU has been identified, so the step cannot be left yet.
    QVERIFY(!wizard.canContinue());
    wizard.protocol(QStringLiteral("Mock"));
    QVERIFY(!wizard.at("projectOffline")->isVisible());
    QVERIFY(wizard.canContinue());
    wizard.next();

    // The tests run without a demonstration definition beside them: the
    // path stays empty and the card waits for one.
    QCOMPARE(wizard.step(), 2);
    QCOMPARE(wizard.at("projectIni")->property("text").toString(), QString());
    QCOMPARE(wizard.cardTitle(), QStringLiteral("Waiting for a definition"));
    QVERIFY(!wizard.canContinue());
    wizard.set("projectIni", "text", QDir(wizard.projects).filePath(QStringLiteral("missing.ini")));
    // Inspecting directly replaces the wait for the timer that a changed path starts, so the card
    // can be checked at once.
    call(wizard.view, "inspectDefinition");
    // A path that leads to no file is told apart from an empty one: the empty field waits, while a
    // wrong path asks the user to correct it.
    QCOMPARE(wizard.cardTitle(), QStringLiteral("Check your definition"));
    QCOMPARE(wizard.at("projectDefinitionDetail")->property("text").toString(),
             QStringLiteral("Choose an existing ECU definition (.ini) file."));
    QVERIFY(!wizard.canContinue());
    wizard.set("projectIni", "text", kDemoDefinition);
    call(wizard.view, "inspectDefinition");
    QCOMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));
    QVERIFY(wizard.canContinue());
    wizard.next();

    QCOMPARE(wizard.step(), 3);
    // The settings step is satisfied with the definition's defaults; no choice has to be made to
    // go on.
    QVERIFY(wizard.canContinue());
    wizard.next();

    QCOMPARE(wizard.step(), 4);
    QVERIFY(wizard.canContinue());
    // The same button finishes the wizard on the last step, so its text changes from "Continue".
    QCOMPARE(wizard.at("projectNext")->property("text").toString(), QStringLiteral("Create project"));
    QCOMPARE(wizard.at("projectReviewConnection")->property("value").toString(), QStringLiteral("Built-in simulator"));
    QCOMPARE(wizard.at("projectReviewDefinition")->property("value").toString(),
             QStringLiteral("rusefi_simulator_windows.ini"));

    // Back keeps every field.
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    QCOMPARE(wizard.step(), 3);
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    QCOMPARE(wizard.step(), 0);
    QCOMPARE(wizard.at("projectName")->property("text").toString(), QStringLiteral("Track car"));
    QCOMPARE(wizard.view->property("protocol").toString(), QStringLiteral("Mock"));
    QCOMPARE(wizard.at("projectIni")->property("text").toString(), kDemoDefinition);
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// The built-in simulator offers the demonstration definition only where
// the user has chosen none: a definition chosen before, on the way back
// and on again, stays the one chosen.
void NewProjectWizardTest::simulatorKeepsTheChosenDefinition()
{
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    // Going to TcpBridge first makes the selection of the simulator a real change of protocol, so
    // whatever the view does on such a change has run before the user's definition is given.
    wizard.protocol(QStringLiteral("TcpBridge"));
    wizard.protocol(QStringLiteral("Mock"));
    wizard.next();
    QCOMPARE(wizard.step(), 2);
    // A definition other than the demonstration one, so that a replacement would show in the path
    // compared below.
    const QString own = fixturePath(QStringLiteral("app-ecu.ini"));
    wizard.set("projectIni", "text", own);
    call(wizard.view, "inspectDefinition");
    QCOMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    QCOMPARE(wizard.step(), 1);
    wizard.next();
    QCOMPARE(wizard.step(), 2);
    QCOMPARE(wizard.at("projectIni")->property("text").toString(), own);
    QCOMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));

    // A change of the connection type on the way back is no change of the
    // definition: the one the user chose stays.
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    wizard.protocol(QStringLiteral("TcpBridge"));
    wizard.protocol(QStringLiteral("Mock"));
    wizard.next();
    QCOMPARE(wizard.step(), 2);
    QCOMPARE(wizard.at("projectIni")->property("text").toString(), own);
    // Polled rather than compared once, because the card may be inspected again after the pause
    // and not at the moment the step is entered.
    QTRY_COMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

void NewProjectWizardTest::typedPathIsInspectedAfterThePause()
{
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    // Offline lets the connection step be left without a port or an ECU, which brings the test to
    // the definition step with an empty path.
    wizard.set("projectOffline", "checked", true);
    wizard.next();
    QCOMPARE(wizard.step(), 2);

    // A timer is a plain QObject and no visual item, so it is looked up among the view's object
    // children instead of through at().
    auto *timer = wizard.view->findChild<QObject *>(QStringLiteral("inspectTimer"));
    QVERIFY(timer);
    QCOMPARE(timer->property("interval").toInt(), 350);
    QElapsedTimer sinceLastKey;
    // Imitates typing by setting ever longer beginnings of the path, 1, 17, 33 characters and so
    // on. The timer has to be running after each of them, which means no half-typed path has been
    // inspected yet.
    for (qsizetype length = 1; length <= kDemoDefinition.size(); length += 16) {
        wizard.set("projectIni", "text", kDemoDefinition.left(length));
        QVERIFY(timer->property("running").toBool());
    }
    // The loop's last beginning can be shorter than the whole path, so the complete path is set
    // once more before the clock starts.
    wizard.set("projectIni", "text", kDemoDefinition);
    sinceLastKey.start();
    // Right after the last change nothing has been inspected: the definition is still empty and
    // the card still waits.
    QVERIFY(mapOf(wizard.view->property("definition")).isEmpty());
    QCOMPARE(wizard.cardTitle(), QStringLiteral("Waiting for a definition"));
    QTRY_COMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));
    // The clock starts just after the change that restarts the timer, so it can read slightly less
    // than the interval of 350 ms. The limit of 340 leaves 10 ms for that, and still fails if an
    // earlier change had set the moment of inspection.
    QVERIFY(sinceLastKey.elapsed() >= 340);
    QVERIFY(mapOf(wizard.view->property("definition")).value(QStringLiteral("ok")).toBool());
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

void NewProjectWizardTest::offlineSelectionKeepsDefaults()
{
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    wizard.protocol(QStringLiteral("TcpBridge"));
    wizard.set("projectHost", "text", QStringLiteral("  10.0.0.5 "));
    // Port 0 is invalid, which blocks the step online. Offline it is accepted, and the selection
    // then carries the default 29001 instead of 0.
    wizard.set("projectTcpPort", "text", QStringLiteral("0"));
    QVERIFY(!wizard.canContinue());
    wizard.set("projectOffline", "checked", true);
    QVERIFY(!wizard.at("projectIdentify")->isVisible());
    QVERIFY(wizard.canContinue());

    const QVariantMap selection = mapOf(call(wizard.view, "connectionSelection"));
    // The number of entries is fixed as well, so a key added to or dropped from the selection is
    // noticed here.
    QCOMPARE(selection.size(), 7);
    QCOMPARE(selection.value("protocol").toString(), QStringLiteral("TcpBridge"));
    QCOMPARE(selection.value("workOffline").toBool(), true);
    QCOMPARE(selection.value("host").toString(), QStringLiteral("10.0.0.5"));
    QCOMPARE(selection.value("tcpPort").toInt(), 29001);
    QCOMPARE(selection.value("baudRate").toInt(), 115200);
    QCOMPARE(selection.value("j2534Device").toString(), QString());

    // Offline, step 2 starts no search.
    wizard.next();
    QCOMPARE(wizard.step(), 2);
    QVERIFY(!wizard.fixture.services.projectSetup.busy());
    QVERIFY(!wizard.at("projectCancelIniSearch")->isVisible());
    QCOMPARE(wizard.at("projectReviewConnection")->property("value").toString(), QStringLiteral("Offline workspace"));
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

void NewProjectWizardTest::settingsStepKeepsTheUsersChoices()
{
    const QString choices = QStringLiteral(VL_SOURCE_DIR "/lib/project/tests/fixtures/setting-choices.ini");
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    // The expected settings come from the application's own reading of the same file, so the
    // names, options and defaults are not repeated in the test.
    const QVariantList settings = wizard.fixture.services.app.configurationSettings(choices);
    QVERIFY(!settings.isEmpty());
    const QVariantMap first = settings.first().toMap();
    const QVariantList options = first.value(QStringLiteral("options")).toList();
    // Choosing something other than the default needs at least two options.
    QVERIFY(options.size() >= 2);

    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    wizard.protocol(QStringLiteral("Mock"));
    wizard.next();
    // No inspection is called here, so the step is left before the pause after typing has run out.
    // The settings of this definition still have to appear on the next step.
    wizard.set("projectIni", "text", choices);
    wizard.next();
    QCOMPARE(wizard.step(), 3);
    // Each setting's box carries the setting's name in its object name. It is polled for because
    // the boxes may be created a moment after the step is entered.
    QTRY_VERIFY(wizard.at("projectConfiguration:" + first.value("name").toString()));
    QQuickItem *box = wizard.at("projectConfiguration:" + first.value("name").toString());
    // Finds the position of the option the definition selects. If no option has that name, the
    // first one is expected.
    int selected = 0;
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].toMap().value("name") == first.value("selected"))
            selected = i;
    }
    QCOMPARE(box->property("currentIndex").toInt(), selected);

    // Picks an option that differs from the default: index 1 when the default is 0, otherwise
    // index 0.
    const int other = selected == 0 ? 1 : 0;
    box->setProperty("currentIndex", other);
    // Changing currentIndex from code does not emit activated, the signal of a user's choice. It
    // is raised by hand so that the choice is recorded in configurationChoices.
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, other));
    const QString otherName = options[other].toMap().value("name").toString();
    QCOMPARE(mapOf(wizard.view->property("configurationChoices")).value(first.value("name").toString()).toString(),
             otherName);
    const QString count = settings.size() == 1 ? QStringLiteral("1 setting")
                                               : QStringLiteral("%1 settings").arg(settings.size());
    QCOMPARE(wizard.at("projectReviewSettings")->property("value").toString(), count);
    const QString line = first.value("displayName").toString() + ": " + options[other].toMap().value("label").toString();
    // The detail holds one line per setting, and the changed setting is the first, so its line
    // comes first. It shows the display name and the option's label, not the internal names.
    QCOMPARE(wizard.at("projectReviewSettings")->property("detail").toString().split(QLatin1Char('\n')).first(), line);

    // Back from the review keeps the choice; coming from the definition again forgets it.
    wizard.next();
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    QCOMPARE(wizard.step(), 3);
    // One entry, although the definition may have more settings: the map holds what the user
    // changed, not the defaults.
    QCOMPARE(mapOf(wizard.view->property("configurationChoices")).size(), 1);
    click(wizard.fixture.window.get(), wizard.at("projectBack"));
    wizard.next();
    // The forward move from the definition step starts the settings afresh, so an earlier choice
    // cannot be carried over to a definition that may have changed.
    QVERIFY(mapOf(wizard.view->property("configurationChoices")).isEmpty());
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// The two rows cover both sources of a label: HW_TEST has a text of its own in the definition,
// while PLAIN_FLAG has none and is shown by its name.
void NewProjectWizardTest::settingsStepShowsTheDefinitionsLabels_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("option");
    const QString flags = QStringLiteral(VL_SOURCE_DIR "/lib/project/tests/fixtures/labelled-flags.ini");
    QTest::newRow("labelled flag") << flags << "HW_TEST" << "Enable Hardware Test Page" << "Deactivated (Default)";
    QTest::newRow("unlabelled flag") << flags << "PLAIN_FLAG" << "PLAIN_FLAG" << "Activated (Default)";
}

// Each setting on the settings step reads as the definition labels it.
void NewProjectWizardTest::settingsStepShowsTheDefinitionsLabels()
{
    QFETCH(QString, definition);
    QFETCH(QString, setting);
    QFETCH(QString, label);
    QFETCH(QString, option);
    if (!QFileInfo::exists(definition))
        QSKIP("the shared definitions are not beside this checkout");
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    wizard.protocol(QStringLiteral("Mock"));
    wizard.next();
    wizard.set("projectIni", "text", definition);
    call(wizard.view, "inspectDefinition");
    wizard.next();
    QCOMPARE(wizard.step(), 3);
    QQuickItem *box = nullptr;
    // The inner parentheses make the assignment one expression. It is evaluated again on each poll
    // until the box exists, and leaves the found item in box.
    QTRY_VERIFY((box = wizard.at("projectConfiguration:" + setting)));
    QVERIFY(wizard.fixture.nextFrame());
    QString shown;
    // The label has no name to search for, so it is taken as the visible neighbour of the box that
    // has a text property. If there were several, the last would be compared.
    for (QQuickItem *sibling : box->parentItem()->childItems()) {
        if (sibling != box && sibling->isVisible() && sibling->property("text").isValid())
            shown = sibling->property("text").toString();
    }
    QCOMPARE(shown, label);
    QCOMPARE(box->property("displayText").toString(), option);
    // The setting in view for the grabs.
    auto *flick = wizard.at("projectFormScroll")->property("contentItem").value<QQuickItem *>();
    QVERIFY(flick);
    auto *content = flick->property("contentItem").value<QQuickItem *>();
    // Scrolls to 60 units above the box, so that its label and some space are in the picture as
    // well.
    const double top = box->mapToItem(content, QPointF(0, 0)).y() - 60;
    const double room = flick->property("contentHeight").toDouble() - flick->height();
    // Keeps the position within the scrollable range. With a content height of 1000 and a view of
    // 600, room is 400, so a top of 500 becomes 400. Content shorter than the view makes room
    // negative, and the position is then 0.
    flick->setProperty("contentY", std::max(0.0, std::min(top, room)));
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
    QDir().mkpath(folder);
    for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
        wizard.fixture.services.theme.setThemeName(theme);
        QTest::qWait(200); // the buttons' colour fades
        QVERIFY(wizard.fixture.nextFrame());
        // The row's name becomes part of the file name with its spaces replaced, as in
        // newproject-settings-labelled-flag-Dark.png, so the rows and themes do not overwrite one
        // another.
        QVERIFY(wizard.fixture.window->grabWindow().save(QDir(folder).filePath(
            QStringLiteral("newproject-settings-%1-%2.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'), theme))));
    }
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// Takes the road of a user with the mouse: every step is left through the forward button. The
// inspection is left to the timer, so this also covers the pause and the button working together.
void NewProjectWizardTest::mockRunCreatesTheProject()
{
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    QQuickWindow *window = wizard.fixture.window.get();
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.set("projectDescription", "text", QStringLiteral("Weekend car"));
    click(window, wizard.at("projectNext"));
    wizard.protocol(QStringLiteral("Mock"));
    QTRY_VERIFY(wizard.at("projectNext")->isEnabled());
    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 2);
    wizard.set("projectIni", "text", kDemoDefinition);
    QTRY_COMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));
    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 3);
    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 4);

    // On the review step this click creates the project. The switch of the application's view to
    // the dashboard is the sign that it has been opened.
    click(window, wizard.at("projectNext"));
    QTRY_COMPARE(wizard.fixture.services.app.viewKind(), QStringLiteral("dashboard"));
    QVERIFY(wizard.fixture.services.app.hasProject());
    const QDir project(QDir(wizard.projects).filePath(QStringLiteral("Track car")));
    QVERIFY(project.exists());
    // The project folder has to hold a definition file of its own, since the wizard was given one
    // from outside that folder.
    QVERIFY(!project.entryList({QStringLiteral("*.ini")}, QDir::Files).isEmpty());
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// The simulated ECU over TCP on 127.0.0.1 is identified, the matching
// definition is downloaded from a loopback server, and the project created
// with it connects to the same ECU.
void NewProjectWizardTest::simulatedEcuRunDownloadsTheDefinition()
{
    const QString definition = fixturePath(QStringLiteral("app-ecu.ini"));
    const QByteArray definitionBytes = readFixture(QStringLiteral("app-ecu.ini"));
    const QString signature = QStringLiteral("velmora app 1.0");
    QProcess ecu;
    ecu.start(QStringLiteral(VL_SIM_ECU), {definition, QStringLiteral("--signature"), signature});
    // The simulator prints its TCP port as the first line of its output, so the test has to wait
    // for output and not just for the process to start.
    QVERIFY(ecu.waitForStarted(5000) && ecu.waitForReadyRead(10000));
    const QString port = QString::fromUtf8(ecu.readLine()).trimmed();
    QVERIFY(port.toInt() > 0);
    // Runs on every way out of the test, including the early return of a failed check. It is
    // declared after the process, so it stops the program before the QProcess object is destroyed.
    const auto stopEcu = qScopeGuard([&ecu] {
        ecu.kill();
        ecu.waitForFinished();
    });

    LoopbackHttpServer server;
    LoopbackHttpServer::Answer answer;
    answer.body = definitionBytes;
    server.answer(QStringLiteral("/definitions/app-ecu.ini"), answer);
    const QString url = server.url(QStringLiteral("/definitions/app-ecu.ini"));
    QTemporaryDir folders;
    const QString external = folders.filePath(QStringLiteral("other-program"));
    QDir().mkpath(external);
    // Declared before the wizard and therefore destroyed after it, since the QML context refers to
    // this object by pointer. The function passed in answers any request with the loopback
    // address, so the search does not leave the machine. The cache and the other folder are both
    // temporary.
    ProjectSetupController setup(folders.filePath(QStringLiteral("inis")), nullptr,
                                 [url](const QString &) { return QStringList{url}; }, external);

    Wizard wizard([&setup](QmlViewFixture &fixture) {
        // Replaces the root object the view knows as ProjectSetup. This has to happen before the
        // view is built, so that its bindings are made to this controller from the start.
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("ProjectSetup"), &setup);
    });
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    QQuickWindow *window = wizard.fixture.window.get();
    wizard.set("projectName", "text", QStringLiteral("Sim car"));
    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 1);
    wizard.protocol(QStringLiteral("TcpBridge"));
    wizard.set("projectHost", "text", QStringLiteral("127.0.0.1"));
    wizard.set("projectTcpPort", "text", port);
    // Address and port are valid, but no ECU has answered yet, so the step stays closed until the
    // identification below.
    QVERIFY(!wizard.canContinue());
    click(window, wizard.at("projectIdentify"));
    QTRY_COMPARE_WITH_TIMEOUT(setup.signature(), signature, 15000);
    QCOMPARE(setup.status(), "ECU identified: " + signature);
    QTRY_VERIFY(wizard.canContinue());

    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 2);
    // The search begins when the step is entered. Waiting for busy to end as well makes sure that
    // the offer of a download is its final result.
    QTRY_VERIFY_WITH_TIMEOUT(setup.downloadAvailable() && !setup.busy(), 15000);
    QVERIFY(wizard.at("projectDownloadIni")->isVisible());
    click(window, wizard.at("projectDownloadIni"));
    QTRY_COMPARE_WITH_TIMEOUT(wizard.cardTitle(), QStringLiteral("Definition ready"), 15000);
    // The server's log shows that the definition came over HTTP, and the next check that it was
    // stored below the controller's cache directory.
    QVERIFY(server.log().contains(QStringLiteral("GET /definitions/app-ecu.ini")));
    QVERIFY(setup.definitionPath().startsWith(setup.cacheDirectory()));

    // A definition the user then gives in its place stays across Back and
    // Continue: the search the step makes again offers nothing over it.
    const QString own = folders.filePath(QStringLiteral("own/app-ecu.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
    // The copy has the same content as the downloaded file but another path, so the comparison of
    // paths below tells which of the two is in use.
    QVERIFY(QFile::copy(definition, own));
    wizard.set("projectIni", "text", own);
    QTRY_COMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));
    click(window, wizard.at("projectBack"));
    QCOMPARE(wizard.step(), 1);
    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!setup.busy(), 15000);
    // The search is over, but its result may still be on its way to the view. The short wait gives
    // a late change of the path time to happen, so that the comparison would catch it.
    QTest::qWait(50);
    QCOMPARE(wizard.at("projectIni")->property("text").toString(), own);
    QTRY_COMPARE(wizard.cardTitle(), QStringLiteral("Definition ready"));

    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 3);
    click(window, wizard.at("projectNext"));
    QCOMPARE(wizard.step(), 4);
    click(window, wizard.at("projectNext"));
    AppController &app = wizard.fixture.services.app;
    QTRY_COMPARE(app.viewKind(), QStringLiteral("dashboard"));
    QVERIFY(app.hasProject());
    // The file installed in the project is compared byte for byte with the fixture: neither the
    // download nor the copying may have altered it.
    QFile installed(app.projectManager().project->iniFilePath);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), definitionBytes);
    QCOMPARE(app.connectionSettings().value("protocol").toString(), QStringLiteral("TcpBridge"));
    QCOMPARE(app.connectionSettings().value("tcpPort").toString(), port);
    // Creating the project is not the end of the run: the application has to connect to the same
    // ECU with the settings the wizard collected.
    QTRY_COMPARE_WITH_TIMEOUT(app.connectionStatus(), QStringLiteral("Connected"), 15000);
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

void NewProjectWizardTest::grabsUseTheThemeBackground_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("Dark") << "Dark";
    QTest::newRow("Light") << "Light";
}

void NewProjectWizardTest::grabsUseTheThemeBackground()
{
    QFETCH(QString, theme);
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    wizard.fixture.services.theme.setThemeName(theme);
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
    QDir().mkpath(folder);
    const ThemeController &colours = wizard.fixture.services.theme;

    // Every pass grabs one step and then moves on, with the preparations that step needs made
    // before the grab: offline for the connection, an inspected definition for step 2.
    for (int step = 0; step < 5; ++step) {
        if (step == 1)
            wizard.set("projectOffline", "checked", true);
        if (step == 2) {
            wizard.set("projectIni", "text", kDemoDefinition);
            call(wizard.view, "inspectDefinition");
        }
        QVERIFY(wizard.fixture.nextFrame());
        const QImage image = wizard.fixture.window->grabWindow();
        QVERIFY(!image.isNull());
        image.save(QDir(folder).filePath(QStringLiteral("newproject-%1-%2.png").arg(step).arg(theme)));
        // These three points lie a few pixels inside the window's corners, outside the panel,
        // where nothing but the background is painted. A theme colour that is not applied to the
        // window shows up here.
        for (const QPoint corner : {QPoint(4, 4), QPoint(1275, 795), QPoint(4, 795)})
            QCOMPARE(image.pixelColor(corner), colours.appBackground());
        QQuickItem *panel = item(wizard.view, "startupPanel");
        // A point 10 pixels in from the panel's left edge at half its height, which has to show
        // the panel's bare background on every step.
        const QPointF inside = panel->mapToScene(QPointF(10, panel->height() / 2));
        QCOMPARE(image.pixelColor(inside.toPoint()), colours.panelBackground());
        QVERIFY2(wizard.canContinue(), qPrintable(QStringLiteral("step %1").arg(step)));
        // On step 4 the forward move would create the project, so the loop stops there.
        if (step < 4)
            wizard.next();
    }
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// At 1280 x 800 the review of a definition with many settings scrolls to
// its last card, the connection, and says so with a scroll bar.
void NewProjectWizardTest::reviewReachesItsLastCard()
{
    Wizard wizard;
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    wizard.protocol(QStringLiteral("Mock"));
    wizard.next();
    wizard.set("projectIni", "text", QStringLiteral(VL_SOURCE_DIR "/app/tests/fixtures/many-settings.ini"));
    call(wizard.view, "inspectDefinition");
    wizard.next();
    QCOMPARE(wizard.step(), 3);
    wizard.next();
    QCOMPARE(wizard.step(), 4);
    // Confirms that the definition is long enough for the case tested here; with few settings the
    // review might fit without scrolling.
    QVERIFY(wizard.at("projectReviewSettings")->property("value").toString() == QStringLiteral("20 settings"));
    // Two frames are awaited so that sizes which change during the first layout have settled
    // before they are measured.
    QVERIFY(wizard.fixture.nextFrame());
    QVERIFY(wizard.fixture.nextFrame());
    QQuickItem *scroll = wizard.at("projectFormScroll");
    QQuickItem *card = wizard.at("projectReviewConnection");
    QVERIFY(scroll && card);
    auto *flick = scroll->property("contentItem").value<QQuickItem *>();
    QVERIFY(flick);
    const double contentHeight = flick->property("contentHeight").toDouble();
    // The lower edge of the card is expressed in the coordinates of the scrolled content, so it
    // does not depend on the scroll position and can be compared with the content height.
    const QPointF cardEnd = card->mapToItem(flick->property("contentItem").value<QQuickItem *>(),
                                            QPointF(0, card->height()));
    // If the card ended below the content height, no amount of scrolling would bring its end into
    // view. Half a unit is allowed for rounding.
    QVERIFY2(cardEnd.y() <= contentHeight + 0.5,
             qPrintable(QStringLiteral("card ends at %1 of %2").arg(cardEnd.y()).arg(contentHeight)));
    // A scroll bar is demanded only when the content is really taller than the view. It has to be
    // visible and not faded out, since an opacity of 0 would hide it while isVisible() still
    // holds.
    if (contentHeight > flick->height() + 0.5) {
        QQuickItem *barItem = nullptr;
        for (QQuickItem *child : scroll->childItems()) {
            if (child->objectName() == QLatin1String("projectFormBar"))
                barItem = child;
        }
        QVERIFY2(barItem && barItem->isVisible() && barItem->opacity() > 0, "no scroll bar shows the rest");
    }
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
    QDir().mkpath(folder);
    for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
        wizard.fixture.services.theme.setThemeName(theme);
        QVERIFY(wizard.fixture.nextFrame());
        QVERIFY(wizard.fixture.window->grabWindow().save(
            QDir(folder).filePath(QStringLiteral("newproject-review-many-%1.png").arg(theme))));
    }
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

// Supplies main() with an application object and runs the slots of the class. The slot definitions
// below it belong to the test all the same, because the slots are declared in the class.
QTEST_MAIN(NewProjectWizardTest)

// The connection step's drop-downs read at the size of the fields and
// labels around them at every interface size, and their texts whole.
void NewProjectWizardTest::dropDownsReadAtTheFieldsSize_data()
{
    // The scales include one below and one above the normal size, as a box with a fixed font size
    // would match the fields at 100 % alone.
    QTest::addColumn<double>("scale");
    QTest::newRow("75 %") << 0.75;
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("150 %") << 1.5;
}

void NewProjectWizardTest::dropDownsReadAtTheFieldsSize()
{
    QFETCH(double, scale);
    // The scale is set before the view is built, so the first layout is already made at that size.
    Wizard wizard([scale](QmlViewFixture &fixture) { fixture.services.theme.setUiScale(scale); });
    QVERIFY2(wizard.view, qPrintable(failures(wizard.fixture)));
    const int fieldText = wizard.at("projectName")->property("font").value<QFont>().pixelSize();
    // The base size is 14 pixels. Scaled and rounded this gives 11 at 75 % (from 10.5), 14 at 100
    // % and 21 at 150 %.
    QCOMPARE(fieldText, qRound(14 * scale));
    wizard.set("projectName", "text", QStringLiteral("Track car"));
    wizard.next();
    QCOMPARE(wizard.step(), 1);
    wizard.protocol(QStringLiteral("Serial"));
    QVERIFY(wizard.fixture.nextFrame());
    for (const char *name : {"projectProtocol", "projectSerialPort"}) {
        QQuickItem *box = wizard.at(QString::fromLatin1(name));
        QVERIFY2(box && box->isVisible(), name);
        QCOMPARE(box->property("font").value<QFont>().pixelSize(), fieldText);
        // The box must be at least as high as the name field, with half a unit left for rounding
        // at scales that give fractions.
        QVERIFY2(box->height() >= wizard.at("projectName")->height() - 0.5, name);
        // Collects the texts in the box that do not fit; they are joined into the failure message
        // so that it names what was cut.
        const QStringList cut = textsCut(box);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
    QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(failures(wizard.fixture)));
}

#include "tst_newprojectwizard.moc"
