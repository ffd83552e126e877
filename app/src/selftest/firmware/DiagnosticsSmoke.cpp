/*
 * Takes the application through a whole diagnostics session on the Mock connection: console,
 * packet sniffer with its TCP proxy, and back to normal polling. Each step leaves state for the
 * next, such as the open windows, the chosen port, the outside client's socket and a tune byte
 * changed through the proxy. That changed byte is what later makes the application ask for a tune
 * comparison. The first step that fails prints its reason and ends the run; the PASS line comes
 * after the last one.
 */
#include "selftest/firmware/DiagnosticsSmoke.h"

#include "appcontroller/AppController.h"
#include "comms/EcuCommandService.h"
#include "comms/TuneCommsService.h"
#include "diagnostics/DiagnosticsController.h"
#include "diagnostics/PacketLogModel.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"
#include "tune/TuneCodec.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Default limit of a waitFor. It costs time on a failure alone, as a wait ends once its condition
// holds.
constexpr qint64 kBoundMs = 10000;
// Upper limit, 64 MiB, on how much of the exported file is read into memory when searching it.
constexpr qint64 kPacketExportLimit = 64 * 1024 * 1024;

HelperSet diagnosticsHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.pressHoldMs = 10;
    set.afterClickMs = 100;
    set.releaseStampOffset = 20;
    set.stamps = MouseStamps::ClickCounter;
    set.findVisibleOnly = true;
    // The same prefix as the PASS line, so that both outcomes can be found in the log by one
    // search.
    set.failurePrefix = "diagnostics: ";
    return set;
}

// The steps of one run, with the windows, controls and socket they share. An object is meant for a
// single run, as steps count on the counters and texts that earlier ones left.
class Diagnostics
{
public:
    explicit Diagnostics(AppController &app) : m_app(app), m_driver(diagnosticsHelpers()) {}

    // The steps depend on one another from left to right: connect supplies m_diagnostics, console
    // and proxySetUp the controls, and outsideClient the tune change that stopAndCompare waits
    // for.
    bool run()
    {
        if (!connect() || !console() || !proxySetUp() || !ownership() || !outsideClient() || !decoderAndExport()
            || !stopAndCompare() || !restartAndClose())
            return false;
        std::fprintf(stderr, "diagnostics: PASS console send/reply/history/export, TCP proxy bytes/decoder, "
                             "ownership, bind failure, reconnect, close cleanup\n");
        return true;
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    // The condition is tested once more after the deadline, so one that comes true during the last
    // 20 ms still counts. It is called many times and may have side effects, as the one in connect
    // has.
    bool waitFor(const std::function<bool()> &condition, qint64 bound = kBoundMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < bound)
            m_driver.waitMs(20);
        return condition();
    }

    // Answers a pending tune comparison with choice 0 and does nothing when there is none, so it
    // can be called on each turn of a wait.
    void answerSync() const
    {
        if (m_app.syncPending())
            m_app.resolveSync(0);
    }

    bool click(QQuickItem *item) { return m_driver.clickItemAt(item, Qt::LeftButton, 0.5, 0.5); }

    // Accepts a null window and gives null, so callers can test the control alone.
    QQuickItem *find(QQuickWindow *window, const char *name) const
    {
        return window ? m_driver.findItem(window->contentItem(), QLatin1String(name)) : nullptr;
    }

    // Searches the whole console text, so an older reply matches too. Whoever waits for a repeated
    // reply must call clearConsole first.
    bool consoleHas(const char *text) const { return m_diagnostics->consoleText().contains(QLatin1String(text)); }

    bool connect()
    {
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                       {QStringLiteral("requestRateHz"), 50}});
        m_app.setWorkOffline(false);
        // Answers the tune comparison as part of the test, because a pending question would
        // otherwise hold up the connection while the wait goes on.
        const auto connected = [this] {
            answerSync();
            return m_app.connectionStatus() == QLatin1String("Connected");
        };
        waitFor(connected, kSmokeConnectBoundMs);
        if (!connected())
            return fail("Mock connection failed");
        // Later steps use this pointer without testing it, which is why connect comes first in
        // run.
        m_diagnostics = m_app.diagnostics();
        return true;
    }

    bool console()
    {
        m_app.runCommand(QStringLiteral("console"));
        m_driver.waitMs(100);
        m_console = UiDriver::findWindow(QStringLiteral("ecuConsoleWindow"));
        if (!m_console || !m_console->isVisible())
            return fail("console menu failed");
        m_command = find(m_console, "consoleCommand");
        m_send = find(m_console, "consoleSend");
        if (!m_command || !m_send)
            return fail("console controls missing");
        m_command->setProperty("text", QStringLiteral("rpm"));
        click(m_send);
        if (!waitFor([this] { return consoleHas("ok: rpm"); }))
            return fail("console command/reply failed");

        // The key goes to the window, which passes it to the item that has focus, and clicking the
        // send button may have moved the focus away.
        m_command->forceActiveFocus();
        UiDriver::sendSystemKey(m_console, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString());
        UiDriver::sendSystemKey(m_console, QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString());
        m_driver.waitMs(100);
        if (m_command->property("text").toString() != QLatin1String("rpm"))
            return fail("command history failed");

        // Handed straight to the controller, without the Mock connection: a backtick in received
        // text separates lines, so "first`second" must show as two.
        m_diagnostics->consoleReceived(QStringLiteral("first`second"));
        if (!consoleHas("first\nsecond"))
            return fail("console delimiters failed");

        const QString evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!evidence.isEmpty()) {
            QDir().mkpath(evidence);
            UiDriver::grabPng(evidence, m_console, QStringLiteral("ecu-console"));
        }
        // The folder is tested first, as its path is of no use if it could not be created.
        if (!m_folder.isValid() || !m_diagnostics->saveConsole(m_folder.filePath(QStringLiteral("console.txt"))))
            return fail("console save failed");
        return true;
    }

    // Tries the proxy twice on the same port: while another listener holds it, when it must give
    // up, and after that listener has closed, when it must start.
    bool proxySetUp()
    {
        m_app.runCommand(QStringLiteral("packet-sniffer"));
        m_driver.waitMs(100);
        m_sniffer = UiDriver::findWindow(QStringLiteral("packetSnifferWindow"));
        if (!m_sniffer || !m_sniffer->isVisible())
            return fail("sniffer menu failed");
        m_start = find(m_sniffer, "snifferStart");
        m_stop = find(m_sniffer, "snifferStop");
        QQuickItem *port = find(m_sniffer, "snifferPort");
        if (!m_start || !m_stop || !port)
            return fail("proxy controls missing");

        QTcpServer listener;
        // Port 0 lets the system choose a free port, so the test does not clash with other
        // programs.
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return fail("test port unavailable");
        m_port = listener.serverPort();
        m_diagnostics->startProxy(m_port, false);
        waitFor([this] { return !m_diagnostics->proxyPending(); });
        // A refused start must end with neither flag set: still pending would mean that it never
        // gave up.
        if (m_diagnostics->proxyPending() || m_diagnostics->proxyRunning())
            return fail("occupied port accepted");
        // Must come before the click on start, since the proxy is now to take this very port.
        listener.close();

        port->setProperty("text", QString::number(m_port));
        click(m_start);
        if (!waitFor([this] { return m_diagnostics->proxyRunning(); }))
            return fail("proxy start failed");
        return true;
    }

    bool ownership()
    {
        // m_counterContext ties the connection to this object's life, so the lambda cannot run
        // after the object is gone.
        QObject::connect(&m_app, &AppController::liveDataChanged, &m_counterContext, [this] { ++m_liveData; });
        m_liveData = 0;
        // The first 250 ms let polls already under way finish, and their count is thrown away. The
        // second 250 ms must then stay silent; at the 50 Hz set in connect, about 12 polls would
        // fall into them.
        m_driver.waitMs(250);
        m_liveData = 0;
        m_driver.waitMs(250);
        if (m_liveData != 0)
            return fail("local poll continued during proxy");
        if (m_command->isEnabled())
            return fail("console input enabled during proxy");
        return true;
    }

    // Writes the frame and waits for at least one byte of answer.
    bool exchange(const QByteArray &frame, QByteArray *reply)
    {
        // The wait ends at the first byte that can be read, so the previous answer must have been
        // read in full, or its rest would be taken for this one.
        m_client.write(frame);
        if (!waitFor([this] { return m_client.bytesAvailable() > 0; }))
            return false;
        *reply = m_client.readAll();
        return true;
    }

    bool outsideClient()
    {
        m_client.connectToHost(QHostAddress::LocalHost, m_port);
        // Both ends are checked: the socket may be connected before the proxy has taken note of
        // its client.
        const auto joined = [this] {
            return m_client.state() == QAbstractSocket::ConnectedState && m_diagnostics->proxyClient();
        };
        waitFor(joined);
        if (!joined())
            return fail("external client connection failed");

        const vl::ini::IniFile &definition = *m_app.projectManager().definition;
        const QByteArray signatureFrame = vl::comms::EcuCommandService::frameCommand(QByteArrayLiteral("S"));
        // The answer expected is a frame like the command's, holding one zero byte and then the
        // signature from the loaded definition.
        const QByteArray expected =
            vl::comms::EcuCommandService::frameCommand(QByteArray(1, '\0') + definition.Signature.toLatin1());
        // The frame is sent in two pieces, 3 bytes and then the rest 30 ms later, so the proxy has
        // to cope with a command that does not arrive in one read.
        m_client.write(signatureFrame.left(3));
        m_client.flush();
        m_driver.waitMs(30);
        m_client.write(signatureFrame.mid(3));
        waitFor([this, &expected] { return m_client.bytesAvailable() >= expected.size(); });
        // The size is compared before reading, so extra bytes count as a failure just like missing
        // or changed ones.
        if (m_client.bytesAvailable() != expected.size() || m_client.readAll() != expected)
            return fail("proxy altered signature round trip");

        QByteArray reply;
        if (!exchange(vl::comms::EcuCommandService::frameCommand(QByteArrayLiteral("Erpm")), &reply))
            return fail("external command failed");
        if (!exchange(vl::comms::EcuCommandService::frameCommand(QByteArrayLiteral("G")), &reply))
            return fail("external console read failed");
        // The outside client reads the console text itself. If the application had fetched it
        // first, the reply to "Erpm" would be missing here.
        if (!reply.contains("ok: rpm"))
            return fail("console consumed proxy response");

        const vl::tune::PageImages pages =
            vl::tune::TuneCodec().encodePages(*m_app.projectManager().tune, definition);
        if (!pages.contains(1) || pages.value(1).isEmpty())
            return fail("mock tune page missing");
        // Flipping the lowest bit gives a value that is sure to differ from the loaded tune, such
        // as 0x51 for 0x50. stopAndCompare relies on that difference.
        const QByteArray changed(1, char(pages.value(1).at(0) ^ 0x01));
        const std::optional<QByteArray> write =
            vl::comms::TuneCommsService::buildChunkWriteCommand(definition, 0, 0, changed);
        if (!write)
            return fail("fixture write command missing");
        if (!exchange(*write, &reply))
            return fail("external tune write failed");
        return true;
    }

    bool decoderAndExport()
    {
        // Counts on the traffic of outsideClient, which made four exchanges with a command and an
        // answer each.
        if (!waitFor([this] { return m_diagnostics->packetModel()->rowCount() > 5; }))
            return fail("decoded packet log empty");
        QQuickItem *hex = find(m_sniffer, "snifferHex");
        if (!hex)
            return fail("hex control missing");
        // Clicked before the picture is taken, so the evidence shows the window with this control
        // switched.
        click(hex);
        m_driver.waitMs(100);
        const QString evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!evidence.isEmpty())
            UiDriver::grabPng(evidence, m_sniffer, QStringLiteral("packet-sniffer"));
        const QString packets = m_folder.filePath(QStringLiteral("packets.jsonl"));
        if (!m_diagnostics->savePackets(packets))
            return fail("packet save failed");
        QFile file(packets);
        if (!file.open(QIODevice::ReadOnly) || !file.read(kPacketExportLimit).contains("rawHex"))
            return fail("packet export lacks bytes");
        return true;
    }

    bool stopAndCompare()
    {
        click(m_stop);
        // Stopping takes time, so the proxy must be neither running nor pending before the
        // reconnect is looked at.
        const auto stopped = [this] { return !m_diagnostics->proxyRunning() && !m_diagnostics->proxyPending(); };
        waitFor(stopped);
        if (!stopped())
            return fail("stop failed");
        // The comparison comes up because of the byte written by the outside client. It is left
        // unanswered for now, so that the console can be tried while it is pending.
        if (!waitFor([this] { return m_app.syncPending(); }))
            return fail("external tune change was not compared on reconnect");
        // The reply "ok: rpm" from the console step would otherwise still be there and satisfy the
        // wait at once.
        m_diagnostics->clearConsole();
        m_diagnostics->sendCommand(QStringLiteral("rpm"));
        if (!waitFor([this] { return consoleHas("ok: rpm"); }))
            return fail("console unavailable during tune sync");
        m_app.resolveSync(0);
        // m_liveData was last reset in ownership and was still 0 there, so a count above 0 means
        // that polling has started again since the proxy ran.
        if (!waitFor([this] { return m_app.connectionStatus() == QLatin1String("Connected") && m_liveData > 0; }))
            return fail("poll did not resume after compare");
        m_diagnostics->clearConsole();
        m_command->setProperty("text", QStringLiteral("triggerinfo"));
        click(m_send);
        if (!waitFor([this] { return consoleHas("ok: triggerinfo"); }))
            return fail("console did not resume");
        return true;
    }

    bool restartAndClose()
    {
        click(m_start);
        if (!waitFor([this] { return m_diagnostics->proxyRunning(); }))
            return fail("restart failed");
        // The proxy is not stopped by its button this time: closing the window alone has to end
        // it.
        m_sniffer->close();
        if (!waitFor([this] { return !m_diagnostics->proxyRunning(); }))
            return fail("window close left proxy running");
        m_console->close();
        // Ends the Mock connection, so the application is left offline after the run.
        m_app.setWorkOffline(true);
        return true;
    }

    AppController &m_app;
    UiDriver m_driver;
    // Owned by the application; null until connect has succeeded.
    DiagnosticsController *m_diagnostics = nullptr;
    // Holds the saved console text and packets, and is deleted together with this object.
    QTemporaryDir m_folder;
    QObject m_counterContext;
    // Live data updates since the last reset; counted from ownership on, where the signal is
    // connected.
    int m_liveData = 0;
    QTcpSocket m_client;
    // Chosen by the system in proxySetUp, then used by the proxy and by the outside client.
    quint16 m_port = 0;
    // A QPointer turns null when its window or item is destroyed, so it does not dangle if QML
    // deletes the object behind it.
    QPointer<QQuickWindow> m_console;
    QPointer<QQuickWindow> m_sniffer;
    QPointer<QQuickItem> m_command;
    QPointer<QQuickItem> m_send;
    QPointer<QQuickItem> m_start;
    QPointer<QQuickItem> m_stop;
};

} // namespace

bool diagnosticsSmoke(SmokeContext &context)
{
    // Lives on the stack for the length of the run, so its socket, signal connection and temporary
    // folder are gone when this returns.
    Diagnostics scenario(context.app);
    return scenario.run();
}
