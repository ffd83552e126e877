/*
 * Both servers work alike: accept() hooks up each new socket, arriving bytes go through a const
 * function that only computes the response, and the socket handler writes it. The ECU side keeps
 * nothing between chunks, while the HTTP side gathers a request per socket until its head is
 * complete. Sockets delete themselves once disconnected.
 */
#include "selftest/shell/StartupFixtures.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <utility>

namespace {

// A request head larger than this is not a client of ours; the connection
// is dropped instead of buffering without end.
constexpr qsizetype kMaxRequestHead = 64 * 1024;

} // namespace

EcuSignatureFixture::EcuSignatureFixture(QByteArray signature) : m_signature(std::move(signature))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
}

bool EcuSignatureFixture::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

// With the signature "abc", the chunk "FxQ" yields "000abc".
QByteArray EcuSignatureFixture::answer(const QByteArray &chunk) const
{
    QByteArray out;
    for (const char byte : chunk) {
        if (byte == 'F')
            out += "000";
        else if (byte == 'Q' || byte == 'S')
            out += m_signature;
    }
    return out;
}

void EcuSignatureFixture::accept()
{
    // Takes every pending connection, so none is left over when several came in before the handler
    // ran.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray reply = answer(socket->readAll());
            if (!reply.isEmpty())
                socket->write(reply);
        });
    }
}

DefinitionHttpFixture::DefinitionHttpFixture(QByteArray body) : m_body(std::move(body))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
}

bool DefinitionHttpFixture::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray DefinitionHttpFixture::reply(const QByteArray &request) const
{
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                     + "\r\nConnection: close\r\n\r\n";
    if (request.startsWith("GET "))
        out += m_body;
    return out;
}

void DefinitionHttpFixture::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_requests.insert(socket, {});
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a key and is not dereferenced. Removing the entry keeps a
        // later socket at the same address from inheriting old bytes.
        QObject::connect(socket, &QObject::destroyed, &m_server, [this, socket] { m_requests.remove(socket); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
    }
}

void DefinitionHttpFixture::serve(QTcpSocket *socket)
{
    auto request = m_requests.find(socket);
    // The entry is gone once a reply was written, so later bytes on that connection are read and
    // dropped.
    if (request == m_requests.end() || socket->state() != QAbstractSocket::ConnectedState) {
        socket->readAll();
        return;
    }
    request.value() += socket->readAll();
    if (!request.value().contains("\r\n\r\n")) {
        if (request.value().size() > kMaxRequestHead)
            socket->abort();
        return;
    }
    // The bytes are moved out first because erase() invalidates the iterator.
    const QByteArray head = std::exchange(request.value(), {});
    m_requests.erase(request);
    socket->write(reply(head));
    // Closes only after the pending reply bytes have been written.
    socket->disconnectFromHost();
}
