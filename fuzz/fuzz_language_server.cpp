// Output of the Lua language server, fed in chunks as the process delivers
// it: the framing, then each body as a JSON message and the fields the
// editor reads of it.

#include "FuzzInput.h"

#include "base/ContentLengthFrames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    vl::ContentLengthFrames frames;
    while (!input.atEnd()) {
        frames.append(input.take(input.word() % 4097));
        QByteArray body;
        vl::ContentLengthFrames::Next next;
        while ((next = frames.next(&body)) == vl::ContentLengthFrames::Next::Body) {
            const QJsonObject message = QJsonDocument::fromJson(body).object();
            const QJsonObject params = message.value(QStringLiteral("params")).toObject();
            for (const QJsonValue &entry : params.value(QStringLiteral("diagnostics")).toArray()) {
                const QJsonObject range = entry.toObject().value(QStringLiteral("range")).toObject();
                (void)range.value(QStringLiteral("start")).toObject().value(QStringLiteral("line")).toInt();
            }
            (void)message.value(QStringLiteral("result")).toObject().value(QStringLiteral("items")).toArray().size();
        }
        if (next == vl::ContentLengthFrames::Next::Invalid)
            break;
    }
    return 0;
}
