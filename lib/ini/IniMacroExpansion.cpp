#include "ini/IniParser.h"

#include "ini/IniLimits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vl::ini {
namespace {

std::vector<qsizetype> dollarPositions(const QString &text)
{
    std::vector<qsizetype> positions;
    for (qsizetype i = text.indexOf(u'$'); i >= 0; i = text.indexOf(u'$', i + 1))
        positions.push_back(i);
    return positions;
}

// The distinct characters that follow a dollar sign: a macro whose name
// starts with none of them cannot be referenced.
std::vector<char16_t> followingCharacters(const QString &text, const std::vector<qsizetype> &positions)
{
    std::vector<char16_t> characters;
    for (const qsizetype position : positions) {
        if (position + 1 >= text.size())
            continue;
        const char16_t c = text.at(position + 1).unicode();
        if (std::find(characters.begin(), characters.end(), c) == characters.end())
            characters.push_back(c);
    }
    return characters;
}

bool mayBeReferenced(const QString &name, const std::vector<char16_t> &following)
{
    return name.isEmpty() || std::find(following.begin(), following.end(), name.front().unicode()) != following.end();
}

bool referenceAt(const QString &text, qsizetype position, const QString &name)
{
    if (name.isEmpty())
        return true; // the needle is the dollar sign alone
    const QChar *data = text.constData();
    return position + name.size() < text.size() && data[position + 1] == name.front()
           && std::memcmp(data + position + 1, name.constData(), size_t(name.size()) * sizeof(QChar)) == 0;
}

// How often "$name" occurs; occurrences cannot overlap because a name
// holds no dollar sign.
qsizetype countReferences(const QString &text, const std::vector<qsizetype> &positions, const QString &name)
{
    qsizetype count = 0;
    for (const qsizetype position : positions) {
        if (referenceAt(text, position, name))
            ++count;
    }
    return count;
}

// Every "$name" replaced by the value, left to right; the inserted text is
// not searched again. The dollar signs of the result are found on the way:
// those of the text that stay, moved, and those that the values bring.
QString replaceReferences(const QString &text, std::vector<qsizetype> &positions, const QString &name,
                          const QString &value, qsizetype newSize)
{
    const std::vector<qsizetype> valueDollars = dollarPositions(value);
    std::vector<qsizetype> moved;
    moved.reserve(positions.size() + valueDollars.size());
    QString result;
    result.reserve(newSize);
    const QStringView view(text);
    qsizetype copied = 0;
    for (const qsizetype position : positions) {
        if (!referenceAt(text, position, name)) {
            moved.push_back(result.size() + (position - copied));
            continue;
        }
        result += view.mid(copied, position - copied);
        for (const qsizetype dollar : valueDollars)
            moved.push_back(result.size() + dollar);
        result += value;
        copied = position + 1 + name.size();
    }
    result += view.mid(copied);
    positions = std::move(moved);
    return result;
}

} // namespace

// Replaces "$name" references by the texts of the #define table: in each
// pass every macro, in table order, replaces all its references; at most 20
// passes, ending early after a pass that changed nothing. A reference to an
// unknown name stays. The text one value may grow to, and the growth over a
// whole parse, are bounded: expansion stops before a replacement that would
// pass either bound.
QString IniParser::expandMacros(const QString &text)
{
    static constexpr int kMaxPasses = 20;
    if (!text.contains(u'$') || macros.isEmpty())
        return text;
    QString result = text;
    std::vector<qsizetype> positions = dollarPositions(result);
    std::vector<char16_t> following = followingCharacters(result, positions);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (positions.empty() || macros.isEmpty())
            break;
        bool changed = false;
        for (const auto &[name, value] : macros) {
            if (!mayBeReferenced(name, following))
                continue;
            const qsizetype count = countReferences(result, positions, name);
            if (count == 0)
                continue;
            const qint64 growth = qint64(count) * (value.size() - name.size() - 1);
            if (result.size() + growth > kMaxExpandedValueLength || growth > m_expansionLeft)
                return result;
            if (growth > 0)
                m_expansionLeft -= growth;
            result = replaceReferences(result, positions, name, value, result.size() + growth);
            following = followingCharacters(result, positions);
            changed = true;
            if (positions.empty())
                break;
        }
        if (!changed)
            break;
    }
    return result;
}

} // namespace vl::ini
