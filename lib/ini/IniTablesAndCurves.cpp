// [TableEditor] and [CurveEditor]: tables and curves, each opened by its
// table or curve line and changed by the keyword lines that follow, also
// across a later section of the same name.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

void appendUnquoted(QStringList &target, const QStringList &values)
{
    for (const QString &value : values)
        target.append(unquoteTrimmed(value));
}

bool isReadOnlyWord(const QString &value)
{
    return value.trimmed().compare(u"readOnly", Qt::CaseInsensitive) == 0;
}

// Needs at least one value, as the first is read without a check. The others are optional, and a
// missing one leaves the default of its field.
IniTable newTable(const QStringList &values)
{
    IniTable table;
    table.Id = values.at(0).trimmed();
    if (values.size() >= 2)
        table.Map3dId = values.at(1).trimmed();
    if (values.size() >= 3)
        table.Title = unquoteTrimmed(values.at(2));
    if (values.size() >= 4)
        parseInt(values.at(3), &table.Page);
    return table;
}

// The references lead into a table that may already be filled, so a second value left out keeps
// the source of an earlier line. The read-only mark is set here but not cleared, and counts only
// as the third value.
void readBins(const QStringList &values, QString &variable, QString &source, bool &readOnly)
{
    variable = values.at(0).trimmed();
    if (values.size() >= 2)
        source = values.at(1).trimmed();
    if (values.size() >= 3 && isReadOnlyWord(values.at(2)))
        readOnly = true;
}

// A yBins line: variable, optionally a channel, optionally a braced condition.
IniCurveYBin curveLine(const QStringList &values)
{
    IniCurveYBin line;
    line.Variable = unquoteTrimmed(values.at(0));
    // Index of the value that may be the condition: 1 when it follows the variable directly, 2
    // after a channel, -1 when the variable stands alone. So "bins, {a}" gives 1 and "bins, rpm,
    // {a}" gives 2.
    qsizetype conditionAt = -1;
    if (values.size() >= 2) {
        const QString second = values.at(1).trimmed();
        if (second.startsWith(u'{')) {
            conditionAt = 1;
        } else {
            line.Channel = second;
            conditionAt = 2;
        }
    }
    // Index 2 lies past the end when the line stops at the channel, hence the upper bound. After a
    // channel the third value is taken as the condition even without braces.
    if (conditionAt >= 0 && conditionAt < values.size()) {
        QString condition = values.at(conditionAt).trimmed();
        // Inner braces go as well as the outer pair, so "{a > {b}}" becomes "a > b".
        condition.remove(u'{');
        condition.remove(u'}');
        line.Condition = condition.trimmed();
    }
    return line;
}

} // namespace

void IniParser::parseTableEditorLine(IniFile &definition, QStringView line)
{
    QString key;
    QString value;
    QStringList values;
    if (!readPlainLine(line, key, value, values))
        return;
    if (keyIs(key, u"table")) {
        IniTable table = newTable(values);
        // The name has to be copied before the table is moved into the map.
        currentTableName = table.Id;
        // A table declared again starts afresh in its old place.
        definition.Tables.insertOrAssign(*currentTableName, std::move(table));
        return;
    }
    // The open table is remembered by name and looked up for each line, so no pointer into the map
    // has to last from one line to the next. Keyword lines before the first table line find
    // nothing and are ignored.
    IniTable *table = currentTableName ? definition.Tables.find(*currentTableName) : nullptr;
    if (!table)
        return;
    if (keyIs(key, u"xBins")) {
        readBins(values, table->XBinVariable, table->XBinSource, table->XBinReadOnly);
    } else if (keyIs(key, u"yBins")) {
        readBins(values, table->YBinVariable, table->YBinSource, table->YBinReadOnly);
    } else if (keyIs(key, u"zBins")) {
        table->ZBinVariable = values.at(0).trimmed();
    } else if (keyIs(key, u"xyLabels")) {
        // Labels of a further xyLabels line are added to those already there, whereas a further
        // upDownLabel line replaces the earlier text.
        appendUnquoted(table->XyLabels, values);
    } else if (keyIs(key, u"upDownLabel")) {
        QStringList labels;
        appendUnquoted(labels, values);
        table->UpDownLabel = labels.join(QStringLiteral(", "));
    } else if (keyIs(key, u"gridOrient")) {
        table->GridOrient = value;
    } else if (keyIs(key, u"topicHelp")) {
        table->TopicHelp = unquoteTrimmed(value);
    } else if (keyIs(key, u"gridHeight")) {
        parseDouble(value, &table->GridHeight);
    } else if (keyIs(key, u"userPassword")) {
        table->UserPassword = value.trimmed();
    }
}

void IniParser::parseCurveEditorLine(IniFile &definition, QStringView line)
{
    QString key;
    QString value;
    QStringList values;
    if (!readPlainLine(line, key, value, values))
        return;
    if (keyIs(key, u"curve")) {
        IniCurve curve;
        curve.Id = values.at(0).trimmed();
        if (values.size() >= 2)
            curve.Title = unquoteTrimmed(values.at(1));
        currentCurveName = curve.Id;
        definition.Curves.insertOrAssign(*currentCurveName, std::move(curve));
        return;
    }
    // Works like the table lookup: a keyword line changes the curve opened last and is ignored
    // when there is none.
    IniCurve *curve = currentCurveName ? definition.Curves.find(*currentCurveName) : nullptr;
    if (!curve)
        return;
    if (keyIs(key, u"columnLabel")) {
        appendUnquoted(curve->ColumnLabels, values);
    } else if (keyIs(key, u"xAxis")) {
        curve->XAxis = value;
    } else if (keyIs(key, u"yAxis")) {
        curve->YAxis = value;
    } else if (keyIs(key, u"xBins")) {
        curve->XBinVariable = values.at(0).trimmed();
        if (values.size() >= 2) {
            // Here the read-only word takes the place of the channel, while in a table's xBins it
            // comes after it. "x, READONLY" sets the mark and "x, rpm" sets the channel.
            if (isReadOnlyWord(values.at(1)))
                curve->XBinReadOnly = true;
            else
                curve->XBinChannel = unquoteTrimmed(values.at(1));
        }
    } else if (keyIs(key, u"yBins")) {
        // A curve can have several yBins lines. Each adds an entry to the list, and the single
        // variable names the latest: after lines for a and b the list holds both and YBinVariable
        // is b.
        curve->YBinVariable = values.at(0).trimmed();
        curve->AdditionalYBins.push_back(curveLine(values));
    } else if (keyIs(key, u"gauge")) {
        curve->Gauge = values.at(0).trimmed();
    } else if (keyIs(key, u"topicHelp")) {
        curve->TopicHelp = unquoteTrimmed(value);
    } else if (keyIs(key, u"showTextValues")) {
        curve->ShowTextValues = parseBool(value.trimmed());
    } else if (keyIs(key, u"lineLabel")) {
        appendUnquoted(curve->LineLabels, values);
    } else if (keyIs(key, u"size")) {
        qint32 width = 0;
        qint32 height = 0;
        // The size is set only when both numbers parse; otherwise the curve keeps the size it had.
        if (values.size() >= 2 && parseInt(values.at(0), &width) && parseInt(values.at(1), &height))
            curve->Size = std::pair(width, height);
    } else if (keyIs(key, u"suppressGraph")) {
        curve->SuppressGraph = parseBool(value.trimmed());
    }
}

} // namespace vl::ini
