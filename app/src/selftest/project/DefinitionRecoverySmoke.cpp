/*
 * Runs a project whose definition does not match its ECU through each way of getting the right
 * one: working offline, choosing a file by hand, taking a cached copy, downloading, and changing
 * it in the project settings. EcuBridge plays an ECU with the new definition and counts what
 * reaches it, DefinitionServer offers the same definition over HTTP, and RecoveryRun works the
 * window and compares files, signature and tune. The stages depend on their order: replacement()
 * makes the backup that backupAndReconnect() opens, and that old project brings the mismatch back
 * for cacheAndDownload().
 */
#include "selftest/project/DefinitionRecoverySmoke.h"

#include "appcontroller/AppController.h"
#include "comms/SimEcuConnection.h"
#include "ini/IniParser.h"
#include "project/TuneDocument.h"
#include "selftest/UiDriver.h"
#include "session/ProjectSetupController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kLongWaitMs = 12000;
constexpr int kSettleMs = 60;

// EcuBridge counts page traffic by the command letters R, C and B used here, so a change of letter
// must be made there as well.
const QByteArray kOldDefinition = "[MegaTune]\n"
                                  "signature = \"RECOVERY-OLD\"\n"
                                  "[TunerStudio]\n"
                                  "queryCommand = \"Q\"\n"
                                  "versionInfo = \"V\"\n"
                                  "[Constants]\n"
                                  "endianness = little\n"
                                  "nPages = 1\n"
                                  "pageSize = 16\n"
                                  "pageIdentifier = \"\\x00\\x01\"\n"
                                  "pageReadCommand = \"R%2i%2o%2c\"\n"
                                  "pageChunkWrite = \"C%2i%2o%2c%v\"\n"
                                  "burnCommand = \"B%2i\"\n"
                                  "blockingFactor = 16\n"
                                  "page = 1\n"
                                  "setting = scalar, U08, 0, \"\", 1, 0, 0, 255, 0\n"
                                  "[OutputChannels]\n"
                                  "ochGetCommand = \"O%2o%2c\"\n"
                                  "ochBlockSize = 16\n"
                                  "rpm = scalar, U16, 0, \"RPM\", 1, 0\n";

QByteArray newDefinition()
{
    QByteArray text = kOldDefinition;
    text.replace("RECOVERY-OLD", "RECOVERY-NEW");
    // Moves the setting from offset 0 to offset 2. A tune carried over as raw bytes would then
    // show another value, so finding 17 again shows that it was carried over by field. The pattern
    // matches one line only, since rpm is a U16.
    text.replace("U08, 0,", "U08, 2,");
    return text;
}

// The recovery scenario's helpers: 20/3 ms waits, a 60 ms settle, lines
// "definition recovery: FAIL %s".
HelperSet recoveryHelpers()
{
    HelperSet set;
    set.waitSleepMs = 3;
    set.settleMs = kSettleMs;
    set.failurePrefix = "definition recovery: FAIL ";
    return set;
}

QByteArray bytesOf(const QString &path)
{
    // An unreadable file gives empty bytes, which differ from each definition compared here, so
    // callers need no separate test. At most 4 MiB is read.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4 * 1024 * 1024) : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Comparing the count makes a short write a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The simulated ECU behind a loopback TCP server, counting connections and
// the page reads and writes that reach it.
class EcuBridge
{
public:
    explicit EcuBridge(const vl::ini::IniFile *definition) : m_ecu(definition, {}) {}

    bool listen()
    {
        // The simulated ECU is opened before a client can connect. Port 0 lets the system pick a
        // free port, so port() is meaningful only after listen() has succeeded.
        m_ecu.open();
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

    int connections = 0;
    int writes = 0;
    int reads = 0;

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // With the socket as context object the handler goes away together with the socket.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    }
    void serve(QTcpSocket *socket)
    {
        // TCP may split or join requests at any byte, so input is collected per socket and taken
        // out in whole requests. An incomplete rest waits for the next readyRead.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (!buffer.isEmpty()) {
            const bool framed = quint8(buffer.at(0)) <= 0x1F;
            if (framed && buffer.size() < 2)
                return;
            // A first byte up to 0x1F is the high half of a payload length. The frame is six bytes
            // longer than its payload, two of them the length itself: 00 07 gives 7 + 6 = 13 bytes
            // in all, with the command at index 2. A higher first byte is passed on as a request
            // of one byte.
            const int length = framed ? 256 * quint8(buffer.at(0)) + quint8(buffer.at(1)) + 6 : 1;
            if (buffer.size() < length)
                return;
            const QByteArray request = buffer.left(length);
            buffer.remove(0, length);
            const char command = request.at(framed ? 2 : 0);
            if (command >= 'B' && command <= 'w') {
                // Letters such as Q, V and O raise neither counter, so asking for the signature
                // leaves reads and writes at 0, as mismatchChoices() expects.
                if (command == 'B' || command == 'C' || command == 'b' || command == 'w')
                    ++writes;
                else if (command == 'R' || command == 'r')
                    ++reads;
            }
            m_ecu.write(request);
            // The answer is fetched right after the request was written and goes back to the same
            // socket, so replies keep the order of the requests.
            socket->write(m_ecu.read(m_ecu.bytesAvailable()));
        }
    }

    vl::comms::SimEcuConnection m_ecu;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A loopback HTTP server answering every request with the new definition;
// only GET requests get the body and count as downloads.
class DefinitionServer
{
public:
    // Takes over the body it will serve. Content-Length is computed from it, so it may hold any
    // bytes.
    explicit DefinitionServer(QByteArray body) : m_body(std::move(body)) {}

    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

    int downloads = 0;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    }
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // The blank line ends the request header; until it has arrived nothing is answered.
        if (!buffer.contains("\r\n\r\n"))
            return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                      + "\r\nConnection: close\r\n\r\n");
        if (buffer.startsWith("GET ")) {
            ++downloads;
            socket->write(m_body);
        }
        buffer.clear();
        // One request per connection, as the header announces. disconnectFromHost() sends the
        // pending bytes before it closes, so the body is not cut short.
        socket->disconnectFromHost();
    }

    QByteArray m_body;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Holds the fixtures, both servers and the paths that the stages pass to each other. Each stage
// returns false through fail(), which has then printed the reason.
class RecoveryRun
{
public:
    explicit RecoveryRun(AppController &app) : m_app(app), m_driver(recoveryHelpers()), m_new(newDefinition()) {}

    bool run();

private:
    bool fail(const QString &message) const
    {
        m_driver.reportFailure(message);
        return false;
    }
    QQuickItem *find(const char *name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }
    bool waitFor(const std::function<bool()> &condition) const
    {
        QElapsedTimer timer;
        timer.start();
        // settle() between the tests lets the program work on. The condition is evaluated again at
        // the end, so a change during the last settle counts.
        while (!condition() && timer.elapsed() <= kLongWaitMs)
            m_driver.settle();
        return condition();
    }
    QQuickItem *waitForItem(const char *name) const
    {
        waitFor([&] { return find(name) != nullptr; });
        // Searches again instead of keeping the pointer from the wait; null means that the time
        // ran out.
        return find(name);
    }
    bool waitWhileBusy() const
    {
        ProjectSetupController *recovery = m_app.definitionRecovery();
        return waitFor([&] { return !recovery->busy(); });
    }
    bool click(const char *name)
    {
        QQuickItem *item = find(name);
        // A missing or disabled button is a failure, not a click without effect. Events are
        // processed and settled before returning, so callers can test the outcome on the next
        // line.
        if (!item || !item->isEnabled())
            return false;
        m_driver.clickItemCentre(m_window, item, Qt::LeftButton);
        QCoreApplication::processEvents();
        m_driver.settle();
        return true;
    }
    double setting() { return m_app.projectManager().value(QStringLiteral("setting"), 0); }
    QString signature() const { return m_app.projectVersion(); }
    QString definitionPath() const
    {
        // Empty when no project is open.
        return m_app.projectManager().project ? m_app.projectManager().project->iniFilePath : QString();
    }
    QString backupsOf(const QString &projectFile) const
    {
        return QFileInfo(projectFile).absolutePath() + QStringLiteral("/Backups");
    }
    QStringList backups(const QString &projectFile) const
    {
        return QDir(backupsOf(projectFile))
            .entryList({QStringLiteral("definition-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    }
    void picture(const char *file) const
    {
        if (m_evidence.isEmpty())
            return;
        QDir().mkpath(m_evidence);
        m_window->grabWindow().save(m_evidence + QLatin1Char('/') + QLatin1String(file));
    }
    QString fixture(const char *name) const { return QDir(m_folder.path()).filePath(QLatin1String(name)); }

    bool setUp();
    bool mismatchChoices();
    bool replacement();
    bool backupAndReconnect();
    bool cacheAndDownload();
    bool projectSettings();

    AppController &m_app;
    UiDriver m_driver;
    const QByteArray m_new;
    // The temporary folder holds the fixtures and the project, and is removed with this object.
    QTemporaryDir m_folder;
    // EcuBridge is given a pointer to this definition. It is declared before m_bridge and is
    // therefore destroyed after it.
    vl::ini::IniFile m_newIni;
    std::unique_ptr<EcuBridge> m_bridge;
    std::unique_ptr<DefinitionServer> m_server;
    QQuickWindow *m_window = nullptr;
    QString m_projectFile;
    QString m_definition;
    // A copy of the tune as it was before the replacement, for comparison with the one in the
    // backup.
    vl::tune::Tune m_snapshot;
    QString m_evidence;
    QString m_backup;
};

bool RecoveryRun::setUp()
{
    // Offline first, so that creating the project does not connect yet; the first connection
    // belongs to mismatchChoices().
    m_app.setWorkOffline(true);
    if (!m_folder.isValid() || !writeFile(fixture("old.ini"), kOldDefinition) || !writeFile(fixture("new.ini"), m_new))
        return fail(QStringLiteral("write fixtures"));
    try {
        m_newIni = vl::ini::IniParser().parse(fixture("new.ini"));
    } catch (const std::exception &) {
        return fail(QStringLiteral("write fixtures"));
    }
    // The ECU runs on the new definition while the project below is created with the old one. This
    // is the mismatch that the whole run is about.
    m_bridge = std::make_unique<EcuBridge>(&m_newIni);
    m_server = std::make_unique<DefinitionServer>(m_new);
    if (!m_bridge->listen() || !m_server->listen())
        return fail(QStringLiteral("listen"));
    if (!m_app.createProject(QStringLiteral("Recovery"), m_folder.path(), QString(), fixture("old.ini"),
                             {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                              {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("tcpPort"), int(m_bridge->port())},
                              {QStringLiteral("workOffline"), true}},
                             {}))
        return fail(QStringLiteral("create project"));
    m_projectFile = m_app.projectManager().projectPath;
    m_definition = definitionPath();
    // 17 lies within the field's range of 0 to 255 and differs from 0. It is the mark that must
    // survive each reopening, replacement and restore that follows.
    if (!m_app.setTuneFieldValue(QStringLiteral("setting"), 17.0))
        return fail(QStringLiteral("unsaved tune fixture"));
    m_snapshot = *m_app.projectManager().tune;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible()) {
            m_window = quick;
            break;
        }
    }
    if (!m_window)
        return fail(QStringLiteral("window"));
    m_window->showNormal();
    m_window->resize(1360, 900);
    m_driver.settle();
    return true;
}

bool RecoveryRun::mismatchChoices()
{
    m_app.setWorkOffline(false);
    // Going online was asked for just above, so workOffline() being true again shows that the
    // program paused the connection by itself when the signatures differed.
    if (!waitForItem("signatureWorkOffline") || !m_app.workOffline())
        return fail(QStringLiteral("mismatch dialog/offline pause"));
    QQuickItem *details = find("signatureMismatchDetails");
    if (!find("selectMatchingDefinition") || !details
        || !details->property("text").toString().contains(QLatin1String("RECOVERY-NEW")))
        return fail(QStringLiteral("dialog choices/signatures"));
    // Leaves time for a second attempt to show up. One connection, no reads and no writes then
    // mean that the program neither retried nor touched the tune.
    m_driver.waitMs(1300);
    if (m_bridge->connections != 1 || m_bridge->writes != 0 || m_bridge->reads != 0)
        return fail(QStringLiteral("mismatch retried or accessed tune"));
    if (!click("signatureWorkOffline") || find("signatureWorkOffline") || !m_app.workOffline())
        return fail(QStringLiteral("Work Offline choice"));
    // Opening the project again shows that the offline choice is kept with it and that the old
    // definition is still in use.
    if (!m_app.openProject(m_projectFile) || !m_app.workOffline() || signature() != QLatin1String("RECOVERY-OLD"))
        return fail(QStringLiteral("offline choice persistence"));
    return true;
}

bool RecoveryRun::replacement()
{
    // No addresses to download from, so this stage can succeed only with a file chosen by hand.
    m_app.definitionRecovery()->setDownloadUrlProvider([](const QString &) { return QStringList(); });
    m_app.setWorkOffline(false);
    if (!waitForItem("selectMatchingDefinition") || !click("selectMatchingDefinition") || !waitWhileBusy())
        return fail(QStringLiteral("replacement selection"));
    QQuickItem *input = find("replacementIniPath");
    if (!input)
        return fail(QStringLiteral("INI input"));
    // The old definition does not match the ECU: the dialog must stay open and the project must
    // keep its definition.
    input->setProperty("text", fixture("old.ini"));
    if (!click("replaceDefinitionAndReconnect") || !find("signatureWorkOffline") || definitionPath() != m_definition)
        return fail(QStringLiteral("incorrect INI accepted"));
    // A plain file named firmware beside the project makes the replacement fail with an otherwise
    // correct definition.
    const QString blocker = QFileInfo(m_projectFile).absolutePath() + QStringLiteral("/firmware");
    if (!writeFile(blocker, "blocked"))
        return fail(QStringLiteral("failure fixture"));
    // The call returns an error text, empty on success. After the failure the signature, the value
    // and the bytes of the definition file must all be as before.
    if (m_app.replaceMismatchedDefinition(fixture("new.ini")).isEmpty() || signature() != QLatin1String("RECOVERY-OLD")
        || setting() != 17.0 || bytesOf(m_definition) != kOldDefinition)
        return fail(QStringLiteral("failed replacement changed project"));
    if (!QFile::remove(blocker))
        return fail(QStringLiteral("remove failure fixture"));
    // The field is looked up again, since the pointer from before the failed attempt may no longer
    // be valid.
    input = find("replacementIniPath");
    if (input)
        input->setProperty("text", fixture("new.ini"));
    m_evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    picture("definition-recovery.png");
    if (!click("replaceDefinitionAndReconnect") || signature() != QLatin1String("RECOVERY-NEW")
        || find("signatureWorkOffline"))
        return fail(QStringLiteral("manual replacement"));
    // The definition keeps its path and gets new content, and the setting still reads 17 although
    // it moved from offset 0 to 2.
    if (definitionPath() != m_definition || bytesOf(m_definition) != m_new || setting() != 17.0)
        return fail(QStringLiteral("INI preservation/tune migration"));
    return true;
}

bool RecoveryRun::backupAndReconnect()
{
    const QStringList found = backups(m_projectFile);
    if (found.isEmpty())
        return fail(QStringLiteral("missing backup"));
    m_backup = backupsOf(m_projectFile) + QLatin1Char('/') + found.last();
    // Stays false if the saved tune cannot be parsed, so an exception ends in the failure below.
    bool sameSetting = false;
    try {
        const vl::tune::Tune before = vl::project::tuneFromJson(bytesOf(m_backup + QStringLiteral("/before.vltune")));
        const vl::tune::TuneValue *kept = before.fields.find(QStringLiteral("setting"));
        const vl::tune::TuneValue *expected = m_snapshot.fields.find(QStringLiteral("setting"));
        sameSetting = (!kept && !expected) || (kept && expected && *kept == *expected);
    } catch (const std::exception &) {
    }
    if (bytesOf(m_backup + QStringLiteral("/before.ini")) != kOldDefinition || !sameSetting)
        return fail(QStringLiteral("backup contents"));
    // With matching signatures the program must stop at the comparison of the two tunes; a write
    // before the user has chosen would overwrite the ECU.
    if (!waitFor([&] { return m_app.syncPending(); }) || m_bridge->writes != 0)
        return fail(QStringLiteral("comparison before writing migrated tune"));
    // The last stage requires the write count to be 0 still, so this choice must be one that sends
    // nothing to the ECU.
    m_app.resolveSync(0);
    if (!waitFor([&] { return isConnected(m_app); }))
        return fail(QStringLiteral("new definition reconnect"));
    m_app.setWorkOffline(true);
    if (!m_app.openProject(m_projectFile) || signature() != QLatin1String("RECOVERY-NEW"))
        return fail(QStringLiteral("replacement persistence"));
    // The backup opens as a project of its own, with the old definition and the value 17. It stays
    // open, and the next stages work on it.
    if (!m_app.openProject(m_backup + QStringLiteral("/before.vlproj")) || signature() != QLatin1String("RECOVERY-OLD")
        || setting() != 17.0)
        return fail(QStringLiteral("backup restore"));
    return true;
}

bool RecoveryRun::cacheAndDownload()
{
    m_app.setWorkOffline(false);
    if (!waitForItem("selectMatchingDefinition") || !click("selectMatchingDefinition") || !waitWhileBusy())
        return fail(QStringLiteral("cached replacement choice"));
    ProjectSetupController *recovery = m_app.definitionRecovery();
    const QString cached = recovery->definitionPath();
    // The file used in replacement() must be offered again from the cache. No download may have
    // happened, as the provider set there still gives no address.
    if (cached.isEmpty() || bytesOf(cached) != m_new || m_server->downloads != 0)
        return fail(QStringLiteral("manual INI cache discovery"));
    // The order matters: the cached file must first prove to be a copy, or remove() would delete
    // the fixture itself. With the copy gone, the definition has to be downloaded.
    if (QFileInfo(cached).absoluteFilePath() == QFileInfo(fixture("new.ini")).absoluteFilePath() || !QFile::remove(cached))
        return fail(QStringLiteral("clear isolated cache"));
    const QString url = QStringLiteral("http://127.0.0.1:%1/definition.ini").arg(m_server->port());
    // The address is captured by value because the provider is called after this line has
    // returned, from the button clicks below.
    recovery->setDownloadUrlProvider([url](const QString &) { return QStringList{url}; });
    if (!click("findReplacementIni") || !waitForItem("downloadReplacementIni") || !click("downloadReplacementIni")
        || !waitWhileBusy())
        return fail(QStringLiteral("replacement download"));
    // Exactly one GET is expected. A request of another kind may come first, as the server does
    // not count it.
    if (m_server->downloads != 1 || bytesOf(recovery->definitionPath()) != m_new)
        return fail(QStringLiteral("downloaded definition bytes"));
    if (!click("replaceDefinitionAndReconnect") || signature() != QLatin1String("RECOVERY-NEW"))
        return fail(QStringLiteral("downloaded replacement"));
    return true;
}

bool RecoveryRun::projectSettings()
{
    // Offline, so the definition can go back to the old one without the ECU raising the mismatch
    // again.
    m_app.setWorkOffline(true);
    m_app.showView(QStringLiteral("projectsettings"));
    m_driver.waitMs(200);
    if (!find("projectIniChange"))
        return fail(QStringLiteral("Project Settings INI picker"));
    picture("project-settings-ini.png");
    const QString project = m_app.projectManager().projectPath;
    // Counted before the attempt with the missing file. The later test for exactly one more backup
    // therefore also shows that the refused change left none.
    const qsizetype before = backups(project).size();
    if (m_app.changeProjectDefinition(fixture("missing.ini")).isEmpty() || signature() != QLatin1String("RECOVERY-NEW"))
        return fail(QStringLiteral("missing INI accepted"));
    const QString error = m_app.changeProjectDefinition(fixture("old.ini"));
    // This is the move in the other direction: the setting goes from offset 2 back to 0 and must
    // still read 17.
    if (!error.isEmpty() || signature() != QLatin1String("RECOVERY-OLD") || !m_app.workOffline() || setting() != 17.0
        || bytesOf(definitionPath()) != kOldDefinition)
        return fail(QStringLiteral("Project Settings INI change: ") + error);
    if (backups(project).size() != before + 1)
        return fail(QStringLiteral("Project Settings INI change backup"));
    if (!m_app.openProject(project) || signature() != QLatin1String("RECOVERY-OLD"))
        return fail(QStringLiteral("Project Settings INI change persistence"));
    m_app.setWorkOffline(true);
    // The project is closed while its temporary folder still exists, and the write count is read
    // after that, so it covers the whole run.
    m_app.closeProject();
    m_driver.settle();
    if (m_bridge->writes != 0)
        return fail(QStringLiteral("unexpected ECU write"));
    return true;
}

bool RecoveryRun::run()
{
    if (!setUp() || !mismatchChoices() || !replacement() || !backupAndReconnect() || !cacheAndDownload()
        || !projectSettings())
        return false;
    std::fprintf(stderr, "definition recovery: PASS mismatch choices, offline persistence, no retry/tune IO, manual "
                         "validation, failure preservation, backup restore, migration, cache/download, reconnect and "
                         "reopen\n");
    return true;
}

} // namespace

bool definitionRecoverySmoke(SmokeContext &context)
{
    // The run is a temporary object: both servers stop and the folder is removed before this
    // function returns.
    return RecoveryRun(context.app).run();
}
