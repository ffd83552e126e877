// [VeAnalyze] and [WueAnalyze]: the tables automatic tuning may correct and
// the filters that screen the logged data.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

// Matches the whole token, so "<" counts but "<5" does not.
bool isOperatorWord(QStringView token)
{
    for (const QStringView word : {u"<", u">", u"<=", u">=", u"=", u"!="}) {
        if (token == word)
            return true;
    }
    return false;
}

// The non-empty parts of a text split at tab characters, each trimmed.
QList<QStringView> tabParts(QStringView text)
{
    QList<QStringView> parts;
    for (const QStringView part : text.split(u'\t', Qt::SkipEmptyParts)) {
        if (const QStringView trimmed = part.trimmed(); !trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

// A custom [VeAnalyze] filter: channel and operator from member 2, then
// operator words, the value and the adjustable flag wherever they stand.
void readCustomVeFilter(IniAnalyzerFilter &filter, const QStringList &values)
{
    if (values.size() > 1)
        filter.DisplayName = unquoteTrimmed(values.at(1));
    if (values.size() > 2) {
        // Member 2 may carry the operator after the channel, parted by tabs: "rpm", tab, ">" gives
        // the channel rpm and the operator ">". Other parts of this member, numbers included, are
        // not used.
        const QList<QStringView> parts = tabParts(QStringView(values.at(2)).trimmed());
        if (!parts.isEmpty())
            filter.ChannelName = parts.at(0).toString();
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (isOperatorWord(parts.at(i))) {
                filter.Operator = parts.at(i).toString();
                break;
            }
        }
    }
    // The number is kept aside so that a filter without one leaves DefaultValue as it was.
    bool haveNumber = false;
    double number = 0.0;
    // The order of the tests gives bare digits their meaning: the first number is the value, and
    // only a later 1 or 0 is the flag. Members ">", "0" and "1" give the operator ">", the value 0
    // and an adjustable filter.
    for (qsizetype i = 3; i < values.size(); ++i) {
        for (const QStringView token : tabParts(QStringView(values.at(i)).trimmed())) {
            // The struct's default "<" doubles as "not set yet": an operator word replaces it,
            // while any other operator already found stays.
            if (filter.Operator == QLatin1StringView("<") && isOperatorWord(token)) {
                filter.Operator = token.toString();
            } else if (!haveNumber && parseDouble(token, &number)) {
                haveNumber = true;
            } else if (keyIs(token, u"true") || token == u"1") {
                filter.UserAdjustable = true;
            } else if (keyIs(token, u"false") || token == u"0") {
                filter.UserAdjustable = false;
            }
        }
    }
    if (haveNumber)
        filter.DefaultValue = number;
}

// A built-in filter keeps its name and no operator; the expression filter alone reads more
// members.
IniAnalyzerFilter builtInVeFilter(const QString &name, const QStringList &values)
{
    IniAnalyzerFilter filter;
    filter.Name = name;
    filter.Operator.clear();
    if (name == QLatin1StringView("std_Expression")) {
        if (values.size() > 1)
            filter.DisplayName = unquoteTrimmed(values.at(1));
        if (values.size() > 2) {
            QString expression = values.at(2);
            expression.remove(u'{');
            expression.remove(u'}');
            filter.FilterExpression = expression.trimmed();
        }
        // A missing fourth member makes an expression filter fixed, although the struct's own
        // default is adjustable.
        filter.UserAdjustable = values.size() > 3 && keyIs(QStringView(values.at(3)).trimmed(), u"true");
    }
    return filter;
}

} // namespace

// Writes to two places: the newest entry of VeAnalyzeMaps and the merged VeAnalyze. A veAnalyzeMap
// line opens a new entry and the lines after it attach to that one, so lines must arrive in file
// order. Target tables and custom filters that come before the first map reach the merged record
// alone.
void IniParser::parseVeAnalyzeLine(IniFile &definition, const QString &key, const QString &value)
{
    IniVeAnalyze &merged = definition.VeAnalyze;
    std::vector<IniVeAnalyze> &maps = definition.VeAnalyzeMaps;
    if (keyIs(key, u"veAnalyzeMap")) {
        const QStringList values = splitValues(value);
        IniVeAnalyze map;
        QString *names[] = {&map.VeTableName, &map.LambdaTargetTableName, &map.LambdaChannelName,
                            &map.EgoCorrectionChannelName, &map.ActiveCondition};
        QString *mergedNames[] = {&merged.VeTableName, &merged.LambdaTargetTableName, &merged.LambdaChannelName,
                                  &merged.EgoCorrectionChannelName, &merged.ActiveCondition};
        // Merged names are overwritten member by member, so the last line wins only as far as it
        // goes: after lines of five and three members, the merged ActiveCondition is still the
        // first line's, while the second map's is empty.
        for (qsizetype i = 0; i < 5 && i < values.size(); ++i) {
            *names[i] = values.at(i).trimmed();
            *mergedNames[i] = *names[i];
        }
        maps.push_back(std::move(map));
    } else if (keyIs(key, u"lambdaTargetTables")) {
        for (const QString &table : splitValues(value)) {
            merged.LambdaTargetTables.append(table.trimmed());
            if (!maps.empty())
                maps.back().LambdaTargetTables.append(table.trimmed());
        }
    } else if (keyIs(key, u"filter")) {
        const QStringList values = splitValues(value);
        const QString name = values.at(0).trimmed();
        if (name.startsWith(u"std_", Qt::CaseInsensitive)) {
            // Built-in filters belong to a map only.
            if (!maps.empty())
                maps.back().Filters.push_back(builtInVeFilter(name, values));
            return;
        }
        IniAnalyzerFilter filter;
        filter.Name = name;
        readCustomVeFilter(filter, values);
        // The map gets a copy first, because the merged list then takes the filter by move.
        if (!maps.empty())
            maps.back().Filters.push_back(filter);
        merged.Filters.push_back(std::move(filter));
    }
}

// Keeps a single record: a further wueAnalyzeMap line overwrites the names it has members for,
// while filters add up.
void IniParser::parseWueAnalyzeLine(IniFile &definition, const QString &key, const QString &value)
{
    IniWueAnalyze &analyze = definition.WueAnalyze;
    const QStringList values = splitValues(value);
    if (keyIs(key, u"wueAnalyzeMap")) {
        QString *names[] = {&analyze.WueTableName, &analyze.TargetTableName, &analyze.ChannelName,
                            &analyze.ActiveCondition};
        for (qsizetype i = 0; i < 4 && i < values.size(); ++i)
            *names[i] = values.at(i).trimmed();
    } else if (keyIs(key, u"filter")) {
        IniAnalyzerFilter filter;
        filter.Name = values.at(0).trimmed();
        if (filter.Name.startsWith(u"std_", Qt::CaseInsensitive))
            return; // no built-in filters here
        // Members by position; the operator is taken as written.
        if (values.size() > 1)
            filter.DisplayName = unquoteTrimmed(values.at(1));
        if (values.size() > 2)
            filter.ChannelName = values.at(2).trimmed();
        if (values.size() > 3)
            filter.Operator = values.at(3).trimmed();
        if (values.size() > 4)
            parseDouble(values.at(4), &filter.DefaultValue);
        // Member 5 is passed over. Without member 6 the filter stays adjustable; with it, any text
        // other than true turns that off.
        if (values.size() > 6)
            filter.UserAdjustable = keyIs(QStringView(values.at(6)).trimmed(), u"true");
        analyze.Filters.push_back(std::move(filter));
    }
}

} // namespace vl::ini
