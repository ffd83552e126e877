#include "base/JsonRepeatedKeys.h"

#include <QSet>

#include <vector>

namespace vl {
namespace {

// Longest part of a key a message quotes.
constexpr qsizetype kQuotedKeyLength = 80;

struct OpenValue {
    bool object = false;
    bool keyNext = false; // an object's next string is a key
    QSet<QString> keys;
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

QString quoted(const QString &key)
{
    QString shown = key.left(kQuotedKeyLength);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20)
            c = u'?';
    }
    return u'"' + shown + (key.size() > kQuotedKeyLength ? QStringLiteral("…\"") : QStringLiteral("\""));
}

} // namespace

QString repeatedJsonKey(QByteArrayView text)
{
    std::vector<OpenValue> open;
    int skippedDepth = 0; // values opened past the depth kept
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text[at];
        switch (c) {
        case '{':
        case '[':
            if (skippedDepth > 0 || open.size() >= std::size_t(kMaxJsonKeyDepth)) {
                ++skippedDepth;
            } else {
                open.emplace_back();
                open.back().object = c == '{';
                open.back().keyNext = c == '{';
            }
            ++at;
            break;
        case '}':
        case ']':
            if (skippedDepth > 0)
                --skippedDepth;
            else if (!open.empty())
                open.pop_back();
            ++at;
            break;
        case ',':
            if (skippedDepth == 0 && !open.empty() && open.back().object)
                open.back().keyNext = true;
            ++at;
            break;
        case '"': {
            const qsizetype start = at;
            const bool isKey = skippedDepth == 0 && !open.empty() && open.back().keyNext;
            QString key;
            readString(text, at, isKey ? &key : nullptr);
            if (!isKey)
                break;
            open.back().keyNext = false;
            if (open.back().keys.contains(key))
                return QStringLiteral("the key %1 is given twice in one object, again at byte %2")
                    .arg(quoted(key))
                    .arg(start);
            open.back().keys.insert(key);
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
