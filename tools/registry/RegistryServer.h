#pragma once

// The registry over plain HTTP/1.1 on 127.0.0.1 only, one request per
// connection: GET /health, GET /catalog (the signed catalog), GET
// /files/<package> (a published package) and POST /plugins/<id>/rating
// ({"installId", "stars"}; the answer carries the plug-in's new rating
// summary). Requests are read up to fixed limits; anything else is 404 or
// 400.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;
class RegistryState;

class RegistryServer : public QObject
{
    Q_OBJECT

public:
    explicit RegistryServer(RegistryState &state, QObject *parent = nullptr);

    // Listens on 127.0.0.1 at the port (0: one the system finds free);
    // false when the port is taken.
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target, const QByteArray &body);
    void reply(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body);

    RegistryState &m_state;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
