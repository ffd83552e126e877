#pragma once

// A private sound server with one null output, for tests that play sound on
// a machine without an audio device: started under its own runtime folder
// (which this process then uses to find it) and stopped by its process id.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class NullAudioSink
{
public:
    // False when the server program is missing or does not come up.
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || !m_runtime.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("HOME"), m_runtime.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-L"),
                                 QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                                 QStringLiteral("module-native-protocol-unix")});
        if (!m_server.waitForStarted(5000))
            return false;
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        const QString socket = QDir(m_runtime.path()).filePath(QStringLiteral("pulse/native"));
        return QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000);
    }

    ~NullAudioSink()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
};
