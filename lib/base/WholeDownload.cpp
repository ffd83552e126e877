/*
 * Judges from a finished reply's error, headers and protocol whether its body came whole, which
 * relies on the request having asked for uncoded bytes.
 */
#include "base/WholeDownload.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace vl {

void requestWholeBody(QNetworkRequest &request)
{
    // Setting this header by hand also stops Qt from unpacking the body itself, which would make
    // received differ from Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
}

QString incompleteBody(const QNetworkReply &reply, qint64 received)
{
    const bool cutOff = reply.error() == QNetworkReply::RemoteHostClosedError;
    if (reply.error() != QNetworkReply::NoError && !cutOff)
        return {};
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    // A valid length decides alone, even after a cut-off: 0 of 0 bytes is whole.
    if (length.isValid()) {
        if (length.toLongLong() == received)
            return {};
        return QStringLiteral("%1 of %2 bytes arrived").arg(received).arg(length.toLongLong());
    }
    if (reply.rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return cutOff ? QStringLiteral("the server did not send its last chunk") : QString();
    if (reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool())
        return cutOff ? QStringLiteral("the connection closed before the end of the stream") : QString();
    return QStringLiteral("the server did not send its length");
}

} // namespace vl
