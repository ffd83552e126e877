// Desktop presence against a local server in a private runtime folder:
// socket names and their cycle, the handshake, the shown states, spacing of
// commands, frame reading, switching off, quitting, and a socket that
// belongs to another user.

#include "services/DiscordPresence.h"
#include "services/IpcFrameReader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Looks the timer up by its object name, so "reconnectTimer" and "sendTimer" are names the tests
// rely on. Renaming one in the class gives a null pointer here.
QTimer *timer(DiscordPresence &presence, const char *name)
{
    return presence.findChild<QTimer *>(name);
}

// The client's end: accepts one connection at a time and reads frames.
struct Client {
    // Server, peer and presence share one thread, so neither end makes progress while the other
    // blocks; frame() runs the event loop for that reason.
    QLocalServer server;
    QLocalSocket *peer = nullptr;
    QByteArray buffer;

    explicit Client(const QString &path)
    {
        // The runtime folder outlives a single test, so a socket file may be left from an earlier
        // one, and listen() would fail on the existing name.
        QLocalServer::removeServer(path);
        server.listen(path);
    }
    bool accept(int timeoutMs = 5000)
    {
        // A connection that has already arrived is taken at once; otherwise this waits up to
        // timeoutMs.
        if (!server.hasPendingConnections() && !server.waitForNewConnection(timeoutMs))
            return false;
        // The server is the parent of the socket it returns, so peer is not deleted here.
        peer = server.nextPendingConnection();
        // Bytes left from an earlier connection would otherwise be read as the beginning of the
        // new one's first frame.
        buffer.clear();
        return peer != nullptr;
    }
    presence::IpcFrame frame(int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // The buffer is tried before any waiting, so when two frames arrive in one read the
            // next call returns the second at once. After the timeout the last result is returned
            // as it is, for example NeedMore, and the caller has to look at it.
            presence::IpcFrame next = presence::takeFrame(buffer);
            if (next.result == presence::IpcFrame::Result::Frame || clock.elapsed() > timeoutMs)
                return next;
            // Lets the presence object's sockets and timers run as well, for at most about 20 ms
            // per turn, before new bytes are collected.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (peer)
                buffer += peer->readAll();
        }
    }
    QJsonObject command(int timeoutMs = 5000)
    {
        const presence::IpcFrame next = frame(timeoutMs);
        // A timeout or another opcode gives an empty object, so a missing command shows up as
        // empty fields in the caller's comparisons.
        return next.result == presence::IpcFrame::Result::Frame && next.opcode == 1
                   ? QJsonDocument::fromJson(next.payload).object()
                   : QJsonObject();
    }
    void send(qint32 opcode, const QByteArray &payload)
    {
        peer->write(presence::encodeFrame(opcode, payload));
        // Pushes the bytes out now instead of at a later turn of the event loop.
        peer->flush();
    }
    void ready() { send(1, R"({"cmd":"DISPATCH","evt":"READY","data":{}})"); }
};

// A missing or null activity also comes out as an empty object. Tests for a cleared activity
// therefore look at the raw value instead.
QJsonObject activity(const QJsonObject &command)
{
    return command.value("args").toObject().value("activity").toObject();
}

} // namespace

class TestDiscordPresence : public QObject
{
    Q_OBJECT

private:
    // A short runtime folder, as the system's are (/run/user/<uid>), so the
    // chat program's sockets in it bind under any TMPDIR.
    QTemporaryDir m_runtime{QStringLiteral("/tmp/vl-runtime-XXXXXX")};
    // Holds discord.json. Both folders live as long as the test object, so init() has to undo what
    // one test leaves for the next.
    QTemporaryDir m_data;
    // Within this class the name hides the system call, which is why the listener test below
    // writes ::socket.
    QString socket(int n) const { return QDir(m_runtime.path()).filePath(QStringLiteral("discord-ipc-%1").arg(n)); }

    // A presence that is connected and ready, with the first command read.
    void connectReady(DiscordPresence &presence, Client &client, QJsonObject *first = nullptr)
    {
        // The client must already be listening on socket(0), the first name tried; otherwise the
        // presence moves on to the next name.
        presence.start();
        QVERIFY(client.accept());
        const presence::IpcFrame handshake = client.frame();
        // The handshake has to be the first frame on a new connection, before READY is sent from
        // this side.
        QCOMPARE(handshake.opcode, 0);
        const QJsonObject hello = QJsonDocument::fromJson(handshake.payload).object();
        QCOMPARE(hello.value("v").toInt(), 1);
        QCOMPARE(hello.value("client_id").toString().size(), 19);
        client.ready();
        // Reading the first command here means that a later command() returns a later one. It also
        // starts the spacing, so an update() soon afterwards is put on the send timer.
        const QJsonObject command = client.command();
        QCOMPARE(command.value("cmd").toString(), "SET_ACTIVITY");
        if (first)
            *first = command;
    }

private slots:
    void init()
    {
        // Runs before each test and each data row. It has to be set before a presence is built,
        // and it also undoes the value that socketPath() leaves behind.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        // A discord.json with "enabled" off would leave the next test's presence disabled, so the
        // folder is emptied and made again.
        QDir(m_data.path()).removeRecursively();
        QDir().mkpath(m_data.path());
    }

    void socketPath_data()
    {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QByteArray>("tmpdir");
        QTest::addColumn<QString>("path");
        QTest::newRow("runtime folder") << QByteArray("/run/user/7") << QByteArray("/var/tmp")
                                        << "/run/user/7/discord-ipc-0";
        QTest::newRow("empty runtime, TMPDIR") << QByteArray("") << QByteArray("/var/tmp") << "/var/tmp/discord-ipc-0";
        // A null array, unlike an empty one, tells the test to unset TMPDIR altogether.
        QTest::newRow("neither") << QByteArray("") << QByteArray() << "/tmp/discord-ipc-0";
    }
    void socketPath()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, tmpdir);
        QFETCH(QString, path);
        // Other code in the process uses TMPDIR too, so its old value, or its absence, is put back
        // at the end.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", xdg);
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
        DiscordPresence presence(m_data.path(), nullptr, QString());
        QCOMPARE(presence.socketPath(), path);
        // A path given to the constructor is used as it stands, without a number or a folder from
        // the environment.
        DiscordPresence overridden(m_data.path(), nullptr, "/x/sock");
        QCOMPARE(overridden.socketPath(), "/x/sock");
        if (hadTmp)
            qputenv("TMPDIR", oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    // A null array means that no file is written. Only a JSON false switches the presence off: a
    // missing file, broken JSON and the number 0 all leave it on.
    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("off") << QByteArray(R"({"enabled": false})") << false;
        QTest::newRow("not a bool") << QByteArray(R"({"enabled": 0})") << true;
        QTest::newRow("not JSON") << QByteArray("enabled=false") << true;
    }
    void settingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        if (!file.isNull()) {
            // The file object goes out of scope before the presence is built, so its contents are
            // on disk when the constructor reads the settings.
            QFile out(QDir(m_data.path()).filePath("discord.json"));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        DiscordPresence presence(m_data.path(), nullptr, QString());
        QCOMPARE(presence.enabled(), enabled);
        QCOMPARE(presence.status(), enabled ? "Waiting for Discord" : "Discord presence disabled");
    }

    void cyclesThroughTenNames()
    {
        DiscordPresence presence(m_data.path(), nullptr, QString());
        QTimer *reconnect = timer(presence, "reconnectTimer");
        presence.start();
        // Nothing listens here, so each attempt fails. The first tries discord-ipc-0 and moves to
        // 1 with a 250 ms wait; the tenth tries 9, returns to 0 and waits 15000 ms before the next
        // round.
        for (int attempt = 1; attempt <= 10; ++attempt) {
            QTRY_VERIFY(reconnect->isActive());
            QCOMPARE(reconnect->interval(), attempt == 10 ? 15000 : 250);
            QCOMPARE(presence.socketPath(), socket(attempt % 10));
            QCOMPARE(presence.status(), "Waiting for Discord");
            // The timer is stopped and the next attempt made by hand, so the test neither waits
            // out the delay nor has a second attempt run beside its own.
            reconnect->stop();
            if (attempt < 10)
                presence.connectSocket();
        }
    }

    void handshakeAndShownStates()
    {
        Client client(socket(0));
        DiscordPresence presence(m_data.path(), nullptr, QString());
        QJsonObject first;
        connectReady(presence, client, &first);
        QCOMPARE(first.value("args").toObject().value("pid").toInteger(), QCoreApplication::applicationPid());
        QCOMPARE(first.value("nonce").toString().size(), 36);
        const QJsonObject shown = activity(first);
        QCOMPARE(shown.value("details").toString(), "No project loaded");
        QCOMPARE(shown.value("state").toString(), "Exploring Velmora");
        QCOMPARE(shown.value("assets").toObject(), (QJsonObject{{"large_image", "vllogo"}, {"large_text", "Velmora"}}));
        QVERIFY(shown.value("timestamps").toObject().value("start").toInteger() > 0);
        // A reply without an error event counts as acceptance; the status changes when it arrives,
        // not when the command is sent.
        client.send(1, R"({"cmd":"SET_ACTIVITY","data":{}})");
        QTRY_COMPARE(presence.status(), "Sharing project on Discord");

        const struct {
            QString name;
            bool online;
            QString details;
            QString state;
        } rows[] = {
            {"Turbo", false, "Project: Turbo", "Working offline"},
            {"Turbo", true, "Project: Turbo", "Connected to ECU"},
            {"", true, "No project loaded", "Exploring Velmora"},
        };
        QTimer *send = timer(presence, "sendTimer");
        for (const auto &row : rows) {
            presence.update(row.name, row.online);
            // The first command has just gone out, so the update is held back. The interval is
            // what is left of 15000 ms, which is more than 14000 this early.
            QVERIFY(send->isActive());
            QVERIFY(send->interval() > 14000);
            send->stop();
            presence.sendPresence(false);
            const QJsonObject shownRow = activity(client.command());
            QCOMPARE(shownRow.value("details").toString(), row.details);
            QCOMPARE(shownRow.value("state").toString(), row.state);
        }
        // The reply names the same command as the accepted one above; the "evt" field is what
        // turns it into a rejection.
        client.send(1, R"({"cmd":"SET_ACTIVITY","evt":"ERROR","data":{"code":4000}})");
        QTRY_COMPARE(presence.status(), "Discord rejected presence");
    }

    void updatesWithinSpacingGiveOneCommand()
    {
        Client client(socket(0));
        DiscordPresence presence(m_data.path(), nullptr, QString());
        connectReady(presence, client);
        QTimer *send = timer(presence, "sendTimer");
        presence.update("First", false);
        // Lets some of the spacing pass, so the second update arrives while the first is still
        // waiting to be sent.
        QTest::qWait(50);
        presence.update("Second", false);
        QVERIFY(send->isActive());
        QVERIFY(send->interval() <= 15000 && send->interval() > 14000);
        // The same state again: nothing changes, nothing is scheduled anew.
        const int interval = send->interval();
        // If the same state were scheduled again, the remaining time would be worked out anew and
        // come out shorter than before, which the comparison would show.
        QTest::qWait(20);
        presence.update("Second", false);
        QCOMPARE(send->interval(), interval);
        // What the timer's expiry runs, without waiting 15 s for it.
        send->stop();
        presence.sendPresence(false);
        QCOMPARE(activity(client.command()).value("details").toString(), "Project: Second");
        // 200 ms without another frame shows that the first name was replaced and not queued
        // behind the second.
        QCOMPARE(client.frame(200).result, presence::IpcFrame::Result::NeedMore);
    }

    void nameCutAndStartTime()
    {
        DiscordPresence presence(m_data.path(), nullptr, QString());
        presence.update(QString(150, 'a'), false);
        QCOMPARE(presence.projectName(), QString(100, 'a'));
        // The limit counts UTF-8 bytes, not characters. 99 letters and a two-byte character make
        // 101 bytes; the cut at 100 splits that character, and the remaining half decodes to
        // U+FFFD.
        presence.update(QString(99, 'a') + QStringLiteral("\u00e9"), false);
        QCOMPARE(presence.projectName(), QString(99, 'a') + QChar(0xFFFD));

        presence.update("Turbo", false);
        const qint64 started = presence.startTime();
        // Longer than a second, so that a start time kept in whole seconds would also have moved
        // if it had been set again.
        QTest::qSleep(1100);
        // Going online keeps the start time; another project name, as below, begins a new one.
        presence.update("Turbo", true);
        QCOMPARE(presence.startTime(), started);
        presence.update("Turbo NA", true);
        QVERIFY(presence.startTime() > started);
    }

    void readsFramesInAnyChunking()
    {
        Client client(socket(0));
        DiscordPresence presence(m_data.path(), nullptr, QString());
        presence.start();
        QVERIFY(client.accept());
        QCOMPARE(client.frame().opcode, 0);
        // READY and a ping in one write.
        client.peer->write(presence::encodeFrame(1, R"({"evt":"READY"})") + presence::encodeFrame(3, "\x01ping\xff"));
        client.peer->flush();
        // The command that answers READY comes before the pong, so the two frames of the single
        // write were handled in order.
        QCOMPARE(client.frame().opcode, 1);
        const presence::IpcFrame pong = client.frame();
        QCOMPARE(pong.opcode, 4);
        // The payload holds bytes that are not valid UTF-8, so it has to be returned as raw bytes
        // and not pass through a string.
        QCOMPARE(pong.payload, QByteArray("\x01ping\xff"));
        // One reply in three writes.
        const QByteArray reply = presence::encodeFrame(1, R"({"cmd":"SET_ACTIVITY"})");
        // The header takes 8 bytes, so the first part ends inside it. The second completes the
        // header and brings 5 bytes of the payload, and the third brings the rest.
        for (const QByteArray &part : {reply.left(3), reply.mid(3, 10), reply.mid(13)}) {
            client.peer->write(part);
            client.peer->flush();
            // Gives each part time to be read by itself; without the pause the three writes could
            // arrive as one.
            QTest::qWait(30);
        }
        QTRY_COMPARE(presence.status(), "Sharing project on Discord");
    }

    void brokenPeerReconnectsLater_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray oversized(8, '\0');
        // Bytes 4 to 7 are the length, lowest byte first: 1 in byte 4 plus 1 in byte 6 is 1 +
        // 65536. No payload follows, so the header alone must be enough to drop the connection.
        oversized[4] = 0x01;
        oversized[6] = 0x01; // 65537
        QTest::newRow("length above 64 KiB") << oversized;
        QTest::newRow("close frame") << presence::encodeFrame(2, "{}");
    }
    void brokenPeerReconnectsLater()
    {
        QFETCH(QByteArray, bytes);
        Client client(socket(0));
        DiscordPresence presence(m_data.path(), nullptr, QString());
        connectReady(presence, client);
        client.peer->write(bytes);
        client.peer->flush();
        QTimer *reconnect = timer(presence, "reconnectTimer");
        QTRY_VERIFY(reconnect->isActive());
        // A connection that had worked and then broke waits the long delay and keeps its name,
        // unlike a failed attempt, which goes on to the next name after 250 ms.
        QCOMPARE(reconnect->interval(), 15000);
        QCOMPARE(presence.status(), "Waiting for Discord");
        QCOMPARE(presence.socketPath(), socket(0));
    }

    void switchingOffAndOn()
    {
        Client client(socket(0));
        DiscordPresence presence(m_data.path(), nullptr, QString());
        connectReady(presence, client);
        presence.setEnabled(false);
        // The clearing command has to leave before the socket closes, or it would not arrive here.
        const QJsonObject clear = client.command();
        // Compares with an explicit null: a missing key would be undefined, which is a different
        // value.
        QCOMPARE(clear.value("args").toObject().value("activity"), QJsonValue(QJsonValue::Null));
        QTRY_COMPARE(client.peer->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(presence.status(), "Discord presence disabled");
        const QString settings = QDir(m_data.path()).filePath("discord.json");
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the exact bytes, so the indentation and the final newline are part of what is
        // checked.
        QCOMPARE(file.readAll(), QByteArray("{\n    \"enabled\": false\n}\n"));
        file.close();
        QVERIFY(!timer(presence, "reconnectTimer")->isActive());
        // The same value again writes nothing.
        QFile::remove(settings);
        presence.setEnabled(false);
        QVERIFY(!QFile::exists(settings));

        presence.setEnabled(true);
        QCOMPARE(presence.status(), "Waiting for Discord");
        // Takes the second connection, which replaces the closed peer. Switching on has to connect
        // by itself and begin with a new handshake.
        QVERIFY(client.accept());
        QCOMPARE(client.frame().opcode, 0);
    }

    void quitClearsBeforeClosing()
    {
        Client client(socket(0));
        DiscordPresence presence(m_data.path(), nullptr, QString());
        connectReady(presence, client);
        presence.shutdown();
        const QJsonObject clear = client.command();
        QCOMPARE(clear.value("cmd").toString(), "SET_ACTIVITY");
        QVERIFY(clear.value("args").toObject().value("activity").isNull());
        QTRY_COMPARE(client.peer->state(), QLocalSocket::UnconnectedState);
        // Longer than the short retry delay of 250 ms, so a reconnect started by the closing
        // socket would have shown itself by now.
        QTest::qWait(300);
        QVERIFY(!timer(presence, "reconnectTimer")->isActive());
        QVERIFY(!client.server.hasPendingConnections());
    }

    void otherUsersSocketGetsNoByte()
    {
        // Only root can change to another user, so without it the test is skipped rather than
        // failed.
        if (geteuid() != 0)
            QSKIP("needs to run a listener as another user");
        const QString path = socket(0);
        QLocalServer::removeServer(path);
        // The child reports through this pipe: one byte once it is listening, then the number of
        // bytes it received.
        int report[2];
        QVERIFY(pipe(report) == 0);
        const pid_t child = fork();
        if (child == 0) {
            // Bind here, then listen as "nobody": the peer credentials are
            // those of the listening process.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Zeroed first, so the path copied below without its terminator still ends in a null
            // byte.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray bytes = path.toLocal8Bit();
            std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
            // The order matters: the bind happens while the process may still write to the private
            // folder, and the group is changed before the user, since afterwards the right to do
            // so is gone.
            if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || setgid(65534) != 0
                || setuid(65534) != 0 || listen(fd, 1) != 0)
                _exit(2);
            // Sent after listen(), so the parent does not connect before the socket accepts
            // connections.
            char ready = 'r';
            (void)!write(report[1], &ready, 1);
            const int peer = accept(fd, nullptr, nullptr);
            // Ends the child if the connection is never closed, so the parent's read of the total
            // cannot wait forever on it.
            alarm(3);
            char buffer[256];
            long total = 0;
            for (;;) {
                const ssize_t n = read(peer, buffer, sizeof buffer);
                // Zero means that the other end has closed and a negative value is an error; both
                // end the count.
                if (n <= 0)
                    break;
                total += n;
            }
            (void)!write(report[1], &total, sizeof total);
            // Leaves without running exit handlers or the remaining tests in the copied process.
            _exit(0);
        }
        // With the parent's own write end closed, a child that dies early makes the reads below
        // return 0 instead of blocking.
        close(report[1]);
        char ready = 0;
        QCOMPARE(read(report[0], &ready, 1), ssize_t(1));
        DiscordPresence presence(m_data.path(), nullptr, QString());
        presence.start();
        QTimer *reconnect = timer(presence, "reconnectTimer");
        // The refused socket is treated like a name that failed: the next name is tried after 250
        // ms.
        QTRY_VERIFY(reconnect->isActive() && reconnect->interval() == 250);
        QCOMPARE(presence.socketPath(), socket(1));
        presence.shutdown();
        long total = -1;
        // The child sends its total once the connection has ended; -1 would remain if nothing
        // came.
        QCOMPARE(read(report[0], &total, sizeof total), ssize_t(sizeof total));
        close(report[0]);
        int status = 0;
        // Collects the finished child, so that no zombie process is left behind.
        waitpid(child, &status, 0);
        // The connection itself was accepted, so zero means that not even the handshake was
        // written to the other user's process.
        QCOMPARE(total, 0L);
    }
};

// Sockets and timers need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestDiscordPresence)
#include "tst_discordpresence.moc"
