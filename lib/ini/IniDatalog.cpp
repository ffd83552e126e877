// [Datalog] entries and [DatalogViews] views.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

// The value before its comment: the first ";" outside double quotes and
// outside braces. A quote preceded by a backslash never opens or closes a
// quoted text.
QStringView cutDatalogComment(QStringView value)
{
    // A semicolon within a quoted label or a braced expression belongs to the value, so for `rpm,
    // "a;b", int, "%d" ; note` the cut falls before the last semicolon. Braces are counted only
    // outside quotes, hence a brace in a label leaves depth unchanged.
    bool inQuotes = false;
    int depth = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'"') {
            // The test for i == 0 comes first because there is no character before it to look at.
            if (i == 0 || value[i - 1] != u'\\')
                inQuotes = !inQuotes;
        } else if (!inQuotes) {
            if (c == u'{')
                ++depth;
            else if (c == u'}')
                --depth;
            else if (c == u';' && depth == 0)
                return value.left(i).trimmed();
        }
    }
    return value;
}

// The fifth and sixth values: a braced expression loses its braces, any
// other text is kept as written.
QString conditionText(const QString &value)
{
    const QString trimmed = value.trimmed();
    return isBraced(trimmed) ? stripChars(trimmed, u"{} ") : trimmed;
}

bool formatIs(const QString &format, QStringView word)
{
    return format.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniDatalogEntry::IsBooleanFormat() const
{
    return formatIs(Format, u"yesNo") || formatIs(Format, u"onOff") || formatIs(Format, u"highLow")
           || formatIs(Format, u"activeInactive");
}

bool IniDatalogEntry::IsHexFormat() const
{
    return formatIs(Format, u"hex");
}

void IniParser::parseDatalogLine(IniFile &definition, QStringView line)
{
    // The key and value are views, so this buffer has to live until their texts have been copied
    // into the entry.
    QString storage;
    const QStringView expanded = expandedView(line, storage);
    QStringView key;
    QStringView value;
    if (!splitKeyValue(expanded, &key, &value))
        return;
    // Cutting before splitValues() keeps commas in a comment from counting as further values.
    value = cutDatalogComment(value);
    if (keyIs(key, u"category")) {
        // Stays in force for the entry lines that follow, until another category line replaces it.
        currentDatalogCategory = unquoteTrimmed(value);
        return;
    }
    if (!keyIs(key, u"entry"))
        return;
    const QStringList values = splitValues(value);
    // Four values are required; a fifth and sixth are optional. With five, EnabledCondition is set
    // and Lag stays empty.
    if (values.size() < 4)
        return;
    IniDatalogEntry entry;
    entry.ChannelName = values.at(0).trimmed();
    entry.Label = unquoteTrimmed(values.at(1));
    entry.Type = values.at(2).trimmed();
    entry.Format = unquoteTrimmed(values.at(3));
    entry.Category = currentDatalogCategory;
    if (values.size() >= 5)
        entry.EnabledCondition = conditionText(values.at(4));
    if (values.size() >= 6)
        entry.Lag = conditionText(values.at(5));
    definition.DatalogEntries.push_back(std::move(entry));
}

void IniParser::storePendingDatalogView(IniFile &definition)
{
    if (pendingDatalogView)
        definition.DatalogViews.push_back(std::move(*pendingDatalogView));
    // A moved-from optional still holds an object, so without the reset a second call would store
    // the emptied view again.
    pendingDatalogView.reset();
}

void IniParser::parseDatalogViewsLine(IniFile &definition, const QString &key, const QString &value)
{
    if (keyIs(key, u"logViewName")) {
        // A new name closes the view before it. The last view has no such line after it and
        // reaches the definition only through one more call to storePendingDatalogView().
        storePendingDatalogView(definition);
        pendingDatalogView.emplace().Name = unquoteTrimmed(value);
    } else if (key.startsWith(u"graph", Qt::CaseInsensitive)) {
        // A graph line ahead of any name line starts a view whose Name is empty.
        if (!pendingDatalogView)
            pendingDatalogView.emplace();
        pendingDatalogView->GraphTraces.insertOrAssign(key, unquoteTrimmed(value));
    }
}

} // namespace vl::ini
