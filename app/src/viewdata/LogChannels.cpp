#include "viewdata/LogChannels.h"

#include "ini/IniFile.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace vl::viewdata {

int logChannelBytes(const vl::ini::IniField &channel)
{
    if (channel.Expression || channel.IsPcVariable || channel.Type != vl::ini::IniFieldKind::Scalar
        || !channel.Shape.empty())
        return 0;
    if (channel.DataType.endsWith(QLatin1String("08")))
        return 1;
    if (channel.DataType.endsWith(QLatin1String("16")))
        return 2;
    if (channel.DataType.endsWith(QLatin1String("32")))
        return 4;
    return 0;
}

namespace {

// Resolves names to the raw channels they need. A name's answer does not
// depend on where the resolution started, so each one is worked out once:
// a cycle fails every name on it and above it, wherever entered. Only the
// depth limit depends on the starting point, so each answer keeps the
// length of the longest chain below it, and a remembered answer still
// fails when that chain would pass the limit from where it is met.
class LogResolver
{
public:
    explicit LogResolver(const vl::ini::IniFile &definition) : m_definition(definition) {}

    enum class Outcome { Resolved, Failed, TooDeep };

    Outcome resolve(const QString &name, QSet<QString> &sources, int &height)
    {
        const int depth = int(m_visiting.size());
        if (const auto known = m_memo.constFind(name); known != m_memo.constEnd()) {
            if (!known->sources)
                return Outcome::Failed;
            if (depth + known->height > kMaxLogResolutionDepth)
                return Outcome::TooDeep;
            sources.unite(*known->sources);
            height = known->height;
            return Outcome::Resolved;
        }
        if (m_visiting.contains(name))
            return Outcome::Failed;
        if (depth >= kMaxLogResolutionDepth)
            return Outcome::TooDeep;
        const vl::ini::IniField *channel = m_definition.OutputChannels.find(name);
        if (channel && logChannelBytes(*channel) > 0) {
            m_memo.insert(name, {QSet<QString>{name}, 1});
            sources.insert(name);
            height = 1;
            return Outcome::Resolved;
        }
        QString expression;
        if (channel && channel->Expression)
            expression = *channel->Expression;
        else if (const QString *computed = m_definition.ExpressionDefinitions.find(name))
            expression = *computed;
        if (expression.trimmed().isEmpty()) {
            m_memo.insert(name, {std::nullopt, 0});
            return Outcome::Failed;
        }
        m_visiting.insert(name);
        QSet<QString> own;
        int below = 0;
        const Outcome outcome = resolveIdentifiers(expression, own, below);
        m_visiting.remove(name);
        if (outcome == Outcome::Failed)
            m_memo.insert(name, {std::nullopt, 0});
        if (outcome != Outcome::Resolved)
            return outcome;
        height = below + 1;
        m_memo.insert(name, {own, height});
        sources.unite(own);
        return Outcome::Resolved;
    }

private:
    struct Answer {
        std::optional<QSet<QString>> sources; // none: the name fails
        int height = 0;                       // names on the longest chain from it
    };

    Outcome resolveIdentifiers(const QString &expression, QSet<QString> &sources, int &height)
    {
        static const QRegularExpression identifier(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
        for (auto it = identifier.globalMatch(expression); it.hasNext();) {
            const QString word = it.next().captured();
            if (!m_definition.OutputChannels.contains(word) && !m_definition.ExpressionDefinitions.contains(word))
                continue; // functions and tune constants
            int below = 0;
            if (const Outcome outcome = resolve(word, sources, below); outcome != Outcome::Resolved)
                return outcome;
            height = qMax(height, below);
        }
        return Outcome::Resolved;
    }

    const vl::ini::IniFile &m_definition;
    QSet<QString> m_visiting;
    QHash<QString, Answer> m_memo;
};

} // namespace

QMap<QString, QSet<QString>> logDependencies(const vl::ini::IniFile &definition)
{
    QMap<QString, QSet<QString>> map;
    LogResolver resolver(definition);
    for (const vl::ini::IniDatalogEntry &entry : definition.DatalogEntries) {
        QSet<QString> sources;
        int height = 0;
        if (resolver.resolve(entry.ChannelName, sources, height) == LogResolver::Outcome::Resolved
            && !sources.isEmpty())
            map.insert(entry.ChannelName, sources);
        else
            map.remove(entry.ChannelName);
    }
    return map;
}

} // namespace vl::viewdata
