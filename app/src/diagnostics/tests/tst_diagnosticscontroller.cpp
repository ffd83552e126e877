// The console transcript and commands, the proxy states and the saved files.

#include "diagnostics/DiagnosticsController.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Each test drives a fresh controller and plays the ECU session's part by calling its slots, while
// signal spies record what the controller would have asked of the session. A function ending in
// _data supplies the rows for the test of the same name.
class DiagnosticsControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void consoleIntake_data()
    {
        // A row is the text of one consoleReceived call and the whole transcript it must leave.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("transcript");
        QTest::newRow("backtick") << QStringLiteral("first`second") << QStringLiteral("first\nsecond\n");
        // The CR LF pair and the lone CR each end one line, without a blank line between.
        QTest::newRow("line ends") << QStringLiteral("a\r\nb\rc") << QStringLiteral("a\nb\nc\n");
        QTest::newRow("trimmed, blanks dropped") << QStringLiteral("  x  \n\n\n y") << QStringLiteral("x\ny\n");
        // Both filters ignore case, and with both lines dropped nothing is left to add, so the
        // transcript stays empty.
        QTest::newRow("msg and wave_chart") << QStringLiteral("MSG\nWAVE_CHART,1,2") << QString();
        QTest::newRow("empty") << QString() << QString();
        // The transcript keeps markup as plain characters, neither stripped nor escaped, so
        // whatever displays it has to treat it as text.
        QTest::newRow("markup kept") << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>\n");
    }

    void consoleIntake()
    {
        QFETCH(QString, text);
        QFETCH(QString, transcript);
        DiagnosticsController diagnostics;
        QSignalSpy changed(&diagnostics, &DiagnosticsController::consoleChanged);
        diagnostics.consoleReceived(text);
        QCOMPARE(diagnostics.consoleText(), transcript);
        // One call gives one signal however many lines it brings, and none when filtering leaves
        // nothing.
        QCOMPARE(changed.size(), transcript.isEmpty() ? 0 : 1);
    }

    void transcriptCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        // The lengths include the line end. The two rows sit on either side of kTranscriptLimit:
        // exactly 100000 is still allowed, and one more character cuts the text to
        // kTranscriptKept.
        QTest::newRow("100000 kept whole") << 100000 << 100000;
        QTest::newRow("100001 cut to 80000") << 100001 << 80000;
    }

    void transcriptCut()
    {
        QFETCH(int, length);
        QFETCH(int, kept);
        DiagnosticsController diagnostics;
        // One line of length - 1 characters and its line end.
        QString line = QString(length - 1, QLatin1Char('x'));
        // The A marks the oldest character, so its presence later tells whether the front was cut.
        line[0] = QLatin1Char('A');
        diagnostics.consoleReceived(line);
        QCOMPARE(diagnostics.consoleText().size(), kept);
        // The newest text and its line end must survive in both rows; a cut takes characters from
        // the front.
        QVERIFY(diagnostics.consoleText().endsWith(QLatin1String("x\n")));
        QCOMPARE(diagnostics.consoleText().startsWith(QLatin1Char('A')), kept == length);
    }

    void clearAlwaysAnnounces()
    {
        DiagnosticsController diagnostics;
        QSignalSpy changed(&diagnostics, &DiagnosticsController::consoleChanged);
        // The transcript is already empty here, and clearing still announces a change, unlike
        // consoleReceived, which stays silent when it adds nothing.
        diagnostics.clearConsole();
        QCOMPARE(changed.size(), 1);
    }

    void commandChecks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("sent"); // empty when refused or ignored
        QTest::addColumn<QString>("transcript");
        const QString refused = QStringLiteral("Command must be a single Latin-1 line, at most 4096 characters.\n");
        // Trimming comes before everything else, so the request, the history and the echo all hold
        // "rpm" without the spaces.
        QTest::newRow("trimmed") << QStringLiteral("  rpm ") << QStringLiteral("rpm") << QStringLiteral("> rpm\n");
        // A blank command is ignored without a message, whereas a refused one leaves its reason in
        // the transcript.
        QTest::newRow("blank ignored") << QStringLiteral("   ") << QString() << QString();
        // The limit counts the command alone: with "> " in front, the echoed line is 4098
        // characters long and still accepted.
        QTest::newRow("4096") << QString(4096, QLatin1Char('c')) << QString(4096, QLatin1Char('c'))
                              << QStringLiteral("> ") + QString(4096, QLatin1Char('c')) + QLatin1Char('\n');
        QTest::newRow("4097") << QString(4097, QLatin1Char('c')) << QString() << refused;
        QTest::newRow("latin-1 é") << QStringLiteral("set é") << QStringLiteral("set é")
                                    << QStringLiteral("> set é\n");
        // The arrow has no Latin-1 code, while the é of the row above has one, so only the arrow
        // is lost in the conversion.
        QTest::newRow("arrow refused") << QStringLiteral("a → b") << QString() << refused;
        // The line break is inside the text, where trimming does not remove it; one at the end
        // would be trimmed away and the command accepted.
        QTest::newRow("two lines") << QStringLiteral("a\nb") << QString() << refused;
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QString() << refused;
        // A backtick is allowed in a command. The request and the history keep it whole, and only
        // the echo is split, because it passes through consoleReceived like received text.
        QTest::newRow("backtick splits echo") << QStringLiteral("a`b") << QStringLiteral("a`b")
                                               << QStringLiteral("> a\nb\n");
    }

    void commandChecks()
    {
        QFETCH(QString, command);
        QFETCH(QString, sent);
        QFETCH(QString, transcript);
        DiagnosticsController diagnostics;
        QSignalSpy requested(&diagnostics, &DiagnosticsController::commandRequested);
        diagnostics.sendCommand(command);
        // A command that is not sent must leave no request and no history entry; the transcript
        // then tells a refusal from a blank.
        QCOMPARE(requested.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty())
            QCOMPARE(requested.at(0).at(0).toString(), sent);
        QCOMPARE(diagnostics.commandHistory(), sent.isEmpty() ? QStringList() : QStringList{sent});
        QCOMPARE(diagnostics.consoleText(), transcript);
    }

    void history()
    {
        DiagnosticsController diagnostics;
        // The commands c0 to c100 are one more than the history holds, so c0 falls out and c1
        // becomes the oldest.
        for (int i = 0; i < 101; ++i)
            diagnostics.sendCommand(QStringLiteral("c%1").arg(i));
        QCOMPARE(diagnostics.commandHistory().size(), 100);
        QCOMPARE(diagnostics.commandHistory().first(), QStringLiteral("c100"));
        QCOMPARE(diagnostics.commandHistory().last(), QStringLiteral("c1"));
        // c50 is still in the list, so it moves to the front and nothing is pushed out.
        diagnostics.sendCommand(QStringLiteral("c50"));
        QCOMPARE(diagnostics.commandHistory().size(), 100);
        QCOMPARE(diagnostics.commandHistory().count(QStringLiteral("c50")), 1);
        QCOMPARE(diagnostics.commandHistory().first(), QStringLiteral("c50"));
        // Case matters.
        diagnostics.sendCommand(QStringLiteral("C50"));
        // C50 counts as a new command and goes in front of c50 instead of replacing it.
        QCOMPARE(diagnostics.commandHistory().mid(0, 2), (QStringList{"C50", "c50"}));
    }

    void commandResult()
    {
        DiagnosticsController diagnostics;
        // Success adds no line of its own; only a failure is written, with the command in brackets
        // and the reason after it.
        diagnostics.commandResult(QStringLiteral("rpm"), true, QString());
        QCOMPARE(diagnostics.consoleText(), QString());
        diagnostics.commandResult(QStringLiteral("rpm"), false, QStringLiteral("Timeout"));
        QCOMPARE(diagnostics.consoleText(), QStringLiteral("Command failed [rpm]: Timeout\n"));
    }

    void proxyStates()
    {
        DiagnosticsController diagnostics;
        QSignalSpy started(&diagnostics, &DiagnosticsController::proxyStartRequested);
        QSignalSpy stopped(&diagnostics, &DiagnosticsController::proxyStopRequested);
        QSignalSpy changed(&diagnostics, &DiagnosticsController::proxyChanged);

        diagnostics.stopProxy(); // stopped: nothing
        QCOMPARE(changed.size(), 0);
        // The nearest values outside the valid range on each side. Both change the status but send
        // no request and leave nothing pending, so a valid start can follow at once.
        for (int port : {0, 65536}) {
            diagnostics.startProxy(port, false);
            QCOMPARE(diagnostics.proxyStatus(), QStringLiteral("Enter a TCP port from 1 to 65535."));
        }
        QCOMPARE(started.size(), 0);
        QVERIFY(!diagnostics.proxyPending());

        diagnostics.startProxy(29002, true);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0), (QVariantList{29002, true}));
        QVERIFY(diagnostics.proxyPending());
        QCOMPARE(diagnostics.proxyStatus(), QStringLiteral("Starting proxy…"));
        // The requested port is not shown yet: the property keeps its default until proxyState
        // reports the port in use.
        QCOMPARE(diagnostics.proxyPort(), 29001);

        // Pending: a second start and a command are refused.
        diagnostics.startProxy(29003, false);
        QCOMPARE(started.size(), 1);
        diagnostics.sendCommand(QStringLiteral("rpm"));
        QCOMPARE(diagnostics.consoleText(), QStringLiteral("Stop the packet proxy before sending ECU commands.\n"));
        // The reservation is checked before the history is touched, so a command refused for it is
        // not remembered.
        QVERIFY(diagnostics.commandHistory().isEmpty());

        // From here the test gives the session's answers itself; a report ends the pending phase
        // whether the proxy runs or not.
        diagnostics.proxyState(true, false, 29002, QStringLiteral("Listening. Connect the client app to this TCP port."));
        QVERIFY(diagnostics.proxyRunning());
        QVERIFY(!diagnostics.proxyPending());
        QCOMPARE(diagnostics.proxyPort(), 29002);
        diagnostics.proxyState(true, true, 29002, QStringLiteral("Client connected. Velmora polling is paused."));
        QVERIFY(diagnostics.proxyClient());

        diagnostics.stopProxy();
        QCOMPARE(stopped.size(), 1);
        QVERIFY(diagnostics.proxyPending());
        // Stopping sets the pending flag but no text of its own, so the last reported status stays
        // until the next report.
        QCOMPARE(diagnostics.proxyStatus(), QStringLiteral("Client connected. Velmora polling is paused."));
        diagnostics.proxyState(false, false, 0, QStringLiteral("Proxy stopped"));
        QVERIFY(!diagnostics.proxyRunning());
        QVERIFY(!diagnostics.proxyPending());
        QCOMPARE(diagnostics.proxyPort(), 29002); // port 0 keeps the last one
    }

    // A refused peer from another host is offered; allowing it reaches the
    // session with the address and the choice, and the status names it.
    void refusedPeerThenAllowed()
    {
        DiagnosticsController diagnostics;
        QSignalSpy allowed(&diagnostics, &DiagnosticsController::proxyPeerAllowed);
        diagnostics.peerRefused(QStringLiteral("192.168.1.7"));
        diagnostics.allowProxyPeer(QStringLiteral("192.168.1.7"), false); // proxy not running
        QCOMPARE(allowed.size(), 0);
        diagnostics.proxyState(true, false, 29001, QStringLiteral("Listening. Connect the client app to this TCP port."));
        diagnostics.peerRefused(QStringLiteral("192.168.1.7"));
        // A further report with the proxy still running must keep the refused peer, or the offer
        // to allow it would vanish as soon as the status changed. It is cleared by allowing the
        // peer or by a report that the proxy is not running.
        diagnostics.proxyState(true, false, 29001, QStringLiteral("Refused 192.168.1.7: not allowed in this session."));
        QCOMPARE(diagnostics.refusedPeer(), QStringLiteral("192.168.1.7"));
        diagnostics.allowProxyPeer(QStringLiteral("192.168.1.7"), true);
        QCOMPARE(allowed.size(), 1);
        QCOMPARE(allowed.at(0), (QVariantList{QStringLiteral("192.168.1.7"), true}));
        QCOMPARE(diagnostics.refusedPeer(), QString());
        // This text is set by the controller itself, without waiting for a report from the
        // session.
        QVERIFY(diagnostics.proxyStatus().startsWith(QStringLiteral("192.168.1.7 may connect")));
        // Without the changes the status says what the peer may not do.
        diagnostics.peerRefused(QStringLiteral("10.0.0.3"));
        diagnostics.allowProxyPeer(QStringLiteral("10.0.0.3"), false);
        QCOMPARE(allowed.at(1), (QVariantList{QStringLiteral("10.0.0.3"), false}));
        QCOMPARE(diagnostics.proxyStatus(), QStringLiteral("10.0.0.3 may connect and read until the proxy stops; every "
                                                           "other request (writes, burns, console and controller "
                                                           "commands) is refused."));
        diagnostics.peerRefused(QStringLiteral("10.0.0.2"));
        // The peer was refused but never allowed, so it is the stop that clears it here.
        diagnostics.proxyState(false, false, 0, QStringLiteral("Proxy stopped"));
        QCOMPARE(diagnostics.refusedPeer(), QString());
    }

    void packetStats()
    {
        DiagnosticsController diagnostics;
        QSignalSpy stats(&diagnostics, &DiagnosticsController::packetStatsChanged);
        QVariantList packets;
        // 2003 records are 3 over the model's limit; with the 7 passed to appendPackets the text
        // must say 10.
        for (int i = 0; i < 2003; ++i)
            packets.append(QVariantMap{{QStringLiteral("raw"), QByteArray("\x01")}});
        diagnostics.appendPackets(packets, 1000, 2000, 7);
        QCOMPARE(stats.size(), 1);
        QCOMPARE(diagnostics.packetStats(),
                 QStringLiteral("2000 packets retained · TX 1000 bytes · RX 2000 bytes · 10 older/display packets discarded"));
        // Clearing empties the list and resets the model's 3, so 7 remain. The byte totals belong
        // to the proxy's count and stay.
        diagnostics.clearPackets();
        QCOMPARE(stats.size(), 2);
        QCOMPARE(diagnostics.packetStats(),
                 QStringLiteral("0 packets retained · TX 1000 bytes · RX 2000 bytes · 7 older/display packets discarded"));
    }

    void saving()
    {
        QTemporaryDir dir;
        DiagnosticsController diagnostics;
        // In UTF-8 the é takes the two bytes C3 A9, so the comparison below checks the encoding as
        // well as the text.
        diagnostics.consoleReceived(QStringLiteral("hé"));
        const QString path = dir.filePath(QStringLiteral("console.txt"));
        QVERIFY(diagnostics.saveConsole(QUrl::fromLocalFile(path).toString()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("h\xC3\xA9\n"));
        file.close();

        const QString packets = dir.filePath(QStringLiteral("packets.jsonl"));
        // A plain path this time, where the console was saved through a file URL; both forms must
        // work. With no packets the capture is empty, and saving it still succeeds.
        QVERIFY(diagnostics.savePackets(packets));
        QCOMPARE(QFileInfo(packets).size(), 0);

        // A folder that cannot be written: false, the text in status and
        // console, the existing file untouched.
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(locked));
        QVERIFY(QFile(path).copy(locked + QStringLiteral("/console.txt")));
        // The folder can be read and entered, but no file can be created in it.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        // Root could write there anyway, so the failure cannot be provoked; the checks above have
        // already run by then.
        if (::geteuid() == 0)
            QSKIP("root ignores folder permissions");
        // Makes the transcript differ from the file on disk, so the last comparison would show if
        // the failed save had written anything.
        diagnostics.consoleReceived(QStringLiteral("more"));
        QVERIFY(!diagnostics.saveConsole(locked + QStringLiteral("/console.txt")));
        QVERIFY(diagnostics.proxyStatus().startsWith(QStringLiteral("Save failed: ")));
        // The same message stands in the status and as the last line of the transcript.
        QVERIFY(diagnostics.consoleText().endsWith(diagnostics.proxyStatus() + QLatin1Char('\n')));
        QFile old(locked + QStringLiteral("/console.txt"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("h\xC3\xA9\n"));
        // Write permission is given back so that the temporary folder can be removed with its
        // contents.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// The tests need an event-capable application object but no display, so they run without a GUI.
QTEST_GUILESS_MAIN(DiagnosticsControllerTest)
#include "tst_diagnosticscontroller.moc"
