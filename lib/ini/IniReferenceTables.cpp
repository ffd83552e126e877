// [ReferenceTables]: reference tables collected from their referenceTable
// line to the next one or the end of the parse.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

// Value i read as a double; 0 when it is missing or does not read.
double numberAt(const QStringList &values, qsizetype i)
{
    double number = 0.0;
    if (i < values.size())
        parseDouble(values.at(i), &number);
    return number;
}

QString unquotedAt(const QStringList &values, qsizetype i)
{
    return i < values.size() ? unquoteTrimmed(values.at(i)) : QString();
}

void readTableIdentifiers(IniReferenceTable &table, const QStringList &values)
{
    for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
        qint32 number = 0;
        if (parseInt(values.at(i), &number))
            table.TableIdentifiers.insertOrAssign(number, unquoteTrimmed(values.at(i + 1)));
    }
}

void readTableLimits(IniReferenceTable &table, const QStringList &values)
{
    qint32 number = 0;
    if (values.size() < 4 || !parseInt(values.at(0), &number))
        return;
    table.TableLimits.insertOrAssign(number, {numberAt(values, 1), numberAt(values, 2), numberAt(values, 3)});
}

IniTableGenerator tableGenerator(const QStringList &values)
{
    IniTableGenerator generator;
    generator.Type = values.at(0).trimmed();
    generator.Label = unquotedAt(values, 1);
    generator.XUnits = unquotedAt(values, 2);
    generator.YUnits = unquotedAt(values, 3);
    generator.XLow = numberAt(values, 4);
    generator.XHigh = numberAt(values, 5);
    generator.YLow = numberAt(values, 6);
    generator.YHigh = numberAt(values, 7);
    return generator;
}

IniThermOption thermOption(const QStringList &values)
{
    IniThermOption option;
    option.Name = unquoteTrimmed(values.at(0));
    option.ResistorBias = numberAt(values, 1);
    option.TempPoint1 = numberAt(values, 2);
    option.ResPoint1 = numberAt(values, 3);
    option.TempPoint2 = numberAt(values, 4);
    option.ResPoint2 = numberAt(values, 5);
    option.TempPoint3 = numberAt(values, 6);
    option.ResPoint3 = numberAt(values, 7);
    return option;
}

// A braced expression, or the bare name of a generator.
IniSolution solution(const QStringList &values)
{
    IniSolution result;
    result.Name = unquoteTrimmed(values.at(0));
    const QString second = values.at(1).trimmed();
    result.IsGenerator = !second.contains(u'{');
    result.Expression = result.IsGenerator ? second : stripChars(second, u"{} ");
    return result;
}

} // namespace

void IniParser::storePendingReferenceTable(IniFile &definition)
{
    if (pendingReferenceTable && !pendingReferenceTable->Name.isEmpty()) {
        const QString name = pendingReferenceTable->Name;
        definition.ReferenceTables.insertOrAssign(name, std::move(*pendingReferenceTable));
    }
    pendingReferenceTable.reset();
}

void IniParser::parseReferenceTablesLine(IniFile &definition, const QString &key, const QString &value)
{
    if (keyIs(key, u"referenceTable")) {
        storePendingReferenceTable(definition);
        IniReferenceTable &table = pendingReferenceTable.emplace();
        const QStringList values = splitValues(value);
        table.Name = values.at(0).trimmed();
        if (values.size() >= 2)
            table.Title = unquoteTrimmed(values.at(1));
        return;
    }
    if (!pendingReferenceTable)
        return;
    IniReferenceTable &table = *pendingReferenceTable;
    if (keyIs(key, u"topicHelp")) {
        table.TopicHelp = unquoteTrimmed(value);
    } else if (keyIs(key, u"tableIdentifier")) {
        readTableIdentifiers(table, splitValues(value));
    } else if (keyIs(key, u"tableLimits")) {
        readTableLimits(table, splitValues(value));
    } else if (keyIs(key, u"adcCount")) {
        parseInt(value, &table.AdcCount);
    } else if (keyIs(key, u"bytesPerAdc")) {
        parseInt(value, &table.BytesPerAdc);
    } else if (keyIs(key, u"scale")) {
        parseDouble(value, &table.Scale);
    } else if (keyIs(key, u"tableStartOffset")) {
        parseInt(value, &table.TableStartOffset);
    } else if (keyIs(key, u"solutionsLabel")) {
        table.SolutionsLabel = unquoteTrimmed(value);
    } else if (keyIs(key, u"tableGenerator")) {
        table.TableGenerators.push_back(tableGenerator(splitValues(value)));
    } else if (keyIs(key, u"thermOption")) {
        const QStringList values = splitValues(value);
        if (values.size() >= 8)
            table.ThermOptions.push_back(thermOption(values));
    } else if (keyIs(key, u"solution")) {
        const QStringList values = splitValues(value);
        if (values.size() >= 2)
            table.Solutions.push_back(solution(values));
    }
}

} // namespace vl::ini
