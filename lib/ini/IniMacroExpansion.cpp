#include "ini/IniParser.h"

#include "ini/IniLimits.h"

namespace vl::ini {

// Replaces "$name" references by the texts of the #define table, as passes
// over the table would (IniMacroExpander tells how). The text one value may
// grow to, and the growth over a whole parse, are bounded: a text that
// would pass either bound throws IniLimitError.
QString IniParser::expandMacros(const QString &text)
{
    if (!text.contains(u'$') || macros.isEmpty())
        return text;
    QString expanded = m_macroExpander.expand(macros, text, kMaxExpandedValueLength);
    chargeExpansion(expanded.size() - text.size());
    return expanded;
}

QStringView IniParser::expandedView(QStringView line, QString &storage)
{
    if (macros.isEmpty() || !line.contains(u'$'))
        return line;
    storage = expandMacros(line.toString());
    return storage;
}

void IniParser::chargeExpansion(const QString &text)
{
    if (!text.contains(u'$') || macros.isEmpty())
        return;
    chargeExpansion(m_macroExpander.expandedLength(macros, text, kMaxExpandedValueLength) - text.size());
}

void IniParser::chargeExpansion(qint64 growth)
{
    if (growth > m_expansionLeft) {
        throw IniLimitError(QStringLiteral("INI: macro expansion adds more than %1 characters to the definition")
                                .arg(kMaxExpansionGrowthPerParse)
                                .toStdString());
    }
    if (growth > 0)
        m_expansionLeft -= growth;
}

} // namespace vl::ini
