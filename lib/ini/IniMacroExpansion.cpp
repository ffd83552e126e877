#include "ini/IniParser.h"

#include "ini/IniLimits.h"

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

// How often "$name" occurs; occurrences cannot overlap because a name
// holds no dollar sign.
qsizetype countReferences(const QString &text, const std::vector<qsizetype> &positions, const QString &name)
{
    qsizetype count = 0;
    const QChar *data = text.constData();
    const qsizetype length = name.size();
    const qsizetype last = text.size() - length - 1; // last position a reference fits at
    for (const qsizetype position : positions) {
        if (position <= last && data[position + 1] == name.front()
            && std::memcmp(data + position + 1, name.constData(), size_t(length) * sizeof(QChar)) == 0)
            ++count;
    }
    return count;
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
    QString needle;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (positions.empty() || macros.isEmpty())
            break;
        bool changed = false;
        for (const auto &[name, value] : macros) {
            const qsizetype count = countReferences(result, positions, name);
            if (count == 0)
                continue;
            const qint64 growth = qint64(count) * (value.size() - name.size() - 1);
            if (result.size() + growth > kMaxExpandedValueLength || growth > m_expansionLeft)
                return result;
            if (growth > 0)
                m_expansionLeft -= growth;
            needle.resize(0);
            needle += u'$';
            needle += name;
            result.replace(needle, value);
            positions = dollarPositions(result);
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
