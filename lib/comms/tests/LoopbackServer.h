#pragma once

// A TCP server on 127.0.0.1 that runs on its own thread and answers each
// block of received bytes with what its handler returns: a stand-in for a
// network bridge in front of an ECU.

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

class LoopbackServer
{
public:
    // Runs on the server thread with the bytes received; returns the answer.
    using Handler = std::function<QByteArray(const QByteArray &)>;

    // port 0 picks a free port; port() is 0 when the given one is taken.
    explicit LoopbackServer(Handler handler, QByteArray greeting = {}, quint16 port = 0)
        : m_handler(std::move(handler)), m_greeting(std::move(greeting)), m_port(port)
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_context, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }

    ~LoopbackServer()
    {
        QMetaObject::invokeMethod(m_context, [this] { delete m_server; m_server = nullptr; },
                                  Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }

    // Closes the client's connection from the server side, once the server
    // has accepted it (waiting up to two seconds for that).
    bool dropClient()
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            bool dropped = false;
            QMetaObject::invokeMethod(m_context, [this, &dropped] {
                if (m_client) {
                    m_client->disconnectFromHost();
                    m_client->deleteLater();
                    dropped = true;
                }
            }, Qt::BlockingQueuedConnection);
            if (dropped)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

private:
    void listen()
    {
        m_server = new QTcpServer;
        m_port = m_server->listen(QHostAddress::LocalHost, m_port) ? m_server->serverPort() : 0;
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                m_client = socket;
                if (!m_greeting.isEmpty())
                    socket->write(m_greeting);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray answer = m_handler(socket->readAll());
                    if (!answer.isEmpty())
                        socket->write(answer);
                });
            }
        });
    }

    Handler m_handler;
    QByteArray m_greeting;
    QThread m_thread;
    QObject *m_context = nullptr;
    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_client;
    quint16 m_port = 0;
};
