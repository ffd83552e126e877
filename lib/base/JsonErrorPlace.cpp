#include "base/JsonErrorPlace.h"

#include "base/JsonRepeatedKeys.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace vl {
namespace {

// Longest part of a key the place quotes.
constexpr qsizetype kShownKeyLength = 80;
// Most members the place names.
constexpr qsizetype kShownMembers = 8;

struct OpenMember {
    bool object = false;
    bool keyNext = false;
    bool hasKey = false; // a key of this object, or an element of this array, was begun
    QString key;         // the member of an object being read
    qsizetype element = 0;
};

// The key whose opening quote is at `at`, kept short and free of control
// characters; `at` ends past its closing quote.
QString shortKey(QByteArrayView text, qsizetype &at)
{
    const qsizetype begin = ++at;
    while (at < text.size() && text[at] != '"') {
        if (text[at] == '\\' && at + 1 < text.size())
            ++at;
        ++at;
    }
    const qsizetype end = at;
    if (at < text.size())
        ++at;
    QString key = QString::fromUtf8(text.sliced(begin, std::min(end - begin, kShownKeyLength * 4)));
    const bool cut = key.size() > kShownKeyLength;
    key.truncate(kShownKeyLength);
    for (QChar &c : key) {
        if (c.unicode() < 0x20)
            c = u'?';
    }
    return cut ? key + QStringLiteral("…") : key;
}

void skipString(QByteArrayView text, qsizetype &at)
{
    ++at;
    while (at < text.size() && text[at] != '"') {
        if (text[at] == '\\' && at + 1 < text.size())
            ++at;
        ++at;
    }
    if (at < text.size())
        ++at;
}

bool inToken(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+'
           || c == '-';
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Qt's reader names the place past a number or word it refused (past the
// comma after it, too): the place told is where that value begins. Any
// other offset stands.
qsizetype startOfRefused(QByteArrayView text, qsizetype offset)
{
    qsizetype at = offset;
    while (at > 0 && blank(text[at - 1]))
        --at;
    if (at > 0 && text[at - 1] == ',')
        --at;
    while (at > 0 && blank(text[at - 1]))
        --at;
    if (at == 0 || !inToken(text[at - 1]))
        return offset;
    while (at > 0 && inToken(text[at - 1]))
        --at;
    return at;
}

} // namespace

QString jsonPlaceAt(QByteArrayView text, qsizetype reported)
{
    if (reported < 0 || reported > text.size())
        return {};
    const qsizetype offset = startOfRefused(text, reported);
    std::vector<OpenMember> open;
    int skippedDepth = 0;
    qsizetype line = 1;
    qsizetype lineStart = 0;
    qsizetype at = 0;
    while (at < offset) {
        const char c = text[at];
        switch (c) {
        case '\n':
            ++line;
            lineStart = ++at;
            break;
        case '{':
        case '[':
            if (!open.empty() && !open.back().object)
                open.back().hasKey = true;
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
            if (skippedDepth == 0 && !open.empty()) {
                OpenMember &member = open.back();
                if (member.object) {
                    member.keyNext = true;
                    member.hasKey = false;
                } else {
                    ++member.element;
                }
            }
            ++at;
            break;
        case '"':
            if (skippedDepth == 0 && !open.empty() && open.back().keyNext) {
                open.back().key = shortKey(text, at);
                open.back().keyNext = false;
                open.back().hasKey = true;
            } else {
                if (!open.empty() && !open.back().object)
                    open.back().hasKey = true;
                skipString(text, at);
            }
            break;
        default:
            if (skippedDepth == 0 && !open.empty() && !open.back().object && c != ' ' && c != '\t' && c != '\r')
                open.back().hasKey = true;
            ++at;
            break;
        }
    }
    QStringList path;
    for (const OpenMember &member : open) {
        if (!member.hasKey)
            break;
        path.append(member.object ? member.key : QStringLiteral("element %1").arg(member.element + 1));
    }
    // A place deep down is named by its innermost members.
    if (path.size() > kShownMembers) {
        path = path.mid(path.size() - kShownMembers);
        path.prepend(QStringLiteral("…"));
    }
    QString place = QStringLiteral("line %1, column %2").arg(line).arg(offset - lineStart + 1);
    if (!path.isEmpty())
        place += QStringLiteral(", in ") + path.join(QStringLiteral(" › "));
    return place;
}

} // namespace vl
