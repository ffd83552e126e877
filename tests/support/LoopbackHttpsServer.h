#pragma once

// A small HTTPS/1.1 server on 127.0.0.1 for tests of the plug-in registry and
// of downloads: TLS with a certificate made by the build for 127.0.0.1, fixed
// answers per path (HEAD gets the headers only), and a log of every request
// with its headers and body. One request per connection.

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

class LoopbackHttpsServer : public QObject
{
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &[key, value] : headers) {
                if (key == name)
                    return value;
            }
            return {};
        }
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        bool hold = false; // never answer (a transfer that is still running)
        QList<QPair<QByteArray, QByteArray>> headers; // extra response headers
        // How the body's end is told: by Content-Length, by chunked transfer
        // coding, or only by closing the connection.
        enum class Framing { Length, Chunked, Close } framing = Framing::Length;
        // A transfer cut short: only this many bytes of the body are sent
        // before the connection closes (a length still names the whole body,
        // and a chunked body lacks its last chunk); all when negative.
        qsizetype cutAt = -1;
    };

    // certificate and key: PEM files.
    LoopbackHttpsServer(const QString &certificatePath, const QString &keyPath)
    {
        QFile certificate(certificatePath);
        QFile key(keyPath);
        certificate.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(certificate.readAll(), QSsl::Pem));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
        m_server.setSslConfiguration(tls);
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void answer(const QByteArray &path, const Answer &answer) { m_answers.insert(path, answer); }
    const QList<Request> &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                length = value.toLongLong();
        }
        if (buffer.size() - end - 4 < length)
            return;
        request.body = buffer.mid(end + 4, length);
        m_pending.remove(socket);
        m_requests.append(request);
        const Answer a = m_answers.value(request.path, Answer{404, "not found"});
        if (a.hold)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\nConnection: close\r\n";
        for (const auto &[name, value] : a.headers)
            out += name + ": " + value + "\r\n";
        if (a.framing == Answer::Framing::Length)
            out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        else if (a.framing == Answer::Framing::Chunked)
            out += "Transfer-Encoding: chunked\r\n";
        out += "\r\n";
        if (request.method != "HEAD") {
            const QByteArray sent = a.cutAt < 0 ? a.body : a.body.left(a.cutAt);
            if (a.framing == Answer::Framing::Chunked) {
                for (qsizetype at = 0; at < sent.size(); at += 4096) {
                    const QByteArray piece = sent.mid(at, 4096);
                    out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
                }
                if (a.cutAt < 0)
                    out += "0\r\n\r\n";
            } else {
                out += sent;
            }
        }
        socket->write(out);
        socket->flush();
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<Request> m_requests;
};
