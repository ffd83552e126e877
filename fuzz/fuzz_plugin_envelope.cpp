// Plug-in wire frames: the decoder takes any byte stream in chunks of up to
// one frame, and every object it yields goes through the same envelope and
// reply readers the worker uses.

#include "FuzzInput.h"

#include "plugins/Frame.h"
#include "plugins/ReadReply.h"
#include "plugins/WireChecks.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    const int chunk = 1 + input.byte() * 256;
    const QByteArray stream = fuzz::bytesOf(data, size);
    vl::plugins::FrameDecoder decoder;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        QList<QJsonObject> objects;
        QString error;
        if (!decoder.feed(stream.mid(at, chunk), &objects, &error))
            break;
        for (const QJsonObject &object : objects) {
            vl::plugins::hasExactKeys(object, {QStringLiteral("wire"), QStringLiteral("session"), QStringLiteral("seq"),
                                               QStringLiteral("request"), QStringLiteral("generation"),
                                               QStringLiteral("type"), QStringLiteral("body")});
            vl::plugins::toUInt32(object.value(QLatin1String("seq")));
            vl::plugins::handleFromJson(object.value(QLatin1String("body")).toObject());
        }
    }
    return 0;
}
