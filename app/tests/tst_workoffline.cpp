// The tool bar's Work Offline box and the connection overlay in the main
// view against the real application controller: the box shows the project's
// offline flag from the moment a project opens and through every route that
// changes it, an ECU port on which nothing answers never keeps the tuner
// from going offline, and the status line's texts about the link go when
// what they tell of has ended.

#include "QmlViewFixture.h"
#include "TextsShownWhole.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose far end takes every byte and never answers.
class SilentPort
{
public:
    SilentPort()
    {
        char name[256] = {};
        termios settings{};
        cfmakeraw(&settings);
        if (openpty(&m_master, &m_slave, name, &settings, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~SilentPort()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;

    QString path() const { return m_path; }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

struct Shell {
    Shell()
    {
        view = fixture.show("MainView { }", QSize(1280, 800));
        fixture.window->requestActivate();
    }

    AppController &app() { return fixture.services.app; }

    QQuickItem *item(const QString &name) const
    {
        return QmlViewFixture::findItem(fixture.window->contentItem(), name);
    }

    // The box as the tuner sees it.
    bool boxTicked() const
    {
        QQuickItem *box = item(QStringLiteral("workOfflineToggle"));
        return box && box->property("checked").toBool();
    }

    bool create(const QString &name, const QVariantMap &connection)
    {
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        return app().createProject(name, folder, QString(), fixturePath(QStringLiteral("menus-ecu.ini")), connection);
    }

    bool click(QQuickItem *target)
    {
        if (!target || !target->isVisible())
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    QString statusLine() const
    {
        QQuickItem *line = item(QStringLiteral("statusLine"));
        return line ? line->property("text").toString() : QStringLiteral("<no status line>");
    }

    QQuickItem *overlay() const { return item(QStringLiteral("connectOverlay")); }
    bool overlayShown() const { return overlay() && overlay()->isVisible(); }

    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
};

const QVariantMap kMockOnline{{QStringLiteral("protocol"), QStringLiteral("Mock")}};
const QVariantMap kMockOffline{{QStringLiteral("protocol"), QStringLiteral("Mock")},
                               {QStringLiteral("workOffline"), true}};

} // namespace

class TestWorkOffline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    // Both ways a project comes to open offline: created to start offline,
    // and ticked offline, closed and opened again.
    void boxShowsOfflineProjectFromOpen_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("created to start offline") << false;
        QTest::newRow("ticked offline and reopened") << true;
    }
    void boxShowsOfflineProjectFromOpen()
    {
        QFETCH(bool, reopen);
        Shell first;
        QVERIFY(first.view);
        QVERIFY(first.create(QStringLiteral("Offline"), reopen ? kMockOnline : kMockOffline));
        if (!reopen) {
            QVERIFY(first.fixture.nextFrame());
            QVERIFY(first.boxTicked());
            return;
        }
        first.app().setWorkOffline(true);
        const QString path = first.app().projectManager().projectPath;
        first.app().closeProject();

        // The program started again opens the project offline.
        Shell shell;
        QVERIFY(shell.view);
        QVERIFY(shell.app().openProject(path));
        QVERIFY(shell.app().workOffline());
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.boxTicked());
        QCOMPARE(shell.app().connectionStatus(), QStringLiteral("Disconnected"));
    }

    // A click, Ctrl+W and the File menu's entry each change the flag, and
    // the box follows every one of them.
    void boxFollowsEveryRoute()
    {
        Shell shell;
        QVERIFY(shell.view);
        QVERIFY(shell.create(QStringLiteral("Routes"), kMockOffline));
        QQuickWindow *window = shell.fixture.window.get();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.boxTicked());

        QVERIFY(shell.click(shell.item(QStringLiteral("workOfflineToggle"))));
        QVERIFY(!shell.app().workOffline());
        QVERIFY(!shell.boxTicked());

        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(shell.app().workOffline());
        QVERIFY(shell.boxTicked());

        shell.app().runCommand(QStringLiteral("toggle-offline"));
        QVERIFY(!shell.app().workOffline());
        QVERIFY(!shell.boxTicked());

        QVERIFY(shell.click(shell.item(QStringLiteral("workOfflineToggle"))));
        QVERIFY(shell.app().workOffline());
        QVERIFY(shell.boxTicked());
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!shell.app().workOffline());
        QVERIFY(!shell.boxTicked());
    }

    // On a port that never answers the overlay shows the attempt; its Cancel
    // takes the project offline at once, as Work Offline does, and the
    // attempt ends without waiting out its time-outs.
    void overlayCancelGoesOfflineOnSilentPort()
    {
        SilentPort port;
        QVERIFY(!port.path().isEmpty());
        Shell shell;
        QVERIFY(shell.view);
        QVERIFY(shell.create(QStringLiteral("Silent"), {{QStringLiteral("protocol"), QStringLiteral("Serial")},
                                                         {QStringLiteral("port"), port.path()}}));
        QTRY_VERIFY_WITH_TIMEOUT(shell.overlayShown(), 10000);
        QCOMPARE(shell.app().connectProgress(), 5);
        QVERIFY(!shell.boxTicked());

        QElapsedTimer cancelled;
        cancelled.start();
        QVERIFY(shell.click(shell.item(QStringLiteral("connectOverlayCancel"))));
        QVERIFY(shell.app().workOffline());
        QTRY_VERIFY_WITH_TIMEOUT(!shell.overlayShown(), 3000);
        QVERIFY2(cancelled.elapsed() < 3000, qPrintable(QString::number(cancelled.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(shell.app().connectionStatus(), QStringLiteral("Disconnected"), 3000);
        QVERIFY(shell.boxTicked());
        // Offline it stays: no further attempt shows the overlay.
        QTest::qWait(2500);
        QVERIFY(!shell.overlayShown());
        QCOMPARE(shell.app().connectionStatus(), QStringLiteral("Disconnected"));
    }

    // Ctrl+W during an attempt on a silent port ends the attempt at once, the
    // overlay goes and the box shows the project offline.
    void ctrlWEndsAttemptOnSilentPort()
    {
        SilentPort port;
        QVERIFY(!port.path().isEmpty());
        Shell shell;
        QVERIFY(shell.view);
        QVERIFY(shell.create(QStringLiteral("SilentKeys"), {{QStringLiteral("protocol"), QStringLiteral("Serial")},
                                                             {QStringLiteral("port"), port.path()}}));
        QQuickWindow *window = shell.fixture.window.get();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY_WITH_TIMEOUT(shell.overlayShown(), 10000);

        QElapsedTimer pressed;
        pressed.start();
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(shell.app().workOffline());
        QTRY_VERIFY_WITH_TIMEOUT(!shell.overlayShown(), 3000);
        QVERIFY2(pressed.elapsed() < 3000, qPrintable(QString::number(pressed.elapsed())));
        QVERIFY(shell.boxTicked());
    }

    // A port that cannot be opened is told in the status line while the
    // program keeps trying; ticking Work Offline ends the trying, and the
    // text goes with it. Unticked again, the next failure is told again.
    void portFailureTextGoesWhenOffline()
    {
        Shell shell;
        QVERIFY(shell.view);
        const QString missing = QDir(shell.fixture.home.path()).filePath(QStringLiteral("no-such-port"));
        QVERIFY(shell.create(QStringLiteral("NoPort"), {{QStringLiteral("protocol"), QStringLiteral("Serial")},
                                                         {QStringLiteral("port"), missing}}));
        const QString failure = QStringLiteral("ECU Communication Error: Failed to open port");
        QTRY_VERIFY_WITH_TIMEOUT(shell.statusLine().startsWith(failure), 10000);

        QVERIFY(shell.click(shell.item(QStringLiteral("workOfflineToggle"))));
        QVERIFY(shell.app().workOffline());
        QCOMPARE(shell.app().statusMessage(), QStringLiteral("Ready"));
        QTRY_COMPARE(shell.statusLine(), QStringLiteral("Ready"));
        // Nothing still on its way brings it back while offline.
        QTest::qWait(1500);
        QCOMPARE(shell.statusLine(), QStringLiteral("Ready"));

        QVERIFY(shell.click(shell.item(QStringLiteral("workOfflineToggle"))));
        QTRY_VERIFY_WITH_TIMEOUT(shell.statusLine().startsWith(failure), 10000);
    }

    // Writes that were not burned when the link went are no longer due, and
    // the status line says they are not burned while the project works offline; it stops saying
    // so as soon as the tuner goes back online, so that it does not stand
    // over the reconnect, and the link comes back to "Ready" once the ECU
    // holds the project's tune again through "Send Velmora Settings".
    void lostWritesTextGoesAfterResync()
    {
        Shell shell;
        QVERIFY(shell.view);
        QVERIFY(shell.create(QStringLiteral("Lost"), kMockOnline));
        QTRY_COMPARE_WITH_TIMEOUT(shell.app().connectionStatus(), QStringLiteral("Connected"), 10000);
        QVERIFY(shell.app().setTuneFieldValue(QStringLiteral("idleTarget"), 900));
        QTRY_VERIFY_WITH_TIMEOUT(shell.app().burnPending(), 5000);

        QVERIFY(shell.click(shell.item(QStringLiteral("workOfflineToggle"))));
        const QString lost = QStringLiteral("Changes not burned: The link to the ECU ended before all changes it "
                                            "was sent were burned. An ECU keeps changes that were not burned only "
                                            "until it is switched off; the project keeps them as your own changes "
                                            "and the next burn writes them.");
        QTRY_COMPARE_WITH_TIMEOUT(shell.statusLine(), lost, 5000);
        QVERIFY(shell.app().setTuneFieldValue(QStringLiteral("rpmLimit"), 7000));

        QVERIFY(shell.click(shell.item(QStringLiteral("workOfflineToggle"))));
        QVERIFY(shell.statusLine() != lost);
        QTRY_VERIFY_WITH_TIMEOUT(shell.app().syncPending(), 10000);
        QVERIFY(shell.statusLine() != lost);
        shell.app().resolveSync(1);
        QTRY_COMPARE_WITH_TIMEOUT(shell.app().connectionStatus(), QStringLiteral("Connected"), 10000);
        QTRY_COMPARE(shell.statusLine(), QStringLiteral("Ready"));
    }

    // Save Project over a tune file another program changed: the window asks
    // with the reason, and Keep Mine writes over it.
    void saveOverAnotherProgramsChangeAsks()
    {
        Shell shell;
        QVERIFY(shell.view);
        QVERIFY(shell.create(QStringLiteral("Asked"), kMockOffline));
        QVERIFY(shell.fixture.nextFrame());
        const QString projectFile = shell.app().projectManager().projectPath;
        {
            vl::project::ProjectManager other;
            other.openProject(projectFile);
            other.setValue(QStringLiteral("idleTarget"), 0, 1234);
            other.saveTune();
        }
        shell.app().projectManager().setValue(QStringLiteral("idleTarget"), 0, 850);
        // A popup is no item of the window's content: found as an object.
        // The question is made when the save asks it, and shows at once.
        QVERIFY(!shell.view->findChild<QObject *>(QStringLiteral("saveConflictDialog")));
        shell.app().saveProject();
        QObject *dialog = shell.view->findChild<QObject *>(QStringLiteral("saveConflictDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->property("visible").toBool());
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        QQuickItem *reason = QmlViewFixture::findItem(content, QStringLiteral("saveConflictReason"));
        QVERIFY(reason);
        QVERIFY(reason->property("text").toString().startsWith(
            QStringLiteral("Asked.vltune was changed by another program")));
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.click(QmlViewFixture::findItem(content, QStringLiteral("saveConflictKeepMine"))));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(shell.statusLine(), QStringLiteral("Project saved over the other program's change"));
        vl::project::ProjectManager reader;
        reader.openProject(projectFile);
        QCOMPARE(reader.value(QStringLiteral("idleTarget"), 0), 850.0);
    }

    // Close over a read-only tune file with an edit not saved: the window
    // asks with the reason, Cancel keeps the project open, and Discard then
    // closes it.
    void closeThatCannotSaveAsks()
    {
        Shell shell;
        QVERIFY(shell.view);
        QVERIFY(shell.create(QStringLiteral("Locked"), kMockOffline));
        QVERIFY(shell.fixture.nextFrame());
        const QString projectFile = shell.app().projectManager().projectPath;
        const QString tuneFile = vl::project::changeSuffix(projectFile, QStringLiteral(".vltune"));
        shell.app().projectManager().setValue(QStringLiteral("idleTarget"), 0, 901);
        QVERIFY(QFile::setPermissions(tuneFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        // The question is made when the close asks it, shows at once, and is
        // the same the second time.
        QVERIFY(!shell.view->findChild<QObject *>(QStringLiteral("unsavedAtCloseDialog")));
        QObject *first = nullptr;
        for (const QString &button : {QStringLiteral("unsavedAtCloseCancel"), QStringLiteral("unsavedAtCloseDiscard")}) {
            shell.app().closeProject();
            QObject *dialog = shell.view->findChild<QObject *>(QStringLiteral("unsavedAtCloseDialog"));
            QVERIFY(dialog);
            QCOMPARE(dialog, first ? first : dialog);
            first = dialog;
            QVERIFY(dialog->property("visible").toBool());
            QTRY_VERIFY(dialog->property("opened").toBool());
            auto *content = dialog->property("contentItem").value<QQuickItem *>();
            QVERIFY(content);
            QQuickItem *reason = QmlViewFixture::findItem(content, QStringLiteral("unsavedAtCloseReason"));
            QVERIFY(reason);
            QVERIFY(reason->property("text").toString().startsWith(
                QStringLiteral("Failed to save project: Cannot write tune file: %1 is read-only").arg(tuneFile)));
            QVERIFY(shell.fixture.nextFrame());
            QVERIFY(shell.click(QmlViewFixture::findItem(content, button)));
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QCOMPARE(shell.app().hasProject(), button.endsWith(QLatin1String("Cancel")));
        }
        QCOMPARE(shell.statusLine(), QStringLiteral("Project closed"));
    }

    // Both questions a save can ask read whole at every offered interface
    // size in a 1280 x 800 window: the question grows with the size, and
    // no answer is elided.
    void questionsReadWholeAtEverySize_data()
    {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<double>("scale");
        for (const double scale : {0.75, 1.0, 1.5}) {
            const QByteArray size = QByteArray::number(qRound(scale * 100)) + " %";
            QTest::newRow(("changed on disk, " + size).constData()) << "saveConflictDialog" << scale;
            QTest::newRow(("unsaved at close, " + size).constData()) << "unsavedAtCloseDialog" << scale;
        }
    }

    void questionsReadWholeAtEverySize()
    {
        QFETCH(QString, dialogName);
        QFETCH(double, scale);
        Shell shell;
        QVERIFY(shell.view);
        shell.fixture.services.theme.setUiScale(scale);
        QVERIFY(shell.create(QStringLiteral("Sized"), kMockOffline));
        const QString projectFile = shell.app().projectManager().projectPath;
        const QString tuneFile = vl::project::changeSuffix(projectFile, QStringLiteral(".vltune"));
        if (dialogName == QLatin1String("saveConflictDialog")) {
            vl::project::ProjectManager other;
            other.openProject(projectFile);
            other.setValue(QStringLiteral("idleTarget"), 0, 1234);
            other.saveTune();
            shell.app().projectManager().setValue(QStringLiteral("idleTarget"), 0, 850);
            shell.app().saveProject();
        } else {
            shell.app().projectManager().setValue(QStringLiteral("idleTarget"), 0, 901);
            QVERIFY(QFile::setPermissions(tuneFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            shell.app().closeProject();
        }
        QObject *dialog = shell.view->findChild<QObject *>(dialogName);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(shell.fixture.nextFrame());
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        QStringList cut = textsCut(content);
        // The window has room for each answer whole: none is elided.
        for (QQuickItem *text : content->findChildren<QQuickItem *>(QStringLiteral("buttonText"))) {
            if (text->property("truncated").toBool())
                cut << text->property("text").toString() + QStringLiteral(": elided");
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY(QFile::setPermissions(tuneFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
};

QTEST_MAIN(TestWorkOffline)
#include "tst_workoffline.moc"
