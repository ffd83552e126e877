/*
 * Answers one HTTP request per connection. accept() gives each socket an empty buffer in
 * m_pending, readFrom() fills it as data arrives until the request is complete or refused,
 * answer() picks the route and asks RegistryState, and reply() writes the response and closes. An
 * entry in m_pending means that the request is still being collected; it is erased before any
 * reply, so later data on the connection is ignored. Exceptions from RegistryState end in answer()
 * as a 400.
 */
#include "RegistryServer.h"

#include "RegistryState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr qsizetype kMaxHeaderBytes = 16384;
constexpr qsizetype kMaxBodyBytes = 65536;

QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    default: return "Internal Server Error";
    }
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

RegistryServer::RegistryServer(RegistryState &state, QObject *parent) : QObject(parent), m_state(state)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RegistryServer::accept);
}

bool RegistryServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void RegistryServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Covers both the close after a reply and a client that leaves early. The entry has to go
        // with the socket, or the hash would keep a dangling pointer as its key.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void RegistryServer::readFrom(QTcpSocket *socket)
{
    const auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    QByteArray &buffer = *it;
    // Bounds what one connection can hold in memory: 16384 + 65536 + 1 = 81921 bytes, counting
    // what the buffer already has.
    buffer += socket->read(kMaxHeaderBytes + kMaxBodyBytes + 1 - buffer.size());
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > kMaxHeaderBytes) {
            m_pending.erase(it);
            reply(socket, 413, "text/plain", "request too large\n");
        }
        return;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // split('\n') leaves the '\r' at the end of each line, so trimmed() has to remove it before
    // the parts are counted.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
            bool ok = false;
            length = line.mid(colon + 1).trimmed().toLongLong(&ok);
            // A length that is negative or no number becomes 65537, one over the limit, so
            // "Content-Length: abc" runs into the same 413 as a body that is too large.
            if (!ok || length < 0)
                length = kMaxBodyBytes + 1;
        }
    }
    if (requestLine.size() != 3 || length > kMaxBodyBytes) {
        m_pending.erase(it);
        reply(socket, requestLine.size() != 3 ? 400 : 413, "text/plain", "refused\n");
        return;
    }
    if (buffer.size() < headerEnd + 4 + length)
        return; // the rest of the body is still on its way
    // Copied out first, because buffer refers to the hash entry that the next line erases.
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    m_pending.erase(it);
    answer(socket, requestLine.at(0), requestLine.at(1), body);
}

void RegistryServer::answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target,
                            const QByteArray &body)
{
    // The query is cut off before decoding, so an encoded "%3F" stays part of the path.
    const QString path = QUrl::fromPercentEncoding(target.left(target.indexOf('?') < 0 ? target.size()
                                                                                       : target.indexOf('?')));
    try {
        if (method == "GET" && path == QLatin1String("/health"))
            return reply(socket, 200, "application/json", json({{QStringLiteral("ok"), true}}));
        if (method == "GET" && path == QLatin1String("/catalog"))
            return reply(socket, 200, "application/json", json(m_state.signedCatalog()));
        if (method == "GET" && path.startsWith(QLatin1String("/files/"))) {
            // mid(1) drops the leading slash: "/files/a.vlplugin" becomes "files/a.vlplugin", the
            // form the catalog uses. An empty result stands for a missing package.
            const QByteArray package = m_state.packageFile(path.mid(1));
            return package.isEmpty() ? reply(socket, 404, "text/plain", "no such package\n")
                                     : reply(socket, 200, "application/octet-stream", package);
        }
        if (method == "POST" && path.startsWith(QLatin1String("/plugins/")) && path.endsWith(QLatin1String("/rating"))) {
            // 9 and 7 are the lengths of "/plugins/" and "/rating": "/plugins/abc/rating" has 19
            // characters, so mid(9, 3) gives "abc".
            const QString id = path.mid(9, path.size() - 9 - 7);
            // A body that is not a JSON object turns into an empty one; stars is then 0 and rate()
            // refuses it.
            const QJsonObject request = QJsonDocument::fromJson(body).object();
            const QJsonObject rating = m_state.rate(id, request.value(QLatin1String("installId")).toString(),
                                                    int(request.value(QLatin1String("stars")).toInteger()));
            return reply(socket, 200, "application/json",
                         json({{QStringLiteral("ok"), true},
                               {QStringLiteral("plugin"),
                                QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("rating"), rating}}}}));
        }
        reply(socket, 404, "text/plain", "not found\n");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        reply(socket, 400, "application/json",
              json({{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromUtf8(error.what())}}));
    }
}

void RegistryServer::reply(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    // The queued bytes still go out before the connection closes; the disconnected handler set in
    // accept() then deletes the socket.
    socket->disconnectFromHost();
}
