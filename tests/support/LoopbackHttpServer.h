#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of downloads: each path
// answers with a fixed status, headers and body (HEAD gets the headers
// only), and every request is logged as "METHOD /path". One request per
// connection. A request body announced by Content-Length is read whole
// and kept; a silent answer accepts the request and never replies. Every
// connection is counted, whether or not a request follows.

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class LoopbackHttpServer : public QObject
{
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool contentLength = true;    // send Content-Length with the body's size
        int headStatus = 0;           // another status for HEAD (0: the same)
        bool headContentLength = true;
        qint64 headLength = -1;       // Content-Length announced to HEAD (-1: body size)
        bool silent = false;          // read the request, answer nothing
    };

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    void answer(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    const QStringList &log() const { return m_log; }
    const QList<QByteArray> &bodies() const { return m_bodies; }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qint64 bodyLength = contentLength(request.left(end));
        if (request.size() < end + 4 + bodyLength)
            return;
        const QByteArray body = request.mid(end + 4, bodyLength);
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        if (line.size() < 2)
            return socket->disconnectFromHost();
        const QByteArray method = line.at(0);
        const QString path = QString::fromLatin1(line.at(1));
        m_log.append(QString::fromLatin1(method) + u' ' + path);
        m_bodies.append(body);
        const Answer a = m_answers.value(path, Answer{404, "not found", {}, true, 0, true, -1, false});
        if (a.silent)
            return;
        const bool head = method == "HEAD";
        const int status = head && a.headStatus ? a.headStatus : a.status;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nConnection: close\r\n";
        for (const auto &[name, value] : a.headers)
            out += name + ": " + value + "\r\n";
        if (head ? a.headContentLength : a.contentLength)
            out += "Content-Length: " + QByteArray::number(head && a.headLength >= 0 ? a.headLength : a.body.size())
                   + "\r\n";
        out += "\r\n";
        if (!head)
            out += a.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    static qint64 contentLength(const QByteArray &head)
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QStringList m_log;
    QList<QByteArray> m_bodies;
    int m_connections = 0;
};
