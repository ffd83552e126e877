#include "base/JsonRepeatedKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vl {
namespace {

// Longest part of a key a message quotes.
constexpr qsizetype kQuotedKeyLength = 80;

// Keys an object holds before they are looked up in a set: most objects
// name a few, and a look along a few is cheaper than a set of them.
constexpr std::size_t kFewKeys = 8;

struct OpenValue {
    bool object = false;
    bool keyNext = false; // an object's next string is a key
    // Each key as UTF-8: the text's own bytes where it holds no escape,
    // else decoded (keyAt). The first few in a list, all in the set past
    // them.
    std::vector<QByteArray> few;
    QSet<QByteArray> many;

    void open(bool isObject)
    {
        object = isObject;
        keyNext = isObject;
        few.clear();
        many.clear();
    }

    // False when the object holds the key already.
    bool add(QByteArray key)
    {
        if (!many.isEmpty()) {
            const qsizetype before = many.size();
            many.insert(std::move(key));
            return many.size() > before;
        }
        if (std::find(few.begin(), few.end(), key) != few.end())
            return false;
        few.push_back(std::move(key));
        if (few.size() > kFewKeys) {
            for (QByteArray &held : few)
                many.insert(std::move(held));
            few.clear();
        }
        return true;
    }
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The string that begins after the quote at `at`, decoded where `decoded`
// is given; `at` ends past its closing quote (or at the end of the text).
void readString(QByteArrayView text, qsizetype &at, QString *decoded)
{
    ++at; // the opening quote
    qsizetype run = at;
    const auto flush = [&](qsizetype end) {
        if (decoded && end > run)
            decoded->append(QString::fromUtf8(text.sliced(run, end - run)));
    };
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            flush(at);
            ++at;
            return;
        }
        if (c != '\\') {
            ++at;
            continue;
        }
        flush(at);
        if (at + 1 >= text.size()) {
            at = text.size();
            return;
        }
        const char escaped = text[at + 1];
        at += 2;
        if (escaped == 'u') {
            char16_t unit = 0;
            int digits = 0;
            for (; digits < 4 && at < text.size(); ++digits, ++at) {
                const int value = hexDigit(text[at]);
                if (value < 0)
                    break;
                unit = char16_t(unit * 16 + value);
            }
            if (decoded && digits == 4)
                decoded->append(QChar(unit));
        } else if (decoded) {
            switch (escaped) {
            case 'b': decoded->append(u'\b'); break;
            case 'f': decoded->append(u'\f'); break;
            case 'n': decoded->append(u'\n'); break;
            case 'r': decoded->append(u'\r'); break;
            case 't': decoded->append(u'\t'); break;
            default: decoded->append(QLatin1Char(escaped)); break;
            }
        }
        run = at;
    }
    flush(at);
}

// The key whose opening quote is at `at`, as UTF-8, with `at` past it: a key
// without escapes is the text's own bytes (not copied: the text outlives
// the scan), any other decoded.
QByteArray keyAt(QByteArrayView text, qsizetype &at)
{
    const qsizetype begin = at + 1;
    qsizetype end = begin;
    while (end < text.size() && text[end] != '"' && text[end] != '\\')
        ++end;
    if (end < text.size() && text[end] == '"') {
        at = end + 1;
        return QByteArray::fromRawData(text.data() + begin, end - begin);
    }
    QString decoded;
    readString(text, at, &decoded);
    if (decoded.isValidUtf16())
        return decoded.toUtf8();
    // A lone surrogate has no UTF-8: its key is compared by its UTF-16,
    // marked by a byte no UTF-8 holds.
    return QByteArray(1, '\xff')
           + QByteArray(reinterpret_cast<const char *>(decoded.utf16()), decoded.size() * qsizetype(sizeof(char16_t)));
}

QString keyText(const QByteArray &key)
{
    if (!key.startsWith('\xff'))
        return QString::fromUtf8(key);
    QString text((key.size() - 1) / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(text.data(), key.constData() + 1, std::size_t(text.size()) * sizeof(char16_t));
    return text;
}

QString quoted(const QString &key)
{
    QString shown = key.left(kQuotedKeyLength);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20)
            c = u'?';
    }
    return u'"' + shown + (key.size() > kQuotedKeyLength ? QStringLiteral("…\"") : QStringLiteral("\""));
}

// The members the text's objects name: one colon outside strings each.
qsizetype membersNamed(QByteArrayView text)
{
    const char *at = text.data();
    const char *const end = at + text.size();
    qsizetype members = 0;
    while (at < end) {
        const auto *quote = static_cast<const char *>(std::memchr(at, '"', std::size_t(end - at)));
        const char *const stretch = quote ? quote : end;
        members += std::count(at, stretch, ':');
        if (!quote)
            break;
        // Past the closing quote: one not escaped, after an even run of
        // backslashes.
        at = quote + 1;
        for (;;) {
            const auto *close = static_cast<const char *>(std::memchr(at, '"', std::size_t(end - at)));
            if (!close)
                return members;
            const char *back = close;
            while (back > at && back[-1] == '\\')
                --back;
            at = close + 1;
            if ((close - back) % 2 == 0)
                break;
        }
    }
    return members;
}

qsizetype membersHeld(const QJsonArray &array);

// The members the parsed objects hold, at every depth.
qsizetype membersHeld(const QJsonObject &object)
{
    qsizetype members = object.size();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue::Type type = (*it).type();
        if (type == QJsonValue::Object)
            members += membersHeld((*it).toObject());
        else if (type == QJsonValue::Array)
            members += membersHeld((*it).toArray());
    }
    return members;
}

qsizetype membersHeld(const QJsonArray &array)
{
    qsizetype members = 0;
    for (const QJsonValueConstRef item : array) {
        const QJsonValue::Type type = item.type();
        if (type == QJsonValue::Object)
            members += membersHeld(item.toObject());
        else if (type == QJsonValue::Array)
            members += membersHeld(item.toArray());
    }
    return members;
}

} // namespace

QString repeatedJsonKey(QByteArrayView text, const QJsonDocument &parsed)
{
    const qsizetype held = parsed.isObject() ? membersHeld(parsed.object())
                           : parsed.isArray() ? membersHeld(parsed.array())
                                              : 0;
    return held == membersNamed(text) ? QString() : repeatedJsonKey(text);
}

QString repeatedJsonKey(QByteArrayView text)
{
    // The values still open, outermost first: the first `depth` entries,
    // each kept for the next value opened as deep, so that their lists
    // are made once.
    std::vector<OpenValue> open;
    std::size_t depth = 0;
    int skippedDepth = 0; // values opened past the depth kept
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text[at];
        switch (c) {
        case '{':
        case '[':
            if (skippedDepth > 0 || depth >= std::size_t(kMaxJsonKeyDepth)) {
                ++skippedDepth;
            } else {
                if (depth == open.size())
                    open.emplace_back();
                open[depth++].open(c == '{');
            }
            ++at;
            break;
        case '}':
        case ']':
            if (skippedDepth > 0)
                --skippedDepth;
            else if (depth > 0)
                --depth;
            ++at;
            break;
        case ',':
            if (skippedDepth == 0 && depth > 0 && open[depth - 1].object)
                open[depth - 1].keyNext = true;
            ++at;
            break;
        case '"': {
            const qsizetype start = at;
            const bool isKey = skippedDepth == 0 && depth > 0 && open[depth - 1].keyNext;
            if (!isKey) {
                readString(text, at, nullptr);
                break;
            }
            OpenValue &value = open[depth - 1];
            QByteArray key = keyAt(text, at);
            value.keyNext = false;
            if (!value.add(key))
                return QStringLiteral("the key %1 is given twice in one object, again at byte %2")
                    .arg(quoted(keyText(key)))
                    .arg(start);
            break;
        }
        default:
            ++at;
            break;
        }
    }
    return {};
}

} // namespace vl
