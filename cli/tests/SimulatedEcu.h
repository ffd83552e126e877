#pragma once

// The simulated ECU of the agent command tests: velmora-sim-ecu serving a
// definition on 127.0.0.1, a link of the test's own to it (another tool's,
// or the window's), and a project pointed at it.

#include "AgentRunner.h"

#include "comms/EcuCommandService.h"
#include "comms/TcpBridgeConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/IniParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

// velmora-sim-ecu serving the definition, with zeros in RAM and flash; port
// 0 when the program is not built.
class SimEcu
{
public:
    explicit SimEcu(const QString &definition = agentFixture("agent-ecu.ini"), const QStringList &extra = {})
    {
        const QString program = QFileInfo(QStringLiteral(VL_CLI_PATH)).dir().filePath("velmora-sim-ecu");
        if (!QFile::exists(program))
            return;
        m_process.start(program, QStringList{definition} + extra);
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
        m_process.setReadChannel(QProcess::StandardError);
    }
    ~SimEcu()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    SimEcu(const SimEcu &) = delete;
    SimEcu &operator=(const SimEcu &) = delete;
    int port() const { return m_port; }
    // Switches the ECU off and on: its working memory holds its flash again.
    bool powerCycle()
    {
        if (::kill(pid_t(m_process.processId()), SIGUSR1) != 0)
            return false;
        return told("switched off and on");
    }
    // The client's link drops at the n-th next command ("burn", "write",
    // "read", "crc"), which is lost on the way.
    bool dropAt(const QString &command, int n = 1)
    {
        m_process.write(QStringLiteral("drop %1 %2\n").arg(command).arg(n).toLatin1());
        return told("the link drops at");
    }
    // Whether a drop asked for has happened; waits for none.
    bool dropped()
    {
        m_told += m_process.readAllStandardError();
        const qsizetype at = m_told.indexOf("dropped the link");
        if (at < 0)
            return false;
        m_told.remove(0, at + 16);
        return true;
    }

private:
    // Waits for the simulator to tell the text on standard error; what it
    // told before the text is read away, what after it is kept.
    bool told(const QByteArray &text)
    {
        qsizetype at = -1;
        while ((at = m_told.indexOf(text)) < 0) {
            if (!m_process.waitForReadyRead(10000) && m_process.bytesAvailable() == 0)
                return false;
            m_told += m_process.readAllStandardError();
        }
        m_told.remove(0, at + text.size());
        return true;
    }

    QProcess m_process;
    int m_port = 0;
    QByteArray m_told;
};

// A link of its own to the simulated ECU, outside the command-line tool:
// its pages read or written and burned as another tool would, or single
// writes into its working memory as the window makes them.
class EcuPages
{
public:
    EcuPages(int port, const QString &definition)
        : m_definition(vl::ini::IniParser().parse(definition)), m_connection(QStringLiteral("127.0.0.1"), port),
          m_commands(&m_connection), m_tune(&m_commands)
    {
        m_open = m_connection.open();
        if (m_open)
            m_tune.forceCrcProtocol(&m_connection);
    }
    ~EcuPages() { m_connection.close(); }
    EcuPages(const EcuPages &) = delete;
    EcuPages &operator=(const EcuPages &) = delete;
    bool write(const vl::comms::PageImages &pages)
    {
        return m_open && m_tune.writePages(&m_connection, m_definition, pages, true).ok();
    }
    vl::comms::PageImages read() { return m_open ? m_tune.readPages(&m_connection, m_definition) : vl::comms::PageImages(); }
    // Into the working memory of the page (0 for the first) only.
    bool writeRam(int pageIndex, int offset, const QByteArray &bytes)
    {
        return m_open && m_tune.writeChunk(&m_connection, m_definition, pageIndex, offset, bytes);
    }
    bool burn(int pageIndex) { return m_open && m_tune.burnPage(&m_connection, m_definition, pageIndex); }

private:
    vl::ini::IniFile m_definition;
    vl::comms::TcpBridgeConnection m_connection;
    vl::comms::EcuCommandService m_commands;
    vl::comms::TuneCommsService m_tune;
    bool m_open = false;
};

// Changes members of the "connection" object of a project file.
inline bool setConnection(const QString &project, const QJsonObject &members)
{
    QFile file(project);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject connection = document.value("connection").toObject();
    for (auto it = members.begin(); it != members.end(); ++it)
        connection[it.key()] = it.value();
    document["connection"] = connection;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QJsonDocument(document).toJson());
    return true;
}

// Points the project's connection at the TCP bridge on the port.
inline bool useBridge(const QString &project, int port)
{
    return setConnection(project, {{"protocol", "TcpBridge"}, {"host", "127.0.0.1"}, {"tcpPort", port}});
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
