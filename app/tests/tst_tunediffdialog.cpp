// The tune sync dialog offscreen with the real application, against the
// in-process simulated ECU and against velmora-sim-ecu on 127.0.0.1: shown
// exactly while the application waits for the decision, deaf to Escape and
// to presses outside, and each of its three buttons settling the session
// (Work Offline: still offline after reopening), as going offline from the
// menu or the connection overlay's Cancel does; every way out ends the
// connection overlay. An answer of the session from before a reopening
// changes nothing.

#include "CompareProject.h"
#include "ViewActions.h"

#include "project/ProjectManager.h"
#include "session/CommsController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Runs the dialog in a real window and drives the application behind it, so what is checked is the
// joint result of application state, popup and project file. Most tests start with raiseSync,
// which leaves the project's idle target 100 above the ECU's and reconnects until the application
// asks which tune wins. The tests then act through clicks, keys or application calls and read back
// the status, the tune and the dialog's properties. init builds a fresh fixture, dialog and
// project folder before each test row, and cleanup drops them. Session changes arrive through the
// event loop, so they are awaited with a time limit.
const QString kConnected = QStringLiteral("Connected");
// An upper limit, not a delay: qWaitFor handles events and returns as soon as its condition holds.
constexpr int kSessionTimeoutMs = 15000;

// velmora-sim-ecu on the comparison definition, listening on 127.0.0.1.
class SimulatedEcuServer
{
public:
    // The server's first output line is its port number, so waiting for output also waits until
    // that number is known. Text that is no number converts to 0, which the last check reports as
    // a failed start.
    bool start()
    {
        process.start(QStringLiteral(VL_SIM_ECU), {fixturePath(QStringLiteral("compare-ecu.ini"))});
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return false;
        port = QString::fromLatin1(process.readLine()).trimmed().toInt();
        return port > 0;
    }
    // Waiting after the kill lets the process end before its QProcess is destroyed, which would
    // otherwise warn about a process still running.
    ~SimulatedEcuServer()
    {
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
    int port = 0;
};

} // namespace

class TuneDiffDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // Stays null for the Mock transport; connection() fills it for the others. It has to outlive
    // the application's session, hence the order in cleanup.
    std::unique_ptr<SimulatedEcuServer> server;
    // host and dialog point into the scene the fixture owns, so they are valid only from init to
    // the reset in cleanup.
    QQuickItem *host = nullptr;
    QObject *dialog = nullptr;
    QString folder;

    AppController &app() { return fixture->services.app; }
    // Reads the project's tune, not the ECU: the two agree only after a sync. Index 0 is the
    // scalar's single value.
    double idleTarget() { return app().projectManager().value(QStringLiteral("idleTarget"), 0); }
    bool waitForStatus(const QString &status)
    {
        return QTest::qWaitFor([&] { return app().connectionStatus() == status; }, kSessionTimeoutMs);
    }
    bool opened() const { return dialog->property("opened").toBool(); }
    // A popup's content is parented into the window's overlay, not under host, so searches for its
    // items must start here. The walk climbs from the content item and stops just below the
    // window's root item. Without a content item the result is null.
    QQuickItem *popupRoot() const
    {
        QQuickItem *item = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        while (item && item->parentItem() && !item->parentItem()->inherits("QQuickRootItem"))
            item = item->parentItem();
        return item;
    }

    // Only the name Mock is special; every other name starts the server process and connects by
    // TCP to the port it reported. An empty map means the server did not start, and callers must
    // check for it.
    QVariantMap connection(const QString &transport)
    {
        if (transport == QLatin1String("Mock"))
            return {{QStringLiteral("protocol"), QStringLiteral("Mock")}};
        server = std::make_unique<SimulatedEcuServer>();
        if (!server->start())
            return {};
        return {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("tcpPort"), server->port}};
    }

    // A project whose tune was changed while offline, back online: the
    // session asks which tune wins. Returns the ECU's idle target. With
    // table, the VE table differs too.
    double raiseSync(const QString &transport, bool table = false)
    {
        const QVariantMap link = connection(transport);
        if (link.isEmpty())
            return -1;
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("Sync"), folder, QString(), fixturePath(QStringLiteral("compare-ecu.ini")),
                                 link))
            return -1;
        // A new project may connect straight away or first ask about differing tunes, so both
        // outcomes end the wait.
        if (!QTest::qWaitFor([&] { return app().connectionStatus() == kConnected || app().syncPending(); },
                             kSessionTimeoutMs))
            return -1;
        if (app().syncPending()) {
            // Decision 0 takes the ECU's tune, so the idle target read below is the ECU's own
            // value.
            app().resolveSync(0);
            if (!waitForStatus(kConnected))
                return -1;
        }
        const double ecu = idleTarget();
        // The edit must wait for Disconnected: made while still connected, it could reach the ECU
        // and leave no difference to ask about.
        app().setWorkOffline(true);
        if (!waitForStatus(QStringLiteral("Disconnected")))
            return -1;
        // With 800 in the ECU the project now holds 900, and 800 is returned for the tests to
        // compare with.
        app().projectManager().setValue(QStringLiteral("idleTarget"), 0, ecu + 100);
        if (table) {
            // Steps of 17 over 256 cells touch 16 cells, 0, 17, 34 up to 255: one row down and one
            // column right each time, the diagonal of a grid sixteen wide. The values vary too:
            // cell 17 gets 57, cell 68 gets 48.
            for (int i = 0; i < 256; i += 17)
                app().projectManager().setValue(QStringLiteral("veTable"), i, 40 + i % 60);
        }
        app().setWorkOffline(false);
        if (!QTest::qWaitFor([&] { return app().syncPending(); }, kSessionTimeoutMs))
            return -1;
        return ecu;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        host = fixture->show("Item { TuneDiffDialog { } }", {1400, 900});
        QVERIFY2(host, qPrintable(failures(*fixture)));
        dialog = QmlViewFixture::find(host, QStringLiteral("tuneDiffDialog"));
        QVERIFY(dialog);
    }
    void cleanup()
    {
        // A warning the fixture collected fails the test even when its body passed. The list lives
        // in the fixture, so it is read before the reset.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        // The application goes before the server, so its session does not see the connection break
        // while it is still running.
        fixture.reset();
        server.reset();
    }

    void shownExactlyWhileTheDecisionIsPending()
    {
        QVERIFY(!opened());
        const double ecu = raiseSync(QStringLiteral("Mock"));
        QVERIFY(ecu >= 0);
        QTRY_VERIFY(opened());
        QQuickItem *view = qvariant_cast<QQuickItem *>(dialog->property("compareView"));
        QVERIFY(view);
        QCOMPARE(view->property("aName").toString(), QStringLiteral("Velmora"));
        QCOMPARE(view->property("bName").toString(), QStringLiteral("ECU"));
        QVERIFY(view->property("selections").isNull());
        QCOMPARE(view->property("selected").toString(), QStringLiteral("engine"));
        QVERIFY(!itemsWithText(popupRoot(), QStringLiteral("Tune Differences Detected")).isEmpty());
        // The difference is the ECU's value minus Velmora's, and raiseSync left Velmora 100
        // higher.
        QVERIFY(!itemsWithText(popupRoot(), QStringLiteral("-100")).isEmpty());

        // Escape and a press outside leave it open.
        QVERIFY(fixture->nextFrame());
        QTest::keyClick(fixture->window.get(), Qt::Key_Escape);
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {}, QPoint(3, 3));
        // A retrying check would pass at once here, as the dialog is still open. The pause gives a
        // wrong close time to happen before the state is read.
        QTest::qWait(50);
        QVERIFY(opened());
        QVERIFY(app().syncPending());

        // Closing the project clears the question and hides the dialog.
        app().closeProject();
        // The question is gone as soon as closeProject returns, while the popup may take some
        // event loop turns to close, so only the second check retries.
        QVERIFY(!app().syncPending());
        QTRY_VERIFY(!opened());
    }

    // At 1280 x 800 the VE table's grid shows its sixteen columns and the
    // RPM labels under them whole: no scroll bar over them, none cut off.
    void tableGridReadsWhole_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void tableGridReadsWhole()
    {
        QFETCH(QString, theme);
        fixture->services.theme.setThemeName(theme);
        // Both sizes replace the fixture's 1400 x 900 before the question is raised, so the dialog
        // opens at the size under test.
        host->setSize({1280, 800});
        fixture->window->resize(1280, 800);
        QVERIFY(raiseSync(QStringLiteral("Mock"), true) >= 0);
        QTRY_VERIFY(opened());
        QQuickItem *view = qvariant_cast<QQuickItem *>(dialog->property("compareView"));
        QVERIFY(view);
        view->setProperty("selected", QStringLiteral("veTbl"));
        QQuickItem *table = nullptr;
        // The search is repeated on each try, since the table may appear only after the selection
        // has changed; it must also be visible before it is measured.
        QTRY_VERIFY((table = QmlViewFixture::findItem(popupRoot(), QStringLiteral("compareTable"))) && table->isVisible());
        QVERIFY(fixture->nextFrame());
        QVERIFY(fixture->nextFrame());
        QDir().mkpath(QStringLiteral("grabs"));
        // The picture is for people to look at: its result is not checked, so a failed save does
        // not fail the test.
        fixture->window->grabWindow().save(QStringLiteral("grabs/tune-differences-%1.png").arg(theme));
        // Table, scroll bar and labels have different parents, so all are compared in scene
        // coordinates.
        const QRectF shown = table->mapRectToScene(QRectF(0, 0, table->width(), table->height()));
        // Without a visible horizontal bar the limit stays at the table's lower edge.
        double barTop = shown.bottom();
        for (QQuickItem *child : table->childItems())
            if (child->inherits("QQuickScrollBar") && child->isVisible()
                && child->property("orientation").toInt() == Qt::Horizontal)
                barTop = child->mapToScene(QPointF(0, 0)).y();
        for (int c = 0; c < 16; ++c) {
            QQuickItem *label = QmlViewFixture::findItem(table, QStringLiteral("compareColumnLabel:%1").arg(c));
            QVERIFY(label);
            const QRectF box = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
            // The text's own height counts against the bar, not the label's box. Text 14 high
            // centred at 100 ends at 107: a bar starting at 108 passes, one at 106 fails.
            const double half = label->property("contentHeight").toDouble() / 2;
            QVERIFY2(shown.contains(box) && box.center().y() + half <= barTop,
                     qPrintable(QStringLiteral("label %1 at %2,%3 in %4,%5 to %6,%7, bar at %8")
                                    .arg(c)
                                    .arg(box.left())
                                    .arg(box.bottom())
                                    .arg(shown.left())
                                    .arg(shown.top())
                                    .arg(shown.right())
                                    .arg(shown.bottom())
                                    .arg(barTop)));
        }
    }

    // A project saved by an earlier version whose tune file holds a number
    // past its storage maximum: the dialog names the held number the ECU
    // holds otherwise, Send Velmora Settings repeats it on the status line,
    // and once the ECU has acknowledged the whole tune the record of what
    // the user chose is complete, on disk too.
    void heldNumberIsNamedAndSendingCompletesTheRecord()
    {
        // The simulated ECU keeps its bytes over the project's reopening.
        const QVariantMap link = connection(QStringLiteral("velmora-sim-ecu"));
        QVERIFY(!link.isEmpty());
        QDir().mkpath(folder);
        QVERIFY(app().createProject(QStringLiteral("Held"), folder, QString(),
                                    fixturePath(QStringLiteral("compare-ecu.ini")), link));
        QVERIFY(QTest::qWaitFor([&] { return app().connectionStatus() == kConnected || app().syncPending(); },
                                kSessionTimeoutMs));
        if (app().syncPending())
            app().resolveSync(0);
        QVERIFY(waitForStatus(kConnected));
        const double ecu = idleTarget();
        // If the ECU held the storage maximum as well, the held number would not differ and the
        // note expected below could not appear.
        QVERIFY(ecu != 65535);
        // Going offline first keeps the reopened project from connecting on its own, so the loaded
        // value can be checked before the session asks.
        app().setWorkOffline(true);
        QVERIFY(waitForStatus(QStringLiteral("Disconnected")));
        const QString project = app().projectManager().projectPath;
        const QString tunePath = vl::project::changeSuffix(project, QStringLiteral(".vltune"));
        app().closeProject();
        // Reads the file afresh on each call; a file that cannot be opened gives an empty object.
        const auto tuneFile = [&tunePath] {
            QFile file(tunePath);
            return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        };
        {
            // As an earlier version saved it: fields, no pages and no record.
            QJsonObject root = tuneFile();
            // QJsonObject hands out copies, so the change must be put back from the inside out,
            // idle into fields and fields into root, or it would be lost.
            QJsonObject fields = root.value(QStringLiteral("fields")).toObject();
            QJsonObject idle = fields.value(QStringLiteral("idleTarget")).toObject();
            QVERIFY(idle.contains(QStringLiteral("scalarValue")));
            idle.insert(QStringLiteral("scalarValue"), 70000);
            fields.insert(QStringLiteral("idleTarget"), idle);
            root.insert(QStringLiteral("fields"), fields);
            root.remove(QStringLiteral("pages"));
            root.remove(QStringLiteral("chosen"));
            root.remove(QStringLiteral("chosenComplete"));
            // The file is closed at the end of this block, so the whole text is on disk before the
            // project is opened.
            QFile file(tunePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(root).toJson());
        }
        QVERIFY(app().openProject(project));
        // 70000 does not fit the storage, so the tune holds its maximum, 65535.
        QCOMPARE(idleTarget(), 65535.0);
        QVERIFY(!app().projectManager().tune->chosenComplete);

        app().setWorkOffline(false);
        QTRY_VERIFY_WITH_TIMEOUT(app().syncPending(), kSessionTimeoutMs);
        QTRY_VERIFY(opened());
        const QString held = QStringLiteral("Velmora holds 1 number(s) its storage held when the project was opened, "
                                            "which nobody chose; Send Velmora Settings writes them: idleTarget (the "
                                            "file holds 70000, held at 65535, the ECU holds %1).")
                                 .arg(ecu);
        QQuickItem *note = QmlViewFixture::findItem(popupRoot(), QStringLiteral("tuneDiffHeldNote"));
        QVERIFY(note);
        QCOMPARE(note->property("text").toString(), held);
        QVERIFY(note->isVisible());

        QQuickItem *send = QmlViewFixture::findItem(popupRoot(), QStringLiteral("tuneDiffSendVelmora"));
        QVERIFY(send);
        QVERIFY(fixture->nextFrame());
        click(fixture->window.get(), send);
        QVERIFY(!app().syncPending());
        QCOMPARE(app().statusMessage(), QStringLiteral("Sending Velmora Settings. ") + held);
        QVERIFY(waitForStatus(kConnected));
        // The record is completed by the ECU's acknowledgement, which may come after the status
        // has turned to Connected, so this check retries.
        QTRY_VERIFY(app().projectManager().tune->chosenComplete);
        QCOMPARE(idleTarget(), 65535.0);
        app().saveProject();
        // A complete record is saved without this key. An unreadable file would pass here too, but
        // the next check, which needs the chosen object, would then fail.
        QVERIFY(!tuneFile().contains(QStringLiteral("chosenComplete")));
        QVERIFY(tuneFile().value(QStringLiteral("chosen")).isObject());
    }

    void decisions_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<int>("decision");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("keepsEdit");
        // Four ways out for each of two transports make eight rows. keepsEdit tells whether the
        // offline edit, ecu + 100, survives: only taking the ECU's tune drops it.
        for (const char *transport : {"Mock", "velmora-sim-ecu"}) {
            QTest::addRow("%s, 0 use the controller's settings", transport) << transport << 0 << kConnected << false;
            QTest::addRow("%s, 1 send Velmora's settings", transport) << transport << 1 << kConnected << true;
            QTest::addRow("%s, 2 work offline", transport) << transport << 2 << "Disconnected" << true;
            // Work Offline of the menu, as the overlay's Cancel sets it.
            QTest::addRow("%s, 3 offline from the menu", transport) << transport << 3 << "Disconnected" << true;
        }
    }

    void decisions()
    {
        QFETCH(QString, transport);
        QFETCH(int, decision);
        QFETCH(QString, status);
        QFETCH(bool, keepsEdit);
        const double ecu = raiseSync(transport);
        QVERIFY(ecu >= 0);
        QTRY_VERIFY(opened());
        // The overlay must be seen first, or the later check that it is gone would prove nothing.
        QTRY_VERIFY(app().connectOverlayVisible());
        if (decision == 3) {
            app().setWorkOffline(true);
        } else {
            QQuickItem *button = decision == 0 ? QmlViewFixture::findItem(popupRoot(), QStringLiteral("tuneDiffUseController"))
                                 : decision == 1 ? QmlViewFixture::findItem(popupRoot(), QStringLiteral("tuneDiffSendVelmora"))
                                                 : buttonWithText(popupRoot(), QStringLiteral("Work Offline"));
            QVERIFY(button);
            QVERIFY(fixture->nextFrame());
            click(fixture->window.get(), button);
        }
        QVERIFY(!app().syncPending());
        QTRY_VERIFY(!opened());
        QVERIFY(waitForStatus(status));
        // The attempt's progress ends with it, whatever the way out.
        QTRY_VERIFY(!app().connectOverlayVisible());
        // The status can change before the tune has been replaced, so the value is awaited as
        // well.
        QTRY_COMPARE(idleTarget(), keepsEdit ? ecu + 100 : ecu);
        if (decision == 0)
            QTRY_COMPARE(app().statusMessage(), QStringLiteral("Loaded tune from ECU; it replaced 1 of your own "
                                                               "changes: idleTarget %1 by the ECU's %2.")
                                                    .arg(ecu + 100)
                                                    .arg(ecu));

        const QString project = app().projectManager().projectPath;
        const quint64 earlier = app().connectionGeneration();
        // A copy by value, as the project's own tune may not outlive closeProject.
        vl::tune::Tune foreign = *app().projectManager().tune;
        app().closeProject();
        QVERIFY(app().openProject(project));
        // Decisions 2 and 3 must be stored with the project; 0 and 1 leave it online.
        QCOMPARE(app().workOffline(), decision >= 2);
        if (decision < 2) {
            // The ECU holds the winning tune: nothing to settle.
            QVERIFY(QTest::qWaitFor([&] { return app().connectionStatus() == kConnected || app().syncPending(); },
                                    kSessionTimeoutMs));
            QVERIFY(!app().syncPending());
        }
        QVERIFY(!opened());

        // A late answer of the session before the reopening changes nothing.
        const double now = idleTarget();
        // Seven more than the present value, so an answer wrongly accepted would show in the
        // comparison below.
        setScalar(foreign, QStringLiteral("idleTarget"), now + 7);
        // Emitting the signal with the earlier generation number imitates an answer that was still
        // on its way when the project closed. That number is what marks it as stale.
        emit app().commsController()->useEcuTune(std::make_shared<vl::tune::Tune>(foreign), earlier);
        // Delivers the signal if its connection is queued, so the checks see an answer that was
        // ignored, not one still waiting.
        QCoreApplication::processEvents();
        QCOMPARE(idleTarget(), now);
        QVERIFY(!app().tuneModified());
    }
};

// The test class is declared in this source file, so its moc file has to be included below for the
// class to link.
QTEST_MAIN(TuneDiffDialogTest)
#include "tst_tunediffdialog.moc"
