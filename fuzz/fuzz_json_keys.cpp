// The scan for a key named twice, over any text: it ends without fault, and
// on every text Qt's reader takes it finds a repeat exactly when Qt's
// document holds fewer object members than the text names (one ':' outside
// strings for each member); given the document, it answers as without it.

#include "FuzzInput.h"

#include "base/JsonRepeatedKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {

qint64 membersOf(const QJsonValue &value)
{
    qint64 count = 0;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        count += object.size();
        for (auto it = object.begin(); it != object.end(); ++it)
            count += membersOf(it.value());
    } else if (value.isArray()) {
        for (const QJsonValue item : value.toArray())
            count += membersOf(item);
    }
    return count;
}

qint64 colonsOutsideStrings(const QByteArray &text)
{
    qint64 count = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':') {
            ++count;
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text = fuzz::bytesOf(data, size);
    const QString repeated = vl::repeatedJsonKey(text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const qint64 members = document.isObject() ? membersOf(document.object()) : membersOf(document.array());
    if (repeated.isEmpty() != (members == colonsOutsideStrings(text)))
        std::abort();
    if (vl::repeatedJsonKey(text, document) != repeated)
        std::abort();
    return 0;
}
