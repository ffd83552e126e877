#pragma once

// The two loopback servers of the start-up scenario's identification and
// download stage: an ECU that answers the identification commands like a
// firmware without the framed protocol, and an HTTP/1.1 server that serves
// one definition file to every request. Both listen on 127.0.0.1 on a port
// the system chooses, live on the GUI thread and answer only while the
// event loop runs.

#include <QByteArray>
#include <QHash>
#include <QTcpServer>

class QTcpSocket;

// Answers each byte of every chunk in order: "F" with "000", "Q" and "S"
// with the signature (unframed, no terminator), anything else with nothing.
// It never closes a connection itself.
class EcuSignatureFixture
{
public:
    explicit EcuSignatureFixture(QByteArray signature);
    EcuSignatureFixture(const EcuSignatureFixture &) = delete;
    EcuSignatureFixture &operator=(const EcuSignatureFixture &) = delete;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    // The answer to one chunk of received bytes.
    QByteArray answer(const QByteArray &chunk) const;

private:
    void accept();

    QByteArray m_signature;
    QTcpServer m_server;
};

// Collects each connection's request until the empty line that ends its
// head, then writes "200 OK" with the body's Content-Length and
// "Connection: close", the body only for a GET, and closes the connection
// once the reply is sent. Method, path and other headers are not looked at.
class DefinitionHttpFixture
{
public:
    explicit DefinitionHttpFixture(QByteArray body);
    DefinitionHttpFixture(const DefinitionHttpFixture &) = delete;
    DefinitionHttpFixture &operator=(const DefinitionHttpFixture &) = delete;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    // The reply to a complete request head.
    QByteArray reply(const QByteArray &request) const;

private:
    void accept();
    void serve(QTcpSocket *socket);

    QByteArray m_body;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};
