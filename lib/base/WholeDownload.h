#pragma once

// The one rule for telling that a download arrived whole. A reply may end
// without an error and still be cut short: an HTTP/1.1 body without a length
// ends when the connection closes, and a dropped connection looks the same.
// So a body counts as whole only where the protocol tells its end: a
// Content-Length that all arrived, the last chunk of a chunked body, or the
// end of an HTTP/2 stream. Every download asks for the bytes as the server
// holds them (no content coding), so that their count can be held against
// the length. Used by every download of the program: definitions, firmware
// and its list, plug-in catalogs and packages, and the update feed.

#include <QString>

class QNetworkReply;
class QNetworkRequest;

namespace vl {

// Asks for the body without content coding.
void requestWholeBody(QNetworkRequest &request);

// Why the finished reply's body of received bytes is not the whole body, as
// the end of a sentence without its full stop ("20000 of 477278 bytes
// arrived", "the server did not send its length", "the server did not send
// its last chunk"); empty when it is whole, and when the transfer failed in
// another way than being cut off (the reply's error tells that).
QString incompleteBody(const QNetworkReply &reply, qint64 received);

} // namespace vl
